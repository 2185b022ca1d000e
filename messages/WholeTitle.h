// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class QDialog;
class QMessageBox;

namespace tervalo::ui {

// Widens a message box, where its text is short, so that the window manager
// shows its whole title ("Confirm — Tervalo") rather than cutting it.
void keepTitleWhole(QMessageBox& box);

// The same for a dialog of our own: at least as wide as its whole title.
void keepTitleWhole(QDialog& dialog);

} // namespace tervalo::ui
