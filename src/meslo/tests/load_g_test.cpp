// Database loading: regions become meshes newest first, BoT leaves are pushed face by face with
// the combination's colour, other regions are evaluated through NMG with the tree state's
// colour, coordinates are scaled to engine units, and the message-driven load refuses what it
// cannot load.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <scenery/mesh.h>
#include <tracer/tie.h>
#include <zu/list.h>

#include "log_capture.h"
#include "scenery_fixture.h"

namespace {

// Hit callback for tie_work_double. A non-null return ends the walk along the ray and becomes the
// result of the call, so the nearest triangle's mesh comes back; a ray that meets nothing gives
// null.
void *first_mesh(tie_shot_ray_s *, tie_hit_s *, tie_triangle_s *tri, void *) { return tri->user; }

// The list is a ring closed by the head, which carries no region of its own, so the walk starts
// after the head and stops on returning to it. The cast from list node to mesh relies on the links
// being the first member of meslo_mesh_s. An empty ring gives an empty vector.
std::vector<meslo_mesh_s *> mesh_list(meslo_mesh_s *head) {
    std::vector<meslo_mesh_s *> out;
    for (zu_list *p = head->l.forw; p != &head->l; p = p->forw)
        out.push_back(reinterpret_cast<meslo_mesh_s *>(p));
    return out;
}

// Each test writes its own database file and removes it afterwards. Tests should load through
// load(), because it records in loaded_ whether the engine has to be freed in TearDown.
class LoadG : public testing::Test {
  protected:
    void SetUp() override {
        path_ = scenery_test::scratch_path("load.g");
        ASSERT_TRUE(scenery_test::write_two_boxes(path_));
    }
    void TearDown() override {
        if (meshes_) meslo_free_meshes(meshes_);
        if (loaded_) tie_free_double(&tie_);
        unlink(path_.c_str());
    }
    // names must hold pointers that outlive the call, which string literals and a test's local
    // strings do. loaded_ becomes true only for a zero result, so a failed load never leads to
    // tie_free_double.
    int load(std::vector<const char *> names) {
        const int rc = load_g(&tie_, path_.c_str(), static_cast<int>(names.size()), names.data(),
                              &meshes_);
        loaded_ = rc == 0;
        return rc;
    }

    std::string path_;
    tie_instance_s tie_{};
    meslo_mesh_s *meshes_ = nullptr;
    bool loaded_ = false;
};

TEST_F(LoadG, LoadsBotAndNmgRegionsIntoAPreparedEngine) {
    ASSERT_EQ(load({"red.r", "green.r"}), 0);
    EXPECT_EQ(meshes_->l.magic, 0x01016580u);
    const std::vector<meslo_mesh_s *> list = mesh_list(meshes_);
    ASSERT_EQ(list.size(), 2u);
    // Newest first: red.r was asked for first and therefore stands last.
    meslo_mesh_s *green = list[0], *red = list[1];
    EXPECT_STREQ(green->name, "/green.r");
    EXPECT_STREQ(red->name, "/red.r");

    // The two kinds of region scale colour differently. The BoT region divides by 256, so 255
    // gives 0.99609375, while the NMG region's 255 comes out as exactly 1.0.
    EXPECT_DOUBLE_EQ(red->attributes->color[0], 0.99609375);
    EXPECT_DOUBLE_EQ(red->attributes->color[1], 0.0);
    EXPECT_DOUBLE_EQ(red->attributes->color[2], 0.0);
    EXPECT_DOUBLE_EQ(green->attributes->color[0], 0.0);
    EXPECT_DOUBLE_EQ(green->attributes->color[1], 1.0);
    EXPECT_DOUBLE_EQ(green->attributes->color[2], 0.0);
    EXPECT_EQ(red->material_id, 7);
    EXPECT_EQ(green->material_id, 9);
    for (meslo_mesh_s *m : list) {
        EXPECT_EQ(m->flags, 0u);
        EXPECT_EQ(m->texture, nullptr);
        EXPECT_EQ(m->attributes->ior, 0.0);
        EXPECT_EQ(m->attributes->emission, 0.0);
    }

    // Twelve BoT faces in face order, then the twelve triangles of the ARB8's six quads.
    EXPECT_NE(tie_.prepared, 0u);
    ASSERT_EQ(tie_.tri_count, 24u);
    int reds = 0, greens = 0;
    for (uint32_t i = 0; i < tie_.tri_count; ++i) {
        if (tie_.tri_list[i].user == red) ++reds;
        if (tie_.tri_list[i].user == green) ++greens;
        // The engine keeps the push order even after preparation: indices 0 to 11 belong to red.r
        // and 12 to 23 to green.r, the order of the names and not that of the mesh list.
        EXPECT_EQ(tie_.tri_list[i].user, i < 12 ? static_cast<void *>(red) : green) << i;
    }
    EXPECT_EQ(reds, 12);
    EXPECT_EQ(greens, 12);
    // The first BoT face is 0, 2, 3, and its corner 0 is (-1500, -500, -500), which divided by
    // 1000 gives this point.
    EXPECT_DOUBLE_EQ(tie_.tri_list[0].p0[0], -1.5);
    EXPECT_DOUBLE_EQ(tie_.tri_list[0].p0[1], -0.5);
    EXPECT_DOUBLE_EQ(tie_.tri_list[0].p0[2], -0.5);
    // The bounds enclose both boxes: red spans x from -1.5 to -0.5 and green from 0.5 to 1.5,
    // while y and z run from -0.5 to 0.5 in both.
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(tie_.bound_min[k], k == 0 ? -1.5 : -0.5, 1e-12);
        EXPECT_NEAR(tie_.bound_max[k], k == 0 ? 1.5 : 0.5, 1e-12);
    }

    // Rays from the front find each box's front face at y = -0.5.
    struct Shot { double x; meslo_mesh_s *mesh; };
    // The ray at x = 0 passes through the gap between the boxes and must miss. The other two start
    // at y = -10 and meet the face at y = -0.5, hence the distance of 9.5.
    for (const Shot &s : {Shot{-1.0, red}, Shot{1.0, green}, Shot{0.0, nullptr}}) {
        tie_shot_ray_s ray{};
        ray.origin[0] = s.x;
        ray.origin[1] = -10;
        ray.dir[1] = 1;
        tie_hit_s hit{};
        void *got = tie_work_double(&tie_, &ray, &hit, first_mesh, nullptr);
        EXPECT_EQ(got, s.mesh) << s.x;
        if (s.mesh) {
            EXPECT_NEAR(hit.dist, 9.5, 1e-9);
        }
    }
}

TEST_F(LoadG, RegionsWithoutColourGetTheDefaults) {
    ASSERT_EQ(load({"grey.r", "white.r"}), 0);
    const std::vector<meslo_mesh_s *> list = mesh_list(meshes_);
    ASSERT_EQ(list.size(), 2u);
    // A BoT region takes 192 / 256; an NMG region the tree state's white.
    EXPECT_STREQ(list[1]->name, "/grey.r");
    EXPECT_STREQ(list[0]->name, "/white.r");
    for (int k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(list[1]->attributes->color[k], 0.75);
        EXPECT_DOUBLE_EQ(list[0]->attributes->color[k], 1.0);
    }
}

TEST_F(LoadG, LongPathsAreCutTo255Characters) {
    const std::string group(200, 'g'), region(100, 'r');
    // The long region reuses the solid red.s, and the group above it is made as a plain
    // combination, so the path has two levels and still yields a single mesh.
    ASSERT_TRUE(scenery_test::write_two_boxes(path_, [&](rt_wdb *w) {
        const unsigned char rgb[3] = {10, 20, 30};
        scenery_test::add_region(w, region.c_str(), "red.s", rgb);
        mk_comb1(w, group.c_str(), region.c_str(), 0);
    }));
    ASSERT_EQ(load({group.c_str()}), 0);
    const std::vector<meslo_mesh_s *> list = mesh_list(meshes_);
    ASSERT_EQ(list.size(), 1u);
    // The full path has 1 + 200 + 1 + 100 = 302 characters. The stored name keeps the first 255: a
    // slash, the 200 g's, another slash and 53 of the r's.
    const std::string full = "/" + group + "/" + region;
    EXPECT_EQ(std::string(list[0]->name), full.substr(0, 255));
}

TEST_F(LoadG, UnopenableDatabaseFails) {
    LogCapture log;
    const std::string missing = path_ + ".missing";
    const char *names[1] = {"red.r"};
    // Calls load_g directly, so loaded_ stays false and TearDown leaves the engine alone; the mesh
    // pointer must still be null after the failure.
    EXPECT_EQ(load_g(&tie_, missing.c_str(), 1, names, &meshes_), -1);
    EXPECT_EQ(meshes_, nullptr);
    EXPECT_NE(log.text().find("Unable to open geometry database file (" + missing + ")\n"),
              std::string::npos)
        << log.text();
}

TEST(SlaveLoad, FormatCodes) {
    struct Case {
        char code;
        int32_t result;
        const char *err;
        const char *logged;
    };
    const Case cases[] = {
        {'+', -1, "", ""},
        {',', -1, "", ""},
        {'x', 1, "Unknown load format\n", ""},
        // The database format carries no file name: the load fails at the open.
        {'*', -1, "", "Unable to open geometry database file ((null))\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // The format code sits in byte 3 and the first object name begins at byte 8. Copying six
        // bytes takes the terminating null of "red.r" along.
        unsigned char data[64] = {};
        data[3] = static_cast<unsigned char>(c.code);
        data[4] = 1;
        memcpy(data + 8, "red.r", 6);
        tie_instance_s tie{};
        LogCapture log;
        testing::internal::CaptureStderr();
        const int32_t rc = slave_load(&tie, data);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, c.result);
        EXPECT_EQ(log.text(), c.logged);
        // An empty err means that stderr is not compared for that case, whereas the log must match
        // exactly in every case, including being empty.
        if (*c.err) {
            EXPECT_EQ(err, c.err);
        }
    }
}

}  // namespace
