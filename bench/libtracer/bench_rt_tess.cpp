// Tessellating grids of primitives (ellipsoids, particles, boxes) into NMG regions of one model and killing the model, beside
// building and destroying an OpenMesh mesh of the same faces (gathered once from our output), and
// beside the bare NMG work those faces need (their records, points and planes).
#include <benchmark/benchmark.h>
#include <math.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_mk.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/part.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/malloc.h>

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <map>
#include <string>
#include <vector>

#include "ratio_reporter.h"

namespace {

// A grid of `count` records of one primitive, each tessellated with the same tolerances.
class PrimGrid {
  public:
    // The derived grids only fill records_ and hold nothing of their own, so this is all the
    // cleanup they need.
    virtual ~PrimGrid() {
        for (rt_db_internal &ip : records_) rt_db_free_internal(&ip);
    }
    // Tessellates every record into its own region of a new model; the model.
    model *tessellate() {
        // The caller owns the returned model and must end it with nmg_km. The records are left in
        // place, so the call can be repeated for each iteration.
        model *m = nmg_mm();
        for (rt_db_internal &ip : records_) {
            nmgregion *r = nullptr;
            // The call goes through the record's own function table, so one loop serves
            // ellipsoids, particles and boxes.
            ip.idb_functab->ft_tessellate(&r, m, &ip, &ttol_, &tol_);
        }
        return m;
    }
    // run_floor divides the number of faces by this to find where one primitive ends and the next
    // begins.
    size_t records() const { return records_.size(); }

  protected:
    // Only the relative tolerance is set here. The curved grids add a normal tolerance through
    // rings; the boxes, being flat, do without.
    PrimGrid() {
        ttol_.rel = 0.1;
    }
    // Appends a zeroed record of `size` bytes, which must be the size of the internal struct that
    // belongs to `id`. The reference points into records_ and lasts only until the vector
    // reallocates; the constructors reserve the full count first.
    rt_db_internal &add(int id, size_t size) {
        records_.emplace_back();
        rt_db_internal &ip = records_.back();
        RT_DB_INTERNAL_INIT(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = id;
        // tessellate calls through this table, so it must match the type set just above.
        ip.idb_functab = &OBJ[id];
        ip.idb_ptr = zu_calloc(1, size, "bench record");
        return ip;
    }
    // A normal tolerance giving n rings per hemisphere.
    void rings(int n) { ttol_.norm = M_PI_2 / (n - 0.5); }
    // Where grid cell k lies.
    static void cell(size_t k, point_t out) {
        // Cells are 10 apart in layers of 100 by 100. Cell 12345 lies at x = 450, y = 230, z = 10.
        VSET(out, 10.0 * (double)(k % 100), 10.0 * (double)((k / 100) % 100), 10.0 * (double)(k / 10000));
    }

    // Owns the primitive data behind each idb_ptr until the destructor frees it.
    std::vector<rt_db_internal> records_;
    // The zeroed start leaves each tolerance that is not set later at zero.
    zg_tess_tol ttol_ = ZG_TESS_TOL_INIT_ZERO;
    zn_tol tol_ = ZN_TOL_INIT_STD;
};

// Ellipsoids of 8 n^2 triangles each.
class EllGrid : public PrimGrid {
  public:
    EllGrid(size_t count, int n) {
        records_.reserve(count);
        // For n = 5 the normal tolerance is 90 / 4.5 = 20 degrees. That lies between 90 / 5 = 18
        // and 90 / 4 = 22.5, so rounding error cannot tip the ring count to a neighbouring value.
        rings(n);
        for (size_t k = 0; k < count; k++) {
            auto *e = static_cast<rt_ell_internal *>(add(ID_ELL, sizeof(rt_ell_internal)).idb_ptr);
            e->magic = RT_ELL_INTERNAL_MAGIC;
            cell(k, e->V);
            // The axes are perpendicular, with half lengths 3, 2 and 4. The largest extent is 8,
            // less than the cell spacing of 10, so neighbours do not overlap.
            VSET(e->A, 3, 0, 0);
            VSET(e->B, 0, 2, 0);
            VSET(e->C, 0, 0, 4);
        }
    }
};

// Cone particles of 8 n^2 triangles and 4 n quadrilaterals each.
class PartGrid : public PrimGrid {
  public:
    // The axis runs 5 along z from a radius of 3 to a radius of 2, so each particle is at most 6
    // wide within a cell of 10.
    PartGrid(size_t count, int n) {
        records_.reserve(count);
        rings(n);
        for (size_t k = 0; k < count; k++) {
            auto *p = static_cast<rt_part_internal *>(add(ID_PARTICLE, sizeof(rt_part_internal)).idb_ptr);
            p->part_magic = RT_PART_INTERNAL_MAGIC;
            cell(k, p->part_V);
            VSET(p->part_H, 0, 0, 5);
            p->part_vrad = 3;
            p->part_hrad = 2;
            // The record is filled in by hand, so the type has to be stated too; it is a cone
            // because the two radii differ.
            p->part_type = RT_PARTICLE_TYPE_CONE;
        }
    }
};

// Unit boxes of six quadrilaterals (12 triangles) each.
class ArbGrid : public PrimGrid {
  public:
    explicit ArbGrid(size_t count) {
        records_.reserve(count);
        // The corners go round the bottom and then round the top in the same order, as ARB8 points
        // must for the six faces to be flat.
        static const double kCube[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                           {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
        for (size_t k = 0; k < count; k++) {
            auto *a = static_cast<rt_arb_internal *>(add(ID_ARB8, sizeof(rt_arb_internal)).idb_ptr);
            a->magic = RT_ARB_INTERNAL_MAGIC;
            point_t at;
            cell(k, at);
            // The cube is only shifted to its cell, so each box has side 1 and a gap of 9 to the
            // next.
            for (int i = 0; i < 8; i++) VADD2(a->pt[i], at, kCube[i]);
        }
    }
};

// The faces of a model as lists of point indices, and the points.
struct Faces {
    // The points are stored in single precision, which is also what OpenMesh's default point type
    // holds.
    std::vector<std::array<float, 3>> points;
    // Each entry lists the corners of one face in loop order, as indices into points.
    std::vector<std::vector<int>> faces;
    size_t triangles = 0;
};

// Walks the model from regions through shells to face uses, and round the edge uses of each face's
// loop. The casts rely on the list link being the first member of each record. Faces come out
// region by region, an order that run_floor depends on.
Faces gather(model *m) {
    Faces out;
    // Keyed by vertex address, so faces that share a vertex share its index, while vertices of
    // different primitives stay apart even at equal coordinates.
    std::map<const vertex *, int> index;
    for (zu_list *rp = m->r_hd.forw; rp != &m->r_hd; rp = rp->forw) {
        auto *r = reinterpret_cast<nmgregion *>(rp);
        for (zu_list *sp = r->s_hd.forw; sp != &r->s_hd; sp = sp->forw) {
            auto *s = reinterpret_cast<shell *>(sp);
            for (zu_list *fp = s->fu_hd.forw; fp != &s->fu_hd; fp = fp->forw) {
                auto *fu = reinterpret_cast<faceuse *>(fp);
                // A face has two uses, one for each side. Taking only the OT_SAME one lists each
                // face once, in its outward direction.
                if (fu->orientation != OT_SAME) continue;
                auto *lu = reinterpret_cast<loopuse *>(fu->lu_hd.forw);
                std::vector<int> face;
                for (zu_list *ep = lu->down_hd.forw; ep != &lu->down_hd; ep = ep->forw) {
                    const vertex *v = reinterpret_cast<edgeuse *>(ep)->vu_p->v_p;
                    // The next free index is offered with every vertex. If the vertex is already
                    // known, emplace keeps the old index and `fresh` is false, so no second point
                    // is added.
                    auto [it, fresh] = index.emplace(v, (int)out.points.size());
                    if (fresh) {
                        const fastf_t *c = v->vg_p->coord;
                        out.points.push_back({(float)c[0], (float)c[1], (float)c[2]});
                    }
                    face.push_back(it->second);
                }
                // A polygon of k corners counts as k - 2 triangles: a quadrilateral gives 2, so a
                // box of six gives 12.
                out.triangles += face.size() - 2;
                out.faces.push_back(std::move(face));
            }
        }
    }
    return out;
}

// Times tessellation together with the killing of the model. One extra round before the loop
// counts the triangles, so gathering the faces costs no measured time.
void run_ours(benchmark::State &state, PrimGrid &grid) {
    size_t triangles = 0;
    {
        model *m = grid.tessellate();
        triangles = gather(m).triangles;
        nmg_km(m);
    }
    for (auto _ : state) {
        model *m = grid.tessellate();
        benchmark::DoNotOptimize(m->maxindex);
        nmg_km(m);
    }
    state.counters["triangles"] = (double)triangles;
    // All three runners count triangles as items, so their rates can be compared although some
    // faces are quadrilaterals.
    state.SetItemsProcessed(state.iterations() * (int64_t)triangles);
}

// The floor that the NMG records impose: the same faces made on shared vertices with their points
// and planes, one region a primitive, and the model killed; no tessellation arithmetic.
void run_floor(benchmark::State &state, PrimGrid &grid) {
    model *first = grid.tessellate();
    const Faces f = gather(first);
    nmg_km(first);
    // Relies on every primitive of a grid giving the same number of faces: 6 for a box, and for a
    // particle with n = 5, 200 triangles plus 20 quadrilaterals, 220 in all.
    const size_t per_record = f.faces.size() / grid.records();
    const zn_tol tol = ZN_TOL_INIT_STD;
    // Holds one vertex pointer for each gathered point. It is never resized, so the addresses
    // collected in slots stay valid.
    std::vector<vertex *> verts(f.points.size());
    std::vector<vertex **> slots;
    for (auto _ : state) {
        // The vertices of the previous round died with its model. Null entries make nmg_cmface
        // create new ones instead of using dangling pointers.
        std::fill(verts.begin(), verts.end(), nullptr);
        model *m = nmg_mm();
        shell *s = nullptr;
        for (size_t k = 0; k < f.faces.size(); k++) {
            // The faces are grouped by primitive, so every per_record-th one opens a new region
            // with its shell. For boxes that happens at k = 0, 6, 12 and so on.
            if (k % per_record == 0) s = reinterpret_cast<shell *>(nmg_mrsv(m)->s_hd.forw);
            slots.clear();
            for (int id : f.faces[k]) slots.push_back(&verts[(size_t)id]);
            // A null slot receives a new vertex and a filled one is used again, which is how
            // adjacent faces come to share corners.
            nmg_cmface(s, slots.data(), (int)slots.size());
        }
        // By now each point has been used by some face, so every entry of verts is set. The
        // coordinates must be in place before the plane equations below are computed from them.
        for (size_t i = 0; i < verts.size(); i++) {
            const point_t p = {f.points[i][0], f.points[i][1], f.points[i][2]};
            nmg_vertex_gv(verts[i], p);
        }
        for (zu_list *rp = m->r_hd.forw; rp != &m->r_hd; rp = rp->forw) {
            auto *r = reinterpret_cast<nmgregion *>(rp);
            // Each region has just the shell that nmg_mrsv gave it, so the first one is enough.
            auto *sh = reinterpret_cast<shell *>(r->s_hd.forw);
            for (zu_list *fp = sh->fu_hd.forw; fp != &sh->fu_hd; fp = fp->forw) {
                auto *fu = reinterpret_cast<faceuse *>(fp);
                // One side is enough, since both uses of a face share its plane.
                if (fu->orientation == OT_SAME) nmg_fu_planeeqn(fu, &tol);
            }
            nmg_region_a(r, &tol);
        }
        benchmark::DoNotOptimize(m->maxindex);
        nmg_km(m);
    }
    state.counters["triangles"] = (double)f.triangles;
    state.SetItemsProcessed(state.iterations() * (int64_t)f.triangles);
}

// Gathers the faces once, then times building the mesh and deleting it, to match the killing of
// the model in run_ours.
void run_openmesh(benchmark::State &state, PrimGrid &grid) {
    using Mesh = OpenMesh::TriMesh_ArrayKernelT<>;
    model *m = grid.tessellate();
    const Faces f = gather(m);
    nmg_km(m);
    std::vector<Mesh::VertexHandle> handles;
    for (auto _ : state) {
        Mesh *mesh = new Mesh;
        handles.clear();
        // Handles are added in the order of the points, so a gathered index finds its handle
        // directly.
        for (const auto &p : f.points) handles.push_back(mesh->add_vertex(Mesh::Point(p[0], p[1], p[2])));
        std::vector<Mesh::VertexHandle> face;
        for (const std::vector<int> &ids : f.faces) {
            face.clear();
            for (int id : ids) face.push_back(handles[(size_t)id]);
            // A triangle mesh splits a face of more than three corners into triangles, so a
            // quadrilateral becomes two, in line with the count made by gather.
            mesh->add_face(face);
        }
        benchmark::DoNotOptimize(mesh->n_faces());
        delete mesh;
    }
    state.counters["triangles"] = (double)f.triangles;
    state.SetItemsProcessed(state.iterations() * (int64_t)f.triangles);
}

// 8 * 5^2 = 200 triangles an ellipsoid: 500 and 5000 of them.
EllGrid &ell_100k() {
    // Built on first use and then shared by every benchmark of this size, so a grid that no
    // selected benchmark needs is never made. 500 * 200 gives exactly 100000 triangles.
    static EllGrid g(500, 5);
    return g;
}
EllGrid &ell_1m() {
    static EllGrid g(5000, 5);
    return g;
}
// 8 * 5^2 + 2 * 4 * 5 = 240 triangles a particle: 417 and 4167 of them.
PartGrid &part_100k() {
    // 417 * 240 = 100080 triangles, the first whole number of particles to reach 100000; the
    // larger grid gives 1000080.
    static PartGrid g(417, 5);
    return g;
}
PartGrid &part_1m() {
    static PartGrid g(4167, 5);
    return g;
}

// 12 triangles a box: 8334 and 83334 of them.
ArbGrid &arb_100k() {
    // 8334 * 12 = 100008 triangles, and the larger grid gives 1000008. At 83334 boxes the cells
    // fill eight layers and part of a ninth.
    static ArbGrid g(8334);
    return g;
}
ArbGrid &arb_1m() {
    static ArbGrid g(83334);
    return g;
}

// The grid is fetched as an argument, so it is complete before the runner's timed loop starts.
void BM_ell_tess_100k(benchmark::State &s) { run_ours(s, ell_100k()); }
void BM_openmesh_ell_100k(benchmark::State &s) { run_openmesh(s, ell_100k()); }
void BM_ell_tess_1M(benchmark::State &s) { run_ours(s, ell_1m()); }
void BM_openmesh_ell_1M(benchmark::State &s) { run_openmesh(s, ell_1m()); }
void BM_part_tess_100k(benchmark::State &s) { run_ours(s, part_100k()); }
void BM_openmesh_part_100k(benchmark::State &s) { run_openmesh(s, part_100k()); }
void BM_part_tess_1M(benchmark::State &s) { run_ours(s, part_1m()); }
void BM_arb_tess_100k(benchmark::State &s) { run_ours(s, arb_100k()); }
void BM_openmesh_arb_100k(benchmark::State &s) { run_openmesh(s, arb_100k()); }
void BM_arb_tess_1M(benchmark::State &s) { run_ours(s, arb_1m()); }
void BM_openmesh_arb_1M(benchmark::State &s) { run_openmesh(s, arb_1m()); }
void BM_floor_arb_100k(benchmark::State &s) { run_floor(s, arb_100k()); }
void BM_floor_arb_1M(benchmark::State &s) { run_floor(s, arb_1m()); }
void BM_floor_ell_100k(benchmark::State &s) { run_floor(s, ell_100k()); }
void BM_floor_ell_1M(benchmark::State &s) { run_floor(s, ell_1m()); }
void BM_floor_part_100k(benchmark::State &s) { run_floor(s, part_100k()); }
void BM_floor_part_1M(benchmark::State &s) { run_floor(s, part_1m()); }
void BM_openmesh_part_1M(benchmark::State &s) { run_openmesh(s, part_1m()); }

BENCHMARK(BM_ell_tess_100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_openmesh_ell_100k)->Unit(benchmark::kMillisecond);
// A fixed iteration count adds "/iterations:3" to the reported name. The lookups in main carry
// that suffix for the 1M runs and none for the 100k runs, so both places must change together.
BENCHMARK(BM_ell_tess_1M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_openmesh_ell_1M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_floor_ell_100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_floor_ell_1M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_part_tess_100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_openmesh_part_100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_part_tess_1M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_openmesh_part_1M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_floor_part_100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_floor_part_1M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_arb_tess_100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_openmesh_arb_100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_floor_arb_100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_arb_tess_1M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_openmesh_arb_1M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_floor_arb_1M)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // Collects the results as they are reported, so the ratios can be printed once all benchmarks
    // have run.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("100k triangles rt_ell_tess vs OpenMesh", "BM_ell_tess_100k",
                        "BM_openmesh_ell_100k");
    reporter.PrintRatio("1M triangles rt_ell_tess vs OpenMesh", "BM_ell_tess_1M/iterations:3",
                        "BM_openmesh_ell_1M/iterations:3");
    reporter.PrintRatio("100k triangles rt_part_tess vs OpenMesh", "BM_part_tess_100k",
                        "BM_openmesh_part_100k");
    reporter.PrintRatio("1M triangles rt_part_tess vs OpenMesh", "BM_part_tess_1M/iterations:3",
                        "BM_openmesh_part_1M/iterations:3");
    reporter.PrintRatio("100k triangles rt_arb_tess vs OpenMesh", "BM_arb_tess_100k",
                        "BM_openmesh_arb_100k");
    reporter.PrintRatio("1M triangles rt_arb_tess vs OpenMesh", "BM_arb_tess_1M/iterations:3",
                        "BM_openmesh_arb_1M/iterations:3");
    // The floor is set against the same OpenMesh runs as the tessellators. It shows how much of
    // each ratio comes from the NMG records alone.
    reporter.PrintRatio("100k arb: NMG record floor vs OpenMesh", "BM_floor_arb_100k",
                        "BM_openmesh_arb_100k");
    reporter.PrintRatio("1M arb: NMG record floor vs OpenMesh", "BM_floor_arb_1M/iterations:3",
                        "BM_openmesh_arb_1M/iterations:3");
    reporter.PrintRatio("100k ell: NMG record floor vs OpenMesh", "BM_floor_ell_100k",
                        "BM_openmesh_ell_100k");
    reporter.PrintRatio("1M ell: NMG record floor vs OpenMesh", "BM_floor_ell_1M/iterations:3",
                        "BM_openmesh_ell_1M/iterations:3");
    reporter.PrintRatio("100k part: NMG record floor vs OpenMesh", "BM_floor_part_100k",
                        "BM_openmesh_part_100k");
    reporter.PrintRatio("1M part: NMG record floor vs OpenMesh", "BM_floor_part_1M/iterations:3",
                        "BM_openmesh_part_1M/iterations:3");
    benchmark::Shutdown();
    return 0;
}
