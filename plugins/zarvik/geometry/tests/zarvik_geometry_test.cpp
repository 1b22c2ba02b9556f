// The "zarvik" geometry: commit parameters and failures, rays through Embree's packet interface,
// colour packing and unpacking, per-thread resources, and a frame rendered through the layer.

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <dbwrite/wdb.h>
#include <osplite/ospray_cpp.h>
#include <tracer/application.h>
#include <tracer/raytrace.h>
#include <tracer/wdb.h>
#include <zu/magic.h>

#include "zarvik.h"

using ospray::zarvik::ZARVIK;

namespace {

// Embree's mark for "no hit". The tests store it beforehand, so a field that was never written can
// be told from a real hit.
constexpr uint32_t kInvalid = RTC_INVALID_GEOMETRY_ID;

// red.r (255, 0, 0): sphere r 10 at the origin; grey.r: uncoloured sphere r 5 at (100, 0, 0);
// "pair" is the union of both.
class ZarvikGeometry : public ::testing::Test {
  protected:
    // Runs once for the whole suite, so every test opens the same database file.
    static void SetUpTestSuite() {
        ASSERT_EQ(ospInit(nullptr, nullptr), OSP_NO_ERROR);
        // Registers the type under the name "zarvik"; the tests that create a geometry by name
        // depend on it.
        ASSERT_EQ(ospray_module_init_zarvik(3, 2, 0), OSP_NO_ERROR);
        char name[] = "/tmp/zarvik_geometry_XXXXXX";
        // mkstemp serves only to obtain a unique stem: its empty file is closed and removed, and
        // the database is created under that name with ".g" added.
        const int fd = mkstemp(name);
        close(fd);
        path_ = std::string(name) + ".g";
        remove(name);
        rt_wdb *w = wdb_fopen(path_.c_str());
        ASSERT_NE(w, nullptr);
        // The spheres are 100 apart along x, so a ray parallel to z meets at most one of them.
        point_t o = {0, 0, 0}, far = {100, 0, 0};
        mk_sph(w, "red.s", o, 10.0);
        mk_sph(w, "grey.s", far, 5.0);
        const unsigned char red[3] = {255, 0, 0};
        mk_region1(w, "red.r", "red.s", nullptr, nullptr, red);
        // No colour is given here, which leads hitCallback to its default grey.
        mk_region1(w, "grey.r", "grey.s", nullptr, nullptr, nullptr);
        zu_list head;
        ZU_LIST_INIT(&head);
        mk_addmember("red.r", &head, nullptr, WMOP_UNION);
        mk_addmember("grey.r", &head, nullptr, WMOP_UNION);
        mk_comb(w, "pair", &head, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
        wdb_close(w);
    }
    static void TearDownTestSuite() {
        remove(path_.c_str());
        ospShutdown();
    }

    // A committed geometry of the given objects (no "objects" parameter when null).
    static ZARVIK *make(const char *objects, bool commit = true) {
        auto *device = reinterpret_cast<ospray::api::Device *>(ospGetCurrentDevice());
        // The caller holds the first reference, so each test finishes with refDec() and not with
        // delete.
        auto *g = new ZARVIK(*device);
        ospray::Param p;
        p.name = "filename";
        p.type = OSP_STRING;
        p.text = path_;
        g->setParam(p);
        // Null and "" are different cases: null leaves the parameter unset and commit() falls back
        // to "all", while "" is set and then splits into no names.
        if (objects) {
            ospray::Param o;
            o.name = "objects";
            o.type = OSP_STRING;
            o.text = objects;
            g->setParam(o);
        }
        // Tests that expect commit() to throw pass false and call it themselves; thrown from here,
        // the exception would lose the pointer to the geometry.
        if (commit) g->commit();
        return g;
    }

    // One ray through the packet interface, as Embree hands it to the geometry.
    static RTCRayHit shoot(const ZARVIK &g, const float org[3], const float dir[3], bool occlusion,
                           float tnear = 0.0f, float tfar = INFINITY, unsigned ctxInst = 3) {
        RTCRayHit rh;
        memset(&rh, 0, sizeof(rh));
        rh.ray.org_x = org[0];
        rh.ray.org_y = org[1];
        rh.ray.org_z = org[2];
        rh.ray.dir_x = dir[0];
        rh.ray.dir_y = dir[1];
        rh.ray.dir_z = dir[2];
        rh.ray.tnear = tnear;
        rh.ray.tfar = tfar;
        rh.ray.mask = ~0u;
        // The hit part starts as "no hit" because zarvikIntersectN_C leaves it alone when the ray
        // finds nothing.
        rh.hit.geomID = kInvalid;
        rh.hit.primID = kInvalid;
        rh.hit.instID[0] = kInvalid;
        RTCIntersectContext ctx;
        rtcInitIntersectContext(&ctx);
        // The instance number is not part of the ray; the callback copies it from this context
        // into a reported hit.
        ctx.instID[0] = ctxInst;
        // Embree marks an active ray with -1; a 0 here would make the callback skip the ray.
        int valid = -1;
        // A packet of one ray with geometry ID 5, the number the tests look for in geomID. For N =
        // 1 the packet layout is the same as a single RTCRayHit, which makes the cast valid, and
        // the results land in rh itself. The user pointer can be null since the geometry is passed
        // separately.
        RTCIntersectFunctionNArguments args{&valid, nullptr, 0, &ctx, reinterpret_cast<RTCRayHitN *>(&rh), 1, 5};
        zarvikIntersectN_C(&g, &args, occlusion);
        return rh;
    }

    static std::string path_;
};
std::string ZarvikGeometry::path_;

TEST_F(ZarvikGeometry, ObjectsParameterIsSplitAtCommas) {
    struct Case {
        const char *objects;
        std::vector<std::string> names;
    } cases[] = {
        {"red.r,,grey.r", {"red.r", "grey.r"}},
        {"", {"all"}},
        {",,", {"all"}},
        {nullptr, {"all"}},
        {"pair", {"pair"}},
    };
    // In "red.r,,grey.r" the commas are at 5 and 6, so the middle token is empty and skipped. When
    // no token is left, commit() loads "all" and records that name; as the database has no object
    // called "all", this means its top-level objects.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.objects ? c.objects : "(unset)");
        ZARVIK *g = make(c.objects);
        EXPECT_EQ(g->objectNames, c.names);
        // However many objects are loaded, Embree sees the whole model as a single user primitive.
        EXPECT_EQ(g->numPrimitives(), 1u);
        EXPECT_EQ(g->getSh()->super.numPrimitives, 1u);
        EXPECT_NE(g->embreeGeometry(), nullptr);
        EXPECT_TRUE(g->wasQueried("filename"));
        g->refDec();
    }
}

TEST_F(ZarvikGeometry, CommitFailuresCarryTheirMessages) {
    auto *device = reinterpret_cast<ospray::api::Device *>(ospGetCurrentDevice());
    ZARVIK *none = new ZARVIK(*device);
    try {
        none->commit();
        ADD_FAILURE() << "commit without a file name succeeded";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "Zarvik geometry requires 'filename' parameter");
    }
    // The throw comes before a database is opened, so there is no ray-tracing instance and the
    // count is zero.
    EXPECT_EQ(none->numPrimitives(), 0u);
    none->refDec();

    struct Case {
        const char *objects;
        const char *message;
    } cases[] = {
        {" red.r", "Failed to load Zarvik object:  red.r"},
        {"red.r,nothing", "Failed to load Zarvik object: nothing"},
    };
    // Names are not trimmed, so the leading blank becomes part of the name and the look-up fails.
    // In the second case "red.r" loads first, and the message names only the token that failed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.objects);
        ZARVIK *g = make(c.objects, false);
        try {
            g->commit();
            ADD_FAILURE() << "commit succeeded";
        } catch (const std::exception &e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // commit() clears the shared count before it loads anything and sets it again as its last
        // step, so a throw in between leaves it at zero.
        EXPECT_EQ(g->getSh()->super.numPrimitives, 0u);
        g->refDec();
    }

    ZARVIK *missing = make(nullptr, false);
    ospray::Param p;
    p.name = "filename";
    p.type = OSP_STRING;
    p.text = "/nonexistent/none.g";
    // Replaces the valid path that make() had set.
    missing->setParam(p);
    try {
        missing->commit();
        ADD_FAILURE() << "commit succeeded";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "Failed to open Zarvik database: /nonexistent/none.g");
    }
    missing->refDec();
}

TEST_F(ZarvikGeometry, ModuleEntryChecksTheInterfaceVersion) {
    // Major and minor must both match exactly, so an older minor version is refused too. The patch
    // number is ignored, as the 9 below shows.
    EXPECT_EQ(ospray_module_init_zarvik(3, 1, 0), OSP_VERSION_MISMATCH);
    EXPECT_EQ(ospray_module_init_zarvik(4, 0, 0), OSP_VERSION_MISMATCH);
    EXPECT_EQ(ospray_module_init_zarvik(3, 2, 9), OSP_NO_ERROR);
    // Creating the geometry by name goes through the object factory and so shows that the
    // registration took effect.
    ospray::cpp::Geometry g("zarvik");
    EXPECT_TRUE(g);
}

TEST_F(ZarvikGeometry, BoundsAreTheModelBox) {
    ZARVIK *g = make("red.r");
    RTCBounds b;
    ospray::zarvik::ZARVIK_sh *sh = g->getSh();
    // The user pointer is the shared record and not the class object; zarvikBounds follows its
    // geometry field, which commit() fills in.
    RTCBoundsFunctionArguments args{sh, 0, 0, &b};
    ospray::zarvik::zarvikBounds(&args);
    EXPECT_NEAR(b.lower_x, -10.0f, 1e-3);
    EXPECT_NEAR(b.upper_z, 10.0f, 1e-3);
    g->refDec();
}

TEST_F(ZarvikGeometry, IntersectionWritesHitAndColour) {
    ZARVIK *g = make(nullptr);
    const float org[3] = {0, 0, -100}, dir[3] = {0, 0, 1};
    // The ray starts at z = -100 and the sphere's surface is at z = -10, hence a distance of 90
    // and a normal pointing back along -z.
    RTCRayHit rh = shoot(*g, org, dir, false);
    EXPECT_NEAR(rh.ray.tfar, 90.0f, 1e-3);
    EXPECT_NEAR(rh.hit.Ng_z, -1.0f, 1e-4);
    EXPECT_EQ(rh.hit.geomID, 5u);
    EXPECT_EQ(rh.hit.primID, 0u);
    EXPECT_EQ(rh.hit.instID[0], 3u);
    // The packed colour is 0xFF0000FF. Its low half 0x00FF goes into u and its high half 0xFF00
    // into v; 16 bits each, because a float holds such integers exactly but not every 32-bit one.
    EXPECT_EQ(rh.hit.u, 255.0f);     // red 255, green 0
    EXPECT_EQ(rh.hit.v, 65280.0f);   // blue 0, alpha 255

    // A direction of another length gives the distance in its own units.
    const float dir2[3] = {0, 0, 2};
    // The library measures 90 along the unit direction, and traceRay scales that by 1 / 2, the
    // inverse of the direction's length.
    EXPECT_NEAR(shoot(*g, org, dir2, false).ray.tfar, 45.0f, 1e-3);

    // The uncoloured region is light grey.
    const float org2[3] = {100, 0, -100};
    RTCRayHit grey = shoot(*g, org2, dir, false);
    EXPECT_NEAR(grey.ray.tfar, 95.0f, 1e-3);
    // The default colour 0xFFCCCCCC splits into 0xCCCC = 52428 and 0xFFCC = 65484. Unpacked again,
    // each colour channel is 204 / 255 = 0.8.
    EXPECT_EQ(grey.hit.u, 52428.0f);
    EXPECT_EQ(grey.hit.v, 65484.0f);
    ospray::DifferentialGeometry dg;
    ZARVIK_postIntersect(&g->getSh()->super, &dg, &grey, 1, ospray::DG_COLOR);
    EXPECT_TRUE(dg.colorSet);
    EXPECT_NEAR(dg.color.x, 0.8f, 1e-6);
    EXPECT_NEAR(dg.color.y, 0.8f, 1e-6);
    EXPECT_NEAR(dg.color.z, 0.8f, 1e-6);
    EXPECT_NEAR(dg.color.w, 1.0f, 1e-6);

    // Without the colour request, or with colour off, the colour is left alone.
    ospray::DifferentialGeometry plain;
    // The normal is copied whatever the flags say; only the colour depends on them.
    ZARVIK_postIntersect(&g->getSh()->super, &plain, &grey, 1, ospray::DG_NG);
    EXPECT_FALSE(plain.colorSet);
    EXPECT_EQ(plain.Ng.z, grey.hit.Ng_z);
    // Written straight into the shared record, which postIntersect reads on each call; another
    // commit() would set it from the parameter again.
    g->getSh()->colorEnabled = 0;
    ospray::DifferentialGeometry off;
    ZARVIK_postIntersect(&g->getSh()->super, &off, &grey, 1, ospray::DG_COLOR);
    EXPECT_FALSE(off.colorSet);
    g->refDec();
}

TEST_F(ZarvikGeometry, ColourChannelsAreClampedAndRounded) {
    ZARVIK *g = make("red.r");
    // hitCallback reads the region's colour at each hit, so a change made after commit() shows in
    // the next shot.
    rt_iterate_regions(g->rtip, [](struct region *r, void *) {
        r->reg_mater.ma_color[0] = 1.2f;
        r->reg_mater.ma_color[1] = -0.1f;
        r->reg_mater.ma_color[2] = 0.5f;
        r->reg_mater.ma_color_valid = 1;
        return 0;
    }, nullptr);
    const float org[3] = {0, 0, -100}, dir[3] = {0, 0, 1};
    RTCRayHit rh = shoot(*g, org, dir, false);
    // Puts the two halves together again, red in the lowest byte. The middle value gives 0.5 * 255
    // + 0.5 = 128; 1.2 is clamped to 1 and -0.1 to 0 before the rounding.
    const uint32_t c = uint32_t(rh.hit.u) | (uint32_t(rh.hit.v) << 16);
    EXPECT_EQ(c & 0xFF, 255u);
    EXPECT_EQ((c >> 8) & 0xFF, 0u);
    EXPECT_EQ((c >> 16) & 0xFF, 128u);
    EXPECT_EQ(c >> 24, 255u);
    g->refDec();
}

TEST_F(ZarvikGeometry, HitsOutsideTheRayIntervalAreNotReported) {
    ZARVIK *g = make(nullptr);
    const float dir[3] = {0, 0, 1};
    // The sphere spans z from -10 to 10. "beyond tfar" has its surface at 90, past 80; with tnear
    // 120 the shot starts at z = 20, already behind it. With tnear 95 it starts at z = -5, so the
    // entry distance is negative and the exit is taken, 15 further on: 95 + 15 = 110.
    struct Case {
        const char *name;
        float org[3];
        float tnear, tfar;
        bool hit;
        float t;
    } cases[] = {
        {"miss", {50, 50, -100}, 0, INFINITY, false, 0},
        {"beyond tfar", {0, 0, -100}, 0, 80, false, 0},
        {"tnear past the sphere", {0, 0, -100}, 120, INFINITY, false, 0},
        {"starts inside: the exit", {0, 0, 0}, 0, INFINITY, true, 10},
        {"tnear inside: the exit", {0, 0, -100}, 95, INFINITY, true, 110},
        {"sphere behind the origin", {0, 0, 20}, 0, INFINITY, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RTCRayHit rh = shoot(*g, c.org, dir, false, c.tnear, c.tfar);
        if (c.hit) {
            EXPECT_EQ(rh.hit.geomID, 5u);
            EXPECT_NEAR(rh.ray.tfar, c.t, 1e-3);
        } else {
            EXPECT_EQ(rh.hit.geomID, kInvalid);
            EXPECT_EQ(rh.hit.primID, kInvalid);
            // Compared exactly, because without a hit the callback writes back the very tfar it
            // was given.
            EXPECT_EQ(rh.ray.tfar, c.tfar);
        }
    }
    g->refDec();
}

TEST_F(ZarvikGeometry, OcclusionMarksOnlyTfar) {
    ZARVIK *g = make(nullptr);
    const float org[3] = {0, 0, -100}, dir[3] = {0, 0, 1}, away[3] = {0, 0, -1};
    RTCRayHit hit = shoot(*g, org, dir, true);
    // Embree's sign for an occluded ray. In an occlusion query the packet holds rays without a hit
    // part, so tfar is the only place for the answer.
    EXPECT_EQ(hit.ray.tfar, -INFINITY);
    EXPECT_EQ(hit.hit.geomID, kInvalid);  // the hit part is not written
    RTCRayHit miss = shoot(*g, org, away, true);
    EXPECT_EQ(miss.ray.tfar, INFINITY);
    g->refDec();
}

TEST_F(ZarvikGeometry, EveryThreadGetsItsOwnResource) {
    ZARVIK *g = make(nullptr);
    const size_t n = g->resources.size();
    ASSERT_GE(n, 1u);
    // Thread indices are handed out once per process, and the first n map to the prepared
    // resources. At least 12 of these threads therefore have to use overflow records, more if
    // earlier tests have already taken indices.
    const size_t threads = n + 12;
    std::vector<resource *> used(threads, nullptr);
    std::vector<float> distance(threads, 0.0f);
    std::atomic<size_t> ready{0};
    std::vector<std::thread> pool;
    for (size_t i = 0; i < threads; i++) {
        pool.emplace_back([&, i] {
            // A barrier: no thread shoots before all are running, so that they compete for the
            // overflow list at the same time.
            ready++;
            while (ready.load() < threads) std::this_thread::yield();
            const float org[3] = {0, 0, -100}, dir[3] = {0, 0, 1};
            distance[i] = shoot(*g, org, dir, false).ray.tfar;
            // The shot has already assigned a resource, so this call returns the one cached for
            // the thread.
            used[i] = g->threadResource();
        });
    }
    for (auto &t : pool) t.join();
    // Threads may draw from different overflow blocks, but each has its own offset, so no two of
    // them end up with the same record.
    std::set<resource *> distinct(used.begin(), used.end());
    EXPECT_EQ(distinct.size(), threads);
    std::set<int> numbers;
    for (resource *r : used) {
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->magic, RESOURCE_MAGIC);
        numbers.insert(r->re_cpu);
    }
    // Overflow resources are numbered after every number handed out before.
    EXPECT_EQ(numbers.size(), threads);
    EXPECT_FALSE(g->overflowBlocks.empty());
    // Numbering goes on from n without gaps: with n = 4 a first block of 8 records gets 4 to 11,
    // and the next block starts at 12.
    int next = static_cast<int>(n);
    for (const auto &block : g->overflowBlocks) {
        // Each growth adds at least the larger of n and 8 to the previous block's size, or more if
        // the thread's offset demands it.
        EXPECT_GE(block.count, std::max<uint64_t>(n, 8));
        for (uint64_t j = 0; j < block.count; j++) EXPECT_EQ(block.records[j].re_cpu, next + int(j));
        next += int(block.count);
    }
    for (float d : distance) EXPECT_NEAR(d, 90.0f, 1e-3);
    // A commit takes a new generation: threads look their resource up again.
    const uint64_t before = g->generation.load();
    // All threads are joined by now, which matters because commit() frees the resources they used.
    // The new generation number keeps a cached pointer to a freed resource from being used again.
    g->commit();
    EXPECT_GT(g->generation.load(), before);
    EXPECT_TRUE(g->overflowBlocks.empty());
    g->refDec();
}

TEST_F(ZarvikGeometry, EmptyPartitionListWritesNothing) {
    partition head;
    memset(&head, 0, sizeof(head));
    head.pt_magic = PT_HD_MAGIC;
    // A head linked to itself is an empty list; hitCallback returns 1 before it looks at any
    // partition or at the ray.
    head.pt_forw = head.pt_back = &head;
    RTCRayHit rh;
    memset(&rh, 0, sizeof(rh));
    rh.hit.geomID = kInvalid;
    application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_uptr = &rh;
    EXPECT_EQ(ospray::zarvik::hitCallback(&ap, &head, nullptr), 1);
    EXPECT_EQ(rh.hit.geomID, kInvalid);
    // traceRay takes a result of zero or less as a miss and resets the IDs.
    EXPECT_EQ(ospray::zarvik::missCallback(&ap), 0);
}

TEST_F(ZarvikGeometry, CorruptPartitionEndsTheProcess) {
    struct hit bad;
    memset(&bad, 0, sizeof(bad));
    bad.hit_magic = 0x12345678u;
    partition head, part;
    memset(&head, 0, sizeof(head));
    memset(&part, 0, sizeof(part));
    head.pt_magic = PT_HD_MAGIC;
    // A ring of the head and one partition, so the callback goes past its empty-list test and
    // examines the hit.
    head.pt_forw = head.pt_back = &part;
    part.pt_magic = PT_MAGIC;
    part.pt_forw = part.pt_back = &head;
    part.pt_inhit = &bad;
    application ap;
    memset(&ap, 0, sizeof(ap));
    // The statement runs in a child process whose error output must match the pattern. The hit is
    // checked before the segment, so the null segment pointer in this partition is never reached.
    EXPECT_DEATH(ospray::zarvik::hitCallback(&ap, &head, nullptr), "struct hit");
}

// A frame rendered through the layer: the red sphere in the middle, the background around it.
TEST_F(ZarvikGeometry, RendersThroughTheLayer) {
    using rkcommon::math::vec3f;
    using rkcommon::math::vec4f;
    ospray::cpp::Geometry geom("zarvik");
    geom.setParam("filename", path_);
    geom.setParam("objects", "red.r");
    // Each object is committed before it is put into the next one, from the geometry up to the
    // world.
    geom.commit();
    ospray::cpp::GeometricModel model(geom);
    model.commit();
    ospray::cpp::Group group;
    group.setParam("geometry", ospray::cpp::CopiedData(model));
    group.commit();
    ospray::cpp::Instance inst(group);
    inst.commit();
    const OSPBounds b = ospGetBounds(inst.handle());
    EXPECT_NEAR(b.lower[0], -10.0f, 1e-3);
    EXPECT_NEAR(b.upper[1], 10.0f, 1e-3);
    ospray::cpp::Light ambient("ambient");
    ambient.setParam("intensity", 1.0f);
    ambient.commit();
    ospray::cpp::World world;
    world.setParam("instance", ospray::cpp::CopiedData(inst));
    world.setParam("light", ospray::cpp::CopiedData(ambient));
    world.commit();
    ospray::cpp::Camera camera("perspective");
    // From 100 away with a 30 degree field, half the image height covers about 26.8 units, so the
    // sphere of radius 10 spans about 6 pixels from the centre. The middle pixel lies well inside
    // it and the corner well outside.
    camera.setParam("position", vec3f(0, -100, 0));
    camera.setParam("direction", vec3f(0, 1, 0));
    camera.setParam("up", vec3f(0, 0, 1));
    camera.setParam("fovy", 30.0f);
    camera.commit();
    ospray::cpp::Renderer renderer("scivis");
    renderer.setParam("backgroundColor", vec4f(0, 0, 1, 1));
    renderer.commit();
    ospray::cpp::FrameBuffer fb(32, 32, OSP_FB_RGBA8, OSP_FB_COLOR);
    ospray::cpp::Future f = fb.renderFrame(renderer, camera, world);
    // renderFrame only starts the frame; the pixels may be read once the future has finished.
    f.wait();
    EXPECT_TRUE(f.isReady());
    EXPECT_GE(f.duration(), 0.0f);
    const auto *px = static_cast<const uint32_t *>(fb.map(OSP_FB_COLOR));
    ASSERT_NE(px, nullptr);
    // Row 16, column 16 of a 32 x 32 image. Both values are copied out before unmap, after which
    // the pointer is no longer valid.
    const uint32_t centre = px[16 * 32 + 16], corner = px[0];
    fb.unmap(px);
    EXPECT_EQ(centre & 0xFF, 255u);          // red, full ambient light
    EXPECT_EQ((centre >> 8) & 0xFFFF, 0u);   // no green or blue
    EXPECT_EQ(corner, 0xFFFF0000u);          // blue background, opaque
}

}  // namespace
