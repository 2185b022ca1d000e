#include "WholeTitle.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace tervalo::ui {

namespace {
// The title bar's buttons and margins, and its font being larger and bold.
constexpr int TitleBarExtra = 130;
constexpr double TitleFontFactor = 1.4;
} // namespace

void keepTitleWhole(QMessageBox& box)
{
    // The title as the window manager gets it: with the application's name appended.
    QString title = box.windowTitle();
    const QString application = QGuiApplication::applicationDisplayName();
    if (!application.isEmpty() && title != application)
        title += QStringLiteral(" — ") + application;
    const int width =
        static_cast<int>(QFontMetrics(QApplication::font()).horizontalAdvance(title) * TitleFontFactor) +
        TitleBarExtra;
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

} // namespace tervalo::ui
