/*
 * Makes bytes from outside fit for one printed line by walking them character by character: utf8At
 * measures and decodes the one at hand, and printableText copies it or writes an escape in its
 * place.
 */
#include "platform/PrintableText.h"

#include <cstdint>
#include <cstdio>

namespace {

// The length of the UTF-8 character at text[i] and its code point; 0 when
// the bytes there are no whole, shortest form of one.
size_t utf8At(const std::string& text, size_t i, uint32_t& code)
{
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t first = byte(i);
    size_t length = 0;
    uint32_t least = 0;
    if (first < 0x80) {
        code = first;
        return 1;
    }
    if ((first & 0xE0) == 0xC0) {
        length = 2, code = first & 0x1F, least = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3, code = first & 0x0F, least = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4, code = first & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // Checked before the following bytes are read, so a character cut off by the end of the text
    // is refused without reading past it.
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // The bit pattern alone is not enough: C0 80 decodes to 0, which is below the least value for
    // two bytes, and surrogates are no characters.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

std::string printableText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    char escape[8];
    for (size_t i = 0; i < text.size();) {
        uint32_t code = 0;
        const size_t length = utf8At(text, i, code);
        if (length == 0) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(static_cast<uint8_t>(text[i])));
            out += escape;
            // Only the one bad byte is passed over, so decoding picks up at the next: E2 41 gives
            // \xe2 and then A.
            ++i;
            continue;
        }
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
            out += escape;
        } else {
            out.append(text, i, length);
        }
        i += length;
    }
    return out;
}
