/*
 * Decodes Base64 text in one pass, skipping blanks and line breaks and requiring padded groups of
 * four.
 */
#include "engine/base/Base64.h"

namespace qe {

bool decodeBase64(std::string_view text, std::vector<uint8_t>& out)
{
    out.clear();
    out.reserve(text.size() / 4 * 3);
    uint32_t acc = 0;
    int bits = 0, count = 0, padding = 0;
    for (unsigned char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=') {
            ++padding;
            ++count;
            continue;
        } else {
            return false;
        }
        if (padding) return false;
        // Old high bits may fall off the unsigned shift, since at most six are still unread.
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        ++count;
        // For "TW", 19 and 22 make acc 1238 with 12 bits; 1238 >> 4 gives byte 77.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t((acc >> bits) & 0xFF));
        }
    }
    // On false, out may hold a partial result; empty text succeeds.
    return count % 4 == 0 && padding <= 2;
}

} // namespace qe
