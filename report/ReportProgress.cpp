#include "ReportProgress.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>

namespace tervalo::report {

namespace {
constexpr int ShowAfterMs = 400;
constexpr int AnswerEveryMs = 50;
} // namespace

ReportProgress::ReportProgress(QWidget* parent, const QString& label, int total)
    : m_dialog(std::make_unique<QProgressDialog>(label, QStringLiteral("取消"), 0, total, parent))
{
    m_dialog->setWindowTitle(QStringLiteral("Tervalo"));
    m_dialog->setObjectName(QStringLiteral("reportProgress"));
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setMinimumDuration(ShowAfterMs);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setValue(0);
}

ReportProgress::~ReportProgress() = default;

Progress ReportProgress::callback()
{
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    return [this, since](int done, int total) {
        m_dialog->setLabelText(QStringLiteral("%1（第 %2 页 / 共 %3 页）")
                                   .arg(m_dialog->labelText().section(QStringLiteral("（"), 0, 0))
                                   .arg(done)
                                   .arg(total));
        m_dialog->setValue(done);
        if (since->elapsed() >= AnswerEveryMs) {
            // Between pages the window repaints and takes "取消".
            QCoreApplication::processEvents();
            since->restart();
        }
        return !m_dialog->wasCanceled();
    };
}

bool ReportProgress::cancelled() const
{
    return m_dialog->wasCanceled();
}

} // namespace tervalo::report
