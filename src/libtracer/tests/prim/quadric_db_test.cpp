// Ellipsoids and hyperboloids through the database: written by the writer in both formats, read
// back by name, and loaded into a model that is prepared and shot.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/partition.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/hyp.h>
#include <tracer/prim/tgc.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <tracer/tree.h>
#include <tracer/v4.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <string>
#include <vector>

#include "../db/db_fixture.h"

namespace {

// Copies the values in one run from V[0] on, so the center and the three axis vectors must lie
// next to each other in the record, and the list may not hold more doubles than they do (twelve
// here). No test frees the record after handing it to wdb_export; in the v4 pass it goes with
// rt_db_free_internal.
rt_ell_internal *new_ell(std::initializer_list<double> vals) {
    auto *e = static_cast<rt_ell_internal *>(zu_calloc(1, sizeof(rt_ell_internal), "ell"));
    e->magic = RT_ELL_INTERNAL_MAGIC;
    std::copy(vals.begin(), vals.end(), &e->V[0]);
    return e;
}

// Filled in one run like the ellipsoid, here with eleven doubles: three vectors and then two
// scalars. The read-back check compares the same run of memory, so both depend on that order of
// the members.
rt_hyp_internal *new_hyp(std::initializer_list<double> vals) {
    auto *h = static_cast<rt_hyp_internal *>(zu_calloc(1, sizeof(rt_hyp_internal), "hyp"));
    h->magic = RT_HYP_INTERNAL_MAGIC;
    std::copy(vals.begin(), vals.end(), &h->V[0]);
    return h;
}

// Ellipsoid 1, 2, 3 at (10, 0, 0) (stored as an ellipsoid and as a sphere object) and the
// waisted hyperboloid between z = 0 and z = 2 at the origin.
const std::initializer_list<double> kEll = {10, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3};
// 0.1 has no exact binary value and rounds differently as float and as double, which makes this
// record show the precision a format stores. The whole numbers of kEll pass through either one
// unchanged.
const std::initializer_list<double> kSph = {0, 20, 0, 0.1, 0, 0, 0, 0.1, 0, 0, 0, 0.1};
// A ray at z = 1 meets this solid at radius 0.5, half the length of the vector (1, 0, 0), while
// the end planes lie at z = 0 and z = 2.
const std::initializer_list<double> kHyp = {0, 0, 0, 0, 0, 2, 1, 0, 0, 1, 0.5};

// Takes eighteen doubles, six vectors in a row: the base point, the height, two vectors across the
// base and two across the top.
rt_tgc_internal *new_tgc(std::initializer_list<double> vals) {
    auto *t = static_cast<rt_tgc_internal *>(zu_calloc(1, sizeof(rt_tgc_internal), "tgc"));
    t->magic = RT_TGC_INTERNAL_MAGIC;
    std::copy(vals.begin(), vals.end(), &t->V[0]);
    return t;
}

// Writes a combination over objects given by name in the tree text, where "l x" is a leaf and "u
// {a} {b}" a union of two operands. The assertions in here leave only this helper when they fail;
// the calling test goes on, and its later checks have to notice the lack of the object.
void put_comb(struct rt_wdb *wdbp, const char *name, const char *tree, bool region) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    rt_comb_make(&OBJ[ID_COMBINATION], &ip, 0.0);
    auto *comb = static_cast<rt_comb_internal *>(ip.idb_ptr);
    // Collects what the parser has to say, so that a tree text it rejects shows up in the failure
    // message.
    struct zu_vls msg = ZU_VLS_EMPTY;
    comb->tree = db_tree_parse(&msg, tree);
    ASSERT_NE(comb->tree, nullptr) << zu_vls_cstr(&msg);
    zu_vls_free(&msg);
    comb->region_flag = region ? 1 : 0;
    comb->region_id = region ? 1000 : 0;
    ASSERT_EQ(wdb_put_internal(wdbp, name, &ip, 1.0), 0);
}

// One stretch of a ray inside a region. The same type holds what the hit callback records and what
// a table of cases expects.
struct Part {
    std::string region;
    double in, out;
    double in_normal_x;
};

// Hit callback: appends one Part per partition, in list order, to the vector that the test put in
// a_uptr, which must therefore be set before the shot. The list is circular and its head carries
// no partition, so the walk ends on coming back to it. The return value comes back from
// rt_shootray, where the tests expect 1.
int record_hit(struct application *ap, struct partition *head, struct seg *) {
    auto *parts = static_cast<std::vector<Part> *>(ap->a_uptr);
    for (struct partition *pp = head->pt_forw; pp != head; pp = pp->pt_forw) {
        // The normal is worked out on a copy, so the hit in the partition stays as it was. When
        // pt_inflip is set, the normal is negated before it is recorded.
        struct hit h = *pp->pt_inhit;
        rt_obj_norm(&h, pp->pt_inseg->seg_stp, &ap->a_ray);
        parts->push_back({pp->pt_regionp->reg_name, pp->pt_inhit->hit_dist, pp->pt_outhit->hit_dist,
                          pp->pt_inflip ? -h.hit_normal[0] : h.hit_normal[0]});
    }
    return 1;
}

// Returns 0, so a ray that misses the model fails the tests' check for 1.
int record_miss(struct application *) {
    return 0;
}

}  // namespace

// Each format gets its own file and is then read through the same calls. The hyperboloid is
// written and looked up in the v5 pass only.
TEST(QuadricDatabase, ObjectsReadBackInBothFormats) {
    ScratchDir dir;
    for (int version : {4, 5}) {
        SCOPED_TRACE(version);
        const std::string path = dir.path("quadrics_v" + std::to_string(version) + ".g");
        if (version == 5) {
            struct rt_wdb *wdbp = wdb_fopen(path.c_str());
            ASSERT_NE(wdbp, nullptr);
            ASSERT_EQ(wdb_export(wdbp, "ell.s", new_ell(kEll), ID_ELL, 1.0), 0);
            ASSERT_EQ(wdb_export(wdbp, "sph.s", new_ell(kSph), ID_SPH, 1.0), 0);
            ASSERT_EQ(wdb_export(wdbp, "hyp.s", new_hyp(kHyp), ID_HYP, 1.0), 0);
            wdb_close(wdbp);
        } else {
            // The writer makes no v4 files: records are appended after an identification.
            FILE *fp = fopen(path.c_str(), "wb");
            ASSERT_NE(fp, nullptr);
            ASSERT_EQ(db_fwrite_ident(fp, "quadrics", 1.0), 0);
            for (const char *name : {"ell.s", "sph.s"}) {
                rt_db_internal ip;
                RT_DB_INTERNAL_INIT(&ip);
                ip.idb_major_type = 1;
                ip.idb_type = strcmp(name, "ell.s") == 0 ? ID_ELL : ID_SPH;
                ip.idb_functab = &OBJ[ip.idb_type];
                ip.idb_ptr = new_ell(ip.idb_type == ID_ELL ? kEll : kSph);
                EXPECT_EQ(rt_fwrite_internal(fp, name, &ip, 1.0), 0);
                rt_db_free_internal(&ip);
            }
            // Closing the file flushes the buffered records, which have to be on disk before
            // db_open reads them.
            fclose(fp);
        }

        struct db_i *dbip = db_open(path.c_str(), "r");
        ASSERT_NE(dbip, nullptr);
        // The directory has to be built before objects can be looked up by name.
        ASSERT_EQ(db_dirbuild(dbip), 0);
        for (const char *name : {"ell.s", "sph.s"}) {
            SCOPED_TRACE(name);
            struct directory *dp = nullptr;
            rt_db_internal ip;
            // A v5 object keeps its stored kind; a v4 solid record only knows the ellipsoid.
            const bool sph = strcmp(name, "sph.s") == 0;
            ASSERT_EQ(rt_db_lookup_internal(dbip, name, &dp, &ip, 1),
                      sph && version == 5 ? ID_SPH : ID_ELL);
            const auto *e = static_cast<const rt_ell_internal *>(ip.idb_ptr);
            const auto &want = strcmp(name, "ell.s") == 0 ? kEll : kSph;
            const double *w = want.begin();
            for (int i = 0; i < 12; i++) {
                // The v4 record keeps floats, so the wanted value makes the same trip: 0.1 comes
                // back as about 0.1000000015. From v5 the double must return unchanged, hence the
                // exact comparison.
                const double expect = version == 4 ? (double)(float)w[i] : w[i];
                EXPECT_EQ((&e->V[0])[i], expect) << i;
            }
            rt_db_free_internal(&ip);
        }
        if (version == 5) {
            struct directory *dp = nullptr;
            rt_db_internal ip;
            ASSERT_EQ(rt_db_lookup_internal(dbip, "hyp.s", &dp, &ip, 1), ID_HYP);
            const auto *h = static_cast<const rt_hyp_internal *>(ip.idb_ptr);
            // Compares all eleven doubles as bytes, so not even a rounding of the last bit would
            // pass.
            EXPECT_EQ(memcmp(&h->V[0], kHyp.begin(), 11 * sizeof(double)), 0);
            rt_db_free_internal(&ip);
        }
        db_close(dbip);
    }
}

TEST(QuadricDatabase, ModelOfBothIsShot) {
    ScratchDir dir;
    const std::string path = dir.path("model.g");
    struct rt_wdb *wdbp = wdb_fopen(path.c_str());
    ASSERT_NE(wdbp, nullptr);
    ASSERT_EQ(wdb_export(wdbp, "ell.s", new_ell(kEll), ID_ELL, 1.0), 0);
    ASSERT_EQ(wdb_export(wdbp, "hyp.s", new_hyp(kHyp), ID_HYP, 1.0), 0);
    put_comb(wdbp, "ell.r", "l ell.s", true);
    put_comb(wdbp, "hyp.r", "l hyp.s", true);
    // Not a region itself, only the union above the two, which is why the names reported below
    // start with /all/.
    put_comb(wdbp, "all", "u {l ell.r} {l hyp.r}", false);
    // The writer is closed before the file is opened again for ray tracing. After that the order
    // is fixed: load the tree, prepare, shoot.
    wdb_close(wdbp);

    struct rt_i *rtip = rt_dirbuild(path.c_str(), nullptr, 0);
    ASSERT_NE(rtip, nullptr);
    ASSERT_EQ(rt_gettree(rtip, "all"), 0);
    rt_prep_parallel(rtip, 1);

    std::vector<Part> parts;
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_rt_i = rtip;
    ap.a_hit = record_hit;
    ap.a_miss = record_miss;
    ap.a_uptr = &parts;
    // The direction has unit length, so a hit at x lies at distance x + 20. The neck reaches from
    // x = -0.5 to 0.5, giving 19.5 and 20.5.
    VSET(ap.a_ray.r_pt, -20, 0, 1);
    VSET(ap.a_ray.r_dir, 1, 0, 0);
    EXPECT_EQ(rt_shootray(&ap), 1);
    ASSERT_EQ(parts.size(), 2u);
    // Through the neck (radius 0.5 at z = 1), then through the ellipsoid at height 1.
    EXPECT_EQ(parts[0].region, "/all/hyp.r");
    EXPECT_NEAR(parts[0].in, 19.5, 1e-9);
    EXPECT_NEAR(parts[0].out, 20.5, 1e-9);
    EXPECT_NEAR(parts[0].in_normal_x, -1.0, 1e-9);
    EXPECT_EQ(parts[1].region, "/all/ell.r");
    // At z = 1 the ellipsoid with half height 3 leaves x * x = 1 - 1/9, a half width of about
    // 0.943 about its center at distance 30. The surface slopes there, so for the normal only the
    // sign is checked.
    const double half = sqrt(1.0 - 1.0 / 9.0);
    EXPECT_NEAR(parts[1].in, 30 - half, 1e-9);
    EXPECT_NEAR(parts[1].out, 30 + half, 1e-9);
    EXPECT_LT(parts[1].in_normal_x, 0.0);
    rt_free_rti(rtip);
}

TEST(QuadricDatabase, SpheresConesAndCylindersTraceInRegions) {
    ScratchDir dir;
    const std::string path = dir.path("round.g");
    struct rt_wdb *wdbp = wdb_fopen(path.c_str());
    ASSERT_NE(wdbp, nullptr);
    // A sphere of radius 1 at the origin written as a sphere object, the cylinder of radius 1
    // and height 2 at x = 10, and the frustum of radii 2 and 1 and height 4 at x = 20.
    ASSERT_EQ(wdb_export(wdbp, "sph.s", new_ell({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}), ID_SPH, 1.0),
              0);
    ASSERT_EQ(wdb_export(wdbp, "cyl.s",
                         new_tgc({10, 0, 0, 0, 0, 2, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0}), ID_TGC,
                         1.0),
              0);
    ASSERT_EQ(wdb_export(wdbp, "cone.s",
                         new_tgc({20, 0, 0, 0, 0, 4, 2, 0, 0, 0, 2, 0, 1, 0, 0, 0, 1, 0}), ID_TGC,
                         1.0),
              0);
    put_comb(wdbp, "sph.r", "l sph.s", true);
    put_comb(wdbp, "cyl.r", "l cyl.s", true);
    put_comb(wdbp, "cone.r", "l cone.s", true);
    // A union takes two operands, so three regions need one union inside another.
    put_comb(wdbp, "all", "u {u {l sph.r} {l cyl.r}} {l cone.r}", false);
    wdb_close(wdbp);

    struct rt_i *rtip = rt_dirbuild(path.c_str(), nullptr, 0);
    ASSERT_NE(rtip, nullptr);
    ASSERT_EQ(rt_gettree(rtip, "all"), 0);
    rt_prep_parallel(rtip, 1);

    struct Case {
        const char *name;
        point_t pt;
        vect_t dir;
        std::vector<Part> want;
    };
    // On the first ray a hit at x lies at distance x + 5. At z = 0.5 the sphere is sqrt(0.75) wide
    // to each side, and the frustum's radius is 2 - 0.5 / 4 = 1.875 about distance 25. The second
    // ray starts at z = 10, enters the top at z = 4 after 6 and leaves the base after 10.
    const Case cases[] = {
        {"along x at z = 0.5",
         {-5, 0, 0.5},
         {1, 0, 0},
         {{"/all/sph.r", 5 - sqrt(0.75), 5 + sqrt(0.75), -sqrt(0.75)},
          {"/all/cyl.r", 14, 16, -1},
          {"/all/cone.r", 25 - 1.875, 25 + 1.875, 0}}},
        {"down the cone's axis", {20, 0, 10}, {0, 0, -1}, {{"/all/cone.r", 6, 10, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Part> parts;
        struct application ap;
        memset(&ap, 0, sizeof(ap));
        ap.a_rt_i = rtip;
        ap.a_hit = record_hit;
        ap.a_miss = record_miss;
        ap.a_uptr = &parts;
        VMOVE(ap.a_ray.r_pt, c.pt);
        VMOVE(ap.a_ray.r_dir, c.dir);
        EXPECT_EQ(rt_shootray(&ap), 1);
        ASSERT_EQ(parts.size(), c.want.size());
        for (size_t i = 0; i < parts.size(); i++) {
            EXPECT_EQ(parts[i].region, c.want[i].region);
            EXPECT_NEAR(parts[i].in, c.want[i].in, 1e-9);
            EXPECT_NEAR(parts[i].out, c.want[i].out, 1e-9);
        }
        // Three parts mark the ray along x, the one whose entry normals are compared. The
        // frustum's wall leans, so there only the sign is checked.
        if (c.want.size() == 3) {
            EXPECT_NEAR(parts[0].in_normal_x, -sqrt(0.75), 1e-9);
            EXPECT_NEAR(parts[1].in_normal_x, -1, 1e-9);
            EXPECT_LT(parts[2].in_normal_x, 0.0);
        }
    }
    rt_free_rti(rtip);
}
