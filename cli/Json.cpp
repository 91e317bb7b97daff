/*
 * Builds JSON string literals from bytes whose character set is unknown. JsonString walks the text
 * once: ASCII is copied or escaped, a sequence that Utf8Length accepts is copied whole, and any
 * other high byte goes through AppendLatin1 as a character of its own.
 */
#include "cli/Json.h"

#include <cstdio>

namespace {

// Length of the valid UTF-8 sequence at `pos`, or 0.
size_t Utf8Length(std::string_view text, size_t pos) {
    unsigned char lead = static_cast<unsigned char>(text[pos]);
    // Sequence length and smallest code point by lead byte (0xc0, 0xc1 and
    // leads above 0xf4 start no valid sequence).
    struct Lead {
        unsigned first, last;
        size_t length;
        unsigned min;
    };
    static const Lead kLeads[] = {{0xc2, 0xdf, 2, 0x80}, {0xe0, 0xef, 3, 0x800}, {0xf0, 0xf4, 4, 0x10000}};
    size_t length = 0;
    unsigned min = 0;
    for (const Lead& range : kLeads) {
        if (lead >= range.first && lead <= range.last) {
            length = range.length;
            min = range.min;
        }
    }
    if (length == 0) {
        return 0;
    }
    // A sequence cut off by the end of the text is not valid, and the loop below may not read past
    // it.
    if (pos + length > text.size()) {
        return 0;
    }
    // Keeps the payload bits of the lead byte. For 0xc3 0xa9 the mask is 0x7f >> 2 = 0x1f, which
    // leaves 3; the next byte adds 0x29, giving 3 << 6 | 0x29 = 0xe9.
    unsigned code = lead & (0x7f >> length);
    for (size_t i = 1; i < length; i++) {
        unsigned char next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xc0) != 0x80) {
            return 0;
        }
        code = code << 6 | (next & 0x3f);
    }
    bool surrogate = code >= 0xd800 && code <= 0xdfff;
    // The minimum rejects overlong forms: 0xe0 0x80 0x80 decodes to 0, below 0x800. The upper
    // limit rejects 0xf4 0x90 0x80 0x80, which decodes to 0x110000.
    return code >= min && code <= 0x10ffff && !surrogate ? length : 0;
}

// Needs a byte of 0x80 or more, which always makes two bytes: 0xe9 becomes 0xc3 0xa9.
void AppendLatin1(std::string& out, unsigned char byte) {
    out += char(0xc0 | byte >> 6);
    out += char(0x80 | (byte & 0x3f));
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (size_t pos = 0; pos < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[pos]);
        if (c >= 0x80) {
            size_t length = Utf8Length(text, pos);
            if (length == 0) {
                AppendLatin1(out, c);
                // Only the one byte is passed over, so a valid sequence starting right after it is
                // still found.
                pos++;
            } else {
                out.append(text, pos, length);
                pos += length;
            }
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                // The escape takes six characters and the terminating zero, which fits in eight.
                char escape[8];
                snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += char(c);
            }
        }
        pos++;
    }
    return out + "\"";
}
