// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace tervalo::store {

// A LIKE pattern (with ESCAPE '\') that matches any text containing `text` as
// it is: its own wildcards and escape character are escaped.
QString likeContaining(const QString& text);

} // namespace tervalo::store
