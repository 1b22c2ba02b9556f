// NMG external form and NMG rays on one thread: export and import (v5) of a closed 10^5-face
// model beside nmg_clone_model of the same model and a byte-swapping copy of its export (MB/s);
// nmg_isect_ray_model, rt_nmg_shot and rt_pg_shot (the polysolid made by nmg_to_poly) per ray on
// a closed 10^3-face shell beside rt_bot_shot on its triangles. The NMG and polysolid rays visit
// every face of the shell, so the ray figures are reported, not targeted.

#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <topomesh/nmg_copy.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_io.h>
#include <topomesh/nmg_manif.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_rt.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/nmg.h>
#include <tracer/prim/poly.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "ratio_reporter.h"

namespace {

// Mean radius of the test surface. The bumps in make_sphere move it by at most 5 percent, so
// points lie between 95 and 105 from the origin.
constexpr double kRadius = 100.0;
// Rays in one pass. Each iteration of a ray benchmark shoots the whole set, and the rates are
// computed from this count.
constexpr size_t kRays = 20000;

// A closed, bumpy sphere of 2 nlon (nrings - 1) triangles, counter-clockwise seen from outside.
struct Mesh {
    // Flat arrays: three coordinates per vertex and three vertex indices per triangle, so triangle
    // f uses faces[3 * f] to faces[3 * f + 2].
    std::vector<double> verts;
    std::vector<int> faces;
    size_t triangles() const { return faces.size() / 3; }
};

// Lays out a pole, nrings - 1 rings of nlon points and the other pole. With 25 and 21 that is 2 +
// 25 * 20 = 502 vertices and 2 * 25 * 20 = 1000 triangles.
Mesh make_sphere(int nlon, int nrings) {
    Mesh m;
    // th is the angle from the +z axis and ph the angle around it. The radius depends on both,
    // which keeps the triangles from lying on a perfect sphere.
    auto add = [&](double th, double ph) {
        const double r = kRadius * (1.0 + 0.05 * sin(7 * th) * cos(5 * ph));
        m.verts.insert(m.verts.end(), {r * sin(th) * cos(ph), r * sin(th) * sin(ph), r * cos(th)});
    };
    add(0, 0);
    for (int i = 1; i < nrings; i++)
        for (int j = 0; j < nlon; j++) add(M_PI * i / nrings, 2 * M_PI * j / nlon);
    add(M_PI, 0);
    const int south = (int)m.verts.size() / 3 - 1;
    // Index of point j on ring i, counting rings from 1 because vertex 0 is the pole. The
    // remainder closes the ring: with nlon = 25, ring(1, 25) is 1 again, the same as ring(1, 0).
    auto ring = [&](int i, int j) { return 1 + (i - 1) * nlon + (j % nlon); };
    for (int j = 0; j < nlon; j++) m.faces.insert(m.faces.end(), {0, ring(1, j), ring(1, j + 1)});
    // Bands between neighbouring rings, each cell split along its diagonal a-c. The last ring has
    // no ring below it and is closed by the fan to the south pole.
    for (int i = 1; i < nrings - 1; i++) {
        for (int j = 0; j < nlon; j++) {
            const int a = ring(i, j), b = ring(i + 1, j), c = ring(i + 1, j + 1),
                      d = ring(i, j + 1);
            m.faces.insert(m.faces.end(), {a, b, c, a, c, d});
        }
    }
    for (int j = 0; j < nlon; j++)
        m.faces.insert(m.faces.end(), {south, ring(nrings - 1, j + 1), ring(nrings - 1, j)});
    // Make every triangle turn counter-clockwise around its outward normal.
    for (size_t f = 0; f < m.triangles(); f++) {
        const double *a = &m.verts[3 * m.faces[3 * f]], *b = &m.verts[3 * m.faces[3 * f + 1]],
                     *c = &m.verts[3 * m.faces[3 * f + 2]];
        vect_t ab, ac, n;
        VSUB2(ab, b, a);
        VSUB2(ac, c, a);
        VCROSS(n, ab, ac);
        // The radius is a function of direction alone, so the vector from the origin to a corner
        // leaves the surface outward. A negative product means the normal points inward, and
        // swapping two corners turns it.
        if (VDOT(n, a) < 0) std::swap(m.faces[3 * f + 1], m.faces[3 * f + 2]);
    }
    return m;
}

// The mesh as one closed NMG shell: triangle faces with planes, shared edges joined and given
// lines, boxes computed.
struct model *nmg_from_mesh(const Mesh &mesh) {
    struct model *m = nmg_mm();
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = (struct shell *)r->s_hd.forw;
    // Null until a triangle first uses the vertex. The edge loop below fills the entries in, and
    // later triangles then reuse them.
    std::vector<struct vertex *> verts(mesh.verts.size() / 3, nullptr);
    // One use of each directed edge, to join its reverse onto.
    std::unordered_map<uint64_t, struct edgeuse *> uses;
    // Packs a directed edge into 64 bits, start in the upper half and end in the lower, so key(1,
    // 2) and key(2, 1) differ. The direction must survive, because an edge is matched with its
    // reverse.
    auto key = [](int a, int b) { return ((uint64_t)(uint32_t)a << 32) | (uint32_t)b; };
    for (size_t f = 0; f < mesh.triangles(); f++) {
        const int *t = &mesh.faces[3 * f];
        // New edges go to the front of the shell's ring: make the loop's last edge first.
        for (int k = 3; k-- > 0;) {
            const int a = t[k], b = t[(k + 1) % 3];
            // A null argument makes nmg_me create that vertex. Storing both ends back afterwards
            // is what lets the next edge and the neighbouring triangles attach to the same
            // vertices.
            struct edgeuse *eu = nmg_me(verts[a], verts[b], s);
            verts[a] = eu->vu_p->v_p;
            verts[b] = eu->eumate_p->vu_p->v_p;
        }
        // The loop is gathered from the loose edges lying in the shell, so it has to be made now,
        // before the next triangle adds edges of its own.
        struct faceuse *fu = nmg_mf(nmg_ml(s));
        const double *p0 = &mesh.verts[3 * t[0]], *p1 = &mesh.verts[3 * t[1]],
                     *p2 = &mesh.verts[3 * t[2]];
        vect_t ab, ac;
        plane_t pl;
        // Worked out from the mesh arrays, since the NMG vertices get their coordinates only after
        // all faces exist.
        VSUB2(ab, p1, p0);
        VSUB2(ac, p2, p0);
        VCROSS(pl, ab, ac);
        VUNITIZE(pl);
        // Distance of the plane from the origin along the unit normal, so it must follow VUNITIZE.
        pl[3] = VDOT(pl, p0);
        nmg_face_g(fu, pl);
        struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
        struct edgeuse *eu;
        // Join each edge onto the use of its reverse made by an earlier triangle.
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            // Recovers the mesh indices of the edge's ends by comparing vertex pointers, so the
            // result does not depend on where the loop's ring starts.
            int ia = -1, ib = -1;
            for (int q = 0; q < 3; q++) {
                if (verts[t[q]] == eu->vu_p->v_p) ia = t[q];
                if (verts[t[q]] == eu->eumate_p->vu_p->v_p) ib = t[q];
            }
            // If an earlier triangle stored 4 to 9, this one walks 9 to 4, so ia = 9 and ib = 4,
            // and key(4, 9) finds it. In a closed mesh with consistent winding each edge is stored
            // once and removed once, which leaves the table empty.
            auto it = uses.find(key(ib, ia));
            if (it != uses.end()) {
                nmg_je(it->second, eu);
                uses.erase(it);
            } else {
                uses.emplace(key(ia, ib), eu);
            }
        }
    }
    // Coordinates must be in place before the edge lines and boxes below, which are computed from
    // them.
    for (size_t i = 0; i < verts.size(); i++)
        nmg_vertex_g(verts[i], mesh.verts[3 * i], mesh.verts[3 * i + 1], mesh.verts[3 * i + 2]);
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
        struct edgeuse *eu;
        // Both faces at an edge reach it, and the test keeps a line that is already there from
        // being made again.
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd)
        if (!eu->g.magic_p) nmg_edge_g(eu);
    }
    const zn_tol tol = ZN_TOL_INIT_STD;
    nmg_region_a(r, &tol);
    return m;
}

const Mesh &big_mesh() {
    static Mesh m = make_sphere(500, 101);  // 10^5 triangles
    return m;
}
const Mesh &small_mesh() {
    static Mesh m = make_sphere(25, 21);  // 10^3 triangles
    return m;
}
// Built on first use and kept until the program ends. Export, import, clone and the byte-swap copy
// all work from it, so none of them may change or kill it.
struct model *big_model() {
    static struct model *m = nmg_from_mesh(big_mesh());
    return m;
}

// --- External form

void BM_nmg_export(benchmark::State &state) {
    // Fetched before the loop, so that building the model on first use is not counted.
    struct model *m = big_model();
    size_t bytes = 0;
    for (auto _ : state) {
        struct zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        if (nmg_export(&ext, m, 1.0, 0) != 0) state.SkipWithError("export failed");
        bytes = ext.ext_nbytes;
        // Freed inside the timed loop: the figure covers making and releasing the buffer.
        zu_free_external(&ext);
    }
    state.counters["bytes"] = (double)bytes;
}
BENCHMARK(BM_nmg_export)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_nmg_import(benchmark::State &state) {
    struct zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    // One export serves every iteration, and only reading it back is timed.
    nmg_export(&ext, big_model(), 1.0, 0);
    mat_t ident;
    // The identity matrix leaves the coordinates where they are.
    MAT_IDN(ident);
    for (auto _ : state) {
        struct model *m = nmg_import(&ext, ident, 5);
        if (!m) {
            state.SkipWithError("import failed");
            break;
        }
        state.PauseTiming();
        nmg_km(m);
        state.ResumeTiming();
    }
    zu_free_external(&ext);
}
BENCHMARK(BM_nmg_import)->Unit(benchmark::kMillisecond)->Iterations(5);

// The in-memory copy is the yardstick: main divides the export and import times by this one.
// Killing the copy is kept off the clock, as in the import benchmark.
void BM_nmg_clone_model(benchmark::State &state) {
    struct model *src = big_model();
    for (auto _ : state) {
        struct model *m = nmg_clone_model(src);
        state.PauseTiming();
        nmg_km(m);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_nmg_clone_model)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_bswap_copy(benchmark::State &state) {
    struct zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    nmg_export(&ext, big_model(), 1.0, 0);
    // Whole 8-byte words only; a remainder of up to 7 bytes is dropped. An export of 20 bytes
    // would give 2 words, and 16 bytes are copied and counted.
    const size_t words = ext.ext_nbytes / 8;
    std::vector<uint64_t> in(words), out(words);
    // Copying into a vector of 64-bit words gives the loop aligned input whatever the alignment of
    // ext_buf.
    memcpy(in.data(), ext.ext_buf, words * 8);
    for (auto _ : state) {
        for (size_t i = 0; i < words; i++) out[i] = __builtin_bswap64(in[i]);
        // Together with ClobberMemory this makes the compiler treat the output as used; otherwise
        // it could drop the loop.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)(words * 8));
    zu_free_external(&ext);
}
BENCHMARK(BM_bswap_copy)->Unit(benchmark::kMillisecond);

// --- Rays

struct Ray {
    double org[3], dir[3];
};

// Rays from random points on a sphere of three mesh radii towards random points in the box.
const std::vector<Ray> &rays() {
    static std::vector<Ray> rs = [] {
        // The fixed seed gives every run the same rays, and the shared static set gives every ray
        // benchmark the same work, so their hit counts can be compared.
        std::mt19937 rng(42);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        std::vector<Ray> out(kRays);
        for (Ray &r : out) {
            double s[3], len;
            // Points are drawn in a cube and kept only inside the unit ball, which makes the
            // directions uniform. Very short vectors are rejected too, because len is a divisor
            // below.
            do {
                for (double &v : s) v = u(rng);
                len = sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
            } while (len < 1e-3 || len > 1.0);
            double t[3] = {u(rng), u(rng), u(rng)}, d[3];
            for (int a = 0; a < 3; a++) {
                r.org[a] = 3.0 * kRadius * s[a] / len;
                // The target lies in the cube of ±100, at most about 173 from the centre, while
                // the origin is 300 away. The difference is therefore never shorter than about
                // 126, and dividing by dl is well defined.
                d[a] = kRadius * t[a] - r.org[a];
            }
            const double dl = sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            for (int a = 0; a < 3; a++) r.dir[a] = d[a] / dl;
        }
        return out;
    }();
    return rs;
}

void BM_nmg_isect_ray_model(benchmark::State &state) {
    struct model *m = nmg_from_mesh(small_mesh());
    // Computed once and lent to every ray's ray_data, so the timed loop does not pay for it.
    char *manifolds = nmg_manifolds(m);
    const zn_tol tol = ZN_TOL_INIT_STD;
    // One pointer per index in the model, which is why it is sized by maxindex. It is allocated
    // once and only cleared for each ray.
    auto **table = static_cast<struct nmg_hitmiss **>(
        zu_calloc((size_t)m->maxindex, sizeof(struct nmg_hitmiss *), "bench hit table"));
    struct zu_list vlfree;
    ZU_LIST_INIT(&vlfree);
    const std::vector<Ray> &rs = rays();
    size_t hit_rays = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter reports the hits of one set of rays and not a sum
        // over the iterations.
        hit_rays = 0;
        for (const Ray &r : rs) {
            struct xray ray = {};
            ray.magic = RT_RAY_MAGIC;
            VMOVE(ray.r_pt, r.org);
            VMOVE(ray.r_dir, r.dir);
            struct ray_data rd = {};
            rd.magic = NMG_RAY_DATA_MAGIC;
            rd.model = m;
            rd.manifolds = manifolds;
            // A direction component that is practically zero gets an infinite inverse, so nothing
            // is divided by zero.
            for (int k = 0; k < 3; k++)
                rd.invdir[k] = fabs(r.dir[k]) > 1e-39 ? 1.0 / r.dir[k] : INFINITY;
            rd.ray = &ray;
            rd.tol = &tol;
            // Entries from the ray before would point at hit records already handed back to the
            // spare list, so the table must be blank before each shot.
            memset(table, 0, (size_t)m->maxindex * sizeof *table);
            rd.hitmiss = table;
            ZU_LIST_INIT(&rd.hit_list);
            ZU_LIST_INIT(&rd.miss_list);
            nmg_isect_ray_model(&rd, &vlfree);
            if (!ZU_LIST_IS_EMPTY(&rd.hit_list)) hit_rays++;
            // Back to the spares, as the tracer does once the segments are built.
            for (struct zu_list *hd : {&rd.hit_list, &rd.miss_list}) {
                while (!ZU_LIST_IS_EMPTY(hd)) {
                    // Always takes the current head, as moving a record to re_nmgfree changes its
                    // links. Reusing the records keeps the number of allocations from growing with
                    // the rays.
                    struct zu_list *lp = hd->forw;
                    zu_list_dequeue(lp);
                    zu_list_insert(&re_nmgfree, lp);
                }
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)rs.size());
    state.counters["hit_rays"] = (double)hit_rays;
    state.counters["faces"] = (double)small_mesh().triangles();
    // Runs after the last shot, since the loop keeps feeding and reusing these spares.
    nmg_rt_free_spares();
    zu_free(table, "bench hit table");
    zu_free(manifolds, "bench manifolds");
    nmg_km(m);
}
BENCHMARK(BM_nmg_isect_ray_model)->Unit(benchmark::kMillisecond)->Iterations(3);

// A solid prepared from `ip` (row `id`) with an instance, a resource and a ray query to shoot
// it with.
struct PreparedSolid {
    rt_i rti;
    resource res;
    application ap;
    directory dir;
    soltab st;

    PreparedSolid(int id, rt_db_internal *ip) {
        // The members are plain C structs, so zero bytes are a usable start. Everything not set
        // below, including the table of segment blocks, relies on being zero.
        memset(this, 0, sizeof(*this));
        rti.magic = RTI_MAGIC;
        // The third value is the square of the second, 0.0005 * 0.0005 = 2.5e-7, and the last is 1
        // - 1e-6. Change them in pairs.
        rti.rti_tol = {ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999};
        res.magic = RESOURCE_MAGIC;
        ap.a_magic = RT_APPLICATION_MAGIC;
        ap.a_ray.magic = RT_RAY_MAGIC;
        ap.a_rt_i = &rti;
        ap.a_resource = &res;
        dir.magic = RT_DIR_MAGIC;
        strcpy(dir.d_namebuf, "bench");
        dir.d_namep = dir.d_namebuf;
        st.l.magic = RT_SOLTAB_MAGIC;
        st.l2.magic = RT_SOLTAB2_MAGIC;
        st.st_id = id;
        // The row of the function table decides which preparation, shot and free routines are
        // used, so id must match the record inside ip.
        st.st_meth = &OBJ[id];
        st.st_rtip = &rti;
        st.st_dp = &dir;
        // An inverted box: any point compared with it becomes both the new minimum and the new
        // maximum.
        VSETALL(st.st_min, INFINITY);
        VSETALL(st.st_max, -INFINITY);
        // A nonzero result means the solid was refused. The program stops there, since there would
        // be nothing to shoot at.
        if (OBJ[id].ft_prep(&st, ip, &rti) != 0) {
            fprintf(stderr, "%s preparation failed\n", OBJ[id].ft_label);
            abort();
        }
    }
    ~PreparedSolid() {
        st.st_meth->ft_free(&st);
        // The table of segment blocks gets its magic number only once it has been set up. If no
        // segment was ever allocated it is still zero and there is nothing to free.
        if (res.re_seg_blocks.l.magic == ZU_PTBL_MAGIC) {
            for (int64_t i = 0; i < res.re_seg_blocks.count; i++)
                zu_free(ZU_PTBL_GET(&res.re_seg_blocks, i), "rt_alloc_seg_block()");
            zu_ptbl_free(&res.re_seg_blocks);
        }
    }
    // Copying is ruled out because ap and st hold pointers to this object's own members, and the
    // destructor would release the same solid twice.
    PreparedSolid(const PreparedSolid &) = delete;
    PreparedSolid &operator=(const PreparedSolid &) = delete;
};

// Every ray through the row's shot slot, the segments handed back.
void shoot_all(benchmark::State &state, PreparedSolid &p) {
    const std::vector<Ray> &rs = rays();
    size_t hit_rays = 0;
    for (auto _ : state) {
        hit_rays = 0;
        seg head;
        ZU_LIST_INIT(&head.l);
        for (const Ray &r : rs) {
            // One application record is reused, and only the origin and direction change from ray
            // to ray.
            VMOVE(p.ap.a_ray.r_pt, r.org);
            VMOVE(p.ap.a_ray.r_dir, r.dir);
            if (p.st.st_meth->ft_shot(&p.st, &p.ap.a_ray, &p.ap, &head)) {
                hit_rays++;
                // Empties the list so that the next ray starts with a bare head. The segments go
                // back to the resource that issued them and are reused by later shots.
                while (!ZU_LIST_IS_EMPTY(&head.l)) {
                    auto *sp = reinterpret_cast<seg *>(head.l.forw);
                    zu_list_dequeue(&sp->l);
                    RT_FREE_SEG(sp, &p.res);
                }
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)rs.size());
    state.counters["hit_rays"] = (double)hit_rays;
}

// Stores the pointer without copying the record, so rec has to outlive every use of ip.
void wrap(rt_db_internal *ip, int id, void *rec) {
    RT_DB_INTERNAL_INIT(ip);
    ip->idb_major_type = 1;
    ip->idb_type = id;
    ip->idb_functab = &OBJ[id];
    ip->idb_ptr = rec;
}

void BM_bot_shot(benchmark::State &state) {
    const Mesh &m = small_mesh();
    rt_bot_internal bot;
    memset(&bot, 0, sizeof(bot));
    bot.magic = RT_BOT_INTERNAL_MAGIC;
    bot.bot_mode = RT_BOT_SOLID;
    // Matches the winding that make_sphere establishes for every triangle.
    bot.orientation = RT_BOT_CCW;
    bot.num_vertices = m.verts.size() / 3;
    // The casts only satisfy the field types. The arrays belong to the shared small_mesh, so they
    // must be neither written nor freed through this record, and rt_db_free_internal is not called
    // here.
    bot.vertices = const_cast<double *>(m.verts.data());
    bot.num_faces = m.triangles();
    bot.faces = const_cast<int *>(m.faces.data());
    rt_db_internal ip;
    wrap(&ip, ID_BOT, &bot);
    PreparedSolid p(ID_BOT, &ip);
    shoot_all(state, p);
}
BENCHMARK(BM_bot_shot)->Unit(benchmark::kMillisecond)->Iterations(3);

// The shell as an NMG object; preparation takes the model over.
void BM_nmg_shot(benchmark::State &state) {
    rt_db_internal ip;
    // As preparation takes the model, this function has no nmg_km; a call here would free the
    // model a second time.
    wrap(&ip, ID_NMG, nmg_from_mesh(small_mesh()));
    PreparedSolid p(ID_NMG, &ip);
    shoot_all(state, p);
    nmg_rt_free_spares();
}
BENCHMARK(BM_nmg_shot)->Unit(benchmark::kMillisecond)->Iterations(3);

// The shell as a polysolid made by nmg_to_poly.
void BM_pg_shot(benchmark::State &state) {
    struct model *m = nmg_from_mesh(small_mesh());
    // Taken from the heap because rt_db_free_internal releases it at the end, unlike the record on
    // the stack in BM_bot_shot.
    auto *pg = static_cast<rt_pg_internal *>(zu_calloc(1, sizeof(rt_pg_internal), "rt_pg_internal"));
    const zn_tol tol = ZN_TOL_INIT_STD;
    struct zu_list vlfree;
    ZU_LIST_INIT(&vlfree);
    if (!nmg_to_poly(m, pg, &vlfree, &tol)) {
        fprintf(stderr, "nmg_to_poly failed\n");
        abort();
    }
    // The polysolid holds its own polygons by now, so the model can go before any ray is shot.
    nmg_km(m);
    rt_db_internal ip;
    wrap(&ip, ID_POLY, pg);
    {
        // The inner block ends the prepared solid before the record it was made from is freed.
        PreparedSolid p(ID_POLY, &ip);
        shoot_all(state, p);
    }
    rt_db_free_internal(&ip);
}
BENCHMARK(BM_pg_shot)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the registrations, including the suffix that Iterations(5) adds. If a
    // count is changed there, the lookup here finds nothing.
    const double exp_t = reporter.cpu_time("BM_nmg_export/iterations:5");
    const double imp_t = reporter.cpu_time("BM_nmg_import/iterations:5");
    const double clone_t = reporter.cpu_time("BM_nmg_clone_model/iterations:5");
    // Skips the ratios when either benchmark was filtered out; clone_t is the divisor in both. The
    // limits are only printed and do not affect the exit code.
    if (exp_t > 0 && clone_t > 0)
        printf("export / clone CPU time: %.2f (limit 2)\nimport / clone CPU time: %.2f (limit 3)\n",
               exp_t / clone_t, imp_t / clone_t);
    const double nr = reporter.rate("BM_nmg_isect_ray_model/iterations:3");
    const double br = reporter.rate("BM_bot_shot/iterations:3");
    const double ns = reporter.rate("BM_nmg_shot/iterations:3");
    const double ps = reporter.rate("BM_pg_shot/iterations:3");
    if (nr > 0) printf("1000-face shell, rays/s: nmg_isect_ray_model %.0f", nr);
    if (br > 0) printf(", rt_bot_shot %.0f (bot / nmg %.1fx)", br, br / nr);
    if (nr > 0) printf("\n");
    // Ratios above 1 mean that the triangle solid handles more rays per second. The polysolid
    // ratio falls back to 0.0 if that benchmark did not run, which avoids dividing by zero.
    if (ns > 0 && br > 0)
        printf("1000-face shell, rays/s: rt_nmg_shot %.0f, rt_pg_shot %.0f, rt_bot_shot %.0f "
               "(bot / nmg shot %.1fx, bot / pg shot %.1fx)\n",
               ns, ps, br, br / ns, ps > 0 ? br / ps : 0.0);
    benchmark::Shutdown();
    return 0;
}
