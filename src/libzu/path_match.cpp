// Shell-style wildcard matching of one string against one pattern.

#include <ctype.h>
#include <string.h>
#include <zu/path.h>

namespace {

struct MatchFlags {
    bool escapes;
    bool pathname;
    bool period;
    bool leading_dir;
    bool casefold;
};

bool is_upper(unsigned char c) { return isupper(c) != 0; }
unsigned char to_lower(unsigned char c) { return static_cast<unsigned char>(tolower(c)); }

// Whether the pattern stands at a '/' (or an escaped one) that ends a segment.
bool pattern_at_slash(const char *p, const MatchFlags &f) {
    if (!f.pathname) return false;
    return p[0] == '/' || (f.escapes && p[0] == '\\' && p[1] == '/');
}

bool class_test(const char *name, size_t len, unsigned char c, bool casefold, bool *known) {
    struct ClassEntry {
        const char *name;
        int (*test)(int);
    };
    static const ClassEntry classes[] = {
        {"alnum", isalnum}, {"alpha", isalpha}, {"blank", nullptr},  {"cntrl", iscntrl},
        {"digit", nullptr}, {"graph", isgraph}, {"lower", islower},  {"print", isprint},
        {"punct", ispunct}, {"space", isspace}, {"upper", isupper},  {"xdigit", isxdigit},
    };
    // Under case folding the class "upper" is read as "lower"; the byte itself is not folded.
    if (casefold && len == 5 && strncmp(name, "upper", 5) == 0) name = "lower";
    for (const ClassEntry &e : classes) {
        if (strlen(e.name) != len || strncmp(e.name, name, len) != 0) continue;
        *known = true;
        if (strcmp(e.name, "blank") == 0) return c == ' ' || c == '\t';
        if (strcmp(e.name, "digit") == 0) return c >= '0' && c <= '9';
        return e.test(c) != 0;
    }
    *known = false;
    return false;
}

bool member_matches(unsigned char member, unsigned char c, bool casefold) {
    if (member == c) return true;
    return casefold && (is_upper(c) || is_upper(member)) && to_lower(c) == to_lower(member);
}

// Range ends compare as signed bytes: bytes from 0x80 up sort below 0x00.
bool range_matches(unsigned char lo, unsigned char hi, unsigned char c, bool casefold) {
    const auto sc = static_cast<signed char>(c);
    if (static_cast<signed char>(lo) <= sc && sc <= static_cast<signed char>(hi)) return true;
    if (!casefold || !(is_upper(c) || is_upper(lo) || is_upper(hi))) return false;
    const auto lc = static_cast<signed char>(to_lower(c));
    return static_cast<signed char>(to_lower(lo)) <= lc && lc <= static_cast<signed char>(to_lower(hi));
}

// Reads the bracket expression whose '[' is at p. Returns -1 when it is malformed, else 1 or 0
// for whether c is accepted, with *next set past the closing ']'.
int match_bracket(const char *p, unsigned char c, const MatchFlags &f, const char **next) {
    ++p;
    bool negate = false;
    if (*p == '!' || *p == '^') {
        negate = true;
        ++p;
    }
    bool matched = false;
    bool first = true;
    for (;;) {
        if (*p == '\0') return -1;
        if (*p == ']' && !first) {
            ++p;
            break;
        }
        first = false;

        unsigned char member;
        if (f.escapes && *p == '\\') {
            ++p;
            if (*p == '\0') return -1;
            member = static_cast<unsigned char>(*p++);
        } else if (p[0] == '[' && p[1] == ':') {
            const char *close = strstr(p + 2, ":]");
            if (close) {
                bool known = false;
                const bool hit = class_test(p + 2, static_cast<size_t>(close - (p + 2)), c,
                                            f.casefold, &known);
                if (known) {
                    matched = matched || hit;
                    p = close + 2;
                    continue;
                }
            }
            // An unknown class name is no class: the '[' is an ordinary member.
            member = static_cast<unsigned char>(*p++);
        } else {
            member = static_cast<unsigned char>(*p++);
        }
        if (f.pathname && member == '/') return -1;

        if (p[0] == '-' && p[1] != ']' && p[1] != '\0') {
            ++p;
            if (f.escapes && *p == '\\') {
                ++p;
                if (*p == '\0') return -1;
            }
            const auto hi = static_cast<unsigned char>(*p++);
            if (f.pathname && hi == '/') return -1;
            matched = matched || range_matches(member, hi, c, f.casefold);
        } else {
            matched = matched || member_matches(member, c, f.casefold);
        }
    }
    *next = p;
    return (matched != negate) ? 1 : 0;
}

// Matches the one pattern element at *pp against c and moves *pp past the element.
bool match_element(const char **pp, unsigned char c, const MatchFlags &f) {
    const char *p = *pp;
    if (*p == '?') {
        *pp = p + 1;
        return c != '\0' && !(f.pathname && c == '/');
    }
    if (*p == '[') {
        const char *next = nullptr;
        const int r = match_bracket(p, c, f, &next);
        if (r >= 0) {
            *pp = next;
            return r == 1;
        }
        // A malformed expression is no expression: its '[' is an ordinary character.
        *pp = p + 1;
        return member_matches('[', c, f.casefold);
    }
    if (f.escapes && *p == '\\') {
        if (p[1] == '\0') {
            *pp = p + 1;
            return c == '\\';
        }
        *pp = p + 2;
        return member_matches(static_cast<unsigned char>(p[1]), c, f.casefold);
    }
    *pp = p + 1;
    return member_matches(static_cast<unsigned char>(*p), c, f.casefold);
}

// Counts the fixed elements from p up to the next '*', the end, or (with pathname) a '/';
// *stop receives where the count ended.
size_t count_fixed(const char *p, const MatchFlags &f, const char **stop) {
    size_t n = 0;
    while (*p != '\0' && *p != '*' && !pattern_at_slash(p, f)) {
        match_element(&p, 'a', f);
        ++n;
    }
    *stop = p;
    return n;
}

int path_match(const char *p, const char *s, const MatchFlags &f) {
    const char *const str_end = s + strlen(s);
    bool first = true;

    while ((*p != '\0' && *s != '\0') || (first && *p == '*')) {
        const bool direct = first && *p == '*';
        first = false;

        if (!direct && f.pathname) {
            if (f.escapes && p[0] == '\\' && p[1] == '/') ++p;
            if (*p == '/' && *s == '/') {
                ++p;
                ++s;
            }
        }

        // A leading period of the segment needs a literal period in the pattern
        if (f.period && *s == '.') {
            if (*p == '.') {
                ++p;
            } else if (f.escapes && p[0] == '\\' && p[1] == '.') {
                p += 2;
            } else {
                return ZU_MATCH_NOMATCH;
            }
            ++s;
        }

        const char *seg_end = str_end;
        if (f.pathname) {
            const char *slash = strchr(s, '/');
            if (slash) seg_end = slash;
        }

        // Match the segment, one wild part at a time
        bool wild = false;
        const char *wild_p = nullptr;
        const char *wild_s = nullptr;
        size_t wild_fixed = 0;
        for (;;) {
            if (s > seg_end || (s == seg_end && *p != '*')) break;
            if (*p == '\0' || pattern_at_slash(p, f)) break;

            bool star = false;
            while (*p == '*' || *p == '?') {
                if (*p == '?') {
                    if (s >= seg_end) return ZU_MATCH_NOMATCH;
                    ++s;
                } else {
                    star = true;
                }
                ++p;
            }
            if (star) {
                const char *stop = nullptr;
                const size_t fixed = count_fixed(p, f, &stop);
                if (static_cast<size_t>(seg_end - s) < fixed) return ZU_MATCH_NOMATCH;
                if (*stop == '\0' || pattern_at_slash(stop, f)) {
                    // The last wild part of the segment: its fixed tail ends the segment.
                    s = seg_end - fixed;
                    wild = false;
                } else {
                    wild = true;
                    wild_p = p;
                    wild_s = s;
                    wild_fixed = fixed;
                }
            }

            while (*p != '\0' && *p != '*' && !pattern_at_slash(p, f) && s < seg_end) {
                if (match_element(&p, static_cast<unsigned char>(*s), f)) {
                    ++s;
                    continue;
                }
                if (!wild) return ZU_MATCH_NOMATCH;
                ++wild_s;
                if (static_cast<size_t>(seg_end - wild_s) < wild_fixed) return ZU_MATCH_NOMATCH;
                p = wild_p;
                s = wild_s;
            }
        }

        // What may be left over after the segment
        if (*s != '\0' && !(*s == '/' && (f.pathname || f.leading_dir))) return ZU_MATCH_NOMATCH;
        if (*p != '\0' && !pattern_at_slash(p, f)) return ZU_MATCH_NOMATCH;
        if (f.leading_dir && *p == '\0' && *s == '/') return 0;
    }
    return (*p == '\0' && *s == '\0') ? 0 : ZU_MATCH_NOMATCH;
}

}  // namespace

int zu_path_match(const char *pattern, const char *string, int flags) {
    if (!pattern || !string) return ZU_MATCH_NOMATCH;
    const MatchFlags f{
        (flags & ZU_MATCH_NOESCAPE) == 0, (flags & ZU_MATCH_PATHNAME) != 0,
        (flags & ZU_MATCH_PERIOD) != 0,   (flags & ZU_MATCH_LEADING_DIR) != 0,
        (flags & ZU_MATCH_CASEFOLD) != 0,
    };
    return path_match(pattern, string, f);
}
