// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFileDevice>
#include <QString>

namespace tervalo::report {

// Files that hold patient data are made for their owner: read and write for
// the owner alone, less what the user's umask takes away.
QFileDevice::Permissions privateFilePermissions();

// The permissions a file written to replace `target` gets: the target's own
// where it exists (the operator chose them), else the private ones.
QFileDevice::Permissions permissionsForReplacing(const QString& target);

} // namespace tervalo::report
