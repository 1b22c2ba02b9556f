// Completion of command names and of object and member names for a host's command line.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <geocmd/dbi_state.h>
#include <geocmd/plugin.h>
#include <geocmd/tab_complete.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/ls.h>
#include <tracer/tree.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

namespace {

bool begins_with(const char *name, const char *seed, size_t seed_len) {
    return std::strncmp(name, seed, seed_len) == 0;
}

// Stores a new completion list of copies of the names.
int store(const char ***completions, const std::vector<const char *> &names) {
    auto **out = static_cast<const char **>(
        zu_calloc(names.size() + 1, sizeof(const char *), "av array"));
    for (size_t k = 0; k < names.size(); k++) out[k] = zu_strdupm(names[k], "completion");
    *completions = out;
    return static_cast<int>(names.size());
}

// Replaces the completion list stored before with a new one.
int restore(const char ***completions, const std::vector<const char *> &names) {
    ged_free_completions(*completions);
    return store(completions, names);
}

void natural_sort(std::vector<struct directory *> &dps) {
    std::sort(dps.begin(), dps.end(), [](const struct directory *a, const struct directory *b) {
        return natural_compare(a->d_namep, b->d_namep) < 0;
    });
}

std::vector<const char *> names_of(const std::vector<struct directory *> &dps) {
    std::vector<const char *> names;
    names.reserve(dps.size());
    for (const struct directory *dp : dps) names.push_back(dp->d_namep);
    return names;
}

// Every top-level object, in natural name order.
std::vector<struct directory *> top_objects(struct db_i *dbip) {
    db_update_nref(dbip);
    struct directory **dpv = nullptr;
    const size_t n = db_ls(dbip, LS_SEL_TOP, nullptr, &dpv);
    std::vector<struct directory *> tops(dpv, dpv + n);
    zu_free(dpv, "directory pointer array");
    natural_sort(tops);
    return tops;
}

// The members of a combination in tree order; empty when the name is no combination that can
// be read or when its tree is empty.
std::vector<struct directory *> members_of(struct db_i *dbip, const std::string &parent) {
    std::vector<struct directory *> members;
    struct directory *dp = db_lookup(dbip, parent.c_str(), 0);
    if (!dp || !(dp->d_flags & RT_DIR_COMB)) return members;
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) return members;
    auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
    if (comb && comb->tree) {
        struct directory **children = nullptr;
        const int n = db_comb_children(dbip, comb, &children, nullptr, nullptr);
        if (n > 0) members.assign(children, children + n);
        zu_free(children, "directory array");
    }
    rt_db_free_internal(&intern);
    return members;
}

}  // namespace

extern "C" void ged_free_completions(const char **completions) {
    if (!completions) return;
    for (const char **p = completions; *p; p++) zu_free(const_cast<char *>(*p), "completion");
    zu_free(completions, "av array");
}

extern "C" int ged_cmd_completions(const char ***completions, const char *seed) {
    if (!completions || !seed) return 0;
    char **names = nullptr;
    const int count = ged_cmd_list(&names);
    const size_t seed_len = std::strlen(seed);
    std::vector<const char *> kept;
    for (int k = 0; k < count; k++)
        if (begins_with(names[k], seed, seed_len)) kept.push_back(names[k]);
    const int n = store(completions, kept);
    for (int k = 0; k < count; k++) zu_free(names[k], "cmd name");
    zu_free(names, "ged_cmd_list");
    return n;
}

extern "C" int ged_geom_completions(const char ***completions, struct zu_vls *cprefix,
                                    struct db_i *dbip, const char *seed) {
    if (!completions || !cprefix || !dbip || !seed) return 0;

    // Object names that begin with the seed.
    std::vector<struct directory *> all;
    for (int b = 0; b < RT_DBNHASH; b++)
        for (struct directory *dp = db_dirptr(dbip, b); dp; dp = dp->d_next) all.push_back(dp);
    natural_sort(all);
    const size_t seed_len = std::strlen(seed);
    std::vector<const char *> kept;
    for (const struct directory *dp : all)
        if (begins_with(dp->d_namep, seed, seed_len)) kept.push_back(dp->d_namep);
    const int n = store(completions, kept);
    if (n > 0) {
        zu_vls_strcpy(cprefix, seed);
        return n;
    }
    if (!std::strchr(seed, '/')) return 0;

    // A path: the text after the last "/" is the partial name, the element before it the
    // parent.
    const char *last_slash = std::strrchr(seed, '/');
    const std::string partial(last_slash + 1);
    const char *parent_end = last_slash;
    const char *parent_begin = parent_end;
    while (parent_begin > seed && parent_begin[-1] != '/') parent_begin--;
    const std::string parent(parent_begin, parent_end);

    if (parent.empty()) {
        zu_vls_strcpy(cprefix, partial.c_str());
        return restore(completions, names_of(top_objects(dbip)));
    }

    std::vector<struct directory *> members = members_of(dbip, parent);
    if (members.empty()) return 0;
    zu_vls_strcpy(cprefix, partial.c_str());
    std::vector<const char *> matching;
    for (const struct directory *dp : members)
        if (begins_with(dp->d_namep, partial.c_str(), partial.size()))
            matching.push_back(dp->d_namep);
    return restore(completions, matching);
}
