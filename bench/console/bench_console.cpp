// Output through the console window: a file of MEGABYTES MB (default 20) of report lines shown by
// `cat` in Tavrel's console and, where installed, in st, alacritty, qterminal and xterm on the same
// display, each timed from its start to its end, in ROUNDS rounds (default 3). Goal: the console
// no slower than the fastest of them, and its event loop never blocked for more than 50 ms
// meanwhile (the longest gap between ticks of a 5 ms timer, and the main thread's own CPU time in
// that gap). Also the CPU time each took, with cat's, and the memory of the full scrollback.
// ONLY, a comma-separated list of names (console,st,...), measures those alone. Run it under an
// X server, e.g.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/console/bench_console [MEGABYTES
//       [ROUNDS [ONLY]]]

#include "app/console/ConsoleWindow.h"
#include "app/console/TerminalView.h"
#include "app/osutils/WinExecExt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <vector>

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

// User and system time of this process, or of its children that have ended.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

struct Terminal
{
    QString name;
    QString program; // empty: Tavrel's console
    QStringList arguments;
    std::vector<double> seconds;
    std::vector<double> cpu;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const bool haveDisplay = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (!haveDisplay && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const long long megabytes = argc > 1 ? std::max(1LL, std::atoll(argv[1])) : 20;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const QStringList only =
        argc > 3 ? QString::fromLocal8Bit(argv[3]).split(QLatin1Char(',')) : QStringList();
    const auto wanted = [&only](const QString& name) {
        return only.isEmpty() || only.contains(name);
    };

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("report.txt"));
    writeReport(file, megabytes * 1000 * 1000);
    std::printf("%lld MB of report lines through `cat` on an 80x24 terminal, display: %s, "
                "%d rounds\n",
                megabytes,
                haveDisplay ? qPrintable(qEnvironmentVariable("DISPLAY")) : "none (offscreen)",
                rounds);

    // The other terminals as they come, each at 80x24 where it can be told so; their settings
    // go to a folder of the benchmark's own.
    std::vector<Terminal> terminals;
    terminals.push_back({QStringLiteral("Tavrel console"), {}, {}, {}, {}});
    const QString cat = QStringLiteral("cat");
    const auto other = [&](const char* program, const char* options) {
        QStringList arguments =
            QString::fromLatin1(options).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        arguments << QStringLiteral("-e") << cat << file;
        return Terminal{
            QString::fromLatin1(program), QString::fromLatin1(program), arguments, {}, {}};
    };
    const std::vector<Terminal> others = {
        other("st", "-g 80x24"),
        other("alacritty", "-o window.dimensions.columns=80 -o window.dimensions.lines=24"),
        other("qterminal", ""),
        other("xterm", "-geometry 80x24"),
    };
    QStringList missing;
    for (const Terminal& terminal : others) {
        if (!wanted(terminal.name))
            continue;
        const QString path = QStandardPaths::findExecutable(terminal.program);
        if (!haveDisplay || path.isEmpty()) {
            missing << terminal.name;
            continue;
        }
        terminals.push_back(terminal);
        terminals.back().program = path;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));

    tavrel::ConsoleWindow& console = tavrel::ConsoleWindow::instance();
    console.show();
    QCoreApplication::processEvents();
    const double memoryBefore = residentMegabytes();

    // The event loop's longest stall while the output streams into the console.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    long long gapsOver50 = 0;
    // On a busy machine a gap may be time the process did not get: the main thread's own CPU
    // time between two ticks is what the event loop itself spent.
    double threadCpuAtTick = 0;
    double longestWork = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 gap = sinceTick.restart();
        longestGap = std::max(longestGap, gap);
        gapsOver50 += gap > 50 ? 1 : 0;
        const double cpu = threadCpuMilliseconds();
        longestWork = std::max(longestWork, cpu - threadCpuAtTick);
        threadCpuAtTick = cpu;
    });

    for (int round = 0; round < rounds; ++round) {
        for (Terminal& terminal : terminals) {
            const double cpuBefore = cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN);
            QElapsedTimer clock;
            if (terminal.program.isEmpty()) {
                if (!wanted(QStringLiteral("console")))
                    continue;
                threadCpuAtTick = threadCpuMilliseconds();
                sinceTick.start();
                ticker.start(5);
                clock.start();
                tavrel::ExecAndWait({cat, {file}});
                terminal.seconds.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
                ticker.stop();
                terminal.cpu.push_back(cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN) -
                                       cpuBefore);
                continue;
            }
            // This process waits without work of its own: its CPU time is the terminal's.
            QProcess child;
            child.setProcessEnvironment(environment);
            child.setStandardOutputFile(QProcess::nullDevice());
            child.setStandardErrorFile(QProcess::nullDevice());
            clock.start();
            child.start(terminal.program, terminal.arguments);
            child.waitForFinished(-1);
            terminal.seconds.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
            terminal.cpu.push_back(cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN) -
                                   cpuBefore);
        }
    }

    std::printf("\n%-16s %8s %8s %8s %12s\n", "terminal", "best s", "median s", "MB/s",
                "CPU s (+cat)");
    const Terminal* fastest = nullptr;
    for (const Terminal& terminal : terminals) {
        if (terminal.seconds.empty())
            continue;
        const double best = *std::min_element(terminal.seconds.begin(), terminal.seconds.end());
        const double middle = median(terminal.seconds);
        std::printf("%-16s %8.2f %8.2f %8.1f %12.2f\n", qPrintable(terminal.name), best, middle,
                    static_cast<double>(megabytes) / middle, median(terminal.cpu));
        if (!terminal.program.isEmpty() && (!fastest || middle < median(fastest->seconds)))
            fastest = &terminal;
    }
    if (!missing.isEmpty())
        std::printf("Not measured (%s): %s\n", haveDisplay ? "not installed" : "no display",
                    qPrintable(missing.join(QStringLiteral(", "))));
    if (fastest && !terminals.front().seconds.empty())
        std::printf("Console / fastest other (%s), medians: %.2f (goal: at most 1)\n",
                    qPrintable(fastest->name),
                    median(terminals.front().seconds) / median(fastest->seconds));
    std::printf("Console's event loop: longest gap between ticks %lld ms, its own CPU time in a "
                "gap at most %.1f ms (goal: at most 50 ms); %lld gaps over 50 ms\n",
                longestGap, longestWork, gapsOver50);
    const tavrel::TerminalView& view = *console.view();
    std::printf("Full scrollback: %d lines of %d columns, cells %.1f MB; "
                "resident memory %.1f MB -> %.1f MB\n",
                view.scrollbackSize(), view.columns(),
                static_cast<double>(view.scrollbackBytes()) / 1e6, memoryBefore,
                residentMegabytes());
    return 0;
}
