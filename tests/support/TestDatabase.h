// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/DatabaseLocation.h"

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

namespace tervalo::testing {

using Engine = store::DatabaseLocation::Engine;

// A fresh examination database for one test: an SQLite file in a temporary
// folder, or a new database on the throw-away PostgreSQL server named by
// TERVALO_TEST_POSTGRES_URL, or by `postgresServer` when given.
class TestDatabase
{
  public:
    explicit TestDatabase(Engine engine, bool createTable = true, const QString& postgresServer = {});
    ~TestDatabase();

    // Empty when the engine can be used; otherwise why not (the test skips).
    QString unavailableReason() const { return m_unavailable; }
    const store::DatabaseLocation& location() const { return m_location; }
    QString locationText() const;

    // A connection of its own, to look at the table behind the program's back.
    QSqlDatabase& raw();
    void exec(const QString& sql, const QVariantList& binds = {});
    QVariant scalar(const QString& sql, const QVariantList& binds = {});
    int rowCount();
    // Inserts a row behind the program's back; dates as "yyyy-MM-dd HH:mm:ss" text suit both engines.
    void insert(const QList<QPair<QString, QVariant>>& values);

    // Takes the triggers and our tables off the examination table, as another
    // program's database, or one made before the database had versions, is.
    void dropOurTables();

    static QString engineName(Engine engine);

  private:
    Engine m_engine;
    QString m_unavailable;
    std::unique_ptr<QTemporaryDir> m_dir;
    store::DatabaseLocation m_location;
    QString m_postgresDatabase;
    QString m_rawName;
    QSqlDatabase m_raw;
};

} // namespace tervalo::testing

// Skips the test (or, on CI, fails it) when the engine is not there.
#define TERVALO_REQUIRE_DATABASE(db)                                                                         \
    do {                                                                                                     \
        if (!(db).unavailableReason().isEmpty()) {                                                           \
            if (qEnvironmentVariableIsSet("CI"))                                                             \
                FAIL() << (db).unavailableReason().toStdString();                                            \
            GTEST_SKIP() << (db).unavailableReason().toStdString();                                          \
        }                                                                                                    \
    } while (0)
