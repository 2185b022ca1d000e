// SPDX-License-Identifier: GPL-3.0-or-later

#include "PrivateFiles.h"

#include <QFile>

#include <sys/stat.h>

namespace tervalo::report {

namespace {

// Read without changing it: the kernel shows it in the process status.
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        while (!status.atEnd()) {
            const QByteArray line = status.readLine();
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // The kernel prints the mask in octal: "0022" is 18, not 22.
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return static_cast<mode_t>(mask);
            }
        }
    }
    // The mask can only be asked for by setting one, so it is put back at once. 077 keeps files
    // that another thread creates in between private.
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

} // namespace

QFileDevice::Permissions privateFilePermissions()
{
    const mode_t mask = currentUmask();
    QFileDevice::Permissions permissions;
    // A set bit in the mask takes a permission away. With 0022 the owner keeps read and write;
    // group and others get nothing whatever the mask.
    if (!(mask & S_IRUSR))
        permissions |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (!(mask & S_IWUSR))
        permissions |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    return permissions;
}

QFileDevice::Permissions permissionsForReplacing(const QString& target)
{
    return QFile::exists(target) ? QFile::permissions(target) : privateFilePermissions();
}

} // namespace tervalo::report
