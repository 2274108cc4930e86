#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// How a simulated device spoils one kind of reply.
struct SimFault {
    enum class Kind {
        None,
        Silent,   // no byte at all
        WrongAck, // the first byte is wrongAck instead of 252
        BadSum,   // the last byte of the body is off by one
        CutShort, // only the first cutAfter bytes of the reply (ack included)
        SlowByte, // byte slowIndex of the reply (ack = 0) comes delayMs late; index 0: the whole reply
        Doubled,  // the whole reply twice in a row
        Trailing, // the reply, then the stray bytes
        Copied,   // the reply, and a copy of it delayMs after its end
        Declined, // the reply with wrongAck as its first byte (a refused answer), then the stray bytes
    };
    Kind kind = Kind::None;
    uint8_t wrongAck = 0xFD;
    int cutAfter = 2;
    int slowIndex = 1;
    int delayMs = 1500;
    std::vector<uint8_t> stray = {0x00, 0x55, 0xAA};

    // The whole reply delayMs after the request: past the bus's time-out
    // when delayMs is over 1000, so it comes during the next exchange.
    static SimFault late(int delayMs)
    {
        SimFault f;
        f.kind = Kind::SlowByte;
        f.slowIndex = 0;
        f.delayMs = delayMs;
        return f;
    }
    static SimFault of(Kind kind)
    {
        SimFault f;
        f.kind = kind;
        return f;
    }
};

// A device on the simulated bus: a unit at a bus address or the converter at
// 255. It answers the identification, serial-number, configuration read and
// configuration write requests as a unit does.
struct SimDevice {
    uint8_t address = 1;
    uint8_t marker = 170;           // byte 0 of the identification reply
    std::string ident = "VOQ ";     // four identifier characters
    uint8_t firmware = 0x45;        // two hex digits: major, minor
    std::optional<uint16_t> serial; // none: the serial-number request is not answered
    // The configuration bytes as the unit keeps them, in the order they travel
    // (C1, C2, C3). A ZELK unit also sends one byte after C1 that its reply
    // sum does not count; it is kept here as the second byte.
    std::vector<uint8_t> config = {0xFF};
    std::optional<uint8_t> writeStatus; // forces the status of a write reply
    // Accepts a good write but keeps what it held, as if another unit had
    // taken the write.
    bool keepsConfig = false;

    SimFault identFault, serialFault, readFault, writeFault;
    // A device that answers only sometimes: one character per request it
    // receives, in order, '+' answers and '-' stays silent; past the end the
    // last character holds. Empty: it answers every request.
    std::string answers;
    int requestsSeen = 0;
    // The same fault for every request.
    void setFault(const SimFault& fault) { identFault = serialFault = readFault = writeFault = fault; }

    // Bytes the device expects in a request that starts with this command.
    static int requestLength(uint8_t command);
    // The device's reply to a complete request (command byte first), ack
    // included and before any fault is applied; empty when it does not answer.
    std::vector<uint8_t> answer(const std::vector<uint8_t>& request);
    const SimFault& faultFor(uint8_t command) const;

    // The reply as it goes on the line: the answer spoiled by the fault for
    // its command. From slowIndex on (when not -1) the bytes come delayMs
    // late.
    struct Reply {
        std::vector<uint8_t> bytes;
        int slowIndex = -1;
        int delayMs = 0;
    };
    Reply respond(const std::vector<uint8_t>& request);

    // Shorthands for the kinds of devices the tests and the demo use.
    static SimDevice converter(const std::string& ident = "KZV ", uint16_t serial = 4321);
    static SimDevice unit(uint8_t address, const std::string& ident, uint8_t firmware, std::optional<uint16_t> serial,
                          std::vector<uint8_t> config = {0xFF});
};

// Sum of the bytes modulo 256, and the byte that brings a sum to 0.
uint8_t sumOf(const std::vector<uint8_t>& bytes, size_t from = 0, size_t to = SIZE_MAX);
uint8_t complementOf(uint8_t sum);
