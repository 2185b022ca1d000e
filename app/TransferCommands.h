// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CommandLine.h"
#include "store/DatabaseLocation.h"

#include <functional>

namespace tervalo::app {

// tervalo --import-mdb FILE [--check] [--charset NAME] [--bad-photos keep|skip]: the records of an
// Access database's table tblTervalo into the database. The report goes to stdout, progress to stderr.
int runImportMdb(
    const CommandLine& commandLine,
    const std::function<store::DatabaseLocation(const QString& commandLineValue)>& resolveLocation);

// tervalo --copy-database FROM TO [--skip-existing]: every record into
// another database, then both compared.
int runCopyDatabase(const CommandLine& commandLine);

} // namespace tervalo::app
