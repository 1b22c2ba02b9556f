// The stack and extern shaders: pieces set up in order into slots, the region's record asking for
// every stacked input, unknown and empty pieces, the level limit, long names, the shader file of
// extern, render and print through every entry, and the registry left as it was.

#include <fstream>

#include <zu/str.h>

#include <shade/surface.h>

#include "surface_fixture.h"

namespace {

using namespace surface_test;

const double kFrom[3] = {0, -50, 0}, kAlongY[3] = {0, 1, 0};

// Binds the region to the shader text through the registry, as a region's shader string would.
int bind_shader(Scene &scene, const char *region, const std::string &text) {
    struct region *rp = scene.region(region);
    if (rp->reg_mater.ma_shader) zu_free(rp->reg_mater.ma_shader, "ma_shader");
    rp->reg_mater.ma_shader = zu_strdupm(text.c_str(), "ma_shader");
    return mlib_setup(registry(), rp, scene.rtip());
}

struct stk_specific *stack_of(struct region *rp) { return static_cast<struct stk_specific *>(rp->reg_udata); }

std::vector<std::string> entries(struct region *rp) {
    std::vector<std::string> out;
    for (int i = 0; i < STK_MAX_LEVELS && stack_of(rp)->mfuncs[i]; i++) out.push_back(stack_of(rp)->mfuncs[i]->mf_name);
    return out;
}

// The registry's names and links, to see that stacking changes neither.
std::vector<std::pair<const struct mfuncs *, const struct mfuncs *>> links() {
    std::vector<std::pair<const struct mfuncs *, const struct mfuncs *>> out;
    for (struct mfuncs *mfp = *registry(); mfp; mfp = mfp->mf_next) out.emplace_back(mfp, mfp->mf_next);
    return out;
}

TEST(StackSetup, PiecesInOrderAndTheRegionsInputs) {
    const auto before = links();
    Scene scene({sphere("s", 0, 0, 0, 10, nullptr), sphere("lamp", 0, -100, 100, 5, "light")}, false);
    EXPECT_EQ(mlib_setup(registry(), scene.region("lamp"), scene.rtip()), 1);
    EXPECT_EQ(bind_shader(scene, "s", "stack cloud thresh=0.5;plastic sh=4"), 1);
    struct region *rp = scene.region("s");
    EXPECT_EQ(entries(rp), (std::vector<std::string>{"cloud", "plastic"}));
    auto *cp = static_cast<struct cloud_specific *>(stack_of(rp)->udata[0]);
    EXPECT_EQ(cp->thresh, 0.5);
    EXPECT_EQ(static_cast<struct phong_specific *>(stack_of(rp)->udata[1])->shine, 4);
    // The region's own record asks for both shaders' inputs; the registered one is unchanged.
    EXPECT_EQ(mfuncs_of(rp)->mf_inputs, MFI_UV | MFI_NORMAL);
    EXPECT_STREQ(mfuncs_of(rp)->mf_name, "stack");
    EXPECT_EQ(stk_mfuncs[0].mf_inputs, 0);
    EXPECT_NE(mfuncs_of(rp), &stk_mfuncs[0]);
    EXPECT_EQ(links(), before);
}

TEST(StackSetup, UnknownPiecesAreDroppedAndTheirSlotReused) {
    Scene scene({sphere("s", 0, 0, 0, 10, nullptr), sphere("t", 30, 0, 0, 10, nullptr),
                 sphere("e", 60, 0, 0, 10, nullptr)},
                false);
    CapturedLog log;
    EXPECT_EQ(bind_shader(scene, "s", "stack flat;nosuch;plastic"), 1);
    EXPECT_EQ(entries(scene.region("s")), (std::vector<std::string>{"flat", "plastic"}));
    EXPECT_TRUE(log.has("stack_setup(nosuch):  material not known\n"));
    EXPECT_EQ(log.count("Problem in stack shader setup\n"), 1u);
    // A trailing ";" adds nothing and says nothing; an unknown last piece is not reported twice.
    CapturedLog quiet;
    EXPECT_EQ(bind_shader(scene, "t", "stack flat;"), 1);
    EXPECT_EQ(entries(scene.region("t")), (std::vector<std::string>{"flat"}));
    EXPECT_EQ(quiet.text(), "");
    EXPECT_EQ(bind_shader(scene, "e", "stack"), 1);
    EXPECT_TRUE(entries(scene.region("e")).empty());
}

TEST(StackSetup, AtMostSixteenLevels) {
    Scene scene({sphere("s", 0, 0, 0, 10, nullptr), sphere("full", 30, 0, 0, 10, nullptr)}, false);
    std::string sixteen = "stack flat", seventeen;
    for (int i = 1; i < 16; i++) sixteen += ";flat";
    seventeen = sixteen + ";flat";
    CapturedLog log;
    EXPECT_EQ(bind_shader(scene, "full", sixteen), 1);
    EXPECT_EQ(entries(scene.region("full")).size(), 16u);
    EXPECT_FALSE(log.has("max levels exceeded"));
    EXPECT_EQ(bind_shader(scene, "s", seventeen), 0);
    EXPECT_TRUE(log.has("sh_stk_setup: max levels exceeded\n"));
    EXPECT_EQ(entries(scene.region("s")).size(), 16u);
}

TEST(StackSetup, LongNamesAreCutAndTheRestIsParameters) {
    Scene scene({sphere("s", 0, 0, 0, 10, nullptr)}, false);
    struct region *rp = scene.region("s");
    char spec[] = "  abcdefghijklmnopqrstuvwxyz01234Xsh=3";
    void *data = nullptr;
    struct mfuncs *mfp = nullptr;
    CapturedLog log;
    EXPECT_EQ(stack_setup(spec, rp, &data, &mfp, scene.rtip()), -1);
    EXPECT_TRUE(log.has("stack_setup(abcdefghijklmnopqrstuvwxyz01234):  material not known\n"));
    char plain[] = "\tplastic sh=3";
    EXPECT_EQ(stack_setup(plain, rp, &data, &mfp, scene.rtip()), 0);
    EXPECT_STREQ(mfp->mf_name, "plastic");
    EXPECT_EQ(static_cast<struct phong_specific *>(data)->shine, 3);
    mfp->mf_free(data);
}

TEST(StackRender, EntriesShadeInOrder) {
    Scene scene({sphere("s", 0, 0, 0, 10, nullptr), sphere("e", 30, 0, 0, 10, nullptr)}, false);
    // flat sets the colour, then toon with no lights turns it black; the other order keeps flat's.
    ASSERT_EQ(bind_shader(scene, "s", "stack toon;flat color=0,1,0"), 1);
    ASSERT_EQ(bind_shader(scene, "e", "stack flat color=0,1,0;toon"), 1);
    std::vector<double> c = scene.shade(kFrom, kAlongY);
    EXPECT_EQ(c, (std::vector<double>{0, 1, 0}));
    const double from[3] = {30, -50, 0};
    EXPECT_EQ(scene.shade(from, kAlongY), (std::vector<double>{0, 0, 0}));

    CapturedLog log;
    struct region *rp = scene.region("s");
    mfuncs_of(rp)->mf_print(rp, rp->reg_udata);
    EXPECT_TRUE(log.has("~~~~starting stack print\n~~~~stack entry 0:\n"));
    EXPECT_TRUE(log.has("~~~~stack entry 1:\n"));
    EXPECT_TRUE(log.has("~~~~ending stack print\n"));
    EXPECT_EQ(sh_stk_render(nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(log.has("sh_stk_render: Null pointer\n"));
}

TEST(ExternShader, TheFileIsTheStack) {
    ScratchDir dir;
    const std::string file = dir.path("shader.txt");
    std::ofstream(file) << "flat color=0,0,1;plastic";
    Scene scene({sphere("s", 0, 0, 0, 10, nullptr)}, false);
    EXPECT_EQ(bind_shader(scene, "s", "extern " + file), 1);
    struct region *rp = scene.region("s");
    EXPECT_EQ(entries(rp), (std::vector<std::string>{"flat", "plastic"}));
    EXPECT_STREQ(mfuncs_of(rp)->mf_name, "extern");
    EXPECT_EQ(mfuncs_of(rp)->mf_inputs, MFI_HIT | MFI_NORMAL);
}

// The file is outside input: one that cannot be opened fails the set-up and the region falls back
// to the default shader.
TEST(ExternShader, MissingFileFallsBackToTheDefault) {
    for (const char *file : {"/nonexistent/zarvik-shader.txt", ""}) {
        SCOPED_TRACE(file);
        Scene scene({sphere("s", 0, 0, 0, 10, nullptr)}, false);
        CapturedLog log;
        EXPECT_EQ(bind_shader(scene, "s", std::string("extern ") + file), 1);
        EXPECT_STREQ(mfuncs_of(scene.region("s"))->mf_name, "default");
        EXPECT_TRUE(log.has(std::string("cannot open external shader file \"") + file + "\"\n"))
            << log.text();
    }
}

}  // namespace
