#pragma once

#include "app/KavorConfig1.h"
#include "bus/PosixSerial.h"
#include "sim/PtySimulator.h"
#include "widgets/MessageBoxes.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// What every benchmark shares: how it starts, the line speeds it measures
// at, the simulator on a pty, the window shown before the first click, and
// when it ends with a failure.

// The line speeds each benchmark measures at, the fast one first.
inline constexpr int32_t benchBaudRates[] = {19200, 2400};

// Milliseconds on the steady clock.
inline double benchNowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

namespace bench_detail {
// Set before the application exists: no display is needed, unless the
// caller names a platform of its own.
struct OffscreenUnlessSet {
    OffscreenUnlessSet()
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
};
} // namespace bench_detail

// One benchmark's run: the application; an empty working directory of its
// own, so that no settings or unit list of the user's is read or written;
// and no message box shown. A message with the error icon is a failure,
// printed on stderr, as is what the benchmark reports with fail(): the
// figures of a run in which a measured operation went wrong mean nothing.
class BenchRun : bench_detail::OffscreenUnlessSet {
public:
    BenchRun(int& argc, char** argv) : app_(argc, argv)
    {
        QDir::setCurrent(work_.path());
        setMessageHandler([this](MessageIcon icon, const QString& text) {
            if (icon == MessageIcon::Error)
                fail("message: " + text.toStdString());
        });
    }
    ~BenchRun() { setMessageHandler({}); }
    BenchRun(const BenchRun&) = delete;
    BenchRun& operator=(const BenchRun&) = delete;

    // Notes a measured operation that went wrong, with what it was.
    void fail(const std::string& what)
    {
        std::fprintf(stderr, "failed: %s\n", what.c_str());
        ++failures_;
    }
    // Notes a failure when ok is false; gives ok.
    bool check(bool ok, const std::string& what)
    {
        if (!ok)
            fail(what);
        return ok;
    }

    // The exit status: 0 when everything measured went as it should, 1
    // after any failure.
    int exitCode() const
    {
        if (failures_ == 0)
            return 0;
        std::fprintf(stderr, "%d failure(s): the figures above do not count\n", failures_);
        return 1;
    }

private:
    QApplication app_;
    QTemporaryDir work_;
    int failures_ = 0;
};

// The bus simulator on the far end of a pty, and the computer's ports as the
// serial layer sees them: one port, COM1, which is the pty.
class PtyBus {
public:
    explicit PtyBus(std::vector<SimDevice> devices)
        : sim(std::move(devices)),
          ports([this](const std::string&) { return sim.slavePath(); }, [] { return std::string("COM1"); })
    {
    }
    PtyBus(const PtyBus&) = delete;
    PtyBus& operator=(const PtyBus&) = delete;

    PtySimulator sim;
    PosixPortSystem ports;
};

// The real window on ports, shown, at the given line speed. The user clicks
// once the window has appeared: its first paint is no part of what is
// measured.
inline std::unique_ptr<THlavni1> shownWindow(PortSystem& ports, int32_t baud)
{
    auto window = std::make_unique<THlavni1>(ports);
    window->show();
    QApplication::processEvents();
    window->bus().baudRate = baud;
    return window;
}
