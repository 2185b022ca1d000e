// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QElapsedTimer>
#include <QString>
#include <memory>

class QProgressDialog;
class QWidget;

namespace tervalo::ui {

// The progress window of long work on the program's own thread: window-modal,
// with "取消", shown once the work has taken a moment. It neither closes nor
// resets itself at the end: it goes when its owner lets it go, before any
// message about the outcome.
std::unique_ptr<QProgressDialog> makeProgressDialog(QWidget* parent, const QString& objectName,
                                                    const QString& label, int maximum);

// Lets the program answer between steps of such work (repaint, take "取消"),
// at most every so often, so that the steps are not slowed by it.
class AnswerNowAndThen
{
  public:
    AnswerNowAndThen();
    void operator()();

  private:
    QElapsedTimer m_since;
};

} // namespace tervalo::ui
