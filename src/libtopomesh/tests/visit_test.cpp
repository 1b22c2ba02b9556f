// Topology visitor: handler order, what each start record reaches, vlfree hand-down, bad starts.
#include <gtest/gtest.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_visit.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"

using nmgtest::Model;

namespace {

// Records "slot:flag" for every call, and which record/vlfree each got.
struct Trace {
    // The three vectors grow together, one entry per handler call, so the same index in each
    // describes the same call.
    std::vector<std::string> calls;
    std::vector<const uint32_t *> recs;
    std::vector<struct zu_list *> vlfrees;
};

// A handler is not told which slot it was called from, so the slot number is baked in as a
// template argument and each slot gets its own function. The names must stand in the member order
// of nmg_visit_table, because make_full_table fills the table by position.
template <int Slot>
void record(uint32_t *magic_p, void *state, int after, struct zu_list *vlfree) {
    static const char *const kNames[25] = {
        "before_model",     "after_model",     "before_region",     "after_region",
        "visit_region_a",   "before_shell",    "after_shell",       "visit_shell_a",
        "before_faceuse",   "after_faceuse",   "visit_face",        "visit_face_g",
        "before_loopuse",   "after_loopuse",   "visit_loop",        "visit_loop_g",
        "before_edgeuse",   "after_edgeuse",   "visit_edge",        "visit_edge_g",
        "before_vertexuse", "after_vertexuse", "visit_vertexuse_a", "visit_vertex",
        "visit_vertex_g"};
    Trace *t = static_cast<Trace *>(state);
    // Any nonzero after value is written as ":1", so the strings tell zero from nonzero and not
    // the exact number.
    t->calls.push_back(std::string(kNames[Slot]) + (after ? ":1" : ":0"));
    t->recs.push_back(magic_p);
    t->vlfrees.push_back(vlfree);
}

// Expands the slot numbers into an array of 25 distinct handlers and copies it over the table as
// raw bytes. This works while the table consists of function pointers of this one type and nothing
// else.
template <int... Slots>
struct nmg_visit_table make_full_table(std::integer_sequence<int, Slots...>) {
    nmg_visit_fn fns[] = {record<Slots>...};
    struct nmg_visit_table t {};
    // Catches a table whose size no longer matches the array, for instance after a slot is added.
    // It can't notice two slots that changed places; the names in record would then be wrong.
    static_assert(sizeof t == sizeof fns, "25 slots");
    memcpy(&t, fns, sizeof t);
    return t;
}

const struct nmg_visit_table kAll = make_full_table(std::make_integer_sequence<int, 25>{});

// Walks from start with all slots filled and returns the call strings. Pass out to get the records
// and vlfree pointers as well.
std::vector<std::string> walk(uint32_t *start, struct zu_list *vlfree = nullptr,
                              Trace *out = nullptr) {
    Trace t;
    nmg_visit(start, &kAll, &t, vlfree);
    // Copied, not moved, because t.calls is still needed for the return value.
    if (out) *out = t;
    return t.calls;
}

using Calls = std::vector<std::string>;

TEST(NmgVisit, ModelWithoutRegionsCallsOnlyModelHandlers) {
    struct model *m = nmg_mm();
    EXPECT_EQ(walk(&m->magic), (Calls{"before_model:0", "after_model:1"}));
    // The model is made without a fixture here, so the test has to free it itself.
    nmg_km(m);
}

TEST(NmgVisit, LoneVertexShellAndVertexLoopOrder) {
    Model t;
    // The fresh shell holds only its lone vertexuse.
    const Calls vu_calls = {"before_vertexuse:0", "visit_vertex:0", "after_vertexuse:1"};
    Calls shell = {"before_shell:0"};
    // The vertexuse calls sit between the shell's before and after calls, which shows that the
    // walk is nested.
    shell.insert(shell.end(), vu_calls.begin(), vu_calls.end());
    shell.push_back("after_shell:1");
    EXPECT_EQ(walk(&t.s->l.magic), shell);

    // A bounding box and a point show up in their slots.
    struct shell_a sa {};
    sa.magic = NMG_SHELL_A_MAGIC;
    // The shell borrows a stack object for this one walk.
    t.s->sa_p = &sa;
    Calls with_box = {"before_shell:0",    "before_vertexuse:0", "visit_vertex:0",
                      "after_vertexuse:1", "visit_shell_a:0",    "after_shell:1"};
    EXPECT_EQ(walk(&t.s->l.magic), with_box);
    // The pointer must be cleared before the test ends: sa is declared after t and so is destroyed
    // first, which would leave the model pointing at a dead object during its teardown.
    t.s->sa_p = nullptr;

    // The new loop sits on a single vertex, so its walk has vertexuse calls directly under the
    // loopuse and no edgeuse calls. The walk starts at the loopuse, which keeps the shell's
    // handlers out of the result.
    struct loopuse *lu = nmg_mlv(&t.s->l.magic, nullptr, OT_UNSPEC);
    Calls loop = {"before_loopuse:0"};
    loop.insert(loop.end(), vu_calls.begin(), vu_calls.end());
    loop.push_back("visit_loop:0");
    loop.push_back("after_loopuse:1");
    EXPECT_EQ(walk(&lu->l.magic), loop);
}

TEST(NmgVisit, FaceWalkOrderWithGeometry) {
    Model t;
    struct faceuse *fu = t.face("abc");
    // Gives the face a plane, so that visit_face_g has a record to be called with.
    nmgtest::SharedPlane plane({fu->f_p});
    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    Trace tr;
    walk(&fu->l.magic, nullptr, &tr);
    Calls eu = {"before_edgeuse:0",  "before_vertexuse:0", "visit_vertex:0",
                "after_vertexuse:1", "visit_edge:0",       "after_edgeuse:1"};
    Calls want = {"before_faceuse:0", "before_loopuse:0"};
    // The triangle has three edgeuses with six calls apiece, so 18 calls follow the two opening
    // ones. With the five closing calls the walk makes 25.
    for (int i = 0; i < 3; i++) want.insert(want.end(), eu.begin(), eu.end());
    Calls tail = {"visit_loop:0", "after_loopuse:1", "visit_face:0", "visit_face_g:0",
                  "after_faceuse:1"};
    want.insert(want.end(), tail.begin(), tail.end());
    EXPECT_EQ(tr.calls, want);
    // The edgeuses come in ring order and the face's geometry is handed over.
    EXPECT_EQ(tr.recs[2], &((struct edgeuse *)lu->down_hd.forw)->l.magic);
    // The last call is after_faceuse, so the one before it is visit_face_g.
    EXPECT_EQ(tr.recs[tr.recs.size() - 2], &plane.fg.magic);
}

TEST(NmgVisit, EdgeuseStartReachesOnlyItsOwnVertexuseAndEdge) {
    Model t;
    struct edgeuse *eu = nmg_me(nullptr, nullptr, t.s);
    Trace tr;
    walk(&eu->l.magic, nullptr, &tr);
    // ASSERT stops the test on a mismatch, because the fixed indices below are valid only for a
    // trace of this exact shape. Index 2 is visit_vertex and index 4 is visit_edge.
    ASSERT_EQ(tr.calls, (Calls{"before_edgeuse:0", "before_vertexuse:0", "visit_vertex:0",
                               "after_vertexuse:1", "visit_edge:0", "after_edgeuse:1"}));
    EXPECT_EQ(tr.recs[2], &eu->vu_p->v_p->magic);
    EXPECT_EQ(tr.recs[4], &eu->e_p->magic);
}

TEST(NmgVisit, OnlyFaceuseHandlersSeeVlfree) {
    Model t;
    t.face("abc");
    struct zu_list vlfree;
    // The list can stay empty, since the test compares just its address.
    ZU_LIST_INIT(&vlfree);
    Trace tr;
    walk(&t.m->magic, &vlfree, &tr);
    for (size_t i = 0; i < tr.calls.size(); i++) {
        SCOPED_TRACE(tr.calls[i]);
        // The underscore and colon limit the match to before_faceuse and after_faceuse; visit_face
        // and visit_face_g do not contain this text and must get a null vlfree.
        const bool faceuse_slot = tr.calls[i].find("_faceuse:") != std::string::npos;
        EXPECT_EQ(tr.vlfrees[i], faceuse_slot ? &vlfree : nullptr);
    }
}

struct VertexCount {
    int calls = 0;
};

// Checks the record's magic before counting, so a call with another kind of record is not counted
// as a vertex. The after flag must be 0 because visit_vertex is a single call and not one of a
// before/after pair.
void count_vertex(uint32_t *magic_p, void *state, int after, struct zu_list *) {
    NMG_CK_VERTEX(magic_p);
    EXPECT_EQ(after, 0);
    static_cast<VertexCount *>(state)->calls++;
}

TEST(NmgVisit, ClosedBoxVisitsEachVertexOncePerUse) {
    // Six four-sided faces on eight corners and twelve shared edges.
    nmgfix::Box box;
    struct nmg_visit_table htab {};
    // The other slots remain null, so this also covers a table that is only partly filled.
    htab.visit_vertex = count_vertex;
    VertexCount n;
    nmg_visit(&box.m->magic, &htab, &n, nullptr);
    // Six faces with four corners make 24 vertexuses, and the mate faceuses double that to 48.
    // Seen from the corners: eight vertices, each in three faces with two sides.
    EXPECT_EQ(n.calls, 48);
}

TEST(NmgVisitDeath, StartRecordsThatCannotBeWalked) {
    Model t;
    struct faceuse *fu = t.face("abc");
    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    struct edgeuse *eu = (struct edgeuse *)lu->down_hd.forw;
    // With an empty table and a null state no handler can run, so the exit comes from nmg_visit
    // itself.
    struct nmg_visit_table htab {};
    struct Case {
        const char *name;
        uint32_t *start;
    } cases[] = {
        {"face", &fu->f_p->l.magic},
        {"loop", &lu->l_p->magic},
        {"edge", &eu->e_p->magic},
        {"vertex", &eu->vu_p->v_p->magic},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each walk ends a child process, so the model in this process stays intact for the next
        // case. In the pattern the parentheses are escaped, and (.|\n)* lets other output lines
        // stand between the message and the closing nmg_visit() line.
        EXPECT_EXIT(nmg_visit(c.start, &htab, nullptr, nullptr), testing::ExitedWithCode(12),
                    std::string("nmg_visit\\(\\) Can't visit ") + c.name +
                        " directly\n(.|\n)*nmg_visit\\(\\)\n");
    }
}

TEST(NmgVisitDeath, BrokenRecordsMetByTheWalkAreFatal) {
    Model t;
    struct faceuse *fu = t.face("abc");
    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    struct edgeuse *eu = (struct edgeuse *)lu->down_hd.forw;
    struct nmg_visit_table htab {};
    struct loop *saved_loop = lu->l_p;
    // The damage is done in the test process and inherited by the child that walks the model.
    lu->l_p = nullptr;
    EXPECT_EXIT(nmg_visit(&t.m->magic, &htab, nullptr, nullptr), testing::ExitedWithCode(12),
                "ERROR: NULL loop pointer");
    // The real loop goes back before the next check, so that check meets one broken pointer at a
    // time, and before the model is torn down.
    lu->l_p = saved_loop;
    struct edge *saved_edge = eu->e_p;
    // Points the edgeuse at a valid record of the wrong kind. The pointer is not null, so it is
    // the magic number that gives it away, and the message names both the expected and the found
    // kind.
    eu->e_p = (struct edge *)&lu->l_p->magic;
    EXPECT_EXIT(nmg_visit(&fu->l.magic, &htab, nullptr, nullptr), testing::ExitedWithCode(12),
                "s/b edge\\(x33333333\\), was loop");
    eu->e_p = saved_edge;
}

}  // namespace
