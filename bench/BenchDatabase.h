// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the store benchmarks share: the engines they run on, and the examination
// databases they work on, made for one run, filled by the program's own code
// and removed again at the end.

#include "BenchSupport.h"

#include "store/Connection.h"
#include "store/DatabaseLocation.h"
#include "store/DatabaseSetup.h"
#include "store/HistoryDialect.h"
#include "store/RecordHistory.h"
#include "store/SearchKeysDialect.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tervalo::bench {

// The server the benchmarks may use besides SQLite.
inline const char* const PostgresUrlVariable = "TERVALO_TEST_POSTGRES_URL";

// Runs the measurements on SQLite and, when the variable names a server, on
// PostgreSQL (else a note says it is left out). A failure on one engine is
// noted and does not keep the next from running. False when any failed.
inline bool runOnEachEngine(const char* program,
                            const std::function<bool(store::DatabaseLocation::Engine)>& run)
{
    using Engine = store::DatabaseLocation::Engine;
    std::vector<Engine> engines{Engine::Sqlite};
    if (!qEnvironmentVariable(PostgresUrlVariable).isEmpty())
        engines.push_back(Engine::Postgres);
    else
        std::fprintf(stderr, "%s: %s is not set; PostgreSQL is left out\n", program, PostgresUrlVariable);

    bool ok = true;
    for (Engine engine : engines) {
        try {
            ok = run(engine) && ok;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s: %s\n", program, qPrintable(engineSuffix(engine)), e.what());
            ok = false;
        }
    }
    return ok;
}

// Who makes a test database and what it is called.
struct BenchDatabaseNaming
{
    const char* program; // begins the notes on stderr
    QString prefix;      // the PostgreSQL database is called <prefix>_<pid>
    QString label; // where a run makes several: <prefix>_<pid>_<label>, and "(<label> table)" in the notes
    QString sqliteFolder; // template of the temporary folder; empty for Qt's default
};

// An examination table filled with test data, removed again at the end: a file
// in a temporary folder on SQLite, a database of its own on the PostgreSQL server.
class BenchDatabase
{
  public:
    using Engine = store::DatabaseLocation::Engine;
    // Fills the freshly made table; returns how many records it made.
    using Filler = std::function<qint64(const store::DatabaseLocation&)>;

    BenchDatabase(Engine engine, const BenchDatabaseNaming& naming, const Filler& fill)
        : m_engine(engine), m_program(naming.program)
    {
        if (engine == Engine::Sqlite) {
            m_dir = naming.sqliteFolder.isEmpty() ? std::make_unique<QTemporaryDir>()
                                                  : std::make_unique<QTemporaryDir>(naming.sqliteFolder);
            if (!m_dir->isValid())
                fail(QStringLiteral("no temporary folder: ") + m_dir->errorString());
            m_location.engine = Engine::Sqlite;
            m_location.filePath = m_dir->filePath(QStringLiteral("Tervalo.db"));
        } else {
            m_serverUrl = qEnvironmentVariable(PostgresUrlVariable);
            m_server = store::DatabaseLocation::parse(m_serverUrl);
            m_name = QStringLiteral("%1_%2").arg(naming.prefix).arg(QCoreApplication::applicationPid());
            if (!naming.label.isEmpty())
                m_name += QLatin1Char('_') + naming.label;
            onServer(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
            onServer(QStringLiteral("CREATE DATABASE %1").arg(m_name));
            m_location = m_server;
            m_location.databaseName = m_name;
        }

        QElapsedTimer timer;
        timer.start();
        try {
            store::createExaminationDatabase(m_location);
            m_records = fill(m_location);
        } catch (...) {
            dropPostgresDatabase(); // no destructor runs for a half-made object
            throw;
        }
        const QString table =
            naming.label.isEmpty() ? QString() : QStringLiteral(" (%1 table)").arg(naming.label);
        std::fprintf(stderr, "%s: generated %lld records%s on %s in %.1f s\n", m_program,
                     static_cast<long long>(m_records), qPrintable(table), qPrintable(engineSuffix(engine)),
                     secondsSince(timer));
    }

    ~BenchDatabase() { dropPostgresDatabase(); }

    BenchDatabase(const BenchDatabase&) = delete;
    BenchDatabase& operator=(const BenchDatabase&) = delete;

    const store::DatabaseLocation& location() const { return m_location; }
    qint64 records() const { return m_records; }

    // The location as another process takes it: a file path or a URL.
    QString argument() const
    {
        if (m_engine == Engine::Sqlite)
            return m_location.filePath;
        QUrl url(m_serverUrl);
        url.setPath(QLatin1Char('/') + m_name);
        return url.toString();
    }

  private:
    void dropPostgresDatabase()
    {
        if (m_engine != Engine::Postgres)
            return;
        try {
            onServer(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: could not drop database %s: %s\n", m_program, qPrintable(m_name),
                         e.what());
        }
    }

    void onServer(const QString& sql)
    {
        store::Connection admin;
        admin.open(m_server);
        // Keeps "does not exist, skipping" out of the output.
        execText(admin.database(), QStringLiteral("SET client_min_messages TO warning"));
        execText(admin.database(), sql);
    }

    Engine m_engine;
    const char* m_program;
    std::unique_ptr<QTemporaryDir> m_dir; // SQLite only
    QString m_serverUrl;
    store::DatabaseLocation m_server;
    QString m_name;
    store::DatabaseLocation m_location;
    qint64 m_records = 0;
};

// Statements run in one transaction; the companion tables are asked anew after.
inline void runInOneTransaction(store::Connection& connection, const QStringList& statements)
{
    QSqlDatabase& db = connection.database();
    execText(db, QStringLiteral("BEGIN"));
    try {
        for (const QString& sql : statements)
            execText(db, sql);
        execText(db, QStringLiteral("COMMIT"));
    } catch (...) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    connection.forgetCompanionTables();
}

// The triggers by which the database keeps the change log and queues records
// for their search keys, taken off the examination table for a baseline of
// what a write costs without them, and put back by the statements that made
// them. The keys' tables and queue come back empty: the keys' drop statements
// take them along.
inline void dropTableTriggers(store::Connection& connection)
{
    const auto engine = connection.dialect().engine();
    runInOneTransaction(connection, store::history::HistoryDialect(engine).dropTriggers() +
                                        store::searchkeys::dropStatements(engine));
}

inline void restoreTableTriggers(store::Connection& connection)
{
    const auto engine = connection.dialect().engine();
    const QString schema = connection.dialect().schemaName(connection.database());
    runInOneTransaction(connection, store::history::HistoryDialect(engine).createTriggers(
                                        schema, store::history::LogLayoutVersion) +
                                        store::searchkeys::createStatements(engine, schema));
}

} // namespace tervalo::bench
