// ARBN: v4 and v5 storage, the matrix slot, description, get/adjust, default record,
// perturbation and centroid.

#include <gtest/gtest.h>
#include <string.h>
#include <tracer/internal.h>
#include <tracer/prim/arbn.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"

namespace {

using Plane = std::vector<double>;

// An object record holding an ARBN of the given planes, released with the record.
class Arbn {
  public:
    // Builds a filled record for the tests that export, edit or measure one. An empty list gives
    // neqn 0 and a null eqn, the state that the export and centroid tests need.
    explicit Arbn(const std::vector<Plane> &planes) {
        RT_DB_INTERNAL_INIT(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = ID_ARBN;
        ip.idb_functab = &OBJ[ID_ARBN];
        auto *aip = (rt_arbn_internal *)zu_calloc(1, sizeof(rt_arbn_internal), "test arbn");
        aip->magic = RT_ARBN_INTERNAL_MAGIC;
        aip->neqn = planes.size();
        if (!planes.empty()) {
            aip->eqn = (plane_t *)zu_calloc(planes.size(), sizeof(plane_t), "test eqn");
            for (size_t i = 0; i < planes.size(); i++)
                for (int k = 0; k < 4; k++) aip->eqn[i][k] = planes[i][k];
        }
        ip.idb_ptr = aip;
    }
    // Leaves the record empty for an import to fill. Until an import has succeeded rec() is null
    // and must not be followed.
    Arbn() { RT_DB_INTERNAL_INIT(&ip); }
    ~Arbn() { rt_db_free_internal(&ip); }
    rt_arbn_internal *rec() const { return static_cast<rt_arbn_internal *>(ip.idb_ptr); }

    rt_db_internal ip;
};

// The unit cube [0,1]^3 moved by (x, y, z), as six outward planes.
std::vector<Plane> cube(double x = 0, double y = 0, double z = 0) {
    // A point p is inside a plane when its normal times p is at most d, so the faces looking down
    // an axis carry the negated offset. cube(10) spans x from 10 to 11 and holds (1, 0, 0, 11) and
    // (-1, 0, 0, -10).
    return {{1, 0, 0, 1 + x}, {-1, 0, 0, -x},   {0, 1, 0, 1 + y},
            {0, -1, 0, -y},   {0, 0, 1, 1 + z}, {0, 0, -1, -z}};
}

// An external buffer owned by the test.
struct Ext {
    // ext_buf points into bytes, so the vector must not be resized after construction and the
    // buffer must not go to zu_free_external. Buffers filled by an export are a plain zu_external
    // instead, and those are freed.
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    std::vector<uint8_t> bytes;
    Ext() = default;
    explicit Ext(std::vector<uint8_t> b) : bytes(std::move(b)) {
        ext.ext_nbytes = bytes.size();
        // An empty vector is passed as a null buffer of length 0.
        ext.ext_buf = bytes.empty() ? nullptr : bytes.data();
    }
};

// Writes the highest byte first, as zu_glong reads it back: 5 becomes 0, 0, 0, 5. The vector must
// already reach four bytes past `at`.
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    b[at] = v >> 24;
    b[at + 1] = v >> 16;
    b[at + 2] = v >> 8;
    b[at + 3] = v;
}

// Stores the values in network byte order, eight bytes each, so the vector must have room for 8 *
// v.size() bytes from `at`.
void put_doubles(std::vector<uint8_t> &b, size_t at, const std::vector<double> &v) {
    zu_cv_htond(b.data() + at, v.data(), v.size());
}

// A v4 record of `declared` planes holding `planes` (4 doubles each) from byte 128.
std::vector<uint8_t> v4_body(uint32_t declared, const std::vector<double> &planes, size_t records) {
    // The first 128 bytes are the header and the rest hold planes, four to a record at 32 bytes
    // each. `declared` is written as given and need not agree with `planes` or `records`, which is
    // how the refusal tests make a false count.
    std::vector<uint8_t> b(128 * records, 0);
    b[0] = 'n';
    put32(b, 18, declared);
    // The header counts only the records that follow it, hence one less than the total.
    put32(b, 22, (uint32_t)(records - 1));
    put_doubles(b, 128, planes);
    return b;
}

// The default tolerance allows for rounding in normalising and transforming; passing 0 demands the
// exact value.
void expect_plane(const fastf_t *got, const Plane &want, double tol = 1e-12) {
    for (int k = 0; k < 4; k++) EXPECT_NEAR(got[k], want[k], tol) << "coefficient " << k;
}

std::string vls_text(zu_vls *v) {
    return zu_vls_cstr(v);
}

}  // namespace

// Planes are padded to whole 128-byte records after the header. Five planes take 160 bytes, so two
// data records and 128 + 256 = 384 bytes in all.
TEST(ArbnStorage, Export4LengthAndHeader) {
    struct Case {
        const char *name;
        size_t planes;
        size_t bytes;
    } cases[] = {
        {"one plane fills one record", 1, 256},
        {"four planes fill exactly one record", 4, 256},
        {"five planes spill into a second record", 5, 384},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Plane> planes;
        // Plane i gets d = i, so the last plane read back also shows that the order was kept.
        for (size_t i = 0; i < c.planes; i++) planes.push_back({0, 0, 1, (double)i});
        Arbn a(planes);
        zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        ASSERT_EQ(rt_arbn_export4(&ext, &a.ip, 2.0, nullptr), 0);
        ASSERT_EQ(ext.ext_nbytes, c.bytes);
        EXPECT_EQ(ext.ext_buf[0], 'n');
        EXPECT_EQ(zu_glong(ext.ext_buf + 18), c.planes);
        EXPECT_EQ(zu_glong(ext.ext_buf + 22), c.bytes / 128 - 1);
        // d is scaled, the normal is not
        double last[4];
        // Reads the last plane at its own offset: for five planes that is 128 + 32 * 4 = 256, the
        // start of the second data record. Its d is 4, which the factor 2.0 turns into 8.
        zu_cv_ntohd(last, ext.ext_buf + 128 + 32 * (c.planes - 1), 4);
        EXPECT_EQ(last[2], 1.0);
        EXPECT_EQ(last[3], 2.0 * (c.planes - 1));
        zu_free_external(&ext);
    }
}

// Import from v4 brings planes to unit length by dividing all four numbers, so (0, 0, 2, 4)
// becomes (0, 0, 1, 2) and is still the plane z = 2. A null matrix means no transform.
TEST(ArbnStorage, Import4NormalisesAndTransforms) {
    Ext in(v4_body(1, {0, 0, 2, 4}, 2));
    {
        Arbn a;
        ASSERT_EQ(rt_arbn_import4(&a.ip, &in.ext, nullptr, nullptr), 0);
        EXPECT_EQ(a.ip.idb_type, ID_ARBN);
        EXPECT_EQ(a.ip.idb_functab, &OBJ[ID_ARBN]);
        ASSERT_EQ(a.rec()->neqn, 1u);
        expect_plane(a.rec()->eqn[0], {0, 0, 1, 2});
    }
    {
        // Moving the plane z = 2 up by 3 gives z = 5
        mat_t m;
        MAT_IDN(m);
        // The shifts of 7 and 8 run within the plane and must not show. Only the part along the
        // normal counts: d = 2 + 3 = 5.
        MAT_DELTAS(m, 7, 8, 3);
        Arbn a;
        ASSERT_EQ(rt_arbn_import4(&a.ip, &in.ext, m, nullptr), 0);
        expect_plane(a.rec()->eqn[0], {0, 0, 1, 5});
    }
}

// The declared count must be checked against the buffer before planes are read. Five planes need
// 160 bytes where one data record has 128, and for 2^32 - 1 planes the byte count no longer fits
// in 32 bits. The three-byte buffer has the right first byte but ends before the count at byte 18.
TEST(ArbnStorage, Import4RefusesBadRecords) {
    std::vector<uint8_t> wrong_id = v4_body(1, {0, 0, 1, 1}, 2);
    // 'A' is 0x41, the value the message prints as id=x41.
    wrong_id[0] = 'A';
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *log;
    } cases[] = {
        {"not an ARBN record", wrong_id, "rt_arbn_import4: defective record, id=x41\n"},
        {"no planes", v4_body(0, {}, 1), ""},
        {"count beyond the records", v4_body(5, {0, 0, 1, 1}, 2), "rt_arbn_import4"},
        {"count of 2^32 - 1", v4_body(0xffffffffu, {0, 0, 1, 1}, 2), "rt_arbn_import4"},
        {"header cut short", std::vector<uint8_t>{'n', 0, 0}, "rt_arbn_import4"},
        {"empty buffer", std::vector<uint8_t>{}, "rt_arbn_import4: defective record"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ext in(c.bytes);
        Arbn a;
        LogCapture log;
        EXPECT_EQ(rt_arbn_import4(&a.ip, &in.ext, nullptr, nullptr), -1);
        // The expected text is searched for within the log, so a case may give just the start of a
        // message.
        EXPECT_NE(log.text().find(c.log), std::string::npos) << log.text();
    }
}

// The v5 body is a four-byte count followed by 32 bytes per plane, here 4 + 128 = 132, with no
// padding.
TEST(ArbnStorage, Export5Import5RoundTrip) {
    // Stored planes need not be unit length: import5 keeps them as written
    Arbn a({{0, 0, 2, 4}, {1, 0, 0, 1.5}, {0, -3, 0, 0.25}, {1, 1, 1, -7}});
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    ASSERT_EQ(rt_arbn_export5(&ext, &a.ip, 10.0, nullptr), 0);
    ASSERT_EQ(ext.ext_nbytes, 4u + 4 * 32);
    EXPECT_EQ(zu_glong(ext.ext_buf), 4u);

    Arbn b;
    ASSERT_EQ(rt_arbn_import5(&b.ip, &ext, zn_mat_identity, nullptr), 0);
    ASSERT_EQ(b.rec()->neqn, 4u);
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const fastf_t *src = a.rec()->eqn[i];
        // Compared with tolerance 0: d is multiplied by 10 on export and the normal is left alone,
        // so (0, 0, 2, 4) comes back as (0, 0, 2, 40). The identity matrix must not bring
        // normalising with it.
        expect_plane(b.rec()->eqn[i], {src[0], src[1], src[2], src[3] * 10.0}, 0);
    }
    zu_free_external(&ext);
}

// Moving a plane adds the shift along its normal to d. With 10 along x, the face x = 1 goes to d =
// 11 and the face x = 0, whose normal points down the axis, goes to d = -10.
TEST(ArbnStorage, Import5AppliesMatrix) {
    Arbn a(cube());
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    ASSERT_EQ(rt_arbn_export5(&ext, &a.ip, 1.0, nullptr), 0);
    mat_t m;
    MAT_IDN(m);
    MAT_DELTAS(m, 10, 20, 30);
    Arbn b;
    ASSERT_EQ(rt_arbn_import5(&b.ip, &ext, m, nullptr), 0);
    std::vector<Plane> want = cube(10, 20, 30);
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE(i);
        expect_plane(b.rec()->eqn[i], want[i]);
    }
    zu_free_external(&ext);
}

// The length must be exactly 4 + 32 * count, so spare bytes are refused just as missing ones are.
// Three declared planes need 100 bytes and the first case has 68. A count of zero is refused even
// though its four bytes match the formula.
TEST(ArbnStorage, Import5RefusesWrongLengths) {
    auto body = [](uint32_t declared, size_t planes) {
        std::vector<uint8_t> b(4 + 32 * planes, 0);
        put32(b, 0, declared);
        return b;
    };
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"one plane too few", body(3, 2)},
        {"one plane too many", body(1, 2)},
        {"a stray byte",
         [&] {
             auto b = body(1, 1);
             b.push_back(0);
             return b;
         }()},
        {"no planes", body(0, 0)},
        {"count of 2^32 - 1", body(0xffffffffu, 1)},
        {"no count", std::vector<uint8_t>{0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ext in(c.bytes);
        Arbn a;
        // Captures what the import logs; the wording is not checked here, just the result.
        LogCapture log;
        EXPECT_EQ(rt_arbn_import5(&a.ip, &in.ext, nullptr, nullptr), -1);
    }
}

TEST(ArbnStorage, ExportRefusesEmptyOrForeignRecords) {
    Arbn empty(std::vector<Plane>{});
    Arbn other(cube());
    // A whole cube under another type number, so the refusal can only come from the type check.
    other.ip.idb_type = ID_ARB8;
    for (rt_db_internal *ip : {&empty.ip, &other.ip}) {
        zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        EXPECT_EQ(rt_arbn_export4(&ext, ip, 1.0, nullptr), -1);
        EXPECT_EQ(rt_arbn_export5(&ext, ip, 1.0, nullptr), -1);
        // A refused export must leave the buffer null, which is why this loop has nothing to free.
        EXPECT_EQ(ext.ext_buf, nullptr);
    }
    // Puts the type back before the destructor releases the record, whose contents are still those
    // of an ARBN.
    other.ip.idb_type = ID_ARBN;
}

// EXPECT_EXIT runs the call in a child process, so the exit with status 12 does not end the test
// and the record here stays empty.
TEST(ArbnStorage, BadExternalMagicIsFatal) {
    zu_external bad = {0, 0, nullptr};
    Arbn a;
    EXPECT_EXIT(rt_arbn_import5(&a.ip, &bad, nullptr, nullptr), testing::ExitedWithCode(12),
                "ERROR: bad pointer .*: s/b zu_external");
}

// The same record is both source and result. The stored plane (0, 0, 2, 4) is z = 2, and moving it
// down by 1 gives z = 1, with the normal brought to unit length on the way.
TEST(ArbnMat, TransformsInPlaceAndChecksCounts) {
    Arbn a({{0, 0, 2, 4}});
    mat_t m;
    MAT_IDN(m);
    MAT_DELTAS(m, 0, 0, -1);
    ASSERT_EQ(rt_arbn_mat(&a.ip, m, &a.ip), 0);
    expect_plane(a.rec()->eqn[0], {0, 0, 1, 1});

    Arbn two({{1, 0, 0, 1}, {0, 1, 0, 1}});
    // Records of two planes and one cannot be matched up, which gives 1. A null first record or a
    // null matrix, in the two calls after this, counts as nothing to do and gives 0.
    EXPECT_EQ(rt_arbn_mat(&two.ip, m, &a.ip), 1);
    EXPECT_EQ(rt_arbn_mat(nullptr, m, &a.ip), 0);
    EXPECT_EQ(rt_arbn_mat(&a.ip, nullptr, &a.ip), 0);
}

// The distance is converted to the caller's unit but the normal is not: with 1 / 25.4, the d of
// 25.4 prints as 1 and 2.5 as 0.0984252. The component 0.99999999 prints as 1.
TEST(ArbnText, Describe) {
    Arbn a({{1, 0, 0, 25.4}, {0, 0.99999999, 0, 2.5}});
    zu_vls str;
    zu_vls_init(&str);
    ASSERT_EQ(rt_arbn_describe(&str, &a.ip, 0, 1.0), 0);
    EXPECT_EQ(vls_text(&str), "arbn bounded by 2 planes\n");
    // Empties the string so that the next comparison sees only the longer description.
    zu_vls_trunc(&str, 0);
    ASSERT_EQ(rt_arbn_describe(&str, &a.ip, 1, 1.0 / 25.4), 0);
    EXPECT_EQ(vls_text(&str),
              "arbn bounded by 2 planes\n"
              "\t0: (1, 0, 0) 1\n"
              "\t1: (0, 1, 0) 0.0984252\n");
    zu_vls_free(&str);
}

// Planes are numbered from 0, so with four of them P3 is the last and P4 is refused. A single
// plane comes back as bare numbers, while the forms that list several put a name and braces around
// each. Errors are written to the same string as results, so a caller has to look at the return
// code.
TEST(ArbnText, Get) {
    Arbn a({{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {-1, 0, 0, 0.5}});
    struct Case {
        const char *attr;
        int result;
        const char *text;
    } cases[] = {
        {nullptr, 0, "arbn N 4 P0 {1 0 0 1} P1 {0 1 0 2} P2 {0 0 1 3} P3 {-1 0 0 0.5}"},
        {"N", 0, "4"},
        {"P", 0, " P0 {1 0 0 1} P1 {0 1 0 2} P2 {0 0 1 3} P3 {-1 0 0 0.5}"},
        {"P3", 0, "-1 0 0 0.5"},
        {"P4", 1, "ERROR: Illegal plane number [4]\n"},
        {"Px", 1, "ERROR: Illegal plane number\n"},
        {"P-1", 1, "ERROR: Illegal plane number\n"},
        {"Q", 1, "ERROR: Unknown attribute, choices are N, P, or P#\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attr ? c.attr : "(none)");
        zu_vls str;
        zu_vls_init(&str);
        EXPECT_EQ(rt_arbn_get(&str, &a.ip, c.attr), c.result);
        EXPECT_EQ(vls_text(&str), c.text);
        zu_vls_free(&str);
    }
}

// Arguments are name and value pairs applied from left to right. Setting a plane scales its normal
// to unit length but keeps d as typed: "0 2 0 5" becomes (0, 1, 0, 5), whereas import4 divides d
// as well. Numbers past the fourth are ignored for P#, as the 99 shows.
TEST(ArbnText, Adjust) {
    struct Case {
        const char *name;
        std::vector<const char *> args;
        int result;
        const char *message;
        std::vector<Plane> planes;  // the record afterwards
    } cases[] = {
        {"N grows with zero planes",
         {"N", "6"},
         0,
         "",
         {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {-1, 0, 0, 0.5}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"N shrinks", {"N", "2"}, 0, "", {{1, 0, 0, 1}, {0, 1, 0, 2}}},
        {"negative N becomes one plane",
         {"N", "-3"},
         0,
         "ERROR: number of planes [-3] must be greater than 0\n",
         {{1, 0, 0, 1}}},
        {"N beyond 32 bits",
         {"N", "5000000000"},
         1,
         "ERROR: number of planes [5000000000] is too large\n",
         {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {-1, 0, 0, 0.5}}},
        {"P replaces every plane",
         {"P", "{1 0 0 5} {0 2 0 5}"},
         0,
         "",
         {{1, 0, 0, 5}, {0, 1, 0, 5}}},
        {"P with a partial plane",
         {"P", "{1 0 0}"},
         1,
         "ERROR: Incorrect number of plane coefficients\n",
         {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {-1, 0, 0, 0.5}}},
        {"P with nothing",
         {"P", ""},
         1,
         "ERROR: failed to unpack new_planes, arbn.c:1274\n",
         {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {-1, 0, 0, 0.5}}},
        {"P# sets one plane",
         {"P1", "0 0 3 7 99"},
         0,
         "",
         {{1, 0, 0, 1}, {0, 0, 1, 7}, {0, 0, 1, 3}, {-1, 0, 0, 0.5}}},
        {"P# past the last plane",
         {"P4", "0 0 1 7"},
         1,
         "ERROR: plane number out of range\n",
         {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {-1, 0, 0, 0.5}}},
        {"P# with three numbers",
         {"P0", "0 0 1"},
         1,
         "ERROR: incorrect number of coefficients for a plane\n",
         {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {-1, 0, 0, 0.5}}},
        {"P+ appends a plane",
         {"P+", "0 -4 0 1"},
         0,
         "",
         {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {-1, 0, 0, 0.5}, {0, -1, 0, 1}}},
        {"P+ with too few numbers leaves the planes",
         {"P+", "0 1"},
         1,
         "ERROR: incorrect number of coefficients for a plane\n",
         {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {-1, 0, 0, 0.5}}},
        {"pairs before a bad one stay applied",
         {"N", "1", "Z", "1"},
         1,
         "ERROR: illegal argument, choices are P, P#, P+, or N\n",
         {{1, 0, 0, 1}}},
        {"a lone last word is ignored", {"N", "1", "P0"}, 0, "", {{1, 0, 0, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own four planes, so no edit carries over to the next case.
        Arbn a({{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {-1, 0, 0, 0.5}});
        zu_vls msg;
        zu_vls_init(&msg);
        std::vector<const char *> args = c.args;
        // The message and the result are independent: N of -3 reports an error, yet returns 0 and
        // cuts the record to one plane. N of 5000000000, above the 32-bit limit of 4294967295,
        // returns 1 and changes nothing.
        EXPECT_EQ(rt_arbn_adjust(&msg, &a.ip, (int)args.size(), args.data()), c.result);
        EXPECT_EQ(vls_text(&msg), c.message);
        // Must stop the test on a mismatch, because the loop below indexes eqn by the expected
        // count and would run past a shorter array.
        ASSERT_EQ(a.rec()->neqn, c.planes.size());
        // The planes are compared after failures too: a bad value leaves its own target as it was,
        // but pairs applied earlier in the same call are not undone.
        for (size_t i = 0; i < c.planes.size(); i++) {
            SCOPED_TRACE(i);
            expect_plane(a.rec()->eqn[i], c.planes[i]);
        }
        zu_vls_free(&msg);
    }
}

// Zero is accepted and really empties the record, unlike a negative count, which becomes one
// plane. Appending must then work from an empty array.
TEST(ArbnText, AdjustToNoPlanesThenBack) {
    Arbn a(cube());
    zu_vls msg;
    zu_vls_init(&msg);
    const char *zero[] = {"N", "0"};
    EXPECT_EQ(rt_arbn_adjust(&msg, &a.ip, 2, zero), 0);
    EXPECT_EQ(a.rec()->neqn, 0u);
    const char *add[] = {"P+", "0 0 1 1"};
    EXPECT_EQ(rt_arbn_adjust(&msg, &a.ip, 2, add), 0);
    ASSERT_EQ(a.rec()->neqn, 1u);
    expect_plane(a.rec()->eqn[0], {0, 0, 1, 1});
    zu_vls_free(&msg);
}

// The default is one plane with all four numbers zero, and the size of 100.0 does not show in it.
// Such a record has no usable normal and is meant to be edited before use as a solid.
TEST(ArbnMake, DefaultRecord) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    rt_arbn_make(&OBJ[ID_ARBN], &ip, 100.0);
    EXPECT_EQ(ip.idb_major_type, 1);
    EXPECT_EQ(ip.idb_type, ID_ARBN);
    auto *aip = static_cast<rt_arbn_internal *>(ip.idb_ptr);
    ASSERT_EQ(aip->neqn, 1u);
    expect_plane(aip->eqn[0], {0, 0, 0, 0}, 0);
    // This record is a plain local without the Arbn wrapper, so it has to be released by hand
    // before it is initialised again.
    rt_db_free_internal(&ip);

    RT_DB_INTERNAL_INIT(&ip);
    // Passing another type's table entry fails the assertion, and the process exits with status
    // 12.
    EXPECT_EXIT(rt_arbn_make(&OBJ[ID_ARB8], &ip, 0.0), testing::ExitedWithCode(12),
                "ZU_ASSERT\\(ftp == &OBJ\\[ID_ARBN\\]\\) failure");
}

// Perturbing adds the distance to d of every plane. With unit normals each face moves outward by
// 0.5, so the cube from 0 to 1 becomes one from -0.5 to 1.5.
TEST(ArbnPerturb, MovesPlanesOutward) {
    Arbn a(cube());
    rt_db_internal *out = nullptr;
    ASSERT_EQ(rt_arbn_perturb(&out, &a.ip, 0, 0.5), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->idb_type, ID_ARBN);
    EXPECT_EQ(out->idb_functab, &OBJ[ID_ARBN]);
    auto *nap = static_cast<rt_arbn_internal *>(out->idb_ptr);
    std::vector<Plane> want = cube();
    ASSERT_EQ(nap->neqn, want.size());
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE(i);
        want[i][3] += 0.5;
        expect_plane(nap->eqn[i], want[i], 0);
    }
    // The source keeps its planes
    expect_plane(a.rec()->eqn[0], {1, 0, 0, 1}, 0);
    // The result is a separate heap record owned by the caller and takes two steps to release:
    // first its contents, then the record itself.
    rt_db_free_internal(out);
    zu_free(out, "test");

    rt_db_internal *none = nullptr;
    // A distance of zero returns 0 but creates no record, so a caller must test the pointer as
    // well as the result. A null source or a null place for the result gives 1.
    EXPECT_EQ(rt_arbn_perturb(&none, &a.ip, 0, 0.0), 0);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(rt_arbn_perturb(&none, nullptr, 0, 0.5), 1);
    EXPECT_EQ(rt_arbn_perturb(nullptr, &a.ip, 0, 0.5), 1);
}

// The pyramid has its base from -1 to 1 at z = 0 and its apex at (0, 0, 1), and a pyramid's
// centroid lies a quarter of the way up, at 0.25. Its four side planes form four triples that all
// meet at the apex, and each side plane belongs to three of them, so repeated vertices must not
// distort the face areas.
TEST(ArbnCentroid, KnownSolids) {
    struct Case {
        const char *name;
        std::vector<Plane> planes;
        double want[3];
    } cases[] = {
        {"unit cube at the origin", cube(), {0.5, 0.5, 0.5}},
        {"unit cube far away", cube(10, -20, 30), {10.5, -19.5, 30.5}},
        {"unnormalised planes",
         {{2, 0, 0, 2}, {-3, 0, 0, 0}, {0, 4, 0, 4}, {0, -1, 0, 0}, {0, 0, 5, 5}, {0, 0, -1, 0}},
         {0.5, 0.5, 0.5}},
        // Four planes meet at the apex: each side face receives the apex more than once
        {"square pyramid",
         {{0, 0, -1, 0}, {1, 0, 1, 1}, {-1, 0, 1, 1}, {0, 1, 1, 1}, {0, -1, 1, 1}},
         {0, 0, 0.25}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Arbn a(c.planes);
        // No case expects -1, so a centroid that was never written fails the comparison.
        point_t cent = {-1, -1, -1};
        rt_arbn_centroid(&cent, &a.ip);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(cent[k], c.want[k], 1e-9) << k;
    }
}

// The function returns nothing, so a caller cannot learn that no centroid was found except by
// seeing its own values, here 7, 8 and 9, unchanged.
TEST(ArbnCentroid, NothingWrittenWithoutPlanes) {
    Arbn a(std::vector<Plane>{});
    point_t cent = {7, 8, 9};
    rt_arbn_centroid(&cent, &a.ip);
    EXPECT_EQ(cent[0], 7);
    EXPECT_EQ(cent[2], 9);
    // A null point must simply be tolerated; the check is that the call returns.
    rt_arbn_centroid(nullptr, &a.ip);
}
