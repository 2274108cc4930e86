#include "bench/BenchMain.h"
#include "sim/SimBus.h"
#include "units/UnitScan.h"

#include <QElapsedTimer>

#include <cstdio>
#include <cstring>

// The exact scan and the quick scan side by side, on the simulated bus at
// wire timing. Addresses 0 to 249 and the converter at 255 with a dozen
// units whose first byte comes after a few milliseconds, and in the second
// installation one more unit that takes 600 ms; and a bus of 61 addresses
// (0 to 59 and 255) with five units that answer after 2, 20, 150, 600 and
// 900 ms. Prints both times, their ratio, the quick scan's short wait and
// the addresses it asked again with the full wait, and fails when the rows
// differ or either scan heard bytes it could not account for.
//
// The exact scan waits a whole receive time at every silent address: each of
// its runs up to 249 takes over four minutes. Arguments choose what runs: a
// speed (19200, 2400) and "fast", "slow" or "mixed" for the installation;
// without them everything runs, one after the other (about thirty minutes).
namespace {

enum class Kind { Fast, Slow, Mixed };

struct Installation {
    const char* name;
    Kind kind;
};

int highestOf(Kind kind)
{
    return kind == Kind::Mixed ? 59 : 249;
}

std::vector<SimDevice> devices(Kind kind)
{
    static const char* idents[] = {"VOQ ", "VQI ", "ZLK "};
    std::vector<SimDevice> list{SimDevice::converter("KZV ", 14)};
    if (kind == Kind::Mixed) {
        static const uint8_t addresses[] = {3, 17, 29, 41, 52};
        static const int delays[] = {2, 20, 150, 600, 900};
        for (size_t i = 0; i < std::size(addresses); ++i) {
            SimDevice unit = SimDevice::unit(addresses[i], idents[i % 3], 0x45, static_cast<uint16_t>(200 + i));
            unit.setFault(SimFault::late(delays[i]));
            list.push_back(unit);
        }
        return list;
    }
    // A dozen units spread over the range, each answering after 2 to 9 ms.
    static const uint8_t addresses[] = {1, 7, 12, 25, 40, 63, 88, 120, 150, 180, 211, 240};
    for (size_t i = 0; i < std::size(addresses); ++i) {
        SimDevice unit = SimDevice::unit(addresses[i], idents[i % 3], 0x45, static_cast<uint16_t>(100 + i));
        unit.setFault(SimFault::late(2 + int(i % 8)));
        list.push_back(unit);
    }
    if (kind == Kind::Slow) {
        SimDevice slow = SimDevice::unit(99, "VOQ ", 0x45, 999);
        slow.setFault(SimFault::late(600));
        list.push_back(slow);
    }
    return list;
}

struct Timed {
    ScanResult result;
    QuickScanInfo info;
    qint64 ms = 0;
};

Timed scan(bool quick, Kind kind, int32_t baud)
{
    const int highest = highestOf(kind);
    SimBus bus(SimBus::Timing::Wire);
    bus.addPort(3, devices(kind));
    BusLink link{bus};
    link.setPortName("COM3");
    link.baudRate = baud;
    Timed timed;
    QElapsedTimer clock;
    clock.start();
    link.OtevriPort();
    timed.result = quick ? quickScanBus(link, highest, {}, {}, &timed.info) : scanBus(link, highest);
    link.ZavriPort();
    timed.ms = clock.elapsed();
    return timed;
}

void compare(BenchRun& run, const Installation& site, int32_t baud)
{
    const Timed quick = scan(true, site.kind, baud);
    const Timed exact = scan(false, site.kind, baud);
    const double ratio = quick.ms > 0 ? double(exact.ms) / double(quick.ms) : 0;
    std::printf("%-26s %6d Bd  exact %7lld ms  quick %6lld ms  %5.1fx  rows %zu/%zu  wait %3d ms  "
                "asked again %zu\n",
                site.name, baud, static_cast<long long>(exact.ms), static_cast<long long>(quick.ms), ratio,
                exact.result.units.size(), quick.result.units.size(), quick.info.waitMs, quick.info.askedAgain.size());
    std::fflush(stdout);
    run.check(exact.result.end == ScanResult::End::Completed && quick.result.end == ScanResult::End::Completed,
              std::string(site.name) + ": a scan did not complete");
    run.check(exact.result.units == quick.result.units, std::string(site.name) + ": the rows differ");
    run.check(exact.result.units.size() == devices(site.kind).size(),
              std::string(site.name) + ": not every device listed");
    run.check(!exact.result.late.any() && !quick.result.late.any(),
              std::string(site.name) + ": late bytes: " + lateBytesText(quick.result.late));
}

} // namespace

int main(int argc, char** argv)
{
    BenchRun run(argc, argv);
    std::vector<int32_t> speeds;
    std::vector<Installation> sites;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "fast") == 0)
            sites.push_back({"12 units", Kind::Fast});
        else if (std::strcmp(argv[i], "slow") == 0)
            sites.push_back({"12 units + one 600 ms", Kind::Slow});
        else if (std::strcmp(argv[i], "mixed") == 0)
            sites.push_back({"61 addresses, 2-900 ms", Kind::Mixed});
        else
            speeds.push_back(std::atoi(argv[i]));
    }
    if (speeds.empty())
        speeds.assign(std::begin(benchBaudRates), std::end(benchBaudRates));
    if (sites.empty())
        sites = {
            {"12 units", Kind::Fast}, {"12 units + one 600 ms", Kind::Slow}, {"61 addresses, 2-900 ms", Kind::Mixed}};
    std::printf("On the simulated bus at wire timing: exact scan against quick scan.\n");
    for (int32_t baud : speeds)
        for (const Installation& site : sites)
            compare(run, site, baud);
    return run.exitCode();
}
