// The Int32 packet decoders of JT mesh data: the version-8 packet, the nested CDP2 packet with
// its Null, Bitlength, Arithmetic, Chopper and move-to-front codecs, and the residual
// predictors. Values wrap modulo 2^32; counts and nesting are bounded for hostile input.

#include <algorithm>
#include <bit>
#include <deque>

#include "jt.h"

namespace jt {

namespace {

// Upper bound on the value count a packet may declare, checked before the count is used to size a
// vector or run a loop.
constexpr int64_t kMaxValues = 100000000;
// Nesting level of the deepest packet that is still decoded; the outermost packet is level 0.
constexpr int kMaxDepth = 8;
// Number of recent values the move-to-front codec keeps for reuse by index.
constexpr size_t kWindow = 16;
const char *const kBitlength10Failed = "invalid or truncated JT 10 Bitlength CODEC packet";

// Bits of a code text, most significant first in each word.
struct CodeBits {
    // Held by reference, so the words must outlive the reader.
    const std::vector<uint32_t> &words;
    // Usable bits, which may be fewer than the words hold; the padding after them is never part of
    // a value.
    uint64_t bits;
    uint64_t pos = 0;

    // The comparison keeps a position past the end from wrapping the unsigned subtraction into a
    // huge count.
    uint64_t left() const { return pos < bits ? bits - pos : 0; }
    // Reads n <= 32 bits as an unsigned number; the caller checks left() first.
    uint32_t take(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++pos)
            v = v << 1 | (words[pos / 32] >> (31 - pos % 32) & 1u);
        return v;
    }
};

// Reads the low width bits as two's complement: 0xE at width 4 has bit 3 set and becomes -2.
// Widths 0 and 32 skip the fill, since shifting by 32 is undefined and a full word already carries
// its sign.
int32_t sign_extend(uint32_t v, int width) {
    if (width > 0 && width < 32 && (v >> (width - 1) & 1u))
        v |= ~0u << width;
    return int32_t(v);
}

// Adds in unsigned arithmetic because signed overflow is undefined, while the coded values wrap.
int32_t wrap_add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// Bits of file bytes from a byte position, most significant first.
struct ByteBits {
    const std::vector<uint8_t> &data;
    uint64_t pos; // bit position from the start of the file

    // Checks the range itself, unlike CodeBits::take, and leaves the position where it was on
    // failure.
    bool take(int n, uint32_t &v) {
        // A zero-width field succeeds even at the end of the file; the probability context uses
        // this when its value width is 0.
        if (n == 0) {
            v = 0;
            return true;
        }
        if (pos / 8 >= data.size() || uint64_t(n) > data.size() * 8 - pos)
            return false;
        v = 0;
        for (int i = 0; i < n; ++i, ++pos)
            v = v << 1 | (data[pos / 8] >> (7 - pos % 8) & 1u);
        return true;
    }
};

// One symbol of the arithmetic coder. It owns the cumulative counts from low up to but excluding
// high; when escape is set, value is ignored and the next out-of-band value is taken instead.
struct ContextEntry {
    uint32_t low, high;
    int32_t value;
    uint8_t escape;
};

} // namespace

// Walks forward in place, so each prediction reads neighbours that are already restored. The first
// four values are stored as they are, which also guarantees that i - 4 exists.
void unpack_residuals(std::vector<int32_t> &values, Predictor predictor) {
    if (predictor == Predictor::Null || values.size() <= 4)
        return;
    auto u = [](int32_t v) { return uint32_t(v); };
    for (size_t i = 4; i < values.size(); ++i) {
        const uint32_t p1 = u(values[i - 1]), p2 = u(values[i - 2]), p4 = u(values[i - 4]);
        const uint32_t r = u(values[i]);
        uint32_t pred;
        switch (predictor) {
        case Predictor::Lag1: pred = p1; break;
        case Predictor::Lag2: pred = p2; break;
        // Continues the last step: after 10 and 12 the prediction is 14, so a residual of 1
        // restores 15.
        case Predictor::Stride1: pred = 2 * p1 - p2; break;
        case Predictor::Stride2: pred = 2 * p2 - p4; break;
        case Predictor::StripIndex: {
            // A small step between values two apart is repeated, otherwise a step of 2 is assumed.
            // With p2 = 20 and p4 = 17 the prediction is 23; with p2 = 200 and p4 = 17 it is 202.
            const int32_t d = int32_t(p2 - p4);
            pred = (d > -8 && d < 8) ? p2 + (p2 - p4) : p2 + 2;
            break;
        }
        // The prediction is the position itself, so no earlier value matters.
        case Predictor::Ramp: pred = uint32_t(i); break;
        // The two XOR predictors store their result here and skip the addition below the switch.
        case Predictor::Xor1: values[i] = int32_t(r ^ p1); continue;
        case Predictor::Xor2: values[i] = int32_t(r ^ p2); continue;
        default: return;
        }
        values[i] = int32_t(r + pred);
    }
}

// Each value starts with a flag bit: 0 keeps the current field width, 1 announces a change. The
// width carries over from value to value, so a wrong width would misread everything after it.
bool bitlength_decode(const std::vector<uint32_t> &words, uint64_t bits, int64_t count,
                      std::vector<int32_t> &values, std::string &error) {
    // Limits the bit count to what the words really hold, because CodeBits::take does not check
    // its index.
    bits = std::min<uint64_t>(bits, uint64_t(words.size()) * 32);
    CodeBits cb{words, bits};
    values.clear();
    // Every value takes at least one bit.
    values.reserve(size_t(std::min<uint64_t>(uint64_t(std::max<int64_t>(count, 0)), bits)));
    int width = 0;
    for (int64_t n = 0; n < count; ++n) {
        if (cb.left() == 0) {
            error = "JT Bitlength CODEC ended before producing all values";
            return false;
        }
        if (cb.take(1)) {
            if (cb.left() == 0) {
                error = "truncated JT Bitlength CODEC width prefix";
                return false;
            }
            const uint32_t dir = cb.take(1);
            // The direction bit already stands for one step of 2, each repeat of it adds another,
            // and the opposite bit ends the prefix. From width 0 the bits 1 1 1 0 give width 4,
            // and a following 1110 then decodes to -2.
            for (;;) {
                width += dir ? 2 : -2;
                if (width < 0 || width > 32) {
                    error = "invalid JT Bitlength CODEC field width";
                    return false;
                }
                if (cb.left() == 0) {
                    error = "truncated JT Bitlength CODEC width prefix";
                    return false;
                }
                if (cb.take(1) != dir)
                    break;
            }
        }
        // At width 0 the value is 0 and costs only its flag bit.
        if (width == 0) {
            values.push_back(0);
            continue;
        }
        if (cb.left() < uint64_t(width)) {
            error = "truncated JT Bitlength CODEC value";
            return false;
        }
        values.push_back(sign_extend(cb.take(width), width));
    }
    return true;
}

// Groups of five bits hold a nibble, lowest first, and a flag that says whether another follows.
// The bits 1000 1 0010 0 give 0x28, which is 40; the single group 1111 0 gives -1. pos and value
// are written only on success.
bool read_nibble_int(const std::vector<uint32_t> &words, uint64_t bits, uint64_t &pos,
                     int32_t &value) {
    bits = std::min<uint64_t>(bits, uint64_t(words.size()) * 32);
    CodeBits cb{words, bits, pos};
    uint32_t v = 0;
    for (int k = 0; k < 8; ++k) {
        if (cb.left() < 5)
            return false;
        v |= cb.take(4) << (4 * k);
        if (!cb.take(1)) {
            pos = cb.pos;
            // The sign is the top bit of the last nibble read, so the width follows from the
            // number of groups.
            value = sign_extend(v, 4 * k + 4);
            return true;
        }
    }
    // Eight nibbles fill 32 bits, so a continuation flag on the eighth is an error.
    return false;
}

// The first bit selects the layout: 0 for offsets of one fixed width from a minimum, 1 for blocks
// that each adjust the width and share one base value.
bool bitlength10_decode(const std::vector<uint32_t> &words, uint64_t bits, int64_t count,
                        std::vector<int32_t> &values, std::string &error) {
    bits = std::min<uint64_t>(bits, uint64_t(words.size()) * 32);
    values.clear();
    values.reserve(size_t(std::max<int64_t>(count, 0)));
    CodeBits cb{words, bits};
    auto fail = [&](const std::string &msg) {
        error = msg;
        return false;
    };
    if (bits == 0)
        return fail(kBitlength10Failed);
    const uint32_t mode = cb.take(1);
    if (mode == 0) {
        int32_t lo = 0, hi = 0;
        // cb.pos is passed by reference, so both reads advance the reader that later takes the
        // fields.
        if (!read_nibble_int(words, bits, cb.pos, lo) || !read_nibble_int(words, bits, cb.pos, hi) ||
            hi < lo)
            return fail("invalid JT 10 fixed-width Bitlength CODEC range");
        // The unsigned difference is exact even when lo and hi lie at opposite ends of the 32-bit
        // range.
        const uint32_t span = uint32_t(hi) - uint32_t(lo);
        // The smallest width that can hold span. For lo = 10 and hi = 15, span is 5 and width is
        // 3; field 2 gives 12, while fields 6 and 7 fit the width but are rejected below. Equal
        // bounds take no bits, and every value is lo.
        const int width = span == 0 ? 0 : 32 - std::countl_zero(span);
        for (int64_t n = 0; n < count; ++n) {
            if (cb.left() < uint64_t(width))
                return fail("truncated JT 10 fixed-width Bitlength CODEC values");
            const uint32_t field = cb.take(width);
            if (field > span)
                return fail("truncated JT 10 fixed-width Bitlength CODEC values");
            values.push_back(int32_t(uint32_t(lo) + field));
        }
        return true;
    }
    int32_t base = 0;
    if (!read_nibble_int(words, bits, cb.pos, base))
        return fail(kBitlength10Failed);
    // Kept across blocks, since each block stores only the change from the previous width.
    int32_t width = 0;
    while (int64_t(values.size()) < count) {
        if (cb.left() < 4)
            return fail(kBitlength10Failed);
        // A nibble of 7 or -8 means that the change continues in the next nibble. Going from width
        // 0 to 9 is coded as 7, 2, and going to exactly 7 as 7, 0.
        for (;;) {
            const int32_t g = sign_extend(cb.take(4), 4);
            width = wrap_add(width, g);
            if (g != 7 && g != -8)
                break;
            if (cb.left() < 4)
                return fail(kBitlength10Failed);
        }
        // Stays 0 when the width is out of range or the run nibble is missing, so the check below
        // catches both. Refusing a run of 0 also ensures that each pass of the outer loop adds
        // values.
        uint32_t run = 0;
        const bool width_ok = uint32_t(width) <= 32;
        if (width_ok && cb.left() >= 4)
            run = cb.take(4);
        if (!width_ok || run == 0 || int64_t(run) > count - int64_t(values.size()))
            return fail("invalid JT 10 variable-width Bitlength CODEC block (width " +
                        std::to_string(width) + ", run " + std::to_string(run) + ")");
        for (uint32_t r = 0; r < run; ++r) {
            if (width == 0) {
                values.push_back(base);
                continue;
            }
            if (cb.left() < uint64_t(width))
                return fail(kBitlength10Failed);
            values.push_back(wrap_add(sign_extend(cb.take(width), width), base));
        }
    }
    return true;
}

// A codec byte selects plain words (0) or Bitlength code text (1). The predictor is applied after
// either one, and consumed is set only on success, so a caller can step to the next packet with
// it.
bool File::int32_packet(uint64_t offset, Predictor predictor, std::vector<int32_t> &values,
                        uint64_t &consumed, std::string &error) const {
    if (offset > data.size()) {
        error = "JT Int32 compressed data packet offset is outside the file";
        return false;
    }
    Cursor c(*this, offset);
    uint8_t codec = 0;
    if (!c.read_u8(codec)) {
        error = "truncated JT Int32 compressed data packet";
        return false;
    }
    if (codec > 1) {
        error = "unsupported JT Int32 packet CODEC type " + std::to_string(codec);
        return false;
    }
    values.clear();
    if (codec == 0) {
        uint32_t count = 0;
        // The product is formed in 64 bits so that it cannot wrap, and the size is checked before
        // memory is reserved.
        if (!c.read_u32(count) || count > kMaxValues || uint64_t(count) * 4 > c.left()) {
            error = "invalid or truncated JT Null CODEC packet";
            return false;
        }
        values.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t v = 0;
            if (!c.read_u32(v)) {
                error = "truncated JT Null CODEC values";
                return false;
            }
            values.push_back(int32_t(v));
        }
    } else {
        uint32_t bits = 0, count = 0, nwords = 0;
        // The sizes must agree with each other: 40 bits need at least 2 words, and those words
        // must still fit in the file.
        if (!c.read_u32(bits) || !c.read_u32(count) || !c.read_u32(nwords) || int32_t(bits) < 0 ||
            int32_t(count) < 0 || int32_t(nwords) < 0 || count > kMaxValues ||
            uint64_t(nwords) * 4 > c.left() || uint64_t(nwords) * 32 < bits) {
            error = "invalid or truncated JT Bitlength CODEC packet";
            return false;
        }
        // Words are read in the file's byte order, so bit 31 of each is the first code bit
        // whichever order the file uses.
        std::vector<uint32_t> words(nwords);
        for (auto &w : words)
            if (!c.read_u32(w)) {
                error = "truncated JT Bitlength CODEC code text";
                return false;
            }
        if (!bitlength_decode(words, bits, count, values, error))
            return false;
    }
    unpack_residuals(values, predictor);
    consumed = c.pos - offset;
    return true;
}

bool File::int32_packet2(uint64_t offset, Predictor predictor, std::vector<int32_t> &values,
                         uint64_t &consumed, std::string &error) const {
    // Residuals are restored only here, on the outermost packet; nested packets deliver their raw
    // values to the codec that contains them.
    if (!decode_cdp2(offset, 0, -1, values, consumed, error))
        return false;
    unpack_residuals(values, predictor);
    return true;
}

// Reads the count unless the caller supplies it, then a codec byte, then that codec's data. Codecs
// 3, 4 and 5 call back into this method for their child packets, and the caller moves on by
// consumed.
bool File::decode_cdp2(uint64_t offset, int depth, int64_t count, std::vector<int32_t> &values,
                       uint64_t &consumed, std::string &error) const {
    auto fail = [&](const std::string &msg) {
        error = msg;
        return false;
    };
    if (depth > kMaxDepth)
        return fail("JT Int32 CDP2 recursion limit exceeded");
    if (offset > data.size())
        return fail("JT Int32 CDP2 offset is outside the file");
    Cursor c(*this, offset);
    if (count < 0) {
        uint32_t n = 0;
        if (!c.read_u32(n) || int32_t(n) < 0 || n > kMaxValues)
            return fail("invalid or truncated JT Int32 CDP2 header");
        count = n;
    }
    if (count > kMaxValues)
        return fail("invalid or truncated JT Int32 CDP2 header");
    values.clear();
    // An empty packet ends before the codec byte: it consumes 4 bytes if it carried its count and
    // none if the caller gave it.
    if (count == 0) {
        consumed = c.pos - offset;
        return true;
    }
    uint8_t codec = 0;
    if (!c.read_u8(codec))
        return fail("truncated JT Int32 CDP2 CODEC type");
    if (codec == 2 || codec >= 6)
        return fail("unsupported JT Int32 CDP2 CODEC type " + std::to_string(codec));
    const bool v10 = major_version >= 10;
    // Reserved up to what the bytes left could hold, so that a hostile count costs nothing.
    values.reserve(size_t(std::min<uint64_t>(uint64_t(count), c.left() * 8)));
    switch (codec) {
    case 0: {
        if (uint64_t(count) * 4 > c.left())
            return fail("truncated JT Int32 CDP2 Null values");
        for (int64_t i = 0; i < count; ++i) {
            uint32_t v = 0;
            // The result needs no check because the size of the whole block was tested above.
            c.read_u32(v);
            values.push_back(int32_t(v));
        }
        break;
    }
    case 1: {
        uint32_t d = 0;
        if (!c.read_u32(d) || int32_t(d) < 0)
            return fail("invalid JT Int32 CDP2 Bitlength code text size");
        const uint64_t nwords = (uint64_t(d) + 31) / 32;
        // Version 10 pads the text to whole words, earlier versions only to whole bytes: 33 bits
        // take 8 bytes or 5.
        const uint64_t nbytes = v10 ? 4 * nwords : (uint64_t(d) + 7) / 8;
        if (nbytes > c.left())
            return fail("truncated JT Int32 CDP2 Bitlength code text");
        std::vector<uint32_t> words(nwords, 0);
        // Little-endian version 10 words have their bytes reversed, and i ^ 3 visits each group of
        // four as 3, 2, 1, 0. It stays inside the text because nbytes is then a multiple of 4.
        const bool swap = v10 && little_endian;
        for (uint64_t i = 0; i < nbytes; ++i) {
            const uint8_t b = data[c.pos + (swap ? (i ^ 3) : i)];
            words[i / 4] |= uint32_t(b) << (24 - 8 * (i % 4));
        }
        c.pos += nbytes;
        if (!(v10 ? bitlength10_decode(words, d, count, values, error)
                  : bitlength_decode(words, d, count, values, error)))
            return false;
        break;
    }
    case 3:
        // c.pos is passed by reference and is moved past the arithmetic data on success.
        if (!decode_arithmetic(c.pos, depth, count, values, error))
            return false;
        break;
    case 4: {
        // Children at the next level would be refused anyway, but their message is replaced by the
        // one about inconsistent lengths; testing here reports the real cause.
        if (depth == kMaxDepth)
            return fail("JT Int32 CDP2 Chopper recursion limit exceeded");
        uint8_t chop = 0, span = 0;
        uint32_t bias = 0;
        bool ok = c.read_u8(chop);
        if (ok && (v10 || chop == 0))
            ok = c.read_u32(bias);
        ok = ok && c.read_u8(span);
        if (!ok || span > 32 || chop > span || (v10 && chop == 0))
            return fail("invalid JT Int32 CDP2 Chopper parameters");
        std::vector<int32_t> high, low;
        uint64_t used = 0;
        std::string child;
        const char *inconsistent = "JT Int32 CDP2 Chopper child packets have inconsistent lengths";
        // Each child carries its own count, which must match the parent's because the two lists
        // are joined index by index.
        if (!decode_cdp2(c.pos, depth + 1, -1, high, used, child) || int64_t(high.size()) != count)
            return fail(inconsistent);
        c.pos += used;
        if (!decode_cdp2(c.pos, depth + 1, -1, low, used, child) || int64_t(low.size()) != count)
            return fail(inconsistent);
        c.pos += used;
        // The high part sits above the span - chop low bits. With chop 3, span 8 and bias 100,
        // high 2 and low 9 give (2 << 5 | 9) + 100 = 173. The modulo avoids an undefined shift by
        // 32 when span is 32 and chop is 0.
        const unsigned shift = unsigned(span - chop) % 32;
        for (int64_t i = 0; i < count; ++i)
            values.push_back(
                int32_t(((uint32_t(high[i]) << shift) | uint32_t(low[i])) + bias));
        break;
    }
    case 5: {
        std::vector<int32_t> literals, indices;
        uint64_t used = 0;
        std::string child;
        const char *bad = "invalid JT Int32 CDP2 move-to-front streams";
        if (!decode_cdp2(c.pos, depth + 1, -1, literals, used, child))
            return fail(bad);
        c.pos += used;
        if (!decode_cdp2(c.pos, depth + 1, -1, indices, used, child) ||
            int64_t(indices.size()) != count)
            return fail(bad);
        c.pos += used;
        std::deque<int32_t> window;
        size_t next = 0;
        for (int32_t d : indices) {
            int32_t v;
            // An index inside the window reuses that value and moves it to the front; a negative
            // or too large one takes the next literal. Literals 7, 9 with indices -1, -1, 1 give
            // 7, 9, 7 and leave the window as 7, 9.
            if (d >= 0 && size_t(d) < window.size()) {
                v = window[size_t(d)];
                window.erase(window.begin() + d);
            } else {
                if (next == literals.size())
                    return fail("JT move-to-front stream exhausted its window values");
                v = literals[next++];
            }
            window.push_front(v);
            // Only a literal can make the window grow, since a reused value was erased from its
            // old place first.
            if (window.size() > kWindow)
                window.pop_back();
            values.push_back(v);
        }
        // Leftover literals mean that the two streams do not belong together, so the packet is
        // refused.
        if (next != literals.size())
            return fail("JT move-to-front stream has unused window values");
        break;
    }
    }
    consumed = c.pos - offset;
    return true;
}

// The data lies in the order code text, probability context, out-of-band packet, but the text is
// decoded last because it needs the other two. pos moves past all three, and only on success.
bool File::decode_arithmetic(uint64_t &pos, int depth, int64_t count, std::vector<int32_t> &values,
                             std::string &error) const {
    auto fail = [&](const std::string &msg) {
        error = msg;
        return false;
    };
    Cursor c(*this, pos);
    uint32_t d = 0;
    if (!c.read_u32(d) || int32_t(d) < 0)
        return fail("invalid JT Int32 CDP2 Arithmetic code text size");
    // The text is padded to whole 32-bit words in every version, so 33 bits take 8 bytes.
    const uint64_t text_bytes = 4 * ((uint64_t(d) + 31) / 32);
    if (text_bytes > c.left())
        return fail("truncated JT Int32 CDP2 Arithmetic code text");
    const uint64_t text = c.pos;

    // The probability context, a bit stream from the first byte after the code text
    ByteBits bb{data, (text + text_bytes) * 8};
    uint32_t n = 0, count_width = 0, value_width = 0, bias = 0;
    if (!bb.take(16, n) || !bb.take(6, count_width) || !bb.take(7, value_width) ||
        !bb.take(32, bias))
        return fail("truncated JT Int32 CDP2 probability context");
    if (n < 1 || n > 8192 || count_width < 1 || count_width > 32 || value_width > 32)
        return fail("invalid JT Int32 CDP2 probability context");
    std::vector<ContextEntry> entries;
    entries.reserve(n);
    uint64_t total = 0;
    bool any_escape = false;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t esc = 0, occ = 0, val = 0;
        // An occurrence count of 0 would own no range. The limit on the total keeps the later
        // products within 32 bits: 65536 * 65535 is 4294901760, just below 2^32.
        if (!bb.take(1, esc) || !bb.take(int(count_width), occ) || !bb.take(int(value_width), val) ||
            occ == 0 || total + occ > 65535)
            return fail("invalid JT Int32 CDP2 probability entry");
        // Ranges are laid end to end, so counts 3 and 5 give 0 to 3 and 3 to 8. This ascending
        // order is what the binary search below relies on.
        entries.push_back({uint32_t(total), uint32_t(total + occ), int32_t(val + bias),
                           uint8_t(esc)});
        total += occ;
        any_escape = any_escape || esc;
    }

    // The out-of-band values of the escape entries
    Cursor p(*this, (bb.pos + 7) / 8);
    std::vector<int32_t> oob;
    if (any_escape) {
        uint32_t oob_count = 0;
        if (!p.read_u32(oob_count) || oob_count > count)
            return fail("invalid JT Int32 CDP2 out-of-band count");
        if (oob_count >= 1) {
            uint64_t used = 0;
            // The count was read here and is handed down, so this nested packet starts directly
            // with its codec byte.
            if (!decode_cdp2(p.pos, depth + 1, oob_count, oob, used, error))
                return false;
            p.pos += used;
        }
    }
    // Without code text there are no symbols to decode, so the out-of-band list itself must be the
    // complete result.
    if (d == 0) {
        if (int64_t(oob.size()) != count)
            return fail("JT Arithmetic CODEC with empty code text does not contain all values "
                        "out-of-band");
        values = std::move(oob);
        pos = p.pos;
        return true;
    }

    // Decode with 16-bit registers
    bool exhausted = false;
    uint64_t bit = 0;
    // Past the end it supplies zeros and records the fact, which lets the loop finish; the values
    // are then rejected after it.
    auto next_bit = [&]() -> uint32_t {
        if (bit >= d) {
            exhausted = true;
            return 0;
        }
        const uint64_t byte = bit / 8;
        // Bytes are reversed within each word for little-endian files of every version, unlike the
        // Bitlength text above.
        const uint8_t b = data[text + (little_endian ? (byte ^ 3) : byte)];
        const uint32_t v = b >> (7 - bit % 8) & 1u;
        ++bit;
        return v;
    };
    uint32_t low = 0, high = 0xFFFF, code = 0;
    for (int i = 0; i < 16; ++i)
        code = code << 1 | next_bit();
    size_t next_oob = 0;
    for (int64_t k = 0; k < count; ++k) {
        const uint32_t range = high - low + 1;
        // Scales the position of code within low to high onto the cumulative counts. At the start,
        // code 0x8000 with total 8 gives (32769 * 8 - 1) / 65536 = 4, which selects the entry
        // covering 3 to 8.
        const uint32_t target = ((code - low + 1) * uint32_t(total) - 1) / range;
        // Finds the first entry whose high exceeds target, which is the one that contains it.
        auto it = std::upper_bound(entries.begin(), entries.end(), target,
                                   [](uint32_t t, const ContextEntry &e) { return t < e.high; });
        if (it == entries.end() || it->low > target)
            return fail("JT Arithmetic CODEC symbol is outside the probability context");
        if (it->escape) {
            if (next_oob == oob.size())
                return fail("JT Arithmetic CODEC exhausted out-of-band values");
            values.push_back(oob[next_oob++]);
        } else {
            values.push_back(it->value);
        }
        // high must be updated before low, because both formulas use the old low. For the entry 3
        // to 8 of 8 the full range narrows to 0x6000 to 0xFFFF.
        high = low + (range * it->high) / uint32_t(total) - 1;
        low = low + (range * it->low) / uint32_t(total);
        high &= 0xFFFF;
        low &= 0xFFFF;
        for (;;) {
            // Equal top bits are settled and need no adjustment; the shift below drops them.
            if (((low ^ high) & 0x8000) == 0) {
            } else if ((high & 0xC000) == 0x8000 && (low & 0xC000) == 0x4000) {
                // Here low starts with 01 and high with 10, so they close in on the middle without
                // sharing a top bit. Removing the second bit from all three registers lets the
                // range grow: 0x7000 to 0x8FFF becomes 0x6000 to 0x9FFF after the shift.
                code ^= 0x4000;
                low &= 0x3FFF;
                high |= 0x4000;
            } else {
                break;
            }
            low = (low << 1) & 0xFFFF;
            // high takes in a 1 and low a 0, since the upper bound is inclusive.
            high = ((high << 1) | 1) & 0xFFFF;
            code = ((code << 1) | next_bit()) & 0xFFFF;
        }
    }
    if (exhausted)
        return fail("JT Arithmetic CODEC exhausted its code text");
    // A complete decode uses each out-of-band value exactly once, so leftovers show that the
    // streams disagree.
    if (next_oob != oob.size())
        return fail("JT Arithmetic CODEC did not consume all out-of-band values");
    pos = p.pos;
    return true;
}

} // namespace jt
