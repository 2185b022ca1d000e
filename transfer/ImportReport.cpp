// SPDX-License-Identifier: GPL-3.0-or-later

#include "ImportReport.h"

#include <numeric>

namespace tervalo::transfer {

qint64 ImportCounts::skippedTotal() const
{
    // The start value sets the type of the sum: with a plain 0 the counts would be added up as
    // int.
    return std::accumulate(skipped.begin(), skipped.end(), qint64(0));
}

void ImportCounts::note(const std::vector<RowNote>& notes)
{
    // A record without notes changes nothing here, so noted counts records that have at least one.
    if (notes.empty())
        return;
    ++noted;
    // Several notes of one reason count once. A record with two UnconvertedText notes and one
    // CutMemo note adds 1 to noted and 1 to each of the two reasons, so the reasons can add up to
    // more than noted.
    std::array<bool, NoteReasonCount> seen{};
    for (const RowNote& n : notes)
        seen[static_cast<size_t>(n.reason)] = true;
    for (size_t r = 0; r < seen.size(); ++r)
        notedFor[r] += seen[r] ? 1 : 0;
}

QStringList importSummary(const ImportCounts& counts, bool checkOnly)
{
    QStringList lines;
    lines << QStringLiteral("读取：%1 条").arg(counts.read);
    lines << (checkOnly ? QStringLiteral("可导入：%1 条（检查模式，未写入任何记录）").arg(counts.imported)
                        : QStringLiteral("已导入：%1 条").arg(counts.imported));
    // The lines on records to be looked at appear when there are some, whereas the line of skipped
    // records further down is written even for 0. Under both, reasons that did not occur are left
    // out.
    if (counts.noted > 0) {
        lines << QStringLiteral("需核对：%1 条（%2，见上文逐条所列）")
                     .arg(counts.noted)
                     .arg(checkOnly ? QStringLiteral("可导入") : QStringLiteral("已导入"));
        for (int r = 0; r < NoteReasonCount; ++r) {
            const auto reason = static_cast<NoteReason>(r);
            if (counts.notedWith(reason) > 0)
                lines << QStringLiteral("  %1：%2 条")
                             .arg(noteReasonText(reason))
                             .arg(counts.notedWith(reason));
        }
    }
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

namespace {

// What the database holds (or, with --check, would hold) for what is noted.
QString outcome(NoteReason reason, bool checkOnly)
{
    const QString record = checkOnly ? QStringLiteral("记录可导入") : QStringLiteral("记录已导入");
    switch (reason) {
    case NoteReason::UnconvertedText:
        return record + QStringLiteral("，该字段照读到的样子保存，请在本程序中核对改正");
    case NoteReason::CutMemo:
        return record + QStringLiteral("，该字段只有读出的部分，请对照 Access 数据库补全");
    case NoteReason::BadPhoto:
        return record + QStringLiteral("，不含照片（用 --bad-photos skip 可改为跳过此类记录）");
    }
    // Reached for a value outside the cases above. As the switch has no default, a compiler can
    // warn when a new reason is not handled.
    return record;
}

} // namespace

QString notedLine(qint64 rowNumber, const QString& label, const RowNote& note, bool checkOnly)
{
    QString line = QStringLiteral("需核对第 %1 条").arg(rowNumber);
    if (!label.isEmpty())
        line += QStringLiteral("（%1）").arg(label);
    // The three texts are passed in one call, which replaces the places in a single pass. With
    // chained calls, a "%2" within a detail taken from the data would be replaced as well.
    return line + QStringLiteral("：%1，%2；%3")
                      .arg(noteReasonText(note.reason), note.detail, outcome(note.reason, checkOnly));
}

} // namespace tervalo::transfer
