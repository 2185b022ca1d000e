// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Statement.h"

#include <QString>

namespace tervalo::store {

class Connection;

// The list the quick find shows for what the operator typed, greatest serial
// number first: records whose name holds the text or begins, in pinyin, with
// it (initials, whole syllables, or whole syllables then initials), and
// records whose phone or address, ID number, laboratory sheet number or serial
// number holds it, when it has three or more characters (a shorter text would
// match most records there). Answered from the search keys; a database without them is
// searched in the examination table itself, which takes longer.
// Empty text gives a statement of no records.
Statement quickFindStatement(Connection& connection, const QString& typed);

} // namespace tervalo::store
