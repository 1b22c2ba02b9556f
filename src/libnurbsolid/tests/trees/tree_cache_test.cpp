// The tree stream: record sizes and fields, round trips, and refusal of malformed bytes.
#include <gtest/gtest.h>
#include <nurbsolid/tree_cache.h>
#include <zu/cv.h>
#include <zu/external.h>
#include <zu/magic.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ns_fixtures.h"

namespace {

using zarvik::BBNode;
using zarvik::CachedFaceTrees;
using zarvik::SurfaceTree;

// Copies the buffer into a vector, so the result stays valid after the external is freed; the
// external itself is left untouched.
std::vector<uint8_t> bytes_of(const zu_external &ext) { return {ext.ext_buf, ext.ext_buf + ext.ext_nbytes}; }

// The whole stream of the B-rep's trees, built with the preparation settings.
std::vector<uint8_t> stream_of(const ON_Brep &brep) {
    // The roots are plain pointers into these trees, so the trees must stay alive until the writer
    // has walked them. Releasing each tree inside the loop would leave dangling roots.
    std::vector<std::unique_ptr<SurfaceTree>> trees;
    std::vector<const BBNode *> roots;
    for (int i = 0; i < brep.m_F.Count(); ++i) {
        trees.push_back(std::make_unique<SurfaceTree>(&brep.m_F[i], true, 8, 0.005));
        roots.push_back(trees.back()->getRootNode());
    }
    zu_external ext = zarvik::write_brep_trees(roots);
    // The copy has to come before the free, because the external owns the bytes that are being
    // read.
    std::vector<uint8_t> out = bytes_of(ext);
    zu_free_external(&ext);
    return out;
}

// Reads bytes back and writes what was read: the bytes of the round trip.
std::vector<uint8_t> reread(const std::vector<uint8_t> &bytes, const ON_Brep &brep) {
    // The external only borrows the vector's storage, which is why it is not freed here. The
    // const_cast is needed because the buffer field is not const.
    zu_external ext{ZU_EXTERNAL_MAGIC, bytes.size(), const_cast<uint8_t *>(bytes.data())};
    std::vector<CachedFaceTrees> faces = zarvik::read_brep_trees(ext, brep);
    std::vector<const BBNode *> roots;
    // The faces keep ownership of the nodes; they have to outlive the second write just as the
    // trees do in stream_of.
    for (const CachedFaceTrees &f : faces) roots.push_back(f.root.get());
    zu_external out = zarvik::write_brep_trees(roots);
    std::vector<uint8_t> result = bytes_of(out);
    zu_free_external(&out);
    return result;
}

// The message of what reading the bytes throws, empty when it reads them.
std::string read_error(const std::vector<uint8_t> &bytes, const ON_Brep &brep) {
    zu_external ext{ZU_EXTERNAL_MAGIC, bytes.size(), const_cast<uint8_t *>(bytes.data())};
    try {
        // The trees that come back are dropped, since only the exception text matters to the
        // callers. An accepted stream and an exception with an empty message would look the same.
        zarvik::read_brep_trees(ext, brep);
    } catch (const std::exception &e) {
        return e.what();
    }
    return "";
}

uint32_t u32_at(const std::vector<uint8_t> &b, size_t at) { return zu_glong(&b[at]); }
void put_u32(std::vector<uint8_t> &b, size_t at, uint32_t v) { zu_plong(&b[at], v); }

// Offsets in the square's stream: the curve-tree root record, then the leaf record.
constexpr size_t kRoot = 4;
// Skips the face count word and five curve records of 201 bytes, the root and its four pieces: 4 +
// 1005 = 1009.
constexpr size_t kLeaf = 4 + 5 * 201;

TEST(TreeCacheTest, SquareStreamLayout) {
    auto brep = ns_test::make_square();
    const std::vector<uint8_t> s = stream_of(*brep);
    // 1162 is the count word (4), five curve records (1005), the fixed part of the leaf record
    // (137) and its four keys of four bytes (16). ASSERT stops the test here because the checks
    // below index into the vector.
    ASSERT_EQ(s.size(), 1162u);
    EXPECT_EQ(u32_at(s, 0), 1u);
    EXPECT_EQ(s[kRoot + 184], 0x10);
    // 0xffffffff is -1 as a signed index and stands for "none". The root covers the whole face
    // rather than one trim, so all three of its index words hold it.
    EXPECT_EQ(u32_at(s, kRoot + 185), 0xffffffffu);
    EXPECT_EQ(u32_at(s, kRoot + 189), 0xffffffffu);
    EXPECT_EQ(u32_at(s, kRoot + 193), 0xffffffffu);
    EXPECT_EQ(u32_at(s, kRoot + 197), 4u);
    // The first piece (south): face 0, trim 0, no children; increasing, horizontal, reversed vertical.
    EXPECT_EQ(s[kRoot + 201 + 184], 0x01 | 0x02 | 0x08);
    EXPECT_EQ(u32_at(s, kRoot + 201 + 185), 0u);
    EXPECT_EQ(u32_at(s, kRoot + 201 + 197), 0u);
    // The leaf: trim check on, four keys, no children; keys south, west, east, north.
    EXPECT_EQ(s[kLeaf + 128], 0x01);
    EXPECT_EQ(u32_at(s, kLeaf + 129), 4u);
    EXPECT_EQ(u32_at(s, kLeaf + 133), 0u);
    const uint32_t keys[4] = {u32_at(s, kLeaf + 137), u32_at(s, kLeaf + 141), u32_at(s, kLeaf + 145),
                              u32_at(s, kLeaf + 149)};
    // A key is a position in the curve tree's sortedLeaves, while the list keeps the leaf's own
    // order. The west piece comes second in the leaf but is stored as 2, so the order of the list
    // and the values of the keys are both checked.
    EXPECT_EQ(std::vector<uint32_t>(keys, keys + 4), (std::vector<uint32_t>{0, 2, 3, 1}));

    // Comparing bytes checks every stored field at once: a value lost or reordered while reading
    // would change the second stream.
    EXPECT_EQ(reread(s, *brep), s);
}

TEST(TreeCacheTest, HoledFaceRoundTripKeepsQueries) {
    auto brep = ns_test::make_holed_square();
    const std::vector<uint8_t> s = stream_of(*brep);
    EXPECT_EQ(reread(s, *brep), s);

    // Reads once more instead of using reread, which drops its trees on return; the queries below
    // need them alive.
    zu_external ext{ZU_EXTERNAL_MAGIC, s.size(), const_cast<uint8_t *>(s.data())};
    std::vector<CachedFaceTrees> faces = zarvik::read_brep_trees(ext, *brep);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].curveTree->depth(), 10);
    EXPECT_EQ(faces[0].curveTree->sortedLeaves.size(), 36u);
    const ON_Ray ray{ON_3dPoint(0.5, 0.5, 1), ON_3dVector(0, 0, -1)};
    std::list<const BBNode *> hits;
    faces[0].root->intersectsHierarchy(ray, hits);
    // This must be an ASSERT, since front() on an empty list is undefined.
    ASSERT_FALSE(hits.empty());
    double dist;
    // The ray comes down at the centre, which lies in the hole, so that point counts as trimmed.
    // The point (0.5, 0.1) lies between the hole and the outer boundary and is kept.
    EXPECT_TRUE(hits.front()->isTrimmed(ON_2dPoint(0.5, 0.5), nullptr, dist, 1e-6));
    EXPECT_FALSE(hits.front()->isTrimmed(ON_2dPoint(0.5, 0.1), nullptr, dist, 1e-6));
}

TEST(TreeCacheTest, EveryFaceOfACubeRoundTrips) {
    auto brep = ns_test::make_cube();
    const std::vector<uint8_t> s = stream_of(*brep);
    EXPECT_EQ(u32_at(s, 0), 6u);
    EXPECT_EQ(reread(s, *brep), s);
    // Another B-rep with fewer faces refuses the stream.
    EXPECT_EQ(read_error(s, *ns_test::make_square()), "face count differs from the B-rep's");
}

TEST(TreeCacheTest, MalformedStreamsAreRefused) {
    auto brep = ns_test::make_square();
    const std::vector<uint8_t> s = stream_of(*brep);
    // Every shorter prefix ends inside a record.
    for (size_t n = 0; n < s.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(read_error(std::vector<uint8_t>(s.begin(), s.begin() + n), *brep), "invalid position");
    }
    std::vector<uint8_t> longer = s;
    longer.push_back(0);
    // Here each record reads well and one byte is left over, so only the check at the end of the
    // stream can notice it.
    EXPECT_EQ(read_error(longer, *brep), "did not deserialize entire stream");

    // Each case overwrites one 32-bit word of a good stream: at is its byte offset, value the new
    // word and error the exact message expected.
    struct Case {
        const char *name;
        size_t at;
        uint32_t value;
        const char *error;
    };
    // The square has keys 0 to 3, so 4 is the first bad one. 0xfffffffe reads as -2, which differs
    // from the allowed -1. A count of 0x40000000 keys needs 2^32 bytes, a product that wraps to
    // zero in 32 bits. The first four bytes of a stored double are its high half, so 0x7ff80000
    // there gives a NaN and 0x40000000 a number of at least 2.
    const Case cases[] = {
        {"a key past the leaves", kLeaf + 149, 4, "vector"},
        {"a face count other than the B-rep's", 0, 2, "face count differs from the B-rep's"},
        {"a face index past the faces", kRoot + 201 + 185, 1, "invalid face index"},
        {"a negative face index", kRoot + 201 + 185, 0xfffffffe, "invalid face index"},
        {"a trim index past the trims", kRoot + 201 + 189, 4, "invalid trim index"},
        {"a child count beyond the bytes left", kRoot + 197, 0x7fffffff, "invalid position"},
        {"a key count beyond the bytes left", kLeaf + 129, 0x40000000, "invalid position"},
        {"a piece interval that is no number", kRoot + 201 + 80, 0x7ff80000, "invalid trim interval"},
        {"a piece interval past its curve's domain", kRoot + 201 + 88, 0x40000000, "invalid trim interval"},
        {"a piece without trim curve", kRoot + 201 + 189, 0xffffffff, "trim piece without a trim curve"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps the damage to one word, so the message can only come
        // from that word.
        std::vector<uint8_t> bad = s;
        put_u32(bad, c.at, c.value);
        EXPECT_EQ(read_error(bad, *brep), c.error);
    }
}

TEST(TreeCacheTest, FaceWhoseTrimsGiveNoPieceIsFullyTrimmed) {
    // One outer trim whose domain is shorter than 1e-6: no piece, a childless root.
    ON_Brep brep;
    ON_PlaneSurface plane;
    ON_BrepFace *face = brep.NewFace(plane);
    // Empties the face's loop list, so that the loop built below is the only one it refers to.
    face->m_li.Empty();
    auto *tiny = new ON_LineCurve(ON_2dPoint(0, 0), ON_2dPoint(1, 0));
    // The line is one unit long in space, but its parameter domain is only 1e-7 wide; the domain
    // is what decides that no piece is made.
    tiny->SetDomain(0.0, 1e-7);
    const int c2 = brep.AddTrimCurve(tiny);
    ON_BrepLoop &loop = brep.NewLoop(ON_BrepLoop::outer, *face);
    ON_BrepTrim &trim = brep.NewTrim(c2);
    // NewTrim was given no loop, so the link is set by hand in both directions: the trim names its
    // loop and the loop lists its trim.
    trim.m_li = loop.m_loop_index;
    loop.m_ti.Append(trim.m_trim_index);

    SurfaceTree tree(face, true, 8, 0.005);
    ASSERT_NE(tree.getRootNode(), nullptr);
    EXPECT_TRUE(tree.curveTree->sortedLeaves.empty());
    EXPECT_TRUE(tree.getRootNode()->fullyTrimmed);
    const std::vector<uint8_t> s = stream_of(brep);
    // The smallest stream for one face: the count, a curve root without children and a leaf record
    // without keys, 342 bytes.
    ASSERT_EQ(s.size(), 4u + 201u + 137u);
    EXPECT_EQ(u32_at(s, kRoot + 197), 0u);
    EXPECT_EQ(reread(s, brep), s);
}

TEST(TreeCacheTest, ReaderNeedsAnExternalRecord) {
    zu_external ext{0x12345678u, 0, nullptr};
    // EXPECT_EXIT runs the constructor in a child process, because a wrong magic number ends the
    // process instead of throwing. The exit code must be 12 and the error output must mention
    // zu_external.
    EXPECT_EXIT(zarvik::Deserializer in(ext), testing::ExitedWithCode(12), "zu_external");
}

TEST(TreeCacheTest, DeepNestingIsRefused) {
    // A chain of box nodes, each the only child of the one before, 70 deep.
    auto brep = ns_test::make_square();
    zarvik::Serializer out;
    // The stream is put together by hand in the reader's order: face count, curve records, then
    // the surface leaf.
    out.write_uint32(1);
    zarvik::BRNode *top = new zarvik::BRNode(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 0)));
    zarvik::BRNode *at = top;
    for (int i = 0; i < 70; ++i) {
        at->children.push_back(new zarvik::BRNode(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 0))));
        at = at->children.back();
    }
    top->serialize(out);
    // The serializer holds its own bytes by now, so the chain can go before the leaf is written.
    delete top;
    BBNode leaf(nullptr, ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)), {0, 1}, {0, 1}, false, true);
    leaf.serialize(out);
    const std::vector<uint8_t> s = bytes_of(out.m_external);
    EXPECT_EQ(read_error(s, *brep), "tree records nested too deeply");
}

TEST(TreeCacheTest, SerializerGrowsPastItsFirstBuffer) {
    zarvik::Serializer out;
    EXPECT_EQ(out.capacity, 1048576u);
    // The block leaves three bytes free, so the eight-byte double that follows cannot fit and
    // forces the buffer to grow.
    std::vector<uint8_t> block(1048576 - 3, 0xab);
    out.write_bytes(block.data(), block.size());
    out.write_double(1.5);
    EXPECT_EQ(out.size(), 1048576u + 5);
    // The new capacity is twice the size needed, 2 · 1048581 = 2097162, and not twice the old
    // capacity, which would be 2097152.
    EXPECT_EQ(out.capacity, 2 * (1048576u + 5));
    // take hands the buffer over: the test must free it, and the serializer is left empty, as the
    // last check shows.
    zu_external ext = out.take();
    EXPECT_EQ(ext.ext_nbytes, 1048576u + 5);
    zarvik::Deserializer in(ext);
    in.read_bytes(block.size());
    EXPECT_EQ(in.read_double(), 1.5);
    EXPECT_THROW(in.read_uint8(), std::runtime_error);
    zu_free_external(&ext);
    EXPECT_EQ(out.size(), 0u);
}

TEST(TreeCacheTest, WriterNeedsCurveTrees) {
    BBNode lone(nullptr, ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)), {0, 1}, {0, 1}, false, false);
    EXPECT_THROW(zarvik::write_brep_trees({&lone}), std::invalid_argument);
    EXPECT_THROW(zarvik::write_brep_trees({nullptr}), std::invalid_argument);

    // Keys exist only for the tree's own leaves.
    auto brep = ns_test::make_square();
    // Two trees over one face hold equal leaves that are separate objects. Keys are found by the
    // identity of a leaf, so a leaf of b has none in a.
    zarvik::CurveTree a(&brep->m_F[0]), b(&brep->m_F[0]);
    // The keys come back in the order of the request, not sorted.
    EXPECT_EQ(a.serialize_get_leaves_keys({a.sortedLeaves[3], a.sortedLeaves[1]}), (std::vector<size_t>{3, 1}));
    EXPECT_THROW(a.serialize_get_leaves_keys({b.sortedLeaves[0]}), std::out_of_range);
    a.serialize_cleanup();
    EXPECT_EQ(a.leafIndex, nullptr);
}

}  // namespace
