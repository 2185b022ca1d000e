// SPDX-License-Identifier: GPL-3.0-or-later

#include "TestDatabase.h"

#include "store/HistoryDialect.h"
#include "store/ListTable.h"
#include "store/SearchKeysDialect.h"

#include "store/Connection.h"
#include "store/DatabaseSetup.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <stdexcept>

namespace tervalo::testing {

namespace {

// Creates, inspects and removes a database per TestDatabase object. Databases and Qt connections
// get names from nextName, such as raw_4711_3: the process id separates test programs running at
// once, the counter separates names within one. PostgreSQL databases are created and dropped over
// short-lived admin connections, while raw() opens one lasting connection that exec, scalar and
// insert share. Failed statements throw std::runtime_error. Qt's connection registry sets the
// order: every QSqlDatabase handle must be gone before removeDatabase is called for its name.
QString nextName(const char* stem)
{
    static QAtomicInteger<int> counter;
    return QStringLiteral("%1_%2_%3")
        .arg(QLatin1String(stem))
        .arg(QCoreApplication::applicationPid())
        .arg(++counter);
}

QSqlDatabase openRaw(const QString& name, const store::DatabaseLocation& loc)
{
    QSqlDatabase db;
    if (loc.engine == Engine::Sqlite) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(loc.filePath);
        // Waits up to 10 seconds for a lock the program under test holds, instead of failing at
        // once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(loc.host);
        db.setPort(loc.port);
        db.setUserName(loc.user);
        db.setDatabaseName(loc.databaseName);
    }
    if (!db.open())
        throw std::runtime_error(db.lastError().text().toStdString());
    return db;
}

// Runs one statement on the given connection and throws with the SQL and the driver's message.
// Values are bound by position, so their order must follow the question marks.
void execOn(QSqlDatabase& db, const QString& sql, const QVariantList& binds = {})
{
    QSqlQuery q(db);
    // Statements without values run as they are: PostgreSQL cannot prepare every statement.
    bool ok = false;
    if (binds.isEmpty()) {
        ok = q.exec(sql);
    } else {
        q.prepare(sql);
        for (const auto& b : binds)
            q.addBindValue(b);
        ok = q.exec();
    }
    if (!ok)
        throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
}

} // namespace

QString TestDatabase::engineName(Engine engine)
{
    return engine == Engine::Sqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
}

TestDatabase::TestDatabase(Engine engine, bool createTable, const QString& postgresServer)
    : m_engine(engine), m_rawName(nextName("raw"))
{
    if (engine == Engine::Sqlite) {
        m_dir = std::make_unique<QTemporaryDir>();
        m_location.engine = Engine::Sqlite;
        m_location.filePath = m_dir->filePath(QStringLiteral("Tervalo.db"));
    } else {
        const QString url =
            postgresServer.isEmpty() ? qEnvironmentVariable("TERVALO_TEST_POSTGRES_URL") : postgresServer;
        if (url.isEmpty()) {
            // m_postgresDatabase is still empty here, which tells the destructor that there is
            // nothing to drop.
            m_unavailable =
                QStringLiteral("TERVALO_TEST_POSTGRES_URL is not set: no PostgreSQL server to test against");
            return;
        }
        const store::DatabaseLocation server = store::DatabaseLocation::parse(url);
        // Lower-case letters, digits and underscores only, so the name needs no quotes in CREATE
        // DATABASE and PostgreSQL does not fold it into another.
        m_postgresDatabase = nextName("tervalo_t");
        {
            const QString admin = nextName("admin");
            {
                // The inner block destroys the handle before removeDatabase, which would otherwise
                // find the connection still in use.
                QSqlDatabase db = openRaw(admin, server);
                execOn(db, QStringLiteral("CREATE DATABASE %1").arg(m_postgresDatabase));
            }
            QSqlDatabase::removeDatabase(admin);
        }
        // Host, port and user stay those of the server; only the database name changes.
        m_location = server;
        m_location.databaseName = m_postgresDatabase;
    }
    if (createTable)
        store::createExaminationDatabase(m_location);
}

// The raw connection goes first, so that the SQLite file is closed before m_dir, destroyed after
// this body, deletes its folder. If raw() was never called, removeDatabase finds no such name and
// does nothing.
TestDatabase::~TestDatabase()
{
    if (m_raw.isValid()) {
        m_raw.close();
        m_raw = QSqlDatabase();
    }
    QSqlDatabase::removeDatabase(m_rawName);
    if (m_engine == Engine::Postgres && !m_postgresDatabase.isEmpty()) {
        store::DatabaseLocation server = m_location;
        // PostgreSQL refuses to drop the database a session is connected to, so the drop runs from
        // another one.
        server.databaseName = QStringLiteral("postgres");
        const QString admin = nextName("admin");
        // An exception must not leave a destructor. The try block also ends the handle's life
        // before removeDatabase.
        try {
            QSqlDatabase db = openRaw(admin, server);
            // FORCE ends sessions still open on the database, which would otherwise block the
            // drop.
            execOn(db, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_postgresDatabase));
        } catch (...) {
        }
        QSqlDatabase::removeDatabase(admin);
    }
}

QString TestDatabase::locationText() const
{
    if (m_location.engine == Engine::Sqlite)
        return m_location.filePath;
    return QStringLiteral("postgresql://%1@%2:%3/%4")
        .arg(m_location.user, m_location.host)
        .arg(m_location.port)
        .arg(m_location.databaseName);
}

QSqlDatabase& TestDatabase::raw()
{
    // Opened on first use and then kept. m_raw is assigned only once opening succeeded, so it
    // stays invalid after a failure.
    if (!m_raw.isValid())
        m_raw = openRaw(m_rawName, m_location);
    return m_raw;
}

void TestDatabase::exec(const QString& sql, const QVariantList& binds)
{
    execOn(raw(), sql, binds);
}

QVariant TestDatabase::scalar(const QString& sql, const QVariantList& binds)
{
    QSqlQuery q(raw());
    q.prepare(sql);
    for (const auto& b : binds)
        q.addBindValue(b);
    // A query that yields no row throws as well, so a returned null is a null stored in or
    // computed by the database.
    if (!q.exec() || !q.next())
        throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
    return q.value(0);
}

// Builds the statement from the pairs: two columns a and b give ("a","b") VALUES (?,?). Column
// names cannot be bound and are quoted, which keeps their capitals in PostgreSQL; the values are
// bound in the same order.
void TestDatabase::insert(const QList<QPair<QString, QVariant>>& values)
{
    QStringList names, marks;
    QVariantList binds;
    for (const auto& [name, value] : values) {
        names << QLatin1Char('"') + name + QLatin1Char('"');
        marks << QStringLiteral("?");
        binds << value;
    }
    exec(QStringLiteral("INSERT INTO \"tblTervalo\" (%1) VALUES (%2)")
             .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
         binds);
}

// Each statement runs on its own, so one that throws leaves the earlier drops in place. The
// triggers go before the tables.
void TestDatabase::dropOurTables()
{
    for (const QString& sql : store::history::HistoryDialect(m_engine).dropTriggers())
        exec(sql);
    for (const QString& sql : store::searchkeys::dropStatements(m_engine))
        exec(sql);
    for (const QString& sql : store::listtable::dropStatements(m_engine))
        exec(sql);
    // IF EXISTS makes a table that is already gone no error.
    for (const char* table : {"tblTervaloHistory", "tblTervaloSchema", "tblWriteContext"})
        exec(QStringLiteral("DROP TABLE IF EXISTS \"%1\"").arg(QLatin1String(table)));
}

int TestDatabase::rowCount()
{
    return scalar(QStringLiteral("SELECT count(*) FROM \"tblTervalo\"")).toInt();
}

} // namespace tervalo::testing
