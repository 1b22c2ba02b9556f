// Base64 (RFC 4648 alphabet) encoding with a newline after every 72 characters, and decoding
// that skips every character outside the alphabet.

#include <zu/argv.h>
#include <zu/malloc.h>

#include <cstring>

namespace {

// Turns bytes into base64 text and back, with each result in a fresh zeroed buffer that is handed
// to the caller. The encoder and decoder share one alphabet: kAlphabet maps a 6-bit value to its
// character and sextet does the reverse. The string versions only measure their input with strlen
// and pass it to the block versions, so data that may hold zero bytes has to go through the block
// calls.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kGroupsPerLine = 18;

// The 6-bit value of an alphabet character, or -1.
int sextet(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

extern "C" {

ZU_EXPORT char *zu_b64_encode_block(const unsigned char *data, size_t length) {
    const size_t full = length / 3;
    // Room for the full groups, one padded group, the line breaks, and the final newline and
    // terminator. For 54 bytes, full is 18 and size is 19 * 4 + 1 + 2 = 79.
    const size_t size = (full + 1) * 4 + full / kGroupsPerLine + 2;
    char *text = static_cast<char *>(zu_calloc(1, size, "Calloc b64 buffer"));
    char *out = text;

    for (size_t g = 0; g < full; ++g) {
        const unsigned char *in = data + 3 * g;
        *out++ = kAlphabet[in[0] >> 2];
        *out++ = kAlphabet[((in[0] & 0x03) << 4) | (in[1] >> 4)];
        *out++ = kAlphabet[((in[1] & 0x0f) << 2) | (in[2] >> 6)];
        *out++ = kAlphabet[in[2] & 0x3f];
        if ((g + 1) % kGroupsPerLine == 0) *out++ = '\n';
    }
    const unsigned char *in = data + 3 * full;
    // Leftover bits are shifted up to fill a sextet and '=' completes the group. The single byte
    // 0x4D gives values 19 and 16, so the text is "TQ==" and a newline.
    switch (length % 3) {
        case 1:
            *out++ = kAlphabet[in[0] >> 2];
            *out++ = kAlphabet[(in[0] & 0x03) << 4];
            *out++ = '=';
            *out++ = '=';
            break;
        case 2:
            *out++ = kAlphabet[in[0] >> 2];
            *out++ = kAlphabet[((in[0] & 0x03) << 4) | (in[1] >> 4)];
            *out++ = kAlphabet[(in[1] & 0x0f) << 2];
            *out++ = '=';
            break;
        default:
            break;
    }
    *out++ = '\n';
    *out = '\0';
    return text;
}

ZU_EXPORT char *zu_b64_encode(const unsigned char *data) {
    return zu_b64_encode_block(data, data ? strlen(reinterpret_cast<const char *>(data)) : 0);
}

ZU_EXPORT int zu_b64_decode_block(unsigned char **output, const unsigned char *input,
                                  size_t length) {
    if (!output) return -1;
    // Skipped characters only shrink the result, so the bound from the raw length holds; the extra
    // 4 cover a partial group and the terminator.
    unsigned char *bytes = static_cast<unsigned char *>(
        zu_calloc(1, length / 4 * 3 + 4, "Calloc b64 decoding buffer"));
    *output = bytes;

    unsigned char *out = bytes;
    unsigned int group = 0;
    int have = 0;
    for (size_t i = 0; input && i < length; ++i) {
        const int v = sextet(input[i]);
        if (v < 0) continue;
        group = (group << 6) | static_cast<unsigned int>(v);
        if (++have == 4) {
            *out++ = static_cast<unsigned char>(group >> 16);
            *out++ = static_cast<unsigned char>(group >> 8);
            *out++ = static_cast<unsigned char>(group);
            group = 0;
            have = 0;
        }
    }
    // Padding was skipped above, so the count of leftover sextets decides the tail. Two sextets
    // hold 12 bits, of which the low 4 are filler: 19 and 16 make 1232, and 1232 >> 4 is 77. A
    // lone sextet is too short for a byte and is dropped.
    if (have == 2) {
        *out++ = static_cast<unsigned char>(group >> 4);
    } else if (have == 3) {
        *out++ = static_cast<unsigned char>(group >> 10);
        *out++ = static_cast<unsigned char>(group >> 2);
    }
    *out = '\0';
    // The terminator is not counted. Decoded data may itself contain zero bytes, so callers need
    // this length.
    return static_cast<int>(out - bytes);
}

ZU_EXPORT int zu_b64_decode(unsigned char **output, const char *input) {
    return zu_b64_decode_block(output, reinterpret_cast<const unsigned char *>(input),
                               input ? strlen(input) : 0);
}

}  // extern "C"
