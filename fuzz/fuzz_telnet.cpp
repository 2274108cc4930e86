// What an RFC 2217 server sends, any bytes at all, through the network
// line's Telnet decoder, in memory.
//
// Input: byte 0 picks the check and seeds how the stream is cut into
// pieces; the rest is the stream (even byte 0) or a program that builds one
// (odd byte 0).
//
//  - A raw stream decodes the same whole and byte by byte, and in pieces as
//    the line reads it; a decoder with small caps holds no more than its
//    caps, stops for good at the first one passed, and, when it passes
//    none, decodes as the others do. Every reply owed declines an option
//    the client does not use.
//  - A built stream holds data bytes (0xFF doubled), option commands, other
//    commands, answers to COM-PORT-OPTION with doubled 0xFF in their values,
//    subnegotiations of other options, and answers to PURGE-DATA: every data
//    byte comes out once, as it went in, except those before a purge's
//    answer, and every answer with its value and the data before it.
#include "bus/TelnetDecoder.h"

#include <cstdlib>
#include <vector>

using namespace telnet;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

using Bytes = std::vector<uint8_t>;

struct Outcome {
    Bytes data;
    std::vector<TelnetDecoder::Answer> answers;
    Bytes replies;
    bool agreed = false;
    bool refused = false;
    TelnetDecoder::Overflow overflow = TelnetDecoder::Overflow::None;
    bool operator==(const Outcome& o) const
    {
        return data == o.data && answers == o.answers && replies == o.replies && agreed == o.agreed
            && refused == o.refused && overflow == o.overflow;
    }
};

// A small generator for the cuts, so that an input always cuts the same way.
struct Cuts {
    uint32_t state;
    size_t next(size_t most)
    {
        state = state * 1103515245u + 12345u;
        return 1 + (state >> 16) % most;
    }
};

size_t capsTogether(const TelnetDecoder::Limits& l)
{
    return l.subnegotiation + l.data + l.answers + l.replies;
}

// Feeds the stream in pieces, taking the answers and replies after each
// piece as the line does, and the data at the end. With pieceMost 0 the
// stream goes whole.
Outcome decode(const Bytes& stream, TelnetDecoder& decoder, uint32_t seed, size_t pieceMost)
{
    Outcome o;
    Cuts cuts{seed};
    size_t at = 0;
    bool stopped = false;
    while (at < stream.size()) {
        const size_t n = pieceMost == 0 ? stream.size() : std::min(cuts.next(pieceMost), stream.size() - at);
        const size_t heldBefore = decoder.held();
        const bool took = decoder.take(stream.data() + at, n);
        at += n;
        // Once stopped, nothing more is taken.
        check(!stopped || (!took && decoder.held() == heldBefore));
        stopped = stopped || !took;
        check(took == (decoder.overflow() == TelnetDecoder::Overflow::None));
        check(decoder.held() <= capsTogether(decoder.limits()));
        while (decoder.hasAnswer())
            o.answers.push_back(decoder.takeAnswer());
        const Bytes replies = decoder.takeReplies();
        o.replies.insert(o.replies.end(), replies.begin(), replies.end());
    }
    while (decoder.hasData())
        o.data.push_back(decoder.takeData());
    o.agreed = decoder.comPortAgreed();
    o.refused = decoder.comPortRefused();
    o.overflow = decoder.overflow();
    return o;
}

void checkReplies(const Bytes& replies)
{
    check(replies.size() % 3 == 0);
    for (size_t i = 0; i < replies.size(); i += 3) {
        check(replies[i] == IAC);
        const uint8_t option = replies[i + 2];
        if (replies[i + 1] == WONT)
            check(option != optComPort && option != optBinary && option != optSuppressGoAhead);
        else
            check(replies[i + 1] == DONT && option != optBinary && option != optSuppressGoAhead);
    }
}

void rawStream(uint8_t seed, const Bytes& stream)
{
    TelnetDecoder whole;
    const Outcome a = decode(stream, whole, seed, 0);
    TelnetDecoder byByte;
    const Outcome b = decode(stream, byByte, seed, 1);
    TelnetDecoder inPieces;
    const Outcome c = decode(stream, inPieces, seed, 1 + seed % 64);
    check(a == b);
    check(a == c);
    checkReplies(a.replies);
    check(a.data.size() <= stream.size());
    check(whole.dataReceived() == a.data.size());

    const TelnetDecoder::Limits small{8, 16, 2, 6};
    TelnetDecoder capped(small);
    const Outcome d = decode(stream, capped, seed, 1 + seed % 7);
    if (d.overflow == TelnetDecoder::Overflow::None)
        check(d == a);
    // The cap passed is one the stream really passes.
    if (d.overflow == TelnetDecoder::Overflow::Data)
        check(a.data.size() > small.data || a.overflow != TelnetDecoder::Overflow::None);
}

void appendEscaped(Bytes& out, uint8_t byte)
{
    out.push_back(byte);
    if (byte == IAC)
        out.push_back(IAC);
}

void builtStream(uint8_t seed, const uint8_t* program, size_t size)
{
    Bytes stream;
    Bytes expectedData;
    std::vector<TelnetDecoder::Answer> expectedAnswers;
    uint64_t dataSoFar = 0;
    size_t i = 0;
    auto next = [&]() -> uint8_t { return i < size ? program[i++] : 0; };
    while (i < size) {
        const uint8_t op = next();
        switch (op % 6) {
        case 0: { // a run of data bytes
            const int count = 1 + (op >> 3) % 8;
            for (int k = 0; k < count; ++k) {
                const uint8_t b = next();
                appendEscaped(stream, b);
                expectedData.push_back(b);
                ++dataSoFar;
            }
            break;
        }
        case 1: // an option command
            stream.insert(stream.end(), {IAC, static_cast<uint8_t>(WILL + op / 6 % 4), next()});
            break;
        case 2: { // another command: NOP to GA, or a stray SE
            const uint8_t c = static_cast<uint8_t>(SE + (op / 6) % 10);
            stream.insert(stream.end(), {IAC, c});
            break;
        }
        case 3:   // an answer to a COM-PORT-OPTION command
        case 5: { // an answer to PURGE-DATA
            const uint8_t command = op % 6 == 5 ? 12 : static_cast<uint8_t>(next() % 13);
            const int length = (op >> 4) % 5;
            stream.insert(stream.end(), {IAC, SB, optComPort, static_cast<uint8_t>(command + serverOffset)});
            uint32_t value = 0;
            for (int k = 0; k < length; ++k) {
                const uint8_t b = next();
                appendEscaped(stream, b);
                value = (value << 8) | b;
            }
            stream.insert(stream.end(), {IAC, SE});
            expectedAnswers.push_back({command, value, dataSoFar});
            if (command == 12)
                expectedData.clear();
            break;
        }
        case 4: { // a subnegotiation of another option
            uint8_t option = next();
            if (option == optComPort)
                ++option;
            stream.insert(stream.end(), {IAC, SB, option});
            const int length = (op >> 3) % 16;
            for (int k = 0; k < length; ++k)
                appendEscaped(stream, next());
            stream.insert(stream.end(), {IAC, SE});
            break;
        }
        }
    }

    // Fed in pieces as the line reads them; the line drops what came before
    // a purge's answer.
    TelnetDecoder decoder;
    Cuts cuts{seed};
    Bytes data;
    std::vector<TelnetDecoder::Answer> answers;
    size_t at = 0;
    while (at < stream.size()) {
        const size_t n = std::min(cuts.next(48), stream.size() - at);
        check(decoder.take(stream.data() + at, n));
        at += n;
        while (decoder.hasAnswer()) {
            const TelnetDecoder::Answer a = decoder.takeAnswer();
            answers.push_back(a);
            if (a.command == 12) {
                decoder.dropDataBefore(a.dataBefore);
                // What the bus took came before this answer too.
                data.clear();
            }
        }
        // Now and then the bus takes a byte as it comes.
        if (cuts.next(4) == 1 && decoder.hasData())
            data.push_back(decoder.takeData());
        decoder.takeReplies();
    }
    while (decoder.hasData())
        data.push_back(decoder.takeData());
    check(answers == expectedAnswers);
    check(decoder.dataReceived() == dataSoFar);
    check(data == expectedData);
    check(decoder.held() == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] % 2 == 0)
        rawStream(data[0], Bytes(data + 1, data + size));
    else if (size <= 4096)
        builtStream(data[0], data + 1, size - 1);
    return 0;
}
