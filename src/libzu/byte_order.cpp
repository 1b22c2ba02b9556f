// Network (big-endian) byte order: array converters for doubles and floats, integer put/get.

#include <zu/external.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace {

// Copies count values of Size bytes from in to out, each with its bytes reversed; out and in
// may be the same buffer.
template <size_t Size>
void reverse_each(unsigned char *out, const unsigned char *in, size_t count) {
    using Word = std::conditional_t<Size == 8, uint64_t, uint32_t>;
    static_assert(sizeof(Word) == Size);
    for (size_t v = 0; v < count; ++v, out += Size, in += Size) {
        Word w;
        memcpy(&w, in, Size);
        if constexpr (Size == 8) {
            w = __builtin_bswap64(w);
        } else {
            w = __builtin_bswap32(w);
        }
        memcpy(out, &w, Size);
    }
}

// Copies count values of Size bytes into network order (a plain copy on big-endian hosts).
template <size_t Size>
void to_network(void *out, const void *in, size_t count) {
    if constexpr (std::endian::native == std::endian::big) {
        memcpy(out, in, count * Size);
    } else {
        reverse_each<Size>(static_cast<unsigned char *>(out),
                           static_cast<const unsigned char *>(in), count);
    }
}

}  // namespace

extern "C" {

ZU_EXPORT void zu_cv_htond(unsigned char *out, const double *in, size_t count) {
    to_network<8>(out, in, count);
}

ZU_EXPORT void zu_cv_ntohd(double *out, const unsigned char *in, size_t count) {
    to_network<8>(out, in, count);
}

ZU_EXPORT void zu_cv_htonf(unsigned char *out, const float *in, size_t count) {
    to_network<4>(out, in, count);
}

ZU_EXPORT void zu_cv_ntohf(float *out, const unsigned char *in, size_t count) {
    to_network<4>(out, in, count);
}

ZU_EXPORT unsigned char *zu_pshort(unsigned char *msgp, uint16_t value) {
    msgp[0] = static_cast<unsigned char>(value >> 8);
    msgp[1] = static_cast<unsigned char>(value);
    return msgp + 2;
}

ZU_EXPORT unsigned char *zu_plong(unsigned char *msgp, uint32_t value) {
    for (int i = 3; i >= 0; --i, value >>= 8) msgp[i] = static_cast<unsigned char>(value);
    return msgp + 4;
}

ZU_EXPORT unsigned char *zu_plonglong(unsigned char *msgp, uint64_t value) {
    for (int i = 7; i >= 0; --i, value >>= 8) msgp[i] = static_cast<unsigned char>(value);
    return msgp + 8;
}

ZU_EXPORT uint16_t zu_gshort(const unsigned char *msgp) {
    return static_cast<uint16_t>((msgp[0] << 8) | msgp[1]);
}

ZU_EXPORT uint32_t zu_glong(const unsigned char *msgp) {
    return (static_cast<uint32_t>(msgp[0]) << 24) | (static_cast<uint32_t>(msgp[1]) << 16) |
           (static_cast<uint32_t>(msgp[2]) << 8) | static_cast<uint32_t>(msgp[3]);
}

ZU_EXPORT int zu_byteorder(void) {
    return std::endian::native == std::endian::little ? 1234 : 4321;
}

}  // extern "C"
