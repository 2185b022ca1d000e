// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "TestDatabase.h"

#include <QCoreApplication>
#include <QStringList>

namespace tervalo::testing {

// A login role of its own on the throw-away server, dropped again at the end.
// Members of tervalo_password_login must give a password (see the server's pg_hba.conf).
class PostgresRole
{
  public:
    struct Setup
    {
        QString password;            // empty: none, and no password is asked
        QStringList tablePrivileges; // on the examination table, e.g. "SELECT"
    };

    PostgresRole(TestDatabase& db, const Setup& setup) : m_db(db)
    {
        static int counter = 0;
        m_name = QStringLiteral("tervalo_role_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
        if (setup.password.isEmpty()) {
            m_db.exec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(m_name));
        } else {
            m_db.exec(QStringLiteral("DO $$ BEGIN CREATE ROLE tervalo_password_login NOLOGIN; "
                                     "EXCEPTION WHEN duplicate_object THEN NULL; END $$"));
            // A test password of our own making, no outside input.
            m_db.exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2' IN ROLE tervalo_password_login")
                          .arg(m_name, setup.password));
        }
        if (!setup.tablePrivileges.isEmpty())
            m_db.exec(QStringLiteral("GRANT %1 ON \"tblTervalo\" TO %2")
                          .arg(setup.tablePrivileges.join(QLatin1String(", ")), m_name));
    }
    ~PostgresRole()
    {
        try {
            // Whatever it was granted in the test database goes with it.
            m_db.exec(QStringLiteral("DROP OWNED BY %1").arg(m_name));
            m_db.exec(QStringLiteral("DROP ROLE %1").arg(m_name));
        } catch (...) {
        }
    }
    PostgresRole(const PostgresRole&) = delete;
    PostgresRole& operator=(const PostgresRole&) = delete;

    const QString& name() const { return m_name; }
    // The test database, reached as this role.
    store::DatabaseLocation location() const
    {
        store::DatabaseLocation loc = m_db.location();
        loc.user = m_name;
        return loc;
    }

  private:
    TestDatabase& m_db;
    QString m_name;
};

} // namespace tervalo::testing
