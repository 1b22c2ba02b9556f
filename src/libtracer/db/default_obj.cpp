// Choosing a default object: an explicit choice stored in the database, a single candidate, a
// combination named after the file, or a top-level combination named all* or scene*.

#include <stdarg.h>
#include <string.h>
#include <strings.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/default_obj.h>
#include <tracer/internal.h>
#include <tracer/ls.h>
#include <zu/avs.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/path.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <algorithm>
#include <string>

namespace {

// Picks the object to use when the caller names none, trying a fixed sequence of rules and
// stopping at the first that settles the matter. A default_object attribute on the global object
// of a v5 database is decisive, even when it disables the choice or names something unusable;
// without it, choose works through the sorted lists of top-level objects and combinations. The
// result is 1 with an object, 0 when no object was settled on, or -1 when the database is absent
// or its attributes cannot be read. Failures append text to the caller's message, usually with the
// top-level names. These labels tag the allocations for zu_free.
const char kTopsLabel[] = "db_default_object tops";
const char kCombsLabel[] = "db_default_object combs";
const char kTrimmedLabel[] = "trimmed default object attribute";

// A null-terminated entry array sorted by name, with its length.
struct EntryList {
    // Filled in by db_ls and released with zu_free by whoever asked for the list; the struct has
    // no destructor, so each return path has to free it.
    struct directory **v = nullptr;
    size_t n = 0;
};

EntryList list_sorted(struct db_i *dbip, int flags) {
    EntryList l;
    l.n = db_ls(dbip, flags, NULL, &l.v);
    // Keeps the count at 0 when there is no array, so the sort and the later loops see an empty
    // range.
    if (!l.v) l.n = 0;
    std::sort(l.v, l.v + l.n, [](const struct directory *a, const struct directory *b) {
        // Null entries sort ahead of named ones, and two nulls compare as equal, which keeps the
        // strict ordering std::sort requires and keeps strcmp off null.
        if (!a || !b) return !a && b;
        return strcmp(a->d_namep, b->d_namep) < 0;
    });
    return l;
}

// Accepts null so that a db_lookup result can be passed in directly. An in-memory entry needs a
// data pointer, any other a real address; in both cases it must also be a solid or a combination.
bool usable_geometry(const struct directory *dp) {
    if (!dp) return false;
    bool has_storage =
        (dp->d_flags & RT_DIR_INMEM) ? dp->d_un.ptr != nullptr : dp->d_addr != RT_DIR_PHONY_ADDR;
    return has_storage && (dp->d_flags & (RT_DIR_SOLID | RT_DIR_COMB)) != 0;
}

// Appends a failure message and the list of top-level objects.
__attribute__((format(printf, 3, 4))) void report(struct zu_vls *msg, const EntryList &tops,
                                                  const char *fmt, ...) {
    // A caller that wants no explanation passes a null message, and the outcome is then told by
    // the return value alone.
    if (!msg) return;
    va_list ap;
    va_start(ap, fmt);
    zu_vls_vprintf(msg, fmt, ap);
    va_end(ap);
    if (tops.n == 0) {
        zu_vls_strcat(msg, "No top-level objects found in this database.\n");
        return;
    }
    zu_vls_strcat(msg, "Available top-level objects:\n");
    for (size_t i = 0; i < tops.n; i++) zu_vls_printf(msg, "  %s\n", tops.v[i]->d_namep);
}

// The only usable entry of a list, or null.
struct directory *single_usable(const EntryList &l) {
    // Null stands for both no usable entry and more than one; choose treats the two alike and goes
    // on to its next rule.
    struct directory *found = nullptr;
    for (size_t i = 0; i < l.n; i++) {
        if (!usable_geometry(l.v[i])) continue;
        if (found) return nullptr;
        found = l.v[i];
    }
    return found;
}

// The name without directory and extension.
std::string core_name(const char *path) {
    // The same reduction is applied to the file name and to combination names, so a file dir/car.g
    // and a combination car.c both become car. An empty string means no core could be extracted.
    struct zu_vls v = ZU_VLS_EMPTY;
    std::string out;
    if (zu_path_component(&v, path, ZU_PATH_COMPONENT_CORE)) out = zu_vls_cstr(&v);
    zu_vls_free(&v);
    return out;
}

// Returns a new string that the caller frees with kTrimmedLabel. Leading blanks are skipped before
// the length is taken, so a value of blanks alone ends up with length 0 and the backward loop
// never reads before the start.
char *trimmed_copy(const char *s) {
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f' || *s == '\v') s++;
    size_t n = strlen(s);
    while (n > 0 && strchr(" \t\n\r\f\v", s[n - 1])) n--;
    char *out = (char *)zu_malloc(n + 1, kTrimmedLabel);
    memcpy(out, s, n);
    out[n] = '\0';
    return out;
}

// Decides by the rules after the database attribute; 1 with *chosen set, or 0 after a report.
int choose(struct db_i *dbip, const EntryList &tops, struct directory **chosen,
           struct zu_vls *msg) {
    // A lone usable top-level object wins before any name is looked at.
    if ((*chosen = single_usable(tops))) return 1;

    // This list also holds combinations nested below others, so it can yield a single candidate
    // when the top level has several or none.
    EntryList combs = list_sorted(dbip, LS_SEL_COMB);
    struct directory *one = single_usable(combs);
    if (one) {
        zu_free(combs.v, kCombsLabel);
        *chosen = one;
        return 1;
    }

    std::string base = dbip->dbi_filename ? core_name(dbip->dbi_filename) : std::string();
    if (!base.empty() && combs.n > 0) {
        struct directory *match = nullptr;
        size_t matches = 0;
        for (size_t i = 0; i < combs.n; i++) {
            // Unusable entries are left out before counting, so a phantom of the same name cannot
            // make the match ambiguous.
            if (!usable_geometry(combs.v[i]) || core_name(combs.v[i]->d_namep) != base) continue;
            matches++;
            match = combs.v[i];
        }
        if (matches == 1) {
            zu_free(combs.v, kCombsLabel);
            *chosen = match;
            return 1;
        }
        // Ambiguity ends the search here instead of passing on to the prefix rule: with car and
        // car.c in a database file car.g, the caller is asked to choose.
        if (matches > 1) {
            zu_free(combs.v, kCombsLabel);
            report(msg, tops,
                   "No object(s) specified, and more than one matches database filename.\n");
            return 0;
        }
    }
    zu_free(combs.v, kCombsLabel);

    if (tops.n == 0) {
        report(msg, tops,
               "No object(s) specified, and Zarvik could not infer one automatically.\n");
        return 0;
    }
    struct directory *prefixed = nullptr;
    size_t nprefixed = 0;
    for (size_t i = 0; i < tops.n; i++) {
        struct directory *dp = tops.v[i];
        if (!(dp->d_flags & RT_DIR_COMB)) continue;
        // Only the first letters count, in either case, so ALLparts and scene2 both qualify. Two
        // such objects leave the choice open and lead to a report.
        if (strncasecmp(dp->d_namep, "all", 3) == 0 || strncasecmp(dp->d_namep, "scene", 5) == 0) {
            nprefixed++;
            prefixed = dp;
        }
    }
    if (nprefixed == 1) {
        *chosen = prefixed;
        return 1;
    }
    if (nprefixed > 1)
        report(msg, tops,
               "No object(s) specified, and more than one top-level is prefixed all* or scene*.\n");
    else
        report(msg, tops,
               "No object(s) specified, and Zarvik could not infer one automatically.\n");
    return 0;
}

}  // namespace

extern "C" int db_default_object(struct db_i *dbip, struct directory **dpp, struct zu_vls *msg) {
    // Cleared at the start so that the caller sees null on each path that finds nothing.
    if (dpp) *dpp = nullptr;
    if (!dbip) {
        if (msg) zu_vls_strcat(msg, "Cannot choose a default object. No database is open.\n");
        return -1;
    }
    RT_CK_DBI(dbip);

    // Reference counts are refreshed before the top-level list is taken, because a top-level
    // object is one that no other refers to.
    db_update_nref(dbip);
    EntryList tops = list_sorted(dbip, LS_SEL_TOP);
    struct directory *chosen = nullptr;
    int ret;

    struct directory *gdp =
        db_version(dbip) == 5 ? db_lookup(dbip, DB5_GLOBAL_OBJECT_NAME, 0) : nullptr;
    if (gdp) {
        struct zu_attribute_value_set avs;
        zu_avs_init_empty(&avs);
        if (db5_get_attributes(dbip, &avs, gdp) < 0) {
            report(msg, tops,
                   "Cannot choose a default object. Unable to read database attributes.\n");
            zu_avs_free(&avs);
            zu_free(tops.v, kTopsLabel);
            return -1;
        }
        const char *value = zu_avs_get(&avs, "default_object");
        // From here the stored value decides alone: each branch ends in the return below, so a bad
        // name is reported and not replaced by a guess from choose.
        if (value) {
            char *name = trimmed_copy(value);
            // A leading minus sign or a word that zu_str_false accepts switches automatic
            // selection off, which is reported with result 0, not as an error.
            if (name[0] == '-' || zu_str_false(name)) {
                report(msg, tops,
                       "No object specified. Database 'default_object' attribute on _GLOBAL "
                       "disabled automatic selection.\n");
                ret = 0;
            } else {
                struct directory *dp = db_lookup(dbip, name, 0);
                if (usable_geometry(dp)) {
                    chosen = dp;
                    ret = 1;
                } else {
                    report(msg, tops, "Database default_object=\"%s\" is not usable geometry.\n",
                           name);
                    ret = 0;
                }
            }
            // Freed only after the report above, which prints the name.
            zu_free(name, kTrimmedLabel);
            zu_avs_free(&avs);
            zu_free(tops.v, kTopsLabel);
            if (dpp) *dpp = chosen;
            return ret;
        }
        zu_avs_free(&avs);
    }

    ret = choose(dbip, tops, &chosen, msg);
    zu_free(tops.v, kTopsLabel);
    if (ret == 1 && dpp) *dpp = chosen;
    return ret;
}
