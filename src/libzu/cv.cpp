// Numeric data conversion: format cookies, the array converter and the fixed-format converters.

#include <zu/cv.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_lower(char c) {
    return c >= 'a' && c <= 'z';
}

bool valid_type(int cookie) {
    const int t = cookie & ZU_CV_COOKIE_TYPE;
    return t >= ZU_CV_TYPE_8 && t <= ZU_CV_TYPE_DOUBLE;
}

// Big-endian load and store of an unsigned value of `n` bytes (1, 2, 4 or 8).
uint64_t load_be(const unsigned char *p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

void store_be(unsigned char *p, size_t n, uint64_t v) {
    for (size_t i = n; i-- > 0;) {
        p[i] = static_cast<unsigned char>(v);
        v >>= 8;
    }
}

// The raw bits of one item in host order, zero-extended to 64 bits.
uint64_t load_bits(const unsigned char *p, size_t n, bool host) {
    if (!host) return load_be(p, n);
    switch (n) {
        case 1:
            return *p;
        case 2: {
            uint16_t v;
            memcpy(&v, p, 2);
            return v;
        }
        case 4: {
            uint32_t v;
            memcpy(&v, p, 4);
            return v;
        }
        default: {
            uint64_t v;
            memcpy(&v, p, 8);
            return v;
        }
    }
}

void store_bits(unsigned char *p, size_t n, bool host, uint64_t bits) {
    if (!host) {
        store_be(p, n, bits);
        return;
    }
    switch (n) {
        case 1:
            *p = static_cast<unsigned char>(bits);
            break;
        case 2: {
            uint16_t v = static_cast<uint16_t>(bits);
            memcpy(p, &v, 2);
            break;
        }
        case 4: {
            uint32_t v = static_cast<uint32_t>(bits);
            memcpy(p, &v, 4);
            break;
        }
        default:
            memcpy(p, &bits, 8);
            break;
    }
}

// The integer value of an 8-, 16-, 32- or 64-bit item's bits, signed or unsigned.
int64_t widen_int(uint64_t bits, size_t n, bool is_signed) {
    if (!is_signed || n == 8) return static_cast<int64_t>(bits);
    const unsigned shift = static_cast<unsigned>(64 - 8 * n);
    return static_cast<int64_t>(bits << shift) >> shift;
}

// Narrows a double into the bits of an 8-, 16- or 32-bit output item. The value is truncated
// toward zero and passes through a 32-bit signed integer (8- and 16-bit outputs) or a 64-bit
// integer of the output's signedness (32-bit outputs), whose low bits are kept. A value outside
// that intermediate integer's range saturates at the output type's own bounds and NaN gives 0,
// so no value goes through an undefined conversion.
uint64_t narrow_double(double d, size_t n, bool is_signed) {
    if (std::isnan(d)) return 0;
    const double t = std::trunc(d);
    const unsigned bits = static_cast<unsigned>(8 * n);
    const uint64_t mask = (bits == 64) ? ~0ull : ((1ull << bits) - 1);
    const auto saturated = [&](bool negative) -> uint64_t {
        if (is_signed) {
            const int64_t lim =
                negative ? -(int64_t{1} << (bits - 1)) : (int64_t{1} << (bits - 1)) - 1;
            return static_cast<uint64_t>(lim) & mask;
        }
        return negative ? 0 : mask;
    };
    if (n < 4) {
        if (t < -2147483648.0 || t > 2147483647.0) return saturated(t < 0);
        return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(t))) & mask;
    }
    if (is_signed) {
        if (t < -9223372036854775808.0 || t >= 9223372036854775808.0) return saturated(t < 0);
        return static_cast<uint64_t>(static_cast<int64_t>(t)) & mask;
    }
    if (t < 0.0 || t >= 18446744073709551616.0) return saturated(t < 0);
    return static_cast<uint64_t>(t) & mask;
}

// Reverses the bytes of `n` items of `size` bytes; each item is read before it is written, so
// `in` may equal `out`.
void swap_items(unsigned char *out, const unsigned char *in, size_t n, size_t size) {
    switch (size) {
        case 2:
            for (size_t i = 0; i < n; ++i) {
                uint16_t v;
                memcpy(&v, in + 2 * i, 2);
                v = __builtin_bswap16(v);
                memcpy(out + 2 * i, &v, 2);
            }
            break;
        case 4:
            for (size_t i = 0; i < n; ++i) {
                uint32_t v;
                memcpy(&v, in + 4 * i, 4);
                v = __builtin_bswap32(v);
                memcpy(out + 4 * i, &v, 4);
            }
            break;
        default:
            for (size_t i = 0; i < n; ++i) {
                uint64_t v;
                memcpy(&v, in + 8 * i, 8);
                v = __builtin_bswap64(v);
                memcpy(out + 8 * i, &v, 8);
            }
            break;
    }
}

// The fixed-format converters: count items of `width` network-order bytes into host values of
// type T, and back. `size` is the output's size in bytes and limits the items converted; a
// signed T takes the sign of each `width`-byte item, and only the low `width` bytes of a value
// are written.
template <typename T>
size_t ntoh_items(T *out, size_t size, const void *in, size_t count, size_t width) {
    const size_t n = count < size / sizeof(T) ? count : size / sizeof(T);
    const auto *p = static_cast<const unsigned char *>(in);
    for (size_t i = 0; i < n; ++i)
        out[i] =
            static_cast<T>(widen_int(load_be(p + width * i, width), width, std::is_signed_v<T>));
    return n;
}

template <typename T>
size_t hton_items(void *out, size_t size, const T *in, size_t count, size_t width) {
    const size_t n = count < size / width ? count : size / width;
    auto *p = static_cast<unsigned char *>(out);
    for (size_t i = 0; i < n; ++i) store_be(p + width * i, width, static_cast<uint64_t>(in[i]));
    return n;
}

}  // namespace

extern "C" {

ZU_EXPORT int zu_cv_cookie(const char *in) {
    if (!in || !*in || strnlen(in, 5) > 4) return 0;
    const char *p = in;

    // Channel count, clamped to 1..255
    int channels = 0;
    while (is_digit(*p)) {
        channels = channels * 10 + (*p - '0');
        if (channels > 255) channels = 255;
        ++p;
    }
    if (channels < 1) channels = 1;
    if (!*p) return 0;
    int cookie = channels;

    // Byte order
    if (*p == 'h') {
        cookie |= ZU_CV_COOKIE_HOST;
        ++p;
    } else if (*p == 'n') {
        ++p;
    }
    if (!*p) return 0;

    // Signedness: an 's' before the end or an upper-case letter is the 16-bit type instead
    if (*p == 'u') {
        ++p;
    } else if (*p == 's' && (is_digit(p[1]) || is_lower(p[1]))) {
        cookie |= ZU_CV_COOKIE_SIGNED;
        ++p;
    }

    // Item type
    switch (*p) {
        case '8':
        case 'c':
            cookie |= ZU_CV_TYPE_8;
            ++p;
            break;
        case 's':
            cookie |= ZU_CV_TYPE_16;
            ++p;
            break;
        case 'i':
            cookie |= ZU_CV_TYPE_32;
            ++p;
            break;
        case 'l':
            cookie |= ZU_CV_TYPE_64;
            ++p;
            break;
        case 'd':
            cookie |= ZU_CV_TYPE_DOUBLE;
            ++p;
            break;
        case '1':
            if (p[1] != '6') return 0;
            cookie |= ZU_CV_TYPE_16;
            p += 2;
            break;
        case '3':
            if (p[1] != '2') return 0;
            cookie |= ZU_CV_TYPE_32;
            p += 2;
            break;
        case '6':
            if (p[1] != '4') return 0;
            cookie |= ZU_CV_TYPE_64;
            p += 2;
            break;
        default:
            return 0;
    }

    // Suffix
    switch (*p) {
        case '\0':
        case 'C':
            break;
        case 'N':
            cookie |= ZU_CV_COOKIE_FLAG_N;
            break;
        case 'L':
            cookie |= ZU_CV_COOKIE_FLAG_L;
            break;
        default:
            return 0;
    }
    return cookie;
}

ZU_EXPORT int zu_cv_optimize(int cookie) {
    if (cookie & ZU_CV_COOKIE_HOST) return cookie;
    switch (cookie & ZU_CV_COOKIE_TYPE) {
        case ZU_CV_TYPE_8:
            return cookie | ZU_CV_COOKIE_HOST;
        case ZU_CV_TYPE_16:
        case ZU_CV_TYPE_32:
        case ZU_CV_TYPE_64:
        case ZU_CV_TYPE_DOUBLE:
            return cookie;
        default:
            return 0;
    }
}

ZU_EXPORT size_t zu_cv_itemlen(int cookie) {
    switch (cookie & ZU_CV_COOKIE_TYPE) {
        case ZU_CV_TYPE_8:
            return 1;
        case ZU_CV_TYPE_16:
            return 2;
        case ZU_CV_TYPE_32:
            return 4;
        case ZU_CV_TYPE_64:
        case ZU_CV_TYPE_DOUBLE:
            return 8;
        default:
            return 0;
    }
}

ZU_EXPORT size_t zu_cv_w_cookie(void *out, int outcookie, size_t size, const void *in, int incookie,
                                size_t count) {
    if (!out || !in || count == 0) return 0;
    const int ic = zu_cv_optimize(incookie);
    const int oc = zu_cv_optimize(outcookie);
    if (!valid_type(ic) || !valid_type(oc)) return 0;

    const int itype = ic & ZU_CV_COOKIE_TYPE;
    const int otype = oc & ZU_CV_COOKIE_TYPE;
    const size_t isz = zu_cv_itemlen(ic);
    const size_t osz = zu_cv_itemlen(oc);
    const bool ihost = (ic & ZU_CV_COOKIE_HOST) != 0;
    const bool ohost = (oc & ZU_CV_COOKIE_HOST) != 0;
    const bool isigned = (ic & ZU_CV_COOKIE_SIGNED) != 0;
    const bool osigned = (oc & ZU_CV_COOKIE_SIGNED) != 0;

    const size_t n = count < size / osz ? count : size / osz;
    if (n == 0) return 0;
    auto *op = static_cast<unsigned char *>(out);
    const auto *ip = static_cast<const unsigned char *>(in);

    // Same item type: a move in the same order, a byte reversal otherwise (8-bit items have
    // been made host order above, so they always take the move)
    if (itype == otype) {
        if (ihost == ohost)
            memmove(op, ip, n * isz);
        else
            swap_items(op, ip, n, isz);
        return n;
    }

    // 64-bit integers are converted only where the result is exact: a 64-bit output takes
    // 8-, 16- and 32-bit integers; a 64-bit input, or a double into a 64-bit output, refuses
    // the whole pair instead of filling the output with values that mean nothing.
    if (itype == ZU_CV_TYPE_64) {
        fputs("Unimplemented input format\n", stderr);
        return 0;
    }
    if (otype == ZU_CV_TYPE_64) {
        if (itype == ZU_CV_TYPE_DOUBLE) {
            fputs("Unimplemented output format\n", stderr);
            return 0;
        }
        for (size_t i = 0; i < n; ++i) {
            const int64_t v = widen_int(load_bits(ip + i * isz, isz, ihost), isz, isigned);
            store_bits(op + i * osz, osz, ohost, static_cast<uint64_t>(v));
        }
        return n;
    }

    // Every other pair goes through a double per item; no scratch memory is needed since each
    // item is decoded, widened, narrowed and encoded in one step.
    for (size_t i = 0; i < n; ++i) {
        const uint64_t bits = load_bits(ip + i * isz, isz, ihost);
        double d;
        if (itype == ZU_CV_TYPE_DOUBLE)
            memcpy(&d, &bits, 8);
        else
            d = static_cast<double>(widen_int(bits, isz, isigned));

        uint64_t obits;
        if (otype == ZU_CV_TYPE_DOUBLE)
            memcpy(&obits, &d, 8);
        else
            obits = narrow_double(d, osz, osigned);
        store_bits(op + i * osz, osz, ohost, obits);
    }
    return n;
}

ZU_EXPORT size_t zu_cv(void *out, const char *outfmt, size_t size, const void *in,
                       const char *infmt, size_t count) {
    return zu_cv_w_cookie(out, zu_cv_cookie(outfmt), size, in, zu_cv_cookie(infmt), count);
}

ZU_EXPORT size_t zu_cv_ntohss(int16_t *out, size_t size, const void *in, size_t count) {
    return ntoh_items(out, size, in, count, 2);
}

ZU_EXPORT size_t zu_cv_ntohus(uint16_t *out, size_t size, const void *in, size_t count) {
    return ntoh_items(out, size, in, count, 2);
}

ZU_EXPORT size_t zu_cv_ntohsl(int64_t *out, size_t size, const void *in, size_t count) {
    return ntoh_items(out, size, in, count, 4);
}

ZU_EXPORT size_t zu_cv_ntohul(uint64_t *out, size_t size, const void *in, size_t count) {
    return ntoh_items(out, size, in, count, 4);
}

ZU_EXPORT size_t zu_cv_htonss(void *out, size_t size, const int16_t *in, size_t count) {
    return hton_items(out, size, in, count, 2);
}

ZU_EXPORT size_t zu_cv_htonus(void *out, size_t size, const uint16_t *in, size_t count) {
    return hton_items(out, size, in, count, 2);
}

ZU_EXPORT size_t zu_cv_htonsl(void *out, size_t size, const int64_t *in, size_t count) {
    return hton_items(out, size, in, count, 4);
}

ZU_EXPORT size_t zu_cv_htonul(void *out, size_t size, const uint64_t *in, size_t count) {
    return hton_items(out, size, in, count, 4);
}

}  // extern "C"
