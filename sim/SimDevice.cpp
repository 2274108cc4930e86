/*
 * Turns a request into the bytes a simulated device sends back. respond() gets the clean reply
 * from answer(), silences it when the answers pattern says so, then spoils it with the fault that
 * faultFor() picks for the command. State carries over between requests: an accepted write changes
 * config, which later reads return, and requestsSeen steps through the pattern. answer() does not
 * check the request's length, so the request must already hold the bytes requestLength() gives for
 * its command.
 */
#include "sim/SimDevice.h"

#include <algorithm>

// The end is clamped to the vector's size, so the default SIZE_MAX means up to the last byte, and
// an empty range sums to 0.
uint8_t sumOf(const std::vector<uint8_t>& bytes, size_t from, size_t to)
{
    uint8_t sum = 0;
    for (size_t i = from; i < std::min(to, bytes.size()); ++i)
        sum = static_cast<uint8_t>(sum + bytes[i]);
    return sum;
}

uint8_t complementOf(uint8_t sum)
{
    // A sum of 193 gives 63, and 193 + 63 wraps to 0. For a sum of 0 the int result 256 is cut to
    // 0 by the cast.
    return static_cast<uint8_t>(256 - sum);
}

int SimDevice::requestLength(uint8_t command)
{
    switch (command) {
    case 5: // identification: 29, five zeros, checksum
        // The command byte counts too: 1 + 1 + 5 + 1 = 8.
        return 8;
    case 8: // type-specific writes: C1, checksum
    case 11:
    case 18:
        return 3;
    case 20: // general write: five bytes, checksum
        return 7;
    // An unknown command also counts as complete after one byte, and answer() then gives no reply
    // to it.
    default: // serial number (9) and the reads (10, 12, 19, 21) are the command alone
        return 1;
    }
}

const SimFault& SimDevice::faultFor(uint8_t command) const
{
    switch (command) {
    case 5:
        return identFault;
    case 9:
        return serialFault;
    case 8:
    case 11:
    case 18:
    case 20:
        return writeFault;
    // Unknown commands land here as well, but each fault leaves an empty reply empty.
    default:
        return readFault;
    }
}

std::vector<uint8_t> SimDevice::answer(const std::vector<uint8_t>& request)
{
    if (request.empty())
        return {};
    const uint8_t command = request[0];
    std::vector<uint8_t> reply{252};
    switch (command) {
    case 5: {
        std::vector<uint8_t> body{marker};
        // The identifier always fills four bytes: a shorter one is padded with spaces, a longer
        // one is cut.
        for (size_t i = 0; i < 4; ++i)
            body.push_back(i < ident.size() ? static_cast<uint8_t>(ident[i]) : uint8_t(' '));
        body.push_back(firmware);
        // The checksum covers the marker up to the firmware byte, not the 252 in front.
        body.push_back(complementOf(sumOf(body)));
        reply.insert(reply.end(), body.begin(), body.end());
        break;
    }
    case 9: {
        if (!serial)
            return {};
        // Low byte first: serial 4321 (0x10E1) travels as E1 10, with checksum 0F.
        std::vector<uint8_t> body{static_cast<uint8_t>(*serial & 0xFF), static_cast<uint8_t>(*serial >> 8)};
        body.push_back(complementOf(sumOf(body)));
        reply.insert(reply.end(), body.begin(), body.end());
        break;
    }
    case 10:
    case 12:
    case 19:
    case 21: {
        // A ZELK unit's second byte is sent but not counted in the sum.
        const bool zelk = ident.compare(0, 3, "ZLK") == 0;
        uint8_t sum = 0;
        for (size_t i = 0; i < config.size(); ++i)
            if (!(zelk && i == 1))
                sum = static_cast<uint8_t>(sum + config[i]);
        reply.insert(reply.end(), config.begin(), config.end());
        // With config {0x10, 0x55, 0x01} a ZLK unit sums to 0x11 and sends 0xEF; another unit sums
        // to 0x66 and sends 0x9A.
        reply.push_back(complementOf(sum));
        break;
    }
    case 8:
    case 11:
    case 18:
    case 20: {
        // Payload and checksum must add up to 0; the configuration bytes are
        // the last ones before the checksum.
        std::vector<uint8_t> payload(request.begin() + 1, request.end());
        uint8_t status = 0;
        if (sumOf(payload) == 0) {
            status = 170;
            // A general write carries five bytes: a three-byte config takes the last three and a
            // one-byte config only the last. A type-specific write carries one byte, so only
            // config[0] changes.
            const size_t count = std::min(config.size(), payload.size() - 1);
            if (!keepsConfig)
                std::copy(payload.end() - 1 - static_cast<long>(count), payload.end() - 1, config.begin());
        }
        // A write reply is just 252 and this status, without a checksum. writeStatus changes only
        // what is reported; a good write has already been stored above.
        reply.push_back(writeStatus.value_or(status));
        break;
    }
    default:
        return {};
    }
    return reply;
}

SimDevice::Reply SimDevice::respond(const std::vector<uint8_t>& request)
{
    // The answer is worked out before any silence or fault, so a write whose reply is lost or
    // spoiled has still changed config.
    Reply reply{answer(request)};
    if (request.empty())
        return reply;
    if (!answers.empty()) {
        // With "+-" the first request is answered and every later one is not. Requests are counted
        // only while a pattern is set.
        const size_t seen = static_cast<size_t>(requestsSeen++);
        if (answers[std::min(seen, answers.size() - 1)] == '-')
            reply.bytes.clear();
    }
    const SimFault& fault = faultFor(request[0]);
    std::vector<uint8_t>& bytes = reply.bytes;
    switch (fault.kind) {
    case SimFault::Kind::None:
        break;
    case SimFault::Kind::Silent:
        bytes.clear();
        break;
    case SimFault::Kind::WrongAck:
        if (!bytes.empty())
            bytes[0] = fault.wrongAck;
        break;
    case SimFault::Kind::BadSum:
        // In a write reply the last byte is the status, so 170 goes out as 171.
        if (bytes.size() > 1)
            bytes.back() = static_cast<uint8_t>(bytes.back() + 1);
        break;
    case SimFault::Kind::CutShort:
        bytes.resize(std::min<size_t>(bytes.size(), static_cast<size_t>(std::max(0, fault.cutAfter))));
        break;
    case SimFault::Kind::SlowByte:
        if (fault.slowIndex >= 0 && fault.slowIndex < static_cast<int>(bytes.size())) {
            reply.slowIndex = fault.slowIndex;
            reply.delayMs = fault.delayMs;
        }
        break;
    case SimFault::Kind::Doubled: {
        // The copy is needed because a vector must not be given its own range to insert.
        const std::vector<uint8_t> once = bytes;
        bytes.insert(bytes.end(), once.begin(), once.end());
        break;
    }
    case SimFault::Kind::Declined:
        if (!bytes.empty())
            bytes[0] = fault.wrongAck;
        [[fallthrough]];
    case SimFault::Kind::Trailing:
        if (!bytes.empty())
            bytes.insert(bytes.end(), fault.stray.begin(), fault.stray.end());
        break;
    case SimFault::Kind::Copied:
        if (!bytes.empty()) {
            // The old length is the index of the copy's first byte, so the original comes on time
            // and only the copy is late.
            reply.slowIndex = static_cast<int>(bytes.size());
            reply.delayMs = fault.delayMs;
            const std::vector<uint8_t> once = bytes;
            bytes.insert(bytes.end(), once.begin(), once.end());
        }
        break;
    }
    return reply;
}

SimDevice SimDevice::converter(const std::string& ident, uint16_t serial)
{
    SimDevice d;
    d.address = 255;
    d.ident = ident;
    d.firmware = 0x21;
    d.serial = serial;
    // Clears the default single 0xFF: a configuration read then returns 252 and checksum 0, and a
    // good write stores nothing.
    d.config = {};
    return d;
}

SimDevice SimDevice::unit(uint8_t address, const std::string& ident, uint8_t firmware, std::optional<uint16_t> serial,
                          std::vector<uint8_t> config)
{
    SimDevice d;
    d.address = address;
    d.ident = ident;
    d.firmware = firmware;
    d.serial = serial;
    d.config = std::move(config);
    return d;
}
