// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;

namespace tervalo::ui {

// The progress window of work on the quick find's keys of many records (an
// upgrade, a long queue): it keeps the program answering and offers "取消".
// It is made at the first progress report, so that work with nothing to do
// makes none, and closes when this object goes.
class IndexProgress
{
  public:
    explicit IndexProgress(QWidget* parent);
    ~IndexProgress();

    // Hand this to the work: false once the operator cancelled.
    std::function<bool(qint64 done, qint64 total)> callback();
    bool cancelled() const;

  private:
    QProgressDialog& dialog();

    QWidget* m_parent;
    std::unique_ptr<QProgressDialog> m_dialog;
};

} // namespace tervalo::ui
