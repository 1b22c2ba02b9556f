// The library's scanf. The format is cut into items; each item (with the white space that
// preceded it in the format and a "%n" appended) goes to the C library's sscanf at the current
// input position, and the "%n" count advances the position. %V, %n and the bounded-width rule
// for %s and %[ are handled here.

#include <zu/bomb.h>
#include <zu/malloc.h>
#include <zu/scan.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// What one conversion directive holds: suppression, flags, width and length modifiers.
struct ConvSpec {
    bool suppress = false;    // '*'
    bool alt = false;         // '#', meaningful for %V only
    bool has_width = false;   // width digits given
    bool zero_width = false;  // digits given with value 0 ("%0s")
    size_t width = 0;
    int h_count = 0;          // 'h' or 'hh'
    int l_count = 0;          // 'l' or 'll'
    bool other_long = false;  // 'L', 'j', 't', 'z'
};

bool is_length_modifier(char c) {
    return c == 'h' || c == 'l' || c == 'L' || c == 'j' || c == 't' || c == 'z';
}

// The scratch partial format of one call; the caller owns (and frees) the zu_vls.
struct PartialFormat {
    zu_vls *vls;
    void clear() { zu_vls_trunc(vls, 0); }
    void putc(char c) { zu_vls_putc(vls, c); }
    void cat(const char *s) { zu_vls_strcat(vls, s); }
    const char *cstr() const { return zu_vls_cstr(vls); }
};

ZU_NORETURN void bomb_unbounded(zu_vls *scratch, const char *fmt0) {
    zu_vls_free(scratch);
    zu_vls msg = ZU_VLS_EMPTY;
    zu_vls_sprintf(&msg,
                   "ERROR.\n  zu_sscanf was called with bad format string: \"%s\"\n"
                   "  %%s and %%[...] conversions must be bounded using a maximum field width.",
                   fmt0);
    zu_bomb(zu_vls_cstr(&msg));
}

// Stores the count of consumed characters through a %n target of the given size.
void store_count(void *target, const ConvSpec &spec, int consumed) {
    if (spec.h_count >= 2) {
        *static_cast<signed char *>(target) = static_cast<signed char>(consumed);
    } else if (spec.h_count == 1) {
        *static_cast<short *>(target) = static_cast<short>(consumed);
    } else if (spec.l_count > 0 || spec.other_long) {
        *static_cast<int64_t *>(target) = consumed;
    } else {
        *static_cast<int *>(target) = consumed;
    }
}

int scan_items(const char *src, const char *fmt0, va_list ap, zu_vls *scratch) {
    PartialFormat part{scratch};
    const char *fmt = fmt0;
    int consumed = 0;
    int assigned = 0;

    for (;;) {
        // Leading white space of the item, and its first other character
        part.clear();
        bool had_space = false;
        while (*fmt && isspace(static_cast<unsigned char>(*fmt))) {
            part.putc(*fmt++);
            had_space = true;
        }
        if (*fmt == '\0') return assigned;
        const char first = *fmt++;
        part.putc(first);

        if (first != '%') {
            // Literal text up to the next '%', white space or the end
            while (*fmt && *fmt != '%' && !isspace(static_cast<unsigned char>(*fmt)))
                part.putc(*fmt++);
            part.cat("%n");
            int count = 0;
            int ret = sscanf(src + consumed, part.cstr(), &count);
            if (ret == EOF) return consumed == 0 ? -1 : assigned;
            consumed += count;
            continue;
        }

        // Read the directive up to its conversion character
        ConvSpec spec;
        char conv = '\0';
        for (;;) {
            const char c = *fmt;
            if (c == '\0') return -1;
            ++fmt;
            if (c == '*') {
                spec.suppress = true;
            } else if (c == '#') {
                spec.alt = true;
            } else if (c >= '0' && c <= '9') {
                spec.has_width = true;
                spec.width = spec.width * 10 + static_cast<size_t>(c - '0');
            } else if (is_length_modifier(c)) {
                if (c == 'h') {
                    ++spec.h_count;
                } else if (c == 'l') {
                    ++spec.l_count;
                } else {
                    spec.other_long = true;
                }
            } else {
                conv = c;
                break;
            }
            part.putc(c);
        }
        if (spec.has_width && spec.width == 0) {
            spec.zero_width = true;
            spec.has_width = false;
        }

        switch (conv) {
            case '%': {
                // A literal '%'
                part.putc('%');
                part.cat("%n");
                int count = 0;
                int ret = sscanf(src + consumed, part.cstr(), &count);
                if (ret == EOF) return consumed == 0 ? -1 : assigned;
                consumed += count;
                continue;
            }
            case 'd':
            case 'i':
            case 'o':
            case 'u':
            case 'x':
            case 'X':
            case 'p':
                part.putc(conv);
                break;
            case 'a':
            case 'A':
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
                // Every floating conversion reads as %f with the same length modifier
                part.putc('f');
                break;
            case 'c':
            case 's':
            case '[': {
                if (spec.l_count > 0) return -1;  // wide characters are not supported
                part.putc(conv);
                if (conv == '[') {
                    // The scan set, where a ']' right after '[' or '[^' belongs to the set
                    if (*fmt == '^') part.putc(*fmt++);
                    if (*fmt == ']') part.putc(*fmt++);
                    while (*fmt && *fmt != ']') part.putc(*fmt++);
                    if (*fmt != ']') return -1;
                    part.putc(*fmt++);
                }
                if (!spec.has_width && !spec.suppress) {
                    if (spec.zero_width) {
                        *va_arg(ap, char *) = '\0';
                        ++assigned;
                        continue;
                    }
                    if (conv != 'c') bomb_unbounded(scratch, fmt0);
                }
                break;
            }
            case 'n':
                if (!spec.suppress) store_count(va_arg(ap, void *), spec, consumed);
                continue;
            case 'V': {
                if (src[consumed] == '\0') return consumed == 0 ? -1 : assigned;
                zu_vls *target = spec.suppress ? nullptr : va_arg(ap, zu_vls *);
                const char *in = src + consumed;
                size_t skipped = 0;
                if (had_space || spec.alt) {
                    while (in[skipped] && isspace(static_cast<unsigned char>(in[skipped])))
                        ++skipped;
                }
                const bool limited = spec.has_width || spec.zero_width;
                size_t nread = 0;
                for (const char *p = in + skipped; *p; ++p) {
                    if (limited && nread >= spec.width) break;
                    if (spec.alt && isspace(static_cast<unsigned char>(*p))) break;
                    if (target) zu_vls_putc(target, *p);
                    ++nread;
                }
                if (target) {
                    if (nread == 0) return assigned;
                    ++assigned;
                }
                consumed += static_cast<int>(skipped + nread);
                continue;
            }
            default:
                return assigned;  // unknown conversion character
        }

        // Hand the item to the C library
        part.cat("%n");
        int count = 0;
        int ret;
        if (spec.suppress) {
            ret = sscanf(src + consumed, part.cstr(), &count);
        } else {
            ret = sscanf(src + consumed, part.cstr(), va_arg(ap, void *), &count);
        }
        if (ret == EOF) return consumed == 0 ? -1 : assigned;
        if (ret == 0 && !spec.suppress) return assigned;
        assigned += ret;
        consumed += count;
    }
}

int scan(const char *src, const char *fmt0, va_list ap) {
    ZU_ASSERT(src != NULL);
    ZU_ASSERT(fmt0 != NULL);
    zu_vls scratch = ZU_VLS_EMPTY;
    int ret = scan_items(src, fmt0, ap, &scratch);
    zu_vls_free(&scratch);
    return ret;
}

}  // namespace

extern "C" ZU_EXPORT int zu_vsscanf(const char *src, const char *fmt, va_list ap) {
    va_list args;
    va_copy(args, ap);
    int ret = scan(src, fmt, args);
    va_end(args);
    return ret;
}

extern "C" ZU_EXPORT int zu_sscanf(const char *src, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int ret = scan(src, fmt, ap);
    va_end(ap);
    return ret;
}

extern "C" ZU_EXPORT int zu_scan_fastf_t(int *consumed, const char *src, const char *delim,
                                         size_t n, ...) {
    if (!delim || n == 0) return 0;

    // The delimiter followed by "%n"
    const size_t delim_len = strlen(delim);
    const size_t pattern_size = delim_len + 3;
    char *pattern = static_cast<char *>(zu_malloc(pattern_size, "zu_scan_fastf_t"));
    zu_strlcpym(pattern, delim, pattern_size, "zu_scan_fastf_t");
    zu_strlcatm(pattern, "%n", pattern_size, "zu_scan_fastf_t");

    va_list ap;
    va_start(ap, n);
    int total = 0;
    size_t stored = 0;
    int result = 0;
    for (;;) {
        double value = 0.0;
        int part = 0;
        int ret = src ? sscanf(src + total, "%lf%n", &value, &part) : scanf("%lf%n", &value, &part);
        if (ret != 1) {
            if (ret == EOF && stored == 0) result = -1;
            break;
        }
        fastf_t *target = va_arg(ap, fastf_t *);
        if (target) *target = value;
        ++stored;
        total += part;
        if (stored == n) break;

        part = 0;
        ret = src ? sscanf(src + total, pattern, &part) : scanf(pattern, &part);
        if (ret == EOF) break;
        total += part;
        if (static_cast<size_t>(part) != delim_len) break;
    }
    va_end(ap);
    zu_free(pattern, "zu_scan_fastf_t");

    if (consumed) *consumed = total;
    return result == -1 ? -1 : static_cast<int>(stored);
}
