// The text window on spool-like files of 1 MB to 1 GB, each shown in a fresh process: time to
// the first screen, time until the whole file is read (indexed, and ready for editing when it
// is small enough), memory while shown and after closing, the longest event-loop stall, and,
// for files that open for editing, the slowest keystroke and the time of a save. Beside them,
// in the same run, less on the same file in a tmux terminal: +G (to the last screen) and -N +G
// (with line numbers, which makes less count every line).
//
//   bench_textwindow [SIZES_MB] [--edit-limit MB]   (default 1,10,100,1024)
//
// Files are generated in a temporary folder and removed afterwards. Offscreen unless a display
// is set. The files are in the page cache when they are shown (just written).

#include "app/textwindow/LargeTextView.h"
#include "app/textwindow/TextWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace tavrel;

namespace {

// Resident and peak resident memory of this process in MB.
double statusMb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(std::strlen(field)))
                       .trimmed()
                       .split(' ')
                       .first()
                       .toDouble() /
                   1024.0;
    }
    return -1;
}

// The longest time the event loop did not come round, from a timer that should fire every 5 ms.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_timer.setInterval(5);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 gap = m_clock.restart();
            m_longest = std::max(m_longest, gap - 5);
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_timer.start();
    }
    qint64 longest() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

bool waitFor(QSignalSpy& spy, int timeoutMs)
{
    return spy.count() > 0 || spy.wait(timeoutMs);
}

int measure(int argc, char** argv, const QString& path)
{
    QApplication application(argc, argv);
    const double baseline = statusMb("VmRSS:");
    StallMeter stalls;
    stalls.start();
    QElapsedTimer clock;
    auto window = std::make_unique<TextWindow>();
    QSignalSpy first(window.get(), &TextWindow::firstScreenShown);
    QSignalSpy finished(window.get(), &TextWindow::loadFinished);
    clock.start();
    QString error;
    if (!window->load(path, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    window->show();
    if (!waitFor(first, 60000))
        return 1;
    const double firstMs = clock.nsecsElapsed() / 1e6;
    // Stalls while the rest loads: from the first screen on (the window's first show, which
    // takes as long for any file, is in the time to the first screen).
    stalls.start();
    if (!waitFor(finished, 600000))
        return 1;
    const double loadedMs = clock.nsecsElapsed() / 1e6;
    QTest::qWait(100);
    const qint64 loadStall = stalls.longest();
    const double shownRss = statusMb("VmRSS:");

    // To the end, as Ctrl+End does, until it is drawn.
    QWidget* text = window->isEditable() ? static_cast<QWidget*>(window->editor())
                                         : static_cast<QWidget*>(window->view());
    clock.restart();
    QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
    (window->isEditable() ? window->editor()->viewport() : window->view()->viewport())->repaint();
    const double endMs = clock.nsecsElapsed() / 1e6;

    // Find a line near the end from the top, and go to a line in the middle.
    window->goToLine(1);
    QSignalSpy searched(window.get(), &TextWindow::searchFinished);
    stalls.start();
    clock.restart();
    window->find(QStringLiteral("end of report"), Qt::CaseInsensitive, false);
    waitFor(searched, 600000);
    const double findMs = clock.nsecsElapsed() / 1e6;
    const qint64 findStall = stalls.longest();
    clock.restart();
    window->goToLine(window->currentLine() / 2 + 1);
    (window->isEditable() ? window->editor()->viewport() : window->view()->viewport())->repaint();
    const double goToMs = clock.nsecsElapsed() / 1e6;

    // Typing and saving, for the files that open for editing.
    double slowestKey = -1;
    double saveMs = -1;
    qint64 saveStall = -1;
    if (window->isEditable()) {
        for (int i = 0; i < 20; ++i) {
            clock.restart();
            QTest::keyClick(window->editor(), Qt::Key_X);
            window->editor()->viewport()->repaint();
            slowestKey = std::max(slowestKey, clock.nsecsElapsed() / 1e6);
        }
        stalls.start();
        clock.restart();
        window->save();
        saveMs = clock.nsecsElapsed() / 1e6;
        QTest::qWait(50);
        saveStall = stalls.longest();
    }
    const double peak = statusMb("VmHWM:");

    window->close();
    window.reset();
    QTest::qWait(300);
    const double closedRss = statusMb("VmRSS:");
    std::printf("%.0f %.0f %.0f %.1f %.0f %.0f %.0f %.0f %lld %lld %.1f %.1f %.1f %.0f %lld %d\n",
                firstMs, loadedMs, baseline, shownRss, peak, closedRss, endMs, findMs,
                static_cast<long long>(loadStall), static_cast<long long>(findStall), goToMs,
                slowestKey, 0.0, saveMs, static_cast<long long>(saveStall),
                slowestKey >= 0 ? 1 : 0);
    return 0;
}

// A spool file of SELECT output: a heading, then rows of about 80 characters, CR LF lines.
QString generate(const QDir& folder, qint64 megabytes)
{
    const QString path = folder.filePath(QStringLiteral("spool-%1mb.lst").arg(megabytes));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    const qint64 target = megabytes * 1024 * 1024;
    QByteArray block;
    block.reserve(1 << 20);
    block += "   EMPNO ENAME      JOB              MGR HIREDATE         SAL       COMM  DEPTNO\r\n"
             "-------- ---------- --------- ---------- --------- ---------- ---------- -------\r\n";
    static const char* const names[] = {"SMITH", "ALLEN", "WARD", "JONES", "MARTIN", "BLAKE"};
    static const char* const jobs[] = {"CLERK", "SALESMAN", "MANAGER", "ANALYST"};
    qint64 written = 0;
    char line[128];
    // Just under the size: a "10 MB" file is one that opens for editing.
    for (qint64 row = 1; written + block.size() < target - 256; ++row) {
        const int n = std::snprintf(
            line, sizeof line, "%8lld %-10s %-9s %10lld %02lld-DEC-80 %10.2f %10.2f %7lld\r\n",
            static_cast<long long>(row), names[row % 6], jobs[row % 4],
            static_cast<long long>(7000 + row % 999), static_cast<long long>(row % 28 + 1),
            800.0 + static_cast<double>(row % 4000), static_cast<double>(row % 500),
            static_cast<long long>(row % 4 * 10 + 10));
        block.append(line, n);
        if (block.size() > (1 << 20) - 128) {
            file.write(block);
            written += block.size();
            block.clear();
        }
    }
    block += "\r\nEND OF REPORT\r\n";
    file.write(block);
    return path;
}

// Milliseconds until less, started in a tmux terminal, shows the last line of the file. The
// tmux commands run through the shell, their output in a file: the tmux server that the first
// one starts keeps no pipe of this process open.
double lessTime(const QString& path, const QString& options, const QString& scratch)
{
    const QByteArray socket =
        "tavrel-bench-" + QByteArray::number(QCoreApplication::applicationPid());
    const QByteArray screen = QFile::encodeName(scratch);
    const QByteArray start = "tmux -L " + socket + " new-session -d -x 100 -y 40 \"less " +
                             options.toLocal8Bit() + " '" + QFile::encodeName(path) +
                             "'\" </dev/null >/dev/null 2>&1";
    const QByteArray capture =
        "tmux -L " + socket + " capture-pane -p </dev/null >'" + screen + "' 2>/dev/null";
    QElapsedTimer clock;
    clock.start();
    double ms = -1;
    if (std::system(start.constData()) == 0) {
        while (clock.elapsed() < 600000) {
            if (std::system(capture.constData()) == 0) {
                QFile shown(scratch);
                if (shown.open(QIODevice::ReadOnly) && shown.readAll().contains("END OF REPORT")) {
                    ms = clock.nsecsElapsed() / 1e6;
                    break;
                }
            }
            QThread::msleep(2);
        }
    }
    std::system(("tmux -L " + socket + " kill-server </dev/null >/dev/null 2>&1").constData());
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 4 && std::strcmp(argv[1], "--shot") == 0) {
        // A look at the window: the file near its middle, a match found, saved as a PNG.
        QApplication application(argc, argv);
        TextWindow window;
        QString error;
        if (!window.load(QString::fromLocal8Bit(argv[2]), &error))
            return 1;
        window.show();
        QSignalSpy finished(&window, &TextWindow::loadFinished);
        waitFor(finished, 600000);
        QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
        QSignalSpy searched(&window, &TextWindow::searchFinished);
        window.goToLine(window.currentLine() + 1000);
        window.find(QString::fromLocal8Bit(argc >= 5 ? argv[4] : "BLAKE"), Qt::CaseSensitive,
                    false);
        waitFor(searched, 600000);
        QTest::qWait(200);
        return window.grab().save(QString::fromLocal8Bit(argv[3])) ? 0 : 1;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--measure") == 0) {
        if (argc >= 5 && std::strcmp(argv[3], "--edit-limit") == 0)
            TextWindow::setEditLimit(std::atoll(argv[4]) * 1024 * 1024);
        return measure(argc, argv, QString::fromLocal8Bit(argv[2]));
    }

    QCoreApplication application(argc, argv);
    QList<qint64> sizes{1, 10, 100, 1024};
    QString editLimit;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--edit-limit") == 0 && i + 1 < argc) {
            editLimit = QString::fromLocal8Bit(argv[++i]);
        } else {
            sizes.clear();
            for (const QByteArray& size : QByteArray(argv[i]).split(','))
                sizes << size.toLongLong();
        }
    }
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    std::printf("edit limit %s MB\n",
                editLimit.isEmpty() ? qPrintable(QString::number(TextWindow::editLimit() >> 20))
                                    : qPrintable(editLimit));
    std::printf("%7s %6s %8s %6s %6s %6s %6s %7s %6s %6s %6s %7s %6s %6s %8s %8s\n", "size", "mode",
                "first ms", "read", "base", "shown", "peak", "closed", "end", "find", "stall",
                "fstall", "key", "save", "less +G", "less -N");
    for (qint64 size : sizes) {
        const QString path = generate(QDir(folder.path()), size);
        QProcess child;
        QStringList arguments{QStringLiteral("--measure"), path};
        if (!editLimit.isEmpty())
            arguments << QStringLiteral("--edit-limit") << editLimit;
        child.start(QCoreApplication::applicationFilePath(), arguments);
        child.waitForFinished(-1);
        const QList<QByteArray> f = child.readAllStandardOutput().simplified().split(' ');
        const QString scratch = QDir(folder.path()).filePath(QStringLiteral("screen.txt"));
        const double lessG = lessTime(path, QStringLiteral("+G"), scratch);
        const double lessN = lessTime(path, QStringLiteral("-N +G"), scratch);
        QFile::remove(path);
        if (f.size() < 16) {
            std::printf("%6lldM failed: %s\n", static_cast<long long>(size),
                        child.readAllStandardError().constData());
            continue;
        }
        std::printf("%6lldM %6s %8s %6s %6s %6s %6s %7s %6s %6s %6s %7s %6s %6s %8.0f %8.0f\n",
                    static_cast<long long>(size), f[15] == "1" ? "edit" : "view", f[0].constData(),
                    f[1].constData(), f[2].constData(), f[3].constData(), f[4].constData(),
                    f[5].constData(), f[6].constData(), f[7].constData(), f[8].constData(),
                    f[9].constData(), f[11].constData(), f[13].constData(), lessG, lessN);
        std::fflush(stdout);
    }
    std::printf("\nfirst: ms to the first screen; read: ms until the whole file is indexed (and in "
                "the editor when editable);\nbase/shown/peak/closed: resident MB before, while "
                "shown, peak, after closing;\nend: ms for Ctrl+End drawn; find: ms to find the "
                "last line from the top; stall/fstall: longest event-loop\nstall in ms from the "
                "first screen until loaded / while finding; key: slowest of 20 keystrokes drawn, "
                "ms; save: ms for Ctrl+S; "
                "less: ms until tmux shows its last screen\n");
    return 0;
}
