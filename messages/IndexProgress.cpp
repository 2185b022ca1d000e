// SPDX-License-Identifier: GPL-3.0-or-later

#include "IndexProgress.h"

#include "WorkProgress.h"

#include <QLocale>
#include <QProgressDialog>

namespace tervalo::ui {

namespace {
// QProgressDialog counts in int: the records are shown in thousandths.
constexpr int Steps = 1000;
} // namespace

IndexProgress::IndexProgress(QWidget* parent) : m_parent(parent) {}

IndexProgress::~IndexProgress() = default;

QProgressDialog& IndexProgress::dialog()
{
    // Made on first use and kept, so later reports move the same window.
    if (!m_dialog)
        m_dialog = makeProgressDialog(m_parent, QStringLiteral("upgradeProgress"),
                                      QStringLiteral("正在为快速查找建立索引……"), Steps);
    return *m_dialog;
}

std::function<bool(qint64, qint64)> IndexProgress::callback()
{
    // Shared, so that copies of the returned function keep one common timer. The function also
    // holds `this` and must not be called after this object is gone.
    auto answer = std::make_shared<AnswerNowAndThen>();
    return [this, answer](qint64 done, qint64 total) {
        QProgressDialog& progress = dialog();
        progress.setLabelText(QStringLiteral("正在为快速查找建立索引（%1 / %2 条记录）……")
                                  .arg(QLocale().toString(done), QLocale().toString(total)));
        // Multiplied first, in 64 bits: 2,500 of 10,000 gives 250 steps. A total of 0 shows 0.
        progress.setValue(total > 0 ? int(done * Steps / total) : 0);
        (*answer)();
        // Asked after events were processed, so a click just made counts at once.
        return !progress.wasCanceled();
    };
}

bool IndexProgress::cancelled() const
{
    return m_dialog && m_dialog->wasCanceled();
}

} // namespace tervalo::ui
