// Running a search: start objects, the two walks with their -below masks and -above hash sets,
// results and the search context.

#include <limits.h>
#include <string.h>

#include <string>
#include <unordered_map>
#include <vector>

#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/fullpath.h>
#include <tracer/internal.h>
#include <tracer/ls.h>
#include <tracer/search.h>
#include <tracer/tree.h>
#include <zu/bomb.h>
#include <zu/hash.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/str.h>

#include "search_private.h"

namespace {

struct leaf_member {
    const char *name;
    int op;
};

void collect_tree_leaves(const union tree *tp, std::vector<leaf_member> &out) {
    int op = OP_UNION;
    while (tp) {
        ZU_CK_MAGIC(tp, RT_TREE_MAGIC, "union tree");
        switch (tp->tr_op) {
            case OP_UNION:
            case OP_INTERSECT:
            case OP_SUBTRACT:
            case OP_XOR:
                collect_tree_leaves(tp->tr_b.tb_left, out);
                if (tp->tr_op != OP_XOR) op = tp->tr_op;
                tp = tp->tr_b.tb_right;
                break;
            case OP_NOT:
            case OP_UNARY_G:
            case OP_UNARY_X:
                op = OP_UNION;
                tp = tp->tr_b.tb_left;
                break;
            case OP_DB_LEAF:
                out.push_back({tp->tr_l.tl_name, op});
                return;
            default:
                zu_log("collect_tree_leaves: unrecognized operator %d\n", tp->tr_op);
                zu_bomb("collect_tree_leaves: unrecognized operator\n");
        }
    }
}

// Whether a list (and the operands inside it) holds a node of kind.
bool plan_has(const db_plan_t *list, int kind) {
    for (const db_plan_t *p = list; p; p = p->next) {
        if (p->kind == kind) return true;
        if (p->kind == PLAN_ABOVE || p->kind == PLAN_BELOW || p->kind == PLAN_NOT ||
            p->kind == PLAN_EXPR || p->kind == PLAN_OR) {
            if (plan_has(p->p_data[0], kind)) return true;
            if (p->kind == PLAN_OR && plan_has(p->p_data[1], kind)) return true;
        }
    }
    return false;
}

bool cacheable(const db_plan_t *n) {
    return n->has_operand && n->depth_min == 0 && n->depth_max == INT_MAX &&
           !plan_has(n->p_data[0], PLAN_EXEC) && !plan_has(n->p_data[0], PLAN_PRINT);
}

void discover_below(db_plan_t *list, std::vector<db_plan_t *> &found) {
    for (db_plan_t *p = list; p; p = p->next) {
        switch (p->kind) {
            case PLAN_BELOW:
                if (cacheable(p) && found.size() < 64) {
                    p->cache_bit = (int)found.size();
                    found.push_back(p);
                    discover_below(p->p_data[0], found);
                }
                break;
            case PLAN_ABOVE:
            case PLAN_NOT:
            case PLAN_EXPR:
                discover_below(p->p_data[0], found);
                break;
            case PLAN_OR:
                discover_below(p->p_data[0], found);
                discover_below(p->p_data[1], found);
                break;
            default:
                break;
        }
    }
}

void discover_above(db_plan_t *list, std::vector<db_plan_t *> &found) {
    for (db_plan_t *p = list; p; p = p->next) {
        switch (p->kind) {
            case PLAN_ABOVE:
                if (cacheable(p)) found.push_back(p);
                break;
            case PLAN_NOT:
            case PLAN_EXPR:
                discover_above(p->p_data[0], found);
                break;
            case PLAN_OR:
                discover_above(p->p_data[0], found);
                discover_above(p->p_data[1], found);
                break;
            default:
                break;
        }
    }
}

bool has_output(const db_plan_t *p) {
    if (p->kind == PLAN_EXEC || p->kind == PLAN_PRINT) return true;
    if (p->kind == PLAN_ABOVE || p->kind == PLAN_BELOW || p->kind == PLAN_NOT ||
        p->kind == PLAN_EXPR || p->kind == PLAN_OR) {
        if (plan_has(p->p_data[0], PLAN_EXEC) || plan_has(p->p_data[0], PLAN_PRINT)) return true;
        if (p->kind == PLAN_OR &&
            (plan_has(p->p_data[1], PLAN_EXEC) || plan_has(p->p_data[1], PLAN_PRINT)))
            return true;
    }
    return false;
}

const int kNoLimit = -1;

int list_limit(const db_plan_t *list);

int node_limit(const db_plan_t *p) {
    switch (p->kind) {
        case PLAN_MAXDEPTH: return p->i_data;
        case PLAN_EXPR: return list_limit(p->p_data[0]);
        case PLAN_OR: {
            int l = list_limit(p->p_data[0]);
            int r = list_limit(p->p_data[1]);
            if (l == kNoLimit || r == kNoLimit) return kNoLimit;
            return l > r ? l : r;
        }
        default: return kNoLimit;
    }
}

// The smallest limit among the nodes of a list, or none.
int list_limit(const db_plan_t *list) {
    int best = kNoLimit;
    for (const db_plan_t *p = list; p; p = p->next) {
        int l = node_limit(p);
        if (l != kNoLimit && (best == kNoLimit || l < best)) best = l;
    }
    return best;
}

// The depth beyond which no path can match: the top-level terms before the first output.
int depth_limit(const db_plan_t *plan) {
    int best = kNoLimit;
    for (const db_plan_t *p = plan; p; p = p->next) {
        if (has_output(p)) break;
        int l = node_limit(p);
        if (l != kNoLimit && (best == kNoLimit || l < best)) best = l;
    }
    return best;
}

search_hash step_hash(const search_hash &h, const db_full_path *fp, size_t i) {
    struct {
        uint64_t lo, hi;
        uint64_t dp;
        int64_t op;
        int64_t inst;
    } rec;
    memset(&rec, 0, sizeof(rec));
    rec.lo = h.lo;
    rec.hi = h.hi;
    rec.dp = (uint64_t)(uintptr_t)fp->fp_names[i];
    rec.op = fp->fp_bool ? fp->fp_bool[i] : 0;
    rec.inst = fp->fp_cinst ? fp->fp_cinst[i] : 0;
    zu_data_hash128_digest d = zu_data_hash128(&rec, sizeof(rec));
    return {d.low, d.high};
}

// Hash of a path and of its parent.
void path_hashes(const db_full_path *fp, search_hash *self, search_hash *parent) {
    search_hash h = {0, 0};
    search_hash prev = {0, 0};
    for (size_t i = 0; i < fp->fp_len; i++) {
        prev = h;
        h = step_hash(h, fp, i);
    }
    *self = h;
    *parent = prev;
}

struct walk_entry {
    db_full_path *path;
    uint64_t mask;
    int depth;
    int cyclic;
};

bool name_on_path(const db_full_path *fp, const char *name) {
    for (size_t i = 0; i < fp->fp_len; i++)
        if (fp->fp_names[i] && zu_strcmp(fp->fp_names[i]->d_namep, name) == 0) return true;
    return false;
}

void warn_cyclic(const db_full_path *fp) {
    char *s = db_path_to_string(fp);
    zu_log("WARNING: not traversing cyclic path %s\n", s ? s : "");
    if (s) zu_free(s, "path string");
}

struct search_run {
    db_plan_t *plan;
    struct db_i *dbip;
    struct zu_ptbl *results;
    int flags;
    search_unique_set *unique;
    std::vector<db_plan_t *> below_nodes;
    std::vector<db_plan_t *> above_nodes;
    int limit;
    int count = 0;
};

int eval_path(search_run &r, db_full_path *fp, struct zu_ptbl *table, search_above_cache *above,
              const search_hash &h, uint64_t mask, int valid) {
    db_search_state st = {};
    st.path = fp;
    st.path_table = table;
    st.unique = r.unique;
    st.above = above;
    st.hash[0] = h.lo;
    st.hash[1] = h.hi;
    st.below_mask = mask;
    st.mask_valid = valid;
    st.flags = r.flags;
    return search_eval_top(r.plan, &st, r.dbip, r.results);
}

// Bits of the cached -below nodes whose operand holds on fp, added to mask.
uint64_t children_mask(search_run &r, db_full_path *fp, struct zu_ptbl *table, uint64_t mask) {
    for (db_plan_t *n : r.below_nodes) {
        uint64_t bit = 1ull << n->cache_bit;
        if (mask & bit) continue;
        db_search_state st = {};
        st.path = fp;
        st.path_table = table;
        st.below_mask = mask;
        st.mask_valid = 1;
        st.flags = r.flags;
        st.match = 1;
        if (search_eval_list(n->p_data[0], &st, r.dbip, nullptr)) mask |= bit;
    }
    return mask;
}

void walk_a(search_run &r, std::vector<struct directory *> &starts) {
    int valid = r.below_nodes.empty() ? 0 : 1;
    std::vector<walk_entry> stack;
    for (size_t k = starts.size(); k-- > 0;)
        stack.push_back({search_new_top_path(starts[k]), 0, 0, 0});
    const bool inst_ids = r.dbip->i->dbi_use_comb_instance_ids != 0;
    while (!stack.empty()) {
        walk_entry e = stack.back();
        stack.pop_back();
        struct directory *dp = DB_FULL_PATH_CUR_DIR(e.path);
        std::vector<leaf_member> members;
        uint64_t child_mask = e.mask;
        bool expand = !e.cyclic && (r.limit == kNoLimit || e.depth < r.limit) && dp &&
                      (dp->d_flags & RT_DIR_COMB);
        if (expand) {
            struct rt_db_internal intern;
            RT_DB_INTERNAL_INIT(&intern);
            if (rt_db_get_internal(&intern, dp, r.dbip, nullptr) >= 0 &&
                intern.idb_minor_type == ID_COMBINATION && intern.idb_ptr &&
                static_cast<rt_comb_internal *>(intern.idb_ptr)->tree) {
                child_mask = children_mask(r, e.path, nullptr, e.mask);
                collect_tree_leaves(static_cast<rt_comb_internal *>(intern.idb_ptr)->tree,
                                    members);
                // Names live in the tree: copy them before it goes.
                for (auto &m : members) m.name = zu_strdupm(m.name ? m.name : "", "leaf name");
            }
            rt_db_free_internal(&intern);
        }
        search_hash zero = {0, 0};
        if (eval_path(r, e.path, nullptr, nullptr, zero, e.mask, valid)) r.count++;

        std::vector<int> inst(members.size(), 0);
        if (inst_ids) {
            for (size_t i = 0; i < members.size(); i++)
                for (size_t j = 0; j < i; j++)
                    if (strcmp(members[i].name, members[j].name) == 0) inst[i]++;
        }
        for (size_t k = members.size(); k-- > 0;) {
            struct directory *cdp = db_lookup(r.dbip, members[k].name, 0);
            if (cdp && search_usable(cdp, r.flags)) {
                db_full_path *cp =
                    static_cast<db_full_path *>(zu_malloc(sizeof(db_full_path), "search path"));
                db_full_path_init(cp);
                db_dup_full_path(cp, e.path);
                db_add_node_to_full_path(cp, cdp);
                cp->fp_bool[cp->fp_len - 1] = members[k].op;
                cp->fp_cinst[cp->fp_len - 1] = inst_ids ? inst[k] : 0;
                int cyclic = 0;
                cp->fp_len--;
                if (name_on_path(cp, cdp->d_namep)) cyclic = 1;
                cp->fp_len++;
                if (cyclic) warn_cyclic(cp);
                stack.push_back({cp, child_mask, e.depth + 1, cyclic});
            }
        }
        for (auto &m : members) zu_free(const_cast<char *>(m.name), "leaf name");
        search_free_path(e.path);
    }
}

void walk_b(search_run &r, std::vector<struct directory *> &starts) {
    struct zu_ptbl *table =
        static_cast<struct zu_ptbl *>(zu_calloc(1, sizeof(struct zu_ptbl), "search container"));
    zu_ptbl_init(table, 64, "search container");
    for (struct directory *dp : starts) {
        db_full_path *top = search_new_top_path(dp);
        zu_ptbl_ins(table, top);
        search_functree(top, r.dbip, table, r.flags);
    }
    const size_t n = (size_t)table->count;
    auto path_at = [&](size_t i) { return static_cast<db_full_path *>(ZU_PTBL_GET(table, i)); };

    // -below masks, from each path's ancestors on the way down.
    std::vector<uint64_t> masks(n, 0);
    std::vector<int> valids(n, 0);
    if (!r.below_nodes.empty()) {
        std::vector<size_t> stack;
        for (size_t i = 0; i < n; i++) {
            db_full_path *p = path_at(i);
            size_t L = p->fp_len;
            if (stack.size() > L - 1) stack.resize(L - 1);
            if (L == 1) {
                masks[i] = 0;
                valids[i] = 1;
            } else if (stack.size() == L - 1 && !stack.empty() &&
                       db_full_path_match_top(path_at(stack.back()), p) && valids[stack.back()]) {
                size_t par = stack.back();
                masks[i] = children_mask(r, path_at(par), table, masks[par]);
                valids[i] = 1;
            } else {
                masks[i] = 0;
                valids[i] = 0;
            }
            stack.push_back(i);
        }
    }

    // -above sets, from the deepest paths back to the tops.
    const bool use_above = !r.above_nodes.empty();
    search_above_cache above;
    std::vector<search_hash> hashes(use_above ? n : 0);
    if (use_above) {
        std::vector<search_hash> parents(n);
        for (size_t i = 0; i < n; i++) path_hashes(path_at(i), &hashes[i], &parents[i]);
        for (db_plan_t *nd : r.above_nodes) above[nd];
        for (size_t i = n; i-- > 0;) {
            db_full_path *p = path_at(i);
            if (p->fp_len < 2) continue;
            for (db_plan_t *nd : r.above_nodes) {
                search_hash_set &set = above[nd];
                if (set.count(hashes[i])) {
                    set.insert(parents[i]);
                    continue;
                }
                db_search_state st = {};
                st.path = p;
                st.path_table = table;
                st.hash[0] = hashes[i].lo;
                st.hash[1] = hashes[i].hi;
                st.below_mask = masks[i];
                st.mask_valid = valids[i];
                st.flags = r.flags;
                st.match = 1;
                if (search_eval_list(nd->p_data[0], &st, r.dbip, nullptr)) set.insert(parents[i]);
            }
        }
    }

    for (size_t i = 0; i < n; i++) {
        search_hash h = use_above ? hashes[i] : search_hash{0, 0};
        if (eval_path(r, path_at(i), table, use_above ? &above : nullptr, h, masks[i], valids[i]))
            r.count++;
    }

    for (size_t i = 0; i < n; i++) search_free_path(path_at(i));
    zu_ptbl_free(table);
    zu_free(table, "free search container");
}

}  // namespace

bool search_usable(const struct directory *dp, int flags) {
    if (!dp) return false;
    if ((dp->d_flags & RT_DIR_HIDDEN) && !(flags & DB_SEARCH_INCLUDE_HIDDEN)) return false;
    return true;
}

void search_results_setup(struct zu_ptbl *results) {
    if (!results || results->l.magic == ZU_PTBL_MAGIC) return;
    results->l.magic = ZU_PTBL_MAGIC;
    results->l.forw = &results->l;
    results->l.back = &results->l;
    results->count = 0;
    results->capacity = 0;
    results->buffer = nullptr;
}

struct db_full_path *search_new_top_path(struct directory *dp) {
    db_full_path *fp = static_cast<db_full_path *>(zu_malloc(sizeof(db_full_path), "search path"));
    db_full_path_init(fp);
    db_add_node_to_full_path(fp, dp);
    fp->fp_bool[0] = OP_UNION;
    fp->fp_cinst[0] = 0;
    return fp;
}

void search_free_path(struct db_full_path *fp) {
    if (!fp) return;
    db_free_full_path(fp);
    zu_free(fp, "free search path container");
}

namespace {

void functree_walk(db_full_path *path, const union tree *tp, std::unordered_map<std::string, int> &counts,
                   struct db_i *dbip, struct zu_ptbl *table, int flags, int op);

void functree_comb(db_full_path *path, struct db_i *dbip, struct zu_ptbl *table, int flags) {
    struct directory *dp = DB_FULL_PATH_CUR_DIR(path);
    if (!dp || !(dp->d_flags & RT_DIR_COMB)) return;
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) {
        rt_db_free_internal(&intern);
        return;
    }
    if (intern.idb_minor_type == ID_COMBINATION && intern.idb_ptr) {
        std::unordered_map<std::string, int> counts;
        functree_walk(path, static_cast<rt_comb_internal *>(intern.idb_ptr)->tree, counts, dbip,
                      table, flags, OP_UNION);
    }
    rt_db_free_internal(&intern);
}

void functree_walk(db_full_path *path, const union tree *tp, std::unordered_map<std::string, int> &counts,
                   struct db_i *dbip, struct zu_ptbl *table, int flags, int op) {
    while (tp) {
        ZU_CK_MAGIC(tp, RT_TREE_MAGIC, "union tree");
        switch (tp->tr_op) {
            case OP_UNION:
            case OP_INTERSECT:
            case OP_SUBTRACT:
            case OP_XOR:
                functree_walk(path, tp->tr_b.tb_left, counts, dbip, table, flags, OP_UNION);
                if (tp->tr_op != OP_XOR) op = tp->tr_op;
                tp = tp->tr_b.tb_right;
                break;
            case OP_NOT:
            case OP_UNARY_G:
            case OP_UNARY_X:
                op = OP_UNION;
                tp = tp->tr_b.tb_left;
                break;
            case OP_DB_LEAF: {
                const char *name = tp->tr_l.tl_name ? tp->tr_l.tl_name : "";
                const bool inst_ids = dbip->i->dbi_use_comb_instance_ids != 0;
                int inst = 0;
                if (inst_ids) inst = ++counts[name] - 1;
                struct directory *cdp = db_lookup(dbip, name, 0);
                if (!cdp || !search_usable(cdp, flags)) return;
                bool cyclic = name_on_path(path, cdp->d_namep);
                db_add_node_to_full_path(path, cdp);
                path->fp_bool[path->fp_len - 1] = op;
                path->fp_cinst[path->fp_len - 1] = inst;
                db_full_path *copy =
                    static_cast<db_full_path *>(zu_malloc(sizeof(db_full_path), "search path"));
                db_full_path_init(copy);
                db_dup_full_path(copy, path);
                zu_ptbl_ins(table, copy);
                if (cyclic)
                    warn_cyclic(path);
                else
                    functree_comb(path, dbip, table, flags);
                path->fp_len--;
                return;
            }
            default:
                zu_log("db_functree_subtree: unrecognized operator %d\n", tp->tr_op);
                zu_bomb("db_functree_subtree: unrecognized operator\n");
        }
    }
}

}  // namespace

void search_functree(struct db_full_path *path, struct db_i *dbip, struct zu_ptbl *table, int flags) {
    RT_CK_FULL_PATH(path);
    RT_CK_DBI(dbip);
    db_full_path work;
    db_full_path_init(&work);
    db_dup_full_path(&work, path);
    functree_comb(&work, dbip, table, flags);
    db_free_full_path(&work);
}

int db_search(struct zu_ptbl *results, int flags, const char *expr, int start_count,
              struct directory **start, struct db_i *dbip, db_search_exec_t callback,
              void *client1, void *client2) {
    search_exec_binding ex = {callback, client1, client2, nullptr, nullptr};
    search_plan sp;
    if (search_plan_compile(&sp, expr, flags, SEARCH_ENGINE_NEW, ex) != 0) return -1;
    if (!dbip) {
        search_plan_free(&sp);
        return -2;
    }
    RT_CK_DBI(dbip);

    // Start objects.
    std::vector<struct directory *> starts;
    struct directory **tops = nullptr;
    if (start) {
        for (int k = 0; k < start_count; k++)
            if (search_usable(start[k], flags)) starts.push_back(start[k]);
    } else {
        int lsflags = (flags & DB_SEARCH_NO_TREES) ? 0 : LS_SEL_TOP;
        if (flags & DB_SEARCH_INCLUDE_HIDDEN) lsflags |= LS_SEL_HIDDEN;
        size_t n = db_ls(dbip, lsflags, nullptr, &tops);
        for (size_t k = 0; k < n; k++)
            if (search_usable(tops[k], flags)) starts.push_back(tops[k]);
    }

    search_run r;
    r.plan = sp.plan;
    r.dbip = dbip;
    r.results = results;
    r.flags = flags;
    r.unique = nullptr;
    r.limit = depth_limit(sp.plan);
    const bool has_exec = plan_has(sp.plan, PLAN_EXEC);
    const bool has_above = plan_has(sp.plan, PLAN_ABOVE);
    if (!has_exec && plan_has(sp.plan, PLAN_BELOW)) discover_below(sp.plan, r.below_nodes);

    search_results_setup(results);
    search_unique_set unique;
    if (results && (flags & (DB_SEARCH_NO_TREES | DB_SEARCH_UNIQUE_OBJECTS))) {
        unique.reserve((size_t)results->count + starts.size());
        for (int64_t k = 0; k < results->count; k++)
            unique.insert(static_cast<const struct directory *>(ZU_PTBL_GET(results, k)));
        r.unique = &unique;
    }

    if (flags & DB_SEARCH_NO_TREES) {
        int valid = r.below_nodes.empty() ? 0 : 1;
        for (struct directory *dp : starts) {
            db_full_path *fp = search_new_top_path(dp);
            if (eval_path(r, fp, nullptr, nullptr, search_hash{0, 0}, 0, valid)) r.count++;
            search_free_path(fp);
        }
    } else if (!has_above) {
        walk_a(r, starts);
    } else {
        if (!has_exec) discover_above(sp.plan, r.above_nodes);
        walk_b(r, starts);
    }

    if (tops) zu_free(tops, "free tops");
    search_plan_free(&sp);
    return r.count;
}

void db_search_free(struct zu_ptbl *results) {
    if (!results || results->l.magic != ZU_PTBL_MAGIC) return;
    for (int64_t k = results->count; k-- > 0;) {
        void *e = ZU_PTBL_GET(results, k);
        if (e && *static_cast<uint32_t *>(e) == DB_FULL_PATH_MAGIC)
            search_free_path(static_cast<db_full_path *>(e));
    }
    zu_ptbl_free(results);
}

struct db_search_context *db_search_context_create(void) {
    return static_cast<db_search_context *>(
        zu_calloc(1, sizeof(db_search_context), "db_search ctx"));
}

void db_search_context_destroy(struct db_search_context *ctx) {
    if (ctx) zu_free(ctx, "db_search ctx");
}

void db_search_register_exec(struct db_search_context *ctx, db_search_old_exec_t cb) {
    if (ctx) ctx->_e_callback = cb;
}

void db_search_register_data(struct db_search_context *ctx, void *data) {
    if (ctx) ctx->_e_userdata = data;
}
