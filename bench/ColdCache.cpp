// SPDX-License-Identifier: GPL-3.0-or-later

#include "ColdCache.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace tervalo::bench {

namespace {

// Dirty pages cannot be dropped, so they are written out before the advice is given. A file that
// does not open, such as an absent -wal, is passed over.
void evictFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

void runScript(const QString& command, const QString& dir)
{
    QProcess script;
    script.start(QStringLiteral("bash"),
                 {QStringLiteral(TERVALO_SOURCE_DIR "/scripts/throwaway-postgres.sh"), command, dir});
    // Waits at most 120000 ms, two minutes; a timeout or a non-zero exit code throws.
    if (!script.waitForFinished(120'000) || script.exitCode() != 0)
        throw std::runtime_error("throwaway-postgres.sh " + command.toStdString() +
                                 " failed: " + script.readAllStandardError().toStdString());
}

} // namespace

bool reopenCold(store::Connection& connection, const store::DatabaseLocation& location)
{
    const QString dir = qEnvironmentVariable("TERVALO_BENCH_POSTGRES_DIR");
    // Decided before closing, so on false the connection is left as it was.
    if (location.engine == store::DatabaseLocation::Engine::Postgres && dir.isEmpty())
        return false;
    // From here on a failing script throws and leaves the connection closed.
    connection.close();
    if (location.engine == store::DatabaseLocation::Engine::Sqlite) {
        for (const char* suffix : {"", "-wal", "-shm"})
            evictFile(location.filePath + QLatin1String(suffix));
    } else {
        // Halting the server also empties its own buffers, which evicting files would not touch.
        runScript(QStringLiteral("halt"), dir);
        QDirIterator files(dir, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            evictFile(files.next());
        // The server must run again before the connection opens.
        runScript(QStringLiteral("resume"), dir);
    }
    connection.open(location);
    return true;
}

} // namespace tervalo::bench
