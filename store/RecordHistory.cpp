// SPDX-License-Identifier: GPL-3.0-or-later

#include "RecordHistory.h"

#include "Connection.h"
#include "HistoryDialect.h"
#include "StoreError.h"

#include <QCryptographicHash>
#include <QSqlQuery>

namespace tervalo::store::history {

namespace {

// Names the kinds of log entry and tells the database's triggers who is writing. One table pairs a
// kind with its stored text and its caption, and the lookups scan it in either direction. A
// WriterNoteScope has to exist before the rows are written, so that the triggers find its note;
// its destructor clears the note again.
struct KindName
{
    Kind kind;
    const char* stored;
    const char* caption;
};

constexpr KindName KindNames[] = {
    {Kind::New, "new", "新增"},         {Kind::Changed, "changed", "修改"},
    {Kind::Printed, "printed", "打印"}, {Kind::Exported, "exported", "导出"},
    {Kind::Deleted, "deleted", "删除"}, {Kind::Imported, "imported", "导入"},
    {Kind::Copied, "copied", "复制"},
};

QString hex(const QByteArray& photo)
{
    // No photo gives an empty string rather than the digest of zero bytes, so the two stay
    // distinct.
    if (photo.isEmpty())
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(photo, QCryptographicHash::Sha256).toHex());
}

} // namespace

QString storedKind(Kind kind)
{
    for (const KindName& k : KindNames)
        if (k.kind == kind)
            return QString::fromLatin1(k.stored);
    return {};
}

Kind kindFromStored(const QString& text)
{
    for (const KindName& k : KindNames)
        if (text == QLatin1String(k.stored))
            return k.kind;
    return Kind::Changed;
}

QString kindCaption(Kind kind)
{
    for (const KindName& k : KindNames)
        if (k.kind == kind)
            return QString::fromUtf8(k.caption);
    return {};
}

bool canRecord(Connection& connection)
{
    // The open check comes first, so a closed connection is turned away before its table is asked
    // about.
    return connection.isOpen() && connection.table().hasRowKey() && connection.writeRefusal().isEmpty() &&
           connection.hasCompanionTable(QString::fromLatin1(TableName));
}

WriterNoteScope::WriterNoteScope(Connection& connection, const WriterNote& note) : m_connection(connection)
{
    const HistoryDialect dialect(connection.dialect());
    const Workstation& who = connection.workstation();
    // A plain insert is sent as an empty kind. New without a detail leaves the flag false;
    // Imported, or New with a detail, makes it true.
    const QString kind = note.kind == Kind::New ? QString() : storedKind(note.kind);
    m_kindOrDetail = !kind.isEmpty() || !note.detail.isEmpty();
    const QString sql = dialect.noteWriter(m_kindOrDetail);
    if (sql.isEmpty())
        return;
    const QVariantList values = dialect.noteValues({who.host, who.osUser, who.applicationName(), kind,
                                                    note.detail, hex(note.oldPhoto), hex(note.newPhoto)});
    QSqlQuery& query = connection.preparedStatement(sql);
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
    // If this throws, the object was never constructed, so the destructor does not run.
    execOrThrow(query);
    query.finish();
}

WriterNoteScope::~WriterNoteScope()
{
    // The flag kept by the constructor picks the clearing statement that matches the note written.
    const QString clear = HistoryDialect(m_connection.dialect()).clearWriter(m_kindOrDetail);
    if (clear.isEmpty())
        return;
    try {
        QSqlQuery& query = m_connection.preparedStatement(clear);
        query.exec();
        query.finish();
    } catch (const StoreError&) {
        // The transaction ends anyway, and with it what was noted.
    }
}

} // namespace tervalo::store::history
