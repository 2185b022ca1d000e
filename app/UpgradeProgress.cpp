#include "UpgradeProgress.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QProgressDialog>

namespace tervalo::app {

namespace {
constexpr int ShowAfterMs = 400;
constexpr int AnswerEveryMs = 50;
// QProgressDialog counts in int: the records are shown in thousandths.
constexpr int Steps = 1000;
} // namespace

UpgradeProgress::UpgradeProgress(QWidget* parent) : m_parent(parent) {}

UpgradeProgress::~UpgradeProgress() = default;

QProgressDialog& UpgradeProgress::dialog()
{
    if (!m_dialog) {
        m_dialog = std::make_unique<QProgressDialog>(QStringLiteral("正在为快速查找建立索引……"),
                                                     QStringLiteral("取消"), 0, Steps, m_parent);
        m_dialog->setWindowTitle(QStringLiteral("Tervalo"));
        m_dialog->setObjectName(QStringLiteral("upgradeProgress"));
        m_dialog->setWindowModality(Qt::WindowModal);
        m_dialog->setMinimumDuration(ShowAfterMs);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setValue(0);
    }
    return *m_dialog;
}

store::UpgradeProgress UpgradeProgress::callback()
{
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    return [this, since](qint64 done, qint64 total) {
        QProgressDialog& progress = dialog();
        progress.setLabelText(QStringLiteral("正在为快速查找建立索引（%1 / %2 条记录）……")
                                  .arg(QLocale().toString(done), QLocale().toString(total)));
        progress.setValue(total > 0 ? int(done * Steps / total) : 0);
        if (since->elapsed() >= AnswerEveryMs) {
            QCoreApplication::processEvents();
            since->restart();
        }
        return !progress.wasCanceled();
    };
}

bool UpgradeProgress::cancelled() const
{
    return m_dialog && m_dialog->wasCanceled();
}

} // namespace tervalo::app
