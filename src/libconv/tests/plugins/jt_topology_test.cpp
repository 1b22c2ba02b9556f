// The JT topology decoder on symbol streams: a closed tetrahedron, degree contexts, splits,
// attribute masks, and every stream fault.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "jt.h"

namespace {

// The dual of a tetrahedron: four valence-3 vertices, four triangular faces.
jt::TopologyStreams tetrahedron() {
    jt::TopologyStreams s;
    s.vertex_valences = {3, 3, 3, 3};
    s.vertex_groups = {10, 11, 12, 13};
    s.vertex_flags = {0, 0, 0, 0};
    // The first face of a valence-3 vertex reads its degree from context 1. The faces after it are
    // decoded next to a known degree of 3, which is low, and read from context 0. Moving a symbol
    // between the lists would end one stream early and leave another unused.
    s.face_degrees[1] = {3};
    s.face_degrees[0] = {3, 3, 3};
    // There is one mask per face, four in all, and a zero mask gives no corner an attribute.
    s.face_attribute_masks[1] = {0, 0, 0, 0};
    return s;
}

// Streams of one seed vertex of a valence, its faces still to come.
jt::TopologyStreams seed(int32_t valence) {
    // With no face symbols at all, decoding stops at the seed's first face unless a test adds
    // some.
    jt::TopologyStreams s;
    s.vertex_valences = {valence};
    s.vertex_groups = {0};
    s.vertex_flags = {0};
    return s;
}

TEST(JtTopology, ClosedTetrahedron) {
    jt::TopologyResult r;
    // The old text must be gone after a success, so a caller can reuse its error string.
    std::string err = "stale";
    ASSERT_TRUE(jt::decode_topology(tetrahedron(), r, err)) << err;
    EXPECT_EQ(err, "");
    // Decoding turns the dual around: each of the 4 vertices becomes a polygon whose corners are
    // face numbers. A valence of 3 gives one triangle each, 12 indices together.
    ASSERT_EQ(r.polygons.size(), 4u);
    EXPECT_EQ(r.polygon_groups, (std::vector<int32_t>{10, 11, 12, 13}));
    ASSERT_EQ(r.triangles.size(), 12u);
    // Closed and consistently oriented: every directed edge once, its reverse once.
    std::map<std::pair<int32_t, int32_t>, int> edges;
    // The step (k + 1) % 3 closes each triangle, so its last corner leads back to the first. A
    // tetrahedron has 6 edges, which makes 12 directed ones.
    for (size_t t = 0; t < r.triangles.size(); t += 3)
        for (int k = 0; k < 3; ++k) ++edges[{r.triangles[t + k], r.triangles[t + (k + 1) % 3]}];
    EXPECT_EQ(edges.size(), 12u);
    for (const auto &[e, n] : edges) {
        EXPECT_EQ(n, 1);
        EXPECT_EQ(edges.count({e.second, e.first}), 1u);
    }
    // -1 marks a corner without an attribute.
    for (const auto &attrs : r.corner_attributes)
        EXPECT_EQ(attrs, (std::vector<int32_t>{-1, -1, -1}));

    // The same streams always give the same numbering.
    jt::TopologyResult again;
    ASSERT_TRUE(jt::decode_topology(tetrahedron(), again, err));
    EXPECT_EQ(again.triangles, r.triangles);
}

TEST(JtTopology, AttributesAndHiddenPolygons) {
    jt::TopologyStreams s = tetrahedron();
    s.face_attribute_masks[1][0] = 0b101; // the first face's slots 0 and 2
    // The flag hides the second polygon, so group 11 drops out and 3 polygons with 9 indices
    // remain. The groups of the others must not shift.
    s.vertex_flags[1] = 1;
    jt::TopologyResult r;
    std::string err;
    ASSERT_TRUE(jt::decode_topology(s, r, err)) << err;
    EXPECT_EQ(r.polygons.size(), 3u);
    EXPECT_EQ(r.polygon_groups, (std::vector<int32_t>{10, 12, 13}));
    EXPECT_EQ(r.triangles.size(), 9u);
    // A multiset keeps repeated values, so an index that was given to two corners would show up as
    // a count of 2.
    std::multiset<int32_t> attrs;
    for (const auto &a : r.corner_attributes)
        for (int32_t v : a)
            if (v >= 0) attrs.insert(v);
    // Each attribute index belongs to one corner; a hidden polygon's corner takes its index along.
    EXPECT_LE(attrs.size(), 2u);
    // The two set mask bits can only produce indices 0 and 1; the sum equals the size only if no
    // other value occurs.
    EXPECT_EQ(attrs.count(0) + attrs.count(1), attrs.size());
    EXPECT_TRUE(attrs.count(0) <= 1 && attrs.count(1) <= 1);
}

TEST(JtTopology, Faults) {
    struct Case {
        const char *name;
        jt::TopologyStreams s;
        const char *error;
    };
    std::vector<Case> cases;
    auto add = [&](const char *name, jt::TopologyStreams s, const char *error) {
        cases.push_back({name, std::move(s), error});
    };
    add("empty streams", jt::TopologyStreams(), "");
    // The degree streams are empty, so the error names the context that the seed's first face asks
    // for. It depends on the valence: 3 reads context 1, 4 reads 4, 5 reads 6, and 6 reads 7.
    for (auto [valence, ctx] : {std::pair{3, 1}, {4, 4}, {5, 6}, {6, 7}}) {
        static std::vector<std::string> msgs;
        msgs.push_back("JT topology face-degree stream ended early in context " + std::to_string(ctx));
        add("seed context", seed(valence), msgs.back().c_str());
    }
    jt::TopologyStreams s = seed(3);
    // Degree 1 is no polygon. Degree 0 would be legal here, as it marks a split.
    s.face_degrees[1] = {1};
    add("face degree 1", s, "JT topology contains an invalid face degree");
    add("valence 1", seed(1), "JT topology contains an invalid vertex valence");
    s = seed(3);
    // 65536 is the first value that no longer fits in 16 bits.
    s.vertex_flags[0] = 65536;
    add("flags above 65535", s, "JT topology contains invalid vertex flags");
    s = seed(3);
    s.vertex_groups.push_back(0);
    add("unequal vertex streams", s, "JT topology vertex symbol arrays have inconsistent lengths");
    s = tetrahedron();
    // The mesh itself decodes completely; the extra symbol sits in a context that it does not
    // read, so only the final check for leftovers can notice it.
    s.face_degrees[5].push_back(3);
    add("one symbol too many", s, "JT topology contains unused symbols");
    s = tetrahedron();
    s.split_face_positions.push_back(0);
    add("split position unused", s, "JT topology contains unused symbols");
    s = tetrahedron();
    // All three vertex streams are shortened together. Otherwise the check for unequal lengths
    // would fail first and the decoder would not run out of vertices.
    s.vertex_valences.pop_back(), s.vertex_groups.pop_back(), s.vertex_flags.pop_back();
    add("vertices run out", s, "JT topology vertex-valence stream ended early");
    s = seed(3);
    // A degree of 0 means that the slot joins a face that is already active, named by the split
    // streams. At the very first face there is none, so offset 1 points at nothing.
    s.face_degrees[1] = {0};
    s.split_face_symbols = {1};
    s.split_face_positions = {0};
    add("split on an empty stack", s, "JT topology split face offset is out of range");
    s = seed(3);
    // The first face is now real and is the only active one. The second is a split with offset 2,
    // one deeper than the stack goes.
    s.face_degrees[1] = {3};
    s.face_attribute_masks[1] = {0};
    s.face_degrees[0] = {0};
    s.split_face_symbols = {2};
    s.split_face_positions = {0};
    add("split below the bottom", s, "JT topology split face offset is out of range");
    // Offset 1 does reach the active face, but its degree of 3 allows only positions 0 to 2.
    s.split_face_symbols = {1};
    s.split_face_positions = {5};
    add("split position beyond the degree", s,
        "JT topology split face position 5 is out of range for face 0 degree 3 (offset 1, active 1, "
        "split 1/1)");
    // The split symbol is still there without its position, so the two streams end at different
    // points.
    s.split_face_positions = {};
    add("split stream cut", s, "JT topology split stream ended early");
    s = seed(3);
    s.face_degrees[1] = {3};
    // Bit 3 would name a fourth slot, while a face of degree 3 has only bits 0 to 2.
    s.face_attribute_masks[1] = {0b1000};
    add("mask beyond its degree", s, "JT topology attribute mask exceeds its face degree");
    s.face_attribute_masks[1] = {};
    add("mask stream cut", s, "JT topology attribute-mask stream ended early");
    s = seed(3);
    // A mask of 65 bits needs three 32-bit words, since two hold only 64.
    s.face_degrees[1] = {65};
    s.high_degree_masks = {0, 0};
    add("degree 65 with two words", s, "JT topology high-degree attribute-mask stream ended early");
    s.high_degree_masks = {0, 0, 0};
    // Three words suffice: decoding moves on to the seed's next face (its known degree is high).
    add("degree 65 with three words", s, "JT topology face-degree stream ended early in context 2");
    // One face symbol cannot fill a hundred million slots. The valence itself has to be refused,
    // not the stream that would run out later.
    s = seed(100000000);
    s.face_degrees[1] = {3};
    add("valence beyond what the faces can hold", s, "JT topology contains an invalid vertex valence");

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        jt::TopologyResult r;
        std::string err;
        bool ok = jt::decode_topology(c.s, r, err);
        EXPECT_EQ(ok ? std::string() : err, c.error);
        // The empty streams are the one case that succeeds, and they must yield no polygons.
        if (ok) {
            EXPECT_TRUE(r.polygons.empty());
        }
    }
}

TEST(JtTopology, SplitOntoTheBottomFace) {
    // The seed's second face is a split onto the only active face, at its slot 1.
    jt::TopologyStreams s = seed(3);
    s.face_degrees[1] = {3};
    s.face_attribute_masks[1] = {0};
    // Both later slots read a split from context 0, since their known neighbour has the low degree
    // 3. Offset 1 is the only active face, and positions 1 and 2 are the slots that its first link
    // left open.
    s.face_degrees[0] = {0, 0};
    s.split_face_symbols = {1, 1};
    s.split_face_positions = {1, 2};
    jt::TopologyResult r;
    std::string err;
    // All three seed slots end on face 0; the face is then full, and no vertices remain.
    ASSERT_TRUE(jt::decode_topology(s, r, err)) << err;
    ASSERT_EQ(r.polygons.size(), 1u);
    EXPECT_EQ(r.polygons[0], (std::vector<int32_t>{0, 0, 0}));
    // A polygon with the same face at all three corners has no area, so it stays in the polygon
    // list but adds no triangle.
    EXPECT_TRUE(r.triangles.empty());
}

TEST(JtTopology, FanTriangles) {
    struct Case {
        const char *name;
        std::vector<int32_t> ring, triangles;
    };
    // The fan starts at the first corner. In the quad, 4 4 7 repeats a corner and is dropped,
    // while 4 7 9 stays. Five corners give 5 - 2 = 3 triangles, and two corners give none.
    const Case cases[] = {
        {"quad with a repeated corner", {4, 4, 7, 9}, {4, 7, 9}},
        {"pentagon", {0, 1, 2, 3, 4}, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
        {"two corners", {1, 2}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> t;
        jt::fan_triangles(c.ring, t);
        EXPECT_EQ(t, c.triangles);
    }
}

} // namespace
