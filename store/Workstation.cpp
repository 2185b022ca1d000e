// SPDX-License-Identifier: GPL-3.0-or-later

#include "Workstation.h"

#include <QSysInfo>
#include <QtGlobal>

#include <pwd.h>
#include <unistd.h>

namespace tervalo::store {

namespace {

QString accountName()
{
    // The account itself, not a name the environment may claim.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name && *entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    for (const char* variable : {"USER", "LOGNAME"}) {
        const QString name = qEnvironmentVariable(variable);
        if (!name.isEmpty())
            return name;
    }
    return QString::number(getuid());
}

} // namespace

const Workstation& Workstation::thisComputer()
{
    static const Workstation here{QSysInfo::machineHostName(), accountName()};
    return here;
}

} // namespace tervalo::store
