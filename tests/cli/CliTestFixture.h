#pragma once

#include "cli/CliDispatcher.h"
#include "sim/SimBus.h"
#include "support/AppFixture.h"
#include "units/UnitListFile.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <vector>

// What a run of kavor-cli gave: its exit status, standard output and
// standard error.
struct CliRun {
    int exit;
    QString out;
    QString err;
};

// kavor-cli run with the arguments on the given ports, as from a terminal
// where no Ctrl+C comes and no progress is shown.
inline CliRun runCliOn(PortSystem& ports, const QStringList& arguments)
{
    std::ostringstream out;
    std::ostringstream err;
    CliEnvironment env{[&](bool) -> PortSystem& { return ports; }, out, err, nullptr, [] { return false; }};
    const int exit = runCli(arguments, env);
    return {exit, QString::fromStdString(out.str()), QString::fromStdString(err.str())};
}

// kavor-cli run in a fresh working directory on a small simulated
// installation: nothing on COM1, and on COM3 a USB converter, units of
// three configurable types in four firmware bands, and one unit that cannot
// be configured. Every exchange costs no real time.
class CliTest : public ::testing::Test {
protected:
    struct Run {
        int exit;
        QString out;
        QString err;
    };

    CliTest()
    {
        bus.addPort(1);
        bus.addPort(3, {
                           SimDevice::converter("KZV ", 1502),
                           SimDevice::unit(1, "VOQ ", 0x45, 1234, {0xDE}),      // VOQA 4.5.0
                           SimDevice::unit(2, "VQI ", 0x15, 20077, {53, 1}),    // VOQI 1.5.0, two bytes
                           SimDevice::unit(3, "ZLK ", 0x10, 411, {0x4A, 0x00}), // ZELK 1.0.0
                           SimDevice::unit(4, "VOQ ", 0x41, 1877, {0x1E}),      // VOQA 4.1.0, own commands
                           SimDevice::unit(9, "QIB ", 0x11, 9, {}),
                       });
    }

    // The rows of the installation, as a scan lists them.
    static std::vector<UnitRow> installationRows()
    {
        return {
            {"001", "VOQA", "4.5.0", "20301234"}, {"002", "VOQI", "1.5.0", "20420077"},
            {"003", "ZELK", "1.0.0", "20500411"}, {"004", "VOQA", "4.1.0", "20301877"},
            {"009", "QIB ", "1.1.0", "22400009"}, {"255", "KZVO", "2.1.0", "31501502"},
        };
    }

    // The unit list file as a scan of the installation saves it.
    static void saveInstallationList()
    {
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("Files")));
        ASSERT_TRUE(saveUnitList(unitsFilePath(), installationRows()));
    }

    Run run(const QStringList& arguments)
    {
        std::ostringstream out;
        std::ostringstream err;
        CliEnvironment env{[this](bool) -> PortSystem& { return bus; }, out, err,
                           [this](const QString& text) {
                               if (onProgress)
                                   onProgress(text);
                           },
                           [this] { return interruptRequested; }};
        const int exit = runCli(arguments, env);
        return {exit, QString::fromStdString(out.str()), QString::fromStdString(err.str())};
    }

    // The bytes the bus received on COM3, each with its parity.
    std::vector<std::pair<uint8_t, Parity>> wire() const { return bus.bytesReceived(3); }

    // The data bytes that went to one address, request by request.
    std::vector<std::vector<uint8_t>> requestsTo(uint8_t address) const
    {
        std::vector<std::vector<uint8_t>> requests;
        bool selected = false;
        for (const auto& [byte, parity] : wire()) {
            if (parity == Parity::Mark) {
                selected = byte == address;
                if (selected)
                    requests.emplace_back();
            } else if (selected) {
                requests.back().push_back(byte);
            }
        }
        return requests;
    }

    std::vector<uint8_t>& configOf(uint8_t address) { return bus.device(3, address)->config; }

    TempWorkDir work;
    SimBus bus{SimBus::Timing::Instant};
    std::function<void(const QString&)> onProgress;
    bool interruptRequested = false;
};

template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}
