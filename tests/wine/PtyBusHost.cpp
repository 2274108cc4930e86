// The Linux side of the Win32 line's tests under Wine: a simulated bus on a
// pty, with a control connection on the loopback interface through which
// the test program (a Windows program, which cannot look at the pty itself)
// asks what the simulator saw.
//
// Usage: pty-bus-host LINK. Points the symbolic link LINK at the pty's
// slave, prints "pty <slave path>" and "port <TCP port>" on standard
// output, then serves until it is ended with SIGTERM or SIGINT. Commands and replies are
// one line each:
//
//   line        "mark 2400", "space 19200" or "none 2400": the parity and speed
//               the program left on the slave
//   received    every byte the program sent so far, in hex ("ff 05 1d")
//   pending     bytes on the slave's input that nobody has read yet
//   answered    requests a device answered
//   raw HH ...  puts the bytes on the program's input as they are; "ok"
//   hangup      closes the pty as an unplugged adapter goes, then opens a
//               fresh one and points the link at it; "ok"
//
// The devices: the converter at 255 and a unit at address 1.

#include "sim/PtySimulator.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <memory>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t ending = 0;

// The simulated bus on a fresh pty, reached through a link of a fixed name.
class Bus {
public:
    explicit Bus(std::string link) : link_(std::move(link)) { start(); }

    PtySimulator& sim() { return *sim_; }

    // Closes the pty, as unplugging an adapter ends its line, and puts a
    // fresh one behind the link.
    void plugAnew()
    {
        sim_->hangUp();
        start();
    }

private:
    void start()
    {
        sim_ = std::make_unique<PtySimulator>(
            std::vector<SimDevice>{SimDevice::converter(), SimDevice::unit(1, "VOQ ", 0x45, 1234)});
        // The link changes in one step: a new link renamed over the old one.
        const std::string fresh = link_ + ".new";
        ::unlink(fresh.c_str());
        if (::symlink(sim_->slavePath().c_str(), fresh.c_str()) != 0 || ::rename(fresh.c_str(), link_.c_str()) != 0)
            throw std::runtime_error("pty-bus-host: cannot link " + link_);
        std::printf("pty %s\n", sim_->slavePath().c_str());
        std::fflush(stdout);
    }

    std::string link_;
    std::unique_ptr<PtySimulator> sim_;
};

void onEnd(int)
{
    ending = 1;
}

int baudOf(speed_t speed)
{
    switch (speed) {
    case B1200:
        return 1200;
    case B2400:
        return 2400;
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    default:
        return 0;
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

std::string answer(Bus& bus, const std::string& command)
{
    PtySimulator& sim = bus.sim();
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
    if (verb == "hangup") {
        bus.plugAnew();
        return "ok";
    }
    return "unknown command";
}

void serve(Bus& bus, int client)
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
            const std::string reply = answer(bus, command) + "\n";
            if (::write(client, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size()))
                return;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pty-bus-host LINK\n");
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = onEnd;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    Bus bus(argv[1]);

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
    std::printf("port %d\n", ntohs(address.sin_port));
    std::fflush(stdout);

    while (!ending) {
        const int client = ::accept(server, nullptr, nullptr);
        if (client < 0)
            continue;
        serve(bus, client);
        ::close(client);
    }
    ::close(server);
    return 0;
}
