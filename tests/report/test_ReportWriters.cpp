// The PDF, workbook and prepared-report writers: page by page, and nothing
// left behind when cancelled.
#include "ReportTestSupport.h"
#include "report/ExcelExport.h"
#include "report/PdfExport.h"
#include "report/PreparedReportFile.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tervalo;
using namespace tervalo::testing;

namespace {

std::vector<report::RecordValues> records(int count)
{
    std::vector<report::RecordValues> result;
    for (int i = 0; i < count; ++i)
        result.push_back(recordOf(
            {{QStringLiteral("Name"), QStringLiteral("第%1人").arg(i + 1)},
             {QStringLiteral("SerialNo"), QStringLiteral("240305%1").arg(i + 1, 2, 10, QLatin1Char('0'))}}));
    return result;
}

struct Writer
{
    const char* suffix;
    std::function<bool(report::PageSource&, const QString&, const report::Progress&)> write;
};

std::vector<Writer> writers()
{
    return {
        {"pdf",
         [](auto& pages, const auto& path, const auto& p) { return report::writePdf(pages, path, p); }},
        {"xlsx", [](auto& pages, const auto& path,
                    const auto& p) { return report::exportWorkbook(pages, path, {}, p); }},
        {"tvr", [](auto& pages, const auto& path,
                   const auto& p) { return report::savePreparedReport(pages, path, p); }},
    };
}

TEST(ReportWriters, CancellingLeavesNoFileAndFinishingWritesEveryPage)
{
    QTemporaryDir dir;
    for (const Writer& writer : writers()) {
        SCOPED_TRACE(writer.suffix);
        report::RecordPages pages(report::FormTemplate::standard(), records(5));
        const QString path = dir.filePath(QStringLiteral("表.") + QString::fromLatin1(writer.suffix));
        std::vector<int> seen;
        EXPECT_FALSE(writer.write(pages, path, [&](int done, int total) {
            seen.push_back(done);
            EXPECT_EQ(total, 5);
            return done < 2;
        }));
        EXPECT_EQ(seen, std::vector<int>({1, 2}));
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

        seen.clear();
        EXPECT_TRUE(writer.write(pages, path, [&](int done, int) {
            seen.push_back(done);
            return true;
        }));
        EXPECT_EQ(seen.size(), 5u);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList(QFileInfo(path).fileName()));
        QFile::remove(path);
    }
}

struct ModeCase
{
    mode_t umask;
    QFileDevice::Permissions existing; // none: a new file
    QFileDevice::Permissions expected;
};

// Patient data is for the owner: a new file gets 0600 less the umask; a
// replaced one keeps the mode it had.
TEST(ReportWriters, NewFilesAreTheOwnersAloneAndReplacedOnesKeepTheirMode)
{
    using P = QFileDevice;
    const P::Permissions ownerRw = P::ReadOwner | P::WriteOwner | P::ReadUser | P::WriteUser;
    const ModeCase cases[] = {
        {022, {}, ownerRw},
        {077, {}, ownerRw},
        {0277, {}, P::ReadOwner | P::ReadUser},
        {022, ownerRw | P::ReadGroup | P::ReadOther, ownerRw | P::ReadGroup | P::ReadOther},
    };
    QTemporaryDir dir;
    for (const Writer& writer : writers()) {
        for (const ModeCase& c : cases) {
            SCOPED_TRACE(std::string(writer.suffix) + " umask " + std::to_string(c.umask));
            const QString path = dir.filePath(QStringLiteral("表.") + QString::fromLatin1(writer.suffix));
            if (c.existing) {
                QFile existing(path);
                ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
                existing.close();
                ASSERT_TRUE(QFile::setPermissions(path, c.existing));
            }
            const mode_t before = ::umask(c.umask);
            report::RecordPages pages(report::FormTemplate::standard(), records(1));
            const bool written = writer.write(pages, path, {});
            ::umask(before);
            ASSERT_TRUE(written);
            // The "user" flags tell what this process may do, not the file's mode.
            const auto userFlags = P::ReadUser | P::WriteUser | P::ExeUser;
            EXPECT_EQ(QFile::permissions(path) & ~userFlags, c.expected & ~userFlags);
            QFile::setPermissions(path, ownerRw);
            QFile::remove(path);
        }
    }
}

TEST(ReportWriters, ASavedReportOpensPageByPage)
{
    QTemporaryDir dir;
    report::RecordPages pages(report::FormTemplate::standard(), records(3));
    const QString path = dir.filePath(QStringLiteral("a.tvr"));
    ASSERT_TRUE(report::savePreparedReport(pages, path));
    const auto opened = report::openPreparedReport(path);
    ASSERT_EQ(opened->pageCount(), 3);
    EXPECT_EQ(itemOf(*opened->page(2), QStringLiteral("text6")).text, QStringLiteral("第3人"));
    EXPECT_EQ(itemOf(*opened->page(0), QStringLiteral("text6")).text, QStringLiteral("第1人"));
}

QString unzipped(const QString& archive, const QString& member)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, member});
    unzip.waitForFinished(20000);
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

TEST(ReportWriters, AWorkbookSheetIsAsWideAsThePaperWithOneFormAPage)
{
    QTemporaryDir dir;
    report::RecordPages pages(report::FormTemplate::standard(), records(3));
    const QString path = dir.filePath(QStringLiteral("forms.xlsx"));
    ASSERT_TRUE(report::exportWorkbook(pages, path, {}));
    const QString sheet = unzipped(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    ASSERT_FALSE(sheet.isEmpty());

    // Column widths are in characters of the default font, 7 pixels each (padding included).
    static const QRegularExpression col(
        QStringLiteral("<col min=\"(\\d+)\" max=\"(\\d+)\" width=\"([0-9.]+)\""));
    double pixels = 0;
    for (auto it = col.globalMatch(sheet); it.hasNext();) {
        const auto m = it.next();
        const int span = m.captured(2).toInt() - m.captured(1).toInt() + 1;
        const double width = m.captured(3).toDouble();
        pixels += span * std::round(width * 7);
    }
    EXPECT_NEAR(pixels * 25.4 / 96, 196.8, 0.5);

    // Rows of one form add up to the paper's height; a break before every further form.
    // Rows of the default height (15 points) carry no height of their own.
    static const QRegularExpression row(QStringLiteral("<row r=\"\\d+\"[^>]*>"));
    static const QRegularExpression height(QStringLiteral(" ht=\"([0-9.]+)\""));
    double points = 0;
    for (auto it = row.globalMatch(sheet); it.hasNext();) {
        const auto h = height.match(it.next().captured(0));
        points += h.hasMatch() ? h.captured(1).toDouble() : 15.0;
    }
    EXPECT_NEAR(points * 25.4 / 72 / 3, 273.0, 1.0);
    EXPECT_TRUE(sheet.contains(QStringLiteral("<rowBreaks count=\"2\"")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("paperSize=\"9\"")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("horizontalCentered=\"1\"")));
    EXPECT_EQ(sheet.count(QStringLiteral("<mergeCell ")) % 3, 0);
}

} // namespace
