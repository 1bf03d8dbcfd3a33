// RFC 4648 section 4 Base64 with padding, no line breaks.
#include <cstdint>

#include "JzBase.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps one alphabet character to its 6-bit value, in the same order as kAlphabet. Anything else
// gives -1, including '=', so callers handle padding separately.
int Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Decoded length of well-formed text, or -1 when the text is not well formed.
long DecodedLength(const char* text, size_t len) {
    if (len % 4 != 0) return -1;
    if (len == 0) return 0;
    size_t pad = 0;
    // Up to two trailing '=' count as padding. An '=' anywhere earlier is caught by the loop
    // below, since Value refuses it.
    if (text[len - 1] == '=') pad = text[len - 2] == '=' ? 2 : 1;
    for (size_t i = 0; i < len - pad; ++i)
        if (Value(static_cast<unsigned char>(text[i])) < 0) return -1;
    // Pad bits must be zero (RFC 4648 section 3.5), so each text has one meaning.
    int last = Value(static_cast<unsigned char>(text[len - pad - 1]));
    // With one '=' the last data character carries 2 unused low bits; with two it carries 4.
    if ((pad == 1 && (last & 0x03)) || (pad == 2 && (last & 0x0f))) return -1;
    // Example: 8 characters with one '=' decode to 8 / 4 * 3 - 1 = 5 bytes.
    return static_cast<long>(len / 4 * 3 - pad);
}

}  // namespace

int JzBase_Base64Encode(const void* data, size_t len, char* out, size_t* size) {
    if (!size || (!data && len)) return -1;
    // Every 3 input bytes, and a final 1 or 2, become 4 characters: 1, 2 or 3 bytes need 4, and 4
    // bytes need 8.
    size_t need = (len + 2) / 3 * 4;
    if (!out) {
        *size = need;
        return 0;
    }
    if (*size < need) return -1;
    const auto* in = static_cast<const uint8_t*>(data);
    char* o = out;
    size_t i = 0;
    for (; i + 3 <= len; i += 3) {
        uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
        *o++ = kAlphabet[v >> 18];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = kAlphabet[(v >> 6) & 63];
        *o++ = kAlphabet[v & 63];
    }
    // Example: a tail of "M" "a" gives v = 0x4D6100, read as the 6-bit groups 19, 22 and 4, so the
    // output ends "TWE=".
    if (len - i == 1) {
        uint32_t v = uint32_t{in[i]} << 16;
        *o++ = kAlphabet[v >> 18];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = '=';
        *o++ = '=';
    } else if (len - i == 2) {
        uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8);
        *o++ = kAlphabet[v >> 18];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = kAlphabet[(v >> 6) & 63];
        *o++ = '=';
    }
    *size = need;
    return 0;
}

int JzBase_Base64Decode(const char* text, size_t len, void* out, size_t* size) {
    if (!size || (!text && len)) return -1;
    long need = DecodedLength(text, len);
    if (need < 0) return -1;
    if (!out) {
        *size = static_cast<size_t>(need);
        return 0;
    }
    if (*size < static_cast<size_t>(need)) return -1;
    auto* o = static_cast<uint8_t*>(out);
    size_t n = 0;
    for (size_t i = 0; i < len; i += 4) {
        uint32_t v = 0;
        int chars = 0;
        for (size_t j = 0; j < 4; ++j) {
            unsigned char c = static_cast<unsigned char>(text[i + j]);
            if (c == '=') break;
            v |= static_cast<uint32_t>(Value(c)) << (18 - 6 * j);
            ++chars;
        }
        // A group of 4 characters yields 3 bytes, 3 yield 2 and 2 yield 1, each taken from the top
        // of v downwards.
        for (int k = 0; k < chars - 1; ++k) o[n++] = static_cast<uint8_t>(v >> (16 - 8 * k));
    }
    *size = n;
    return 0;
}
