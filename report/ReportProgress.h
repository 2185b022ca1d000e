// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "PageSource.h"

#include <QString>
#include <memory>

class QProgressDialog;
class QWidget;

namespace tervalo::report {

// The progress window of long work over pages: it appears when the work
// takes a moment, keeps the program answering between pages and offers
// "取消". It closes when this object goes, before any message about the outcome.
class ReportProgress
{
  public:
    ReportProgress(QWidget* parent, const QString& label, int total);
    ~ReportProgress();

    // Hand this to the work: false once the operator cancelled.
    Progress callback();
    bool cancelled() const;

  private:
    std::unique_ptr<QProgressDialog> m_dialog;
};

} // namespace tervalo::report
