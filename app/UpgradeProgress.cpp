/*
 * Reports upgrade progress in a dialog that is made on first use. The callback calls dialog() on
 * each report, updates the label and bar, lets the program answer events and returns false once
 * the operator has cancelled. The callback holds a plain pointer to this object, so the object
 * must outlive the work.
 */
#include "UpgradeProgress.h"

#include "app/messages/WorkProgress.h"

#include <QLocale>
#include <QProgressDialog>

namespace tervalo::app {

namespace {
// QProgressDialog counts in int: the records are shown in thousandths.
constexpr int Steps = 1000;
} // namespace

UpgradeProgress::UpgradeProgress(QWidget* parent) : m_parent(parent) {}

// Defined here, where QProgressDialog is a complete type, because the unique_ptr member has to
// delete it.
UpgradeProgress::~UpgradeProgress() = default;

QProgressDialog& UpgradeProgress::dialog()
{
    if (!m_dialog)
        m_dialog = ui::makeProgressDialog(m_parent, QStringLiteral("upgradeProgress"),
                                          QStringLiteral("正在为快速查找建立索引……"), Steps);
    return *m_dialog;
}

store::UpgradeProgress UpgradeProgress::callback()
{
    // Shared, so that copies of the returned function keep one common state.
    auto answer = std::make_shared<ui::AnswerNowAndThen>();
    return [this, answer](qint64 done, qint64 total) {
        QProgressDialog& progress = dialog();
        progress.setLabelText(QStringLiteral("正在为快速查找建立索引（%1 / %2 条记录）……")
                                  .arg(QLocale().toString(done), QLocale().toString(total)));
        // Multiplied in 64 bits before dividing: 250 of 2000 records gives 125 of 1000 steps. A
        // total of 0 shows an empty bar instead of dividing by zero.
        progress.setValue(total > 0 ? int(done * Steps / total) : 0);
        (*answer)();
        return !progress.wasCanceled();
    };
}

bool UpgradeProgress::cancelled() const
{
    // Without a progress report there is no dialog, and the answer is false.
    return m_dialog && m_dialog->wasCanceled();
}

} // namespace tervalo::app
