// Output through the console window: a file of MEGABYTES MB (default 20) of each kind of text
// (plain report lines, the same in ANSI colours, UTF-8 Cyrillic and Greek, UTF-8 CJK) shown by
// `cat` in Tavrel's console and, where installed, in st, alacritty, qterminal and xterm on the same
// display, each timed from its start to its end, in ROUNDS rounds (default 3). Each figure is
// printed beside st's. Goal: the console no slower than st on each kind, its event loop never
// blocked for more than 50 ms meanwhile (the longest gap between ticks of a 5 ms timer, and the
// main thread's own CPU time in that gap), and a key pressed during the output handled within
// 3 ms (median), none later than 16 ms. Also the CPU time each took, with cat's, and the memory of
// the full scrollback. ONLY, a comma-separated list of names (console,st,...), measures those
// alone; KINDS (plain,colour,utf8,cjk) the kinds of text. Run it under an X server, e.g.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/console/bench_console [MEGABYTES
//       [ROUNDS [ONLY [KINDS]]]]

#include "app/console/ConsoleWindow.h"
#include "app/console/TerminalScreen.h"
#include "app/console/TerminalView.h"
#include "app/osutils/WinExecExt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The kinds of output measured, each about 100 characters a line: plain report lines; the same
// with ANSI colours, as a coloured listing gives them (an SGR sequence before and after each
// column of note); UTF-8 Cyrillic and Greek text (two bytes a character, one column each); CJK
// (three bytes a character, two columns each).
enum class Kind { Plain, Colour, Utf8, Cjk };

struct KindName
{
    Kind kind;
    const char* name;
    const char* caption;
};
constexpr KindName kKinds[] = {
    {Kind::Plain, "plain", "report lines"},
    {Kind::Colour, "colour", "report lines in ANSI colours"},
    {Kind::Utf8, "utf8", "UTF-8 Cyrillic and Greek"},
    {Kind::Cjk, "cjk", "UTF-8 CJK"},
};

void writeInput(const QString& path, long long bytes, Kind kind)
{
    std::ofstream out(QFile::encodeName(path).toStdString(), std::ios::binary);
    long long written = 0;
    char line[400];
    // Words cut from a pangram-like text, so that lines vary.
    static const char* const kCyrillic[] = {"Съешь",       "же",    "ещё", "этих",  "мягких",
                                            "французских", "булок", "да",  "выпей", "чаю"};
    static const char* const kGreek[] = {"Ξεσκεπάζω", "την",     "ψυχοφθόρα", "βδελυγμία", "Γαζίες",
                                         "και",       "μυρτιές", "δεν",       "θα",        "βρω"};
    static const char* const kCjk[] = {"数据库", "表空间", "用户", "索引", "视图",
                                       "会话",   "報告書", "検索", "東京", "한국어"};
    static const char* const kColours[] = {"\x1b[32m", "\x1b[1;33m", "\x1b[31m", "\x1b[36m"};
    for (long long i = 1; written < bytes; ++i) {
        int n = 0;
        switch (kind) {
        case Kind::Plain:
            n = std::snprintf(line, sizeof line,
                              "%10lld  SCOTT     EMP_%06lld        TABLE       VALID     "
                              "2026-12-16 07:%02lld:%02lld  %8lld bytes\n",
                              i, i % 1000000, (i / 60) % 60, i % 60, (i * 7919) % 99999999);
            break;
        case Kind::Colour:
            n = std::snprintf(line, sizeof line,
                              "\x1b[1m%10lld\x1b[0m  SCOTT     \x1b[34mEMP_%06lld\x1b[0m        "
                              "TABLE       %sVALID\x1b[0m     2026-12-16 07:%02lld:%02lld  "
                              "\x1b[35m%8lld\x1b[0m bytes\n",
                              i, i % 1000000, kColours[i % 4], (i / 60) % 60, i % 60,
                              (i * 7919) % 99999999);
            break;
        case Kind::Utf8:
        case Kind::Cjk: {
            // About 100 columns of words, with a line number in front.
            n = std::snprintf(line, sizeof line, "%8lld ", i);
            int columns = n;
            for (long long w = i; columns < 96; w = w * 31 + 7) {
                const char* word = kind == Kind::Cjk ? kCjk[w % 10]
                                   : (i & 1)         ? kGreek[w % 10]
                                                     : kCyrillic[w % 10];
                const int size = static_cast<int>(std::strlen(word));
                std::memcpy(line + n, word, static_cast<std::size_t>(size));
                n += size;
                line[n++] = ' ';
                columns += (kind == Kind::Cjk ? size / 3 * 2 : size / 2) + 1;
            }
            line[n - 1] = '\n';
            break;
        }
        }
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

// The console's screen alone (filter, libvterm and the cells, no terminal and no painting), fed
// the file in the pieces a terminal's reads give: the thread's CPU time, the least of 5 passes,
// which a busy machine inflates least.
void printScreenAlone(const QString& path, const char* caption)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    constexpr qsizetype kPiece = 4095;
    double least = 0;
    for (int pass = 0; pass < 5; ++pass) {
        tavrel::TerminalScreen screen(24, 80, Qt::white, Qt::black);
        const double before = threadCpuMilliseconds();
        for (qsizetype at = 0; at < bytes.size(); at += kPiece)
            screen.feed(bytes.constData() + at,
                        static_cast<std::size_t>(std::min(kPiece, bytes.size() - at)));
        const double spent = threadCpuMilliseconds() - before;
        least = pass == 0 ? spent : std::min(least, spent);
    }
    std::printf("\n%s: the screen alone, fed in pieces of %lld bytes: %.0f ms of CPU time "
                "(least of 5)\n",
                caption, static_cast<long long>(kPiece), least);
}

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one.empty() ? std::string("?") : one;
}

// Keys pressed while the output streams: each press is posted as input is, and timed until the
// console's view gets it. Shift alone sends the program nothing.
class KeyLatency : public QObject
{
public:
    explicit KeyLatency(QWidget* view) : m_view(view) { view->installEventFilter(this); }
    void press()
    {
        if (m_pending)
            return;
        m_pending = true;
        m_clock.start();
        QCoreApplication::postEvent(
            m_view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier));
    }
    // A key still on its way when the output ends is not counted.
    void stop() { m_dropPending = m_pending; }
    void print() const
    {
        std::vector<double> sorted = m_latencies;
        if (sorted.empty())
            return;
        std::sort(sorted.begin(), sorted.end());
        std::printf("A key's latency during the output, %zu keys: median %.2f ms, 95th "
                    "percentile %.2f ms, longest %.2f ms (goal: median at most 3 ms, none over "
                    "16 ms)\n",
                    sorted.size(), sorted[sorted.size() / 2], sorted[sorted.size() * 95 / 100],
                    sorted.back());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_view && event->type() == QEvent::KeyPress && m_pending) {
            m_pending = false;
            if (std::exchange(m_dropPending, false))
                return true;
            m_latencies.push_back(static_cast<double>(m_clock.nsecsElapsed()) / 1e6);
            return true;
        }
        return false;
    }

private:
    QWidget* m_view;
    QElapsedTimer m_clock;
    bool m_pending = false;
    bool m_dropPending = false;
    std::vector<double> m_latencies;
};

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
    const QStringList kinds =
        argc > 4 ? QString::fromLocal8Bit(argv[4]).split(QLatin1Char(',')) : QStringList();
    const auto wanted = [&only](const QString& name) {
        return only.isEmpty() || only.contains(name);
    };

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("input.txt"));
    std::printf("%lld MB through `cat` on an 80x24 terminal, display: %s, %d rounds, "
                "load average %s\n",
                megabytes,
                haveDisplay ? qPrintable(qEnvironmentVariable("DISPLAY")) : "none (offscreen)",
                rounds, loadAverage().c_str());

    // The other terminals as they come, each at 80x24 where it can be told so; their settings
    // go to a folder of the benchmark's own.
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
    std::vector<Terminal> present;
    present.push_back({QStringLiteral("Tavrel console"), {}, {}, {}, {}});
    QStringList missing;
    for (const Terminal& terminal : others) {
        if (!wanted(terminal.name))
            continue;
        const QString path = QStandardPaths::findExecutable(terminal.program);
        if (!haveDisplay || path.isEmpty()) {
            missing << terminal.name;
            continue;
        }
        present.push_back(terminal);
        present.back().program = path;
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
    // A key pressed every 20 ms meanwhile, as input comes: the time from its press to its
    // handling in the console's view.
    KeyLatency keys(console.view());
    QTimer keyPresser;
    keyPresser.setTimerType(Qt::PreciseTimer);
    QObject::connect(&keyPresser, &QTimer::timeout, [&] { keys.press(); });

    for (const KindName& kind : kKinds) {
        if (!kinds.isEmpty() && !kinds.contains(QString::fromLatin1(kind.name)))
            continue;
        writeInput(file, megabytes * 1000 * 1000, kind.kind);
        if (wanted(QStringLiteral("screen")))
            printScreenAlone(file, kind.caption);
        std::vector<Terminal> terminals = present;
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
                    keyPresser.start(20);
                    clock.start();
                    tavrel::ExecAndWait({cat, {file}});
                    terminal.seconds.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
                    ticker.stop();
                    keyPresser.stop();
                    keys.stop();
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

        std::printf("\n%s\n%-16s %8s %8s %8s %12s %10s\n", kind.caption, "terminal", "best s",
                    "median s", "MB/s", "CPU s (+cat)", "/ st");
        const Terminal* st = nullptr;
        for (const Terminal& terminal : terminals)
            st = terminal.name == QLatin1String("st") && !terminal.seconds.empty() ? &terminal : st;
        for (const Terminal& terminal : terminals) {
            if (terminal.seconds.empty())
                continue;
            const double best = *std::min_element(terminal.seconds.begin(), terminal.seconds.end());
            const double middle = median(terminal.seconds);
            std::printf("%-16s %8.2f %8.2f %8.1f %12.2f", qPrintable(terminal.name), best, middle,
                        static_cast<double>(megabytes) / middle, median(terminal.cpu));
            if (st)
                std::printf(" %9.2fx", middle / median(st->seconds));
            std::printf("\n");
        }
        if (st && !terminals.front().seconds.empty())
            std::printf("Console / st, medians: %.2f (goal: at most 1)\n",
                        median(terminals.front().seconds) / median(st->seconds));
    }
    if (!missing.isEmpty())
        std::printf("Not measured (%s): %s\n", haveDisplay ? "not installed" : "no display",
                    qPrintable(missing.join(QStringLiteral(", "))));
    std::printf("\nConsole's event loop: longest gap between ticks %lld ms, its own CPU time in a "
                "gap at most %.1f ms (goal: at most 50 ms); %lld gaps over 50 ms\n",
                longestGap, longestWork, gapsOver50);
    keys.print();
    const tavrel::TerminalView& view = *console.view();
    std::printf("Full scrollback: %d lines of %d columns, cells %.1f MB; "
                "resident memory %.1f MB -> %.1f MB\n",
                view.scrollbackSize(), view.columns(),
                static_cast<double>(view.scrollbackBytes()) / 1e6, memoryBefore,
                residentMegabytes());
    return 0;
}
