// Repair of a BoT that should be a closed solid: coincident vertices are merged, and holes up to
// a size limit filled, until the mesh-boolean layer accepts the result; the ray tracer may check
// it afterwards (the lint).

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <tracer/wdb.h>
#include <zg/trimesh.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>

#include <climits>
#include <exception>
#include <utility>
#include <vector>

#include "bot_mesh_ops_private.h"

using zarvik::mesh_bool::Error;
using zarvik::mesh_bool::Manifold;
using zarvik::mesh_bool::MeshGL;
using zarvik::mesh_bool::MeshGL64;

namespace {

// A new solid BoT with room for nv vertices and nf faces, both arrays from calloc.
rt_bot_internal *new_solid_bot(size_t nv, size_t nf) {
    // The zeroed struct leaves both array pointers null when their count is 0, so an empty BoT
    // carries no arrays.
    auto *bot = static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "rt_bot_internal"));
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    bot->bot_mode = RT_BOT_SOLID;
    bot->orientation = RT_BOT_CCW;
    bot->bot_flags = 0;
    bot->num_vertices = nv;
    bot->num_faces = nf;
    if (nv) {
        bot->vertices = static_cast<fastf_t *>(calloc(3 * nv, sizeof(fastf_t)));
        if (!bot->vertices) zu_bomb("rt_bot_from_meshgl: out of memory\n");
    }
    if (nf) {
        bot->faces = static_cast<int *>(calloc(3 * nf, sizeof(int)));
        if (!bot->faces) zu_bomb("rt_bot_from_meshgl: out of memory\n");
    }
    return bot;
}

// Serves the float and the double mesh alike. Only the first three properties of each vertex, its
// position, are copied; further ones are skipped by the stride np.
template <class Mesh>
rt_bot_internal *bot_of(const Mesh &mesh) {
    // The floor of 3 keeps the division below from dividing by zero on a mesh that reports no
    // properties. With numProp 5 and 20 values there are 4 vertices, and vertex 2 starts at value
    // 10.
    const size_t np = mesh.numProp < 3 ? 3 : (size_t)mesh.numProp;
    const size_t nv = mesh.vertProperties.size() / np, nf = mesh.triVerts.size() / 3;
    // A mesh without triangles gives an empty BoT even when it has vertices.
    rt_bot_internal *bot = new_solid_bot(nf ? nv : 0, nf);
    if (!nf) return bot;
    for (size_t v = 0; v < nv; v++)
        for (int c = 0; c < 3; c++) bot->vertices[3 * v + c] = (fastf_t)mesh.vertProperties[np * v + c];
    for (size_t i = 0; i < 3 * nf; i++) bot->faces[i] = (int)mesh.triVerts[i];
    return bot;
}

// Lets the callers index vertices through faces without further checks. Missing arrays are refused
// only when there are faces, so an empty BoT passes.
bool faces_in_range(const rt_bot_internal *bot) {
    if (bot->num_faces && (!bot->faces || !bot->vertices)) return false;
    // Face indices are int, and rt_bot_repair hands both counts on as int.
    if (bot->num_vertices > (size_t)INT_MAX || bot->num_faces > (size_t)INT_MAX) return false;
    for (size_t i = 0; i < 3 * bot->num_faces; i++)
        if (bot->faces[i] < 0 || (size_t)bot->faces[i] >= bot->num_vertices) return false;
    return true;
}

// ---- Lint ----

struct lint_state {
    int face;  // the face being shot
    int miss;  // set when a ray missed
    application ap;
    // Borrowed from the caller of the lint and only read.
    const rt_bot_internal *bot;
};

// Leaves the miss flag alone: the lint counts only rays that reach lint_miss.
int lint_hit(struct application *, struct partition *part_head, struct seg *) {
    return part_head->pt_forw == part_head ? 1 : 0;
}

// The flag is never cleared during a run, so one miss among all the rays decides the result.
int lint_miss(struct application *ap) {
    static_cast<lint_state *>(ap->a_uptr)->miss = 1;
    return 0;
}

int lint_overlap(struct application *, struct partition *, struct region *, struct region *,
                 struct partition *) {
    return 0;
}

// Shoots back into every face but the last from just outside it.
void lint_worker(int, void *arg) {
    auto *st = static_cast<lint_state *>(arg);
    const rt_bot_internal *bot = st->bot;
    for (size_t i = 0; i + 1 < bot->num_faces; i++) {
        st->face = (int)i;
        const fastf_t *p[3];
        for (int k = 0; k < 3; k++) p[k] = &bot->vertices[3 * (size_t)bot->faces[3 * i + k]];
        vect_t e1, e2, e3, n;
        VSUB2(e1, p[1], p[0]);
        VSUB2(e2, p[2], p[0]);
        VSUB2(e3, p[2], p[1]);
        const double longest = fmax(MAGNITUDE(e1), fmax(MAGNITUDE(e2), MAGNITUDE(e3)));
        VCROSS(n, e1, e2);
        // Twice the triangle's area, so cross / longest is its height over the longest edge. Edges
        // 3, 4 and 5 give 12 / 5 = 2.4. The test below refuses tiny edges, tiny heights and
        // slivers that are thin relative to their length.
        const double cross = MAGNITUDE(n);
        // Degenerate faces have no side to shoot from.
        if (!(longest >= SQRT_SMALL_FASTF) || cross / longest < SQRT_SMALL_FASTF ||
            cross < longest * longest * SQRT_SMALL_FASTF)
            continue;
        VUNITIZE(n);
        // The cross product points outwards for counter-clockwise faces; clockwise ones need it
        // turned so that the ray still starts outside.
        if (bot->orientation == RT_BOT_CW) VREVERSE(n, n);
        point_t c;
        VADD3(c, p[0], p[1], p[2]);
        VSCALE(c, c, 1.0 / 3.0);
        const double cm = MAGNITUDE(c);
        // The start must stay distinct from the face after rounding, so the offset grows with the
        // centroid's distance from the origin: at 1000 it is 1e-9, if that exceeds the fixed
        // minimum.
        const double offset = (cm * 1e-12 > SQRT_SMALL_FASTF && cm > 1.0) ? cm * 1e-12 : SQRT_SMALL_FASTF;
        VJOIN1(st->ap.a_ray.r_pt, c, offset, n);
        // The ray runs back against the outward normal, through the face's centroid, so a closed
        // solid has to be hit.
        VREVERSE(st->ap.a_ray.r_dir, n);
        rt_shootray(&st->ap);
    }
}

}  // namespace

struct rt_bot_internal *rt_bot_from_meshgl(const MeshGL &mesh) {
    return bot_of(mesh);
}

// Unlike rt_bot_from_meshgl, gives null rather than an empty BoT when there is not even one
// triangle.
struct rt_bot_internal *bot_from_mesh64(const MeshGL64 &mesh) {
    if (mesh.triVerts.size() < 3) return nullptr;
    return bot_of(mesh);
}

// Returns 0 when no ray missed, 1 when at least one did, and -1 when the check could not be run.
// The BoT is raytraced as the only object of a temporary in-memory database.
extern "C" int rt_bot_repair_lint(struct rt_bot_internal *bot) {
    if (!bot) return -1;
    RT_BOT_CK_MAGIC(bot);
    // lint_worker reads vertices through the face indices unchecked, so they are verified here
    // first.
    if (!bot->num_faces || !faces_in_range(bot)) return -1;

    db_i *dbip = db_open_inmem();
    if (!dbip) return -1;
    rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM);
    rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    intern.idb_major_type = DB5_MAJORTYPE_ZARVIK;
    intern.idb_minor_type = ID_BOT;
    intern.idb_functab = &OBJ[ID_BOT];
    // The database gets a duplicate; the caller's BoT stays intact for lint_worker to aim from.
    intern.idb_ptr = rt_bot_dup(bot);
    if (!wdbp || wdb_put_internal(wdbp, "r.bot", &intern, 1.0) < 0 ||
        !db_lookup(dbip, "r.bot", 0)) {
        db_close(dbip);
        return -1;
    }

    rt_i *rtip = rt_i_create(dbip);
    const char *names[1] = {"r.bot"};
    if (rt_gettrees_and_attrs(rtip, nullptr, 1, names, 1) < 0) {
        rt_i_destroy(rtip);
        db_close(dbip);
        return -1;
    }
    rt_prep_parallel(rtip, 1);
    auto *res = static_cast<resource *>(zu_calloc(1, sizeof(resource), "lint resource"));
    rt_init_resource(res, 0, rtip);

    auto *st = static_cast<lint_state *>(zu_calloc(1, sizeof(lint_state), "lint state"));
    st->bot = bot;
    st->ap.a_magic = RT_APPLICATION_MAGIC;
    st->ap.a_ray.magic = RT_RAY_MAGIC;
    st->ap.a_rt_i = rtip;
    st->ap.a_resource = res;
    st->ap.a_onehit = 1;
    st->ap.a_hit = lint_hit;
    st->ap.a_miss = lint_miss;
    st->ap.a_overlap = lint_overlap;
    st->ap.a_uptr = st;
    // One worker only: st holds a single application whose ray is overwritten for each face.
    zu_parallel(lint_worker, 1, st);

    const int result = st->miss ? 1 : 0;
    if (st->miss) zu_log("rt_bot_repair lint: unexpected miss\n");
    rt_i_destroy(rtip);
    // The raytrace instance is already gone here, so none is passed.
    rt_clean_resource_basic(nullptr, res);
    zu_free(res, "lint resource");
    zu_free(st, "lint state");
    db_close(dbip);
    return result;
}

// Returns 0 with a new BoT in *out, 1 when there is nothing to repair, and -1 on failure; *out is
// null in the last two cases. The input BoT is not modified, while settings also carries results
// back.
extern "C" int rt_bot_repair(struct rt_bot_internal **out, struct rt_bot_internal *bot,
                             struct rt_bot_repair_settings *settings) {
    if (!out) return -1;
    *out = nullptr;
    if (!bot || !settings) return -1;
    RT_BOT_CK_MAGIC(bot);
    if (!faces_in_range(bot)) return -1;

    // Clockwise faces go in turned round, so that everything downstream is counter-clockwise.
    const bool cw = bot->orientation == RT_BOT_CW;
    // Works on a copy. Swapping the last two corners turns a face round: (0, 1, 2) becomes (0, 2,
    // 1).
    std::vector<int> faces(bot->faces, bot->faces + 3 * bot->num_faces);
    if (cw)
        for (size_t i = 0; i < bot->num_faces; i++) std::swap(faces[3 * i + 1], faces[3 * i + 2]);
    MeshGL64 m64;
    m64.numProp = 3;
    m64.vertProperties.assign(bot->vertices, bot->vertices + 3 * bot->num_vertices);
    m64.triVerts.assign(faces.begin(), faces.end());

    const int errors = zg_trimesh_solid2((int)bot->num_vertices, (int)bot->num_faces,
                                         bot->vertices, bot->faces, nullptr);
    // Merge reports whether it joined any vertices. Even a mesh that passes the solid check goes
    // on if it did, since the result then differs from the input.
    const bool merged = m64.Merge();
    if (errors == 0 && !merged) return 1;

    try {
        Manifold solid(m64);
        // Merging alone was enough. This path leaves settings untouched: volume and lint_result
        // are set only after hole filling.
        if (solid.Status() == Error::NoError) {
            *out = rt_bot_from_meshgl(solid.GetMeshGL());
            return 0;
        }

        // Fill the holes within the limits.
        zg_repair_settings zs = {settings->max_hole_area, settings->max_hole_percent};
        int *rfaces = nullptr, n_rfaces = 0, n_rpnts = 0;
        point_t *rpnts = nullptr;
        // Starts again from the input's vertices and the turned faces, not from the merged mesh.
        const int rc = zg_trimesh_repair(&rfaces, &n_rfaces, &rpnts, &n_rpnts, faces.data(),
                                         (int)bot->num_faces,
                                         reinterpret_cast<const point_t *>(bot->vertices),
                                         (int)bot->num_vertices, &zs);
        auto release = [&] {
            zu_free(rfaces, "repaired faces");
            zu_free(rpnts, "repaired points");
        };
        if (rc == 1) {
            release();
            return 1;
        }
        if (rc < 0 || n_rfaces <= 0 || n_rpnts <= 0 || !rfaces || !rpnts) {
            release();
            return -1;
        }
        MeshGL m32;
        m32.numProp = 3;
        for (int v = 0; v < n_rpnts; v++)
            for (int c = 0; c < 3; c++) m32.vertProperties.push_back((float)rpnts[v][c]);
        // The count is widened before the multiplication so that it cannot overflow int. The mesh
        // now has its own copies, and the repair's arrays can go.
        m32.triVerts.assign(rfaces, rfaces + 3 * (size_t)n_rfaces);
        release();

        Manifold filled(m32);
        if (filled.Status() != Error::NoError) {
            // Tells the caller this failure apart from the others that return -1.
            settings->not_manifold = 1;
            return -1;
        }
        // Stored before the test, so the caller can see the negative volume that caused a refusal.
        settings->volume = filled.Volume();
        if (settings->volume < 0) return -1;
        rt_bot_internal *result = rt_bot_from_meshgl(filled.GetMeshGL());
        // The lint only informs: the repaired BoT is handed out and 0 returned whatever it finds.
        if (settings->lint) settings->lint_result = rt_bot_repair_lint(result);
        *out = result;
        return 0;
    } catch (const std::exception &) {
        // The layer unites nothing here; a failure of its own means the repair failed.
        return -1;
    }
}
