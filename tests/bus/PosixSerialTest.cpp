#include "bus/BusLink.h"
#include "bus/PosixSerial.h"
#include "bus/TBlockSerial.h"
#include "sim/PtySimulator.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Waits that only bound a test that has gone wrong; a passing test never
// comes near them.
constexpr int generousMs = 5000;

// The serial code against a pty: "COM1" is the pty's slave, every other
// name has no device, and the port list is "COM1".
class PosixSerialTest : public ::testing::Test {
protected:
    explicit PosixSerialTest(std::vector<SimDevice> devices = {SimDevice::converter()})
        : sim(std::move(devices)),
          ports([this](const std::string& name) { return name == "COM1" ? sim.slavePath() : std::string(); },
                [] { return std::string("COM1"); }),
          link(ports)
    {
        link.setPortName("COM1");
    }

    std::vector<uint8_t> receivedBytes() const
    {
        std::vector<uint8_t> bytes;
        for (const PtySimulator::Arrival& a : sim.received())
            bytes.push_back(a.byte);
        return bytes;
    }

    PtySimulator sim;
    PosixPortSystem ports;
    BusLink link;
};

ESynaSerError::Code receiveError(TBlockSerial& serial, int timeoutMs)
{
    try {
        serial.receiveByte(timeoutMs);
    } catch (const ESynaSerError& e) {
        return e.errorCode;
    }
    return ESynaSerError::Code(0);
}

} // namespace

TEST(ComMapping, DevicesGetFixedComNumbers)
{
    const std::pair<const char*, int> cases[] = {
        {"ttyS0", 1},
        {"ttyS19", 20},
        {"/dev/ttyS3", 4},
        {"ttyUSB0", 21},
        {"ttyUSB29", 50},
        {"/dev/ttyUSB1", 22},
        {"ttyACM0", 51},
        {"ttyACM29", 80},
        // Outside the ranges or not a serial device of the rule.
        {"ttyS20", -1},
        {"ttyUSB30", -1},
        {"ttyACM30", -1},
        {"ttyAMA0", -1},
        {"ttyS", -1},
        {"ttyUSB01", -1},
        {"ttyUSB-1", -1},
        {"ttyS1x", -1},
        {"ttySAC0", -1},
        {"rfcomm0", -1},
        {"", -1},
        {"/dev/pts/0", -1},
    };
    for (const auto& [device, com] : cases)
        EXPECT_EQ(comNumberForDevice(device), com) << device;
}

TEST(ComMapping, ComNumbersGiveTheirDevicesBack)
{
    for (int com = 1; com <= 80; ++com) {
        const std::string device = deviceForComNumber(com);
        ASSERT_FALSE(device.empty()) << "COM" << com;
        EXPECT_EQ(comNumberForDevice(device), com) << device;
        EXPECT_EQ(deviceForComName("COM" + std::to_string(com)), device);
    }
    EXPECT_EQ(deviceForComNumber(21), "/dev/ttyUSB0");
    for (int com : {-1, 0, 81, 99})
        EXPECT_EQ(deviceForComNumber(com), "") << com;
    for (const char* name : {"COM", "COM0", "COM03", "COM81", "COM1 ", "com1", "LPT1", ""})
        EXPECT_EQ(deviceForComName(name), "") << name;
}

TEST(ComMapping, PortListIsMappedAndAscending)
{
    EXPECT_EQ(comListForDevices({"ttyUSB1", "ttyAMA0", "ttyS0", "ttyACM0", "ttyS25", "ttyS9", "ttyUSB1"}),
              "COM1,COM10,COM22,COM51");
    EXPECT_EQ(comListForDevices({"ttyAMA0", "rfcomm0"}), "");
    EXPECT_EQ(comListForDevices({}), "");
}

// The line's settings as read back after setting them. A driver that cannot
// do mark/space parity drops CMSPAR and keeps PARENB, so it would send odd or
// even parity; a pty keeps CMSPAR and clears PARENB, which is no failure.
struct LineCheckCase {
    const char* name;
    tcflag_t cflag;
    speed_t speed;
    bool pty;
    LineCheck expected;
};
void PrintTo(const LineCheckCase& c, std::ostream* os)
{
    *os << c.name;
}

class LineSettingsReadBack : public testing::TestWithParam<LineCheckCase> {};

TEST_P(LineSettingsReadBack, AreJudged)
{
    const LineCheckCase& c = GetParam();
    termios now{};
    now.c_cflag = c.cflag;
    cfsetispeed(&now, c.speed);
    cfsetospeed(&now, c.speed);
    // Asked for: mark parity at 19200 Bd.
    EXPECT_EQ(checkLineSettings(now, B19200, Parity::Mark, c.pty), c.expected);
}

constexpr tcflag_t markFlags = CS8 | CREAD | CLOCAL | PARENB | PARODD | CMSPAR;
const LineCheckCase lineCheckCases[] = {
    {"AdapterTookMark", markFlags, B19200, false, LineCheck::Taken},
    {"PtyClearedParenb", markFlags & ~PARENB, B19200, true, LineCheck::Taken},
    {"DriverDroppedCmspar", markFlags & ~CMSPAR, B19200, false, LineCheck::NoMarkSpace},
    {"DriverDroppedCmsparOnAPty", markFlags & ~(CMSPAR | PARENB), B19200, true, LineCheck::NoMarkSpace},
    {"AdapterClearedParenb", markFlags & ~PARENB, B19200, false, LineCheck::NotTaken},
    {"SpaceInsteadOfMark", markFlags & ~PARODD, B19200, false, LineCheck::NotTaken},
    {"OtherSpeed", markFlags, B9600, false, LineCheck::NotTaken},
    {"SevenDataBits", (markFlags & ~CSIZE) | CS7, B19200, false, LineCheck::NotTaken},
};
INSTANTIATE_TEST_SUITE_P(PosixSerial, LineSettingsReadBack, testing::ValuesIn(lineCheckCases),
                         [](const testing::TestParamInfo<LineCheckCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(PosixSerialLineTest, ClosedLineRefusesWorkAndClosesQuietly)
{
    PosixSerialLine line;
    line.close();
    line.close();
    uint8_t byte = 0;
    EXPECT_FALSE(line.configure(2400, Parity::Mark));
    EXPECT_FALSE(line.send(1));
    EXPECT_FALSE(line.purge());
    EXPECT_EQ(line.waitByte(byte, 10), SerialBackend::Wait::Failed);
}

TEST_F(PosixSerialTest, OpensThePathTheMapperGives)
{
    EXPECT_EQ(ports.portList(), "COM1");
    TBlockSerial serial(ports);
    serial.openPort("COM1");
    EXPECT_TRUE(serial.isOpen());

    TBlockSerial other(ports);
    try {
        other.openPort("COM2");
        FAIL() << "COM2 has no device";
    } catch (const ESynaSerError& e) {
        EXPECT_EQ(e.errorCode, ESynaSerError::OpenFailed);
    }
}

TEST_F(PosixSerialTest, LineShowsParityAndSpeed)
{
    struct Case {
        int32_t baud;
        Parity parity;
        speed_t speed;
    };
    const Case cases[] = {
        {19200, Parity::Mark, B19200},
        {19200, Parity::Space, B19200},
        {2400, Parity::Mark, B2400},
        {2400, Parity::Space, B2400},
    };
    TBlockSerial serial(ports);
    serial.openPort("COM1");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.baud) + (c.parity == Parity::Mark ? " mark" : " space"));
        serial.setLine(c.baud, c.parity);
        // The same settings again, as after a reopen: the line has them
        // already, and that must not count as a failure.
        serial.setLine(c.baud, c.parity);
        const std::optional<termios> tio = sim.slaveSettings();
        ASSERT_TRUE(tio);
        EXPECT_EQ(cfgetospeed(&*tio), c.speed);
        EXPECT_EQ(cfgetispeed(&*tio), c.speed);
        // The pty clears PARENB; CMSPAR with PARODD is mark, without it space.
        EXPECT_TRUE(tio->c_cflag & CMSPAR);
        EXPECT_EQ(bool(tio->c_cflag & PARODD), c.parity == Parity::Mark);
        EXPECT_EQ(tio->c_cflag & CSIZE, tcflag_t(CS8));
        EXPECT_FALSE(tio->c_cflag & CSTOPB);
        EXPECT_FALSE(tio->c_cflag & CRTSCTS);
        EXPECT_TRUE((tio->c_cflag & (CLOCAL | CREAD)) == (CLOCAL | CREAD));
        EXPECT_FALSE(tio->c_iflag & (IXON | IXOFF | INPCK | PARMRK | ISTRIP));
        EXPECT_FALSE(tio->c_lflag & (ICANON | ECHO | ISIG));
        EXPECT_FALSE(tio->c_oflag & OPOST);
    }
}

TEST_F(PosixSerialTest, BytesTravelBothWaysUnchanged)
{
    TBlockSerial serial(ports);
    serial.openPort("COM1");
    serial.setLine(19200, Parity::Space);
    // Address 17 has no device, so nothing answers; the bytes include the
    // ones a tty would otherwise treat specially (CR, LF, XON, XOFF, 0xFF).
    const std::vector<uint8_t> out = {17, 9, 0x0D, 0x0A, 0x11, 0x13, 0x00, 0xFF};
    for (uint8_t b : out)
        serial.sendByte(b);
    ASSERT_TRUE(sim.waitForReceived(out.size(), generousMs));
    EXPECT_EQ(receivedBytes(), out);

    const std::vector<uint8_t> in = {252, 0x0D, 0x0A, 0x11, 0x13, 0x03, 0x04, 0x7F, 0xFF, 0x00};
    sim.writeRaw(in);
    std::vector<uint8_t> got;
    for (size_t i = 0; i < in.size(); ++i)
        got.push_back(serial.receiveByte(generousMs));
    EXPECT_EQ(got, in);
}

TEST_F(PosixSerialTest, ReceiveTimeOutRaisesTimeout)
{
    TBlockSerial serial(ports);
    serial.openPort("COM1");
    serial.setLine(2400, Parity::Space);
    int hookCalls = 0;
    serial.setTurn([&] { ++hookCalls; });
    EXPECT_EQ(receiveError(serial, BusLink::receiveTimeoutMs), ESynaSerError::Timeout);
    EXPECT_GT(hookCalls, 0);
}

TEST_F(PosixSerialTest, PendingInputDiscardedOnOpen)
{
    sim.writeRaw({252, 170, 66, 89, 88});
    ASSERT_TRUE(sim.waitForPending(5, generousMs));

    // Only the open itself: the purge that BusLink adds would hide a missing
    // flush in the line.
    TBlockSerial serial(ports);
    serial.openPort("COM1");
    EXPECT_EQ(sim.pendingOnSlave(), 0);
    sim.writeRaw({0x5A});
    EXPECT_EQ(serial.receiveByte(generousMs), 0x5A);
}

TEST_F(PosixSerialTest, AddressByteArrivesThoughThePortClosesRightAfter)
{
    // Each address phase ends with the port purged, closed and opened again
    // straight after the byte; a purge or close that drops output already
    // handed over loses some of them. No device sits at these addresses.
    link.baudRate = 2400;
    std::vector<uint8_t> sent;
    for (uint8_t address = 1; address <= 200; ++address) {
        link.OtevriPort();
        ASSERT_TRUE(link.portOpen());
        link.sendAddress(address);
        link.ZavriPort();
        sent.push_back(address);
    }
    EXPECT_TRUE(sim.waitForReceived(sent.size(), generousMs));
    EXPECT_EQ(receivedBytes(), sent);
}

TEST_F(PosixSerialTest, IdentificationExchangeGivesValidBody)
{
    for (int32_t baud : {19200, 2400}) {
        SCOPED_TRACE(baud);
        link.baudRate = baud;
        link.OtevriPort();
        ASSERT_TRUE(link.portOpen());
        const BusReply reply = link.identify(BusLink::converterAddress);
        ASSERT_EQ(reply.outcome, BusReply::Outcome::Valid);
        ASSERT_EQ(reply.body.size(), size_t(BusLink::identificationBodyLength));
        EXPECT_EQ(reply.body[0], 170);
        EXPECT_EQ(std::string(reply.body.begin() + 1, reply.body.begin() + 4), "KZV");
        uint8_t sum = 0;
        for (uint8_t b : reply.body)
            sum = static_cast<uint8_t>(sum + b);
        EXPECT_EQ(sum, 0);
        // After the exchange the line is left at the data-phase settings.
        const std::optional<termios> tio = sim.slaveSettings();
        ASSERT_TRUE(tio);
        EXPECT_FALSE(tio->c_cflag & PARODD);
        link.ZavriPort();
    }
    std::vector<uint8_t> request{255};
    request.insert(request.end(), BusLink::identificationRequest.begin(), BusLink::identificationRequest.end());
    std::vector<uint8_t> both = request;
    both.insert(both.end(), request.begin(), request.end());
    EXPECT_EQ(receivedBytes(), both);
    EXPECT_EQ(sim.requestsAnswered(), 2);
}

TEST(PosixSerialFaultTest, SpoiledRepliesAreNotTakenForValid)
{
    struct Case {
        SimFault::Kind fault;
        BusReply::Outcome reply;
        const char* name;
    };
    const Case cases[] = {
        {SimFault::Kind::WrongAck, BusReply::Outcome::None, "wrong ack"},
        {SimFault::Kind::BadSum, BusReply::Outcome::Invalid, "bad sum"},
        {SimFault::Kind::CutShort, BusReply::Outcome::None, "cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimDevice converter = SimDevice::converter("BYX ");
        converter.identFault.kind = c.fault;
        converter.identFault.cutAfter = 4;
        PtySimulator sim({converter});
        PosixPortSystem ports([&](const std::string&) { return sim.slavePath(); }, [] { return std::string(); });
        BusLink link(ports);
        link.setPortName("COM1");
        link.baudRate = 19200;
        link.OtevriPort();
        ASSERT_TRUE(link.portOpen());
        EXPECT_EQ(link.identify(BusLink::converterAddress).outcome, c.reply);
        link.ZavriPort();
    }
}

TEST(PosixSerialOpenTest, MissingDeviceSetsPortError)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/dev/kavor-no-such-tty", "no such path"},
        {"/dev/null", "not a tty"},
        {"", "no device for the name"},
    };
    for (const auto& [path, why] : cases) {
        SCOPED_TRACE(why);
        const std::string device = path;
        PosixPortSystem ports([&](const std::string&) { return device; }, [] { return std::string(); });
        BusLink link(ports);
        link.setPortName("COM1");
        link.OtevriPort();
        EXPECT_FALSE(link.portOpen());
        link.ZavriPort();
    }
}

// The error text of a real failure names its cause in Czech; the system's
// text, which depends on the locale, follows as a detail.
TEST(PosixSerialOpenTest, OpenFailuresNameTheirCauseInCzech)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/dev/kavor-no-such-tty", "port COM1: zařízení nebylo nalezeno (podrobnosti: open /dev/kavor-no-such-tty: "},
        {"/dev/null", "port COM1: zařízení není sériový port (podrobnosti: TIOCEXCL /dev/null: "},
        {"", "port COM1: zařízení nebylo nalezeno (podrobnosti: no device for COM1)"},
    };
    for (const auto& [path, text] : cases) {
        SCOPED_TRACE(path);
        const std::string device = path;
        PosixPortSystem ports([&](const std::string&) { return device; }, [] { return std::string(); });
        TBlockSerial serial(ports);
        try {
            serial.openPort("COM1");
            FAIL() << "the open succeeded";
        } catch (const ESynaSerError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(text, 0), 0u) << e.what();
        }
    }
}

TEST_F(PosixSerialTest, AHangUpIsReportedAsAnUnpluggedDevice)
{
    TBlockSerial serial(ports);
    serial.openPort("COM1");
    serial.setLine(19200, Parity::Space);
    serial.setTurn([&] { sim.hangUp(); });
    try {
        serial.receiveByte(generousMs);
        FAIL() << "a byte came after the hang-up";
    } catch (const ESynaSerError& e) {
        const std::string unplugged = "port COM1: zařízení bylo odpojeno nebo se přerušilo spojení (podrobnosti: ";
        EXPECT_EQ(std::string(e.what()).rfind(unplugged, 0), 0u) << e.what();
    }
}

TEST_F(PosixSerialTest, HangUpEndsTheReceiveOnceWithoutSpinning)
{
    TBlockSerial serial(ports);
    serial.openPort("COM1");
    serial.setLine(19200, Parity::Space);
    // The hang-up comes from inside the wait, as when the adapter is pulled
    // while the program waits for a reply. After it the receive must fail
    // straight away, without going round the wait loop again.
    int hookCalls = 0;
    serial.setTurn([&] {
        if (++hookCalls == 3)
            sim.hangUp();
    });
    EXPECT_EQ(receiveError(serial, 60000), ESynaSerError::ReceiveFailed);
    EXPECT_EQ(hookCalls, 3);

    // Every later use fails at once too.
    EXPECT_EQ(receiveError(serial, 60000), ESynaSerError::ReceiveFailed);
    EXPECT_EQ(hookCalls, 3);
    EXPECT_THROW(serial.sendByte(5), ESynaSerError);
    EXPECT_THROW(serial.purge(), ESynaSerError);
}

TEST_F(PosixSerialTest, HangUpMidReplyEndsTheExchangeAsALineFailure)
{
    link.baudRate = 19200;
    link.OtevriPort();
    ASSERT_TRUE(link.portOpen());
    link.sendAddress(17);
    link.sendData({9});
    sim.writeRaw({252, 0x34});
    ASSERT_TRUE(sim.waitForPending(2, generousMs));
    // The window also gets its turn while a byte is awaited, so on a busy
    // machine a turn may come before the first body byte is in: the line is
    // hung up at the first turn after both bytes were taken off the line.
    bool hungUp = false;
    link.setTurn([&] {
        if (!hungUp && sim.pendingOnSlave() == 0) {
            sim.hangUp();
            hungUp = true;
        }
    });
    std::vector<TrafficEvent> log;
    link.tap = [&](const TrafficEvent& e) { log.push_back(e); };
    BusRequest request;
    request.bodyLength = 3;
    request.turnEachByte = true;
    try {
        link.receiveReply(request);
        ADD_FAILURE() << "the hang-up was taken for a silent unit";
    } catch (const ESynaSerError& e) {
        EXPECT_EQ(e.failure, LineFailure::Unplugged) << e.what();
    }
    EXPECT_TRUE(hungUp);
    // The reply as far as it came is in the log, as an incomplete one.
    const auto reply = std::find_if(log.begin(), log.end(),
                                    [](const TrafficEvent& e) { return e.kind == TrafficEvent::Kind::Reply; });
    ASSERT_NE(reply, log.end());
    EXPECT_EQ(reply->bytes, (std::vector<uint8_t>{252, 0x34}));
    EXPECT_EQ(reply->outcome, TrafficEvent::Outcome::Incomplete);
    link.ZavriPort();
    EXPECT_FALSE(link.blockSerial);
}

namespace {

// Opens a device as an ordinary user would: in a child process that gives
// up root's rights first, since root opens what others may not. Returns the
// kind of failure the line reported and the text of the error raised.
std::pair<LineFailure, std::string> openAsOrdinaryUser(const std::string& device)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {LineFailure::Other, "pipe"};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        const uid_t nobody = 65534;
        std::string result = "x";
        if (::getuid() == 0
            && (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0
                || ::setresuid(nobody, nobody, nobody) != 0)) {
            result = "cannot drop rights";
        } else {
            PosixPortSystem ports([&](const std::string&) { return device; }, [] { return std::string(); });
            TBlockSerial serial(ports);
            try {
                serial.openPort("COM1");
                result = std::string(1, char('0')) + "opened";
            } catch (const ESynaSerError& e) {
                result = std::string(1, char('0' + static_cast<int>(e.failure))) + e.what();
            }
        }
        (void)!::write(pipeFds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (text.empty())
        return {LineFailure::Other, "no answer from the child"};
    return {static_cast<LineFailure>(text[0] - '0'), text.substr(1)};
}

} // namespace

// Access denied and a device held by another program, from the real line's
// own errors: a device file the user may not open, and a pty that this test
// holds open exclusively.
TEST_F(PosixSerialTest, AccessDeniedAndBusyDevicesAreToldApart)
{
    QTemporaryDir dir;
    const std::string locked = dir.filePath("ttyLocked").toStdString();
    {
        QFile file(QString::fromStdString(locked));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::chmod(locked.c_str(), 0000), 0);
    ASSERT_EQ(::chmod(dir.path().toLocal8Bit().constData(), 0755), 0);
    const auto [deniedKind, deniedText] = openAsOrdinaryUser(locked);
    EXPECT_EQ(deniedKind, LineFailure::AccessDenied) << deniedText;
    EXPECT_EQ(deniedText.rfind("port COM1: přístup k zařízení byl odepřen (podrobnosti: open " + locked, 0), 0u)
        << deniedText;
    // The device's group is what the advice names.
    PosixPortSystem ports([&](const std::string&) { return locked; }, [] { return std::string(); });
    EXPECT_EQ(ports.describe("COM1").group, std::string(::getgrgid(::getegid())->gr_name));
    EXPECT_EQ(ports.describe("COM1").path, locked);

    // The pty held open by this test, exclusively, as the program holds its
    // port; others may use the device file itself.
    link.OtevriPort();
    ASSERT_TRUE(link.portOpen());
    ASSERT_EQ(::chmod(sim.slavePath().c_str(), 0666), 0);
    const auto [busyKind, busyText] = openAsOrdinaryUser(sim.slavePath());
    EXPECT_EQ(busyKind, LineFailure::Busy) << busyText;
    EXPECT_NE(busyText.find("zařízení"), std::string::npos) << busyText;
    link.ZavriPort();
}
