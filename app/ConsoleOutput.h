// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <cstdio>

namespace tervalo::app {

// One line of a console command's output, in UTF-8, written out at once so
// that a reader of a pipe sees the progress as it is made.
void printLine(FILE* stream, const QString& text);

} // namespace tervalo::app
