// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QIcon>

namespace tervalo::app {

// The Clear button's 16 x 16 glyph, in a normal and a disabled image.
QIcon clearGlyph();

} // namespace tervalo::app
