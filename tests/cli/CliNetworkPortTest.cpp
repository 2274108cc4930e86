#include "CliTestFixture.h"

#include "bus/BusLink.h"
#include "bus/PortRouter.h"
#include "support/ScriptedRfc2217Server.h"

// kavor-cli with --port rfc2217://HOST:PORT: a name that is refused says
// why, and a network converter is reached through the port router (here a
// scripted RFC 2217 server with a simulated bus behind it).

namespace {

struct RefusedPortCase {
    const char* name;
    const char* port;
    const char* err;
};
void PrintTo(const RefusedPortCase& c, std::ostream* os)
{
    *os << c.name;
}

class CliRefusedPort : public CliTest, public testing::WithParamInterface<RefusedPortCase> {};

// Nothing is opened; the message names the port as typed and the reason.
TEST_P(CliRefusedPort, SaysWhyTheNameIsRefused)
{
    const Run r = run({"detect", "--port", GetParam().port});
    EXPECT_EQ(r.exit, exitUsage);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, QString::fromUtf8(GetParam().err) + "\nkavor-cli --help vypíše nápovědu\n");
    EXPECT_TRUE(bus.events().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliRefusedPort,
    testing::Values(
        RefusedPortCase{"OctalAddress", "rfc2217://127.0.0.010:2001",
                        "kavor-cli: --port: „rfc2217://127.0.0.010:2001“ není adresa síťového převodníku: adresa IPv4 "
                        "se píše čtyřmi desítkovými čísly 0 až 255 bez úvodních nul"},
        RefusedPortCase{"UnspecifiedAddress", "rfc2217://[::]:2001",
                        "kavor-cli: --port: „rfc2217://[::]:2001“ není adresa síťového převodníku: adresa 0.0.0.0 "
                        "ani [::] neoznačuje žádný převodník"},
        RefusedPortCase{"NoPort", "rfc2217://riser-3",
                        "kavor-cli: --port: „rfc2217://riser-3“ není adresa síťového převodníku: za počítačem chybí "
                        "dvojtečka a číslo portu"},
        RefusedPortCase{"UpperCaseScheme", "RFC2217://riser-3:2001",
                        "kavor-cli: --port: „RFC2217://riser-3:2001“ není adresa síťového převodníku: začátek se "
                        "píše malými písmeny: rfc2217://"},
        RefusedPortCase{"BeyondTheHighestCom", "COM256",
                        "kavor-cli: --port: „COM256“ není port COM1 až COM255 ani rfc2217://POČÍTAČ:PORT"},
        RefusedPortCase{"LeadingZero", "COM03",
                        "kavor-cli: --port: „COM03“ není port COM1 až COM255 ani rfc2217://POČÍTAČ:PORT"},
        RefusedPortCase{"LowerCase", "com3",
                        "kavor-cli: --port: „com3“ není port COM1 až COM255 ani rfc2217://POČÍTAČ:PORT"}),
    caseName<RefusedPortCase>);

// Detection, a read and a write through a network converter: each command
// connects anew, and the bus behind the server hears every address byte
// with mark parity.
TEST_F(CliTest, DetectsReadsAndWritesThroughANetworkConverter)
{
    ScriptedRfc2217Server server({SimDevice::converter("KZV ", 12), SimDevice::unit(1, "OXF ", 0x12, 65, {4, 144, 6})});
    server.start();
    PortRouter ports(bus);
    const QString port = QString::fromStdString(server.name());
    auto runThrough = [&](QStringList args) {
        args << "--port" << port << "--baud"
             << "19200";
        const CliRun r = runCliOn(ports, args);
        EXPECT_EQ(r.err, "");
        return std::make_pair(r.exit, r.out);
    };

    EXPECT_EQ(runThrough({"detect"}), std::make_pair(int(exitOk), "převodník USB na portu " + port + "\n"));
    EXPECT_EQ(runThrough({"read", "1"}), std::make_pair(int(exitOk), QString("brightness=3\ndisplay_time_s=3\n")));
    EXPECT_EQ(runThrough({"write", "1", "brightness=6"}),
              std::make_pair(int(exitOk), QString("brightness=6\ndisplay_time_s=3\n")));
    EXPECT_TRUE(server.waitForClosed(3, 5000));

    // The local bus heard nothing; the one behind the server heard every
    // address with mark parity.
    EXPECT_TRUE(bus.events().empty());
    std::vector<uint8_t> addresses;
    for (const auto& [byte, parity] : server.busBytes())
        if (parity == Parity::Mark)
            addresses.push_back(byte);
    ASSERT_FALSE(addresses.empty());
    EXPECT_EQ(addresses.front(), 255);
    EXPECT_EQ(std::count(addresses.begin(), addresses.end(), 1), static_cast<long>(addresses.size()) - 1);
}

} // namespace

namespace {

// A network converter that will not set mark parity (it answers SET-PARITY
// MARK with NONE) cannot send an address byte: a scan and a backup through
// it are line failures that keep the files they would have replaced.
TEST_F(CliTest, ANetworkConverterThatRefusesMarkParityKeepsTheListAndTheBackup)
{
    saveInstallationList();
    ASSERT_EQ(run({"backup", "site.json", "--to", "4", "--port", "COM3"}).exit, exitOk);
    QFile list(unitsFilePath());
    QFile site(QStringLiteral("site.json"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly) && site.open(QIODevice::ReadOnly));
    const QByteArray listBefore = list.readAll();
    const QByteArray siteBefore = site.readAll();
    list.close();
    site.close();

    ScriptedRfc2217Server server({SimDevice::converter("KZV ", 12), SimDevice::unit(1, "OXF ", 0x12, 65, {4, 144, 6})});
    server.parityAnswers[4] = 1; // MARK answered with NONE
    server.start();
    PortRouter ports(bus);
    for (const QStringList& command :
         {QStringList{"scan", "--to", "3", "--save"}, QStringList{"backup", "site.json", "--to", "3"}}) {
        SCOPED_TRACE(command.join(' ').toStdString());
        const CliRun r = runCliOn(ports, command + QStringList{"--port", QString::fromStdString(server.name())});
        EXPECT_EQ(r.exit, exitNoPort);
        EXPECT_TRUE(r.err.contains(QString::fromStdString(lineFailureWords(LineFailure::ParityRefused))))
            << r.err.toStdString();
    }
    ASSERT_TRUE(list.open(QIODevice::ReadOnly) && site.open(QIODevice::ReadOnly));
    EXPECT_EQ(list.readAll(), listBefore);
    EXPECT_EQ(site.readAll(), siteBefore);
}

// A reply that comes while the network line waits for the server's answer
// to PURGE-DATA (here: a whole identification reply just before each
// answer, as a late unit's can come behind a slow link) is dropped with the
// purge, and still counted: the scan ends with status 1, names the bytes
// and keeps the saved list.
TEST_F(CliTest, BytesThatComeWhileTheNetworkLineIsPurgedAreCounted)
{
    saveInstallationList();
    QFile list(unitsFilePath());
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QByteArray before = list.readAll();
    list.close();

    ScriptedRfc2217Server server({SimDevice::converter("KZV ", 12), SimDevice::unit(1, "OXF ", 0x12, 65, {4, 144, 6})});
    SimDevice late = SimDevice::unit(2, "VOQ ", 0x45, 1234);
    server.beforePurgeAnswer = late.answer(BusLink::identificationRequest);
    server.start();
    PortRouter ports(bus);
    const CliRun r = runCliOn(ports, {"scan", "--to", "3", "--save", "--port", QString::fromStdString(server.name())});
    EXPECT_EQ(r.exit, exitUnitFailed) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("na lince přišly bajty, které žádná odpověď nevysvětlí")))
        << r.err.toStdString();
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(list.readAll(), before);
}

} // namespace
