// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <optional>

namespace tervalo::store {

// The `database=` line of a tervalo.conf: lines of key=value, blank lines and
// lines starting with '#' or ';' ignored. Returns nothing when the file does
// not exist or names no database. A relative path is taken from the file's
// folder, and a leading "~/" from the home folder.
// Throws StoreError for an unreadable file, an unknown key (a typo would
// otherwise quietly open another database) or a password line: libpq's own
// means provide passwords, never this file.
std::optional<QString> readConfiguredDatabase(const QString& configFile);

} // namespace tervalo::store
