// Boolean evaluation of the requested trees over the tessellated leaves of the working copy:
// the walk collects the region trees, each BoT leaf becomes a closed mesh, the tree evaluator
// combines them with the mesh booleans, and the final mesh is checked, probed for being really
// empty, written as a BoT and cleaned of thin faces.

#include <setjmp.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/mesh_bool.h>
#include <tracer/plot.h>
#include <tracer/prim/bot.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <zg/trimesh.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>

#include <cmath>
#include <cstring>

#include "facetize_pipeline.h"

namespace mb = zarvik::mesh_bool;

namespace {

// The zeroed allocation is what makes the BoT empty: both counts are 0 and the array pointers are
// null. bot_of_mesh fills in the same base form, so mode and orientation are the same for empty
// and real results.
struct rt_bot_internal *empty_bot() {
    auto *bot = static_cast<struct rt_bot_internal *>(
        zu_calloc(1, sizeof(struct rt_bot_internal), "rt_bot_internal"));
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    bot->bot_mode = RT_BOT_SOLID;
    bot->orientation = RT_BOT_CCW;
    return bot;
}

// Two steps are needed because the struct and its arrays are separate allocations. Null is
// accepted.
void bot_free(struct rt_bot_internal *bot) {
    if (!bot) return;
    rt_bot_internal_free(bot);
    zu_free(bot, "rt_bot_internal");
}

// Reads vertProperties as packed x, y, z triples, so the mesh must carry exactly three properties
// per vertex. A cube with 24 property values and 36 indices gives 8 vertices and 12 faces. The
// values are copied, so the BoT does not depend on gl afterwards.
struct rt_bot_internal *bot_of_mesh(const mb::MeshGL64 &gl) {
    struct rt_bot_internal *bot = empty_bot();
    bot->num_vertices = gl.vertProperties.size() / 3;
    bot->num_faces = gl.triVerts.size() / 3;
    // With a count of 0 nothing is allocated and the pointer stays null from empty_bot; the faces
    // below follow the same rule.
    if (bot->num_vertices) {
        bot->vertices = static_cast<fastf_t *>(
            zu_malloc(bot->num_vertices * 3 * sizeof(fastf_t), "bot vertices"));
        for (size_t i = 0; i < bot->num_vertices * 3; i++) bot->vertices[i] = gl.vertProperties[i];
    }
    if (bot->num_faces) {
        bot->faces =
            static_cast<int *>(zu_malloc(bot->num_faces * 3 * sizeof(int), "bot faces"));
        // The indices are narrowed to int, so vertex numbers have to stay within its range.
        for (size_t i = 0; i < bot->num_faces * 3; i++)
            bot->faces[i] = static_cast<int>(gl.triVerts[i]);
    }
    return bot;
}

// The walk's tree and every payload of the evaluation go.
void release_tree(struct _ged_facetize_state *s) {
    if (s->bool_tree) db_free_tree(s->bool_tree);
    // The null marks the tree as gone. bot_booleval can release it before writing and then end in
    // fail, which comes here again and must not free it twice.
    s->bool_tree = nullptr;
    facetize_nodes_release(s);
}

// Reports first and releases afterwards. The constant 1 lets bot_booleval return the call
// directly. The text is a fallback that shows when no error message has been recorded in the
// state.
int fail(struct _ged_facetize_state *s, const char *text) {
    eval_report_failed(s, text);
    release_tree(s);
    return 1;
}

// Runs the walk under the calling thread's fatal-error guard; false when a fatal error came back.
bool guarded_walk(struct _ged_facetize_state *s, struct db_i *dbip, int argc, const char **argv,
                  const struct db_tree_state *init, int *ret) {
    // The walk's own result goes through ret, which keeps the caller's value if a fatal error cuts
    // the walk short. A caller therefore has to look at both the returned bool and ret.
    return zu_recovering(
        [&] { *ret = db_walk_tree(dbip, argc, argv, 1, init, nullptr, bot_region_end, bot_leaf_tess, s); });
}

}  // namespace

// A message recorded in first_error wins over the text passed in, since it was stored closer to
// the cause; with neither, "unknown failure" is printed.
void eval_report_failed(struct _ged_facetize_state *s, const char *text) {
    if (!s) return;
    if (s->first_error && zu_vls_strlen(s->first_error))
        facetize_log(s, 0, " failed: %s\n", zu_vls_cstr(s->first_error));
    else
        facetize_log(s, 0, " failed: %s\n", text ? text : "unknown failure");
}

int bot_booleval(struct _ged_facetize_state *s, struct db_i *dbip, struct rt_wdb *wdbp, int argc,
                 const char **argv, const char *newname, int to_working, int index, int total) {
    if (!s || !dbip || !wdbp || argc < 1 || !argv || !newname) return 1;
    // The sign of total picks the wording: index 1 with total 1 prints "[1 of 1]", a negative
    // total marks a perturb run numbered by index, and 0 prints no counter.
    if (total > 0)
        facetize_log(s, 0, "Processing %s [%d of %d]...", newname, index, total);
    else if (total < 0)
        facetize_log(s, 0, "Processing %s [%d perturb]...", newname, index);
    else
        facetize_log(s, 0, "Processing %s...", newname);
    // The state serves several evaluations, so a message left by an earlier one would otherwise be
    // reported as the cause of a failure here.
    if (s->first_error) zu_vls_trunc(s->first_error, 0);

    if (s->verbosity >= 1) {
        if (argc == 1)
            zu_log("%s: evaluating booleans...\n", argv[0]);
        else
            zu_log("Evaluating booleans for the trees of %d input objects...\n", argc);
    }

    // The emptiness probe compares the mesh with one named object, argv[0], so it makes sense for
    // a single input only.
    const bool probe = argc == 1;
    bool repair = false;
    if (argc == 1 && !s->no_fixup) {
        struct directory *dp = db_lookup(dbip, argv[0], 0);
        // A combination that is not a region gets no thin-face repair, and neither does a result
        // built from several inputs.
        repair = dp && (dp->d_flags & (RT_DIR_SOLID | RT_DIR_REGION));
    }

    // Counts the inputs that exist as solids or combinations. With none the walk is skipped,
    // bool_tree stays null and the empty-result branch is taken.
    int existing = 0;
    for (int i = 0; i < argc; i++) {
        struct directory *dp = argv[i] ? db_lookup(dbip, argv[i], 0) : nullptr;
        if (dp && (dp->d_flags & (RT_DIR_SOLID | RT_DIR_COMB))) existing++;
    }

    // Both fields are reset before the walk because its callbacks receive s, and the tests after
    // it must see this run's values.
    s->eval_failed = 0;
    s->bool_tree = nullptr;
    // The lowest bit of to_working sends the result into the database being walked; otherwise it
    // goes to s->dbip. bot_pipeline passes 0, so leaves come from the working copy and the result
    // lands in the user's database.
    struct db_i *target = (to_working & 1) ? dbip : s->dbip;

    if (existing > 0) {
        struct db_tree_state init;
        db_init_db_tree_state(&init, dbip);
        // The walk state holds pointers into wdbp, which must stay open until the walk is over.
        init.ts_tess_tol = &wdbp->wdb_ttol;
        init.ts_dist_tol = &wdbp->wdb_tol;
        init.ts_m = nullptr;
        int wret = 0;
        const bool ok = guarded_walk(s, dbip, argc, argv, &init, &wret);
        // Any one of the three signs ends the run, and tolerate_failures is not consulted at this
        // stage, unlike after the evaluation below.
        if (wret < 0 || !ok || s->eval_failed) {
            facetize_set_error(s, "database tree walk failed while preparing BoT leaves for "
                                  "Manifold boolean evaluation");
            return fail(s, nullptr);
        }
    }

    if (!s->bool_tree) {
        if (!s->no_empty) {
            if (facetize_write_bot(target, empty_bot(), newname, s->verbosity) != 0) {
                facetize_set_error(s, "unable to write empty BoT '%s' to the database", newname);
                return fail(s, "unable to write empty BoT to the database");
            }
            facetize_log(s, 0, " Success.\n");
            return 0;
        }
    } else {
        union tree *res =
            rt_booltree_eval(s->bool_tree, rt_vlfree_list(), &wdbp->wdb_tol, manifold_bool_op, 0, s);
        // A result that cannot be settled is treated as no result and ends in the branch for a
        // null res.
        if (res && !facetize_node_settle(s, res)) res = nullptr;
        // With failures tolerated the run goes on with whatever the evaluator could still combine.
        if (s->eval_failed && !s->tolerate_failures)
            return fail(s, "Boolean tree evaluation failed");
        if (!res) {
            if (s->tolerate_failures && s->tolerated_count > 0)
                facetize_set_error(s, "all evaluated components were omitted after tolerated "
                                      "failures; no partial result could be generated");
            return fail(s, "Boolean tree evaluation did not produce a result");
        }
        // The mesh belongs to the evaluation's payloads, so it may be used only until release_tree
        // runs.
        mb::Manifold *mesh = facetize_node_mesh(res);
        // A result node without a mesh counts as an empty shape, not as an error.
        if (!mesh) {
            if (!s->no_empty) {
                struct rt_bot_internal *eb = empty_bot();
                if (facetize_write_bot(target, eb, newname, s->verbosity) != 0) {
                    facetize_set_error(s, "unable to write empty BoT '%s' to the database",
                                       newname);
                    return fail(s, "unable to write empty BoT to the database");
                }
                facetize_log(s, 0, "Success.\n");
                release_tree(s);
                return 0;
            }
            release_tree(s);
        } else {
            // The status is tested before the triangles are extracted, so an invalid mesh does not
            // reach the database.
            const int code = facetize_manifold_status(*mesh);
            if (code != 0) {
                facetize_set_error(s, "final Manifold result for '%s' is invalid: %s", newname,
                                   manifold_status_text(code));
                return fail(s, "final Manifold result is invalid");
            }
            const mb::MeshGL64 gl = mesh->GetMeshGL64(-1);
            if (s->verbosity >= 2)
                zu_log("[FINAL_BOOL] obj=%s  final_mesh_SA=%.6f mm^2  num_verts=%zu  "
                       "num_faces=%zu\n",
                       argv[0] ? argv[0] : "?", mesh->SurfaceArea(), gl.NumVert(), gl.NumTri());
            struct rt_bot_internal *bot = bot_of_mesh(gl);
            if (probe) {
                double vol = 0;
                // fabs makes the volume independent of the triangle winding. An empty mesh skips
                // the call and keeps volume 0.
                if (bot->num_faces && bot->num_vertices)
                    vol = std::fabs(zg_trimesh_volume(
                        bot->faces, bot->num_faces,
                        reinterpret_cast<const point_t *>(bot->vertices), bot->num_vertices));
                // The inverted infinities let the first vertex set both bounds. Without vertices
                // each extent comes out as minus infinity and is handled as flat below.
                double bmin[3] = {INFINITY, INFINITY, INFINITY};
                double bmax[3] = {-INFINITY, -INFINITY, -INFINITY};
                for (size_t i = 0; i < bot->num_vertices; i++)
                    for (int k = 0; k < 3; k++) {
                        bmin[k] = std::fmin(bmin[k], bot->vertices[i * 3 + k]);
                        bmax[k] = std::fmax(bmax[k], bot->vertices[i * 3 + k]);
                    }
                double bvol = 1;
                for (int k = 0; k < 3; k++) {
                    const double e = bmax[k] - bmin[k];
                    // Written as a negation so that NaN also counts as flat, not just zero or
                    // negative extents.
                    if (!(e > 0)) bvol = 0;
                    else bvol *= e;
                }
                // The threshold scales with the bounding box: 100 by 50 by 20 gives 100000 and a
                // threshold of 1e-4. A flat or empty box uses the fixed 1e-12.
                const double T = bvol > 0 ? bvol * 1e-9 : 1e-12;
                // A tiny mesh volume alone does not discard the mesh. The source object's volume
                // is estimated too, and the mesh is swapped for an empty BoT only if that estimate
                // succeeds and is just as small.
                if (vol <= T && argv[0] && s->dbip) {
                    double est = -1;
                    if (crofton_volume(s->dbip, argv[0], &est) == 0 && std::fabs(est) <= T) {
                        bot_free(bot);
                        bot = empty_bot();
                    }
                }
            }
            // From here on mesh is invalid; bot holds its own copies and can still be written.
            release_tree(s);
            if (facetize_write_bot(target, bot, newname, s->verbosity) != 0) {
                // A refused name leaves the BoT here; a failed write has freed it
                if (!db_lookup(target, newname, 0)) bot_free(bot);
                facetize_set_error(s, "unable to write evaluated BoT '%s' to the database",
                                   newname);
                return fail(s, "unable to write evaluated BoT to the database");
            }
        }
    }

    if (repair) {
        struct directory *dp = db_lookup(target, newname, 0);
        // A null return leaves the BoT written above in place.
        if (struct rt_bot_internal *fixed = bot_thin_repair(s, target, dp, newname)) {
            // The old object and its directory entry go first, so the repaired BoT can take the
            // same name. dp must not be used after this.
            db_delete(target, dp);
            db_dirdelete(target, dp);
            if (facetize_write_bot(target, fixed, newname, s->verbosity) != 0) {
                facetize_set_error(s,
                                   "BoT fixup succeeded for '%s' but writing the repaired BoT "
                                   "failed",
                                   newname);
                return fail(s, "BoT fixup succeeded but writing the repaired BoT failed");
            }
        }
    }
    facetize_log(s, 0, " Success.\n");
    return 0;
}
