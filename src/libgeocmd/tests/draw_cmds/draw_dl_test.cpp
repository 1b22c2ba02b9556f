// draw, ev and redraw through the display list: usage and option errors, colours and
// transparency, the shaded walk's wireframe fallback, the evaluated walk and its fast path.

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstring>

#include <geocmd/draw.h>

#include "../../ged_draw_cmds_private.h"
#include "draw_cmds_fixture.h"

using namespace draw_cmds_test;

namespace {

class DlDraw : public DlTest {
  protected:
    // All objects are written before start() makes the context on the database, so the first
    // command in a test already finds them.
    void SetUp() override {
        db_.box("a.s", 0, 1);
        db_.box("b.s", 2, 3);
        region("a", {{"a.s"}});
        region("b", {{"b.s"}});
        // The '-' member gives ab a second leaf. A wireframe draws it as its own object instead of
        // cutting with it, which is why ab yields two objects although the cubes are apart.
        region("ab", {{"a.s"}, {"b.s", '-'}});
        start();
    }
};

TEST_F(DlDraw, UsageAndOptionErrors) {
    EXPECT_EQ(run({"draw"}), GED_HELP);
    EXPECT_EQ(result(),
              "Usage: draw <[-R -C#/#/# -s] objects> | <-o -A attribute name/value pairs>");
    // The lone word after -A leaves a name without a value, so the pair check rejects it before
    // any search is made.
    EXPECT_EQ(run({"draw", "-A", "color"}), GED_ERROR);
    EXPECT_EQ(result(), "Error: must have even number of arguments (name/value pairs)\n");
    // No object here carries a color attribute, so a well-formed search that matches nothing
    // succeeds and leaves the display list empty.
    EXPECT_EQ(run({"draw", "-A", "color", "red"}), GED_OK);
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(run({"draw", "-Z", "a"}), GED_ERROR);
    EXPECT_EQ(result(), "unrecognized option - Z\n");
    // The -3 is taken as the value of -L, not as a further option, so the message is about the
    // argument.
    EXPECT_EQ(run({"draw", "-L", "-3", "a"}), GED_ERROR);
    EXPECT_EQ(result(), "invalid -L argument: -3\n");
    EXPECT_EQ(run({"draw", "-R"}), GED_ERROR);
    EXPECT_EQ(result(), "Please specify one or more objects to be drawn.\n");
}

// dlsym with RTLD_DEFAULT searches the symbols visible to the whole process by their exact name. A
// C++-mangled or hidden function would come back as null even though direct calls to it still
// link.
TEST_F(DlDraw, HostCallsTheTreeDrawer) {
    // Exported under their C names, for a host that looks them up in the library.
    EXPECT_NE(dlsym(RTLD_DEFAULT, "ged_draw_guts"), nullptr);
    EXPECT_NE(dlsym(RTLD_DEFAULT, "ged_draw_paths"), nullptr);
    const char *draw_ab[] = {"draw", "ab", nullptr};
    // The count of 2 covers the command name and the path but not the closing null, as with argc
    // and argv.
    ASSERT_EQ(ged_draw_guts(gedp(), 2, draw_ab, 1), GED_OK) << result();
    EXPECT_EQ(entries(), (std::vector<std::string>{"ab"}));
    // The drawer itself takes paths without a command name; -R keeps what is drawn.
    const char *paths[] = {"-R", "b", nullptr};
    // Here the count of 2 covers -R and b, because no command name comes first. The result is
    // compared with a plain 0.
    ASSERT_EQ(ged_draw_paths(gedp(), 2, paths, 1, nullptr), 0) << result();
    EXPECT_EQ(entries(), (std::vector<std::string>{"ab", "b"}));
    // Entries and their objects are gathered in order, so the last object is the box of b that was
    // just added.
    EXPECT_EQ(line_draws(objects().back()), 12u);
}

TEST_F(DlDraw, WireframeEntryPerPathWithDashedSubtractions) {
    ASSERT_EQ(run({"draw", "ab"}), GED_OK);
    EXPECT_EQ(entries(), (std::vector<std::string>{"ab"}));
    auto objs = objects();
    // One entry holds one object per leaf of the tree, in member order: a.s first, then b.s.
    ASSERT_EQ(objs.size(), 2u);
    EXPECT_EQ(line_draws(objs[0]), 12u);  // the box's twelve edges
    EXPECT_EQ(objs[0]->line_style, 0);
    EXPECT_EQ(objs[1]->line_style, 1);  // the subtracted box is dashed
    EXPECT_EQ(objs[0]->illum, 1);
    // 1000 is the id region() gives when the caller passes none.
    EXPECT_EQ(data(objs[0])->region_id, 1000);
    // Drawing again replaces the entry; -s draws the subtraction solid
    ASSERT_EQ(run({"draw", "-s", "ab"}), GED_OK);
    // The list has to be fetched again, since the second draw replaced the entry and the pointers
    // gathered before it belong to the old objects.
    objs = objects();
    ASSERT_EQ(objs.size(), 2u);
    EXPECT_EQ(objs[1]->line_style, 0);
    // A second path gets its own entry, the first one stays
    ASSERT_EQ(run({"draw", "b"}), GED_OK);
    EXPECT_EQ(entries(), (std::vector<std::string>{"ab", "b"}));
}

// Each row sets one option and checks both colour and transparency, so the option not given must
// show its default: red 255/0/0 or transparency 1.0.
TEST_F(DlDraw, ColourOverrideAndTransparencyAreClamped) {
    struct Case {
        const char *opt, *val;
        unsigned char rgb[3];
        double transparency;
    };
    // The expected values fix how the text is read. 300 is above the range and becomes 255, and -2
    // in second place counts as 2. In the next row a leading -1 turns the first channel into 255,
    // and its digit is then read again as the second channel, giving 255/1/2 with the 3 left over.
    const Case cases[] = {{"-C", "300/-2/10", {255, 2, 10}, 1.0},
                          {"-C", "-1/2/3", {255, 1, 2}, 1.0},
                          {"-x", "3", {255, 0, 0}, 1.0},
                          {"-x", "-1", {255, 0, 0}, 0.0},
                          {"-x", "0.25", {255, 0, 0}, 0.25}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.opt) + " " + c.val);
        ASSERT_EQ(run({"draw", c.opt, c.val, "a"}), GED_OK);
        auto objs = objects();
        // Drawing a again replaces its entry, so the count stays at one through all the rows
        // without a zap between them.
        ASSERT_EQ(objs.size(), 1u);
        EXPECT_EQ(objs[0]->color[0], c.rgb[0]);
        EXPECT_EQ(objs[0]->color[1], c.rgb[1]);
        EXPECT_EQ(objs[0]->color[2], c.rgb[2]);
        EXPECT_DOUBLE_EQ(objs[0]->settings->transparency, c.transparency);
    }
}

TEST_F(DlDraw, ColorAttributeOrStateColour) {
    // The attributes sit on the boxes, not on the regions above them. A channel over 255 is
    // clamped, so 300/20/10 gives 255/20/10, whereas one negative channel discards the whole
    // colour.
    db_.attr("a.s", "color", "300/20/10");
    db_.attr("b.s", "color", "300/20/-1");
    ASSERT_EQ(run({"draw", "a", "b"}), GED_OK);
    auto objs = objects();
    ASSERT_EQ(objs.size(), 2u);
    const unsigned char *base = data(objs[0])->basecolor;
    // The bytes are widened to int so that a failure prints numbers instead of characters.
    EXPECT_EQ(std::vector<int>(base, base + 3), (std::vector<int>{255, 20, 10}));
    EXPECT_EQ(data(objs[0])->use_own_color, 1);
    // The negative value falls back to the state colour: no material colour, default red
    base = data(objs[1])->basecolor;
    EXPECT_EQ(std::vector<int>(base, base + 3), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(data(objs[1])->use_own_color, 0);
    EXPECT_EQ(data(objs[1])->fallback_to_default, 1);
}

TEST_F(DlDraw, AttributeModeDrawsTheMatches) {
    db_.attr("a", "tag", "x");
    db_.attr("b", "tag", "y");
    // Only a has the tag x, so it becomes the one entry although no path was named.
    ASSERT_EQ(run({"draw", "-A", "tag", "x"}), GED_OK);
    EXPECT_EQ(entries(), (std::vector<std::string>{"a"}));
    // Each region has a single tag value, so no object could match both pairs at once. Two entries
    // therefore show that -o joins the pairs with "or".
    ASSERT_EQ(run({"draw", "-oA", "tag", "x", "tag", "y"}), GED_OK);
    EXPECT_EQ(entries().size(), 2u);
}

TEST_F(DlDraw, RedrawReplotsOrReports) {
    // With no path and an empty display list there is nothing to replot, and that counts as
    // success.
    EXPECT_EQ(run({"redraw"}), GED_OK);
    EXPECT_EQ(run({"redraw", "nosuch"}), GED_ERROR);
    EXPECT_EQ(result(), "redraw: nosuch is not a valid path\n");
    ASSERT_EQ(run({"draw", "a"}), GED_OK);
    // The path b exists but was not drawn, which gives a different message from a name the
    // database lacks.
    EXPECT_EQ(run({"redraw", "b"}), GED_ERROR);
    EXPECT_EQ(result(), "redraw: b is not being displayed\n");
    // A path below a drawn entry is accepted too. The count of 12 afterwards shows that the new
    // vectors replaced the old ones; appending them would give 24.
    EXPECT_EQ(run({"redraw", "a/a.s"}), GED_OK);
    EXPECT_EQ(line_draws(objects()[0]), 12u);
}

TEST_F(DlDraw, TwoWalkersDrawWhatOneDraws) {
    // The group has four leaves: one each from a and b, and two from ab.
    db_.comb("g", {{"a"}, {"b"}, {"ab"}});
    ASSERT_EQ(run({"draw", "-P", "2", "g"}), GED_OK);
    std::vector<std::string> two;
    for (struct zv_scene_obj *s : objects()) {
        // db_path_to_string returns allocated text, so it is copied into a std::string before
        // being freed.
        char *t = db_path_to_string(&data(s)->path);
        two.push_back(t);
        zu_free(t, "db_path_to_string");
        EXPECT_EQ(line_draws(s), 12u);
    }
    ASSERT_EQ(run({"draw", "-P", "1", "g"}), GED_OK);
    std::vector<std::string> one;
    for (struct zv_scene_obj *s : objects()) {
        char *t = db_path_to_string(&data(s)->path);
        one.push_back(t);
        zu_free(t, "db_path_to_string");
    }
    // Two walkers may finish in either order, so both lists are sorted and only the set of paths
    // is compared.
    std::sort(one.begin(), one.end());
    std::sort(two.begin(), two.end());
    EXPECT_EQ(one, two);
    EXPECT_EQ(one.size(), 4u);
}

// Groups of 1 to 9 regions of one box each, every second region with the box before it
// subtracted: entries both shorter and longer than what the plotting fetches ahead.
class DlGroups : public DlTest {
  protected:
    static constexpr int kMost = 9;
    void SetUp() override {
        for (int k = 0; k < kMost; k++) {
            // Box k spans 2k to 2k+1, for example 6 to 7 for s3, so no two boxes touch and each
            // has its own coordinates.
            db_.box("s" + std::to_string(k), 2.0 * k, 2.0 * k + 1);
            if (k % 2)
                region("r" + std::to_string(k),
                       {{"s" + std::to_string(k)}, {"s" + std::to_string(k - 1), '-'}});
            else
                region("r" + std::to_string(k), {{"s" + std::to_string(k)}});
        }
        // The groups are nested: gN holds r0 to r(N-1). That gives N objects plus one for each odd
        // k below N, so g4 has 6 and g9 has 13.
        for (int n = 1; n <= kMost; n++) {
            struct zu_list head;
            ZU_LIST_INIT(&head);
            for (int k = 0; k < n; k++)
                mk_addmember(("r" + std::to_string(k)).c_str(), &head, nullptr, 'u');
            // The region flag is 0, where region() passes 1, so these are plain groups above the
            // regions and paths take the form /g4/r3/s3.
            ASSERT_EQ(mk_comb(db_.wdbp(), ("g" + std::to_string(n)).c_str(), &head, 0, nullptr,
                              nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0),
                      0);
        }
        start();
    }
    static std::string path_of(struct zv_scene_obj *s) {
        char *t = db_path_to_string(&data(s)->path);
        std::string out = t;
        zu_free(t, "db_path_to_string");
        return out;
    }
};

TEST_F(DlGroups, EveryObjectOfAnEntryIsPlottedUnderItsOwnPath) {
    for (int n : {1, 2, 3, 4, 5, 6, 9}) {
        for (bool skip_dashed : {false, true}) {
            SCOPED_TRACE("g" + std::to_string(n) + (skip_dashed ? " -S" : ""));
            const std::string group = "g" + std::to_string(n);
            if (skip_dashed)
                ASSERT_EQ(run({"draw", "-S", group.c_str()}), GED_OK) << result();
            else
                ASSERT_EQ(run({"draw", group.c_str()}), GED_OK) << result();
            // Each region's own box, then the subtracted one, which is dashed
            std::vector<std::pair<std::string, bool>> want;
            // For g4 and k = 3 this expects /g4/r3/s3 solid, then /g4/r3/s2 dashed.
            for (int k = 0; k < n; k++) {
                const std::string r = "/" + group + "/r" + std::to_string(k);
                want.push_back({r + "/s" + std::to_string(k), false});
                if (k % 2) want.push_back({r + "/s" + std::to_string(k - 1), true});
            }
            const auto objs = objects();
            // This must stop the test on a mismatch, because the loop below indexes both lists
            // with the same j.
            ASSERT_EQ(objs.size(), want.size());
            for (size_t j = 0; j < objs.size(); j++) {
                const auto &[path, dashed] = want[j];
                EXPECT_EQ(path_of(objs[j]), path);
                EXPECT_EQ(objs[j]->line_style, dashed ? 1 : 0) << path;
                // With -S the dashed objects get no vectors
                EXPECT_EQ(line_draws(objs[j]), dashed && skip_dashed ? 0u : 12u) << path;
            }
            // objects() collects from every entry, so the group has to go before the next round
            // counts its own objects.
            ASSERT_EQ(run({"zap"}), GED_OK);
        }
    }
}

// The commands and points of an object's vectors.
std::vector<std::pair<int, std::array<double, 3>>> vectors_of(struct zv_scene_obj *s) {
    std::vector<std::pair<int, std::array<double, 3>>> out;
    // The chunks form a ring through the list head inside the object, so the walk ends when it is
    // back at that head. Only the first nused slots of a chunk are filled. Points are copied out,
    // so the result stays usable after the object is replotted or zapped.
    for (struct zu_list *c = s->vlist.forw; c != &s->vlist; c = c->forw) {
        auto *vp = reinterpret_cast<struct zv_vlist *>(c);
        for (size_t k = 0; k < vp->nused; k++)
            out.push_back({vp->cmd[k], {vp->pt[k][0], vp->pt[k][1], vp->pt[k][2]}});
    }
    return out;
}

// The walk's forms kept for the plot after it give the vectors a second read gives, whether
// every form, some or none fits the budget, with one walker or two, with or without the dashed
// objects; none is left kept once the draw is done.
TEST_F(DlGroups, FormsKeptFromTheWalkPlotWhatASecondReadPlots) {
    // Read again by redraw, which finds no kept form
    ASSERT_EQ(run({"draw", "g9"}), GED_OK) << result();
    ASSERT_EQ(run({"redraw"}), GED_OK) << result();
    std::vector<std::vector<std::pair<int, std::array<double, 3>>>> reread;
    std::vector<bool> dashed;
    for (struct zv_scene_obj *s : objects()) {
        reread.push_back(vectors_of(s));
        dashed.push_back(s->line_style != 0);
    }
    // Nine regions give nine own boxes, and k = 1, 3, 5 and 7 add four subtracted ones.
    ASSERT_EQ(reread.size(), 13u);
    ASSERT_EQ(run({"zap"}), GED_OK);

    struct directory *dp = db_lookup(gedp()->dbip, "s0", 0);
    ASSERT_NE(dp, nullptr);
    const size_t each = dp->d_len;  // every box is stored in as many bytes
    // The call sets a new budget and returns the previous one, so passing 0 is just a way to read
    // the current value. Each round below sets its own.
    const size_t saved = _ged_draw_kept_form_budget(0);
    for (size_t budget : {saved, 3 * each, size_t(0)}) {
        for (const char *ncpu : {"1", "2"}) {
            for (bool skip_dashed : {false, true}) {
                SCOPED_TRACE("budget " + std::to_string(budget) + " -P " + ncpu +
                             (skip_dashed ? " -S" : ""));
                _ged_draw_kept_form_budget(budget);
                std::vector<const char *> words = {"draw", "-P", ncpu};
                if (skip_dashed) words.push_back("-S");
                words.push_back("g9");
                ASSERT_EQ(run(words), GED_OK) << result();
                const auto objs = objects();
                ASSERT_EQ(objs.size(), reread.size());
                // Two walkers may make the objects in either order
                std::vector<std::vector<std::pair<int, std::array<double, 3>>>> got, want;
                for (size_t j = 0; j < objs.size(); j++) {
                    // A kept form is meant for the one plot that follows the walk, so the pointer
                    // must be null by the time the command returns.
                    EXPECT_EQ(data(objs[j])->kept_ptr, nullptr);
                    got.push_back(vectors_of(objs[j]));
                    // With -S a dashed object still exists, so it is expected with an empty vector
                    // list instead of being left out, which keeps the counts equal.
                    want.push_back(skip_dashed && dashed[j]
                                       ? std::vector<std::pair<int, std::array<double, 3>>>{}
                                       : reread[j]);
                }
                // With one walker the order is compared as well. Only the two-walker rounds are
                // sorted, and then on both sides.
                if (std::string(ncpu) == "2") {
                    std::sort(got.begin(), got.end());
                    std::sort(want.begin(), want.end());
                }
                EXPECT_EQ(got, want);
                ASSERT_EQ(run({"zap"}), GED_OK);
            }
        }
    }
    // The budget outlasts a single draw, so the value found at the start is put back for the tests
    // that run later in the same process.
    _ged_draw_kept_form_budget(saved);
}

// A redraw after the draw reads the objects again: it plots what the database holds now.
TEST_F(DlGroups, RedrawAfterDrawReadsTheChangedObject) {
    ASSERT_EQ(run({"draw", "g1"}), GED_OK) << result();
    ASSERT_EQ(objects().size(), 1u);
    // This is a copy of the vectors, taken before redraw replaces them in the object.
    const auto before = vectors_of(objects()[0]);
    // Writing s0 again under the same name moves it from 0..1 to 10..12, so old and new
    // coordinates cannot be confused.
    db_.box("s0", 10, 12);
    ASSERT_EQ(run({"redraw"}), GED_OK) << result();
    const auto after = vectors_of(objects()[0]);
    // A box gives the same number of vectors whatever its size, so only the points may differ.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(after, before);
    for (const auto &[cmd, p] : after)
        for (double c : p) {
            // Moves are checked along with draws, so a single point left from the old box, at most
            // 1 on each axis, would fail here.
            EXPECT_GE(c, 10.0);
            EXPECT_LE(c, 12.0);
        }
}

// There is no fixture here, because its start() would attach a database. The context is created
// bare and destroyed by hand at the end.
TEST(DlChecks, CommandsNeedADatabase) {
    auto *gedp = ged_create();
    for (const char *cmd : {"draw", "ev", "E", "eac", "how", "illum", "x", "redraw"}) {
        SCOPED_TRACE(cmd);
        EXPECT_EQ(geocmd_test::run(gedp, {cmd, "a"}), GED_ERROR);
        EXPECT_EQ(geocmd_test::result_of(gedp), "A database is not open!");
    }
    // zap, who and the mode commands need only the drawable
    for (const char *cmd : {"zap", "who", "shaded_mode", "clear"})
        EXPECT_EQ(geocmd_test::run(gedp, {cmd}), GED_OK) << cmd;
    ged_destroy(gedp);
}

// One region per case of the shaded walk: a sphere with no mesh of its own, a closed mesh, and a
// union of two boxes that overlap from 0.5 to 1 and so need Boolean evaluation.
class DlShaded : public DlTest {
  protected:
    void SetUp() override {
        sphere("s.s");
        region("s", {{"s.s"}});
        bot("t.s");
        region("t", {{"t.s"}});
        db_.box("a.s", 0, 1);
        db_.box("b.s", 0.5, 1.5);
        region("ab", {{"a.s"}, {"b.s"}});
        start();
    }
};

TEST_F(DlShaded, ShadedMeshesDrawOtherPrimitivesAsWireframes) {
    ASSERT_EQ(run({"shaded_mode", "1"}), GED_OK);
    ASSERT_EQ(run({"draw", "s", "t"}), GED_OK);
    // The default mode reads 0 after the draw, although the mesh itself was drawn in mode 1.
    EXPECT_EQ(gedp()->i->ged_gdp->gd_defaultDrawMode, 0);
    auto objs = objects();
    ASSERT_EQ(objs.size(), 2u);
    EXPECT_EQ(objs[0]->settings->draw_mode, 0);  // the sphere, as a wireframe
    EXPECT_GT(line_draws(objs[0]), 0u);
    EXPECT_EQ(objs[1]->settings->draw_mode, 1);  // the mesh, as polygons
    EXPECT_EQ(entries(), (std::vector<std::string>{"s", "t"}));
}

TEST_F(DlShaded, EvaluatedModeWithoutBrepConversionFallsBackToShadedAll) {
    ASSERT_EQ(run({"shaded_mode", "2"}), GED_OK);
    ASSERT_EQ(run({"draw", "-m", "3", "ab"}), GED_OK);
    EXPECT_EQ(gedp()->i->ged_gdp->gd_defaultDrawMode, 0);
    auto objs = objects();
    ASSERT_EQ(objs.size(), 2u);  // each box evaluated into polygons
    for (struct zv_scene_obj *s : objs) {
        EXPECT_EQ(s->settings->draw_mode, 2);
        EXPECT_GT(s->vlist_len, 0u);
    }
    // The name of the temporary evaluated object must no longer be in the directory after the
    // fallback.
    EXPECT_EQ(db_lookup(db_.dbip(), "tmp_shaded_eval_obj", 0), nullptr);
}

TEST_F(DlShaded, EvaluatedFastPathAndBooleans) {
    ASSERT_EQ(run({"ev", "-f", "t"}), GED_OK);
    // The region holds nothing but a mesh, so it needs no Boolean evaluation. This message goes to
    // the log, not to the command's result.
    EXPECT_TRUE(log_.has("1 region rendered through polygon fastpath\n"));
    ASSERT_EQ(objects().size(), 1u);
    EXPECT_EQ(objects()[0]->settings->draw_mode, 3);

    // The command still returns GED_OK when it turns a region down, so the message and the
    // unchanged object count are what show the refusal.
    EXPECT_EQ(run({"ev", "-d", "ab"}), GED_OK);
    EXPECT_NE(result().find("Cannot use '-d' option when Boolean evaluation is required\n"),
              std::string::npos);
    EXPECT_EQ(objects().size(), 1u);  // nothing drawn for ab

    ASSERT_EQ(run({"ev", "ab"}), GED_OK);
    EXPECT_EQ(result(), "/ab:\n");
    // One object is left from t and one is new for ab: ev makes a single object for the evaluated
    // region, not one per box.
    EXPECT_EQ(objects().size(), 2u);
}

TEST_F(DlShaded, EdgeUsesBecomePseudoObjectsListedByWhoPhony) {
    ASSERT_EQ(run({"ev", "-u", "ab"}), GED_OK);
    // rfind with position 0 can match only at the start of the text, so this checks a prefix.
    EXPECT_EQ(result().rfind("Doing the edgeuse thang (-u)\n", 0), 0u);
    ASSERT_EQ(run({"who", "p"}), GED_OK);
    const std::string phony = result();
    EXPECT_EQ(phony.rfind("_EDGEUSES_", 0), 0u);
    // The two listings are kept apart: "who p" names just the pseudo-objects, and plain who just
    // the real path.
    EXPECT_EQ(phony.find("ab "), std::string::npos);
    ASSERT_EQ(run({"who"}), GED_OK);
    EXPECT_EQ(result(), "ab ");
    // zap removes the pseudo-objects' directory entries
    ASSERT_EQ(run({"zap"}), GED_OK);
    // The names are separated by spaces, so the text up to the first space is one full name. It
    // was saved before zap and can still be looked up afterwards.
    const std::string first = phony.substr(0, phony.find(' '));
    EXPECT_EQ(db_lookup(db_.dbip(), first.c_str(), 0), nullptr);
}

}  // namespace
