// SPDX-License-Identifier: GPL-3.0-or-later

#include "RecordDataset.h"

#include "RecordHistory.h"
#include "SchemaVersion.h"
#include "SerialNumbers.h"
#include "StatementRunner.h"
#include "StoreError.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <limits>
#include <optional>

namespace tervalo::store {

namespace {

// Keeps the records a statement selects in memory, lets them be edited there, and writes the edits
// back in one transaction. Each row carries its values, the form they were read in, a changed flag
// per column and a status; setValue() marks columns, post() turns the marks into a status, and
// save() sends the rows whose status is not Unchanged. An update matches the row on what was read,
// so a record altered elsewhere is refused rather than overwritten. When a commit's outcome is
// unknown, settleUnsettledSave() looks for the sent rows in the table.
constexpr size_t ColumnCount = schema::Columns.size();

size_t columnIndex(const QString& column)
{
    const auto i = schema::indexOf(column);
    if (!i)
        throw StoreError(QStringLiteral("体检记录没有名为“%1”的字段").arg(column));
    return static_cast<size_t>(*i);
}

QString quotedColumn(size_t i)
{
    return SqlDialect::quoteIdentifier(schema::columnName(static_cast<int>(i)));
}

// Text and memo columns are read, and compared, exactly as stored.
QString readColumn(size_t i, const SqlDialect& dialect)
{
    const ColumnKind kind = schema::Columns[i].kind;
    const bool text = kind == ColumnKind::Text || kind == ColumnKind::Memo;
    return text ? dialect.exactText(quotedColumn(i)) : quotedColumn(i);
}

// A value as read, in the form bound to find it unchanged: an empty text or blob, which
// the drivers read as a null byte array, stays apart from Null.
QVariant storedForm(const QVariant& raw, const SqlDialect& dialect)
{
    // Null has to stay an invalid QVariant here: matchStored() binds this form later, and an empty
    // byte array would look for an empty value instead.
    if (raw.isNull())
        return {};
    if (raw.typeId() == QMetaType::QByteArray && raw.toByteArray().isNull())
        return QByteArray("", 0);
    return dialect.toDatabase(raw);
}

// Typed nulls collapse to one invalid QVariant, which the rest of the code reads as Null through
// isValid(). A bare date becomes midnight of that day, because columnValue() accepts nothing but a
// QDateTime for a date column.
QVariant normalized(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == QMetaType::QDate)
        return QDateTime(value.toDate(), QTime(0, 0));
    return value;
}

// The value in the form its column's kind takes, or a clear error when it is of another kind.
QVariant columnValue(const ColumnSpec& spec, const QVariant& value)
{
    const QString name = QString::fromUtf8(spec.name);
    switch (spec.kind) {
    case ColumnKind::Text:
    case ColumnKind::Memo:
        // A byte array converts to QString without complaint, so it has to be refused by its type.
        if (!value.canConvert<QString>() || value.typeId() == QMetaType::QByteArray)
            throw StoreError(QStringLiteral("字段“%1”应为文字").arg(name));
        // A lone surrogate has no stored form: the engine would keep broken bytes.
        if (!value.toString().isValidUtf16())
            throw StoreError(QStringLiteral("字段“%1”含有残缺的字符（不成对的 UTF-16 代理项），不能保存；"
                                            "请删去后重新输入")
                                 .arg(name));
        return value.toString();
    case ColumnKind::Integer: {
        bool ok = false;
        const qlonglong wide = value.toLongLong(&ok);
        // toLongLong() turns a fractional double into a whole number and still reports success.
        // Comparing back catches it: 2.4 gives 2, and 2.0 differs from 2.4, so the value is
        // refused, while 3.0 passes as 3.
        const bool whole =
            value.typeId() != QMetaType::Double || value.toDouble() == static_cast<double>(wide);
        if (!ok || !whole || wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
            throw StoreError(QStringLiteral("字段“%1”应为整数").arg(name));
        return static_cast<int>(wide);
    }
    case ColumnKind::DateTime:
        if (value.typeId() != QMetaType::QDateTime || !value.toDateTime().isValid())
            throw StoreError(QStringLiteral("字段“%1”应为日期").arg(name));
        return value;
    case ColumnKind::Blob:
        if (value.typeId() != QMetaType::QByteArray)
            throw StoreError(QStringLiteral("字段“%1”应为二进制数据").arg(name));
        return value;
    }
    return value;
}

} // namespace

RecordDataset::RecordDataset(Connection& connection, QObject* parent)
    : QObject(parent), m_connection(connection)
{}

// Listeners hear of real changes only; setting the same state again is silent. startBlankRecord()
// needs the signal in that case too and so does not go through here.
void RecordDataset::setState(DatasetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

RecordDataset::Row& RecordDataset::currentRow()
{
    if (m_state == DatasetState::Inactive)
        throw StoreError(QStringLiteral("记录数据集没有打开"));
    if (m_current < 0)
        throw StoreError(QStringLiteral("记录数据集中没有当前记录"));
    return m_rows[static_cast<size_t>(m_current)];
}

// Shares the checks of the non-const overload, which reads members and changes none, so casting
// const away alters nothing.
const RecordDataset::Row& RecordDataset::currentRow() const
{
    return const_cast<RecordDataset*>(this)->currentRow();
}

void RecordDataset::replaceStatement(const Statement& statement)
{
    // Unsettled rows are remembered by their places in m_rows, which is emptied just below; kept,
    // they would later be written over rows of another result.
    m_unsettled.clear();
    m_statement = statement;
    m_rows.clear();
    m_current = -1;
    setState(DatasetState::Inactive);
    Q_EMIT currentRecordChanged();
}

// The order is a contract with readRow(), which reads by position: the row key first if the table
// has one, then the columns in schema order. The same list serves the SELECT and the RETURNING
// clauses, so a change here must be made there as well.
QString RecordDataset::selectList() const
{
    const SqlDialect& dialect = m_connection.dialect();
    QStringList columns;
    if (m_hasRowKey)
        columns << SqlDialect::quoteIdentifier(QString::fromLatin1(schema::RowKey));
    for (size_t i = 0; i < ColumnCount; ++i)
        columns << readColumn(i, dialect);
    return columns.join(QLatin1String(", "));
}

RecordDataset::Row RecordDataset::readRow(const QSqlQuery& query) const
{
    const SqlDialect& dialect = m_connection.dialect();
    // With a row key in front, schema column 0 sits at result position 1; without one, at position
    // 0.
    const int offset = m_hasRowKey ? 1 : 0;
    Row row;
    row.values.resize(ColumnCount);
    row.stored.resize(ColumnCount);
    row.changed.assign(ColumnCount, false);
    if (m_hasRowKey)
        row.key = query.value(0);
    for (size_t i = 0; i < ColumnCount; ++i) {
        const QVariant raw = query.value(static_cast<int>(i) + offset);
        // Each column is kept twice: converted for use in `values`, and in `stored` as the form
        // that finds the row again when it is updated.
        row.values[i] = dialect.fromDatabase(schema::Columns[i].kind, raw);
        row.stored[i] = storedForm(raw, dialect);
    }
    return row;
}

bool RecordDataset::checkTable() const
{
    const TableInfo& table = m_connection.table();
    QStringList declared;
    for (size_t i = 0; i < ColumnCount; ++i)
        declared << schema::columnName(static_cast<int>(i));
    table.requireColumns(declared);
    return table.hasRowKey();
}

void RecordDataset::open()
{
    if (isActive())
        return;
    // Must precede selectList() and readRow(), which both depend on m_hasRowKey.
    m_hasRowKey = checkTable();

    QSqlQuery query = runSelect(m_connection, selectList(), m_statement);
    std::vector<Row> rows;
    while (query.next())
        rows.push_back(readRow(query));
    m_rows = std::move(rows);
    m_current = m_rows.empty() ? -1 : 0;
    setState(DatasetState::Browse);
    Q_EMIT currentRecordChanged();
    if (m_current >= 0)
        Q_EMIT arrivedAtRecord();
}

void RecordDataset::edit()
{
    switch (m_state) {
    case DatasetState::Inactive:
        throw StoreError(QStringLiteral("记录数据集没有打开"));
    case DatasetState::Edit:
    case DatasetState::Insert:
        return;
    case DatasetState::Browse:
        break;
    }
    // With a current record, editing is just a change of state. An open dataset without records
    // gets a blank row instead and goes to Insert, so the operator can start typing into an empty
    // result.
    if (m_current >= 0) {
        setState(DatasetState::Edit);
        return;
    }
    appendBlankRow();
    setState(DatasetState::Insert);
    Q_EMIT currentRecordChanged();
    Q_EMIT arrivedAtRecord();
}

void RecordDataset::appendBlankRow()
{
    Row blank;
    blank.values.resize(ColumnCount);
    blank.stored.resize(ColumnCount);
    blank.changed.assign(ColumnCount, false);
    // Marked Inserted from the start, so save() writes it with INSERT. post() removes the row
    // again if no column was ever set.
    blank.status = RowStatus::Inserted;
    m_rows.push_back(std::move(blank));
    m_current = static_cast<int>(m_rows.size()) - 1;
}

void RecordDataset::startBlankRecord()
{
    // Done before anything is cleared: should the check throw, the rows held so far stay as they
    // were. It also sets m_hasRowKey, which the RETURNING list of the later insert relies on,
    // since open() may never have run.
    m_hasRowKey = checkTable();
    m_unsettled.clear();
    m_statement = {};
    m_rows.clear();
    appendBlankRow();
    // Announced even when a blank record was being inserted already: this is another one.
    m_state = DatasetState::Insert;
    Q_EMIT stateChanged(m_state);
    Q_EMIT currentRecordChanged();
    Q_EMIT arrivedAtRecord();
}

void RecordDataset::setValue(const QString& column, const QVariant& value)
{
    const size_t i = columnIndex(column);
    // Throws when the dataset is closed or has no current record. The edit() below therefore finds
    // a current row and does not append one, which would move the rows and leave this reference
    // dangling.
    Row& row = currentRow();
    if (m_state == DatasetState::Browse)
        edit();
    row.values[i] = normalized(value);
    // Set even when the new value equals the old one, and also for Null. That is how a column
    // cleared by the operator is told from one never touched.
    row.changed[i] = true;
    Q_EMIT currentRecordChanged();
}

QVariant RecordDataset::value(const QString& column) const
{
    const size_t i = columnIndex(column);
    if (m_state == DatasetState::Inactive || m_current < 0)
        return {};
    return m_rows[static_cast<size_t>(m_current)].values[i];
}

QVariant RecordDataset::rowKey() const
{
    if (m_state == DatasetState::Inactive || m_current < 0)
        return {};
    return m_rows[static_cast<size_t>(m_current)].key;
}

void RecordDataset::post()
{
    if (m_state != DatasetState::Edit && m_state != DatasetState::Insert)
        return;
    Row& row = currentRow();
    // The flags outlive post(): they tell updateRow() which columns to write and are reset by
    // takeSaved() once the save has succeeded.
    const bool anySet = std::find(row.changed.begin(), row.changed.end(), true) != row.changed.end();
    if (m_state == DatasetState::Insert && !anySet) {
        m_rows.erase(m_rows.begin() + m_current);
        m_current = m_rows.empty() ? -1 : 0;
    } else if (m_state == DatasetState::Edit && anySet && row.status == RowStatus::Unchanged) {
        row.status = RowStatus::Modified;
    }
    setState(DatasetState::Browse);
}

bool RecordDataset::hasPendingChanges() const
{
    for (const Row& row : m_rows) {
        if (row.status != RowStatus::Unchanged)
            return true;
        // Edits not yet posted show in the flags alone, as the status changes only in post().
        if (std::find(row.changed.begin(), row.changed.end(), true) != row.changed.end())
            return true;
    }
    return false;
}

void RecordDataset::moveTo(int index)
{
    if (index < 0 || index >= recordCount())
        throw StoreError(QStringLiteral("没有第 %1 条记录").arg(index + 1));
    post();
    m_current = index;
    Q_EMIT currentRecordChanged();
    Q_EMIT arrivedAtRecord();
}

void RecordDataset::validate(const Row& row) const
{
    const TableInfo& table = m_connection.table();
    for (size_t i = 0; i < ColumnCount; ++i) {
        // Mirrors what will be sent: insertRow() writes the columns that are not Null, updateRow()
        // the changed ones. Columns loaded and left alone are not checked, so an old value that
        // breaks today's limits does not block a change elsewhere in the record.
        const bool written = row.status == RowStatus::Inserted ? row.values[i].isValid() : row.changed[i];
        if (written && row.values[i].isValid())
            checkFits(i, row.values[i], table);
    }
}

void RecordDataset::checkFits(size_t column, const QVariant& value, const TableInfo& table) const
{
    const ColumnSpec& spec = schema::Columns[column];
    const QVariant converted = columnValue(spec, value);
    if (spec.kind != ColumnKind::Text)
        return;
    const int limit = table.textLimit(schema::columnName(static_cast<int>(column)));
    // Length is counted in code points, not UTF-16 units: a rare Han character stored as a
    // surrogate pair counts as 1, where QString::size() would give 2.
    const auto length = converted.toString().toUcs4().size();
    if (length > limit)
        throw StoreError(QStringLiteral("字段“%1”最多可填 %2 个字符，现有 %3 个")
                             .arg(QString::fromUtf8(spec.name))
                             .arg(limit)
                             .arg(length));
}

QVariant RecordDataset::boundValue(size_t column, const QVariant& value) const
{
    if (!value.isValid())
        return {};
    return m_connection.dialect().toDatabase(columnValue(schema::Columns[column], value));
}

void RecordDataset::save()
{
    if (!isActive())
        throw StoreError(QStringLiteral("记录数据集没有打开"));
    // Sent again, a save that did get committed would be saved twice.
    if (hasUnsettledSave())
        throw StoreError(QStringLiteral("上次保存时与数据库服务器的连接中断，还没有查明那次是否已经保存"));
    post();

    std::vector<size_t> pending;
    for (size_t r = 0; r < m_rows.size(); ++r) {
        if (m_rows[r].status != RowStatus::Unchanged)
            pending.push_back(r);
    }
    if (pending.empty())
        return;
    // The rows are checked before the transaction begins, so a wrong value is reported without
    // taking the write lock, and before any row is written.
    for (size_t r : pending)
        validate(m_rows[r]);

    // Work on copies: when anything fails, the dataset keeps its changes as they were.
    std::vector<Row> sent;
    for (size_t r : pending)
        sent.push_back(m_rows[r]);

    QSqlDatabase& db = m_connection.database();
    const SqlDialect& dialect = m_connection.dialect();
    // Stays outside the try block: if the transaction cannot be started, there is nothing to roll
    // back.
    beginWrite();
    try {
        const bool logged = databaseVersion(m_connection) > 0;
        for (Row& row : sent) {
            QString detail;
            if (row.status == RowStatus::Inserted) {
                const size_t s = columnIndex(QString::fromLatin1(schema::SerialNo));
                const QVariant asGiven = row.values[s];
                // Runs inside the transaction and just before its own row is written, so a second
                // new row in the same save already sees the number the first one took.
                takeFreeSerialNo(row);
                if (row.values[s] != asGiven)
                    detail = QStringLiteral("序列号 %1 已被其他工作站使用，保存为 %2")
                                 .arg(asGiven.toString(), row.values[s].toString());
            }
            // Declared outside the `if` so that the scope lasts until the end of this pass and
            // covers the insert or update below; the next row gets a note of its own.
            std::optional<history::WriterNoteScope> note;
            if (logged)
                note.emplace(m_connection, writerNote(row, detail));
            if (row.status == RowStatus::Inserted)
                insertRow(row);
            else
                updateRow(row);
        }
        // This handler must come before the general one. The commit may have gone through, so
        // rolling back and reporting failure would be a guess; the copies, with the stored forms
        // the server returned, are kept for settleUnsettledSave() to look up.
        dialect.commit(db);
    } catch (const CommitOutcomeUnknown&) {
        m_unsettledPlaces = pending;
        m_unsettled = std::move(sent);
        throw;
    } catch (...) {
        dialect.rollback(db);
        throw;
    }
    takeSaved(pending, sent);
}

void RecordDataset::beginWrite()
{
    QSqlDatabase& db = m_connection.database();
    const SqlDialect& dialect = m_connection.dialect();
    if (!m_lockWaiter) {
        dialect.beginWrite(db);
        return;
    }
    // Tried again and again, the waiter answering between tries, until the lock
    // is ours, the operator gives up, or the usual wait has passed.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        std::optional<StoreError> locked = dialect.tryBeginWrite(db);
        if (!locked)
            return;
        // Checked after a try, so the lock is attempted at least once however short the wait. When
        // time is up, the last try's own error is thrown.
        if (std::chrono::milliseconds(waited.elapsed()) >= dialect.lockWait())
            throw *locked;
        if (!m_lockWaiter())
            throw WriteCancelled(QStringLiteral("已取消保存"));
    }
}

// `pending` and `sent` run in parallel: with pending {1, 4}, sent[0] replaces m_rows[1] and
// sent[1] replaces m_rows[4]. Call it only after the commit is known to have succeeded, since it
// clears the marks that would send the rows again.
void RecordDataset::takeSaved(const std::vector<size_t>& pending, std::vector<Row>& sent)
{
    for (size_t n = 0; n < pending.size(); ++n) {
        Row& row = sent[n];
        row.changed.assign(ColumnCount, false);
        row.status = RowStatus::Unchanged;
        m_rows[pending[n]] = std::move(row);
    }
    Q_EMIT currentRecordChanged();
}

RecordDataset::SaveOutcome RecordDataset::settleUnsettledSave()
{
    if (!hasUnsettledSave())
        return SaveOutcome::NotSaved;
    // One transaction: its rows are all there as sent, or none is.
    bool found = true;
    for (const Row& row : m_unsettled) {
        QStringList conditions;
        QVariantList values;
        // Uses the stored form that insertRow() and updateRow() took from RETURNING, so it looks
        // for the row as the save left it, not as it was loaded.
        matchStored(row, conditions, values);
        QSqlQuery query =
            runPrepared(m_connection.database(),
                        QStringLiteral("SELECT 1 FROM %1 WHERE %2")
                            .arg(SqlDialect::quotedTable(), conditions.join(QLatin1String(" AND "))),
                        values);
        found = found && query.next();
    }
    // Reached only when the lookups ran without an exception; if one throws, the unsettled rows
    // remain and the question can be asked again. On NotSaved, m_rows still has its flags and
    // statuses, so the next save() sends the same changes.
    std::vector<size_t> places = std::move(m_unsettledPlaces);
    std::vector<Row> sent = std::move(m_unsettled);
    m_unsettled.clear();
    if (!found)
        return SaveOutcome::NotSaved;
    takeSaved(places, sent);
    return SaveOutcome::Saved;
}

history::WriterNote RecordDataset::writerNote(const Row& row, const QString& detail) const
{
    history::WriterNote note;
    note.detail = detail;
    // The photos' digests: SQLite's triggers cannot compute them.
    const size_t pic = columnIndex(QString::fromLatin1(schema::Pic));
    if (row.status != RowStatus::Inserted)
        note.oldPhoto = row.stored[pic].toByteArray();
    note.newPhoto = row.status == RowStatus::Inserted || row.changed[pic]
                        ? boundValue(pic, row.values[pic]).toByteArray()
                        : note.oldPhoto;
    return note;
}

void RecordDataset::insertRow(Row& row)
{
    QStringList names, marks;
    QVariantList values;
    for (size_t i = 0; i < ColumnCount; ++i) {
        // Null columns are left out of the statement, so the table's own defaults apply to them.
        // If nothing remains, DEFAULT VALUES is needed, as an empty column list is not valid SQL;
        // this happens when the operator only cleared fields of a blank record.
        if (!row.values[i].isValid())
            continue;
        names << quotedColumn(i);
        marks << QStringLiteral("?");
        values << boundValue(i, row.values[i]);
    }
    QString sql = names.isEmpty()
                      ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(SqlDialect::quotedTable())
                      : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(SqlDialect::quotedTable(), names.join(QLatin1String(", ")),
                                 marks.join(QLatin1String(", ")));
    // The row as stored: what the next save finds unchanged.
    sql += QStringLiteral(" RETURNING ") + selectList();

    // Prepared once for each set of columns: SQLite compiles the triggers into every statement it prepares.
    QSqlQuery& query = runRecent(sql, values);
    if (!query.next())
        throw StoreError(QStringLiteral("数据库没有返回刚保存的记录"));
    const Row written = readRow(query);
    // The statement belongs to the connection and is used again, so it is reset once its row has
    // been copied out.
    query.finish();
    row.key = written.key;
    row.stored = written.stored;
}

// Values are bound by position, so their order must be that of the question marks in the text. The
// reference points to a statement the connection keeps; callers read their result and call
// finish() before going on.
QSqlQuery& RecordDataset::runRecent(const QString& sql, const QVariantList& values)
{
    QSqlQuery& query = m_connection.recentStatement(sql);
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
    execOrThrow(query);
    return query;
}

void RecordDataset::updateRow(Row& row)
{
    QStringList assignments, conditions;
    QVariantList values;
    for (size_t i = 0; i < ColumnCount; ++i) {
        if (!row.changed[i])
            continue;
        assignments << quotedColumn(i) + QStringLiteral(" = ?");
        values << boundValue(i, row.values[i]);
    }
    if (assignments.isEmpty())
        return;
    // Only a row that still holds what we loaded is changed: otherwise another
    // workstation has changed it in between, and its change must not be lost.
    matchStored(row, conditions, values);
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 RETURNING %4")
                            .arg(SqlDialect::quotedTable(), assignments.join(QLatin1String(", ")),
                                 conditions.join(QLatin1String(" AND ")), selectList());
    QSqlQuery& query = runRecent(sql, values);
    // A missing row is how a conflict shows: no record matched the key and the loaded values. The
    // exception makes save() roll back the other rows of the batch too.
    const bool changed = query.next();
    if (changed)
        row.stored = readRow(query).stored;
    query.finish();
    if (!changed)
        throw StoreError(
            QStringLiteral("这条记录载入后已被其他工作站修改或删除，未能保存；请重新查询后再修改"));
}

void RecordDataset::matchStored(const Row& row, QStringList& conditions, QVariantList& values) const
{
    const SqlDialect& dialect = m_connection.dialect();
    // A new row has no key until it is inserted, and some tables have none; then the column values
    // alone identify the record.
    if (m_hasRowKey && row.key.isValid()) {
        conditions << SqlDialect::quoteIdentifier(QString::fromLatin1(schema::RowKey)) +
                          QStringLiteral(" = ?");
        values << row.key;
    }
    for (size_t i = 0; i < ColumnCount; ++i) {
        // A plain `=` is not true for Null in SQL, so a record with one empty column would never
        // match. Comparing through readColumn() uses the same expression the value was selected
        // with.
        conditions << dialect.nullSafeEquals(readColumn(i, dialect));
        values << row.stored[i];
    }
}

void RecordDataset::takeFreeSerialNo(Row& row)
{
    const size_t s = columnIndex(QString::fromLatin1(schema::SerialNo));
    const QString serial = row.values[s].toString();
    // A number in another format is kept as typed, without looking whether it is taken.
    if (!serials::isOurFormat(serial))
        return;
    QSqlQuery& taken = runRecent(
        QStringLiteral("SELECT 1 FROM %1 WHERE \"SerialNo\" = ?").arg(SqlDialect::quotedTable()), {serial});
    const bool free = !taken.next();
    taken.finish();
    if (free)
        return;
    // Another workstation saved this number first: take the day's next free one.
    const QString prefix = serial.left(6);
    QSqlQuery greatest = runSelect(m_connection, QString(), statements::greatestSerialOfDay(prefix));
    const QVariant value = greatest.next() ? greatest.value(0) : QVariant();
    greatest.finish();
    // Replaces the number in the copy being sent; the dataset's own row takes it over in
    // takeSaved(), so a failed save leaves the operator's number in place.
    row.values[s] = serials::nextAfter(prefix, value.isNull() ? QVariant() : value);
}

} // namespace tervalo::store
