// Structure descriptions: setting members from name=value text and from argument vectors, and
// the small text helpers that go with them.

#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/struct.h>
#include <zu/vls.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "struct_private.h"

namespace {

using zu_struct_detail::chained_table;
using zu_struct_detail::format_text;
using zu_struct_detail::kDeprecation;

// Once-only flag of the deprecation notice for "i" entries met by the text lookup.
int lookup_notice_done = 0;

// isspace needs an unsigned char value; a negative char would be outside its domain.
bool is_space(char c) {
    return isspace(static_cast<unsigned char>(c)) != 0;
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_sign(char c) {
    return c == '+' || c == '-';
}

// The int that atoi gives for the digits of [start, end): the long value, clamped as strtol
// clamps it, then brought to int width.
int atoi_value(const char *start, const char *end) {
    // The copy ends the text at end, so strtol cannot read on into what follows. Where long has 64
    // bits, 4294967297 fits in v and the cast then reduces it to 1.
    const std::string text(start, end);
    const long v = strtol(text.c_str(), nullptr, 10);
    return static_cast<int>(v);
}

// Result codes of the conversions and the lookup.
constexpr int kStored = 0;
// Because the two cases share a code, a bad float in a chained table lets the search go on in
// later entries, and zu_struct_parse logs it as an unrecognized keyword and continues. A bad
// integer has its own code and stops the parse.
constexpr int kNotFound = -1;  // also a failed floating-point conversion
constexpr int kBadInt = -2;

// Copies at most n characters and turns each \" into a plain quote; other backslashes stay.
int convert_chars(char *loc, size_t n, const char *value) {
    size_t i = 0;
    const char *cp = value;
    while (i < n && *cp) {
        if (cp[0] == '\\' && cp[1] == '"') ++cp;
        loc[i++] = *cp++;
    }
    // With n = 4, "hello" first fills all four bytes and the last is then overwritten, leaving
    // "hel". A member of one character gets no terminator, and an empty value leaves it as it was.
    if (n > 1) loc[i < n ? i : n - 1] = '\0';
    return kStored;
}

// Reads up to n integers. A shorter list leaves the remaining elements unchanged, surplus numbers
// are ignored and an empty value counts as success. Elements stored before a bad one keep their
// new values.
int convert_ints(char *loc, size_t n, bool is_short, const char *value) {
    // A leading "!" flips the first int between zero and one, any nonzero value becoming 0. Shorts
    // do not have this form here, so for them "!" is a bad integer.
    if (!is_short && value[0] == '!') {
        int v;
        memcpy(&v, loc, sizeof v);
        v = v ? 0 : 1;
        memcpy(loc, &v, sizeof v);
        return kStored;
    }
    const char *cp = value;
    for (size_t i = 0; i < n && *cp; ++i) {
        const char *start = cp;
        if (is_sign(*cp)) ++cp;
        if (!is_digit(*cp)) return kBadInt;
        while (is_digit(*cp)) ++cp;
        const int v = atoi_value(start, cp);
        if (is_short) {
            const short s = static_cast<short>(v);
            memcpy(loc + i * sizeof s, &s, sizeof s);
        } else {
            memcpy(loc + i * sizeof v, &v, sizeof v);
        }
        while (is_space(*cp)) ++cp;
        // One character of any kind may separate two numbers, with spaces around it: "1,2" and "1
        // x 2" both give 1 and 2. A sign is not skipped because it starts the next number, so
        // "3-4" gives 3 and -4.
        if (*cp && !is_digit(*cp) && !is_sign(*cp)) ++cp;
        while (is_space(*cp)) ++cp;
    }
    return kStored;
}

// Scans one number (sign, digits with at most one ".", exponent) from `cp`; returns its end and
// whether it held a digit.
const char *scan_float(const char *cp, bool *had_digit) {
    *had_digit = false;
    // A sign or point alone still moves the end forward, so callers must check had_digit before
    // they convert the piece.
    if (is_sign(*cp)) ++cp;
    bool dot = false;
    while (is_digit(*cp) || (*cp == '.' && !dot)) {
        if (*cp == '.')
            dot = true;
        else
            *had_digit = true;
        ++cp;
    }
    // The exponent is taken only if a digit follows it. In "1.5em" the number ends after 1.5, and
    // in "2e-3" it takes in the whole text.
    if (*had_digit && (*cp == 'e' || *cp == 'E')) {
        const char *ep = cp + 1;
        if (is_sign(*ep)) ++ep;
        if (is_digit(*ep)) {
            while (is_digit(*ep)) ++ep;
            cp = ep;
        }
    }
    return cp;
}

// Converts only the piece that scan_float marked out, so forms which sscanf would accept by
// itself, such as hexadecimal, do not get through: "0x10" is read as 0.
bool float_of(const char *start, const char *end, double *out) {
    const std::string text(start, end);
    return sscanf(text.c_str(), "%lf", out) == 1;
}

// Works like convert_ints, but on doubles and without the "!" form. Values stored before a bad
// number stay in the member.
int convert_floats(char *loc, size_t n, const char *value) {
    const char *cp = value;
    for (size_t i = 0; i < n && *cp; ++i) {
        bool had_digit;
        const char *start = cp;
        cp = scan_float(cp, &had_digit);
        double v;
        if (!had_digit || !float_of(start, cp, &v)) return kNotFound;
        memcpy(loc + i * sizeof v, &v, sizeof v);
        while (is_space(*cp)) ++cp;
        // A point is not skipped as a separator because it can begin a number: "1,.5" gives 1 and
        // 0.5.
        if (*cp && !is_digit(*cp) && !is_sign(*cp) && *cp != '.') ++cp;
        while (is_space(*cp)) ++cp;
    }
    return kStored;
}

// Finds `name` in the table (descending into chained tables) and sets its member from `value`.
int parse_struct_lookup(const zu_structparse *sdp, const char *name, char *base, const char *value,
                        void *data) {
    // A table ends at the entry with a null name; a null table is treated as empty.
    for (; sdp && sdp->name; ++sdp) {
        // A chained table is searched in place with the same base, so its offsets count from the
        // start of the same record and the offset of the chaining entry is not added. The name of
        // that entry is not compared either.
        if (sdp->format[0] == 'i' || (sdp->format[0] == '%' && sdp->format[1] == 'p')) {
            if (sdp->format[0] == 'i' && !lookup_notice_done++) zu_log(kDeprecation);
            const int ret = parse_struct_lookup(chained_table(sdp), name, base, value, data);
            // Any result but kNotFound settles the search, so the first match wins and a bad
            // integer is not hidden by a later entry of the same name.
            if (ret != kNotFound) return ret;
            continue;
        }
        if (strcmp(sdp->name, name) != 0) continue;

        // A null base makes the offset an absolute address (tables of global variables)
        char *loc = base ? base + sdp->offset : reinterpret_cast<char *>(sdp->offset);
        if (!loc) {
            zu_log("Structure inconsistency detected parsing '%s'\n", sdp->name);
            zu_bomb("INTERNAL ERROR: encountered NULL address.\n");
        }

        // Stays kNotFound for an unknown format, which the caller then reports like an unknown
        // keyword.
        int ret = kNotFound;
        // A format that does not start with "%" gives the null letter and so ends in the default
        // case.
        const char letter = sdp->format[0] == '%' ? sdp->format[1] : '\0';
        switch (letter) {
            case 'V':
                zu_vls_strcpy(reinterpret_cast<zu_vls *>(loc), value);
                ret = kStored;
                break;
            case 'c':
            case 's':
                ret = convert_chars(loc, sdp->sp_count, value);
                break;
            case 'd':
            case 'i':
                // The letters differ from printf: "%d" members are ints and "%i" members are
                // shorts.
                ret = convert_ints(loc, sdp->sp_count, letter == 'i', value);
                break;
            case 'f':
            case 'g':
                ret = convert_floats(loc, sdp->sp_count, value);
                break;
            default:
                zu_log("parse_struct_lookup(%s): unknown format '%s'\n", name,
                       format_text(sdp).c_str());
                break;
        }
        // The hook runs even when the conversion failed, so it may find the member unchanged or
        // only partly set. It receives the unconverted text and the base of the record, not the
        // address of the member.
        if (sdp->hook) sdp->hook(sdp, sdp->name, base, value, data);
        return ret;
    }
    return kNotFound;
}

// Characters that argument-vector numbers may be surrounded by.
bool is_list_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '{';
}

}  // namespace

extern "C" {

// Returns 0 once all the text is used up, -1 for a null table, -2 for a missing "=" or a bad
// integer and -3 for an unclosed quote. Members set before an error keep their new values; nothing
// is rolled back.
ZU_EXPORT int zu_struct_parse(const struct zu_vls *in, const struct zu_structparse *desc,
                              void *base, void *data) {
    ZU_CK_MAGIC(in, ZU_VLS_MAGIC, "zu_vls");
    if (!desc) {
        zu_log("NULL \"struct zu_structparse\" pointer\n");
        return -1;
    }
    // Kept whole for the error message, since terminators are written into the other copy while it
    // is cut up.
    const std::string input = zu_vls_cstr(in);
    std::string copy = input;  // names and values are cut out of this private copy
    char *cp = copy.data();

    while (true) {
        while (is_space(*cp)) ++cp;
        if (!*cp) return 0;

        // The name runs to the next "=", spaces included
        char *name = cp;
        char *eq = strchr(cp, '=');
        if (!eq) {
            zu_log(
                "zu_structparse: input keyword '%s' is not followed by '=' in '%s'\nInput must be "
                "in keyword=value format.\n",
                name, input.c_str());
            return -2;
        }
        *eq = '\0';

        char *value = eq + 1;
        // The value must follow the "=" directly. In "a= 5" the value of a is empty, and the 5 is
        // then taken for a name without "=", which gives -2.
        if (*value == '"') {
            // Quoted: up to the next quote that no backslash escapes; backslashes stay
            char *start = value + 1;
            char *q = start;
            while (*q && !(*q == '"' && (q == start || q[-1] != '\\'))) ++q;
            if (!*q) {
                zu_log("zu_structparse: keyword '%s'=\" without closing \"\n", name);
                return -3;
            }
            *q = '\0';
            value = start;
            // The next name may begin right after the closing quote, without a space between.
            cp = q + 1;
        } else {
            char *end = value;
            while (*end && !is_space(*end)) ++end;
            // The next position has to be taken before the terminator overwrites the space. At the
            // end of the text cp stays on the final zero, so the loop stops there.
            cp = *end ? end + 1 : end;
            *end = '\0';
        }

        const int ret = parse_struct_lookup(desc, name, static_cast<char *>(base), value, data);
        if (ret == kBadInt) return -2;
        // An unrecognized keyword does not stop the parse or change the result: it is logged with
        // the current values, and the next pair follows.
        if (ret == kNotFound) {
            zu_log("WARNING: Keyword '%s=%s' not recognized.\n", name, value);
            zu_struct_print("Current key values:", desc, base);
        }
    }
}

// Takes names and values in turn from argv and returns 0 on success or 1 at the first error. str
// gathers an echo of each pair handled, and an error message is appended after that echo. Pairs
// before the bad one stay applied, and elements of an array before a bad one are already stored.
ZU_EXPORT int zu_structparse_argv(struct zu_vls *str, int argc, const char **argv,
                                  const struct zu_structparse *desc, void *base, void *data) {
    if (!str || !argv) return 0;
    if (!desc) {
        zu_vls_strcat(str, "zu_structparse_argv: NULL desc pointer\n");
        return 1;
    }
    char *record = static_cast<char *>(base);

    for (int i = 0; i < argc; i += 2) {
        const char *name = argv[i] ? argv[i] : "";
        // Only this table is searched. Unlike the text lookup, chained tables are not entered.
        const zu_structparse *sdp = desc;
        while (sdp->name && strcmp(sdp->name, name) != 0) ++sdp;
        if (!sdp->name) {
            zu_vls_printf(str, "invalid attribute %s\n", name);
            return 1;
        }
        // Old "i" entries, which the text lookup follows, are refused here because their format
        // has no "%".
        if (sdp->format[0] != '%') {
            zu_vls_strcat(str, "zu_structparse_argv: unknown format\n");
            return 1;
        }
        const char letter = sdp->format[1];
        const size_t n = sdp->sp_count;

        // A name without a value
        if (i + 1 >= argc) {
            // Reports the missing value with the count the member expects. Other letters fall
            // through to the main switch with an empty value.
            switch (letter) {
                case 'c':
                case 's':
                    zu_vls_printf(str, "not enough values for \"%s\" argument: should be %zu", name,
                                  n);
                    return 1;
                case 'V':
                    zu_vls_printf(str, "not enough values for \"%s\" argument: should be %zu", name,
                                  size_t{1});
                    return 1;
                case 'd':
                case 'i':
                    zu_vls_printf(str, "not enough values for \"%s\" argument: should have %zu",
                                  name, n);
                    return 1;
                case 'f':
                case 'g':
                    zu_vls_printf(
                        str,
                        "not enough values for \"%s\" argument: should have %zu, only %d given",
                        name, n, 0);
                    return 1;
                default:
                    break;
            }
        }
        // A null value is treated as an empty string.
        const char *value = (i + 1 < argc && argv[i + 1]) ? argv[i + 1] : "";

        // A null base makes the offset an absolute address, as in the text lookup
        char *loc = record ? record + sdp->offset : reinterpret_cast<char *>(sdp->offset);
        // These two letters are exempt because "%p" does not use loc and "%V" has its member
        // checked separately below.
        if (!loc && letter != 'p' && letter != 'V') {
            zu_log("Structure inconsistency detected parsing '%s'\n", name);
            zu_bomb("INTERNAL ERROR: encountered NULL address.\n");
        }

        switch (letter) {
            case 'V': {
                ZU_ASSERT(sdp->sp_count == 1);
                zu_vls_printf(str, "%s ", name);
                // A string member needs a record here. With a null base the pointer stays null and
                // goes to the magic check, whereas the text lookup would take the offset as an
                // address.
                zu_vls *member = record ? reinterpret_cast<zu_vls *>(loc) : nullptr;
                ZU_CK_MAGIC(member, ZU_VLS_MAGIC, "zu_vls");
                zu_vls_strcpy(member, value);
                zu_vls_printf(str, "%s ", value);
                break;
            }
            case 'c':
            case 's': {
                size_t k = 0;
                // Characters are copied as they stand: \" keeps its backslash, unlike in
                // convert_chars.
                while (k < n && value[k]) {
                    loc[k] = value[k];
                    ++k;
                }
                // A value that fills the member leaves no room for the terminator here, so for n
                // above 1 the last byte is overwritten below: with n = 4, "hello" ends up as
                // "hel". For n = 1 the character is kept without a terminator, and an empty value
                // stores zero.
                if (k < n) loc[k] = '\0';
                if (n > 1) {
                    loc[n - 1] = '\0';
                    zu_vls_printf(str, "%s %s ", name, loc);
                } else if (n == 1 && loc[0]) {
                    zu_vls_printf(str, "%s %c ", name, loc[0]);
                } else {
                    zu_vls_printf(str, "%s \"\" ", name);
                }
                break;
            }
            case 'd':
            case 'i': {
                const bool is_short = letter == 'i';
                zu_vls_printf(str, "%s ", name);
                // Flips the first element between 0 and 1, here for shorts as well as ints, and
                // echoes the new number rather than the "!".
                if (value[0] == '!') {
                    int v;
                    if (is_short) {
                        short s;
                        memcpy(&s, loc, sizeof s);
                        s = s ? 0 : 1;
                        memcpy(loc, &s, sizeof s);
                        v = s;
                    } else {
                        memcpy(&v, loc, sizeof v);
                        v = v ? 0 : 1;
                        memcpy(loc, &v, sizeof v);
                    }
                    zu_vls_printf(str, "%d ", v);
                    break;
                }
                // A member with no elements stores nothing, but its value is still echoed.
                if (n == 0) {
                    zu_vls_printf(str, "%s ", value);
                    break;
                }
                if (!value[0]) {
                    zu_vls_printf(str, "not enough values for \"%s\" argument: should have %zu",
                                  name, n);
                    return 1;
                }
                const char *cp = value;
                // All n values must be present, where the text lookup accepts fewer. Only blanks
                // and "{" may stand between numbers, so with n = 2, "{1 2}" works while "1,2"
                // stores the 1 and fails at the comma.
                for (size_t j = 0; j < n; ++j) {
                    while (is_list_blank(*cp)) ++cp;
                    if (!*cp) {
                        zu_vls_printf(str, "not enough values for \"%s\" argument: should have %zu",
                                      name, n);
                        return 1;
                    }
                    const char *start = cp;
                    if (is_sign(*cp)) ++cp;
                    if (!is_digit(*cp)) {
                        zu_vls_printf(str, "value \"%s\" to argument %s isn't an integer", value,
                                      name);
                        return 1;
                    }
                    while (is_digit(*cp)) ++cp;
                    const int v = atoi_value(start, cp);
                    if (is_short) {
                        const short s = static_cast<short>(v);
                        memcpy(loc + j * sizeof s, &s, sizeof s);
                    } else {
                        memcpy(loc + j * sizeof v, &v, sizeof v);
                    }
                    while (is_list_blank(*cp)) ++cp;
                }
                // Echoes the text as given, not the numbers stored, so a clamped or narrowed value
                // does not show up here. Arrays get braces around the text.
                zu_vls_printf(str, n > 1 ? "{%s} " : "%s ", value);
                break;
            }
            case 'f':
            case 'g': {
                zu_vls_printf(str, "%s ", name);
                if (n == 0) {
                    zu_vls_printf(str, "%s ", value);
                    break;
                }
                if (!value[0]) {
                    zu_vls_printf(
                        str,
                        "not enough values for \"%s\" argument: should have %zu, only %zu given",
                        name, n, size_t{0});
                    return 1;
                }
                const char *cp = value;
                // As with integers, all n numbers are required. Whatever follows the last one is
                // ignored, so "1.5abc" sets a single double to 1.5.
                for (size_t j = 0; j < n; ++j) {
                    while (is_list_blank(*cp)) ++cp;
                    if (!*cp) {
                        // j is the number of values already stored, so the message tells how far
                        // the list reached.
                        zu_vls_printf(str,
                                      "not enough values for \"%s\" argument: should have %zu, "
                                      "only %zu given",
                                      name, n, j);
                        return 1;
                    }
                    bool had_digit;
                    const char *start = cp;
                    cp = scan_float(cp, &had_digit);
                    double v;
                    if (!had_digit || !float_of(start, cp, &v)) {
                        zu_vls_printf(str, "value \"%s\" to argument %s isn't a float", value,
                                      name);
                        return 1;
                    }
                    memcpy(loc + j * sizeof v, &v, sizeof v);
                }
                zu_vls_printf(str, n > 1 ? "{%s} " : "%s ", value);
                break;
            }
            case 'p':
                ZU_ASSERT(sdp->sp_count == 1);
                zu_log(
                    "INTERNAL ERROR: referencing indirect zu_structparse table, unimplemented\n");
                break;
            default:
                zu_vls_printf(str,
                              "%s line:%d Parse error, unknown format: '%s' for element \"%s\"",
                              __FILE__, __LINE__, format_text(sdp).c_str(), name);
                return 1;
        }
        // Conversion errors have returned before this point, so unlike in the text lookup, the
        // hook does not run for a value that failed to convert.
        if (sdp->hook) sdp->hook(sdp, sdp->name, base, value, data);
    }
    return 0;
}

// Rewrites key=value text as alternating keys and values, appended to vp, up to a ";" or the end.
// For a=1 b="x y"; c=2 it appends a 1 b  {x y} and sets *next to the text after the semicolon.
// *next is null when no semicolon ended the run, so callers can loop on it. Returns -1 only for a
// null next.
ZU_EXPORT int zu_key_eq_to_key_val(const char *in, const char **next, struct zu_vls *vp) {
    ZU_CK_MAGIC(vp, ZU_VLS_MAGIC, "zu_vls");
    if (!next) return -1;
    *next = nullptr;
    if (!in) return 0;

    const char *p = in;
    while (true) {
        while (is_space(*p)) ++p;
        if (!*p) break;
        // A semicolon ends the run only where a key could start, which includes right after a
        // value. Inside a key it is ordinary text: in "a;b=1" the key is "a;b".
        if (*p == ';') {
            *next = p + 1;
            break;
        }

        // The key, up to "=" or the end
        const char *key = p;
        while (*p && *p != '=') ++p;
        zu_vls_strncat(vp, key, static_cast<size_t>(p - key));
        zu_vls_putc(vp, ' ');
        // A key without "=" is still appended, with its space, and ends the run without an error.
        if (!*p) break;
        // Spaces after the "=" are skipped, so "a= 5" gives a the value 5 here, unlike in
        // zu_struct_parse.
        ++p;
        while (is_space(*p)) ++p;

        if (*p == '"') {
            // A quoted value becomes a braced list element; an unclosed quote runs to the end
            ++p;
            const char *start = p;
            while (*p && !(*p == '"' && (p == start || p[-1] != '\\'))) ++p;
            zu_vls_strcat(vp, " {");
            zu_vls_strncat(vp, start, static_cast<size_t>(p - start));
            zu_vls_putc(vp, '}');
            // After an unclosed quote p is already on the terminator and must not move past it.
            if (*p == '"') ++p;
            if (*p && *p != ';') zu_vls_putc(vp, ' ');
        } else {
            const char *start = p;
            while (*p && !is_space(*p) && *p != ';') ++p;
            zu_vls_strncat(vp, start, static_cast<size_t>(p - start));
            // The separator is added whenever text remains, so a plain value before a semicolon
            // leaves a trailing space, while a quoted one does not.
            if (*p) zu_vls_putc(vp, ' ');
        }
    }
    return 0;
}

// Returns the start of the next word within str itself and changes nothing. From "ab  cd" it
// returns "cd". After the last word the result points at the terminator, not null, so a loop must
// test the character it points to.
ZU_EXPORT char *zu_next_token(char *str) {
    if (!str) return nullptr;
    char *p = str;
    while (*p && !is_space(*p)) ++p;
    if (*p) ++p;
    while (is_space(*p)) ++p;
    return p;
}

}  // extern "C"
