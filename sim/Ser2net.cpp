/*
 * Runs a real ser2net process in front of a tty and ends it again. The constructor finds the
 * program, picks a port, writes the configuration and returns only when the pid file is there and
 * the port listens, so a client can connect right after it. stop() and kill() differ only in the
 * signal they give to end(). Configuration, pid file and trace lie in the temporary folder, so the
 * trace has to be read while the object lives.
 */
#include "sim/Ser2net.h"

#include "sim/TtyTrace.h"

#include "bus/SerialBackend.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <map>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Milliseconds, for each wait on its own: the process starting, the server coming up, the process
// ending.
constexpr int startLimitMs = 10000;

QString findProgram(const QString& name)
{
    QString path = QStandardPaths::findExecutable(name);
    // The PATH of an ordinary user often lacks the sbin folders, so they are searched as well.
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (path.isEmpty())
        throw std::runtime_error(name.toStdString() + " is not installed (scripts/deps.sh installs it: apt-get install "
                                 + name.toStdString() + ")");
    return path;
}

// A port nobody listens on now: the system picks one for a socket bound to
// port 0.
uint16_t freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), len) == 0
                 && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    // Closed on success too, and before ser2net starts, which has to bind this port itself.
    if (fd >= 0)
        ::close(fd);
    if (!ok)
        throw std::runtime_error("ser2net: no free port on 127.0.0.1");
    return ntohs(a.sin_port);
}

// Whether something listens on 127.0.0.1:port, from the kernel's table.
bool listening(uint16_t port)
{
    // Reading the table makes no connection, so ser2net sees no client before the caller's own.
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QString local = QStringLiteral("0100007F:%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Field 1 is the local address and field 3 the state, 0A for a listening socket; an
        // established connection on the same port does not count.
        if (fields.size() > 3 && QString::fromLatin1(fields[1]) == local && fields[3] == "0A")
            return true;
    }
    return false;
}

} // namespace

Ser2net::Ser2net(const std::string& ttyPath, Options options) : traced_(options.traced)
{
    if (!folder_.isValid())
        throw std::runtime_error("ser2net: no temporary folder");
    const QString ser2net = findProgram(QStringLiteral("ser2net"));
    port_ = freePort();

    const QString config = folder_.filePath(QStringLiteral("ser2net.yaml"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("ser2net: cannot write its configuration");
    // The temporary stream flushes at the end of the statement, so the text is in the file before
    // close(). 19200n81 is only the starting state: an RFC 2217 client can change speed and
    // parity.
    QTextStream(&file) << "%YAML 1.1\n---\n"
                       << "connection: &bus\n"
                       << "  accepter: telnet(rfc2217),tcp(nodelay),127.0.0.1," << port_ << "\n"
                       << "  connector: serialdev," << QString::fromStdString(ttyPath) << ",19200n81,local\n"
                       << "  options:\n"
                       << "    chardelay: " << (options.charDelay ? "true" : "false") << "\n";
    file.close();

    QStringList args = {QStringLiteral("-n"), QStringLiteral("-u"),
                        QStringLiteral("-c"), config,
                        QStringLiteral("-P"), folder_.filePath(QStringLiteral("ser2net.pid"))};
    QString program = ser2net;
    if (traced_) {
        program = findProgram(QStringLiteral("strace"));
        // strace takes its own options first, then the program and that program's arguments, so
        // ser2net's path ends this list and args follow it. -xx writes the bytes as hexadecimal,
        // and -s keeps long writes from being cut at strace's short default.
        args = QStringList{QStringLiteral("-f"),
                           QStringLiteral("-e"),
                           QStringLiteral("trace=write,writev,ioctl"),
                           QStringLiteral("-v"),
                           QStringLiteral("-xx"),
                           QStringLiteral("-s"),
                           QStringLiteral("65536"),
                           QStringLiteral("-o"),
                           folder_.filePath(QStringLiteral("trace.txt")),
                           ser2net}
             + args;
    }
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(program, args);
    if (!process_.waitForStarted(startLimitMs))
        throw std::runtime_error("ser2net: cannot start " + program.toStdString());

    const int64_t deadline = steadyClockMs() + startLimitMs;
    // Both are needed: the pid tells end() which process to signal, and the listening port lets a
    // client in.
    while (serverPid() <= 0 || !listening(port_)) {
        if (process_.state() == QProcess::NotRunning || steadyClockMs() >= deadline) {
            const std::string output = process_.readAll().toStdString();
            // No destructor runs after a throw here, and QProcess would end only the process it
            // started, which is strace when traced.
            stop();
            throw std::runtime_error("ser2net did not come up on port " + std::to_string(port_) + ": " + output);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

Ser2net::~Ser2net()
{
    stop();
}

std::string Ser2net::portName() const
{
    return "rfc2217://127.0.0.1:" + std::to_string(port_);
}

// Gives -1 without a file and 0 for one that is still empty, as toInt() does for text that is no
// number; a usable pid is therefore one above 0.
int Ser2net::serverPid() const
{
    QFile file(folder_.filePath(QStringLiteral("ser2net.pid")));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().trimmed().toInt();
}

// Only a pid above 0 may reach the system's kill(): 0 would signal the caller's whole process
// group, and -1 every process it may signal. Without one, the process that was started gets the
// signal.
void Ser2net::end(int signal)
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // Under strace the process started is strace; ser2net's own pid is in
    // its pid file, and strace ends when ser2net does.
    const int pid = serverPid();
    ::kill(pid > 0 ? pid : static_cast<pid_t>(process_.processId()), signal);
    // A process that outlasts the limit is killed, and the second wait lets QProcess collect it.
    if (!process_.waitForFinished(startLimitMs)) {
        process_.kill();
        process_.waitForFinished(startLimitMs);
    }
}

void Ser2net::stop()
{
    end(SIGTERM);
}

void Ser2net::kill()
{
    end(SIGKILL);
}

std::vector<TtyByte> Ser2net::ttyWrites() const
{
    return ttyWritesInTrace(folder_.filePath(QStringLiteral("trace.txt")));
}
