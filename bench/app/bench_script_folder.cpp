// Opening a script whose folder holds many other files, as spool files pile up beside scripts:
// the main window, its file dialog already used once (in another folder), opens a script in a
// folder of N spool files. A 1 ms timer ticks meanwhile; printed are the time until the parameter
// dialog is shown and the longest gap between ticks from the open until a second after it
// (goal: no gap over 50 ms whatever the folder holds). Beside each, the same with the hidden file
// dialog pointed at the folder right after the open, as a reference: what Qt's file model costs
// the window's thread when a hidden dialog is sent there.
//
//   bench_script_folder [FILES,...]     (default 0,2000,8000; offscreen unless a display is set)

#include "app/DynForm.h"
#include "app/base/Application.h"
#include "app/main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Opening
{
    double shownMs = -1;
    double longestGapMs = 0;
};

bool writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Opens the script with a ticker running; pointHidden: the hidden file dialog is also sent to
// its folder, as a reference.
Opening open(tavrel::TForm1& form1, const QString& script, bool pointHidden)
{
    Opening result;
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.nsecsElapsed());
        sinceTick.start();
    });
    QTimer watcher;
    watcher.setTimerType(Qt::PreciseTimer);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (result.shownMs < 0 && tavrel::Form2->isVisible()) {
            result.shownMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            if (pointHidden) {
                form1.Dialog->setDirectory(QFileInfo(script).absolutePath());
                form1.Dialog->selectFile(script);
            }
        }
        if (result.shownMs >= 0 && clock.elapsed() > result.shownMs + 1000) {
            watcher.stop();
            tavrel::Form2->btnClose->click();
        }
    });
    QTimer::singleShot(0, &form1, [&] {
        clock.start();
        sinceTick.start();
        ticker.start(1);
        watcher.start(1);
        form1.openScript(script);
        ticker.stop();
        result.longestGapMs = static_cast<double>(longest) / 1e6;
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    tavrel::Application application(argc, argv);
    std::vector<int> counts{0, 2000, 8000};
    if (argc > 1) {
        counts.clear();
        for (const QString& count : QString::fromLocal8Bit(argv[1]).split(QLatin1Char(',')))
            counts.push_back(count.toInt());
    }

    QTemporaryDir root;
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    QDir::setCurrent(elsewhere);
    tavrel::TForm1 form1;
    tavrel::TForm2 form2;
    tavrel::Form2 = &form2;
    form1.show();
    // Used once before, in another folder: the dialog is built and hidden.
    form1.Dialog->setDirectory(elsewhere);
    QCoreApplication::processEvents();

    // The dialog's first showing builds and polishes it: once before the figures.
    const QString warmUp = elsewhere + QStringLiteral("/warm-up.sql");
    writeFile(warmUp, "select '&1' from dual;\n");
    open(form1, warmUp, false);

    std::printf("Opening a script whose folder holds N spool files (platform %s); "
                "goal: no gap over 50 ms\n",
                qPrintable(QGuiApplication::platformName()));
    std::printf("%8s %14s %16s | %26s\n", "files", "dialog shown", "longest gap",
                "hidden dialog sent there:");
    std::printf("%8s %14s %16s | %12s %13s\n", "", "ms", "ms", "shown ms", "longest gap");
    for (const int count : counts) {
        const QString folder = root.filePath(QStringLiteral("scripts%1").arg(count));
        QDir().mkpath(folder);
        for (int i = 0; i < count; ++i)
            writeFile(folder + QStringLiteral("/report_%1.lst").arg(i, 5, 10, QLatin1Char('0')),
                      "no rows selected\n");
        const QString script = folder + QStringLiteral("/report.sql");
        writeFile(script, "spool report_&1..lst\nselect '&1', '&2', '&3' from dual;\nspool off\n");
        const Opening plain = open(form1, script, false);
        // The dialog away from the folder again, so that the reference starts as the open did.
        form1.Dialog->setDirectory(elsewhere);
        QCoreApplication::processEvents();
        const Opening reference = open(form1, script, true);
        form1.Dialog->setDirectory(elsewhere);
        QCoreApplication::processEvents();
        std::printf("%8d %14.1f %16.1f | %12.1f %13.1f\n", count, plain.shownMs, plain.longestGapMs,
                    reference.shownMs, reference.longestGapMs);
    }
    tavrel::Form2 = nullptr;
    return 0;
}
