// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace tervalo::store {

// Who works at this end of a connection, as the change log names them.
struct Workstation
{
    QString host;   // the computer's host name
    QString osUser; // the operating-system account

    // How the program names itself to the database from here.
    QString applicationName() const { return QStringLiteral("tervalo@") + host; }

    // This computer and the account the program runs as; looked up once.
    static const Workstation& thisComputer();
};

} // namespace tervalo::store
