// The rendering layer: handles and parameters, modules, frames and their accumulation.

#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <cmath>

#include <stdexcept>
#include <string>
#include <vector>

#include <osplite/module.h>
#include <osplite/ospray_cpp.h>

using rkcommon::math::vec3f;
using rkcommon::math::vec3ui;
using rkcommon::math::vec4f;

namespace {

// Checks the osplite layer from both sides: through the C calls and C++ wrappers a client uses,
// and beneath them by casting handles to the implementation classes. One global environment starts
// the library before the first test and shuts it down after the last, so the tests share that
// initialised state but build their own objects. The object tests read parameters, arrays, modules
// and mesh checks directly. The frame tests build a small scene, commit it from the inside out,
// render, wait, then map the frame buffer and compare packed pixels.
class Layer : public ::testing::Environment {
  public:
    // A fatal failure here makes GoogleTest skip the tests, so none of them runs against a library
    // that did not start.
    void SetUp() override { ASSERT_EQ(ospInit(nullptr, nullptr), OSP_NO_ERROR); }
    void TearDown() override { ospShutdown(); }
};
// The initialiser runs before main, which registers the environment in time. GoogleTest takes
// ownership of the object, so nothing here may delete it.
const auto *g_layer = ::testing::AddGlobalTestEnvironment(new Layer);

// The same bad name is answered in two ways: the C call returns null, while the wrapper's
// constructor raises a runtime_error that quotes the kind and the name.
TEST(OspliteObjects, UnknownTypesGiveNullHandlesAndRaiseInHandles) {
    EXPECT_EQ(ospNewDevice("gpu"), nullptr);
    EXPECT_EQ(ospNewRenderer("raytracer"), nullptr);
    EXPECT_EQ(ospNewGeometry("teapot"), nullptr);
    EXPECT_EQ(ospNewLight("spot"), nullptr);
    EXPECT_EQ(ospNewMaterial("principled"), nullptr);
    EXPECT_EQ(ospNewCamera("orthographic"), nullptr);
    struct Case {
        const char *message;
        // Lambdas that capture nothing convert to plain function pointers, which lets the table
        // hold one constructor call per row.
        void (*make)();
    } cases[] = {
        {"cannot create renderer 'raytracer'", [] { ospray::cpp::Renderer r("raytracer"); }},
        {"cannot create geometry 'teapot'", [] { ospray::cpp::Geometry g("teapot"); }},
        {"cannot create light 'spot'", [] { ospray::cpp::Light l("spot"); }},
    };
    for (const Case &c : cases) {
        try {
            c.make();
            // Reached only if the constructor did not throw. An exception of another type is not
            // caught here and fails the test through GoogleTest.
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(OspliteObjects, ParametersAreTypedAndMarkedWhenRead) {
    ospray::cpp::Light light("distant");
    // The handle is the address of the implementation object, so the cast gives access to the
    // typed getters. The wrapper still owns the reference and must outlive this pointer.
    auto *o = reinterpret_cast<ospray::ManagedObject *>(light.handle());
    light.setParam("intensity", 3);  // an int where a float is read: the default stands
    light.setParam("direction", vec3f(1, 2, 3));
    light.setParam("unused", true);
    EXPECT_EQ(o->getParamFloat("intensity", 0.5f), 0.5f);
    EXPECT_EQ(o->getParamVec3f("direction", vec3f()), vec3f(1, 2, 3));
    // The mismatched float read above neither converted nor dropped the value: the int 3 is still
    // stored and comes back when asked for as an int.
    EXPECT_EQ(o->getParamInt("intensity", 0), 3);
    // The mark comes from the getVec3f-style read above, so this check has to follow it. Setting a
    // parameter does not mark it, as the next line shows.
    EXPECT_TRUE(o->wasQueried("direction"));
    EXPECT_FALSE(o->wasQueried("unused"));
    // Setting a name again replaces both value and type. The parameter is now a string, so the
    // vec3f read falls back to its default (9, 9, 9).
    light.setParam("direction", std::string("up"));
    EXPECT_EQ(o->getParamVec3f("direction", vec3f(9, 9, 9)), vec3f(9, 9, 9));
    light.removeParam("direction");
    // Had the string survived removal, this read of the matching type would give "up" instead of
    // the default.
    EXPECT_EQ(o->getParamString("direction", "none"), "none");
}

TEST(OspliteObjects, DataArraysAreCopies) {
    std::vector<vec3f> v = {{1, 2, 3}, {4, 5, 6}};
    ospray::cpp::CopiedData d(v);
    // Changing the source after the array is built tells a copy from a shared view: a view would
    // now read (0, 0, 0) as its first element.
    v[0] = vec3f(0, 0, 0);
    auto *data = reinterpret_cast<ospray::Data *>(d.handle());
    ASSERT_EQ(data->size(), 2u);
    EXPECT_EQ(data->as<vec3f>()[0], vec3f(1, 2, 3));
    // Objects in an array stay alive with it.
    ospray::cpp::CopiedData lights;
    {
        ospray::cpp::Light l("ambient");
        // The wrapper's reference ends with this scope, so the array's reference is the one left
        // and the use count below is exactly 1.
        lights = ospray::cpp::CopiedData(l);
    }
    auto *arr = reinterpret_cast<ospray::Data *>(lights.handle());
    // Fatal on purpose: the object access that follows makes sense only for an array whose
    // elements are object handles.
    ASSERT_EQ(arr->elementType(), OSP_OBJECT);
    EXPECT_EQ(arr->object(0)->type(), "ambient");
    EXPECT_EQ(arr->object(0)->useCount(), 1);
}

TEST(OspliteModules, OnlyPlainNamesFromTheLayerFolderAreLoaded) {
    // These names are refused for their form, with an invalid argument. The well-formed name after
    // the loop gets past that check and fails as an invalid operation because no such module is
    // found.
    for (const char *bad : {"../zarvik", "a/b", "", "x y", "zarvik;rm"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ospLoadModule(bad), OSP_INVALID_ARGUMENT);
    }
    EXPECT_EQ(ospLoadModule("no_such_module_here"), OSP_INVALID_OPERATION);
}

TEST(OspliteObjects, MeshCommitChecksItsIndices) {
    ospray::cpp::Geometry mesh("mesh");
    mesh.setParam("vertex.position", ospray::cpp::CopiedData(std::vector<vec3f>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    // Three vertices allow indices 0 to 2, so the 3 is one past the end and the commit must not
    // produce an Embree geometry.
    mesh.setParam("index", ospray::cpp::CopiedData(std::vector<vec3ui>{{0, 1, 3}}));
    mesh.commit();  // reported, not raised
    auto *g = reinterpret_cast<ospray::Geometry *>(mesh.handle());
    EXPECT_EQ(g->embreeGeometry(), nullptr);
    // A failed commit leaves the object usable: replacing the index array and committing again is
    // enough to get a geometry.
    mesh.setParam("index", ospray::cpp::CopiedData(std::vector<vec3ui>{{0, 1, 2}}));
    mesh.commit();
    EXPECT_NE(g->embreeGeometry(), nullptr);
    const OSPBounds b = ospGetBounds(mesh.handle());
    EXPECT_EQ(b.lower[0], 0.0f);
    EXPECT_EQ(b.upper[1], 1.0f);
}

// An instance of a group holding one quad of a colour across the view at z = 5, from y0 to y1.
ospray::cpp::Instance quadInstance(float y0, float y1, const vec4f &colour) {
    // Objects are built from the inside out, each committed before the next one takes it. The
    // local wrappers end on return, so the returned instance has to keep the group and what it
    // holds alive.
    ospray::cpp::Geometry mesh("mesh");
    mesh.setParam("vertex.position",
                  ospray::cpp::CopiedData(std::vector<vec3f>{{-10, y0, 5}, {10, y0, 5}, {10, y1, 5}, {-10, y1, 5}}));
    mesh.setParam("vertex.color", ospray::cpp::CopiedData(std::vector<vec4f>(4, colour)));
    // Two triangles share the diagonal from vertex 0 to vertex 2 and together cover the quad.
    mesh.setParam("index", ospray::cpp::CopiedData(std::vector<vec3ui>{{0, 1, 2}, {0, 2, 3}}));
    mesh.commit();
    ospray::cpp::GeometricModel model(mesh);
    model.commit();
    ospray::cpp::Group group;
    group.setParam("geometry", ospray::cpp::CopiedData(model));
    group.commit();
    ospray::cpp::Instance inst(group);
    inst.commit();
    return inst;
}

// A white quad filling the upper half of the view, under ambient light only.
struct QuadScene {
    ospray::cpp::World world;
    ospray::cpp::Camera camera{"perspective"};
    ospray::cpp::Renderer renderer{"scivis"};
    // The world and camera are committed here, the renderer is not. A test that sets renderer
    // parameters must commit them itself before rendering.
    QuadScene() {
        ospray::cpp::Instance inst = quadInstance(0, 10, vec4f(1, 1, 1, 1));
        ospray::cpp::Light ambient("ambient");
        ambient.setParam("intensity", 1.0f);
        ambient.commit();
        world.setParam("instance", ospray::cpp::CopiedData(inst));
        world.setParam("light", ospray::cpp::CopiedData(ambient));
        world.commit();
        camera.setParam("position", vec3f(0, 0, 0));
        camera.setParam("direction", vec3f(0, 0, 1));
        camera.setParam("up", vec3f(0, 1, 0));
        // With 90 degrees, half the view's height at z = 5 is 5 * tan(45) = 5. Quads reaching 10
        // from the axis therefore run past the edges and fill their half completely.
        camera.setParam("fovy", 90.0f);
        camera.commit();
    }
    uint32_t pixel(const ospray::cpp::FrameBuffer &fb, int x, int y) const {
        const auto *p = static_cast<const uint32_t *>(fb.map(OSP_FB_COLOR));
        // The row stride of 16 is fixed, so this helper fits only frame buffers 16 pixels wide:
        // (8, 15) reads element 15 * 16 + 8 = 248. The value is copied out before unmap ends the
        // use of the pointer.
        const uint32_t v = p[y * 16 + x];
        fb.unmap(p);
        return v;
    }
    // Waits for the frame, so a pixel read straight afterwards sees the finished image.
    void render(const ospray::cpp::FrameBuffer &fb) const { fb.renderFrame(renderer, camera, world).wait(); }
};

TEST(OspliteFrames, RowZeroIsTheBottom) {
    QuadScene s;
    s.renderer.setParam("backgroundColor", vec4f(0, 0, 0, 1));
    s.renderer.commit();
    ospray::cpp::FrameBuffer fb(16, 16, OSP_FB_RGBA8, OSP_FB_COLOR);
    s.render(fb);
    // The quad covers y from 0 up, so white in row 15 and opaque black background in row 0 show
    // that rows run from bottom to top.
    EXPECT_EQ(s.pixel(fb, 8, 15), 0xFFFFFFFFu);
    EXPECT_EQ(s.pixel(fb, 8, 0), 0xFF000000u);
}

TEST(OspliteFrames, AccumulationIsTheRunningMean) {
    QuadScene s;
    ospray::cpp::FrameBuffer fb(16, 16, OSP_FB_SRGBA, OSP_FB_COLOR | OSP_FB_ACCUM);
    s.renderer.setParam("backgroundColor", vec4f(0, 0, 0, 1));
    s.renderer.commit();
    s.render(fb);
    // Only the background changes between the two frames. Committing the renderer must not clear
    // what has been accumulated, or the mean below would be 1.
    s.renderer.setParam("backgroundColor", vec4f(1, 1, 1, 1));
    s.renderer.commit();
    s.render(fb);
    // The mean of 0 and 1 is 0.5 in linear light: 188 in sRGB.
    EXPECT_EQ(s.pixel(fb, 8, 0) & 0xFF, 188u);
    EXPECT_EQ(s.pixel(fb, 8, 15) & 0xFF, 255u);
    // Without the reset the third frame would average 0, 1 and 1 to 0.667, about 213 in sRGB. The
    // expected 255 shows that the black frame is forgotten.
    fb.resetAccumulation();
    s.render(fb);
    EXPECT_EQ(s.pixel(fb, 8, 0) & 0xFF, 255u);
}

TEST(OspliteFrames, EveryInstanceShowsItsOwnGroup) {
    // Red is the lowest byte and alpha the highest, so opaque red is 0xFF0000FF and opaque green
    // 0xFF00FF00.
    const uint32_t black = 0xFF000000u, red = 0xFF0000FFu, green = 0xFF00FF00u;
    struct Case {
        const char *name;
        std::vector<int> quads;  // 0: the red upper half, 1: the green lower half
        uint32_t top, bottom;
    };
    // Listing the two instances in both orders catches a lookup that uses the wrong instance's
    // group, which would swap the colours or repeat one of them.
    const Case cases[] = {
        {"upper alone", {0}, red, black},
        {"lower alone", {1}, black, green},
        {"both", {0, 1}, red, green},
        {"both, the other order", {1, 0}, red, green},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QuadScene s;
        std::vector<ospray::cpp::Instance> instances;
        for (int q : c.quads)
            instances.push_back(q == 0 ? quadInstance(0, 10, vec4f(1, 0, 0, 1)) : quadInstance(-10, 0, vec4f(0, 1, 0, 1)));
        // Replaces the white quad the scene was built with; its ambient light stays. The world
        // needs a new commit to take up the change.
        s.world.setParam("instance", ospray::cpp::CopiedData(instances));
        s.world.commit();
        s.renderer.setParam("backgroundColor", vec4f(0, 0, 0, 1));
        s.renderer.commit();
        ospray::cpp::FrameBuffer fb(16, 16, OSP_FB_RGBA8, OSP_FB_COLOR);
        s.render(fb);
        EXPECT_EQ(s.pixel(fb, 8, 15), c.top);
        EXPECT_EQ(s.pixel(fb, 8, 0), c.bottom);
    }
}

// A user geometry of one primitive: two balls, the small one casting its shadow on the large
// one, answered in Embree's packet form where the ray's stretch holds their surface.
struct Ball {
    float x, y, z, r;
};
// The centres are about 1.75 apart and the radii add up to 1.45, so the balls do not touch. The
// small one is nearer to a camera at the origin.
constexpr Ball kBalls[2] = {{0, 0, 5, 1}, {0.9f, 0.9f, 3.8f, 0.45f}};

void ballsBounds(const RTCBoundsFunctionArguments *args) {
    RTCBounds &b = *args->bounds_o;
    // Starts from an inverted, empty box that any ball widens. The result encloses both balls, for
    // example x from -1 to 1.35 and z from 3.35 to 6.
    b.lower_x = b.lower_y = b.lower_z = INFINITY;
    b.upper_x = b.upper_y = b.upper_z = -INFINITY;
    for (const Ball &s : kBalls) {
        b.lower_x = std::min(b.lower_x, s.x - s.r), b.upper_x = std::max(b.upper_x, s.x + s.r);
        b.lower_y = std::min(b.lower_y, s.y - s.r), b.upper_y = std::max(b.upper_y, s.y + s.r);
        b.lower_z = std::min(b.lower_z, s.z - s.r), b.upper_z = std::max(b.upper_z, s.z + s.r);
    }
}

// Serves both nearest-hit and occlusion queries for a packet of N rays; the flag decides what is
// written back. Rays that meet nothing are left unchanged.
void ballsIntersect(const RTCIntersectFunctionNArguments *args, bool occlusion) {
    const unsigned n = args->N;
    RTCRayN *rays = RTCRayHitN_RayN(args->rayhit, n);
    for (unsigned i = 0; i < n; i++) {
        // A zero in the mask marks an inactive ray, whose slots must not be touched. A null mask
        // is taken as all rays active.
        if (args->valid && !args->valid[i]) continue;
        const vec3f o(RTCRayN_org_x(rays, n, i), RTCRayN_org_y(rays, n, i), RTCRayN_org_z(rays, n, i));
        const vec3f d(RTCRayN_dir_x(rays, n, i), RTCRayN_dir_y(rays, n, i), RTCRayN_dir_z(rays, n, i));
        const float tnear = RTCRayN_tnear(rays, n, i);
        float best = RTCRayN_tfar(rays, n, i);
        const Ball *met = nullptr;
        for (const Ball &s : kBalls) {
            // Solves a*t*t + 2*b*t + c = 0, with b as half the usual coefficient, so the direction
            // need not have unit length. From the origin along (0, 0, 1) to the large ball: a = 1,
            // b = -5, c = 24, disc = 1, giving t = 4 and t = 6.
            const vec3f p = o - vec3f(s.x, s.y, s.z);
            const float a = rkcommon::math::dot(d, d), b = rkcommon::math::dot(p, d);
            const float disc = b * b - a * (rkcommon::math::dot(p, p) - s.r * s.r);
            if (disc < 0) continue;
            // The near root comes first; the far one counts when the near one lies outside the
            // range, as for a ray starting inside a ball. Lowering best makes the second ball win
            // only if it is no farther.
            for (float t : {(-b - std::sqrt(disc)) / a, (-b + std::sqrt(disc)) / a})
                if (t >= tnear && t <= best) {
                    best = t;
                    met = &s;
                    break;
                }
        }
        if (!met) continue;
        if (occlusion) {
            // Embree's sign for an occluded ray is a tfar of minus infinity. The hit fields are
            // skipped, since an occlusion query carries no hit record.
            RTCRayN_tfar(rays, n, i) = -INFINITY;
            continue;
        }
        RTCHitN *hits = RTCRayHitN_HitN(args->rayhit, n);
        RTCRayN_tfar(rays, n, i) = best;
        // The normal is the hit point minus the ball's centre, pointing outwards and left
        // unnormalised. The t = 4 hit above gives (0, 0, -1).
        RTCHitN_Ng_x(hits, n, i) = o.x + best * d.x - met->x;
        RTCHitN_Ng_y(hits, n, i) = o.y + best * d.y - met->y;
        RTCHitN_Ng_z(hits, n, i) = o.z + best * d.z - met->z;
        RTCHitN_u(hits, n, i) = RTCHitN_v(hits, n, i) = 0;
        RTCHitN_primID(hits, n, i) = args->primID;
        RTCHitN_geomID(hits, n, i) = args->geomID;
        // Passes on the instance being traversed, so that the hit can be traced back to its
        // instance.
        RTCHitN_instID(hits, n, i, 0) = args->context->instID[0];
    }
}

class Balls : public ospray::AddStructShared<ospray::Geometry, ospray::ispc::Geometry> {
  public:
    explicit Balls(ospray::api::Device &device) : AddStructShared(device, 0u) {
        *getSh() = ospray::ispc::Geometry{ospray::kGeometryTypeUser, 0, nullptr,
                                          reinterpret_cast<void *>(&ballsIntersect), {0, 0, 0}};
    }
    // Hands Embree the bounds callback and publishes the primitive count, which must agree with
    // numPrimitives(): both balls together are primitive 0.
    void commit() override {
        createEmbreeUserGeometry(ballsBounds);
        getSh()->numPrimitives = 1;
    }
    size_t numPrimitives() const override { return 1; }
};

TEST(OspliteFrames, AUserGeometryAloneShowsAsThroughEmbree) {
    // Must come before the wrapper below, whose constructor looks the name up and raises an error
    // for one that is not registered.
    ospray::ObjectFactory<ospray::Geometry>::registerType<Balls>("test balls");
    ospray::cpp::Geometry balls("test balls");
    balls.commit();
    ospray::cpp::GeometricModel model(balls);
    model.commit();
    ospray::cpp::Group group, empty;
    group.setParam("geometry", ospray::cpp::CopiedData(model));
    group.commit();
    empty.commit();
    ospray::cpp::Instance inst(group), nothing(empty);
    inst.commit();
    nothing.commit();
    ospray::cpp::Light ambient("ambient"), sun("distant");
    ambient.setParam("intensity", 0.4f);
    ambient.commit();
    // From the small ball's centre this direction reaches (0.3, 0.3, 5), inside the large ball, so
    // the shadow does fall on it.
    sun.setParam("direction", vec3f(-0.5f, -0.5f, 1));
    sun.commit();
    QuadScene s;
    s.camera.setParam("fovy", 40.0f);
    s.camera.commit();
    s.renderer.setParam("backgroundColor", vec4f(0, 0, 0, 1));
    // The two frames are compared exactly at the end, so the ambient samples must repeat from one
    // frame to the next.
    s.renderer.setParam("aoSamples", 1);
    s.renderer.setParam("shadows", true);
    s.renderer.commit();
    // The world of the balls alone, and the same with an instance of nothing beside them.
    std::vector<uint32_t> frames[2];
    for (int w = 0; w < 2; w++) {
        std::vector<ospray::cpp::Instance> instances{inst};
        if (w == 1) instances.push_back(nothing);
        s.world.setParam("instance", ospray::cpp::CopiedData(instances));
        s.world.setParam("light", ospray::cpp::CopiedData(std::vector<ospray::cpp::Light>{ambient, sun}));
        s.world.commit();
        ospray::cpp::FrameBuffer fb(16, 16, OSP_FB_RGBA8, OSP_FB_COLOR);
        s.render(fb);
        const auto *p = static_cast<const uint32_t *>(fb.map(OSP_FB_COLOR));
        frames[w].assign(p, p + 16 * 16);
        fb.unmap(p);
    }
    EXPECT_NE(frames[0][8 * 16 + 8], 0xFF000000u);
    // At z = 5 half the view is 5 * tan(20), about 1.82, so the corner looks well past the large
    // ball's radius of 1 and must show background.
    EXPECT_EQ(frames[0][0], 0xFF000000u);
    for (int i = 0; i < 16 * 16; i++) EXPECT_EQ(frames[0][i], frames[1][i]) << "pixel " << i % 16 << ", " << i / 16;
}

TEST(OspliteFrames, FuturesReportAndCancel) {
    QuadScene s;
    ospray::cpp::FrameBuffer fb(16, 16, OSP_FB_SRGBA, OSP_FB_COLOR);
    ospray::cpp::Future f = fb.renderFrame(s.renderer, s.camera, s.world);
    f.wait(OSP_FRAME_FINISHED);
    EXPECT_TRUE(f.isReady(OSP_FRAME_FINISHED));
    EXPECT_GT(f.duration(), 0.0f);
    // Four million pixels make it likely that the frame is still running when cancel is called,
    // though the checks hold either way.
    ospray::cpp::FrameBuffer big(2000, 2000, OSP_FB_SRGBA, OSP_FB_COLOR);
    ospray::cpp::Future g = big.renderFrame(s.renderer, s.camera, s.world);
    g.cancel();
    // Waiting on a cancelled frame must return, and the future then counts as ready.
    g.wait();
    EXPECT_TRUE(g.isReady());
    // A missing renderer is answered with a null future, not with an exception.
    EXPECT_EQ(ospRenderFrame(fb.handle(), nullptr, s.camera.handle(), s.world.handle()), nullptr);
}

}  // namespace
