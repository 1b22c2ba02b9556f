// dm and screengrab: attaching display managers to views, their names, the subcommands that
// read and set them, the during-callback, and grabbing the shown image or the framebuffer.

#include <png.h>

#include <cstdio>

#include "display_cmds_fixture.h"

namespace display_cmds_test {
namespace {

// The DmTest cases run command words through the fixture and compare the status and the result
// text, which is that of the latest command and so is read before the next run. Displays come from
// two sources: dm attach puts null displays on views, while rec() hangs the recording back-end on
// the current view where a framebuffer, colours or variables are needed. The fixture builds a new
// context for each test, so automatic names start again at nu-0. Screen grabs are checked by
// decoding the written PNG with png_info.
class DmTest : public DisplayTest {};

TEST_F(DmTest, AttachNamesDisplaysAndSizesTheirViews) {
    // Cleared first, so that the 512 x 512 read below must come from the attach and not from the
    // view's earlier size.
    view()->gv_width = 0;
    view()->gv_height = 0;
    ASSERT_EQ(run({"dm", "attach", "nu"}), GED_OK) << result();
    auto *first = static_cast<struct dm *>(view()->gv_display);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(zu_vls_cstr(dm_get_pathname(first)), "nu-0");
    EXPECT_EQ(view()->gv_width, 512);
    EXPECT_EQ(view()->gv_height, 512);

    // The current view has one now: a second attach makes a new view for the next name.
    ASSERT_EQ(run({"dm", "attach", "nu"}), GED_OK) << result();
    EXPECT_EQ(view()->gv_display, first);
    struct zu_ptbl *views = zv_set_views(&gedp()->ged_views);
    ASSERT_EQ(views->count, 2);
    auto *made = static_cast<struct zview *>(ZU_PTBL_GET(views, 1));
    ASSERT_NE(made->gv_display, nullptr);
    EXPECT_STREQ(zu_vls_cstr(dm_get_pathname(static_cast<struct dm *>(made->gv_display))), "nu-1");

    // list: the current view's first, then the others.
    ASSERT_EQ(run({"dm", "list"}), GED_OK);
    EXPECT_EQ(result(), "nu-0\nnu-1\n");
    ASSERT_EQ(run({"dm", "-v", "list"}), GED_OK);
    EXPECT_EQ(result(), " nu-0 (nu)\n nu-1 (nu)\n");
    ASSERT_EQ(run({"dm", "type"}), GED_OK);
    EXPECT_EQ(result(), "nu\n");
    // A name reaches a display on a view other than the current one. The width it reports is 0,
    // although the attach sized the first view to 512.
    ASSERT_EQ(run({"dm", "width", "nu-1"}), GED_OK);
    EXPECT_EQ(result(), "0\n");
}

TEST_F(DmTest, AttachRefusals) {
    struct Case {
        const char *name;
        std::vector<const char *> words;
        std::string message;
    };
    // In the first row -d gives the name a, then nu is taken as the type and b as a second name;
    // the message puts the positional name first.
    const Case cases[] = {
        {"two names",
         {"dm", "attach", "-d", "a", "nu", "b"},
         "Two different dm names specified: b and a\n"},
        {"no type", {"dm", "attach"}, "Usage: dm [options] attach type [name]"},
        {"unknown type", {"dm", "attach", "nosuchtype", "x"}, "failed to create DM x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.words), GED_ERROR);
        EXPECT_EQ(result(), c.message);
    }
    ASSERT_EQ(run({"dm", "attach", "nu", "mine"}), GED_OK) << result();
    // A given name is used as it stands and must be free, unlike the automatic names, which move
    // on to the next number.
    EXPECT_EQ(run({"dm", "attach", "nu", "mine"}), GED_ERROR);
    EXPECT_EQ(result(), "DM mine already exists");
}

TEST_F(DmTest, BackgroundGradientOnRec) {
    ASSERT_NE(rec(), nullptr);
    ASSERT_EQ(run({"dm", "bg", "255/0/0", "0/0/255"}), GED_OK) << result();
    ASSERT_EQ(run({"dm", "bg"}), GED_OK);
    EXPECT_EQ(result(), "255/0/0->0/0/255\n");
    // Three separate numbers make one colour, not three; the query then prints a single colour
    // without the arrow.
    ASSERT_EQ(run({"dm", "bg", "0", "0", "255"}), GED_OK) << result();
    ASSERT_EQ(run({"dm", "bg"}), GED_OK);
    EXPECT_EQ(result(), "0/0/255\n");
    EXPECT_EQ(run({"dm", "bg", "nocolour"}), GED_ERROR);
    EXPECT_EQ(result(), "invalid color specification\n");
    // Read again after the refusal: the bad word must leave the earlier colour in place.
    ASSERT_EQ(run({"dm", "bg"}), GED_OK);
    EXPECT_EQ(result(), "0/0/255\n");
}

TEST_F(DmTest, FindingDisplaysByName) {
    EXPECT_EQ(run({"dm", "height"}), GED_ERROR);
    EXPECT_EQ(result(), ": no current DM is set in GED's current view\n");
    EXPECT_EQ(run({"dm", "bg"}), GED_ERROR);
    EXPECT_EQ(result(), ": no current DM is set in GED's current view\n");
    // The message depends on whether a view has a display at all, so this run must come before
    // rec(); with rec-0 attached the same unknown name gives the "no DM with name" text below.
    EXPECT_EQ(run({"dm", "height", "nosuch"}), GED_ERROR);
    EXPECT_EQ(result(), ": no views have associated DMs defined\n");
    ASSERT_NE(rec(640, 480), nullptr);
    ASSERT_EQ(run({"dm", "height"}), GED_OK);
    EXPECT_EQ(result(), "480\n");
    ASSERT_EQ(run({"dm", "width", "rec-0"}), GED_OK);
    EXPECT_EQ(result(), "640\n");
    EXPECT_EQ(run({"dm", "height", "nosuch"}), GED_ERROR);
    EXPECT_EQ(result(), ": no DM with name nosuch found\n");
    // A back-end without variables.
    EXPECT_EQ(run({"dm", "set", "key", "val"}), GED_ERROR);
    EXPECT_EQ(result(), "display manager has not associated variables\n");
    // Asking for all variables where there are none succeeds with an empty result, whereas setting
    // one is an error.
    ASSERT_EQ(run({"dm", "get"}), GED_OK);
    EXPECT_EQ(result(), "");
}

TEST_F(DmTest, SubcommandsHelpAndUnknownNames) {
    EXPECT_EQ(run({"dm", "nosuch"}), GED_ERROR);
    EXPECT_EQ(result(), "subcommand nosuch not defined");
    ASSERT_EQ(run({"dm"}), GED_OK);
    EXPECT_NE(result().find("Available subcommands:"), std::string::npos) << result();
    EXPECT_NE(result().find("create a DM of the specified type"), std::string::npos);
    ASSERT_EQ(run({"dm", "types"}), GED_OK);
    EXPECT_NE(result().find("nu"), std::string::npos) << result();
}

struct Seen {
    std::vector<std::string> words;
};

// Joins argv into one line, with a space after each word, and adds it to the Seen behind data. The
// fixed non-zero return is there to be noticed: dm must turn it into a warning and still succeed.
int during(int argc, const char *argv[], struct ged *, void *data) {
    auto *seen = static_cast<Seen *>(data);
    std::string line;
    for (int k = 0; k < argc; k++) line += std::string(argv[k] ? argv[k] : "(null)") + " ";
    seen->words.push_back(line);
    return 3;
}

TEST_F(DmTest, DuringCallbackSeesAttachAndBackground) {
    Seen seen;
    // The callback gets the address of this local on each later dm run, so seen must outlive those
    // runs.
    ASSERT_EQ(ged_clbk_set(gedp(), "dm", 0, during, &seen), 0);
    ASSERT_EQ(run({"dm", "attach", "nu"}), GED_OK);
    EXPECT_EQ(result(), "\nwarning: dm during callback returned 3");
    ASSERT_EQ(run({"dm", "bg", "1/2/3", "4/5/6"}), GED_OK);
    ASSERT_EQ(run({"dm", "bg", "7/8/9"}), GED_OK);
    ASSERT_EQ(seen.words.size(), 3u);
    // The command gave just the type; the callback is also told the name that attach chose.
    EXPECT_EQ(seen.words[0], "dm attach nu nu-0 ");
    // The third word is the first colour's word, with one colour or two.
    EXPECT_EQ(seen.words[1], "dm bg 1/2/3 ");
    EXPECT_EQ(seen.words[2], "dm bg 7/8/9 ");
}

// The size and first pixel of a PNG file.
bool png_info(const std::string &path, unsigned *w, unsigned *h,
              std::vector<unsigned char> *first) {
    FILE *fp = std::fopen(path.c_str(), "rb");
    if (!fp) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point, so a file that is no PNG ends here,
    // with the read struct and the file released.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(fp);
        return false;
    }
    png_init_io(png, fp);
    png_read_info(png, info);
    *w = png_get_image_width(png, info);
    *h = png_get_image_height(png, info);
    // Without the alpha channel an 8-bit RGB image has three bytes a pixel, so the row starts with
    // the red, green and blue of its left pixel.
    png_set_strip_alpha(png);
    // Must follow the transformation and come before the row size is asked for: 64 RGBA pixels of
    // 8 bits a channel shrink from 256 to 192 bytes.
    png_read_update_info(png, info);
    std::vector<unsigned char> row(png_get_rowbytes(png, info));
    png_read_row(png, row.data(), nullptr);
    if (first) first->assign(row.begin(), row.begin() + 3);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(fp);
    return true;
}

TEST_F(DmTest, ScreengrabWritesTheShownImageTopRowFirst) {
    struct dm *dmp = rec(64, 32);
    ASSERT_NE(dmp, nullptr);
    struct fb *fbp = dm_get_fb(dmp);
    ASSERT_NE(fbp, nullptr);
    const unsigned char green[3] = {0, 200, 0};
    // All rows are blanked before the top one is drawn, so an image written upside down would
    // begin with a black pixel.
    fb_clear(fbp, nullptr);
    // The framebuffer's top row (y = 31) is the image's first row.
    for (int x = 0; x < 64; x++) fb_write(fbp, x, 31, green, 1);

    const std::string out = file("grab.png");
    ASSERT_EQ(run({"screengrab", out.c_str()}), GED_OK) << result();
    unsigned w = 0, h = 0;
    std::vector<unsigned char> first;
    ASSERT_TRUE(png_info(out, &w, &h, &first));
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(h, 32u);
    EXPECT_EQ(first, (std::vector<unsigned char>{0, 200, 0}));

    const std::string fbout = file("fb.png");
    ASSERT_EQ(run({"screen_grab", "-F", fbout.c_str()}), GED_OK) << result();
    ASSERT_TRUE(png_info(fbout, &w, &h, &first));
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(first, (std::vector<unsigned char>{0, 200, 0}));
}

TEST_F(DmTest, ScreengrabRefusals) {
    EXPECT_EQ(run({"screengrab", "x.png"}), GED_ERROR);
    EXPECT_EQ(result(), ": no current display manager set and no valid name specified\n");
    ASSERT_EQ(run({"dm", "attach", "nu"}), GED_OK);
    EXPECT_EQ(run({"screengrab"}), GED_HELP);
    EXPECT_EQ(
        result().rfind("Usage: screengrab [-h] [-F] [-D name] [--format fmt] [file.img]\n", 0), 0u);
    EXPECT_EQ(run({"screengrab", "-F", "x.png"}), GED_ERROR);
    EXPECT_EQ(result(), ": display manager does not have a framebuffer");
    EXPECT_EQ(run({"screengrab", "-D", "other", "x.png"}), GED_ERROR);
    EXPECT_EQ(result(), "DM other specified, but not found in active set\n");
    EXPECT_EQ(run({"screengrab", "--format", "nosuchformat", "x.png"}), GED_ERROR);
    EXPECT_NE(result().find("Error - unknown geometry file type: nosuchformat \n"),
              std::string::npos)
        << result();
    // The null display returns no image: the message names the display manager.
    EXPECT_EQ(run({"screengrab", file("x.png").c_str()}), GED_ERROR);
    EXPECT_EQ(result(), "nu-0: display manager did not return image data.");
}

TEST(ImageFormatOpt, MapsImageTypes) {
    int fmt = -5;
    struct zu_vls msg = ZU_VLS_EMPTY;
    const char *png[] = {"png"};
    EXPECT_EQ(ged_image_format_opt(&msg, 1, png, &fmt), 1);
    EXPECT_EQ(fmt, ZU_MIME_IMAGE_PNG);
    const char *empty[] = {""};
    EXPECT_EQ(ged_image_format_opt(&msg, 1, empty, &fmt), -1);
    EXPECT_STREQ(zu_vls_cstr(&msg), "ERROR: missing required argument: mime format\n");
    zu_vls_free(&msg);
}

}  // namespace
}  // namespace display_cmds_test

namespace display_cmds_test {
namespace {

// A back-end record of two variables, with a hook that counts its calls.
struct RecVars {
    int zclip = 0;
    // Its type must fit the format in kRecVars: "%g" goes with this double, "%d" with the int
    // above, since a variable is reached through a bare offset.
    double bound = 1.5;
};
// Kept at namespace scope because the hook is a lambda without captures, stored as a function
// pointer; a test must reset it before counting.
int hook_calls = 0;
const struct zu_structparse kRecVars[] = {
    {"%d", 1, "zclip", offsetof(RecVars, zclip),
     [](const struct zu_structparse *, const char *, void *, const char *, void *) {
         hook_calls++;
     },
     "clip in z", nullptr},
    {"%g", 1, "bound", offsetof(RecVars, bound), nullptr, "bound", nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};

TEST_F(DmTest, VariablesAreReadAndSetThroughTheDescription) {
    struct dm *dmp = rec();
    ASSERT_NE(dmp, nullptr);
    RecVars vars;
    dmp->i->vparse = kRecVars;
    dmp->i->m_vars = &vars;
    hook_calls = 0;

    ASSERT_EQ(run({"dm", "set", "zclip", "1"}), GED_OK) << result();
    EXPECT_EQ(result(), "");
    EXPECT_EQ(vars.zclip, 1);
    EXPECT_EQ(hook_calls, 1);
    // Echoing a set is shown here with two -v, while get gives names with one -v and bare values
    // with none.
    ASSERT_EQ(run({"dm", "-v", "-v", "set", "bound", "2.5"}), GED_OK) << result();
    EXPECT_EQ(result(), "bound=2.5");
    ASSERT_EQ(run({"dm", "-v", "get", "zclip", "bound"}), GED_OK);
    EXPECT_EQ(result(), "zclip=1\nbound=2.5");
    ASSERT_EQ(run({"dm", "get", "--dm", "rec-0", "zclip"}), GED_OK);
    EXPECT_EQ(result(), "1");
    ASSERT_EQ(run({"dm", "get"}), GED_OK);
    EXPECT_EQ(result().rfind("Display Manager rec-0 (type rec) internal variables", 0), 0u)
        << result();

    // A value that does not parse: what the parser logged, then the refusal.
    EXPECT_EQ(run({"dm", "set", "zclip", "notanumber"}), GED_ERROR);
    EXPECT_NE(result().find(": unable to set zclip"), std::string::npos) << result();
    EXPECT_EQ(vars.zclip, 1);
    EXPECT_EQ(run({"dm", "set", "a", "b", "c"}), GED_ERROR);
    EXPECT_EQ(result(), ": invalid argument count - need key and value");
    // The fixture closes this display after the body has returned, when vars no longer exists, so
    // both pointers are taken out first.
    dmp->i->vparse = nullptr;
    dmp->i->m_vars = nullptr;
}

}  // namespace
}  // namespace display_cmds_test
