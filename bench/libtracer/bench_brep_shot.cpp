// The B-rep shot on one thread: 10^6 random rays through a B-rep torus (one rational bi-quadratic
// face) and through a box whose sides are 10 x 10 bicubic patches each, against OCCT's
// IntCurvesFace_ShapeIntersector on faces of the same surfaces when OCCT is found. The hit counts
// of both are printed. BM_brep_Floor times the work no shot of these records can skip: the walk
// of the box hierarchy that collects the leaves a ray crosses.
#include <benchmark/benchmark.h>
#include <brepkit/brepkit.h>
#include <nurbsolid/surface_tree.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/brep.h>
#include <tracer/raytrace.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/list.h>
#include <zu/log.h>

#include <cmath>
#include <list>
#include <random>
#include <string>
#include <vector>

#ifdef RT_BENCH_OCCT
#include <BRepBuilderAPI_MakeFace.hxx>
#include <TopoDS_Builder.hxx>
#include <Geom_BSplineSurface.hxx>
#include <IntCurvesFace_ShapeIntersector.hxx>
#include <Precision.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Lin.hxx>
#endif

#include "ratio_reporter.h"

namespace {

// One benchmark iteration traces this many rays, so a timing is per million rays and
// SetItemsProcessed turns it into a rate. A cached ray takes 48 bytes (two triples of doubles),
// about 48 MB for each shape.
constexpr int kRays = 1000000;

void silence_log() {
    // The function-local static adds the hook on the first call only, although the benchmark calls
    // this once for each shape. The comma expression merely gives the static a value to hold.
    static const bool quiet = (zu_log_add_hook([](void *, void *) -> int { return 0; }, nullptr), true);
    (void)quiet;
}

// One face over the whole of the surface.
void add_face(ON_Brep &b, ON_NurbsSurface *s) {
    // AddSurface hands the surface to the B-rep, which deletes it later, so callers must not free
    // s. The new face is the last one in m_F, which is why the loop is given index Count() - 1.
    b.NewFace(b.AddSurface(s));
    b.NewOuterLoop(b.m_F.Count() - 1);
}

// The torus of major radius 2 and minor radius 0.5 about z: the product of two rational circles.
ON_Brep *torus() {
    // Control points of a unit circle: the corners and side midpoints of its bounding square, with
    // the first repeated last to close the curve. The corners lie off the circle and take weight
    // sqrt(0.5), which makes the quadratic arcs exact.
    static const double cx[9] = {1, 1, 0, -1, -1, -1, 0, 1, 1}, cy[9] = {0, 1, 1, 1, 0, -1, -1, -1, 0};
    const double h = std::sqrt(0.5);
    const double w[9] = {1, h, 1, h, 1, h, 1, h, 1};
    const double R = 2.0, r = 0.5;
    ON_NurbsSurface *s = ON_NurbsSurface::New(3, true, 3, 3, 9, 9);
    // openNURBS leaves out the outermost knot at each end, so order 3 with 9 control points needs
    // 3 + 9 - 2 = 10 knots. The double inner knots separate the four quarter arcs.
    const double knots[10] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4};
    for (int d = 0; d < 2; ++d)
        for (int k = 0; k < 10; ++k) s->SetKnot(d, k, knots[k]);
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 9; ++j) {
            // i runs about z and j around the tube. SetCV with a 4D point takes homogeneous
            // coordinates, so x, y and z are already multiplied by the weight: i = 1, j = 0 gives
            // rad 2.5 and the point (2.5h, 2.5h, 0, h).
            const double wt = w[i] * w[j], rad = R + r * cx[j];
            s->SetCV(i, j, ON_4dPoint(rad * cx[i] * wt, rad * cy[i] * wt, r * cy[j] * wt, wt));
        }
    auto *b = new ON_Brep();
    add_face(*b, s);
    return b;
}

// The box [0, 10]^3, each side cut into 10 x 10 bicubic patches (flat, with inner control points
// at the thirds).
ON_Brep *patch_box() {
    auto *b = new ON_Brep();
    // Each side: an origin and two unit steps, ordered so that the normal points outward.
    const double sides[6][9] = {{0, 0, 0, 0, 1, 0, 1, 0, 0},  {0, 0, 10, 1, 0, 0, 0, 1, 0},
                                {0, 0, 0, 1, 0, 0, 0, 0, 1},  {0, 10, 0, 0, 0, 1, 1, 0, 0},
                                {0, 0, 0, 0, 0, 1, 0, 1, 0},  {10, 0, 0, 0, 1, 0, 0, 0, 1}};
    for (const auto &sd : sides) {
        const ON_3dPoint o(sd[0], sd[1], sd[2]);
        const ON_3dVector a(sd[3], sd[4], sd[5]), c(sd[6], sd[7], sd[8]);
        for (int pu = 0; pu < 10; ++pu)
            for (int pv = 0; pv < 10; ++pv) {
                ON_NurbsSurface *s = ON_NurbsSurface::New(3, false, 4, 4, 4, 4);
                // Order 4 with 4 control points needs 6 knots; three equal ones at each end clamp
                // the patch to its corner points.
                for (int d = 0; d < 2; ++d)
                    for (int k = 0; k < 6; ++k) s->SetKnot(d, k, k < 3 ? 0.0 : 1.0);
                // The control points are evenly spaced, so each patch is a flat unit square: with
                // pu = 3, i = 0 to 3 gives 3, 3.33, 3.67 and 4 steps along a. Neighbouring patches
                // meet at equal positions but share no edges, as each is added as its own face.
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 4; ++j)
                        s->SetCV(i, j, o + (pu + i / 3.0) * a + (pv + j / 3.0) * c);
                add_face(*b, s);
            }
    }
    return b;
}

// The caller owns the result. Index 0 is the torus and any other value the box; kShapes, the ray
// sets and the hit counters use the same numbering.
ON_Brep *shape(int which) { return which == 0 ? torus() : patch_box(); }
const char *const kShapes[] = {"torus", "patch_box"};

// Parallel arrays: from[k] and dir[k] together make ray k.
struct RaySet {
    std::vector<ON_3dPoint> from;
    std::vector<ON_3dVector> dir;
};

// Rays from a sphere around the shape's box towards random points inside the box.
const RaySet &rays(int which) {
    static RaySet sets[2];
    // Each set is built once and kept for the whole run, so all benchmarks of a shape trace
    // identical rays and their hit counts can be compared. The returned reference stays valid
    // because the sets are static.
    RaySet &rs = sets[which];
    if (!rs.from.empty()) return rs;
    ON_Brep *b = shape(which);
    const ON_BoundingBox box = b->BoundingBox();
    delete b;
    std::mt19937_64 rng(1234 + which);
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    const ON_3dPoint c = box.Center();
    // The box's corners are half a diagonal from its centre, so starting two diagonals away puts
    // each origin well outside. For the 10-unit box the diagonal is about 17.3 and the radius
    // about 34.6.
    const double radius = 2.0 * box.Diagonal().Length();
    for (int k = 0; k < kRays; ++k) {
        ON_3dVector n(u01(rng) * 2 - 1, u01(rng) * 2 - 1, u01(rng) * 2 - 1);
        // Unitize fails on a zero vector; a fixed direction then keeps the start point on the
        // sphere.
        if (!n.Unitize()) n = ON_3dVector(1, 0, 0);
        const ON_3dPoint p = c + radius * n;
        const ON_3dPoint q(box.m_min.x + u01(rng) * (box.m_max.x - box.m_min.x),
                           box.m_min.y + u01(rng) * (box.m_max.y - box.m_min.y),
                           box.m_min.z + u01(rng) * (box.m_max.z - box.m_min.z));
        // The target is inside the bounding box, not necessarily inside the solid: a torus ray may
        // pass through the hole and miss.
        ON_3dVector d = q - p;
        d.Unitize();
        rs.from.push_back(p);
        rs.dir.push_back(d);
    }
    return rs;
}

// A prepared solid of the shape, traced as a closed solid (the internal carries no type, so plate
// mode is never considered).
struct Prepared {
    // Fills in by hand the records the shot routine works on. The memsets come before the magic
    // numbers, which they would otherwise wipe out. Because ip points at rec inside the same
    // object, a Prepared must stay where it was built and not be copied.
    explicit Prepared(int which) {
        rec.magic = RT_BREP_INTERNAL_MAGIC;
        rec.brep = shape(which);
        RT_DB_INTERNAL_INIT(&ip);
        ip.idb_ptr = &rec;
        memset(&st, 0, sizeof(st));
        st.l.magic = RT_SOLTAB_MAGIC;
        st.l2.magic = RT_SOLTAB2_MAGIC;
        st.st_id = ID_BREP;
        st.st_meth = &OBJ[ID_BREP];
        ok = rt_brep_prep(&st, &ip, nullptr) == 0;
        memset(&res, 0, sizeof(res));
        res.magic = RESOURCE_MAGIC;
        memset(&ap, 0, sizeof(ap));
        // The shot gets rt_uniresource through the application, and the benchmark must return
        // segments to that same resource.
        ap.a_magic = RT_APPLICATION_MAGIC;
        ap.a_resource = &rt_uniresource;
    }
    ~Prepared() { rt_brep_free(&st); }
    rt_brep_internal rec;
    rt_db_internal ip;
    soltab st;
    resource res;
    application ap;
    bool ok = false;
};

// Written by the benchmarks and printed by main. They start at zero and stay so for a benchmark
// that is filtered out or not built.
long long hits_ours[2], hits_occt[2];

void BM_brep_Shot(benchmark::State &state) {
    silence_log();
    const int which = static_cast<int>(state.range(0));
    const RaySet &rs = rays(which);
    Prepared p(which);
    if (!p.ok) {
        state.SkipWithError("preparation failed");
        return;
    }
    // Ray generation and preparation are done before this loop and stay out of the timing; setting
    // up each ray and freeing its segments are inside it.
    for (auto _ : state) {
        long long hits = 0;
        for (int k = 0; k < kRays; ++k) {
            xray ray;
            memset(&ray, 0, sizeof(ray));
            ray.magic = RT_RAY_MAGIC;
            VSET(ray.r_pt, rs.from[k].x, rs.from[k].y, rs.from[k].z);
            VSET(ray.r_dir, rs.dir[k].x, rs.dir[k].y, rs.dir[k].z);
            seg head;
            memset(&head, 0, sizeof(head));
            ZU_LIST_INIT(&head.l);
            hits += rt_brep_shot(&p.st, &ray, &p.ap, &head);
            // Empties the list before head goes out of scope, so segments are reused and not piled
            // up over a million rays. The cast from list link to seg depends on l being the first
            // member of seg.
            while (!ZU_LIST_IS_EMPTY(&head.l)) {
                auto *sp = reinterpret_cast<seg *>(head.l.forw);
                zu_list_dequeue(&sp->l);
                RT_FREE_SEG(sp, &rt_uniresource);
            }
        }
        // Assigned, not added, so a repeated iteration would not double the count.
        hits_ours[which] = hits;
    }
    state.SetItemsProcessed(state.iterations() * kRays);
}
// Iterations(1) also adds "/iterations:1" to the reported name, which main spells out when it asks
// for ratios.
BENCHMARK(BM_brep_Shot)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_brep_Floor(benchmark::State &state) {
    const int which = static_cast<int>(state.range(0));
    const RaySet &rs = rays(which);
    Prepared p(which);
    const auto *root = static_cast<const zarvik::BBNode *>(nullptr);
    // The leading fields of the prepared record: its B-rep and the root of its box hierarchy.
    struct Specific {
        ON_Brep *brep;
        zarvik::BBNode *root;
    };
    // The cast matches by layout alone: if the first two fields of the prepared record change,
    // Specific must change with them, and the compiler will not notice.
    root = static_cast<const Specific *>(p.st.st_specific)->root;
    for (auto _ : state) {
        size_t leaves = 0;
        for (int k = 0; k < kRays; ++k) {
            ON_Ray ray;
            ray.origin = rs.from[k];
            ray.direction = rs.dir[k];
            // A new list for each ray, so its node allocations count as part of the floor.
            std::list<const zarvik::BBNode *> out;
            root->intersectsHierarchy(ray, out);
            leaves += out.size();
        }
        // Keeps the optimiser from discarding the walk, whose result is otherwise unused.
        benchmark::DoNotOptimize(leaves);
    }
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_brep_Floor)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

#ifdef RT_BENCH_OCCT
// The same surface as an OCCT B-spline surface: knots with multiplicities, end knots restored.
Handle(Geom_BSplineSurface) occt_surface(const ON_NurbsSurface &s) {
    // Turns one direction's knots into distinct values with multiplicities, allocated here and
    // deleted by the enclosing function. The torus's 10 knots become 12 with the ends restored:
    // values 0 to 4 with multiplicities 3, 2, 2, 2, 3, and 12 = 9 poles + degree 2 + 1.
    auto knots = [&](int dir, TColStd_Array1OfReal *&k, TColStd_Array1OfInteger *&m) {
        std::vector<double> full;
        full.push_back(s.Knot(dir, 0));
        for (int i = 0; i < s.KnotCount(dir); ++i) full.push_back(s.Knot(dir, i));
        full.push_back(s.Knot(dir, s.KnotCount(dir) - 1));
        std::vector<double> val;
        std::vector<int> mult;
        for (double x : full) {
            // Exact comparison is enough, since repeated knots were set from the same constants.
            if (!val.empty() && x == val.back())
                mult.back()++;
            else {
                val.push_back(x);
                mult.push_back(1);
            }
        }
        k = new TColStd_Array1OfReal(1, static_cast<int>(val.size()));
        m = new TColStd_Array1OfInteger(1, static_cast<int>(val.size()));
        for (size_t i = 0; i < val.size(); ++i) {
            k->SetValue(static_cast<int>(i) + 1, val[i]);
            m->SetValue(static_cast<int>(i) + 1, mult[i]);
        }
    };
    const int n0 = s.CVCount(0), n1 = s.CVCount(1);
    TColgp_Array2OfPnt poles(1, n0, 1, n1);
    TColStd_Array2OfReal weights(1, n0, 1, n1);
    for (int i = 0; i < n0; ++i)
        for (int j = 0; j < n1; ++j) {
            ON_4dPoint h;
            s.GetCV(i, j, h);
            // OCCT wants the plain point and its weight apart, so the homogeneous coordinates are
            // divided by w: (2.5h, 2.5h, 0, h) becomes the pole (2.5, 2.5, 0) with weight h. OCCT
            // arrays count from 1, hence the + 1 on the indices.
            const double w = s.IsRational() ? h.w : 1.0;
            poles.SetValue(i + 1, j + 1, gp_Pnt(h.x / w, h.y / w, h.z / w));
            weights.SetValue(i + 1, j + 1, w);
        }
    TColStd_Array1OfReal *uk, *vk;
    TColStd_Array1OfInteger *um, *vm;
    knots(0, uk, um);
    knots(1, vk, vm);
    Handle(Geom_BSplineSurface) g =
        new Geom_BSplineSurface(poles, weights, *uk, *vk, *um, *vm, s.Order(0) - 1, s.Order(1) - 1);
    // The surface keeps its own copies of the knots and multiplicities, so the arrays can go.
    delete uk;
    delete vk;
    delete um;
    delete vm;
    return g;
}

TopoDS_Shape occt_shape(int which) {
    ON_Brep *b = shape(which);
    TopoDS_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    for (int f = 0; f < b->m_F.Count(); ++f) {
        // The cast succeeds because both shapes are built from ON_NurbsSurface objects only; a
        // face on another surface class would give null here.
        const ON_NurbsSurface *s = ON_NurbsSurface::Cast(b->m_F[f].SurfaceOf());
        builder.Add(compound, BRepBuilderAPI_MakeFace(occt_surface(*s), Precision::Confusion()).Face());
    }
    delete b;
    return compound;
}

void BM_occt_Shot(benchmark::State &state) {
    const int which = static_cast<int>(state.range(0));
    const RaySet &rs = rays(which);
    IntCurvesFace_ShapeIntersector isect;
    isect.Load(occt_shape(which), Precision::Confusion());
    for (auto _ : state) {
        long long hits = 0;
        for (int k = 0; k < kRays; ++k) {
            const gp_Lin line(gp_Pnt(rs.from[k].x, rs.from[k].y, rs.from[k].z),
                              gp_Dir(rs.dir[k].x, rs.dir[k].y, rs.dir[k].z));
            // The range from 0 to infinity keeps crossings ahead of the origin. As rays start
            // outside and aim into the box, that covers all of them.
            isect.Perform(line, 0.0, Precision::Infinite());
            if (isect.IsDone()) hits += isect.NbPnt();
        }
        hits_occt[which] = hits;
    }
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_occt_Shot)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

// The benchmarks must run before the printing, since they fill the hit counters and the reporter's
// times.
int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Target: at most 2 times OCCT's time a ray, so a ratio of at least 0.5.
    for (int which = 0; which < 2; ++which) {
        // Rebuilds the registered names, such as "BM_brep_Shot/0/iterations:1"; a change to a
        // benchmark's Arg or Iterations has to be repeated here.
        const std::string arg = "/" + std::to_string(which);
        printf("hits %-10s ours %lld, OCCT %lld\n", kShapes[which], hits_ours[which], hits_occt[which]);
        reporter.PrintRatio((std::string(kShapes[which]) + " (OCCT time / ours)").c_str(),
                            "BM_brep_Shot" + arg + "/iterations:1", "BM_occt_Shot" + arg + "/iterations:1");
        // The floor ratio bounds what a faster shot could reach while it still uses this hierarchy
        // walk.
        reporter.PrintRatio((std::string(kShapes[which]) + " floor (OCCT time / floor)").c_str(),
                            "BM_brep_Floor" + arg + "/iterations:1", "BM_occt_Shot" + arg + "/iterations:1");
    }
    benchmark::Shutdown();
    return 0;
}
