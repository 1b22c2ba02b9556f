// Human-readable large numbers: formatting with SI or binary prefixes, and reading them back.

#include <zu/str.h>
#include <zu/units.h>
#include <zu/vls.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

extern "C" {

ZU_EXPORT int zu_humanize_number(char *buf, size_t len, int64_t quotient, const char *suffix,
                                 int scale, int flags) {
    if (len > 0 && buf) buf[0] = '\0';
    if (!buf || !suffix) return -1;
    if (scale < 0) return -1;
    if (scale >= 7 && (scale & ~(ZU_HUMANIZE_GETSCALE | ZU_HUMANIZE_AUTOSCALE)) != 0) return -1;
    if ((flags & ZU_HUMANIZE_SI) && (flags & ZU_HUMANIZE_IEC)) return -1;

    static const char *const kIec[] = {"", "Ki", "Mi", "Gi", "Ti", "Pi", "Ei"};
    static const char *const kSi[] = {"", "k", "M", "G", "T", "P", "E"};
    static const char *const kBinary[] = {"", "K", "M", "G", "T", "P", "E"};
    const char *const *prefixes = kBinary;
    uint64_t divisor = 1024;
    uint64_t cut = 973;
    size_t prefix_width = 1;
    if (flags & ZU_HUMANIZE_IEC) {
        prefixes = kIec;
        prefix_width = 2;
    } else if (flags & ZU_HUMANIZE_SI) {
        prefixes = kSi;
        divisor = 1000;
        cut = 950;
    }
    const char *sep = (flags & ZU_HUMANIZE_NOSPACE) ? "" : " ";

    bool negative = quotient < 0;
    uint64_t mag = negative ? 0 - static_cast<uint64_t>(quotient) : static_cast<uint64_t>(quotient);
    size_t base_len = 1 + (negative ? 1 : 0) + ((flags & ZU_HUMANIZE_NOSPACE) ? 0 : 1) +
                      prefix_width + strlen(suffix);
    if (len < base_len + 1) return -1;

    uint64_t rem = 0;
    int i = 0;
    if (scale & (ZU_HUMANIZE_GETSCALE | ZU_HUMANIZE_AUTOSCALE)) {
        // max = 10^(len - base_len), saturated where it no longer fits
        uint64_t max = 1;
        for (size_t k = 0; k < len - base_len; ++k) {
            if (max > UINT64_MAX / 10) {
                max = UINT64_MAX;
                break;
            }
            max *= 10;
        }
        while ((mag >= max || (mag == max - 1 && (rem >= cut || rem >= divisor / 2))) && i < 6) {
            rem = mag % divisor;
            mag /= divisor;
            ++i;
        }
        if (scale & ZU_HUMANIZE_GETSCALE) return i;
    } else {
        for (; i < scale && i < 6; ++i) {
            rem = mag % divisor;
            mag /= divisor;
        }
    }
    const char *prefix = (i == 0 && (flags & ZU_HUMANIZE_BYTES)) ? "B" : prefixes[i];

    struct zu_vls text = ZU_VLS_EMPTY;
    if ((flags & ZU_HUMANIZE_DECIMAL) && i > 0 && (mag < 9 || (mag == 9 && rem < cut))) {
        uint64_t d = (rem * 10 + divisor / 2) / divisor;
        uint64_t whole = mag;
        if (d > 9) {
            whole += 1;
            d -= 10;
        }
        int shown = negative ? -static_cast<int>(whole) : static_cast<int>(whole);
        zu_vls_printf(&text, "%d%s%d%s%s%s", shown, ".", static_cast<int>(d), sep, prefix, suffix);
    } else {
        uint64_t v = (rem + divisor / 2 >= divisor) ? mag + 1 : mag;
        long long shown = negative ? static_cast<long long>(0 - v) : static_cast<long long>(v);
        zu_vls_printf(&text, "%lld%s%s%s", shown, sep, prefix, suffix);
    }
    zu_strlcpym(buf, zu_vls_cstr(&text), len, "zu_humanize_number");
    int result = static_cast<int>(zu_vls_strlen(&text));
    zu_vls_free(&text);
    return result;
}

ZU_EXPORT int zu_dehumanize_number(const char *str, int64_t *size) {
    if (!str || !size || *str == '\0') {
        errno = EINVAL;
        return -1;
    }
    size_t n = strlen(str);
    const char *stop = str + n;
    int64_t multiplier = 1;
    unsigned char last = static_cast<unsigned char>(str[n - 1]);
    if (isalpha(last)) {
        switch (tolower(last)) {
            case 'b': multiplier = 1; break;
            case 'k': multiplier = 1024; break;
            case 'm': multiplier = 1048576; break;
            case 'g': multiplier = 1073741824; break;
            default: errno = EINVAL; return -1;
        }
        stop = str + n - 1;
    }
    errno = 0;
    char *end = nullptr;
    long long v = strtoll(str, &end, 10);
    if (end != stop) return -1;
    if (errno == ERANGE && (v == LLONG_MAX || v == LLONG_MIN)) return -1;
    // An overflowing product is refused rather than wrapped.
    int64_t product = 0;
    if (__builtin_mul_overflow(static_cast<int64_t>(v), multiplier, &product)) {
        errno = ERANGE;
        return -1;
    }
    *size = product;
    return 0;
}

}  // extern "C"
