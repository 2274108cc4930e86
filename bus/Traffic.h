#pragma once

#include <QString>
#include <QTime>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// What happened on the bus, as the traffic log shows it. BusLink reports
// every port open and close, every address byte, the data bytes of every
// request, every reply with its outcome, and every error of the line.
struct TrafficEvent {
    // InBandSwitch: after the address byte the parity was switched without
    // closing the port (a network line), where a local port is closed and
    // opened again.
    // LateBytes: bytes that came while the line was waited on to be quiet
    // before an exchange (a reply that came after its time-out, or noise),
    // dropped unread.
    // EarlyBytes: bytes that came before the request had gone out whole; no
    // unit can have sent them in answer to it, and the exchange is not taken.
    // Note: what the link concluded, in words (error).
    enum class Kind {
        Open,
        OpenFailed,
        Close,
        LateBytes,
        Address,
        InBandSwitch,
        Data,
        Reply,
        LineError,
        EarlyBytes,
        Note
    };
    // How a reply ended.
    enum class Outcome {
        NoAnswer,   // no acknowledgement byte in time
        WrongAck,   // the first byte was not the acknowledgement 252
        Incomplete, // a body byte did not come
        BadSum,     // the body's sum is not 0
        Trailing,   // more bytes followed the reply: it may not be this request's, and is not taken
        Valid,
    };
    Kind kind;
    std::string port; // "COM3", "rfc2217://10.0.0.5:2001"
    int32_t baud = 0;
    std::vector<uint8_t> bytes; // the address byte, the data bytes, or the reply as received
    Outcome outcome = Outcome::Valid;
    std::string error; // the line error's text, for OpenFailed and LineError
};

using TrafficTap = std::function<void(const TrafficEvent&)>;

// The outcome in words: "bez odpovědi", "chybný potvrzovací bajt",
// "neúplná odpověď", "chybný kontrolní součet", "po odpovědi přišly další
// bajty, odpověď nepřijata", "v pořádku".
QString outcomeWords(TrafficEvent::Outcome outcome);

// One line of the log: the time to the millisecond, the port and its speed,
// what happened, and bytes in hex and decimal ("FC/252"); an address byte is
// marked as such, as it goes with mark parity.
QString trafficLine(const TrafficEvent& event, const QTime& at);

// The log's lines, the newest last, at most maxLines of them: the oldest go
// first, so that a day of scans costs bounded memory. Lines are numbered
// from the start of the run, so that a viewer can take only what is new.
class TrafficLog {
public:
    explicit TrafficLog(size_t maxLines = 100000) : maxLines_(maxLines) {}

    void add(const TrafficEvent& event, const QTime& at = QTime::currentTime());
    void clear();
    size_t size() const { return lines_.size(); }
    const QString& line(size_t i) const { return lines_[i]; }
    // Number of lines ever added; the line with number n is still kept when
    // n >= added() - size().
    uint64_t added() const { return added_; }
    // The lines numbered from `from` on that are still kept.
    QStringList linesFrom(uint64_t from) const;
    // Writes the header (its own lines, when there is one) and every kept
    // line to a text file, whole or not at all, and only in the place of a
    // regular file or of nothing (writeCheckedFile); problem says why not.
    bool save(const QString& path, const QString& header = QString(), QString* problem = nullptr) const;

private:
    std::deque<QString> lines_;
    size_t maxLines_;
    uint64_t added_ = 0;
};
