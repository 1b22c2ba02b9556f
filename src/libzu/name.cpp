// Name increments (the "next" name by its number) and simplification of text to identifiers.

#include <ctype.h>
#include <errno.h>
#include <re2/re2.h>
#include <stdlib.h>
#include <string.h>
#include <zu/log.h>
#include <zu/name.h>
#include <zu/vls.h>

namespace {

constexpr const char *kDefaultPattern = "([0-9]+)[^0-9]*$";
// Upper bound of the memory one compiled pattern may take (program and match caches).
constexpr int64_t kPatternBudget = 1 << 20;

// Replacements for the Latin-1 letters 0xC0 to 0xFF.
constexpr const char *kLatin1Fold =
    "AAAAAAECEEEEIIIIDNOOOOOx0UUUUYPsaaaaaaeceeeeiiiiOnooooo/0uuuuypy";

// The first character of a colon-separated field, or 0 when the field is empty.
char field_char(const char *field) {
    if (!field || *field == '\0' || *field == ':') return 0;
    return *field;
}

// Reads one long at `p` as strtol does; false (and a log line) on a range error.
bool read_long(const char *p, long *out, const char *range_msg) {
    errno = 0;
    *out = strtol(p, nullptr, 10);
    if (errno == ERANGE) {
        zu_log("%s", range_msg);
        return false;
    }
    return true;
}

// Parts of an increment specifier.
struct IncrSpec {
    long width = 0;
    long init = 0;
    long max = 0;
    long step = 0;
    char sep = 0;   // put before the number
    char post = 0;  // put after the number
};

// Parses width:init:max:step[:sep[:post]]; false (and a log line) on a bad specifier.
bool parse_spec(const char *spec, IncrSpec *s) {
    static const char *kRangeMsg = "ERANGE error reading name generation specifier\n";
    if (!read_long(spec, &s->width, kRangeMsg)) return false;
    const char *p = spec;
    long *rest[3] = {&s->init, &s->max, &s->step};
    for (long *v : rest) {
        p = strchr(p, ':');
        if (!p) {
            zu_log("Invalid incrementation specifier: %s\n", spec);
            return false;
        }
        p++;
        if (!read_long(p, v, kRangeMsg)) return false;
    }
    const char *f5 = strchr(p, ':');
    if (f5) {
        f5++;
        s->sep = field_char(f5);
        const char *f6 = strchr(f5, ':');
        if (f6) s->post = field_char(f6 + 1);
    }
    return true;
}

// Number of decimal digits of |v|.
long digit_count(long v) {
    unsigned long u = v < 0 ? 0UL - (unsigned long)v : (unsigned long)v;
    long n = 1;
    while (u >= 10) {
        u /= 10;
        n++;
    }
    return n;
}

// Compiles a user's pattern as a POSIX extended expression with leftmost-longest matching, by a
// matcher that runs in time linear in the text and within a fixed memory budget: no pattern can
// exhaust the process.
re2::RE2::Options pattern_options() {
    re2::RE2::Options opts;
    opts.set_posix_syntax(true);
    opts.set_longest_match(true);
    opts.set_encoding(re2::RE2::Options::EncodingLatin1);
    // Without a newline mode '.' matches a newline and '^', '$' only the ends of the text.
    opts.set_one_line(true);
    opts.set_dot_nl(true);
    opts.set_max_mem(kPatternBudget);
    opts.set_log_errors(false);
    return opts;
}

// The first run of decimal digits in [begin, end), or an empty piece at end.
re2::StringPiece first_digits(const char *begin, const char *end) {
    const char *p = begin;
    while (p < end && !isdigit((unsigned char)*p)) p++;
    const char *q = p;
    while (q < end && isdigit((unsigned char)*q)) q++;
    return re2::StringPiece(p, (size_t)(q - p));
}

}  // namespace

int zu_vls_incr(struct zu_vls *name, const char *regex_str, const char *incr_spec,
                zu_vls_uniq_t uniq_test, void *data) {
    if (!name) return -1;

    const re2::RE2 re(regex_str ? regex_str : kDefaultPattern, pattern_options());
    if (!re.ok()) {
        zu_log("zu_vls_incr regex error: %s\n", re.error().c_str());
        return -1;
    }

    struct zu_vls head = ZU_VLS_EMPTY;
    struct zu_vls tail = ZU_VLS_EMPTY;
    struct zu_vls num = ZU_VLS_EMPTY;
    struct zu_vls spec = ZU_VLS_EMPTY;
    struct zu_vls made = ZU_VLS_EMPTY;
    int result = 0;

    for (;;) {
        zu_vls_trunc(&head, 0);
        zu_vls_trunc(&tail, 0);
        zu_vls_trunc(&num, 0);
        zu_vls_trunc(&spec, 0);
        zu_vls_trunc(&made, 0);

        // Split the name around the number that the pattern's first group found.
        const char *text = zu_vls_cstr(name);
        re2::StringPiece pm[2];
        if (re.Match(text, 0, strlen(text), re2::RE2::UNANCHORED, pm, 2)) {
            if (re.NumberOfCapturingGroups() >= 1 && pm[1].data() != nullptr) {
                const char *group = pm[1].data();
                zu_vls_strncpy(&head, text, (size_t)(group - text));
                zu_vls_strcpy(&tail, group + pm[1].size());
                const re2::StringPiece digits = first_digits(group, group + pm[1].size());
                zu_vls_strncpy(&num, digits.data(), digits.size());
            } else {
                zu_vls_strcpy(&head, text);
            }
        } else {
            zu_vls_strcpy(&head, text);
            zu_vls_strcpy(&num, "0");
        }

        if (incr_spec) {
            zu_vls_strcpy(&spec, incr_spec);
        } else {
            zu_vls_sprintf(&spec, "%zu:%d:%d:%d", zu_vls_strlen(&num), 0, 0, 1);
        }

        long cur = 0;
        IncrSpec s;
        const bool parsed =
            read_long(zu_vls_cstr(&num), &cur, "ERANGE error reading current value\n") &&
            parse_spec(zu_vls_cstr(&spec), &s);

        long next = 0;
        if (parsed) {
            // A step of 0 or 1 counts as 1; as an unsigned test a negative step stays as given.
            const long step = ((unsigned long)s.step <= 1UL) ? 1 : s.step;
            next =
                (long)((unsigned long)cur + (unsigned long)step);  // wraps instead of overflowing
            if (s.init != 0 && next < s.init) next = s.init;
            if (s.max != 0 && next > s.max) {
                next = s.init;
                result = -2;
            }
        } else {
            result = -1;
        }

        // Build the new name: head, then the formatted number (only after a good parse), then tail.
        zu_vls_vlscat(&made, &head);
        if (parsed) {
            if (s.sep) zu_vls_printf(&made, "%c", s.sep);
            if (s.width != 0) {
                for (long i = digit_count(next); i < s.width; i++) zu_vls_putc(&made, '0');
            }
            zu_vls_printf(&made, "%ld", next);
            if (s.post) zu_vls_printf(&made, "%c", s.post);
        }
        zu_vls_vlscat(&made, &tail);
        zu_vls_sprintf(name, "%s", zu_vls_cstr(&made));

        if (result < 0) break;
        if (!uniq_test || uniq_test(name, data)) {
            result = 0;
            break;
        }
    }

    zu_vls_free(&head);
    zu_vls_free(&tail);
    zu_vls_free(&num);
    zu_vls_free(&spec);
    zu_vls_free(&made);
    return result;
}

int zu_vls_simplify(struct zu_vls *vp, const char *keep, const char *de_dup, const char *trim) {
    if (!vp || zu_vls_strlen(vp) == 0) return 0;

    struct zu_vls first = ZU_VLS_EMPTY;
    struct zu_vls second = ZU_VLS_EMPTY;

    // Replace every character that is not kept, alphanumeric or a foldable Latin-1 letter.
    const char *text = zu_vls_cstr(vp);
    const size_t len = zu_vls_strlen(vp);
    for (size_t i = 0; i < len; i++) {
        const unsigned char c = (unsigned char)text[i];
        if ((keep && c != 0 && strchr(keep, c)) || isalnum(c)) {
            zu_vls_putc(&first, c);
        } else if (c >= 0xC0) {
            zu_vls_putc(&first, kLatin1Fold[c - 0xC0]);
        } else {
            zu_vls_putc(&first, '_');
        }
    }

    // Collapse runs of the de_dup characters.
    if (de_dup) {
        const char *s = zu_vls_cstr(&first);
        const size_t n = zu_vls_strlen(&first);
        for (size_t i = 0; i < n; i++) {
            if (i > 0 && s[i] == s[i - 1] && strchr(de_dup, s[i])) continue;
            zu_vls_putc(&second, s[i]);
        }
        zu_vls_strcpy(&first, zu_vls_cstr(&second));
    }

    // Trim both ends.
    if (trim) {
        const char *s = zu_vls_cstr(&first);
        size_t lead = 0;
        while (s[lead] && strchr(trim, s[lead])) lead++;
        zu_vls_nibble(&first, (int64_t)lead);
        s = zu_vls_cstr(&first);
        size_t n = zu_vls_strlen(&first);
        while (n > 0 && strchr(trim, s[n - 1])) n--;
        zu_vls_trunc(&first, (int)n);
    }

    const int changed = zu_vls_strcmp(&first, vp) != 0;
    zu_vls_sprintf(vp, "%s", zu_vls_cstr(&first));
    zu_vls_free(&first);
    zu_vls_free(&second);
    return changed;
}
