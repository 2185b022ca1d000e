// SPDX-License-Identifier: GPL-3.0-or-later

#include "EntryKeyboard.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>

namespace tervalo::app {

namespace {

// The keypad's Enter carries KeypadModifier, so that flag is ignored. Shift+Enter or Ctrl+Enter
// does not count and goes on to the widget.
bool isEnter(const QKeyEvent* key)
{
    const auto mods = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier;
}

// While a drop-down is open, Enter belongs to the list, to pick an entry.
bool listIsOpen(QObject* watched)
{
    auto* combo = qobject_cast<QComboBox*>(watched);
    return combo && combo->view() && combo->view()->isVisible();
}

} // namespace

void EntryKeyboard::enterMovesOn(QWidget* focusTarget)
{
    m_movesOn.insert(focusTarget);
    focusTarget->installEventFilter(this);
}

void EntryKeyboard::enterStays(QWidget* focusTarget)
{
    m_stays.insert(focusTarget);
    focusTarget->installEventFilter(this);
}

void EntryKeyboard::escapeRestores(QPlainTextEdit* memo)
{
    // The key marks the memo as watched; the text stays empty until the first FocusIn stores the
    // real one. Registering the same memo for Enter as well is harmless, since Qt keeps a filter
    // once per object.
    m_memoOnEntry.insert(memo, QString());
    memo->installEventFilter(this);
}

void EntryKeyboard::enterClicks(QAbstractButton* button)
{
    m_buttons.insert(button);
    button->installEventFilter(this);
}

bool EntryKeyboard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && m_memoOnEntry.contains(watched)) {
        // Taken anew at each focus entry: with "abc" on entry and "abcd" typed, Esc brings back
        // "abc".
        m_memoOnEntry[watched] = static_cast<QPlainTextEdit*>(watched)->toPlainText();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);

    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier &&
        m_memoOnEntry.contains(watched)) {
        auto* memo = static_cast<QPlainTextEdit*>(watched);
        const QString onEntry = m_memoOnEntry.value(watched);
        // Unchanged text is not set again, because setPlainText would drop the undo history and
        // move the cursor.
        if (memo->toPlainText() != onEntry) {
            memo->setPlainText(onEntry);
            memo->moveCursor(QTextCursor::End);
        }
        return true; // a memo keeps Esc: Clear is not pressed
    }
    if (!isEnter(key) || listIsOpen(watched))
        return false;
    if (m_stays.contains(watched))
        return true;
    if (m_buttons.contains(watched)) {
        // Holding Enter down clicks once; the repeats are swallowed.
        if (!key->isAutoRepeat())
            static_cast<QAbstractButton*>(watched)->click();
        return true;
    }
    if (m_movesOn.contains(watched)) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        // sendEvent delivers at once, so a key on the stack is enough. It passes through this
        // filter again, is not Enter, and reaches the widget as an ordinary Tab.
        QCoreApplication::sendEvent(watched, &tab);
        return true;
    }
    return false;
}

} // namespace tervalo::app
