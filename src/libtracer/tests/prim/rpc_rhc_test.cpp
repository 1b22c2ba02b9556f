// Right parabolic and hyperbolic cylinders: storage, matrices and text, rays, wireframes,
// tessellation, measures, editing aids and mirroring. Unless a test says otherwise the solid is
// the default one: V at the origin, H (0, 0, 1), B (0, 1, 0), r 1 and, for the hyperbolic one,
// c 1. In the model its chord runs along x at y = 0 and its apex line is y = 1.

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <topomesh/curvature.h>
#include <topomesh/nmg.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/mirror.h>
#include <tracer/prim/rhc.h>
#include <tracer/prim/rpc.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <set>
#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "geom_fixture.h"
#include "plate_quadric_fixture.h"

using namespace geom_fixture;

namespace {

// The fields both records share, and c for the hyperbolic one.
struct Fields {
    // These point into the solid's own record, so a test that writes through them changes the
    // solid itself. They stay usable only as long as that record is neither freed nor replaced.
    fastf_t *V, *H, *B, *r, *c;
};

Fields fields(const rt_db_internal &ip) {
    if (ip.idb_type == ID_RPC) {
        auto *x = static_cast<rt_rpc_internal *>(ip.idb_ptr);
        return {x->V, x->H, x->B, &x->r, nullptr};
    }
    auto *x = static_cast<rt_rhc_internal *>(ip.idb_ptr);
    return {x->V, x->H, x->B, &x->r, &x->c};
}

using Made = MadeObject<void>;
using Prepared = PreparedQuadric<void>;

// Most tests loop over this pair and reach the code through the OBJ row of each type, so the rows
// are exercised along with the functions behind them.
const int kTypes[] = {ID_RPC, ID_RHC};

const char *name_of(int id) { return id == ID_RPC ? "rpc" : "rhc"; }

// Uses EXPECT, so a mismatch is recorded and the test goes on. The default tolerance allows for
// rounding only; pass a wider one where the expected numbers are themselves rounded.
void expect_vec(const fastf_t *got, double x, double y, double z, double tol = 1e-12) {
    EXPECT_NEAR(got[X], x, tol);
    EXPECT_NEAR(got[Y], y, tol);
    EXPECT_NEAR(got[Z], z, tol);
}

// An external released with the test.
struct Ext {
    // Starts with the magic set and no buffer, so an export that refuses and leaves the buffer
    // null can still be checked, and the destructor runs in either case.
    Ext() : ext{ZU_EXTERNAL_MAGIC, 0, nullptr} {}
    ~Ext() { zu_free_external(&ext); }
    zu_external ext;
};

}  // namespace

// Storage -------------------------------------------------------------------------------------

TEST(CylStorage, V5BodiesRoundTripBitForBit) {
    for (int id : kTypes) {
        SCOPED_TRACE(name_of(id));
        Made a(id);
        Fields f = fields(a.ip);
        // These coordinates are sums of powers of two and so exact in binary. That lets the stored
        // values, and later 1.5 * 10 = 15, be compared with EXPECT_EQ.
        VSET(f.V, 1.5, -2.25, 3.125);
        Ext e;
        ASSERT_EQ(OBJ[id].ft_export5(&e.ext, &a.ip, 1.0, nullptr), 0);
        // Three vectors of three values and r make 10; c is the eleventh. At 8 bytes a value the
        // bodies are 80 and 88 bytes long.
        const size_t values = id == ID_RPC ? 10 : 11;
        ASSERT_EQ(e.ext.ext_nbytes, values * 8);
        double v[11];
        zu_cv_ntohd(v, e.ext.ext_buf, values);
        // The order in the body is V, H, B, r, c. The last entry is c and is not compared for the
        // parabolic solid, whose loop stops at index 9.
        const double want[11] = {1.5, -2.25, 3.125, 0, 0, 1, 0, 1, 0, 1, 1};
        for (size_t i = 0; i < values; i++) EXPECT_EQ(v[i], want[i]) << i;

        rt_db_internal back;
        RT_DB_INTERNAL_INIT(&back);
        ASSERT_EQ(OBJ[id].ft_import5(&back, &e.ext, nullptr, nullptr), 0);
        EXPECT_EQ(back.idb_type, id);
        EXPECT_EQ(back.idb_functab, &OBJ[id]);
        // Compares the whole internal structure and not just the lengths, so any field the import
        // left unset or changed would show up here.
        EXPECT_EQ(memcmp(back.idb_ptr, a.ip.idb_ptr, OBJ[id].ft_internal_size), 0);
        rt_db_free_internal(&back);

        // Lengths are scaled on the way out.
        Ext scaled;
        ASSERT_EQ(OBJ[id].ft_export5(&scaled.ext, &a.ip, 10.0, nullptr), 0);
        zu_cv_ntohd(v, scaled.ext.ext_buf, values);
        EXPECT_EQ(v[0], 15.0);
        EXPECT_EQ(v[9], 10.0);
        if (id == ID_RHC) {
            EXPECT_EQ(v[10], 10.0);
        }
    }
}

// The older format stores single precision floats in a fixed record of 128 bytes, so this test
// uses small whole numbers for V: they survive the narrowing to float and the final memcmp can
// still ask for equality.
TEST(CylStorage, V4RecordLayoutAndRoundTrip) {
    for (int id : kTypes) {
        SCOPED_TRACE(name_of(id));
        Made a(id);
        Fields f = fields(a.ip);
        VSET(f.V, 1, 2, 3);
        Ext e;
        ASSERT_EQ(OBJ[id].ft_export4(&e.ext, &a.ip, 1.0, nullptr), 0);
        ASSERT_EQ(e.ext.ext_nbytes, 128u);
        EXPECT_EQ(e.ext.ext_buf[0], 'S');
        EXPECT_EQ(e.ext.ext_buf[1], id == ID_RPC ? 26 : 27);
        float r;
        // The floats start at byte 20 and follow the same order as the newer body. r is the tenth,
        // so it sits at 20 + 9 * 4 = 56.
        memcpy(&r, e.ext.ext_buf + 20 + 9 * 4, 4);
        EXPECT_EQ(r, 1.0f);
        // The values end at byte 20 + 10 * 4 = 60 without c and at 64 with it. Everything after
        // them must be zero, so no stray memory ends up in the record.
        for (size_t i = (id == ID_RPC ? 60 : 64); i < 128; i++) ASSERT_EQ(e.ext.ext_buf[i], 0);

        rt_db_internal back;
        RT_DB_INTERNAL_INIT(&back);
        ASSERT_EQ(OBJ[id].ft_import4(&back, &e.ext, nullptr, nullptr), 0);
        EXPECT_EQ(memcmp(back.idb_ptr, a.ip.idb_ptr, OBJ[id].ft_internal_size), 0);
        rt_db_free_internal(&back);
    }
}

// Each case exports a good solid, damages one thing in the bytes and imports the result. The
// damage is done after the export because the writers themselves refuse some of these shapes, so
// such a body could not be had from them.
TEST(CylStorage, ImportsRefuseBadInput) {
    struct Case {
        const char *name;
        int id;
        bool v5;
        int zero_index;  // value set to 0 in a good body, or -1
        size_t bytes;    // body length, 0 for the right one
        char first;      // v4 record id
        const char *log;
    };
    // The log column is a piece of text to be found in the output, not the whole of it. The wrong
    // lengths are one value off: 72 bytes hold 9 values where 10 are due, and 96 hold 12 where 11
    // are due. The 40 byte record falls short of the full 128.
    const Case cases[] = {
        {"rpc v5 r zero", ID_RPC, true, 9, 0, 0, "rt_rpc_import4: r is zero\n"},
        {"rhc v5 c zero", ID_RHC, true, 10, 0, 0, "rhc_import5: r or c are zero\n"},
        {"rhc v5 r zero", ID_RHC, true, 9, 0, 0, "rt_rhc_import5: r or c are zero\n"},
        {"rpc v5 short body", ID_RPC, true, -1, 72, 0, "rt_rpc_import5"},
        {"rhc v5 long body", ID_RHC, true, -1, 96, 0, "rt_rhc_import5"},
        {"rpc v4 r zero", ID_RPC, false, 9, 0, 'S', "rt_rpc_import4: r is zero\n"},
        {"rhc v4 c zero", ID_RHC, false, 10, 0, 'S', "rt_rhc_import4: r or c are zero\n"},
        {"rpc v4 not a solid", ID_RPC, false, -1, 0, 'P', "rt_rpc_import4: defective record\n"},
        {"rhc v4 short record", ID_RHC, false, -1, 40, 'S', "rt_rhc_import4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Made a(c.id);
        if (c.zero_index == 9) *fields(a.ip).r = 0.5;
        if (c.zero_index == 10) *fields(a.ip).c = 0.5;
        Ext e;
        ASSERT_EQ(c.v5 ? OBJ[c.id].ft_export5(&e.ext, &a.ip, 1.0, nullptr)
                       : OBJ[c.id].ft_export4(&e.ext, &a.ip, 1.0, nullptr),
                  0);
        if (c.zero_index >= 0) {
            // The two formats need different patches: the newer body holds 8 byte values in
            // network order from byte 0, the older record holds 4 byte floats from byte 20. For
            // index 10 that means byte 80 in the one and byte 60 in the other.
            if (c.v5) {
                const double zero = 0.0;
                zu_cv_htond(e.ext.ext_buf + 8 * c.zero_index, &zero, 1);
            } else {
                const float zero = 0.0f;
                memcpy(e.ext.ext_buf + 20 + 4 * c.zero_index, &zero, 4);
            }
        }
        if (c.bytes) e.ext.ext_nbytes = c.bytes;
        if (c.first) e.ext.ext_buf[0] = (uint8_t)c.first;
        // 88 bytes is the longest good body here. A case that claims more needs a buffer that
        // really has them, or an import that read the claimed length would run past the
        // allocation.
        if (c.bytes > 88) {
            e.ext.ext_buf = static_cast<uint8_t *>(zu_realloc(e.ext.ext_buf, c.bytes, "grow"));
        }

        rt_db_internal back;
        RT_DB_INTERNAL_INIT(&back);
        LogCapture log;
        const int ret = c.v5 ? OBJ[c.id].ft_import5(&back, &e.ext, nullptr, nullptr)
                             : OBJ[c.id].ft_import4(&back, &e.ext, nullptr, nullptr);
        EXPECT_EQ(ret, -1);
        EXPECT_NE(log.text().find(c.log), std::string::npos) << log.text();
        // A refused import must leave no internal behind, which is also why this test frees
        // nothing.
        EXPECT_EQ(back.idb_ptr, nullptr);
    }
}

// The two types differ on purpose in these expectations: the parabolic writers explain a refusal
// in the log, the hyperbolic ones return -1 without a word, and a negative r is refused for the
// first and accepted for the second.
TEST(CylStorage, WritersRefuseInvalidShapes) {
    struct Case {
        const char *name;
        int id;
        double r, c, bz;
        int ret;
        const char *log;  // the whole log
    };
    // With H (0, 0, 1) the z part of B is the dot product B . H itself, so bz 0.002 is refused as
    // skewed, while 0.0005 still passes as perpendicular.
    const Case cases[] = {
        {"rpc r tiny", ID_RPC, 1e-9, 0, 0, -1, "rt_rpc_export4: not all dimensions positive!\n"},
        {"rpc r negative", ID_RPC, -1, 0, 0, -1,
         "rt_rpc_export4: not all dimensions positive!\n"},
        {"rpc B skewed", ID_RPC, 1, 0, 0.002, -1,
         "rt_rpc_export4: B and H are not perpendicular! (dot = 0.002)\n"},
        {"rpc B nearly perpendicular", ID_RPC, 1, 0, 0.0005, 0, ""},
        {"rhc r negative", ID_RHC, -1, 1, 0, 0, ""},
        {"rhc c tiny", ID_RHC, 1, 1e-9, 0, -1, ""},
        {"rhc B skewed", ID_RHC, 1, 1, 0.002, -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Made a(c.id);
        Fields f = fields(a.ip);
        *f.r = c.r;
        if (f.c) *f.c = c.c;
        f.B[Z] = c.bz;
        // Both formats must give the same return value and the same log text, so one row of the
        // table covers the two writers.
        for (int v5 = 0; v5 < 2; v5++) {
            Ext e;
            LogCapture log;
            EXPECT_EQ(v5 ? OBJ[c.id].ft_export5(&e.ext, &a.ip, 1.0, nullptr)
                         : OBJ[c.id].ft_export4(&e.ext, &a.ip, 1.0, nullptr),
                      c.ret);
            EXPECT_EQ(log.text(), c.log);
            // The hyperbolic writers leave the external alone when they refuse.
            if (c.id == ID_RHC && c.ret < 0) {
                EXPECT_EQ(e.ext.ext_buf, nullptr);
            }
        }
    }
    // Another type's internal is not written.
    Made other(ID_RPC);
    // Only the type tag is changed; the record is still the parabolic one. The tag is put back
    // below, before the object is destroyed, so that tag and record agree again by then.
    other.ip.idb_type = ID_RHC;
    Ext e;
    EXPECT_EQ(rt_rpc_export5(&e.ext, &other.ip, 1.0, nullptr), -1);
    other.ip.idb_type = ID_RPC;
}

// The solid is passed as both source and destination, so this also covers transforming in place.
// The pointers in f are read again afterwards and so depend on the record staying where it is.
TEST(CylMat, HomogeneousScaleAndVanishingLengths) {
    for (int id : kTypes) {
        SCOPED_TRACE(name_of(id));
        Made a(id);
        Fields f = fields(a.ip);
        VSET(f.V, 2, 4, 6);
        mat_t m;
        MAT_IDN(m);
        // Element 15 is the homogeneous divisor: 2 halves everything. V (2, 4, 6) becomes (1, 2,
        // 3), and H, B, r and c go from length 1 to 0.5.
        m[15] = 2.0;
        ASSERT_EQ(OBJ[id].ft_mat(&a.ip, m, &a.ip), 0);
        expect_vec(f.V, 1, 2, 3);
        expect_vec(f.H, 0, 0, 0.5);
        expect_vec(f.B, 0, 0.5, 0);
        EXPECT_EQ(*f.r, 0.5);
        if (f.c) {
            EXPECT_EQ(*f.c, 0.5);
        }

        // A negative scale makes r negative: refused, nothing written.
        m[15] = -1.0;
        LogCapture log;
        EXPECT_EQ(OBJ[id].ft_mat(&a.ip, m, &a.ip), 1);
        EXPECT_EQ(log.text(), id == ID_RPC ? "rt_rpc_mat: r is zero\n"
                                           : "rt_rhc_mat: r or c are zero\n");
        expect_vec(f.V, 1, 2, 3);

        Ext e;
        ASSERT_EQ(OBJ[id].ft_export5(&e.ext, &a.ip, 1.0, nullptr), 0);
        rt_db_internal back;
        RT_DB_INTERNAL_INIT(&back);
        // The stored body is good and only the matrix spoils it, so this shows that the import
        // checks the lengths after the transformation as well.
        EXPECT_EQ(OBJ[id].ft_import5(&back, &e.ext, m, nullptr), -1);
        EXPECT_EQ(back.idb_ptr, nullptr);
        // A null destination is accepted and reported as success, even with the matrix that was
        // refused a moment ago.
        EXPECT_EQ(OBJ[id].ft_mat(nullptr, m, &a.ip), 0);
    }
}

TEST(CylText, DescribeInLocalUnits) {
    Made p(ID_RPC);
    zu_vls s;
    zu_vls_init(&s);
    rt_rpc_describe(&s, &p.ip, 0, 1.0);
    EXPECT_STREQ(zu_vls_cstr(&s), "Right Parabolic Cylinder (RPC)\n");
    zu_vls_trunc(&s, 0);
    // The factor 10 turns the stored lengths of 1 into 10 in the text. The third argument chooses
    // between the title alone (0) and the title with the values (1).
    rt_rpc_describe(&s, &p.ip, 1, 10.0);
    EXPECT_STREQ(zu_vls_cstr(&s),
                 "Right Parabolic Cylinder (RPC)\n\tV (0, 0, 0)\n\tB (0, 10, 0) mag=10\n"
                 "\tH (0, 0, 10) mag=10\n\tr=10\n");

    Made h(ID_RHC);
    struct Case {
        double c;
        const char *line;
    };
    // Shows where printing rounds: 2.99999999 is close enough to 3 to be written as 3, while
    // 2.9999 keeps its digits.
    const Case cases[] = {{2.99999999, "\tc=3\n"}, {2.9999, "\tc=2.9999\n"}};
    for (const Case &c : cases) {
        *fields(h.ip).c = c.c;
        zu_vls_trunc(&s, 0);
        rt_rhc_describe(&s, &h.ip, 1, 1.0);
        std::string text = zu_vls_cstr(&s);
        // rfind with position 0 can match only at the start, so this is a test for a prefix. The
        // line after it compares the end of the text with the line for c.
        EXPECT_EQ(text.rfind("Right Hyperbolic Cylinder (RHC)\n", 0), 0u);
        EXPECT_EQ(text.substr(text.size() - strlen(c.line)), c.line);
    }
    zu_vls_free(&s);

    // The parse tables name the fields.
    zu_vls got;
    zu_vls_init(&got);
    EXPECT_EQ(OBJ[ID_RHC].ft_get(&got, &h.ip, "c"), 0);
    // The solid still holds c from the last case above, 2.9999; changing the order of those cases
    // changes the value expected here.
    EXPECT_NEAR(atof(zu_vls_cstr(&got)), 2.9999, 1e-12);
    zu_vls_free(&got);
}

// Each make function is handed the table row of the other type. That has to end the process with
// code 12 and a message containing "ftp", hence the death test, which runs the call in a child
// process.
TEST(CylMakeDeathTest, ForeignRowIsFatal) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    EXPECT_EXIT(rt_rpc_make(&OBJ[ID_RHC], &ip, 0.0), testing::ExitedWithCode(12), "ftp");
    EXPECT_EXIT(rt_rhc_make(&OBJ[ID_RPC], &ip, 0.0), testing::ExitedWithCode(12), "ftp");
}

// Rays -----------------------------------------------------------------------------------------

TEST(CylShot, SegmentsThroughEveryFace) {
    // The surface numbers are 1 for the curved face, 2 for the rectangle at y = 0, 3 for the end
    // at z = 0 and 4 for the end at z = 1. A hit returns 2, the number of hit points, and yields a
    // single segment.
    struct Case {
        const char *name;
        point_t pt;
        vect_t dir;
        int ret;
        double in, out;
        int in_surf, out_surf;
    };
    // Distances are measured along the unit direction. In the slanted case the ray from (0, -0.5,
    // 0.25) along (0, 1, 1) meets y = 0 after 0.5 steps and z = 1 after 0.75, and each step is
    // sqrt(2) long.
    const Case cases[] = {
        {"across the apex line", {0, 2, 0.5}, {0, -1, 0}, 2, 1, 2, 1, 2},
        {"along H inside", {0.5, 0.5, -1}, {0, 0, 1}, 2, 1, 2, 3, 4},
        {"backwards along H", {0, 0.5, 3}, {0, 0, -1}, 2, 2, 3, 4, 3},
        {"through the rectangle and an end", {0, -0.5, 0.25}, {0, 1, 1}, 2, M_SQRT2 * 0.5,
         M_SQRT2 * 0.75, 2, 4},
        {"beside the solid", {3, 0.5, -1}, {0, 0, 1}, 0, 0, 0, 0, 0},
        {"beyond the apex line", {0, 1.5, -1}, {0, 0, 1}, 0, 0, 0, 0, 0},
    };
    for (int id : kTypes) {
        Prepared p(id);
        ASSERT_EQ(p.prep(), 0);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << name_of(id) << ": " << c.name);
            int ret = -1;
            std::vector<ShotSeg> segs = p.rig.shoot(p.st(), c.pt, c.dir, &ret);
            EXPECT_EQ(ret, c.ret);
            // On a miss no segment may be left over, and there is nothing further to compare.
            if (c.ret == 0) {
                EXPECT_TRUE(segs.empty());
                continue;
            }
            ASSERT_EQ(segs.size(), 1u);
            EXPECT_NEAR(segs[0].in, c.in, 1e-9);
            EXPECT_NEAR(segs[0].out, c.out, 1e-9);
            EXPECT_EQ(segs[0].in_surf, c.in_surf);
            EXPECT_EQ(segs[0].out_surf, c.out_surf);
        }
    }
}

TEST(CylShot, CurvedFaceHitsLieOnTheConicWithOutwardNormals) {
    // Along -y at x = 0.5: the parabola y = 1 - x^2 gives y = 0.75; the hyperbola
    // (2 - y)^2 - 3 x^2 = 1 gives y = 2 - sqrt(1.75).
    struct Case {
        int id;
        double y;
        vect_t normal;  // not unit
    };
    // The normals are the outward gradients at x = 0.5. For the parabola (2x, 1) gives (1, 1); for
    // the hyperbola (6x, 2(2 - y)) gives (3, 2 sqrt(1.75)).
    const Case cases[] = {{ID_RPC, 0.75, {1, 1, 0}}, {ID_RHC, 2 - sqrt(1.75), {3, 2 * sqrt(1.75), 0}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(name_of(c.id));
        Prepared p(c.id);
        ASSERT_EQ(p.prep(), 0);
        const point_t pt = {0.5, 3, 0.25};
        const vect_t dir = {0, -1, 0};
        hit in, out;
        ASSERT_EQ(p.shoot_hits(pt, dir, &in, &out), 2);
        EXPECT_EQ(in.hit_surfno, 1);
        expect_vec(in.hit_point, 0.5, c.y, 0.25, 1e-9);
        vect_t want;
        // Copied first because VUNITIZE works in place and the table is const.
        VMOVE(want, c.normal);
        VUNITIZE(want);
        expect_vec(in.hit_normal, want[X], want[Y], want[Z], 1e-9);
        EXPECT_EQ(out.hit_surfno, 2);
        expect_vec(out.hit_normal, 0, -1, 0);
    }
}

// These are the two degenerate cases of the quadratic for the curved face: two equal roots, and no
// quadratic at all because the ray runs along the ruling.
TEST(CylShot, GrazingAndParallelRays) {
    for (int id : kTypes) {
        SCOPED_TRACE(name_of(id));
        Prepared p(id);
        ASSERT_EQ(p.prep(), 0);
        // Along the apex line's tangent plane: a double root.
        const point_t graze = {-3, 1, 0.5};
        const vect_t along_x = {1, 0, 0};
        int ret = -1;
        EXPECT_TRUE(p.rig.shoot(p.st(), graze, along_x, &ret).empty());
        // With y fixed at 1 the parabola gives x^2 = 0, so the ray would enter and leave at the
        // same point. That counts as a miss, not as a segment of length zero.
        EXPECT_EQ(ret, 0);
        // Inside, parallel to H: only the two end faces.
        const point_t inside = {0.2, 0.3, -5};
        const vect_t along_h = {0, 0, 1};
        std::vector<ShotSeg> segs = p.rig.shoot(p.st(), inside, along_h, &ret);
        ASSERT_EQ(segs.size(), 1u);
        EXPECT_EQ(segs[0].in_surf, 3);
        EXPECT_EQ(segs[0].out_surf, 4);
        EXPECT_NEAR(segs[0].in, 5, 1e-12);
        EXPECT_NEAR(segs[0].out, 6, 1e-12);
    }
}

TEST(CylShot, PreparationChecksTheShape) {
    struct Case {
        const char *name;
        int id;
        double r, c, bz;
        int ret;
    };
    // B is (0, 1, skew) and H is a unit vector along z, so the cosine between them is skew /
    // sqrt(1 + skew^2). This choice of skew makes that 0.0011, and the preparation refuses it.
    const double skew = 0.0011 / sqrt(1 - 0.0011 * 0.0011);
    const Case cases[] = {
        {"default rpc", ID_RPC, 1, 0, 0, 0},
        {"rpc B skewed by cosine 0.0011", ID_RPC, 1, 0, skew, 1},
        {"rpc r zero", ID_RPC, 0, 0, 0, 1},
        {"rhc c tiny", ID_RHC, 1, 1e-9, 0, 1},
        {"rhc c negative", ID_RHC, 1, -1, 0, 0},
        {"rhc r negative", ID_RHC, -1, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Prepared p(c.id);
        Fields f = fields(p.obj.ip);
        *f.r = c.r;
        if (f.c) *f.c = c.c;
        f.B[Z] = c.bz;
        EXPECT_EQ(p.prep(), c.ret);
        if (c.ret) {
            // A refused preparation leaves no private data attached to the solid.
            EXPECT_EQ(p.st()->st_specific, nullptr);
            continue;
        }
        EXPECT_EQ(p.st()->st_id, c.id);
        EXPECT_EQ(p.st()->st_meth, &OBJ[c.id]);
    }
    // The bounds of the default solid: the box and a sphere around it.
    Prepared p(ID_RPC);
    ASSERT_EQ(p.prep(), 0);
    expect_vec(p.st()->st_min, -1, 0, 0);
    expect_vec(p.st()->st_max, 1, 1, 1);
    expect_vec(p.st()->st_center, 0, 0.5, 0.5);
    // The box is 2 by 1 by 1, so the sphere through its corners has half the diagonal as radius:
    // 0.5 * sqrt(4 + 1 + 1).
    EXPECT_DOUBLE_EQ(p.st()->st_aradius, 0.5 * sqrt(6.0));
}

TEST(CylShot, CurvatureTextureAndBadSurfaces) {
    struct Case {
        int id;
        double apex_curvature;
    };
    // At the apex line the slope is zero, so the curvature is the second derivative of the profile
    // there. For y = 1 - x^2 that is 2, and for y = 2 - sqrt(1 + 3 x^2) it is 3.
    const Case cases[] = {{ID_RPC, 2.0}, {ID_RHC, 3.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(name_of(c.id));
        // The same hit on the solid where it stands and moved away: the same curvature.
        for (double shift : {0.0, 100.0}) {
            Prepared p(c.id);
            Fields f = fields(p.obj.ip);
            VSET(f.V, shift, shift, shift);
            ASSERT_EQ(p.prep(), 0);
            // The ray moves with the solid, so the hit is the same one in the solid's own frame. A
            // curvature worked out from world coordinates instead would differ at a shift of 100.
            const point_t pt = {shift + 0.0, shift + 2.0, shift + 0.5};
            const vect_t dir = {0, -1, 0};
            hit in, out;
            ASSERT_EQ(p.shoot_hits(pt, dir, &in, &out), 2);
            curvature cv;
            OBJ[c.id].ft_curve(&cv, &in, p.st());
            EXPECT_NEAR(cv.c1, 0.0, 1e-12);
            EXPECT_NEAR(cv.c2, c.apex_curvature, 1e-9);
            // The first curvature, 0, belongs to the direction along H, in which the face is
            // straight.
            expect_vec(cv.pdir, 0, 0, 1);
            // Flat faces: no curvature, a direction in the face.
            OBJ[c.id].ft_curve(&cv, &out, p.st());
            EXPECT_EQ(cv.c1, 0.0);
            EXPECT_EQ(cv.c2, 0.0);
            EXPECT_NEAR(VDOT(cv.pdir, out.hit_normal), 0.0, 1e-12);
        }

        Prepared p(c.id);
        ASSERT_EQ(p.prep(), 0);
        const point_t pt = {0.5, 0.5, -1};
        const vect_t dir = {0, 0, 1};
        hit in, out;
        ASSERT_EQ(p.shoot_hits(pt, dir, &in, &out), 2);
        // Filled with 9 so that a field the function does not set cannot pass for a computed value
        // such as the zero expected in uv_du.
        uv_coords uv = {9, 9, 9, 9};
        OBJ[c.id].ft_uv(&p.rig.ap, p.st(), &in, &uv);
        EXPECT_NEAR(uv.uv_u, 0.25, 1e-12);
        EXPECT_NEAR(uv.uv_v, sqrt(0.5), 1e-12);
        EXPECT_EQ(uv.uv_du, 0.0);

        hit bad = in;
        // The faces are numbered 1 to 4, so 7 belongs to none. The function must report it and
        // leave the normal as it was, which the marker (1, 2, 3) makes visible.
        bad.hit_surfno = 7;
        VSET(bad.hit_normal, 1, 2, 3);
        LogCapture log;
        OBJ[c.id].ft_norm(&bad, p.st(), &p.rig.ap.a_ray);
        EXPECT_EQ(log.text(), std::string("rt_") + name_of(c.id) + "_norm: surfno=7 bad\n");
        expect_vec(bad.hit_normal, 1, 2, 3);
    }
}

// Wireframes -----------------------------------------------------------------------------------

TEST(CylPlot, FixedWireframeOutlinesAndRulings) {
    for (int id : kTypes) {
        SCOPED_TRACE(name_of(id));
        Made a(id);
        VList vl;
        const zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
        const zn_tol tol = ZN_TOL_INIT_STD;
        ASSERT_EQ(OBJ[id].ft_plot(&vl.head, &a.ip, &ttol, &tol, nullptr), 0);
        std::vector<Cmd> cmds = commands(&vl.head);
        // n points: two outlines of n + 1 commands and n rulings of two.
        ASSERT_EQ(cmds.size() % 4, 2u);
        const size_t n = (cmds.size() - 2) / 4;
        if (id == ID_RPC) {
            EXPECT_EQ(cmds.size(), 14u);
        }
        // Each outline starts with a move to the last point of the curve, at x = 1, and then draws
        // to the first, at x = -1. That first stroke is the chord, and it closes the figure.
        EXPECT_EQ(cmds[0].c, ZV_VLIST_LINE_MOVE);
        EXPECT_DOUBLE_EQ(cmds[0].x, 1.0);
        EXPECT_EQ(cmds[1].c, ZV_VLIST_LINE_DRAW);
        EXPECT_DOUBLE_EQ(cmds[1].x, -1.0);
        // The front outline lies on the end face at z = 0 and its curve on the conic.
        for (size_t i = 1; i <= n; i++) {
            EXPECT_EQ(cmds[i].z, 0.0);
            const double x = cmds[i].x, y = cmds[i].y;
            const double f = id == ID_RPC ? y - (1 - x * x) : (2 - y) * (2 - y) - 3 * x * x - 1;
            EXPECT_NEAR(f, 0.0, 1e-9) << i;
        }
        // Index 0 to n is the front outline, so n + 1 opens the second one, which lies on the far
        // end face at z = 1.
        EXPECT_EQ(cmds[n + 1].c, ZV_VLIST_LINE_MOVE);
        EXPECT_EQ(cmds[n + 1].z, 1.0);
    }
}

TEST(CylPlot, AdaptiveWireframeOfASmallSolid) {
    for (int id : kTypes) {
        SCOPED_TRACE(name_of(id));
        Made a(id);
        VList vl;
        const zn_tol tol = ZN_TOL_INIT_STD;
        // A solid about a pixel across: three points a half-curve and rails at depths 0, 1/2, 1.
        zview v = make_view(1000, 100, 100);
        ASSERT_EQ(OBJ[id].ft_adaptive_plot(&vl.head, &a.ip, &tol, &v, 1.0), 0);
        std::vector<Cmd> cmds = commands(&vl.head);
        // Four half-curves of three points give 12 commands, three depths with a rail on each side
        // at two commands a rail give another 12, and 5 remain, 29 in all.
        ASSERT_EQ(cmds.size(), 4u * 3 + 3 * 2 * 2 + 5);
        // The first half-curve starts at the apex.
        EXPECT_EQ(cmds[0].c, ZV_VLIST_LINE_MOVE);
        // Reads x, y and z as one vector, which relies on the three lying next to each other in
        // Cmd.
        expect_vec(&cmds[0].x, 0, 1, 0);
        std::set<double> depths;
        // Commands 12 to 23 are the six rails, a move and a draw each. A rail runs along H, so its
        // ends differ by 1 in z and its y is the depth. The set folds the two sides of a depth
        // into one entry.
        for (size_t i = 12; i < 24; i += 2) {
            EXPECT_EQ(cmds[i].c, ZV_VLIST_LINE_MOVE);
            EXPECT_EQ(cmds[i + 1].z - cmds[i].z, 1.0);
            depths.insert(cmds[i].y);
        }
        EXPECT_EQ(depths, (std::set<double>{0.0, 0.5, 1.0}));
        // A large solid on screen draws more of everything.
        VList big;
        zview close = make_view(2, 1000, 1000);
        ASSERT_EQ(OBJ[id].ft_adaptive_plot(&big.head, &a.ip, &tol, &close, 2.0), 0);
        EXPECT_GT(commands(&big.head).size(), cmds.size());
    }
}

// The same refusal, -2, is expected from the fixed wireframe, the adaptive one and the
// tessellation.
TEST(CylPlot, InvalidShapesDrawNothing) {
    struct Case {
        const char *name;
        double r, by;
    };
    // Lengths that are no finite numbers (or whose squares are not) would keep the rails'
    // loop from ending.
    const Case cases[] = {{"r zero", 0.0, 1.0},
                          {"r infinite", INFINITY, 1.0},
                          {"B overflowing", 1.0, 1e300},
                          {"B not a number", 1.0, NAN}};
    for (int id : kTypes) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << name_of(id) << ": " << c.name);
            Made a(id);
            *fields(a.ip).r = c.r;
            fields(a.ip).B[Y] = c.by;
            VList vl;
            const zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
            const zn_tol tol = ZN_TOL_INIT_STD;
            zview v = make_view(10, 100, 100);
            EXPECT_EQ(OBJ[id].ft_plot(&vl.head, &a.ip, &ttol, &tol, nullptr), -2);
            EXPECT_EQ(OBJ[id].ft_adaptive_plot(&vl.head, &a.ip, &tol, &v, 1.0), -2);
            // Checked after both calls, so neither of them may have added anything before it
            // refused.
            EXPECT_TRUE(ZU_LIST_IS_EMPTY(&vl.head));
            Tessellated t = tessellate_ip(&a.ip, 0.5);
            EXPECT_EQ(t.ret, -2);
        }
    }
}

// Tessellation ---------------------------------------------------------------------------------

TEST(CylTess, CoarseParabolicCylinder) {
    Made a(ID_RPC);
    Tessellated t = tessellate_ip(&a.ip, 0.5);
    ASSERT_EQ(t.ret, 0) << t.log;
    // Each end face is a triangle with its corners at x = -1, x = 1 and the apex. Two such ends
    // make 6 vertices, and three quadrilaterals, the rectangle and two curved strips, join them.
    EXPECT_EQ(t.mesh.vertices, 6u);
    EXPECT_EQ(t.mesh.face_sizes, faces({{3, 2}, {4, 3}}));
    // Only the two curved quadrilaterals carry normals.
    EXPECT_EQ(t.mesh.normals, 8);
    // The two triangles use 3 vertices each and the rectangle 4, which makes 10 without normals
    // against 2 * 4 with them.
    EXPECT_EQ(t.mesh.without_normals, 10);

    // Too coarse for the apex: end faces of two vertices have no plane.
    EXPECT_EQ(tessellate_ip(&a.ip, 1.0).ret, -1);
}

// Walks the mesh directly, from the shell to its faceuses, to the first loop of each and then
// around its edgeuses, since a count of normals would not show whether they point the right way.
TEST(CylTess, VertexNormalsFollowTheSurface) {
    for (int id : kTypes) {
        SCOPED_TRACE(name_of(id));
        Made a(id);
        zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
        ttol.abs = 0.01;
        const zn_tol tol = ZN_TOL_INIT_STD;
        model *m = nmg_mm();
        nmgregion *r = nullptr;
        ASSERT_EQ(OBJ[id].ft_tessellate(&r, m, &a.ip, &ttol, &tol), 0);
        // Every vertex normal points outwards along the analytic gradient.
        const auto *s = reinterpret_cast<const shell *>(r->s_hd.forw);
        int checked = 0;
        for (const zu_list *fp = s->fu_hd.forw; fp != &s->fu_hd; fp = fp->forw) {
            const auto *fu = reinterpret_cast<const faceuse *>(fp);
            const auto *lu = reinterpret_cast<const loopuse *>(fu->lu_hd.forw);
            for (const zu_list *ep = lu->down_hd.forw; ep != &lu->down_hd; ep = ep->forw) {
                const auto *vu = reinterpret_cast<const edgeuse *>(ep)->vu_p;
                // Vertices of the flat faces carry no normal and are skipped; the count at the end
                // makes sure that not everything was.
                if (!vu->a.magic_p) continue;
                const fastf_t *p = vu->v_p->vg_p->coord;
                const fastf_t *n = vu->a.plane_p->N;
                vect_t want;
                if (id == ID_RPC)
                    VSET(want, 2 * p[X], 1, 0);
                else
                    VSET(want, 3 * p[X], 2 - p[Y], 0);
                VUNITIZE(want);
                // A face is stored once for each of its two sides. On the opposite side the normal
                // points inwards, so the expected one is turned round as well.
                if (fu->orientation == OT_OPPOSITE) VREVERSE(want, want);
                EXPECT_NEAR(VDOT(n, want), 1.0, 1e-9);
                checked++;
            }
        }
        EXPECT_GT(checked, 16);
        nmg_km(m);
    }
}

// The last argument is the distance below which points count as the same. Raising it from 1e-5 to
// 0.05 must remove vertices, yet more than the 6 of the coarsest mesh must remain, or the curve
// would be lost.
TEST(CylTess, HyperbolicPointsCloserThanTheDistanceAreThinned) {
    Made a(ID_RHC);
    Tessellated fine = tessellate_ip(&a.ip, 0.01, 0, 0, 1e-5);
    ASSERT_EQ(fine.ret, 0);
    Tessellated thinned = tessellate_ip(&a.ip, 0.01, 0, 0, 0.05);
    ASSERT_EQ(thinned.ret, 0);
    EXPECT_LT(thinned.mesh.vertices, fine.mesh.vertices);
    EXPECT_GT(thinned.mesh.vertices, 6u);
}

// Measures, editing aids and mirroring ---------------------------------------------------------

TEST(CylMeasures, DefaultSolids) {
    struct Case {
        int id;
        double volume, area, tol;
        double cy;
    };
    // The parabolic area adds two ends of 4/3, the rectangle of 2 and the arc length sqrt(5) +
    // asinh(2) / 2 times the height 1. The hyperbolic numbers are rounded to five places, hence
    // the wider tolerance.
    const Case cases[] = {
        {ID_RPC, 4.0 / 3.0, 8.0 / 3.0 + 2 + sqrt(5.0) + asinh(2.0) / 2, 1e-12, 0.4},
        {ID_RHC, 1.23965, 7.38882, 1e-5, 0.38665},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(name_of(c.id));
        Made a(c.id);
        point_t min, max;
        EXPECT_EQ(OBJ[c.id].ft_bbox(&a.ip, &min, &max, nullptr), 0);
        expect_vec(min, -1, 0, 0);
        expect_vec(max, 1, 1, 1);
        fastf_t v = 0, s = 0;
        OBJ[c.id].ft_volume(&v, &a.ip);
        OBJ[c.id].ft_surf_area(&s, &a.ip);
        EXPECT_NEAR(v, c.volume, c.tol);
        EXPECT_NEAR(s, c.area, c.tol);
        point_t cent;
        OBJ[c.id].ft_centroid(&cent, &a.ip);
        expect_vec(cent, 0, c.cy, 0.5, c.tol);

        // Moved by t, the centroid moves by t.
        Fields f = fields(a.ip);
        VSET(f.V, 3, -4, 5);
        OBJ[c.id].ft_centroid(&cent, &a.ip);
        expect_vec(cent, 3, c.cy - 4, 5.5, c.tol);
    }
    // The hyperbolic measures ignore null arguments.
    Made h(ID_RHC);
    rt_rhc_volume(nullptr, &h.ip);
    rt_rhc_centroid(nullptr, &h.ip);
    // The marker 7 shows that a null solid leaves the result alone.
    fastf_t untouched = 7;
    rt_rhc_surf_area(&untouched, nullptr);
    EXPECT_EQ(untouched, 7);
}

TEST(CylMeasures, LabelsAndKeyPoint) {
    for (int id : kTypes) {
        SCOPED_TRACE(name_of(id));
        Made a(id);
        const int want = id == ID_RPC ? 4 : 5;
        rt_point_labels labels[5];
        // An array one entry too short yields 0 labels, not a partial set.
        EXPECT_EQ(OBJ[id].ft_labels(labels, want - 1, nullptr, &a.ip, nullptr), 0);
        mat_t m;
        MAT_IDN(m);
        MAT_DELTAS(m, 10, 0, 0);
        ASSERT_EQ(OBJ[id].ft_labels(labels, want, m, &a.ip, nullptr), want);
        const char *names[5] = {"V", "B", "H", "r", "c"};
        // All points are moved by 10 in x. The label for r sits at the end of the chord, at 10 +
        // 1, and the one for c lies c beyond the apex line along B, at y = 1 + 1 = 2, the centre
        // of the hyperbola.
        const double pts[5][3] = {{10, 0, 0}, {10, 1, 0}, {10, 0, 1}, {11, 0, 0}, {10, 2, 0}};
        for (int i = 0; i < want; i++) {
            EXPECT_STREQ(labels[i].str, names[i]);
            expect_vec(labels[i].pt, pts[i][0], pts[i][1], pts[i][2]);
        }
        point_t kp;
        // An unknown name gives null, while a null name selects the default point, V.
        EXPECT_EQ(OBJ[id].ft_keypoint(&kp, "V1", m, &a.ip, nullptr), nullptr);
        const char *key = OBJ[id].ft_keypoint(&kp, nullptr, m, &a.ip, nullptr);
        ASSERT_NE(key, nullptr);
        EXPECT_STREQ(key, "V");
        expect_vec(kp, 10, 0, 0);
    }
}

TEST(CylMeasures, PerturbGrowsTheCopy) {
    for (int id : kTypes) {
        SCOPED_TRACE(name_of(id));
        Made a(id);
        rt_db_internal *out = nullptr;
        // A change of zero succeeds without making a copy, so a caller has to be ready for a null
        // result together with return value 0.
        EXPECT_EQ(OBJ[id].ft_perturb(&out, &a.ip, 0, 0.0), 0);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(OBJ[id].ft_perturb(nullptr, &a.ip, 0, 0.1), 1);
        for (int planar = 0; planar < 2; planar++) {
            ASSERT_EQ(OBJ[id].ft_perturb(&out, &a.ip, planar, 0.1), 0);
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(out->idb_type, id);
            Fields f = fields(*out);
            // Both end faces move out by 0.1: V goes back along H by that much, and H grows by
            // twice as much, to 1.2, so that the far end moves too.
            expect_vec(f.V, 0, 0, -0.1);
            expect_vec(f.H, 0, 0, 1.2);
            // With planar set only the flat ends move and B, r and c keep their lengths.
            const double grow = planar ? 0.0 : 0.1;
            expect_vec(f.B, 0, 1 + grow, 0);
            EXPECT_DOUBLE_EQ(*f.r, 1 + grow);
            if (f.c) {
                EXPECT_DOUBLE_EQ(*f.c, 1 + grow);
            }
            // The caller owns the copy and releases it in two steps, first the record inside, then
            // the structure that holds it. Resetting the pointer keeps the next round from passing
            // on a stale value.
            rt_db_free_internal(out);
            zu_free(out, "rt_db_internal");
            out = nullptr;
        }
    }
}

// Opens a fresh database in memory for each test and closes it afterwards, because the mirror call
// takes one as its first argument.
class CylMirror : public testing::Test {
  protected:
    void SetUp() override { dbip_ = db_open_inmem(); }
    void TearDown() override { db_close(dbip_); }
    db_i *dbip_ = nullptr;
};

TEST_F(CylMirror, ReflectsVertexAndVectors) {
    struct Case {
        const char *name;
        point_t at;
        vect_t normal;
        point_t V;
    };
    // The image of V (1, 2, 3): across x = 0, and across the plane through (5, 0, 0) (which
    // moves it by 2 d N).
    const Case cases[] = {
        {"x = 0", {0, 0, 0}, {1, 0, 0}, {-1, 2, 3}},
        {"x = 5", {5, 0, 0}, {1, 0, 0}, {9, 2, 3}},
    };
    for (int id : kTypes) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << name_of(id) << ": " << c.name);
            Made a(id);
            Fields f = fields(a.ip);
            VSET(f.V, 1, 2, 3);
            // Tilted in x so that the reflection changes it, and still a unit vector perpendicular
            // to B. With the default H along z nothing would show whether H is reflected.
            VSET(f.H, M_SQRT1_2, 0, M_SQRT1_2);
            // Different from the default of 1, so a mirror that rebuilt the solid and forgot c
            // would be noticed.
            if (f.c) *f.c = 2.5;
            vect_t n;
            VMOVE(n, c.normal);
            // The result is the same internal that went in: the solid is mirrored in place, and f
            // therefore shows the new values.
            ASSERT_EQ(rt_mirror(dbip_, &a.ip, c.at, n), &a.ip);
            expect_vec(f.V, c.V[X], c.V[Y], c.V[Z]);
            expect_vec(f.H, -M_SQRT1_2, 0, M_SQRT1_2);
            expect_vec(f.B, 0, 1, 0);
            EXPECT_EQ(*f.r, 1.0);
            if (f.c) {
                EXPECT_EQ(*f.c, 2.5);
            }
        }
    }
}
