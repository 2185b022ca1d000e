// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace tervalo::ui {

enum class MessageKind { Error, Information, Confirmation };

// How the operator answered a question. Closing the box with its close
// button is neither Yes nor No.
enum class Answer { Yes, No, Closed };

// Every modal notice and question of the program goes through this, so that
// tests can answer without a real dialog.
class OperatorMessages
{
  public:
    virtual ~OperatorMessages() = default;

    // A notice with the one button "&Yes"; titled by its kind.
    virtual void notify(MessageKind kind, const QString& text) = 0;
    // A confirmation question with "&Yes" (the default) and "&No" (Escape).
    virtual Answer ask(const QString& text) = 0;
    // A question whose Yes throws the operator's work away: "&No" is the
    // default, so that Enter keeps it.
    virtual Answer askBeforeDiscarding(const QString& text) = 0;
    // The application's default error box: error icon, title "Tervalo", one "OK".
    virtual void showError(const QString& text) = 0;
    // A box while something cannot go on, e.g. the database server is away:
    // "重试" (the default) answers true, "取消" (also Escape and the close
    // button) false. Where nobody can be asked, the answer is 取消.
    virtual bool askToRetry(const QString& text)
    {
        (void)text;
        return false;
    }
    // A file to open, chosen by the operator; empty when cancelled.
    virtual QString chooseFileToOpen(const QString& title, const QString& filter) = 0;
    // Where to save a file; empty when cancelled. `selectedFilter` says which filter was picked.
    virtual QString chooseFileToSave(const QString& title, const QString& filter,
                                     QString* selectedFilter) = 0;
};

} // namespace tervalo::ui
