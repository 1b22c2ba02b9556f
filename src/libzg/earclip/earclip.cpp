// Ear clipping over doubly linked rings of nodes. Holes are merged into the outer ring through
// bridges found by a leftward ray from each hole's leftmost vertex; ears are then cut, with a
// z-order index of the nodes speeding up the ear test for larger inputs.
#include "earclip/earclip.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace zg::earclip {
namespace {

// A node sits in two lists at once: its ring (prev, next), which is circular, and the z order
// (prevZ, nextZ), which ends in null both ways. split copies the ends of a diagonal, so several
// nodes can stand for one input vertex. Copies share i: compare i to ask about the vertex,
// pointers to ask about the place in the ring.
struct Node {
    double x, y;
    Node *prev = nullptr, *next = nullptr;
    // Key from z_key; 0 doubles as "not computed yet", see index_curve.
    int32_t z = 0;
    uint32_t i : 31;       // vertex number
    uint32_t steiner : 1;  // a ring of one node: never removed by the cleanup
    Node *prevZ = nullptr, *nextZ = nullptr;
};

// Turn value: negative when p, q, r turn counter-clockwise (y up).
inline double turn(const Node *p, const Node *q, const Node *r)
{
    // For (0,0), (1,0), (1,1) this is 0 * 0 - 1 * 1 = -1, a left turn. The magnitude is twice the
    // area of the triangle, and 0 means collinear or coincident points.
    return (q->y - p->y) * (r->x - q->x) - (q->x - p->x) * (r->y - q->y);
}

inline bool equals(const Node *a, const Node *b) { return a->x == b->x && a->y == b->y; }

// The corners a, b, c must come counter-clockwise, or inner points fail the test. Points on an
// edge or at a corner count as inside.
inline bool point_in_triangle(double ax, double ay, double bx, double by, double cx, double cy,
                              double px, double py)
{
    return (cx - px) * (ay - py) >= (ax - px) * (cy - py) &&
           (ax - px) * (by - py) >= (bx - px) * (ay - py) &&
           (bx - px) * (cy - py) >= (cx - px) * (by - py);
}

inline int sign(double v) { return (v > 0) - (v < 0); }

// Tests nothing but the bounding box of p and r, so it is valid only once q is known to be
// collinear with them.
inline bool on_segment(const Node *p, const Node *q, const Node *r)
{
    return q->x <= std::max(p->x, r->x) && q->x >= std::min(p->x, r->x) &&
           q->y <= std::max(p->y, r->y) && q->y >= std::min(p->y, r->y);
}

bool intersects(const Node *p1, const Node *q1, const Node *p2, const Node *q2)
{
    int o1 = sign(turn(p1, q1, p2));
    int o2 = sign(turn(p1, q1, q2));
    int o3 = sign(turn(p2, q2, p1));
    int o4 = sign(turn(p2, q2, q1));
    // A sign of 0 differs from 1 and -1, so many touching segments are already accepted here. The
    // tests below add the collinear cases, such as four points on one line, where all signs are 0
    // and only the boxes tell overlap from a gap.
    if (o1 != o2 && o3 != o4) return true;
    if (o1 == 0 && on_segment(p1, p2, q1)) return true;
    if (o2 == 0 && on_segment(p1, q2, q1)) return true;
    if (o3 == 0 && on_segment(p2, p1, q2)) return true;
    if (o4 == 0 && on_segment(p2, q1, q2)) return true;
    return false;
}

// Whether the direction from a to b starts out into the interior angle at a. At a convex corner b
// must lie left of both ring edges or on them; at a reflex or flat one it is enough to be strictly
// on the inner side of either.
inline bool locally_inside(const Node *a, const Node *b)
{
    return turn(a->prev, a, a->next) < 0 ? turn(a, b, a->next) >= 0 && turn(a, a->prev, b) >= 0
                                         : turn(a, b, a->prev) < 0 || turn(a, a->next, b) < 0;
}

// Even-odd test of the midpoint of a-b: each ring edge crossed to the right of it toggles the
// answer. A diagonal that crosses no edge can still run wholly outside the ring, and this detects
// it.
bool middle_inside(const Node *a, const Node *b)
{
    const Node *p = a;
    bool inside = false;
    double px = (a->x + b->x) / 2, py = (a->y + b->y) / 2;
    do {
        if (((p->y > py) != (p->next->y > py)) && p->next->y != p->y &&
            (px < (p->next->x - p->x) * (py - p->y) / (p->next->y - p->y) + p->x))
            inside = !inside;
        p = p->next;
    } while (p != a);
    return inside;
}

// Breaks ties in find_bridge, for instance between two nodes at the same place left there by an
// earlier split.
inline bool sector_contains_sector(const Node *m, const Node *p)
{
    return turn(m->prev, m, p->prev) < 0 && turn(p->next, m, m->next) < 0;
}

// p keeps its own links, and callers rely on that: cleanup steps to p->prev and repair reads
// p->next after the removal. The z links are null before index_curve runs and at the ends of its
// list, hence the tests.
void remove_node(Node *p)
{
    p->next->prev = p->prev;
    p->prev->next = p->next;
    if (p->prevZ) p->prevZ->nextZ = p->nextZ;
    if (p->nextZ) p->nextZ->prevZ = p->prevZ;
}

// Edges that end at a or b share a point with the diagonal and would always count as touching it,
// so they are skipped. Comparing i rather than pointers skips the edges at split copies too.
bool intersects_polygon(const Node *a, const Node *b)
{
    const Node *p = a;
    do {
        if (p->i != a->i && p->next->i != a->i && p->i != b->i && p->next->i != b->i &&
            intersects(p, p->next, a, b))
            return true;
        p = p->next;
    } while (p != a);
    return false;
}

// Accepts two kinds of diagonal. An ordinary one must join vertices that are not neighbours, cross
// no edge, run inside at both ends and in the middle, and not be collinear with b->prev, which
// would leave a flat part. One of zero length is accepted where the ring touches itself at two
// reflex nodes.
bool valid_diagonal(const Node *a, const Node *b)
{
    return a->next->i != b->i && a->prev->i != b->i && !intersects_polygon(a, b) &&
           ((locally_inside(a, b) && locally_inside(b, a) && middle_inside(a, b) &&
             (turn(a->prev, a, b->prev) != 0 || turn(a, b->prev, b) != 0)) ||
            (equals(a, b) && turn(a->prev, a, a->next) > 0 && turn(b->prev, b, b->next) > 0));
}

// An object serves a single run: the vertex count, the node pool and the result accumulate and are
// not reset.
class Run {
public:
    Result result;

    void run(const std::vector<Ring> &rings);

private:
    Node *alloc(double x, double y, uint32_t i);
    Node *link_ring(const Ring &ring, bool ccw);
    Node *cleanup(Node *start, Node *end = nullptr);
    Node *find_bridge(Node *hole, Node *outer);
    Node *split(Node *a, Node *b);
    void cut(Node *ear, int pass);
    bool is_ear(Node *ear);
    bool is_ear_hashed(Node *ear);
    Node *repair(Node *start);
    void split_and_cut(Node *start);
    void index_curve(Node *start);
    int32_t z_key(double x, double y) const;
    void emit(const Node *a, const Node *b, const Node *c)
    {
        result.indices.push_back(a->i);
        result.indices.push_back(b->i);
        result.indices.push_back(c->i);
    }

    // Node pool: blocks of block_ nodes, released with the run.
    std::vector<std::unique_ptr<Node[]>> blocks_;
    size_t block_ = 256, used_ = 0;
    uint32_t vertices_ = 0;
    bool hashing_ = false;
    double min_x_ = 0, min_y_ = 0, inv_size_ = 0;
};

Node *Run::alloc(double x, double y, uint32_t i)
{
    // Blocks are never resized, so node pointers stay valid as the pool grows.
    if (blocks_.empty() || used_ == block_) {
        blocks_.emplace_back(new Node[block_]);
        used_ = 0;
    }
    Node *n = &blocks_.back()[used_++];
    n->x = x;
    n->y = y;
    n->i = i;
    n->steiner = 0;
    n->z = 0;
    n->prev = n->next = n->prevZ = n->nextZ = nullptr;
    return n;
}

Node *Run::link_ring(const Ring &ring, bool ccw)
{
    const size_t n = ring.size();
    if (n == 0) return nullptr;
    double s = 0;
    // Twice the signed area, positive for counter-clockwise rings: the square (0,0), (1,0), (1,1),
    // (0,1) gives 2, all from its top edge. The ring is then linked forwards or backwards to get
    // the direction asked for; the outer ring needs counter-clockwise and holes clockwise, so that
    // the interior is on the left of both.
    for (size_t i = 0, j = n - 1; i < n; j = i++)
        s += (ring[j][0] - ring[i][0]) * (ring[i][1] + ring[j][1]);
    Node *last = nullptr;
    auto insert = [&](size_t i) {
        Node *p = alloc(ring[i][0], ring[i][1], uint32_t(vertices_ + i));
        if (!last) {
            p->prev = p->next = p;
        } else {
            p->next = last->next;
            p->prev = last;
            last->next->prev = p;
            last->next = p;
        }
        last = p;
    };
    if (ccw == (s > 0)) {
        for (size_t i = 0; i < n; i++) insert(i);
    } else {
        for (size_t i = n; i-- > 0;) insert(i);
    }
    // Drops a closing point that repeats the first one. A ring of one node also gets here and
    // survives, because removing it from itself changes nothing.
    if (last && equals(last, last->next)) {
        Node *nx = last->next;
        remove_node(last);
        last = nx;
    }
    // Counts the dropped point as well, so that i keeps matching the position in the concatenated
    // input rings.
    vertices_ += uint32_t(n);
    return last;
}

// Removes coincident and collinear nodes from start up to end, or round the whole ring without an
// end. The node returned is still in the ring, whereas start may not be.
Node *Run::cleanup(Node *start, Node *end)
{
    if (!start) return start;
    if (!end) end = start;
    Node *p = start;
    bool again;
    do {
        again = false;
        if (!p->steiner && (equals(p, p->next) || turn(p->prev, p, p->next) == 0)) {
            remove_node(p);
            // A removal can make the previous node collinear in turn, so the scan steps back and
            // moves the end there.
            p = end = p->prev;
            if (p == p->next) break;
            again = true;
        } else {
            p = p->next;
        }
    } while (again || p != end);
    return end;
}

Node *Run::find_bridge(Node *hole, Node *outer)
{
    Node *p = outer;
    const double hx = hole->x, hy = hole->y;
    double qx = -std::numeric_limits<double>::infinity();
    Node *m = nullptr;

    // The nearest edge crossed by a ray from the hole's leftmost point to the left.
    do {
        // Only descending edges count: in a counter-clockwise ring these have the interior on
        // their right-hand side in x, where the hole is. For the edge (0,4) to (2,0) and hy = 2
        // the crossing is x = 0 + (-2 * 2) / -4 = 1.
        if (hy <= p->y && hy >= p->next->y && p->next->y != p->y) {
            double x = p->x + (hy - p->y) * (p->next->x - p->x) / (p->next->y - p->y);
            if (x <= hx && x > qx) {
                qx = x;
                m = p->x < p->next->x ? p : p->next;
                if (x == hx) return m;  // the hole touches that edge
            }
        }
        p = p->next;
    } while (p != outer);
    if (!m) return nullptr;

    // Of the points inside the triangle (hole point, crossing, m), the visible one of smallest
    // angle to the ray.
    const Node *stop = m;
    // The triangle is spanned by the first m, so its position is saved before m changes.
    const double mx = m->x, my = m->y;
    double tan_min = std::numeric_limits<double>::infinity();
    p = m;
    do {
        if (hx > p->x && p->x >= mx &&
            point_in_triangle(hy < my ? hx : qx, hy, mx, my, hy < my ? qx : hx, hy, p->x, p->y)) {
            double t = std::abs(hy - p->y) / (hx - p->x);
            if (locally_inside(p, hole) &&
                (t < tan_min || (t == tan_min && (p->x > m->x || sector_contains_sector(m, p))))) {
                m = p;
                tan_min = t;
            }
        }
        p = p->next;
    } while (p != stop);
    return m;
}

// With a and b in one ring this makes two: split(0, 2) on 0 1 2 3 leaves 0 2 3 and the copies with
// 1 between them. With a and b in different rings it joins them into one, walked along the bridge
// and back. Returns the copy of b, which is in the second ring in the first case.
Node *Run::split(Node *a, Node *b)
{
    Node *a2 = alloc(a->x, a->y, a->i);
    Node *b2 = alloc(b->x, b->y, b->i);
    Node *an = a->next;
    Node *bp = b->prev;
    a->next = b;
    b->prev = a;
    a2->next = an;
    an->prev = a2;
    b2->next = a2;
    a2->prev = b2;
    bp->next = b2;
    b2->prev = bp;
    return b2;
}

// Interleaves the bits of the scaled coordinates, x in the even places: X = 3, Y = 1 gives 5 | 2 =
// 7. Scaled values stay within 15 bits, so the key is never negative, and it does not decrease
// when x or y grows, which is_ear_hashed depends on.
int32_t Run::z_key(double x, double y) const
{
    auto spread = [](uint32_t v) {
        v = (v | (v << 8)) & 0x00FF00FF;
        v = (v | (v << 4)) & 0x0F0F0F0F;
        v = (v | (v << 2)) & 0x33333333;
        v = (v | (v << 1)) & 0x55555555;
        return v;
    };
    auto X = uint32_t(int32_t((x - min_x_) * inv_size_));
    auto Y = uint32_t(int32_t((y - min_y_) * inv_size_));
    return int32_t(spread(X) | (spread(Y) << 1));
}

void Run::index_curve(Node *start)
{
    Node *p = start;
    do {
        // A node whose real key is 0 is merely computed again, with the same result.
        if (p->z == 0) p->z = z_key(p->x, p->y);
        p->prevZ = p->prev;
        p->nextZ = p->next;
        p = p->next;
    } while (p != start);
    // Opens the circle into a list, since the merge passes stop at null.
    p->prevZ->nextZ = nullptr;
    p->prevZ = nullptr;

    // Linked-list merge sort by z, stable.
    Node *list = p;
    int in_size = 1;
    int merges;
    do {
        p = list;
        list = nullptr;
        Node *tail = nullptr;
        merges = 0;
        while (p) {
            merges++;
            Node *q = p;
            int p_size = 0;
            for (int i = 0; i < in_size; i++) {
                p_size++;
                q = q->nextZ;
                if (!q) break;
            }
            int q_size = in_size;
            while (p_size > 0 || (q_size > 0 && q)) {
                Node *e;
                if (p_size != 0 && (q_size == 0 || !q || p->z <= q->z)) {
                    e = p;
                    p = p->nextZ;
                    p_size--;
                } else {
                    e = q;
                    q = q->nextZ;
                    q_size--;
                }
                if (tail)
                    tail->nextZ = e;
                else
                    list = e;
                e->prevZ = tail;
                tail = e;
            }
            p = q;
        }
        tail->nextZ = nullptr;
        in_size *= 2;
    } while (merges > 1);
}

// Reflex or flat corners are no ears. Of the other nodes, just the reflex or flat ones can block
// the cut.
bool Run::is_ear(Node *ear)
{
    const Node *a = ear->prev, *b = ear, *c = ear->next;
    if (turn(a, b, c) >= 0) return false;
    for (Node *p = ear->next->next; p != ear->prev; p = p->next) {
        if (point_in_triangle(a->x, a->y, b->x, b->y, c->x, c->y, p->x, p->y) &&
            turn(p->prev, p, p->next) >= 0)
            return false;
    }
    return true;
}

bool Run::is_ear_hashed(Node *ear)
{
    const Node *a = ear->prev, *b = ear, *c = ear->next;
    if (turn(a, b, c) >= 0) return false;
    double min_tx = std::min({a->x, b->x, c->x}), min_ty = std::min({a->y, b->y, c->y});
    double max_tx = std::max({a->x, b->x, c->x}), max_ty = std::max({a->y, b->y, c->y});
    // Every point in the triangle's bounding box has a key between these two, so both walks can
    // stop at the first key beyond them. Keys in the range can still belong to points outside the
    // box, hence the full test in rejects.
    int32_t min_z = z_key(min_tx, min_ty), max_z = z_key(max_tx, max_ty);
    auto rejects = [&](const Node *p) {
        return p != a && p != c &&
               point_in_triangle(a->x, a->y, b->x, b->y, c->x, c->y, p->x, p->y) &&
               turn(p->prev, p, p->next) >= 0;
    };
    for (Node *p = ear->nextZ; p && p->z <= max_z; p = p->nextZ)
        if (rejects(p)) return false;
    for (Node *p = ear->prevZ; p && p->z >= min_z; p = p->prevZ)
        if (rejects(p)) return false;
    return true;
}

// Where the edges before and after p -> p->next cross each other, cuts off the triangle a, p, b
// and drops both middle nodes, which removes the crossing.
Node *Run::repair(Node *start)
{
    Node *p = start;
    do {
        Node *a = p->prev, *b = p->next->next;
        if (!equals(a, b) && intersects(a, p, p->next, b) && locally_inside(a, b) &&
            locally_inside(b, a)) {
            emit(a, p, b);
            remove_node(p);
            remove_node(p->next);
            // Restarts the lap at b, because the old start may be one of the removed nodes.
            p = start = b;
        }
        p = p->next;
    } while (p != start);
    return cleanup(p);
}

// Tries node pairs until one forms a valid diagonal, then starts both parts again from pass 0,
// which also rebuilds their z order. If no pair fits, the ring yields no further triangles.
void Run::split_and_cut(Node *start)
{
    Node *a = start;
    do {
        for (Node *b = a->next->next; b != a->prev; b = b->next) {
            if (a->i != b->i && valid_diagonal(a, b)) {
                Node *c = split(a, b);
                a = cleanup(a, a->next);
                c = cleanup(c, c->next);
                cut(a, 0);
                cut(c, 0);
                return;
            }
        }
        a = a->next;
    } while (a != start);
}

// Cuts ears until two nodes remain. The pass tells which fallbacks were already used on this ring,
// so that each is tried once and the recursion moves on.
void Run::cut(Node *ear, int pass)
{
    if (!ear) return;
    if (pass == 0 && hashing_) index_curve(ear);
    Node *stop = ear;
    while (ear->prev != ear->next) {
        Node *prev = ear->prev, *next = ear->next;
        if (hashing_ ? is_ear_hashed(ear) : is_ear(ear)) {
            emit(prev, ear, next);
            remove_node(ear);
            // Skips the node after the ear, which spreads the cuts round the ring: a convex ring 0
            // to 5 started at 0 gives 5 0 1, 1 2 3, 3 4 5 and then 5 1 3. Moving stop along
            // demands a full lap without an ear before giving up.
            ear = next->next;
            stop = next->next;
            continue;
        }
        ear = next;
        if (ear == stop) {
            // No ear left: clean up, then repair small self-intersections, then split.
            if (pass == 0) {
                cut(cleanup(ear), 1);
            } else if (pass == 1) {
                ear = repair(cleanup(ear));
                cut(ear, 2);
            } else {
                split_and_cut(ear);
            }
            break;
        }
    }
}

void Run::run(const std::vector<Ring> &rings)
{
    if (rings.empty()) return;
    // The index pays off above 80 points in total: 80 leave the threshold at 0, 81 make it
    // negative. The loop ends at that moment, so len may cover just the first rings and serves as
    // a size hint.
    long threshold = 80;
    size_t len = 0;
    for (size_t i = 0; threshold >= 0 && i < rings.size(); i++) {
        threshold -= long(rings[i].size());
        len += rings[i].size();
    }
    hashing_ = threshold < 0;
    // Must be set before the first alloc, which compares used_ with it.
    block_ = std::max<size_t>(len * 3 / 2, 256);
    result.indices.reserve(len + rings[0].size());

    Node *outer = link_ring(rings[0], true);
    if (!outer || outer->prev == outer->next) return;

    // Join the holes to the outer ring, leftmost first.
    if (rings.size() > 1) {
        std::vector<Node *> queue;
        for (size_t i = 1; i < rings.size(); i++) {
            Node *list = link_ring(rings[i], false);
            if (!list) continue;
            // A hole of one point lies on a bridge that goes there and straight back, a turn of 0,
            // so without this flag cleanup would delete it.
            if (list == list->next) list->steiner = 1;
            Node *p = list, *left = list;
            do {
                if (p->x < left->x || (p->x == left->x && p->y < left->y)) left = p;
                p = p->next;
            } while (p != list);
            queue.push_back(left);
        }
        // Going from left to right, whatever hole lies to the left of the current one has already
        // been joined to outer, so the ray can find its edges.
        std::sort(queue.begin(), queue.end(), [](const Node *a, const Node *b) { return a->x < b->x; });
        for (Node *hole : queue) {
            Node *bridge = find_bridge(hole, outer);
            if (!bridge) {
                // The hole is left out and counted; the ears then cover its area.
                result.holes_unbridged++;
                continue;
            }
            Node *b2 = split(bridge, hole);
            cleanup(b2, b2->next);
            outer = cleanup(bridge, bridge->next);
        }
    }

    // Taken after the joins so that the box includes the holes, and before cut, whose index needs
    // the scale. If all nodes coincide the scale is 0 and every key is 0.
    if (hashing_) {
        Node *p = outer->next;
        double max_x = outer->x, max_y = outer->y;
        min_x_ = outer->x;
        min_y_ = outer->y;
        do {
            min_x_ = std::min(min_x_, p->x);
            min_y_ = std::min(min_y_, p->y);
            max_x = std::max(max_x, p->x);
            max_y = std::max(max_y, p->y);
            p = p->next;
        } while (p != outer);
        double size = std::max(max_x - min_x_, max_y - min_y_);
        inv_size_ = size != 0 ? 32767.0 / size : 0.0;
    }
    cut(outer, 0);
}

}  // namespace

Result triangulate(const std::vector<Ring> &rings)
{
    Run r;
    r.run(rings);
    // A member of a local object is not moved implicitly, so without the move the index list would
    // be copied.
    return std::move(r.result);
}

}  // namespace zg::earclip
