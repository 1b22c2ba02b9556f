// ARS: v4 and v5 storage, the matrix slot, description, get/adjust, plot, box and label.

#include <gtest/gtest.h>
#include <string.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/ars.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/vlist.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "../db/v4_fixture.h"

namespace {

using Pt = std::vector<double>;

// An object record holding an ARS of `nc` curves of `ppc` points: point j of curve i is
// (j + 1, 10 i + 1, i + 0.5 j) + base; closing points set.
class Ars {
  public:
    Ars(size_t nc, size_t ppc, Pt base = {0, 0, 0}) {
        RT_DB_INTERNAL_INIT(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = ID_ARS;
        ip.idb_functab = &OBJ[ID_ARS];
        auto *a = (rt_ars_internal *)zu_calloc(1, sizeof(rt_ars_internal), "test ars");
        a->magic = RT_ARS_INTERNAL_MAGIC;
        a->ncurves = nc;
        a->pts_per_curve = ppc;
        a->curves = (fastf_t **)zu_calloc(nc + 1, sizeof(fastf_t *), "test curves");
        for (size_t i = 0; i < nc; i++) {
            a->curves[i] = (fastf_t *)zu_calloc((ppc + 1) * 3, sizeof(fastf_t), "test curve");
            for (size_t j = 0; j <= ppc; j++) {
                size_t k = j == ppc ? 0 : j;
                a->curves[i][j * 3 + 0] = k + 1 + base[0];
                a->curves[i][j * 3 + 1] = 10.0 * i + 1 + base[1];
                a->curves[i][j * 3 + 2] = i + 0.5 * k + base[2];
            }
        }
        ip.idb_ptr = a;
    }
    Ars() { RT_DB_INTERNAL_INIT(&ip); }
    ~Ars() { rt_db_free_internal(&ip); }
    rt_ars_internal *rec() const { return static_cast<rt_ars_internal *>(ip.idb_ptr); }
    const fastf_t *pt(size_t i, size_t j) const { return &rec()->curves[i][j * 3]; }

    rt_db_internal ip;
};

struct Ext {
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    std::vector<uint8_t> bytes;
    explicit Ext(std::vector<uint8_t> b) : bytes(std::move(b)) {
        ext.ext_nbytes = bytes.size();
        ext.ext_buf = bytes.empty() ? nullptr : bytes.data();
    }
};

uint16_t host16(const uint8_t *p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}

void expect_point(const fastf_t *got, const Pt &want, double tol = 1e-12) {
    for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], want[k], tol) << "coordinate " << k;
}

// Every stored point and closing point of two records agree within tol.
void expect_same_points(const Ars &a, const Ars &b, double tol) {
    ASSERT_EQ(a.rec()->ncurves, b.rec()->ncurves);
    ASSERT_EQ(a.rec()->pts_per_curve, b.rec()->pts_per_curve);
    for (size_t i = 0; i < a.rec()->ncurves; i++)
        for (size_t j = 0; j <= a.rec()->pts_per_curve; j++) {
            SCOPED_TRACE(testing::Message() << "curve " << i << " point " << j);
            const fastf_t *p = a.pt(i, j);
            expect_point(b.pt(i, j), {p[0], p[1], p[2]}, tol);
        }
}

std::string text(const zu_vls *v) {
    return zu_vls_cstr(v);
}

}  // namespace

TEST(ArsStorage, Export4Records) {
    Ars a(3, 10);
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    ASSERT_EQ(rt_ars_export4(&ext, &a.ip, 1.0, nullptr), 0);
    ASSERT_EQ(ext.ext_nbytes, 896u);
    const uint8_t *rp = ext.ext_buf;
    EXPECT_EQ(rp[0], 'A');
    EXPECT_EQ(rp[1], 21);
    EXPECT_EQ(host16(rp + 18), 3);
    EXPECT_EQ(host16(rp + 20), 10);
    EXPECT_EQ(host16(rp + 22), 2);
    EXPECT_EQ(host16(rp + 24), 6);
    const int curve[] = {1, 1, 2, 2, 3, 3};
    const int granule[] = {1, 2, 1, 2, 1, 2};
    for (int r = 0; r < 6; r++) {
        SCOPED_TRACE(r);
        const uint8_t *b = rp + 128 * (r + 1);
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 22);
        EXPECT_EQ(host16(b + 2), curve[r]);
        EXPECT_EQ(host16(b + 4), granule[r]);
    }
    // The second granule holds points 8 and 9 only: the third point slot stays zero
    const uint8_t *second = rp + 128 * 2;
    float tail[3];
    memcpy(tail, second + 8 + 2 * 12, sizeof(tail));
    EXPECT_EQ(tail[0], 0.0f);
    EXPECT_EQ(tail[2], 0.0f);
    zu_free_external(&ext);
}

TEST(ArsStorage, V4StoresOffsetsFromTheFirstPoint) {
    Ars a(2, 3), moved(2, 3, {10, 0, 0});
    zu_external ea = {ZU_EXTERNAL_MAGIC, 0, nullptr}, em = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    ASSERT_EQ(rt_ars_export4(&ea, &a.ip, 1.0, nullptr), 0);
    ASSERT_EQ(rt_ars_export4(&em, &moved.ip, 1.0, nullptr), 0);
    ASSERT_EQ(ea.ext_nbytes, em.ext_nbytes);
    // Only the first point (bytes 8-19 of the first 'B' record) differs
    for (size_t k = 0; k < ea.ext_nbytes; k++) {
        bool first_point = k >= 128 + 8 && k < 128 + 20;
        if (!first_point) {
            EXPECT_EQ(ea.ext_buf[k], em.ext_buf[k]) << "byte " << k;
        }
    }
    float x;
    memcpy(&x, em.ext_buf + 128 + 8, 4);
    EXPECT_EQ(x, 11.0f);

    // Reading back restores the absolute points, scaled and moved by the matrix
    mat_t m;
    MAT_IDN(m);
    MAT_DELTAS(m, 0, 0, 5);
    Ars back;
    ASSERT_EQ(rt_ars_import4(&back.ip, &em, m, nullptr), 0);
    EXPECT_EQ(back.ip.idb_type, ID_ARS);
    for (size_t i = 0; i < 2; i++)
        for (size_t j = 0; j <= 3; j++) {
            SCOPED_TRACE(testing::Message() << i << "," << j);
            const fastf_t *p = moved.pt(i, j);
            expect_point(back.pt(i, j), {p[0], p[1], p[2] + 5}, 1e-5);
        }
    zu_free_external(&ea);
    zu_free_external(&em);
}

TEST(ArsStorage, Import4RefusesBadRecords) {
    Ars a(2, 9);
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    ASSERT_EQ(rt_ars_export4(&ext, &a.ip, 1.0, nullptr), 0);
    std::vector<uint8_t> good(ext.ext_buf, ext.ext_buf + ext.ext_nbytes);
    zu_free_external(&ext);

    std::vector<uint8_t> wrong_id = good, truncated = good, inflated = good, no_points = good;
    wrong_id[0] = 'B';
    memset(no_points.data() + 20, 0, 2);
    truncated.resize(good.size() - 128);
    uint16_t many = 60000;
    memcpy(inflated.data() + 18, &many, 2);
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *log;
    } cases[] = {
        {"not an ARS header", wrong_id, "rt_ars_import4: defective record\n"},
        {"last record missing", truncated, "rt_ars_import4"},
        {"curve count inflated", inflated, "rt_ars_import4"},
        {"curves without points", no_points, "rt_ars_import4: 2 curves without points\n"},
        {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 20),
         "rt_ars_import4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ext in(c.bytes);
        Ars b;
        LogCapture log;
        EXPECT_EQ(rt_ars_import4(&b.ip, &in.ext, nullptr, nullptr), -1);
        EXPECT_NE(log.text().find(c.log), std::string::npos) << log.text();
    }
}

// A v4 file of 1920 bytes whose ARS header claims 65535 curves of no points: it has no granule
// records to check the count against, and taken on trust it made a text of some 650 KB that
// grows 128 bytes at a time. The ARS beside it still reads.
TEST(ArsStorage, V4FileWithCurvesOfNoPointsIsRefused) {
    Bytes file = v4_ident(1, "ars");
    Bytes head = v4_rec('A', "waterline");
    head[1] = 21;
    put_i16(head, 18, -1);  // 65535 curves
    file.insert(file.end(), head.begin(), head.end());
    for (int16_t g = 1; g <= 13; g++) {
        Bytes gran = v4_rec('B');
        gran[1] = 22;
        put_i16(gran, 2, 1);
        put_i16(gran, 4, g);
        file.insert(file.end(), gran.begin(), gran.end());
    }
    ASSERT_EQ(file.size(), 1920u);
    Ars good(2, 9);
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    ASSERT_EQ(rt_ars_export4(&ext, &good.ip, 1.0, nullptr), 0);
    memcpy(ext.ext_buf + 2, "good", 4);
    file.insert(file.end(), ext.ext_buf, ext.ext_buf + ext.ext_nbytes);
    zu_free_external(&ext);

    ScratchDir dir;
    write_file(dir.path("ars.g"), file);
    struct db_i *dbip = db_open(dir.path("ars.g").c_str(), "r");
    ASSERT_NE(dbip, nullptr);
    ASSERT_EQ(db_dirbuild(dbip), 0);
    struct directory *bad = db_lookup(dbip, "waterline", 0);
    struct directory *ok = db_lookup(dbip, "good", 0);
    ASSERT_NE(bad, nullptr);
    ASSERT_NE(ok, nullptr);

    rt_db_internal in;
    {
        DbLogCapture log;
        EXPECT_LT(rt_db_get_internal(&in, bad, dbip, nullptr), 0);
        EXPECT_TRUE(log.has("rt_ars_import4: 65535 curves without points\n")) << log.text();
    }
    ASSERT_GE(rt_db_get_internal(&in, ok, dbip, nullptr), 0);
    zu_vls text = ZU_VLS_EMPTY;
    EXPECT_EQ(rt_ars_get(&text, &in, "NC"), 0);
    EXPECT_STREQ(zu_vls_cstr(&text), "2");
    zu_vls_free(&text);
    rt_db_free_internal(&in);
    db_close(dbip);
}

TEST(ArsStorage, Import4StopsACurveAtAForeignRecord) {
    Ars a(2, 9);
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    ASSERT_EQ(rt_ars_export4(&ext, &a.ip, 1.0, nullptr), 0);
    ext.ext_buf[128 * 2] = 'X';  // second granule of the first curve
    Ars b;
    LogCapture log;
    ASSERT_EQ(rt_ars_import4(&b.ip, &ext, nullptr, nullptr), 0);
    EXPECT_EQ(log.text(), "ars_rd_curve(npts=1):  non-ARS_B record [88]!\n");
    // The first curve keeps its first granule, the second curve is read in full
    expect_point(b.pt(0, 7), {8, 1, 3.5}, 1e-6);
    expect_point(b.pt(1, 8), {9, 11, 5}, 1e-6);
    zu_free_external(&ext);
}

TEST(ArsStorage, V5RoundTrip) {
    Ars a(3, 4);
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    ASSERT_EQ(rt_ars_export5(&ext, &a.ip, 1.0, nullptr), 0);
    ASSERT_EQ(ext.ext_nbytes, 8u + 24 * 12);
    EXPECT_EQ(zu_glong(ext.ext_buf), 3u);
    EXPECT_EQ(zu_glong(ext.ext_buf + 4), 4u);
    Ars b;
    ASSERT_EQ(rt_ars_import5(&b.ip, &ext, nullptr, nullptr), 0);
    expect_same_points(a, b, 0);
    EXPECT_EQ(b.rec()->curves[3], nullptr);
    zu_free_external(&ext);

    ASSERT_EQ(rt_ars_export5(&ext, &a.ip, 2.0, nullptr), 0);
    double first[3];
    zu_cv_ntohd(first, ext.ext_buf + 8, 3);
    EXPECT_EQ(first[0], 2.0);
    EXPECT_EQ(first[1], 2.0);
    zu_free_external(&ext);
}

TEST(ArsStorage, Import5RefusesShortBodies) {
    auto body = [](uint32_t nc, uint32_t ppc, size_t points) {
        std::vector<uint8_t> b(8 + 24 * points, 0);
        zu_plong(b.data(), nc);
        zu_plong(b.data() + 4, ppc);
        return b;
    };
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"one point missing", body(2, 3, 5)},
        {"counts whose product overflows", body(0x80000000u, 0x80000000u, 1)},
        {"curves without points", body(0xffffffffu, 0, 0)},
        {"no counts", std::vector<uint8_t>(7, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ext in(c.bytes);
        Ars b;
        LogCapture log;
        EXPECT_EQ(rt_ars_import5(&b.ip, &in.ext, nullptr, nullptr), -1);
        EXPECT_NE(log.text().find("rt_ars_import5"), std::string::npos);
    }
}

TEST(ArsStorage, ExportRefusesForeignRecords) {
    Ars a(1, 3);
    a.ip.idb_type = ID_ARBN;
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    EXPECT_EQ(rt_ars_export4(&ext, &a.ip, 1.0, nullptr), -1);
    EXPECT_EQ(rt_ars_export5(&ext, &a.ip, 1.0, nullptr), -1);
    a.ip.idb_type = ID_ARS;
}

TEST(ArsMat, TransformsAndCloses) {
    Ars a(2, 3);
    mat_t m;
    MAT_IDN(m);
    MAT_DELTAS(m, 1, 2, 3);
    ASSERT_EQ(rt_ars_mat(&a.ip, m, &a.ip), 0);
    expect_point(a.pt(1, 2), {4, 13, 5});
    expect_point(a.pt(1, 3), {2, 13, 4});  // closing point = first point
    Ars other(2, 4);
    EXPECT_EQ(rt_ars_mat(&other.ip, m, &a.ip), 1);
    EXPECT_EQ(rt_ars_mat(&a.ip, nullptr, &a.ip), 0);
}

TEST(ArsText, Describe) {
    Ars a(2, 2);
    a.rec()->curves[0][0] = 0.99999999;
    zu_vls s;
    zu_vls_init(&s);
    rt_ars_describe(&s, &a.ip, 0, 1.0);
    EXPECT_EQ(text(&s),
              "arbitrary rectangular solid (ARS)\n\t2 curves, 2 points per curve\n\tV (1, 1, 0)\n");
    zu_vls_trunc(&s, 0);
    rt_ars_describe(&s, &a.ip, 1, 2.0);
    EXPECT_EQ(text(&s),
              "arbitrary rectangular solid (ARS)\n\t2 curves, 2 points per curve\n"
              "\tV (2, 2, 0)\n"
              "\tCurve 0:\n\t\t(2, 2, 0)\n\t\t(4, 2, 1)\n"
              "\tCurve 1:\n\t\t(2, 22, 2)\n\t\t(4, 22, 3)\n");
    zu_vls_free(&s);
}

TEST(ArsText, Get) {
    Ars a(2, 2);
    const char *curves = " C0 { { 1 1 0 } { 2 1 0.5 } } C1 { { 1 11 1 } { 2 11 1.5 } }";
    struct Case {
        const char *attr;
        int result;
        std::string text;
    } cases[] = {
        {nullptr, 0, std::string("ars NC 2 PPC 2") + curves},
        {"NC", 0, "2"},
        {"PPC", 0, "2"},
        {"C", 0, curves},
        {"C1", 0, " { 1 11 1 } { 2 11 1.5 }"},
        {"C1P1", 0, "2 11 1.5"},
        {"Cx", 1, "ERROR: illegal argument, must be NC, PPC, C, C#, or C#P#\n"},
        {"C1Px", 1, "ERROR: illegal argument, must be NC, PPC, C, C#, or C#P#\n"},
        {"C2", 1, "ERROR: illegal argument, must be NC, PPC, C, C#, or C#P#\n"},
        {"C0P2", 1, "ERROR: illegal argument, must be NC, PPC, C, C#, or C#P#\n"},
        {"C-1", 1, "ERROR: illegal argument, must be NC, PPC, C, C#, or C#P#\n"},
        {"C99999999999999999999999", 1,
         "ERROR: illegal argument, must be NC, PPC, C, C#, or C#P#\n"},
        {"Z", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attr ? c.attr : "(none)");
        zu_vls s;
        zu_vls_init(&s);
        EXPECT_EQ(rt_ars_get(&s, &a.ip, c.attr), c.result);
        EXPECT_EQ(text(&s), c.text);
        zu_vls_free(&s);
    }
}

TEST(ArsText, Adjust) {
    const char *usage = "ERROR: Illegal argument, must be NC, PPC, C#, or C#P#\n";
    struct Case {
        const char *name;
        std::vector<const char *> args;
        int result;
        std::string message;
        std::string after;  // get text afterwards
    } cases[] = {
        {"PPC below 3 changes nothing",
         {"PPC", "2"},
         1,
         "ERROR: must have at least 3 points per curve\n",
         "ars NC 2 PPC 3 C0 { { 1 1 0 } { 2 1 0.5 } { 3 1 1 } }"
         " C1 { { 1 11 1 } { 2 11 1.5 } { 3 11 2 } }"},
        {"PPC beyond 32 bits",
         {"PPC", "5000000000"},
         1,
         usage,
         "ars NC 2 PPC 3 C0 { { 1 1 0 } { 2 1 0.5 } { 3 1 1 } }"
         " C1 { { 1 11 1 } { 2 11 1.5 } { 3 11 2 } }"},
        {"PPC grows by repeating the last point",
         {"PPC", "4"},
         0,
         "",
         "ars NC 2 PPC 4 C0 { { 1 1 0 } { 2 1 0.5 } { 3 1 1 } { 3 1 1 } }"
         " C1 { { 1 11 1 } { 2 11 1.5 } { 3 11 2 } { 3 11 2 } }"},
        {"NC grows by copying the last curve",
         {"NC", "3"},
         0,
         "",
         "ars NC 3 PPC 3 C0 { { 1 1 0 } { 2 1 0.5 } { 3 1 1 } }"
         " C1 { { 1 11 1 } { 2 11 1.5 } { 3 11 2 } }"
         " C2 { { 1 11 1 } { 2 11 1.5 } { 3 11 2 } }"},
        {"NC shrinks", {"NC", "1"}, 0, "", "ars NC 1 PPC 3 C0 { { 1 1 0 } { 2 1 0.5 } { 3 1 1 } }"},
        {"negative NC",
         {"NC", "-1"},
         1,
         usage,
         "ars NC 2 PPC 3 C0 { { 1 1 0 } { 2 1 0.5 } { 3 1 1 } }"
         " C1 { { 1 11 1 } { 2 11 1.5 } { 3 11 2 } }"},
        {"NC beyond 32 bits",
         {"NC", "5000000000"},
         1,
         usage,
         "ars NC 2 PPC 3 C0 { { 1 1 0 } { 2 1 0.5 } { 3 1 1 } }"
         " C1 { { 1 11 1 } { 2 11 1.5 } { 3 11 2 } }"},
        {"C#P# sets one point",
         {"C1P2", "7 8 9"},
         0,
         "",
         "ars NC 2 PPC 3 C0 { { 1 1 0 } { 2 1 0.5 } { 3 1 1 } }"
         " C1 { { 1 11 1 } { 2 11 1.5 } { 7 8 9 } }"},
        {"C#P# with two numbers warns",
         {"C0P1", "7 8"},
         0,
         "WARNING: incorrect number of parameters provided for a point\n",
         "ars NC 2 PPC 3 C0 { { 1 1 0 } { 7 8 0.5 } { 3 1 1 } }"
         " C1 { { 1 11 1 } { 2 11 1.5 } { 3 11 2 } }"},
        {"C# sets a curve",
         {"C0", "{0 0 0} {1 0 0} {1 1 0}"},
         0,
         "",
         "ars NC 2 PPC 3 C0 { { 0 0 0 } { 1 0 0 } { 1 1 0 } }"
         " C1 { { 1 11 1 } { 2 11 1.5 } { 3 11 2 } }"},
        {"C# with too few numbers warns",
         {"C1", "{5 5 5}"},
         0,
         "WARNING: incorrect number of parameters provided for a curve\n",
         "ars NC 2 PPC 3 C0 { { 1 1 0 } { 2 1 0.5 } { 3 1 1 } }"
         " C1 { { 5 5 5 } { 2 11 1.5 } { 3 11 2 } }"},
        {"curve number past the last curve",
         {"C2", "1 2 3"},
         1,
         usage,
         "ars NC 2 PPC 3 C0 { { 1 1 0 } { 2 1 0.5 } { 3 1 1 } }"
         " C1 { { 1 11 1 } { 2 11 1.5 } { 3 11 2 } }"},
        {"point number past the last point",
         {"C0P3", "1 2 3"},
         1,
         usage,
         "ars NC 2 PPC 3 C0 { { 1 1 0 } { 2 1 0.5 } { 3 1 1 } }"
         " C1 { { 1 11 1 } { 2 11 1.5 } { 3 11 2 } }"},
        {"pairs before a bad one stay applied",
         {"NC", "1", "X", "1"},
         1,
         usage,
         "ars NC 1 PPC 3 C0 { { 1 1 0 } { 2 1 0.5 } { 3 1 1 } }"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ars a(2, 3);
        zu_vls msg, got;
        zu_vls_init(&msg);
        zu_vls_init(&got);
        std::vector<const char *> args = c.args;
        EXPECT_EQ(rt_ars_adjust(&msg, &a.ip, (int)args.size(), args.data()), c.result);
        EXPECT_EQ(text(&msg), c.message);
        rt_ars_get(&got, &a.ip, nullptr);
        EXPECT_EQ(text(&got), c.after);
        // Every curve still closes on its first point
        for (size_t i = 0; i < a.rec()->ncurves; i++) {
            const fastf_t *p = a.pt(i, 0);
            expect_point(a.pt(i, a.rec()->pts_per_curve), {p[0], p[1], p[2]}, 0);
        }
        zu_vls_free(&msg);
        zu_vls_free(&got);
    }
}

TEST(ArsText, AdjustGrowsAnEmptyRecord) {
    Ars a(0, 0);
    zu_vls msg;
    zu_vls_init(&msg);
    const char *args[] = {"PPC", "3", "NC", "2", "C1P1", "4 5 6"};
    EXPECT_EQ(rt_ars_adjust(&msg, &a.ip, 6, args), 0);
    ASSERT_EQ(a.rec()->ncurves, 2u);
    expect_point(a.pt(0, 2), {0, 0, 0}, 0);
    expect_point(a.pt(1, 1), {4, 5, 6}, 0);
    zu_vls_free(&msg);
}

TEST(ArsDrawing, PlotBoxAndLabel) {
    Ars a(2, 3);
    zu_list head;
    ZU_LIST_INIT(&head);
    ASSERT_EQ(rt_ars_plot(&head, &a.ip, nullptr, nullptr, nullptr), 0);
    struct Cmd {
        int cmd;
        Pt p;
    };
    std::vector<Cmd> got;
    zv_vlist *vp;
    ZU_LIST_FOR(vp, zv_vlist, &head) {
        for (size_t i = 0; i < vp->nused; i++)
            got.push_back({vp->cmd[i], {vp->pt[i][0], vp->pt[i][1], vp->pt[i][2]}});
    }
    const int M = ZV_VLIST_LINE_MOVE, D = ZV_VLIST_LINE_DRAW;
    const Cmd want[] = {
        // curves, each closed
        {M, {1, 1, 0}},
        {D, {2, 1, 0.5}},
        {D, {3, 1, 1}},
        {D, {1, 1, 0}},
        {M, {1, 11, 1}},
        {D, {2, 11, 1.5}},
        {D, {3, 11, 2}},
        {D, {1, 11, 1}},
        // lines across the curves
        {M, {1, 1, 0}},
        {D, {1, 11, 1}},
        {M, {2, 1, 0.5}},
        {D, {2, 11, 1.5}},
        {M, {3, 1, 1}},
        {D, {3, 11, 2}},
    };
    ASSERT_EQ(got.size(), sizeof(want) / sizeof(want[0]));
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].cmd, want[i].cmd);
        expect_point(got[i].p.data(), want[i].p, 0);
    }
    zv_vlist_cleanup(&head);

    point_t lo, hi;
    ASSERT_EQ(rt_ars_bbox(&a.ip, &lo, &hi, nullptr), 0);
    expect_point(lo, {1, 1, 0}, 0);
    expect_point(hi, {3, 11, 2}, 0);

    rt_point_labels pl[2];
    mat_t m;
    MAT_IDN(m);
    MAT_DELTAS(m, 1, 0, 0);
    ASSERT_EQ(rt_ars_labels(pl, 2, m, &a.ip, nullptr), 1);
    EXPECT_STREQ(pl[0].str, "V");
    expect_point(pl[0].pt, {2, 1, 0}, 0);
    EXPECT_EQ(rt_ars_labels(pl, 0, m, &a.ip, nullptr), 0);
    EXPECT_EQ(rt_ars_labels(nullptr, 2, m, &a.ip, nullptr), 0);
}
