/*
 * Feeds the telnet decoder byte streams cut into pieces and checks what comes out: data, answers,
 * replies, the state of the port option and any overflow. One helper makes the cuts of a stream,
 * and the tests run their streams through it, since the network may end a piece anywhere, even
 * between an IAC and the byte it belongs to. The parameterized tests take a table of streams each,
 * one for decoding and one for the caps on what the decoder holds. Two single tests cover dropping
 * data up to an answer and a long stream whose data is taken as it comes.
 */
#include "bus/TelnetDecoder.h"

#include <gtest/gtest.h>

#include <functional>

// An answer as the failures show it.
static void PrintTo(const TelnetDecoder::Answer& a, std::ostream* os)
{
    *os << "{" << int(a.command) << ", " << a.value << ", " << a.dataBefore << "}";
}

namespace {

using namespace telnet;
using Bytes = std::vector<uint8_t>;
using Answer = TelnetDecoder::Answer;
// Telnet commands without an option byte: the byte after IAC ends them, and the next one is data
// again.
constexpr uint8_t NOP = 241, GA = 249;

// What a decoder made of a stream.
struct Decoded {
    Bytes data;
    std::vector<Answer> answers;
    Bytes replies;
    bool agreed = false;
    bool refused = false;
    // The defaults describe a stream that leaves nothing behind, so a plain Decoded{} is itself an
    // expectation.
    TelnetDecoder::Overflow overflow = TelnetDecoder::Overflow::None;
    bool operator==(const Decoded& o) const
    {
        return data == o.data && answers == o.answers && replies == o.replies && agreed == o.agreed
            && refused == o.refused && overflow == o.overflow;
    }
};

// Feeds the stream in pieces that end at the given offsets, then takes
// everything out.
Decoded decodeInPieces(const Bytes& stream, const std::vector<size_t>& cuts, TelnetDecoder::Limits limits = {})
{
    // The cuts must ascend and stay within the stream, as cut - from is unsigned and would wrap.
    // The result of take is not looked at here; a decoder that stopped shows in the overflow
    // field.
    TelnetDecoder decoder(limits);
    size_t from = 0;
    for (size_t cut : cuts) {
        decoder.take(stream.data() + from, cut - from);
        from = cut;
    }
    // The cuts hold inner offsets only, so the last piece, or the whole stream when there are
    // none, is fed here.
    decoder.take(stream.data() + from, stream.size() - from);
    Decoded d;
    while (decoder.hasData())
        d.data.push_back(decoder.takeData());
    while (decoder.hasAnswer())
        d.answers.push_back(decoder.takeAnswer());
    d.replies = decoder.replies();
    d.agreed = decoder.comPortAgreed();
    d.refused = decoder.comPortRefused();
    d.overflow = decoder.overflow();
    return d;
}

// Every way of cutting the stream in two, and byte by byte.
void forEverySplit(const Bytes& stream, const std::function<void(const std::vector<size_t>&, const std::string&)>& f)
{
    f({}, "whole");
    // Cutting starts at 1 and ends before the size, so neither piece is empty: a stream of 7 bytes
    // gives 6 cuts in two.
    for (size_t cut = 1; cut < stream.size(); ++cut)
        f({cut}, "cut at " + std::to_string(cut));
    std::vector<size_t> bytes;
    for (size_t i = 1; i < stream.size(); ++i)
        bytes.push_back(i);
    f(bytes, "byte by byte");
}

struct StreamCase {
    // Becomes part of the test's name, so it must be unique in its table and hold only characters
    // that googletest allows there.
    const char* name;
    Bytes stream;
    Decoded expected;
};
void PrintTo(const StreamCase& c, std::ostream* os)
{
    *os << c.name;
}

class TelnetStream : public testing::TestWithParam<StreamCase> {};

// The stream decodes the same however it arrives in pieces.
TEST_P(TelnetStream, DecodesTheSameAtEverySplit)
{
    const StreamCase& c = GetParam();
    forEverySplit(c.stream, [&](const std::vector<size_t>& cuts, const std::string& how) {
        const Decoded d = decodeInPieces(c.stream, cuts);
        EXPECT_EQ(d.data, c.expected.data) << how;
        EXPECT_EQ(d.answers, c.expected.answers) << how;
        EXPECT_EQ(d.replies, c.expected.replies) << how;
        EXPECT_EQ(d.agreed, c.expected.agreed) << how;
        EXPECT_EQ(d.refused, c.expected.refused) << how;
        EXPECT_EQ(d.overflow, TelnetDecoder::Overflow::None) << how;
    });
}

// This and the next two helpers fill only the fields they are given. The others keep their
// defaults, so a case also fails when something unexpected comes out.
Decoded data(Bytes bytes)
{
    Decoded d;
    d.data = std::move(bytes);
    return d;
}
Decoded answers(std::vector<Answer> answers, Bytes bytes = {})
{
    Decoded d;
    d.answers = std::move(answers);
    d.data = std::move(bytes);
    return d;
}
Decoded replies(Bytes bytes, bool agreed = false, bool refused = false)
{
    Decoded d;
    d.replies = std::move(bytes);
    d.agreed = agreed;
    d.refused = refused;
    return d;
}

// An answer's command is the wire's less 100, and its value is read high byte first: 101 with 0,
// 0, 1, 0xFF gives {1, 0x1FF}. The third number counts the decoded data before it, so 7 and a
// doubled 0xFF make 2. WILL is declined with DONT and DO with WONT, while options 0 and 3 and any
// WONT or DONT here bring no reply. The option byte after WILL is taken as it is, even when it
// equals IAC.
INSTANTIATE_TEST_SUITE_P(
    Decoder, TelnetStream,
    testing::Values(
        StreamCase{"PlainData", {0x05, 0x0D, 0x00, 0x0A}, data({0x05, 0x0D, 0x00, 0x0A})},
        StreamCase{"DoubledFFIsOneDataByte", {IAC, IAC, 0x0D, IAC, IAC, IAC, IAC}, data({0xFF, 0x0D, 0xFF, 0xFF})},
        StreamCase{"CommandsBetweenDataCarryNothing",
                   {0x41, IAC, NOP, 0x42, IAC, GA, 0x43, IAC, SE},
                   data({0x41, 0x42, 0x43})},
        StreamCase{
            "AnswerWithADoubledFFInItsValue", {IAC, SB, 44, 101, 0, 0, 1, IAC, IAC, IAC, SE}, answers({{1, 0x1FF, 0}})},
        StreamCase{"AnswerCountsTheDataBeforeIt",
                   {7, IAC, IAC, IAC, SB, 44, 112, 3, IAC, SE, 9},
                   answers({{12, 3, 2}}, {7, 0xFF, 9})},
        StreamCase{"NotificationIsCollectedAsAnAnswer", {IAC, SB, 44, 107, 0x30, IAC, SE}, answers({{7, 0x30, 0}})},
        StreamCase{"ClientCommandFromTheServerIsNoAnswer", {IAC, SB, 44, 3, 4, IAC, SE}, Decoded{}},
        StreamCase{"OtherOptionsSubnegotiationIsDropped", {IAC, SB, 24, 1, IAC, IAC, IAC, SE, 5}, data({5})},
        StreamCase{
            "BrokenSubnegotiationEndsAtAnyCommand", {IAC, SB, 44, 103, 4, IAC, NOP, 6}, answers({{3, 4, 0}}, {6})},
        StreamCase{"OptionsOfOthersAreDeclined",
                   {IAC, WILL, 1, IAC, DO, 24, IAC, WILL, 3, IAC, DO, 0, IAC, WONT, 5, IAC, DONT, 6, IAC, WILL, IAC},
                   replies({IAC, DONT, 1, IAC, WONT, 24, IAC, DONT, IAC})},
        StreamCase{"PortOptionAgreed", {IAC, DO, 44, IAC, WILL, 0}, replies({}, true)},
        StreamCase{"PortOptionRefused", {IAC, DONT, 44}, replies({}, false, true)}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

// The line's purge: data before the answer to PURGE-DATA goes, data after
// it stays, wherever the pieces of the stream end and whatever was taken
// before.
TEST(TelnetDecoder, DropsTheDataBeforeAnAnswer)
{
    // Three data bytes, 1, 2 and 0xFF, stand before the answer and two, 4 and 0xFF, after it.
    const Bytes stream = {1, 2, IAC, IAC, IAC, SB, 44, 112, 3, IAC, SE, 4, IAC, IAC};
    forEverySplit(stream, [&](const std::vector<size_t>& cuts, const std::string& how) {
        TelnetDecoder decoder;
        Bytes kept;
        size_t from = 0;
        std::vector<size_t> ends = cuts;
        ends.push_back(stream.size());
        bool tookOne = false;
        for (size_t end : ends) {
            ASSERT_TRUE(decoder.take(stream.data() + from, end - from));
            from = end;
            // The first byte may already have gone to the bus.
            if (!tookOne && decoder.hasData()) {
                EXPECT_EQ(decoder.takeData(), 1);
                tookOne = true;
            }
            // dataBefore counts from the start of the stream, not from what is still held. Here it
            // is 3: with byte 1 already taken, only 2 and 0xFF go, and a 4 that came in the same
            // piece stays.
            while (decoder.hasAnswer())
                decoder.dropDataBefore(decoder.takeAnswer().dataBefore);
        }
        while (decoder.hasData())
            kept.push_back(decoder.takeData());
        EXPECT_EQ(kept, (Bytes{4, 0xFF})) << how;
        // Counts decoded data whether taken, dropped or kept, a doubled 0xFF once: 3 before the
        // answer and 2 after.
        EXPECT_EQ(decoder.dataReceived(), 5u) << how;
    });
}

struct CapCase {
    const char* name;
    Bytes stream;
    TelnetDecoder::Overflow overflow;
};
void PrintTo(const CapCase& c, std::ostream* os)
{
    *os << c.name;
}

class TelnetCap : public testing::TestWithParam<CapCase> {};

// Four bytes of data, four of a subnegotiation, two answers and six bytes of replies.
constexpr TelnetDecoder::Limits smallLimits{4, 4, 2, 6};

// A stream that passes a cap stops the decoder at that byte, however it is
// cut: nothing held grows past the cap, and nothing more is taken until
// reset.
TEST_P(TelnetCap, StopsTheDecoderAtTheCap)
{
    const CapCase& c = GetParam();
    forEverySplit(c.stream, [&](const std::vector<size_t>& cuts, const std::string& how) {
        TelnetDecoder decoder(smallLimits);
        size_t from = 0;
        std::vector<size_t> ends = cuts;
        ends.push_back(c.stream.size());
        bool stopped = false;
        for (size_t end : ends) {
            const bool took = decoder.take(c.stream.data() + from, end - from);
            from = end;
            // The sum of all four caps, checked after each piece, also after the one that
            // overflowed.
            EXPECT_LE(decoder.held(), 4u + 4 + 2 + 6) << how;
            // Pieces after the stop are still offered, and each must be refused.
            if (stopped) {
                EXPECT_FALSE(took) << how;
            }
            stopped = stopped || !took;
        }
        EXPECT_TRUE(stopped) << how;
        EXPECT_EQ(decoder.overflow(), c.overflow) << how;
        // A refused take must leave the held amount as it was; after reset the same three bytes
        // are taken and are all that is held.
        const size_t held = decoder.held();
        const uint8_t more[] = {1, 2, 3};
        EXPECT_FALSE(decoder.take(more, sizeof more));
        EXPECT_EQ(decoder.held(), held);
        decoder.reset();
        EXPECT_TRUE(decoder.take(more, sizeof more));
        EXPECT_EQ(decoder.held(), 3u);
    });
}

// Each stream goes just past one cap. The option byte 44 counts in a subnegotiation, so 44, 107,
// 1, 2, 3 makes five against four, and a doubled 0xFF counts once. The third answer passes the cap
// of two, and the third refusal would bring the replies to nine bytes against six.
INSTANTIATE_TEST_SUITE_P(
    Decoder, TelnetCap,
    testing::Values(
        CapCase{"SubnegotiationThatNeverEnds", {IAC, SB, 44, 107, 1, 2, 3}, TelnetDecoder::Overflow::Subnegotiation},
        CapCase{"AnswerLongerThanTheCap",
                {IAC, SB, 44, 101, IAC, IAC, 0, 0, IAC, SE},
                TelnetDecoder::Overflow::Subnegotiation},
        CapCase{"DataNotTaken", {1, 2, IAC, IAC, 4, 5}, TelnetDecoder::Overflow::Data},
        CapCase{"AnswersNotTaken",
                {IAC, SB, 44, 101, IAC, SE, IAC, SB, 44, 102, IAC, SE, IAC, SB, 44, 103, IAC, SE},
                TelnetDecoder::Overflow::Answers},
        CapCase{"RepliesNotSent", {IAC, WILL, 1, IAC, DO, 24, IAC, WILL, 1}, TelnetDecoder::Overflow::Replies}),
    [](const testing::TestParamInfo<CapCase>& info) { return std::string(info.param.name); });

// The caps bound what is held, not what passes: data taken as it comes,
// 0xFF doubled on the wire, never stops the decoder.
TEST(TelnetDecoder, CapsBoundWhatIsHeldNotWhatPasses)
{
    TelnetDecoder decoder(smallLimits);
    // Six bytes on the wire but four of data, which fills the data cap exactly. It passes only if
    // the cap counts decoded bytes and taking them frees the room.
    const Bytes piece = {IAC, IAC, 1, IAC, IAC, 2};
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(decoder.take(piece.data(), piece.size())) << i;
        Bytes got;
        while (decoder.hasData())
            got.push_back(decoder.takeData());
        ASSERT_EQ(got, (Bytes{0xFF, 1, 0xFF, 2}));
    }
    EXPECT_EQ(decoder.dataReceived(), 4000u);
    EXPECT_EQ(decoder.held(), 0u);
}

} // namespace
