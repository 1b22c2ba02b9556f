// Bit vectors: word-wise operations on fixed-size vectors of 64-bit words.

#include <stdint.h>
#include <string.h>
#include <zu/bitv.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/vls.h>

namespace {

// Stores bit i in word i / 64 at position i % 64, and builds set operations, shifts, comparisons
// and text output on that layout. Vectors start zeroed in zu_bitv_new and are released with
// zu_bitv_free. Counting, iteration and hex output read whole words or bytes without masking, so
// they depend on the unused high bits of the last word being zero. The single-bit calls check
// neither the vector nor the index, which must be below nbits.
constexpr size_t kWordBits = 64;

// Words that hold nbits bits (0 for 0 bits).
size_t used_words(size_t nbits) {
    return (nbits + kWordBits - 1) / kWordBits;
}

// Mask of the valid low bits of the last word; all ones when nbits fills it.
uint64_t last_word_mask(size_t nbits) {
    size_t r = nbits % kWordBits;
    // For 70 bits, r is 6 and the mask is 0x3f. Zero bits also give all ones, so callers first
    // make sure that there is a last word.
    return r ? (UINT64_C(1) << r) - 1 : ~UINT64_C(0);
}

// Mask of bits 0 to n - 1 of one word, n at most 64.
uint64_t low_mask(size_t n) {
    // Shifting a 64-bit value by 64 is undefined, hence the separate case for a full word.
    return n >= kWordBits ? ~UINT64_C(0) : (UINT64_C(1) << n) - 1;
}

// True when bits lo to hi - 1 of the vector are all zero.
bool range_zero(const struct zu_bitv *bv, size_t lo, size_t hi) {
    while (lo < hi) {
        size_t w = lo / kWordBits, pos = lo % kWordBits;
        // Each pass covers the rest of one word or the rest of the range, whichever is shorter.
        // For lo 10 and hi 130 the passes take 54, 64 and 2 bits.
        size_t n = kWordBits - pos;
        if (n > hi - lo) n = hi - lo;
        if ((bv->bits[w] >> pos) & low_mask(n)) return false;
        lo += n;
    }
    return true;
}

// True when bits 0 to n - 1 of the two vectors are equal.
bool prefix_equal(const struct zu_bitv *a, const struct zu_bitv *b, size_t n) {
    size_t full = n / kWordBits;
    for (size_t i = 0; i < full; i++)
        if (a->bits[i] != b->bits[i]) return false;
    size_t r = n % kWordBits;
    // The test for r == 0 must come first: when n ends on a word boundary, bits[full] may lie past
    // the storage.
    return r == 0 || ((a->bits[full] ^ b->bits[full]) & low_mask(r)) == 0;
}

}  // namespace

struct zu_bitv *zu_bitv_new(size_t nbits) {
    size_t words = used_words(nbits);
    // Even an empty vector gets one word, because zu_bitv_clear writes bits[0] whatever the
    // length.
    if (words == 0) words = 1;
    struct zu_bitv *bv = (struct zu_bitv *)zu_calloc(
        1, sizeof(struct zu_bitv) + words * sizeof(uint64_t), "struct zu_bitv");
    zu_list_init_magic(&bv->link, ZU_BITV_MAGIC);
    bv->nbits = nbits;
    return bv;
}

void zu_bitv_free(struct zu_bitv *bv) {
    ZU_CK_MAGIC(bv, ZU_BITV_MAGIC, "zu_bitv");
    // Only this vector's own links are reset and its neighbours are not updated, so a vector that
    // is in a list has to be taken out before it is freed.
    bv->link.forw = NULL;
    bv->link.back = NULL;
    zu_free(bv, "struct zu_bitv");
}

void zu_bitv_clear(struct zu_bitv *bv) {
    ZU_CK_MAGIC(bv, ZU_BITV_MAGIC, "zu_bitv");
    memset(bv->bits, 0, used_words(bv->nbits) * sizeof(uint64_t));
    bv->bits[0] = 0;
}

void zu_bitv_or(struct zu_bitv *ov, const struct zu_bitv *iv) {
    // Only words present in both vectors are combined; further words of ov keep their value, as if
    // iv went on with zeros.
    size_t w = used_words(ov->nbits < iv->nbits ? ov->nbits : iv->nbits);
    for (size_t i = 0; i < w; i++) ov->bits[i] |= iv->bits[i];
}

void zu_bitv_and(struct zu_bitv *ov, const struct zu_bitv *iv) {
    size_t w = used_words(ov->nbits < iv->nbits ? ov->nbits : iv->nbits);
    for (size_t i = 0; i < w; i++) ov->bits[i] &= iv->bits[i];
    size_t ow = used_words(ov->nbits);
    // Words that iv lacks count as zero, so they are cleared here. With 200 bits in ov and 64 in
    // iv, words 1 to 3 are wiped.
    for (size_t i = w; i < ow; i++) ov->bits[i] = 0;
}

void zu_bitv_xor(struct zu_bitv *ov, const struct zu_bitv *iv) {
    ZU_CK_MAGIC(ov, ZU_BITV_MAGIC, "zu_bitv");
    ZU_CK_MAGIC(iv, ZU_BITV_MAGIC, "zu_bitv");
    size_t w = used_words(ov->nbits < iv->nbits ? ov->nbits : iv->nbits);
    for (size_t i = 0; i < w; i++) ov->bits[i] ^= iv->bits[i];
}

void zu_bitv_not(struct zu_bitv *bv) {
    ZU_CK_MAGIC(bv, ZU_BITV_MAGIC, "zu_bitv");
    size_t words = used_words(bv->nbits);
    for (size_t i = 0; i < words; i++) bv->bits[i] = ~bv->bits[i];
    // Inverting also sets the unused high bits of the last word. Without this mask,
    // zu_bitv_count_set and zu_bitv_foreach would report bits past the end.
    if (words) bv->bits[words - 1] &= last_word_mask(bv->nbits);
}

void zu_bitv_shift_vector(struct zu_bitv *bv, int amount) {
    ZU_CK_MAGIC(bv, ZU_BITV_MAGIC, "zu_bitv");
    if (amount == 0 || bv->nbits == 0) return;
    size_t words = used_words(bv->nbits);
    uint64_t *w = bv->bits;

    if (amount > 0) {
        // Towards higher indices: fill from the top word down, reading only lower words
        size_t k = (size_t)amount / kWordBits, s = (size_t)amount % kWordBits;
        if (k >= words) {
            memset(w, 0, words * sizeof(uint64_t));
            return;
        }
        // Going downwards keeps the source words unread until they are used. With s equal to 0 the
        // carry is left out, since a shift by 64 is undefined. Shifting 128 bits by 70 gives k = 1
        // and s = 6, so word 1 becomes word 0 << 6 and word 0 becomes 0.
        for (size_t i = words - 1; i > k; i--)
            w[i] = (w[i - k] << s) | (s ? w[i - k - 1] >> (kWordBits - s) : 0);
        w[k] = w[0] << s;
        for (size_t i = 0; i < k; i++) w[i] = 0;
        // Drops bits that were pushed past nbits but still fit in the last word.
        w[words - 1] &= last_word_mask(bv->nbits);
    } else {
        // Towards lower indices: fill from the bottom word up, reading only higher words
        uint64_t d = (uint64_t)(-(int64_t)amount);
        size_t k = (size_t)(d / kWordBits), s = (size_t)(d % kWordBits);
        if (k >= words) {
            memset(w, 0, words * sizeof(uint64_t));
            return;
        }
        for (size_t i = 0; i + k < words; i++) {
            uint64_t v = w[i + k] >> s;
            if (s && i + k + 1 < words) v |= w[i + k + 1] << (kWordBits - s);
            w[i] = v;
        }
        // The top k words have no source left, so zeros move in. No mask is needed here, as this
        // direction moves nothing above nbits.
        for (size_t i = words - k; i < words; i++) w[i] = 0;
    }
}

int zu_bitv_shift(void) {
    // The base-2 logarithm of the 64-bit word size, matching the >> 6 and & 63 in the single-bit
    // calls: bit 70 is bit 6 of word 1.
    return 6;
}

void zu_bitv_set(struct zu_bitv *bv, size_t bit) {
    bv->bits[bit >> 6] |= UINT64_C(1) << (bit & 63);
}

void zu_bitv_clear_bit(struct zu_bitv *bv, size_t bit) {
    bv->bits[bit >> 6] &= ~(UINT64_C(1) << (bit & 63));
}

int zu_bitv_test(const struct zu_bitv *bv, size_t bit) {
    return (int)((bv->bits[bit >> 6] >> (bit & 63)) & 1);
}

size_t zu_bitv_length(const struct zu_bitv *bv) {
    return bv->nbits;
}

size_t zu_bitv_count_set(const struct zu_bitv *bv) {
    if (!bv) return 0;
    size_t n = 0;
    size_t words = used_words(bv->nbits);
    for (size_t i = 0; i < words; i++) n += (size_t)__builtin_popcountll(bv->bits[i]);
    return n;
}

void zu_bitv_foreach(const struct zu_bitv *bv, zu_bitv_func_t fn, void *data) {
    if (!bv || !fn) return;
    size_t words = used_words(bv->nbits);
    for (size_t i = 0; i < words; i++) {
        // Works on a copy of the word, so changes that fn makes to the current word do not affect
        // this pass, while later words are read when reached. Clearing the lowest set bit each
        // time visits indices in ascending order: 0x28 yields 3, then 5.
        for (uint64_t word = bv->bits[i]; word; word &= word - 1)
            fn(i * kWordBits + (size_t)__builtin_ctzll(word), data);
    }
}

struct zu_bitv *zu_bitv_dup(const struct zu_bitv *bv) {
    // A null source yields a new empty vector rather than null, so the result has to be freed in
    // this case too.
    if (!bv) return zu_bitv_new(0);
    struct zu_bitv *out = zu_bitv_new(bv->nbits);
    zu_bitv_or(out, bv);
    return out;
}

int zu_bitv_compare_equal(const struct zu_bitv *a, const struct zu_bitv *b) {
    ZU_CK_MAGIC(a, ZU_BITV_MAGIC, "zu_bitv");
    ZU_CK_MAGIC(b, ZU_BITV_MAGIC, "zu_bitv");
    if (a->nbits != b->nbits) return 0;
    return prefix_equal(a, b, a->nbits) ? 1 : 0;
}

// Unlike zu_bitv_compare_equal, lengths may differ: the common prefix must match and the rest of
// the longer vector must be zero.
int zu_bitv_compare_equal2(const struct zu_bitv *a, const struct zu_bitv *b) {
    ZU_CK_MAGIC(a, ZU_BITV_MAGIC, "zu_bitv");
    ZU_CK_MAGIC(b, ZU_BITV_MAGIC, "zu_bitv");
    const struct zu_bitv *shorter = a->nbits <= b->nbits ? a : b;
    const struct zu_bitv *longer = shorter == a ? b : a;
    if (!prefix_equal(a, b, shorter->nbits)) return 0;
    return range_zero(longer, shorter->nbits, longer->nbits) ? 1 : 0;
}

void zu_bitv_vls(struct zu_vls *v, const struct zu_bitv *bv) {
    ZU_CK_MAGIC(v, ZU_VLS_MAGIC, "zu_vls");
    ZU_CK_MAGIC(bv, ZU_BITV_MAGIC, "zu_bitv");

    zu_vls_strcat(v, "(");
    bool first = true;
    size_t words = used_words(bv->nbits);
    for (size_t i = 0; i < words; i++) {
        uint64_t word = bv->bits[i];
        // Masked so that indices at or above nbits are never printed. Bits 0 and 3 print as "(0,
        // 3)", and a vector with no set bits as "()".
        if (i == words - 1) word &= last_word_mask(bv->nbits);
        for (; word; word &= word - 1) {
            size_t bit = i * kWordBits + (size_t)__builtin_ctzll(word);
            zu_vls_printf(v, first ? "%zu" : ", %zu", bit);
            first = false;
        }
    }
    zu_vls_strcat(v, ")");
}

void zu_pr_bitv(const char *title, const struct zu_bitv *bv) {
    ZU_CK_MAGIC(bv, ZU_BITV_MAGIC, "zu_bitv");
    struct zu_vls v = ZU_VLS_EMPTY;
    if (title) {
        zu_vls_strcat(&v, title);
        zu_vls_strcat(&v, ": ");
    }
    zu_bitv_vls(&v, bv);
    // The text goes through "%s" so that a percent sign in the title is not taken as a format.
    zu_log("%s", zu_vls_cstr(&v));
    zu_vls_free(&v);
}

void zu_bitv_to_hex(struct zu_vls *v, const struct zu_bitv *bv) {
    ZU_CK_MAGIC(v, ZU_VLS_MAGIC, "zu_vls");
    ZU_CK_MAGIC(bv, ZU_BITV_MAGIC, "zu_bitv");
    static const char kDigits[] = "0123456789abcdef";

    size_t nbytes = (bv->nbits + 7) / 8;
    if (nbytes == 0) return;
    char *buf = (char *)zu_malloc(2 * nbytes + 1, "zu_bitv_to_hex buf");
    char *out = buf;
    // Appends to v, starting with the most significant byte. Twelve bits holding 0xabc take two
    // bytes and print as "0abc".
    for (size_t j = nbytes; j-- > 0;) {
        unsigned byte = (unsigned)((bv->bits[j / 8] >> (8 * (j % 8))) & 0xff);
        *out++ = kDigits[byte >> 4];
        *out++ = kDigits[byte & 0xf];
    }
    *out = '\0';
    zu_vls_strcat(v, buf);
    zu_free(buf, "zu_bitv_to_hex buf");
}

void zu_bitv_to_binary(struct zu_vls *v, const struct zu_bitv *bv) {
    ZU_CK_MAGIC(v, ZU_VLS_MAGIC, "zu_vls");
    ZU_CK_MAGIC(bv, ZU_BITV_MAGIC, "zu_bitv");
    // Replaces the content of v, whereas zu_bitv_to_hex appends. The buffer's 3 extra characters
    // are the "0b" and the terminator, and leading zeros are kept.
    zu_vls_trunc(v, 0);
    char *buf = (char *)zu_malloc(bv->nbits + 3, "zu_bitv_to_binary buf");
    char *out = buf;
    *out++ = '0';
    *out++ = 'b';
    for (size_t i = bv->nbits; i-- > 0;) *out++ = zu_bitv_test(bv, i) ? '1' : '0';
    *out = '\0';
    zu_vls_strcat(v, buf);
    zu_free(buf, "zu_bitv_to_binary buf");
}
