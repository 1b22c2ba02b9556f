// The topology checks of bot check on small meshes and on the Asset Importer's sample STL
// meshes, and the drawings of -V.

#include <geocmd/display_list.h>
#include <zv/scene_obj.h>
#include <zv/vlist.h>

#include <map>

#include "bot_fixture.h"

namespace {

using bot_test::BotTest;
using bot_test::Mesh;

// Commands drawn per display-list entry.
std::map<std::string, size_t> drawn(ged *gedp) {
    std::map<std::string, size_t> out;
    display_list *gdlp;
    ZU_LIST_FOR(gdlp, display_list, ged_dl(gedp)) {
        size_t n = 0;
        zv_scene_obj *s;
        ZU_LIST_FOR(s, zv_scene_obj, &gdlp->dl_head_scene_obj) n += zv_vlist_cmd_cnt(&s->vlist);
        out[zu_vls_cstr(&gdlp->dl_pathname)] = n;
    }
    return out;
}

Mesh flipped_tetra() {
    Mesh t = bot_test::tetra();
    std::swap(t.f[1], t.f[2]);
    return t;
}

Mesh open_tetra() {
    Mesh t = bot_test::tetra();
    t.f.resize(9);
    return t;
}

class BotCheck : public BotTest {
  protected:
    std::string check(std::vector<const char *> words, int expect_ret = 0) {
        words.insert(words.begin(), {"bot", "check"});
        EXPECT_EQ(run(words), expect_ret);
        return out();
    }
};

TEST_F(BotCheck, SmallMeshes) {
    put("t", bot_test::tetra());
    put("open", open_tetra());
    put("flip", flipped_tetra());
    put("cwt", flipped_tetra(), RT_BOT_CW);
    Mesh fan = {{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1}, {0, 1, 2, 1, 0, 3, 0, 1, 4}};
    put("fan", fan);
    Mesh degen = bot_test::tetra();
    degen.f.insert(degen.f.end(), {0, 0, 1});
    put("degen", degen);
    put("plate", open_tetra(), RT_BOT_CCW, RT_BOT_PLATE, {1, 1, 1});
    struct Case {
        const char *check;
        const char *object;
        const char *answer;
    } cases[] = {
        {nullptr, "t", "1"},
        {"solid", "t", "1"},
        {"manifold", "t", "1"},
        {"open_edges", "t", "0"},
        {"flipped_edges", "t", "0"},
        {"extra_edges", "t", "0"},
        {"degen_faces", "t", "0"},
        {nullptr, "open", "0"},
        {"open_edges", "open", "1"},
        {"manifold", "open", "0"},
        {"flipped_edges", "open", "1"},
        {"flipped_edges", "flip", "1"},
        {"manifold", "flip", "0"},
        {nullptr, "flip", "0"},
        {"extra_edges", "fan", "1"},
        {"degen_faces", "degen", "1"},
        {nullptr, "plate", "1"},
        // One reversed face stays wrong whichever way the mesh is marked.
        {"manifold", "cwt", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.check ? c.check : "(none)") + " " + c.object);
        if (c.check)
            EXPECT_EQ(check({c.check, c.object}), c.answer);
        else
            EXPECT_EQ(check({c.object}), c.answer);
    }
    // The reversed tetrahedron's first face runs 0, 1, 2: marked clockwise, all its faces do.
    Mesh inside_out = bot_test::tetra();
    for (size_t f = 0; f < inside_out.nf(); ++f)
        std::swap(inside_out.f[3 * f + 1], inside_out.f[3 * f + 2]);
    put("cw", inside_out, RT_BOT_CW);
    EXPECT_EQ(check({"manifold", "cw"}), "1");
    EXPECT_EQ(check({"cw"}), "1");
}

TEST_F(BotCheck, ListingAndUnknownCheck) {
    put("t", bot_test::tetra());
    const std::string listing = check({});
    EXPECT_EQ(
        listing.rfind("bot [options] check [subcommand] <objname>\nAvailable subcommands:\n", 0),
        0u);
    EXPECT_NE(listing.find("  degen_faces    Check BoT for degenerate faces\n"), std::string::npos)
        << listing;
    EXPECT_NE(listing.find("  solid          Check if BoT defines a topologically closed solid\n"),
              std::string::npos)
        << listing;
    EXPECT_EQ(check({"--print-help"}), listing);
    EXPECT_EQ(check({"nosuch", "t"}, 1), "invalid subcommand \"nosuch\" specified\n" + listing);
    EXPECT_EQ(
        check({"--print-help", "manifold"}),
        "bot [options] manifold <objname>\nCheck BoT for validity using the Manifold library\n");
}

TEST_F(BotCheck, VisualizeDrawsProblemAndOtherEdgesTogether) {
    put("flip", flipped_tetra());
    EXPECT_EQ(run({"bot", "-V", "check", "flipped_edges", "flip"}), 0);
    EXPECT_EQ(out(), "1");
    const auto d = drawn(gedp_);
    // Both sets are published: the problem edges in yellow, the others in red, 6 edges in all.
    ASSERT_EQ(d.count("flip_flipped_edgesffff00"), 1u) << d.size();
    ASSERT_EQ(d.count("flip_flipped_edgesff0000"), 1u);
    EXPECT_EQ(d.at("flip_flipped_edgesffff00") + d.at("flip_flipped_edgesff0000"), 12u);
    // With -C the problem edges take that colour.
    put("open", open_tetra());
    EXPECT_EQ(run({"bot", "-V", "-C", "0/255/0", "check", "open_edges", "open"}), 0);
    EXPECT_EQ(out(), "1");
    const auto d2 = drawn(gedp_);
    // (the display objects are named by the colour in hex without leading zeros)
    EXPECT_EQ(d2.count("open_open_edgesff00"), 1u);
    // A closed mesh has nothing to draw.
    put("t", bot_test::tetra());
    EXPECT_EQ(run({"bot", "-V", "check", "open_edges", "t"}), 0);
    EXPECT_EQ(out(), "0");
    EXPECT_EQ(drawn(gedp_).count("t_open_edgesffff00"), 0u);
}

TEST_F(BotCheck, VisualizeDegenerateFacesAndSolidity) {
    Mesh degen = bot_test::tetra();
    degen.f.insert(degen.f.end(), {0, 0, 1});
    put("degen", degen);
    EXPECT_EQ(run({"bot", "-V", "check", "degen_faces", "degen"}), 0);
    EXPECT_EQ(out(), "1");
    auto d = drawn(gedp_);
    // The degenerate face's edges (0,0) and (0,1) in yellow, the tetrahedron's other five in red.
    EXPECT_EQ(d["degen_degen_facesffff00"], 4u);
    EXPECT_EQ(d["degen_degen_facesff0000"], 10u);
    // The box without its last face: the three lone edges in yellow, the other edges in red.
    Mesh open_box = bot_test::box();
    open_box.f.resize(open_box.f.size() - 3);
    put("open", open_box);
    EXPECT_EQ(run({"bot", "-V", "check", "solid", "open"}), 0);
    EXPECT_EQ(out(), "0");
    d = drawn(gedp_);
    EXPECT_EQ(d["open_non_solid_ueffff00"], 6u);
    EXPECT_EQ(d["open_non_solid_neff0000"], 30u);
    EXPECT_EQ(d.count("open_non_solid_dexff"), 0u);
}

TEST_F(BotCheck, SampleStlMeshes) {
    const std::string dir = ASSIMP_MODELS_DIR "/STL/";
    Mesh wuson, hole;
    if (!bot_test::read_stl(dir + "Wuson.stl", wuson) ||
        !bot_test::read_stl(dir + "sphereWithHole.stl", hole))
        GTEST_SKIP()
            << "the Asset Importer's sample STL meshes (assimp-testmodels) are not installed";
    ASSERT_EQ(wuson.nf(), 3732u);
    ASSERT_EQ(wuson.nv(), 2117u);
    ASSERT_EQ(hole.nf(), 285u);
    ASSERT_EQ(hole.nv(), 146u);
    put("w", wuson);
    put("h", hole);
    EXPECT_EQ(check({"open_edges", "w"}), "1");
    EXPECT_EQ(check({"extra_edges", "w"}), "0");
    EXPECT_EQ(check({"degen_faces", "w"}), "0");
    EXPECT_EQ(check({"w"}), "0");
    EXPECT_EQ(check({"open_edges", "h"}), "1");
    EXPECT_EQ(check({"h"}), "0");
    // Its open edges drawn: 412 lone edges, each a move and a draw.
    EXPECT_EQ(run({"bot", "-V", "check", "open_edges", "w"}), 0);
    EXPECT_EQ(drawn(gedp_)["w_open_edgesffff00"], 2u * 412);
}

}  // namespace
