// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/DatabaseLocation.h"

#include <QString>

namespace tervalo::app {

// The database and how it was found, in Chinese, for the About window:
// "/home/.../Tervalo.db（默认位置）".
QString databaseInUse(const store::DatabaseLocation& location);

// The end of --help: where the program looks for its database, in which
// order, and which one that gives now (or why none), in the message language.
QString databaseSearchHelp(const store::DatabaseSearch& search);

} // namespace tervalo::app
