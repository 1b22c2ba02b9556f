// Full paths: lifecycle, text forms, comparisons, and the matrix and operator along a path.

#include <stdlib.h>
#include <string.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/internal.h>
#include <tracer/mem.h>
#include <tracer/prim/arb8.h>
#include <tracer/tree.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/bomb.h>
#include <zu/color.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <string>

#include "walk_private.h"

namespace {

// Builds, copies, prints and compares paths of directory entries held in three parallel arrays
// (entry, operator, instance number), and derives a matrix, an operator or a colour along them. A
// capacity of 0 means that no arrays exist; the array allocator does not set it, so its callers
// do. The two text parsers check elements against their parents through db_comb_has_child, which
// loads the parent combination and searches its tree, and the matrix and operator functions repeat
// that search for each step. A path owns its arrays but not the directory entries they point to.
void alloc_arrays(struct db_full_path *pp, size_t n, const char *l1, const char *l2,
                  const char *l3) {
    pp->fp_names = (struct directory **)zu_calloc(n, sizeof(struct directory *), l1);
    pp->fp_bool = (int *)zu_calloc(n, sizeof(int), l2);
    pp->fp_cinst = (int *)zu_calloc(n, sizeof(int), l3);
}

// Grows the three arrays to `cap` entries, zero-filling the new part.
void grow_arrays(struct db_full_path *pp, size_t cap, const char *l1, const char *l2,
                 const char *l3) {
    size_t old = pp->fp_capacity;
    pp->fp_names =
        (struct directory **)zu_realloc(pp->fp_names, cap * sizeof(struct directory *), l1);
    pp->fp_bool = (int *)zu_realloc(pp->fp_bool, cap * sizeof(int), l2);
    pp->fp_cinst = (int *)zu_realloc(pp->fp_cinst, cap * sizeof(int), l3);
    // Reallocated memory has no defined content past the old end. The new part must read as zero
    // because db_add_node_to_full_path later writes just the name of a slot and leaves its
    // operator and instance as they are.
    if (cap > old) {
        memset(pp->fp_names + old, 0, (cap - old) * sizeof(struct directory *));
        memset(pp->fp_bool + old, 0, (cap - old) * sizeof(int));
        memset(pp->fp_cinst + old, 0, (cap - old) * sizeof(int));
    }
    pp->fp_capacity = cap;
}

bool is_binary_op(int op) {
    return op == OP_UNION || op == OP_INTERSECT || op == OP_SUBTRACT || op == OP_XOR;
}

// Walks the tree depth first, left before right, for a leaf called name, and returns 1 when it is
// found. The counter is shared by the whole recursion, so instances are numbered in that
// left-to-right order. cur_op carries down the operator that applies to the subtree being
// searched.
int search_instance(const union tree *tp, const char *name, int want, int *counter, int *op_out,
                    matp_t mat_out, int use_ids, int cur_op) {
    if (!tp) return 0;
    RT_CK_TREE(tp);
    if (is_binary_op(tp->tr_op)) {
        if (search_instance(tp->tr_b.tb_left, name, want, counter, op_out, mat_out, use_ids,
                            cur_op))
            return 1;
        // The right operand takes this node's operator, while the left one keeps the operator
        // handed down. For (a u b) - c, a gets the initial union, b the union of the inner node
        // and c the subtraction of the root.
        return search_instance(tp->tr_b.tb_right, name, want, counter, op_out, mat_out, use_ids,
                               tp->tr_op);
    }
    // Stored combinations may hold complement nodes; the search passes through to the operand.
    if (tp->tr_op == OP_NOT || tp->tr_op == OP_UNARY_G || tp->tr_op == OP_UNARY_X)
        return search_instance(tp->tr_b.tb_left, name, want, counter, op_out, mat_out, use_ids,
                               cur_op);
    if (tp->tr_op != OP_DB_LEAF) {
        zu_log("_db_comb_instance: bad op %d\n", tp->tr_op);
        zu_bomb("_db_comb_instance\n");
    }
    if (!tp->tr_l.tl_name || strcmp(tp->tr_l.tl_name, name) != 0) return 0;
    // With instance ids, want counts from 0: for want 1 the first matching leaf raises the counter
    // from 0 to 1 and is passed over, and the second is the answer. Without them the first leaf of
    // that name wins, want is ignored and op_out is not written.
    if (use_ids) {
        if (*counter != want) {
            (*counter)++;
            return 0;
        }
        if (op_out) *op_out = cur_op;
    }
    // A leaf without a matrix leaves mat_out untouched, so a caller that needs a matrix in any
    // case has to preset it to the identity.
    if (mat_out && tp->tr_l.tl_mat) MAT_COPY(mat_out, tp->tr_l.tl_mat);
    return 1;
}

// Compares directory entries by pointer, and the instance numbers, but not the operators: two
// paths that differ just in union versus subtraction count as equal.
bool path_elements_equal(const struct db_full_path *a, size_t ia, const struct db_full_path *b,
                         size_t ib) {
    return a->fp_names[ia] == b->fp_names[ib] && a->fp_cinst[ia] == b->fp_cinst[ib];
}

const char *elem_name(const struct directory *dp) {
    return dp ? dp->d_namep : nullptr;
}

// Parses "name@n" into its name part and instance; false when the index is not an integer.
bool split_instance(const std::string &text, std::string *name, int *inst, bool *had_at) {
    // The first '@' splits the text. The false result covers both a text without '@' and one with
    // a bad index; had_at tells the caller which it was, so that a message is logged for the
    // second alone.
    size_t at = text.find('@');
    *had_at = at != std::string::npos;
    if (!*had_at) return false;
    *name = text.substr(0, at);
    std::string idx = text.substr(at + 1);
    if (idx.empty()) return false;
    char *end = nullptr;
    long v = strtol(idx.c_str(), &end, 10);
    // The end check rejects trailing characters, as in "b@2x", and the range check keeps the value
    // within what the cast to int can hold.
    if (!end || *end != '\0' || v < -0x7fffffffL || v > 0x7fffffffL) return false;
    *inst = (int)v;
    return true;
}

// Fills element i of the path from its text: steps common to both parsers. Returns false when
// the element failed. `parse_msg` logs the not-found message.
template <typename NotFound, typename NotChild>
bool parse_element(struct db_full_path *pp, const struct db_i *dbip, size_t i,
                   const std::string &text, NotFound not_found, NotChild not_child) {
    int inst = 0;
    pp->fp_bool[i] = OP_UNION;
    pp->fp_cinst[i] = 0;
    // The whole text is tried as a name first, so an object that really is called "b@1" is found
    // before the text is read as instance 1 of b.
    struct directory *dp = db_lookup(dbip, text.c_str(), 0);
    if (!dp && db_use_instance_ids(dbip)) {
        std::string name;
        bool had_at = false;
        if (split_instance(text, &name, &inst, &had_at)) {
            dp = db_lookup(dbip, name.c_str(), 1);
        } else if (had_at) {
            zu_log("invalid comb instance index: %s\n", text.substr(text.find('@') + 1).c_str());
            inst = 0;
        }
    }
    if (!dp) {
        // The slot is kept with a null name rather than dropped, so the path keeps the length of
        // its text and the callers can go on to report later elements too.
        not_found();
        pp->fp_names[i] = nullptr;
        pp->fp_bool[i] = OP_UNION;
        pp->fp_cinst[i] = inst;
        return false;
    }
    // The first element has no parent to check against, and neither does one that follows a failed
    // element; such an element needs only to exist.
    if (i > 0 && pp->fp_names[i - 1]) {
        int op = OP_UNION;
        // op starts as union because the search sets it only when the database uses instance ids.
        // A parent that is not a combination, or cannot be read, gives the same answer as a
        // missing child.
        if (!db_comb_has_child(dbip, pp->fp_names[i - 1], dp->d_namep, inst, &op, nullptr)) {
            not_child(dp->d_namep, inst, pp->fp_names[i - 1]->d_namep);
            pp->fp_names[i] = nullptr;
            return false;
        }
        pp->fp_bool[i] = op;
    }
    pp->fp_names[i] = dp;
    pp->fp_cinst[i] = inst;
    return true;
}

}  // namespace

// Starts the search with union as the operator for the leftmost leaf. A caller's own counter
// should start at 0; with use_ids set, it holds after a failed search the number of leaves that
// bore the name, for example 2 when want was 5 and the tree has two.
int _db_comb_instance(const union tree *tp, const char *name, int want, int *counter, int *op_out,
                      matp_t mat_out, int use_ids) {
    int local = 0;
    if (!counter) counter = &local;
    return search_instance(tp, name, want, counter, op_out, mat_out, use_ids, OP_UNION);
}

// Loads the parent from the database on each call, searches its tree and frees it again, so
// checking a path of n elements costs up to n - 1 loads. Returns 0 alike for a null parent, an
// entry not flagged as a combination, a failed load and an absent child. op_out and mat_out keep
// their old values in those cases.
int db_comb_has_child(const struct db_i *dbip, const struct directory *parent, const char *child,
                      int want, int *op_out, matp_t mat_out) {
    if (!parent || !(parent->d_flags & RT_DIR_COMB)) return 0;
    struct rt_db_internal in;
    if (rt_db_get_internal(&in, parent, dbip, nullptr) < 0) return 0;
    int found = 0;
    // The entry's flag was tested above, but the cast below depends on what the record itself
    // turned out to be, so the loaded type is checked as well.
    if (in.idb_type == ID_COMBINATION && in.idb_ptr) {
        auto *comb = static_cast<struct rt_comb_internal *>(in.idb_ptr);
        RT_CK_COMB(comb);
        int counter = 0;
        found = _db_comb_instance(comb->tree, child, want, &counter, op_out, mat_out,
                                  db_use_instance_ids(dbip));
    }
    rt_db_free_internal(&in);
    return found;
}

extern "C" {

// Only sets fields and frees nothing: calling it on a path that still holds arrays would leak
// them. The magic number written here is what the checks in the other functions look for.
void db_full_path_init(struct db_full_path *pathp) {
    if (!pathp) return;
    pathp->magic = DB_FULL_PATH_MAGIC;
    pathp->fp_len = 0;
    pathp->fp_capacity = 0;
    pathp->fp_names = nullptr;
    pathp->fp_bool = nullptr;
    pathp->fp_cinst = nullptr;
}

// A null dp is ignored and the length stays as it was. The first node allocates 32 slots and a
// full path grows fourfold, from 32 to 128 to 512, so that repeated adds seldom reallocate.
void db_add_node_to_full_path(struct db_full_path *pp, struct directory *dp) {
    RT_CK_FULL_PATH(pp);
    if (!dp) return;
    RT_CK_DIR(dp);
    if (pp->fp_capacity == 0) {
        alloc_arrays(pp, 32, "db_full_path array", "db_full_path bool array",
                     "db_full_path comb index array");
        pp->fp_capacity = 32;
    } else if (pp->fp_len >= pp->fp_capacity) {
        grow_arrays(pp, pp->fp_capacity * 4, "enlarged db_full_path array",
                    "enlarged db_full_path bool array", "enlarged db_full_path cinst array");
    }
    // Only the name is stored; a fresh slot has 0 as its operator and instance from the zero fill.
    // A caller that needs other values must set them after the call.
    pp->fp_names[pp->fp_len++] = dp;
}

// Makes room for incr more entries without changing the length of a path that has arrays. Growth
// may move the arrays, so pointers into them taken before the call must not be used afterwards.
void db_extend_full_path(struct db_full_path *pathp, size_t incr) {
    RT_CK_FULL_PATH(pathp);
    if (pathp->fp_capacity == 0) {
        pathp->fp_len = 0;
        // Capacity 0 means no arrays: nothing is allocated for no room.
        if (incr == 0) return;
        alloc_arrays(pathp, incr, "empty fp_names extension", "empty fp_bool bool extension",
                     "empty fp_cinst cinst extension");
        pathp->fp_capacity = incr;
        return;
    }
    // An exact fit is left alone. With length 5, capacity 5 and incr 3, 8 slots are needed and the
    // capacity becomes 9; with capacity 8 nothing happens.
    if (pathp->fp_capacity < pathp->fp_len + incr) {
        grow_arrays(pathp, pathp->fp_len + incr + 1, "fp_names extension",
                    "fp_names bool extension", "fp_names cinst extension");
    }
}

void db_append_full_path(struct db_full_path *dest, const struct db_full_path *src) {
    RT_CK_FULL_PATH(dest);
    if (!src) return;
    RT_CK_FULL_PATH(src);
    if (src->fp_len == 0) return;
    db_extend_full_path(dest, src->fp_len);
    // The source arrays are read through src only after the growth, so appending a path to itself
    // works: the pointers are current, and the copied range ends where the new one starts.
    memcpy(dest->fp_names + dest->fp_len, src->fp_names, src->fp_len * sizeof(struct directory *));
    memcpy(dest->fp_bool + dest->fp_len, src->fp_bool, src->fp_len * sizeof(int));
    memcpy(dest->fp_cinst + dest->fp_len, src->fp_cinst, src->fp_len * sizeof(int));
    dest->fp_len += src->fp_len;
}

// newp must be initialised and hold no arrays, since its pointers are overwritten without being
// freed. For a path with entries the copy gets arrays of its own at the full capacity of the
// source, while the directory entries are shared.
void db_dup_full_path(struct db_full_path *newp, const struct db_full_path *oldp) {
    RT_CK_FULL_PATH(newp);
    RT_CK_FULL_PATH(oldp);
    newp->fp_len = oldp->fp_len;
    newp->fp_capacity = oldp->fp_capacity;
    if (oldp->fp_len == 0) {
        newp->fp_names = nullptr;
        newp->fp_bool = nullptr;
        newp->fp_cinst = nullptr;
        return;
    }
    alloc_arrays(newp, oldp->fp_capacity, "db_full_path array (duplicate)",
                 "db_full_path bool array (duplicate)", "db_full_path cinst array (duplicate)");
    memcpy(newp->fp_names, oldp->fp_names, oldp->fp_len * sizeof(struct directory *));
    memcpy(newp->fp_bool, oldp->fp_bool, oldp->fp_len * sizeof(int));
    memcpy(newp->fp_cinst, oldp->fp_cinst, oldp->fp_len * sizeof(int));
}

void db_copy_full_path(struct db_full_path *dst, const struct db_full_path *src) {
    RT_CK_FULL_PATH(src);
    // The arrays of a copy have the source's capacity, its entries, and zeros after them.
    const size_t len = src->fp_len, cap = src->fp_capacity;
    // When the target already has three arrays of the right size they are refilled, which saves
    // freeing and allocating when one path is copied over again and again.
    if (len > 0 && dst->magic == DB_FULL_PATH_MAGIC && dst->fp_capacity == cap &&
        dst->fp_names && dst->fp_bool && dst->fp_cinst) {
        memcpy(dst->fp_names, src->fp_names, len * sizeof(struct directory *));
        memcpy(dst->fp_bool, src->fp_bool, len * sizeof(int));
        memcpy(dst->fp_cinst, src->fp_cinst, len * sizeof(int));
        // Clears what a longer earlier path may have left past the new end, so the refilled arrays
        // match freshly allocated ones.
        memset(dst->fp_names + len, 0, (cap - len) * sizeof(struct directory *));
        memset(dst->fp_bool + len, 0, (cap - len) * sizeof(int));
        memset(dst->fp_cinst + len, 0, (cap - len) * sizeof(int));
        dst->fp_len = len;
        return;
    }
    // The magic number decides whether dst has arrays to release; without it dst is taken to hold
    // nothing and is just initialised.
    if (dst->magic == DB_FULL_PATH_MAGIC) db_free_full_path(dst);
    db_full_path_init(dst);
    db_dup_full_path(dst, src);
}

void db_dup_path_tail(struct db_full_path *newp, const struct db_full_path *oldp, long start) {
    RT_CK_FULL_PATH(newp);
    RT_CK_FULL_PATH(oldp);
    // The check rules out an empty tail, so n is at least 1 below. For a path of 4 entries and
    // start 1, n is 3 and entries 1 to 3 are copied.
    if (start < 0 || (size_t)start >= oldp->fp_len)
        zu_bomb("db_dup_path_tail: start offset out of range\n");
    size_t n = oldp->fp_len - (size_t)start;
    // Length and capacity are both exactly n. As in db_dup_full_path, whatever arrays newp held
    // are overwritten, not freed.
    newp->fp_len = n;
    newp->fp_capacity = n;
    alloc_arrays(newp, n, "db_full_path array (duplicate)", "db_full_path bool array (duplicate)",
                 "db_full_path cinst array (duplicate)");
    memcpy(newp->fp_names, oldp->fp_names + start, n * sizeof(struct directory *));
    memcpy(newp->fp_bool, oldp->fp_bool + start, n * sizeof(int));
    memcpy(newp->fp_cinst, oldp->fp_cinst + start, n * sizeof(int));
}

// Leaves the path empty but initialised, so it can be filled again, and a second call finds
// capacity 0 and returns. The directory entries belong to the database and are not touched.
void db_free_full_path(struct db_full_path *pp) {
    if (!pp) return;
    RT_CK_FULL_PATH(pp);
    if (pp->fp_capacity == 0) return;
    zu_free(pp->fp_names, "db_full_path array");
    zu_free(pp->fp_bool, "db_full_path bool array");
    zu_free(pp->fp_cinst, "db_full_path cinst array");
    pp->fp_names = nullptr;
    pp->fp_bool = nullptr;
    pp->fp_cinst = nullptr;
    pp->fp_len = 0;
    pp->fp_capacity = 0;
}

// Appends to str without clearing it. Instance 0 is left out, so two elements with instances 0 and
// 2 read as /a/b@2, and a failed element shows as **NULL**.
void db_path_to_vls(struct zu_vls *str, const struct db_full_path *pp) {
    if (!str || !pp) return;
    RT_CK_FULL_PATH(pp);
    for (size_t i = 0; i < pp->fp_len; i++) {
        zu_vls_putc(str, '/');
        const struct directory *dp = pp->fp_names[i];
        if (!dp) {
            zu_vls_strcat(str, "**NULL**");
            continue;
        }
        zu_vls_strcat(str, dp->d_namep);
        if (pp->fp_cinst[i] != 0) zu_vls_printf(str, "@%d", pp->fp_cinst[i]);
    }
}

// Returns null for an empty path, not an empty string. Otherwise the result is a fresh allocation
// that the caller must release with zu_free.
char *db_path_to_string(const struct db_full_path *pp) {
    RT_CK_FULL_PATH(pp);
    if (pp->fp_len == 0) return nullptr;
    struct zu_vls v;
    zu_vls_init(&v);
    db_path_to_vls(&v, pp);
    size_t n = zu_vls_strlen(&v);
    char *out = (char *)zu_malloc(n + 1, "path string");
    memcpy(out, zu_vls_cstr(&v), n + 1);
    zu_vls_free(&v);
    return out;
}

void db_pr_full_path(const char *msg, const struct db_full_path *pathp) {
    if (!msg) msg = "FULL PATH: ";
    if (!pathp) {
        zu_log("%s**NULL**\n", msg);
        return;
    }
    RT_CK_FULL_PATH(pathp);
    struct zu_vls v;
    zu_vls_init(&v);
    db_path_to_vls(&v, pathp);
    zu_log("%s%s\n", msg, zu_vls_cstr(&v));
    zu_vls_free(&v);
}

// Writes each element as a slash, then the operator, name, instance and type in parentheses, each
// of these extras only when its flag asks for it. With all three flags a subtracted combination b
// of instance 1 reads as "/- b@1(c)". Showing types loads each object from the database, so it
// costs far more than the plain form.
void db_fullpath_to_vls(struct zu_vls *vls, const struct db_full_path *full_path,
                        const struct db_i *dbip, int fp_flags) {
    if (!vls || !full_path) return;
    RT_CK_FULL_PATH(full_path);
    if (full_path->fp_len == 0) return;
    if (!full_path->fp_names) {
        zu_vls_strcat(vls, "**NULL**");
        return;
    }
    if ((fp_flags & DB_FP_SHOW_TYPE) && !dbip) {
        zu_log(
            "WARNING: requested object type printing, but database is unavailable\n"
            "\tObject types will not be printed!");
        // Without a database the types cannot be read; dropping the flag lets the rest of the path
        // still be printed.
        fp_flags &= ~DB_FP_SHOW_TYPE;
    }
    for (size_t i = 0; i < full_path->fp_len; i++) {
        const struct directory *dp = full_path->fp_names[i];
        zu_vls_putc(vls, '/');
        if (fp_flags & DB_FP_SHOW_BOOL) {
            switch (full_path->fp_bool[i]) {
                case OP_UNION:
                    zu_vls_strcat(vls, "u ");
                    break;
                case OP_INTERSECT:
                    zu_vls_strcat(vls, "+ ");
                    break;
                case OP_SUBTRACT:
                    zu_vls_strcat(vls, "- ");
                    break;
                default:
                    break;
            }
        }
        // A failed element reads as it does in the plain text form.
        if (!dp) {
            zu_vls_strcat(vls, "**NULL**");
            continue;
        }
        zu_vls_strcat(vls, dp->d_namep);
        if ((fp_flags & DB_FP_SHOW_INSTANCE) && full_path->fp_cinst[i] != 0)
            zu_vls_printf(vls, "@%d", full_path->fp_cinst[i]);
        if (fp_flags & DB_FP_SHOW_TYPE) {
            struct rt_db_internal in;
            // An object that cannot be loaded keeps its name and gets no parentheses at all; the
            // loop goes on with the next element.
            if (rt_db_get_internal(&in, dp, dbip, nullptr) < 0) continue;
            zu_vls_putc(vls, '(');
            if (in.idb_type == ID_COMBINATION) {
                zu_vls_strcat(vls, (dp->d_flags & RT_DIR_REGION) ? "r" : "c");
            } else if (in.idb_type == ID_ARB8) {
                // The ARB class by its coincident points; nothing when it has none.
                const zn_tol arb_tol = ZN_TOL_INIT_STD;
                int arb_type = rt_arb_std_type(&in, &arb_tol);
                if (arb_type >= 4 && arb_type <= 8) zu_vls_printf(vls, "arb%d", arb_type);
            } else if (in.idb_functab) {
                zu_vls_strcat(vls, in.idb_functab->ft_label);
            }
            zu_vls_putc(vls, ')');
            rt_db_free_internal(&in);
        }
    }
}

// Returns 0 when all elements resolved and -1 when one or more failed. After a failure the path
// still has its full length, with null names at the failed places, and still owns its arrays, so
// the caller frees it in both cases. pp is initialised here, so arrays it held before must already
// have been freed.
int db_string_to_path(struct db_full_path *pp, const struct db_i *dbip, const char *str) {
    RT_CK_DBI(dbip);
    db_full_path_init(pp);
    if (!str) return 0;
    const char *cp = str;
    while (*cp == '/') cp++;
    if (*cp == '\0') return 0;

    std::string copy(cp);
    while (!copy.empty() && copy.back() == '/') copy.pop_back();
    // Slashes at both ends are gone by now, so the elements number one more than the slashes left:
    // "//a/b/" has become "a/b", with one slash and two elements.
    size_t nslash = 0;
    for (char c : copy)
        if (c == '/') nslash++;
    size_t count = nslash + 1;
    pp->fp_len = count;
    pp->fp_capacity = count;
    alloc_arrays(pp, count, "db_string_to_path path array", "db_string_to_path bool array",
                 "db_string_to_path cinst array");

    int ret = 0;
    size_t start = 0, filled = 0;
    for (size_t i = 0; i < count; i++) {
        size_t slash = copy.find('/', start);
        if (slash == std::string::npos) slash = copy.size();
        std::string elem = copy.substr(start, slash - start);
        start = slash + 1;
        bool ok = parse_element(
            pp, dbip, i, elem,
            [&]() {
                zu_log("db_string_to_path() of '%s' failed on '%s'\n", copy.c_str(), elem.c_str());
            },
            [&](const char *child, int inst, const char *parent) {
                zu_log("db_string_to_path() failed: '%s@%d' is not a child of '%s'\n", child, inst,
                       parent);
            });
        // Parsing goes on after a failure, so each slot gets filled and one call reports all the
        // bad elements.
        if (!ok) ret = -1;
        filled++;
    }
    ZU_ASSERT(filled == count);
    return ret;
}

// Takes one element per argument and does not split an argument at slashes; a null argument is
// treated as an empty name. Results and ownership are as for db_string_to_path, except that a null
// pp gives -1.
int db_argv_to_path(struct db_full_path *pp, struct db_i *dbip, int argc, const char *const *argv) {
    if (!pp) return -1;
    RT_CK_DBI(dbip);
    db_full_path_init(pp);
    if (argc <= 0) return 0;
    pp->fp_len = (size_t)argc;
    pp->fp_capacity = (size_t)argc;
    alloc_arrays(pp, (size_t)argc, "db_string_to_path path array", "db_string_to_path bool array",
                 "db_string_to_path cinst array");
    int ret = 0;
    for (int i = 0; i < argc; i++) {
        std::string elem = argv[i] ? argv[i] : "";
        bool ok = parse_element(
            pp, dbip, (size_t)i, elem,
            [&]() { zu_log("db_fp_from_argv() failed on element %d='%s'\n", i, elem.c_str()); },
            [&](const char *child, int inst, const char *parent) {
                zu_log("db_fp_from_argv() failed: '%s@%d' is not a child of '%s'\n", child, inst,
                       parent);
            });
        if (!ok) ret = -1;
    }
    return ret;
}

// Two null pointers count as identical, one null and one path do not.
int db_identical_full_paths(const struct db_full_path *a, const struct db_full_path *b) {
    if (!a && !b) return 1;
    if (!a || !b) return 0;
    RT_CK_FULL_PATH(a);
    RT_CK_FULL_PATH(b);
    if (a->fp_len != b->fp_len) return 0;
    for (size_t i = 0; i < a->fp_len; i++)
        if (!path_elements_equal(a, i, b, i)) return 0;
    return 1;
}

// Tells whether a is the beginning of b: /x/y matches /x/y/z, but not the other way round. An
// empty a matches each b.
int db_full_path_match_top(const struct db_full_path *a, const struct db_full_path *b) {
    RT_CK_FULL_PATH(a);
    RT_CK_FULL_PATH(b);
    if (a->fp_len > b->fp_len) return 0;
    for (size_t i = 0; i < a->fp_len; i++)
        if (!path_elements_equal(a, i, b, i)) return 0;
    return 1;
}

// Tells whether b occurs in a as an unbroken run of elements. For a = /a/b/c/d and b = /b/c the
// run is found at offset 1.
int db_full_path_subset(const struct db_full_path *a, const struct db_full_path *b,
                        const int skip_first) {
    RT_CK_FULL_PATH(a);
    RT_CK_FULL_PATH(b);
    if (b->fp_len > a->fp_len) return 0;
    // An empty run is found nowhere.
    if (b->fp_len == 0) return 0;
    // Starting at 1 means that a run at the very top does not count; with paths of equal length
    // the loop then has no offset to try and the answer is 0.
    for (size_t s = skip_first ? 1 : 0; s + b->fp_len <= a->fp_len; s++) {
        size_t j = 0;
        while (j < b->fp_len && path_elements_equal(a, s + j, b, j)) j++;
        if (j == b->fp_len) return 1;
    }
    return 0;
}

// Compares the entry alone, so each instance of the object counts as a hit.
int db_full_path_search(const struct db_full_path *a, const struct directory *dp) {
    if (!dp) return 0;
    RT_CK_FULL_PATH(a);
    for (size_t i = 0; i < a->fp_len; i++)
        if (a->fp_names[i] == dp) return 1;
    return 0;
}

// Looks for a name that occurs twice, comparing text rather than pointers. With lname it asks
// whether that name is already on the path, as before adding it. Without lname it compares the
// last element with those above it, and full_check compares all pairs, after the lname test if
// there is one.
int db_full_path_cyclic(const struct db_full_path *fp, const char *lname, int full_check) {
    if (!fp) return 0;
    RT_CK_FULL_PATH(fp);
    auto same = [](const struct directory *dp, const char *name) {
        return dp && name && strcmp(dp->d_namep, name) == 0;
    };
    if (lname) {
        for (size_t i = 0; i < fp->fp_len; i++)
            if (same(fp->fp_names[i], lname)) return 1;
        if (!full_check) return 0;
    }
    if (!full_check) {
        if (fp->fp_len == 0) return 0;
        const struct directory *last = fp->fp_names[fp->fp_len - 1];
        if (!last) return 0;
        // The bound stops before the last element, which would otherwise match itself.
        for (size_t i = 0; i + 1 < fp->fp_len; i++)
            if (same(fp->fp_names[i], last->d_namep)) return 1;
        return 0;
    }
    for (size_t i = 1; i < fp->fp_len; i++) {
        const char *n = elem_name(fp->fp_names[i]);
        if (!n) continue;
        for (size_t j = 0; j < i; j++)
            if (same(fp->fp_names[j], n)) return 1;
    }
    return 0;
}

// Multiplies the matrices of the steps from the top down. A depth of 0 takes the whole path, and a
// depth of n the first n steps, so depth 1 on /a/b/c covers a to b alone. Paths of fewer than two
// elements give the identity and return 1. On failure mat is left as it was, since it is written
// only at the end.
int db_path_to_mat(struct db_i *dbip, struct db_full_path *pathp, mat_t mat, int depth) {
    if (!dbip || !pathp || depth < 0) return 0;
    RT_CK_DBI(dbip);
    RT_CK_FULL_PATH(pathp);
    mat_t running;
    MAT_IDN(running);
    for (size_t i = 0; i + 1 < pathp->fp_len; i++) {
        if (depth > 0 && i >= (size_t)depth) break;
        struct directory *parent = pathp->fp_names[i];
        struct directory *child = pathp->fp_names[i + 1];
        if (!parent || !child || !(parent->d_flags & RT_DIR_COMB)) return 0;
        mat_t arc;
        // The search leaves arc alone when the member has no matrix, so without this preset such a
        // step would multiply in undefined values.
        MAT_IDN(arc);
        if (!db_comb_has_child(dbip, parent, child->d_namep, pathp->fp_cinst[i + 1], nullptr, arc))
            return 0;
        mat_t prod;
        // The newest step goes in as the right-hand factor; swapping the two would change the
        // result for steps that do not commute, such as a rotation and a translation.
        zn_mat_mul(prod, running, arc);
        MAT_COPY(running, prod);
    }
    MAT_COPY(mat, running);
    return 1;
}

// Reduces the operators along the path to one. Here depth counts elements, not steps as in
// db_path_to_mat: depth 2 on /a/b/c looks at a to b. OP_NOP reports bad arguments, a null element
// or a step that is not in the database.
int db_fp_op(const struct db_full_path *pathp, struct db_i *dbip, int depth) {
    if (!pathp || !dbip || depth < 0) return OP_NOP;
    RT_CK_FULL_PATH(pathp);
    RT_CK_DBI(dbip);
    if (pathp->fp_len < 2) return OP_UNION;
    size_t n = (depth == 0 || (size_t)depth > pathp->fp_len) ? pathp->fp_len : (size_t)depth;
    for (size_t i = 0; i < n; i++)
        if (!pathp->fp_names[i]) return OP_NOP;
    // Without instance ids the search does not report operators, so there is nothing to combine.
    if (!db_use_instance_ids(dbip)) return OP_UNION;
    int result = OP_UNION;
    for (size_t i = 0; i + 1 < n; i++) {
        int op = OP_UNION;
        if (!db_comb_has_child(dbip, pathp->fp_names[i], pathp->fp_names[i + 1]->d_namep,
                               pathp->fp_cinst[i + 1], &op, nullptr))
            return OP_NOP;
        // One subtraction decides the result, and an intersection only beats union. The steps +
        // then - give intersect and then subtract; - then + stay at subtract. Other operators
        // change nothing.
        if (op == OP_SUBTRACT)
            result = OP_SUBTRACT;
        else if (op == OP_INTERSECT && result != OP_SUBTRACT)
            result = OP_INTERSECT;
    }
    return result;
}

// Starts from red and walks down from the top, so a colour set lower on the path replaces one from
// above, unless an element with its own colour also has inherit set to 1, which ends the walk.
void db_full_path_color(struct zu_color *rgb, const struct db_full_path *pathp, struct db_i *dbip) {
    if (!rgb) return;
    RT_CK_FULL_PATH(pathp);
    RT_CK_DBI(dbip);
    const unsigned char red[3] = {255, 0, 0};
    zu_color_from_rgb_chars(rgb, red);
    const struct mater *table = db_mater_head(dbip);
    // The database's own colour table comes first; the global one serves when it has none.
    if (!table) table = rt_material_head();
    for (size_t i = 0; i < pathp->fp_len; i++) {
        const struct directory *dp = pathp->fp_names[i];
        if (!dp) continue;
        struct zu_attribute_value_set avs;
        // The set has to be initialised here because db5_get_attributes returns success without
        // touching it for databases older than version 5.
        zu_avs_init_empty(&avs);
        if (db5_get_attributes(dbip, &avs, dp) < 0) {
            zu_avs_free(&avs);
            continue;
        }
        const char *inh = zu_avs_get(&avs, "inherit");
        bool inherit = inh && strcmp(inh, "1") == 0;
        if (table) {
            const char *rid = zu_avs_get(&avs, "region_id");
            // A region without an id counts as id 0, while any other object without one gets -1
            // and so skips the table and goes on to its colour attributes.
            long id = rid ? atol(rid) : ((dp->d_flags & RT_DIR_REGION) ? 0 : -1);
            if (id >= 0) {
                // The scan does not stop at a hit, so when ranges overlap the last match in the
                // list wins. An id in no range keeps the colour found so far.
                for (const struct mater *mp = table; mp; mp = mp->next) {
                    if (mp->low <= id && id <= mp->high) {
                        const unsigned char c[3] = {mp->r, mp->g, mp->b};
                        zu_color_from_rgb_chars(rgb, c);
                    }
                }
                zu_avs_free(&avs);
                // An element with an id takes its colour from the table alone: its colour
                // attributes and its inherit flag are not considered.
                continue;
            }
        }
        const char *col = zu_avs_get(&avs, "color");
        if (!col) col = zu_avs_get(&avs, "rgb");
        if (col) {
            struct zu_vls msgs;
            zu_vls_init(&msgs);
            const char *av[1] = {col};
            (void)zu_opt_color(&msgs, 1, av, rgb);
            zu_vls_free(&msgs);
        }
        zu_avs_free(&avs);
        if (col && inherit) return;
    }
}

}  // extern "C"
