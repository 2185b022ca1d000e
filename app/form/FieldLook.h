// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

class QWidget;

namespace tervalo::app {

// The look every entry field shares: white, the tooltip colour while it has
// the keyboard focus, the button face while disabled.
class FieldLook : public QObject
{
    Q_OBJECT

  public:
    using QObject::QObject;
    // `focusTarget` is the widget that really takes the focus (a date edit's line).
    void apply(QWidget* field, QWidget* focusTarget);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace tervalo::app
