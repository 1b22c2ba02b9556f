// SHA-1 message digest (FIPS 180-4): 512-bit blocks, 80 rounds, big-endian words.

#include "sha1.h"

#include <string.h>

namespace zu {

namespace {

// n must lie between 1 and 31: with 0 the right shift would be by 32, which is undefined for a
// 32-bit value.
inline uint32_t rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

}  // namespace

Sha1::Sha1() : h_{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u} {}

// Folds one 64-byte block into h_ and touches neither the pending bytes nor the byte count, so
// update() can pass it the caller's memory directly. Words are built byte by byte, so p needs no
// alignment.
void Sha1::block(const uint8_t *p) {
    uint32_t w[80];
    for (int t = 0; t < 16; t++) {
        w[t] = (uint32_t)p[4 * t] << 24 | (uint32_t)p[4 * t + 1] << 16 |
               (uint32_t)p[4 * t + 2] << 8 | (uint32_t)p[4 * t + 3];
    }
    for (int t = 16; t < 80; t++) w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
    for (int t = 0; t < 80; t++) {
        uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        const uint32_t tmp = rotl(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = tmp;
    }
    h_[0] += a;
    h_[1] += b;
    h_[2] += c;
    h_[3] += d;
    h_[4] += e;
}

// Tops up a partly filled pending_ first, then hashes whole blocks straight from data, then keeps
// the tail. With 10 bytes pending and 70 new ones, 54 complete the block and 16 are stored.
void Sha1::update(const void *data, size_t len) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    total_bytes_ += len;
    if (pending_len_) {
        const size_t take = len < 64 - pending_len_ ? len : 64 - pending_len_;
        memcpy(pending_ + pending_len_, p, take);
        pending_len_ += take;
        p += take;
        len -= take;
        if (pending_len_ < 64) return;
        block(pending_);
        pending_len_ = 0;
    }
    for (; len >= 64; p += 64, len -= 64) block(p);
    if (len) {
        memcpy(pending_, p, len);
        pending_len_ = len;
    }
}

void Sha1::finish(uint8_t digest[20]) {
    // Pad with 0x80, zeros, and the message length in bits as a big-endian 64-bit number
    const uint64_t bits = total_bytes_ * 8;
    uint8_t pad[72] = {0x80};
    // The padding brings the total to 56 bytes modulo 64, leaving 8 for the length. With 3 bytes
    // pending it is 53 long (3 + 53 + 8 = 64). With 60 pending it is 60, filling two blocks. The
    // longest case, 56 pending, needs 64 + 8 bytes, the size of pad.
    const size_t pad_len = pending_len_ < 56 ? 56 - pending_len_ : 120 - pending_len_;
    for (int i = 0; i < 8; i++) pad[pad_len + i] = (uint8_t)(bits >> (56 - 8 * i));
    // The bit count had to be taken before this call, because update() adds the padding to
    // total_bytes_.
    update(pad, pad_len + 8);
    for (int i = 0; i < 5; i++) {
        digest[4 * i] = (uint8_t)(h_[i] >> 24);
        digest[4 * i + 1] = (uint8_t)(h_[i] >> 16);
        digest[4 * i + 2] = (uint8_t)(h_[i] >> 8);
        digest[4 * i + 3] = (uint8_t)h_[i];
    }
}

}  // namespace zu
