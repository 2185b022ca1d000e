// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "OperatorMessages.h"

namespace tervalo::ui {

// A notice of the error kind: the fixed first line, then the reason (the
// store's or engine's text); both also go to stderr.
void notifyFailure(OperatorMessages& messages, const QString& headline, const QString& reason);

} // namespace tervalo::ui
