// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace tervalo::store {

// Where the examination database lives: an SQLite file, or a PostgreSQL
// database given as a postgresql:// URL. A password is never part of it:
// libpq finds one in PGPASSWORD, ~/.pgpass or a service file.
struct DatabaseSearch;

struct DatabaseLocation
{
    enum class Engine { Sqlite, Postgres };
    // How the location was found (see resolve()).
    enum class Origin { Given, CommandLine, Environment, ConfigFile, NextToProgram, DataFolder };

    Engine engine = Engine::Sqlite;
    Origin origin = Origin::Given;
    QString configFile; // with Origin::ConfigFile: the file that names the database
    QString filePath;   // SQLite

    // PostgreSQL
    QString host;
    int port = -1;
    QString user;
    QString databaseName;
    QList<QPair<QString, QString>> options; // further libpq keywords from the URL's query

    static constexpr const char* DefaultFileName = "Tervalo.db";
    static constexpr const char* EnvironmentVariable = "TERVALO_DATABASE";

    // A file path or a postgresql:// (or postgres://) URL. Throws StoreError
    // for a malformed URL, one with a password, an unknown option, or a URL
    // of another kind (mysql://...), which is never taken for a file name.
    static DatabaseLocation parse(const QString& pathOrUrl);

    // First found wins: the command line, the environment, the `database=`
    // line of the first configuration file that has one, a Tervalo.db lying
    // next to the executable (a portable copy), else the file in the data
    // folder, which need not exist yet.
    static DatabaseLocation resolve(const DatabaseSearch& search);

    // For messages: never holds a password (there is none to hold).
    QString displayName() const;
    // libpq keyword=value pairs beyond host, port, user and database name, quoted for libpq;
    // a connect timeout of 10 s where none was chosen.
    QString postgresConnectOptions() const;
};

// The places resolve() looks at, in its order.
struct DatabaseSearch
{
    QString commandLine;      // --database
    QString environment;      // TERVALO_DATABASE
    QStringList configFiles;  // the user's tervalo.conf, then the workstation's
    QString executableFolder; // where a portable Tervalo.db may lie
    QString dataFolder;       // where the database lives by default

    // This user's places: $XDG_CONFIG_HOME/Tervalo/tervalo.conf (else
    // ~/.config/...), /etc/tervalo.conf, $XDG_DATA_HOME/Tervalo (else
    // ~/.local/share/Tervalo).
    static DatabaseSearch forThisUser(const QString& commandLine, const QString& executableFolder);
};

// The scheme of a text written "scheme://…" (a letter, then letters, digits,
// '+', '-' or '.'); empty when the text is no such URL.
QString urlScheme(const QString& text);

} // namespace tervalo::store
