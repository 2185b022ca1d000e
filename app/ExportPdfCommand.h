// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CommandLine.h"
#include "store/DatabaseLocation.h"

#include <functional>

namespace tervalo::app {

// tervalo --export-pdf SERIALNO FILE: the printed form of the stored record(s)
// with that serial number as a PDF file, without a window. Makes its own GUI
// application (offscreen unless a platform is set): fonts need one. Prints one
// line and returns the exit code.
int runExportPdf(
    int argc, char** argv, const CommandLine& commandLine,
    const std::function<store::DatabaseLocation(const QString& commandLineValue)>& resolveLocation);

} // namespace tervalo::app
