// What an RFC 2217 server sends, any bytes at all, through the network
// line's Telnet decoder, in memory.
//
// Input: byte 0 picks the check and seeds how the stream is cut into
// pieces; the rest is the stream (even byte 0) or a program that builds one
// (odd byte 0).
//
//  - A raw stream decodes the same whole and in pieces as the line reads
//    it (of up to 1 to 32 bytes, by byte 0), the bus taking data now and
//    then. The decoder in pieces has small caps: it holds no more than
//    them, stops for good at the first one passed, and, when it passes
//    none, decodes as the whole one does. Every reply owed declines an
//    option the client does not use.
//  - A built stream holds data bytes (0xFF doubled), option commands, other
//    commands, answers to COM-PORT-OPTION with doubled 0xFF in their values,
//    subnegotiations of other options (option 255 doubled too), and answers
//    to PURGE-DATA: every data byte comes out once, as it went in, except
//    those before a purge's answer, and every answer with its value and the
//    data before it.
//
// The decoders and buffers live from one input to the next (reset between
// them), so that an input costs no allocations: the target runs millions of
// inputs in minutes.
#include "bus/TelnetDecoder.h"

#include <algorithm>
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

// Longest stream checked; libFuzzer's -max_len keeps inputs well below.
constexpr size_t longest = 8192;

struct Outcome {
    Bytes data;
    std::vector<TelnetDecoder::Answer> answers;
    Bytes replies;
    bool agreed = false;
    bool refused = false;
    TelnetDecoder::Overflow overflow = TelnetDecoder::Overflow::None;

    void clear()
    {
        data.clear();
        answers.clear();
        replies.clear();
    }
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
// piece as the line does, and the data now and then as the bus does. With
// pieceMost 0 the stream goes whole.
void decode(const Bytes& stream, TelnetDecoder& decoder, uint32_t seed, size_t pieceMost, Outcome& o)
{
    decoder.reset();
    o.clear();
    Cuts cuts{seed};
    size_t at = 0;
    bool stopped = false;
    const size_t caps = capsTogether(decoder.limits());
    while (at < stream.size()) {
        const size_t n = pieceMost == 0 ? stream.size() : std::min(cuts.next(pieceMost), stream.size() - at);
        const size_t heldBefore = decoder.held();
        const bool took = decoder.take(stream.data() + at, n);
        at += n;
        // Once stopped, nothing more is taken.
        check(!stopped || (!took && decoder.held() == heldBefore));
        stopped = stopped || !took;
        check(took == (decoder.overflow() == TelnetDecoder::Overflow::None));
        check(decoder.held() <= caps);
        while (decoder.hasAnswer())
            o.answers.push_back(decoder.takeAnswer());
        o.replies.insert(o.replies.end(), decoder.replies().begin(), decoder.replies().end());
        decoder.clearReplies();
        if (pieceMost != 0 && cuts.next(4) == 1)
            while (decoder.hasData())
                o.data.push_back(decoder.takeData());
    }
    while (decoder.hasData())
        o.data.push_back(decoder.takeData());
    o.agreed = decoder.comPortAgreed();
    o.refused = decoder.comPortRefused();
    o.overflow = decoder.overflow();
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
    // Whole, with caps no stream checked can pass.
    static TelnetDecoder whole(TelnetDecoder::Limits{longest, longest, longest, 3 * longest});
    static Outcome a;
    decode(stream, whole, seed, 0, a);
    check(a.overflow == TelnetDecoder::Overflow::None);
    checkReplies(a.replies);
    check(a.data.size() <= stream.size());
    check(whole.dataReceived() == a.data.size());

    // In pieces, with small caps: unless a cap is passed, the same as
    // whole; the data cap only when more data came than it holds.
    static const TelnetDecoder::Limits small{16, 32, 4, 12};
    static TelnetDecoder inPieces(small);
    static Outcome b;
    decode(stream, inPieces, seed, 1 + seed % 32, b);
    if (b.overflow == TelnetDecoder::Overflow::None)
        check(b == a);
    if (b.overflow == TelnetDecoder::Overflow::Data)
        check(a.data.size() > small.data);
}

void appendEscaped(Bytes& out, uint8_t byte)
{
    out.push_back(byte);
    if (byte == IAC)
        out.push_back(IAC);
}

void builtStream(uint8_t seed, const uint8_t* program, size_t size)
{
    static Bytes stream;
    static Bytes expectedData;
    static std::vector<TelnetDecoder::Answer> expectedAnswers;
    stream.clear();
    expectedData.clear();
    expectedAnswers.clear();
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
        case 1: // an option command; its option byte is never doubled
            stream.insert(stream.end(), {IAC, static_cast<uint8_t>(WILL + op / 6 % 4), next()});
            break;
        case 2: // another command: NOP to GA, or a stray SE
            stream.insert(stream.end(), {IAC, static_cast<uint8_t>(SE + (op / 6) % 10)});
            break;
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
            stream.insert(stream.end(), {IAC, SB});
            appendEscaped(stream, option);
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
    static TelnetDecoder decoder;
    static Bytes data;
    static std::vector<TelnetDecoder::Answer> answers;
    decoder.reset();
    data.clear();
    answers.clear();
    Cuts cuts{seed};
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
        decoder.clearReplies();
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
    if (size < 1 || size > longest)
        return 0;
    static Bytes stream;
    if (data[0] % 2 == 0) {
        stream.assign(data + 1, data + size);
        rawStream(data[0], stream);
    } else {
        builtStream(data[0], data + 1, size - 1);
    }
    return 0;
}
