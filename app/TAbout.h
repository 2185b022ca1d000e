#pragma once

#include <QDialog>

namespace tervalo::app {

// The About window, shown modally from the toolbar.
class TAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TAbout(QWidget* parent = nullptr);
};

} // namespace tervalo::app
