// The option parser: walks an argument vector once against a table of option descriptions.

#include <zu/magic.h>
#include <zu/opt.h>
#include <zu/vls.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "opt_private.h"

namespace {

using zu_opt_detail::has_text;
using zu_opt_detail::is_end_entry;

std::string_view view_of(const char *s) {
    return s ? std::string_view(s) : std::string_view();
}

// Whether an element is an option candidate: "-" and more, with no white space after the dash.
bool is_candidate(const char *e) {
    if (!e || e[0] != '-' || e[1] == '\0') return false;
    for (const char *p = e + 1; *p; ++p) {
        if (isspace(static_cast<unsigned char>(*p))) return false;
    }
    return true;
}

// First entry whose short form begins with the letter c.
const struct zu_opt_desc *entry_by_letter(const struct zu_opt_desc *desc, char c) {
    for (const struct zu_opt_desc *d = desc; !is_end_entry(*d); ++d) {
        if (has_text(d->short_opt) && d->short_opt[0] == c) return d;
    }
    return nullptr;
}

// First entry whose short or long form equals the whole name (a missing form reads as "").
const struct zu_opt_desc *entry_by_name(const struct zu_opt_desc *desc, std::string_view name) {
    for (const struct zu_opt_desc *d = desc; !is_end_entry(*d); ++d) {
        if (view_of(d->short_opt) == name || view_of(d->long_opt) == name) return d;
    }
    return nullptr;
}

bool is_library_vls_converter(zu_opt_converter c) {
    return c == zu_opt_vls || c == zu_opt_lang;
}

bool is_library_plain_converter(zu_opt_converter c) {
    return c == zu_opt_int || c == zu_opt_long || c == zu_opt_long_hex || c == zu_opt_fastf_t ||
           c == zu_opt_char || c == zu_opt_str || c == zu_opt_bool || c == zu_opt_color ||
           c == zu_opt_vect_t || c == zu_opt_incr_long || c == zu_opt_man_section;
}

bool looks_like_vls(const void *p) {
    return p && (reinterpret_cast<uintptr_t>(p) & 7) == 0 &&
           *static_cast<const uint32_t *>(p) == ZU_VLS_MAGIC;
}

// Asks a converter whether it takes a value, without a message string and without touching
// the caller's target: the converter writes into a scratch object instead. A zu_vls target gets
// a scratch zu_vls holding a copy of its text (so that the answer is the one the real call would
// give), which is released afterwards; any other target gets zeroed scratch memory large enough
// for every value type of the library.
int probe(const struct zu_opt_desc *d, size_t argc, const char **argv) {
    alignas(16) unsigned char scratch[512] = {};
    void *target = d->target;
    bool vls_scratch = false;
    if (is_library_vls_converter(d->converter)) {
        vls_scratch = target != nullptr;
    } else if (!is_library_plain_converter(d->converter)) {
        vls_scratch = looks_like_vls(target);
    }
    struct zu_vls *sv = reinterpret_cast<struct zu_vls *>(scratch);
    void *probe_target = scratch;
    if (vls_scratch) {
        zu_vls_init(sv);
        zu_vls_strcpy(sv, zu_vls_cstr(static_cast<const struct zu_vls *>(target)));
    } else if (!target && (is_library_vls_converter(d->converter) ||
                           is_library_plain_converter(d->converter))) {
        probe_target = nullptr;  // the library converters answer the same for a null target
    }
    int answer = d->converter(nullptr, argc, argv, probe_target);
    if (vls_scratch) zu_vls_free(sv);
    return answer;
}

struct Parser {
    struct zu_vls *msgs;
    size_t argc;
    const char **argv;
    const struct zu_opt_desc *desc;
    std::vector<const char *> unused;
    std::vector<const char *> used;

    void say(const char *fmt, const char *a, const char *b) {
        if (msgs) zu_vls_printf(msgs, fmt, a, b);
    }

    // Applies the one entry d to element i, with an attached value or none; the number of
    // following elements consumed, or -1 when the parse halts.
    long apply(const struct zu_opt_desc *d, size_t i, const char *value) {
        const char *element = argv[i];
        if (!d->converter) {
            if (d->target) *static_cast<int *>(d->target) = 1;
            if (value) {
                say("Option %s does not take an argument, but %s was supplied - halting.\n",
                    element, value);
                return -1;
            }
            return 0;
        }
        if (value) {
            // The attached value stands in slot i for the time of the call only
            argv[i] = value;
            int n = d->converter(msgs, argc - i, argv + i, d->target);
            argv[i] = element;
            if (n == 0) {
                say("Option %s did not successfully use the supplied argument %s - halting.\n",
                    element, value);
                return -1;
            }
            if (n < 0) {
                say("Invalid argument supplied to %s: %s - halting.\n", element, value);
                return -1;
            }
            size_t avail = argc - i;
            return static_cast<long>((static_cast<size_t>(n) > avail ? avail : n) - 1);
        }
        size_t avail = argc - i - 1;
        int n = d->converter(msgs, avail, argv + i + 1, d->target);
        if (n < 0) {
            // With nothing after the option there is no next element to name: say "" instead
            // of reading past the vector.
            const char *next = (i + 1 < argc && argv[i + 1]) ? argv[i + 1] : "";
            say("Invalid argument supplied to %s: %s - halting.\n", element, next);
            return -1;
        }
        return static_cast<long>(static_cast<size_t>(n) > avail ? avail : n);
    }

    // Whether every further letter of a group of flags names an entry that takes no value.
    bool group_is_valid(const char *letters) {
        for (const char *p = letters; *p; ++p) {
            const struct zu_opt_desc *d = entry_by_letter(desc, *p);
            if (!d) return false;
            if (d->converter && probe(d, 0, nullptr) != 0) return false;
        }
        return true;
    }

    void apply_group(const char *letters) {
        for (const char *p = letters; *p; ++p) {
            const struct zu_opt_desc *d = entry_by_letter(desc, *p);
            if (d->converter) {
                d->converter(msgs, 0, nullptr, d->target);
            } else if (d->target) {
                *static_cast<int *>(d->target) = 1;
            }
        }
    }

    // Walks the vector; false when the parse halts.
    bool run() {
        size_t i = 0;
        while (i < argc) {
            const char *e = argv[i];
            if (!is_candidate(e)) {
                unused.push_back(e);
                ++i;
                continue;
            }

            // Split the element into a name and an attached value
            std::string_view name;
            const char *value = nullptr;
            if (e[1] == '-') {
                const char *eq = strchr(e + 2, '=');
                if (eq) {
                    name = std::string_view(e + 2, eq - (e + 2));
                    value = eq + 1;
                } else {
                    name = std::string_view(e + 2);
                }
            } else if (e[2] == '\0') {
                name = std::string_view(e + 1, 1);
            } else {
                const char *rest = e + 2;
                const struct zu_opt_desc *d = entry_by_letter(desc, e[1]);
                if (!d || (d->converter && probe(d, 1, &rest) != 0)) {
                    name = std::string_view(e + 1, 1);
                    value = strchr(e, '=') ? rest + 1 : rest;
                } else {
                    if (group_is_valid(e + 2)) {
                        apply_group(e + 1);
                        used.push_back(e);
                    } else {
                        unused.push_back(e);
                    }
                    ++i;
                    continue;
                }
            }

            const struct zu_opt_desc *d = entry_by_name(desc, name);
            if (!d) {
                unused.push_back(e);
                ++i;
                continue;
            }
            used.push_back(e);
            long consumed = apply(d, i, value);
            if (consumed < 0) return false;
            for (long k = 1; k <= consumed; ++k) used.push_back(argv[i + k]);
            i += 1 + static_cast<size_t>(consumed);
        }
        return true;
    }
};

}  // namespace

extern "C" {

ZU_EXPORT int zu_opt_parse(struct zu_vls *msgs, size_t argc, const char **argv,
                           const struct zu_opt_desc *desc) {
    if (!argv || !desc) return -1;
    if (argc == 0) return 0;
    Parser p{msgs, argc, argv, desc, {}, {}};
    if (!p.run()) return -1;
    size_t k = 0;
    for (const char *e : p.unused) argv[k++] = e;
    for (const char *e : p.used) argv[k++] = e;
    return static_cast<int>(p.unused.size());
}

}  // extern "C"
