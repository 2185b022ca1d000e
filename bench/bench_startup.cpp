// Time from starting the program to the first blank record on screen, against
// starting a bare Qt program that shows an empty QMainWindow, measured in the
// same run. Each start is a fresh process: the parent passes its clock reading
// and the child reports how long it took until its window was painted.
//
//   bench_startup [--runs=N]   (15 starts of each by default)

#include "BenchSupport.h"

#include "app/ApplicationWindows.h"
#include "app/StartupWarmUp.h"
#include "app/TervaloApplication.h"
#include "app/messages/QtOperatorMessages.h"
#include "store/DatabaseSetup.h"

#include <QApplication>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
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

int runEmptyWindow(int argc, char** argv, qint64 startedAt)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.resize(1000, 735);
    window.show();
    QTimer::singleShot(0, &window, [&] {
        window.repaint();
        reportAndExit(startedAt);
    });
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
    main.show();
    // Start-up runs once the loop turns; the record is there when the dataset is open.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!main.recordDataset().isActive())
            return;
        main.repaint();
        reportAndExit(startedAt);
    });
    poll.start(0);
    return application.exec();
}

// Milliseconds of one start of this program in `mode`; negative on failure.
double measureStart(const QString& mode, const QString& database)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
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
        return runProgramWindow(argc, argv, startedAt, QString::fromLocal8Bit(argv[4]));
    }

    QCoreApplication core(argc, argv);
    int runs = 15;
    // Other benchmarks' options (--records=N, Google Benchmark's) mean nothing here.
    for (const QString& arg : QCoreApplication::arguments().mid(1)) {
        if (arg.startsWith(QLatin1String("--runs=")))
            runs = std::max(1, arg.mid(7).toInt());
    }

    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("Tervalo.db"));
    store::createExaminationDatabase(store::DatabaseLocation::parse(database));

    // Alternating starts, so that both meet the same cache and load.
    std::vector<double> empty, program;
    measureStart(QStringLiteral("empty"), database); // warms the file cache
    measureStart(QStringLiteral("program"), database);
    for (int i = 0; i < runs; ++i) {
        const double e = measureStart(QStringLiteral("empty"), database);
        const double p = measureStart(QStringLiteral("program"), database);
        if (e < 0 || p < 0)
            return 1;
        empty.push_back(e);
        program.push_back(p);
    }
    const double e = median(empty);
    const double p = median(program);
    std::fprintf(stderr, "empty_qmainwindow_shown: %s ms (median of %d)\n", qPrintable(bench::significant(e)),
                 runs);
    std::printf("startup_first_blank_record: %s ms; ratio %s to empty_qmainwindow_shown\n",
                qPrintable(bench::significant(p)), qPrintable(bench::significant(p / e)));
    return 0;
}
