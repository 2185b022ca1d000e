// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

struct sqlite3;

namespace tervalo::store {

// Registers ICU's Chinese (pinyin) order as the collation `name` on one SQLite
// connection, for text in UTF-8 or in the machine's UTF-16. False when ICU
// has no Chinese order here. The connection owns it from then on.
bool registerChineseOrder(sqlite3* connection, const char* name, bool utf8);

} // namespace tervalo::store
