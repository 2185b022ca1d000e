// SPDX-License-Identifier: GPL-3.0-or-later

#include "PdfFacts.h"
#include "ProgramRun.h"
#include "ScriptedMessages.h"
#include "TestDatabase.h"
#include "photo/JpegCodec.h"
#include "report/FormTemplate.h"
#include "report/PdfExport.h"
#include "report/ReportPreview.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace tervalo::testing;
using namespace tervalo;

// Names whose characters a CJK face draws with the glyphs of radicals (⽇, ⽣, ⽉, ⻢, ⻓).
const QStringList SharedGlyphNames = {QStringLiteral("司马长生"), QStringLiteral("马日月"),
                                      QStringLiteral("长月生日"), QStringLiteral("龙见风门")};

// Every character the form prints whatever the record: its captions without the fields.
QString captionCharacters()
{
    report::FormTemplate::standard(); // makes the built-in form readable
    QFile file(QStringLiteral(":/report/ExaminationForm.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Matches a field in braces or a single whitespace character; removing all matches leaves just
    // the fixed caption text.
    static const QRegularExpression field(QStringLiteral("\\{[^}]*\\}|\\s"));
    QString characters;
    const QJsonArray elements = QJsonDocument::fromJson(file.readAll())["elements"].toArray();
    for (const QJsonValue element : elements) {
        const QJsonArray lines = element["text"].toArray();
        for (const QJsonValue line : lines) {
            const QString caption = line.toString().remove(field);
            for (const QChar c : caption)
                if (!characters.contains(c))
                    characters += c;
        }
    }
    return characters;
}

// Collects characters from the CJK Radicals Supplement (2E80 to 2EFF) and the Kangxi Radicals
// (2F00 to 2FDF). They look like ordinary characters but have other code points, so a search for
// the ordinary character misses them.
QStringList radicalsIn(const QString& text)
{
    QStringList found;
    for (const char32_t c : text.toUcs4())
        if ((c >= 0x2E80 && c <= 0x2EFF) || (c >= 0x2F00 && c <= 0x2FDF))
            found << QString::fromUcs4(&c, 1);
    return found;
}

report::ColumnValues recordNamed(const QString& name)
{
    // The name is captured by value because the returned function outlives the argument. Each
    // branch returns a QVariant, as the lambda's deduced return type needs one type throughout.
    return [name](const QString& column) {
        if (column == QLatin1String("Name"))
            return QVariant(name);
        if (column == QLatin1String("SerialNo"))
            return QVariant(QStringLiteral("24030501"));
        return QVariant();
    };
}

std::vector<report::ColumnValues> recordsNamed(const QStringList& names)
{
    std::vector<report::ColumnValues> records;
    for (const QString& name : names)
        records.push_back(recordNamed(name));
    return records;
}

report::RecordPages pagesNamed(const QStringList& names)
{
    return report::RecordPages(report::FormTemplate::standard(), recordsNamed(names));
}

// Ten pages with names poppler reads back in order.
const QStringList TenNames = {QStringLiteral("司马甲"), QStringLiteral("司马乙"), QStringLiteral("司马丙"),
                              QStringLiteral("司马丁"), QStringLiteral("司马戊"), QStringLiteral("司马己"),
                              QStringLiteral("司马庚"), QStringLiteral("司马辛"), QStringLiteral("司马壬"),
                              QStringLiteral("司马癸")};

// Lists the names in the order the PDF's text gives them, repeats included, so comparing with
// TenNames shows a lost, doubled or misplaced page.
QStringList namesReadFrom(const QString& path)
{
    static const QRegularExpression name(QStringLiteral("司马[甲乙丙丁戊己庚辛壬癸]"));
    QStringList names;
    for (auto it = name.globalMatch(pdfText(path)); it.hasNext();)
        names << it.next().captured();
    return names;
}

// Hidden files are included so that a leftover temporary file with a leading dot is noticed too.
// The order is by name, which equals number order for up to nine numbered files.
QStringList filesIn(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

qint64 writtenSize(const QTemporaryDir& dir, const QStringList& names)
{
    auto pages = pagesNamed(names);
    const QString path = dir.filePath(QStringLiteral("measured.pdf"));
    report::writePdf(pages, path);
    const qint64 size = QFileInfo(path).size();
    // Removed so that later listings of the same directory do not see the measuring file.
    QFile::remove(path);
    return size;
}

// A limit that about three and a half of these pages reach.
qint64 limitOfThreePages(const QTemporaryDir& dir)
{
    // The difference cancels what a file costs whatever its page count, leaving nine added pages.
    const qint64 one = writtenSize(dir, TenNames.mid(0, 1)), ten = writtenSize(dir, TenNames);
    // Evaluated from left to right, so 7 / 2 is not cut to 3: sizes of 20000 and 110000 give 10000
    // a page and a limit of 35000.
    return (ten - one) / 9 * 7 / 2;
}

// Gives each test its own SQLite database with one complete record, 24030501, including a JPEG
// photo, and its own empty directory for output. Tests can therefore count log rows and list files
// without regard to one another.
class ExportPdf : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        QImage still(320, 240, QImage::Format_RGB32);
        still.fill(Qt::darkCyan);
        db.insert({{QStringLiteral("SerialNo"), QStringLiteral("24030501")},
                   {QStringLiteral("Name"), QStringLiteral("张三")},
                   {QStringLiteral("TestDate"), QStringLiteral("2024-03-05 00:00:00")},
                   {QStringLiteral("PIC"), tervalo::photo::encodeJpeg(still)}});
    }

    QStringList args(const QString& serial, const QString& file) const
    {
        return {QStringLiteral("--database"), db.locationText(), QStringLiteral("--export-pdf"), serial,
                file};
    }

    TestDatabase db{Engine::Sqlite};
    QTemporaryDir dir;
};

TEST_F(ExportPdf, WritesOneFormPageOfThePaperSize)
{
    const QString file = dir.filePath(QStringLiteral("体检表 24030501.pdf"));
    const ProgramRun r = runProgram(args(QStringLiteral("24030501"), file));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // With the ends trimmed, no line break may remain: success is reported in a single line.
    EXPECT_EQ(r.out.trimmed().count(QLatin1Char('\n')), 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("24030501")));

    const PdfFacts pdf = readPdf(file);
    ASSERT_TRUE(pdf.isPdf);
    EXPECT_EQ(pdf.pages, 1);
    ASSERT_EQ(pdf.mediaBoxes.size(), 1);
    // Millimetres become points by / 25.4 * 72, so 196.8 mm is 557.86.
    EXPECT_NEAR(pdf.mediaBoxes[0].width(), 557.86, 1.0);  // 196.8 mm
    EXPECT_NEAR(pdf.mediaBoxes[0].height(), 773.86, 1.0); // 273.0 mm
    // The program ran under LANG=C.UTF-8: the date is printed as the window shows it.
    EXPECT_TRUE(pdfText(file).contains(QStringLiteral("2024/3/5"))) << pdfText(file).toStdString();
}

TEST_F(ExportPdf, TheExportIsMarkedInTheRecordsChangeLogOnlyWhenWritten)
{
    const QString file = dir.filePath(QStringLiteral("a.pdf"));
    ASSERT_EQ(runProgram(args(QStringLiteral("24030501"), file)).exitCode, 0);
    // The directory "missing" does not exist, so the write fails after the arguments were
    // accepted. The count below must stay at 1, which shows that a failed export leaves no row.
    ASSERT_NE(
        runProgram(args(QStringLiteral("24030501"), dir.filePath(QStringLiteral("missing/b.pdf")))).exitCode,
        0);
    // Beside the row the record's insertion left.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM \"tblTervaloHistory\" WHERE \"Kind\" <> 'new'"))
                  .toInt(),
              1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT \"Kind\" || ' ' || \"SerialNo\" || ' ' || \"Detail\" "
                                       "FROM \"tblTervaloHistory\" WHERE \"Kind\" <> 'new'"))
                  .toString(),
              QStringLiteral("exported 24030501 ") + file);
}

TEST_F(ExportPdf, FailuresSayWhatWentWrong)
{
    const struct
    {
        const char* what;
        QStringList args;
        QString inMessage;
    } cases[] = {
        {"unknown serial number", args(QStringLiteral("99999999"), dir.filePath(QStringLiteral("a.pdf"))),
         QStringLiteral("99999999")},
        {"unwritable file", args(QStringLiteral("24030501"), dir.filePath(QStringLiteral("missing/b.pdf"))),
         QStringLiteral("missing/b.pdf")},
        {"no database",
         {QStringLiteral("--database"), dir.filePath(QStringLiteral("none.db")),
          QStringLiteral("--export-pdf"), QStringLiteral("24030501"), dir.filePath(QStringLiteral("c.pdf"))},
         QStringLiteral("none.db")},
        {"no file", {QStringLiteral("--export-pdf"), QStringLiteral("24030501")}, QStringLiteral("FILE")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun r = runProgram(c.args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(r.err.contains(c.inMessage)) << r.err.toStdString();
        // The last argument is the output file where one is given, and a failure must not leave it
        // behind. In the case without a file it is the serial number, which must not be taken for
        // a path either.
        EXPECT_FALSE(QFile::exists(c.args.last())) << c.args.last().toStdString();
    }
}

TEST_F(ExportPdf, CopiedTextIsTheTextDrawn)
{
    // Adds serial numbers 24030600 to 24030603, one for each name. The factory text reuses
    // characters of the names, so shared glyphs occur in more than one field.
    for (int i = 0; i < SharedGlyphNames.size(); ++i)
        db.insert({{QStringLiteral("SerialNo"), QStringLiteral("2403060%1").arg(i)},
                   {QStringLiteral("Name"), SharedGlyphNames[i]},
                   {QStringLiteral("ToFactory"), QStringLiteral("长春日月生马厂")}});
    const QString captions = captionCharacters();
    // Guards the check further down: if the form could not be read, captions would be empty and no
    // character could be missing.
    ASSERT_GT(captions.size(), 100);
    for (int i = 0; i < SharedGlyphNames.size(); ++i) {
        SCOPED_TRACE(SharedGlyphNames[i].toStdString());
        const QString file = dir.filePath(QStringLiteral("%1.pdf").arg(i));
        const ProgramRun r = runProgram(args(QStringLiteral("2403060%1").arg(i), file));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QString text = pdfText(file);
        EXPECT_TRUE(text.contains(SharedGlyphNames[i])) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("长春日月生马厂")));
        EXPECT_TRUE(text.contains(QStringLiteral("出生年月")));
        // The names may read correctly while a caption drawn with the same glyph does not, so the
        // whole page text is searched for radicals.
        EXPECT_EQ(radicalsIn(text), QStringList());
        QString missing;
        // Asks only that each caption character occurs somewhere on the page, so line breaks and
        // the order of text in the PDF do not matter.
        for (const QChar c : captions)
            if (!text.contains(c))
                missing += c;
        EXPECT_EQ(missing, QString());
        EXPECT_EQ(checkedPageCount(file), 1);
    }
}

TEST_F(ExportPdf, WrittenPagesGiveTheNamesDrawn)
{
    auto pages = pagesNamed(SharedGlyphNames);
    const QString file = dir.filePath(QStringLiteral("names.pdf"));
    ASSERT_TRUE(report::writePdf(pages, file));
    const QString text = pdfText(file);
    qsizetype from = 0;
    for (const QString& name : SharedGlyphNames) {
        // The search resumes where the previous name was found, so a name that stands on an
        // earlier page does not count.
        from = text.indexOf(name, from);
        EXPECT_GE(from, 0) << name.toStdString() << " in page order";
    }
    EXPECT_EQ(radicalsIn(text), QStringList());
    EXPECT_EQ(checkedPageCount(file), SharedGlyphNames.size());
    EXPECT_EQ(readPdf(file).pages, SharedGlyphNames.size());
}

TEST_F(ExportPdf, PagesBeyondTheLimitGoIntoNumberedFilesAtPageBoundaries)
{
    auto pages = pagesNamed(TenNames);
    const QString path = dir.filePath(QStringLiteral("体检表.pdf"));
    report::PdfSplitting splitting;
    // Measuring writes and deletes a file in the same directory, so it has to be finished before
    // the callback lists the files there.
    splitting.fileLimit = limitOfThreePages(dir);
    QStringList plans;
    // Returning true lets the split go ahead. The plans are collected to show that the question
    // comes exactly once, however many files follow.
    splitting.beforeSplitting = [&](const QString& plan) {
        plans << plan;
        // Told before any file is finished: only files aside exist.
        EXPECT_EQ(filesIn(dir).filter(QRegularExpression(QStringLiteral("\\.pdf$"))), QStringList());
        return true;
    };
    const std::vector<report::PdfFile> files = report::writePdfFiles(pages, path, {}, splitting);

    // Ten pages at about three and a half to a file need at least three files.
    ASSERT_GE(files.size(), 3u);
    ASSERT_EQ(plans.size(), 1);
    // The announced number is worded as an estimate, yet here it must equal the number of files
    // written.
    EXPECT_TRUE(plans[0].contains(QStringLiteral("约 %1 个文件").arg(files.size())))
        << plans[0].toStdString();
    EXPECT_TRUE(plans[0].contains(QStringLiteral("体检表-1.pdf 至 体检表-%1.pdf").arg(files.size())));
    QStringList expected, read;
    int next = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].path.toStdString());
        expected << QStringLiteral("体检表-%1.pdf").arg(i + 1);
        EXPECT_EQ(files[i].path, dir.filePath(expected.back()));
        // firstPage counts from zero over the whole job, and next is the sum of the pages so far.
        // Files of 3, 3, 3 and 1 pages would start at 0, 3, 6 and 9 and bring next to 10, so gaps
        // and overlaps both show.
        EXPECT_EQ(files[i].firstPage, next);
        EXPECT_GE(files[i].pageCount, 1);
        if (i + 1 < files.size()) { // the same pages fill every file but the last
            EXPECT_EQ(files[i].pageCount, files[0].pageCount);
        }
        next += files[i].pageCount;
        EXPECT_EQ(checkedPageCount(files[i].path), files[i].pageCount);
        read << namesReadFrom(files[i].path);
        EXPECT_EQ(radicalsIn(pdfText(files[i].path)), QStringList());
    }
    EXPECT_EQ(next, 10);
    // Names gathered file by file must give the original list, so no page is lost or repeated
    // where one file ends and the next begins.
    EXPECT_EQ(read, TenNames);
    EXPECT_EQ(filesIn(dir), expected); // nothing aside is left, and no unsplit file
}

TEST_F(ExportPdf, CancellingASplitSaveLeavesNoFile)
{
    const qint64 limit = limitOfThreePages(dir);
    const struct
    {
        const char* what;
        int cancelAtPage; // 0: never
        bool splitAnswer;
    } cases[] = {
        {"cancelled while the last file is written", 10, true},
        {"cancelled while the first file is written", 2, true},
        {"the split refused", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto pages = pagesNamed(TenNames);
        report::PdfSplitting splitting;
        splitting.fileLimit = limit;
        splitting.beforeSplitting = [&](const QString&) { return c.splitAnswer; };
        // The progress callback returns false to cancel: with cancelAtPage 2 it lets page 1 pass
        // and stops at 2. With 0 it never cancels, which leaves the refusal as the only reason to
        // stop.
        const auto files = report::writePdfFiles(
            pages, dir.filePath(QStringLiteral("体检表.pdf")),
            [&](int done, int) { return c.cancelAtPage == 0 || done < c.cancelAtPage; }, splitting);
        EXPECT_TRUE(files.empty());
        EXPECT_EQ(filesIn(dir), QStringList());
    }
}

TEST_F(ExportPdf, APageIsNeverSplit)
{
    // One record is one page: a limit below its size still gives the file asked for.
    const QString file = dir.filePath(QStringLiteral("体检表.pdf"));
    // The limit reaches the separate program through its environment.
    const ProgramRun r = runProgram(args(QStringLiteral("24030501"), file), {}, {},
                                    {{QStringLiteral("TERVALO_PDF_FILE_LIMIT"), QStringLiteral("1000")}});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("分成"))) << r.err.toStdString();
    EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("体检表.pdf")});
    EXPECT_EQ(checkedPageCount(file), 1);
}

TEST_F(ExportPdf, ThePreviewAsksBeforeSplittingASave)
{
    // The preview runs inside the test process, so the limit is set in this process's own
    // environment and taken out again after the second save.
    qputenv("TERVALO_PDF_FILE_LIMIT", QByteArray::number(limitOfThreePages(dir)));
    ScriptedMessages messages;
    report::ReportPreview preview(
        std::make_unique<report::RecordPages>(report::FormTemplate::standard(), recordsNamed(TenNames)),
        messages);
    const QString path = dir.filePath(QStringLiteral("体检表.pdf"));

    // The first save is refused: saveTo returns false after one question and leaves the directory
    // empty.
    messages.answers = {ui::Answer::No};
    EXPECT_FALSE(preview.saveTo(path));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].box, ScriptedMessages::Box::Question);
    static const QRegularExpression told(QStringLiteral("约 (\\d+) 个文件"));
    // Takes the number out of the question's text. Without a match the capture is empty and toInt
    // gives 0, which the next check rejects.
    const int files = told.match(messages.shown[0].text).captured(1).toInt();
    EXPECT_GE(files, 3) << messages.shown[0].text.toStdString();
    EXPECT_EQ(filesIn(dir), QStringList());

    // The same preview is asked again, so a refusal must not spoil a later save.
    messages.answers = {ui::Answer::Yes};
    EXPECT_TRUE(preview.saveTo(path));
    qunsetenv("TERVALO_PDF_FILE_LIMIT");
    QStringList expected;
    for (int i = 1; i <= files; ++i)
        expected << QStringLiteral("体检表-%1.pdf").arg(i);
    // The user agreed to a stated number of files, so exactly that many must exist, numbered from
    // 1.
    EXPECT_EQ(filesIn(dir), expected);
    int pages = 0;
    for (const QString& part : filesIn(dir))
        pages += checkedPageCount(dir.filePath(part));
    EXPECT_EQ(pages, 10);
}

} // namespace
