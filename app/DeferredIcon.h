// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QIcon>
#include <functional>

namespace tervalo::app {

// An icon that `make` makes when it is first drawn, measured or asked for a
// pixmap; until then it costs nothing. It behaves as the icon made.
QIcon deferredIcon(std::function<QIcon()> make);

} // namespace tervalo::app
