// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFile>
#include <QString>
#include <sys/fsuid.h>
#include <unistd.h>

namespace tervalo::testing {

// Files seen as another, unprivileged user would see them. Root reads and
// writes every file whatever its mode, so as root this thread's file-system
// user becomes nobody while the object lives; any other user of the tests
// is already bound by file modes, and the modes below take the other user's part.
class OtherUserAccess
{
  public:
    static constexpr uid_t Nobody = 65534;

    OtherUserAccess() : m_switched(geteuid() == 0)
    {
        if (m_switched) {
            setfsgid(Nobody);
            setfsuid(Nobody);
        }
    }
    ~OtherUserAccess()
    {
        if (m_switched) {
            setfsuid(0);
            setfsgid(0);
        }
    }
    OtherUserAccess(const OtherUserAccess&) = delete;
    OtherUserAccess& operator=(const OtherUserAccess&) = delete;

    // Another user's private file: 0600 of root, or no permission at all for the tests' own user.
    static bool makePrivateToAnotherUser(const QString& path)
    {
        return QFile::setPermissions(path, geteuid() == 0 ? QFile::ReadOwner | QFile::WriteOwner
                                                          : QFile::Permissions());
    }
    // A file the other user may read but not write.
    static bool makeReadOnly(const QString& path)
    {
        return QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther |
                                               (geteuid() == 0 ? QFile::WriteOwner : QFile::Permissions()));
    }
    // A folder the other user may enter and write in (SQLite puts its journal files there).
    static bool openFolder(const QString& path)
    {
        return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                               QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
    }

    // A file the other user may write.
    static bool makeWritable(const QString& path)
    {
        return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                               QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther);
    }
    // A folder the other user may enter and read but not create files in.
    static bool closeFolder(const QString& path)
    {
        return QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                               QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }

  private:
    bool m_switched;
};

} // namespace tervalo::testing
