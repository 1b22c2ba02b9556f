// NMG external form: hand-made byte fixtures, round trips, scaling and matrices on reading, and
// refusal of damaged forms without reading past the buffer.
#include <gtest/gtest.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_index.h>
#include <topomesh/nmg_io.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nurb.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/malloc.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes per record for kinds 0 to 20, in the order the kinds follow each other in the form. A
// wrong entry would shift each later kind in Layout.
constexpr int kSizes[21] = {16, 28, 52, 48, 52, 40, 24, 44, 52, 40, 12,
                            52, 52, 12, 60, 36, 24, 28, 28, 16, 28};

const mat_t kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Gives the form as a plain vector that tests can compare, patch and cut. The external starts
// empty, so a refused export yields an empty vector besides the failed expectation. Granule 0
// gives the v5 form, 128 the v4 form.
Bytes export_model(const struct model *m, double scale = 1.0, int granule = 0) {
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    EXPECT_EQ(nmg_export(&ext, m, scale, granule), 0);
    Bytes out(ext.ext_buf, ext.ext_buf + ext.ext_nbytes);
    zu_free_external(&ext);
    return out;
}

// Imports from a heap copy of exactly the given bytes, so that a read past them is caught by the
// address sanitizer.
struct model *import_bytes(const Bytes &b, int ver, const fastf_t *mat = kIdentity,
                           size_t len = SIZE_MAX) {
    const size_t n = std::min(len, b.size());
    // At least one byte is allocated, so that a form cut to nothing still comes with a valid
    // pointer and a length of 0.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[n ? n : 1]);
    if (n) std::memcpy(copy.get(), b.data(), n);
    zu_external ext = {ZU_EXTERNAL_MAGIC, n, copy.get()};
    return nmg_import(&ext, mat, ver);
}

// Reads a big-endian word. The shifted bytes are widened to uint32_t first, because 0x80 or more
// shifted by 24 as an int would reach the sign bit. The offset is not checked.
uint32_t word(const Bytes &b, size_t at) {
    return (uint32_t)b[at] << 24 | (uint32_t)b[at + 1] << 16 | (uint32_t)b[at + 2] << 8 | b[at + 3];
}
void set_word(Bytes &b, size_t at, uint32_t v) {
    b[at] = (uint8_t)(v >> 24);
    b[at + 1] = (uint8_t)(v >> 16);
    b[at + 2] = (uint8_t)(v >> 8);
    b[at + 3] = (uint8_t)v;
}
void push_word(Bytes &b, uint32_t v) {
    b.resize(b.size() + 4);
    set_word(b, b.size() - 4, v);
}

// Where things are in a v5 form.
struct Layout {
    int64_t counts[26] = {};
    size_t kind_start[21] = {};  // byte offset in the form
    int64_t first_sub[21] = {};  // subscript of the first record of each kind
    int64_t n_records = 0;
    // Expects an intact v5 form, as the counts are used unchecked. The header is the version word
    // and 26 counts, 4 + 26 * 4 = 108 bytes. Subscripts start at 1 because 0 stands for a null
    // pointer.
    explicit Layout(const Bytes &b) {
        size_t at = 108;
        int64_t sub = 1;
        for (int k = 0; k < 26; k++) counts[k] = (int32_t)word(b, 4 + 4 * k);
        // Records lie kind after kind without padding, and subscripts run on across kinds. With
        // one model, one region and one shell and no boxes, kinds 0 to 5 start at bytes 108, 124,
        // 152, 152, 200 and 200 with first subscripts 1, 2, 3, 3, 4 and 4; an empty kind shares
        // its start with the next one.
        for (int k = 0; k < 21; k++) {
            kind_start[k] = at;
            first_sub[k] = sub;
            at += counts[k] * kSizes[k];
            sub += counts[k];
        }
        // Leaves out the double arrays, which take the subscripts from n_records + 1 on.
        n_records = sub - 1;
    }
    size_t record(int kind, int64_t i) const { return kind_start[kind] + i * kSizes[kind]; }
};

// Every record counted, by kind.
std::vector<int64_t> kind_counts(const struct model *m) {
    struct nmg_kind_counts c;
    uint32_t **ptrs = nmg_m_struct_count(&c, m);
    zu_free(ptrs, "test ptrs");
    // Reads the count structure as one array, which relies on its first 21 members being int64_t
    // in kind order, beginning with model.
    const int64_t *a = &c.model;
    return std::vector<int64_t>(a, a + 21);
}

struct ModelDeleter {
    void operator()(struct model *m) const { nmg_km(m); }
};
using ModelPtr = std::unique_ptr<struct model, ModelDeleter>;

// Neither list is checked: in an empty one forw would be the list head seen as a record, so the
// model must have a region with a shell.
struct model *first_model_region_shell(struct model *m, struct shell **s) {
    struct nmgregion *r = (struct nmgregion *)m->r_hd.forw;
    *s = (struct shell *)r->s_hd.forw;
    return m;
}

// ---- Hand-made byte fixtures ----

TEST(NmgExport, EmptyModelV5IsTheHandMadeForm) {
    struct model *m = nmg_mm();
    Bytes expected;
    push_word(expected, 1);
    push_word(expected, 1);
    for (int k = 1; k < 26; k++) push_word(expected, 0);
    // One model record: four letters that mark the kind, a zero word, and the two links of the
    // region list. An empty list is written with both links all ones, as 0 would be a null link,
    // which the reader refuses.
    const uint8_t rec[16] = {'N',  'm',  'o',  'd',  0,    0,    0,    0,
                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    expected.insert(expected.end(), rec, rec + 16);
    ASSERT_EQ(expected.size(), 124u);
    EXPECT_EQ(export_model(m), expected);
    nmg_km(m);
}

TEST(NmgExport, EmptyModelV4IsTheHandMadeForm) {
    struct model *m = nmg_mm();
    // A 128-byte header and one 16-byte record filled up with zeros to the next granule. Header
    // bytes not set below have to be zero as well.
    Bytes expected(256, 0);
    expected[0] = 0x4E;
    expected[1] = 0x01;
    set_word(expected, 20, 1);  // one granule after the header
    set_word(expected, 24, 1);  // one model
    const uint8_t rec[16] = {'N',  'm',  'o',  'd',  0,    0,    0,    0,
                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::memcpy(&expected[128], rec, 16);
    EXPECT_EQ(export_model(m, 1.0, 128), expected);
    nmg_km(m);
}

TEST(NmgExport, RefusesWithoutTouchingTheExternal) {
    struct model *m = nmg_mm();
    // Length 7 is a marker: if a refusal wrote to the external, the checks after the calls would
    // see another length or a non-null buffer.
    zu_external ext = {ZU_EXTERNAL_MAGIC, 7, nullptr};
    EXPECT_EQ(nmg_export(&ext, nullptr, 1.0, 0), -1);
    EXPECT_EQ(nmg_export(&ext, m, -1.0, 0), -1);
    EXPECT_EQ(nmg_export(&ext, m, 1.0, 64), -1);
    EXPECT_EQ(ext.ext_nbytes, 7u);
    EXPECT_EQ(ext.ext_buf, nullptr);
    nmg_km(m);
}

TEST(NmgExport, BoxesAreNotWrittenAndNoPointerNamesThem) {
    nmgfix::Box box;  // has region, shell and loop boxes
    const Bytes b = export_model(box.m);
    const Layout lay(b);
    // Kinds 2, 4 and 11 are the box records of regions, shells and loops. As they are left out,
    // pointers to them have to become 0; a kept subscript would name some other record.
    EXPECT_EQ(lay.counts[2], 0);
    EXPECT_EQ(lay.counts[4], 0);
    EXPECT_EQ(lay.counts[11], 0);
    EXPECT_EQ(word(b, lay.record(1, 0) + 16), 0u);  // region ra_p
    EXPECT_EQ(word(b, lay.record(3, 0) + 16), 0u);  // shell sa_p
    for (int64_t i = 0; i < lay.counts[10]; i++) EXPECT_EQ(word(b, lay.record(10, i) + 8), 0u);
    EXPECT_EQ(b.size(), 108u + (size_t)(lay.kind_start[20] - 108 + lay.counts[20] * 28));
}

// ---- Round trips ----

TEST(NmgImport, BoxRoundTripsToTheSameBytes) {
    // Away from the origin, so that no plane distance is a negative zero (which the plane
    // transformation on reading turns into a positive one).
    const point_t mn = {1, 2, 3}, mx = {4, 5, 6};
    nmgfix::Box box(mn, mx);
    const Bytes b = export_model(box.m);
    ModelPtr m(import_bytes(b, 5));
    ASSERT_TRUE(m);
    nmg_vmodel(m.get());
    std::vector<int64_t> before = kind_counts(box.m), after = kind_counts(m.get());
    // Kinds 2, 4 and 11 are not compared, because the fixture has boxes and the form drops them.
    for (int k : {0, 1, 3, 5, 6, 7, 9, 10, 12, 13, 14, 16, 19, 20})
        EXPECT_EQ(before[k], after[k]) << k;
    // Equal bytes mean more than equal counts: the import has to keep the order of the records,
    // their links and each double, or the second export would number or write them differently.
    EXPECT_EQ(export_model(m.get()), b);

    // The v4 variant holds the same records in granules.
    const Bytes b4 = export_model(box.m, 1.0, 128);
    EXPECT_EQ(b4.size() % 128, 0u);
    ModelPtr m4(import_bytes(b4, 4));
    ASSERT_TRUE(m4);
    EXPECT_EQ(export_model(m4.get()), b);
}

TEST(NmgImport, EdgeWithoutGeometryGetsAnL2RingOfItsOwn) {
    nmgfix::ModelHolder h;
    // A lone wire edge: its vertices get points but the edge gets no line, so its geometry pointer
    // is null in the form.
    struct edgeuse *eu = nmg_me(nullptr, nullptr, h.s);
    nmg_vertex_g(eu->vu_p->v_p, 0, 0, 0);
    nmg_vertex_g(eu->eumate_p->vu_p->v_p, 1, 0, 0);
    ModelPtr m(import_bytes(export_model(h.m), 5));
    ASSERT_TRUE(m);
    struct shell *s;
    first_model_region_shell(m.get(), &s);
    struct edgeuse *e2 = (struct edgeuse *)s->eu_hd.forw;
    ASSERT_EQ(e2->l.magic, NMG_EDGEUSE_MAGIC);
    EXPECT_EQ(e2->g.magic_p, nullptr);
    // Without a line there is no ring of line users to join, so l2 has to link to itself; null
    // links would break code that takes the edgeuse out of its ring.
    EXPECT_EQ(e2->l2.forw, &e2->l2);
    EXPECT_EQ(e2->l2.back, &e2->l2);
}

// A bicubic patch whose first trim edge is a rational parameter-space line, the second a rational
// line in space (4 coordinates) and the others order-0 curves.
struct TrimmedPatch : nmgfix::ModelHolder {
    std::vector<struct vertex *> v;
    struct faceuse *fu = nullptr;
    TrimmedPatch() {
        v.assign(4, nullptr);
        fu = nmgfix::face_over(s, v, {0, 1, 2, 3});
        fu->orientation = OT_SAME;
        fu->fumate_p->orientation = OT_OPPOSITE;
        const fastf_t uv[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        for (int i = 0; i < 4; i++) nmg_vertex_g(v[i], uv[i][0], uv[i][1], 0);
        const int pt_type = RT_NURB_MAKE_PT_TYPE(3, RT_NURB_PT_XYX, RT_NURB_PT_NONRAT);
        fastf_t *uk = knots01(4), *vk = knots01(4);
        fastf_t *mesh = (fastf_t *)zu_malloc(16 * 3 * sizeof(fastf_t), "patch mesh");
        // Point i sits at column i % 4 and row i / 4 of a grid over the unit square, raised by
        // 0.25 * i. Point 5 is (1/3, 1/3, 1.25). No two points are equal, so a shifted mesh shows
        // up.
        for (int i = 0; i < 16; i++) {
            mesh[3 * i] = (i % 4) / 3.0;
            mesh[3 * i + 1] = (i / 4) / 3.0;
            mesh[3 * i + 2] = 0.25 * i;
        }
        // Order 4 both ways, with 4 points plus the order giving 8 knots. The knot and mesh arrays
        // come from zu_malloc and are passed on here; the fixture frees none of them itself.
        nmg_face_g_snurb(fu, 4, 4, 8, 8, uk, vk, 4, 4, pt_type, mesh);
        // Both sides are visited, as each has vertexuses of its own that need their parameter.
        struct faceuse *sides[2] = {fu, fu->fumate_p};
        for (struct faceuse *f : sides) {
            struct loopuse *lu = (struct loopuse *)f->lu_hd.forw;
            struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                for (int i = 0; i < 4; i++)
                    if (eu->vu_p->v_p == v[i]) nmg_vertexuse_a_cnurb(eu->vu_p, uv[i]);
            }
        }
        // Only the OT_SAME loop is walked, and n picks the curve by position. PatchParts reads the
        // curves back along the same loop, so its entries 0 and 1 are the two rational ones.
        struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
        int n = 0;
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            if (n == 0) {
                fastf_t *pts = (fastf_t *)zu_malloc(6 * sizeof(fastf_t), "uv pts");
                // Weights are multiplied in: (0.1, 0.2, 2.0) stands for (0.05, 0.1) and (1.3, 0.7,
                // 0.5) for (2.6, 1.4). Since u and v are parameters, neither scaling nor a matrix
                // may change them.
                const fastf_t p[6] = {0.1, 0.2, 2.0, 1.3, 0.7, 0.5};  // (u w, v w, w)
                std::memcpy(pts, p, sizeof p);
                nmg_edge_g_cnurb(eu, 2, 4, knots01(2), 2,
                                 RT_NURB_MAKE_PT_TYPE(3, RT_NURB_PT_UV, RT_NURB_PT_RATIONAL), pts);
            } else if (n == 1) {
                fastf_t *pts = (fastf_t *)zu_malloc(8 * sizeof(fastf_t), "xyzw pts");
                // The weights are 0.5 and 2.0, so the first point stands for (2, 4, 6). Weights
                // other than 1 reveal a reader that treats the fourth number as a length.
                const fastf_t p[8] = {1.0, 2.0, 3.0, 0.5, 4.0, 5.0, 6.0, 2.0};
                std::memcpy(pts, p, sizeof p);
                nmg_edge_g_cnurb(eu, 2, 4, knots01(2), 2,
                                 RT_NURB_MAKE_PT_TYPE(4, RT_NURB_PT_XYX, RT_NURB_PT_RATIONAL), pts);
            } else {
                // An order-0 curve has no knots and no control points, so it adds no double arrays
                // to the form.
                nmg_edge_g_cnurb_plinear(eu);
            }
            n++;
        }
    }
    // Returns order zeros and then order ones, for example 0, 0, 1, 1 for order 2, in memory that
    // the caller takes over.
    static fastf_t *knots01(int order) {
        fastf_t *k = (fastf_t *)zu_malloc(2 * order * sizeof(fastf_t), "knots");
        for (int i = 0; i < 2 * order; i++) k[i] = i < order ? 0.0 : 1.0;
        return k;
    }
};

// The face geometry and the trim curves of the first (and only) face of a model.
struct PatchParts {
    // The pointers lead into the model and are not copies, so the model has to outlive this
    // object.
    struct face_g_snurb *fg = nullptr;
    std::vector<struct edge_g_cnurb *> curves;  // in loop order of the OT_SAME faceuse
    std::vector<const fastf_t *> points;        // vertex points in the same order
    explicit PatchParts(struct model *m) {
        struct shell *s;
        first_model_region_shell(m, &s);
        struct faceuse *fu = (struct faceuse *)s->fu_hd.forw;
        // The side is chosen by orientation and not by list position, so that two models are
        // compared along loops of the same direction.
        if (fu->orientation != OT_SAME) fu = fu->fumate_p;
        fg = fu->f_p->g.snurb_p;
        struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            curves.push_back(eu->g.cnurb_p);
            points.push_back(eu->vu_p->v_p->vg_p->coord);
        }
    }
};

TEST(NmgImport, NurbsFaceRoundTripsWithTheIdentity) {
    TrimmedPatch p;
    const Bytes b = export_model(p.m);
    // Exports keep no state: a second export gives the same bytes.
    EXPECT_EQ(export_model(p.m), b);

    // The first double array follows the last record.
    const Layout lay(b);
    const int64_t first_array = lay.n_records + 1;
    std::vector<int64_t> subs;
    subs.push_back((int32_t)word(b, lay.record(8, 0) + 28));
    subs.push_back((int32_t)word(b, lay.record(8, 0) + 32));
    subs.push_back((int32_t)word(b, lay.record(8, 0) + 48));
    for (int64_t i = 0; i < lay.counts[15]; i++) {
        // Order-0 curves name no arrays. The other two name two each, so with the surface's three
        // there are 3 + 2 * 2 = 7 arrays.
        if (word(b, lay.record(15, i) + 12) == 0) continue;
        subs.push_back((int32_t)word(b, lay.record(15, i) + 20));
        subs.push_back((int32_t)word(b, lay.record(15, i) + 32));
    }
    ASSERT_EQ(lay.counts[25], 7);
    // Sorted, the subscripts have to form an unbroken run from first_array. This shows that no
    // array is shared or skipped, without fixing the order in which they are written.
    std::sort(subs.begin(), subs.end());
    for (size_t i = 0; i < subs.size(); i++) EXPECT_EQ(subs[i], first_array + (int64_t)i);

    ModelPtr m(import_bytes(b, 5));
    ASSERT_TRUE(m);
    nmg_vmodel(m.get());
    EXPECT_EQ(kind_counts(m.get())[15], kind_counts(p.m)[15]);
    PatchParts a(p.m), c(m.get());
    EXPECT_EQ(c.fg->order[0], 4);
    EXPECT_EQ(c.fg->s_size[1], 4);
    EXPECT_EQ(c.fg->pt_type, a.fg->pt_type);
    EXPECT_EQ(0, std::memcmp(c.fg->u.knots, a.fg->u.knots, 8 * sizeof(fastf_t)));
    EXPECT_EQ(0, std::memcmp(c.fg->ctl_points, a.fg->ctl_points, 48 * sizeof(fastf_t)));
    ASSERT_EQ(c.curves.size(), a.curves.size());
    for (size_t i = 0; i < a.curves.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c.curves[i]->order, a.curves[i]->order);
        EXPECT_EQ(c.curves[i]->pt_type, a.curves[i]->pt_type);
        if (a.curves[i]->order == 0) continue;
        // The point size depends on the curve: 2 * 3 = 6 doubles for the parameter-space curve and
        // 2 * 4 = 8 for the one in space.
        const size_t n = (size_t)a.curves[i]->c_size * RT_NURB_EXTRACT_COORDS(a.curves[i]->pt_type);
        EXPECT_EQ(
            0, std::memcmp(c.curves[i]->ctl_points, a.curves[i]->ctl_points, n * sizeof(fastf_t)));
        EXPECT_EQ(0, std::memcmp(c.curves[i]->k.knots, a.curves[i]->k.knots, 4 * sizeof(fastf_t)));
    }
}

TEST(NmgImport, ScaleTwoDoublesLengthsOnly) {
    // Planes, lines and vertex normals: a box with a normal on one vertexuse.
    nmgfix::Box box;
    struct edgeuse *eu0 = (struct edgeuse *)((struct loopuse *)box.fu[5]->lu_hd.forw)->down_hd.forw;
    const vect_t n0 = {0.6, 0.8, 0.0};
    nmg_vertexuse_nv(eu0->vu_p, n0);
    ModelPtr m(import_bytes(export_model(box.m, 2.0), 5));
    ASSERT_TRUE(m);
    struct shell *s;
    first_model_region_shell(m.get(), &s);
    int planes = 0, lines = 0, normals = 0;
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        // Each face is taken once, through its OT_SAME side; six faces with four edgeuses give the
        // 24 lines below, each edge met twice.
        if (fu->orientation != OT_SAME) continue;
        const fastf_t *N = fu->f_p->g.plane_p->N;
        EXPECT_DOUBLE_EQ(MAGNITUDE(N), 1.0);
        // On the unit cube a face looking along a positive axis lies at 1 and now has distance 2,
        // while one looking along a negative axis passes through the origin and stays at 0.
        EXPECT_DOUBLE_EQ(N[3], N[0] + N[1] + N[2] > 0 ? 2.0 : 0.0);
        planes++;
        struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            const fastf_t *c = eu->vu_p->v_p->vg_p->coord;
            for (int k = 0; k < 3; k++) EXPECT_TRUE(c[k] == 0.0 || c[k] == 2.0);
            const struct edge_g_lseg *eg = eu->g.lseg_p;
            for (int k = 0; k < 3; k++) {
                EXPECT_TRUE(eg->e_pt[k] == 0.0 || eg->e_pt[k] == 2.0);
                // A line's point is a position and doubles, but its direction is not a length: its
                // components stay 0, 1 or -1.
                EXPECT_TRUE(std::fabs(eg->e_dir[k]) == 0.0 || std::fabs(eg->e_dir[k]) == 1.0);
            }
            lines++;
            if (eu->vu_p->a.magic_p) {
                EXPECT_EQ(0, std::memcmp(eu->vu_p->a.plane_p->N, n0, sizeof(vect_t)));
                normals++;
            }
        }
    }
    EXPECT_EQ(planes, 6);
    EXPECT_EQ(lines, 24);
    EXPECT_EQ(normals, 1);

    // NURBS: knots, weights and parameter-space points stay; other coordinates double.
    TrimmedPatch p;
    ModelPtr mp(import_bytes(export_model(p.m, 2.0), 5));
    ASSERT_TRUE(mp);
    PatchParts a(p.m), c(mp.get());
    for (int i = 0; i < 48; i++) EXPECT_DOUBLE_EQ(c.fg->ctl_points[i], 2.0 * a.fg->ctl_points[i]);
    EXPECT_EQ(0, std::memcmp(c.fg->v.knots, a.fg->v.knots, 8 * sizeof(fastf_t)));
    EXPECT_EQ(0,
              std::memcmp(c.curves[0]->ctl_points, a.curves[0]->ctl_points, 6 * sizeof(fastf_t)));
    const fastf_t *x = a.curves[1]->ctl_points, *y = c.curves[1]->ctl_points;
    // Each fourth number is the weight. Point (1, 2, 3, 0.5) becomes (2, 4, 6, 0.5), so the
    // position it stands for moves from (2, 4, 6) to (4, 8, 12); doubling the weight as well would
    // undo the scaling.
    for (int i = 0; i < 8; i++) EXPECT_DOUBLE_EQ(y[i], i % 4 == 3 ? x[i] : 2.0 * x[i]) << i;
    for (size_t i = 0; i < a.points.size(); i++)
        for (int k = 0; k < 3; k++) EXPECT_DOUBLE_EQ(c.points[i][k], 2.0 * a.points[i][k]);
}

TEST(NmgImport, PerspectiveMatrixDividesPointsByWAndVectorsByM15) {
    nmgfix::Box box;
    struct edgeuse *eu0 = (struct edgeuse *)((struct loopuse *)box.fu[5]->lu_hd.forw)->down_hd.forw;
    const vect_t n0 = {0.0, 0.0, 1.0};
    nmg_vertexuse_nv(eu0->vu_p, n0);
    // Gives x' = x + 1, y' = y, z' = z and w = 0.5 x + 2. As w depends on x, a real division by w
    // can be told from a plain division by M[15] = 2.
    mat_t mat = {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0.5, 0, 0, 2};
    ModelPtr m(import_bytes(export_model(box.m), 5, mat));
    ASSERT_TRUE(m);
    struct shell *s;
    first_model_region_shell(m.get(), &s);
    struct faceuse *fu;
    int checked = 0;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            if (eu->vu_p->a.magic_p) {
                // The normal (0, 0, 1) is divided by M[15] = 2 whatever point it belongs to, and
                // is no longer a unit vector.
                EXPECT_DOUBLE_EQ(eu->vu_p->a.plane_p->N[2], 0.5);  // vector: 1 / M[15]
                checked++;
            }
            const fastf_t *c = eu->vu_p->v_p->vg_p->coord;
            // Points came from the unit cube: x' = (x + 1) / w, y' = y / w, w = 0.5 x + 2.
            const bool hi = c[0] > 0.5;
            // From x = 0 comes 1 / 2 = 0.5 and from x = 1 comes 2 / 2.5 = 0.8, so a result above
            // 0.5 selects the w of the far side.
            const fastf_t w = hi ? 2.5 : 2.0;
            EXPECT_DOUBLE_EQ(c[0], hi ? 2.0 / w : 1.0 / w);
            EXPECT_TRUE(c[1] == 0.0 || c[1] == 1.0 / w);
        }
    }
    EXPECT_EQ(checked, 1);

    // Homogeneous control points take the full product.
    TrimmedPatch p;
    ModelPtr mp(import_bytes(export_model(p.m), 5, mat));
    ASSERT_TRUE(mp);
    PatchParts a(p.m), c(mp.get());
    const fastf_t *x = a.curves[1]->ctl_points, *y = c.curves[1]->ctl_points;
    for (int i = 0; i < 2; i++) {
        hvect_t want;
        // There is no division, as the weight takes up w: (1, 2, 3, 0.5) becomes (1.5, 2, 3, 1.5).
        MAT4X4PNT(want, mat, &x[4 * i]);
        for (int k = 0; k < 4; k++) EXPECT_DOUBLE_EQ(y[4 * i + k], want[k]);
    }
    EXPECT_EQ(0,
              std::memcmp(c.curves[0]->ctl_points, a.curves[0]->ctl_points, 6 * sizeof(fastf_t)));
}

// ---- Refusals ----

struct RefusalCase {
    const char *name;
    int ver;
    void (*damage)(Bytes &b);
    const char *log;  // exact log text, "" for silence
};

TEST(NmgImport, RefusedHeadersLogTheirMessage) {
    struct model *m0 = nmg_mm();
    const Bytes v5 = export_model(m0);
    const Bytes v4 = export_model(m0, 1.0, 128);
    nmg_km(m0);
    // The v4 version is the single byte at offset 1, the v5 version the whole first word. For ver
    // 3 and 6 the form stays intact, so the argument alone causes the refusal. The last case
    // claims one record of a kind the reader does not know.
    const RefusalCase cases[] = {
        {"v4 version 2", 4, [](Bytes &b) { b[1] = 2; },
         "nmg_import4:  expected NMG '.g' format version 1, got version 2, aborting.\n"},
        {"v5 version 0", 5, [](Bytes &b) { set_word(b, 0, 0); },
         "nmg_import: expected NMG '.g' format version 1, got 0, aborting nmg solid import\n"},
        {"ver 3", 3, [](Bytes &) {}, ""},
        {"ver 6", 6, [](Bytes &) {}, ""},
        {"kind 21", 5, [](Bytes &b) { set_word(b, 4 + 4 * 21, 1); },
         "bad kind = 21\nnmg_idisk kind=21 unknown\n"},
    };
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = c.ver == 4 ? v4 : v5;
        c.damage(b);
        nmgtest::LogCapture log;
        EXPECT_EQ(import_bytes(b, c.ver), nullptr);
        EXPECT_EQ(log.text(), c.log);
    }
    EXPECT_EQ(nmg_import(nullptr, kIdentity, 5), nullptr);
}

TEST(NmgImport, TwoModelsAreRefused) {
    struct model *m0 = nmg_mm();
    Bytes b = export_model(m0);
    nmg_km(m0);
    set_word(b, 4, 2);
    b.insert(b.end(), b.end() - 16, b.end());
    nmgtest::LogCapture log;
    EXPECT_EQ(import_bytes(b, 5), nullptr);
    // The message is checked too, since a null result alone would not tell this refusal from one
    // for a form of the wrong length.
    EXPECT_NE(log.text().find("multiple models?"), std::string::npos);
}

// Every truncation, every count pushed out of range, every pointer or link pushed beyond the
// subscripts and every array length changed gives null, never a read past the buffer.
TEST(NmgImport, DamagedFormsAreRefused) {
    nmgfix::Box box;
    TrimmedPatch patch;
    for (struct model *src : {box.m, patch.m}) {
        const Bytes b = export_model(src);
        const Layout lay(b);
        nmgtest::LogCapture log;
        for (size_t len = 0; len < b.size(); len++) {
            struct model *m = import_bytes(b, 5, kIdentity, len);
            EXPECT_EQ(m, nullptr) << len;
            nmg_km(m);
        }
        const Bytes b4 = export_model(src, 1.0, 128);
        // The v4 records begin at 128 instead of 108, so the data end at 128 + b.size() - 108.
        // Cuts behind that only remove granule padding and are not tried.
        for (size_t len = 0; len < 128 + b.size() - 108; len++) {
            struct model *m = import_bytes(b4, 4, kIdentity, len);
            EXPECT_EQ(m, nullptr) << len;
            nmg_km(m);
        }
        for (int k = 0; k < 26; k++) {
            // For 6 records the stored count becomes 7, 5, 1006, 0x7fffffff or -1. For a kind
            // without records the second and the last delta are both -1 and skipped, so it gets
            // only the larger counts.
            for (int64_t delta : {(int64_t)1, (int64_t)-1, (int64_t)1000,
                                  (int64_t)0x7fffffff - lay.counts[k], -lay.counts[k] - 1}) {
                if (delta == -1 && lay.counts[k] == 0) continue;
                Bytes d = b;
                set_word(d, 4 + 4 * k, (uint32_t)(lay.counts[k] + delta));
                struct model *m = import_bytes(d, 5);
                EXPECT_EQ(m, nullptr) << "kind " << k << " delta " << delta;
                nmg_km(m);
            }
        }
        // Pointer and link fields of each kind.
        static const std::vector<int> fields[21] = {{8, 12},
                                                    {4, 8, 12, 16, 20, 24},
                                                    {},
                                                    {4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44},
                                                    {},
                                                    {4, 8, 12, 16, 24, 32, 36},
                                                    {4, 8, 12, 16},
                                                    {4, 8},
                                                    {4, 8, 28, 32, 48},
                                                    {4, 8, 12, 16, 24, 32, 36},
                                                    {4, 8},
                                                    {},
                                                    {4, 8, 12, 16, 20, 24, 28, 32, 44, 48},
                                                    {4},
                                                    {4, 8},
                                                    {4, 8, 20, 32},
                                                    {4, 8, 12, 16, 20},
                                                    {},
                                                    {},
                                                    {4, 8, 12},
                                                    {}};
        // Records and double arrays share one sequence of subscripts from 1, so nsub is the first
        // that names nothing. The table above holds byte offsets of subscripts inside a record;
        // kinds with an empty list have none.
        const int64_t nsub = lay.n_records + lay.counts[25] + 1;
        for (int k = 0; k < 21; k++) {
            for (int64_t i = 0; i < lay.counts[k]; i++) {
                for (int off : fields[k]) {
                    const size_t at = lay.record(k, i) + off;
                    // Order-0 curves hold no array subscripts.
                    if (k == 15 && off >= 16 && word(b, lay.record(k, i) + 12) == 0) continue;
                    for (int64_t bad : {nsub, nsub + 1, (int64_t)0x7fffffff}) {
                        Bytes d = b;
                        set_word(d, at, (uint32_t)bad);
                        struct model *m = import_bytes(d, 5);
                        EXPECT_EQ(m, nullptr) << "kind " << k << " offset " << off;
                        nmg_km(m);
                    }
                }
            }
        }
        // Array lengths.
        size_t at = lay.kind_start[20] + lay.counts[20] * 28;
        // Each array is a word, its length word and then the doubles, 8 + 8 * n bytes. The box has
        // no arrays, so this loop works on the patch only.
        for (int64_t j = 0; j < lay.counts[25]; j++) {
            const uint32_t n = word(b, at + 4);
            // Off by one either way, then two lengths whose size in bytes does not fit in 32 bits.
            for (uint32_t bad : {n + 1, n - 1, 0x7fffffffu, 0xffffffffu}) {
                Bytes d = b;
                set_word(d, at + 4, bad);
                struct model *m = import_bytes(d, 5);
                EXPECT_EQ(m, nullptr) << "array " << j;
                nmg_km(m);
            }
            at += 8 + 8 * n;
        }
    }
}

TEST(NmgImport, PointersOfTheWrongKindAreRefused) {
    nmgfix::Box box;
    const Bytes b = export_model(box.m);
    const Layout lay(b);
    // The nonzero pointers below are valid subscripts, so a range check cannot catch them: the
    // reader has to compare the kind of the target or check that links agree with each other.
    // Entries with 0 are pointers that may not be null, and the orientation entry is a plain
    // value.
    struct Case {
        const char *name;
        size_t at;
        int64_t value;
    } cases[] = {
        {"faceuse f_p to the model", lay.record(5, 0) + 24, 1},
        {"face g to a face", lay.record(6, 0) + 16, lay.first_sub[6]},
        {"edgeuse vu_p to a vertex", lay.record(12, 0) + 44, lay.first_sub[19]},
        {"vertexuse up to a vertex", lay.record(16, 0) + 12, lay.first_sub[19]},
        {"region m_p null", lay.record(1, 0) + 12, 0},
        {"model r_hd forw null", lay.record(0, 0) + 8, 0},
        {"loopuse down_hd null", lay.record(9, 0) + 32, 0},
        {"edgeuse mate to itself", lay.record(12, 0) + 24, lay.first_sub[12]},
        {"faceuse orientation", lay.record(5, 0) + 20, 7},
        {"edge eu_p to a use of another edge", lay.record(13, 0) + 4, lay.first_sub[12] + 5},
        {"vertex vu_hd to another vertex's use", lay.record(19, 0) + 4, lay.first_sub[16] + 20},
        {"vertex without a point", lay.record(19, 0) + 12, 0},
    };
    nmgtest::LogCapture log;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes d = b;
        set_word(d, c.at, (uint32_t)c.value);
        struct model *m = import_bytes(d, 5);
        EXPECT_EQ(m, nullptr);
        nmg_km(m);
    }

    // A loopuse or edgeuse under a parent of another kind.
    Bytes d = b;
    // Subscript 1 is the model, kind 0, and the message names the damaged record by its own
    // subscript.
    set_word(d, lay.record(9, 0) + 12, 1);
    log.clear();
    EXPECT_EQ(import_bytes(d, 5), nullptr);
    EXPECT_EQ(log.text(),
              nmgtest::fmt("bad loopuse up, index=%d, kind=0\n", (int)lay.first_sub[9]));
    d = b;
    set_word(d, lay.record(12, 1) + 20, (uint32_t)lay.first_sub[19]);
    log.clear();
    EXPECT_EQ(import_bytes(d, 5), nullptr);
    EXPECT_EQ(log.text(),
              nmgtest::fmt("bad edgeuse up, index=%d, kind=19\n", (int)lay.first_sub[12] + 1));
}

// The validators refuse planes with a zero normal, which the reader leaves to its callers.
bool planes_have_normals(const struct model *m) {
    const struct nmgregion *r;
    ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
        const struct shell *s;
        ZU_LIST_FOR(s, shell, &r->s_hd) {
            const struct faceuse *fu;
            ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
                const struct face *f = fu->f_p;
                // The first word of the geometry is its magic, which tells what g points to;
                // plane_p may be read only after this check.
                if (*f->g.magic_p != NMG_FACE_G_PLANE_MAGIC) continue;
                const fastf_t *n = f->g.plane_p->N;
                if (std::fabs(n[0]) < 1e-77 && std::fabs(n[1]) < 1e-77 && std::fabs(n[2]) < 1e-77)
                    return false;
            }
        }
    }
    return true;
}

// Random byte damage: whatever imports is a model the validators and the kill accept.
TEST(NmgImport, RandomDamageNeverBreaksTheProcess) {
    TrimmedPatch patch;
    nmgfix::Box box;
    // A fixed seed makes the damage the same on each run, so a failure can be repeated.
    std::mt19937 rng(12345);
    nmgtest::LogCapture log;
    for (struct model *src : {box.m, patch.m}) {
        const Bytes b = export_model(src);
        for (int iter = 0; iter < 3000; iter++) {
            Bytes d = b;
            const int flips = 1 + (int)(rng() % 4);
            for (int f = 0; f < flips; f++) {
                // Damage starts behind the 108 header bytes, so version and counts stay intact and
                // the reader gets as far as the records.
                const size_t at = 108 + rng() % (d.size() - 108);
                d[at] = (uint8_t)(rng() % 3 == 0 ? 0xFF : rng());
            }
            struct model *m = import_bytes(d, 5);
            // Nothing is expected of m, since some damage, a changed coordinate for instance,
            // leaves a valid model. The test fails when a validator, the kill or the sanitizer
            // ends the process.
            if (m && planes_have_normals(m)) nmg_vmodel(m);
            nmg_km(m);
        }
    }
}

}  // namespace
