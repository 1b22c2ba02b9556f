// The library's option value converters.

#include <zu/argv.h>
#include <zu/bomb.h>
#include <zu/color.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// The two-letter codes of ISO 639-1.
const char *const kLanguageCodes[] = {
    "aa", "ab", "ae", "af", "ak", "am", "an", "ar", "as", "av", "ay", "az", "ba", "be", "bg", "bh",
    "bi", "bm", "bn", "bo", "br", "bs", "ca", "ce", "ch", "co", "cr", "cs", "cu", "cv", "cy", "da",
    "de", "dv", "dz", "ee", "el", "en", "eo", "es", "et", "eu", "fa", "ff", "fi", "fj", "fo", "fr",
    "fy", "ga", "gd", "gl", "gn", "gu", "gv", "ha", "he", "hi", "ho", "hr", "ht", "hu", "hy", "hz",
    "ia", "id", "ie", "ig", "ii", "ik", "io", "is", "it", "iu", "ja", "jv", "ka", "kg", "ki", "kj",
    "kk", "kl", "km", "kn", "ko", "kr", "ks", "ku", "kv", "kw", "ky", "la", "lb", "lg", "li", "ln",
    "lo", "lt", "lu", "lv", "mg", "mh", "mi", "mk", "ml", "mn", "mr", "ms", "mt", "my", "na", "nb",
    "nd", "ne", "ng", "nl", "nn", "no", "nr", "nv", "ny", "oc", "oj", "om", "or", "os", "pa", "pi",
    "pl", "ps", "pt", "qu", "rm", "rn", "ro", "ru", "rw", "sa", "sc", "sd", "se", "sg", "si", "sk",
    "sl", "sm", "sn", "so", "sq", "sr", "ss", "st", "su", "sv", "sw", "ta", "te", "tg", "th", "ti",
    "tk", "tl", "tn", "to", "tr", "ts", "tt", "tw", "ty", "ug", "uk", "ur", "uz", "ve", "vi", "vo",
    "wa", "wo", "xh", "yi", "yo", "za", "zh", "zu",
};
// The table is eleven rows of 16 codes and one of 8, so 11 * 16 + 8 = 184. An entry dropped or
// added by accident stops the build here.
static_assert(sizeof kLanguageCodes / sizeof kLanguageCodes[0] == 184);

// A null msgs makes the converters silent without changing their results. fmt must hold a single
// %s, which takes arg.
void say(struct zu_vls *msgs, const char *fmt, const char *arg) {
    if (msgs) zu_vls_printf(msgs, fmt, arg);
}

void say_replacing(struct zu_vls *msgs, const char *fmt, const char *arg) {
    if (msgs) zu_vls_sprintf(msgs, fmt, arg);
}

// The missing-argument check shared by the converters.
bool missing(struct zu_vls *msgs, size_t argc, const char **argv, const char *label) {
    // The order matters: argc and argv are tested before argv[0] is read, and argv[0] before its
    // first character. An empty string counts as missing, so code after this check can rely on at
    // least one character.
    if (argc == 0 || !argv || !argv[0] || argv[0][0] == '\0') {
        say(msgs, "ERROR: missing required argument: %s\n", label);
        return true;
    }
    return false;
}

// Reads a long with strtol in the given base, with the messages of the long converters.
bool read_long(struct zu_vls *msgs, const char *s, int base, const char *type, long *out) {
    // strtol sets errno on overflow but never clears it, so a stale ERANGE from an earlier call
    // would otherwise reject a good number.
    errno = 0;
    char *end = nullptr;
    long v = strtol(s, &end, base);
    // The whole string has to be used up: "12x" stops at 'x' and fails, and so does text with no
    // digits, where end stays at the start. This test comes before the range test, so a number
    // that is both too long and badly ended gets the specifier message. *out is written only on
    // success.
    if (*end != '\0') {
        if (msgs) zu_vls_printf(msgs, "Invalid string specifier for %s: %s\n", type, s);
        return false;
    }
    if (errno == ERANGE) {
        if (msgs) zu_vls_printf(msgs, "Invalid input for %s (range error): %s\n", type, s);
        return false;
    }
    *out = v;
    return true;
}

// Appends word to a zu_vls target, after a space when the target already holds text.
void append_word(struct zu_vls *target, const char *word) {
    // Two calls with "a" and "b" on an empty target give "a b", with no space in front.
    if (zu_vls_strlen(target) > 0) zu_vls_putc(target, ' ');
    zu_vls_strcat(target, word);
}

// Splits one element into exactly three numbers separated by blanks, ',' or '/'.
bool vector_from_one(struct zu_vls *msgs, const char *element, double out[3]) {
    // The separators are overwritten in place, which the caller's const string does not allow, so
    // the work is done on a copy. It is freed only after the words have been converted.
    char *copy = zu_strdupm(element, "zu_opt_vect_t copy");
    for (char *p = copy; *p; ++p) {
        if (*p == ',' || *p == '/') *p = ' ';
    }
    char *words[4] = {nullptr, nullptr, nullptr, nullptr};
    size_t n = zu_argv_from_string(words, 3, copy);
    bool ok = false;
    // Any other word count fails without a message, which lets zu_opt_vect_t go on to try three
    // separate arguments. "1,2/3" becomes "1 2 3" and passes.
    if (n == 3) {
        ok = true;
        for (int i = 0; i < 3 && ok; ++i) {
            const char *w = words[i];
            // Each word goes through the scalar converter as an argument list of length one. On
            // failure the earlier elements of out may already be written, so callers must not use
            // out unless true is returned.
            if (zu_opt_fastf_t(msgs, 1, &w, &out[i]) != 1) {
                say_replacing(msgs, "Not a number: %s.\n", w);
                ok = false;
            }
        }
    }
    zu_free(copy, "zu_opt_vect_t copy");
    return ok;
}

}  // namespace

extern "C" {

// Converters return the number of arguments they used, or -1 on failure. A null target still
// checks the input but stores nothing.
ZU_EXPORT int zu_opt_int(struct zu_vls *msgs, size_t argc, const char **argv, void *target) {
    if (missing(msgs, argc, argv, "zu_opt_int")) return -1;
    long v = 0;
    // Base 0 lets the prefix choose the base: "0x10" gives 16, "010" gives 8 and "10" gives 10.
    if (!read_long(msgs, argv[0], 0, "int", &v)) return -1;
    // The value is read as a long first so that it can be compared with the int limits before it
    // is narrowed. The range is symmetric: with a 32-bit int, 2147483647 and -2147483647 pass,
    // while -2147483648 is refused.
    if (v < -INT_MAX || v > INT_MAX) {
        if (msgs)
            zu_vls_printf(msgs, "String specifies number too large for int data type: %ld\n", v);
        return -1;
    }
    if (target) *static_cast<int *>(target) = static_cast<int>(v);
    return 1;
}

ZU_EXPORT int zu_opt_long(struct zu_vls *msgs, size_t argc, const char **argv, void *target) {
    if (missing(msgs, argc, argv, "zu_opt_long")) return -1;
    long v = 0;
    if (!read_long(msgs, argv[0], 0, "long", &v)) return -1;
    if (target) *static_cast<long *>(target) = v;
    return 1;
}

ZU_EXPORT int zu_opt_long_hex(struct zu_vls *msgs, size_t argc, const char **argv, void *target) {
    if (missing(msgs, argc, argv, "zu_opt_long")) return -1;
    long v = 0;
    // Base 16 takes the digits with or without a prefix, so "1f" and "0x1f" both give 31, and "10"
    // gives 16.
    if (!read_long(msgs, argv[0], 16, "long", &v)) return -1;
    if (target) *static_cast<long *>(target) = v;
    return 1;
}

ZU_EXPORT int zu_opt_fastf_t(struct zu_vls *msgs, size_t argc, const char **argv, void *target) {
    if (missing(msgs, argc, argv, "zu_opt_fastf_t")) return -1;
    errno = 0;
    char *end = nullptr;
    double v = strtod(argv[0], &end);
    if (*end != '\0') {
        say(msgs, "Invalid string specifier for fastf_t: %s\n", argv[0]);
        return -1;
    }
    // "1e400" is well formed but overflows a double, so it passes the test above and is refused
    // here.
    if (errno == ERANGE) {
        say(msgs, "Invalid input for fastf_t (range error): %s\n", argv[0]);
        return -1;
    }
    // The target must be a double; zu_opt_vect_t passes the elements of its double arrays.
    if (target) *static_cast<double *>(target) = v;
    return 1;
}

ZU_EXPORT int zu_opt_char(struct zu_vls *msgs, size_t argc, const char **argv, void *target) {
    if (missing(msgs, argc, argv, "zu_opt_str")) return -1;
    // Only the first character is kept: "abc" stores 'a' and still counts as one used argument.
    if (target) *static_cast<char *>(target) = argv[0][0];
    return 1;
}

ZU_EXPORT int zu_opt_str(struct zu_vls *msgs, size_t argc, const char **argv, void *target) {
    if (missing(msgs, argc, argv, "zu_opt_str")) return -1;
    // The pointer is stored, not a copy of the text, so the argument string must outlive every use
    // of the target.
    if (target) *static_cast<const char **>(target) = argv[0];
    return 1;
}

ZU_EXPORT int zu_opt_vls(struct zu_vls *msgs, size_t argc, const char **argv, void *target) {
    if (missing(msgs, argc, argv, "zu_opt_vls")) return -1;
    if (target) {
        // The target arrives as void *, so its magic number is checked before it is treated as a
        // zu_vls and changed.
        ZU_CK_MAGIC(target, ZU_VLS_MAGIC, "zu_vls");
        // Text is added to what the target holds, so an option given several times collects its
        // words, separated by spaces.
        append_word(static_cast<struct zu_vls *>(target), argv[0]);
    }
    return 1;
}

ZU_EXPORT int zu_opt_bool(struct zu_vls *msgs, size_t argc, const char **argv, void *target) {
    if (missing(msgs, argc, argv, "zu_opt_bool")) return -1;
    int v = zu_str_true(argv[0]);
    // zu_str_true can return values other than 0 and 1; those are taken as unrecognised text, not
    // as true.
    if (v != 0 && v != 1) {
        say(msgs, "Invalid input for boolean type: %s\n", argv[0]);
        return -1;
    }
    // The flag is written as an int, so a target of type bool would be too small for it.
    if (target) *static_cast<int *>(target) = v;
    return 1;
}

ZU_EXPORT int zu_opt_color(struct zu_vls *msgs, size_t argc, const char **argv, void *target) {
    if (missing(msgs, argc, argv, "zu_opt_color")) return -1;
    unsigned char rgb[3];
    int used = 0;
    // The first argument is tried alone before any others are taken, so a complete colour in one
    // argument uses just that one.
    if (zu_str_to_rgb(argv[0], rgb)) {
        used = 1;
    } else if (argc >= 3) {
        struct zu_vls joined = ZU_VLS_EMPTY;
        // Three arguments "255", "0" and "10" are joined as "255/0/10" and parsed by the same
        // function as a single one. Null second or third arguments become empty text.
        zu_vls_sprintf(&joined, "%s/%s/%s", argv[0], argv[1] ? argv[1] : "",
                       argv[2] ? argv[2] : "");
        if (zu_str_to_rgb(zu_vls_cstr(&joined), rgb)) used = 3;
        // Freed before the result is tested, so both the failing and the successful path release
        // it.
        zu_vls_free(&joined);
        if (!used) {
            if (msgs) zu_vls_sprintf(msgs, "No valid color found.\n");
            return -1;
        }
    } else {
        say_replacing(msgs, "No valid color found: %s\n", argv[0]);
        return -1;
    }
    if (target) zu_color_from_rgb_chars(static_cast<struct zu_color *>(target), rgb);
    return used;
}

ZU_EXPORT int zu_opt_vect_t(struct zu_vls *msgs, size_t argc, const char **argv, void *target) {
    if (missing(msgs, argc, argv, "zu_opt_vect_t")) return -1;
    // The numbers are gathered here and copied to the target only when all three are good, so a
    // failed call leaves the target as it was.
    double v[3];
    int used = 0;
    if (vector_from_one(msgs, argv[0], v)) {
        used = 1;
    } else if (argc >= 3) {
        used = 3;
        for (int i = 0; i < 3 && used; ++i) {
            const char *w = argv[i];
            if (zu_opt_fastf_t(msgs, 1, &w, &v[i]) != 1) {
                // argv[i] may be null for the later arguments; zu_opt_fastf_t reports that as
                // missing, and the message must not print a null string.
                say_replacing(msgs, "Not a number: %s.\n", w ? w : "");
                used = 0;
            }
        }
        if (!used) return -1;
    } else {
        say_replacing(msgs, "No valid vector found: %s\n", argv[0]);
        return -1;
    }
    if (target) {
        double *out = static_cast<double *>(target);
        for (int i = 0; i < 3; ++i) out[i] = v[i];
    }
    return used;
}

// Returns 0 because the option takes no argument: nothing in argv is used. A null target gives a
// message but also returns 0.
ZU_EXPORT int zu_opt_incr_long(struct zu_vls *msgs, size_t, const char **, void *target) {
    if (!target) {
        if (msgs) zu_vls_sprintf(msgs, "No valid supplied to zu_opt_incr_long\n");
        return 0;
    }
    // Adds to the value already there, so the caller must set it first. Starting at 0, an option
    // given three times leaves 3.
    ++*static_cast<long *>(target);
    return 0;
}

ZU_EXPORT int zu_opt_lang(struct zu_vls *msgs, size_t argc, const char **argv, void *target) {
    // Unlike most converters here, this one needs a target, because the word is put into it and
    // tested there.
    if (!target) return -1;
    if (missing(msgs, argc, argv, "zu_opt_vls")) return -1;
    ZU_CK_MAGIC(target, ZU_VLS_MAGIC, "zu_vls");
    struct zu_vls *lang = static_cast<struct zu_vls *>(target);
    append_word(lang, argv[0]);
    // The test covers the whole target, not just the new word, so the target should be empty on
    // entry: "en" followed by "de" makes "en de", five characters, and gives -1. The word stays in
    // the target even when -1 is returned.
    if (zu_vls_strlen(lang) != 2) return -1;
    const char *code = zu_vls_cstr(lang);
    for (const char *known : kLanguageCodes) {
        // The comparison is case-sensitive: "en" matches and "EN" does not.
        if (strcmp(code, known) == 0) return 1;
    }
    return -1;
}

ZU_EXPORT int zu_opt_man_section(struct zu_vls *msgs, size_t argc, const char **argv,
                                 void *target) {
    if (missing(msgs, argc, argv, "zu_opt_str")) return -1;
    const char *s = argv[0];
    // The length test is what refuses "3p", since strchr looks at the first character only.
    // Accepted values are "1", "3", "5" and "n".
    if (strlen(s) != 1 || !strchr("135n", s[0])) return -1;
    if (target) *static_cast<char *>(target) = s[0];
    return 1;
}

}  // extern "C"
