// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Connection.h"
#include "RecordHistory.h"
#include "Statement.h"

#include <QObject>
#include <QVariant>
#include <functional>
#include <vector>

namespace tervalo::store {

enum class DatasetState { Inactive, Browse, Edit, Insert };

// The examination records the main window works on, held whole in memory
// with every change pending until save() sends it. Declares all columns of
// the examination record; further columns of the table are left alone.
class RecordDataset : public QObject
{
    Q_OBJECT
  public:
    explicit RecordDataset(Connection& connection, QObject* parent = nullptr);
    Connection& connection() const { return m_connection; }

    // Closes the dataset; every change not yet saved is dropped.
    void replaceStatement(const Statement& statement);
    // Reads the whole result and moves to its first row. Throws when a declared
    // column is missing from the table or is of another kind.
    void open();
    bool isActive() const { return m_state != DatasetState::Inactive; }
    DatasetState state() const { return m_state; }

    // Drops what the dataset held and starts one blank record in insert state,
    // reading no stored record; its first save inserts it. Throws, changing
    // nothing, when a declared column is missing from the table or is of another kind.
    void startBlankRecord();

    // On an empty result: a blank row in insert state. On a stored row: edit state.
    void edit();
    // Sets a column of the current row (entering edit state from browse).
    void setValue(const QString& column, const QVariant& value);
    // The current row's value; Null (an invalid QVariant) when it holds none.
    QVariant value(const QString& column) const;
    // The current row's key in the table; Null for a row not yet saved, or a table without our key.
    QVariant rowKey() const;

    // Moves an edited or inserted row that has changes into the pending
    // changes; drops an edit without changes.
    void post();
    // Posts, then sends every pending change in one transaction. On failure
    // nothing is written and every change stays pending. A CommitOutcomeUnknown
    // leaves the save unsettled: no other save is sent before it is settled.
    void save();
    bool hasPendingChanges() const;
    // While another program holds the write lock, save() tries again after each
    // call of the waiter, which lets the operator see the wait; it returns false
    // when the operator gives up (save() then throws WriteCancelled). Without a
    // waiter, save() waits inside the engine.
    void setLockWaiter(std::function<bool()> waiter) { m_lockWaiter = std::move(waiter); }

    enum class SaveOutcome { Saved, NotSaved };
    // Whether the last save's COMMIT went unanswered (see CommitOutcomeUnknown).
    bool hasUnsettledSave() const { return !m_unsettled.empty(); }
    // Looks whether the unsettled save's rows are in the table as it sent them:
    // then they count as saved; otherwise its changes stay pending for another
    // save. Throws StoreError, still unsettled, when it cannot look.
    SaveOutcome settleUnsettledSave();

    int recordCount() const { return static_cast<int>(m_rows.size()); }
    int currentIndex() const { return m_current; }
    void moveTo(int index);

  Q_SIGNALS:
    // The dataset arrived at a record: after an open with rows, a blank row, a move.
    void arrivedAtRecord();
    // Something the current record shows may have changed (a column, or everything).
    void currentRecordChanged();
    void stateChanged(tervalo::store::DatasetState state);

  private:
    enum class RowStatus { Unchanged, Modified, Inserted };
    struct Row
    {
        std::vector<QVariant> values; // the program's form, one per declared column
        std::vector<QVariant> stored; // as bound to the engine, for the "unchanged since loaded" test
        std::vector<bool> changed;    // set since loaded or last saved
        QVariant key;                 // our row key, when the table has one
        RowStatus status = RowStatus::Unchanged;
    };

    Row& currentRow();
    const Row& currentRow() const;
    void beginWrite();
    void setState(DatasetState state);
    // Throws when a declared column is missing or of another kind; tells whether the table has our row key.
    bool checkTable() const;
    void appendBlankRow();
    void validate(const Row& row) const;
    // Throws when the value is of another kind than its column or too long for it.
    void checkFits(size_t column, const QVariant& value, const TableInfo& table) const;
    // The value as bound to the engine (Null stays Null).
    QVariant boundValue(size_t column, const QVariant& value) const;
    QString selectList() const;
    // The row the query stands on, read with selectList().
    Row readRow(const QSqlQuery& query) const;
    // Both keep the row's key and stored values as the database returns them.
    void insertRow(Row& row);
    void updateRow(Row& row);
    // Conditions that hold for the row as stored: its key and every column's stored value.
    void matchStored(const Row& row, QStringList& conditions, QVariantList& values) const;
    // The rows sent, with their keys and stored values, become the dataset's unchanged rows.
    void takeSaved(const std::vector<size_t>& pending, std::vector<Row>& sent);
    // Keeps the tables beside the examination table in step, inside the save's transaction.
    history::WriterNote writerNote(const Row& row, const QString& detail) const;
    QSqlQuery& runRecent(const QString& sql, const QVariantList& values);
    void takeFreeSerialNo(Row& row);

    Connection& m_connection;
    Statement m_statement;
    DatasetState m_state = DatasetState::Inactive;
    std::vector<Row> m_rows;
    int m_current = -1;
    bool m_hasRowKey = false;
    // A save whose COMMIT went unanswered: the rows' places and what was sent.
    std::vector<size_t> m_unsettledPlaces;
    std::vector<Row> m_unsettled;
    std::function<bool()> m_lockWaiter;
};

} // namespace tervalo::store
