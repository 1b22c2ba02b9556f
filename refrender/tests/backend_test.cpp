// OsprayBackend: settings, progressive passes and accumulation, lights, scene loading from
// databases and OBJ files, and the database tree.

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <refrender/backend.h>
#include <refrender/module_list.h>

#include "test_db.h"

using rkcommon::math::vec3f;
using Backend = OsprayBackend;

namespace {

// Drives OsprayBackend the way an interactive client would: choose settings, size and camera, then
// poll advanceRender until enough passes are in. The drive helper holds that loop, and the render
// tests use its record of passes, the pixels and the in-flight state to check ordering, deferral
// and blending. The scene tests load temporary databases and OBJ files and compare bounds and
// error texts. The hierarchy and module list tests need no rendering. The library is started once
// for the whole program, while the tests make their own backends.
class Layer : public ::testing::Environment {
  public:
    void SetUp() override { ASSERT_EQ(ospInit(nullptr, nullptr), OSP_NO_ERROR); }
    void TearDown() override { ospShutdown(); }
};
// Registered before main runs, so the layer is up before a test constructs a backend. GoogleTest
// owns and deletes the object.
const auto *g_layer = ::testing::AddGlobalTestEnvironment(new Layer);

// Polls until the backend stops starting frames or the time runs out; returns the tile sizes of
// the finished passes.
std::vector<std::pair<int, int>> drive(Backend &b, uint64_t frames) {
    std::vector<std::pair<int, int>> passes;
    const auto t0 = std::chrono::steady_clock::now();
    // The deadline turns a stalled renderer into a failed expectation in the caller instead of a
    // test that hangs. Callers therefore have to check the frame count themselves.
    while (b.accumulatedFrames() < frames && std::chrono::steady_clock::now() < t0 + std::chrono::seconds(120)) {
        // Read before advancing, because collecting a pass can already move the backend on to the
        // next scale. Read afterwards, the sizes would belong to the wrong pass.
        const int scale = b.currentScale(), tw = b.tileWidth(), th = b.tileHeight();
        // True means a pass was finished and collected. Full-resolution passes are recorded as (0,
        // 0), so that expected lists need not repeat the image size.
        if (b.advanceRender(10)) passes.push_back(scale == 1 ? std::make_pair(0, 0) : std::make_pair(tw, th));
        else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return passes;
}

TEST(OsprayBackendSettings, ScalesAndClamps) {
    struct Case {
        int in, scale, index;
    } cases[] = {{12, 16, 0}, {5, 4, 2}, {6, 8, 1}, {3, 4, 2}, {0, 1, 4}, {-7, 1, 4}, {100, 16, 0}, {2, 2, 3}};
    // Scales go to the nearest power of two from 1 to 16, with ties going up: 5 becomes 4, while 6
    // and 12 become 8 and 16. The index runs the other way, from 0 for scale 16 to 4 for scale 1.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Backend::sanitizeScale(c.in), c.scale);
        EXPECT_EQ(Backend::scaleToIndex(c.in), c.index);
    }
    Backend b;
    // The setters correct a value instead of refusing it, so the getters return what is in force:
    // 40 ambient samples become 32, -3 become 0, and a timeout of 1 ms becomes 10.
    b.setCustomStartScale(5);
    EXPECT_EQ(b.customStartScale(), 4);
    b.setAoSamples(40);
    EXPECT_EQ(b.customAoSamples(), 32);
    b.setAoSamples(-3);
    EXPECT_EQ(b.customAoSamples(), 0);
    b.setPixelSamples(0);
    EXPECT_EQ(b.customPixelSamples(), 1);
    b.setCustomWatchdogTimeoutMs(1);
    EXPECT_EQ(b.customWatchdogTimeoutMs(), 10);
    // Channels are clamped one by one to the range 0 to 1; the 0.5 is in range and stays.
    b.setOpaqueBackgroundColor(vec3f(2, -1, 0.5f));
    EXPECT_EQ(b.backgroundColor(), vec3f(1, 0, 0.5f));
    // No frame has been rendered yet, and the rate must read 0 rather than come from a division by
    // a zero time.
    EXPECT_EQ(b.renderFPS(), 0.0f);
    EXPECT_STREQ(Backend::renderRequestTypeName(static_cast<Backend::RenderRequestType>(3)), "unknown");
}

TEST(OsprayBackendSettings, ValuesInForceFollowTheMode) {
    Backend b;
    // A preset outside the enumeration must still give usable values: scale 8 with one ambient and
    // one pixel sample.
    b.setAutomaticPreset(static_cast<Backend::AutomaticPreset>(7));
    EXPECT_EQ(b.startScaleForCurrentMode(), 8);
    EXPECT_EQ(b.configuredAoSamplesForCurrentMode(), 1);
    EXPECT_EQ(b.configuredPixelSamplesForCurrentMode(), 1);
    b.setAutomaticPreset(Backend::AutomaticPreset::Quality);
    EXPECT_EQ(b.startScaleForCurrentMode(), 4);
    EXPECT_EQ(b.configuredPixelSamplesForCurrentMode(), 2);
    // Stored while the automatic mode is still in force. The switch to Custom below brings it into
    // effect, so the start scale goes from the preset's 4 to 2.
    b.setCustomStartScale(2);
    b.setSettingsMode(Backend::SettingsMode::Custom);
    EXPECT_EQ(b.startScaleForCurrentMode(), 2);
    EXPECT_EQ(b.maxAccumulationFramesForCurrentMode(), 0);
}

TEST(OsprayBackendLights, KeyLightFollowsTheWorldUp) {
    const vec3f sun(-0.3f, -1.0f, -0.2f);
    struct Case {
        vec3f up, key;
    } cases[] = {{{0, 0, 1}, {-0.2822f, 0.1881f, -0.9407f}}, {{0, 1, 0}, {-0.2822f, -0.9407f, -0.1881f}},
                 {{0, 0, 0}, {-0.2822f, 0.1881f, -0.9407f}}};
    for (const Case &c : cases) {
        // The light is given for a Y-up world and comes back normalised; its length is about
        // 1.063, so y = -1 becomes -0.9407. For Z up, (x, y, z) turns into (x, -z, y), which makes
        // the light shine down along Z. A zero up vector is treated as Z up.
        const vec3f k = orientYUpDirectionForTesting(sun, c.up);
        EXPECT_NEAR(k.x, c.key.x, 1e-4);
        EXPECT_NEAR(k.y, c.key.y, 1e-4);
        EXPECT_NEAR(k.z, c.key.z, 1e-4);
    }
    Backend b;
    b.setWorldUp(vec3f(0, 0, 2));
    EXPECT_EQ(b.worldUp(), vec3f(0, 0, 1));
    // A zero vector has no direction to normalise, so the up axis remains Z here instead of
    // turning into NaN.
    b.setWorldUp(vec3f(0, 0, 0));
    EXPECT_EQ(b.worldUp(), vec3f(0, 0, 1));
    b.setWorldUp(vec3f(0, 3, 0));
    EXPECT_EQ(b.worldUp(), vec3f(0, 1, 0));
}

TEST(OsprayBackendRender, PassesThenAccumulation) {
    Backend b;
    b.init();
    ASSERT_EQ(b.lastError(), "");
    // Right after init there is already one instance, the built-in test mesh that is looked for in
    // the image below.
    EXPECT_EQ(b.debugSceneInstanceCount(), 1u);
    b.setSettingsMode(Backend::SettingsMode::Custom);
    b.setCustomStartScale(8);
    // Coarse passes count towards this limit too: the 16 frames below are 3 coarse passes and 13
    // at full size.
    b.setCustomMaxAccumulationFrames(16);
    b.resize(1200, 900);
    b.setCamera(vec3f(0, 0, -4), vec3f(0, 0, 3), vec3f(0, 1, 0), 60.0f);
    b.resetAccumulation();
    const auto passes = drive(b, 16);
    ASSERT_EQ(b.accumulatedFrames(), 16u);
    // Start scale 8 is halved pass by pass. Tile sizes round up: 900 / 8 = 112.5 gives 113, and
    // 1200 / 8 gives 150.
    const std::vector<std::pair<int, int>> expected = {{150, 113}, {300, 225}, {600, 450}, {0, 0}, {0, 0}, {0, 0},
                                                       {0, 0},     {0, 0},     {0, 0},     {0, 0}, {0, 0}, {0, 0},
                                                       {0, 0},     {0, 0},     {0, 0},     {0, 0}};
    EXPECT_EQ(passes, expected);
    // The image is complete: nothing more starts.
    for (int i = 0; i < 5; i++) EXPECT_FALSE(b.advanceRender(10));
    EXPECT_FALSE(b.inFlight());
    EXPECT_EQ(b.accumulatedFrames(), 16u);
    EXPECT_GT(b.lastFrameTimeMs(), 0.0f);
    // The test mesh is somewhere in the picture, the background elsewhere.
    const uint32_t *px = b.pixels();
    ASSERT_NE(px, nullptr);
    // The first pixel is a corner the mesh does not reach, so it serves as the background colour;
    // one differing pixel is enough to show that something was drawn.
    const uint32_t bg = px[0];
    bool other = false;
    for (size_t i = 0; i < size_t(1200) * 900 && !other; i++) other = px[i] != bg;
    EXPECT_TRUE(other);
}

TEST(OsprayBackendRender, ChangesWaitForTheFrameInFlight) {
    Backend b;
    b.init();
    b.setSettingsMode(Backend::SettingsMode::Custom);
    // Starting at scale 1 leaves out the coarse passes, so the first frame is already at full
    // size.
    b.setCustomStartScale(1);
    b.resize(400, 300);
    b.setCamera(vec3f(0, 0, -4), vec3f(0, 0, 3), vec3f(0, 1, 0), 60.0f);
    b.resetAccumulation();
    // The first call only starts a frame and has nothing to collect, hence false together with a
    // frame in flight. The changes below depend on that frame not having been collected yet.
    EXPECT_FALSE(b.advanceRender(10));
    ASSERT_TRUE(b.inFlight());
    // A sample change during a frame is refused and lost: the error is set and the old value
    // stays. A resize, in contrast, is remembered and applied later.
    b.setPixelSamples(4);
    EXPECT_EQ(b.lastError(), "Pixel sample update ignored while render is in flight.");
    EXPECT_EQ(b.customPixelSamples(), 1);
    b.resize(200, 100);
    EXPECT_EQ(b.width(), 400);  // deferred
    const auto t0 = std::chrono::steady_clock::now();
    // The call that collects the finished frame also applies the waiting resize, so the new size
    // is visible as soon as the loop ends.
    while (!b.advanceRender(10) && std::chrono::steady_clock::now() < t0 + std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(b.width(), 200);
    EXPECT_EQ(b.height(), 100);
    EXPECT_EQ(b.accumulatedFrames(), 0u);  // the resize restarted the progression
    // A new frame may or may not have started by now; after cancelling, none may be in flight.
    b.cancelRender();
    EXPECT_FALSE(b.inFlight());
}

TEST(OsprayBackendRender, InteractionPreemptsOnlyNonPreviewFrames) {
    Backend b;
    b.init();
    // The large image keeps the first frame running long enough for the changes below to meet it
    // in flight.
    b.resize(1600, 1200);
    b.setCamera(vec3f(0, 0, -4), vec3f(0, 0, 3), vec3f(0, 1, 0), 60.0f);
    EXPECT_FALSE(b.advanceRender(10));
    ASSERT_TRUE(b.inFlight());
    EXPECT_EQ(b.currentRenderRequestType(), Backend::RenderRequestType::Progressive);
    // The request type changes at once, although the frame in flight was started as a progressive
    // one.
    b.setInteracting(true);
    EXPECT_EQ(b.currentRenderRequestType(), Backend::RenderRequestType::Preview);
    // A camera change drops a progressive frame during interaction, but lets a preview finish. If
    // previews were dropped as well, steady camera movement could keep any of them from reaching
    // the screen.
    b.setCamera(vec3f(0, 0, -5), vec3f(0, 0, 3), vec3f(0, 1, 0), 60.0f);
    EXPECT_FALSE(b.inFlight());  // the progressive frame gave way at once
    EXPECT_FALSE(b.advanceRender(10));
    ASSERT_TRUE(b.inFlight());  // a preview frame
    b.setCamera(vec3f(0, 0, -6), vec3f(0, 0, 3), vec3f(0, 1, 0), 60.0f);
    EXPECT_TRUE(b.inFlight());  // deferred until the preview is collected
    b.cancelRender();
}

TEST(OsprayBackendRender, FirstAccumulationFramesBlendOverTheImageBefore) {
    // Over the cleared display of a new size, accumulation frame k (1 to 3) shows at 64 k / 256
    // of each byte, alpha included; from the fourth on the frame is shown as it is.
    auto corners = [](uint64_t frames) {
        // A fresh backend per call gives each run a cleared display to blend over; a reused one
        // would blend over the previous run's image.
        Backend b;
        b.init();
        b.setOpaqueBackgroundColor(vec3f(1.0f, 0.5f, 0.25f));
        b.setSettingsMode(Backend::SettingsMode::Custom);
        b.setCustomStartScale(1);
        b.setCustomAccumulationEnabled(true);
        // The limit equals the requested count, so the display stops at exactly that blend step.
        b.setCustomMaxAccumulationFrames(int(frames));
        b.resize(64, 48);
        b.setCamera(vec3f(0, 0, -4), vec3f(0, 0, 3), vec3f(0, 1, 0), 60.0f);
        b.resetAccumulation();
        drive(b, frames);
        EXPECT_EQ(b.accumulatedFrames(), frames);
        return std::make_pair(b.pixels()[0], b.pixels()[64 * 48 - 1]);
    };
    // Five frames are past the blending steps, so these pixels are the unblended reference for the
    // loop.
    const auto shown = corners(5);
    ASSERT_EQ(shown.first, shown.second);  // both corners are background
    for (uint32_t k = 1; k <= 4; k++) {
        SCOPED_TRACE(k);
        uint32_t expected = 0;
        // Works byte by byte with truncation: a byte of 255 at k = 1 gives 255 * 64 >> 8 = 63, and
        // k = 4 multiplies by 256 / 256 and changes nothing. Blending always starts from the
        // cleared image; at k = 2, blending over the first step's output would give 160 / 256
        // instead of 128 / 256.
        for (int byte = 0; byte < 4; byte++)
            expected |= ((((shown.first >> (8 * byte)) & 0xFFu) * 64u * k) >> 8) << (8 * byte);
        const auto blended = corners(k);
        EXPECT_EQ(blended.first, expected);
        EXPECT_EQ(blended.second, expected);
    }
}

TEST(OsprayBackendRender, EveryRendererKindRenders) {
    Backend b;
    b.init();
    b.setSettingsMode(Backend::SettingsMode::Custom);
    b.setCustomStartScale(1);
    b.setCustomMaxAccumulationFrames(2);
    b.resize(64, 48);
    b.setCamera(vec3f(0, 0, -4), vec3f(0, 0, 3), vec3f(0, 1, 0), 60.0f);
    // The kinds are switched on one backend, so each change starts from a renderer already in use.
    // With scivis last, the failed switch below has a known renderer to keep.
    for (const char *name : {"ao", "pathtracer", "scivis"}) {
        SCOPED_TRACE(name);
        b.setRenderer(name);
        EXPECT_EQ(b.currentRenderer(), name);
        drive(b, 2);
        EXPECT_EQ(b.accumulatedFrames(), 2u);
        EXPECT_EQ(b.lastError(), "");
    }
    // An unknown name reports the layer's own error text and leaves the working renderer in place.
    b.setRenderer("raytracer");
    EXPECT_EQ(b.lastError(), "cannot create renderer 'raytracer'");
    EXPECT_EQ(b.currentRenderer(), "scivis");
}

TEST(OsprayBackendScenes, DatabaseLoadsAndFailures) {
    refrender_test::TempPath db(".g");
    ASSERT_TRUE(refrender_test::writeSceneDb(db.path));
    Backend b;
    b.init();
    EXPECT_FALSE(b.loadZarvik("/nonexistent/model.g", "all"));
    EXPECT_EQ(b.lastError(), "Zarvik database file does not exist.");
    // The file exists this time, so the failure concerns the object name and has its own message.
    EXPECT_FALSE(b.loadZarvik(db.path, "red.r"));
    EXPECT_EQ(b.lastError(), "Requested Zarvik object was not found in the database.");
    // Only the top-level object is listed; members below it are left out.
    EXPECT_EQ(b.listZarvikObjects(db.path), std::vector<std::string>{"scene"});
    ASSERT_TRUE(b.loadZarvik(db.path, "scene")) << b.lastError();
    EXPECT_NEAR(b.getBoundsMin().x, -10.0f, 1e-3);
    EXPECT_NEAR(b.getBoundsMax().x, 105.0f, 1e-3);
    ASSERT_TRUE(b.loadZarvik(db.path, "")) << b.lastError();
    // The extent is the longest side of the box, here along x: 105 - (-10) = 115.
    EXPECT_NEAR(b.getBoundsMaxExtent(), 115.0f, 1e-3);
}

TEST(OsprayBackendScenes, WireframeOfADatabase) {
    refrender_test::TempPath db(".g");
    ASSERT_TRUE(refrender_test::writeSceneDb(db.path));
    Backend b;
    b.init();
    // Set before loading, so that the load itself builds wires.
    b.setVisualizationMode(Backend::VisualizationMode::Wireframe);
    ASSERT_TRUE(b.loadZarvik(db.path, "all")) << b.lastError();
    // Half a unit of tolerance, against 0.001 for the solid load above, leaves room for wires that
    // do not touch the outermost points of a curved surface.
    EXPECT_NEAR(b.getBoundsMin().x, -10.0f, 0.5);
    EXPECT_NEAR(b.getBoundsMax().x, 105.0f, 0.5);
    EXPECT_EQ(b.debugSceneInstanceCount(), 1u);
    // Objects without a colour of their own are drawn red.
    b.setSettingsMode(Backend::SettingsMode::Custom);
    b.setCustomStartScale(1);
    b.setCustomMaxAccumulationFrames(1);
    b.resize(400, 100);
    const vec3f c = b.getBoundsCenter();
    // Looks along +Y from 150 units away. Half the view is about 87 units high and 346 wide, so
    // the 115 units of the model fit inside.
    b.setCamera(c + vec3f(0, -150, 0), c, vec3f(0, 0, 1), 60.0f);
    b.resetAccumulation();
    drive(b, 1);
    ASSERT_EQ(b.accumulatedFrames(), 1u);
    // With one sample a pixel shows either a wire or the background.
    const uint32_t background = b.pixels()[0];
    size_t red = 0, other = 0;
    for (size_t i = 0; i < size_t(400) * 100; i++) {
        const uint32_t p = b.pixels()[i];
        if (p == background) continue;
        // Any red above zero counts, as long as green and blue are zero; alpha is ignored.
        // 0xFF00003F is red, while 0xFF001040 counts as other and fails the test.
        if ((p & 0xFF) > 0 && ((p >> 8) & 0xFFFF) == 0) red++;
        else other++;
    }
    EXPECT_GT(red, 0u);
    EXPECT_EQ(other, 0u);
}

TEST(OsprayBackendScenes, ObjFilesFromTheAssetImporterModels) {
    const std::string box = "/usr/share/assimp/models/OBJ/box.obj";
    const std::string points = "/usr/share/assimp/models/OBJ/testpoints.obj";
    // The sample models come from a separate package, so the test is skipped rather than failed
    // when they are absent.
    if (access(box.c_str(), R_OK) != 0) GTEST_SKIP() << "assimp-testmodels is not installed";
    Backend b;
    b.init();
    ASSERT_TRUE(b.loadObj(box)) << b.lastError();
    EXPECT_EQ(b.getBoundsMin(), vec3f(-0.5f, -0.5f, -0.5f));
    EXPECT_EQ(b.getBoundsMax(), vec3f(0.5f, 0.5f, 0.5f));
    // This file can be parsed but holds no faces to triangulate, which is reported differently
    // from a file that cannot be read. A failed load must leave the current scene alone.
    EXPECT_FALSE(b.loadObj(points));
    EXPECT_EQ(b.lastError(), "OBJ file did not contain any triangulated mesh data.");
    EXPECT_EQ(b.getBoundsMax(), vec3f(0.5f, 0.5f, 0.5f));  // the box stays
    EXPECT_FALSE(b.loadObj("/nonexistent/none.obj"));
    EXPECT_EQ(b.lastError(), "Could not parse OBJ file: /nonexistent/none.obj");
}

TEST(OsprayBackendScenes, ObjQuadIsTriangulated) {
    refrender_test::TempPath obj(".obj");
    {
        // The inner scope closes the stream, which flushes the text to disk before the backend
        // opens the file.
        std::ofstream f(obj.path);
        // The face uses vertices 1 to 4, counted from one, and reaches only (2, 1, 0). The fifth
        // vertex belongs to no face and alone accounts for the expected maximum of 5.
        f << "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\nv 5 5 5\nf 1 2 3 4\n";
    }
    Backend b;
    b.init();
    ASSERT_TRUE(b.loadObj(obj.path)) << b.lastError();
    EXPECT_EQ(b.getBoundsMax(), vec3f(5, 5, 5));  // an unused vertex counts for the box
}

TEST(OsprayBackendHierarchy, RootsAreSortedByByteValue) {
    refrender_test::TempPath db(".g");
    {
        rt_wdb *w = wdb_fopen(db.path.c_str());
        ASSERT_NE(w, nullptr);
        const double o[3] = {0, 0, 0};
        // Created in an order that is neither sorted nor reversed, so the sorted result cannot
        // come from the order in the file.
        for (const char *n : {"b", "a", "C"}) refrender_test::addSphereRegion(w, n, o, 1.0, nullptr);
        // b, a and C are groups of their regions; the regions are referenced, so not roots.
        refrender_test::addGroup(w, "b", {"b.r", "b.r"});
        refrender_test::addGroup(w, "a", {"a.r"});
        refrender_test::addGroup(w, "C", {"C.r", "missing"});
        // Closing finishes the database before the backend opens the same path to read it.
        wdb_close(w);
    }
    Backend b;
    // Reads the tree straight from the file; neither init nor a loaded scene is needed.
    const auto roots = b.getZarvikHierarchy(db.path);
    ASSERT_EQ(roots.size(), 3u);
    // Byte values put capitals first: C is 67, a is 97 and b is 98. A comparison that ignores case
    // would give a, b, C.
    EXPECT_EQ(roots[0].name, "C");
    EXPECT_EQ(roots[1].name, "a");
    EXPECT_EQ(roots[2].name, "b");
    EXPECT_TRUE(roots[0].isCombination);
    ASSERT_EQ(roots[0].children.size(), 1u);  // the missing member is left out
    EXPECT_TRUE(roots[0].children[0].isRegion);
    // The tree goes three levels down: the group, its region, and the solid as a leaf.
    ASSERT_EQ(roots[0].children[0].children.size(), 1u);
    EXPECT_TRUE(roots[0].children[0].children[0].isLeaf);
    EXPECT_EQ(roots[2].children.size(), 2u);  // a member referenced twice occurs twice
    EXPECT_TRUE(b.getZarvikHierarchy("").empty());
    EXPECT_TRUE(b.getZarvikHierarchy("/nonexistent/none.g").empty());
}

TEST(RefrenderModuleList, ZarvikJoinsTheList) {
    struct Case {
        const char *in;
        const char *out;  // null: unchanged
    } cases[] = {{nullptr, "zarvik"}, {"", "zarvik"}, {"foo", "foo,zarvik"}, {"foo,", "foo,zarvik"},
                 {" zarvik ", nullptr}, {"foo,\tzarvik", nullptr}, {"zarvik2", "zarvik2,zarvik"}};
    // Entries are compared as whole names after trimming spaces and tabs, so "zarvik2" does not
    // count as a match and the name is appended. A trailing comma is reused: "foo," becomes
    // "foo,zarvik" without an empty entry between.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in ? c.in : "(unset)");
        const auto r = refrender::extendedModuleList(c.in);
        if (c.out) {
            // Fatal, because the next line dereferences the optional. No value means the list
            // already names the module and needs no change.
            ASSERT_TRUE(r.has_value());
            EXPECT_EQ(*r, c.out);
        } else {
            EXPECT_FALSE(r.has_value());
        }
    }
}

}  // namespace
