// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace tervalo::app {

// The whole program; main() only hands over its arguments.
int runProgram(int argc, char** argv);

} // namespace tervalo::app
