#include "PdfFacts.h"
#include "ProgramRun.h"
#include "TestDatabase.h"
#include "photo/JpegCodec.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace tervalo::testing;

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
    EXPECT_EQ(r.out.trimmed().count(QLatin1Char('\n')), 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("24030501")));

    const PdfFacts pdf = readPdf(file);
    ASSERT_TRUE(pdf.isPdf);
    EXPECT_EQ(pdf.pages, 1);
    ASSERT_EQ(pdf.mediaBoxes.size(), 1);
    EXPECT_NEAR(pdf.mediaBoxes[0].width(), 557.86, 1.0);  // 196.8 mm
    EXPECT_NEAR(pdf.mediaBoxes[0].height(), 773.86, 1.0); // 273.0 mm
}

TEST_F(ExportPdf, TheExportIsMarkedInTheRecordsChangeLogOnlyWhenWritten)
{
    const QString file = dir.filePath(QStringLiteral("a.pdf"));
    ASSERT_EQ(runProgram(args(QStringLiteral("24030501"), file)).exitCode, 0);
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
        EXPECT_FALSE(QFile::exists(c.args.last())) << c.args.last().toStdString();
    }
}

} // namespace
