#pragma once

class QMessageBox;

namespace tervalo::ui {

// Widens a message box, where its text is short, so that the window manager
// shows its whole title ("Confirm — Tervalo") rather than cutting it.
void keepTitleWhole(QMessageBox& box);

} // namespace tervalo::ui
