// Elliptical paraboloids and hyperboloids through the database: written in both formats, read
// back by name, and loaded into a model that is prepared and shot.

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/partition.h>
#include <tracer/prim/ehy.h>
#include <tracer/prim/epa.h>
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

// The paraboloid: plate at the origin, apex at (0, 0, 2), radii 2 (along y) and 1 (along x).
rt_db_internal make_epa() {
    // The record is returned by value but its body is on the heap, so the caller takes over that
    // body. Only H and r_1 are changed; the vertex, the A axis and r_2 = 1 are those the make slot
    // sets.
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    rt_epa_make(&OBJ[ID_EPA], &ip, 0.0);
    auto *r = static_cast<rt_epa_internal *>(ip.idb_ptr);
    VSET(r->H, 0, 0, 2);
    r->r_1 = 2;
    return ip;
}

// The hyperboloid: the default one moved to x = 10.
rt_db_internal make_ehy() {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    rt_ehy_make(&OBJ[ID_EHY], &ip, 0.0);
    // Ten units along x keep the two bodies apart. At height 0.5 the paraboloid ends near x = 0.87
    // and the hyperboloid begins near x = 9.35, so one ray gives two separate partitions.
    VSET(static_cast<rt_ehy_internal *>(ip.idb_ptr)->V, 10, 0, 0);
    return ip;
}

// Builds a combination from the text form of a tree, where "l name" is a leaf and "u {..} {..}" a
// union, and writes it under the given name. A failed ASSERT leaves only this helper, so the
// caller would carry on with its next object.
void put_region(struct rt_wdb *wdbp, const char *name, const char *tree, bool region) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    rt_comb_make(&OBJ[ID_COMBINATION], &ip, 0.0);
    auto *comb = static_cast<rt_comb_internal *>(ip.idb_ptr);
    struct zu_vls msg = ZU_VLS_EMPTY;
    comb->tree = db_tree_parse(&msg, tree);
    // The parser's message is printed if the tree is null, so the string must not be freed before
    // this check.
    ASSERT_NE(comb->tree, nullptr) << zu_vls_cstr(&msg);
    zu_vls_free(&msg);
    comb->region_flag = region ? 1 : 0;
    comb->region_id = region ? 1000 : 0;
    ASSERT_EQ(wdb_put_internal(wdbp, name, &ip, 1.0), 0);
}

// Writes both solids into a new file of the given version, and for version 5 the regions and
// their union "all" too.
void write_solids(const std::string &path, int version) {
    rt_db_internal epa = make_epa(), ehy = make_ehy();
    if (version == 5) {
        struct rt_wdb *wdbp = wdb_fopen(path.c_str());
        ASSERT_NE(wdbp, nullptr);
        ASSERT_EQ(wdb_put_internal(wdbp, "epa.s", &epa, 1.0), 0);
        ASSERT_EQ(wdb_put_internal(wdbp, "ehy.s", &ehy, 1.0), 0);
        // Objects are written from the bottom up: the solids, the regions that name them, then the
        // union that names the regions. The union is not a region itself, so the two regions keep
        // their own names in the hits.
        put_region(wdbp, "epa.r", "l epa.s", true);
        put_region(wdbp, "ehy.r", "l ehy.s", true);
        put_region(wdbp, "all", "u {l epa.r} {l ehy.r}", false);
        wdb_close(wdbp);
        return;
    }
    FILE *fp = fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    // The ident record has to come before the objects, since a version 4 file starts with it.
    ASSERT_EQ(db_fwrite_ident(fp, "plate quadrics", 1.0), 0);
    EXPECT_EQ(rt_fwrite_internal(fp, "epa.s", &epa, 1.0), 0);
    EXPECT_EQ(rt_fwrite_internal(fp, "ehy.s", &ehy, 1.0), 0);
    fclose(fp);
    // Only this branch frees the two records. The version 5 branch does not touch them again once
    // wdb_put_internal has had them.
    rt_db_free_internal(&epa);
    rt_db_free_internal(&ehy);
}

// The in and out values are distances along the ray from its starting point, not coordinates, so a
// ray from x = -20 meets x = 0 at 20.
struct Part {
    std::string region;
    double in, out;
    vect_t in_normal;
};

// Copies each partition into the vector that a_uptr points to. The partitions form a circular list
// around head and come in order along the ray, which lets the tests index the vector by position.
int record_hit(struct application *ap, struct partition *head, struct seg *) {
    auto *parts = static_cast<std::vector<Part> *>(ap->a_uptr);
    for (struct partition *pp = head->pt_forw; pp != head; pp = pp->pt_forw) {
        // Works on a copy of the hit, so that computing the normal does not change the one held by
        // the partition.
        struct hit h = *pp->pt_inhit;
        rt_obj_norm(&h, pp->pt_inseg->seg_stp, &ap->a_ray);
        Part part = {
            pp->pt_regionp->reg_name, pp->pt_inhit->hit_dist, pp->pt_outhit->hit_dist, {0, 0, 0}};
        VMOVE(part.in_normal, h.hit_normal);
        // The flag says that the surface is used from its other side, in which case the solid's
        // own normal has to be turned round to face out of the region.
        if (pp->pt_inflip) VREVERSE(part.in_normal, part.in_normal);
        parts->push_back(part);
    }
    // This value is handed back by rt_shootray, so the tests can tell a hit, 1, from a miss, 0.
    return 1;
}

int record_miss(struct application *) {
    return 0;
}

}  // namespace

TEST(PlateQuadricDatabase, ObjectsReadBackInBothFormats) {
    ScratchDir dir;
    for (int version : {4, 5}) {
        SCOPED_TRACE(version);
        const std::string path = dir.path("plate_v" + std::to_string(version) + ".g");
        write_solids(path, version);
        struct db_i *dbip = db_open(path.c_str(), "r");
        ASSERT_NE(dbip, nullptr);
        EXPECT_EQ(db_version(dbip), version);
        // The directory has to be built before any lookup by name can find an object.
        ASSERT_EQ(db_dirbuild(dbip), 0);

        struct directory *dp = nullptr;
        rt_db_internal ip;
        // The lookup returns the type of the object it read, so this one comparison covers both
        // finding the name and decoding the right kind of solid.
        ASSERT_EQ(rt_db_lookup_internal(dbip, "epa.s", &dp, &ip, 1), ID_EPA);
        const auto *epa = static_cast<const rt_epa_internal *>(ip.idb_ptr);
        // Exact comparison is right here: 2, 1 and 10 have exact binary forms and the objects were
        // written with a factor of 1.
        EXPECT_EQ(epa->H[Z], 2.0);
        EXPECT_EQ(epa->A[Y], 1.0);
        EXPECT_EQ(epa->r_1, 2.0);
        EXPECT_EQ(epa->r_2, 1.0);
        // The same ip is filled again by the next lookup, so its body has to be released first.
        rt_db_free_internal(&ip);

        ASSERT_EQ(rt_db_lookup_internal(dbip, "ehy.s", &dp, &ip, 1), ID_EHY);
        const auto *ehy = static_cast<const rt_ehy_internal *>(ip.idb_ptr);
        EXPECT_EQ(ehy->V[X], 10.0);
        EXPECT_EQ(ehy->c, 1.0);
        rt_db_free_internal(&ip);
        db_close(dbip);
    }
}

TEST(PlateQuadricDatabase, ModelOfBothIsShot) {
    ScratchDir dir;
    const std::string path = dir.path("model.g");
    write_solids(path, 5);

    struct rt_i *rtip = rt_dirbuild(path.c_str(), nullptr, 0);
    ASSERT_NE(rtip, nullptr);
    // The steps depend on each other: the directory must exist before a tree is loaded by name,
    // and the tree must be loaded before preparation, which has to be finished when the first ray
    // is shot.
    ASSERT_EQ(rt_gettree(rtip, "all"), 0);
    rt_prep_parallel(rtip, 1);

    std::vector<Part> parts;
    struct application ap;
    // Clearing the structure leaves every field that is not set below at zero, instead of at
    // whatever was on the stack.
    memset(&ap, 0, sizeof(ap));
    ap.a_rt_i = rtip;
    ap.a_hit = record_hit;
    ap.a_miss = record_miss;
    ap.a_uptr = &parts;
    // Along x at height 1 only the paraboloid (|x| <= sqrt(1/2) there) is crossed; the
    // hyperboloid's apex is at height 1.
    VSET(ap.a_ray.r_dir, 1, 0, 0);
    // The small offset lifts the ray just clear of the hyperboloid's apex, so that a touching hit
    // cannot add a second partition.
    VSET(ap.a_ray.r_pt, -20, 0, 1.0 + 1e-6);
    EXPECT_EQ(rt_shootray(&ap), 1);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].region, "/all/epa.r");
    // The paraboloid has x^2 = 1 - z / 2 in this plane. With z = 1 + 1e-6 that is 0.5 - 0.5e-6,
    // and the ray starts 20 before the axis.
    EXPECT_NEAR(parts[0].in, 20 - sqrt(0.5 - 0.5e-6), 1e-9);
    EXPECT_LT(parts[0].in_normal[X], 0.0);
    EXPECT_GT(parts[0].in_normal[Z], 0.0);

    // At half height both: |x| <= sqrt(3/4) and |x - 10| <= sqrt(1 - 1.75 / 3).
    parts.clear();
    // For the paraboloid 1 - 0.5 / 2 = 0.75, so it is entered at about 19.134 and left at about
    // 20.866.
    VSET(ap.a_ray.r_pt, -20, 0, 0.5);
    EXPECT_EQ(rt_shootray(&ap), 1);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].region, "/all/epa.r");
    EXPECT_NEAR(parts[0].in, 20 - sqrt(0.75), 1e-9);
    EXPECT_NEAR(parts[0].out, 20 + sqrt(0.75), 1e-9);
    EXPECT_EQ(parts[1].region, "/all/ehy.r");
    // With c and the height both 1, the surface is 3 (x^2 - 1) - z^2 - 4 z = 0, x measured from
    // the axis and z = -0.5 at half height. That gives x^2 = 1 - 1.75 / 3, or about 0.645 to each
    // side of x = 10.
    const double half = sqrt(1.0 - 1.75 / 3.0);
    EXPECT_NEAR(parts[1].in, 30 - half, 1e-9);
    EXPECT_NEAR(parts[1].out, 30 + half, 1e-9);
    EXPECT_LT(parts[1].in_normal[X], 0.0);

    // Straight down the paraboloid's axis: in through the apex, out through the plate.
    parts.clear();
    VSET(ap.a_ray.r_pt, 0, 0, 5);
    VSET(ap.a_ray.r_dir, 0, 0, -1);
    EXPECT_EQ(rt_shootray(&ap), 1);
    ASSERT_EQ(parts.size(), 1u);
    // From z = 5 the apex at z = 2 is 3 away and the plate at z = 0 is 5 away. The normal at the
    // apex points straight up, against the ray.
    EXPECT_NEAR(parts[0].in, 3.0, 1e-9);
    EXPECT_NEAR(parts[0].out, 5.0, 1e-9);
    EXPECT_NEAR(parts[0].in_normal[Z], 1.0, 1e-12);
    rt_free_rti(rtip);
}
