#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace tervalo::store {

// Where the examination database lives: an SQLite file, or a PostgreSQL
// database given as a postgresql:// URL. A password is never part of it:
// libpq finds one in PGPASSWORD, ~/.pgpass or a service file.
struct DatabaseLocation
{
    enum class Engine { Sqlite, Postgres };

    Engine engine = Engine::Sqlite;
    QString filePath; // SQLite

    // PostgreSQL
    QString host;
    int port = -1;
    QString user;
    QString databaseName;
    QList<QPair<QString, QString>> options; // further libpq keywords from the URL's query

    static constexpr const char* DefaultFileName = "Tervalo.db";
    static constexpr const char* EnvironmentVariable = "TERVALO_DATABASE";

    // A file path or a postgresql:// (or postgres://) URL. Throws StoreError
    // for a malformed URL, one with a password, or an unknown option.
    static DatabaseLocation parse(const QString& pathOrUrl);

    // The command line's value wins over the environment, which wins over
    // the default file next to the executable.
    static DatabaseLocation resolve(const QString& commandLineValue, const QString& environmentValue,
                                    const QString& executableFolder);

    // For messages: never holds a password (there is none to hold).
    QString displayName() const;
    // libpq keyword=value pairs beyond host, port, user and database name, quoted for libpq.
    QString postgresConnectOptions() const;
};

} // namespace tervalo::store
