// expand: glob patterns among the arguments replaced by the matching object names; plain
// names kept when they exist.

#include <geocmd/ged.h>
#include <tracer/db.h>
#include <zu/path.h>
#include <zu/vls.h>

#include <string>

#include "../ged_checks_private.h"
#include "../ged_inspect_private.h"
#include "../ged_private.h"

// Turns the arguments into one space-separated list of object names. Words with an unescaped *, ?
// or [ are matched against the names in the database directory; other words are unescaped and kept
// if db_lookup finds them. A backslash hides the character after it, so a\*b is a plain name and
// a\*b* is a pattern.
bool _ged_has_wildcard(const char *word, size_t len) {
    for (size_t k = 0; k < len; k++) {
        if (word[k] == '\\') {
            k++;
            continue;
        }
        if (word[k] == '*' || word[k] == '?' || word[k] == '[') return true;
    }
    return false;
}

// Turns a\*b into a*b; a lone backslash at the end is dropped.
std::string _ged_unescape(const char *word, size_t len) {
    std::string out;
    for (size_t k = 0; k < len; k++) {
        if (word[k] == '\\') {
            if (++k >= len) break;
        }
        out += word[k];
    }
    return out;
}

int ged_expand_core(struct ged *gedp, int argc, const char *argv[]) {
    if (const int ret = GED_BEGIN_WITH_USAGE(gedp, argc, argv, "expression"); ret >= 0) return ret;
    bool written = false;
    auto write = [&](const char *name) {
        zu_vls_printf(gedp->ged_result, written ? " %s" : "%s", name);
        written = true;
    };
    for (int k = 1; k < argc; k++) {
        const std::string word = argv[k];
        if (_ged_has_wildcard(word.c_str(), word.size())) {
            // Matches come out in hash-bucket order, unsorted, and a name that fits two patterns
            // is written twice.
            for (int i = RT_DBNHASH - 1; i >= 0; i--)
                for (struct directory *dp = db_dirptr(gedp->dbip, i); dp; dp = dp->d_next)
                    if (zu_path_match(argv[k], dp->d_namep, 0) == 0) write(dp->d_namep);
            continue;
        }
        const std::string name = _ged_unescape(word.c_str(), word.size());
        // An unknown name is left out without an error.
        if (db_lookup(gedp->dbip, name.c_str(), 0)) write(name.c_str());
    }
    return GED_OK;
}
