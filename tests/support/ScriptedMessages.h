// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "messages/OperatorMessages.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

namespace tervalo::testing {

// Answers the program's questions from a script and records every box it
// would have shown.
class ScriptedMessages final : public ui::OperatorMessages
{
  public:
    enum class Box { Notice, Question, ErrorBox, FileDialog, RetryQuestion };
    struct Shown
    {
        Box box;
        ui::MessageKind kind;
        QString text;
        bool enterKeeps = false; // a question whose default is No
    };

    std::vector<Shown> shown;
    std::deque<ui::Answer> answers; // for ask(), in order
    QHash<QString, ui::Answer>
        standing;                       // once the script has run out: the answer to this question (else Yes)
    std::function<void()> whileShowing; // runs while a box would be open

    void notify(ui::MessageKind kind, const QString& text) override { record(Box::Notice, kind, text); }
    ui::Answer ask(const QString& text) override
    {
        record(Box::Question, ui::MessageKind::Confirmation, text);
        return answer(text);
    }
    ui::Answer askBeforeDiscarding(const QString& text) override
    {
        record(Box::Question, ui::MessageKind::Confirmation, text, true);
        return answer(text);
    }
    void showError(const QString& text) override { record(Box::ErrorBox, ui::MessageKind::Error, text); }
    std::deque<bool> retries; // for askToRetry(), in order: true for 重试; 取消 once they run out
    bool askToRetry(const QString& text) override
    {
        record(Box::RetryQuestion, ui::MessageKind::Error, text);
        if (retries.empty())
            return false;
        const bool retry = retries.front();
        retries.pop_front();
        return retry;
    }
    QString fileToOpen; // what the next file dialogs answer
    QString fileToSave;
    QString chooseFileToSave(const QString& title, const QString&, QString*) override
    {
        record(Box::FileDialog, ui::MessageKind::Information, title);
        return fileToSave;
    }
    QString chooseFileToOpen(const QString& title, const QString&) override
    {
        record(Box::FileDialog, ui::MessageKind::Information, title);
        return fileToOpen;
    }

    QStringList texts() const
    {
        QStringList list;
        for (const auto& s : shown)
            list << s.text;
        return list;
    }

  private:
    // The script's next answer, or the standing one.
    ui::Answer answer(const QString& text)
    {
        if (answers.empty())
            return standing.value(text, ui::Answer::Yes);
        const ui::Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    void record(Box box, ui::MessageKind kind, const QString& text, bool enterKeeps = false)
    {
        shown.push_back({box, kind, text, enterKeeps});
        if (whileShowing)
            whileShowing();
    }
};

} // namespace tervalo::testing
