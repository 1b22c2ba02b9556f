// facetize_old: the methods that evaluate boolean trees on tessellated primitives (NMG booleans
// and the mesh-boolean layer), the solidity check of the inputs, the writers of produced objects
// and the capture of library output.

#include <fcntl.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tri.h>
#include <tracer/booltree.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/mesh_bool.h>
#include <tracer/plot.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/nmg.h>
#include <tracer/search.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <tracer/wdb.h>
#include <unistd.h>
#include <zg/trimesh.h>
#include <zn/vmath.h>
#include <zu/file.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/str.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include "old_facetize_private.h"

namespace mb = zarvik::mesh_bool;

namespace {

// Adapts the member call to the plain function type of the old_facetize_boolean pointer, which
// starts out pointing here.
mb::Manifold library_boolean(const mb::Manifold &a, const mb::Manifold &b, mb::OpType op) {
    return a.Boolean(b, op);
}

// The meshes made by one mesh-boolean evaluation. An evaluated node holds its mesh in the
// region slot, so that the evaluator carries it along when it folds empty operands away; this
// set tells such a mesh from a region, and holds what is still to free at the end.
struct ManifoldEval {
    struct _old_ged_facetize_opts *opts;
    // A mesh in this set belongs to the evaluation. Whoever takes one out must free it or pass it
    // on, because the final sweep in manifold_evaluate frees what is still listed.
    std::unordered_set<struct manifold_mesh *> meshes;
    // The leaf models not killed yet: the evaluator frees the leaves it folds away without them.
    std::unordered_set<struct model *> models;

    // The slot is compared as an address and not read through, so the test works whether it holds
    // a mesh, a region or null.
    struct manifold_mesh *mesh_of(union tree *t) const {
        auto *m = reinterpret_cast<struct manifold_mesh *>(t->tr_d.td_r);
        return m && meshes.count(m) ? m : nullptr;
    }
    // The mesh test must come before the magic test: a mesh has no region header, so reading
    // l.magic from one would interpret its own fields as a list head.
    struct nmgregion *region_of(union tree *t) const {
        struct nmgregion *r = t->tr_d.td_r;
        if (!r || mesh_of(t) || r->l.magic != NMG_REGION_MAGIC) return nullptr;
        return r;
    }
};

// The memory is zeroed, so a new mesh starts with zero counts and null arrays, and an empty mesh
// stays that way.
struct manifold_mesh *mesh_new() {
    return static_cast<struct manifold_mesh *>(
        zu_calloc(1, sizeof(struct manifold_mesh), "manifold_mesh"));
}

// The BoT's vertices and faces as a new mesh (the BoT stays with the caller).
struct manifold_mesh *mesh_from_bot(const struct rt_bot_internal *bot) {
    // The mesh stores its counts in 32 bits, so larger BoTs are refused before the casts below
    // could cut the numbers short.
    if (!bot || bot->num_vertices > std::numeric_limits<uint32_t>::max() ||
        bot->num_faces > std::numeric_limits<uint32_t>::max())
        return nullptr;
    struct manifold_mesh *mesh = mesh_new();
    mesh->num_vertices = static_cast<uint32_t>(bot->num_vertices);
    mesh->num_faces = static_cast<uint32_t>(bot->num_faces);
    // Coordinates are stored flat, three per vertex, and the faces below as three indices each: a
    // cube of 8 vertices and 12 triangles takes 24 doubles and 36 indices. A zero count leaves its
    // array null.
    if (mesh->num_vertices) {
        mesh->vertices = static_cast<double *>(
            zu_calloc(size_t(mesh->num_vertices) * 3, sizeof(double), "manifold vertices"));
        for (size_t i = 0; i < size_t(mesh->num_vertices) * 3; i++)
            mesh->vertices[i] = bot->vertices[i];
    }
    if (mesh->num_faces) {
        mesh->faces = static_cast<uint32_t *>(
            zu_calloc(size_t(mesh->num_faces) * 3, sizeof(uint32_t), "manifold faces"));
        for (size_t i = 0; i < size_t(mesh->num_faces) * 3; i++)
            mesh->faces[i] = static_cast<uint32_t>(bot->faces[i]);
    }
    return mesh;
}

// Two steps are needed because the struct itself is allocated apart from the arrays it points to.
// Null is accepted, so callers can pass the result of a failed conversion.
void bot_free(struct rt_bot_internal *bot) {
    if (!bot) return;
    rt_bot_internal_free(bot);
    zu_free(bot, "rt_bot_internal");
}

// The region's model as a mesh, converted under a bomb guard; null when it cannot be.
struct manifold_mesh *mesh_from_region(struct nmgregion *r, const struct zn_tol *tol) {
    if (!r || r->l.magic != NMG_REGION_MAGIC) return nullptr;
    // Volatile keeps the pointer in memory, so the value set inside the guarded call is still the
    // one read when the guard is left early.
    struct rt_bot_internal *volatile bot = nullptr;
    // The conversion takes the whole model, not just this region. That matches the region because
    // manifold_evaluate walks the trees without a shared model, which puts each leaf in a model of
    // its own.
    struct model *m = r->m_p;
    if (!old_facetize_guarded([&] { bot = nmg_mdl_to_bot(m, &rt_vlfree, tol); })) return nullptr;
    // A null BoT passes through both calls and comes out as a null mesh, so a conversion that
    // yields nothing needs no branch here.
    struct manifold_mesh *mesh = mesh_from_bot(bot);
    bot_free(bot);
    return mesh;
}

// Copies the mesh into the layer's 64-bit form, so the source may be freed once this returns.
// Three properties per vertex means plain x, y, z with nothing attached.
mb::MeshGL64 mesh_gl(const struct manifold_mesh *mesh) {
    mb::MeshGL64 gl;
    gl.numProp = 3;
    gl.vertProperties.assign(mesh->vertices, mesh->vertices + size_t(mesh->num_vertices) * 3);
    gl.triVerts.assign(mesh->faces, mesh->faces + size_t(mesh->num_faces) * 3);
    return gl;
}

// A variable that is set but empty counts as off.
bool debug_requested() {
    const char *v = std::getenv("GED_MANIFOLD_DEBUG");
    return v && *v;
}

// The name of a debug file made from an object name: '/' and a leading '.' become '_', so that
// the file stays in the working folder and is not hidden.
std::string debug_file_name(const char *name) {
    std::string s = name ? name : "";
    // For example "a/b" becomes "a_b.obj" and ".x" becomes "_x.obj". The dot test runs after the
    // slashes are replaced, so "/.x" becomes "_.x.obj", which no longer starts with a dot.
    for (char &c : s)
        if (c == '/') c = '_';
    if (!s.empty() && s[0] == '.') s[0] = '_';
    return s + ".obj";
}

// Writes the solid to a new file: created exclusively, never through a link, readable by the
// owner only. An existing file is left alone.
void write_debug_obj(const mb::Manifold &solid, const std::string &file) {
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        zu_log("%s exists or cannot be created, not written\n", file.c_str());
        return;
    }
    // The layer writes by name: give it the descriptor's own name, which cannot be redirected.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // The descriptor has to stay open until the write has finished, since the name under
    // /proc/self/fd exists just as long as it does.
    if (!solid.WriteOBJ(self)) zu_log("could not write %s\n", file.c_str());
    close(fd);
}

// Kills the model of an operand's region and detaches it; a mesh the node holds is freed.
void release_operand(ManifoldEval *ev, union tree *t) {
    // Nodes other than OP_TESS are left alone, since the region slot has a meaning in leaves and
    // evaluated nodes alone.
    if (!t || t->tr_op != OP_TESS) return;
    if (struct manifold_mesh *mesh = ev->mesh_of(t)) {
        // The entry leaves the set before the memory is freed, otherwise the sweep at the end of
        // manifold_evaluate would free the same mesh again. The models set below is handled the
        // same way.
        ev->meshes.erase(mesh);
        old_facetize_mesh_free(mesh);
    } else if (struct nmgregion *r = ev->region_of(t)) {
        ev->models.erase(r->m_p);
        nmg_km(r->m_p);
    }
    // Clearing the slot makes a second call on the same node harmless and keeps the later
    // db_free_tree from following a pointer to a killed region.
    t->tr_d.td_r = nullptr;
}

// Receives log and bomb messages while a capture is on. A pending status line is written once,
// ahead of the first message after it was set, so the captured text shows which step the output
// belongs to. A null message adds an empty line.
int capture_hook(void *data, void *msg) {
    auto *o = static_cast<struct _old_ged_facetize_opts *>(data);
    if (o->status_pending) {
        zu_vls_printf(&o->capture, "%s\n", zu_vls_cstr(&o->status));
        o->status_pending = 0;
    }
    zu_vls_printf(&o->capture, "%s\n", msg ? static_cast<const char *>(msg) : "");
    return 0;
}

// The writer handle of the database (tolerances of the method walks).
struct rt_wdb *writer(struct db_i *dbip) {
    return wdb_dbopen(dbip, RT_WDB_TYPE_DB_DEFAULT);
}

// Walks the trees under the names into one accumulated tree; null when the walk fails or finds
// nothing. With a model the leaves go into it (NMG), else each into a model of its own.
union tree *walk_trees(struct db_i *dbip, int argc, const char **argv, struct model **mp,
                       bool tnurb) {
    struct rt_wdb *wdbp = writer(dbip);
    struct db_tree_state init_state;
    db_init_db_tree_state(&init_state, dbip);
    init_state.ts_tess_tol = &wdbp->wdb_ttol;
    init_state.ts_dist_tol = &wdbp->wdb_tol;
    // With a null mp no shared model is set, which is how the mesh-boolean method gets one model
    // per leaf. The NMG method passes its own model here.
    init_state.ts_m = mp;
    union tree *volatile acc = nullptr;
    // old_facetize_region_end builds the tree through this pointer. It is volatile for the guard's
    // sake, and the cast drops that to fit the callback's client data.
    union tree **accp = const_cast<union tree **>(&acc);
    // Starting at -1 makes a walk that is cut short before it returns count as failed.
    volatile int rc = -1;
    db_leaf_func_t leaf = tnurb ? nmg_booltree_leaf_tnurb : rt_booltree_leaf_tess;
    bool ok = old_facetize_guarded([&] {
        // old_facetize_region_end appends to the accumulated tree without a lock, so the walk must
        // not call it from several threads at once.
        rc = db_walk_tree(dbip, argc, argv, 1, &init_state, nullptr, old_facetize_region_end, leaf,
                          accp);
    });
    db_free_db_tree_state(&init_state);
    if (!ok || rc < 0) {
        // A walk may fail after some regions were already collected, so the partial tree is freed
        // here. A shared model is passed as the one to keep, because the caller created it and
        // kills it itself.
        old_facetize_free_tree(acc, mp ? *mp : nullptr);
        return nullptr;
    }
    return acc;
}

}  // namespace

// The boolean step in old_facetize_manifold_op goes through this pointer, so another function can
// be put in place of the library call. Whatever it throws is caught there and treated as a failed
// operation.
old_facetize_boolean_fn old_facetize_boolean = library_boolean;

// Frees a walked tree together with the models of its leaves, except keep, which stays alive for
// the caller. The models are collected first, then the tree is freed, then the models are killed.
// Collecting into a set means a model shared by two leaves is killed once.
void old_facetize_free_tree(union tree *tp, struct model *keep) {
    if (!tp) return;
    // Each leaf's region lives in a model of its own, which freeing the tree would leave behind.
    std::unordered_set<struct model *> models;
    std::function<void(union tree *)> visit = [&](union tree *t) {
        if (!t || t->magic != RT_TREE_MAGIC) return;
        switch (t->tr_op) {
            case OP_TESS:
                if (t->tr_d.td_r && t->tr_d.td_r->l.magic == NMG_REGION_MAGIC) {
                    if (t->tr_d.td_r->m_p != keep) models.insert(t->tr_d.td_r->m_p);
                    // The region belongs to its model, so the leaf lets go of it before
                    // db_free_tree runs. Leaves in the kept model hold on to theirs.
                    if (t->tr_d.td_r->m_p != keep) t->tr_d.td_r = nullptr;
                }
                break;
            case OP_UNION:
            case OP_INTERSECT:
            case OP_SUBTRACT:
            case OP_XOR:
                visit(t->tr_b.tb_left);
                visit(t->tr_b.tb_right);
                break;
            default:
                break;
        }
    };
    visit(tp);
    db_free_tree(tp);
    for (struct model *m : models) nmg_km(m);
}

void old_facetize_mesh_free(struct manifold_mesh *mesh) {
    if (!mesh) return;
    zu_free(mesh->vertices, "manifold vertices");
    zu_free(mesh->faces, "manifold faces");
    zu_free(mesh, "manifold_mesh");
}

// ---- Capture ----

void old_facetize_capture_begin(struct _old_ged_facetize_opts *o) {
    // Without a usable stderr nothing is changed, hooks included. old_facetize_capture_end makes
    // the same test, so the two stay matched. The existing hooks are deleted below without being
    // saved, so saved_log_hooks and saved_bomb_hooks must be filled beforehand. Captures must not
    // be nested: a second begin would store the redirected stderr as the one to restore.
    if (!o || !stderr || fileno(stderr) < 0) return;
    int fnull = open(zu_file_null(), O_WRONLY | O_CLOEXEC);
    if (fnull >= 0) {
        // Text buffered before the capture is pushed out to the real stderr, otherwise it would
        // end up in the null file.
        fflush(stderr);
        o->stderr_fd = fileno(stderr);
        o->saved_stderr = dup(o->stderr_fd);
        if (o->saved_stderr >= 0 && dup2(fnull, o->stderr_fd) >= 0) {
            // From here on null_fd serves as the mark that stderr is redirected. The descriptor
            // itself is closed below, which is fine because dup2 made stderr a copy of it.
            o->null_fd = fnull;
        } else if (o->saved_stderr >= 0) {
            // If the redirection failed, stderr is still the original one, so the spare copy is
            // dropped and null_fd keeps its value.
            close(o->saved_stderr);
            o->saved_stderr = -1;
        }
        close(fnull);
    }
    zu_log_hook_delete_all();
    zu_log_add_hook(capture_hook, o);
    zu_bomb_delete_all_hooks();
    zu_bomb_add_hook(capture_hook, o);
}

void old_facetize_capture_end(struct _old_ged_facetize_opts *o) {
    if (!o || !stderr || fileno(stderr) < 0) return;
    // A null_fd of -1 means that stderr was never redirected, so there is nothing to put back and
    // just the hooks are restored.
    if (o->null_fd != -1) {
        // Flushing before the switch sends text still buffered from the capture to the null file
        // instead of the restored stderr.
        fflush(stderr);
        dup2(o->saved_stderr, o->stderr_fd);
        close(o->saved_stderr);
        o->saved_stderr = -1;
        o->null_fd = -1;
    }
    zu_bomb_delete_all_hooks();
    zu_bomb_restore_hooks(&o->saved_bomb_hooks);
    zu_log_hook_delete_all();
    zu_log_hook_restore_all(&o->saved_log_hooks);
}

// ---- Solidity check ----

int old_facetize_trees_solid(struct ged *gedp, int argc, struct directory **dpa,
                             struct _old_ged_facetize_opts *o) {
    if (!argc || !dpa) return 0;
    struct db_i *dbip = gedp->dbip;
    int pnts = db_search(nullptr, DB_SEARCH_SILENT, "-type pnts", argc, dpa, dbip, nullptr, nullptr,
                         nullptr);
    if (pnts > 0) {
        if (o->verbosity) zu_log("-- Found pnts objects in tree\n");
        return 0;
    }
    struct zu_ptbl bots;
    zu_ptbl_init(&bots, 8, "bot dps");
    // Searching for unique objects means a BoT used in many places is read and tested once.
    if (db_search(&bots, DB_SEARCH_UNIQUE_OBJECTS, "-type bot", argc, dpa, dbip, nullptr, nullptr,
                  nullptr) < 0) {
        if (o->verbosity) zu_log("Problem searching for BoTs - aborting.\n");
        zu_ptbl_free(&bots);
        return 0;
    }
    int solid = 1;
    for (size_t i = 0; i < ptbl_len(&bots); i++) {
        auto *dp = static_cast<struct directory *>(ZU_PTBL_GET(&bots, i));
        struct rt_db_internal intern;
        RT_DB_INTERNAL_INIT(&intern);
        // The identity matrix is enough, because placing a mesh elsewhere does not change how its
        // triangles connect.
        if (rt_db_get_internal(&intern, dp, dbip, zn_mat_identity) < 0) {
            zu_vls_printf(gedp->ged_result, "Database read failure.");
            solid = 0;
            break;
        }
        auto *bot = static_cast<struct rt_bot_internal *>(intern.idb_ptr);
        // Plate-mode BoTs are skipped: they describe surfaces with a thickness and need not
        // enclose a volume.
        if (intern.idb_minor_type == ID_BOT && bot->bot_mode != RT_BOT_PLATE &&
            bot->bot_mode != RT_BOT_PLATE_NOCOS) {
            int errs = zg_trimesh_solid2(int(bot->num_vertices), int(bot->num_faces), bot->vertices,
                                         bot->faces, nullptr);
            if (errs) {
                if (o->verbosity) zu_log("-- Found non solid BoT: %s\n", dp->d_namep);
                // The loop goes on after a bad BoT, so that with verbosity on each one found is
                // named and not just the first.
                solid = 0;
            }
        }
        rt_db_free_internal(&intern);
    }
    zu_ptbl_free(&bots);
    return solid;
}

// ---- Tree walk ----

union tree *old_facetize_region_end(struct db_tree_state *tsp, const struct db_full_path *pathp,
                                    union tree *curtree, void *client_data) {
    RT_CK_DBTS(tsp);
    RT_CK_FULL_PATH(pathp);
    // Empty results go back to the walker unchanged. This keeps OP_NOP nodes out of the
    // accumulated tree, and if nothing else turns up the tree stays null, which walk_trees passes
    // on as nothing found.
    if (!curtree || curtree->tr_op == OP_NOP) return curtree;
    auto **acc = static_cast<union tree **>(client_data);
    if (!*acc) {
        *acc = curtree;
    } else {
        // Joins regions into a tree that leans left: A, B and C become (A u B) u C. The magic
        // number must be set, because old_facetize_free_tree ignores nodes without it.
        auto *node = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
        node->magic = RT_TREE_MAGIC;
        node->tr_op = OP_UNION;
        node->tr_b.tb_left = *acc;
        node->tr_b.tb_right = curtree;
        *acc = node;
    }
    // The subtree now belongs to the accumulated tree, so nothing is handed back to the walker.
    return nullptr;
}

// ---- Writers ----

namespace {

// Adds the name to the directory first, then stores the object under that entry. Both failure
// paths free the internal with the object in it, so a caller must not free its BoT or model after
// a failed write. Returns 0 on success and 1 on failure.
int write_internal(struct db_i *dbip, struct rt_db_internal *intern, int minor, const char *name,
                   struct _old_ged_facetize_opts *o) {
    unsigned char type = static_cast<unsigned char>(minor);
    struct directory *dp = db_diradd(dbip, name, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &type);
    if (!dp) {
        if (o && o->verbosity) zu_log("Cannot add %s to directory\n", name);
        rt_db_free_internal(intern);
        return 1;
    }
    if (rt_db_put_internal(dp, dbip, intern, nullptr) < 0) {
        if (o && o->verbosity) zu_log("Failed to write %s to database\n", name);
        rt_db_free_internal(intern);
        return 1;
    }
    return 0;
}

}  // namespace

int old_facetize_write_bot(struct db_i *dbip, struct rt_bot_internal *bot, const char *name,
                           struct _old_ged_facetize_opts *o) {
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    intern.idb_major_type = DB5_MAJORTYPE_ZARVIK;
    intern.idb_minor_type = ID_BOT;
    // The function table entry has to match the minor type, since the object is stored and freed
    // through it.
    intern.idb_functab = &OBJ[ID_BOT];
    intern.idb_ptr = bot;
    return write_internal(dbip, &intern, ID_BOT, name, o);
}

int old_facetize_write_nmg(struct db_i *dbip, struct model *m, const char *name,
                           struct _old_ged_facetize_opts *o) {
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    intern.idb_major_type = DB5_MAJORTYPE_ZARVIK;
    intern.idb_minor_type = ID_NMG;
    intern.idb_functab = &OBJ[ID_NMG];
    intern.idb_ptr = m;
    return write_internal(dbip, &intern, ID_NMG, name, o);
}

// Takes over the BoT on both paths: the writer gets it directly, or it is freed here after being
// turned into an NMG. Returns 0 on success, 1 when the write fails and 2 when the conversion to
// NMG fails.
int old_facetize_write_output(struct db_i *dbip, struct rt_bot_internal *bot, const char *name,
                              struct _old_ged_facetize_opts *o) {
    if (!o->nmg_output) return old_facetize_write_bot(dbip, bot, name, o);
    static const struct zn_tol tol = ZN_TOL_INIT_STD;
    struct model *m = nmg_mm();
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    intern.idb_major_type = DB5_MAJORTYPE_ZARVIK;
    intern.idb_minor_type = ID_BOT;
    intern.idb_functab = &OBJ[ID_BOT];
    // This internal only lends the BoT to rt_bot_tess. It is never written or freed as an
    // internal, so bot_free below is the one place on this path that releases the BoT.
    intern.idb_ptr = bot;
    struct nmgregion *r = nullptr;
    volatile int tr = -1;
    bool ok = old_facetize_guarded([&] { tr = rt_bot_tess(&r, m, &intern, nullptr, &tol); });
    bot_free(bot);
    if (!ok || tr < 0) {
        nmg_km(m);
        return 2;
    }
    return old_facetize_write_nmg(dbip, m, name, o);
}

// ---- NMG method ----

namespace {

// Evaluates the trees under the names into a new model; null when there is no result.
struct model *nmg_evaluate(struct ged *gedp, int argc, const char **argv,
                           struct _old_ged_facetize_opts *o) {
    struct db_i *dbip = gedp->dbip;
    struct rt_wdb *wdbp = writer(dbip);
    old_facetize_capture_begin(o);
    struct model *m = nmg_mm();
    struct model *result = nullptr;
    union tree *acc = walk_trees(dbip, argc, argv, &m, o->tnurb != 0);
    if (acc) {
        // Set to failure beforehand, so that a boolean that is cut short is not taken for a
        // success.
        volatile int status = 1;
        const struct zn_tol *tol = &wdbp->wdb_tol;
        bool ok = old_facetize_guarded([&] { status = nmg_boolean(acc, m, &rt_vlfree, tol); });
        if (ok && status == 0) {
            if (acc->tr_op != OP_TESS || !acc->tr_d.td_r) {
                result = m;
            } else if (acc->tr_d.td_r->l.magic == NMG_REGION_MAGIC) {
                acc->tr_d.td_r = nullptr;  // the region stays in the model
                result = m;
            }
        }
        // The model is passed as the one to keep, since it may be the result. If it is not, it is
        // killed just below, after the tree whose leaves point into it is gone.
        old_facetize_free_tree(acc, m);
    }
    // Also covers a failed walk, because walk_trees frees its partial tree but leaves the shared
    // model alone.
    if (!result) nmg_km(m);
    old_facetize_capture_end(o);
    return result;
}

}  // namespace

int old_facetize_method_nmg(struct ged *gedp, int argc, const char **argv, const char *newname,
                            struct _old_ged_facetize_opts *o) {
    struct db_i *dbip = gedp->dbip;
    struct rt_wdb *wdbp = writer(dbip);
    const struct zn_tol *tol = &wdbp->wdb_tol;
    int ret = 1;
    struct model *m = nmg_evaluate(gedp, argc, argv, o);
    if (!m) {
        if (o->verbosity > 1) zu_log("NMG(%s):  no resulting region, aborting\n", newname);
        goto done;
    }
    // Triangulating is a separate step for NMG output alone; a BoT consists of triangles anyway,
    // so the conversion below covers that case.
    if (o->triangles && o->nmg_output) {
        old_facetize_capture_begin(o);
        bool ok = old_facetize_guarded([&] { nmg_triangulate_model(m, &rt_vlfree, tol); });
        // Logged while the capture is still on, so this line lands in the captured text. The
        // message after the capture has ended goes to the normal log.
        if (!ok) zu_log("WARNING: triangulation failed!!!\n");
        old_facetize_capture_end(o);
        if (!ok) {
            if (o->verbosity > 1) zu_log("NMG(%s):  triangulation failed, aborting\n", newname);
            nmg_km(m);
            goto done;
        }
    }
    if (o->nmg_output) {
        ret = old_facetize_write_nmg(dbip, m, newname, o);
    } else {
        struct rt_bot_internal *volatile bot = nullptr;
        old_facetize_capture_begin(o);
        bool ok = old_facetize_guarded([&] { bot = nmg_mdl_to_bot(m, &rt_vlfree, tol); });
        old_facetize_capture_end(o);
        // The BoT is a separate object, so the model can go at this point whether or not the
        // conversion worked.
        nmg_km(m);
        if (!ok || !bot) {
            if (o->verbosity > 1) zu_log("NMG(%s): conversion to BOT failed, aborting\n", newname);
            goto done;
        }
        ret = old_facetize_write_bot(dbip, bot, newname, o);
    }
done:
    if (ret && !o->quiet) zu_log("NMG: failed to generate %s\n", newname);
    return ret;
}

// ---- Mesh-boolean method ----

int old_facetize_manifold_op(union tree *tp, union tree *tl, union tree *tr, int op,
                             struct zu_list *, const struct zn_tol *tol, void *data) {
    auto *ev = static_cast<ManifoldEval *>(data);
    struct manifold_mesh *lmesh = nullptr, *rmesh = nullptr, *result = nullptr;
    bool failed = false;

    // Mesh of each operand: its region converted, else the mesh of an earlier operation.
    auto operand_mesh = [&](union tree * t) -> struct manifold_mesh * {
        struct manifold_mesh *mesh = nullptr;
        if (struct nmgregion *r = ev->region_of(t)) mesh = mesh_from_region(r, tol);
        if (!mesh) {
            mesh = ev->mesh_of(t);
            if (mesh) {
                // Taking the mesh out of both the set and the node makes this function its sole
                // owner, and it is freed at the end with the converted ones. Without this
                // release_operand would free it as well.
                ev->meshes.erase(mesh);
                t->tr_d.td_r = nullptr;
            }
        }
        return mesh;
    };
    lmesh = operand_mesh(tl);
    rmesh = operand_mesh(tr);

    if (lmesh && rmesh) {
        mb::OpType mop = mb::OpType::Add;
        // This number appears in the debug output alone: 0 for a union, 1 for a subtraction, 2 for
        // an intersection.
        int opnum = 0;
        if (op == OP_SUBTRACT) {
            mop = mb::OpType::Subtract;
            opnum = 1;
        } else if (op == OP_INTERSECT) {
            mop = mb::OpType::Intersect;
            opnum = 2;
        }
        mb::Manifold left(mesh_gl(lmesh));
        mb::Manifold right(mesh_gl(rmesh));
        // The constructor reports an unusable mesh through its status, so both operands are
        // checked before the boolean is tried.
        if (left.Status() != mb::Error::NoError) {
            zu_log("Error - a invalid\n");
            failed = true;
        } else if (right.Status() != mb::Error::NoError) {
            zu_log("Error - b invalid\n");
            failed = true;
        }
        const char *lname = tl->tr_d.td_name ? tl->tr_d.td_name : "";
        const char *rname = tr->tr_d.td_name ? tr->tr_d.td_name : "";
        const bool debug = debug_requested();
        if (!failed && debug) {
            fprintf(stderr, "%s %d %s\n", lname, opnum, rname);
            // write_debug_obj refuses to overwrite, so the files of the previous operation have to
            // be removed first. The pair on disk is then that of the latest operation.
            zu_file_delete("left.obj");
            zu_file_delete("right.obj");
            write_debug_obj(left, "left.obj");
            write_debug_obj(right, "right.obj");
        }
        mb::Manifold out;
        bool threw = false;
        if (!failed) {
            try {
                out = old_facetize_boolean(left, right, mop);
            } catch (...) {
                threw = true;
            }
        }
        if (threw) {
            zu_log("Manifold boolean library threw failure\n");
            if (debug) {
                fprintf(stderr, "Manifold op: %d\n", opnum);
                // The same two solids are written again under their objects' names, so the generic
                // copies are removed.
                zu_file_delete("left.obj");
                zu_file_delete("right.obj");
                write_debug_obj(left, debug_file_name(lname));
                write_debug_obj(right, debug_file_name(rname));
                zu_exit(
                    1,
                    "Exiting to avoid overwriting debug outputs from Manifold boolean failure.\n");
            }
            failed = true;
        } else if (!failed && out.Status() != mb::Error::NoError) {
            zu_log("Error - bool result invalid\n");
            failed = true;
        }
        if (!failed) {
            mb::MeshGL64 gl = out.GetMeshGL64();
            // Dividing by 3 is right only for three properties per vertex: 24 values are 8
            // vertices. With six properties the count would be doubled, so the test below rejects
            // any other numProp before the counts are used.
            const size_t nv = gl.vertProperties.size() / 3, nf = gl.triVerts.size() / 3;
            if (nv > std::numeric_limits<uint32_t>::max() ||
                nf > std::numeric_limits<uint32_t>::max() || gl.numProp != 3) {
                failed = true;
            } else {
                result = mesh_new();
                result->num_vertices = static_cast<uint32_t>(nv);
                result->num_faces = static_cast<uint32_t>(nf);
                if (nv) {
                    result->vertices = static_cast<double *>(
                        zu_calloc(nv * 3, sizeof(double), "manifold vertices"));
                    for (size_t i = 0; i < nv * 3; i++) result->vertices[i] = gl.vertProperties[i];
                }
                if (nf) {
                    result->faces = static_cast<uint32_t *>(
                        zu_calloc(nf * 3, sizeof(uint32_t), "manifold faces"));
                    for (size_t i = 0; i < nf * 3; i++)
                        result->faces[i] = static_cast<uint32_t>(gl.triVerts[i]);
                }
                // The solidity check wants signed indices while the mesh stores unsigned ones,
                // hence the temporary copy.
                std::vector<int> faces(nf * 3);
                for (size_t i = 0; i < nf * 3; i++) faces[i] = static_cast<int>(result->faces[i]);
                // An empty result is accepted without the check. Intersecting two solids that do
                // not touch gives zero faces, and that mesh can still be an operand further up the
                // tree.
                if (nf &&
                    zg_trimesh_solid2(int(nv), int(nf), result->vertices, faces.data(), nullptr)) {
                    zu_log(
                        "Error: Manifold boolean succeeded, but result reports as non-solid: "
                        "failure.\n");
                    failed = true;
                }
            }
        }
    } else {
        failed = true;
    }

    // The operands are used up whatever the outcome.
    release_operand(ev, tl);
    release_operand(ev, tr);
    old_facetize_mesh_free(lmesh);
    old_facetize_mesh_free(rmesh);
    tp->tr_d.td_r = nullptr;
    if (failed) {
        // The result can exist even though the operation failed, namely when it was built and then
        // found not to be solid.
        old_facetize_mesh_free(result);
        return -1;
    }
    tp->tr_op = OP_TESS;
    tp->tr_d.td_r = reinterpret_cast<struct nmgregion *>(result);
    // The slot has the type of a region pointer, so being listed here is what lets mesh_of
    // recognise the mesh. It also gets the mesh freed if the evaluation stops later.
    ev->meshes.insert(result);
    return 0;
}

namespace {

// Evaluates the trees under the names with the mesh-boolean layer; the mesh, or null.
struct manifold_mesh *manifold_evaluate(struct ged *gedp, int argc, const char **argv,
                                        struct _old_ged_facetize_opts *o) {
    struct db_i *dbip = gedp->dbip;
    struct rt_wdb *wdbp = writer(dbip);
    const struct zn_tol *tol = &wdbp->wdb_tol;
    struct manifold_mesh *mesh = nullptr;
    old_facetize_capture_begin(o);
    union tree *acc = walk_trees(dbip, argc, argv, nullptr, false);
    if (acc) {
        ManifoldEval ev{o, {}, {}};
        // The leaf models are noted before the evaluation, because a leaf that the evaluator folds
        // away can no longer be reached through the tree afterwards.
        std::function<void(union tree *)> gather = [&](union tree *t) {
            if (!t) return;
            if (t->tr_op == OP_TESS && t->tr_d.td_r && t->tr_d.td_r->l.magic == NMG_REGION_MAGIC)
                ev.models.insert(t->tr_d.td_r->m_p);
            if (t->tr_op == OP_UNION || t->tr_op == OP_INTERSECT || t->tr_op == OP_SUBTRACT ||
                t->tr_op == OP_XOR) {
                gather(t->tr_b.tb_left);
                gather(t->tr_b.tb_right);
            }
        };
        gather(acc);
        union tree *res = rt_booltree_eval(acc, &rt_vlfree, tol, old_facetize_manifold_op, 0, &ev);
        if (res) {
            if (struct manifold_mesh *m = ev.mesh_of(res)) {
                mesh = m;
                // The mesh now belongs to the caller, so it leaves the set before the sweep, and
                // the node is cleared so that the release below does not free it.
                ev.meshes.erase(m);
                res->tr_d.td_r = nullptr;
            } else if (struct nmgregion *r = ev.region_of(res)) {
                // No boolean has run when the tree comes down to a single region, so it is
                // converted here. The mesh is a copy; the region's model is still killed by the
                // release below.
                mesh = mesh_from_region(r, tol);
            }
        }
        // Leaf models and meshes that the evaluation did not use up.
        std::function<void(union tree *)> release = [&](union tree *t) {
            if (!t) return;
            switch (t->tr_op) {
                case OP_TESS:
                    release_operand(&ev, t);
                    break;
                case OP_UNION:
                case OP_INTERSECT:
                case OP_SUBTRACT:
                case OP_XOR:
                    release(t->tr_b.tb_left);
                    release(t->tr_b.tb_right);
                    break;
                default:
                    break;
            }
        };
        // The order matters: first the tree's own operands are released, which removes them from
        // both sets, then the meshes left in the set are freed, then the tree, and last the models
        // no node led to.
        release(acc);
        for (struct manifold_mesh *m : ev.meshes) old_facetize_mesh_free(m);
        db_free_tree(acc);
        for (struct model *m : ev.models) nmg_km(m);
    }
    old_facetize_capture_end(o);
    return mesh;
}

}  // namespace

int old_facetize_method_manifold(struct ged *gedp, int argc, const char **argv, const char *newname,
                                 struct _old_ged_facetize_opts *o) {
    if (!argc || !argv || !o) return 1;
    int ret = 1;
    struct manifold_mesh *mesh = manifold_evaluate(gedp, argc, argv, o);
    // A missing mesh and an empty one both count as failure, so no object without faces is
    // written.
    if (mesh && mesh->num_faces > 0) {
        auto *bot = static_cast<struct rt_bot_internal *>(
            zu_calloc(1, sizeof(struct rt_bot_internal), "rt_bot_internal"));
        bot->magic = RT_BOT_INTERNAL_MAGIC;
        bot->bot_mode = RT_BOT_SOLID;
        bot->orientation = RT_BOT_CCW;
        bot->bot_flags = 0;
        bot->num_vertices = mesh->num_vertices;
        bot->num_faces = mesh->num_faces;
        // The arrays are copied and not handed over, so the mesh can be freed below however the
        // write ends, while the BoT passes to old_facetize_write_output.
        bot->vertices = static_cast<fastf_t *>(
            zu_calloc(size_t(mesh->num_vertices) * 3, sizeof(fastf_t), "bot vertices"));
        bot->faces =
            static_cast<int *>(zu_calloc(size_t(mesh->num_faces) * 3, sizeof(int), "bot faces"));
        for (size_t i = 0; i < size_t(mesh->num_vertices) * 3; i++)
            bot->vertices[i] = mesh->vertices[i];
        for (size_t i = 0; i < size_t(mesh->num_faces) * 3; i++)
            bot->faces[i] = static_cast<int>(mesh->faces[i]);
        // With -n the mesh is written as an NMG object, as every other method does.
        ret = old_facetize_write_output(gedp->dbip, bot, newname, o) ? 1 : 0;
    }
    old_facetize_mesh_free(mesh);
    if (ret && !o->quiet) zu_log("MANIFOLD: failed to generate %s\n", newname);
    return ret;
}
