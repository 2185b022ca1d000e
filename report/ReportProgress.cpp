// SPDX-License-Identifier: GPL-3.0-or-later

#include "ReportProgress.h"

#include "messages/WorkProgress.h"

#include <QProgressDialog>

namespace tervalo::report {

// Shows a progress dialog driven by the work itself: the work calls the callback with its page
// count, which updates text and bar, lets the program answer and returns whether to go on. The
// callback points at this object and must not outlive it.
ReportProgress::ReportProgress(QWidget* parent, const QString& label, int total)
    : m_dialog(ui::makeProgressDialog(parent, QStringLiteral("reportProgress"), label, total))
{}

// Defaulted here because unique_ptr needs the complete QProgressDialog to delete it.
ReportProgress::~ReportProgress() = default;

Progress ReportProgress::callback()
{
    auto answer = std::make_shared<ui::AnswerNowAndThen>();
    return [this, answer](int done, int total) {
        // Cutting the label at the bracket replaces the previous count instead of adding another.
        m_dialog->setLabelText(QStringLiteral("%1（第 %2 页 / 共 %3 页）")
                                   .arg(m_dialog->labelText().section(QStringLiteral("（"), 0, 0))
                                   .arg(done)
                                   .arg(total));
        m_dialog->setValue(done);
        // Between pages the window repaints and takes "取消".
        (*answer)();
        return !m_dialog->wasCanceled();
    };
}

bool ReportProgress::cancelled() const
{
    return m_dialog->wasCanceled();
}

} // namespace tervalo::report
