// Self-touching loops of every length up to well past the short loops whose start vertices are
// compared directly: a repeated vertex splits the loop wherever it sits, and a loop without one
// is left whole.
#include <gtest/gtest.h>
#include <topomesh/nmg_shell.h>
#include <zu/list.h>

#include <cmath>
#include <string>

#include "nmg_fixture.h"

namespace {

using nmgtest::Model;

const zn_tol kTol = ZN_TOL_INIT_STD;

TEST(NmgSplitTouchingLoopsByLength, RepeatedVertexSplitsAnyLengthDistinctStaysWhole) {
    struct Case {
        const char *loop;
        int loops_after;
    } cases[] = {
        {"ABC", 1},           {"ABCDEFGH", 1}, {"ABCDEFGHI", 1},        {"ABCDEFGHIJKL", 1},
        {"ABCAD", 2},         {"ABCDAEFG", 2}, {"ABCDAEFGH", 2},        {"ABCDEFGHAIJ", 2},
        {"ABCDEFGHIJKAL", 2}, {"ABCADAEF", 3}, {"ABCDEFGHIAJKLAMN", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.loop);
        Model mdl;
        struct faceuse *fu = mdl.face(c.loop);
        // Distinct labels round a circle in z = 0, in order of first appearance.
        std::string firsts;
        for (const char *p = c.loop; *p; p++)
            if (firsts.find(*p) == std::string::npos) firsts += *p;
        for (size_t i = 0; i < firsts.size(); i++) {
            const double a = 2.0 * M_PI * (double)i / (double)firsts.size();
            mdl.place(firsts[i], 10.0 * std::cos(a), 10.0 * std::sin(a), 0.0);
        }
        struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
        nmg_split_touchingloops(lu, &kTol);
        EXPECT_EQ(zu_list_len(&fu->lu_hd), c.loops_after);
        int edges = 0;
        struct loopuse *l;
        ZU_LIST_FOR(l, loopuse, &fu->lu_hd) {
            edges += zu_list_len(&l->down_hd);
        }
        EXPECT_EQ(edges, (int)std::string(c.loop).size());
    }
}

}  // namespace
