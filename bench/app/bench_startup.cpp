// Time from the start of the process to the main window shown, measured in fresh processes:
// the program's own start-up (application object, both windows, Oracle home, stored password)
// plus loading the libraries before main().
//
//   bench_startup [RUNS]     (default 5; offscreen unless a display is set)

#include "app/DynForm.h"
#include "app/base/Application.h"
#include "app/main.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace {

// Milliseconds since this process was started, from the kernel's start time (clock ticks since
// boot) and the boot-time clock.
double sinceProcessStart()
{
    unsigned long long startTicks = 0;
    if (FILE* stat = std::fopen("/proc/self/stat", "r")) {
        char buffer[1024] = {};
        const std::size_t read = std::fread(buffer, 1, sizeof buffer - 1, stat);
        std::fclose(stat);
        buffer[read] = '\0';
        // Field 22; the command name in field 2 may hold blanks, so count after its ')'.
        const char* field = std::strrchr(buffer, ')');
        for (int i = 2; field && i < 22; ++i)
            field = std::strchr(field + 1, ' ');
        if (field)
            startTicks = std::strtoull(field + 1, nullptr, 10);
    }
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs =
        static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    return nowMs -
           static_cast<double>(startTicks) * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int child(int argc, char** argv)
{
    QElapsedTimer inMain;
    inMain.start();
    tavrel::Application application(argc, argv);
    tavrel::TForm1 form1;
    tavrel::TForm2 form2;
    tavrel::Form2 = &form2;
    form1.show();
    if (!QTest::qWaitForWindowExposed(&form1))
        return 1;
    std::printf("%.1f %.1f\n", sinceProcessStart(),
                static_cast<double>(inMain.nsecsElapsed()) / 1e6);
    tavrel::Form2 = nullptr;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return child(argc, argv);

    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<double> total;
    std::vector<double> inMain;
    for (int i = 0; i < runs; ++i) {
        QProcess process;
        process.start(QString::fromLocal8Bit(argv[0]), {QStringLiteral("--child")});
        if (!process.waitForFinished(30000) || process.exitCode() != 0) {
            std::fprintf(stderr, "run %d failed\n", i + 1);
            return 1;
        }
        double all = 0;
        double own = 0;
        if (std::sscanf(process.readAllStandardOutput().constData(), "%lf %lf", &all, &own) == 2) {
            total.push_back(all);
            inMain.push_back(own);
        }
    }
    if (total.empty())
        return 1;
    std::sort(total.begin(), total.end());
    std::sort(inMain.begin(), inMain.end());
    std::printf("Start to main window shown, %zu fresh processes (platform %s)\n", total.size(),
                qgetenv("QT_QPA_PLATFORM").isEmpty() ? "default"
                                                     : qgetenv("QT_QPA_PLATFORM").constData());
    std::printf("  process start to shown: min %6.1f ms, median %6.1f ms (10 ms clock ticks)\n",
                total.front(), total[total.size() / 2]);
    std::printf("  main() to shown:        min %6.1f ms, median %6.1f ms\n", inMain.front(),
                inMain[inMain.size() / 2]);
    return 0;
}
