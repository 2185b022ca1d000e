// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

namespace tervalo::store {

class Connection;

// The change log of the examination records: one row for every record
// inserted, changed or deleted, written by the database's triggers whoever
// writes, and one for every time a form was printed or exported. Rows are
// only ever added.
namespace history {

inline constexpr const char* TableName = "tblTervaloHistory";
// The layout of the log's rows, stored in each row.
inline constexpr int LogLayoutVersion = 1;

enum class Kind { New, Changed, Printed, Exported, Deleted, Imported, Copied };

// The kind as stored ("new", "changed", "printed", "exported").
QString storedKind(Kind kind);
// The stored text's kind; Changed for a text of a later version.
Kind kindFromStored(const QString& text);
// The operator's word for it.
QString kindCaption(Kind kind);

// Whether this connection can add marks: our database, with the log, writable.
bool canRecord(Connection& connection);

// Who writes, for the triggers, until the transaction ends or the guard goes
// out of scope: this computer and account, and what else the writer says
// (for a save of ours, the photos' digests, which SQLite cannot compute).
struct WriterNote
{
    Kind kind = Kind::New; // New, Imported or Copied: what an inserted record is logged as
    QString detail;
    QByteArray oldPhoto, newPhoto;
};
class WriterNoteScope
{
  public:
    // Inside a write transaction. Throws StoreError.
    WriterNoteScope(Connection& connection, const WriterNote& note);
    ~WriterNoteScope();
    WriterNoteScope(const WriterNoteScope&) = delete;
    WriterNoteScope& operator=(const WriterNoteScope&) = delete;

  private:
    Connection& m_connection;
    bool m_kindOrDetail = false;
};

} // namespace history
} // namespace tervalo::store
