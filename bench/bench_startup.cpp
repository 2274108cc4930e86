#include "app/KavorConfig1.h"
#include "bench/BenchMain.h"
#include "sim/SimBus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Start-up time to the shown window, measured from the outside: this program
// starts itself as a child that opens the real window on a simulated bus
// (with no serial port, or with one port where nothing answers) and ends the
// moment the window first paints; the parent times each child from its start
// to its end and prints the median of several runs.
namespace {

constexpr int runs = 9;

// Ends the process at the window's first paint.
class FirstPaint : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            std::fflush(stdout);
            std::_Exit(0);
        }
        return false;
    }
};

int child(const QString& ports)
{
    SimBus bus(SimBus::Timing::Wire);
    if (ports == QLatin1String("silent"))
        bus.addPort(1);
    THlavni1 window(bus);
    FirstPaint firstPaint;
    window.installEventFilter(&firstPaint);
    window.show();
    return QApplication::exec();
}

double medianMs(BenchRun& bench, const QString& ports)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QProcess process;
        QElapsedTimer clock;
        clock.start();
        process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), ports});
        const bool painted = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
                          && process.exitCode() == 0;
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        bench.check(painted, "the window did not paint (" + ports.toStdString() + ")");
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    BenchRun bench(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--child"))
        return child(args[2]);

    std::printf("Start-up to the shown window, median of %d runs, each a process of its own.\n", runs);
    const double none = medianMs(bench, QStringLiteral("none"));
    const double silent = medianMs(bench, QStringLiteral("silent"));
    std::printf("no serial port        %7.1f ms\n", none);
    std::printf("one silent port       %7.1f ms\n", silent);
    std::printf("ratio                 %7.2f\n", silent / none);
    return bench.exitCode();
}
