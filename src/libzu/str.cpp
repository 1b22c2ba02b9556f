// Bounded copies, null-safe comparisons, backslash escaping, list quoting and yes/no words.

#include <strings.h>
#include <zu/bomb.h>
#include <zu/malloc.h>
#include <zu/semaphore.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Writes a warning to stderr under the stdio semaphore.
__attribute__((format(printf, 1, 2))) void warn(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    zu_semaphore_acquire(ZU_SEM_SYSCALL);
    vfprintf(stderr, fmt, ap);
    zu_semaphore_release(ZU_SEM_SYSCALL);
    va_end(ap);
}

// Lets the comparisons below treat a null pointer as an empty string, so null equals both null and
// "".
const char *nonnull(const char *s) {
    return s ? s : "";
}

// Characters that make a string need quoting in a list, and that are escaped inside the quotes.
bool is_list_special(char c) {
    switch (c) {
        case ' ':
        case '"':
        case '$':
        case '[':
        case '\\':
        case ']':
        case '{':
        case '}':
            return true;
        default:
            return false;
    }
}

// True when [p, p + n) and [q, q + m) share a byte.
bool spans_overlap(const char *p, size_t n, const char *q, size_t m) {
    // Both ranges are half-open, so spans that merely touch do not count: 4 bytes at offset 0 and
    // 4 bytes at offset 4 share nothing.
    return p < q + m && q < p + n;
}

}  // namespace

extern "C" {

// Returns the length of what dst holds afterwards, not the length of src as the BSD strlcpy does,
// so a caller cannot detect truncation by comparing the result with size. A null dst is reported
// only when a label is given; a null src or zero size leaves dst untouched.
ZU_EXPORT size_t zu_strlcpym(char *dst, const char *src, size_t size, const char *label) {
    if (!dst && label) {
        warn("WARNING: NULL destination string, size %lu [%s]\n", static_cast<unsigned long>(size),
             label);
        return 0;
    }
    if (!dst || !src || size == 0) return 0;

    const size_t srclen = strlen(src);
    const size_t limit = size - 1;
    // Only the warning depends on zu_debug; the text is cut either way. With size 4, "hello" is
    // stored as "hel" and the result is 3.
    if (zu_debug && srclen > limit) {
        warn("WARNING: [%s] string truncation, exceeding %lu char max copying %lu chars\n",
             label ? label : "zu_strlcpy", static_cast<unsigned long>(limit),
             static_cast<unsigned long>(srclen));
    }
    const size_t n = srclen < limit ? srclen : limit;
    // memmove allows src and dst to overlap. The terminator is written separately because n does
    // not include it.
    memmove(dst, src, n);
    dst[n] = '\0';
    return strlen(dst);
}

// size is the full capacity of dst, not the room left, and dst must already hold a terminated
// string. As in zu_strlcpym, the result is the final length of dst.
ZU_EXPORT size_t zu_strlcatm(char *dst, const char *src, size_t size, const char *label) {
    if (!dst && label) {
        warn("WARNING: NULL destination string, size %lu [%s]\n", static_cast<unsigned long>(size),
             label);
        return 0;
    }
    if (!src || size == 0 || !dst) return 0;
    if (!label) label = "zu_strlcat";

    const size_t dlen = strlen(dst);
    const size_t slen = strlen(src);
    const size_t limit = size - 1;
    // The two messages about a full destination appear whatever zu_debug says, even for an empty
    // src. Only the truncation message further down depends on it.
    if (dlen == limit) {
        warn("WARNING: [%s] concatenation string is already full at %lu chars\n", label,
             static_cast<unsigned long>(dlen));
    } else if (dlen > limit) {
        warn("WARNING: [%s] concatenation string is already full, exceeds size (%lu > %lu)\n",
             label, static_cast<unsigned long>(dlen), static_cast<unsigned long>(limit));
    } else if (slen > limit - dlen && zu_debug) {
        warn(
            "WARNING: [%s] string truncation, exceeding %lu char max concatenating %lu chars "
            "(started with %lu)\n",
            label, static_cast<unsigned long>(limit), static_cast<unsigned long>(slen),
            static_cast<unsigned long>(dlen));
    }

    // This test also keeps limit - dlen from wrapping around when dst is already longer than size
    // allows. Because slen was measured before the copy, src may be dst itself.
    if (dlen < limit) {
        const size_t room = limit - dlen;
        memmove(dst + dlen, src, slen < room ? slen : room);
    }
    // With size 8, "abcde" plus "xyz" has limit 7 and room for 2, giving "abcdexy" with the
    // terminator at index 7. When dst was longer than limit to begin with, this line shortens it
    // to limit characters.
    dst[dlen + slen < limit ? dlen + slen : limit] = '\0';
    return strlen(dst);
}

// The copy belongs to the caller, to be released with zu_free. Null gives null back rather than an
// empty string, with a warning only when a label is given.
ZU_EXPORT char *zu_strdupm(const char *s, const char *label) {
    if (!s) {
        if (label) warn("WARNING: [%s] NULL copy buffer\n", label);
        return nullptr;
    }
    const size_t len = strlen(s);
    char *copy = static_cast<char *>(zu_malloc(len + 1, label ? label : "zu_strdup"));
    memcpy(copy, s, len + 1);
    return copy;
}

ZU_EXPORT int zu_strcmp(const char *s1, const char *s2) {
    return strcmp(nonnull(s1), nonnull(s2));
}

ZU_EXPORT int zu_strncmp(const char *s1, const char *s2, size_t n) {
    return strncmp(nonnull(s1), nonnull(s2), n);
}

ZU_EXPORT int zu_strcasecmp(const char *s1, const char *s2) {
    return strcasecmp(nonnull(s1), nonnull(s2));
}

ZU_EXPORT int zu_strncasecmp(const char *s1, const char *s2, size_t n) {
    if (n == 0) return 0;
    return strncasecmp(nonnull(s1), nonnull(s2), n);
}

// Puts a backslash before each character of input that expression selects. A backslash in input is
// escaped only if the set contains it, so text with backslashes needs that for zu_str_unescape to
// restore it reliably. With a null output the result is allocated and the caller frees it with
// zu_free.
ZU_EXPORT char *zu_str_escape(const char *input, const char *expression, char *output,
                              size_t size) {
    // The result here is a new allocation even if output was given, and output is not written.
    if (!input) return zu_strdupm("", "zu_str_escape");

    // The set of characters to escape; a leading '^' inverts it
    bool escape[256] = {};
    if (expression) {
        bool invert = false;
        const char *e = expression;
        // Only the first position inverts; a later '^' is an ordinary member. There are no ranges:
        // "a-z" selects the three characters a, - and z.
        if (*e == '^') {
            invert = true;
            ++e;
        }
        // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
        for (; *e; ++e) escape[static_cast<unsigned char>(*e)] = true;
        if (invert) {
            for (bool &b : escape) b = !b;
        }
    }

    const size_t len = strlen(input);
    // One byte for each character, one for each backslash and one for the terminator: "a b" with a
    // space to escape needs 5.
    size_t needed = len + 1;
    for (const char *p = input; *p; ++p) {
        if (escape[static_cast<unsigned char>(*p)]) ++needed;
    }

    char *temp = nullptr;
    if (!output) {
        output = static_cast<char *>(zu_calloc(1, needed, "zu_str_escape"));
        // Escaped text grows, so writing into the memory being read would overwrite characters not
        // read yet. The test uses needed rather than size because only that many bytes are
        // written.
        size = needed;
    } else if (spans_overlap(input, len + 1, output, needed)) {
        temp = zu_strdupm(input, "zu_str_escape temp");
        input = temp;
    }
    // The check comes before the first write, so a buffer that is too small is not left half
    // filled.
    if (size < needed) {
        if (temp) zu_free(temp, "zu_str_escape temp");
        zu_bomb("INTERNAL ERROR: zu_str_escape() output buffer size is inadequate\n");
    }

    char *out = output;
    for (const char *p = input; *p; ++p) {
        if (escape[static_cast<unsigned char>(*p)]) *out++ = '\\';
        *out++ = *p;
    }
    *out = '\0';
    if (temp) zu_free(temp, "zu_str_escape temp");
    return output;
}

// Drops each escaping backslash and keeps the next character as it stands: \n becomes the letter
// n, not a newline, and a doubled backslash becomes one. Null input gives a new allocation, as in
// zu_str_escape.
ZU_EXPORT char *zu_str_unescape(const char *input, char *output, size_t size) {
    if (!input) return zu_strdupm("", "zu_str_unescape");

    const size_t len = strlen(input);
    // This pass must follow the same rules as the writing loop below, or needed would not match
    // what is written.
    size_t needed = 1;
    for (const char *p = input; *p; ++p) {
        if (*p == '\\') {
            if (!p[1]) break;  // a backslash at the very end is dropped
            ++p;
        }
        ++needed;
    }

    char *temp = nullptr;
    if (!output) {
        output = static_cast<char *>(zu_calloc(1, needed, "zu_str_unescape"));
        // An output at or before input needs no copy: each step writes one byte after reading at
        // least one, so the write position never overtakes the read position. Unescaping in place
        // is therefore allowed.
        size = needed;
    } else if (output > input && output <= input + len) {
        // Writing ahead of the reading position would overwrite unread text
        temp = zu_strdupm(input, "zu_str_unescape temp");
        input = temp;
    }
    if (size < needed) {
        if (temp) zu_free(temp, "zu_str_unescape temp");
        zu_bomb("INTERNAL ERROR: zu_str_unescape() output buffer size is inadequate\n");
    }

    char *out = output;
    for (const char *p = input; *p; ++p) {
        if (*p == '\\') {
            if (!p[1]) break;
            ++p;
        }
        *out++ = *p;
    }
    *out = '\0';
    if (temp) zu_free(temp, "zu_str_unescape temp");
    return output;
}

// Appends s to vls as one list element and returns where the new text starts. The pointer refers
// to the text held by vls, so use it before vls is changed or freed. A null s appends nothing and
// returns a static empty string.
ZU_EXPORT const char *zu_vls_encode(struct zu_vls *vls, const char *s) {
    static const char empty[] = "";
    if (!s) return empty;

    const size_t start = zu_vls_strlen(vls);
    bool needs_quotes = false;
    for (const char *p = s; *p; ++p) {
        if (is_list_special(*p)) {
            needs_quotes = true;
            break;
        }
    }
    if (!needs_quotes) {
        zu_vls_strcat(vls, s);
    } else {
        zu_vls_putc(vls, '"');
        for (const char *p = s; *p; ++p) {
            if (is_list_special(*p)) zu_vls_putc(vls, '\\');
            zu_vls_putc(vls, *p);
        }
        zu_vls_putc(vls, '"');
    }
    return zu_vls_addr(vls) + start;
}

// Appends the decoded text to vls and returns its start, under the same rules as zu_vls_encode.
// Quoted text is gathered in quoted_text until its closing quote arrives, so that an unclosed
// quote can still be put back. For example, ab"c d" gives abc d, and a lone backslash at the end
// disappears.
ZU_EXPORT const char *zu_vls_decode(struct zu_vls *vls, const char *s) {
    static const char empty[] = "";
    if (!s) return empty;

    const size_t start = zu_vls_strlen(vls);
    zu_vls quoted_text = ZU_VLS_EMPTY;
    bool quoted = false;
    bool escaped = false;
    for (const char *p = s; *p; ++p) {
        const char c = *p;
        if (c == '\\' && !escaped) {
            escaped = true;
            continue;
        }
        if (c == '"' && !escaped) {
            // Both quotes come through here: the closing one delivers the gathered text, and
            // either one leaves the buffer empty for the next quoted stretch.
            if (quoted) zu_vls_vlscat(vls, &quoted_text);
            zu_vls_trunc(&quoted_text, 0);
            quoted = !quoted;
            continue;
        }
        zu_vls_putc(quoted ? &quoted_text : vls, c);
        // The escape lasts for exactly one character. While it is set, both branches above are
        // skipped, so an escaped quote or backslash is stored as plain text.
        escaped = false;
    }
    if (quoted) {
        // An unterminated quote stays in the output as a literal quote
        zu_vls_putc(vls, '"');
        zu_vls_vlscat(vls, &quoted_text);
    }
    zu_vls_free(&quoted_text);
    return zu_vls_addr(vls) + start;
}

// Returns 0 for null, blank text, the false words, "(null)" and any integer equal to zero, and 1
// for the true words and any integer equal to one. Other text gives the code of its first
// character, so "2" gives 50 in ASCII. Test for nonzero rather than for 1.
ZU_EXPORT int zu_str_true(const char *s) {
    if (!s) return 0;

    // The text without its leading and trailing white space; a short one (every word below,
    // and the attribute values the tree walks ask about) is trimmed into a buffer on the stack
    // rather than an allocated string.
    const char *b = s;
    while (isspace(static_cast<unsigned char>(*b))) ++b;
    const char *e = b + strlen(b);
    while (e > b && isspace(static_cast<unsigned char>(e[-1]))) --e;
    char small[64];
    zu_vls trimmed = ZU_VLS_EMPTY;
    const char *t;
    // The strict comparison leaves a byte for the terminator, so at most 63 characters use the
    // stack buffer.
    if ((size_t)(e - b) < sizeof(small)) {
        memcpy(small, b, (size_t)(e - b));
        small[e - b] = '\0';
        t = small;
    } else {
        zu_vls_strncpy(&trimmed, b, (size_t)(e - b));
        // t now points into trimmed, which must therefore stay alive until the result is known.
        t = zu_vls_cstr(&trimmed);
    }

    // Whether the whole text reads as a base-10 integer, and its value
    auto whole_integer = [t](long *value) {
        // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
        // wrongly reject a good number.
        errno = 0;
        char *end = nullptr;
        *value = strtol(t, &end, 10);
        // Rejects text without digits, trailing characters and overflow: "12x" is not an integer,
        // while "00" is one and equals zero.
        return end != t && *end == '\0' && errno != ERANGE;
    };
    auto any_of = [t](const char *const *words) {
        for (; *words; ++words) {
            if (strcasecmp(t, *words) == 0) return true;
        }
        return false;
    };
    static const char *const kFalseWords[] = {"n", "no", "false", "off", nullptr};
    static const char *const kTrueWords[] = {"y", "yes", "true", "on", nullptr};
    static const char *const kNullWords[] = {"(null)", nullptr};

    long value = 0;
    int result;
    if (*t == '\0' || any_of(kFalseWords)) {
        result = 0;
    } else if (whole_integer(&value) && value == 0) {
        result = 0;
    } else if (any_of(kNullWords)) {
        result = 0;
    } else if (any_of(kTrueWords)) {
        result = 1;
    } else if (whole_integer(&value) && value == 1) {
        result = 1;
    } else {
        // The text is not empty here, so the result is never 0. Bytes above 127 give negative
        // values on every platform, which still count as true.
        result = static_cast<signed char>(*t);
    }
    zu_vls_free(&trimmed);
    return result;
}

ZU_EXPORT int zu_str_false(const char *s) {
    return zu_str_true(s) == 0 ? 1 : 0;
}

// Null and empty strings give 0. Which characters count as printable follows the current C locale.
ZU_EXPORT int zu_str_isprint(const char *s) {
    if (!s || !*s) return 0;
    for (; *s; ++s) {
        if (!isprint(static_cast<unsigned char>(*s))) return 0;
    }
    return 1;
}

}  // extern "C"
