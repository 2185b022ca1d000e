// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QProcess>
#include <QString>
#include <memory>

namespace tervalo::transfer {

// Debian's mdbtools, run as child processes with their arguments as a list
// (never through a shell). A broken file that makes mdbtools crash ends the
// child, not us, and we report it.
class MdbTools
{
  public:
    // folder: where the mdb-* programs are; empty to find them on PATH.
    explicit MdbTools(QString folder = {});

    // "JET3", "JET4", "ACE12" ...; throws TransferError when the file cannot be read.
    QString jetVersion(const QString& mdbFile) const;
    // Rows of the table, or -1 when mdb-count cannot tell.
    qint64 rowCount(const QString& mdbFile, const QString& table) const;

    // A running mdb-export of the table as CSV: binary values in hexadecimal,
    // dates as "yyyy-MM-dd HH:mm:ss", text in UTF-8. Text of a Jet 3 file is
    // read in the code page the file names itself (mdbtools reads it from the
    // file's header), or in jet3Charset (an iconv name) when one is given;
    // Jet 4 text is Unicode already.
    class Export
    {
      public:
        ~Export();
        QIODevice& output() { return *m_process; }
        // Waits for the end; throws TransferError unless mdb-export ended well.
        void finish();
        // Why mdb-export failed, once it has ended within the time; empty
        // when it ended well or is still running.
        QString failure(int waitMs);

      private:
        friend class MdbTools;
        QString reason();
        std::unique_ptr<QProcess> m_process;
        QString m_reason;
        bool m_reasonRead = false;
    };
    std::unique_ptr<Export> exportTable(const QString& mdbFile, const QString& table,
                                        const QString& jet3Charset) const;

    // The same table once more, binary values left out and the text of a Jet 3
    // file read as ISO-8859-1: one character for each byte, so no conversion
    // can fail and every "?" in it stands for a "?" in the file.
    std::unique_ptr<Export> exportTextBytes(const QString& mdbFile, const QString& table) const;

    static QStringList exportArguments(const QString& mdbFile, const QString& table,
                                       const QString& binaries = QStringLiteral("hex"));

  private:
    QString program(const char* name) const;
    std::unique_ptr<QProcess> start(const char* name, const QStringList& arguments,
                                    const QString& jet3Charset = {}) const;

    QString m_folder;
};

} // namespace tervalo::transfer
