// The Linux side of the Win32 line's tests under Wine: a simulated bus on a
// pty, with a control connection on the loopback interface through which
// the test program (a Windows program, which cannot look at the pty itself)
// asks what the simulator saw.
//
// Prints "pty <slave path>" and "port <TCP port>" on standard output, then
// serves until it is ended with SIGTERM or SIGINT. Commands and replies are
// one line each:
//
//   line        "mark 2400", "space 19200" or "none 2400": the parity and speed
//               the program left on the slave
//   received    every byte the program sent so far, in hex ("ff 05 1d")
//   pending     bytes on the slave's input that nobody has read yet
//   answered    requests a device answered
//   raw HH ...  puts the bytes on the program's input as they are; "ok"
//
// The devices: the converter at 255 and a unit at address 1.

#include "sim/PtySimulator.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t ending = 0;

void onEnd(int)
{
    ending = 1;
}

int baudOf(speed_t speed)
{
    switch (speed) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

std::string hexList(const std::vector<uint8_t>& bytes)
{
    std::string out;
    char buf[4];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        if (!out.empty())
            out += ' ';
        out += buf;
    }
    return out;
}

std::string answer(PtySimulator& sim, const std::string& command)
{
    std::istringstream in(command);
    std::string verb;
    in >> verb;
    if (verb == "line") {
        const std::optional<termios> tio = sim.slaveSettings();
        if (!tio)
            return "gone";
        // A pty keeps CMSPAR and PARODD but always clears PARENB.
        const char* parity = !(tio->c_cflag & CMSPAR) ? "none" : (tio->c_cflag & PARODD) ? "mark" : "space";
        return std::string(parity) + " " + std::to_string(baudOf(cfgetospeed(&*tio)));
    }
    if (verb == "received") {
        std::vector<uint8_t> bytes;
        for (const PtySimulator::Arrival& a : sim.received())
            bytes.push_back(a.byte);
        return hexList(bytes);
    }
    if (verb == "pending")
        return std::to_string(sim.pendingOnSlave());
    if (verb == "answered")
        return std::to_string(sim.requestsAnswered());
    if (verb == "raw") {
        std::vector<uint8_t> bytes;
        unsigned value = 0;
        while (in >> std::hex >> value)
            bytes.push_back(static_cast<uint8_t>(value));
        sim.writeRaw(bytes);
        return "ok";
    }
    return "unknown command";
}

void serve(PtySimulator& sim, int client)
{
    std::string pending;
    char buf[256];
    while (!ending) {
        const ssize_t n = ::read(client, buf, sizeof buf);
        if (n <= 0)
            return;
        pending.append(buf, static_cast<size_t>(n));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string command = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!command.empty() && command.back() == '\r')
                command.pop_back();
            const std::string reply = answer(sim, command) + "\n";
            if (::write(client, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size()))
                return;
        }
    }
}

} // namespace

int main()
{
    struct sigaction action {};
    action.sa_handler = onEnd;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    PtySimulator sim({SimDevice::converter(), SimDevice::unit(1, "VOQ ", 0x45, 1234)});

    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(server, 4) != 0 || ::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("pty-bus-host: control socket");
        return 1;
    }
    std::printf("pty %s\nport %d\n", sim.slavePath().c_str(), ntohs(address.sin_port));
    std::fflush(stdout);

    while (!ending) {
        const int client = ::accept(server, nullptr, nullptr);
        if (client < 0)
            continue;
        serve(sim, client);
        ::close(client);
    }
    ::close(server);
    return 0;
}
