// The shelf on generated trees of scripts (ScriptCollection.h), or on folders given: the time
// to the first rows and to the whole list after the folder is chosen and after F5, against
// `grep -rc '&[0-9]'` over the same tree in the same run (wall time, page cache warm, best of the
// runs; and processor time, which a busy machine changes less), with the share of the script
// reader alone (one thread and its reader, processor time); a whole process that shows the shelf
// and ends when every row is in, against a grep process, in alternating pairs (the median of
// the ratios); the longest the event loop waits meanwhile (a timer due every millisecond notes
// the gaps); on the largest tree the time one keystroke in the filter takes, painting included,
// and the deletion of 20,000 of its scripts while they are shown; and the heap the rows take.
//
//   bench_shelf [SCRIPTS|FOLDER ...]   (default: 1590 10000 100000; offscreen unless a display
//                                       is set)
//   bench_shelf --list-once FOLDER     (the process timed: shows the shelf, ends when listed)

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
constexpr int kProcessPairs = 5;
// The scripts deleted at once from the largest tree, in a folder of their own.
constexpr int kDeleted = 20000;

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

double wallMs(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    process.waitForFinished(-1);
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

struct Pairs
{
    double shelfMs = 0;
    double grepMs = 0;
    double ratio = 0; // the median of the pairs' ratios
};

double median(std::vector<double> values);

// A process of this program that shows the shelf on root and ends when every row is in, and a
// grep process over the same tree, one after the other: a drift of the machine's speed touches
// both of a pair alike.
Pairs processPairs(const QString& root)
{
    std::vector<double> shelf, grep, ratios;
    const QString self = QCoreApplication::applicationFilePath();
    for (int pair = 0; pair < kProcessPairs; ++pair) {
        shelf.push_back(wallMs(self, {QStringLiteral("--list-once"), root}));
        grep.push_back(wallMs(QStringLiteral("grep"),
                              {QStringLiteral("-rc"), QStringLiteral("&[0-9]"), root}));
        ratios.push_back(shelf.back() / grep.back());
    }
    return {median(shelf), median(grep), median(ratios)};
}

// The process that processPairs times.
int listOnce(const QString& root)
{
    tavrel::ShelfWindow shelf;
    shelf.resize(1100, 640);
    shelf.show();
    QObject::connect(&shelf, &tavrel::ShelfWindow::scanEnded, &shelf, [&] {
        shelf.view()->viewport()->repaint();
        QCoreApplication::quit();
    });
    shelf.setFolder(root);
    return QCoreApplication::exec();
}

// The event loop's longest wait: a timer due every millisecond, and the longest gap between two
// of its ticks.
class LoopProbe
{
public:
    LoopProbe()
    {
        m_probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_probe, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, static_cast<double>(m_tick.nsecsElapsed()) / 1e6);
            m_tick.restart();
        });
        m_tick.start();
        m_probe.start(1);
    }
    double longestMs() const { return m_longest; }

private:
    QTimer m_probe;
    QElapsedTimer m_tick;
    double m_longest = 0;
};

struct ScanFigures
{
    double firstRowsMs = 0;
    double allMs = 0;
    double longestWaitMs = 0;
    double cpuMs = 0;
    int scripts = 0;
};

// The folder chosen in the window, as the folder box's Enter or the chooser do; with again,
// F5 on the window that shows it.
ScanFigures timeScan(tavrel::ShelfWindow& shelf, const QString& root, bool again)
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
    const double cpuBefore = cpuMs(RUSAGE_SELF);
    clock.start();
    LoopProbe probe;
    // F5 reads the folder shown again, as here.
    shelf.setFolder(again ? shelf.folder() : root);
    if (!QTest::qWaitFor([&] { return shelf.scanDone(); }, 600000))
        std::fprintf(stderr, "the listing did not end\n");
    figures.allMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    figures.cpuMs = cpuMs(RUSAGE_SELF) - cpuBefore;
    // What the end of the listing leaves for the event loop (the sort, the view's layout) counts
    // for the longest wait too.
    shelf.view()->viewport()->repaint();
    QTest::qWait(100);
    figures.longestWaitMs = probe.longestMs();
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
    if (argc == 3 && QByteArray(argv[1]) == "--list-once")
        return listOnce(QString::fromLocal8Bit(argv[2]));

    QStringList inputs;
    for (int i = 1; i < argc; ++i)
        inputs << QString::fromLocal8Bit(argv[i]);
    if (inputs.isEmpty())
        inputs = {QStringLiteral("1590"), QStringLiteral("10000"), QStringLiteral("100000")};

    std::printf("Each figure beside its reference; goals: a whole process <= 1.5x grep, F5 <= 1.2x "
                "grep, no wait over 50 ms, a filter key <= 50 ms.\n\n");
    std::printf("%7s %6s %10s %10s %10s %9s %6s %6s | %9s %9s %6s | %8s %8s %6s %9s | %8s %8s\n",
                "scripts", "MB", "first row", "chosen", "F5", "grep -rc", "chosen", "F5", "process",
                "grep", "ratio", "cpu", "cpu grep", "ratio", "cpu read", "wait", "MiB/1000");
    double filterSize = 0;
    std::vector<double> keystrokes;
    std::vector<double> widening;
    double deletionMs = 0, deletionWaitMs = 0;
    int deletedRows = 0;
    for (qsizetype input = 0; input < inputs.size(); ++input) {
        const bool largest = input == inputs.size() - 1;
        QTemporaryDir base;
        bool isCount = false;
        const int size = inputs[input].toInt(&isCount);
        QString root = inputs[input];
        QString doomed;
        int written = 0;
        if (isCount) {
            root = base.filePath(QStringLiteral("scripts"));
            // About 6.3 kB a script, as public collections hold them (1,590 scripts in 10 MB).
            // The largest tree keeps 20,000 of them in a folder of their own, to be deleted.
            if (largest && size >= 2 * kDeleted) {
                doomed = root + QStringLiteral("/doomed");
                written = tavrel::collection::writeCollection(root + QStringLiteral("/kept"),
                                                              size - kDeleted, 6300) +
                          tavrel::collection::writeCollection(doomed, kDeleted, 6300);
            } else {
                written = tavrel::collection::writeCollection(root, size, 6300);
            }
        }
        qint64 bytes = 0;
        QProcess du;
        du.start(QStringLiteral("du"), {QStringLiteral("-sb"), root});
        du.waitForFinished(-1);
        bytes = du.readAll().split('\t').value(0).toLongLong();

        double grepCpu = 0;
        grepMs(root, &grepCpu); // warms the page cache for both
        const double grep = grepMs(root, &grepCpu);
        const double readerCpu = readerCpuMs(root);

        ScanFigures chosen, again;
        double heap = 0;
        // A window of its own: the memory is that of one listing.
        auto shelf = std::make_unique<tavrel::ShelfWindow>();
        shelf->resize(1100, 640);
        shelf->show();
        if (!QTest::qWaitForWindowExposed(shelf.get()))
            std::fprintf(stderr, "the window was not shown\n");
        QCoreApplication::processEvents();
        for (int run = 0; run < kRuns; ++run) {
            const double before = heapMiB();
            const ScanFigures figures = timeScan(*shelf, root, run > 0);
            if (run == 0) {
                heap = heapMiB() - before;
                chosen = figures;
                continue;
            }
            if (run == 1 || figures.allMs < again.allMs)
                again.allMs = figures.allMs;
            if (run == 1 || figures.cpuMs < again.cpuMs)
                again.cpuMs = figures.cpuMs;
            // The longest wait of any run: the event loop must never wait that long.
            again.longestWaitMs = std::max(again.longestWaitMs, figures.longestWaitMs);
            again.scripts = figures.scripts;
        }
        const double longestWait = std::max(chosen.longestWaitMs, again.longestWaitMs);
        if (largest) {
            // One keystroke at a time, as typed, then taken back one at a time.
            const QString typed = QStringLiteral("tablespace usage");
            filterSize = again.scripts;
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
        shelf.reset();
        const Pairs pairs = processPairs(root);
        std::printf("%7d %6.1f %7.1f ms %7.0f ms %7.0f ms %6.0f ms %6.2f %6.2f | %6.0f ms %6.0f ms "
                    "%6.2f | %5.0f ms %5.0f ms %6.2f %6.0f ms | %5.1f ms %8.2f\n",
                    isCount ? written : chosen.scripts, static_cast<double>(bytes) / 1e6,
                    chosen.firstRowsMs, chosen.allMs, again.allMs, grep, chosen.allMs / grep,
                    again.allMs / grep, pairs.shelfMs, pairs.grepMs, pairs.ratio, again.cpuMs,
                    grepCpu, again.cpuMs / grepCpu, readerCpu, longestWait,
                    heap * 1000.0 / std::max(1, chosen.scripts));
        std::fflush(stdout);
        if (largest && !doomed.isEmpty()) {
            // Deleted by another program while shown: the rows go as the watch reports them.
            shelf = std::make_unique<tavrel::ShelfWindow>();
            shelf->resize(1100, 640);
            shelf->show();
            timeScan(*shelf, root, false);
            const int before = shelf->model()->scriptCount(tavrel::ShelfModel::AllGroup);
            LoopProbe probe;
            QElapsedTimer clock;
            clock.start();
            QProcess remove;
            remove.start(QStringLiteral("rm"), {QStringLiteral("-rf"), doomed});
            const bool removed = QTest::qWaitFor(
                [&] {
                    return remove.state() == QProcess::NotRunning &&
                           shelf->model()->scriptCount(tavrel::ShelfModel::AllGroup) <=
                               before - kDeleted;
                },
                600000);
            if (!removed)
                std::fprintf(stderr, "the deleted rows did not go\n");
            deletionMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            deletionWaitMs = probe.longestMs();
            deletedRows = before - shelf->model()->scriptCount(tavrel::ShelfModel::AllGroup);
            shelf.reset();
        }
    }
    if (!keystrokes.empty()) {
        std::printf(
            "\nfilter over %.0f rows, one keystroke (setting the text, filtering, painting), "
            "goal <= 50 ms:\n",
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
    if (deletedRows > 0)
        std::printf("\n%d shown scripts deleted by rm -rf: their rows gone after %.0f ms, the "
                    "longest wait of the event loop meanwhile %.1f ms (goal <= 50 ms)\n",
                    deletedRows, deletionMs, deletionWaitMs);
    return 0;
}
