// Time and memory to build the parameter dialog for a script with 999 parameters (each with a
// name and a default) and a few remarks; goal: under 250 ms. The first build happens while the
// dialog is hidden, as in Run; the rebuilds while it is shown, as after an annotation command.
//
//   bench_dialog [REBUILDS]     (default 10; offscreen unless a display is set)

#include "app/DynForm.h"
#include "app/base/Application.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <vector>

namespace {

// Peak resident size of the whole process so far, which getrusage reports in KiB on Linux; being a
// peak it never falls, so the later difference is only how far the build raised it.
long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Reads the second field of /proc/self/statm (resident pages) and converts it to KiB, e.g. 5000
// pages of 4096 bytes give 5000 * 4 = 20000; gives 0 if the file cannot be read or parsed.
long residentKilobytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// For params = 2 this yields a MAP and a DEF line for &1 and &2, then two remarks and one select,
// so 999 parameters make 1998 directive lines.
QByteArray script(int params)
{
    QByteArray text;
    for (int k = 1; k <= params; ++k) {
        const QByteArray number = QByteArray::number(k);
        text += "/*#MAP &" + number + " Parameter number " + number + " */\n";
        text += "/*#DEF &" + number + " value" + number + " */\n";
    }
    text += "/*#REM Generated for the benchmark. */\n/*#REM Second remark. */\n";
    text += "select &1 from dual;\n";
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    tavrel::Application application(argc, argv);
    // Clamped to at least 1 (a non-numeric argument gives 0, then 1) so that front(), back() and
    // the median below always have an element.
    const int rebuilds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    constexpr int kParams = 999;

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("wide.sql"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(script(kParams)) < 0)
        return 1;
    file.close();

    tavrel::TForm2 form2;
    // The global must point at this dialog while it runs, and is cleared again before form2 is
    // destroyed.
    tavrel::Form2 = &form2;
    const long peakBefore = peakKilobytes();
    const long residentBefore = residentKilobytes();
    double firstShown = 0;
    std::vector<double> rebuildTimes;
    QElapsedTimer clock;
    clock.start();
    // A zero-delay timer fires only once an event loop runs, so this lambda starts inside Run,
    // after the dialog is up, and the Close click is what lets Run return.
    QTimer::singleShot(0, &form2, [&] {
        firstShown = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        for (int i = 0; i < rebuilds; ++i) {
            QElapsedTimer one;
            one.start();
            form2.MkForm();
            // Lets the rebuilt dialog's layout and paint events run, so each time includes them.
            QCoreApplication::processEvents();
            rebuildTimes.push_back(static_cast<double>(one.nsecsElapsed()) / 1e6);
        }
        form2.btnClose->click();
    });
    form2.Run(QString(), QStringLiteral("SYSTEM"), QString(), QStringLiteral("LOCAL"), path);
    const long residentAfter = residentKilobytes();
    const long peakAfter = peakKilobytes();

    // Sorted so that front is the minimum, back the maximum and size/2 the median (index 5 of 10
    // runs).
    std::sort(rebuildTimes.begin(), rebuildTimes.end());
    std::printf("Dialog for %d parameters (%zu rows built)\n", kParams, form2.paramEdits().size());
    std::printf("  first build and show (Run until shown): %8.1f ms\n", firstShown);
    std::printf("  rebuild while shown, %d runs:  min %6.1f ms, median %6.1f ms, max %6.1f ms\n",
                rebuilds, rebuildTimes.front(), rebuildTimes[rebuildTimes.size() / 2],
                rebuildTimes.back());
    std::printf("  memory: peak RSS +%ld KiB, resident +%ld KiB\n", peakAfter - peakBefore,
                residentAfter - residentBefore);
    std::printf("  goal: under 250 ms\n");
    tavrel::Form2 = nullptr;
    return 0;
}
