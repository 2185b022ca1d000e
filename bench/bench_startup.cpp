// SPDX-License-Identifier: GPL-3.0-or-later
// Time from starting the program to the first blank record on screen, against
// starting a bare Qt program that shows an empty QMainWindow, measured in the
// same run. Each start is a fresh process: the parent passes its clock reading
// and the child reports how long it took until its window had been painted
// (for the program: painted with the blank record in it). A third start shows
// the empty window with only the entry form's captions painted on it: the
// floor that the text alone sets. All windows are 1000 x 735 on a
// 1280 x 1024 screen.
//
//   bench_startup [--runs=N]   (21 starts of each by default)

#include "BenchSupport.h"

#include "app/ApplicationWindows.h"
#include "app/StartupWarmUp.h"
#include "app/TervaloApplication.h"
#include "app/form/EntryFormFields.h"
#include "messages/QtOperatorMessages.h"
#include "store/DatabaseSetup.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <unistd.h>

namespace {

using namespace tervalo;

qint64 monotonicNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Prints the milliseconds since `startedAt` and leaves at once: tearing down is
// not part of starting up.
[[noreturn]] void reportAndExit(qint64 startedAt)
{
    std::printf("%.3f\n", double(monotonicNanoseconds() - startedAt) / 1e6);
    std::fflush(stdout);
    _exit(0);
}

// Reports once a widget of `window` has painted while `ready()` holds: the
// operator sees the window, not merely a window that has been built. The
// report waits for the end of the update that paint belongs to.
class FirstPaintReport : public QObject
{
  public:
    FirstPaintReport(QWidget& window, std::function<bool()> ready, qint64 startedAt)
        : m_window(window), m_ready(std::move(ready)), m_startedAt(startedAt)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_reporting && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == &m_window && m_ready()) {
            m_reporting = true;
            QTimer::singleShot(0, this, [this] { reportAndExit(m_startedAt); });
        }
        return false;
    }

  private:
    QWidget& m_window;
    std::function<bool()> m_ready;
    qint64 m_startedAt;
    bool m_reporting = false;
};

int runEmptyWindow(int argc, char** argv, qint64 startedAt)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.resize(1000, 735);
    FirstPaintReport report(
        window, [] { return true; }, startedAt);
    window.show();
    return application.exec();
}

// The least any window with the entry form's captions can cost: the empty
// window, with only those captions painted by one widget, in the program's
// window font prepared as the program prepares it.
class CaptionsOnly : public QWidget
{
  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const int lineHeight = fontMetrics().height();
        for (const app::FieldSpec& spec : app::entryFormFields()) {
            const QPoint group(0, GroupTops[static_cast<int>(spec.group)] + lineHeight);
            if (spec.label)
                painter.drawText(group + spec.labelAt, QString::fromUtf8(spec.label));
            if (spec.secondLabel)
                painter.drawText(group + spec.secondLabelAt, QString::fromUtf8(spec.secondLabel));
        }
    }

  private:
    static constexpr int GroupTops[] = {2, 65, 105}; // heading, personal data, findings
};

int runCaptionsWindow(int argc, char** argv, qint64 startedAt)
{
    app::StartupWarmUp warmUp;
    QApplication application(argc, argv);
    warmUp.fillFontDatabase();
    warmUp.awaitFontConfiguration();
    QApplication::setFont(app::TervaloApplication::windowFont());
    QMainWindow window;
    window.resize(1000, 735);
    window.setCentralWidget(new CaptionsOnly);
    FirstPaintReport report(
        window, [] { return true; }, startedAt);
    window.show();
    return application.exec();
}

int runProgramWindow(int argc, char** argv, qint64 startedAt, const QString& database)
{
    app::StartupWarmUp warmUp; // as the program itself starts
    app::TervaloApplication application(argc, argv);
    warmUp.fillFontDatabase();
    ui::QtOperatorMessages messages;
    application.setMessages(&messages);
    app::MainWindowOptions options;
    options.database = store::DatabaseLocation::parse(database);
    options.openedDatabase = warmUp.openDatabase(options.database, options.lockWait);
    warmUp.awaitFontConfiguration();
    app::ApplicationWindows windows(messages, std::move(options));
    app::MainWindow& main = windows.mainWindow();
    QObject::connect(&main, &app::MainWindow::startupFailed, [] { _exit(1); });
    // Start-up runs once the loop turns; the record is there when the dataset is open.
    FirstPaintReport report(
        main, [&main] { return main.recordDataset().isActive(); }, startedAt);
    main.show();
    return application.exec();
}

// Without a display of its own, the offscreen platform with a screen of an
// office monitor's size: its default 800 x 600 screen would shrink the entry
// window below its designed 1000 x 735 and add scroll bars.
QString offscreenPlatform(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("screen.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("offscreen");
    file.write(R"({"screens": [{"name": "office", "x": 0, "y": 0, "width": 1280, "height": 1024,
                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    return QStringLiteral("offscreen:configfile=%1").arg(path);
}

// Milliseconds of one start of this program in `mode`; negative on failure.
double measureStart(const QString& mode, const QString& database, const QString& platform)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    child.setProcessEnvironment(env);
    const QString startedAt = QString::number(monotonicNanoseconds());
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), mode, startedAt, database});
    if (!child.waitForFinished(60000) || child.exitCode() != 0) {
        std::fprintf(stderr, "%s start failed: %s\n", qPrintable(mode),
                     child.readAllStandardError().constData());
        return -1;
    }
    return QString::fromLatin1(child.readAllStandardOutput()).trimmed().toDouble();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && qstrcmp(argv[1], "--child") == 0) {
        const qint64 startedAt = QByteArray(argv[3]).toLongLong();
        if (qstrcmp(argv[2], "empty") == 0)
            return runEmptyWindow(argc, argv, startedAt);
        if (qstrcmp(argv[2], "captions") == 0)
            return runCaptionsWindow(argc, argv, startedAt);
        return runProgramWindow(argc, argv, startedAt, QString::fromLocal8Bit(argv[4]));
    }

    QCoreApplication core(argc, argv);
    int runs = 21;
    // Other benchmarks' options (--records=N, Google Benchmark's) mean nothing here.
    for (const QString& arg : QCoreApplication::arguments().mid(1)) {
        if (arg.startsWith(QLatin1String("--runs=")))
            runs = std::max(1, arg.mid(7).toInt());
    }

    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("Tervalo.db"));
    store::createExaminationDatabase(store::DatabaseLocation::parse(database));

    // Alternating starts, so that all meet the same cache and load.
    const QString platform = offscreenPlatform(dir);
    const QString modes[] = {QStringLiteral("empty"), QStringLiteral("captions"), QStringLiteral("program")};
    std::vector<double> times[std::size(modes)];
    for (const QString& mode : modes)
        measureStart(mode, database, platform); // warms the file cache
    for (int i = 0; i < runs; ++i) {
        for (size_t m = 0; m < std::size(modes); ++m) {
            const double t = measureStart(modes[m], database, platform);
            if (t < 0)
                return 1;
            times[m].push_back(t);
        }
    }
    const double e = median(times[0]);
    const double c = median(times[1]);
    const double p = median(times[2]);
    std::fprintf(stderr, "empty_qmainwindow_painted: %s ms (median of %d)\n",
                 qPrintable(bench::significant(e)), runs);
    // What the captions' text alone adds: no start-up of this program can be quicker.
    std::printf("captions_only_painted: %s ms; ratio %s to empty_qmainwindow_painted\n",
                qPrintable(bench::significant(c)), qPrintable(bench::significant(c / e)));
    std::printf("startup_first_blank_record: %s ms; ratio %s to empty_qmainwindow_painted\n",
                qPrintable(bench::significant(p)), qPrintable(bench::significant(p / e)));
    return 0;
}
