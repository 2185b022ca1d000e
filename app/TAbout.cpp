/*
 * Gives the About dialog its object name, title and fixed size.
 */
#include "TAbout.h"

namespace tervalo::app {

TAbout::TAbout(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("About"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(467, 258);
}

} // namespace tervalo::app
