// Output through the console window: a file of MEGABYTES MB (default 100) shown by `cat` in
// Tavrel's console, timed from the start to the child's end, against `xterm -e cat` of the same
// file on the same display. Goal: no slower than xterm, and the event loop never blocked for
// more than 50 ms meanwhile (the longest gap between ticks of a 5 ms timer). Also the memory of
// the full scrollback. Run it under an X server, e.g.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/console/bench_console [MEGABYTES]

#include "app/console/ConsoleWindow.h"
#include "app/console/TerminalView.h"
#include "app/osutils/WinExecExt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <time.h>
#include <unistd.h>

namespace {

// Lines as a report gives them: varied, about 100 characters each.
void writeReport(const QString& path, long long bytes)
{
    std::ofstream out(QFile::encodeName(path).toStdString(), std::ios::binary);
    long long written = 0;
    char line[160];
    for (long long i = 1; written < bytes; ++i) {
        const int n = std::snprintf(line, sizeof line,
                                    "%10lld  SCOTT     EMP_%06lld        TABLE       VALID     "
                                    "2026-12-16 07:%02lld:%02lld  %8lld bytes\n",
                                    i, i % 1000000, (i / 60) % 60, i % 60, (i * 7919) % 99999999);
        out.write(line, n);
        written += n;
    }
}

double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    const bool haveDisplay = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (!haveDisplay && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const long long megabytes = argc > 1 ? std::atoll(argv[1]) : 100;

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("report.txt"));
    writeReport(file, megabytes * 1000 * 1000);
    std::printf("%lld MB of report lines through `cat`, display: %s\n", megabytes,
                haveDisplay ? qPrintable(qEnvironmentVariable("DISPLAY")) : "none (offscreen)");

    tavrel::ConsoleWindow& console = tavrel::ConsoleWindow::instance();
    console.show();
    QCoreApplication::processEvents();
    const double memoryBefore = residentMegabytes();

    // The event loop's longest stall while the output streams in.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    long long gapsOver50 = 0;
    // On a busy machine a gap may be time the process did not get: the main thread's own CPU
    // time between two ticks is what the event loop itself spent.
    double threadCpuAtTick = threadCpuMilliseconds();
    double longestWork = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 gap = sinceTick.restart();
        longestGap = std::max(longestGap, gap);
        gapsOver50 += gap > 50 ? 1 : 0;
        const double cpu = threadCpuMilliseconds();
        longestWork = std::max(longestWork, cpu - threadCpuAtTick);
        threadCpuAtTick = cpu;
    });
    sinceTick.start();
    ticker.start(5);

    QElapsedTimer clock;
    clock.start();
    tavrel::ExecAndWait({QStringLiteral("cat"), {file}});
    const double consoleSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    ticker.stop();
    const tavrel::TerminalView& view = *console.view();
    std::printf("Tavrel console  %7.2f s  %7.1f MB/s  longest event-loop gap %lld ms "
                "(goal: at most 50 ms), %lld gaps over 50 ms\n",
                consoleSeconds, static_cast<double>(megabytes) / consoleSeconds, longestGap,
                gapsOver50);
    std::printf("Longest CPU time of the event loop between two ticks: %.1f ms; CPU time of this "
                "process: %.2f s\n",
                longestWork, static_cast<double>(std::clock()) / CLOCKS_PER_SEC);
    std::printf("Full scrollback: %d lines of %d columns, cells %.1f MB; "
                "resident memory %.1f MB -> %.1f MB\n",
                view.scrollbackSize(), view.columns(),
                static_cast<double>(view.scrollbackBytes()) / 1e6, memoryBefore,
                residentMegabytes());

    const QString xterm = QStandardPaths::findExecutable(QStringLiteral("xterm"));
    if (!haveDisplay || xterm.isEmpty()) {
        std::printf("xterm: not measured (%s)\n", haveDisplay ? "not installed" : "no display");
        return 0;
    }
    QProcess child;
    clock.restart();
    child.start(xterm, {QStringLiteral("-e"), QStringLiteral("cat"), file});
    child.waitForFinished(-1);
    const double xtermSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    std::printf("xterm -e cat    %7.2f s  %7.1f MB/s\n", xtermSeconds,
                static_cast<double>(megabytes) / xtermSeconds);
    std::printf("Console / xterm: %.2f (goal: at most 1)\n", consoleSeconds / xtermSeconds);
    return 0;
}
