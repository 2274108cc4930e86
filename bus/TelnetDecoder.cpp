#include "bus/TelnetDecoder.h"

using namespace telnet;

namespace {

// Room at the end of a buffer taken from the front: what has been taken
// goes once the buffer is full, so that it grows only with what is held.
template <typename T>
void makeRoom(std::vector<T>& buffer, size_t& head)
{
    if (head > 0 && buffer.size() == buffer.capacity()) {
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(head));
        head = 0;
    }
}

} // namespace

bool TelnetDecoder::take(const uint8_t* bytes, size_t count)
{
    if (overflow_ != Overflow::None)
        return false;
    for (size_t i = 0; i < count; ++i)
        if (!takeByte(bytes[i]))
            return false;
    return true;
}

bool TelnetDecoder::takeByte(uint8_t byte)
{
    switch (state_) {
    case State::Data:
        if (byte == IAC) {
            state_ = State::Command;
            return true;
        }
        return pushData(byte);
    case State::Command:
        state_ = State::Data;
        if (byte == IAC)
            return pushData(IAC);
        if (byte >= WILL) {
            verb_ = byte;
            state_ = State::Option;
        } else if (byte == SB) {
            sub_.clear();
            state_ = State::Sub;
        }
        // Any other command (NOP, GA, a stray SE ...) carries nothing.
        return true;
    case State::Option:
        state_ = State::Data;
        return takeOption(verb_, byte);
    case State::Sub:
        if (byte == IAC) {
            state_ = State::SubCommand;
            return true;
        }
        break;
    case State::SubCommand:
        if (byte != IAC) {
            // SE, or a broken subnegotiation that ends here all the same.
            state_ = State::Data;
            return takeSubnegotiation();
        }
        state_ = State::Sub;
        break;
    }
    // A byte of a subnegotiation.
    if (sub_.size() >= limits_.subnegotiation) {
        overflow_ = Overflow::Subnegotiation;
        return false;
    }
    sub_.push_back(byte);
    return true;
}

bool TelnetDecoder::pushData(uint8_t byte)
{
    if (data_.size() - dataHead_ >= limits_.data) {
        overflow_ = Overflow::Data;
        return false;
    }
    makeRoom(data_, dataHead_);
    data_.push_back(byte);
    ++dataReceived_;
    return true;
}

bool TelnetDecoder::takeOption(uint8_t verb, uint8_t option)
{
    heard_[option] = true;
    // Answers to what the client offered or asked need no reply, nor does
    // the server's refusal of anything; the rest is declined.
    const bool ours = option == optComPort || option == optBinary || option == optSuppressGoAhead;
    const bool theirs = option == optBinary || option == optSuppressGoAhead;
    switch (verb) {
    case DO:
        if (option == optComPort)
            comPortAgreed_ = true;
        return ours || owe(WONT, option);
    case DONT:
        if (option == optComPort)
            comPortRefused_ = true;
        return true;
    case WILL:
        return theirs || owe(DONT, option);
    default: // WONT: nothing to agree to
        return true;
    }
}

bool TelnetDecoder::owe(uint8_t verb, uint8_t option)
{
    if (replies_.size() + 3 > limits_.replies) {
        overflow_ = Overflow::Replies;
        return false;
    }
    replies_.insert(replies_.end(), {IAC, verb, option});
    return true;
}

bool TelnetDecoder::takeSubnegotiation()
{
    const bool answer = sub_.size() >= 2 && sub_[0] == optComPort && sub_[1] >= serverOffset;
    if (!answer) {
        sub_.clear();
        return true;
    }
    if (answers_.size() - answersHead_ >= limits_.answers) {
        overflow_ = Overflow::Answers;
        return false;
    }
    makeRoom(answers_, answersHead_);
    uint32_t value = 0;
    for (size_t i = 2; i < sub_.size(); ++i)
        value = (value << 8) | sub_[i];
    answers_.push_back({static_cast<uint8_t>(sub_[1] - serverOffset), value, dataReceived_});
    sub_.clear();
    return true;
}

uint8_t TelnetDecoder::takeData()
{
    const uint8_t byte = data_[dataHead_++];
    if (dataHead_ == data_.size()) {
        data_.clear();
        dataHead_ = 0;
    }
    return byte;
}

size_t TelnetDecoder::dropDataBefore(uint64_t mark)
{
    const size_t held = data_.size() - dataHead_;
    const uint64_t first = dataReceived_ - held;
    if (mark <= first)
        return 0;
    if (mark - first >= held) {
        data_.clear();
        dataHead_ = 0;
        return held;
    }
    dataHead_ += static_cast<size_t>(mark - first);
    return static_cast<size_t>(mark - first);
}

TelnetDecoder::Answer TelnetDecoder::takeAnswer()
{
    const Answer answer = answers_[answersHead_++];
    if (answersHead_ == answers_.size()) {
        answers_.clear();
        answersHead_ = 0;
    }
    return answer;
}

size_t TelnetDecoder::held() const
{
    return sub_.size() + (data_.size() - dataHead_) + (answers_.size() - answersHead_) + replies_.size();
}

void TelnetDecoder::reset()
{
    // The buffers keep their room for the next connection.
    state_ = State::Data;
    verb_ = 0;
    sub_.clear();
    data_.clear();
    dataHead_ = 0;
    dataReceived_ = 0;
    answers_.clear();
    answersHead_ = 0;
    replies_.clear();
    comPortAgreed_ = comPortRefused_ = false;
    heard_.reset();
    overflow_ = Overflow::None;
}
