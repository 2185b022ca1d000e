// SPDX-License-Identifier: GPL-3.0-or-later

#include "LockWaitBox.h"

#include "messages/WorkProgress.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QTimer>

namespace tervalo {

namespace {
// Shows a progress box on the first wait and then runs an event loop for 50 ms per call, so that
// the caller can try its lock again between calls.
constexpr int MomentMs = 50;
} // namespace

LockWaitBox::LockWaitBox(QWidget* parent) : m_parent(parent) {}

LockWaitBox::~LockWaitBox()
{
    // The override cursor is pushed together with the dialog, so without a dialog there is none to
    // pop.
    if (m_dialog)
        QGuiApplication::restoreOverrideCursor();
}

bool LockWaitBox::waitAMoment()
{
    if (!m_dialog) {
        m_dialog = ui::makeProgressDialog(m_parent, QStringLiteral("lockWait"),
                                          QStringLiteral("正在等待数据库解锁……"), 0);
        m_dialog->setMinimumDuration(0);
        m_dialog->show();
        // A busy cursor would hide that 取消 can be clicked.
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    QEventLoop moment;
    QTimer::singleShot(MomentMs, &moment, &QEventLoop::quit);
    // Clicks on the box are handled in here, so wasCanceled() is read afterwards.
    moment.exec();
    return !m_dialog->wasCanceled();
}

} // namespace tervalo
