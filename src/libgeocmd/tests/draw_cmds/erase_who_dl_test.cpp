// erase, zap, blast, clear, who and the solid report through the display list; eac, how,
// illum, labelvert, label, the drawing-mode commands and the display-list hash.

#include <cstring>

#include <zu/hash.h>

#include "../../ged_draw_cmds_private.h"
#include "draw_cmds_fixture.h"

using namespace draw_cmds_test;

namespace {

// Three separate boxes along the diagonal (0 to 1, 2 to 3, 4 to 5), each in a region of its own,
// with g grouping a and b. The same solid can thus be reached as /a/a.s and as /g/a/a.s, which the
// erase and path tests rely on.
class DlErase : public DlTest {
  protected:
    void SetUp() override {
        db_.box("a.s", 0, 1);
        db_.box("b.s", 2, 3);
        db_.box("c.s", 4, 5);
        region("a", {{"a.s"}});
        region("b", {{"b.s"}});
        region("c", {{"c.s"}});
        db_.comb("g", {{"a"}, {"b"}});
        start();
    }
    std::string who() {
        run({"who"});
        return result();
    }
};

TEST_F(DlErase, EraseUsageAndOptions) {
    ASSERT_EQ(run({"draw", "a", "b"}), GED_OK);
    EXPECT_EQ(run({"erase"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: erase [[-r] | [[-o] -A attribute=value]] [object(s)]");
    EXPECT_EQ(run({"erase", "-x", "a"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: erase [[-r] | [[-o] -A attribute=value]] [object(s)]");
    // With no object after it, -r is accepted and erases nothing.
    EXPECT_EQ(run({"erase", "-r"}), GED_OK);
    EXPECT_EQ(who(), "a b ");
    EXPECT_EQ(run({"d", "-o", "a"}), GED_OK);
    EXPECT_EQ(who(), "b ");
    // -A takes name and value pairs, so the single word x is an odd count and is refused.
    EXPECT_EQ(run({"erase", "-A", "x"}), GED_ERROR);
    EXPECT_EQ(result(), "Error: must have even number of arguments (name/value pairs)\n");
}

TEST_F(DlErase, EraseByAttributeAndWithEverythingBelow) {
    // Only b carries the attribute. It is written after start(), so erase has to find it in the
    // database when it runs.
    db_.attr("b", "tag", "x");
    ASSERT_EQ(run({"draw", "a", "b", "c"}), GED_OK);
    EXPECT_EQ(run({"erase", "-A", "tag", "x"}), GED_OK);
    EXPECT_EQ(who(), "a c ");
    ASSERT_EQ(run({"draw", "g"}), GED_OK);
    // At this point a and c are drawn from before and g has brought b back. With -r, a goes both
    // as an entry of its own and from below g, so of g only /g/b is left.
    EXPECT_EQ(run({"erase", "-r", "a"}), GED_OK);
    EXPECT_EQ(who(), "c /g/b ");
    // what is left of g is regrouped under the path of b's object
    for (struct zv_scene_obj *s : objects()) {
        const ged_zv_data *d = data(s);
        // The last name of the path, at index fp_len - 1, is the solid that the object draws.
        EXPECT_STRNE(d->path.fp_names[d->path.fp_len - 1]->d_namep, "a.s");
    }
}

TEST_F(DlErase, ZapBlastAndClear) {
    ASSERT_EQ(run({"draw", "a", "b", "c"}), GED_OK);
    EXPECT_EQ(run({"zap", "extra"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: zap");
    EXPECT_EQ(who(), "a b c ");
    // B drops everything drawn before it draws its arguments, so c disappears.
    EXPECT_EQ(run({"B", "a", "b"}), GED_OK);
    EXPECT_EQ(who(), "a b ");
    EXPECT_EQ(run({"blast"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: blast object(s)");
    EXPECT_EQ(run({"clear", "anything"}), GED_OK);
    EXPECT_EQ(run({"Z"}), GED_OK);
    EXPECT_EQ(who(), "");
}

// Records the arguments of each destroy callback. cb gets its object back from ctx, so
// ged_vlist_ctx must point at a DestroyCalls while the callback is set.
struct DestroyCalls {
    std::vector<std::pair<unsigned int, int>> calls;
    static void cb(void *ctx, unsigned int first, int count) {
        static_cast<DestroyCalls *>(ctx)->calls.emplace_back(first, count);
    }
};

TEST_F(DlErase, ZapReportsEachEntryOnceToTheHost) {
    ASSERT_EQ(run({"draw", "g", "c"}), GED_OK);
    DestroyCalls dc;
    gedp()->ged_vlist_ctx = &dc;
    gedp()->ged_destroy_vlist_callback = DestroyCalls::cb;
    ASSERT_EQ(run({"zap"}), GED_OK);
    // Unset before dc goes out of scope, since later clearing of the display list could otherwise
    // call back into a dead object.
    gedp()->ged_destroy_vlist_callback = nullptr;
    // One call for each entry, g and c, although three objects were drawn.
    ASSERT_EQ(dc.calls.size(), 2u);
    EXPECT_EQ(dc.calls[0].second, 1);  // g's two objects have the same id 0
    EXPECT_TRUE(entries().empty());
}

TEST_F(DlErase, WhoFormsAndUsage) {
    EXPECT_EQ(run({"who"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(run({"who", "-h"}), GED_HELP);
    EXPECT_EQ(result(), "Usage:\n  who [real|phony|both]\n  who solids [level]");
    EXPECT_EQ(run({"who", "zzz"}), GED_ERROR);
    EXPECT_EQ(run({"who", "r", "p"}), GED_ERROR);
    // g is an ordinary database object, so it is listed under both and not under phony.
    ASSERT_EQ(run({"draw", "g"}), GED_OK);
    EXPECT_EQ(run({"who", "both"}), GED_OK);
    EXPECT_EQ(result(), "g ");
    EXPECT_EQ(run({"who", "phony"}), GED_OK);
    EXPECT_EQ(result(), "");
}

TEST_F(DlErase, SolidReportLevels) {
    ASSERT_EQ(run({"draw", "a"}), GED_OK);
    // Detail grows with the level: -2 gives the solid's name, -1 its full path, no argument adds
    // the ILLUM mark, 1 adds centre, size, region id and colours, and 2 adds the vector list
    // counts.
    EXPECT_EQ(run({"x", "-2"}), GED_OK);
    EXPECT_EQ(result(), "a.s ");
    EXPECT_EQ(run({"x", "-1"}), GED_OK);
    EXPECT_EQ(result(), "/a/a.s\n");
    EXPECT_EQ(run({"illum", "a"}), GED_OK);
    EXPECT_EQ(run({"x"}), GED_OK);
    EXPECT_EQ(result(), "/a/a.s ILLUM\n");
    EXPECT_EQ(run({"solid_report", "1"}), GED_OK);
    EXPECT_EQ(result(), "/a/a.s ILLUM\n  cent=(0.500, 0.500, 0.500) sz=1 reg=1000\n"
                        "  basecolor=(255, 0, 0) color=(255, 0, 0) D C\n");
    EXPECT_EQ(run({"x", "2"}), GED_OK);
    // The report's own count of points and that of zv_ck_vlist have to agree, here at 16.
    EXPECT_NE(result().find("  1 vlist structures, 16 pts\n  16 pts (via zv_ck_vlist)\n"),
              std::string::npos);
    // Level 7 is level 3: every command of the vector list is written
    EXPECT_EQ(run({"x", "7"}), GED_OK);
    const std::string full = result();
    EXPECT_NE(full.find("  line move  (0, 0, 0)\n"), std::string::npos) << full;
    EXPECT_EQ(run({"who", "solids", "3"}), GED_OK);
    // who solids and x share one report, so level 3 asked for one way equals the capped level 7
    // asked for the other way.
    EXPECT_EQ(result(), full);
}

TEST_F(DlErase, SolidReportUsageErrors) {
    // The display list report has no mode filter, so -m is a usage error here, while the per-view
    // report accepts it.
    EXPECT_EQ(run({"x", "-m", "0"}), GED_ERROR);
    EXPECT_EQ(result().rfind("Usage:\n  x [level]\n  who solids [level]\nlevel <= -2", 0), 0u);
    EXPECT_EQ(run({"x", "1", "2"}), GED_ERROR);
    EXPECT_EQ(run({"x", "one"}), GED_ERROR);
    // Help asked for through who succeeds with GED_OK and lists only the who form.
    EXPECT_EQ(run({"who", "report", "-h"}), GED_OK);
    EXPECT_EQ(result().rfind("Usage:\n  who solids [level]\nlevel", 0), 0u);
}

TEST_F(DlErase, CorruptVectorBlockEndsTheReport) {
    ASSERT_EQ(run({"draw", "a"}), GED_OK);
    struct zv_scene_obj *s = objects()[0];
    // In an empty list forw leads back to the head, so the write below would hit the head instead
    // of a vector block.
    ASSERT_FALSE(ZU_LIST_IS_EMPTY(&s->vlist));
    // The statement runs in a child process, so the overwritten magic never reaches this process
    // and the fixture can still free the list.
    EXPECT_DEATH(
        {
            s->vlist.forw->magic = 0x12345678u;
            run({"x", "2"});
        },
        "zv_vlist");
}

TEST_F(DlErase, HowAndIllum) {
    ASSERT_EQ(run({"draw", "-h", "a"}), GED_OK);
    ASSERT_EQ(run({"draw", "-x", "0.5", "b"}), GED_OK);
    // how -b prints the drawing mode and then the transparency. a was drawn with -h, giving mode 4
    // and the default 1; b is a mode 0 wireframe with the 0.5 from -x.
    EXPECT_EQ(run({"how", "-b", "a"}), GED_OK);
    EXPECT_EQ(result(), "4 1");
    EXPECT_EQ(run({"how", "-b", "b"}), GED_OK);
    EXPECT_EQ(result(), "0 0.5");
    EXPECT_EQ(run({"how", "/b"}), GED_OK);
    EXPECT_EQ(result(), "0");
    // c is in the database but not drawn. how answers -1 and still succeeds, whereas illum below
    // fails for the same name.
    EXPECT_EQ(run({"how", "c"}), GED_OK);
    EXPECT_EQ(result(), "-1");
    EXPECT_EQ(run({"how"}), GED_HELP);
    EXPECT_EQ(run({"how", "-b", "a", "b"}), GED_ERROR);

    EXPECT_EQ(run({"illum", "-x", "a"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: illum [-n] obj");
    EXPECT_EQ(run({"illum", "a.s"}), GED_OK);
    // The field reads the other way round: 0 is lit and 1 is not. illum a.s lights a's object and
    // b's reads 1; illum -n a then puts a's back to 1.
    EXPECT_EQ(objects()[0]->illum, 0);
    EXPECT_EQ(objects()[1]->illum, 1);
    EXPECT_EQ(run({"illum", "-n", "a"}), GED_OK);
    EXPECT_EQ(objects()[0]->illum, 1);
    EXPECT_EQ(run({"illum", "c"}), GED_ERROR);
    EXPECT_EQ(result(), "illum: c not found");
}

TEST_F(DlErase, LabelvertAndLabel) {
    ASSERT_EQ(run({"draw", "a"}), GED_OK);
    EXPECT_EQ(run({"labelvert"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: labelvert object(s) - label vertices of wireframes of objects");
    // A name that matches nothing does not make the command fail, and a.s is found although a was
    // the name drawn.
    EXPECT_EQ(run({"labelvert", "a.s", "nosuch"}), GED_OK);
    bool labelled = false;
    // The labels become a display list entry of their own, recognised by the start of its name.
    for (const std::string &e : entries()) labelled |= e.rfind("_LABELVERT_", 0) == 0;
    EXPECT_TRUE(labelled);
    EXPECT_EQ(run({"label", "a"}), GED_OK);
    EXPECT_EQ(result(), "Not yet implemented!\nlabel\nobject(s)\n");
}

// Both regions have air code 5. They differ in the region id, 0 for air5 and 12 for id12, and that
// decides which one eac draws.
class DlEac : public DlTest {
  protected:
    void SetUp() override {
        db_.box("a.s", 0, 1);
        db_.box("b.s", 2, 3);
        region("air5", {{"a.s"}}, 0, 5);
        region("id12", {{"b.s"}}, 12, 5);
        start();
    }
};

TEST_F(DlEac, DrawsOnlyAirRegionsWithoutRegionId) {
    EXPECT_EQ(run({"eac"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: eac air_code(s)");
    // Neither word gives a usable air code; both are passed over without a message or an error.
    EXPECT_EQ(run({"eac", "0", "abc"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(run({"eac", "5"}), GED_OK);
    EXPECT_EQ(entries(), (std::vector<std::string>{"air5"}));
}

TEST_F(DlErase, DrawingModeCommands) {
    EXPECT_EQ(run({"set_uplotOutputMode"}), GED_OK);
    EXPECT_EQ(result(), "binary");
    EXPECT_EQ(run({"set_uplotOutputMode", "text"}), GED_OK);
    EXPECT_EQ(run({"set_uplotOutputMode"}), GED_OK);
    EXPECT_EQ(result(), "text");
    EXPECT_EQ(run({"set_uplotOutputMode", "txt"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: set_uplotOutputMode [binary|text]");

    // One value past the range, one that is no number and one below the range all get the usage
    // text.
    for (const char *bad : {"3", "x", "-1"}) {
        EXPECT_EQ(run({"shaded_mode", bad}), GED_ERROR);
        EXPECT_EQ(result(), "Usage: shaded_mode [0|1|2]");
    }
    EXPECT_EQ(run({"shaded_mode", "2"}), GED_OK);
    EXPECT_EQ(run({"shaded_mode"}), GED_OK);
    EXPECT_EQ(result(), "2");
}

// Counts create callbacks and ignores the entry passed; ctx must point at the CreateCalls.
struct CreateCalls {
    int n = 0;
    static void cb(void *ctx, struct display_list *) { static_cast<CreateCalls *>(ctx)->n++; }
};

TEST_F(DlErase, SetTransparencyBelowAPath) {
    ASSERT_EQ(run({"draw", "g", "c"}), GED_OK);
    EXPECT_EQ(run({"set_transparency", "/g/a", "x"}), GED_ERROR);
    EXPECT_EQ(result(), "dgo_set_transparency: bad transparency - x\n");
    EXPECT_EQ(run({"set_transparency", "/g/a"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: set_transparency node tval");
    CreateCalls cc;
    gedp()->ged_vlist_ctx = &cc;
    gedp()->ged_create_vlist_callback = CreateCalls::cb;
    EXPECT_EQ(run({"set_transparency", "/g/a", "0.5"}), GED_OK);
    // Unset while cc is still alive, as the callback writes through ctx.
    gedp()->ged_create_vlist_callback = nullptr;
    EXPECT_EQ(cc.n, 2);  // once per entry, also for c's
    auto objs = objects();
    ASSERT_EQ(objs.size(), 3u);
    // The objects come in drawing order: below /g/a, below /g/b, then c's. Only the first starts
    // with the path given.
    EXPECT_DOUBLE_EQ(objs[0]->settings->transparency, 0.5);
    EXPECT_DOUBLE_EQ(objs[1]->settings->transparency, 1.0);
    EXPECT_DOUBLE_EQ(objs[2]->settings->transparency, 1.0);
    // The path must start the object's path
    EXPECT_EQ(run({"set_transparency", "/a", "0.2"}), GED_OK);
    // The object's path starts with g, so /a does not match although a occurs further down. The
    // value stays at 0.5 and the command still returns GED_OK.
    EXPECT_DOUBLE_EQ(objects()[0]->settings->transparency, 0.5);
}

// An empty list hashes like a state that was fed nothing, which is not 0, while a null list gives
// 0, so the two can be told apart.
TEST_F(DlErase, DisplayListHashCoversThePaths) {
    struct zu_data_hash_state *st = zu_data_hash_create();
    const unsigned long long empty = zu_data_hash_val(st);
    zu_data_hash_destroy(st);
    EXPECT_EQ(ged_dl_hash(head()), empty);
    EXPECT_NE(empty, 0u);
    EXPECT_EQ(ged_dl_hash(nullptr), 0u);
    ASSERT_EQ(run({"draw", "a"}), GED_OK);
    const unsigned long long one = ged_dl_hash(head());
    EXPECT_NE(one, empty);
    ASSERT_EQ(run({"draw", "b"}), GED_OK);
    EXPECT_NE(ged_dl_hash(head()), one);
    ASSERT_EQ(run({"erase", "b"}), GED_OK);
    // Erasing b brings back the earlier value: the hash depends on what is in the list now, not on
    // how it got there.
    EXPECT_EQ(ged_dl_hash(head()), one);
}

}  // namespace
