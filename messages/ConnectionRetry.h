// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "OperatorMessages.h"

#include <functional>

namespace tervalo::ui {

// The first line of the box shown while the database server cannot be reached.
QString connectionRetryHeadline();

// What the store asks while the database server stays away (see
// store::Connection::runReconnecting): the operator's 重试 or 取消 in a box
// that gives the reason.
std::function<bool(const QString& reason)> connectionRetryQuestion(OperatorMessages& messages);

} // namespace tervalo::ui
