#pragma once

#include <QIcon>

namespace tervalo::app {

// The program's own icon, drawn rather than shipped: a red cross on a
// rounded blue tile.
QIcon tervaloWindowIcon();

} // namespace tervalo::app
