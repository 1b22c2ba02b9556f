// The render-method registry: set-up by name, plug-ins that hide built-in methods until they
// are unloaded, faulty plug-ins refused, unloading that switches a running render, and the
// shared hit callback.

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <scenery/camera.h>
#include <tracer/tie.h>

#include "log_capture.h"

namespace {

// Builds the path of a test plug-in; the directory comes from the build through
// SCENERY_PLUGIN_DIR. A name with no library behind it, such as "absent", yields a path that
// cannot be opened.
std::string plugin(const char *name) {
    return std::string(SCENERY_PLUGIN_DIR) + "/libmethod_" + name + ".so";
}

// render_camera_init has to run before a test looks up a method, as it makes the built-in ones
// available. The registry belongs to the process and not to this camera, so a test that loads a
// plug-in should unload it again.
class Registry : public testing::Test {
  protected:
    void SetUp() override {
        memset(&camera_, 0, sizeof(camera_));
        render_camera_init(&camera_, 1);
    }
    void TearDown() override { render_camera_free(&camera_); }

    render_camera_s camera_;
};

TEST_F(Registry, SetsUpAMethodByName) {
    render_s render{};
    EXPECT_EQ(render_shader_init(&render, "normal", nullptr), 0);
    ASSERT_NE(render.shader, nullptr);
    EXPECT_STREQ(render.shader, "normal");
    EXPECT_NE(render.work, nullptr);
    EXPECT_NE(render.free, nullptr);

    LogCapture log;
    // A copy of the working state, against which the failed lookup is compared: an unknown name
    // must leave the render usable with its earlier method.
    render_s before = render;
    EXPECT_EQ(render_shader_init(&render, "nothing", nullptr), -1);
    EXPECT_EQ(log.text(), "Shader \"nothing\" not found\n");
    EXPECT_EQ(render.work, before.work);
    EXPECT_EQ(render.shader, before.shader);
}

TEST_F(Registry, PluginHidesTheMethodOfItsNameUntilUnloaded) {
    const char *name = render_shader_load_plugin(plugin("phong").c_str());
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "phong");
    render_s render{};
    ASSERT_EQ(render_shader_init(&render, "phong", nullptr), 0);
    // Compares addresses, not text: the built-in method is called "phong" as well, so only the
    // pointer shows that the plug-in's entry was chosen.
    EXPECT_EQ(render.shader, name);
    fastf_t pixel[3] = {0, 0, 0};
    // Null engine and ray are acceptable here because the plug-in's paint function writes the
    // pixel and reads nothing else.
    render.work(&render, nullptr, nullptr, pixel);
    EXPECT_DOUBLE_EQ(pixel[0], 0.25);
    EXPECT_DOUBLE_EQ(pixel[1], 0.5);
    EXPECT_DOUBLE_EQ(pixel[2], 0.75);

    // Unloading the first entry while the render runs it switches the render to the next one.
    EXPECT_EQ(render_shader_unload_plugin(&render, "phong"), 0);
    ASSERT_NE(render.shader, nullptr);
    // A different name shows that the render moved to whichever entry now stands first, and not to
    // the built-in "phong" that the plug-in had been hiding.
    EXPECT_STRNE(render.shader, name);
    EXPECT_NE(render.work, nullptr);
}

TEST_F(Registry, FaultyPluginsAreRefused) {
    struct Case {
        const char *file;
        std::string message;
    };
    const std::string missing = plugin("absent");
    const Case cases[] = {
        {"noname", "Faulty plugin " + plugin("noname") + ": No name\n"},
        {"noinit", "Faulty plugin " + plugin("noinit") + ": No init\n"},
        {"absent", "Faulty plugin " + missing + ": "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        LogCapture log;
        EXPECT_EQ(render_shader_load_plugin(plugin(c.file).c_str()), nullptr);
        // Searching backwards from position 0 makes this a test for a prefix. The case of the
        // absent file needs that, since the dynamic loader's own wording follows the colon and
        // differs between systems.
        EXPECT_EQ(log.text().rfind(c.message, 0), 0u) << log.text();
    }
    // Nothing was registered under a faulty library's file name.
    LogCapture log;
    // A null render is allowed when no running render has to be switched.
    EXPECT_EQ(render_shader_unload_plugin(nullptr, "noname"), -1);
    EXPECT_EQ(log.text(), "Could not find shader \"noname\"\n");
}

// Removing built-in entries changes the registry for the rest of the process: these cases
// run in a child process of their own.
const char *const kBuiltinNames[] = {"component", "cut",  "depth", "flat",  "flos",  "grid",
                                     "normal",    "path", "phong", "spall", "surfel"};

// The statement runs in a child process and reports through its exit code and stderr. The chain of
// ok stops at the first failed step, and its last link checks that "normal" can no longer be set
// up once it has been removed.
TEST(RegistryIsolated, UnloadingFurtherDownSwitchesTheRenderToTheFirstEntry) {
    EXPECT_EXIT(
        {
            render_camera_s camera;
            memset(&camera, 0, sizeof(camera));
            render_camera_init(&camera, 1);
            const char *name = render_shader_load_plugin(plugin("phong").c_str());
            render_s render{};
            bool ok = name && render_shader_init(&render, "normal", nullptr) == 0;
            // The plug-in stands first; removing "normal" further down moves the render there.
            ok = ok && render_shader_unload_plugin(&render, "normal") == 0 && render.shader == name;
            ok = ok && render_shader_init(&render, "normal", nullptr) == -1;
            fprintf(stderr, ok ? "switched\n" : "wrong\n");
            exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "switched");
}

// The render need not be running the removed method: it runs "grid" while "depth" goes, and still
// moves to "surfel". Passing null when removing "surfel" and "spall" leaves the render untouched,
// so each move is caused by the next removal further down, of "flat" and then "flos". Those must
// lie below the first entry for the trick to work.
TEST(RegistryIsolated, BuiltInMethodsStandNewestFirst) {
    EXPECT_EXIT(
        {
            render_camera_s camera;
            memset(&camera, 0, sizeof(camera));
            render_camera_init(&camera, 1);
            // Each removal further down moves the render to the first entry, which shows
            // the order: surfel first, then spall, then phong.
            render_s render{};
            std::string order;
            render_shader_init(&render, "grid", nullptr);
            render_shader_unload_plugin(&render, "depth");
            order += render.shader;
            render_shader_unload_plugin(nullptr, "surfel");
            render_shader_unload_plugin(&render, "flat");
            order += std::string(" ") + render.shader;
            render_shader_unload_plugin(nullptr, "spall");
            render_shader_unload_plugin(&render, "flos");
            order += std::string(" ") + render.shader;
            fprintf(stderr, "%s\n", order.c_str());
            exit(0);
        },
        testing::ExitedWithCode(0), "surfel spall phong");
}

// All built-in methods except "normal" are removed first, so that taking away the last one leaves
// nothing to switch to. The statement has no exit call of its own: if the final unload returned,
// the test would fail.
TEST(RegistryDeath, UnloadingTheLastMethodARenderRunsEndsTheProcess) {
    EXPECT_EXIT(
        {
            render_camera_s camera;
            memset(&camera, 0, sizeof(camera));
            render_camera_init(&camera, 1);
            for (const char *n : kBuiltinNames)
                if (strcmp(n, "normal") != 0) render_shader_unload_plugin(nullptr, n);
            render_s render{};
            render_shader_init(&render, "normal", nullptr);
            render_shader_unload_plugin(&render, "normal");
        },
        testing::ExitedWithCode(255), "Unable to find suitable shader");
}

// The ray travels along +z, so a normal of +1 points the same way and is flipped to -1, while -1
// already faces the ray and stays. The callback returns the triangle's user pointer, for which the
// address of a plain int is enough.
TEST(RenderHit, TurnsTheNormalTowardsTheRay) {
    int mesh = 0;
    tie_triangle_s tri{};
    tri.user = &mesh;
    struct Case {
        double nz;
        double expect;
    };
    for (const Case &c : {Case{1, -1}, Case{-1, -1}}) {
        tie_shot_ray_s ray{};
        ray.dir[2] = 1;
        tie_hit_s hit{};
        hit.normal[2] = c.nz;
        EXPECT_EQ(render_hit(&ray, &hit, &tri, nullptr), &mesh);
        EXPECT_DOUBLE_EQ(hit.normal[2], c.expect);
    }
}

}  // namespace
