// Globbing over database paths: combinations are the directories, their members the files.

#include <string.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/ls.h>
#include <tracer/tree.h>
#include <zn/mat.h>
#include <zu/malloc.h>
#include <zu/path.h>
#include <zu/vls.h>

namespace {

// The directory handle of the glob callbacks.
struct _db_glob_dir {
    struct db_i *dbip;
    struct directory **entries;
    int count;
    int pos;
    int capacity;
};

// Doubling works only from a nonzero capacity, which glob_opendir sets to 16 or 64. The 17th
// member of a combination, for example, grows the list from 16 to 32 slots.
void push_entry(_db_glob_dir *d, struct directory *dp, const char *label) {
    if (d->count >= d->capacity) {
        d->capacity *= 2;
        d->entries = (struct directory **)zu_realloc(
            d->entries, (size_t)d->capacity * sizeof(struct directory *), label);
    }
    d->entries[d->count++] = dp;
}

// Walks the tree left to right and lists each existing member once: (a union b) minus a gives a,
// b. Names without a directory entry are left out.
void collect_members(_db_glob_dir *d, const union tree *tp) {
    if (!tp) return;
    RT_CK_TREE(tp);
    switch (tp->tr_op) {
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
        case OP_XOR:
            collect_members(d, tp->tr_b.tb_left);
            collect_members(d, tp->tr_b.tb_right);
            return;
        // These operators have one operand, held on the left.
        case OP_NOT:
        case OP_UNARY_G:
        case OP_UNARY_X:
            collect_members(d, tp->tr_b.tb_left);
            return;
        case OP_DB_LEAF: {
            struct directory *mdp = db_lookup(d->dbip, tp->tr_l.tl_name, 0);
            if (!mdp) return;
            for (int i = 0; i < d->count; i++)
                if (d->entries[i] == mdp) return;
            push_entry(d, mdp, "_db_glob children");
            return;
        }
        default:
            return;
    }
}

// For /car/wheel this gives wheel. The parents in the path are not checked, and a path ending in a
// slash gives an empty name.
const char *last_component(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Lists the members of the named combination, or the whole database for an empty name. A name that
// is unknown or no combination still gets a handle, with an empty list, so reading it ends at
// once.
void *glob_opendir(const char *path, void *data) {
    auto *dbip = static_cast<struct db_i *>(data);
    auto *d = (_db_glob_dir *)zu_calloc(1, sizeof(_db_glob_dir), "_db_glob_dir");
    d->dbip = dbip;
    const char *name = path ? last_component(path) : "";
    if (name[0] != '\0') {
        d->capacity = 16;
        d->entries = (struct directory **)zu_calloc((size_t)d->capacity, sizeof(struct directory *),
                                                    "_db_glob children");
        struct directory *dp = db_lookup(dbip, name, 0);
        if (dp && (dp->d_flags & RT_DIR_COMB)) {
            struct rt_db_internal in;
            if (rt_db_get_internal(&in, dp, dbip, zn_mat_identity) >= 0 &&
                in.idb_type == ID_COMBINATION && in.idb_ptr) {
                // The list takes directory entries found by name, not pointers into the tree, so
                // it does not depend on the tree that is freed below.
                collect_members(d, static_cast<struct rt_comb_internal *>(in.idb_ptr)->tree);
            }
            rt_db_free_internal(&in);
        }
        return d;
    }
    d->capacity = 64;
    d->entries = (struct directory **)zu_calloc((size_t)d->capacity, sizeof(struct directory *),
                                                "_db_glob root entries");
    // The root shows what db_ls lists without flags: no placeholders and no hidden entries.
    for (int k = RT_DBNHASH - 1; k >= 0; k--)
        for (struct directory *dp = db_dirptr(dbip, k); dp; dp = dp->d_next)
            if (dp->d_addr != RT_DIR_PHONY_ADDR && !(dp->d_flags & RT_DIR_HIDDEN))
                push_entry(d, dp, "_db_glob root entries");
    return d;
}

int glob_readdir(struct zu_glob_dirent *entry, void *handle) {
    auto *d = static_cast<_db_glob_dir *>(handle);
    if (!d || d->pos >= d->count) return 1;
    zu_vls_strcpy(entry->name, d->entries[d->pos]->d_namep);
    d->pos++;
    return 0;
}

int glob_closedir(void *handle) {
    auto *d = static_cast<_db_glob_dir *>(handle);
    if (!d) return 0;
    if (d->entries) zu_free(d->entries, "_db_glob entries");
    zu_free(d, "_db_glob_dir");
    return 0;
}

// Only combinations count as directories. An empty name, which glob_opendir takes as the root, is
// answered with -1 here, like a missing object.
int glob_stat(const char *path, struct zu_glob_stat *st, void *data) {
    auto *dbip = static_cast<struct db_i *>(data);
    const char *name = path ? last_component(path) : "";
    if (name[0] == '\0') return -1;
    struct directory *dp = db_lookup(dbip, name, 0);
    if (!dp) return -1;
    st->is_dir = (dp->d_flags & RT_DIR_COMB) ? 1 : 0;
    st->size = 0;
    return 0;
}

}  // namespace

// Replaces the hooks in gp and passes dbip through hook_data, which the callbacks cast back from
// their data argument. Stat and lstat share one callback, as it makes no distinction for links. A
// null argument gives -1, otherwise the result is that of zu_glob.
extern "C" int db_path_glob(struct zu_glob_context *gp, const char *pattern, int flags,
                            struct db_i *dbip) {
    if (!gp || !pattern || !dbip) return -1;
    RT_CK_DBI(dbip);
    gp->opendir_hook = glob_opendir;
    gp->readdir_hook = glob_readdir;
    gp->closedir_hook = glob_closedir;
    gp->stat_hook = glob_stat;
    gp->lstat_hook = glob_stat;
    gp->hook_data = dbip;
    return zu_glob(pattern, flags, gp);
}
