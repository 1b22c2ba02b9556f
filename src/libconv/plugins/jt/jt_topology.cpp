// The topology decoder of JT 9 onwards: replays the vertex/face decoding of the mesh's dual
// from its symbol streams, then lists one polygon per dual vertex and its fan triangles. Every
// stream read is tested against the stream's length; slot allocations are bounded by the face
// symbols present, so hostile valences cannot exhaust memory.

#include <algorithm>
#include <cstddef>

#include "jt.h"

namespace jt {

namespace {

// Bounds valences, face degrees and the number of vertex symbols. It lies well below the int32_t
// maximum, so the sizes that pass this test can be cast to int32_t.
constexpr int64_t kMaxSymbols = 100000000;
// Which face is filled next decides which symbols are read next, so changing this window changes
// what a given stream decodes to.
constexpr size_t kSelectWindow = 16;
// Face slots any element may allocate beyond what its face symbols can account for.
constexpr uint64_t kSlotAllowance = 1u << 20;

// Wraps an index into 0 .. n-1, negative ones too: ring(-1, 5) gives 4 and ring(5, 5) gives 0. n
// must not be zero.
int32_t ring(int64_t i, size_t n) { return int32_t(((i % int64_t(n)) + int64_t(n)) % int64_t(n)); }

// Returns the first match, or -1. Searching for -1 itself finds the first empty slot, which
// fill_face relies on.
int32_t find_in(const std::vector<int32_t> &slots, int32_t v) {
    auto it = std::find(slots.begin(), slots.end(), v);
    return it == slots.end() ? -1 : int32_t(it - slots.begin());
}

// A dual vertex stands for a polygon of the mesh and a dual face for a mesh point, so the ring of
// faces in a DualVertex is the polygon's list of points. In both kinds of ring -1 marks a slot not
// yet known.
class TopologyDecoder {
  public:
    // Keeps a reference, so the streams must outlive the decoder.
    explicit TopologyDecoder(const TopologyStreams &s) : s_(s) {
        // A valid mesh's valences sum to its face degrees, which the degree and mask streams bound.
        uint64_t bound = kSlotAllowance + 32 * uint64_t(s.high_degree_masks.size());
        // A degree symbol with an ordinary mask accounts for at most 64 slots and a high-degree
        // word for 32. Ten degree symbols and two words give 1048576 + 64 + 640 = 1049280 slots.
        for (const auto &d : s.face_degrees) bound += 64 * uint64_t(d.size());
        slot_budget_ = bound;
    }

    bool run(TopologyResult &result, std::string &error);

    int32_t activate_vertex();
    int32_t activate_face(int32_t v, int32_t slot);
    void connect_vertex_face(int32_t v, int32_t vslot, int32_t f, int32_t fslot);

  private:
    bool fill_face(int32_t f);

    const TopologyStreams &s_;
    std::vector<DualVertex> vertices_;
    std::vector<DualFace> faces_;
    // Parallel to faces_: 1 once a face has been filled, so both must grow together.
    std::vector<uint8_t> removed_;
    // Active faces by index, newest last. Split offsets count back from its end, so the moment at
    // which filled faces leave it affects decoding.
    std::vector<int32_t> stack_;
    // Read positions, one for each context's stream of degrees and of masks.
    size_t degree_pos_[8] = {}, mask_pos_[8] = {};
    size_t vertex_pos_ = 0, high_pos_ = 0, split_sym_pos_ = 0, split_pos_pos_ = 0;
    int32_t attribute_counter_ = 0;
    uint64_t slot_budget_ = 0;
    // Stays empty when activate_vertex fails merely because the symbols ran out; fill_face tests
    // for that.
    std::string error_;
};

// Turns the next symbol of the three vertex streams into a vertex with empty slots and returns its
// index. It returns -1 both at the end of the streams and on an invalid symbol; only the latter
// sets error_.
int32_t TopologyDecoder::activate_vertex() {
    if (vertex_pos_ >= s_.vertex_valences.size())
        return -1;
    const int32_t valence = s_.vertex_valences[vertex_pos_];
    const int32_t group = s_.vertex_groups[vertex_pos_];
    const int32_t flags = s_.vertex_flags[vertex_pos_];
    ++vertex_pos_;
    // The budget is tested before the ring is allocated, so a huge valence is refused without
    // touching memory.
    if (valence < 2 || valence > kMaxSymbols || uint64_t(valence) > slot_budget_) {
        error_ = "JT topology contains an invalid vertex valence";
        return -1;
    }
    // The cast turns negative flags into large values, so one comparison checks both ends of 0 ..
    // 65535.
    if (uint32_t(flags) > 65535) {
        error_ = "JT topology contains invalid vertex flags";
        return -1;
    }
    slot_budget_ -= uint64_t(valence);
    DualVertex dv;
    dv.group = group;
    dv.flags = flags;
    dv.faces.assign(size_t(valence), -1);
    vertices_.push_back(std::move(dv));
    return int32_t(vertices_.size() - 1);
}

// Gives slot of vertex v a face, either a new one or, for degree symbol 0, one that is already
// active. Returns the face's index or -2 with error_ set.
int32_t TopologyDecoder::activate_face(int32_t v, int32_t slot) {
    // The degree context from the vertex's valence and the degrees of its known faces
    const std::vector<int32_t> &ring_v = vertices_[size_t(v)].faces;
    const size_t n = ring_v.size();
    // Comparing sum with 6 * a or 4 * a tests the average known degree without dividing. At
    // valence 3 with known degrees 5 and 6, 11 < 12 selects context 0. With no face known both
    // sides are 0, which selects the middle context, 1 or 4.
    int64_t a = 0, sum = 0;
    for (int32_t f : ring_v)
        if (f >= 0) {
            ++a;
            sum += int64_t(faces_[size_t(f)].vertices.size());
        }
    int ctx;
    if (n == 3)
        ctx = sum < 6 * a ? 0 : sum == 6 * a ? 1 : 2;
    else if (n == 4)
        ctx = sum < 4 * a ? 3 : sum == 4 * a ? 4 : 5;
    else
        ctx = n == 5 ? 6 : 7;
    const std::vector<int32_t> &degrees = s_.face_degrees[size_t(ctx)];
    if (degree_pos_[ctx] >= degrees.size()) {
        error_ = "JT topology face-degree stream ended early in context " + std::to_string(ctx);
        return -2;
    }
    const int32_t d = degrees[degree_pos_[ctx]++];

    // Degree 0 marks a split: the slot joins a face that already exists, named by a stack offset
    // and a position in its ring.
    if (d == 0) {
        if (split_sym_pos_ >= s_.split_face_symbols.size() ||
            split_pos_pos_ >= s_.split_face_positions.size()) {
            error_ = "JT topology split stream ended early";
            return -2;
        }
        // The offset is counted from the top of the stack, so 1 names the newest entry and the
        // stack's size names the oldest.
        const int32_t o = s_.split_face_symbols[split_sym_pos_++];
        const int32_t q = s_.split_face_positions[split_pos_pos_++];
        if (o < 1 || size_t(o) > stack_.size()) {
            error_ = "JT topology split face offset is out of range";
            return -2;
        }
        const int32_t g = stack_[stack_.size() - size_t(o)];
        const size_t deg = faces_[size_t(g)].vertices.size();
        if (removed_[size_t(g)] || q < 0 || size_t(q) >= deg) {
            error_ = "JT topology split face position " + std::to_string(q) +
                     " is out of range for face " + std::to_string(g) + " degree " +
                     std::to_string(deg) + " (offset " + std::to_string(o) + ", active " +
                     std::to_string(stack_.size()) + ", split " + std::to_string(split_pos_pos_) +
                     "/" + std::to_string(s_.split_face_positions.size()) + ")";
            return -2;
        }
        // The slot is written here because connect_vertex_face sets the face's side and the
        // neighbouring slots, but not this one.
        vertices_[size_t(v)].faces[size_t(slot)] = g;
        connect_vertex_face(v, slot, g, q);
        return g;
    }
    if (d < 2 || d > kMaxSymbols) {
        error_ = "JT topology contains an invalid face degree";
        return -2;
    }

    // Attribute bits, from the high-degree words or the mask of the degree's context
    DualFace face;
    face.attribute_bits.assign(size_t(d), 0);
    if (d > 64) {
        // Rounded up to whole words: degree 70 takes (70 + 31) / 32 = 3. The subtraction below
        // cannot wrap, since high_pos_ never passes the stream's end.
        const size_t words = (size_t(d) + 31) / 32;
        if (s_.high_degree_masks.size() - high_pos_ < words) {
            error_ = "JT topology high-degree attribute-mask stream ended early";
            return -2;
        }
        // Lowest bit first: corner 40 is bit 8 of the second word.
        for (int32_t i = 0; i < d; ++i)
            face.attribute_bits[size_t(i)] =
                uint8_t(s_.high_degree_masks[high_pos_ + size_t(i) / 32] >> (i % 32) & 1u);
        high_pos_ += words;
    } else {
        // Degrees 2 to 8 have a mask stream each, 0 to 6; degrees 9 to 64 share stream 7.
        const int mctx = d <= 8 ? d - 2 : 7;
        const std::vector<uint64_t> &masks = s_.face_attribute_masks[size_t(mctx)];
        if (mask_pos_[mctx] >= masks.size()) {
            error_ = "JT topology attribute-mask stream ended early";
            return -2;
        }
        const uint64_t mask = masks[mask_pos_[mctx]++];
        // A 64-bit value may not be shifted by 64, hence the d < 64 test. For degree 3 any bit
        // from bit 3 upwards is an error.
        if (d < 64 && (mask >> d) != 0) {
            error_ = "JT topology attribute mask exceeds its face degree";
            return -2;
        }
        for (int32_t i = 0; i < d; ++i)
            face.attribute_bits[size_t(i)] = uint8_t(mask >> i & 1u);
    }
    // Set bits get consecutive numbers across the whole mesh, in the order faces are created. The
    // list is packed, so a corner's entry has to be found by counting the set bits before it.
    for (uint8_t bit : face.attribute_bits)
        if (bit)
            face.attribute_indices.push_back(attribute_counter_++);
    face.vertices.assign(size_t(d), -1);
    // The activating vertex takes position 0. No connect call is needed, because the other
    // positions are still empty and have nothing to pass on.
    face.vertices[0] = v;
    face.empty_slots = d - 1;
    faces_.push_back(std::move(face));
    removed_.push_back(0);
    const int32_t g = int32_t(faces_.size() - 1);
    stack_.push_back(g);
    vertices_[size_t(v)].faces[size_t(slot)] = g;
    return g;
}

// Puts v at position fslot of face f and derives the faces next to f in v's ring from the
// neighbours already in f. The caller must have stored f in v's slot vslot.
void TopologyDecoder::connect_vertex_face(int32_t v, int32_t vslot, int32_t f, int32_t fslot) {
    DualFace &face = faces_[size_t(f)];
    const size_t deg = face.vertices.size();
    // Counted down just when the slot was empty, so writing to an occupied slot leaves empty_slots
    // correct.
    if (face.vertices[size_t(fslot)] == -1)
        --face.empty_slots;
    face.vertices[size_t(fslot)] = v;
    std::vector<int32_t> &ring_v = vertices_[size_t(v)].faces;
    const size_t val = ring_v.size();

    // v and its predecessor p in f share an edge, and their rings run past it in opposite
    // directions: the face before f around p is the one after f around v. With f at index 2 of p's
    // ring and at slot 0 of v's, v's slot 1 receives p's entry 1. A known slot is not overwritten.
    const int32_t p = face.vertices[size_t(ring(fslot - 1, deg))];
    if (p >= 0) {
        const std::vector<int32_t> &ring_p = vertices_[size_t(p)].faces;
        const int32_t r = find_in(ring_p, f);
        int32_t &next = ring_v[size_t(ring(vslot + 1, val))];
        if (r >= 0 && next == -1)
            next = ring_p[size_t(ring(r - 1, ring_p.size()))];
    }
    // The mirror case: the face after f around the successor is the one before f around v.
    const int32_t n = face.vertices[size_t(ring(fslot + 1, deg))];
    if (n >= 0) {
        const std::vector<int32_t> &ring_n = vertices_[size_t(n)].faces;
        const int32_t r = find_in(ring_n, f);
        int32_t &prev = ring_v[size_t(ring(vslot - 1, val))];
        if (r >= 0 && prev == -1)
            prev = ring_n[size_t(ring(r + 1, ring_n.size()))];
    }
}

// Adds a new vertex at the first empty position of f until none is left. The faces around each
// vertex are first taken from known neighbours by walking both ways from f; the gap that remains
// is activated from the streams.
bool TopologyDecoder::fill_face(int32_t f) {
    // The face is looked up by index each time, because activate_face can grow faces_ and
    // invalidate references.
    while (faces_[size_t(f)].empty_slots > 0) {
        const int32_t p = find_in(faces_[size_t(f)].vertices, -1);
        if (p < 0) {
            error_ = "JT topology face empty-slot count is inconsistent";
            return false;
        }
        const int32_t v = activate_vertex();
        // Here running out of vertices is an error, as f still has an empty position.
        if (v < 0) {
            if (error_.empty())
                error_ = "JT topology vertex-valence stream ended early";
            return false;
        }
        vertices_[size_t(v)].faces[0] = f;
        connect_vertex_face(v, 0, f, p);
        const int32_t val = int32_t(vertices_[size_t(v)].faces.size());

        // Forward walk around the new vertex
        int32_t prev = f, e = p, k = 1;
        // Starting from f, each step crosses the edge to the corner c before v in the previous
        // face. In the next face g the order is reversed, so v belongs just before c: with c at
        // position 0 of a degree 5 face, e becomes 4. Connecting there may reveal slot k + 1,
        // which lets the walk go on.
        for (; k < val; ++k) {
            const int32_t g = vertices_[size_t(v)].faces[size_t(k)];
            if (g == -1)
                break;
            const DualFace &pf = faces_[size_t(prev)];
            const int32_t c = pf.vertices[size_t(ring(e - 1, pf.vertices.size()))];
            if (c == -1)
                break;
            const int32_t pos = find_in(faces_[size_t(g)].vertices, c);
            if (pos < 0) {
                error_ = "JT topology has inconsistent adjacent face rings";
                return false;
            }
            e = ring(pos - 1, faces_[size_t(g)].vertices.size());
            connect_vertex_face(v, k, g, e);
            prev = g;
        }
        // The walk came full circle, so there is no face left to activate.
        if (k == val)
            continue;

        // Backward walk from the other side
        prev = f, e = p;
        // Goes down from the last slot with the directions swapped, and does not pass below k,
        // where the forward walk ended.
        int32_t m = val - 1;
        bool stopped = false;
        for (; m >= k; --m) {
            const int32_t g = vertices_[size_t(v)].faces[size_t(m)];
            if (g == -1) {
                stopped = true;
                break;
            }
            const DualFace &pf = faces_[size_t(prev)];
            const int32_t c = pf.vertices[size_t(ring(e + 1, pf.vertices.size()))];
            if (c == -1) {
                stopped = true;
                break;
            }
            const int32_t pos = find_in(faces_[size_t(g)].vertices, c);
            if (pos < 0) {
                error_ = "JT topology has inconsistent adjacent face rings";
                return false;
            }
            e = ring(pos + 1, faces_[size_t(g)].vertices.size());
            connect_vertex_face(v, m, g, e);
            prev = g;
        }
        // Slots k to m are the gap between the walks. At valence 6, with the forward walk stopped
        // at 2 and the backward one at 4, slots 2, 3 and 4 are activated. Ascending order matters,
        // as each call consumes symbols.
        if (stopped)
            for (int32_t s = k; s <= m; ++s)
                if (activate_face(v, s) < -1)
                    return false;
    }
    return true;
}

bool TopologyDecoder::run(TopologyResult &result, std::string &error) {
    const auto fail = [&]() {
        error = error_;
        return false;
    };
    // activate_vertex tests its position against the valences alone and then indexes all three
    // arrays.
    if (s_.vertex_valences.size() != s_.vertex_groups.size() ||
        s_.vertex_valences.size() != s_.vertex_flags.size()) {
        error = "JT topology vertex symbol arrays have inconsistent lengths";
        return false;
    }
    if (s_.vertex_valences.size() > size_t(kMaxSymbols)) {
        error = "JT topology exceeds the vertex safety limit";
        return false;
    }
    // Each pass decodes one connected component; symbols left over when the stack runs empty start
    // the next.
    while (vertex_pos_ < s_.vertex_valences.size()) {
        // Seed a component
        const int32_t seed = activate_vertex();
        // The loop condition rules out the end of the stream, so error_ is set here.
        if (seed < 0)
            return fail();
        const int32_t val = int32_t(vertices_[size_t(seed)].faces.size());
        for (int32_t i = 0; i < val; ++i)
            if (activate_face(seed, i) < -1)
                return fail();

        while (!stack_.empty()) {
            while (!stack_.empty() && removed_[size_t(stack_.back())])
                stack_.pop_back();
            if (stack_.empty())
                break;
            // Select the live face with the fewest empty slots among the top 16
            int32_t best = -1;
            size_t seen = 0;
            // Scans down from the top. Erasing entry i shifts just the entries above it, which
            // have been visited, so the index remains right. Removed faces do not count towards
            // the window.
            for (size_t i = stack_.size(); i-- > 0 && seen < kSelectWindow;) {
                const int32_t f = stack_[i];
                if (removed_[size_t(f)]) {
                    stack_.erase(stack_.begin() + std::ptrdiff_t(i));
                    continue;
                }
                ++seen;
                // The strict comparison leaves a tie with the face nearer the top.
                if (best < 0 || faces_[size_t(f)].empty_slots < faces_[size_t(best)].empty_slots)
                    best = f;
            }
            if (!fill_face(best))
                return fail();
            // Marked after filling, so a split met meanwhile can still refer to this face. The
            // stack entry goes later, since filling may have pushed others above it.
            removed_[size_t(best)] = 1;
        }
    }

    // Every stream must be used up exactly; leftovers mean that the decoding did not follow the
    // symbols as they were meant.
    bool unused = vertex_pos_ != s_.vertex_valences.size() ||
                  high_pos_ != s_.high_degree_masks.size() ||
                  split_sym_pos_ != s_.split_face_symbols.size() ||
                  split_pos_pos_ != s_.split_face_positions.size();
    for (int c = 0; c < 8; ++c)
        unused = unused || degree_pos_[c] != s_.face_degrees[size_t(c)].size() ||
                 mask_pos_[c] != s_.face_attribute_masks[size_t(c)].size();
    if (unused) {
        error = "JT topology contains unused symbols";
        return false;
    }

    for (size_t vi = 0; vi < vertices_.size(); ++vi) {
        const DualVertex &dv = vertices_[vi];
        // A vertex with flag bit 0 set took part in the decoding but yields no polygon.
        if (dv.flags & 1)
            continue;
        std::vector<int32_t> attrs;
        attrs.reserve(dv.faces.size());
        for (int32_t f : dv.faces) {
            if (f < 0) {
                error = "JT topology output contains an incomplete polygon";
                return false;
            }
            const DualFace &face = faces_[size_t(f)];
            const int32_t t = find_in(face.vertices, int32_t(vi));
            int32_t attr = -1;
            if (t >= 0 && face.attribute_bits[size_t(t)]) {
                // Finds the corner's place in the packed list. With bits 1, 0, 1, 1 and indices 7,
                // 8, 9, the corner at t = 3 has two set bits before it and gets 9. A corner whose
                // bit is clear keeps -1.
                int32_t before = 0;
                for (int32_t i = 0; i < t; ++i)
                    before += face.attribute_bits[size_t(i)];
                attr = face.attribute_indices[size_t(before)];
            }
            attrs.push_back(attr);
        }
        // The three arrays stay parallel, one entry for each polygon; face indices serve directly
        // as point numbers.
        result.polygons.push_back(dv.faces);
        result.polygon_groups.push_back(dv.group);
        result.corner_attributes.push_back(std::move(attrs));
        fan_triangles(dv.faces, result.triangles);
    }
    return true;
}

} // namespace

// Appends triangles that share corner 0. Those with a repeated index are dropped: 4, 7, 7, 9 gives
// just (4, 7, 9). Writing i + 2 < size avoids the unsigned wrap that size - 2 would have for short
// polygons.
void fan_triangles(const std::vector<int32_t> &c, std::vector<int32_t> &triangles) {
    for (size_t i = 0; i + 2 < c.size(); ++i) {
        const int32_t a = c[0], b = c[i + 1], d = c[i + 2];
        if (a != b && b != d && a != d)
            triangles.insert(triangles.end(), {a, b, d});
    }
}

// Clears both outputs first. After a failure while polygons are being listed, result may still
// hold the earlier ones, so callers must go by the return value.
bool decode_topology(const TopologyStreams &streams, TopologyResult &result, std::string &error) {
    error.clear();
    result = TopologyResult();
    TopologyDecoder decoder(streams);
    return decoder.run(result, error);
}

} // namespace jt
