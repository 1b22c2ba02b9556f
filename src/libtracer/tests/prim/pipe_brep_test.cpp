// The pipe as a B-rep: caps, ruled faces along runs and revolved faces round bends.

#include <brepkit/brep.h>
#include <brepkit/rev_surface.h>
#include <gtest/gtest.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/pipe.h>

#include <memory>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "pipe_fixture.h"

using pipe_fixture::Pipe;
using pipe_fixture::Pt;

namespace {

struct Converted {
    int faces = 0;
    int revolved = 0;
    // Length of the point list after the conversion, which can shorten the caller's own record:
    // the repeated point goes in as 3 points and leaves 2.
    size_t points_left = 0;
};

// Returns plain counts because the pipe and the B-rep are both freed when this call ends.
Converted convert(const std::vector<Pt> &pts) {
    Pipe p(pts);
    auto brep = std::make_unique<ON_Brep>();
    ON_Brep *b = brep.get();
    LogCapture log;
    rt_pipe_brep(&b, &p.ip, nullptr);
    Converted out;
    out.faces = b->m_F.Count();
    // Counts by face, through each face's surface index; the cast gives null for a surface that is
    // not one of revolution.
    for (int i = 0; i < b->m_F.Count(); i++)
        if (ON_RevSurface::Cast(b->m_S[b->m_F[i].SurfaceIndexOf()])) out.revolved++;
    // Walks the linked list itself and does not rely on point_count.
    out.points_left = p.points().size();
    return out;
}

TEST(PipeBrep, FacesOfRunsAndBends) {
    struct Case {
        const char *what;
        std::vector<Pt> pts;
        int faces, revolved;
        size_t points_left;
    };
    // Two caps plus a wall per run or bend, doubled by a bore: the bored bend has 2 + 2 * (2 + 1)
    // = 8 faces, 2 of them revolved. A bore at one end only adds no face; a collinear middle point
    // still splits the wall.
    const Case cases[] = {
        {"rod", {{0, 0, 0, 0, 2, 1}, {0, 0, 10, 0, 2, 1}}, 3, 0, 2},
        {"tube", {{0, 0, 0, 1, 2, 1}, {0, 0, 10, 1, 2, 1}}, 4, 0, 2},
        {"bore at one end only", {{0, 0, 0, 1, 2, 1}, {0, 0, 10, 0, 2, 1}}, 3, 0, 2},
        {"repeated point", {{0, 0, 0, 0, 2, 1}, {0, 0, 0, 0, 2, 1}, {0, 0, 10, 0, 2, 1}}, 3, 0, 2},
        {"collinear middle", {{0, 0, 0, 0, 2, 1}, {0, 0, 5, 0, 2, 1}, {0, 0, 10, 0, 2, 1}}, 4, 0,
         3},
        {"the bend", pipe_fixture::bend(2), 5, 1, 3},
        {"a bored bend", {{0, 0, 0, 1, 2, 2}, {10, 0, 0, 1, 2, 2}, {10, 10, 0, 1, 2, 2}}, 8, 2, 3},
        {"one point", {{0, 0, 0, 0, 2, 1}}, 0, 0, 1},
    };
    for (const Case &c : cases) {
        const Converted got = convert(c.pts);
        EXPECT_EQ(got.faces, c.faces) << c.what;
        EXPECT_EQ(got.revolved, c.revolved) << c.what;
        EXPECT_EQ(got.points_left, c.points_left) << c.what;
    }
}

}  // namespace
