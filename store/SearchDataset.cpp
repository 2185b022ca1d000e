#include "SearchDataset.h"

#include "Schema.h"
#include "StatementRunner.h"
#include "StoreError.h"

namespace tervalo::store {

namespace {

QString rowKey()
{
    return SqlDialect::quoteIdentifier(QString::fromLatin1(schema::RowKey));
}

// The columns it reads: all it declares but the photo.
const QStringList& readColumns()
{
    static const QStringList columns = [] {
        QStringList c = SearchDataset::declaredColumns();
        c.removeAll(QString::fromLatin1(schema::Pic));
        return c;
    }();
    return columns;
}

} // namespace

const QStringList& SearchDataset::declaredColumns()
{
    static const QStringList columns = [] {
        QStringList c;
        for (int i = 0; i < 25; ++i)
            c << schema::columnName(i);
        return c << QStringLiteral("化验单编号") << QStringLiteral("电话或住址");
    }();
    return columns;
}

void SearchDataset::replaceStatement(const Statement& statement)
{
    close();
    m_statement = statement;
}

void SearchDataset::close()
{
    m_active = false;
    m_more = false;
    m_rows.clear();
    m_current = -1;
    m_filters.clear();
    m_orderColumn.clear();
}

void SearchDataset::requireDeclaredColumns()
{
    const TableInfo& table = m_connection.table();
    table.requireColumns(declaredColumns());
    m_hasRowKey = table.hasRowKey();
}

void SearchDataset::open()
{
    if (m_active)
        return;
    requireDeclaredColumns();
    m_filters.clear();
    m_orderColumn.clear();
    reread();
    m_active = true;
}

void SearchDataset::reread()
{
    m_rows.clear();
    m_current = -1;
    m_more = true;
    try {
        fetchMore(PageSize);
    } catch (...) {
        m_more = false; // a failed query is not tried again on every scroll
        throw;
    }
    m_current = m_rows.empty() ? -1 : 0;
}

QString SearchDataset::whereClause(const QString& leaveOut, QVariantList& binds) const
{
    QString sql = m_statement.rest;
    binds = m_statement.binds;
    bool hasWhere = sql.contains(QLatin1String(" WHERE "), Qt::CaseInsensitive);
    for (const auto& [column, value] : m_filters) {
        if (column == leaveOut)
            continue;
        sql += hasWhere ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ");
        hasWhere = true;
        if (value.isValid()) {
            sql += SqlDialect::quoteIdentifier(column) + QStringLiteral(" = ?");
            binds << value;
        } else {
            sql += SqlDialect::quoteIdentifier(column) + QStringLiteral(" IS NULL");
        }
    }
    return sql;
}

QString SearchDataset::orderClause() const
{
    const QString tie =
        m_hasRowKey ? rowKey() : SqlDialect::quoteIdentifier(QString::fromLatin1(schema::SerialNo));
    if (m_orderColumn.isEmpty()) {
        const QString base =
            m_statement.orderBy.isEmpty() ? statements::serialOrderDescending() : m_statement.orderBy;
        return base + QStringLiteral(", ") + tie + QStringLiteral(" DESC");
    }
    const QString direction =
        m_order == Qt::AscendingOrder ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
    if (m_orderColumn == QLatin1String(schema::SerialNo)) {
        const QString serial = SqlDialect::quoteIdentifier(m_orderColumn);
        return QStringLiteral("ORDER BY substr(%1, 1, 6)%2, length(%1)%2, %1%2, %3%2")
            .arg(serial, direction, tie);
    }
    return QStringLiteral("ORDER BY ") + SqlDialect::quoteIdentifier(m_orderColumn) + direction +
           QStringLiteral(", ") + tie + direction;
}

int SearchDataset::fetchMore(int count)
{
    if (!m_more)
        return 0;
    QStringList quoted;
    for (const QString& c : readColumns())
        quoted << SqlDialect::quoteIdentifier(c);
    QVariantList binds;
    const QString sql = QStringLiteral("SELECT ") + quoted.join(QLatin1String(", ")) + QLatin1Char(' ') +
                        whereClause(QString(), binds) + QLatin1Char(' ') + orderClause() +
                        QStringLiteral(" LIMIT ? OFFSET ?");
    binds << count + 1 << fetchedCount();
    QSqlQuery query = runPrepared(m_connection.database(), sql, boundValues(m_connection, binds));

    const SqlDialect& dialect = m_connection.dialect();
    const QStringList& columns = readColumns();
    int fetched = 0;
    while (query.next()) {
        if (fetched == count)
            break; // one more than asked for: there is more to come
        QVariantList row;
        row.reserve(columns.size());
        for (int i = 0; i < columns.size(); ++i)
            row << dialect.fromDatabase(schema::column(columns[i]).kind, query.value(i));
        m_rows.push_back(std::move(row));
        ++fetched;
    }
    m_more = query.isValid();
    return fetched;
}

Statement SearchDataset::currentStatement() const
{
    Statement statement;
    statement.rest = whereClause(QString(), statement.binds);
    statement.orderBy = orderClause();
    return statement;
}

void SearchDataset::setOrder(const QString& column, Qt::SortOrder order)
{
    schema::column(column); // an unknown name throws
    m_orderColumn = column;
    m_order = order;
    if (m_active)
        reread();
}

std::optional<QVariant> SearchDataset::filter(const QString& column) const
{
    for (const auto& [c, v] : m_filters) {
        if (c == column)
            return v;
    }
    return std::nullopt;
}

void SearchDataset::setFilter(const QString& column, const std::optional<QVariant>& value)
{
    schema::column(column);
    std::erase_if(m_filters, [&](const auto& f) { return f.first == column; });
    if (value)
        m_filters.emplace_back(column, *value);
    if (m_active)
        reread();
}

QVariantList SearchDataset::distinctValues(const QString& column, int limit)
{
    if (!m_active)
        return {};
    const QString quoted = SqlDialect::quoteIdentifier(column);
    QVariantList binds;
    const QString sql = QStringLiteral("SELECT DISTINCT ") + quoted + QLatin1Char(' ') +
                        whereClause(column, binds) + QStringLiteral(" ORDER BY ") + quoted +
                        QStringLiteral(" LIMIT ?");
    binds << limit;
    QSqlQuery query = runPrepared(m_connection.database(), sql, boundValues(m_connection, binds));
    const ColumnKind kind = schema::column(column).kind;
    QVariantList values;
    while (query.next())
        values << m_connection.dialect().fromDatabase(kind, query.value(0));
    return values;
}

QVariant SearchDataset::value(int row, const QString& column) const
{
    const int c = readColumns().indexOf(column);
    if (c < 0) {
        if (declaredColumns().contains(column))
            return {}; // the photo: declared, never read
        throw StoreError(QStringLiteral("查询结果中没有字段“%1”").arg(column));
    }
    if (row < 0 || row >= fetchedCount())
        return {};
    return m_rows[static_cast<size_t>(row)].at(c);
}

void SearchDataset::moveTo(int row)
{
    if (row < 0 || row >= fetchedCount())
        throw StoreError(QStringLiteral("没有第 %1 条记录").arg(row + 1));
    m_current = row;
}

QVariant SearchDataset::value(const QString& column) const
{
    return value(m_current, column);
}

} // namespace tervalo::store
