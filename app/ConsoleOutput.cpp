// SPDX-License-Identifier: GPL-3.0-or-later

#include "ConsoleOutput.h"

namespace tervalo::app {

// Writes the text as UTF-8 and flushes, since stdio would otherwise hold back piped output.
void printLine(FILE* stream, const QString& text)
{
    std::fprintf(stream, "%s\n", text.toUtf8().constData());
    std::fflush(stream);
}

} // namespace tervalo::app
