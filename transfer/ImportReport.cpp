// SPDX-License-Identifier: GPL-3.0-or-later

#include "ImportReport.h"

#include <numeric>

namespace tervalo::transfer {

qint64 ImportCounts::skippedTotal() const
{
    return std::accumulate(skipped.begin(), skipped.end(), qint64(0));
}

QStringList importSummary(const ImportCounts& counts, bool checkOnly)
{
    QStringList lines;
    lines << QStringLiteral("读取：%1 条").arg(counts.read);
    lines << (checkOnly ? QStringLiteral("可导入：%1 条（检查模式，未写入任何记录）").arg(counts.imported)
                        : QStringLiteral("已导入：%1 条").arg(counts.imported));
    lines << QStringLiteral("跳过：%1 条").arg(counts.skippedTotal());
    for (int r = 0; r < SkipReasonCount; ++r) {
        const auto reason = static_cast<SkipReason>(r);
        if (counts.skippedFor(reason) > 0)
            lines << QStringLiteral("  %1：%2 条").arg(skipReasonText(reason)).arg(counts.skippedFor(reason));
    }
    return lines;
}

QString skippedLine(qint64 rowNumber, const QString& label, const RowProblem& problem)
{
    QString line = QStringLiteral("跳过第 %1 条").arg(rowNumber);
    if (!label.isEmpty())
        line += QStringLiteral("（%1）").arg(label);
    line += QStringLiteral("：") + skipReasonText(problem.reason);
    if (!problem.detail.isEmpty())
        line += QStringLiteral("，") + problem.detail;
    return line;
}

} // namespace tervalo::transfer
