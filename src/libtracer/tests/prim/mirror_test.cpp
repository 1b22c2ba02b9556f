// Object mirroring: the direction check, the dispatch by type, each type's reflection, and the
// reflection of combinations' member matrices.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/mirror.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/arbn.h>
#include <tracer/prim/ars.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/epa.h>
#include <tracer/prim/hyp.h>
#include <tracer/prim/part.h>
#include <tracer/prim/tgc.h>
#include <tracer/tree.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <functional>
#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"

namespace {

using Vec = std::vector<double>;

// Compares the first three components only, so want must hold at least three values. The default
// tolerance suits exact input; a test whose normal is slightly off unit length passes a looser
// one.
void expect_vec(const fastf_t *got, const Vec &want, double tol = 1e-12) {
    for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], want[k], tol) << "component " << k;
}

// Allocates a zero-filled record and stamps its magic. Fields a maker does not set are therefore 0
// or null, which make_tgc relies on for V.
template <class T>
T *new_rec(uint32_t magic) {
    // T must be a plain struct whose first member is its 32-bit magic, because the next line
    // writes the magic through the start of the record.
    auto *rec = static_cast<T *>(zu_calloc(1, sizeof(T), "test mirror record"));
    *reinterpret_cast<uint32_t *>(rec) = magic;
    return rec;
}

// An object record of type id owning rec.
struct Obj {
    // id must be a valid index into OBJ, since the address of its table entry is taken here. rec
    // may be null: make_comb has rt_comb_make fill it in afterwards.
    Obj(int id, void *rec) {
        RT_DB_INTERNAL_INIT(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = id;
        ip.idb_functab = &OBJ[id];
        ip.idb_ptr = rec;
    }
    // Releases the record through the library, so what a maker allocates belongs to the Obj. Tests
    // hold each Obj in a unique_ptr or on the stack, which ends it once, even when an ASSERT
    // leaves the test early.
    ~Obj() { rt_db_free_internal(&ip); }
    template <class T>
    T *rec() const {
        // Unchecked cast: T must match the type the record was made with.
        return static_cast<T *>(ip.idb_ptr);
    }
    rt_db_internal ip;
};

// The ellipsoid of the examples: V (1, 2, 3), A (2, 0, 0), B (0, 1, 0), C (0, 0, 1).
Obj *make_ell(int id = ID_ELL) {
    // ID_ELL and ID_SPH share this record layout. With ID_SPH the axes stay unequal (lengths 2, 1,
    // 1), so only the type id differs between the two.
    auto *e = new_rec<rt_ell_internal>(RT_ELL_INTERNAL_MAGIC);
    VSET(e->V, 1, 2, 3);
    VSET(e->A, 2, 0, 0);
    VSET(e->B, 0, 1, 0);
    VSET(e->C, 0, 0, 1);
    return new Obj(id, e);
}

// The frustum of the examples: V 0, H (0, 0, 4), A (2, 0, 0), B (0, 2, 0), C (1, 0, 0),
// D (0, 1, 0).
Obj *make_tgc(int id = ID_TGC) {
    // V is left to the zero fill of new_rec, which places the base vertex at the origin.
    auto *t = new_rec<rt_tgc_internal>(RT_TGC_INTERNAL_MAGIC);
    VSET(t->H, 0, 0, 4);
    VSET(t->A, 2, 0, 0);
    VSET(t->B, 0, 2, 0);
    VSET(t->C, 1, 0, 0);
    VSET(t->D, 0, 1, 0);
    return new Obj(id, t);
}

// Unit cube with corners 0 to 3 round the z = 0 face and 4 to 7 above them in the same order.
Obj *make_arb() {
    auto *a = new_rec<rt_arb_internal>(RT_ARB_INTERNAL_MAGIC);
    const int pick[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                            {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (int i = 0; i < 8; i++) VSET(a->pt[i], pick[i][0], pick[i][1], pick[i][2]);
    return new Obj(ID_ARB8, a);
}

// Two closed curves of three points each: a triangle at z = 0 and one at z = 1.
Obj *make_ars() {
    auto *a = new_rec<rt_ars_internal>(RT_ARS_INTERNAL_MAGIC);
    a->ncurves = 2;
    a->pts_per_curve = 3;
    a->curves = static_cast<fastf_t **>(zu_malloc(2 * sizeof(fastf_t *), "ars curve ptrs"));
    for (int c = 0; c < 2; c++) {
        // Twelve numbers are four points of three: pts_per_curve counts only the distinct points,
        // and one more slot holds the repeat of the first point that closes the curve.
        a->curves[c] = static_cast<fastf_t *>(zu_malloc(12 * sizeof(fastf_t), "ars curve"));
        const double pts[4][3] = {
            {1, 0, (double)c}, {0, 2, (double)c}, {0, 0, (double)c}, {1, 0, (double)c}};
        for (int j = 0; j < 4; j++) VMOVE(&a->curves[c][3 * j], pts[j]);
    }
    return new Obj(ID_ARS, a);
}

// The unit cube [0, 1]^3 as six outward planes, with normals of assorted lengths.
Obj *make_arbn() {
    auto *a = new_rec<rt_arbn_internal>(RT_ARBN_INTERNAL_MAGIC);
    // Each row is a normal and a distance d with N . x = d on the plane. {2, 0, 0, 2} is x = 1 and
    // {0, -3, 0, 0} is y = 0 facing down the y axis; their lengths of 2 and 3 make normalisation
    // visible.
    const double planes[6][4] = {{2, 0, 0, 2},  {-1, 0, 0, 0}, {0, 1, 0, 1},
                                 {0, -3, 0, 0}, {0, 0, 1, 1},  {0, 0, -1, 0}};
    a->neqn = 6;
    a->eqn = static_cast<plane_t *>(zu_malloc(6 * sizeof(plane_t), "arbn plane eqn[]"));
    for (int i = 0; i < 6; i++) HMOVE(a->eqn[i], planes[i]);
    return new Obj(ID_ARBN, a);
}

// Two triangles with per-corner normal and texture indices, and two stored normals.
Obj *make_bot() {
    auto *b = new_rec<rt_bot_internal>(RT_BOT_INTERNAL_MAGIC);
    b->bot_mode = RT_BOT_SURFACE;
    b->orientation = RT_BOT_CCW;
    b->num_vertices = 4;
    b->vertices = static_cast<fastf_t *>(zu_malloc(12 * sizeof(fastf_t), "bot vertices"));
    // Vertices 0 and 2 have x = 5, so they lie on the plane x = 5 used by one of the tests, while
    // 1 and 3 lie on either side of it.
    const double v[12] = {5, 0, 0, 6, 1, 0, 5, 2, 3, -1, 4, 2};
    memcpy(b->vertices, v, sizeof(v));
    b->num_faces = 2;
    b->faces = static_cast<int *>(zu_malloc(6 * sizeof(int), "bot faces"));
    const int f[6] = {0, 1, 2, 0, 2, 3};
    memcpy(b->faces, f, sizeof(f));
    b->num_normals = 2;
    b->normals = static_cast<fastf_t *>(zu_malloc(6 * sizeof(fastf_t), "bot normals"));
    // The second normal has no x component, so a mirror across an x plane must leave it alone
    // while the first one flips.
    const double n[6] = {1, 0, 0, 0, 0.6, 0.8};
    memcpy(b->normals, n, sizeof(n));
    b->num_face_normals = 2;
    b->face_normals = static_cast<int *>(zu_malloc(6 * sizeof(int), "bot face normals"));
    // The corner lists (0, 1, 1) and (1, 0, 0) are not symmetric, so leaving them unreversed when
    // the faces are reversed would show.
    const int fn[6] = {0, 1, 1, 1, 0, 0};
    memcpy(b->face_normals, fn, sizeof(fn));
    b->num_uvs = 1;
    b->uvs = static_cast<fastf_t *>(zu_calloc(3, sizeof(fastf_t), "bot uvs"));
    b->num_face_uvs = 2;
    b->face_uvs = static_cast<int *>(zu_malloc(6 * sizeof(int), "bot face uvs"));
    // Six different values make any reordering of corners traceable. The tests compare these
    // indices as they are and do not look up texture coordinates through them.
    const int fu[6] = {7, 8, 9, 10, 11, 12};
    memcpy(b->face_uvs, fu, sizeof(fu));
    return new Obj(ID_BOT, b);
}

// A particle with unequal end radii, 2 at V and 1 at the far end, hence the cone type. H has both
// a y and a z part, so a mirror across a z plane changes just one of them.
Obj *make_part() {
    auto *p = new_rec<rt_part_internal>(RT_PART_INTERNAL_MAGIC);
    VSET(p->part_V, 1, 2, 3);
    VSET(p->part_H, 0, 4, 4);
    p->part_vrad = 2;
    p->part_hrad = 1;
    p->part_type = RT_PARTICLE_TYPE_CONE;
    return new Obj(ID_PARTICLE, p);
}

// H and A are perpendicular and A has unit length. The radii 3 and 2 are scalars that a reflection
// must leave unchanged.
Obj *make_epa() {
    auto *e = new_rec<rt_epa_internal>(RT_EPA_INTERNAL_MAGIC);
    VSET(e->V, 1, 2, 3);
    VSET(e->H, 0, 0, 5);
    VSET(e->A, 1, 0, 0);
    e->r_1 = 3;
    e->r_2 = 2;
    return new Obj(ID_EPA, e);
}

// A (2, 1, 0) has unequal x and y, so a mirror that swaps those two axes gives a visibly different
// vector. H is perpendicular to A.
Obj *make_hyp() {
    auto *h = new_rec<rt_hyp_internal>(RT_HYP_INTERNAL_MAGIC);
    VSET(h->V, 1, 2, 3);
    VSET(h->H, 0, 0, 5);
    VSET(h->A, 2, 1, 0);
    h->b = 1;
    h->bnr = 0.5;
    return new Obj(ID_HYP, h);
}

// A combination of tree text (list form).
Obj *make_comb(const char *tree) {
    // Starts without a record; rt_comb_make then supplies it. A null tree text leaves the
    // combination empty, which the member test uses.
    auto *o = new Obj(ID_COMBINATION, nullptr);
    rt_comb_make(&OBJ[ID_COMBINATION], &o->ip, 0.0);
    if (tree) {
        zu_vls msg = ZU_VLS_EMPTY;
        o->rec<rt_comb_internal>()->tree = db_tree_parse(&msg, tree);
        // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function
        // returning void. The message is read before msg is freed on the next line.
        EXPECT_NE(o->rec<rt_comb_internal>()->tree, nullptr) << zu_vls_cstr(&msg);
        zu_vls_free(&msg);
    }
    return o;
}

// Every database leaf matrix of a tree, in order (the identity for a leaf without one).
void leaf_mats(const union tree *tp, std::vector<std::vector<double>> &out) {
    // An empty combination has a null tree and adds nothing to out.
    if (!tp) return;
    switch (tp->tr_op) {
        case OP_DB_LEAF: {
            std::vector<double> m(16);
            for (int i = 0; i < 16; i++)
                m[i] = tp->tr_l.tl_mat ? tp->tr_l.tl_mat[i] : zn_mat_identity[i];
            out.push_back(m);
            return;
        }
        // Unary nodes keep their only operand on the left; the right side must not be visited for
        // them.
        case OP_NOT:
        case OP_UNARY_G:
        case OP_UNARY_X:
            leaf_mats(tp->tr_b.tb_left, out);
            return;
        case OP_NOP:
            return;
        // Any operator not listed above is taken as binary, and left goes before right. For "- {u
        // {l a} {l b}} {! {l c}}" the order is a, b, c.
        default:
            leaf_mats(tp->tr_b.tb_left, out);
            leaf_mats(tp->tr_b.tb_right, out);
    }
}

// All the numbers of a record of any type the tests mirror, in a fixed order.
std::vector<double> flatten(const rt_db_internal &ip) {
    std::vector<double> out;
    // Appends n consecutive numbers, so p must point into contiguous storage. The cases below
    // chain calls with the comma operator, which runs them from left to right.
    auto add = [&](const fastf_t *p, size_t n) { out.insert(out.end(), p, p + n); };
    switch (ip.idb_type) {
        case ID_ELL:
        case ID_SPH: {
            auto *e = static_cast<const rt_ell_internal *>(ip.idb_ptr);
            add(e->V, 3), add(e->A, 3), add(e->B, 3), add(e->C, 3);
            break;
        }
        case ID_TGC:
        case ID_REC: {
            auto *t = static_cast<const rt_tgc_internal *>(ip.idb_ptr);
            add(t->V, 3), add(t->H, 3), add(t->A, 3), add(t->B, 3), add(t->C, 3), add(t->D, 3);
            break;
        }
        case ID_ARB8:
            // Eight points of three coordinates lie end to end, so one run of 24 covers them, and
            // index i % 3 tells x, y or z.
            add(&static_cast<const rt_arb_internal *>(ip.idb_ptr)->pt[0][0], 24);
            break;
        case ID_ARS: {
            auto *a = static_cast<const rt_ars_internal *>(ip.idb_ptr);
            // The closing point is included, so a curve left open by the mirror would also show in
            // a comparison.
            for (size_t c = 0; c < a->ncurves; c++) add(a->curves[c], 3 * (a->pts_per_curve + 1));
            break;
        }
        case ID_ARBN: {
            auto *a = static_cast<const rt_arbn_internal *>(ip.idb_ptr);
            // Planes as stored are normalised by the mirror; compare them normalised.
            for (size_t i = 0; i < a->neqn; i++) {
                // {2, 0, 0, 2} and {1, 0, 0, 1} both flatten to (1, 0, 0, 1). Without this, a
                // record built with long normals would differ from its own double mirror. A normal
                // must not be zero.
                const double mag = MAGNITUDE(a->eqn[i]);
                for (int k = 0; k < 4; k++) out.push_back(a->eqn[i][k] / mag);
            }
            break;
        }
        case ID_BOT: {
            auto *b = static_cast<const rt_bot_internal *>(ip.idb_ptr);
            add(b->vertices, 3 * b->num_vertices);
            add(b->normals, 3 * b->num_normals);
            // Indices join the list as doubles; small integers are represented exactly, so nothing
            // is lost.
            for (size_t i = 0; i < 3 * b->num_faces; i++) out.push_back(b->faces[i]);
            for (size_t i = 0; i < 3 * b->num_face_normals; i++) out.push_back(b->face_normals[i]);
            for (size_t i = 0; i < 3 * b->num_face_uvs; i++) out.push_back(b->face_uvs[i]);
            break;
        }
        case ID_PARTICLE: {
            auto *p = static_cast<const rt_part_internal *>(ip.idb_ptr);
            add(p->part_V, 3), add(p->part_H, 3), add(&p->part_vrad, 1), add(&p->part_hrad, 1);
            out.push_back(p->part_type);
            break;
        }
        case ID_EPA: {
            auto *e = static_cast<const rt_epa_internal *>(ip.idb_ptr);
            add(e->V, 3), add(e->H, 3), add(e->A, 3), add(&e->r_1, 1), add(&e->r_2, 1);
            break;
        }
        case ID_HYP: {
            auto *h = static_cast<const rt_hyp_internal *>(ip.idb_ptr);
            add(h->V, 3), add(h->H, 3), add(h->A, 3), add(&h->b, 1), add(&h->bnr, 1);
            break;
        }
        case ID_COMBINATION: {
            std::vector<std::vector<double>> mats;
            // Just the leaf matrices are compared, not member names or operators.
            leaf_mats(static_cast<const rt_comb_internal *>(ip.idb_ptr)->tree, mats);
            for (const auto &m : mats) out.insert(out.end(), m.begin(), m.end());
            break;
        }
        default:
            ADD_FAILURE() << "no flattening for type " << ip.idb_type;
    }
    return out;
}

// Gives each test its own in-memory database and a shorthand for calling rt_mirror.
class MirrorTest : public testing::Test {
  protected:
    void SetUp() override { dbip_ = db_open_inmem(); }
    void TearDown() override { db_close(dbip_); }
    // Mirrors across the plane through pt with normal n.
    rt_db_internal *mirror(Obj *o, const Vec &pt, const Vec &n) {
        point_t p;
        vect_t d;
        VSET(p, pt[0], pt[1], pt[2]);
        VSET(d, n[0], n[1], n[2]);
        // Passes local copies, so a change rt_mirror makes to the direction is not seen by the
        // caller. The direction test calls rt_mirror itself for that reason.
        return rt_mirror(dbip_, &o->ip, p, d);
    }
    db_i *dbip_ = nullptr;
};

// The limits fit the squared length. 1.00000005 squared is about 1 + 1e-7, below 2^-23 (about
// 1.19e-7); 1.0000001 squared is about 1 + 2e-7, above that but below 2.5e-7, so it is accepted
// and normalised in place.
TEST_F(MirrorTest, DirectionMustBeUnitLength) {
    struct Case {
        const char *name;
        double z;
        bool accepted;
        double z_after;  // the caller's vector afterwards
    };
    const Case cases[] = {
        {"within 2^-23, used as given", 1.00000005, true, 1.00000005},
        {"within 2.5e-7, normalised", 1.0000001, true, 1.0},
        {"too long", 1.0001, false, 1.0001},
        {"zero", 0.0, false, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Obj> e(make_ell());
        const std::vector<double> before = flatten(e->ip);
        point_t p = {0, 0, 0};
        vect_t n = {0, 0, c.z};
        LogCapture log;
        rt_db_internal *got = rt_mirror(dbip_, &e->ip, p, n);
        // Exact comparison on purpose: it tells a vector used as given from one that was rescaled
        // to 1.
        EXPECT_EQ(n[Z], c.z_after);
        if (c.accepted) {
            EXPECT_EQ(got, &e->ip);
            EXPECT_EQ(log.text(), "");
            // The loose tolerance is needed for the direction used as given. Reflecting z = 3 as z
            // - 2(z n)n with n = 1.00000005 gives about -3.0000006, which 1e-12 would reject.
            expect_vec(e->rec<rt_ell_internal>()->V, {1, 2, -3}, 1e-6);
        } else {
            EXPECT_EQ(got, nullptr);
            EXPECT_EQ(log.text(), "ERROR: mirror direction is invalid\n");
            // A refused direction must leave the record exactly as it was.
            EXPECT_EQ(flatten(e->ip), before);
        }
    }
}

// A point moves with the plane's position but a vector does not: across x = 5, V.x goes from 1 to
// 2 * 5 - 1 = 9, while A still becomes (-2, 0, 0). The point (0, 7, 0) lies on x = 0 too, so its 7
// has no effect.
TEST_F(MirrorTest, EllipsoidAcrossPlanesThroughAndOffTheOrigin) {
    struct Case {
        const char *name;
        int id;
        Vec pt;
        Vec v, a;
    };
    const Case cases[] = {
        {"through the origin", ID_ELL, {0, 0, 0}, {-1, 2, 3}, {-2, 0, 0}},
        {"through (5, 0, 0)", ID_ELL, {5, 0, 0}, {9, 2, 3}, {-2, 0, 0}},
        {"sphere", ID_SPH, {0, 7, 0}, {-1, 2, 3}, {-2, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Obj> e(make_ell(c.id));
        // The same pointer coming back means the mirror was done in place, so the results are read
        // from the original record.
        ASSERT_EQ(mirror(e.get(), c.pt, {1, 0, 0}), &e->ip);
        EXPECT_EQ(e->ip.idb_type, c.id);
        auto *r = e->rec<rt_ell_internal>();
        expect_vec(r->V, c.v);
        expect_vec(r->A, c.a);
        expect_vec(r->B, {0, 1, 0});
        expect_vec(r->C, {0, 0, 1});
    }
}

TEST_F(MirrorTest, UnsupportedTypesAreRefused) {
    for (int id : {ID_EHY, ID_SKETCH, ID_BINUNIF, ID_NULL, 99}) {
        SCOPED_TRACE(id);
        // Built with a valid id because the constructor indexes OBJ; the id under test is put in
        // afterwards. Record and table are both null, so the refusal has to rest on the type id
        // without reading either.
        Obj o(ID_ARB8, nullptr);
        o.ip.idb_type = id;
        o.ip.idb_functab = nullptr;
        LogCapture log;
        EXPECT_EQ(mirror(&o, {0, 0, 0}, {1, 0, 0}), nullptr);
        EXPECT_EQ(log.text(),
                  "Unknown or unsupported object type (id==" + std::to_string(id) + ")\n");
    }
}

// Reflection turns a face's winding round, so each face swaps its first and third corner to keep
// its orientation: (0, 1, 2) becomes (2, 1, 0). The normal and texture index lists must be swapped
// the same way to stay with their corners.
TEST_F(MirrorTest, BotFacesTurnAndPointsOnThePlaneStay) {
    std::unique_ptr<Obj> o(make_bot());
    ASSERT_EQ(mirror(o.get(), {0, 0, 0}, {1, 0, 0}), &o->ip);
    auto *b = o->rec<rt_bot_internal>();
    const double v[12] = {-5, 0, 0, -6, 1, 0, -5, 2, 3, 1, 4, 2};
    for (int i = 0; i < 12; i++) EXPECT_DOUBLE_EQ(b->vertices[i], v[i]);
    const int f[6] = {2, 1, 0, 3, 2, 0};
    const int fn[6] = {1, 1, 0, 0, 0, 1};
    const int fu[6] = {9, 8, 7, 12, 11, 10};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(b->faces[i], f[i]);
        EXPECT_EQ(b->face_normals[i], fn[i]);  // each corner keeps its own normal
        EXPECT_EQ(b->face_uvs[i], fu[i]);
    }
    expect_vec(&b->normals[0], {-1, 0, 0});
    expect_vec(&b->normals[3], {0, 0.6, 0.8});

    // Across x = 5 the vertex (5, 0, 0) lies on the plane and stays.
    std::unique_ptr<Obj> o5(make_bot());
    ASSERT_EQ(mirror(o5.get(), {5, 0, 0}, {1, 0, 0}), &o5->ip);
    b = o5->rec<rt_bot_internal>();
    expect_vec(&b->vertices[0], {5, 0, 0});
    expect_vec(&b->vertices[3], {4, 1, 0});
    expect_vec(&b->vertices[9], {11, 4, 2});
}

// The three distinct points are reversed and the first is then repeated at the end: (1,0), (0,2),
// (0,0) become (0,0), (0,2), (-1,0), closed by (0,0). Reversing all four slots would start at (-1,
// 0) instead.
TEST_F(MirrorTest, ArsCurvesAreReversedAndClosed) {
    std::unique_ptr<Obj> o(make_ars());
    ASSERT_EQ(mirror(o.get(), {0, 0, 0}, {1, 0, 0}), &o->ip);
    auto *a = o->rec<rt_ars_internal>();
    for (int c = 0; c < 2; c++) {
        SCOPED_TRACE(c);
        expect_vec(&a->curves[c][0], {0, 0, (double)c});
        expect_vec(&a->curves[c][3], {0, 2, (double)c});
        expect_vec(&a->curves[c][6], {-1, 0, (double)c});
        expect_vec(&a->curves[c][9], {0, 0, (double)c});
    }
}

TEST_F(MirrorTest, PolyhedraAcrossAxisPlanes) {
    // ARB8: across y = 0 every y changes sign.
    std::unique_ptr<Obj> arb(make_arb());
    std::vector<double> before = flatten(arb->ip);
    // The point (3, 0, 3) lies on y = 0; its x and z play no part in the result.
    ASSERT_EQ(mirror(arb.get(), {3, 0, 3}, {0, 1, 0}), &arb->ip);
    std::vector<double> after = flatten(arb->ip);
    for (size_t i = 0; i < before.size(); i++)
        EXPECT_DOUBLE_EQ(after[i], i % 3 == 1 ? -before[i] : before[i] + 0.0);

    // ARBN: the unit cube across x = 5 becomes [9, 10] x [0, 1] x [0, 1].
    std::unique_ptr<Obj> arbn(make_arbn());
    ASSERT_EQ(mirror(arbn.get(), {5, 0, 0}, {1, 0, 0}), &arbn->ip);
    auto *a = arbn->rec<rt_arbn_internal>();
    // The face x = 1 moves to x = 9 and now faces the other way, giving (-1, 0, 0, -9); x = 0
    // moves to x = 10, giving (1, 0, 0, 10). Planes keep their order and come back with unit
    // normals.
    const double want[6][4] = {{-1, 0, 0, -9}, {1, 0, 0, 10}, {0, 1, 0, 1},
                               {0, -1, 0, 0},  {0, 0, 1, 1},  {0, 0, -1, 0}};
    for (int i = 0; i < 6; i++)
        for (int k = 0; k < 4; k++) EXPECT_NEAR(a->eqn[i][k], want[i][k], 1e-12) << i << k;
}

TEST_F(MirrorTest, QuadricsReflectTheirPointAndVectors) {
    // Across the plane z = 1.
    std::unique_ptr<Obj> p(make_part());
    ASSERT_EQ(mirror(p.get(), {0, 0, 1}, {0, 0, 1}), &p->ip);
    // V.z goes from 3 to 2 * 1 - 3 = -1, whereas H is a direction and simply flips its z from 4 to
    // -4.
    expect_vec(p->rec<rt_part_internal>()->part_V, {1, 2, -1});
    expect_vec(p->rec<rt_part_internal>()->part_H, {0, 4, -4});
    EXPECT_EQ(p->rec<rt_part_internal>()->part_vrad, 2);
    EXPECT_EQ(p->rec<rt_part_internal>()->part_type, RT_PARTICLE_TYPE_CONE);

    std::unique_ptr<Obj> e(make_epa());
    ASSERT_EQ(mirror(e.get(), {0, 0, 1}, {0, 0, 1}), &e->ip);
    expect_vec(e->rec<rt_epa_internal>()->V, {1, 2, -1});
    expect_vec(e->rec<rt_epa_internal>()->H, {0, 0, -5});
    expect_vec(e->rec<rt_epa_internal>()->A, {1, 0, 0});
    EXPECT_EQ(e->rec<rt_epa_internal>()->r_1, 3);

    std::unique_ptr<Obj> h(make_hyp());
    // This diagonal normal swaps x and y and negates both: V (1, 2, 3) becomes (-2, -1, 3) and A
    // (2, 1, 0) becomes (-1, -2, 0). H lies in the plane's direction and stays.
    ASSERT_EQ(mirror(h.get(), {0, 0, 0}, {M_SQRT1_2, M_SQRT1_2, 0}), &h->ip);
    expect_vec(h->rec<rt_hyp_internal>()->V, {-2, -1, 3});
    expect_vec(h->rec<rt_hyp_internal>()->H, {0, 0, 5});
    expect_vec(h->rec<rt_hyp_internal>()->A, {-1, -2, 0});
    EXPECT_EQ(h->rec<rt_hyp_internal>()->bnr, 0.5);
}

TEST_F(MirrorTest, ConeKeepsItsEndAxesAlongEachOther) {
    // Across x = 5: the vertex moves to x = 10, A and C turn round together, B, D, H stay.
    for (int id : {ID_TGC, ID_REC}) {
        SCOPED_TRACE(id);
        std::unique_ptr<Obj> t(make_tgc(id));
        ASSERT_EQ(mirror(t.get(), {5, 0, 0}, {1, 0, 0}), &t->ip);
        const auto *r = t->rec<rt_tgc_internal>();
        expect_vec(r->V, {10, 0, 0});
        expect_vec(r->H, {0, 0, 4});
        expect_vec(r->A, {-2, 0, 0});
        expect_vec(r->B, {0, 2, 0});
        expect_vec(r->C, {-1, 0, 0});
        expect_vec(r->D, {0, 1, 0});
        EXPECT_EQ(t->ip.idb_type, id);
    }

    // An oblique plane: C stays parallel to A and D to B, and H keeps its length.
    std::unique_ptr<Obj> t(make_tgc());
    // Scales (1, 2, 3) to unit length, as the direction check demands.
    const double s = 1.0 / sqrt(14.0);
    ASSERT_EQ(mirror(t.get(), {1, -2, 0.5}, {s, 2 * s, 3 * s}), &t->ip);
    const auto *r = t->rec<rt_tgc_internal>();
    vect_t cross;
    VCROSS(cross, r->A, r->C);
    EXPECT_NEAR(MAGNITUDE(cross), 0.0, 1e-12);
    // A zero cross product would also accept C pointing against A; the positive dot product rules
    // that out.
    EXPECT_GT(VDOT(r->A, r->C), 0.0);
    VCROSS(cross, r->B, r->D);
    EXPECT_NEAR(MAGNITUDE(cross), 0.0, 1e-12);
    EXPECT_NEAR(MAGNITUDE(r->H), 4.0, 1e-12);
}

// The reflection is applied after a member's own matrix: b first shifts x by 5, then flips, giving
// -(x + 5), so entry 3 is -5. The opposite order would give +5. Members without a matrix receive
// the reflection itself.
TEST_F(MirrorTest, CombinationMembersGetTheReflection) {
    std::unique_ptr<Obj> c(
        make_comb("- {u {l a} {l b {1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1}}} {! {l c}}"));
    ASSERT_EQ(mirror(c.get(), {0, 0, 0}, {1, 0, 0}), &c->ip);
    std::vector<std::vector<double>> mats;
    leaf_mats(c->rec<rt_comb_internal>()->tree, mats);
    ASSERT_EQ(mats.size(), 3u);
    const std::vector<double> flip = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const std::vector<double> flip_moved = {-1, 0, 0, -5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(mats[0], flip);
    EXPECT_EQ(mats[1], flip_moved);
    EXPECT_EQ(mats[2], flip);  // below a complement too

    // Off the origin the translation is that of a true reflection: x -> 10 - x.
    std::unique_ptr<Obj> c5(make_comb("l a"));
    ASSERT_EQ(mirror(c5.get(), {5, 0, 0}, {1, 0, 0}), &c5->ip);
    mats.clear();
    leaf_mats(c5->rec<rt_comb_internal>()->tree, mats);
    ASSERT_EQ(mats.size(), 1u);
    EXPECT_DOUBLE_EQ(mats[0][0], -1);
    // Entry 3 is the x translation of the row-major matrix, twice the plane's distance of 5.
    EXPECT_DOUBLE_EQ(mats[0][3], 10);

    // An empty combination is accepted and stays empty.
    std::unique_ptr<Obj> empty(make_comb(nullptr));
    EXPECT_EQ(mirror(empty.get(), {0, 0, 0}, {1, 0, 0}), &empty->ip);
    EXPECT_EQ(empty->rec<rt_comb_internal>()->tree, nullptr);
}

// A reflection is its own inverse, so the second call must undo the first, including reversed
// faces and curves. For a member without a matrix, flatten reads the identity before, and the
// product of the two reflections must come back to it.
TEST_F(MirrorTest, MirroringTwiceRestoresEveryType) {
    struct Case {
        const char *name;
        std::function<Obj *()> make;
    };
    const Case cases[] = {
        {"ellipsoid", [] { return make_ell(); }},
        {"sphere", [] { return make_ell(ID_SPH); }},
        {"cone", [] { return make_tgc(); }},
        {"cylinder row", [] { return make_tgc(ID_REC); }},
        {"arb8", make_arb},
        {"ars", make_ars},
        {"arbn", make_arbn},
        {"bot", make_bot},
        {"particle", make_part},
        {"epa", make_epa},
        {"hyp", make_hyp},
        {"combination",
         [] { return make_comb("u {l a} {l b {1 0 0 5 0 1 0 -2 0 0 1 3 0 0 0 1}}"); }},
    };
    const double s = 1.0 / sqrt(14.0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Obj> o(c.make());
        const std::vector<double> before = flatten(o->ip);
        ASSERT_EQ(mirror(o.get(), {1, -2, 0.5}, {s, 2 * s, 3 * s}), &o->ip);
        // Guards against a mirror that does nothing, which would pass the round trip. The plane is
        // oblique so that it changes every one of these records.
        EXPECT_NE(flatten(o->ip), before);
        ASSERT_EQ(mirror(o.get(), {1, -2, 0.5}, {s, 2 * s, 3 * s}), &o->ip);
        const std::vector<double> after = flatten(o->ip);
        // Fatal, because the loop below indexes after by the size of before.
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < before.size(); i++) EXPECT_NEAR(after[i], before[i], 1e-12) << i;
    }
}

TEST_F(MirrorTest, PointsLandOnTheOtherSideAtTheSameDistance) {
    // The midpoint of each ARB8 corner and its image lies on the plane, and the step between
    // them is along the normal.
    std::unique_ptr<Obj> o(make_arb());
    const std::vector<double> before = flatten(o->ip);
    const double s = 1.0 / sqrt(14.0);
    const vect_t n = {s, 2 * s, 3 * s};
    const point_t p = {1, -2, 0.5};
    ASSERT_EQ(mirror(o.get(), {1, -2, 0.5}, {n[X], n[Y], n[Z]}), &o->ip);
    const std::vector<double> after = flatten(o->ip);
    for (int i = 0; i < 8; i++) {
        vect_t mid, step, rel, cross;
        for (int k = 0; k < 3; k++) {
            mid[k] = 0.5 * (before[3 * i + k] + after[3 * i + k]);
            step[k] = after[3 * i + k] - before[3 * i + k];
        }
        VSUB2(rel, mid, p);
        // The midpoint minus a point of the plane has no part along n, so the midpoint is on the
        // plane. For corner (0, 0, 0) the image is -3/14 (1, 2, 3) and the midpoint half of that.
        EXPECT_NEAR(VDOT(rel, n), 0, 1e-12);
        // A zero cross product means the step is parallel to n; together with the midpoint check
        // this fixes the image completely.
        VCROSS(cross, step, n);
        EXPECT_NEAR(MAGNITUDE(cross), 0, 1e-12);
    }
}

}  // namespace
