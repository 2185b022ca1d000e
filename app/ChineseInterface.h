// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class QCoreApplication;

namespace tervalo::app {

// The interface is Chinese whatever the system's locale: dates, the calendar
// and number formats follow Chinese (China) unless the system's locale is a
// Chinese one already, and Qt's own texts (standard buttons, the file and
// print dialogs, context menus) come from Qt's Chinese translation.
// Returns false when that translation is not installed; Qt's texts then stay English.
bool useChineseInterface(QCoreApplication& application);

} // namespace tervalo::app
