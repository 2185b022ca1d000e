// SPDX-License-Identifier: GPL-3.0-or-later

#include "SearchDataset.h"

#include "LikePattern.h"
#include "ListTable.h"
#include "Schema.h"
#include "StatementRunner.h"
#include "StoreError.h"

#include <algorithm>
#include <unordered_map>

namespace tervalo::store {

namespace {

// Presents the result of a statement as numbered rows, read from the database a page at a time and
// kept in a page cache. Opening takes over a list state, checks its columns and settles the row
// count, on which all page arithmetic rests. Filters and the restriction change that count, so
// they recount and drop the pages; a new order drops the pages alone. With a row key, a page is
// read in two steps, the keys in order and then their rows; without one, whole rows are read in
// order.
QString quoted(const char* name)
{
    return SqlDialect::quoteIdentifier(QString::fromUtf8(name));
}

// The columns it reads: all it declares but the photo.
const QStringList& readColumns()
{
    // Built once. A column's place in this list is also its place in every row held, so the select
    // list, rowOf and readColumnIndex all depend on this one order.
    static const QStringList columns = [] {
        QStringList c = SearchDataset::declaredColumns();
        c.removeAll(QString::fromLatin1(schema::Pic));
        return c;
    }();
    return columns;
}

bool isTextKind(const QString& column)
{
    const ColumnKind kind = schema::column(column).kind;
    return kind == ColumnKind::Text || kind == ColumnKind::Memo;
}

// Null, and for text also the blank string: what the operator sees as empty.
QString emptyCondition(const QString& column)
{
    // OR binds more loosely than AND, so the text form is bracketed before it is joined to other
    // conditions.
    const QString c = SqlDialect::quoteIdentifier(column);
    return isTextKind(column) ? QStringLiteral("(%1 IS NULL OR %1 = '')").arg(c)
                              : c + QStringLiteral(" IS NULL");
}

// The exact opposite of emptyCondition: a row meets one or the other, never both.
QString valueCondition(const QString& column)
{
    const QString c = SqlDialect::quoteIdentifier(column);
    return isTextKind(column) ? QStringLiteral("%1 IS NOT NULL AND %1 <> ''").arg(c)
                              : c + QStringLiteral(" IS NOT NULL");
}

} // namespace

const QStringList& SearchDataset::declaredColumns()
{
    // The schema's columns 0 to 24 and two more by name; requireDeclaredColumns insists on all of
    // them, the photo included, though that one is never selected.
    static const QStringList columns = [] {
        QStringList c;
        for (int i = 0; i < 25; ++i)
            c << schema::columnName(i);
        return c << QStringLiteral("化验单编号") << QStringLiteral("电话或住址");
    }();
    return columns;
}

// Closing also discards filters, restriction and order, so these must be set after the statement,
// as takeState does.
void SearchDataset::replaceStatement(const Statement& statement)
{
    close();
    m_statement = statement;
}

// The statement itself stays, so open() can run it again.
void SearchDataset::close()
{
    m_active = false;
    m_rowCount = 0;
    m_pages.clear();
    m_current = -1;
    m_filters.clear();
    m_restriction = {};
    m_orderColumn.clear();
}

// Also settles whether the table has a row key, which decides how pages are read and how ties in
// the order are broken.
void SearchDataset::requireDeclaredColumns()
{
    const TableInfo& table = m_connection.table();
    table.requireColumns(declaredColumns());
    m_hasRowKey = table.hasRowKey();
}

void SearchDataset::open()
{
    // Starts without filters and in the statement's own order, but keeps the restriction. The
    // temporary state holds copies, needed because taking it over closes the dataset and clears
    // these members. An open dataset is left as it is.
    if (!m_active)
        open(ListState{m_statement, {}, {}, Qt::DescendingOrder, m_restriction});
}

// Gives the count together with page 0, so that openWith can show the same list without asking for
// either again.
SearchDataset::FirstScreen SearchDataset::firstScreen()
{
    if (!m_active || m_rowCount == 0)
        return {};
    return {m_rowCount, page(0)};
}

void SearchDataset::takeState(const ListState& state)
{
    // Comes first because it clears the members filled below. The state must therefore not refer
    // to this dataset's own filters or restriction. If a check further down throws, the dataset is
    // left closed.
    replaceStatement(state.statement);
    for (const auto& [column, value] : state.filters)
        schema::column(column); // an unknown name throws
    if (!state.orderColumn.isEmpty())
        schema::column(state.orderColumn);
    requireDeclaredColumns();
    m_from = listtable::listFrom(m_connection);
    m_filters = state.filters;
    m_restriction = state.restriction;
    m_orderColumn = state.orderColumn;
    m_order = state.order;
}

void SearchDataset::open(const ListState& state)
{
    takeState(state);
    countRows();
    // Must be set before page(0): readPage gives no rows for a closed dataset, and that empty page
    // would then be held in the cache.
    m_active = true;
    m_current = m_rowCount > 0 ? 0 : -1;
    if (m_rowCount > 0)
        page(0);
}

// Takes the count and first page as given instead of querying them. If the rows are empty although
// the count is not, page 0 is not held and is read when first asked for.
void SearchDataset::openWith(const ListState& state, FirstScreen screen)
{
    takeState(state);
    m_statement.counted = -1; // the screen's count is the one that holds
    m_rowCount = screen.rowCount;
    if (!screen.rows.empty())
        m_pages.insert(0, std::move(screen.rows));
    m_active = true;
    m_current = m_rowCount > 0 ? 0 : -1;
}

void SearchDataset::countRows()
{
    m_pages.clear();
    // The statement's own counts know nothing of filters or the restriction.
    const bool narrowed = !m_filters.empty() || !m_restriction.isEmpty();
    // A count supplied with the statement is used once and saves the query; -1 stands for none.
    if (!narrowed && m_statement.counted >= 0) {
        m_rowCount = static_cast<int>(m_statement.counted);
        m_statement.counted = -1; // a later opening counts afresh
        return;
    }
    QVariantList binds;
    QString sql;
    // Counts the rows that do not belong and subtracts them from the whole table: 1000 records
    // with 30 others give 970. Each branch takes the bound values of its own text.
    if (!narrowed && !m_statement.othersRest.isEmpty()) {
        sql = QStringLiteral("SELECT (SELECT COUNT(*) FROM %1) - (SELECT COUNT(*) %2)")
                  .arg(SqlDialect::quotedTable(), m_statement.othersRest);
        binds = m_statement.othersBinds;
    } else if (!narrowed && !m_statement.countRest.isEmpty()) {
        sql = QStringLiteral("SELECT COUNT(*) ") + m_statement.countRest;
        binds = m_statement.countBinds;
    } else {
        sql = QStringLiteral("SELECT COUNT(*) ") + whereClause(QString(), binds);
    }
    QSqlQuery query = run(sql, binds);
    m_rowCount = query.next() ? query.value(0).toInt() : 0;
}

QSqlQuery SearchDataset::run(const QString& sql, const QVariantList& binds)
{
    // A read is safe to send again after a lost connection was restored.
    QSqlQuery query;
    // Preparing inside the lambda means that a repeat makes a new query on the connection's
    // current database and binds the values anew.
    m_connection.runReconnecting(
        [&] { query = runPrepared(m_connection.database(), sql, boundValues(m_connection, binds)); },
        m_mayRetry);
    return query;
}

QStringList SearchDataset::filterConditions(const QString& leaveOut, QVariantList& binds) const
{
    // Overwrites what the caller had in binds. The values must stand in the order of the question
    // marks: the statement's own, then the filters', then the restriction's. The filter on
    // leaveOut is skipped so that a column's choices are not narrowed to the value already chosen.
    binds = m_statement.binds;
    QStringList conditions;
    for (const auto& [column, value] : m_filters) {
        if (column == leaveOut)
            continue;
        // An invalid value stands for a filter on empty fields; its condition has no question
        // mark, so nothing is bound for it.
        if (value.isValid()) {
            conditions << SqlDialect::quoteIdentifier(column) + QStringLiteral(" = ?");
            binds << value;
        } else {
            conditions << emptyCondition(column);
        }
    }
    binds << m_restriction.binds;
    return conditions + m_restriction.conditions;
}

QString SearchDataset::listedFrom() const
{
    // The source found for the list when the state was taken over goes before the statement's own.
    return m_from.isEmpty() ? m_statement.from : m_from;
}

QString SearchDataset::whereClause(const QString& leaveOut, QVariantList& binds,
                                   const QStringList& furtherConditions) const
{
    // Further conditions come last, so a caller must append their values after this call, which
    // fills binds from the start. When another column than the serial number gives the order, the
    // statement may offer a different wording of its condition; it is bound with the same values
    // and so must have the same question marks.
    Statement listed = m_statement;
    listed.from = listedFrom();
    const bool columnOrder = !m_orderColumn.isEmpty() && m_orderColumn != QLatin1String(schema::SerialNo);
    if (columnOrder && !m_statement.whereInColumnOrder.isEmpty())
        listed.where = m_statement.whereInColumnOrder;
    return listed.rest(filterConditions(leaveOut, binds) + furtherConditions);
}

std::vector<SearchDataset::OrderTerm> SearchDataset::orderTerms() const
{
    const QString tie = m_hasRowKey ? quoted(schema::RowKey) : quoted(schema::SerialNo);
    // Orders by the first six characters, then length, then the whole text, so running numbers
    // after a common prefix sort by size. ABCDEF9 comes before ABCDEF10, because 7 characters are
    // fewer than 8, where plain text order would put ABCDEF10 first.
    const auto serialTerms = [&](bool descending) {
        const QString serial = quoted(schema::SerialNo);
        return std::vector<OrderTerm>{{QStringLiteral("substr(%1, 1, 6)").arg(serial), descending},
                                      {QStringLiteral("length(%1)").arg(serial), descending},
                                      {serial, descending},
                                      {tie, descending}};
    };
    // The default order is broken into terms so that it can be turned round. Any other order of
    // the statement is text that cannot be, and an empty list of terms tells the callers so.
    if (m_orderColumn.isEmpty()) {
        if (m_statement.orderBy.isEmpty() || m_statement.orderBy == statements::serialOrderDescending())
            return serialTerms(true);
        return {};
    }
    const bool descending = m_order == Qt::DescendingOrder;
    if (m_orderColumn == QLatin1String(schema::SerialNo))
        return serialTerms(descending);
    // Names and other text in pinyin order, as the operator looks them up.
    QString sorted = SqlDialect::quoteIdentifier(m_orderColumn);
    if (isTextKind(m_orderColumn))
        sorted = m_connection.dialect().inChineseOrder(sorted);
    // The tie follows the direction of the column, so that turning every term round gives the
    // exact mirror of the list.
    return {{sorted, descending}, {tie, descending}};
}

QVariantList SearchDataset::orderBinds() const
{
    // Only the statement's own order has values of its own.
    return orderTerms().empty() ? m_statement.orderBinds : QVariantList();
}

QString SearchDataset::orderClause(bool reversed) const
{
    const std::vector<OrderTerm> terms = orderTerms();
    // The statement's own order is used as it stands and ignores reversed; readRows does not ask
    // for the reverse in this case. The tie is added so that equal rows keep their places from one
    // page to the next.
    if (terms.empty()) {
        const QString tie = m_hasRowKey ? quoted(schema::RowKey) : quoted(schema::SerialNo);
        return m_statement.orderBy + QStringLiteral(", ") + tie + QStringLiteral(" DESC");
    }
    QStringList parts;
    // A term is descending when exactly one of its own direction and the reversal says so.
    for (const OrderTerm& t : terms)
        parts << t.expression + (t.descending != reversed ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    return QStringLiteral("ORDER BY ") + parts.join(QLatin1String(", "));
}

RowPageCache::Rows SearchDataset::readRows(int first, int count)
{
    // Rows in the second half are read from the list's end, in the reverse
    // order: the database then skips the fewer rows.
    const int fromEnd = m_rowCount - first - count;
    // With 1000 rows, first 900 and count 50, 50 rows lie behind the page; 50 is less than 900, so
    // the reverse order skips 50 rather than 900. This needs the row key as a unique tie and an
    // order made of terms, or the two directions might not mirror each other.
    const bool reversed = fromEnd < first && m_hasRowKey && !orderTerms().empty();
    const int skipped = reversed ? std::max(0, fromEnd) : first;
    RowPageCache::Rows rows =
        m_hasRowKey ? readRowsOf(readKeys(skipped, count, reversed)) : readRowsInOrder(skipped, count);
    // Puts the page back into the order of the list.
    if (reversed)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

QSqlQuery SearchDataset::runInOrder(const QString& selectList, int skipped, int count, bool reversed)
{
    QVariantList binds;
    const QString sql = QStringLiteral("SELECT ") + selectList + QLatin1Char(' ') +
                        whereClause(QString(), binds) + QLatin1Char(' ') + orderClause(reversed) +
                        QStringLiteral(" LIMIT ? OFFSET ?");
    // The order's values, the limit and the offset are bound in this sequence because their
    // question marks follow the WHERE clause in that order.
    binds << orderBinds() << count << skipped;
    return run(sql, binds);
}

QVariantList SearchDataset::readKeys(int skipped, int count, bool reversed)
{
    // Only the keys go through the sort: a list sorted by a column no index
    // gives in order then sorts narrow entries instead of whole rows.
    QSqlQuery query = runInOrder(quoted(schema::RowKey), skipped, count, reversed);
    QVariantList keys;
    while (query.next())
        keys << query.value(0);
    return keys;
}

RowPageCache::Rows SearchDataset::readRowsOf(const QVariantList& keys)
{
    // No keys means no query, since IN () with nothing inside is not valid standard SQL.
    if (keys.isEmpty())
        return {};
    QStringList marks;
    for (qsizetype i = 0; i < keys.size(); ++i)
        marks << QStringLiteral("?");
    // Fetches by key alone, without filters or order: the keys were already chosen by them. The
    // keys are also the only values bound, so the FROM part must hold no question mark.
    const QString sql = QStringLiteral("SELECT ") + quoted(schema::RowKey) + QStringLiteral(", ") +
                        selectedColumns() + QLatin1Char(' ') + listedFrom() + QStringLiteral(" WHERE ") +
                        quoted(schema::RowKey) + QStringLiteral(" IN (") + marks.join(QLatin1String(", ")) +
                        QLatin1Char(')');
    QSqlQuery query = run(sql, keys);
    // IN returns rows in no promised order, so they are gathered by key first. Column 0 is the
    // key, and the row's own values start at 1.
    std::unordered_map<qint64, QVariantList> found;
    while (query.next())
        found.emplace(query.value(0).toLongLong(), rowOf(query, 1));
    // In the keys' order; a row deleted since the keys were read is left out.
    RowPageCache::Rows rows;
    rows.reserve(static_cast<size_t>(keys.size()));
    for (const QVariant& key : keys) {
        if (auto it = found.find(key.toLongLong()); it != found.end())
            rows.push_back(std::move(it->second));
    }
    return rows;
}

// The way for a table without a row key: the sort carries whole rows, and it is always forward.
RowPageCache::Rows SearchDataset::readRowsInOrder(int skipped, int count)
{
    QSqlQuery query = runInOrder(selectedColumns(), skipped, count, false);
    RowPageCache::Rows rows;
    rows.reserve(static_cast<size_t>(count));
    while (query.next())
        rows.push_back(rowOf(query, 0));
    return rows;
}

QString SearchDataset::selectedColumns()
{
    QStringList columns;
    for (const QString& c : readColumns())
        columns << SqlDialect::quoteIdentifier(c);
    return columns.join(QLatin1String(", "));
}

QVariantList SearchDataset::rowOf(const QSqlQuery& query, int firstColumn) const
{
    const SqlDialect& dialect = m_connection.dialect();
    const QStringList& names = readColumns();
    QVariantList row;
    row.reserve(names.size());
    // Relies on the query having selected the columns in the order of readColumns, beginning at
    // firstColumn.
    for (int i = 0; i < names.size(); ++i)
        row << dialect.fromDatabase(schema::column(names[i]).kind, query.value(firstColumn + i));
    return row;
}

const RowPageCache::Rows& SearchDataset::page(int number)
{
    // The result refers to the cache's own rows, so it must not be used after the pages are
    // cleared. An empty page is held like any other.
    if (const RowPageCache::Rows* held = m_pages.find(number))
        return *held;
    return m_pages.insert(number, readPage(number));
}

// Folds filters, restriction and chosen order into one statement that stands by itself. The
// ready-made counts are not carried over, since they would not take account of the filters.
Statement SearchDataset::currentStatement() const
{
    Statement statement;
    statement.from = m_statement.from;
    QStringList conditions = filterConditions(QString(), statement.binds);
    // Put in front because its bound values come first in binds.
    if (!m_statement.where.isEmpty())
        conditions.prepend(m_statement.where);
    statement.where = Statement::allOf(conditions);
    statement.orderBy = orderClause();
    statement.orderBinds = orderBinds();
    return statement;
}

void SearchDataset::setOrder(const QString& column, Qt::SortOrder order)
{
    schema::column(column); // an unknown name throws
    m_orderColumn = column;
    m_order = order;
    // On a closed dataset only the order is noted. On an open one the count still holds, so no
    // query is sent until a page is asked for, and the first row becomes current.
    if (!m_active)
        return;
    m_pages.clear();
    m_current = m_rowCount > 0 ? 0 : -1;
}

// No filter gives nullopt, while a filter on empty fields gives an optional holding an invalid
// QVariant; callers must tell the two apart.
std::optional<QVariant> SearchDataset::filter(const QString& column) const
{
    for (const auto& [c, v] : m_filters) {
        if (c == column)
            return v;
    }
    return std::nullopt;
}

void SearchDataset::setRestriction(const Restriction& restriction)
{
    m_restriction = restriction;
    // On a closed dataset the restriction just waits, and open() takes it along.
    if (!m_active)
        return;
    countRows();
    m_current = m_rowCount > 0 ? 0 : -1;
}

void SearchDataset::setFilter(const QString& column, const std::optional<QVariant>& value)
{
    schema::column(column);
    // Removing the old filter first keeps at most one per column. A nullopt value therefore only
    // clears it, while an invalid QVariant inside the optional asks for empty fields.
    std::erase_if(m_filters, [&](const auto& f) { return f.first == column; });
    if (value)
        m_filters.emplace_back(column, *value);
    if (!m_active)
        return;
    countRows();
    m_current = m_rowCount > 0 ? 0 : -1;
}

QVariantList SearchDataset::distinctValues(const QString& column, const QString& containing,
                                           const QVariant& after, int limit)
{
    if (!m_active)
        return {};
    const QString name = SqlDialect::quoteIdentifier(column);
    QVariantList binds;
    // The values of the further conditions are collected apart, because whereClause overwrites
    // binds; they are appended after it in the same order as their conditions.
    QStringList further{valueCondition(column)};
    QVariantList furtherBinds;
    if (!containing.isEmpty()) {
        further << m_connection.dialect().containsText(name);
        furtherBinds << likeContaining(containing);
    }
    // Continues behind the last value of an earlier batch: of A, B, C, D with limit 2, the first
    // call gives A and B, and after B come C and D. This needs the plain column order used below,
    // the same one the > comparison goes by.
    if (after.isValid()) {
        further << name + QStringLiteral(" > ?");
        furtherBinds << after;
    }
    QString sql = whereClause(column, binds, further);
    binds << furtherBinds;
    sql = QStringLiteral("SELECT DISTINCT ") + name + QLatin1Char(' ') + sql + QStringLiteral(" ORDER BY ") +
          name + QStringLiteral(" LIMIT ?");
    binds << limit;
    QSqlQuery query = run(sql, binds);
    const ColumnKind kind = schema::column(column).kind;
    QVariantList values;
    while (query.next())
        values << m_connection.dialect().fromDatabase(kind, query.value(0));
    return values;
}

// Complements distinctValues, which leaves empty fields out. The column's own filter is ignored
// here too, and the search ends at the first hit.
bool SearchDataset::hasEmptyValues(const QString& column)
{
    if (!m_active)
        return false;
    QVariantList binds;
    const QString sql = QStringLiteral("SELECT 1 ") + whereClause(column, binds, {emptyCondition(column)}) +
                        QStringLiteral(" LIMIT 1");
    QSqlQuery query = run(sql, binds);
    return query.next();
}

// Gives -1 for the photo, which is declared but not read, and throws for a name that is not
// declared at all.
int SearchDataset::readColumnIndex(const QString& column) const
{
    const int c = readColumns().indexOf(column);
    if (c < 0 && !declaredColumns().contains(column))
        throw StoreError(QStringLiteral("查询结果中没有字段“%1”").arg(column));
    return c;
}

QVariant SearchDataset::valueIn(const RowPageCache::Rows& rows, int row, int column)
{
    // The place within the page: with pages of 100, row 250 would be entry 50 of page 2.
    const size_t inPage = static_cast<size_t>(row % PageSize);
    // A page may come back short when others deleted rows since the count.
    return inPage < rows.size() ? rows[inPage].at(column) : QVariant();
}

// May query the database when the row's page is not held. A row outside the list gives an invalid
// value instead of an error, but an undeclared column name throws.
QVariant SearchDataset::value(int row, const QString& column)
{
    const int c = readColumnIndex(column);
    if (c < 0 || row < 0 || row >= rowCount())
        return {}; // the photo: declared, never read
    return valueIn(page(pageOf(row)), row, c);
}

// Never queries. nullopt means the page is not held yet, whereas an invalid QVariant means that
// there is no value to wait for.
std::optional<QVariant> SearchDataset::heldValue(int row, const QString& column)
{
    const int c = readColumnIndex(column);
    if (c < 0 || row < 0 || row >= rowCount())
        return QVariant();
    const RowPageCache::Rows* rows = m_pages.find(pageOf(row));
    if (rows == nullptr)
        return std::nullopt;
    return valueIn(*rows, row, c);
}

RowPageCache::Rows SearchDataset::readPage(int number)
{
    const int first = number * PageSize;
    if (!m_active || number < 0 || first >= m_rowCount)
        return {};
    // Cuts the last page to what is left: 250 rows in pages of 100 would leave 50 for page 2. The
    // result is returned without being put in the cache; page or holdPage does that.
    return readRows(first, std::min(PageSize, m_rowCount - first));
}

void SearchDataset::holdPage(int number, RowPageCache::Rows rows)
{
    // Rows for a closed dataset are dropped, and a page already held is not replaced.
    if (m_active && m_pages.find(number) == nullptr)
        m_pages.insert(number, std::move(rows));
}

void SearchDataset::moveTo(int row)
{
    // Rows count from 0 and the message from 1, so row 5 of a list of five is reported as record
    // 6. A failed move leaves the current row as it was.
    if (row < 0 || row >= rowCount())
        throw StoreError(QStringLiteral("没有第 %1 条记录").arg(row + 1));
    m_current = row;
}

QVariant SearchDataset::value(const QString& column)
{
    // On an empty list the current row is -1, which the range check turns into an invalid value.
    return value(m_current, column);
}

} // namespace tervalo::store
