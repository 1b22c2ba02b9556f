// Listing directory entries by kind and name pattern, and converting between name arrays and
// entry arrays.

#include <string.h>
#include <tracer/db.h>
#include <tracer/ls.h>
#include <zu/malloc.h>
#include <zu/path.h>
#include <zu/str.h>

extern "C" {

// Walks the hash chains from the last bucket down and keeps the entries that pass the flag and
// pattern tests; several kind flags widen the choice, since one match is enough. The result array
// ends with a null and is the caller's to free, while the entries stay the database's. When
// nothing matches, *dpv is left untouched, so the caller should set it beforehand.
size_t db_ls(const struct db_i *dbip, int flags, const char *pattern, struct directory ***dpv) {
    RT_CK_DBI(dbip);
    struct directory **matches = nullptr;
    if (dpv)
        matches = (struct directory **)zu_calloc(db_directory_size(dbip) + 1,
                                                 sizeof(struct directory *), "matches array");
    // LS_SEL_HIDDEN admits hidden entries but picks no kind, so alone it lists everything except
    // placeholders, subject to the pattern.
    const bool selecting = (flags & ~LS_SEL_HIDDEN) != 0;
    size_t count = 0;
    for (int k = RT_DBNHASH - 1; k >= 0; k--) {
        for (struct directory *dp = db_dirptr(dbip, k); dp; dp = dp->d_next) {
            if (dp->d_addr == RT_DIR_PHONY_ADDR && !(flags & LS_SEL_PLACEHOLDER)) continue;
            if ((dp->d_flags & RT_DIR_HIDDEN) && !(flags & LS_SEL_HIDDEN)) continue;
            if (selecting) {
                long sum = 0;
                if (flags & LS_SEL_PRIM) sum += dp->d_flags & RT_DIR_SOLID;
                if (flags & LS_SEL_COMB) sum += dp->d_flags & RT_DIR_COMB;
                if (flags & LS_SEL_REGION) sum += dp->d_flags & RT_DIR_REGION;
                if (flags & LS_SEL_NON_GEOM) sum += dp->d_flags & RT_DIR_NON_GEOM;
                // d_nref holds what db_update_nref last counted, so this test is only as current
                // as that count.
                if ((flags & LS_SEL_TOP) && dp->d_nref == 0) sum += 1;
                if (flags & LS_SEL_CYCLIC) sum += db_cyclic_paths(nullptr, dbip, dp);
                if (flags & LS_SEL_PLACEHOLDER) sum += dp->d_flags;
                if (sum == 0) continue;
            }
            if (pattern && zu_path_match(pattern, dp->d_namep, 0) != 0) continue;
            if (matches) matches[count] = dp;
            count++;
        }
    }
    if (dpv && count > 0) {
        *dpv = (struct directory **)zu_calloc(count + 1, sizeof(struct directory *),
                                              "directory pointer array");
        memcpy(*dpv, matches, count * sizeof(struct directory *));
    }
    if (matches) zu_free(matches, "matches array");
    return count;
}

// Gives one entry per name, in the same order. A name the database lacks gets a new placeholder
// entry with its own copy of the name, not linked into the hash chains here, so index i still
// means the same object in both arrays.
struct directory **db_argv_to_dpv(const struct db_i *dbip, const char **argv) {
    RT_CK_DBI(dbip);
    if (!argv || !argv[0]) return nullptr;
    size_t n = 0;
    while (argv[n]) n++;
    auto **dpv = (struct directory **)zu_calloc(n + 1, sizeof(struct directory *),
                                                "directory pointer array");
    for (size_t i = 0; i < n; i++) {
        struct directory *dp = db_lookup(dbip, argv[i], 0);
        if (!dp) {
            dp = (struct directory *)zu_calloc(1, sizeof(struct directory), "struct directory");
            dp->d_addr = RT_DIR_PHONY_ADDR;
            dp->d_namep = zu_strdupm(argv[i], "d_namep");
        }
        dpv[i] = dp;
    }
    return dpv;
}

// Only the array is new: the strings belong to the directory entries and last as long as they do.
char **db_dpv_to_argv(struct directory **dpv) {
    if (!dpv || !dpv[0]) return nullptr;
    size_t n = 0;
    while (dpv[n]) n++;
    auto **argv = (char **)zu_calloc(n + 1, sizeof(char *), "char pointer array");
    for (size_t i = 0; i < n; i++) argv[i] = dpv[i]->d_namep;
    return argv;
}

}  // extern "C"
