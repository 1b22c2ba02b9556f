// Oslo knot insertion, refinement, region extraction, splitting and Bezier decomposition.
#include <gtest/gtest.h>

#include <topomesh/nurb_eval.h>
#include <zu/list.h>
#include <zu/malloc.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds small curves and surfaces, runs knot operations on them and checks that the shape is
// kept. make_crv and make_srf allocate the inputs, and the expect_same helpers evaluate source and
// result at equal parameters, which works because refining, cutting and decomposing leave the
// parametrisation alone. Knot vectors are compared exactly through copies made by knots_of. Splits
// and decompositions deliver linked records, and a piece is taken off its list before it is freed.
const int PT3 = RT_NURB_MAKE_PT_TYPE(3, RT_NURB_PT_XYX, RT_NURB_PT_NONRAT);
const int PT4R = RT_NURB_MAKE_PT_TYPE(4, RT_NURB_PT_XYX, RT_NURB_PT_RATIONAL);

// The knot count must be the point count plus the order: eight knots of order three go with five
// points, which is fifteen numbers for PT3. The caller frees the curve.
struct edge_g_cnurb *make_crv(int order, const std::vector<double> &k, int pt_type, const std::vector<double> &pts) {
    const int coords = RT_NURB_EXTRACT_COORDS(pt_type);
    struct edge_g_cnurb *c = nmg_nurb_new_cnurb(order, (int)k.size(), (int)pts.size() / coords, pt_type);
    std::memcpy(c->k.knots, k.data(), k.size() * sizeof(double));
    std::memcpy(c->ctl_points, pts.data(), pts.size() * sizeof(double));
    return c;
}

// A surface of rows x cols points with smooth, non-planar coordinates.
struct face_g_snurb *make_srf(int ou, int ov, const std::vector<double> &uk, const std::vector<double> &vk,
                              int pt_type = PT3) {
    // A direction has as many control points as it has knots less its order. Points run along u
    // within a row and rows advance along v, so s_size[0] belongs to v and s_size[1] to u.
    const int cols = (int)uk.size() - ou, rows = (int)vk.size() - ov;
    const int coords = RT_NURB_EXTRACT_COORDS(pt_type);
    struct face_g_snurb *s = nmg_nurb_new_snurb(ou, ov, (int)uk.size(), (int)vk.size(), rows, cols, pt_type);
    std::memcpy(s->u.knots, uk.data(), uk.size() * sizeof(double));
    std::memcpy(s->v.knots, vk.data(), vk.size() * sizeof(double));
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            fastf_t *p = s->ctl_points + (r * cols + c) * coords;
            // The weights cycle through 1, 1.25 and 1.5, and the coordinates are stored already
            // multiplied. With equal weights, a weight taken from the wrong point would go
            // unnoticed.
            const double w = coords == 4 ? 1.0 + 0.25 * ((r + c) % 3) : 1.0;
            p[0] = c * w;
            p[1] = r * w;
            p[2] = (0.3 * r * r - 0.5 * c + 0.1 * r * c * c) * w;
            if (coords == 4) p[3] = w;
        }
    return s;
}

std::vector<double> knots_of(const struct knot_vector &kv) { return std::vector<double>(kv.knots, kv.knots + kv.k_size); }

// The result borrows the storage of v. So v must outlive it and must not be resized meanwhile, and
// these knots must not be passed to zu_free.
struct knot_vector kv_of(std::vector<double> &v) {
    struct knot_vector kv {};
    kv.k_size = (int)v.size();
    kv.knots = v.data();
    return kv;
}

// Expects the two curves to agree on [lo, hi] at n + 1 even steps.
void expect_same_curve(const struct edge_g_cnurb *a, const struct edge_g_cnurb *b, double lo, double hi, int n = 10,
                       double tol = 1e-12) {
    // A rational type counts its weight as a coordinate, so the weight is compared too. Only the
    // type of a is looked at, so both curves must have the same one.
    const int coords = RT_NURB_EXTRACT_COORDS(a->pt_type);
    for (int i = 0; i <= n; i++) {
        const double t = lo + (hi - lo) * i / n;
        double pa[8], pb[8];
        nmg_nurb_c_eval(a, t, pa);
        nmg_nurb_c_eval(b, t, pb);
        for (int k = 0; k < coords; k++) EXPECT_NEAR(pa[k], pb[k], tol) << "t=" << t << " coord " << k;
    }
}

void expect_same_surface(const struct face_g_snurb *a, const struct face_g_snurb *b, double u0, double u1, double v0,
                         double v1) {
    const int coords = RT_NURB_EXTRACT_COORDS(a->pt_type);
    for (int i = 0; i <= 4; i++)
        for (int j = 0; j <= 4; j++) {
            const double u = u0 + (u1 - u0) * i / 4, v = v0 + (v1 - v0) * j / 4;
            double pa[8], pb[8];
            nmg_nurb_s_eval(a, u, v, pa);
            nmg_nurb_s_eval(b, u, v, pb);
            for (int k = 0; k < coords; k++) EXPECT_NEAR(pa[k], pb[k], 1e-10) << "u=" << u << " v=" << v;
        }
}

int count_rows(const struct oslo_mat *om) {
    int n = 0;
    for (; om; om = om->next) n++;
    return n;
}

TEST(NurbOslo, InsertMidKnotIntoCubicBezier) {
    std::vector<double> tau = {0, 0, 0, 0, 1, 1, 1, 1}, t = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
    struct knot_vector ktau = kv_of(tau), kt = kv_of(t);
    struct oslo_mat *om = nmg_nurb_calc_oslo(4, &ktau, &kt);
    // Nine refined knots less order four give five new control points, with one row of weights for
    // each.
    EXPECT_EQ(count_rows(om), 5);
    // The ends stay put; the interior points are the de Casteljau halving weights.
    EXPECT_EQ(om->osize, 0);
    EXPECT_DOUBLE_EQ(om->ovec[0], 1.0);
    nmg_nurb_free_oslo(om);

    struct edge_g_cnurb *c = make_crv(4, tau, PT3, {0, 0, 0, 1, 3, 0, 3, -1, 2, 4, 1, 0});
    struct edge_g_cnurb *r = nmg_nurb_c_refine(c, &kt);
    EXPECT_EQ(r->c_size, 5);
    EXPECT_EQ(knots_of(r->k), t);
    expect_same_curve(c, r, 0.0, 1.0);
    nmg_nurb_free_cnurb(r);
    nmg_nurb_free_cnurb(c);
}

// With nothing inserted, each of the 7 - 3 = 4 rows must pick its own old point, as a single
// weight of 1 at offset j.
TEST(NurbOslo, RefineToOwnKnotsIsIdentity) {
    std::vector<double> k = {0, 0, 0, 1, 2, 2, 2};
    struct knot_vector kv = kv_of(k);
    struct oslo_mat *om = nmg_nurb_calc_oslo(3, &kv, &kv);
    int j = 0;
    for (struct oslo_mat *row = om; row; row = row->next, j++) {
        SCOPED_TRACE(j);
        EXPECT_EQ(row->osize, 0);
        EXPECT_EQ(row->offset, j);
        EXPECT_DOUBLE_EQ(row->ovec[0], 1.0);
    }
    EXPECT_EQ(j, 4);
    nmg_nurb_free_oslo(om);
}

TEST(NurbOslo, RefinementKeepsTheCurve) {
    const std::vector<double> base = {0, 0, 0, 0, 1, 3, 4, 4, 4, 4};
    const std::vector<double> pts = {0, 0, 0, 1, 2, 0, 3, 1, 1, 4, -1, 2, 5, 0, 0, 6, 2, 1};
    struct Case {
        const char *name;
        int order;
        std::vector<double> knots;
        std::vector<double> extra;  // knots merged in
    } cases[] = {
        {"one new knot", 4, base, {2.0}},
        {"several", 4, base, {0.5, 2, 2, 3.5}},
        {"existing knot again", 4, base, {1.0, 3.0}},
        {"full multiplicity", 4, base, {2, 2, 2, 2}},
        {"quadratic", 3, {0, 0, 0, 1, 2, 3, 4, 4, 4}, {0.25, 2.5, 2.5, 3.9}},
        {"order 5", 5, {0, 0, 0, 0, 0, 2, 4, 4, 4, 4, 4}, {1, 1, 3}},
        {"order 22", 22, std::vector<double>(), {0.3, 0.7}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> knots = c.knots, cpts;
        // Order 22 gets 22 zeros and 22 ones, hence 22 control points and no interior knot before
        // the merge.
        if (knots.empty()) {  // a Bezier vector of high order
            knots.assign(c.order, 0.0);
            knots.insert(knots.end(), c.order, 1.0);
        }
        const int n = (int)knots.size() - c.order;
        // The eighteen numbers in pts are reused once they run out; adding 0.1 * i keeps the
        // repeated points apart.
        for (int i = 0; i < n; i++)
            for (int k = 0; k < 3; k++) cpts.push_back(pts[(i * 3 + k) % pts.size()] + 0.1 * i);
        struct edge_g_cnurb *crv = make_crv(c.order, knots, PT3, cpts);
        std::vector<double> merged;
        struct knot_vector a = kv_of(knots), b = kv_of(c.extra), m {};
        nmg_nurb_kvmerge(&m, &a, &b);
        struct edge_g_cnurb *r = nmg_nurb_c_refine(crv, &m);
        // Adding 2.0 to the ten base knots gives eleven, so the refined curve has seven control
        // points where the source had six.
        EXPECT_EQ(r->c_size, m.k_size - c.order);
        expect_same_curve(crv, r, knots.front(), knots.back(), 20, 1e-10);
        // The merge allocates the knot array of m, so it is released here, while a and b only
        // borrow their vectors.
        zu_free(m.knots, "test");
        nmg_nurb_free_cnurb(r);
        nmg_nurb_free_cnurb(crv);
    }
}

TEST(NurbOslo, SurfaceRefineInEachDirection) {
    struct face_g_snurb *s = make_srf(4, 3, {0, 0, 0, 0, 1, 2, 2, 2, 2}, {0, 0, 0, 1, 3, 3, 3}, PT4R);
    struct Case {
        int dir;
        std::vector<double> kv;
    } cases[] = {{0, {0, 0, 0, 0, 0.5, 1, 1, 1.5, 2, 2, 2, 2}}, {1, {0, 0, 0, 0.5, 1, 2, 2, 3, 3, 3}}};
    for (Case &c : cases) {
        SCOPED_TRACE(c.dir);
        struct knot_vector kv = kv_of(c.kv);
        struct face_g_snurb *r = nmg_nurb_s_refine(s, c.dir, &kv);
        EXPECT_EQ(knots_of(c.dir == 0 ? r->u : r->v), c.kv);
        EXPECT_EQ(knots_of(c.dir == 0 ? r->v : r->u), knots_of(c.dir == 0 ? s->v : s->u));
        // Direction and size index run opposite ways: refining u, dir 0, changes s_size[1]. Twelve
        // u knots of order four give 8 columns, and ten v knots of order three give 7 rows.
        EXPECT_EQ(r->s_size[c.dir == 0 ? 1 : 0], (int)c.kv.size() - s->order[c.dir]);
        EXPECT_EQ(r->s_size[c.dir == 0 ? 0 : 1], s->s_size[c.dir == 0 ? 0 : 1]);
        EXPECT_EQ(r->pt_type, PT4R);
        expect_same_surface(s, r, 0, 2, 0, 3);
        nmg_nurb_free_snurb(r);
    }
    nmg_nurb_free_snurb(s);
}

TEST(NurbOslo, RegionFromSurface) {
    struct face_g_snurb *bz = make_srf(3, 3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1});
    // The range ends are the end knots of a Bezier patch, which already have full multiplicity.
    // Nothing needs inserting, so the 3 x 3 x 3 numbers must come back as they were.
    struct face_g_snurb *same = nmg_nurb_region_from_srf(bz, 1, 0.0, 1.0);
    ASSERT_EQ(same->s_size[0], 3);
    ASSERT_EQ(same->s_size[1], 3);
    for (int i = 0; i < 27; i++) EXPECT_NEAR(same->ctl_points[i], bz->ctl_points[i], 1e-15) << i;
    nmg_nurb_free_snurb(same);
    nmg_nurb_free_snurb(bz);

    struct face_g_snurb *s = make_srf(4, 3, {0, 0, 0, 0, 2, 2, 2, 2}, {0, 0, 0, 1, 3, 3, 3});
    // Both cut values end up with multiplicity four, the order in u, so the piece is clamped at
    // its ends. It keeps the parameter values of the source and can be compared without rescaling.
    struct face_g_snurb *part = nmg_nurb_region_from_srf(s, 0, 0.5, 1.5);
    EXPECT_EQ(knots_of(part->u), (std::vector<double>{0.5, 0.5, 0.5, 0.5, 1.5, 1.5, 1.5, 1.5}));
    EXPECT_EQ(part->s_size[1], 4);
    expect_same_surface(s, part, 0.5, 1.5, 0, 3);
    nmg_nurb_free_snurb(part);
    nmg_nurb_free_snurb(s);
}

TEST(NurbOslo, MapOsloLeavesOutputForEmptyRange) {
    std::vector<double> k = {0, 0, 1, 1};
    struct knot_vector kv = kv_of(k);
    struct oslo_mat *om = nmg_nurb_calc_oslo(2, &kv, &kv);
    const double in[6] = {1, 2, 3, 4, 5, 6};
    double out[6] = {9, 9, 9, 9, 9, 9};
    // Rows run from the first bound up to but not including the second, so 1 to 1 is empty. A
    // point type of 0 must write nothing either. Both calls are checked against the fill of 9
    // before a later call overwrites part of it.
    nmg_nurb_map_oslo(om, in, out, 3, 3, 1, 1, PT3);
    nmg_nurb_map_oslo(om, in, out, 3, 3, 0, 2, 0);
    for (double v : out) EXPECT_EQ(v, 9.0);
    // Strided: the second row only, written to the first slot.
    nmg_nurb_map_oslo(om, in, out, 3, 3, 1, 2, PT3);
    EXPECT_EQ(out[0], 4.0);
    EXPECT_EQ(out[2], 6.0);
    EXPECT_EQ(out[3], 9.0);

    testing::internal::CaptureStderr();
    nmg_nurb_pr_oslo(om);
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find(" offset 0 osize 0 next "), std::string::npos) << text;
    EXPECT_NE(text.find("\t1.000000\n"), std::string::npos) << text;
    nmg_nurb_free_oslo(om);
}

// Takes the surfaces off a list, front first.
std::vector<struct face_g_snurb *> take_all(struct zu_list *hd) {
    std::vector<struct face_g_snurb *> out;
    // The cast relies on the link l being at the start of the surface record. Taking the surface
    // off the list is what lets the loop end, and it leaves the caller to free the result.
    while (!ZU_LIST_IS_EMPTY(hd)) {
        struct face_g_snurb *s = (struct face_g_snurb *)hd->forw;
        zu_list_dequeue(&s->l);
        out.push_back(s);
    }
    return out;
}

// An interior knot in the middle is used as the cut: knots[3] = 1 out of seven. A Bezier vector
// has none, so it is cut halfway between its ends, at 0.5. In the results the cut value appears
// three times, the order, at the end of one piece and at the start of the other.
TEST(NurbSplit, SurfaceSplitsAtMiddleKnot) {
    struct Case {
        const char *name;
        int dir;
        std::vector<double> k;  // knots in the split direction (order 3)
        std::vector<double> first, second;
    } cases[] = {
        {"interior knot, u", 0, {0, 0, 0, 1, 2, 2, 2}, {0, 0, 0, 1, 1, 1}, {1, 1, 1, 2, 2, 2}},
        {"interior knot, v", 1, {0, 0, 0, 1, 2, 2, 2}, {0, 0, 0, 1, 1, 1}, {1, 1, 1, 2, 2, 2}},
        {"Bezier cut in the middle", 1, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 1, 1, 1}},
        // The middle knot already has full multiplicity: nothing is inserted.
        {"seam at the middle", 0, {0, 0, 0, 1, 1, 1, 2, 2, 2}, {0, 0, 0, 1, 1, 1}, {1, 1, 1, 2, 2, 2}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> other = {0, 0, 0, 0, 1, 1, 1, 1};
        // The split direction has order three and the other order four, so an exchange of the two
        // would also show in the knot counts.
        struct face_g_snurb *s =
            c.dir == 0 ? make_srf(3, 4, c.k, other) : make_srf(4, 3, other, c.k);
        struct zu_list hd;
        ZU_LIST_INIT(&hd);
        nmg_nurb_s_split(&hd, s, c.dir);
        std::vector<struct face_g_snurb *> got = take_all(&hd);
        ASSERT_EQ(got.size(), 2u);
        const struct knot_vector &k0 = c.dir == 0 ? got[0]->u : got[0]->v;
        const struct knot_vector &k1 = c.dir == 0 ? got[1]->u : got[1]->v;
        EXPECT_EQ(knots_of(k0), c.first);
        EXPECT_EQ(knots_of(k1), c.second);
        EXPECT_EQ(got[0]->dir, c.dir);
        EXPECT_EQ(got[1]->dir, c.dir);
        EXPECT_EQ(knots_of(c.dir == 0 ? got[0]->v : got[0]->u), other);
        // Just past the cut, so that a surface that jumps at a full-multiplicity seam is compared
        // with the piece on the right side of it.
        const double mid = c.first.back(), end = c.k.back(), after = mid + 1e-12;
        if (c.dir == 0) {
            expect_same_surface(s, got[0], 0, mid, 0, 1);
            expect_same_surface(s, got[1], after, end, 0, 1);
        } else {
            expect_same_surface(s, got[0], 0, 1, 0, mid);
            expect_same_surface(s, got[1], 0, 1, after, end);
        }
        for (auto *g : got) nmg_nurb_free_snurb(g);
        nmg_nurb_free_snurb(s);
    }
}

TEST(NurbSplit, CurveSplitAndXsplit) {
    struct edge_g_cnurb *c = make_crv(3, {0, 0, 0, 1, 2, 3, 3, 3}, PT3,
                                      {0, 0, 0, 1, 2, 0, 2, -1, 1, 3, 0, 2, 4, 1, 0});
    struct zu_list hd;
    ZU_LIST_INIT(&hd);
    nmg_nurb_c_split(&hd, c);
    struct edge_g_cnurb *a = (struct edge_g_cnurb *)hd.forw;
    struct edge_g_cnurb *b = (struct edge_g_cnurb *)hd.forw->forw;
    // Two links and then the head again: the list holds exactly two pieces.
    ASSERT_EQ(hd.forw->forw->forw, &hd);
    // Eight knots: the middle one is knots[3] = 1.
    EXPECT_EQ(knots_of(a->k), (std::vector<double>{0, 0, 0, 1, 1, 1}));
    // Raising knot 1 to three copies makes ten knots in all. The pieces have 6 and 7 because the
    // three copies go to both.
    EXPECT_EQ(knots_of(b->k), (std::vector<double>{1, 1, 1, 2, 3, 3, 3}));
    expect_same_curve(c, a, 0, 1);
    expect_same_curve(c, b, 1, 3);
    zu_list_dequeue(&a->l);
    zu_list_dequeue(&b->l);
    nmg_nurb_free_cnurb(a);
    nmg_nurb_free_cnurb(b);

    // Inside the first span: a two-element ring.
    struct edge_g_cnurb *x = nmg_nurb_c_xsplit(c, 0.5);
    // There is no list head here; the two curves link straight to each other. Taking y out of the
    // ring before freeing x keeps y from pointing at released memory.
    struct edge_g_cnurb *y = (struct edge_g_cnurb *)x->l.forw;
    EXPECT_EQ(y->l.forw, &x->l);
    EXPECT_EQ(knots_of(x->k), (std::vector<double>{0, 0, 0, 0.5, 0.5, 0.5}));
    EXPECT_EQ(knots_of(y->k), (std::vector<double>{0.5, 0.5, 0.5, 1, 2, 3, 3, 3}));
    expect_same_curve(c, x, 0, 0.5);
    expect_same_curve(c, y, 0.5, 3);
    zu_list_dequeue(&y->l);
    nmg_nurb_free_cnurb(x);
    nmg_nurb_free_cnurb(y);
    nmg_nurb_free_cnurb(c);
}

TEST(NurbSplit, SurfaceXsplitOfBezier) {
    struct face_g_snurb *s = make_srf(4, 3, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 1, 1, 1});
    struct face_g_snurb *a = nmg_nurb_s_xsplit(s, 0.3, 0);
    struct face_g_snurb *b = (struct face_g_snurb *)a->l.forw;
    EXPECT_EQ(b->l.forw, &a->l);
    EXPECT_EQ(a->dir, 0);
    EXPECT_EQ(knots_of(a->u), (std::vector<double>{0, 0, 0, 0, 0.3, 0.3, 0.3, 0.3}));
    expect_same_surface(s, a, 0, 0.3, 0, 1);
    expect_same_surface(s, b, 0.3, 1, 0, 1);
    zu_list_dequeue(&b->l);
    nmg_nurb_free_snurb(a);
    nmg_nurb_free_snurb(b);
    nmg_nurb_free_snurb(s);
}

// The result names the direction that still has an interior knot: 0 for u, 1 for v, -1 for
// neither. The second case has one in both, which shows that u is reported first.
TEST(NurbBezier, BezCheck) {
    struct Case {
        const char *name;
        std::vector<double> u, v;
        int want;
    } cases[] = {
        {"Bezier", {0, 0, 0, 1, 1, 1}, {0, 0, 1, 1}, -1},
        {"interior u", {0, 0, 0, 0.5, 1, 1, 1}, {0, 0, 0.5, 1, 1}, 0},
        {"interior v only", {0, 0, 0, 1, 1, 1}, {0, 0, 0.5, 1, 1}, 1},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct face_g_snurb *s = make_srf(3, 2, c.u, c.v);
        EXPECT_EQ(nmg_bez_check(s), c.want);
        nmg_nurb_free_snurb(s);
    }
}

TEST(NurbBezier, SurfaceDecomposition) {
    struct Case {
        const char *name;
        std::vector<double> u, v;
        int ret;
        std::vector<std::pair<double, double>> u_ranges;  // u range of each patch, list order
    } cases[] = {
        {"already Bezier", {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1}, 1, {{0, 1}}},
        // Each finished patch goes to the front, so the last one made comes first.
        {"one interior u knot", {0, 0, 0, 0, 1, 2, 2, 2, 2}, {0, 0, 0, 0, 1, 1, 1, 1}, 0, {{1, 2}, {0, 1}}},
        {"interior knots both ways",
         {0, 0, 0, 0, 1, 2, 2, 2, 2},
         {0, 0, 0, 0, 1, 1, 1, 1},
         0,
         {{1, 2}, {0, 1}}},
    };
    // The third case starts out equal to the second and gets its interior v knot here. Two u spans
    // times two v spans make four patches, listed with the later u span first.
    cases[2].v = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
    cases[2].u_ranges = {{1, 2}, {1, 2}, {0, 1}, {0, 1}};
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct face_g_snurb *s = make_srf(4, 4, c.u, c.v);
        struct zu_list hd;
        ZU_LIST_INIT(&hd);
        // The return value is 1 when the input was Bezier already and 0 when it had to be cut.
        // Even an input that needs no cut yields a separate surface on the list, so the patches
        // and s are each freed below.
        EXPECT_EQ(nmg_nurb_bezier(&hd, s), c.ret);
        std::vector<struct face_g_snurb *> got = take_all(&hd);
        ASSERT_EQ(got.size(), c.u_ranges.size());
        for (size_t i = 0; i < got.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(nmg_bez_check(got[i]), -1);
            EXPECT_EQ(got[i]->u.knots[0], c.u_ranges[i].first);
            EXPECT_EQ(got[i]->u.knots[got[i]->u.k_size - 1], c.u_ranges[i].second);
            // A Bezier patch of order four has eight knots in each direction, so index 7 is the
            // last one.
            expect_same_surface(s, got[i], got[i]->u.knots[0], got[i]->u.knots[7], got[i]->v.knots[0],
                                got[i]->v.knots[7]);
        }
        for (auto *g : got) nmg_nurb_free_snurb(g);
        nmg_nurb_free_snurb(s);
    }
}

TEST(NurbBezier, CurveIsBezier) {
    struct Case {
        const char *name;
        int order;
        std::vector<double> k;
        int want;
    } cases[] = {
        {"Bezier", 3, {0, 0, 0, 1, 1, 1}, 1},
        {"interior knot", 3, {0, 0, 0, 0.5, 1, 1, 1}, 0},
        {"two knots", 1, {0, 1}, 1},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases differ only in order and knots, so the control points are plain filler. Order
        // one with two knots has 2 - 1 = 1 point.
        struct edge_g_cnurb *crv =
            make_crv(c.order, c.k, PT3, std::vector<double>(3 * (c.k.size() - c.order), 1.0));
        EXPECT_EQ(nurb_crv_is_bezier(crv), c.want);
        nmg_nurb_free_cnurb(crv);
    }
}

// The piece on the last span comes first in the list. Three spans of order three give three pieces
// with six knots each. In the seam case knot 1 already has three copies, so the vector only has to
// be divided there.
TEST(NurbBezier, CurveToBezierPieces) {
    struct Case {
        const char *name;
        std::vector<double> k;
        std::vector<std::vector<double>> pieces;  // knots of each piece, list order
    } cases[] = {
        {"two interior knots", {0, 0, 0, 1, 2, 3, 3, 3},
         {{2, 2, 2, 3, 3, 3}, {1, 1, 1, 2, 2, 2}, {0, 0, 0, 1, 1, 1}}},
        {"already split at a seam", {0, 0, 0, 1, 1, 1, 2, 2, 2}, {{1, 1, 1, 2, 2, 2}, {0, 0, 0, 1, 1, 1}}},
        {"Bezier", {0, 0, 0, 1, 1, 1}, {{0, 0, 0, 1, 1, 1}}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> pts;
        for (size_t i = 0; i < c.k.size() - 3; i++) {
            pts.push_back((double)i);
            pts.push_back((double)((i * 7) % 3));
            pts.push_back(0.5 * i * i);
        }
        struct edge_g_cnurb *crv = make_crv(3, c.k, PT3, pts);
        struct zu_list hd;
        ZU_LIST_INIT(&hd);
        nurb_c_to_bezier(&hd, crv);
        size_t i = 0;
        while (!ZU_LIST_IS_EMPTY(&hd)) {
            struct edge_g_cnurb *p = (struct edge_g_cnurb *)hd.forw;
            zu_list_dequeue(&p->l);
            // A surplus piece has no expected entry to index, but it is still freed and counted,
            // so the wrong total is reported after the loop.
            if (i < c.pieces.size()) {
                SCOPED_TRACE(i);
                EXPECT_EQ(knots_of(p->k), c.pieces[i]);
                // Just inside the piece: at a full-multiplicity seam the curve may jump.
                expect_same_curve(crv, p, p->k.knots[0] + 1e-9, p->k.knots[p->k.k_size - 1] - 1e-9, 10, 1e-7);
            }
            nmg_nurb_free_cnurb(p);
            i++;
        }
        EXPECT_EQ(i, c.pieces.size());
        // The input is left alone.
        EXPECT_EQ(knots_of(crv->k), c.k);
        nmg_nurb_free_cnurb(crv);
    }
}

}  // namespace
