// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DatabaseLocation.h"
#include "SqlDialect.h"
#include "TableInfo.h"
#include "Workstation.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QThread;

namespace tervalo::store {

// A database opened on one thread for a Connection of another, which adopts
// it: the program opens its database while its window is being built. Closed
// again when it goes unadopted.
class OpenedDatabase
{
  public:
    OpenedDatabase() = default;
    ~OpenedDatabase();
    OpenedDatabase(OpenedDatabase&& other) noexcept;
    OpenedDatabase& operator=(OpenedDatabase&& other) noexcept;

  private:
    friend class Connection;
    void release();

    QString m_name;
    DatabaseLocation m_location;
    std::unique_ptr<SqlDialect> m_dialect;
    QSqlDatabase m_db;
    QString m_writeRefusal;
    QString m_foreignSchema;
    // Read while opening and kept for the connection that adopts it, until it
    // forgets them: the examination table's description and the table list.
    std::optional<TableInfo> m_table;
    std::optional<QStringList> m_tables;
    std::optional<int> m_version; // of our tables' layout, once asked
};

// The one connection to the examination database; every dataset runs on it.
// It exists closed from the start and is opened once the location is known.
class Connection
{
  public:
    enum class IfMissing { Fail, CreateFile };

    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Throws StoreError when the database cannot be opened: a missing,
    // unreadable, locked or malformed file, a file that is no SQLite database
    // (left untouched), an unreachable server, a table the role may not read.
    // A database without the examination table opens unchanged; table() says so.
    // A file or folder this account may only read opens read-only, leaving
    // nothing beside the file; writeRefusal() says why.
    void open(const DatabaseLocation& location, IfMissing ifMissing = IfMissing::Fail);
    // Opens as open() does, on the calling thread, for a connection living on
    // `user`'s thread; that connection takes it with adopt(). Throws as open() does.
    static OpenedDatabase openFor(QThread* user, const DatabaseLocation& location,
                                  std::chrono::milliseconds lockWait, IfMissing ifMissing = IfMissing::Fail);
    // Closes what is open and takes over `opened`; on the thread it was opened for.
    void adopt(OpenedDatabase opened);
    void close();
    bool isOpen() const { return m_open.m_dialect != nullptr; }

    // How long a statement waits for another program's lock; for the next open.
    void setLockWait(std::chrono::milliseconds wait) { m_lockWait = wait; }
    // Why the examination table cannot be written, found when the connection
    // opened; empty when it can be written or there is no such table.
    const QString& writeRefusal() const { return m_open.m_writeRefusal; }
    // What the database holds on our tables that this program did not make
    // (see foreignSchemaObjects), found when the connection opened; nothing
    // is written then. Empty when everything there is ours.
    const QString& foreignSchema() const { return m_open.m_foreignSchema; }

    // These throw StoreError while the connection is closed.
    QSqlDatabase& database();
    const SqlDialect& dialect() const;
    // Stops the statement running on this session, from any thread (see SqlDialect::interrupter).
    SqlDialect::Interrupter interrupter();
    const DatabaseLocation& location() const { return m_location; }

    // The examination table as the engine described it when the connection
    // opened; kept until forgotten.
    const TableInfo& table();
    void forgetTable() { m_open.m_table.reset(); }

    // Whether a table of our own beside the examination table exists; the
    // engine is asked once, then the answer kept until forgotten.
    bool hasCompanionTable(const QString& name);
    void forgetCompanionTables()
    {
        m_open.m_tables.reset();
        m_open.m_version.reset();
    }
    // The layout version of our tables as last read (see databaseVersion);
    // forgotten with the table list.
    std::optional<int> knownVersion() const { return m_open.m_version; }
    void setKnownVersion(int version) { m_open.m_version = version; }

    // A statement run often (a fixed text), prepared once and kept until the
    // connection closes. Throws StoreError when it cannot be prepared.
    QSqlQuery& preparedStatement(const QString& sql);
    // The same for statements whose text varies with what they write (the
    // columns a save sets): only the most recent few are kept, and the
    // reference holds until the next call.
    QSqlQuery& recentStatement(const QString& sql);

    // Whether the connection to the server has been found gone (PostgreSQL only).
    bool lost() const;
    // Opens the same database again in a new session with the settings the
    // last one had; the statements kept for the lost session are dropped.
    // Throws StoreError when the server still cannot be reached.
    void reconnect();
    // Asked while the server stays away, with the reason: whether to try again.
    using RetryQuestion = std::function<bool(const QString& reason)>;
    // Runs `work`, which must be able to run again from its start. When the
    // connection turns out lost (found so before, or failing `work`), it is
    // restored and `work` runs again: the first reconnect is quiet, later
    // ones are asked for. Throws StoreError (ConnectionLost) once the
    // question says no; a CommitOutcomeUnknown goes out unrepeated.
    void runReconnecting(const std::function<void()>& work, const RetryQuestion& mayRetry);

    // The computer and account this connection works for, as the change log
    // records them; this computer's unless set.
    const Workstation& workstation() const { return m_workstation; }
    void setWorkstation(Workstation workstation);

  private:
    QSqlQuery prepareForwardOnly(const QString& sql);
    void dropStatements();
    // Reconnects, quietly while `quiet` holds, then as long as `mayRetry` says so.
    void restore(bool& quiet, QString reason, const RetryQuestion& mayRetry);
    // Tells the database's triggers who works at this end, where the engine keeps it per session.
    void announceWorkstation();

    OpenedDatabase m_open;
    DatabaseLocation m_location; // of the database opened last
    std::map<QString, QSqlQuery> m_prepared;
    std::map<QString, QSqlQuery> m_recent;
    std::deque<QString> m_recentOrder; // oldest first
    std::chrono::milliseconds m_lockWait{10000};
    Workstation m_workstation = Workstation::thisComputer();
};

} // namespace tervalo::store
