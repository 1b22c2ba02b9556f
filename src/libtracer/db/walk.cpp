// Walking trees: named objects become region trees of primitives through the caller's callbacks,
// regions found sequentially and then walked on parallel workers; and the plain member visit.

#include <string.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/internal.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/semaphore.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "dir_private.h"
#include "walk_private.h"

namespace {

constexpr unsigned kDebugBareSolid = 0x40;
// Path entries a region node keeps spare for the members below the region: one, for the
// primitives of a region made of primitives; a deeper region grows its path once.
constexpr size_t kRegionPathRoom = 1;

std::string path_text(const struct db_full_path *pathp) {
    struct zu_vls v;
    zu_vls_init(&v);
    db_path_to_vls(&v, pathp);
    std::string s = zu_vls_cstr(&v);
    zu_vls_free(&v);
    return s;
}

bool trace() {
    return (rt_debug & RT_DEBUG_TREEWALK) != 0;
}

bool is_binary_op(int op) {
    return op == OP_UNION || op == OP_INTERSECT || op == OP_SUBTRACT || op == OP_XOR;
}

bool is_unary_op(int op) {
    return op == OP_NOT || op == OP_UNARY_G || op == OP_UNARY_X;
}

union tree *new_tree_node(int op) {
    auto *tp = (union tree *)zu_calloc(1, sizeof(union tree), "union tree");
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = op;
    return tp;
}

// Makes a database leaf an empty node, releasing its name and matrix.
void leaf_to_nop(union tree *tp) {
    if (tp->tr_l.tl_mat) zu_free(tp->tr_l.tl_mat, "tl_mat");
    if (tp->tr_l.tl_name) zu_free(tp->tr_l.tl_name, "tl_name");
    tp->tr_l.tl_mat = nullptr;
    tp->tr_l.tl_name = nullptr;
    tp->tr_op = OP_NOP;
}

// The node takes over the contents of `from`, whose emptied root record is released.
void take_root(union tree *tp, union tree *from) {
    RT_CK_TREE(from);
    *tp = *from;
    memset(from, 0, sizeof(*from));
    zu_free(from, "union tree");
}

// What one walker keeps from member to member: for every depth of the path, the attribute set
// and shader of the last member state made there. The next member state there takes them over,
// with only the strings that differ from its source replaced, instead of copying every pair
// again; the walker takes back what the member state holds when it is done. A kept set is used
// only when it can be made exactly what a fresh copy would be, so the states handed to
// callbacks are the same either way.
class walk_scratch {
  public:
    // `owns_slots`: the walker frees every region-start state it makes itself, through
    // free_slot, so those states may be made on kept storage too.
    explicit walk_scratch(bool owns_slots = false) : owns_slots_(owns_slots) {}
    walk_scratch(const walk_scratch &) = delete;
    walk_scratch &operator=(const walk_scratch &) = delete;
    ~walk_scratch() {
        for (kept &k : slots_) drop(&k);
        drop(&slot_kept_);
        if (spare_) {
            db_free_full_path(&spare_->cts_path);
            zu_free(spare_, "struct combined_tree_state");
        }
    }

    // As db_dup_db_tree_state(dst, src), with the storage kept for `depth`.
    void dup_state(struct db_tree_state *dst, const struct db_tree_state *src, size_t depth) {
        if (slots_.size() <= depth) slots_.resize(depth + 1);
        dup_kept(dst, src, &slots_[depth]);
    }

    // As db_free_db_tree_state(tsp) for a state made by dup_state at `depth`: what the state
    // holds is kept for the next member there.
    void free_state(struct db_tree_state *tsp, size_t depth) { free_kept(tsp, &slots_[depth]); }

    // As db_new_combined_tree_state(tsp, pathp) for a region-start slot; when this walker frees
    // its slots itself, the record, its path arrays and its state's storage are the last ones.
    struct combined_tree_state *new_slot(const struct db_tree_state *tsp,
                                         const struct db_full_path *pathp) {
        if (!owns_slots_) return db_new_combined_tree_state(tsp, pathp);
        RT_CK_DBTS(tsp);
        RT_CK_FULL_PATH(pathp);
        struct combined_tree_state *cts = spare_;
        spare_ = nullptr;
        struct db_full_path path;
        if (cts) {
            path = cts->cts_path;
        } else {
            cts = (struct combined_tree_state *)zu_calloc(1, sizeof(struct combined_tree_state),
                                                          "struct combined_tree_state");
            db_full_path_init(&path);
        }
        cts->magic = RT_CTS_MAGIC;
        dup_kept(&cts->cts_state, tsp, &slot_kept_);
        db_copy_full_path(&path, pathp);
        cts->cts_path = path;
        return cts;
    }

    // As db_free_combined_tree_state(cts) for a state made by new_slot.
    void free_slot(struct combined_tree_state *cts) {
        if (!owns_slots_) {
            db_free_combined_tree_state(cts);
            return;
        }
        RT_CK_CTS(cts);
        free_kept(&cts->cts_state, &slot_kept_);
        if (spare_) {
            db_free_full_path(&spare_->cts_path);
            zu_free(spare_, "struct combined_tree_state");
        }
        cts->magic = 0;
        spare_ = cts;
    }

  private:
    struct kept {
        struct zu_attribute_value_set attrs = {ZU_AVS_MAGIC, 0, 0, nullptr, nullptr, nullptr};
        char *shader = nullptr;
    };
    std::vector<kept> slots_;
    const bool owns_slots_;
    kept slot_kept_;                               // storage of the last region-start state
    struct combined_tree_state *spare_ = nullptr;  // the last region-start record, with its path

    void dup_kept(struct db_tree_state *dst, const struct db_tree_state *src, kept *kp) {
        RT_CK_DBTS(src);
        RT_CK_DBI(src->ts_dbip);
        kept &k = *kp;
        *dst = *src;
        const char *shader = src->ts_mater.ma_shader;
        if (shader && shader[0] != '\0') {
            if (k.shader && strcmp(k.shader, shader) == 0) {
                dst->ts_mater.ma_shader = k.shader;
            } else {
                if (k.shader) zu_free(k.shader, "db_free_combined_tree_state: ma_shader");
                dst->ts_mater.ma_shader =
                    zu_strdupm(shader, "db_new_combined_tree_state: ma_shader");
            }
            k.shader = nullptr;
        } else {
            dst->ts_mater.ma_shader = nullptr;
        }
        const size_t n = (src->ts_attrs.magic == ZU_AVS_MAGIC) ? src->ts_attrs.count : 0;
        if (n == 0) {
            zu_avs_init_empty(&dst->ts_attrs);
        } else if (patch_to_copy(&k.attrs, src->ts_attrs)) {
            dst->ts_attrs = k.attrs;
            zu_avs_init_empty(&k.attrs);
        } else {
            if (k.attrs.magic == ZU_AVS_MAGIC) zu_avs_free(&k.attrs);
            zu_avs_init(&dst->ts_attrs, n, "otsp->ts_attrs");
            for (size_t i = 0; i < n; i++)
                zu_avs_add(&dst->ts_attrs, src->ts_attrs.avp[i].name, src->ts_attrs.avp[i].value);
        }
    }

    void free_kept(struct db_tree_state *tsp, kept *kp) {
        RT_CK_DBTS(tsp);
        kept &k = *kp;
        if (tsp->ts_mater.ma_shader) {
            if (k.shader) zu_free(k.shader, "db_free_combined_tree_state: ma_shader");
            k.shader = tsp->ts_mater.ma_shader;
            tsp->ts_mater.ma_shader = nullptr;
        }
        if (tsp->ts_attrs.magic == ZU_AVS_MAGIC && tsp->ts_attrs.max > 0) {
            if (k.attrs.magic == ZU_AVS_MAGIC) zu_avs_free(&k.attrs);
            k.attrs = tsp->ts_attrs;
            zu_avs_init_empty(&tsp->ts_attrs);
        }
        tsp->ts_dbip = nullptr;
    }

    static bool same_text(const char *a, const char *b) {
        if (!a || !b) return a == b;
        return strcmp(a, b) == 0;
    }
    // Makes `have` exactly what copying `src` pair by pair into a set made with room for its
    // count gives (the same pairs in the same order, no spare room, no read-only range), by
    // replacing only the strings that differ; false, with `have` unchanged, when it is not a
    // set of that shape or `src` holds a pair a copy would leave out or merge (an empty name,
    // a name used twice).
    static bool patch_to_copy(struct zu_attribute_value_set *have,
                              const struct zu_attribute_value_set &src) {
        const size_t n = src.count;
        if (have->magic != ZU_AVS_MAGIC || have->count != n || have->max != n ||
            have->readonly_max || have->readonly_min || !have->avp)
            return false;
        for (size_t i = 0; i < n; i++) {
            const char *name = src.avp[i].name;
            if (!name || name[0] == '\0') return false;
            for (size_t j = 0; j < i; j++)
                if (strcmp(src.avp[j].name, name) == 0) return false;
        }
        for (size_t i = 0; i < n; i++) {
            struct zu_attribute_value_pair &p = have->avp[i];
            if (!same_text(p.name, src.avp[i].name)) {
                if (p.name) zu_free((void *)p.name, "zu_avs string");
                p.name = zu_strdupm(src.avp[i].name, "zu_avs string");
            }
            if (!same_text(p.value, src.avp[i].value)) {
                if (p.value) zu_free((void *)p.value, "zu_avs string");
                p.value =
                    src.avp[i].value ? zu_strdupm(src.avp[i].value, "zu_avs string") : nullptr;
            }
        }
        return true;
    }
    static void drop(kept *k) {
        if (k->attrs.magic == ZU_AVS_MAGIC) zu_avs_free(&k->attrs);
        if (k->shader) zu_free(k->shader, "db_free_combined_tree_state: ma_shader");
        k->shader = nullptr;
    }
};

union tree *recurse(struct db_tree_state *tsp, struct db_full_path *pathp,
                    struct combined_tree_state **slot, void *client_data, bool counted,
                    walk_scratch *scratch, bool attrs_later = false, bool consume_state = false,
                    bool merge_attrs_here = false);

union tree *_db_walk_region_node_end(struct db_tree_state *tsp, const struct db_full_path *pathp,
                                     union tree *curtree, void *);

// What db_dup_db_tree_state(dst, src) gives, made by taking over what `src` holds: its shader
// always, its attribute set when a copy would hold the same pairs. `src` keeps only what was not
// taken and is to be freed right afterwards.
void take_state(struct db_tree_state *dst, struct db_tree_state *src) {
    RT_CK_DBTS(src);
    RT_CK_DBI(src->ts_dbip);
    *dst = *src;
    if (dst->ts_mater.ma_shader && dst->ts_mater.ma_shader[0] == '\0') {
        zu_free(dst->ts_mater.ma_shader, "db_free_combined_tree_state: ma_shader");
        dst->ts_mater.ma_shader = nullptr;
    }
    src->ts_mater.ma_shader = nullptr;
    // A copy drops pairs without a name and keeps the last of equal names: only a set without
    // either is taken over as it is.
    bool plain = src->ts_attrs.magic == ZU_AVS_MAGIC && !src->ts_attrs.readonly_max &&
                 !src->ts_attrs.readonly_min;
    const size_t n = plain ? src->ts_attrs.count : 0;
    for (size_t i = 0; plain && i < n; i++) {
        const char *name = src->ts_attrs.avp[i].name;
        if (!name || name[0] == '\0') plain = false;
        for (size_t j = 0; plain && j < i; j++)
            if (strcmp(src->ts_attrs.avp[j].name, name) == 0) plain = false;
    }
    if (plain && n > 0) {
        zu_avs_init_empty(&src->ts_attrs);
        return;
    }
    zu_avs_init_empty(&dst->ts_attrs);
    if (src->ts_attrs.magic == ZU_AVS_MAGIC && src->ts_attrs.count > 0) {
        zu_avs_init(&dst->ts_attrs, src->ts_attrs.count, "otsp->ts_attrs");
        for (size_t i = 0; i < src->ts_attrs.count; i++)
            zu_avs_add(&dst->ts_attrs, src->ts_attrs.avp[i].name, src->ts_attrs.avp[i].value);
    }
}

// zu_avs_merge(dest, src), leaving alone the pairs of `dest` that already hold what adding
// would put there: the last pair of a name whose value is the same text.
void merge_attrs(struct zu_attribute_value_set *dest, const struct zu_attribute_value_set *src) {
    ZU_CK_MAGIC(dest, ZU_AVS_MAGIC, "zu_attribute_value_set");
    ZU_CK_MAGIC(src, ZU_AVS_MAGIC, "zu_attribute_value_set");
    if (dest == src) {
        zu_avs_merge(dest, src);
        return;
    }
    // An empty set without storage gets room for exactly the pairs to come.
    if (dest->count == 0 && dest->max == 0 && !dest->avp && src->count > 0)
        zu_avs_init(dest, src->count, "attribute_value_pair.avp[] (add)");
    for (size_t i = src->count; i-- > 0;) {
        const char *name = src->avp[i].name;
        const char *value = src->avp[i].value;
        bool same = false;
        if (name && name[0] != '\0') {
            for (size_t j = dest->count; j-- > 0;) {
                const char *have = dest->avp[j].name;
                if (strcmp(have ? have : "", name) != 0) continue;
                const char *v = dest->avp[j].value;
                same = (v && value) ? strcmp(v, value) == 0 : v == value;
                break;
            }
        }
        if (!same) zu_avs_add(dest, name, value);
    }
}

// merge_attrs(dest, src) for a `src` that is released right afterwards: into an empty set
// without storage, the pairs of `src` are moved rather than copied (in the order, and with the
// room, a merge would give them) when a merge would keep every one of them, that is when they
// have distinct, non-empty names and are all owned by the set. `src` is left empty.
void merge_attrs_from_spent(struct zu_attribute_value_set *dest,
                            struct zu_attribute_value_set *src) {
    ZU_CK_MAGIC(dest, ZU_AVS_MAGIC, "zu_attribute_value_set");
    ZU_CK_MAGIC(src, ZU_AVS_MAGIC, "zu_attribute_value_set");
    const size_t n = src->count;
    bool movable = dest != src && dest->count == 0 && dest->max == 0 && !dest->avp && n > 0 &&
                   src->avp && !src->readonly_min && !src->readonly_max;
    for (size_t i = 0; movable && i < n; i++) {
        const char *name = src->avp[i].name;
        if (!name || name[0] == '\0') movable = false;
        for (size_t j = 0; movable && j < i; j++)
            if (strcmp(src->avp[j].name, name) == 0) movable = false;
    }
    if (!movable) {
        merge_attrs(dest, src);
        return;
    }
    // A merge adds the last pair first.
    for (size_t i = 0, j = n - 1; i < j; i++, j--) std::swap(src->avp[i], src->avp[j]);
    *dest = *src;
    dest->max = n;
    zu_avs_init_empty(src);
}

// The right operand of a node is reached only after the whole left one has been walked: its
// node, and for a member the directory slot its name is looked up in, are fetched now so that
// they are at hand by then.
void prefetch_member(const union tree *tp, const struct db_i *dbip) {
    if (!tp) return;
    __builtin_prefetch(tp);
    if (tp->tr_op != OP_DB_LEAF || !tp->tr_l.tl_name) return;
    const char *name = tp->tr_l.tl_name;
    rt_dir_index_prefetch(dbip, rt_dir_name_tag(name, strlen(name)));
}

void recurse_subtree(union tree *tp, const struct db_tree_state *msp, struct db_full_path *pathp,
                     struct combined_tree_state **slot, void *client_data,
                     struct db_name_counts *counts, walk_scratch *scratch, bool attrs_later) {
    if (!tp) return;
    RT_CK_TREE(tp);
    if (is_binary_op(tp->tr_op)) {
        // An operator node changes only the subtraction and intersection bits, so a plain view
        // of the state carries them; every member below makes its own copy.
        struct db_tree_state view = *msp;
        prefetch_member(tp->tr_b.tb_right, msp->ts_dbip);
        recurse_subtree(tp->tr_b.tb_left, &view, pathp, slot, client_data, counts, scratch,
                        attrs_later);
        if (tp->tr_op == OP_SUBTRACT) view.ts_sofar |= TS_SOFAR_MINUS;
        if (tp->tr_op == OP_INTERSECT) view.ts_sofar |= TS_SOFAR_INTER;
        recurse_subtree(tp->tr_b.tb_right, &view, pathp, slot, client_data, counts, scratch,
                        attrs_later);
        return;
    }
    // Stored combinations may hold complement nodes; the walk passes through to the operand.
    if (is_unary_op(tp->tr_op)) {
        recurse_subtree(tp->tr_b.tb_left, msp, pathp, slot, client_data, counts, scratch,
                        attrs_later);
        return;
    }
    // The member's own state; its storage comes from the walker's scratch for this depth.
    const size_t depth = pathp->fp_len;
    struct db_tree_state ts;
    scratch->dup_state(&ts, msp, depth);
    const bool counting = counts && db_use_instance_ids(ts.ts_dbip);
    if (tp->tr_op == OP_DB_LEAF) {
        int r;
        if (counting) {
            counts->bump(tp->tr_l.tl_name);
            r = _db_apply_member_counted(&ts, pathp, tp, counts);
        } else {
            r = db_apply_state_from_memb(&ts, pathp, tp);
        }
        if (r < 0) {
            leaf_to_nop(tp);
        } else {
            if (db_full_path_cyclic(pathp, nullptr, 0)) {
                zu_log("Detected cyclic reference of %s\nPath stack is:\n", tp->tr_l.tl_name);
                for (size_t i = pathp->fp_len; i-- > 0;) {
                    const struct directory *dp = pathp->fp_names[i];
                    zu_log("\tPath depth %d is %s\n", (int)i, dp ? dp->d_namep : "(null)");
                }
                zu_log("WARNING: skipping the cyclic reference lookup\n");
                leaf_to_nop(tp);
            } else {
                union tree *curtree =
                    recurse(&ts, pathp, slot, client_data, counts != nullptr, scratch, attrs_later);
                if (curtree) {
                    if (tp->tr_l.tl_mat) zu_free(tp->tr_l.tl_mat, "tl_mat");
                    if (tp->tr_l.tl_name) zu_free(tp->tr_l.tl_name, "tl_name");
                    take_root(tp, curtree);
                } else {
                    leaf_to_nop(tp);
                }
            }
            pathp->fp_len--;
        }
    } else {
        if (counts) {
            zu_log("_db_recurse_subtree2: bad op %d\n", tp->tr_op);
            zu_bomb("_db_recurse_subtree2\n");
        }
        zu_log("_db_recurse_subtree_old: bad op %d\n", tp->tr_op);
        zu_bomb("_db_recurse_subtree_old\n");
    }
    scratch->free_state(&ts, depth);
}

// `attrs_later`, in a walk's first pass, leaves out the attributes of the regions the pass stops
// at: the second pass merges them when it walks each region.
// `scratch` holds storage the member states below reuse (a call without one makes its own).
// With `consume_state` the caller gives up what `tsp` holds (it frees the state right
// afterwards), so the combination's copy of the state takes it over instead of copying it.
// `merge_attrs_here`: the combination's attributes go into the state even where it is no
// region of its own (a region node whose attributes the first pass left out).
union tree *recurse(struct db_tree_state *tsp, struct db_full_path *pathp,
                    struct combined_tree_state **slot, void *client_data, bool counted,
                    walk_scratch *scratch, bool attrs_later, bool consume_state,
                    bool merge_attrs_here) {
    RT_CK_DBTS(tsp);
    RT_CK_DBI(tsp->ts_dbip);
    RT_CK_FULL_PATH(pathp);
    struct db_i *dbip = tsp->ts_dbip;
    if (pathp->fp_len == 0) return nullptr;
    struct directory *dp = DB_FULL_PATH_CUR_DIR(pathp);
    if (!dp || dp->d_addr == RT_DIR_PHONY_ADDR) return nullptr;
    RT_CK_DIR(dp);
    walk_scratch own_scratch;
    if (!scratch) scratch = &own_scratch;

    if (trace()) {
        std::string p = path_text(pathp);
        zu_log("db_recurse() pathp='%s', tsp=%p, *statepp=%p, tsp->ts_sofar=%d\n", p.c_str(),
               (void *)tsp, (void *)*slot, tsp->ts_sofar);
        if (zn_mat_ck("db_recurse() tsp->ts_mat at start", tsp->ts_mat) < 0)
            zu_log("db_recurse(%s):  matrix does not preserve axis perpendicularity.\n",
                   dp->d_namep);
    }

    union tree *curtree = nullptr;
    if (dp->d_flags & RT_DIR_COMB) {
        struct rt_db_internal in;
        if (rt_db_get_internal(&in, dp, dbip, nullptr) < 0 || in.idb_type != ID_COMBINATION ||
            !in.idb_ptr) {
            zu_log("db_recurse() rt_db_get_internal(%s) FAIL\n", dp->d_namep);
            rt_db_free_internal(&in);
            return nullptr;
        }
        auto *comb = static_cast<struct rt_comb_internal *>(in.idb_ptr);
        RT_CK_COMB(comb);
        struct db_tree_state nts;
        if (consume_state)
            take_state(&nts, tsp);
        else
            db_dup_db_tree_state(&nts, tsp);
        db5_sync_attr_to_comb(comb, &in.idb_attrs, dp);
        const int is_region = db_apply_state_from_comb(&nts, pathp, comb);
        const bool has_attrs = in.idb_attrs.magic == ZU_AVS_MAGIC && in.idb_attrs.count > 0;
        // The combination is released once its tree is taken, or at once where the walk stops:
        // its attributes may move into the state instead of being copied.
        if (is_region <= 0 && merge_attrs_here && has_attrs)
            merge_attrs_from_spent(&nts.ts_attrs, &in.idb_attrs);
        bool enter = true;
        if (is_region > 0) {
            if (has_attrs && !(attrs_later && nts.ts_stop_at_region))
                merge_attrs_from_spent(&nts.ts_attrs, &in.idb_attrs);
            if (nts.ts_region_start_func &&
                nts.ts_region_start_func(&nts, pathp, comb, client_data) < 0) {
                if (trace()) zu_log("db_recurse() ts_region_start_func deletes %s\n", dp->d_namep);
                db_free_db_tree_state(&nts);
                rt_db_free_internal(&in);
                return nullptr;
            }
            if (nts.ts_stop_at_region) {
                enter = false;
            } else if (*slot) {
                zu_log("db_recurse() ERROR at start of a region, *region_start_statepp = %p\n",
                       (void *)*slot);
                db_free_db_tree_state(&nts);
                rt_db_free_internal(&in);
                return nullptr;
            } else {
                *slot = scratch->new_slot(&nts, pathp);
                if (trace()) {
                    zu_log("setting *region_start_statepp to %p\n", (void *)*slot);
                    db_pr_combined_tree_state(*slot);
                }
            }
        }
        if (enter) {
            curtree = comb->tree;
            comb->tree = nullptr;
            rt_db_free_internal(&in);
            if (curtree) {
                db_name_counts counts;
                recurse_subtree(curtree, &nts, pathp, slot, client_data,
                                counted ? &counts : nullptr, scratch, attrs_later);
            } else {
                curtree = new_tree_node(OP_NOP);
            }
        } else {
            rt_db_free_internal(&in);
        }
        if (is_region > 0 && nts.ts_region_end_func) {
            curtree = nts.ts_region_end_func(&nts, pathp, curtree, client_data);
            if (!curtree) {
                db_free_db_tree_state(&nts);
                return nullptr;
            }
        }
        db_free_db_tree_state(&nts);
    } else if (dp->d_flags & RT_DIR_SOLID) {
        if (zn_mat_ck(dp->d_namep, tsp->ts_mat) < 0) {
            zu_log("db_recurse(%s):  matrix does not preserve axis perpendicularity.\n",
                   dp->d_namep);
            zn_mat_print("bad matrix", tsp->ts_mat);
            return nullptr;
        }
        if (trace()) zu_log("db_recurse() rt_db_get_internal(%s) solid\n", dp->d_namep);
        struct rt_db_internal in;
        if (rt_db_get_internal(&in, dp, dbip, tsp->ts_mat) < 0) {
            zu_log("db_recurse() rt_db_get_internal(%s) FAIL\n", dp->d_namep);
            rt_db_free_internal(&in);
            return nullptr;
        }
        if (!(tsp->ts_sofar & TS_SOFAR_REGION) && !tsp->ts_stop_at_region) {
            if (*slot) {
                zu_log(
                    "db_recurse(%s) ERROR at start of a region (bare solid), "
                    "*region_start_statepp = %p\n",
                    dp->d_namep, (void *)*slot);
                rt_db_free_internal(&in);
                return nullptr;
            }
            if (rt_debug & kDebugBareSolid)
                zu_log(
                    "NOTICE: db_recurse(): solid '%s' not contained in a region, creating a "
                    "region for it of the same name.\n",
                    dp->d_namep);
            *slot = scratch->new_slot(tsp, pathp);
            (*slot)->cts_state.ts_sofar |= TS_SOFAR_REGION;
            if (trace())
                zu_log("db_recurse(%s): setting *region_start_statepp to %p (bare solid)\n",
                       dp->d_namep, (void *)*slot);
        }
        if (tsp->ts_leaf_func) {
            curtree = tsp->ts_leaf_func(tsp, pathp, &in, client_data);
            if (curtree) RT_CK_TREE(curtree);
        }
        rt_db_free_internal(&in);
    } else {
        zu_log("%s is not a drawable database object\n", dp->d_namep);
        return nullptr;
    }

    if (trace()) {
        std::string p = path_text(pathp);
        zu_log("db_recurse() return curtree=%p, pathp='%s', *statepp=%p\n", (void *)curtree,
               p.c_str(), (void *)*slot);
    }
    return curtree;
}

// Puts the union-separated subtrees of `tp` into `out` from left to right, each normalised as
// db_non_union_push normalises it when `normalise` is set, and releases the union and empty
// nodes on the way: the same subtrees, in the same order, as normalising the whole tree and
// moving them into an array, without the copies.
void split_at_unions(union tree *root, std::vector<union tree *> *out, bool normalise) {
    std::vector<union tree *> todo{root};
    while (!todo.empty()) {
        union tree *tp = todo.back();
        todo.pop_back();
        RT_CK_TREE(tp);
        if (tp->tr_op == OP_UNION) {
            todo.push_back(tp->tr_b.tb_right);
            todo.push_back(tp->tr_b.tb_left);
            memset(tp, 0, sizeof(*tp));
            zu_free(tp, "union tree");
        } else if (tp->tr_op == OP_NOP) {
            db_free_tree(tp);
        } else if (normalise && tp->tr_op != OP_REGION && tp->tr_op != OP_DB_LEAF) {
            // Normalising may make the subtree a union of several, already normalised.
            db_non_union_push(tp);
            split_at_unions(tp, out, false);
        } else {
            out->push_back(tp);
        }
    }
}

// The first pass's stand-in for both callbacks: a region node holding the state and path.
union tree *region_node(struct db_tree_state *tsp, const struct db_full_path *pathp) {
    union tree *tp = new_tree_node(OP_REGION);
    tp->tr_c.tc_ctsp = db_new_combined_tree_state(tsp, pathp);
    return tp;
}

union tree *_db_walk_region_node_end(struct db_tree_state *tsp, const struct db_full_path *pathp,
                                     union tree *curtree, void *) {
    // The first pass never enters a region, so nothing stands here; release it if it does.
    if (curtree) db_free_tree(curtree);
    // Only the walk calls this, with a state of its own that it frees right afterwards: the
    // node takes that state over instead of copying it. What a copy would drop goes here too:
    // an empty shader becomes none.
    RT_CK_DBTS(tsp);
    RT_CK_DBI(tsp->ts_dbip);
    RT_CK_FULL_PATH(pathp);
    union tree *tp = new_tree_node(OP_REGION);
    auto *cts = (struct combined_tree_state *)zu_calloc(1, sizeof(struct combined_tree_state),
                                                        "struct combined_tree_state");
    cts->magic = RT_CTS_MAGIC;
    cts->cts_state = *tsp;
    if (cts->cts_state.ts_mater.ma_shader && cts->cts_state.ts_mater.ma_shader[0] == '\0') {
        zu_free(cts->cts_state.ts_mater.ma_shader, "db_free_combined_tree_state: ma_shader");
        cts->cts_state.ts_mater.ma_shader = nullptr;
    }
    tsp->ts_mater.ma_shader = nullptr;
    zu_avs_init_empty(&tsp->ts_attrs);
    // The path gets room for the region's own depth below it rather than the first pass's
    // full arrays: one node per region, each made at once and cleared.
    db_full_path_init(&cts->cts_path);
    db_extend_full_path(&cts->cts_path, pathp->fp_len + kRegionPathRoom);
    db_append_full_path(&cts->cts_path, pathp);
    tp->tr_c.tc_ctsp = cts;
    return tp;
}

union tree *_db_walk_region_node_leaf(struct db_tree_state *tsp, const struct db_full_path *pathp,
                                      struct rt_db_internal *, void *) {
    return region_node(tsp, pathp);
}

void walk_subtree(union tree *tp, struct combined_tree_state **slot, db_leaf_func_t leaf_func,
                  void *client_data, bool counted, walk_scratch *scratch, bool attrs_later) {
    if (!tp) return;
    RT_CK_TREE(tp);
    if (is_binary_op(tp->tr_op)) {
        walk_subtree(tp->tr_b.tb_left, slot, leaf_func, client_data, counted, scratch, attrs_later);
        walk_subtree(tp->tr_b.tb_right, slot, leaf_func, client_data, counted, scratch,
                     attrs_later);
        return;
    }
    if (is_unary_op(tp->tr_op)) {
        walk_subtree(tp->tr_b.tb_left, slot, leaf_func, client_data, counted, scratch, attrs_later);
        return;
    }
    switch (tp->tr_op) {
        case OP_NOP:
            return;
        case OP_REGION: {
            struct combined_tree_state *cts = tp->tr_c.tc_ctsp;
            RT_CK_CTS(cts);
            if (cts->cts_path.fp_len == 0) {
                zu_log("_db_walk_subtree() REGION with null path?\n");
                db_free_combined_tree_state(cts);
                tp->tr_c.tc_ctsp = nullptr;
                tp->tr_op = OP_NOP;
                return;
            }
            struct db_tree_state *ts = &cts->cts_state;
            ts->ts_stop_at_region = 0;
            ts->ts_region_start_func = nullptr;
            ts->ts_region_end_func = nullptr;
            ts->ts_leaf_func = leaf_func;
            if (*slot)
                ts->ts_sofar |= TS_SOFAR_REGION;
            else
                ts->ts_sofar &= ~TS_SOFAR_REGION;
            // The combined state is freed right after this walk: the walk may take over what
            // its state holds.
            union tree *curtree = recurse(ts, &cts->cts_path, slot, client_data, counted, scratch,
                                          false, true, attrs_later);
            if (!curtree) {
                std::string p = path_text(&cts->cts_path);
                zu_log("_db_walk_subtree() FAIL on '%s'\n", p.c_str());
                db_free_combined_tree_state(cts);
                tp->tr_b.tb_left = nullptr;
                tp->tr_b.tb_right = nullptr;
                tp->tr_op = OP_NOP;
                return;
            }
            take_root(tp, curtree);
            db_free_combined_tree_state(cts);
            return;
        }
        case OP_DB_LEAF:
            rt_pr_tree(tp, 1);
            zu_bomb("_db_walk_subtree() unexpected DB_LEAF\n");
        default:
            zu_log("_db_walk_subtree: bad op %d\n", tp->tr_op);
            zu_bomb("_db_walk_subtree() bad op\n");
    }
}

// What the workers of a walk share: the work record and how the first pass left the regions. The
// record's next index is written at every region; the job sits on cache lines of its own, so
// that nothing the workers only read shares a line with it.
struct alignas(64) walk_job {
    struct db_walk_parallel_state wps;
    // Set when no region-start callback looks at the first pass's states: the region nodes then
    // hold the states above their regions, and the second pass merges each region's attributes
    // when it walks the node, so that they are made once, where they are used.
    bool attrs_later;
    const struct db_i *dbip;  // read ahead by every worker
    size_t ncpu;  // workers of the second pass (0: as many as there are processors)
};

void _db_walk_dispatcher(int worker, void *arg) {
    auto *job = static_cast<walk_job *>(arg);
    auto *wps = &job->wps;
    ZU_CK_MAGIC(wps, DB_WALK_PARALLEL_STATE_MAGIC, "db_walk_parallel_state");
    // Instance numbers are counted in this pass only when a ray-tracing instance is fed and its
    // database has the instance-specifier switch on; without one the regions are walked without
    // counting.
    bool counted = false;
    if (wps->rti) {
        if (worker != 0) ZU_CK_MAGIC(wps->rti, RTI_MAGIC, "struct rt_i");
        counted = db_use_instance_ids(wps->rti->rti_db) != 0;
    }
    // Each worker frees the region-start states it makes and reuses their storage: with several
    // workers every allocation saved is one less wait on the allocator's lock, and on one it is
    // still an allocation and a copy of every string less per region.
    walk_scratch scratch(true);
    // Likewise the blocks freed here (the first pass's records, what the callbacks give back)
    // are released in batches, one wait on the allocator's lock for each batch.
    const bool batched = job->ncpu != 1;
    if (batched) zu_free_batch_begin();
    std::vector<std::pair<int, union tree *>> results;
    const struct db_i *dbip = job->dbip;
    // What the record holds besides the next index does not change during the pass: read once
    // here rather than from the line the other workers write at every region.
    union tree **const reg_trees = wps->reg_trees;
    const int reg_count = wps->reg_count;
    const db_region_end_func_t reg_end_func = wps->reg_end_func;
    const db_leaf_func_t leaf_func = wps->leaf_func;
    void *const client_data = wps->client_data;
    const bool attrs_later = job->attrs_later;
    db_read_ahead_begin(dbip);
    for (;;) {
        zu_semaphore_acquire(RT_SEM_WORKER);
        int mine = wps->reg_current++;
        zu_semaphore_release(RT_SEM_WORKER);
        if (mine >= reg_count) break;
        if (trace()) zu_log("\n\n***** _db_walk_dispatcher() on item %d\n\n", mine);
        union tree *curtree = reg_trees[mine];
        if (!curtree) continue;
        RT_CK_TREE(curtree);
        struct combined_tree_state *region_start_statep = nullptr;
        walk_subtree(curtree, &region_start_statep, leaf_func, client_data, counted, &scratch,
                     attrs_later);
        if (!region_start_statep) {
            zu_log("ERROR: _db_walk_dispatcher() region %d started with no state\n", mine);
            if (trace()) rt_pr_tree(curtree, 0);
            continue;
        }
        RT_CK_CTS(region_start_statep);
        if (trace()) db_pr_combined_tree_state(region_start_statep);
        if (reg_end_func) {
            union tree *result =
                reg_end_func(&region_start_statep->cts_state, &region_start_statep->cts_path,
                             curtree, client_data);
            // With several workers the entries are written when this worker is done: neighbouring
            // entries belong to other workers' regions, and writing each at once would take the
            // memory they share back and forth between the workers at every region.
            if (batched)
                results.push_back({mine, result});
            else
                reg_trees[mine] = result;
        }
        scratch.free_slot(region_start_statep);
    }
    for (const auto &r : results) reg_trees[r.first] = r.second;
    db_read_ahead_end(dbip);
    if (batched) zu_free_batch_end();
}

}  // namespace

extern "C" {

union tree *db_recurse(struct db_tree_state *tsp, struct db_full_path *pathp,
                       struct combined_tree_state **region_start_statepp, void *client_data) {
    return recurse(tsp, pathp, region_start_statepp, client_data, false, nullptr);
}

int db_walk_tree(struct db_i *dbip, int argc, const char **argv, int ncpu,
                 const struct db_tree_state *init_state, db_region_start_func_t reg_start_func,
                 db_region_end_func_t reg_end_func, db_leaf_func_t leaf_func, void *client_data) {
    RT_CK_DBI(dbip);
    RT_CK_DBTS(init_state);
    if (argc < 1 || !argv) return -1;
    const bool counted = db_use_instance_ids(dbip) != 0;

    // First pass: find the regions, in the calling thread.
    db_read_ahead_begin(dbip);
    // (With a trace on, the printed region nodes show their regions' attributes as before.)
    const bool attrs_later = reg_start_func == nullptr && !rt_debug;
    walk_scratch scratch;
    union tree *whole_tree = nullptr;
    int not_found = 0;
    for (int i = 0; i < argc; i++) {
        if (!argv[i] || argv[i][0] == '\0') continue;
        struct db_tree_state base = *init_state;
        base.ts_dbip = dbip;
        struct db_tree_state ts;
        db_dup_db_tree_state(&ts, &base);
        struct db_full_path path;
        db_full_path_init(&path);
        if (db_follow_path_for_state(&ts, &path, argv[i], 1) < 0) {
            zu_log("db_walk_tree: warning - %s not found.\n", argv[i]);
            not_found++;
            db_free_full_path(&path);
            db_free_db_tree_state(&ts);
            continue;
        }
        ts.ts_stop_at_region = 1;
        ts.ts_region_start_func = reg_start_func;
        ts.ts_region_end_func = _db_walk_region_node_end;
        ts.ts_leaf_func = _db_walk_region_node_leaf;

        struct combined_tree_state *region_start_statep = nullptr;
        union tree *curtree =
            recurse(&ts, &path, &region_start_statep, client_data, counted, &scratch, attrs_later);
        if (region_start_statep) db_free_combined_tree_state(region_start_statep);
        db_free_full_path(&path);
        db_free_db_tree_state(&ts);
        if (!curtree) continue;
        if (trace()) {
            zu_log("tree after db_recurse():\n");
            rt_pr_tree(curtree, 0);
        }
        if (!whole_tree) {
            whole_tree = curtree;
        } else {
            union tree *u = new_tree_node(OP_UNION);
            u->tr_b.tb_left = whole_tree;
            u->tr_b.tb_right = curtree;
            whole_tree = u;
        }
    }
    db_read_ahead_end(dbip);
    if (!whole_tree) return -1;

    // Unions above everything else, so that the regions come apart.
    int new_reg_count = 0;
    union tree **reg_trees = nullptr;
    if (trace()) {
        db_non_union_push(whole_tree);
        zu_log("tree after db_non_union_push():\n");
        rt_pr_tree(whole_tree, 0);
        zu_log("Same tree in another form:\n");
        char *s = rt_pr_tree_str(whole_tree);
        zu_log("%s\n", s ? s : "");
        if (s) zu_free(s, "rt_pr_tree_str");
        new_reg_count = db_count_subtree_regions(whole_tree);
        reg_trees = (union tree **)zu_calloc((size_t)new_reg_count + 1, sizeof(union tree *),
                                             "*reg_trees[]");
        new_reg_count = db_tally_subtree_regions(whole_tree, reg_trees, 0, new_reg_count + 1);
        db_free_tree(whole_tree);
    } else {
        // Without a trace nobody sees the whole tree: the union skeleton is taken apart as the
        // subtrees below it are normalised, and they go into the array as they are.
        std::vector<union tree *> split;
        split_at_unions(whole_tree, &split, true);
        new_reg_count = (int)split.size();
        reg_trees =
            (union tree **)zu_calloc(split.size() + 1, sizeof(union tree *), "*reg_trees[]");
        std::copy(split.begin(), split.end(), reg_trees);
    }
    if (trace()) {
        zu_log("%d waiting regions:\n", new_reg_count);
        for (int i = 0; i < new_reg_count; i++) {
            union tree *tp = reg_trees[i];
            if (!tp) {
                zu_log("%d: NULL\n", i);
            } else if (tp->tr_op != OP_REGION) {
                zu_log("%d: op=%d\n", i, tp->tr_op);
                rt_pr_tree(tp, 2);
            } else {
                std::string p = path_text(&tp->tr_c.tc_ctsp->cts_path);
                zu_log("%d '%s'\n", i, p.c_str());
            }
        }
        zu_log("end of waiting regions\n");
    }

    // Second pass: the regions on parallel workers.
    walk_job job;
    job.attrs_later = attrs_later;
    job.dbip = dbip;
    job.ncpu = ncpu >= 0 ? (size_t)ncpu : 1;
    struct db_walk_parallel_state &wps = job.wps;
    wps.magic = DB_WALK_PARALLEL_STATE_MAGIC;
    wps.reg_trees = reg_trees;
    wps.reg_count = new_reg_count;
    wps.reg_current = 0;
    wps.reg_end_func = reg_end_func;
    wps.leaf_func = leaf_func;
    wps.rti = init_state->ts_rti;
    wps.client_data = client_data;
    zu_parallel(_db_walk_dispatcher, ncpu >= 0 ? (size_t)ncpu : 1, &job);

    for (int i = 0; i < new_reg_count; i++)
        if (reg_trees[i]) db_free_tree(reg_trees[i]);
    zu_free(reg_trees, "*reg_trees[]");

    if (not_found > 0) {
        zu_log("db_walk_tree: %d %s not found.\n", not_found, not_found > 1 ? "items" : "item");
        return -2;
    }
    return 0;
}

}  // extern "C"
