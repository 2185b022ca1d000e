// SPDX-License-Identifier: GPL-3.0-or-later
// The PDF, workbook and prepared-report writers: page by page, and nothing
// left behind when cancelled.
#include "ReportTestSupport.h"
#include "photo/JpegCodec.h"
#include "report/ExcelExport.h"
#include "report/PdfExport.h"
#include "report/PreparedReportFile.h"

#include <QDataStream>
#include <QDir>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

#include <algorithm>

using namespace tervalo;
using namespace tervalo::testing;

namespace {

// Builds plain records without photos. The serial number is padded to two digits, so records(3)
// holds 24030501 to 24030503 and the names 第1人 to 第3人. Tests find a page by these names, so the
// numbering has to follow the page order.
std::vector<report::ColumnValues> records(int count)
{
    std::vector<report::ColumnValues> result;
    for (int i = 0; i < count; ++i)
        result.push_back(recordOf(
            {{QStringLiteral("Name"), QStringLiteral("第%1人").arg(i + 1)},
             {QStringLiteral("SerialNo"), QStringLiteral("240305%1").arg(i + 1, 2, 10, QLatin1Char('0'))}}));
    return result;
}

// Gives the three output formats one call signature, so that a rule shared by all of them is
// tested by looping over writers().
struct Writer
{
    const char* suffix;
    // The progress callback gets the pages done and the total. Returning false from it cancels the
    // writing, and the writer then returns false itself.
    std::function<bool(report::PageSource&, const QString&, const report::Progress&)> write;
};

// The lambdas even out the differences between the signatures: the workbook export takes an
// options argument before the progress callback, which is left at its defaults here. A new format
// joins the cancelling and file mode tests by being added to this list.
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

// The cancelled and the finished run use the same path, so the second run also shows that a
// cancelled one doesn't stand in the way of a later one.
TEST(ReportWriters, CancellingLeavesNoFileAndFinishingWritesEveryPage)
{
    QTemporaryDir dir;
    for (const Writer& writer : writers()) {
        SCOPED_TRACE(writer.suffix);
        report::RecordPages pages(report::FormTemplate::standard(), records(5));
        const QString path = dir.filePath(QStringLiteral("表.") + QString::fromLatin1(writer.suffix));
        std::vector<int> seen;
        // The callback answers true for page 1 and false for page 2, so exactly {1, 2} is seen. A
        // writer that went on after the refusal would add a 3.
        EXPECT_FALSE(writer.write(pages, path, [&](int done, int total) {
            seen.push_back(done);
            EXPECT_EQ(total, 5);
            return done < 2;
        }));
        EXPECT_EQ(seen, std::vector<int>({1, 2}));
        // Hidden files are listed too, so a temporary file with a leading dot counts as a
        // leftover.
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

        seen.clear();
        EXPECT_TRUE(writer.write(pages, path, [&](int done, int) {
            seen.push_back(done);
            return true;
        }));
        // The workbook's packing after the last page reports that page again while it runs.
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        // Only neighbouring repeats were dropped: 1, 2, 3, 4, 5, 5 becomes 1 to 5, while a page
        // reported out of order would still show up here.
        EXPECT_EQ(seen, std::vector<int>({1, 2, 3, 4, 5}));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList(QFileInfo(path).fileName()));
        // The directory must be empty again, because the next writer's cancelled run expects to
        // find no file at all.
        QFile::remove(path);
    }
}

// One row of the permission table. An empty `existing` converts to false, which is how the test
// tells a new file from one to be replaced.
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
    // Qt reports the owner's rights and the current user's rights as separate flags, so both are
    // set here; the comparison below looks at the owner, group and other flags only.
    const P::Permissions ownerRw = P::ReadOwner | P::WriteOwner | P::ReadUser | P::WriteUser;
    // The umask can only take rights away. 0600 less 022 or 077 stays 0600, as neither touches the
    // owner's bits, while 0277 also clears the owner's write bit and leaves 0400. In the last row
    // the file already has 0644, and the umask of 022 must not narrow or widen it.
    const ModeCase cases[] = {
        {022, {}, ownerRw},
        {077, {}, ownerRw},
        {0277, {}, P::ReadOwner | P::ReadUser},
        {022, ownerRw | P::ReadGroup | P::ReadOther, ownerRw | P::ReadGroup | P::ReadOther},
    };
    QTemporaryDir dir;
    for (const Writer& writer : writers()) {
        for (const ModeCase& c : cases) {
            // The umask is printed in decimal: 022 shows as 18, 077 as 63 and 0277 as 191.
            SCOPED_TRACE(std::string(writer.suffix) + " umask " + std::to_string(c.umask));
            const QString path = dir.filePath(QStringLiteral("表.") + QString::fromLatin1(writer.suffix));
            if (c.existing) {
                QFile existing(path);
                ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
                existing.close();
                // The mode is set explicitly because the one given at creation depends on the
                // umask the test was started with.
                ASSERT_TRUE(QFile::setPermissions(path, c.existing));
            }
            // The umask belongs to the whole process, so it is changed only around the write and
            // put back straight after.
            const mode_t before = ::umask(c.umask);
            report::RecordPages pages(report::FormTemplate::standard(), records(1));
            const bool written = writer.write(pages, path, {});
            ::umask(before);
            // This assertion leaves the test when it fails, so it has to come after the old umask
            // is restored; otherwise later tests would run under the changed one.
            ASSERT_TRUE(written);
            // The "user" flags tell what this process may do, not the file's mode.
            const auto userFlags = P::ReadUser | P::WriteUser | P::ExeUser;
            EXPECT_EQ(QFile::permissions(path) & ~userFlags, c.expected & ~userFlags);
            QFile::setPermissions(path, ownerRw);
            // Without the removal the next case would replace this file and keep its mode, where
            // it is meant to create a new one.
            QFile::remove(path);
        }
    }
}

// The last page is read before the first, so opening a report must allow jumps in both directions
// and not just reading from front to back.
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

// Bytes written over a saved one-page report at a place in its header.
struct DamagedHeader
{
    const char* what;
    qint64 at; // 6: the page count; 14 and 22: the first page's paper width and height
    // Exactly as many bytes are overwritten as this holds, four for the page count and eight for a
    // size, so the file keeps its length and only the one value is wrong.
    QByteArray bytes;
    const char* named; // what the message names
};

// QDataStream writes big-endian unless told otherwise, so 2 becomes 00 00 00 02. The callers cast
// their whole numbers to quint32, since a plain int would fit this overload and the one for double
// equally well.
QByteArray bigEndian(quint32 value)
{
    QByteArray bytes;
    QDataStream(&bytes, QIODevice::WriteOnly) << value;
    return bytes;
}

// The stream version is pinned so the encoding doesn't follow the Qt in use. A double takes eight
// bytes: -210.0 becomes C0 6A 40 00 00 00 00 00.
QByteArray bigEndian(double value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << value;
    return bytes;
}

TEST(ReportWriters, ADamagedSavedReportIsRefusedWithWhatIsWrong)
{
    // The largest page count must be named as 4294967295, which a signed reading would show as -1.
    // A count of 2 is plausible in itself and is wrong only against a file with one page. NaN
    // compares false with both limits, so a check written as "too small or too large" would let it
    // through. 5.0 and 2001.0 lie outside the limits of 10 mm and 2 m.
    const DamagedHeader cases[] = {
        {"page count 0xFFFFFFFF", 6, bigEndian(quint32(0xFFFFFFFF)), "4294967295 页"},
        {"more pages than the file holds", 6, bigEndian(quint32(2)), "2 页"},
        {"NaN paper width", 14, bigEndian(std::nan("")), "纸张大小"},
        {"1e300 paper height", 22, bigEndian(1e300), "纸张大小"},
        {"negative paper width", 14, bigEndian(-210.0), "纸张大小"},
        {"paper smaller than 10 mm", 22, bigEndian(5.0), "纸张大小"},
        {"paper larger than 2 m", 14, bigEndian(2001.0), "纸张大小"},
    };
    QTemporaryDir dir;
    report::RecordPages pages(report::FormTemplate::standard(), records(1));
    const QString good = dir.filePath(QStringLiteral("good.tvr"));
    ASSERT_TRUE(report::savePreparedReport(pages, good));
    for (const DamagedHeader& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("damaged.tvr"));
        // QFile::copy doesn't overwrite, so the previous case's file has to go first. Each case
        // then starts from an undamaged copy and carries one fault only.
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(good, path));
        QFile file(path);
        // ReadWrite keeps the contents; opening with WriteOnly alone would cut the file to nothing
        // before the seek.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.seek(c.at));
        file.write(c.bytes);
        // Closing flushes the new bytes, which must be on disk before the file is opened by its
        // path below.
        file.close();
        try {
            report::openPreparedReport(path);
            ADD_FAILURE() << "opened";
        } catch (const report::ReportError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("文件 %1 不是完整的体检表文件：").arg(path)))
                << e.what();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.named))) << e.what();
        }
    }
    // The undamaged original still opens, so the refusals above come from the changed bytes and
    // not from the way the report was saved.
    EXPECT_EQ(report::openPreparedReport(good)->pageCount(), 1);
}

// `unzip -p` sends one member to standard output without creating files. An absent member gives an
// empty array, and so does an unzip that can't run, so a test for absence needs a member that must
// be present beside it.
QByteArray unzippedBytes(const QString& archive, const QString& member)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, member});
    unzip.waitForFinished(20000);
    return unzip.readAllStandardOutput();
}

QString unzipped(const QString& archive, const QString& member)
{
    return QString::fromUtf8(unzippedBytes(archive, member));
}

// The forms of the records written as a workbook in `dir`.
QString workbookOf(const QTemporaryDir& dir, std::vector<report::ColumnValues> forms)
{
    report::RecordPages pages(report::FormTemplate::standard(), std::move(forms));
    const QString path = dir.filePath(QStringLiteral("forms.xlsx"));
    // EXPECT is used because the ASSERT macros return without a value and so can't stand in a
    // function returning a string. The file name is fixed: a second call with the same directory
    // writes over the first workbook.
    EXPECT_TRUE(report::exportWorkbook(pages, path, {}));
    return path;
}

TEST(ReportWriters, AWorkbookSheetIsAsWideAsThePaperWithOneFormAPage)
{
    QTemporaryDir dir;
    const QString path = workbookOf(dir, records(3));
    const QString sheet = unzipped(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    ASSERT_FALSE(sheet.isEmpty());

    // Column widths are in characters of the default font, 7 pixels each (padding included).
    static const QRegularExpression col(
        QStringLiteral("<col min=\"(\\d+)\" max=\"(\\d+)\" width=\"([0-9.]+)\""));
    // One `<col>` element can stand for several columns. With min 3, max 5 and width 2 it adds 3 *
    // 14 = 42 pixels.
    double pixels = 0;
    for (auto it = col.globalMatch(sheet); it.hasNext();) {
        const auto m = it.next();
        const int span = m.captured(2).toInt() - m.captured(1).toInt() + 1;
        const double width = m.captured(3).toDouble();
        pixels += span * std::round(width * 7);
    }
    // At 96 pixels to the inch, 196.8 mm is about 744 pixels, and the tolerance of 0.5 mm is just
    // under two pixels.
    EXPECT_NEAR(pixels * 25.4 / 96, 196.8, 0.5);

    // Rows of one form add up to the paper's height; a break before every further form.
    // Rows of the default height (15 points) carry no height of their own.
    static const QRegularExpression row(QStringLiteral("<row r=\"\\d+\"[^>]*>"));
    // The leading space matters: without it the pattern would also match the end of
    // `customHeight="1"` and read a height of 1.
    static const QRegularExpression height(QStringLiteral(" ht=\"([0-9.]+)\""));
    double points = 0;
    for (auto it = row.globalMatch(sheet); it.hasNext();) {
        const auto h = height.match(it.next().captured(0));
        points += h.hasMatch() ? h.captured(1).toDouble() : 15.0;
    }
    // There are 72 points to the inch, so 273 mm is about 774 points. The sum covers three forms,
    // hence the division by 3.
    EXPECT_NEAR(points * 25.4 / 72 / 3, 273.0, 1.0);
    EXPECT_TRUE(sheet.contains(QStringLiteral("<rowBreaks count=\"2\"")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("paperSize=\"9\"")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("horizontalCentered=\"1\"")));
    // The three forms share one layout, so each must bring the same number of merged ranges. The
    // space after `<mergeCell` keeps the enclosing `<mergeCells>` out of the count.
    EXPECT_EQ(sheet.count(QStringLiteral("<mergeCell ")) % 3, 0);
}

// A portrait photo, narrower than the form's photo box, as the camera stores it.
QByteArray portraitJpeg()
{
    // The 240 by 320 size is repeated as the expected proportion in expectPhotosSpanTheCells, so
    // the two must change together.
    QImage image(240, 320, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setBrush(Qt::darkBlue);
    painter.drawEllipse(QRect(40, 40, 160, 220));
    painter.end();
    return photo::encodeJpeg(image);
}

// Every record carries the same photo bytes, which the test for storing a repeated picture once
// depends on.
std::vector<report::ColumnValues> recordsWithPhoto(int count, const QByteArray& photo)
{
    std::vector<report::ColumnValues> result;
    for (int i = 0; i < count; ++i)
        result.push_back(recordOf(
            {{QStringLiteral("Name"), QStringLiteral("第%1人").arg(i + 1)}, {QStringLiteral("PIC"), photo}}));
    return result;
}

// Row heights of the sheet in EMU (points * 12700), by 0-based row.
std::vector<long long> rowHeightsEmu(const QString& sheet)
{
    static const QRegularExpression row(QStringLiteral("<row r=\"(\\d+)\"[^>]* ht=\"([0-9.]+)\""));
    std::vector<long long> heights;
    for (auto it = row.globalMatch(sheet); it.hasNext();) {
        const auto m = it.next();
        // Row numbers in the sheet start at 1, so growing the list to r makes back() the entry for
        // index r - 1. Rows without a height of their own are filled with 0: if row 4 follows row
        // 2, index 2 stays 0. This needs the rows in ascending order, as a smaller number would
        // cut the list short.
        heights.resize(static_cast<size_t>(m.captured(1).toInt()));
        heights.back() = std::llround(m.captured(2).toDouble() * 12700);
    }
    return heights;
}

// Each photo's anchor spans rows (and columns) as the sheet sets them, as wide
// as the picture, which has the photo's proportions.
void expectPhotosSpanTheCells(const QString& drawing, const QString& sheet, int expected)
{
    const std::vector<long long> rows = rowHeightsEmu(sheet);
    // The captures are, in order, the starting row and its offset, the ending row and its offset,
    // then the picture's width and height. The lazy gaps skip the column entries.
    static const QRegularExpression anchor(
        QStringLiteral("<xdr:from>.*?<xdr:row>(\\d+)</xdr:row><xdr:rowOff>(\\d+)</xdr:rowOff></xdr:from>"
                       "<xdr:to>.*?<xdr:row>(\\d+)</xdr:row><xdr:rowOff>(\\d+)</xdr:rowOff></xdr:to>"
                       ".*?<a:ext cx=\"(\\d+)\" cy=\"(\\d+)\"/>"));
    int pictures = 0;
    for (auto it = anchor.globalMatch(drawing); it.hasNext(); ++pictures) {
        const auto m = it.next();
        const double cx = m.captured(5).toDouble(), cy = m.captured(6).toDouble();
        EXPECT_NEAR(cx / cy, 240.0 / 320.0, 0.01);
        const int fromRow = m.captured(1).toInt(), toRow = m.captured(3).toInt();
        // Guards the indexing below. It leaves only this helper, so the calling test goes on with
        // its next sheet.
        ASSERT_LT(toRow, static_cast<int>(rows.size()));
        // The height covered is the ending offset less the starting one, plus every full row from
        // the first up to but not including the last. From row 2 at 1000 to row 4 at 500 gives 500
        // - 1000 plus the heights of rows 2 and 3.
        long long spanned = m.captured(4).toLongLong() - m.captured(2).toLongLong();
        for (int r = fromRow; r < toRow; ++r)
            spanned += rows[static_cast<size_t>(r)];
        EXPECT_NEAR(static_cast<double>(spanned), cy, 2 * 9525.0); // two pixels
    }
    // If the pattern matched nothing, the loop would check nothing and pass, so the number of
    // pictures found is compared too.
    EXPECT_EQ(pictures, expected);
}

TEST(ReportWriters, AWorkbookPhotoKeepsItsProportionsAndSpansTheRowsAsSet)
{
    QTemporaryDir dir;
    for (const bool sheetPerPage : {false, true}) {
        SCOPED_TRACE(sheetPerPage ? "a sheet a page" : "one sheet");
        report::RecordPages pages(report::FormTemplate::standard(), recordsWithPhoto(3, portraitJpeg()));
        const QString path = dir.filePath(QStringLiteral("photos.xlsx"));
        ASSERT_TRUE(report::exportWorkbook(pages, path, {true, sheetPerPage}));
        const int sheets = sheetPerPage ? 3 : 1;
        // The three photos lie either in one drawing or one each in three, and every drawing is
        // measured against the sheet with the same number.
        for (int i = 1; i <= sheets; ++i)
            expectPhotosSpanTheCells(unzipped(path, QStringLiteral("xl/drawings/drawing%1.xml").arg(i)),
                                     unzipped(path, QStringLiteral("xl/worksheets/sheet%1.xml").arg(i)),
                                     3 / sheets);
    }
}

struct StoredPhotoCase
{
    const char* name;
    QByteArray header; // another program's bytes before the JPEG
};

TEST(ReportWriters, AWorkbookEmbedsTheStoredJpegAsItIs)
{
    const QByteArray jpeg = portraitJpeg();
    // The 78 filler bytes contain no JPEG marker, so the start of the picture has to be found
    // behind them.
    const StoredPhotoCase cases[] = {{"plain", {}}, {"after a header", QByteArray(78, 'h')}};
    QTemporaryDir dir;
    for (const StoredPhotoCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = workbookOf(dir, recordsWithPhoto(2, c.header + jpeg));
        // Comparing the bytes shows two things at once: the header is gone, and the picture wasn't
        // encoded a second time, which would change it.
        EXPECT_EQ(unzippedBytes(path, QStringLiteral("xl/media/image1.jpeg")), jpeg);
        // The same photo twice is stored once.
        EXPECT_TRUE(unzippedBytes(path, QStringLiteral("xl/media/image2.jpeg")).isEmpty());
        EXPECT_TRUE(unzippedBytes(path, QStringLiteral("xl/media/image1.png")).isEmpty());
    }
}

// Whatever faces the reader has: the sheet fits the paper's width, one form a page,
// and every cell names its face.
TEST(ReportWriters, AWorkbookPrintsOneFormAPageInItsOwnFace)
{
    QTemporaryDir dir;
    const QString path = workbookOf(dir, records(3));
    const QString sheet = unzipped(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(sheet.contains(QStringLiteral("<pageSetUpPr fitToPage=\"1\"/>")));
    static const QRegularExpression setup(QStringLiteral("<pageSetup [^>]*>"));
    const QString pageSetup = setup.match(sheet).captured(0);
    EXPECT_TRUE(pageSetup.contains(QStringLiteral("paperSize=\"9\""))) << pageSetup.toStdString();
    EXPECT_TRUE(pageSetup.contains(QStringLiteral("fitToHeight=\"0\""))) << pageSetup.toStdString(); // free
    EXPECT_FALSE(pageSetup.contains(QStringLiteral("fitToWidth="))) << pageSetup.toStdString();      // 1
    EXPECT_TRUE(sheet.contains(QStringLiteral("<rowBreaks count=\"2\"")));
    // The merged ranges right after the cells, as many as they say.
    static const QRegularExpression merges(QStringLiteral("</sheetData><mergeCells count=\"(\\d+)\">"));
    const auto counted = merges.match(sheet);
    ASSERT_TRUE(counted.hasMatch());
    // The trailing space leaves out the `<mergeCells` element itself, which would otherwise make
    // the count one too high.
    EXPECT_EQ(counted.captured(1).toInt(), sheet.count(QStringLiteral("<mergeCell ")));

    // Every style a cell uses has a font of its own naming 宋体.
    const QString styles = unzipped(path, QStringLiteral("xl/styles.xml"));
    static const QRegularExpression font(QStringLiteral("<font>.*?</font>"));
    // A style names its font by position, counted from 0, so the fonts are gathered in file order
    // and the list index is the font id.
    QStringList fonts;
    for (auto it = font.globalMatch(styles); it.hasNext();)
        fonts << it.next().captured(0);
    // The search is limited to cellXfs because the `<xf>` elements of cellStyleXfs look the same
    // but aren't what cells refer to.
    static const QRegularExpression cellXfs(QStringLiteral("<cellXfs .*?</cellXfs>"));
    static const QRegularExpression fontId(QStringLiteral("<xf [^>]*fontId=\"(\\d+)\""));
    const QString xfs = cellXfs.match(styles).captured(0);
    int used = 0;
    for (auto it = fontId.globalMatch(xfs); it.hasNext();) {
        const int id = it.next().captured(1).toInt();
        if (used++ == 0)
            continue; // the workbook's default style, which no cell uses
        ASSERT_LT(id, fonts.size());
        EXPECT_TRUE(fonts[id].contains(QStringLiteral("<name val=\"宋体\"/>"))) << fonts[id].toStdString();
    }
    // The count includes the skipped default, so more than 2 means at least two styles were really
    // checked.
    EXPECT_GT(used, 2);
}

TEST(ReportWriters, ACancelledWorkbookLeavesNoPhotosBehind)
{
    QTemporaryDir dir, temporaries;
    const QByteArray before = qgetenv("TMPDIR");
    // Qt takes its temporary directory from TMPDIR on Unix, so temporary files go to an empty
    // directory that can be inspected afterwards. Both test directories are created before the
    // switch.
    qputenv("TMPDIR", temporaries.path().toLocal8Bit());
    report::RecordPages pages(report::FormTemplate::standard(), recordsWithPhoto(5, portraitJpeg()));
    const QString path = dir.filePath(QStringLiteral("cancelled.xlsx"));
    const auto openFiles = [] {
        return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System).size();
    };
    // The process has descriptors open already, so the count is compared with this earlier one and
    // not with a fixed number.
    const qsizetype openBefore = openFiles();
    // The third of five pages is refused, when pages with photos have already been through the
    // export and there can be something to clean up.
    const bool written = report::exportWorkbook(pages, path, {}, [](int done, int) { return done < 3; });
    qputenv("TMPDIR", before);
    EXPECT_EQ(openFiles(), openBefore); // nor a file left open
    EXPECT_FALSE(written);
    // AllEntries covers directories as well, so an empty folder left behind would fail the test
    // too.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(
        QDir(temporaries.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// Cancelled while the finished workbook is being packed: the window is let go at
// once, and the packing removes what it wrote when it is done.
TEST(ReportWriters, AWorkbookCancelledWhilePackedIsRemovedOncePacked)
{
    QTemporaryDir dir;
    report::RecordPages pages(report::FormTemplate::standard(), recordsWithPhoto(40, portraitJpeg()));
    const QString path = dir.filePath(QStringLiteral("late.xlsx"));
    int lastPageSeen = 0;
    // The last page is reported once when it is done, which raises the counter to 1 and lets the
    // export go on. The next report with done equal to total comes from the packing; the counter
    // reaches 2 and the answer is false.
    const bool written = report::exportWorkbook(pages, path, {}, [&](int done, int total) {
        lastPageSeen += done == total ? 1 : 0;
        return lastPageSeen < 2; // the first report during packing cancels
    });
    // Packing can finish before it reports again. Then nothing was cancelled, the workbook is
    // rightly there, and the rest of the test doesn't apply.
    if (written) {
        EXPECT_EQ(lastPageSeen, 1); // packed before it was asked again
        return;
    }
    EXPECT_FALSE(QFile::exists(path));
    // The export may return while packing still runs, so the directory is polled for up to 20
    // seconds. It must outlive the packing, which still has its files to remove there.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); },
        20000));
}

} // namespace
