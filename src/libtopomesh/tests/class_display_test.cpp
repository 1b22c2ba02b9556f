// The classifier display: class colours of loops, edges and vertices, the numbered overlay
// files, the display hook with and without the Ctrl-C wait, and one drawing per element.
#include <gtest/gtest.h>
#include <signal.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_plot.h>
#include <zu/malloc.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"
#include "plot_fixture.h"

using nmgtest::LogCapture;
using plottest::chain_cmds;
using plottest::FreeList;
using plottest::PlotDirTest;

namespace {

// Eight class arrays over a model's indices, as the Boolean driver allocates them.
struct ClassLists {
    std::vector<std::vector<char>> store;
    char *lists[8] = {};
    explicit ClassLists(const struct model *m) : store(8, std::vector<char>((size_t)m->maxindex + 1, 0)) {
        for (int i = 0; i < 8; i++) lists[i] = store[i].data();
    }
};

// What the display hook saw: the commands of a few colour chains of the latest drawing.
struct Seen {
    int calls = 0;
    int delay = -1, flag = -1;
    size_t white = 0, no_lists = 0, in = 0, out = 0;
};
Seen seen;
void capture_hook(struct zv_vlblock *vbp, int delay, int flag) {
    seen.calls++;
    seen.delay = delay;
    seen.flag = flag;
    seen.white = chain_cmds(vbp, 255, 255, 255);
    seen.no_lists = chain_cmds(vbp, 255, 255, 125);
    seen.in = chain_cmds(vbp, 100, 100, 255);
    seen.out = chain_cmds(vbp, 50, 255, 50);
}

struct HookGuard {
    void (*saved)(struct zv_vlblock *, int, int) = nmg_vlblock_anim_upcall;
    void (*saved_hack)(void) = nmg_kedra_debug_display_hack;
    explicit HookGuard(void (*h)(struct zv_vlblock *, int, int)) {
        seen = Seen();
        nmg_vlblock_anim_upcall = h;
    }
    ~HookGuard() {
        nmg_vlblock_anim_upcall = saved;
        nmg_kedra_debug_display_hack = saved_hack;
    }
};

int polls = 0;
void raise_sigint_on_third_poll() {
    if (++polls == 3) raise(SIGINT);
}
volatile sig_atomic_t old_handler_hits = 0;
void old_handler(int) { old_handler_hits = old_handler_hits + 1; }

// The display keeps its drawing, and with it the vlist free list the drawing was made with,
// from one call to the next: every test hands it the same free list, which lives as long as the
// process.
struct zu_list *display_free_list() {
    static FreeList *fl = new FreeList;
    return fl->get();
}

using ClassDisplay = PlotDirTest;

TEST_F(ClassDisplay, WithoutHookEachCallWritesItsOwnNumberedOverlay) {
    nmgfix::Box box;
    LogCapture log(NMG_DEBUG_GRAPHCL);  // loops draw their edges
    nmg_broken_shown = 0;
    nmg_show_broken_classifier_stuff(&box.fu[0]->l.magic, nullptr, 1, 0, "first", display_free_list());
    EXPECT_EQ(nmg_broken_shown, 1);
    nmg_show_broken_classifier_stuff(&box.s->l.magic, nullptr, 0, 0, nullptr, display_free_list());

    std::vector<int> numbers;
    for (const auto &e : std::filesystem::directory_iterator(".")) {
        int n = -1;
        ASSERT_EQ(sscanf(e.path().filename().c_str(), "cbroke%d.plot3", &n), 1);
        numbers.push_back(n);
    }
    ASSERT_EQ(numbers.size(), 2u);
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers[1], numbers[0] + 1);
    // The second file holds the whole shell, the first only one face: it is the larger one.
    const auto size_of = [](int n) {
        return std::filesystem::file_size("cbroke" + std::to_string(n) + ".plot3");
    };
    EXPECT_LT(size_of(numbers[0]), size_of(numbers[1]));
    EXPECT_NE(log.text().find("overlay cbroke" + std::to_string(numbers[0]) + ".plot3 for first\n"),
              std::string::npos);
    EXPECT_NE(log.text().find("overlay cbroke" + std::to_string(numbers[1]) + ".plot3 for \n"),
              std::string::npos);
}

TEST_F(ClassDisplay, VerticesAreColouredByTheirClassOrTheFallbacks) {
    nmgfix::Box box;
    HookGuard g(capture_hook);
    struct vertexuse *vu = nmgfix::eu_from(box.fu[0], box.v[0])->vu_p;

    // No lists at all: 255 255 125.
    nmg_show_broken_classifier_stuff(&vu->l.magic, nullptr, 1, 0, nullptr, display_free_list());
    EXPECT_GT(seen.no_lists, 0u);
    EXPECT_EQ(seen.white, 0u);

    // Lists given but the vertex in none of them: white.
    ClassLists cl(box.m);
    nmg_show_broken_classifier_stuff(&vu->l.magic, cl.lists, 1, 0, nullptr, display_free_list());
    EXPECT_GT(seen.white, 0u);

    // The vertex's own index decides before the use's; "in" wins over "out".
    cl.lists[NMG_CLASS_AoutB][vu->index] = 1;
    cl.lists[NMG_CLASS_AinB][box.v[0]->index] = 1;
    nmg_show_broken_classifier_stuff(&vu->l.magic, cl.lists, 1, 0, nullptr, display_free_list());
    EXPECT_GT(seen.in, 0u);
    EXPECT_EQ(seen.out, 0u);
    EXPECT_EQ(seen.white, 0u);

    // Only the use is listed: its class is taken.
    cl.lists[NMG_CLASS_AinB][box.v[0]->index] = 0;
    nmg_show_broken_classifier_stuff(&vu->l.magic, cl.lists, 1, 0, nullptr, display_free_list());
    EXPECT_GT(seen.out, 0u);
    EXPECT_EQ(seen.delay, 0);
    EXPECT_EQ(seen.flag, 1);
}

TEST_F(ClassDisplay, EdgesAreDrawnOncePerDrawing) {
    nmgfix::Box box;
    HookGuard g(capture_hook);
    ClassLists cl(box.m);
    struct edgeuse *eu = nmgfix::eu_from(box.fu[0], box.v[0]);

    nmg_show_broken_classifier_stuff(&eu->l.magic, cl.lists, 1, 0, nullptr, display_free_list());
    const size_t once = seen.white;
    ASSERT_GT(once, 0u);
    // The same edge through its mate, added to the same drawing: nothing new.
    nmg_show_broken_classifier_stuff(&eu->eumate_p->l.magic, cl.lists, 0, 0, nullptr, display_free_list());
    EXPECT_EQ(seen.white, once);
    // A new drawing draws it again from scratch.
    nmg_show_broken_classifier_stuff(&eu->eumate_p->l.magic, cl.lists, 1, 0, nullptr, display_free_list());
    EXPECT_EQ(seen.white, once);
    LogCapture graph(NMG_DEBUG_GRAPHCL);  // loops draw their edges
    nmg_show_broken_classifier_stuff(&box.fu[0]->l.magic, cl.lists, 0, 0, nullptr, display_free_list());
    EXPECT_GT(seen.white, once);
}

TEST_F(ClassDisplay, WaitEndsOnCtrlCAndRestoresTheHandler) {
    nmgfix::Box box;
    HookGuard g(capture_hook);
    LogCapture log;
    nmg_debug |= NMG_DEBUG_PL_SLOW;

    struct sigaction mine = {}, prev = {};
    mine.sa_handler = old_handler;
    sigemptyset(&mine.sa_mask);
    ASSERT_EQ(sigaction(SIGINT, &mine, &prev), 0);

    polls = 0;
    nmg_kedra_debug_display_hack = raise_sigint_on_third_poll;
    nmg_show_broken_classifier_stuff(&box.s->l.magic, nullptr, 1, 0, "waiting", display_free_list());
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.delay, 10);
    EXPECT_EQ(old_handler_hits, 0);
    EXPECT_NE(log.text().find("NMG Intermediate display Ctrl-C to continue (waiting)\n"),
              std::string::npos);
    EXPECT_NE(log.text().find("Continuing\n"), std::string::npos);

    // Without a message the call returns right after the hook, without polling.
    polls = 0;
    nmg_show_broken_classifier_stuff(&box.s->l.magic, nullptr, 0, 0, nullptr, display_free_list());
    EXPECT_EQ(polls, 0);
    EXPECT_EQ(seen.calls, 2);

    struct sigaction now = {};
    ASSERT_EQ(sigaction(SIGINT, &prev, &now), 0);
    EXPECT_EQ(now.sa_handler, old_handler);
}

TEST_F(ClassDisplay, UnknownRecordIsLoggedAndNotDrawn) {
    nmgfix::Box box;
    HookGuard g(capture_hook);
    LogCapture log;
    // A vertex is an NMG record of the model but not one the display draws.
    nmg_show_broken_classifier_stuff(&box.v[0]->magic, nullptr, 1, 0, nullptr, display_free_list());
    EXPECT_NE(log.text().find("Unknown magic number "), std::string::npos);
    EXPECT_EQ(seen.no_lists, 0u);
}

}  // namespace
