// SPDX-License-Identifier: GPL-3.0-or-later

#include "FieldLook.h"

#include <QEvent>
#include <QToolTip>
#include <QWidget>

namespace tervalo::app {

namespace {

// Colours a field by its state. apply() sets the resting colours and installs this object as an
// event filter on the widget that takes the focus; eventFilter() then switches that widget's Base
// through setBase(), which leaves the Disabled colour alone.
void setBase(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Active, QPalette::Base, colour);
    p.setColor(QPalette::Inactive, QPalette::Base, colour);
    w->setPalette(p);
}

} // namespace

void FieldLook::apply(QWidget* field, QWidget* focusTarget)
{
    QPalette p = field->palette();
    p.setColor(QPalette::Active, QPalette::Base, Qt::white);
    p.setColor(QPalette::Inactive, QPalette::Base, Qt::white);
    p.setColor(QPalette::Disabled, QPalette::Base, p.color(QPalette::Active, QPalette::Button));
    field->setPalette(p);
    focusTarget->installEventFilter(this);
}

bool FieldLook::eventFilter(QObject* watched, QEvent* event)
{
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && event->type() == QEvent::FocusIn)
        setBase(w, QToolTip::palette().color(QPalette::ToolTipBase));
    else if (w && event->type() == QEvent::FocusOut)
        setBase(w, Qt::white);
    // The event is only watched: returning true would keep it from the widget.
    return false;
}

} // namespace tervalo::app
