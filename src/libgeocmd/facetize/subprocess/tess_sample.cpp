// The worker's sampling methods: point sampling by ray tracing, the continuation polygonizer
// (CM), screened Poisson reconstruction (SPSR), and the shared decimation step.

#include <measure/mesh.h>
#include <setjmp.h>
#include <tracer/db.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/pnts.h>
#include <tracer/raytrace.h>
#include <tracer/sample.h>
#include <zg/spsr.h>
#include <zg/trimesh.h>
#include <zu/bomb.h>
#include <zu/env.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/vls.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "facetworker.h"

namespace {

// Turns an object into a solid triangle mesh by way of sampling. obj_pnts_sample collects points
// and stores the thickness, box volumes and target size in pnt_options; cm_tessellate reads such
// values from cm_options, so the sampling part has to be copied over between the two steps.
// spsr_tessellate works from the points themselves. Both methods build a raw mesh, hand it to
// bot_decimate_copy, which takes it over, and give the result out only when it passes the solid
// check; on failure they return 1 and leave the output pointer alone.
struct Box {
    // Starts inside out so that the first point sets both corners. A box without points has
    // infinite volume and diagonal, so callers make sure there are points before they ask.
    double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX};
    double hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    void add(const double *p) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    double volume() const { return std::fabs((hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2])); }
    double diagonal() const {
        const double dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }
};

// Zeroed memory means null arrays and counts of 0, so bot_free can release the mesh however far a
// method got in filling it.
struct rt_bot_internal *new_mesh() {
    auto *bot = static_cast<struct rt_bot_internal *>(
        zu_calloc(1, sizeof(struct rt_bot_internal), "rt_bot_internal"));
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    bot->bot_mode = RT_BOT_SOLID;
    bot->orientation = RT_BOT_UNORIENTED;
    return bot;
}

Box mesh_box(const struct rt_bot_internal *bot) {
    Box b;
    for (size_t k = 0; k < bot->num_vertices; ++k) b.add(bot->vertices + 3 * k);
    return b;
}

// The library check answers nonzero for a mesh with defects, hence true is the bad answer here.
bool mesh_not_solid(const struct rt_bot_internal *bot) {
    return zg_trimesh_solid2(static_cast<int>(bot->num_vertices), static_cast<int>(bot->num_faces),
                             bot->vertices, bot->faces, nullptr) != 0;
}

// Where the normal lies in a point record of the kind; 0 for kinds without normals.
size_t normal_offset(rt_pnt_type type) {
    // Each record begins with its list link, so a normal can't sit at offset 0 and that value is
    // free to mean none. A kind with normals that has no case here is refused by spsr_tessellate.
    switch (type) {
        case RT_PNT_TYPE_NRM:
            return offsetof(struct pnt_normal, n);
        case RT_PNT_TYPE_COL_NRM:
            return offsetof(struct pnt_color_normal, n);
        case RT_PNT_TYPE_SCA_NRM:
            return offsetof(struct pnt_scale_normal, n);
        case RT_PNT_TYPE_COL_SCA_NRM:
            return offsetof(struct pnt_color_scale_normal, n);
        default:
            return 0;
    }
}

// The inputs of the guarded decimation, kept where a jump back still finds them.
struct rt_bot_internal *g_decimate_input = nullptr;
// Set before setjmp and read after a jump: static storage keeps its value there, while a changed
// non-volatile local need not. The one pair serves every call, so decimations must run one at a
// time.
struct rt_bot_internal *g_decimate_copy = nullptr;

}  // namespace

// Only a sample box of more than twice the object's volume is refused: object 100 and sample 250
// give 1.5 and fail, sample 0 gives 1.0 and passes. With object volume 0, a sample volume of 0
// passes as 0/0, and a larger one is infinite and fails.
bool sample_box_plausible(double obj_volume, double pnts_volume) {
    // A ratio that is not a number passes
    return !(std::fabs((obj_volume - pnts_volume) / obj_volume) > 1.0);
}

// A set feature_size is halved. Otherwise the smallest of the box sides and the mean thickness is
// scaled: sides 10, 20 and 4 with thickness 2 and scale 0.15 give 0.3. avg_thickness must have
// been filled by sampling before.
double sample_target_feature_size(const sample_opts &o, const double lo[3], const double hi[3]) {
    if (o.feature_size > 0) return o.feature_size * 0.5;
    const double dx = std::fabs(hi[0] - lo[0]);
    const double dy = std::fabs(hi[1] - lo[1]);
    const double dz = std::fabs(hi[2] - lo[2]);
    return o.feature_scale * std::min({dx, dy, dz, o.avg_thickness});
}

// Releases the records, then the list head, which carries no sample, then the holder. Records are
// taken to be of the pnt_normal kind that obj_pnts_sample asks for.
void pnts_free(struct rt_pnts_internal *pnts) {
    if (!pnts) return;
    if (auto *head = static_cast<struct pnt_normal *>(pnts->point)) {
        // Unlinking the front record first makes the head point to the next one, so no freed
        // record is read.
        while (!ZU_LIST_IS_EMPTY(&head->l)) {
            struct zu_list *lp = head->l.forw;
            zu_list_dequeue(lp);
            zu_free(lp, "struct pnt_normal");
        }
        zu_free(head, "struct pnt_normal");
    }
    zu_free(pnts, "rt_pnts_internal");
}

// The caller owns the returned sample and releases it with pnts_free. A sample refused as
// implausible still leaves its thickness and volumes in pnt_options.
struct rt_pnts_internal *obj_pnts_sample(const char *name, struct db_i *dbip, struct tess_opts *s) {
    if (!name || !dbip || !s) return nullptr;
    struct directory *dp = db_lookup(dbip, name, 0);
    if (!dp || dp->d_minor_type == 6 || dp->d_minor_type == 41) return nullptr;
    sample_opts &o = s->pnt_options;

    // Bounds of the object
    point_t c1 = {0, 0, 0}, c2 = {0, 0, 0};
    struct zu_vls msgs;
    zu_vls_init(&msgs);
    const char *av[1] = {name};
    (void)rt_obj_bounds(&msgs, dbip, 1, av, 0, c1, c2);
    if (zu_vls_strlen(&msgs)) zu_log("Bounds calculation: %s\n", zu_vls_cstr(&msgs));
    zu_vls_free(&msgs);
    Box obj;
    obj.add(c1);
    obj.add(c2);

    // Sample
    auto *pnts = static_cast<struct rt_pnts_internal *>(
        zu_calloc(1, sizeof(struct rt_pnts_internal), "rt_pnts_internal"));
    pnts->magic = RT_PNTS_INTERNAL_MAGIC;
    pnts->scale = 0;
    pnts->type = RT_PNT_TYPE_NRM;
    struct zn_tol tol = {ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999};
    // Fills avg_thickness, which the target size below depends on, so sampling has to come before
    // it.
    const int r = rt_gen_obj_pnts(pnts, &o.avg_thickness, dbip, name, &tol, RT_SAMPLE_RANDOM,
                                  o.max_pnts, o.max_sample_time, 1);
    // Past this check there is at least one record, which keeps the box of the points finite.
    if (r != 0 || pnts->count == 0 || !pnts->point) {
        pnts_free(pnts);
        return nullptr;
    }

    Box pts;
    const auto *head = static_cast<const struct pnt_normal *>(pnts->point);
    for (const struct zu_list *lp = head->l.forw; lp != &head->l; lp = lp->forw)
        pts.add(reinterpret_cast<const struct pnt_normal *>(lp)->v);
    o.obj_bbox_volume = obj.volume();
    o.pnts_bbox_volume = pts.volume();

    // A sample whose box differs too much from the object's is not plausible
    if (!sample_box_plausible(o.obj_bbox_volume, o.pnts_bbox_volume)) {
        pnts_free(pnts);
        return nullptr;
    }
    o.target_feature_size = sample_target_feature_size(o, obj.lo, obj.hi);
    zu_log("feature_size: %f\n", o.feature_size);
    zu_log("feature_scale: %f\n", o.feature_scale);
    zu_log("target_feature_size: %f\n", o.target_feature_size);
    return pnts;
}

// Polygonizes repeatedly, keeps the last accepted mesh in best, then decimates and checks it. The
// loop ends when size is no longer above 0.9 of the target, after eight retries without a success
// between them, or when time or memory runs out.
int cm_tessellate(struct rt_bot_internal **out, struct db_i *dbip, const char *name,
                  struct tess_opts *s, const fastf_t *seed) {
    if (!out || !dbip || !name || !s || !seed) return 1;
    const cm_opts &o = s->cm_options;
    const double fs = o.feature_size, target = o.target_feature_size, dfs = o.d_feature_size;
    double size = fs > 0 ? fs : 2 * o.avg_thickness;
    struct rt_bot_internal *best = nullptr;
    double best_size = 0, next = size;
    int used = 0, retries = 0;
    bool first = true;
    // Rises to the face count of each accepted mesh, so a later mesh can't replace one that has
    // more faces.
    size_t min_faces = 1000;

    struct polygonize_limits limits = {};
    limits.total_time_limit = o.max_time;
    limits.time_limit = o.max_cycle_time;
    limits.min_free_memory = 150000000ull;
    limits.verbosity = 1;

    while (size > 0.9 * target && retries <= 7) {
        limits.elapsed_before = used + 10;
        const int64_t t0 = zu_gettime();
        struct rt_bot_internal *mesh = new_mesh();
        int nf = 0, nv = 0;
        point_t *verts = nullptr;
        const int r =
            analyze_polygonize(&mesh->faces, &nf, &verts, &nv, size, seed, name, dbip, &limits);
        // Negative counts become 0, as the cast would turn them into huge sizes. The vertices are
        // attached even after a failure so that bot_free releases them with the mesh.
        mesh->num_faces = nf > 0 ? static_cast<size_t>(nf) : 0;
        mesh->num_vertices = nv > 0 ? static_cast<size_t>(nv) : 0;
        mesh->vertices = reinterpret_cast<fastf_t *>(verts);
        // Whole seconds, rounded down: a step of 1.9 seconds counts as 1 and fails the test for e
        // > 1 below.
        const int e = static_cast<int>((zu_gettime() - t0) / 1000000);

        struct rt_bot_internal *candidate = nullptr;
        bool fall_back = false, error_retry = false;
        if (r == 0 && mesh->num_faces >= min_faces && e > 1) {
            zu_log("CM: completed in %g seconds with size %g\n", static_cast<double>(e), size);
            // A quick step allows a bolder cut: after 3 seconds size 1 goes to 0.7, after 5 or
            // more to 0.9.
            next = e < 5 ? size * 0.7 : size * 0.9;
            min_faces = mesh->num_faces;
            bot_free(best);
            best = nullptr;
            retries = 0;
            candidate = mesh;
        } else if (r == 0) {
            bot_free(mesh);
            if (fs > 0)
                fall_back = true;
            else
                error_retry = true;
        } else {
            if (r == 2)
                zu_log("CM: timed out after %d seconds with size %g\n", o.max_cycle_time, size);
            if (r == 3) zu_log("CM: Too little available memory to continue, aborting\n");
            bot_free(mesh);
            if (r == 3) break;
            // A time-out before the first success calls for a coarser size: 0.2 becomes 1. The
            // flag first stays set, as the continue skips its reset.
            if (r == 2 && first) {
                size *= 5;
                retries++;
                continue;
            }
            if (r == 2 || fs > 0)
                fall_back = true;
            else
                error_retry = true;
        }

        if (error_retry) {
            zu_log("CM: error at size %g\n", size);
            // Until a mesh is accepted the cuts are large: 2 goes to 0.2, then 0.1, then 0.05.
            // Later ones are small, as a working size is close by.
            const double factor = first ? (retries == 0 ? 0.1 : 0.5) : 0.95;
            size *= factor;
            zu_log("CM: retrying with size %g\n", size);
            retries++;
            continue;
        }
        double candidate_size = size;
        if (fall_back) {
            if (best && best->num_faces) {
                if (fs > 0)
                    zu_log("CM: successfully created %d faces, feature size %g\n",
                           static_cast<int>(best->num_faces), best_size);
                else
                    zu_log(
                        "CM: unable to polygonize at target size (%g), using last successful "
                        "BoT with %d faces, feature size %g\n",
                        target, static_cast<int>(best->num_faces), best_size);
            }
            // candidate and best now name the same mesh, which is why the code below compares them
            // before freeing. Without an accepted mesh candidate is null.
            candidate = best;
            candidate_size = best_size;
            size = next = best_size;
        }

        // Account for the time of this step
        used += e;
        // Guesses the next step at twice this one, capped by max_cycle_time. With limits of 600
        // and 30 and e at 20, used 575 gives 605 and stops, used 565 gives 595 and goes on.
        if (used + std::min(2 * e, o.max_cycle_time) > o.max_time) {
            if (candidate != best) bot_free(best);
            best = candidate;
            best_size = candidate_size;
            break;
        }
        first = false;
        if (candidate != best) bot_free(best);
        best = candidate;
        best_size = candidate_size;
        size = next;
        if (r != 0) break;
    }
    const double final_size = size;

    if (!best) {
        zu_log("CM: surface reconstruction failed: %s\n", name);
        return 1;
    }
    if (!best->faces || !best->num_faces) {
        zu_log("CM: surface reconstruction failed: %s\n", name);
        bot_free(best);
        return 1;
    }
    zu_log("CM: successfully polygonized BoT with %d faces at feature size %g\n",
           static_cast<int>(best->num_faces), best_size);

    const double dsize = dfs > 0 ? dfs : 1.5 * final_size;
    zu_log("CM: decimating with feature size %g\n", dsize);
    // best must not be used after this call: it was either freed or comes back as mesh. In both
    // cases mesh is the one to free.
    struct rt_bot_internal *mesh = bot_decimate_copy(best, dsize);
    if (mesh == best || !mesh->num_vertices || !mesh->num_faces) {
        zu_log("decimation failed\n");
        bot_free(mesh);
        return 1;
    }
    const double vol = mesh_box(mesh).volume();
    // The mesh has to fill about the same box as the sampled points: for a volume of 100, results
    // from 50 to 150 pass.
    if (std::fabs(o.pnts_bbox_volume - vol) > 0.5 * o.pnts_bbox_volume) {
        bot_free(mesh);
        return 1;
    }
    if (mesh_not_solid(mesh)) {
        bot_free(mesh);
        zu_log("CM: facetization failed, final BoT was not solid\n");
        return 1;
    }
    zu_log("CM: decimation succeeded, final BoT has %d faces\n", static_cast<int>(mesh->num_faces));
    *out = mesh;
    return 0;
}

// Leaves pnts to the caller. The database is tested for null but not otherwise used.
int spsr_tessellate(struct rt_bot_internal **out, struct db_i *dbip, struct rt_pnts_internal *pnts,
                    struct tess_opts *s) {
    if (!out || !dbip || !pnts || !s || !pnts->point) return 1;
    const spsr_opts &o = s->spsr_options;
    // The reconstruction needs a normal per point: a point cloud of a kind without normals
    // (its records end before where a normal would be) cannot be used.
    const size_t normal_at = normal_offset(pnts->type);
    if (!normal_at) return 1;

    std::vector<double> coords, normals;
    Box box;
    const auto *head = static_cast<const struct zu_list *>(pnts->point);
    // Both arrays grow in step, so triple k of normals belongs to triple k of coords, as the
    // reconstruction expects.
    for (const struct zu_list *lp = head->forw; lp != head; lp = lp->forw) {
        const auto *pt = reinterpret_cast<const struct pnt *>(lp);
        const auto *n =
            reinterpret_cast<const fastf_t *>(reinterpret_cast<const char *>(lp) + normal_at);
        coords.insert(coords.end(), pt->v, pt->v + 3);
        normals.insert(normals.end(), n, n + 3);
        box.add(pt->v);
    }
    const int count = static_cast<int>(coords.size() / 3);
    if (count < 1) return 1;

    struct rt_bot_internal *mesh = new_mesh();
    int nf = 0, nv = 0;
    point_t *verts = nullptr;
    if (zg_3d_spsr(&mesh->faces, &nf, &verts, &nv, reinterpret_cast<const point_t *>(coords.data()),
                   reinterpret_cast<const vect_t *>(normals.data()), count, &o.s_opts) != 0) {
        // Attached so that bot_free also releases vertices that a failed run may have left.
        mesh->vertices = reinterpret_cast<fastf_t *>(verts);
        bot_free(mesh);
        return 1;
    }
    mesh->num_faces = nf > 0 ? static_cast<size_t>(nf) : 0;
    mesh->num_vertices = nv > 0 ? static_cast<size_t>(nv) : 0;
    mesh->vertices = reinterpret_cast<fastf_t *>(verts);

    // Without a set size, one percent of the sample's diagonal serves. The factor 1.5 applies to
    // either: diagonal 200 gives 2, then 3. A set d_feature_size is taken as it is.
    double fs = o.feature_size > 0 ? o.feature_size : 0.01 * box.diagonal();
    fs *= 1.5;
    const double dsize = o.d_feature_size > 0 ? o.d_feature_size : fs;
    zu_log("SPSR: decimating with feature size: %g\n", dsize);
    struct rt_bot_internal *mesh2 = bot_decimate_copy(mesh, dsize);
    // Getting the input back means that nothing was removed or the decimation was broken off; both
    // count as failure.
    if (mesh2 == mesh) {
        bot_free(mesh);
        return 1;
    }
    if (mesh_not_solid(mesh2)) {
        bot_free(mesh2);
        zu_log("SPSR: facetization failed, final BoT was not solid\n");
        return 1;
    }
    zu_log("SPSR: decimation succeeded, final BoT has %d faces\n",
           static_cast<int>(mesh2->num_faces));
    *out = mesh2;
    return 0;
}

// Works on a copy so that the input survives a decimation that breaks off. The caller gives bot
// away and owns the result: the copy if something was removed, with bot freed, or else bot itself
// with the copy freed.
struct rt_bot_internal *bot_decimate_copy(struct rt_bot_internal *bot, fastf_t feature_size) {
    if (!bot) return nullptr;
    g_decimate_input = bot;
    g_decimate_copy = new_mesh();
    g_decimate_copy->num_faces = bot->num_faces;
    g_decimate_copy->num_vertices = bot->num_vertices;
    if (bot->num_faces && bot->faces) {
        g_decimate_copy->faces =
            static_cast<int *>(zu_malloc(3 * bot->num_faces * sizeof(int), "bot faces"));
        memcpy(g_decimate_copy->faces, bot->faces, 3 * bot->num_faces * sizeof(int));
    }
    if (bot->num_vertices && bot->vertices) {
        g_decimate_copy->vertices = static_cast<fastf_t *>(
            zu_malloc(3 * bot->num_vertices * sizeof(fastf_t), "bot vertices"));
        memcpy(g_decimate_copy->vertices, bot->vertices, 3 * bot->num_vertices * sizeof(fastf_t));
    }

    const int id = zu_parallel_id();
    volatile size_t removed = 0;
    // Cleared again on both ways out, since a jump into a function that has already returned is
    // undefined.
    zu_setjmp_valid[id] = 1;
    // Reached a second time when the decimation jumps out: the half-changed copy is dropped and
    // the untouched input returned.
    if (setjmp(zu_jmpbuf[id])) {
        zu_setjmp_valid[id] = 0;
        bot_free(g_decimate_copy);
        g_decimate_copy = nullptr;
        return g_decimate_input;
    }
    removed = rt_bot_decimate_gct(g_decimate_copy, feature_size);
    zu_setjmp_valid[id] = 0;

    struct rt_bot_internal *copy = g_decimate_copy;
    struct rt_bot_internal *input = g_decimate_input;
    g_decimate_copy = g_decimate_input = nullptr;
    if (removed == 0) {
        bot_free(copy);
        return input;
    }
    bot_free(input);
    return copy;
}
