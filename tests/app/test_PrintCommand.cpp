// SPDX-License-Identifier: GPL-3.0-or-later
// The print command, the print offer after a save, and what the preview shows.
#include "MainWindowFixture.h"
#include "PdfFacts.h"
#include "report/ReportPreview.h"
#include "store/Statement.h"

#include <QComboBox>
#include <QDir>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

using namespace tervalo;
using ui::Answer;

namespace {

// A printing service of the test's own: cupsd with its own configuration on a
// socket in its own folder. Its queues print nowhere; the documents of
// finished jobs stay in its spool.
class PrintService
{
  public:
    // Given to libcups before the program first asks for printers: it keeps
    // the server it found. Until the service runs, there are no printers.
    static QString socket()
    {
        static const QString path =
            QDir::tempPath() +
            QStringLiteral("/tervalo-cups-%1/cups.sock").arg(QCoreApplication::applicationPid());
        return path;
    }

    PrintService() : m_dir(QFileInfo(socket()).path()) {}
    ~PrintService()
    {
        if (m_cupsd.state() != QProcess::NotRunning) {
            m_cupsd.terminate();
            if (!m_cupsd.waitForFinished(10000))
                m_cupsd.kill();
            m_cupsd.waitForFinished(10000);
        }
        QDir(m_dir).removeRecursively();
    }

    // Empty when it runs, else why not.
    QString start()
    {
        const QStringList places{QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                 QStringLiteral("/sbin")};
        const QString cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"), places);
        if (cupsd.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("lpadmin"), places).isEmpty())
            return QStringLiteral("cupsd or lpadmin not installed (Debian: cups-daemon, cups-client)");
        QDir(m_dir).removeRecursively();
        QDir().mkpath(m_dir);
        write(QStringLiteral("cupsd.conf"),
              QStringLiteral("Listen %1\nLogLevel warn\n"
                             "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                             "<Location /admin>\nOrder allow,deny\nAllow all\n</Location>\n")
                  .arg(socket()));
        QString files = QStringLiteral("FileDevice Yes\nServerRoot %1\n").arg(m_dir);
        for (const char* kind : {"RequestRoot", "CacheDir", "StateDir"})
            files += QStringLiteral("%1 %2/%3\n")
                         .arg(QLatin1String(kind), m_dir, QString::fromLatin1(kind).toLower());
        files += QStringLiteral("ErrorLog %1/error_log\nAccessLog %1/access_log\nPageLog %1/page_log\n")
                     .arg(m_dir);
        write(QStringLiteral("cups-files.conf"), files);
        // A PostScript-level description that takes PDF as it is: no filters are needed.
        write(
            QStringLiteral("queue.ppd"),
            QStringLiteral(
                "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
                "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"QUEUE.PPD\"\n"
                "*Manufacturer: \"Tervalo\"\n*Product: \"(Queue)\"\n*ModelName: \"Tervalo Queue\"\n"
                "*ShortNickName: \"Tervalo Queue\"\n*NickName: \"Tervalo Queue\"\n"
                "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n"
                "*DefaultColorSpace: Gray\n*FileSystem: False\n*Throughput: \"1\"\n"
                "*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n*cupsFilter: \"application/pdf 0 -\"\n"
                "*OpenUI *PageSize/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n"
                "*DefaultPageSize: A4\n*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
                "*CloseUI: *PageSize\n*OpenUI *PageRegion: PickOne\n"
                "*OrderDependency: 10 AnySetup *PageRegion\n*DefaultPageRegion: A4\n"
                "*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n*CloseUI: *PageRegion\n"
                "*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"0 0 595 842\"\n"
                "*DefaultPaperDimension: A4\n*PaperDimension A4/A4: \"595 842\"\n"));
        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        m_cupsd.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), path(QStringLiteral("cupsd.conf")),
                              QStringLiteral("-s"), path(QStringLiteral("cups-files.conf"))});
        if (!m_cupsd.waitForStarted(10000))
            return QStringLiteral("cupsd did not start: ") + m_cupsd.errorString();
        (void)QTest::qWaitFor(
            [&] { return QFileInfo::exists(socket()) || m_cupsd.state() == QProcess::NotRunning; }, 10000);
        if (m_cupsd.state() == QProcess::NotRunning || !QFileInfo::exists(socket()))
            return QStringLiteral("cupsd did not start: ") + QString::fromLocal8Bit(m_cupsd.readAll()) +
                   readFile(QStringLiteral("error_log"));
        return {};
    }

    bool addQueue(const QString& name)
    {
        return run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), name, QStringLiteral("-E"),
                                               QStringLiteral("-v"), QStringLiteral("file:///dev/null"),
                                               QStringLiteral("-P"), path(QStringLiteral("queue.ppd"))});
    }
    bool setDefault(const QString& name)
    {
        return run(QStringLiteral("lpadmin"), {QStringLiteral("-d"), name});
    }

    // The jobs of the queue that are finished.
    int completedJobs(const QString& queue)
    {
        QString out;
        run(QStringLiteral("lpstat"),
            {QStringLiteral("-W"), QStringLiteral("completed"), QStringLiteral("-o"), queue}, &out);
        return static_cast<int>(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
    }
    // The documents of the jobs so far, oldest first.
    QStringList documents() const
    {
        QDir spool(path(QStringLiteral("requestroot")));
        QStringList found;
        for (const QString& name : spool.entryList({QStringLiteral("d*")}, QDir::Files, QDir::Name))
            found << spool.filePath(name);
        return found;
    }

  private:
    QString path(const QString& name) const { return m_dir + QLatin1Char('/') + name; }
    void write(const QString& name, const QString& text) const
    {
        QFile file(path(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
    }
    QString readFile(const QString& name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }
    bool run(const QString& program, const QStringList& arguments, QString* out = nullptr)
    {
        QProcess process;
        process.start(program, arguments);
        const bool finished = process.waitForFinished(20000);
        if (out)
            *out = QString::fromLocal8Bit(process.readAllStandardOutput());
        return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QString m_dir;
    QProcess m_cupsd;
};

[[maybe_unused]] const bool ownPrintService = qputenv("CUPS_SERVER", PrintService::socket().toLocal8Bit());

class PrintCommandTest : public tervalo::testing::MainWindowFixture
{
  protected:
    struct Seen
    {
        bool shown = false;
        QString title;
        int pages = 0;
        bool foundText = false;
    };

    // Clicks "打印" (or runs `trigger`) and looks at the preview while it is open.
    Seen whilePreviewShown(const std::function<void()>& trigger, const QString& lookFor = {})
    {
        Seen seen;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* preview = qobject_cast<report::ReportPreview*>(QApplication::activeModalWidget());
            if (!preview)
                return;
            poll.stop();
            seen.shown = true;
            seen.title = preview->windowTitle();
            seen.pages = preview->pageCount();
            seen.foundText = !lookFor.isEmpty() && preview->find(lookFor);
            preview->accept();
        });
        poll.start();
        trigger();
        return seen;
    }
    void clickPrint()
    {
        auto* bar = window->findChild<QToolBar*>();
        QTest::mouseClick(bar->widgetForAction(window->toolbarAction(app::ToolbarCommand::Print)),
                          Qt::LeftButton);
    }
    void addRecord(const char* serial, const QString& name)
    {
        db->insert({{QStringLiteral("SerialNo"), QString::fromLatin1(serial)},
                    {QStringLiteral("Name"), name},
                    {QStringLiteral("Sex"), QStringLiteral("男")},
                    {QStringLiteral("BirthDate"), QStringLiteral("1990-01-01 00:00:00")}});
    }
};

TEST_F(PrintCommandTest, RefusesARecordThatIsNotSaved)
{
    start();
    type("Name", QStringLiteral("张三"));
    const Seen seen = whilePreviewShown([&] { clickPrint(); });
    EXPECT_FALSE(seen.shown);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, ui::MessageKind::Error);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("当前数据还没有保存,请先保存后再打印"));
    EXPECT_TRUE(window->entryMode());
}

TEST_F(PrintCommandTest, ALoadedRecordPrintsOnePageWithItsUnsavedChanges)
{
    addRecord("24030401", QStringLiteral("李四"));
    start();
    window->loadRecord(QStringLiteral("24030401"));
    type("ToFactory", QStringLiteral("新单位"));
    const Seen seen = whilePreviewShown([&] { clickPrint(); }, QStringLiteral("新单位"));
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, QStringLiteral("预览 - Untitled"));
    EXPECT_EQ(seen.pages, 1);
    EXPECT_TRUE(seen.foundText);
    // Posted into the dataset, not saved.
    EXPECT_EQ(window->recordDataset().state(), store::DatasetState::Browse);
    EXPECT_TRUE(window->recordDataset().hasPendingChanges());
    EXPECT_TRUE(db->scalar(QStringLiteral("SELECT \"ToFactory\" IS NULL FROM \"tblTervalo\"")).toBool());
}

TEST_F(PrintCommandTest, WhatWentOutIsMarkedInTheLogWithUnsavedChangesNamed)
{
    addRecord("24030401", QStringLiteral("李四"));
    start();
    window->loadRecord(QStringLiteral("24030401"));
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("saved.pdf")),
                  changed = dir.filePath(QStringLiteral("changed.pdf"));
    const auto exportTo = [&](const QString& file) {
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* preview = qobject_cast<report::ReportPreview*>(QApplication::activeModalWidget())) {
                poll.stop();
                preview->saveTo(file);
                preview->accept();
            }
        });
        poll.start();
        clickPrint();
    };
    exportTo(saved);
    type("ToFactory", QStringLiteral("新单位"));
    exportTo(changed);
    QSqlQuery q(db->raw());
    ASSERT_TRUE(q.exec(
        QStringLiteral("SELECT \"Kind\", \"Detail\" FROM \"tblTervaloHistory\" WHERE \"Kind\" <> 'new' "
                       "ORDER BY \"HistoryId\"")));
    QStringList marks;
    while (q.next())
        marks << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString();
    EXPECT_EQ(marks, QStringList({QStringLiteral("exported ") + QDir::toNativeSeparators(saved),
                                  QStringLiteral("exported ") + QDir::toNativeSeparators(changed) +
                                      QStringLiteral("（印有未保存的修改）")}));
}

TEST_F(PrintCommandTest, TwoRecordsOfOneSerialNumberPrintTwoPages)
{
    db->exec(QStringLiteral("DROP INDEX \"ixTervaloSerialNo\""));
    addRecord("24030401", QStringLiteral("甲"));
    addRecord("24030401", QStringLiteral("乙"));
    start();
    window->loadRecord(QStringLiteral("24030401"));
    EXPECT_EQ(whilePreviewShown([&] { clickPrint(); }).pages, 2);
    EXPECT_EQ(window->recordDataset().currentIndex(), 1); // left on the last record
}

TEST_F(PrintCommandTest, PrintOfferAfterSave)
{
    start();
    for (const Answer answer : {Answer::Yes, Answer::No, Answer::Closed}) {
        SCOPED_TRACE(int(answer));
        type("Name", QStringLiteral("张三"));
        type("Sex", QStringLiteral("男"));
        type("BirthDate", QStringLiteral("1990-1-1"));
        messages.shown.clear();
        messages.answers = {Answer::Yes, answer};
        const QString saved = text("SerialNo");
        const Seen seen =
            whilePreviewShown([&] { QTest::mouseClick(form().saveButton(), Qt::LeftButton); }, saved);
        EXPECT_EQ(messages.texts(),
                  QStringList({QStringLiteral("确认要保存吗？"), QStringLiteral("保存成功\n序列号 ") + saved,
                               QStringLiteral("要打印吗？")}));
        EXPECT_EQ(seen.shown, answer == Answer::Yes);
        if (seen.shown) {
            EXPECT_TRUE(seen.foundText);
        }
        // The next blank record follows once the preview is closed.
        EXPECT_TRUE(text("Name").isEmpty());
        EXPECT_NE(text("SerialNo"), saved);
        EXPECT_TRUE(window->entryMode());
    }
    EXPECT_EQ(db->rowCount(), 3);
}

TEST_F(PrintCommandTest, ABrokenPhotoIsReportedOnceAndPrintingGoesOnAsABox)
{
    db->insert({{QStringLiteral("SerialNo"), QStringLiteral("24030401")},
                {QStringLiteral("Name"), QStringLiteral("照片坏了")},
                {QStringLiteral("PIC"), QByteArrayLiteral("\xFF\xD8 not really a JPEG")}});
    start();
    window->loadRecord(QStringLiteral("24030401"));
    ASSERT_EQ(messages.shown.size(), 1u); // answered at once by the script, as an operator would
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("照片")));
    const Seen seen = whilePreviewShown([&] { clickPrint(); }, QStringLiteral("照片坏了"));
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.pages, 1);
    EXPECT_TRUE(seen.foundText);
    EXPECT_EQ(messages.shown.size(), 1u); // not shown again while the report was made
    // Printing again: still no further box, the window still answers.
    EXPECT_TRUE(whilePreviewShown([&] { clickPrint(); }).shown);
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(PrintCommandTest, PrintThenEnterPrintsOnTheDefaultPrinterElseOnTheOneUsedLast)
{
    PrintService service;
    const QString unavailable = service.start();
    if (!unavailable.isEmpty()) {
        if (qEnvironmentVariableIsSet("CI"))
            FAIL() << unavailable.toStdString();
        GTEST_SKIP() << unavailable.toStdString();
    }
    // Qt alone would take the first queue, "exam-room", when none is the default.
    ASSERT_TRUE(service.addQueue(QStringLiteral("exam-room")));
    ASSERT_TRUE(service.addQueue(QStringLiteral("front-desk")));
    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    QSettings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::applicationName(),
              QStringLiteral("printing"))
        .setValue(QStringLiteral("lastPrinter"), QStringLiteral("front-desk"));
    addRecord("24030401", QStringLiteral("李四"));
    start();
    window->loadRecord(QStringLiteral("24030401"));

    struct Case
    {
        const char* systemDefault;
        const char* offered;
    };
    for (const Case c : {Case{nullptr, "front-desk"}, Case{"exam-room", "exam-room"}}) {
        SCOPED_TRACE(c.offered);
        if (c.systemDefault) {
            ASSERT_TRUE(service.setDefault(QString::fromLatin1(c.systemDefault)));
        }
        // 打印 in the preview, then Enter in the print dialog as it opens.
        QString offered;
        bool printPressed = false, closed = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<QPrintDialog*>(modal)) {
                offered = dialog->findChild<QComboBox*>(QStringLiteral("printers"))->currentText();
                QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Return);
                return;
            }
            auto* preview = qobject_cast<report::ReportPreview*>(modal);
            if (!preview)
                return;
            if (!printPressed) {
                printPressed = true;
                // Clicked from outside this handler: the dialog's own loop runs in the click.
                QTimer::singleShot(0, preview, [preview] {
                    auto* bar = preview->findChild<QToolBar*>(QStringLiteral("previewTools"));
                    QTest::mouseClick(
                        bar->widgetForAction(preview->findChild<QAction*>(QStringLiteral("printAction"))),
                        Qt::LeftButton);
                });
            } else if (!offered.isEmpty()) {
                closed = true;
                poll.stop();
                preview->accept();
            }
        });
        poll.start();
        clickPrint();
        EXPECT_TRUE(closed);
        EXPECT_EQ(offered, QString::fromLatin1(c.offered));
        EXPECT_TRUE(QTest::qWaitFor([&] { return service.completedJobs(offered) == 1; }, 20000))
            << service.completedJobs(offered);
        EXPECT_EQ(report::ReportPreview::lastUsedPrinter(), offered);
    }
    // One form each, as the printer got it: the file the program sent.
    const QStringList documents = service.documents();
    ASSERT_EQ(documents.size(), 2);
    for (const QString& document : documents) {
        const tervalo::testing::PdfFacts facts = tervalo::testing::readPdf(document);
        EXPECT_TRUE(facts.isPdf) << document.toStdString();
        EXPECT_EQ(facts.pages, 1) << document.toStdString();
    }
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
}

} // namespace
