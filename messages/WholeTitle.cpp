// SPDX-License-Identifier: GPL-3.0-or-later

#include "WholeTitle.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include <algorithm>

namespace tervalo::ui {

namespace {
// The title bar's buttons and margins, and its font being larger and bold.
constexpr int TitleBarExtra = 130;
constexpr double TitleFontFactor = 1.4;

// The width the window needs for its title as the window manager shows it:
// with the application's name appended.
int wholeTitleWidth(const QWidget& window)
{
    QString title = window.windowTitle();
    const QString application = QGuiApplication::applicationDisplayName();
    if (!application.isEmpty() && title != application)
        title += QStringLiteral(" — ") + application;
    return static_cast<int>(QFontMetrics(QApplication::font()).horizontalAdvance(title) * TitleFontFactor) +
           TitleBarExtra;
}
} // namespace

void keepTitleWhole(QMessageBox& box)
{
    const int width = wholeTitleWidth(box);
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

void keepTitleWhole(QDialog& dialog)
{
    dialog.setMinimumWidth(std::max(dialog.minimumWidth(), wholeTitleWidth(dialog)));
}

} // namespace tervalo::ui
