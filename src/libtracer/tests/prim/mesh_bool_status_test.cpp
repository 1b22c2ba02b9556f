// The status of a boolean's result: the crossings it looks for are those of the triangles the
// boolean made, with each other and with the faces it kept.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "../../prim/mesh_bool/mesh_bool_private.h"

using zarvik::mesh_bool::Error;
using zarvik::mesh_bool::Solid;

namespace {

constexpr int kSide = 8;  // boxes per row of the grid
constexpr int kBoxes = kSide * kSide;
constexpr int kMoved = 27, kEntered = 28, kNeedle = kBoxes;

enum class Layout { Apart, MovedBox, Needle };

// Appends the box lo..hi, its 12 triangles outward.
void add_box(Solid *s, const std::array<double, 3> &lo, const std::array<double, 3> &hi) {
    static const int kFaces[] = {0, 3, 2, 0, 2, 1, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                 3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
    const uint32_t base = (uint32_t)(s->pos.size() / 3);
    for (int v = 0; v < 8; v++) {
        s->pos.push_back((v == 1 || v == 2 || v == 5 || v == 6) ? hi[0] : lo[0]);
        s->pos.push_back((v == 2 || v == 3 || v == 6 || v == 7) ? hi[1] : lo[1]);
        s->pos.push_back(v >= 4 ? hi[2] : lo[2]);
    }
    for (int f : kFaces) s->tri.push_back(base + (uint32_t)f);
}

// A kSide x kSide grid of unit cubes 2 apart (box b's triangles are 12 b to 12 b + 11). Box
// kMoved is shifted into box kEntered, or a needle 30 long (box kNeedle, after the grid) runs
// into box 0 through its side, so that the triangles that cross lie far from each other.
Solid grid(Layout layout) {
    Solid s;
    for (int b = 0; b < kBoxes; b++) {
        std::array<double, 3> lo = {2.0 * (b % kSide), 2.0 * (b / kSide), 0.0};
        if (layout == Layout::MovedBox && b == kMoved) lo = {lo[0] + 1.5, lo[1] + 0.3, 0.2};
        add_box(&s, lo, {lo[0] + 1, lo[1] + 1, lo[2] + 1});
    }
    if (layout == Layout::Needle) add_box(&s, {0.4, -30, 0.4}, {0.6, 0.5, 0.6});
    s.compute_box();
    return s;
}

// The triangles of the listed boxes.
std::vector<uint32_t> triangles_of(std::initializer_list<int> boxes) {
    std::vector<uint32_t> out;
    for (int b : boxes)
        for (uint32_t t = 0; t < 12; t++) out.push_back(12 * (uint32_t)b + t);
    return out;
}

// Every triangle of the layout.
std::vector<uint32_t> every(Layout layout) {
    std::vector<uint32_t> out(12 * (kBoxes + (layout == Layout::Needle ? 1 : 0)));
    for (uint32_t t = 0; t < out.size(); t++) out[t] = t;
    return out;
}

TEST(MeshBoolResultStatus, CrossingsOfTheMadeTrianglesOnly) {
    struct Case {
        const char *name;
        Layout layout;
        std::vector<uint32_t> made;
        Error want;
    };
    const Case cases[] = {
        {"apart, every triangle made", Layout::Apart, every(Layout::Apart), Error::NoError},
        {"moved box made", Layout::MovedBox, triangles_of({kMoved}), Error::SelfIntersection},
        {"entered box made", Layout::MovedBox, triangles_of({kEntered}), Error::SelfIntersection},
        {"both boxes made", Layout::MovedBox, triangles_of({kMoved, kEntered}),
         Error::SelfIntersection},
        {"moved box, every triangle made", Layout::MovedBox, every(Layout::MovedBox),
         Error::SelfIntersection},
        {"moved box, boxes far off made", Layout::MovedBox, triangles_of({0, 63}), Error::NoError},
        {"moved box, nothing made", Layout::MovedBox, {}, Error::NoError},
        {"needle made", Layout::Needle, triangles_of({kNeedle}), Error::SelfIntersection},
        {"needle, the box it enters made", Layout::Needle, triangles_of({0}),
         Error::SelfIntersection},
        {"needle, every triangle made", Layout::Needle, every(Layout::Needle),
         Error::SelfIntersection},
        {"needle, other boxes made", Layout::Needle, triangles_of({1, 8, 9}), Error::NoError},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Solid s = grid(c.layout);
        zarvik::mesh_bool::result_status(s, c.made);
        EXPECT_EQ(s.status, c.want);
    }
}

}  // namespace
