// Region-end evaluation for tessellating writers: a region's boolean tree evaluated over the NMG
// tessellations of its leaves, or the region sampled anew by marching cubes, handed to the
// writer's callback and thrown away. A region that is a union of BoTs goes to the writer as the
// BoTs' own triangles instead. A fatal error inside the NMG code, the leaves' tessellation or the
// writer is caught through the worker's recovery point, so that one bad region does not end a
// whole export.

#include <conv/gcv.h>
#include <math.h>
#include <setjmp.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_bool.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_index.h>
#include <topomesh/nmg_inter.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_recover.h>
#include <tracer/booltree.h>
#include <tracer/db5.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/marching_cubes.h>
#include <tracer/prim/nmg.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/str.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "conv_private.h"

namespace {

void log_path(const char *fmt, const db_full_path *pathp) {
    char *name = db_path_to_string(pathp);
    zu_log(fmt, name);
    zu_free(name, "db_path_to_string");
}

// The tree state's model is given up after a failure inside the NMG code: a new empty one takes
// its place.
void replace_model(db_tree_state *tsp) {
    model *m = *tsp->ts_m;
    if (m && m->magic == NMG_MODEL_MAGIC)
        nmg_km(m);
    else
        zu_log("WARNING: tsp->ts_m pointer corrupted, ignoring it.\n");
    *tsp->ts_m = nmg_mm();
}

// Clears the leaves' references to the region r (to every region for null).
void clear_region_refs(union tree *tp, const nmgregion *r) {
    rt_tree_each_tess_leaf(tp, [r](union tree *leaf) {
        if (!r || leaf->tr_d.td_r == r) leaf->tr_d.td_r = nullptr;
    });
}

// The leaf tessellator gives every leaf a model of its own; the region's leaves are gathered
// into the tree state's model first, where the evaluation and its clean-up find them.
void gather_leaf_models(union tree *tp, model *into) {
    rt_tree_each_tess_leaf(tp, [into](union tree *leaf) {
        if (leaf->tr_d.td_r && leaf->tr_d.td_r->m_p != into) nmg_merge_models(into, leaf->tr_d.td_r->m_p);
    });
}

void check_state(const db_tree_state *tsp, const db_full_path *pathp, const union tree *curtree) {
    RT_CK_FULL_PATH(pathp);
    if (curtree) RT_CK_TREE(curtree);
    ZG_CK_TESS_TOL(tsp->ts_tess_tol);
    ZN_CK_TOL(tsp->ts_dist_tol);
    NMG_CK_MODEL(tsp->ts_m ? *tsp->ts_m : nullptr);
}

// Removes cracks and the shells they empty; false when the region is left without shells.
bool clean_region(nmgregion *r) {
    shell *s = reinterpret_cast<shell *>(r->s_hd.forw);
    while (&s->l != &r->s_hd) {
        shell *next = reinterpret_cast<shell *>(s->l.forw);
        if (nmg_kill_cracks(s) && nmg_ks(s)) return false;
        s = next;
    }
    return true;
}

bool binary_op(int op) {
    return op == OP_UNION || op == OP_INTERSECT || op == OP_SUBTRACT || op == OP_XOR;
}

bool unary_op(int op) {
    return op == OP_NOT || op == OP_UNARY_G || op == OP_UNARY_X;
}

// Calls fn on every database leaf of the tree, left before right.
template <class F>
void each_db_leaf(union tree *tp, F &&fn) {
    if (!tp) return;
    if (tp->tr_op == OP_DB_LEAF) {
        fn(tp);
    } else if (binary_op(tp->tr_op)) {
        each_db_leaf(tp->tr_b.tb_left, fn);
        each_db_leaf(tp->tr_b.tb_right, fn);
    } else if (unary_op(tp->tr_op)) {
        each_db_leaf(tp->tr_b.tb_left, fn);
    }
}

bool is_bot(const directory *dp) {
    return dp && dp->d_major_type == DB5_MAJORTYPE_ZARVIK && dp->d_minor_type == ID_BOT;
}

// True when the tree holds only unions and database leaves naming BoTs (and at least one).
bool union_of_bots(const union tree *tp, const db_i *dbip) {
    if (!tp) return false;
    switch (tp->tr_op) {
        case OP_DB_LEAF:
            return is_bot(db_lookup(dbip, tp->tr_l.tl_name, 0));
        case OP_UNION:
            return union_of_bots(tp->tr_b.tb_left, dbip) && union_of_bots(tp->tr_b.tb_right, dbip);
        default:
            return false;
    }
}

// The placed triangles of every BoT leaf of the tree, one vertex list for all.
struct RegionTriangles {
    std::vector<fastf_t> vertices;
    std::vector<int> faces;
};

void add_bot(RegionTriangles &out, const rt_bot_internal *bot, const char *name) {
    const size_t base = out.vertices.size() / 3;
    out.vertices.insert(out.vertices.end(), bot->vertices, bot->vertices + 3 * bot->num_vertices);
    // The faces keep the winding they have where they are placed, as the ray tracer sees them:
    // a reader that places a mesh by a mirroring matrix stores it wound the other way.
    const bool flip = bot->orientation == RT_BOT_CW;
    size_t dropped = 0;
    for (size_t i = 0; i < bot->num_faces; ++i) {
        const int *f = &bot->faces[3 * i];
        bool inside = true;
        for (int k = 0; k < 3; ++k)
            inside = inside && f[k] >= 0 && static_cast<size_t>(f[k]) < bot->num_vertices;
        if (!inside) {
            ++dropped;
            continue;
        }
        const int a = static_cast<int>(base) + f[0], b = static_cast<int>(base) + f[1],
                  c = static_cast<int>(base) + f[2];
        out.faces.push_back(a);
        out.faces.push_back(flip ? c : b);
        out.faces.push_back(flip ? b : c);
    }
    if (dropped)
        zu_log("%s: %zu faces name vertices the BoT does not have, left out\n", name, dropped);
}

void gather_bots(union tree *tp, db_i *dbip, RegionTriangles &out) {
    each_db_leaf(tp, [&](union tree *leaf) {
        const directory *dp = db_lookup(dbip, leaf->tr_l.tl_name, 0);
        rt_db_internal in;
        if (!dp || rt_db_get_internal(&in, dp, dbip, leaf->tr_l.tl_mat) < 0) {
            zu_log("%s: cannot read the BoT\n", leaf->tr_l.tl_name);
            return;
        }
        if (in.idb_type == ID_BOT && in.idb_ptr) {
            const auto *bot = static_cast<const rt_bot_internal *>(in.idb_ptr);
            RT_BOT_CK_MAGIC(bot);
            add_bot(out, bot, leaf->tr_l.tl_name);
        }
        rt_db_free_internal(&in);
    });
}

struct TriangleWriting {
    const gcv_region_end_data *data;
    const gcv_triangles *triangles;
    const db_full_path *pathp;
    const db_tree_state *tsp;
};

void write_triangles(void *p) {
    auto *w = static_cast<TriangleWriting *>(p);
    w->data->write_triangles(w->triangles, w->pathp, w->tsp, w->data->client_data);
}

struct LeafTessellation {
    db_tree_state *tsp;
    db_full_path *path;
    rt_db_internal *ip;
    union tree *result;
};

void tessellate_leaf(void *p) {
    auto *t = static_cast<LeafTessellation *>(p);
    t->result = rt_booltree_leaf_tess(t->tsp, t->path, t->ip, nullptr);
}

// Turns the database leaf into the OP_TESS leaf of its tessellation, or into an empty OP_NOP
// leaf when the primitive cannot be tessellated (its name then goes to `untessellated`); false
// when a fatal error cut it short.
bool tessellate_db_leaf(union tree *leaf, db_tree_state *tsp,
                        std::vector<std::string> &untessellated) {
    db_i *dbip = tsp->ts_dbip;
    directory *dp = db_lookup(dbip, leaf->tr_l.tl_name, 0);
    union tree *result = nullptr;
    bool ok = true;
    rt_db_internal in;
    if (dp && rt_db_get_internal(&in, dp, dbip, leaf->tr_l.tl_mat) >= 0) {
        db_full_path path;
        db_full_path_init(&path);
        db_add_node_to_full_path(&path, dp);
        LeafTessellation t{tsp, &path, &in, nullptr};
        ok = gcv_recovering(tessellate_leaf, &t);
        result = ok ? t.result : nullptr;
        db_free_full_path(&path);
        rt_db_free_internal(&in);
    }
    if (ok && !result) untessellated.push_back(leaf->tr_l.tl_name);
    if (leaf->tr_l.tl_mat) zu_free(leaf->tr_l.tl_mat, "tl_mat");
    if (leaf->tr_l.tl_name) zu_free(leaf->tr_l.tl_name, "tl_name");
    if (result) {
        *leaf = *result;
        zu_free(result, "union tree");
    } else {
        memset(leaf, 0, sizeof(*leaf));
        leaf->magic = RT_TREE_MAGIC;
        leaf->tr_op = OP_NOP;
    }
    return ok;
}

// The sampling grid of marching cubes: the step the tolerances ask for, but no finer than the
// region's largest extent over kMaxGridCells. A relative tolerance alone gives a grid of hundreds
// of cells a side and millions of triangles for a small box.
constexpr double kMaxGridCells = 100.0;

zg_tess_tol bounded_grid(const db_tree_state *tsp, const db_full_path *pathp) {
    zg_tess_tol ttol = *tsp->ts_tess_tol;
    char *name = db_path_to_string(pathp);
    const char *argv[1] = {name};
    point_t lo, hi;
    const int failed = rt_obj_bounds(nullptr, tsp->ts_dbip, 1, argv, 1, lo, hi);
    zu_free(name, "db_path_to_string");
    if (failed) return ttol;
    double extent = 0.0;
    for (int k = 0; k < 3; ++k) extent = std::max(extent, hi[k] - lo[k]);
    if (!(extent > 0.0) || !std::isfinite(extent)) return ttol;
    const double dist = tsp->ts_dist_tol->dist;
    double step = fabs(ttol.abs);
    if (step > -dist && step < dist)
        step = 0.5 *
               (0.5 * sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                           (hi[2] - lo[2]) * (hi[2] - lo[2]))) *
               ttol.rel;
    const double floor_step = extent / kMaxGridCells;
    if (!(step >= floor_step)) ttol.abs = floor_step;
    return ttol;
}

}  // namespace

bool gcv_recovering(void (*fn)(void *), void *data) {
    return nmg_recovering([&] { fn(data); });
}

union tree *gcv_new_nop_tree() {
    auto *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = OP_NOP;
    return tp;
}

namespace {

struct Evaluation {
    union tree *tree;
    zu_list *vlfree;
    const zn_tol *tol;
    model *m;
    union tree *result;
    bool cleaned;  // the result region still has shells after its cracks went
    bool emptied;  // removing zero-length edgeuses emptied the model
};

struct Writing {
    const gcv_region_end_data *data;
    nmgregion *r;
    const db_full_path *pathp;
    const db_tree_state *tsp;
};

// The boolean evaluation and the clean-up of its region, all under one recovery point.
void evaluate(void *p) {
    auto *e = static_cast<Evaluation *>(p);
    e->result = nmg_booltree_evaluate(e->tree, e->vlfree, e->tol);
    nmgregion *r = e->result ? e->result->tr_d.td_r : nullptr;
    if (!r) return;
    e->cleaned = clean_region(r);
    if (e->cleaned) e->emptied = nmg_kill_zero_length_edgeuses(e->m) != 0;
}

void write(void *p) {
    auto *w = static_cast<Writing *>(p);
    w->data->write_region(w->r, w->pathp, w->tsp, w->data->client_data);
}

// Hands a cleaned region to the writer; false when the writer failed (the state's model is
// then replaced when it held the region).
bool write_cleaned(nmgregion *r, const db_full_path *pathp, db_tree_state *tsp,
                   const gcv_region_end_data *data) {
    Writing w{data, r, pathp, tsp};
    if (gcv_recovering(write, &w)) return true;
    log_path("FAILED in triangulator: %s\n", pathp);
    nmg_isect2d_final_cleanup();
    replace_model(tsp);
    return false;
}

}  // namespace

extern "C" {

void gcv_face_normal(const fastf_t *a, const fastf_t *b, const fastf_t *c, fastf_t *normal) {
    vect_t ab, ac;
    VSUB2(ab, b, a);
    VSUB2(ac, c, a);
    VCROSS(normal, ab, ac);
    const double len = MAGNITUDE(normal);
    if (len > 0.0 && std::isfinite(len))
        VSCALE(normal, normal, 1.0 / len);
    else
        VSETALL(normal, 0.0);
}

union tree *gcv_leaf_tess(struct db_tree_state *tsp, const struct db_full_path *pathp,
                          struct rt_db_internal *ip, void *) {
    if (!tsp || !pathp || !ip) return nullptr;
    RT_CK_FULL_PATH(pathp);
    const directory *dp = DB_FULL_PATH_CUR_DIR(pathp);
    RT_CK_DIR(dp);
    auto *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = OP_DB_LEAF;
    tp->tr_l.tl_name = zu_strdupm(dp->d_namep, "tl_name");
    tp->tr_l.tl_mat = zn_mat_dup(tsp->ts_mat);
    return tp;
}

int gcv_region_prepare(struct db_tree_state *tsp, const struct db_full_path *pathp,
                       union tree *curtree, const struct gcv_region_end_data *data) {
    if (!tsp || !pathp || !curtree || !data) return 0;
    if (data->write_triangles && union_of_bots(curtree, tsp->ts_dbip)) {
        RegionTriangles gathered;
        gather_bots(curtree, tsp->ts_dbip, gathered);
        // BoTs without faces leave nothing to write, as an evaluation that leaves no faces.
        if (gathered.faces.empty()) return 1;
        const gcv_triangles triangles = {gathered.vertices.size() / 3, gathered.vertices.data(),
                                         gathered.faces.size() / 3, gathered.faces.data()};
        TriangleWriting w{data, &triangles, pathp, tsp};
        if (!gcv_recovering(write_triangles, &w)) log_path("FAILED in triangulator: %s\n", pathp);
        return 1;
    }
    bool failed = false;
    std::vector<std::string> untessellated;
    bool held_back;
    {
        HeldBackLog held(data->gcv_options);
        held_back = held.active();
        each_db_leaf(curtree, [&](union tree *leaf) {
            if (!failed && !tessellate_db_leaf(leaf, tsp, untessellated)) failed = true;
        });
    }
    // The tessellator's own report of a primitive it could not tessellate was held back.
    if (held_back)
        for (const std::string &name : untessellated)
            zu_log("ERROR(%s): tessellation failure\n", name.c_str());
    if (!failed) return 0;
    // The leaves tessellated before the failure go with the model they are gathered into.
    log_path("FAILED in boolean evaluation: %s\n", pathp);
    nmg_isect2d_final_cleanup();
    gather_leaf_models(curtree, *tsp->ts_m);
    clear_region_refs(curtree, nullptr);
    replace_model(tsp);
    return -1;
}

union tree *gcv_region_end(struct db_tree_state *tsp, const struct db_full_path *pathp,
                           union tree *curtree, void *client_data) {
    if (!tsp || !pathp || !curtree || !client_data) {
        zu_log("INTERNAL ERROR: gcv_region_end missing parameters\n");
        return nullptr;
    }
    auto *data = static_cast<const gcv_region_end_data *>(client_data);
    if (!data->write_region) {
        zu_log("INTERNAL ERROR: gcv_region_end missing conversion callback function\n");
        return nullptr;
    }
    check_state(tsp, pathp, curtree);
    if (curtree->tr_op == OP_NOP) return curtree;
    // Leaves kept by gcv_leaf_tess: a union of BoTs is written from its own triangles, the other
    // leaves are tessellated here; a leaf whose tessellation failed fatally refuses the region.
    if (gcv_region_prepare(tsp, pathp, curtree, data) != 0) {
        db_free_tree(curtree);
        return gcv_new_nop_tree();
    }

    gather_leaf_models(curtree, *tsp->ts_m);
    // The walk's tree shares its regions with the copy that is evaluated; it is freed without
    // them, as the walker keeps nothing of it.
    union tree *copy = db_dup_subtree(curtree);
    clear_region_refs(curtree, nullptr);
    db_free_tree(curtree);
    const uint32_t saved_nmg_debug = nmg_debug;

    Evaluation e{copy, data->vlfree, tsp->ts_dist_tol, *tsp->ts_m, nullptr, false, false};
    bool evaluated;
    {
        HeldBackLog held(data->gcv_options);
        evaluated = gcv_recovering(evaluate, &e);
    }
    if (!evaluated) {
        log_path("FAILED in boolean evaluation: %s\n", pathp);
        nmg_isect2d_final_cleanup();
        replace_model(tsp);
        // An evaluation cut short leaves the copy in no state to be walked: it is given up
        // with the model it worked on.
        nmg_debug = saved_nmg_debug;
        return gcv_new_nop_tree();
    }

    nmgregion *r = e.result ? e.result->tr_d.td_r : nullptr;
    if (r) {
        if (!e.cleaned) {
            nmg_kr(r);
        } else if (e.emptied) {
            // the region went with the model's last faces
        } else if (write_cleaned(r, pathp, tsp, data)) {
            nmg_kr(r);
        }
        clear_region_refs(copy, r);
    }
    nmg_debug = saved_nmg_debug;
    db_free_tree(copy);
    return gcv_new_nop_tree();
}

union tree *gcv_region_end_mc(struct db_tree_state *tsp, const struct db_full_path *pathp,
                              union tree *curtree, void *client_data) {
    if (!tsp || !pathp || !client_data) {
        zu_log("INTERNAL ERROR: gcv_region_end_mc missing parameters\n");
        return nullptr;
    }
    auto *data = static_cast<const gcv_region_end_data *>(client_data);
    if (!data->write_region) {
        zu_log("INTERNAL ERROR: gcv_region_end missing conversion callback function\n");
        return nullptr;
    }
    check_state(tsp, pathp, curtree);
    // The walker keeps nothing of the region's tree: the region is sampled afresh.
    db_free_tree(curtree);
    const uint32_t saved_nmg_debug = nmg_debug;

    model *m = nmg_mm();
    nmgregion *r = nmg_mrsv(m);
    shell *s = reinterpret_cast<shell *>(r->s_hd.forw);
    // The walker hands every region a copy of its initial state, so an instance stored in it
    // would reach no later region: one made here serves this region alone and goes with it.
    // A caller's instance in the initial state is used as it is.
    rt_i *own = tsp->ts_rti ? nullptr : rt_i_create(tsp->ts_dbip);
    rt_i *rtip = own ? own : tsp->ts_rti;

    const zg_tess_tol sampling = bounded_grid(tsp, pathp);
    int count;
    {
        HeldBackLog held(data->gcv_options);
        count = nmg_mc_evaluate(s, rtip, pathp, &sampling, tsp->ts_dist_tol);
    }
    if (own) rt_free_rti(own);
    if (count == 0) {
        log_path("Region %s appears to be empty.\n", pathp);
        nmg_km(m);
        nmg_debug = saved_nmg_debug;
        return nullptr;
    }

    bool intact = true;
    if (clean_region(r) && !nmg_kill_zero_length_edgeuses(m)) intact = write_cleaned(r, pathp, tsp, data);
    // A writer cut short may have left the sampled model in no state to be released.
    if (intact) nmg_km(m);
    nmg_debug = saved_nmg_debug;
    return gcv_new_nop_tree();
}

}  // extern "C"
