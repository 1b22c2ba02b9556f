// The fast per-face tessellation: trim and line sampling, closed-surface loop repair, interior
// sampling, the array output and the vector-list drawings.
#include "cdt/cdt_fixtures.h"
#include "cdt/fast_fixtures.h"
#include "ns_fixtures.h"

#include <nurbsolid/brep_cdt_fast.h>
#include <zu/malloc.h>
#include <zv/vlist.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

// The relative and normal tolerances default to zero, so a test that passes one argument varies
// the absolute tolerance alone.
zg_tess_tol tess_tol(double abs, double rel = 0.0, double norm = 0.0) {
    zg_tess_tol t{};
    t.magic = ZG_TESS_TOL_MAGIC;
    t.abs = abs;
    t.rel = rel;
    t.norm = norm;
    return t;
}

// The squared distance is derived here so that it cannot drift from the distance: 0.0005 gives
// 2.5e-7.
zn_tol dist_tol(double dist = 0.0005) {
    zn_tol t{};
    t.magic = ZN_TOL_MAGIC;
    t.dist = dist;
    t.dist_sq = dist * dist;
    t.perp = 1e-6;
    t.para = 1 - 1e-6;
    return t;
}

// The samples are held by value but point to their 3D points, so copying a run shares those
// points, and comparing p3d compares identity, not coordinates.
typedef ON_SimpleArray<BrepTrimPoint> Samples;

TEST(FastTrimSampling, LimitsWithoutTessellationTolerances) {
    auto brep = fast_test::make_rect(10, 1);
    const zg_tess_tol ttol = tess_tol(0.0);
    const zn_tol tol = dist_tol();
    const ON_BrepTrim &trim = brep->m_T[0];
    ON_3dPoint lo, hi;
    ASSERT_TRUE(trim.GetBoundingBox(lo, hi));
    const fast_cdt_tol t = fast_trim_tol(trim, &ttol, &tol, 7.5);
    EXPECT_EQ(t.min_dist, tol.dist);
    // One hundredth of the diagonal of the trim's (u, v) box: for a trim 10 long and straight
    // along u that is 0.1.
    EXPECT_DOUBLE_EQ(t.within_dist, 0.01 * lo.DistanceTo(hi));
    EXPECT_EQ(t.max_dist, 7.5);
    // The cosine of a right angle as double arithmetic gives it: not quite zero, and compared
    // exactly.
    EXPECT_EQ(t.cos_within_ang, 6.123233995736766e-17);

    // A straight trim is split by chord length alone: 10 long, chord limit 2.5 -> 4 spans.
    FastCdtCaches caches;
    Samples pts;
    sample_loop_trims(pts, brep->m_F[0], *brep->m_F[0].Loop(0), &ttol, &tol, 2.5, caches);
    // Sampling the loop fills the cache as it goes, under the trim's index, so this lookup has to
    // come after it. Four spans have five ends, hence five samples.
    const FastTrimCache *cache = caches.find(trim.m_trim_index);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->samples.size(), 5u);
    // The run closes on itself: the first and last samples lie at the loop's start.
    ASSERT_GT(pts.Count(), 2);
    // Compared exactly: a last sample that merely lies near the first would leave the loop open.
    EXPECT_EQ(pts[0].p2d.x, pts[pts.Count() - 1].p2d.x);
    EXPECT_EQ(pts[0].p2d.y, pts[pts.Count() - 1].p2d.y);
}

// A loop made of one closed trim starts and ends at the same point, so two samples would span
// nothing; the middle one gives the loop an extent even where no tolerance asks for a split.
TEST(FastTrimSampling, ClosedTrimGetsAMiddleSample) {
    auto brep = ns_test::make_holed_square();
    const ON_BrepFace &face = brep->m_F[0];
    const ON_BrepLoop *inner = face.Loop(1);
    ASSERT_NE(inner, nullptr);
    ASSERT_EQ(inner->TrimCount(), 1);
    const ON_BrepTrim &circle = *inner->Trim(0);
    ASSERT_TRUE(circle.IsClosed());
    // Tolerances so loose that no span splits: only the start, middle and end samples.
    const zg_tess_tol ttol = tess_tol(100.0);
    const zn_tol tol = dist_tol();
    FastCdtCaches caches;
    Samples pts;
    sample_loop_trims(pts, face, *inner, &ttol, &tol, 1e9, caches);
    ASSERT_EQ(pts.Count(), 3);
    EXPECT_EQ(pts[1].t, circle.Domain().Mid());
    EXPECT_NEAR(pts[0].p2d.DistanceTo(pts[2].p2d), 0.0, 1e-12);
    // The middle parameter lies opposite the start, so the distance is the circle's diameter in
    // (u, v).
    EXPECT_NEAR(pts[0].p2d.DistanceTo(pts[1].p2d), 0.5, 1e-9);

    // Sampling the loop again reuses the cache: the same samples, the same points.
    Samples again;
    sample_loop_trims(again, face, *inner, &ttol, &tol, 1e9, caches);
    ASSERT_EQ(again.Count(), 3);
    // The pointers must match, not just the coordinates: a second sampling that made new points
    // would fail here.
    EXPECT_EQ(again[1].p3d, pts[1].p3d);
}

// A singular trim has length in (u, v) but lies at one point in space, a pole of the sphere. Its
// samples must keep their distinct (u, v) while pointing to the same 3D point, which is how the
// test recognises them.
TEST(FastTrimSampling, SingularTrimSharesOnePoint) {
    auto brep = fast_test::make_sphere(2.0);
    ASSERT_TRUE(brep);
    const ON_BrepFace &face = brep->m_F[0];
    const ON_BrepLoop &loop = *face.Loop(0);
    const zg_tess_tol ttol = tess_tol(0.1);
    const zn_tol tol = dist_tol();
    bool last_singular = false, any = false;
    for (int i = 0; i < loop.TrimCount(); ++i) {
        if (loop.Trim(i)->m_type != ON_BrepTrim::singular) continue;
        any = true;
        // Whether a singular trim ends the loop decides the longest run expected below: the loop's
        // last trim keeps its end sample, while an earlier one leaves that place to the next
        // trim's first sample.
        last_singular = last_singular || i == loop.TrimCount() - 1;
    }
    ASSERT_TRUE(any);
    FastCdtCaches caches;
    Samples pts;
    sample_loop_trims(pts, face, loop, &ttol, &tol, 1.0, caches);
    // Runs of samples sharing one 3D point are the singular trims' samples, at distinct (u, v).
    int run = 1, longest = 1;
    for (int k = 1; k < pts.Count(); ++k) {
        if (pts[k].p3d == pts[k - 1].p3d) {
            EXPECT_GT(pts[k].p2d.DistanceTo(pts[k - 1].p2d), 0.0);
            // The longest run is updated while a run grows, so one that reaches the end of the
            // samples is counted too, although no differing sample follows to close it.
            longest = std::max(longest, ++run);
        } else {
            if (run > 1) {
                EXPECT_TRUE(run == 10 || run == 11) << run;
            }
            run = 1;
        }
    }
    // Eleven samples with the end one kept, ten without it.
    EXPECT_EQ(longest, last_singular ? 11 : 10);
}

TEST(FastTrimSampling, SpanAcrossASeamGetsOneCrossingSample) {
    auto brep = fast_test::make_cylinder(1.0, 2.0);
    ASSERT_TRUE(brep);
    // The side is told from the caps by its surface being closed in u.
    int fi = -1;
    for (int i = 0; i < brep->m_F.Count(); ++i)
        if (brep->m_F[i].SurfaceOf()->IsClosed(0)) fi = i;
    ASSERT_GE(fi, 0);
    // A trim on the side face that runs across the u seam at v = 1.
    const ON_Interval ud = brep->m_F[fi].SurfaceOf()->Domain(0);
    const int c2i = brep->AddTrimCurve(
        new ON_LineCurve(ON_3dPoint(ud[1] - 0.2, 1.0, 0.0), ON_3dPoint(ud[1] + 0.2, 1.0, 0.0)));
    ON_BrepLoop &loop = brep->NewLoop(ON_BrepLoop::inner, brep->m_F[fi]);
    ON_BrepTrim &trim = brep->NewTrim(c2i);
    // The trim is tied to its loop by hand, in both directions: it finds its surface through the
    // loop's face, which the assertion below confirms before anything is sampled.
    trim.m_li = loop.m_loop_index;
    loop.m_ti.Append(trim.m_trim_index);
    ASSERT_EQ(trim.SurfaceOf(), brep->m_F[fi].SurfaceOf());

    FastTrimCache cache;
    const ON_Interval dom = trim.Domain();
    // The cache is seeded with the two ends of the trim, as the refinement splits a span between
    // two samples that are already there.
    for (double t : {dom[0], dom[1]}) {
        auto *s = new BrepTrimPoint;
        s->t = t;
        const ON_3dPoint p = trim.PointAt(t);
        s->p2d = ON_2dPoint(p.x, p.y);
        s->p3d = new ON_3dPoint(trim.SurfaceOf()->PointAt(p.x, p.y));
        cache.insert(s);
    }
    // Distances this large and a cosine bound below any real cosine keep the tolerances from
    // splitting the span, so a sample that appears must come from the seam crossing.
    const fast_cdt_tol never{1e9, 1e9, 1e9, -2.0};
    // The samples are ordered by trim parameter, so the first and the last are the ends of the
    // span. They are copied out before the cache grows.
    const BrepTrimPoint a = *cache.samples.begin()->second, b = *cache.samples.rbegin()->second;
    refine_trim_span(trim, a, b, never, cache);
    ASSERT_EQ(cache.samples.size(), 3u);
    auto mid = std::next(cache.samples.begin());
    EXPECT_GT(mid->first, dom[0]);
    EXPECT_LT(mid->first, dom[1]);
    // The crossing may be given at either end of the u domain, since both are the seam and both
    // leave a remainder of zero.
    EXPECT_NEAR(std::fmod(mid->second->p2d.x - ud[0], ud.Length()), 0.0, 1e-6);

    // A parameter stored again replaces the old sample.
    auto *dup = new BrepTrimPoint(*mid->second);
    // The copy begins with the old sample's 3D pointer; a point of its own keeps the two from
    // sharing one when the old sample is replaced.
    dup->p3d = new ON_3dPoint(0, 0, 0);
    cache.insert(dup);
    EXPECT_EQ(cache.samples.size(), 3u);
    EXPECT_EQ(std::next(cache.samples.begin())->second, dup);
}

TEST(FastLineSampling, KeysAreNormalizedAndPolesCollapse) {
    auto cyl = fast_test::make_cylinder(1.0, 3.0);
    const ON_Surface *side = nullptr;
    for (int i = 0; i < cyl->m_F.Count(); ++i)
        if (cyl->m_F[i].SurfaceOf()->IsClosed(0)) side = cyl->m_F[i].SurfaceOf();
    ASSERT_NE(side, nullptr);
    const zg_tess_tol ttol = tess_tol(0.0);
    const zn_tol tol = dist_tol();
    const ON_Interval vd = side->Domain(1);
    // The seam line is straight in 3D: only its ends.
    ON_LineCurve seam(ON_3dPoint(0, vd[0], 0), ON_3dPoint(0, vd[1], 0));
    // The domain is deliberately not 0 to 1: keys taken straight from the curve's parameter would
    // come out as 5 and 9.
    seam.SetDomain(5.0, 9.0);
    FastLineSamples *m = sample_line_on_surface(side, &seam, &ttol, &tol);
    ASSERT_EQ(m->size(), 2u);
    EXPECT_EQ(m->begin()->first, 0.0);
    EXPECT_EQ(m->rbegin()->first, 1.0);
    // The map belongs to the caller and must be released before the pointer is used for the next
    // line.
    fast_line_samples_free(m);

    // A line around the cylinder bends: split, keys still from 0 to 1.
    const ON_Interval ud = side->Domain(0);
    // A full turn at constant v: its ends coincide in space, so the distance between them says
    // nothing about how far the line bends away in the middle.
    ON_LineCurve around(ON_3dPoint(ud[0], vd[0], 0), ON_3dPoint(ud[1], vd[0], 0));
    m = sample_line_on_surface(side, &around, &ttol, &tol);
    EXPECT_GT(m->size(), 2u);
    EXPECT_EQ(m->begin()->first, 0.0);
    EXPECT_EQ(m->rbegin()->first, 1.0);
    fast_line_samples_free(m);
}

// Samples at the given (u, v) points, all sharing one dummy 3D point.
Samples samples_at(std::initializer_list<ON_2dPoint> uv, ON_3dPoint *p3d) {
    Samples s;
    for (const ON_2dPoint &p : uv) {
        // The parameter is not set, as the repair tests look at positions alone. The 3D point
        // stays the caller's and must outlive the samples.
        BrepTrimPoint b;
        b.p2d = p;
        b.p3d = p3d;
        s.Append(b);
    }
    return s;
}

// The repairs work on (u, v) loops of the cylinder's side, where one turn is about 6.283 in u. The
// loops are changed in place, and each case has its own cache so that nothing carries over.
TEST(FastLoopRepair, SnapsUnwrapsAndJoins) {
    auto cyl = fast_test::make_cylinder(1.0, 3.0);
    const ON_BrepFace *face = nullptr;
    for (int i = 0; i < cyl->m_F.Count(); ++i)
        if (cyl->m_F[i].SurfaceOf()->IsClosed(0)) face = &cyl->m_F[i];
    ASSERT_NE(face, nullptr);
    const ON_Surface *s = face->SurfaceOf();
    const double umax = s->Domain(0)[1], Lu = s->Domain(0).Length();
    ASSERT_NEAR(Lu, 2.0 * ON_PI, 1e-12);
    const zg_tess_tol ttol = tess_tol(0.0);
    const zn_tol tol = dist_tol();
    ON_3dPoint dummy(0, 0, 0);

    {
        SCOPED_TRACE("snap");
        std::vector<Samples> loops = {
            samples_at({{umax - 5e-7, 0.5}, {umax - 1, 0.5}, {umax - 1, 1.0}, {umax - 5e-7, 0.5}}, &dummy)};
        FastCdtCaches caches;
        repair_closed_surface_loops(s, *face, &ttol, &tol, loops, caches);
        // A point 5e-7 short of the seam is moved exactly onto it. The first and last points must
        // move alike, or the loop would no longer close.
        EXPECT_EQ(loops[0][0].p2d.x, umax);
        EXPECT_EQ(loops[0][3].p2d.x, umax);
    }
    {
        SCOPED_TRACE("unwrap");
        std::vector<Samples> loops = {
            samples_at({{0.1, 0.5}, {Lu - 0.1, 0.5}, {Lu - 0.1, 0.7}, {0.1, 0.5}}, &dummy)};
        FastCdtCaches caches;
        repair_closed_surface_loops(s, *face, &ttol, &tol, loops, caches);
        // From 0.1 to about 6.183 is nearly a whole turn, though the points are 0.2 apart across
        // the seam. Taking one period off gives -0.1, outside the surface's domain but continuous
        // with the point before; the next point follows it.
        EXPECT_NEAR(loops[0][1].p2d.x, -0.1, 1e-12);
        EXPECT_NEAR(loops[0][2].p2d.x, -0.1, 1e-12);
    }
    {
        SCOPED_TRACE("join");
        // Neither loop closes in (u, v): one runs the full turn at v = 1, the other comes back at
        // v = 2. Joined along the seam they bound the band between them.
        std::vector<Samples> loops = {samples_at({{0, 1}, {2, 1}, {4, 1}, {Lu, 1}}, &dummy),
                                      samples_at({{Lu, 2}, {4, 2}, {2, 2}, {0, 2}}, &dummy)};
        FastCdtCaches caches;
        repair_closed_surface_loops(s, *face, &ttol, &tol, loops, caches);
        // The joined loop stays in the list with no points, so the indices of the others hold and
        // code walking the list must expect empty loops.
        EXPECT_EQ(loops[1].Count(), 0);
        const Samples &L = loops[0];
        // Four points from either loop make eight; the seam stretches between them may add more.
        ASSERT_GE(L.Count(), 8);
        EXPECT_NEAR(L[0].p2d.DistanceTo(L[L.Count() - 1].p2d), 0.0, 1e-12);
        // The second loop's points follow the seam line up from the first loop's end.
        bool has_top = false;
        // The point (2, 2) comes from the second loop alone, so finding it shows that the loop was
        // taken over and not just dropped.
        for (int i = 0; i < L.Count(); ++i) has_top = has_top || (L[i].p2d.y == 2.0 && L[i].p2d.x == 2.0);
        EXPECT_TRUE(has_top);
    }
    {
        SCOPED_TRACE("closed loops stay");
        // An untouched copy is kept for comparison, as the repair edits the loops it is given.
        const Samples before = samples_at({{1, 1}, {2, 1}, {2, 2}, {1, 1}}, &dummy);
        std::vector<Samples> loops = {before};
        FastCdtCaches caches;
        repair_closed_surface_loops(s, *face, &ttol, &tol, loops, caches);
        ASSERT_EQ(loops[0].Count(), before.Count());
        for (int i = 0; i < before.Count(); ++i) EXPECT_EQ(loops[0][i].p2d, before[i].p2d);
    }
}

TEST(FastInteriorSampling, GridsAndRefusals) {
    const zg_tess_tol none = tess_tol(0.0);
    const zn_tol tol = dist_tol(0.0005);
    {
        SCOPED_TRACE("flat 10 x 1");
        auto brep = fast_test::make_rect(10, 1);
        ON_2dPointArray pts;
        sample_face_interior(brep->m_F[0], &none, &tol, pts);
        // Eleven columns one unit apart, with v sampled at its two ends only: 2 + 9 * 2 + 2 = 22
        // points. They are compared by index, so the order is tested too: u = 0 first, then the
        // inner columns, then u = 10.
        std::vector<ON_2dPoint> want = {{0, 0}, {0, 1}};
        for (int i = 1; i <= 9; ++i) {
            want.push_back(ON_2dPoint(i, 0));
            want.push_back(ON_2dPoint(i, 1));
        }
        want.push_back(ON_2dPoint(10, 0));
        want.push_back(ON_2dPoint(10, 1));
        ASSERT_EQ(pts.Count(), static_cast<int>(want.size()));
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_NEAR(pts[static_cast<int>(i)].x, want[i].x, 1e-12) << i;
            EXPECT_NEAR(pts[static_cast<int>(i)].y, want[i].y, 1e-12) << i;
        }
    }
    {
        SCOPED_TRACE("torus");
        auto brep = fast_test::make_torus(5, 1);
        ON_2dPointArray pts;
        sample_face_interior(brep->m_F[0], &none, &tol, pts);
        // Nine points are what a grid of three by three holds; the surface bends in both
        // directions, and the exact count is left open.
        EXPECT_GE(pts.Count(), 9);
    }
    {
        SCOPED_TRACE("smaller than dist");
        // The short side, 0.0001, is below the distance tolerance of 0.0005, so the face gets no
        // interior points at all.
        auto brep = fast_test::make_rect(1, 0.0001);
        ON_2dPointArray pts;
        sample_face_interior(brep->m_F[0], &none, &tol, pts);
        EXPECT_EQ(pts.Count(), 0);
    }
}

// Owns the arrays that one tessellation hands back and frees them at the end of the scope. It must
// not be copied, which would free them twice, and a second successful run would lose the first
// run's arrays.
struct FastMesh {
    int *faces = nullptr;
    int face_cnt = 0;
    double *normals = nullptr;
    double *pnts = nullptr;
    int pntcnt = 0;
    // Gives 0 on success and 1 on refusal; a face index of -1 takes the whole brep.
    int run(ON_Brep *brep, int face_index, const zg_tess_tol &ttol, const zn_tol &tol) {
        return brep_cdt_fast(&faces, &face_cnt, &normals, &pnts, &pntcnt, brep, face_index, &ttol, &tol);
    }
    ~FastMesh() {
        zu_free(faces, "faces");
        zu_free(normals, "normals");
        zu_free(pnts, "pnts");
    }
    // Sums the triangles without sign, so their winding does not matter, and an overlap adds to
    // the sum instead of cancelling. A match with the known area therefore speaks against both
    // gaps and overlaps. Triangle 2 reads its corners from faces[6] to faces[8].
    double area() const {
        double a = 0.0;
        for (int i = 0; i < face_cnt; ++i) {
            const ON_3dPoint p0(pnts + 3 * faces[3 * i]), p1(pnts + 3 * faces[3 * i + 1]), p2(pnts + 3 * faces[3 * i + 2]);
            a += 0.5 * ON_CrossProduct(p1 - p0, p2 - p0).Length();
        }
        return a;
    }
};

TEST(BrepCdtFast, PlanarRectangle) {
    const zg_tess_tol ttol = tess_tol(0.0);
    const zn_tol tol = dist_tol();
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "forward");
        auto brep = fast_test::make_rect(4, 3);
        brep->m_F[0].m_bRev = reversed;
        FastMesh m;
        ASSERT_EQ(m.run(brep.get(), -1, ttol, tol), 0);
        EXPECT_GT(m.face_cnt, 0);
        EXPECT_NEAR(m.area(), 12.0, 1e-9);
        // Reversing the face turns the normals but not the corner order, so the facing has to be
        // read from the normals.
        const double nz = reversed ? -1.0 : 1.0;
        // There is one normal for each triangle corner, not for each point, so corner k has its z
        // at 3k + 2.
        for (int k = 0; k < 3 * m.face_cnt; ++k) {
            EXPECT_NEAR(m.normals[3 * k + 2], nz, 1e-12);
            EXPECT_LT(m.faces[k], m.pntcnt);
        }
        // Corner order is the triangulator's, clockwise in (u, v) whatever the orientation.
        const ON_3dPoint p0(m.pnts + 3 * m.faces[0]), p1(m.pnts + 3 * m.faces[1]), p2(m.pnts + 3 * m.faces[2]);
        EXPECT_LT(ON_CrossProduct(p1 - p0, p2 - p0).z, 0.0);
    }
}

TEST(BrepCdtFast, RefusalsAndFaceSelection) {
    const zg_tess_tol ttol = tess_tol(0.0);
    const zn_tol tol = dist_tol();
    auto cube = ns_test::make_cube();
    FastMesh none;
    // The count is one past the last face index. The refusal must leave the output pointers null,
    // as the destructor frees whatever they hold.
    EXPECT_EQ(none.run(cube.get(), cube->m_F.Count(), ttol, tol), 1);
    EXPECT_EQ(none.faces, nullptr);
    EXPECT_EQ(none.run(nullptr, -1, ttol, tol), 1);
    EXPECT_EQ(brep_cdt_fast(nullptr, &none.face_cnt, &none.normals, &none.pnts, &none.pntcnt, cube.get(), -1, &ttol,
                            &tol),
              1);

    // Faces do not share points: the whole run holds every face's points separately.
    FastMesh all;
    ASSERT_EQ(all.run(cube.get(), -1, ttol, tol), 0);
    int sum = 0;
    for (int fi = 0; fi < cube->m_F.Count(); ++fi) {
        FastMesh one;
        ASSERT_EQ(one.run(cube.get(), fi, ttol, tol), 0);
        sum += one.pntcnt;
    }
    EXPECT_EQ(all.pntcnt, sum);
    // Six unit squares.
    EXPECT_NEAR(all.area(), 6.0, 1e-9);
}

TEST(BrepCdtFast, ClosedSurfaces) {
    const zg_tess_tol ttol = tess_tol(0.002);
    const zn_tol tol = dist_tol();
    struct Case {
        const char *name;
        std::unique_ptr<ON_Brep> brep;
        double area;
    };
    // The exact areas come from the radii and heights: the cylinder's side 4 pi and caps 2 pi make
    // about 18.85, and the torus has 4 pi^2 * 3 * 1, about 118.4.
    Case cases[] = {
        {"cylinder", fast_test::make_cylinder(1, 2), 2 * ON_PI * 2 + 2 * ON_PI},
        {"sphere", fast_test::make_sphere(1), 4 * ON_PI},
        {"torus", fast_test::make_torus(3, 1), 4 * ON_PI * ON_PI * 3},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.brep);
        FastMesh m;
        ASSERT_EQ(m.run(c.brep.get(), -1, ttol, tol), 0);
        // Flat triangles only approximate a curved surface, so the bound is relative: 0.2 percent,
        // about 0.038 for the cylinder.
        EXPECT_NEAR(m.area(), c.area, 0.002 * c.area);
    }
}


// Walks the circular list until it is back at the head, which is no chunk itself. The cast relies
// on the list links standing at the start of a chunk.
std::vector<size_t> chunk_sizes(zu_list *head) {
    std::vector<size_t> out;
    for (zu_list *l = head->forw; l != head; l = l->forw) out.push_back(reinterpret_cast<const zv_vlist *>(l)->nused);
    return out;
}

// The chunks drawn and the chunks free for reuse, both released at the end of the scope. The list
// heads are linked to by address, so a chain must stay where it was made.
struct Chain {
    zu_list head;
    zu_list free_list;
    Chain() {
        ZU_LIST_INIT(&head);
        ZU_LIST_INIT(&free_list);
    }
    ~Chain() {
        zv_vlist_cleanup(&head);
        zv_vlist_cleanup(&free_list);
    }
};

TEST(FastCdtPlot, ShadedTrianglesFillChunks) {
    // A 4 x 3 grid whose hull is the outer loop: 12 triangles, all inside.
    std::vector<FastCdtPoint> pts;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i) pts.push_back({double(i), double(j)});
    // Point (i, j) has index 4j + i, and the hull runs counterclockwise along the border. With 12
    // points, 10 of them on the hull, a triangulation has 2 * 12 - 10 - 2 = 12 triangles.
    const std::vector<int32_t> hull = {0, 1, 2, 3, 7, 11, 10, 9, 8, 4};
    FastCdt cdt;
    // The triangulation reads the points and the hull through these pointers, so both vectors must
    // stay alive and unchanged in size while it is used.
    cdt.points = pts.data();
    cdt.points_len = cdt.npoints = pts.size();
    cdt.points_set = 1;
    cdt.loops.push_back({hull.data(), hull.size(), LOOP_OUTER});
    ASSERT_TRUE(cdt.triangulate());
    ASSERT_EQ(cdt.triangles.size(), 12u);

    auto brep = fast_test::make_rect(3, 2);
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "forward");
        brep->m_F[0].m_bRev = reversed;
        Chain c;
        FastCdtPlotContext ctx;
        ctx.surf = brep->m_F[0].SurfaceOf();
        ctx.face = &brep->m_F[0];
        ctx.points = &pts;
        ctx.vhead = &c.head;
        ctx.vlfree = &c.free_list;
        facecdt_plot_shaded(cdt, ctx);
        // Twelve triangles of 8 commands make 96, filling chunks of 35, 35 and 26. As 35 is no
        // multiple of 8, the fifth triangle begins in the first chunk and goes on in the second.
        EXPECT_EQ(chunk_sizes(&c.head), (std::vector<size_t>{35, 35, 26}));
        const auto cmds = cdt_test::vlist_commands(&c.head);
        ASSERT_EQ(cmds.size(), 96u);
        EXPECT_EQ(cmds[0].first, ZV_VLIST_TRI_START);
        // The start command carries the normal, which is the part that follows the face's
        // orientation.
        EXPECT_EQ(cmds[0].second.z, reversed ? -1.0 : 1.0);
        EXPECT_EQ(cmds[7].first, ZV_VLIST_TRI_END);
        // The end command repeats the triangle's point at index 2, bringing the outline back to
        // it.
        EXPECT_EQ(cmds[2].second, cmds[7].second);
    }
}

TEST(FastCdtPlot, PlotTypes) {
    const zg_tess_tol ttol = tess_tol(0.0);
    const zn_tol tol = dist_tol();
    // Draws a fresh rectangle into a fresh chain, so the types cannot affect one another. The
    // commands are copied out before the chain releases its chunks.
    auto draw = [&](int type, std::vector<std::pair<int, ON_3dPoint>> &out) {
        auto brep = fast_test::make_rect(4, 3);
        Chain c;
        const int r = brep_facecdt_plot(nullptr, "rect", &ttol, &tol, brep.get(), &c.head, nullptr, &c.free_list, -1,
                                        type, -1);
        out = cdt_test::vlist_commands(&c.head);
        return r;
    };
    std::vector<std::pair<int, ON_3dPoint>> uv, uv3, pts, none, shaded, wire;
    EXPECT_EQ(draw(2, uv), 0);
    EXPECT_EQ(draw(3, uv3), 0);
    EXPECT_EQ(draw(0, shaded), 0);
    EXPECT_EQ(draw(1, wire), 0);
    EXPECT_EQ(draw(4, pts), 0);
    // Type 7 is accepted and draws nothing, unlike the out-of-range type further down, which is
    // refused with -1.
    EXPECT_EQ(draw(7, none), 0);
    EXPECT_FALSE(uv.empty());
    EXPECT_EQ(uv, uv3);
    EXPECT_TRUE(none.empty());
    // A triangle takes 8 commands shaded, 4 as wire and 6 in (u, v), so these quotients are
    // triangle counts and must agree between the drawings.
    EXPECT_EQ(shaded.size() / 8, wire.size() / 4);
    EXPECT_EQ(uv.size() / 6, wire.size() / 4);
    for (const auto &p : pts) EXPECT_EQ(p.first, ZV_VLIST_POINT_DRAW);

    auto brep = fast_test::make_rect(4, 3);
    Chain c;
    EXPECT_EQ(brep_facecdt_plot(nullptr, "rect", &ttol, &tol, brep.get(), &c.head, nullptr, &c.free_list, -1,
                                2147483647, -1),
              -1);
    EXPECT_EQ(brep_facecdt_plot(nullptr, "rect", &ttol, &tol, nullptr, &c.head, nullptr, &c.free_list, -1, 0, -1), -1);

    // A single face is described into the message string after drawing.
    zu_vls msgs;
    zu_vls_init(&msgs);
    // Naming face 0 instead of -1 is what brings the description; its wording is left open, and
    // the test asks just that there is some.
    EXPECT_EQ(brep_facecdt_plot(&msgs, "rect", &ttol, &tol, brep.get(), &c.head, nullptr, &c.free_list, 0, 0, -1), 0);
    EXPECT_GT(std::string(zu_vls_cstr(&msgs)).size(), 0u);
    zu_vls_free(&msgs);
}

}  // namespace
