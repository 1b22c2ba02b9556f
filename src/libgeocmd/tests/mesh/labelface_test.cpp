// labelface: face indices drawn as white text on the drawn paths through the named objects.

#include <cmath>
#include <set>
#include <tuple>

#include <geocmd/display_list.h>
#include <tracer/fullpath.h>
#include <zn/mat.h>
#include <zv/font.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include "../mesh_fixture.h"

namespace {

// Runs labelface against a database holding one NMG cube and one plain box, then reads the strokes
// back from the display list. That list belongs to the shared command context: draw() has to add
// entries before the command runs, and labels() looks for the white label object afterwards.
// TearDown empties the list again, so entries from one test do not reach the end of the fixture's
// life.
class LabelfaceTest : public MeshDbTest {
  protected:
    void SetUp() override {
        MeshDbTest::SetUp();
        nmg_boxes("nbox", {{0, 10}});
        db_.box("box", 0, 10);
        struct zview *v = ctx_->get()->ged_current_view;
        v->gv_size = 100;  // labels one unit high
        v->gv_scale = 50;
    }
    void TearDown() override {
        struct zu_list *hd = ged_dl(ctx_->get());
        // Ends only because each erase unlinks the first entry; the head is read afresh on every
        // pass. The path is copied first, so that the argument does not point into the entry being
        // erased.
        while (!ZU_LIST_IS_EMPTY(hd)) {
            auto *gdlp = reinterpret_cast<struct display_list *>(hd->forw);
            const std::string path = zu_vls_cstr(&gdlp->dl_pathname);
            dl_erasePathFromDisplay(ctx_->get(), path.c_str(), 0);
        }
    }
    // Draws the path as one display-list entry holding one scene object.
    void draw(const char *path) {
        struct display_list *gdlp = dl_addToDisplay(ged_dl(ctx_->get()), db_.dbip(), path);
        // A failing ASSERT leaves only this helper, not the test that called it, and it needs a
        // function returning void.
        ASSERT_NE(gdlp, nullptr);
        ASSERT_TRUE(add_drawn_object(ctx_->get(), gdlp, path));
    }
    // The chain of the white label object, or null when there is none.
    struct zu_list *labels() {
        struct display_list *gdlp;
        ZU_LIST_FOR(gdlp, display_list, ged_dl(ctx_->get())) {
            if (std::string(zu_vls_cstr(&gdlp->dl_pathname)) != "_LABELFACE_ffffff") continue;
            // Takes the first object on the entry's list, so the entry must hold one: in an empty
            // list forw leads back to the head.
            auto *s = reinterpret_cast<struct zv_scene_obj *>(gdlp->dl_head_scene_obj.forw);
            return &s->vlist;
        }
        return nullptr;
    }
};

TEST_F(LabelfaceTest, UsageAndRefusals) {
    EXPECT_EQ(run({"labelface"}), GED_HELP);
    EXPECT_EQ(result(),
              "Usage: labelface object(s) - label faces of wireframes of objects (currently NMG "
              "only)");
    EXPECT_EQ(run({"labelface", "nosuch"}), GED_ERROR);
    EXPECT_EQ(result(), "nosuch does not exist\n");
    EXPECT_EQ(run({"labelface", "box"}), GED_ERROR);
    EXPECT_EQ(result(), "box is not an NMG solid\n");
    // without a database nothing is written
    struct db_i *dbip = ctx_->get()->dbip;
    // The pointer is put back at the end of the test, since TearDown goes on using the same
    // context.
    ctx_->get()->dbip = nullptr;
    // Emptied by hand: the refusal of box would otherwise still stand there if the command
    // returned before touching its result.
    zu_vls_trunc(ctx_->get()->ged_result, 0);
    EXPECT_EQ(run({"labelface", "nbox"}), GED_ERROR);
    EXPECT_EQ(result(), "");
    ctx_->get()->dbip = dbip;
}

TEST_F(LabelfaceTest, NothingDrawnNothingLabelled) {
    draw("box");
    // The cube exists in the database but only the box is on display, so the command succeeds and
    // adds no label object.
    EXPECT_EQ(run({"labelface", "nbox"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(labels(), nullptr);
}

TEST_F(LabelfaceTest, EveryFaceOnceAtItsCentre) {
    draw("nbox");
    draw("box");
    // An unknown name beside a known one does not fail the run, whereas nosuch alone is refused.
    EXPECT_EQ(run({"labelface", "nbox", "nosuch"}), GED_OK);
    struct zu_list *chain = labels();
    ASSERT_NE(chain, nullptr);

    // the strokes of the six labels, wherever they stand
    struct rt_db_internal intern;
    struct model *m = model("nbox", &intern);
    ASSERT_NE(m, nullptr);
    struct zu_ptbl faces;
    nmg_face_tabulate(&faces, &m->magic, &rt_vlfree);
    ASSERT_EQ(faces.count, 6);
    struct zu_list want;
    ZU_LIST_INIT(&want);
    const point_t origin = {0, 0, 0};
    for (int64_t i = 0; i < faces.count; i++) {
        const auto *f = static_cast<struct face *>(ZU_PTBL_GET(&faces, i));
        // The expected text must match the command's exactly, leading space included, as the
        // number of strokes depends on the characters.
        const std::string text = " " + std::to_string(f->index);
        zv_vlist_3string(&want, &rt_vlfree, text.c_str(), origin, zn_mat_identity, 1.0);
    }
    zu_ptbl_free(&faces);
    rt_db_free_internal(&intern);
    // Counts drawing commands only, so neither position nor scale matters. Equality also shows
    // that the drawn box added no labels.
    EXPECT_EQ(zv_vlist_cmd_cnt(chain), zv_vlist_cmd_cnt(&want));
    zv_vlist_cleanup(&want);

    // each label starts near the centre of its own face: the six centres of the cube's faces
    std::set<std::tuple<int, int, int>> starts;
    for (struct zu_list *lp = chain->forw; lp != chain; lp = lp->forw) {
        const auto *vp = reinterpret_cast<const struct zv_vlist *>(lp);
        for (size_t i = 0; i < vp->nused; i++) {
            if (vp->cmd[i] != ZV_VLIST_LINE_MOVE) continue;
            // Dividing by 5 and rounding puts the points on a coarse grid: the bottom face's
            // centre (5, 5, 0) becomes (1, 1, 0), and a stroke up to about 2.5 units away still
            // lands there. Other strokes may fill further cells, so the check below asks only that
            // the six centres are present.
            starts.insert({int(std::lround(vp->pt[i][0] / 5)), int(std::lround(vp->pt[i][1] / 5)),
                           int(std::lround(vp->pt[i][2] / 5))});
        }
    }
    const std::set<std::tuple<int, int, int>> centres = {{1, 1, 0}, {1, 1, 2}, {0, 1, 1},
                                                         {2, 1, 1}, {1, 0, 1}, {1, 2, 1}};
    for (const auto &c : centres) EXPECT_TRUE(starts.count(c)) << std::get<0>(c) << std::get<1>(c)
                                                               << std::get<2>(c);
}

}  // namespace
