// The library's printf engine: formatted appends to a zu_vls, with %V for a zu_vls argument,
// and the bit-field printers.

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

#include <array>

#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/scan.h>
#include <zu/vls.h>

#include "vls_private.h"

namespace {

// Classes of format characters, as reported by format_part_status.
constexpr unsigned kUnknown = 0x001;
constexpr unsigned kFlag = 0x002;
constexpr unsigned kLength = 0x004;
constexpr unsigned kConversion = 0x008;
constexpr unsigned kMisc = 0x010;
// kValid and kObsolete are combined with one of the class bits above, so a status tells both what
// kind of character it is and whether it is accepted.
constexpr unsigned kValid = 0x100;
constexpr unsigned kObsolete = 0x1000;

// One byte goes to the terminator, so a handed-on conversion adds at most 1023 characters.
constexpr size_t kHandOnBuffer = 1024;  // output buffer of one handed-on conversion
constexpr size_t kSpecInline = 64;      // conversion texts up to this size stay on the stack

// The table is indexed by character code from 0 to 122, which is 'z', and is built at compile
// time. Characters not listed below keep kUnknown.
constexpr std::array<uint16_t, 123> make_class_table() {
    std::array<uint16_t, 123> t{};
    for (auto &v : t) v = kUnknown;
    for (char c : {' ', '#', '\'', '+', '-', '0'}) t[static_cast<size_t>(c)] = kValid | kFlag;
    for (char c : {'L', 'h', 'j', 'l', 't', 'z'}) t[static_cast<size_t>(c)] = kValid | kLength;
    for (char c : {'%', 'A', 'E', 'F', 'G', 'V', 'X', 'a', 'c', 'd', 'e', 'f', 'g', 'i', 'n', 'o',
                   'p', 's', 'u', 'x'})
        t[static_cast<size_t>(c)] = kValid | kConversion;
    for (char c : {'*', ';'}) t[static_cast<size_t>(c)] = kValid | kMisc;
    t['I'] = kObsolete | kFlag;
    t['Z'] = kObsolete | kLength;
    for (char c : {'C', 'D', 'O', 'S', 'U', 'm'}) t[static_cast<size_t>(c)] = kObsolete | kConversion;
    return t;
}

constexpr auto kClassTable = make_class_table();

unsigned format_part_status(unsigned char c) {
    // The upper bound keeps the index inside the 123 entries; a byte such as 200 is answered here
    // without touching the table.
    if (c < 32 || c > 122) return kUnknown;
    return kClassTable[c];
}

// Length modifier of one conversion.
enum class Length { kNone, kChar, kShort, kLong, kLongLong, kLongDouble, kIntmax, kPtrdiff, kSize };

// Parsing state of one conversion, reset at each '%'.
struct ConvState {
    // Read only when width_mark is set, as precision is only with precision_mark; the marks, not
    // the values, say whether a number was given.
    int64_t field_len = -1;  // width from a '*' argument
    int64_t precision = 0;   // precision from a '*' argument
    bool width_mark = false;
    bool precision_mark = false;
    bool have_dot = false;
    bool left_justify = false;
    Length length = Length::kNone;
};

void append_text(struct zu_vls *vls, const char *s, size_t n) {
    // An empty piece must not reach append, which would allocate a buffer for a record that has
    // none yet.
    if (n != 0) zu_vls_detail::append(vls, s, n);
}

// Reads the decimal number at the start of a run of digits in a conversion text.
int64_t read_field_number(const char *p) {
    if (*p == '0') {
        ssize_t value = 0;
        zu_sscanf(p, "%zd", &value);
        return value;
    }
    return atoi(p);
}

// Formats one conversion with the platform formatter, '*' values first, and appends the result.
template <typename T>
void hand_on(struct zu_vls *vls, const char *spec, const ConvState &st, T value) {
    char buf[kHandOnBuffer];
    // Each '*' in the conversion text makes snprintf take an int, so the stored values are
    // narrowed back. They came from int arguments, so nothing is lost.
    const int width = static_cast<int>(st.field_len);
    const int precision = static_cast<int>(st.precision);
    int n;
    // The number of arguments must match the number of '*' in spec. Widths written as digits set
    // no mark here, because snprintf reads them from the text itself.
    if (st.width_mark && st.precision_mark)
        n = snprintf(buf, sizeof buf, spec, width, precision, value);
    else if (st.width_mark)
        n = snprintf(buf, sizeof buf, spec, width, value);
    else if (st.precision_mark)
        n = snprintf(buf, sizeof buf, spec, precision, value);
    else
        n = snprintf(buf, sizeof buf, spec, value);
    // Covers both a formatting error, which is negative, and empty output.
    if (n <= 0) return;
    // Longer output was cut by the buffer; the text ends at the first NUL (so %c of 0 adds nothing).
    append_text(vls, buf, strnlen(buf, sizeof buf - 1));
}

// Pads or appends text of len characters within a field, as %s and %V do.
void append_field(struct zu_vls *vls, const char *text, size_t len, bool width_mark,
                  int64_t field_len, bool left_justify) {
    size_t pad = 0;
    // The sign is tested before the conversion to unsigned, where a negative length would become
    // huge. Text of 3 characters in a field of 8 gets 5 spaces.
    if (width_mark && field_len > 0 && static_cast<uint64_t>(field_len) > len)
        pad = static_cast<size_t>(field_len) - len;
    if (pad != 0 && !left_justify) zu_vls_detail::append_fill(vls, ' ', pad);
    append_text(vls, text, len);
    if (pad != 0 && left_justify) zu_vls_detail::append_fill(vls, ' ', pad);
}

// A null %s or %V argument: "(null)", cut to a marked field length, never padded.
void append_null(struct zu_vls *vls, bool width_mark, int64_t field_len) {
    static const char kNull[] = "(null)";
    size_t n = 6;
    // A marked length of 3 gives "(nu" and one of 10 still gives the plain six characters.
    if (width_mark) n = field_len < 6 ? static_cast<size_t>(field_len < 0 ? 0 : field_len) : 6;
    append_text(vls, kNull, n);
}

void format_string(struct zu_vls *vls, const char *spec, size_t spec_len, ConvState st,
                   const char *s) {
    // Rescan the conversion text for the digit-written field length and precision.
    bool dot = false;
    // format_into steps over digits without storing them, so they are collected here, between the
    // '%' and the final 's'. For "%-10.3s" and "abcdef" this finds field length 10, precision 3
    // and left justification, and the output is "abc" followed by 7 spaces. The marks are set on
    // this function's own copy of the state.
    for (size_t i = 1; i + 1 < spec_len;) {
        char c = spec[i];
        if (c >= '0' && c <= '9') {
            int64_t value = read_field_number(spec + i);
            if (dot) {
                st.precision = value;
                st.precision_mark = true;
            } else {
                st.field_len = value;
                st.width_mark = true;
            }
            while (spec[i] >= '0' && spec[i] <= '9') i++;
            continue;
        }
        if (c == '-') st.left_justify = true;
        if (c == '.') dot = true;
        i++;
    }
    // The null test waits until the rescan is done, so that a length written in digits also cuts
    // "(null)".
    if (s == nullptr) {
        append_null(vls, st.width_mark, st.field_len);
        return;
    }
    // A negative precision from '*' counts as none, as in C.
    size_t len = st.precision_mark && st.precision >= 0
                     ? strnlen(s, static_cast<size_t>(st.precision))
                     : strlen(s);
    // The precision has already limited len, and the text was scanned no further than that, so
    // with a precision s need not be terminated. A field length never cuts the text here; it only
    // pads.
    append_field(vls, s, len, st.width_mark, st.field_len, st.left_justify);
}

void format_vls(struct zu_vls *vls, const ConvState &st, const struct zu_vls *v) {
    // Only a '*' field length applies to %V; written digits and precision are ignored.
    if (v == nullptr) {
        append_null(vls, st.width_mark, st.field_len);
        return;
    }
    zu_vls_detail::check(v, "src/libzu/vls_vprintf", __LINE__);
    const char *text = zu_vls_cstr(v);
    size_t len = v->vls_len;
    if (!st.width_mark) {
        append_text(vls, text, len);
        return;
    }
    // The value cannot be negative here, since format_conversion has already turned a negative '*'
    // width into a positive one with left justification.
    size_t field = static_cast<size_t>(st.field_len);
    // Unlike for %s, the field length is also a maximum: 10 characters in a field of 4 are cut to
    // the first 4, while 2 characters in a field of 5 get 3 spaces.
    if (len >= field) {
        append_text(vls, text, field);
        return;
    }
    append_field(vls, text, len, true, st.field_len, st.left_justify);
}

void handle_obsolete_format_char(unsigned char c) {
    // Set for the letters that share the closing message below. The other cases return by
    // themselves, so advice is not null when it is printed.
    const char *advice = nullptr;
    switch (c) {
        case 'C': advice = "  Use 'lc' instead.\n"; break;
        case 'D': advice = "  Use 'ld' instead.\n"; break;
        case 'O': advice = "  Use 'lo' instead.\n"; break;
        case 'S': advice = "  Use 'ls' instead.\n"; break;
        case 'U': advice = "  Use 'lu' instead.\n"; break;
        case 'Z':
            fprintf(stderr, "Format length modifier '%c' is obsolete.\n", c);
            fputs("  Use 'z' instead.\n", stderr);
            return;
        case 'I': fprintf(stderr, "Format flag '%c' is not yet supported.\n", c); return;
        case 'm':
            fprintf(stderr, "Format specifier '%c' is not allowed.\n", c);
            fputs("  Use normal formatting to print 'strerror' and 'errno').\n", stderr);
            return;
        default: return;
    }
    fprintf(stderr, "Format specifier '%c' is obsolete.\n", c);
    fputs(advice, stderr);
}

// The type named in each va_arg must match what the caller passed, and the same type must suit the
// modifier still present in spec. The list is passed by pointer so that the caller continues after
// the argument taken here.
void format_signed(struct zu_vls *vls, const char *spec, const ConvState &st, va_list *ap) {
    switch (st.length) {
        case Length::kLong: hand_on(vls, spec, st, va_arg(*ap, long)); break;
        case Length::kLongLong:
        // An 'L' before an integer conversion is treated like "ll".
        case Length::kLongDouble: hand_on(vls, spec, st, va_arg(*ap, long long)); break;
        case Length::kIntmax: hand_on(vls, spec, st, va_arg(*ap, intmax_t)); break;
        case Length::kPtrdiff: hand_on(vls, spec, st, va_arg(*ap, ptrdiff_t)); break;
        case Length::kSize: hand_on(vls, spec, st, va_arg(*ap, ssize_t)); break;
        // Arguments for "h" and "hh" land here as well, because char and short are promoted to int
        // when passed through "...".
        default: hand_on(vls, spec, st, va_arg(*ap, int)); break;
    }
}

void format_unsigned(struct zu_vls *vls, const char *spec, const ConvState &st, va_list *ap) {
    switch (st.length) {
        case Length::kLong: hand_on(vls, spec, st, va_arg(*ap, unsigned long)); break;
        case Length::kLongLong:
        case Length::kLongDouble: hand_on(vls, spec, st, va_arg(*ap, unsigned long long)); break;
        case Length::kIntmax: hand_on(vls, spec, st, va_arg(*ap, uintmax_t)); break;
        case Length::kPtrdiff: hand_on(vls, spec, st, va_arg(*ap, ptrdiff_t)); break;
        case Length::kSize: hand_on(vls, spec, st, va_arg(*ap, size_t)); break;
        default: hand_on(vls, spec, st, va_arg(*ap, unsigned int)); break;
    }
}

// %n stores the count of the conversion's own output, which is empty: always 0. It is stored
// here directly; the platform formatter refuses a %n in a writable format.
void store_count(const ConvState &st, va_list *ap) {
    // The pointer is taken from the list even if it is null, so that the following conversions
    // still find their own arguments.
    void *target = va_arg(*ap, void *);
    if (target == nullptr) return;
    // The modifier must name the type the pointer refers to, since it decides how many bytes are
    // overwritten.
    switch (st.length) {
        case Length::kChar: *static_cast<signed char *>(target) = 0; break;
        case Length::kShort: *static_cast<short *>(target) = 0; break;
        case Length::kLong: *static_cast<long *>(target) = 0; break;
        case Length::kLongLong: *static_cast<long long *>(target) = 0; break;
        case Length::kIntmax: *static_cast<intmax_t *>(target) = 0; break;
        case Length::kPtrdiff: *static_cast<ptrdiff_t *>(target) = 0; break;
        case Length::kSize: *static_cast<size_t *>(target) = 0; break;
        default: *static_cast<int *>(target) = 0; break;
    }
}

// One conversion whose text runs from spec[0] ('%') to spec[spec_len - 1].
void format_conversion(struct zu_vls *vls, const char *spec, size_t spec_len, ConvState &st,
                       va_list *ap) {
    const auto conv = static_cast<unsigned char>(spec[spec_len - 1]);
    switch (conv) {
        // No value argument is taken, and flags or widths between the two percent signs have no
        // effect: "%5%" gives a single "%".
        case '%': append_text(vls, "%", 1); return;
        case 'd':
        case 'i': format_signed(vls, spec, st, ap); return;
        case 'o':
        case 'u':
        case 'x':
        case 'X': format_unsigned(vls, spec, st, ap); return;
        case 'c': hand_on(vls, spec, st, va_arg(*ap, int)); return;
        case 'p': hand_on(vls, spec, st, va_arg(*ap, void *)); return;
        case 'n': store_count(st, ap); return;
        case 'e':
        case 'f':
        case 'g':
        case 'E':
        case 'F':
        case 'G':
        case 'a':
        case 'A':
            // Only 'L' changes the argument type, because a float is promoted to double when
            // passed through "...".
            if (st.length == Length::kLongDouble)
                hand_on(vls, spec, st, va_arg(*ap, long double));
            else
                hand_on(vls, spec, st, va_arg(*ap, double));
            return;
        case 's':
        case 'V':
            // The engine's own conversions take a negative '*' width as left justification.
            if (st.width_mark && st.field_len < 0) {
                // A width of -8 with "abc" becomes 8 with left justification, giving "abc" and 5
                // spaces. The 64-bit field also holds the negated value of the smallest int.
                st.field_len = -st.field_len;
                st.left_justify = true;
            }
            if (conv == 's')
                format_string(vls, spec, spec_len, st, va_arg(*ap, const char *));
            else
                format_vls(vls, st, va_arg(*ap, const struct zu_vls *));
            return;
        default: break;
    }
    // Obsolete modifiers arrive here as if they were conversions, because the parser stops at
    // them. For "%Zd" the conversion text is "%Z", which is appended as written, and the "d" then
    // follows as literal text.
    const unsigned status = format_part_status(conv);
    if (status & kUnknown) {
        fprintf(stderr, "ERROR: Unknown format character '%c'.\n", conv);
    } else if (status & kObsolete) {
        handle_obsolete_format_char(conv);
    } else {
        // Of the characters marked valid only ';' can arrive here: format_into consumes the flags,
        // the length modifiers and '*', and the switch above handles every valid conversion
        // letter.
        fprintf(stderr, "Unknown format character '%c'.\n", conv);
        fprintf(stderr, "  Status flags: %x.\n", status);
        zu_bomb("ERROR: Shouldn't get here.\n");
    }
    // One int is taken and the conversion text is appended as written: the platform formatter
    // would read these characters as other types (%S, %D take pointers there) and can crash.
    (void)va_arg(*ap, int);
    append_text(vls, spec, spec_len);
}

// Alternates between copying literal text and handling one conversion, until no '%' is left.
// Arguments are taken strictly from left to right, so each conversion must consume exactly its own
// for the later ones to be read correctly.
void format_into(struct zu_vls *vls, const char *fmt, va_list *ap) {
    const char *p = fmt;
    for (;;) {
        // Literal run up to the next '%'.
        const char *pct = strchr(p, '%');
        if (pct == nullptr) {
            append_text(vls, p, strlen(p));
            return;
        }
        append_text(vls, p, static_cast<size_t>(pct - p));

        // Parse flags, widths and length modifiers up to the conversion character.
        ConvState st;
        const char *q = pct + 1;
        // In the switch, "continue" moves on to the next character, while "break" leaves only the
        // switch and reaches the second break, which ends the scan with q on the conversion
        // character.
        for (;; q++) {
            const char c = *q;
            switch (c) {
                // The unfinished part is dropped: "abc%5" adds only "abc".
                case '\0': return;  // the format ends inside an unfinished conversion
                case ' ':
                case '#':
                case '\'':
                case '+':
                case '0':
                case '1':
                case '2':
                case '3':
                case '4':
                case '5':
                case '6':
                case '7':
                case '8':
                // Flags and digits are only stepped over. They stay in the conversion text, where
                // the platform formatter or format_string reads them.
                case '9': continue;
                case '.': st.have_dot = true; continue;
                case '-':
                    if (st.have_dot)
                        st.precision = 0;
                    else
                        st.left_justify = true;
                    continue;
                case '*': {
                    // The '*' values precede the converted value in the argument list, so they
                    // must be taken during parsing, in the order in which they are written.
                    const int value = va_arg(*ap, int);
                    if (st.have_dot) {
                        st.precision = value;
                        st.precision_mark = true;
                    } else {
                        st.field_len = value;
                        st.width_mark = true;
                    }
                    continue;
                }
                case 'h':
                    // A second 'h' turns short into char, and a second 'l' below turns long into
                    // long long in the same way.
                    st.length = st.length == Length::kShort ? Length::kChar : Length::kShort;
                    continue;
                case 'l':
                    st.length = st.length == Length::kLong ? Length::kLongLong : Length::kLong;
                    continue;
                case 'L': st.length = Length::kLongDouble; continue;
                case 'j': st.length = Length::kIntmax; continue;
                case 't': st.length = Length::kPtrdiff; continue;
                case 'z': st.length = Length::kSize; continue;
                default: break;
            }
            break;
        }
        // q cannot be on the terminator here, as that case has returned, so p stays within the
        // format.
        p = q + 1;

        // Copy the conversion text so that it is terminated for the platform formatter.
        const size_t spec_len = static_cast<size_t>(q - pct) + 1;
        // The length counts both the '%' and the conversion character, so "%5d" has 3. The strict
        // comparison leaves room for the terminator: 63 characters still fit on the stack, and 64
        // go to the scratch string.
        if (spec_len < kSpecInline) {
            char spec[kSpecInline];
            memcpy(spec, pct, spec_len);
            spec[spec_len] = '\0';
            format_conversion(vls, spec, spec_len, st, ap);
        } else {
            struct zu_vls scratch = ZU_VLS_EMPTY;
            zu_vls_strncpy(&scratch, pct, spec_len);
            format_conversion(vls, zu_vls_cstr(&scratch), spec_len, st, ap);
            zu_vls_free(&scratch);
        }
    }
}

}  // namespace

void zu_vls_vprintf(struct zu_vls *vls, const char *fmt, va_list ap) {
    if (vls == nullptr || fmt == nullptr || *fmt == '\0') return;
    zu_vls_detail::check(vls, "src/libzu/vls_vprintf", __LINE__);
    va_list args;
    // Working on a copy leaves the caller's list where it was. It also gives a true va_list object
    // whose address can be passed on; on platforms where va_list is an array type, the parameter
    // ap is only a pointer.
    va_copy(args, ap);
    format_into(vls, fmt, &args);
    va_end(args);
}

void zu_vls_printf(struct zu_vls *vls, const char *fmt, ...) {
    ZU_VLS_CK(vls);
    va_list ap;
    va_start(ap, fmt);
    zu_vls_vprintf(vls, fmt, ap);
    va_end(ap);
}

void zu_vls_sprintf(struct zu_vls *vls, const char *fmt, ...) {
    ZU_VLS_CK(vls);
    // The old text is gone before the arguments are read, so neither they nor fmt may refer to the
    // text of vls. The buffer is kept for reuse.
    zu_vls_trunc(vls, 0);
    va_list ap;
    va_start(ap, fmt);
    zu_vls_vprintf(vls, fmt, ap);
    va_end(ap);
}

// The first byte of format selects the base, 8 for octal and anything else for hexadecimal. After
// it come entries made of a bit number, counted from 1, and a name of characters above the space.
// With base byte 8, entries 1 "A", 2 "B" and 3 "C", and bits 5, the result after the label is "=05
// <A,C>".
void zu_vls_printb(struct zu_vls *vls, const char *label, unsigned long bits, const char *format) {
    ZU_VLS_CK(vls);
    const auto *p = reinterpret_cast<const unsigned char *>(format);
    if (*p == 8)
        zu_vls_printf(vls, "%s=0%lo <", label, bits);
    else
        zu_vls_printf(vls, "%s=x%lx <", label, bits);
    // An empty format is not stepped over, so the loop below meets its terminator and stops at
    // once.
    if (*p != '\0') p++;
    bool any = false;
    unsigned bit;
    while ((bit = *p++) != 0) {
        const unsigned shift = bit - 1;
        // The range is tested first because a shift by the full width of the type or more is
        // undefined. Bit number 1 tests the lowest bit.
        const bool set = shift < 8 * sizeof bits && (bits & (1UL << shift)) != 0;
        // The name is passed over for a clear bit too, so that p ends on the next bit number. A
        // name ends at the first byte not above the space, which is why a number after a name must
        // be 32 or less.
        const unsigned char *name = p;
        while (*p > ' ') p++;
        if (!set) continue;
        if (any) zu_vls_putc(vls, ',');
        any = true;
        // Names have no terminator of their own inside format, so the length comes from the two
        // pointers.
        zu_vls_strncat(vls, reinterpret_cast<const char *>(name), static_cast<size_t>(p - name));
    }
    zu_vls_putc(vls, '>');
}

void zu_printb(const char *label, unsigned long bits, const char *format) {
    struct zu_vls text = ZU_VLS_EMPTY;
    zu_vls_printb(&text, label, bits, format);
    // The text goes out as an argument, not as the format, so a '%' in a label or bit name is
    // printed as it stands.
    zu_log("%s", zu_vls_cstr(&text));
    zu_vls_free(&text);
}
