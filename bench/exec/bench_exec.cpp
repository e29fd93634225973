// The program's own CPU time while ExecAndWait waits for a child that runs for a while (the
// SQL*Plus stand-in, sleeping), as a share of one core; goal: under 1%. For comparison, the same
// wait done by polling: 20 rounds of event processing per check of the child, without sleeping.
//
//   bench_exec [SECONDS]     (default 5)

#include "app/osutils/WinExecExt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

const QString kStandin = QStringLiteral(TAVREL_STANDIN_PATH);

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage); // this process only; the child is not counted
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Figure
{
    double wall = 0;
    double cpu = 0;
};

template <typename Wait> Figure measure(Wait wait)
{
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = cpuSeconds();
    wait();
    return {static_cast<double>(clock.nsecsElapsed()) / 1e9, cpuSeconds() - cpuBefore};
}

void print(const char* what, const Figure& figure)
{
    std::printf("%-44s wall %6.2f s  CPU %7.3f s  = %6.2f%% of one core\n", what, figure.wall,
                figure.cpu, 100.0 * figure.cpu / figure.wall);
}

const QStringList kWords{QStringLiteral("SYSTEM/pw@LOCAL"), QStringLiteral("@none.sql")};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    qputenv("TAVREL_STANDIN_SECONDS", QByteArray::number(seconds));
    QApplication app(argc, argv);

    std::printf("Child runs %.1f s; goal for ExecAndWait: under 1%% of one core.\n", seconds);
    print("ExecAndWait", measure([] { tavrel::ExecAndWait({kStandin, kWords}); }));

    // After QCoreApplication::exit no event loop can start; the wait dispatches events itself.
    Figure afterExit;
    QTimer::singleShot(0, &app, [&afterExit] {
        afterExit = measure([] { tavrel::ExecAndWait({kStandin, kWords}); });
    });
    QTimer::singleShot(100, &app, [] { QCoreApplication::exit(0); });
    QApplication::exec();
    print("ExecAndWait, application asked to exit", afterExit);

    print("polling, 20 event rounds per check", measure([] {
              QProcess child;
              child.setProcessChannelMode(QProcess::ForwardedChannels);
              child.start(kStandin, kWords);
              child.waitForStarted();
              while (child.state() != QProcess::NotRunning) {
                  for (int i = 0; i < 20; ++i)
                      QCoreApplication::processEvents();
              }
          }));
    return 0;
}
