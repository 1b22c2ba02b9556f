// BoT mesh operations. Plate-mode conversion: rt_bot_plate_to_vol of an n x n grid plate
// (2 n^2 triangles, uniform thickness, round edges, no simplification), beside the same pieces
// (a sphere per vertex, a tube per edge, a prism per face) united stage by stage in the same
// balanced order three ways: through the mesh-boolean layer, through nmg_do_bool directly (the
// NMG union the layer ran on before the exact engine), and through CGAL's corefinement
// (PMP::corefine_and_compute_union). Repair:
// rt_bot_repair of a sphere soup of about 100,000 triangles whose vertices are all duplicated.
// Decimation: rt_bot_decimate_gct of an 81,920-triangle icosphere beside OpenMesh's Decimater
// with ModQuadric to the same face count. Each side of the plate conversion runs once, in a child
// process that reports its time, its peak resident memory and its result's volume (a side that
// crashes is reported as such and the others go on); repair runs once more in a child for its
// memory and volume.
// The peer comes first: its templates call functions named `face`, which the NMG record of that
// name would hide if it were declared before them.
#if __has_include(<CGAL/Polygon_mesh_processing/corefinement.h>)
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Surface_mesh.h>
#define HAVE_CGAL 1
#endif
#if __has_include(<OpenMesh/Tools/Decimater/DecimaterT.hh>)
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <OpenMesh/Tools/Decimater/DecimaterT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>
#define HAVE_OPENMESH 1
#endif

#include <benchmark/benchmark.h>
#include <math.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/wait.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_bool.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_index.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_shell.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_tri.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <tracer/plot.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/nmg.h>
#include <unistd.h>
#include <setjmp.h>
#include <zu/bomb.h>
#include <zu/malloc.h>
#include <zu/parallel.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../src/libtracer/prim/bot/bot_mesh_ops_private.h"
#include <tracer/mesh_bool.h>
#include "../src/libtracer/prim/mesh_bool/mesh_bool_private.h"
#include "ratio_reporter.h"

namespace {

using zarvik::mesh_bool::Manifold;
using zarvik::mesh_bool::MeshGL64;

const zn_tol kTol = ZN_TOL_INIT_STD;
constexpr double kThickness = 2.0;
constexpr double kCell = 10.0;  // grid spacing, mm

// The n x n grid plate over [0, 10 n]^2 in z = 0 (10 mm squares, two triangles each). With
// --wavy, z = 3 sin(0.4 i) cos(0.3 j) at grid point (i, j): the tubes' facets then meet at small
// angles, which the NMG unions do not all survive yet.
bool g_wavy = false;

rt_bot_internal *grid_plate(int n) {
    auto *bot = static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "bench plate"));
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    bot->bot_mode = RT_BOT_PLATE;
    bot->orientation = RT_BOT_CCW;
    bot->num_vertices = (size_t)(n + 1) * (n + 1);
    bot->num_faces = 2 * (size_t)n * n;
    bot->vertices = static_cast<fastf_t *>(zu_malloc(24 * bot->num_vertices, "bench verts"));
    bot->faces = static_cast<int *>(zu_malloc(12 * bot->num_faces, "bench faces"));
    bot->thickness = static_cast<fastf_t *>(zu_malloc(8 * bot->num_faces, "bench thickness"));
    for (int j = 0; j <= n; j++)
        for (int i = 0; i <= n; i++) {
            fastf_t *p = &bot->vertices[3 * (size_t)(j * (n + 1) + i)];
            p[0] = kCell * i, p[1] = kCell * j, p[2] = g_wavy ? 3.0 * sin(0.4 * i) * cos(0.3 * j) : 0.0;
        }
    size_t f = 0;
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
            const int tri[6] = {a, b, d, a, d, c};
            for (int k = 0; k < 6; k++) bot->faces[3 * f + k] = tri[k];
            bot->thickness[f] = bot->thickness[f + 1] = kThickness;
            f += 2;
        }
    return bot;
}

void free_bot(rt_bot_internal *bot) {
    rt_bot_internal_free(bot);
    zu_free(bot, "bench bot");
}

// The pieces of a plate with round edges, stage by stage, in the conversion's order.
std::vector<std::vector<MeshGL64>> plate_pieces(const rt_bot_internal *bot) {
    std::map<std::pair<int, int>, int> edges;
    for (size_t i = 0; i < bot->num_faces; i++) {
        const int *f = &bot->faces[3 * i];
        edges[std::minmax(f[0], f[1])]++;
        edges[std::minmax(f[1], f[2])]++;
        edges[std::minmax(f[0], f[2])]++;
    }
    const double h = kThickness / 2;
    std::vector<std::vector<MeshGL64>> stages(3);
    for (size_t v = 0; v < bot->num_vertices; v++) {
        const fastf_t *p = &bot->vertices[3 * v];
        stages[0].push_back(Manifold::Sphere(h, 8).Translate({p[0], p[1], p[2]}).GetMeshGL64());
    }
    for (const auto &[e, cnt] : edges)
        stages[1].push_back(bot_edge_tube(&bot->vertices[3 * e.first], &bot->vertices[3 * e.second], h));
    for (size_t i = 0; i < bot->num_faces; i++) {
        const fastf_t *p[3];
        for (int k = 0; k < 3; k++) p[k] = &bot->vertices[3 * (size_t)bot->faces[3 * i + k]];
        stages[2].push_back(bot_face_prism(p[0], p[1], p[2], h));
    }
    return stages;
}

const std::vector<std::vector<MeshGL64>> &pieces_of(int n) {
    static std::map<int, std::vector<std::vector<MeshGL64>>> cache;
    auto it = cache.find(n);
    if (it != cache.end()) return it->second;
    rt_bot_internal *bot = grid_plate(n);
    auto &p = cache[n] = plate_pieces(bot);
    free_bot(bot);
    return p;
}

// What one side of the conversion gave in its child process.
struct SideResult {
    double ms = 0, volume = NAN, mib = NAN;
    int signal = 0;  // the signal that ended the child, or 0 (SIGALRM: the time limit)
};

unsigned g_limit_s = 1800;  // a side still running after this long is stopped (--limit=SECONDS)

std::map<std::pair<std::string, int>, SideResult> g_sides;

// Runs f in a child process: its wall time, its result, the child's peak resident memory in MiB.
template <typename F>
SideResult in_child(F f) {
    SideResult r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        alarm(g_limit_s);
        const auto t0 = std::chrono::steady_clock::now();
        const double v = f();
        const double sent[2] = {v, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count()};
        if (write(fds[1], sent, sizeof sent) != (ssize_t)sizeof sent) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    double got[2] = {NAN, 0};
    if (read(fds[0], got, sizeof got) != (ssize_t)sizeof got) got[0] = NAN;
    close(fds[0]);
    int status = 0;
    struct rusage ru = {};
    if (pid < 0 || wait4(pid, &status, 0, &ru) < 0) return r;
    r.volume = got[0];
    r.ms = got[1];
    r.mib = ru.ru_maxrss / 1024.0;
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    return r;
}

// One timed run of a side for the grid of the benchmark's argument, in a child process.
template <typename F>
void run_side(benchmark::State &state, const char *side, F f) {
    const int n = (int)state.range(0);
    pieces_of(n);
    for (auto _ : state) {
        const SideResult r = in_child([&] { return f(n); });
        state.SetIterationTime(r.ms / 1000);
        g_sides[{side, n}] = r;
    }
}

// ---- Our conversion and the layer ----

double plate_to_vol_volume(int n) {
    rt_bot_internal *bot = grid_plate(n), *out = nullptr;
    double vol = NAN;
    if (rt_bot_plate_to_vol(&out, bot, 1, 1, 0.0, 0.2) == 0 && out) {
        vol = 0;
        for (size_t i = 0; i < out->num_faces; i++) {
            const fastf_t *a = &out->vertices[3 * out->faces[3 * i]], *b = &out->vertices[3 * out->faces[3 * i + 1]],
                          *c = &out->vertices[3 * out->faces[3 * i + 2]];
            vol += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                    a[2] * (b[0] * c[1] - b[1] * c[0])) / 6;
        }
        free_bot(out);
    }
    free_bot(bot);
    return vol;
}

void BM_plate_to_vol(benchmark::State &state) {
    run_side(state, "plate_to_vol", plate_to_vol_volume);
}

double layer_volume(int n) {
    Manifold acc;
    try {
        for (const auto &stage : pieces_of(n)) {
            for (const MeshGL64 &m : stage) acc += Manifold(m);
            acc.Status();
        }
    } catch (const std::exception &) {
        return NAN;
    }
    return acc.Volume();
}

void BM_layer_union(benchmark::State &state) {
    run_side(state, "layer", layer_volume);
}

// ---- nmg_do_bool directly, the same tree ----
//
// ("The layer" below is the NMG-backed union the plate conversion used before the exact engine.)

// The mesh as a new region of m (out), every face with its plane: a needle, its corners on one
// line within tolerance, takes the plane its corners span as they are. False when a triangle
// cannot be made into a face.
bool add_region(model *m, const zarvik::mesh_bool::Solid &s, const zn_tol &tol, nmgregion **out) {
    nmgregion *r = nmg_mrsv(m);
    *out = r;
    shell *sh = reinterpret_cast<shell *>(r->s_hd.forw);
    std::vector<vertex *> v(s.pos.size() / 3, nullptr);
    std::vector<faceuse *> fus;
    fus.reserve(s.num_tri());
    for (size_t i = 0; i < s.num_tri(); i++) {
        vertex **slots[3] = {&v[s.tri[3 * i]], &v[s.tri[3 * i + 1]], &v[s.tri[3 * i + 2]]};
        faceuse *fu = nmg_cmface(sh, slots, 3);
        if (!fu) return false;
        fus.push_back(fu);
    }
    for (size_t i = 0; i < v.size(); i++)
        if (v[i]) nmg_vertex_g(v[i], s.pos[3 * i], s.pos[3 * i + 1], s.pos[3 * i + 2]);
    for (size_t i = 0; i < fus.size(); i++) {
        point_t p[3];
        for (int k = 0; k < 3; k++) VMOVE(p[k], &s.pos[3 * (size_t)s.tri[3 * i + k]]);
        const bool needle = zg_pnt3_pnt3_equal(p[0], p[1], &tol) ||
                            zg_pnt3_pnt3_equal(p[1], p[2], &tol) ||
                            zg_pnt3_pnt3_equal(p[0], p[2], &tol) ||
                            zg_3pnts_collinear(p[0], p[1], p[2], &tol);
        if (!needle) {
            if (nmg_fu_planeeqn(fus[i], &tol) != 0) return false;
            continue;
        }
        // A needle, its corners on one line within tolerance: a result read back as triangles
        // has them where a face has two corners just over the tolerance apart. It takes the
        // plane its corners span as they are.
        vect_t e1, e2;
        plane_t pl;
        VSUB2(e1, p[1], p[0]);
        VSUB2(e2, p[2], p[0]);
        VCROSS(pl, e1, e2);
        const double len = MAGNITUDE(pl);
        if (!(len > 0.0)) return false;
        VSCALE(pl, pl, 1.0 / len);
        pl[3] = VDOT(pl, p[0]);
        nmg_face_g(fus[i], pl);
    }
    faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &sh->fu_hd) {
        loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) if (!eu->g.magic_p) nmg_edge_g(eu);
        }
    }
    nmg_region_a(r, &tol);
    return true;
}

// Side by side: b's faces join a's shell as they are, and b's region goes. They move one by one
// before the shells are joined, because joining shells also makes one face of faces on one plane
// geometry: faces a boolean cut from one face would become a single face whose loops share edges,
// and the next boolean then leaves such a shared edge out of the faces of the other operand it
// runs across.
void join_side_by_side(nmgregion *a, nmgregion *b, const zn_tol &tol) {
    shell *sa = reinterpret_cast<shell *>(a->s_hd.forw);
    shell *sb = reinterpret_cast<shell *>(b->s_hd.forw);
    while (!ZU_LIST_IS_EMPTY(&sb->fu_hd)) {
        faceuse *fu = reinterpret_cast<faceuse *>(sb->fu_hd.forw);
        nmg_mv_fu_between_shells(sa, sb, fu->orientation == OT_SAME ? fu : fu->fumate_p);
    }
    nmg_js(sa, sb, &rt_vlfree, &tol);
    nmg_kr(b);
    nmg_region_a(a, &tol);
}

// A finished part of the tree: its region in a model of its own, as the layer keeps it.
struct Node {
    model *m = nullptr;
    nmgregion *r = nullptr;
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
};

// The mesh as a region of a new model, or of `shared` when one is given, built as the layer
// builds its operands (needles take the plane of their corners).
Node nmg_leaf(const MeshGL64 &mesh, model *shared) {
    zarvik::mesh_bool::Solid solid;
    solid.pos = mesh.vertProperties;
    solid.tri.assign(mesh.triVerts.begin(), mesh.triVerts.end());
    Node out;
    out.m = shared ? shared : nmg_mm();
    add_region(out.m, solid, kTol, &out.r);
    for (int c = 0; c < 3; c++) out.lo[c] = out.r->ra_p->min_pt[c], out.hi[c] = out.r->ra_p->max_pt[c];
    return out;
}

// A leaf becomes a region when the walk reaches it, as in the layer, and two parts share a
// model only from the moment they are united; or all share one model, as in the layer's second
// try at a union that stops.
Node nmg_unite(const std::vector<const MeshGL64 *> &meshes, size_t lo, size_t hi, model *shared) {
    if (hi - lo == 1) return nmg_leaf(*meshes[lo], shared);
    const size_t mid = lo + (hi - lo) / 2;
    Node a = nmg_unite(meshes, lo, mid, shared), b = nmg_unite(meshes, mid, hi, shared), out;
    if (!a.r) return b;
    if (!b.r) return a;
    bool apart = false;
    for (int c = 0; c < 3; c++) {
        apart = apart || a.hi[c] < b.lo[c] || b.hi[c] < a.lo[c];
        out.lo[c] = std::min(a.lo[c], b.lo[c]);
        out.hi[c] = std::max(a.hi[c], b.hi[c]);
    }
    if (a.m != b.m) nmg_merge_models(a.m, b.m);
    out.m = a.m;
    if (apart) {
        join_side_by_side(a.r, b.r, kTol);
        out.r = a.r;
    } else {
        out.r = nmg_do_bool(a.r, b.r, NMG_BOOL_UNION, &rt_vlfree, &kTol);
    }
    return out;
}

// The triangles of the union of the meshes in models apart or in one shared model (*bot, null
// when nothing could be read back); false when the boolean stopped. The models a stopped union
// leaves are not released.
bool try_union(const std::vector<const MeshGL64 *> &meshes, bool shared, rt_bot_internal **bot) {
    const int id = zu_parallel_id();
    if (setjmp(zu_jmpbuf[id]) != 0) {
        zu_setjmp_valid[id] = 0;
        return false;
    }
    zu_setjmp_valid[id] = 1;
    const Node root = nmg_unite(meshes, 0, meshes.size(), shared ? nmg_mm() : nullptr);
    *bot = nmg_mdl_to_bot(root.m, &rt_vlfree, &kTol);
    nmg_km(root.m);
    zu_setjmp_valid[id] = 0;
    return true;
}

// Each stage as the layer evaluates it: the previous stage's triangles and the stage's pieces,
// built and united in the same balanced tree, without the layer's solids and status checks; a
// union that stops is tried once more in one model, as the layer tries it. A fatal error in the
// second try ends the run with no volume instead of the process.
double nmg_direct_volume(int n) {
    MeshGL64 acc;
    for (const auto &stage : pieces_of(n)) {
        std::vector<const MeshGL64 *> meshes;
        if (acc.NumTri()) meshes.push_back(&acc);
        for (const MeshGL64 &mesh : stage) meshes.push_back(&mesh);
        rt_bot_internal *bot = nullptr;
        const bool united = try_union(meshes, false, &bot) || try_union(meshes, true, &bot);
        if (!united) return NAN;
        // Read back as the layer reads a union back: triangles of no area flipped away.
        acc = MeshGL64();
        if (bot) {
            zarvik::mesh_bool::Solid s;
            s.pos.assign(bot->vertices, bot->vertices + 3 * bot->num_vertices);
            s.tri.assign(bot->faces, bot->faces + 3 * bot->num_faces);
            free_bot(bot);
            for (int c = 0; c < 3; c++) s.lo[c] = s.hi[c] = s.pos[c];
            for (size_t i = 3; i < s.pos.size(); i++) {
                s.lo[i % 3] = std::min(s.lo[i % 3], s.pos[i]);
                s.hi[i % 3] = std::max(s.hi[i % 3], s.pos[i]);
            }
            zarvik::mesh_bool::flip_degenerate(s);
            acc.vertProperties = std::move(s.pos);
            acc.triVerts.assign(s.tri.begin(), s.tri.end());
        }
    }
    return Manifold(acc).Volume();
}

void BM_nmg_direct(benchmark::State &state) {
    run_side(state, "nmg_do_bool", nmg_direct_volume);
}

#ifdef HAVE_CGAL
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using SurfaceMesh = CGAL::Surface_mesh<Kernel::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

SurfaceMesh surface_mesh(const MeshGL64 &mesh) {
    SurfaceMesh sm;
    std::vector<SurfaceMesh::Vertex_index> v;
    for (size_t i = 0; i < mesh.NumVert(); i++)
        v.push_back(sm.add_vertex(Kernel::Point_3(mesh.vertProperties[3 * i], mesh.vertProperties[3 * i + 1],
                                                  mesh.vertProperties[3 * i + 2])));
    for (size_t i = 0; i < mesh.NumTri(); i++)
        sm.add_face(v[mesh.triVerts[3 * i]], v[mesh.triVerts[3 * i + 1]], v[mesh.triVerts[3 * i + 2]]);
    return sm;
}

SurfaceMesh cgal_unite(std::vector<SurfaceMesh> &meshes, size_t lo, size_t hi) {
    if (hi - lo == 1) return meshes[lo];
    const size_t mid = lo + (hi - lo) / 2;
    SurfaceMesh a = cgal_unite(meshes, lo, mid), b = cgal_unite(meshes, mid, hi), out;
    if (!PMP::corefine_and_compute_union(a, b, out)) throw std::runtime_error("corefinement failed");
    return out;
}

double cgal_volume(int n) {
    try {
        SurfaceMesh acc;
        bool have = false;
        for (const auto &stage : pieces_of(n)) {
            std::vector<SurfaceMesh> meshes;
            if (have) meshes.push_back(acc);
            for (const MeshGL64 &m : stage) meshes.push_back(surface_mesh(m));
            acc = cgal_unite(meshes, 0, meshes.size());
            have = true;
        }
        return CGAL::to_double(PMP::volume(acc));
    } catch (const std::exception &) {
        return NAN;
    }
}

void BM_cgal_union(benchmark::State &state) {
    run_side(state, "CGAL", cgal_volume);
}
#endif

// ---- Repair ----

// A latitude-longitude sphere of radius 50 (250 slices, 201 rings: 99,500 triangles), every
// triangle with its own three corners.
rt_bot_internal *sphere_soup() {
    const int slices = 250, rings = 201;
    std::vector<std::array<double, 3>> p;
    auto at = [&](int r, int s) -> std::array<double, 3> {
        const double th = M_PI * r / (rings - 1), ph = 2 * M_PI * (s % slices) / slices;
        if (r == 0) return {0, 0, 50};
        if (r == rings - 1) return {0, 0, -50};
        return {50 * sin(th) * cos(ph), 50 * sin(th) * sin(ph), 50 * cos(th)};
    };
    std::vector<std::array<double, 3>> corners;
    for (int r = 0; r + 1 < rings; r++)
        for (int s = 0; s < slices; s++) {
            const auto a = at(r, s), b = at(r + 1, s), c = at(r + 1, s + 1), d = at(r, s + 1);
            if (r > 0) corners.insert(corners.end(), {a, b, d});
            if (r + 2 < rings) corners.insert(corners.end(), {b, c, d});
        }
    auto *bot = static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "bench soup"));
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    bot->bot_mode = RT_BOT_SOLID;
    bot->orientation = RT_BOT_CCW;
    bot->num_vertices = corners.size();
    bot->num_faces = corners.size() / 3;
    bot->vertices = static_cast<fastf_t *>(zu_malloc(24 * bot->num_vertices, "soup verts"));
    bot->faces = static_cast<int *>(zu_malloc(12 * bot->num_faces, "soup faces"));
    for (size_t i = 0; i < corners.size(); i++) {
        for (int c = 0; c < 3; c++) bot->vertices[3 * i + c] = corners[i][c];
        bot->faces[i] = (int)i;
    }
    return bot;
}

double repair_volume() {
    rt_bot_internal *bot = sphere_soup(), *out = nullptr;
    rt_bot_repair_settings set = {0, 5, 0, 0, 0, 0};
    double vol = NAN;
    if (rt_bot_repair(&out, bot, &set) == 0 && out) {
        MeshGL64 m;
        m.vertProperties.assign(out->vertices, out->vertices + 3 * out->num_vertices);
        m.triVerts.assign(out->faces, out->faces + 3 * out->num_faces);
        vol = Manifold(m).Volume();
        free_bot(out);
    }
    free_bot(bot);
    return vol;
}

void BM_repair_soup(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(repair_volume());
}

// ---- Decimation ----

rt_bot_internal *icosphere(int sub) {
    const double t = (1.0 + sqrt(5.0)) / 2.0;
    std::vector<std::array<double, 3>> p = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                            {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    auto unit = [](std::array<double, 3> &q) {
        const double l = sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        for (double &c : q) c *= 50 / l;
    };
    for (auto &q : p) unit(q);
    std::vector<std::array<int, 3>> f = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                                         {11, 10, 2}, {10, 7, 6}, {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8},
                                         {3, 8, 9}, {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
    for (int s = 0; s < sub; s++) {
        std::map<std::pair<int, int>, int> mid;
        auto m = [&](int a, int b) {
            auto key = std::minmax(a, b);
            auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            std::array<double, 3> q;
            for (int k = 0; k < 3; k++) q[k] = p[a][k] + p[b][k];
            unit(q);
            p.push_back(q);
            return mid[key] = (int)p.size() - 1;
        };
        std::vector<std::array<int, 3>> next;
        for (const auto &t3 : f) {
            const int ab = m(t3[0], t3[1]), bc = m(t3[1], t3[2]), ca = m(t3[2], t3[0]);
            next.push_back({t3[0], ab, ca});
            next.push_back({t3[1], bc, ab});
            next.push_back({t3[2], ca, bc});
            next.push_back({ab, bc, ca});
        }
        f = std::move(next);
    }
    auto *bot = static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "bench sphere"));
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    bot->bot_mode = RT_BOT_SOLID;
    bot->orientation = RT_BOT_CCW;
    bot->num_vertices = p.size();
    bot->num_faces = f.size();
    bot->vertices = static_cast<fastf_t *>(zu_malloc(24 * p.size(), "sphere verts"));
    bot->faces = static_cast<int *>(zu_malloc(12 * f.size(), "sphere faces"));
    for (size_t i = 0; i < p.size(); i++)
        for (int c = 0; c < 3; c++) bot->vertices[3 * i + c] = p[i][c];
    for (size_t i = 0; i < f.size(); i++)
        for (int c = 0; c < 3; c++) bot->faces[3 * i + c] = f[i][c];
    return bot;
}

constexpr double kFeature = 0.5;
size_t g_target_faces = 0;  // what rt_bot_decimate_gct leaves; OpenMesh decimates to it

void BM_decimate_gct(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        rt_bot_internal *bot = icosphere(6);
        state.ResumeTiming();
        benchmark::DoNotOptimize(rt_bot_decimate_gct(bot, kFeature));
        state.PauseTiming();
        g_target_faces = bot->num_faces;
        free_bot(bot);
        state.ResumeTiming();
    }
}

#ifdef HAVE_OPENMESH
using OMesh = OpenMesh::TriMesh_ArrayKernelT<>;

void BM_openmesh_decimate(benchmark::State &state) {
    rt_bot_internal *bot = icosphere(6);
    for (auto _ : state) {
        state.PauseTiming();
        OMesh mesh;
        std::vector<OMesh::VertexHandle> vh;
        for (size_t i = 0; i < bot->num_vertices; i++)
            vh.push_back(mesh.add_vertex(OMesh::Point((float)bot->vertices[3 * i], (float)bot->vertices[3 * i + 1],
                                                      (float)bot->vertices[3 * i + 2])));
        for (size_t i = 0; i < bot->num_faces; i++)
            mesh.add_face(vh[bot->faces[3 * i]], vh[bot->faces[3 * i + 1]], vh[bot->faces[3 * i + 2]]);
        state.ResumeTiming();
        OpenMesh::Decimater::DecimaterT<OMesh> dec(mesh);
        OpenMesh::Decimater::ModQuadricT<OMesh>::Handle quadric;
        dec.add(quadric);
        dec.initialize();
        dec.decimate_to_faces(0, g_target_faces);
        mesh.garbage_collection();
        state.counters["faces"] = (double)mesh.n_faces();
    }
    free_bot(bot);
}
#endif

// Runs f in a child process; returns its result and the child's peak resident memory in MiB.
std::pair<double, double> volume_in_child(double (*f)()) {
    const SideResult r = in_child(f);
    return {r.volume, r.mib};
}

// Grid sizes: 4 and 8 unless --grids=N,N,... names others. The union's time grows much faster
// than the plate (the 4 x 4 plate's 113 pieces take seconds), so the 64 x 64 plate's 25,000
// pieces are asked for only by name.
std::vector<int> g_grids = {4, 8};

// Takes --grids=..., --wavy and --limit=... out of the arguments.
void parse_grids(int *argc, char **argv) {
    int out = 1;
    for (int i = 1; i < *argc; i++) {
        const std::string arg = argv[i];
        if (arg == "--wavy") {
            g_wavy = true;
            continue;
        }
        if (arg.rfind("--limit=", 0) == 0) {
            g_limit_s = (unsigned)atoi(arg.c_str() + 8);
            continue;
        }
        if (arg.rfind("--grids=", 0) != 0) {
            argv[out++] = argv[i];
            continue;
        }
        g_grids.clear();
        size_t at = 8;
        while (at < arg.size()) {
            const size_t comma = arg.find(',', at);
            const int n = atoi(arg.substr(at, comma == std::string::npos ? std::string::npos : comma - at).c_str());
            if (n > 0) g_grids.push_back(n);
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
    }
    *argc = out;
}

}  // namespace

int main(int argc, char **argv) {
    parse_grids(&argc, argv);
    benchmark::Initialize(&argc, argv);
    for (int n : g_grids) {
        benchmark::RegisterBenchmark("BM_plate_to_vol", BM_plate_to_vol)->Arg(n)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_layer_union", BM_layer_union)->Arg(n)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_nmg_direct", BM_nmg_direct)->Arg(n)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
#ifdef HAVE_CGAL
        benchmark::RegisterBenchmark("BM_cgal_union", BM_cgal_union)->Arg(n)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
#endif
    }
    benchmark::RegisterBenchmark("BM_repair_soup", BM_repair_soup)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_decimate_gct", BM_decimate_gct)->Iterations(3)->Unit(benchmark::kMillisecond);
#ifdef HAVE_OPENMESH
    benchmark::RegisterBenchmark("BM_openmesh_decimate", BM_openmesh_decimate)->Iterations(3)->Unit(benchmark::kMillisecond);
#endif
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto line = [](const char *side, int n) -> const SideResult * {
        auto it = g_sides.find({side, n});
        if (it == g_sides.end()) return nullptr;
        const SideResult &r = it->second;
        if (r.signal == SIGALRM)
            printf("  %-12s stopped at the time limit (%u s), %.1f MiB\n", side, g_limit_s, r.mib);
        else if (r.signal)
            printf("  %-12s crashed (signal %d), %.1f MiB\n", side, r.signal, r.mib);
        else
            printf("  %-12s %10.1f ms %8.1f MiB volume %.9g\n", side, r.ms, r.mib, r.volume);
        return &r;
    };
    for (int n : g_grids) {
        printf("grid %dx%d (%d triangles, %s)\n", n, n, 2 * n * n, g_wavy ? "wavy" : "flat");
        line("plate_to_vol", n);
        const SideResult *l = line("layer", n), *d = line("nmg_do_bool", n);
        if (l && d)
            printf("  layer over nmg_do_bool: %+.1f %% (target at most +20 %%); volumes agree within 1e-6: %s\n",
                   d->ms > 0 ? (l->ms / d->ms - 1) * 100 : NAN,
                   fabs(l->volume - d->volume) <= 1e-6 * fabs(d->volume) ? "yes" : "no");
        const SideResult *c = line("CGAL", n);
        if (c && l && !c->signal)
            printf("  CGAL volume's relative difference to ours: %.2e\n", fabs(c->volume - l->volume) / fabs(c->volume));
    }
    const auto [rv, rm] = volume_in_child(repair_volume);
    printf("repair of a 99,500-triangle soup: %.1f ms, %.1f MiB, volume %.6f\n",
           reporter.real_time("BM_repair_soup/iterations:3"), rm, rv);
#ifdef HAVE_OPENMESH
    const double tg = reporter.real_time("BM_decimate_gct/iterations:3");
    const double to = reporter.real_time("BM_openmesh_decimate/iterations:3");
    printf("decimation of 81,920 triangles to %zu: ours %.1f ms, OpenMesh %.1f ms, ratio %.2fx (target at most 3x)\n",
           g_target_faces, tg, to, to > 0 ? tg / to : NAN);
#endif
    benchmark::Shutdown();
    return 0;
}
