// SPDX-License-Identifier: GPL-3.0-or-later

#include "MdbTools.h"

#include "TransferError.h"

#include <QDir>
#include <QFileInfo>

namespace tervalo::transfer {

namespace {

// Runs the mdbtools programs as child processes and turns the way they end into a result or a
// TransferError. Each launch goes through start, which sets the text encoding in the child's
// environment. The quick tools are waited for, up to this limit of two minutes, and their output
// is returned whole; an export is handed back still running, inside an Export that owns the
// process. Once its output has been read, finish tells whether the export ended well.
constexpr int QuickToolTimeoutMs = 120000;
// Must agree with the pattern and format in MdbRowConversion's DateTime case, which refuses any
// other form. It is passed for both date options so that columns with and without a time arrive
// alike.
const char* const DateFormat = "%Y-%m-%d %H:%M:%S";

// Prefers the tool's own words and falls back to the exit code when it printed none. A crash is
// named as such, since its exit code means nothing. Reading the error output empties it.
QString failureText(QProcess& process, const QString& name)
{
    QString reason = QString::fromUtf8(process.readAllStandardError()).trimmed();
    if (process.exitStatus() == QProcess::CrashExit)
        reason = QStringLiteral("%1 异常终止%2")
                     .arg(name, reason.isEmpty() ? QString() : QStringLiteral("：") + reason);
    else if (reason.isEmpty())
        reason = QStringLiteral("%1 退出码 %2").arg(name).arg(process.exitCode());
    return reason;
}

} // namespace

MdbTools::MdbTools(QString folder) : m_folder(std::move(folder)) {}

QString MdbTools::program(const char* name) const
{
    const QString file = QString::fromLatin1(name);
    // A bare name leaves the search to the system's PATH.
    return m_folder.isEmpty() ? file : QDir(m_folder).filePath(file);
}

QStringList MdbTools::exportArguments(const QString& mdbFile, const QString& table, const QString& binaries)
{
    // An absolute path can never be taken for an option.
    return {QStringLiteral("--bin=") + binaries, QStringLiteral("--date-format=") + QLatin1String(DateFormat),
            QStringLiteral("--datetime-format=") + QLatin1String(DateFormat),
            QFileInfo(mdbFile).absoluteFilePath(), table};
}

// Returns as soon as the program is running, not when it is done; the caller owns the process and
// must wait for it.
std::unique_ptr<QProcess> MdbTools::start(const char* name, const QStringList& arguments,
                                          const QString& jet3Charset) const
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Sets the encoding mdbtools writes, which the row conversion relies on when it decodes text
    // as UTF-8.
    environment.insert(QStringLiteral("MDBICONV"), QStringLiteral("UTF-8"));
    // Set, it overrides the code page stored in a Jet 3 file, also when it
    // comes from the operator's environment: only --charset may do that.
    if (jet3Charset.isEmpty())
        environment.remove(QStringLiteral("MDB_JET3_CHARSET"));
    else
        environment.insert(QStringLiteral("MDB_JET3_CHARSET"), jet3Charset);
    process->setProcessEnvironment(environment);
    process->setProgram(program(name));
    process->setArguments(arguments);
    process->start(QIODevice::ReadOnly);
    if (!process->waitForStarted())
        throw TransferError(QStringLiteral("无法运行 %1（请安装 Debian 软件包 mdbtools）：%2")
                                .arg(QLatin1String(name), process->errorString()));
    return process;
}

QString MdbTools::jetVersion(const QString& mdbFile) const
{
    auto process = start("mdb-ver", {QFileInfo(mdbFile).absoluteFilePath()});
    if (!process->waitForFinished(QuickToolTimeoutMs) || process->exitStatus() != QProcess::NormalExit ||
        process->exitCode() != 0)
        throw TransferError(
            QStringLiteral("无法读取 %1：%2").arg(mdbFile, failureText(*process, QStringLiteral("mdb-ver"))));
    return QString::fromUtf8(process->readAllStandardOutput()).trimmed();
}

// Never throws TransferError: a failed start, a timeout, a bad exit code or output that is no
// number all give -1, the "unknown" total of the progress report.
qint64 MdbTools::rowCount(const QString& mdbFile, const QString& table) const
{
    try {
        auto process = start("mdb-count", {QFileInfo(mdbFile).absoluteFilePath(), table});
        if (!process->waitForFinished(QuickToolTimeoutMs) || process->exitCode() != 0)
            return -1;
        bool ok = false;
        const qint64 n = QString::fromUtf8(process->readAllStandardOutput()).trimmed().toLongLong(&ok);
        return ok ? n : -1;
    } catch (const TransferError&) {
        return -1; // only the progress display needs it
    }
}

std::unique_ptr<MdbTools::Export> MdbTools::exportTable(const QString& mdbFile, const QString& table,
                                                        const QString& jet3Charset) const
{
    auto result = std::unique_ptr<Export>(new Export);
    result->m_process = start("mdb-export", exportArguments(mdbFile, table), jet3Charset);
    return result;
}

// Must export the same table as exportTable, because the two outputs are compared row by row and
// field by field. Only the text is compared, so binary values are asked for as "strip".
std::unique_ptr<MdbTools::Export> MdbTools::exportTextBytes(const QString& mdbFile,
                                                            const QString& table) const
{
    auto result = std::unique_ptr<Export>(new Export);
    result->m_process = start("mdb-export", exportArguments(mdbFile, table, QStringLiteral("strip")),
                              QStringLiteral("ISO-8859-1"));
    return result;
}

MdbTools::Export::~Export()
{
    // m_process is null when start threw while the Export was being set up. An export dropped
    // halfway may be blocked on a full pipe, so it is killed before the wait.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished();
    }
}

// An empty answer means either a good end or a process still running after waitMs, so it is no
// proof of success; finish gives that.
QString MdbTools::Export::failure(int waitMs)
{
    if (m_process->state() != QProcess::NotRunning && !m_process->waitForFinished(waitMs))
        return {};
    if (m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0)
        return {};
    return reason();
}

QString MdbTools::Export::reason()
{
    // Its error output can be read once: asked again, the words must not be lost.
    if (!m_reasonRead) {
        m_reason = failureText(*m_process, QStringLiteral("mdb-export"));
        m_reasonRead = true;
    }
    return m_reason;
}

void MdbTools::Export::finish()
{
    // Waits without a limit, as a large table may take any length of time.
    if (m_process->state() != QProcess::NotRunning)
        m_process->waitForFinished(-1);
    // Output that stops early can still look like complete CSV, so the exit status decides whether
    // the rows already read may count.
    if (m_process->exitStatus() != QProcess::NormalExit || m_process->exitCode() != 0)
        throw TransferError(QStringLiteral("读取 Access 数据库失败：%1").arg(reason()));
}

} // namespace tervalo::transfer
