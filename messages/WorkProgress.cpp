// SPDX-License-Identifier: GPL-3.0-or-later

#include "WorkProgress.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace tervalo::ui {

namespace {
// Gives long work on the GUI thread a cancellable window and a throttled way to handle events
// between steps.
constexpr int ShowAfterMs = 400;
constexpr int AnswerEveryMs = 50;
} // namespace

std::unique_ptr<QProgressDialog> makeProgressDialog(QWidget* parent, const QString& objectName,
                                                    const QString& label, int maximum)
{
    auto dialog = std::make_unique<QProgressDialog>(label, QStringLiteral("取消"), 0, maximum, parent);
    dialog->setWindowTitle(QStringLiteral("Tervalo"));
    dialog->setObjectName(objectName);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(ShowAfterMs);
    // Otherwise reaching the maximum would reset and hide the window while its owner still holds
    // it.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    // Starts the clock for the minimum duration.
    dialog->setValue(0);
    return dialog;
}

AnswerNowAndThen::AnswerNowAndThen()
{
    m_since.start();
}

void AnswerNowAndThen::operator()()
{
    if (m_since.elapsed() < AnswerEveryMs)
        return;
    QCoreApplication::processEvents();
    // Restarted after the events, so the time they took does not count towards the next pause.
    m_since.restart();
}

} // namespace tervalo::ui
