#pragma once

#include "store/CompanionTables.h"

#include <memory>

class QProgressDialog;
class QWidget;

namespace tervalo::app {

// The progress window of a database upgrade that goes through every record:
// it appears when the work takes a moment, keeps the program answering and
// offers "取消". It is made at the first progress report, so that a start-up
// with nothing to upgrade makes none, and closes when this object goes.
class UpgradeProgress
{
  public:
    explicit UpgradeProgress(QWidget* parent);
    ~UpgradeProgress();

    // Hand this to the work: false once the operator cancelled.
    store::UpgradeProgress callback();
    bool cancelled() const;

  private:
    QProgressDialog& dialog();

    QWidget* m_parent;
    std::unique_ptr<QProgressDialog> m_dialog;
};

} // namespace tervalo::app
