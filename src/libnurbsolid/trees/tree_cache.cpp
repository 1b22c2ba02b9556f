// Byte records of the trim and surface trees and the whole tree stream of a B-rep.
//
// The stream comes from a cache on disk, so reading never ends the process: every malformed
// record throws (std::runtime_error with the reason, std::out_of_range for a key past the
// leaves), counts are checked against the bytes left before anything is sized, nesting deeper
// than Deserializer::kMaxNesting records is refused, and a reader frees what it built.
#include <nurbsolid/tree_cache.h>
#include <zu/malloc.h>

#include <stdexcept>

namespace zarvik {

namespace {

// Fixed sizes of the records, the smallest any record can be.
constexpr size_t kTrimRecordSize = 201;
// The fields add up to 137: two box corners 48, two intervals 32, estimate 24, normal 24, flags 1,
// two counts 8. A field added to the BBNode record must be added here too, or the child count
// check works with the wrong size.
constexpr size_t kNodeRecordSize = 137;

// These bits are part of the stored format, so changing a value makes existing streams read back
// with different flags.
enum : uint8_t {
    kIncreasing = 1,
    kHorizontal = 2,
    kVertical = 4,
    kReverseVertical = 8,
    kInnerLoop = 16,
    kTrimmedOutside = 32,
};

enum : uint8_t { kNeedsTrimCheck = 1, kFullyTrimmed = 2 };

// Keeps the nesting count of a reader balanced whichever way a record's reading ends.
class NestingGuard {
public:
    // If enter() throws, this object was never constructed, so the destructor does not run and
    // leave() is not called for that record.
    explicit NestingGuard(Deserializer &in) : in_(in) { in_.enter(); }
    ~NestingGuard() { in_.leave(); }
    NestingGuard(const NestingGuard &) = delete;
    NestingGuard &operator=(const NestingGuard &) = delete;

private:
    Deserializer &in_;
};

// The value -1 stands for no face; the reader takes -1 as null and refuses other negative numbers.
int face_index_of(const ON_BrepFace *face) {
    if (!face) return -1;
    return face->m_face_index;
}

}  // namespace

// Writes the node first, then its children depth first. The trim curve itself is not written:
// trimIndex stands for it, and the reader fetches the curve from the B-rep again. The order of the
// fields must match the reading constructor exactly, as nothing in the stream names them.
void BRNode::serialize(Serializer &out) const {
    out.write_point(box.m_min);
    out.write_point(box.m_max);
    out.write_interval(uRange);
    out.write_interval(vRange);
    out.write_interval(tRange);
    out.write_point(start);
    out.write_point(end);
    out.write_point(estimate);
    out.write_double(slope);
    out.write_double(chord);
    uint8_t flags = 0;
    if (increasing) flags |= kIncreasing;
    if (horizontal) flags |= kHorizontal;
    if (vertical) flags |= kVertical;
    if (reverseVertical) flags |= kReverseVertical;
    if (innerLoop) flags |= kInnerLoop;
    if (trimmedOutside) flags |= kTrimmedOutside;
    out.write_uint8(flags);
    out.write_int32(face_index_of(face));
    out.write_int32(trimIndex);
    out.write_int32(adjacentFace);
    out.write_uint32(static_cast<uint32_t>(children.size()));
    for (const BRNode *c : children) c->serialize(out);
}

BRNode::BRNode(Deserializer &in, const ON_Brep &brep) {
    NestingGuard guard(in);
    box.m_min = in.read_point();
    box.m_max = in.read_point();
    uRange = in.read_interval();
    vRange = in.read_interval();
    tRange = in.read_interval();
    start = in.read_point();
    end = in.read_point();
    estimate = in.read_point();
    slope = in.read_double();
    chord = in.read_double();
    const uint8_t flags = in.read_uint8();
    increasing = flags & kIncreasing;
    horizontal = flags & kHorizontal;
    vertical = flags & kVertical;
    reverseVertical = flags & kReverseVertical;
    innerLoop = flags & kInnerLoop;
    trimmedOutside = flags & kTrimmedOutside;
    const int32_t fi = in.read_int32();
    if (fi != -1) {
        // The index is checked before it is used, so a stream that belongs to a B-rep with more
        // faces cannot reach past m_F.
        if (fi < 0 || fi >= brep.m_F.Count()) throw std::runtime_error("invalid face index");
        face = &brep.m_F[fi];
    }
    trimIndex = in.read_int32();
    if (trimIndex != -1) {
        if (trimIndex < 0 || trimIndex >= brep.m_T.Count()) throw std::runtime_error("invalid trim index");
        trimCurve = brep.m_T[trimIndex].TrimCurveOf();
        if (!trimCurve) throw std::runtime_error("trim without a 2D curve");
        // A piece lies on its curve: its interval is a part of the curve's domain.
        const ON_Interval dom = trimCurve->Domain();
        // The test is a negated chain of <= so that a NaN bound, which fails every comparison, is
        // refused as well. With a domain of [0, 1], the interval [0.25, 0.5] passes and [0.5, 1.5]
        // throws.
        if (!(dom[0] <= tRange[0] && tRange[0] <= tRange[1] && tRange[1] <= dom[1]))
            throw std::runtime_error("invalid trim interval");
    }
    adjacentFace = in.read_int32();
    const uint32_t count = in.read_uint32();
    // Each child takes at least 201 bytes, so 500 bytes left allow at most 2 children. Dividing
    // the bytes left, instead of multiplying the count, cannot overflow.
    if (count > in.remaining() / kTrimRecordSize) throw std::runtime_error("invalid position");
    // Reserving first means push_back does not allocate below, so a node just made by new cannot
    // be lost to a failed growth of the vector.
    children.reserve(count);
    try {
        for (uint32_t i = 0; i < count; ++i) children.push_back(new BRNode(in, brep));
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the children read
        // so far are released by hand.
        destroyChildren();
        throw;
    }
}

void CurveTree::serialize(Serializer &out) const { root->serialize(out); }

// Reads the trim tree of one face. The face is passed in because the tree stream has no record for
// it apart from the nodes' own face indices.
CurveTree::CurveTree(Deserializer &in, const ON_BrepFace *f) : face(f) {
    if (!face || !face->Brep()) throw std::invalid_argument("face without a B-rep");
    root = new BRNode(in, *face->Brep());
    // A piece is a leaf with a trim curve: any other childless node below the root is refused.
    std::list<const BRNode *> leaves;
    // A root without children is accepted as it stands: it has no pieces, so no trim curve is
    // asked of it.
    if (!root->children.empty()) root->getLeaves(leaves);
    for (const BRNode *leaf : leaves) {
        if (!leaf->trimCurve || !leaf->face) {
            // The whole tree hangs from root and ~CurveTree will not run after the throw, so it is
            // deleted here.
            delete root;
            root = nullptr;
            throw std::runtime_error("trim piece without a trim curve");
        }
    }
    // Surface tree records name leaves by their position in sortedLeaves, so this order must be in
    // place before a BBNode of the face is read.
    sortLeaves();
}

// Translates leaves to their positions in sortedLeaves, keeping the order and repeats of the list.
// The map is built on the first call and reused by later nodes, so it must be dropped with
// serialize_cleanup() before the leaves change.
std::vector<size_t> CurveTree::serialize_get_leaves_keys(const std::list<const BRNode *> &leaves) const {
    if (!leafIndex) {
        leafIndex = new std::map<const BRNode *, size_t>;
        for (size_t i = 0; i < sortedLeaves.size(); ++i) leafIndex->emplace(sortedLeaves[i], i);
    }
    std::vector<size_t> keys;
    keys.reserve(leaves.size());
    for (const BRNode *leaf : leaves) {
        const auto it = leafIndex->find(leaf);
        // A leaf that is not in this tree has no position, so the write fails here.
        if (it == leafIndex->end()) throw std::out_of_range("map::at:  key not found");
        keys.push_back(it->second);
    }
    return keys;
}

// The inverse of serialize_get_leaves_keys: the order and repeats of the keys are kept, and the
// pointers stay owned by the curve tree.
std::list<const BRNode *> CurveTree::serialize_get_leaves(const size_t *keys, size_t count) const {
    std::list<const BRNode *> out;
    for (size_t i = 0; i < count; ++i) {
        if (keys[i] >= sortedLeaves.size()) throw std::out_of_range("vector");
        out.push_back(sortedLeaves[keys[i]]);
    }
    return out;
}

void CurveTree::serialize_cleanup() const {
    delete leafIndex;
    leafIndex = nullptr;
}

// Both counts come before the keys and the children, in the order the reading constructor expects.
// Trims are stored as leaf positions, since pointers mean nothing in another run.
void BBNode::serialize(Serializer &out) const {
    out.write_point(box.m_min);
    out.write_point(box.m_max);
    out.write_interval(uRange);
    out.write_interval(vRange);
    out.write_point(estimate);
    out.write_vector(normal);
    uint8_t flags = 0;
    if (needsTrimCheck) flags |= kNeedsTrimCheck;
    if (fullyTrimmed) flags |= kFullyTrimmed;
    out.write_uint8(flags);
    std::vector<size_t> keys;
    if (!trims.empty()) {
        if (!curveTree) throw std::invalid_argument("surface tree node with trims but no curve tree");
        keys = curveTree->serialize_get_leaves_keys(trims);
    }
    out.write_uint32(static_cast<uint32_t>(keys.size()));
    out.write_uint32(static_cast<uint32_t>(children.size()));
    for (size_t k : keys) out.write_uint32(static_cast<uint32_t>(k));
    for (const BBNode *c : children) c->serialize(out);
}

BBNode::BBNode(Deserializer &in, const CurveTree *ct) : curveTree(ct) {
    NestingGuard guard(in);
    box.m_min = in.read_point();
    box.m_max = in.read_point();
    uRange = in.read_interval();
    vRange = in.read_interval();
    estimate = in.read_point();
    normal = in.read_vector();
    const uint8_t flags = in.read_uint8();
    needsTrimCheck = flags & kNeedsTrimCheck;
    fullyTrimmed = flags & kFullyTrimmed;
    const uint32_t nkeys = in.read_uint32();
    const uint32_t nchildren = in.read_uint32();
    // A key takes 4 bytes, so this bounds the vector below by what the stream can still hold.
    if (nkeys > in.remaining() / 4) throw std::runtime_error("invalid position");
    if (nkeys) {
        std::vector<size_t> keys(nkeys);
        for (size_t &k : keys) k = in.read_uint32();
        if (!curveTree) throw std::out_of_range("vector");
        trims = curveTree->serialize_get_leaves(keys.data(), keys.size());
    }
    // The keys have been consumed by now, so the bytes left can only hold child records and
    // whatever follows: 300 bytes allow at most 2 children.
    if (nchildren > in.remaining() / kNodeRecordSize) throw std::runtime_error("invalid position");
    children.reserve(nchildren);
    try {
        for (uint32_t i = 0; i < nchildren; ++i) children.push_back(new BBNode(in, curveTree));
    } catch (...) {
        destroyChildren();
        throw;
    }
}

// Writes the number of faces, then for each face its trim tree followed by its surface tree. The
// roots must be in the order of the B-rep's faces, because the reader matches them by position.
zu_external write_brep_trees(const std::vector<const BBNode *> &roots) {
    Serializer out;
    out.write_uint32(static_cast<uint32_t>(roots.size()));
    for (const BBNode *root : roots) {
        if (!root || !root->curveTree) throw std::invalid_argument("every face needs a surface tree with trims");
        root->curveTree->serialize(out);
        // Writing the surface tree builds the leaf map inside the curve tree; it is dropped on
        // success and on failure alike.
        try {
            root->serialize(out);
        } catch (...) {
            root->curveTree->serialize_cleanup();
            throw;
        }
        root->curveTree->serialize_cleanup();
    }
    return out.take();
}

std::vector<CachedFaceTrees> read_brep_trees(const zu_external &bytes, const ON_Brep &brep) {
    Deserializer in(bytes);
    const uint32_t count = in.read_uint32();
    // Besides catching a stream of another B-rep, this bounds the reserve below by the real number
    // of faces.
    if (count != brep.m_F.UnsignedCount()) throw std::runtime_error("face count differs from the B-rep's");
    std::vector<CachedFaceTrees> faces;
    faces.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        CachedFaceTrees trees;
        trees.curveTree.reset(new CurveTree(in, &brep.m_F[i]));
        // The curve tree must be read first: the surface nodes keep a pointer to it and look up
        // their trims in it. Moving the pair into the vector leaves both trees at their addresses.
        trees.root.reset(new BBNode(in, trees.curveTree.get()));
        faces.push_back(std::move(trees));
    }
    // Bytes left over mean the stream does not match this layout, even if every record read well.
    if (in.position != bytes.ext_nbytes) throw std::runtime_error("did not deserialize entire stream");
    return faces;
}

}  // namespace zarvik
