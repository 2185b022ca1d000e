// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace tervalo::app {

// The operator's name of a column: its label on the entry form ("姓名" for
// Name), "照片" for the photo, else the column's own name.
QString columnCaption(const QString& column);

} // namespace tervalo::app
