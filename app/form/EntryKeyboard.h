// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

class QAbstractButton;
class QPlainTextEdit;
class QWidget;

namespace tervalo::app {

// The entry form's keys: Enter moves on like Tab (a combo box with its list
// open keeps Enter for the list); in the heading row's fields Enter stays
// put; Esc in a memo brings back what the memo held when it got the focus.
// Esc anywhere else is left to the window, which presses Clear. Enter on a
// focused button presses it, as Space does.
class EntryKeyboard : public QObject
{
    Q_OBJECT

  public:
    using QObject::QObject;

    void enterMovesOn(QWidget* focusTarget);
    void enterStays(QWidget* focusTarget);
    void escapeRestores(QPlainTextEdit* memo);
    void enterClicks(QAbstractButton* button);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QSet<QObject*> m_movesOn;
    QSet<QObject*> m_stays;
    QSet<QObject*> m_buttons;
    QHash<QObject*, QString> m_memoOnEntry;
};

} // namespace tervalo::app
