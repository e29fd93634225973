// The shelf on generated trees of scripts (ScriptCollection.h): the time to the first rows and
// to the whole list after the folder is chosen, against `grep -rc '&[0-9]'` over the same tree
// in the same run (wall time, page cache warm, best of the runs; and processor time, which a
// busy machine changes less), with the share of the script reader alone (one thread and its reader,
// processor time); the longest the event loop waits meanwhile; the time one keystroke in the filter
// takes over 10,000 rows, painting included; and the heap the rows take.
//
//   bench_shelf [SCRIPTS...]     (default: 1590 10000; offscreen unless a display is set)

#include "ScriptCollection.h"
#include "app/base/Application.h"
#include "app/shelf/ShelfModel.h"
#include "app/shelf/ShelfScanner.h"
#include "app/shelf/ShelfWindow.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRuns = 3;

// Heap in use, not the resident size: freed memory that the process keeps does not count.
double heapMiB()
{
    return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

double cpuMs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The reader alone, as the scanner calls it: on one thread, so with the one ScriptReader that
// thread keeps, the size and time taken from the reader's own open (no stat of its own), the
// listing itself not counted.
double readerCpuMs(const QString& root)
{
    std::vector<QString> listed;
    QDirIterator it(root, {QStringLiteral("*.sql"), QStringLiteral("*.cmd")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        listed.push_back(it.next());
    const double before = cpuMs(RUSAGE_SELF);
    int parameters = 0;
    for (const QString& path : listed)
        parameters += tavrel::readShelfScript(path, QString()).paramCount;
    return parameters >= 0 ? cpuMs(RUSAGE_SELF) - before : 0;
}

double grepMs(const QString& root, double* cpu)
{
    double best = 1e12;
    *cpu = 1e12;
    for (int run = 0; run < kRuns; ++run) {
        const double childrenBefore = cpuMs(RUSAGE_CHILDREN);
        QProcess grep;
        // Counting, not -q: grep reads every file to its end, as the shelf does.
        grep.setStandardOutputFile(QDir(root).filePath(QStringLiteral("../grep.out")));
        QElapsedTimer clock;
        clock.start();
        grep.start(QStringLiteral("grep"), {QStringLiteral("-rc"), QStringLiteral("&[0-9]"), root});
        grep.waitForFinished(-1);
        best = std::min(best, static_cast<double>(clock.nsecsElapsed()) / 1e6);
        *cpu = std::min(*cpu, cpuMs(RUSAGE_CHILDREN) - childrenBefore);
    }
    return best;
}

struct ScanFigures
{
    double firstRowsMs = 0;
    double allMs = 0;
    double longestWaitMs = 0;
    double cpuMs = 0;
    int scripts = 0;
};

// The folder chosen in the window, as the folder box's Enter or the chooser do.
ScanFigures timeScan(tavrel::ShelfWindow& shelf, const QString& root)
{
    ScanFigures figures;
    QElapsedTimer clock;
    bool first = true;
    const QMetaObject::Connection rows =
        QObject::connect(shelf.scanner(), &tavrel::ShelfScanner::scriptsFound, &shelf, [&] {
            if (!first)
                return;
            first = false;
            // Shown: the rows are in the model (the window's own handler ran first) and painted.
            shelf.view()->viewport()->repaint();
            figures.firstRowsMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        });
    // The event loop's longest wait: a timer due every millisecond, and the longest gap
    // between two of its ticks.
    QElapsedTimer tick;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        figures.longestWaitMs =
            std::max(figures.longestWaitMs, static_cast<double>(tick.nsecsElapsed()) / 1e6);
        tick.restart();
    });

    const double cpuBefore = cpuMs(RUSAGE_SELF);
    clock.start();
    tick.start();
    probe.start(1);
    shelf.setFolder(root);
    if (!QTest::qWaitFor([&] { return shelf.scanDone(); }, 600000))
        std::fprintf(stderr, "the listing did not end\n");
    figures.allMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    figures.cpuMs = cpuMs(RUSAGE_SELF) - cpuBefore;
    // What the end of the listing leaves for the event loop (the sort, the view's layout) counts
    // for the longest wait too.
    shelf.view()->viewport()->repaint();
    QTest::qWait(100);
    probe.stop();
    QObject::disconnect(rows);
    figures.scripts = shelf.model()->scriptCount(tavrel::ShelfModel::AllGroup);
    return figures;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The shelf keeps its folder in the settings: a throw-away place, not the user's.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    tavrel::Application application(argc, argv);

    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {1590, 10000};

    std::printf("%7s %6s %11s %11s %10s %6s | %10s %10s %6s %10s | %12s %9s\n", "scripts", "MB",
                "first rows", "all rows", "grep -rc", "ratio", "cpu shelf", "cpu grep", "ratio",
                "cpu reader", "longest wait", "MiB/1000");
    double filterSize = 0;
    std::vector<double> keystrokes;
    std::vector<double> widening;
    for (const int size : sizes) {
        QTemporaryDir base;
        const QString root = base.filePath(QStringLiteral("scripts"));
        // About 6.3 kB a script, as public collections hold them (1,590 scripts in 10 MB).
        const int written = tavrel::collection::writeCollection(root, size, 6300);
        qint64 bytes = 0;
        QProcess du;
        du.start(QStringLiteral("du"), {QStringLiteral("-sb"), root});
        du.waitForFinished(-1);
        bytes = du.readAll().split('\t').value(0).toLongLong();

        double grepCpu = 0;
        grepMs(root, &grepCpu); // warms the page cache for both
        const double grep = grepMs(root, &grepCpu);
        const double readerCpu = readerCpuMs(root);

        ScanFigures best;
        double heap = 0;
        for (int run = 0; run < kRuns; ++run) {
            // A window of its own each run: the memory is that of one listing.
            auto shelf = std::make_unique<tavrel::ShelfWindow>();
            shelf->resize(1100, 640);
            shelf->show();
            if (!QTest::qWaitForWindowExposed(shelf.get()))
                std::fprintf(stderr, "the window was not shown\n");
            QCoreApplication::processEvents();
            const double before = heapMiB();
            const ScanFigures figures = timeScan(*shelf, root);
            heap = heapMiB() - before;
            if (run == 0 || figures.allMs < best.allMs)
                best.allMs = figures.allMs;
            if (run == 0 || figures.firstRowsMs < best.firstRowsMs)
                best.firstRowsMs = figures.firstRowsMs;
            if (run == 0 || figures.cpuMs < best.cpuMs)
                best.cpuMs = figures.cpuMs;
            // The longest wait of any run: the event loop must never wait that long.
            best.longestWaitMs = std::max(best.longestWaitMs, figures.longestWaitMs);
            best.scripts = figures.scripts;
            if (size == sizes.back() && run == kRuns - 1) {
                // One keystroke at a time, as typed, then taken back one at a time.
                const QString typed = QStringLiteral("tablespace usage");
                filterSize = figures.scripts;
                for (qsizetype length = 1; length <= typed.size(); ++length) {
                    QElapsedTimer clock;
                    clock.start();
                    shelf->filterBox()->setText(typed.left(length));
                    shelf->view()->viewport()->repaint();
                    keystrokes.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
                }
                for (qsizetype length = typed.size() - 1; length >= 0; --length) {
                    QElapsedTimer clock;
                    clock.start();
                    shelf->filterBox()->setText(typed.left(length));
                    shelf->view()->viewport()->repaint();
                    widening.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
                }
            }
        }
        std::printf(
            "%7d %6.1f %8.1f ms %8.1f ms %7.1f ms %6.2f | %7.0f ms %7.0f ms %6.2f %7.0f ms | "
            "%9.1f ms %9.2f\n",
            written, static_cast<double>(bytes) / 1e6, best.firstRowsMs, best.allMs, grep,
            best.allMs / grep, best.cpuMs, grepCpu, best.cpuMs / grepCpu, readerCpu,
            best.longestWaitMs, heap * 1000.0 / std::max(1, best.scripts));
    }
    if (!keystrokes.empty()) {
        std::printf(
            "\nfilter over %.0f rows, one keystroke (setting the text, filtering, painting):\n",
            filterSize);
        std::printf(
            "  narrowing \"tablespace usage\" key by key: median %.2f ms, longest %.2f ms\n",
            median(keystrokes), *std::max_element(keystrokes.begin(), keystrokes.end()));
        std::printf(
            "  widening it again key by key:              median %.2f ms, longest %.2f ms\n",
            median(widening), *std::max_element(widening.begin(), widening.end()));
        std::printf("  each key (ms):");
        for (const double ms : keystrokes)
            std::printf(" %.1f", ms);
        std::printf(" |");
        for (const double ms : widening)
            std::printf(" %.1f", ms);
        std::printf("\n");
    }
    return 0;
}
