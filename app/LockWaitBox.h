// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <memory>

class QProgressDialog;
class QWidget;

namespace tervalo {

// The wait for another program's write lock, where the operator sees it:
// "正在等待数据库解锁……" with 取消, window-modal, shown at the first wait.
// The window repaints meanwhile; the box goes with this object.
class LockWaitBox
{
  public:
    explicit LockWaitBox(QWidget* parent);
    ~LockWaitBox();

    // Answers the window for a moment; false once the operator chose 取消.
    bool waitAMoment();

  private:
    QWidget* m_parent;
    std::unique_ptr<QProgressDialog> m_dialog;
};

} // namespace tervalo
