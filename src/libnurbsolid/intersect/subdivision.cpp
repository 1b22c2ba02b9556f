// Curve and surface subdivision nodes, piece extraction and the root builders.
#include <nurbsolid/intersect.h>

#include "intersect/intersect_common.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <new>
#include <typeinfo>
#include <vector>

namespace {

// Ends of an interval closer than this to the domain's ends count as the ends themselves.
constexpr double kEndEpsilon = 1.490116119385e-8;

// Whether the curve is straight within the zero tolerance; a poly-curve that is plainly bent is
// told without building its NURBS form.
bool curve_is_linear(const ON_Curve &c) {
    if (const ON_PolyCurve *pc = ON_PolyCurve::Cast(&c))
        if (clearly_not_straight(*pc)) return false;
    return c.IsLinear(ON_ZERO_TOLERANCE);
}

void fill_curve_node(Subcurve *node) {
    node->m_dom = node->m_crv->Domain();
    node->m_bbox = node->m_crv->BoundingBox();
    node->m_linear = curve_is_linear(*node->m_crv);
}

// ---- Splitting NURBS pieces without the intermediate surfaces

// A piece of a NURBS surface made by Split, its knots and control points held right behind the
// object, in the block of memory that holds the four siblings of a split (see Subsurface::Split):
// the parent frees the block, so deleting a piece only ends its life. Its arrays are never
// grown; the pieces of a tree are only read.
class PieceSurface final : public ON_NurbsSurface {
  public:
    // Bytes of the object and its arrays.
    static size_t bytes(int dim, bool rat, int order0, int order1, int count0, int count1) {
        return head() + sizeof(double) * values(dim, rat, order0, order1, count0, count1);
    }
    static PieceSurface *make_at(void *where, int dim, bool rat, int order0, int order1, int count0, int count1) {
        const int cs = dim + (rat ? 1 : 0);
        const size_t knots0 = static_cast<size_t>(order0 + count0 - 2), knots1 = static_cast<size_t>(order1 + count1 - 2);
        auto *piece = new (where) PieceSurface;
        double *data = reinterpret_cast<double *>(static_cast<char *>(where) + head());
        piece->m_dim = dim;
        piece->m_is_rat = rat ? 1 : 0;
        piece->m_order[0] = order0;
        piece->m_order[1] = order1;
        piece->m_cv_count[0] = count0;
        piece->m_cv_count[1] = count1;
        piece->m_knot_capacity[0] = static_cast<int>(knots0);
        piece->m_knot_capacity[1] = static_cast<int>(knots1);
        piece->m_knot[0] = data;
        piece->m_knot[1] = data + knots0;
        piece->m_cv = data + knots0 + knots1;
        piece->m_cv_stride[1] = cs;
        piece->m_cv_stride[0] = cs * count1;
        piece->m_cv_capacity = static_cast<int>(values(dim, rat, order0, order1, count0, count1) - knots0 - knots1);
        return piece;
    }
    // The arrays go with the block, not one by one.
    ~PieceSurface() override {
        m_knot[0] = m_knot[1] = m_cv = nullptr;
        m_knot_capacity[0] = m_knot_capacity[1] = m_cv_capacity = 0;
    }
    static void *operator new(size_t, void *where) noexcept { return where; }
    static void operator delete(void *) noexcept {}

    // The control points are numbers below 1e300 in size (see ON_NurbsRowsValid).
    bool m_bounded = false;

  private:
    PieceSurface() = default;
    static constexpr size_t head() { return (sizeof(PieceSurface) + 15) / 16 * 16; }
    static size_t values(int dim, bool rat, int order0, int order1, int count0, int count1) {
        const size_t cs = static_cast<size_t>(dim + (rat ? 1 : 0));
        return static_cast<size_t>(order0 + count0 - 2) + static_cast<size_t>(order1 + count1 - 2) +
               cs * static_cast<size_t>(count0) * static_cast<size_t>(count1);
    }
};

// Copies one control point of cs numbers: the points of the nets have three or four, and a
// call of memmove for each costs more than the copy.
inline void copy_point(const double *from, int cs, double *to) {
    if (cs == 3) {
        to[0] = from[0], to[1] = from[1], to[2] = from[2];
    } else if (cs == 4) {
        to[0] = from[0], to[1] = from[1], to[2] = from[2], to[3] = from[3];
    } else {
        std::copy(from, from + cs, to);
    }
}

inline bool number_set(double x) { return std::isfinite(x) && x != ON_UNSET_VALUE && x != ON_UNSET_POSITIVE_VALUE; }

// A control net seen through strides: a NURBS piece, or the rows of a split held on the stack.
struct NetView : ON_NurbsNetView {
    bool rat = false;

    int knot_count(int dir) const { return order[dir] + count[dir] - 2; }
    const double *at(int i, int j) const { return cv + static_cast<size_t>(i) * stride[0] + static_cast<size_t>(j) * stride[1]; }
    ON_Interval domain(int dir) const {
        if (!knot[dir]) return ON_Interval();
        return ON_Interval(knot[dir][order[dir] - 2], knot[dir][count[dir] - 1]);
    }
};

// The view of a surface whose Split is the NURBS one; false for any other.
bool view_of(const ON_Surface *surf, NetView &v) {
    if (!surf || (typeid(*surf) != typeid(PieceSurface) && typeid(*surf) != typeid(ON_NurbsSurface))) return false;
    const auto *ns = static_cast<const ON_NurbsSurface *>(surf);
    v.dim = ns->m_dim;
    v.rat = ns->m_is_rat != 0;
    v.cs = ns->CVSize();
    for (int dir = 0; dir < 2; ++dir) {
        v.order[dir] = ns->m_order[dir];
        v.count[dir] = ns->m_cv_count[dir];
        v.knot[dir] = ns->m_knot[dir];
        v.stride[dir] = static_cast<size_t>(ns->m_cv_stride[dir]);
    }
    v.cv = ns->m_cv;
    return true;
}

// The rows of a net cut along dir at c, as the NURBS split makes them: c inserted as a knot until
// it fills the degree; the low side is rows 0 to m, the high side rows m on. Held on the stack
// when small.
class NetCut {
  public:
    // False where the NURBS split would not cut the rows (an end within its zero tolerance, or
    // rows it finds invalid) or would fail: such a piece takes the general way. The rows of a
    // side of a cut whose control points were bounded need no second look at theirs: a knot
    // insertion makes each new point a convex combination of two old ones.
    bool cut(const NetView &s, int dir, double c, bool bounded = false) {
        m_bounded = bounded;
        const ON_Interval d = s.domain(dir);
        // ON_Interval::Includes(c, true), inline.
        if (!number_set(d[0]) || !number_set(d[1]) || !number_set(c) || !(std::min(d[0], d[1]) < c && c < std::max(d[0], d[1])))
            return false;
        const double end_tol = ON_ZERO_TOLERANCE * std::max(1.0, d.Length());
        if (!(std::fabs(c - d[0]) > end_tol && std::fabs(c - d[1]) > end_tol) || !ON_NurbsRowsValid(s, dir, &m_bounded)) return false;
        const int other = 1 - dir, cs = s.cs, p = s.order[dir] - 1;
        const int row = s.count[other] * cs;
        int n = s.count[dir], kc = s.knot_count(dir);
        int existing = 0;
        for (int i = 0; i < kc; ++i)
            if (s.knot[dir][i] == c) ++existing;
        const int inserts = std::max(0, p - existing);
        const size_t knot_size = static_cast<size_t>(kc + inserts), cv_size = static_cast<size_t>((n + inserts) * row);
        m_big.clear();
        if (knot_size + cv_size > kSmall) m_big.resize(knot_size + cv_size);
        double *const knot = m_big.empty() ? m_small : m_big.data(), *const cv = knot + knot_size;
        std::copy(s.knot[dir], s.knot[dir] + kc, knot);
        if (dir == 0 && s.stride[1] == static_cast<size_t>(cs) && s.stride[0] == static_cast<size_t>(row)) {
            std::copy(s.cv, s.cv + static_cast<size_t>(n) * static_cast<size_t>(row), cv);  // rows as they lie
        } else {
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < s.count[other]; ++j) {
                    const double *from = dir == 0 ? s.at(i, j) : s.at(j, i);
                    copy_point(from, cs, cv + i * row + j * cs);
                }
        }
        if (!bk_insert_knot_rows(knot, kc, cv, n, row, p, c, inserts)) return false;
        int m = 0;
        while (m < kc && knot[m] < c) ++m;
        // Both sides must make valid nets, as their creation asks.
        if (s.dim < 1 || s.order[0] < 2 || s.order[1] < 2 || s.count[other] < s.order[other] || m + 1 < s.order[dir] ||
            n - m < s.order[dir])
            return false;
        for (int side = 0; side < 3; ++side) {
            NetView &v = side < 2 ? m_side[side] : m_whole;
            v.dim = s.dim;
            v.cs = s.cs;
            v.rat = s.rat;
            for (int k = 0; k < 2; ++k) {
                v.order[k] = s.order[k];
                v.count[k] = s.count[k];
                v.knot[k] = s.knot[k];
            }
            v.count[dir] = side == 0 ? m + 1 : side == 1 ? n - m : n;
            v.knot[dir] = side == 1 ? knot + m : knot;
            v.cv = cv + (side == 1 ? m : 0) * row;
            v.stride[dir] = static_cast<size_t>(row);
            v.stride[other] = static_cast<size_t>(cs);
        }
        m_at = m;
        return true;
    }
    const NetView &side(int k) const { return m_side[k]; }
    // Both sides in one: the whole net after the knot insertion; side 1 starts at row cut_row().
    const NetView &whole() const { return m_whole; }
    int cut_row() const { return m_at; }
    bool bounded() const { return m_bounded; }

  private:
    static constexpr size_t kSmall = 512;
    double m_small[kSmall];
    std::vector<double> m_big;
    NetView m_side[2], m_whole;
    int m_at = 0;
    bool m_bounded = false;
};

// The four quarters of a NURBS piece cut at cu in u and at cv0 in v for the lower u side, cv1 for
// the upper one, as NetCut makes them; false where a cut fails. When both v parameters are one
// number, the rows of both u sides are cut in v at once: each control point comes from the same
// knot insertions of the same rows, and the row the sides share is cut once.
class QuarterCut {
  public:
    bool cut(const NetView &whole, double cu, double cv0, double cv1, bool bounded) {
        if (!m_u.cut(whole, 0, cu, bounded)) return false;
        m_shared = std::bit_cast<unsigned long long>(cv0) == std::bit_cast<unsigned long long>(cv1);
        if (m_shared) {
            if (!m_v[0].cut(m_u.whole(), 1, cv0, m_u.bounded())) return false;
            for (int k = 0; k < 4; ++k) {
                NetView &q = m_quarter[k];
                q = m_v[0].side(k % 2);
                const NetView &u_side = m_u.side(k / 2);
                q.count[0] = u_side.count[0];
                q.knot[0] = u_side.knot[0];
                q.cv += static_cast<size_t>(k / 2 == 0 ? 0 : m_u.cut_row()) * q.stride[0];
            }
            return true;
        }
        if (!m_v[0].cut(m_u.side(0), 1, cv0, m_u.bounded()) || !m_v[1].cut(m_u.side(1), 1, cv1, m_u.bounded()))
            return false;
        for (int k = 0; k < 4; ++k) m_quarter[k] = m_v[k / 2].side(k % 2);
        return true;
    }
    // Quarter k in the order of Subsurface::m_kids.
    const NetView &quarter(int k) const { return m_quarter[k]; }
    // Whether quarter k's control points are known to be bounded (see ON_NurbsRowsValid).
    bool bounded(int k) const { return m_v[m_shared ? 0 : k / 2].bounded(); }

  private:
    NetCut m_u, m_v[2];
    NetView m_quarter[4];
    bool m_shared = false;
};

// False only where IsPlanar(nullptr, tol) is false too, told from the control points of the
// net alone (in space, as IsPlanar reads them: divided by their weights); most pieces of a
// curved surface are told so without evaluating it. IsPlanar holds every control point within
// delta = tol + zero tolerance × max(1, distance) of a plane; then for any control points a, b,
// c, p the volume det(b - a, c - a, p - a) is at most 2 delta (|v||w| + |u||w| + |u||v|) for
// its three edge vectors u, v, w. A rational net with a weight that is not positive may leave
// the hull of its points and is not told.
// The control point (i, j) of a net of three dimensions, in space.
ON_3dVector net_point(const ON_NurbsSurface &ns, int i, int j) {
    const double *c = ns.m_cv + static_cast<size_t>(i) * static_cast<size_t>(ns.m_cv_stride[0]) +
                      static_cast<size_t>(j) * static_cast<size_t>(ns.m_cv_stride[1]);
    return ns.m_is_rat ? ON_3dVector(c[0] / c[3], c[1] / c[3], c[2] / c[3]) : ON_3dVector(c[0], c[1], c[2]);
}

// The box of the control points of a net of three dimensions, in space: for a non-rational net
// the one BoundingBox gives.
void net_box(const ON_NurbsSurface &ns, ON_3dVector &lo, ON_3dVector &hi) {
    lo = hi = net_point(ns, 0, 0);
    for (int i = 0; i < ns.m_cv_count[0]; ++i)
        for (int j = 0; j < ns.m_cv_count[1]; ++j) {
            const ON_3dVector p = net_point(ns, i, j);
            for (int k = 0; k < 3; ++k) {
                lo[k] = p[k] < lo[k] ? p[k] : lo[k];
                hi[k] = p[k] > hi[k] ? p[k] : hi[k];
            }
        }
}

// may_be_planar of a net of three dimensions, its weights positive, whose box of control points
// (in space) is lo, hi.
bool net_may_be_planar(const ON_NurbsSurface &ns, const ON_3dVector &lo, const ON_3dVector &hi, double tol) {
    const int n0 = ns.m_cv_count[0], n1 = ns.m_cv_count[1];
    auto cv = [&ns](int i, int j) { return net_point(ns, i, j); };
    // The plane's origin is a point of the surface, inside the box of the net.
    // The bound has room for the rounding of a plain square root; squares that could underflow
    // or overflow take the scaled length.
    auto length = [](const ON_3dVector &w) {
        const double s = w.x * w.x + w.y * w.y + w.z * w.z;
        return s > 1e-300 && s < 1e300 ? std::sqrt(s) : w.Length();
    };
    const double reach = std::fmax(1.0, length(hi - lo));
    const double delta = 2.0 * (tol + ON_ZERO_TOLERANCE * reach);  // twice, for rounding
    const ON_3dVector a = cv(0, 0), u = cv(n0 - 1, 0) - a, v = cv(0, n1 - 1) - a;
    const ON_3dVector uv = ON_CrossProduct(u, v);
    const double lu = length(u), lv = length(v);
    for (int i = 0; i < n0; ++i)
        for (int j = 0; j < n1; ++j) {
            const ON_3dVector w = cv(i, j) - a;
            const double lw = length(w);
            const double bound = 2.0 * delta * (lv * lw + lu * lw + lu * lv) + 1e-12 * lu * lv * lw;
            if (std::fabs(uv * w) > bound) return false;
        }
    return true;
}

// A NURBS piece that the nets' shortcuts read: a piece of a split or a plain NURBS surface of
// three dimensions with its control points, non-rational; null for any other surface.
const ON_NurbsSurface *plain_net(const ON_Surface &surf) {
    if (typeid(surf) != typeid(PieceSurface) && typeid(surf) != typeid(ON_NurbsSurface)) return nullptr;
    const auto *ns = static_cast<const ON_NurbsSurface *>(&surf);
    return !ns->m_is_rat && ns->m_dim == 3 && ns->m_cv && ns->m_cv_count[0] > 0 && ns->m_cv_count[1] > 0 ? ns : nullptr;
}

bool may_be_planar(const ON_Surface &surf, double tol) {
    const ON_NurbsSurface *ns = typeid(surf) == typeid(PieceSurface) || typeid(surf) == typeid(ON_NurbsSurface)
                                    ? static_cast<const ON_NurbsSurface *>(&surf)
                                    : ON_NurbsSurface::Cast(&surf);
    if (!ns || ns->m_dim != 3 || !ns->m_cv) return true;
    if (ns->m_is_rat)
        for (int i = 0; i < ns->m_cv_count[0]; ++i)
            for (int j = 0; j < ns->m_cv_count[1]; ++j)
                if (!(ns->CV(i, j)[3] > 0.0)) return true;
    ON_3dVector lo, hi;
    net_box(*ns, lo, hi);
    return net_may_be_planar(*ns, lo, hi, tol);
}

// The box of a net's control points in space, as BoundingBox gives it for a NURBS surface of
// three dimensions; the empty box for a net without control points or with a weight of 0.
ON_BoundingBox net_box(const NetView &v) {
    ON_BoundingBox box;
    if (!v.cv) return box;
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    if (!v.rat && v.count[0] > 0 && v.count[1] > 0) {
        // The same box without the weights' tests, from the first point on, in registers.
        const double *first = v.at(0, 0);
        double lx = first[0], ly = first[1], lz = first[2], hx = lx, hy = ly, hz = lz;
        for (int i = 0; i < v.count[0]; ++i)
            for (int j = 0; j < v.count[1]; ++j) {
                const double *cv = v.at(i, j);
                lx = cv[0] < lx ? cv[0] : lx;
                ly = cv[1] < ly ? cv[1] : ly;
                lz = cv[2] < lz ? cv[2] : lz;
                hx = cv[0] > hx ? cv[0] : hx;
                hy = cv[1] > hy ? cv[1] : hy;
                hz = cv[2] > hz ? cv[2] : hz;
            }
        box.m_min.Set(lx, ly, lz);
        box.m_max.Set(hx, hy, hz);
        return box;
    }
    bool first = true;
    for (int i = 0; i < v.count[0]; ++i)
        for (int j = 0; j < v.count[1]; ++j) {
            const double *cv = v.at(i, j);
            const double w = v.rat ? cv[3] : 1.0;
            if (w == 0.0) return box;
            for (int d = 0; d < 3; ++d) {
                const double x = v.rat ? cv[d] / w : cv[d];  // division by 1 is exact
                if (first || x < lo[d]) lo[d] = x;
                if (first || x > hi[d]) hi[d] = x;
            }
            first = false;
        }
    box.m_min.Set(lo[0], lo[1], lo[2]);
    box.m_max.Set(hi[0], hi[1], hi[2]);
    return box;
}

// The box of a NURBS piece in space, worked out as BoundingBox does it without the arrays that
// call sets up; other surfaces give their own.
ON_BoundingBox surface_box(const ON_Surface &surf) {
    NetView v;
    if (!view_of(&surf, v) || v.dim != 3) return surf.BoundingBox();
    return net_box(v);
}

void fill_surface_node(Subsurface *node, const ON_Interval &u, const ON_Interval &v) {
    node->m_udom = u;
    node->m_vdom = v;
    // A plain net's box serves the box and the planarity bound both.
    NetView net;
    if (const ON_NurbsSurface *ns = plain_net(*node->m_srf); ns && view_of(ns, net)) {
        const ON_BoundingBox box = net_box(net);
        node->m_bbox = widen_flat_bbox(box);
        node->m_planar = net_may_be_planar(*ns, ON_3dVector(box.m_min), ON_3dVector(box.m_max), ON_ZERO_TOLERANCE) &&
                         ns->IsPlanar(nullptr, ON_ZERO_TOLERANCE);
        return;
    }
    node->m_bbox = widen_flat_bbox(surface_box(*node->m_srf));
    node->m_planar = may_be_planar(*node->m_srf, ON_ZERO_TOLERANCE) && node->m_srf->IsPlanar(nullptr, ON_ZERO_TOLERANCE);
}

size_t piece_bytes(const NetView &v) {
    return (PieceSurface::bytes(v.dim, v.rat, v.order[0], v.order[1], v.count[0], v.count[1]) + 15) / 16 * 16;
}

// A new piece holding the net, made at where (piece_bytes of room).
PieceSurface *make_piece(void *where, const NetView &v) {
    PieceSurface *piece = PieceSurface::make_at(where, v.dim, v.rat, v.order[0], v.order[1], v.count[0], v.count[1]);
    for (int dir = 0; dir < 2; ++dir) std::copy(v.knot[dir], v.knot[dir] + v.knot_count(dir), piece->m_knot[dir]);
    // The piece's rows lie one after another (see PieceSurface::make_at).
    double *to = piece->m_cv;
    for (int i = 0; i < v.count[0]; ++i)
        for (int j = 0; j < v.count[1]; ++j, to += v.cs) {
            const double *from = v.at(i, j);
            copy_point(from, v.cs, to);
        }
    return piece;
}

}  // namespace

// Saves building the poly-curve's NURBS form, whose cost grows with the square of its size.
bool clearly_not_straight(const ON_PolyCurve &pc) { return bk_poly_curve_plainly_bent(pc, ON_ZERO_TOLERANCE); }

ON_BoundingBox widen_flat_bbox(const ON_BoundingBox &bbox) {
    ON_BoundingBox out = bbox;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(out.m_max[i] - out.m_min[i]) < ON_ZERO_TOLERANCE) {
            out.m_min[i] -= 0.001;
            out.m_max[i] += 0.001;
        }
    }
    return out;
}

Subcurve::~Subcurve() {
    delete m_kids[0];
    delete m_kids[1];
    delete m_crv;
}

int Subcurve::Split() {
    // Children without curves stand for a split that failed: the piece stays whole, as the
    // first answer said. Taking them for a split dropped the piece, and with it every point and
    // crossing on it, at the next level down.
    if (m_kids[0] && m_kids[1]) return m_kids[0]->m_crv && m_kids[1]->m_crv ? 0 : -1;
    delete m_kids[0];
    delete m_kids[1];
    m_kids[0] = new Subcurve;
    m_kids[1] = new Subcurve;
    if (!m_crv) return -1;

    // A polyline is cut at its middle vertex, so that its straight segments stay whole.
    double t = m_dom.Mid();
    ON_SimpleArray<double> vertex_t;
    if (m_crv->IsPolyline(nullptr, &vertex_t) && vertex_t.Count() >= 3) t = vertex_t[vertex_t.Count() / 2];

    if (!m_crv->Split(t, m_kids[0]->m_crv, m_kids[1]->m_crv) || !m_kids[0]->m_crv || !m_kids[1]->m_crv) {
        // The empty children stay, so that the split is not tried again.
        delete m_kids[0]->m_crv;
        delete m_kids[1]->m_crv;
        m_kids[0]->m_crv = m_kids[1]->m_crv = nullptr;
        return -1;
    }
    fill_curve_node(m_kids[0]);
    fill_curve_node(m_kids[1]);
    return 0;
}

Subsurface::Subsurface(ON_Surface *surf) : m_srf(surf) {
    if (!m_srf) return;
    fill_surface_node(this, m_srf->Domain(0), m_srf->Domain(1));
}

// Every node made by new has a word before it that tells whether it holds its memory alone or
// lies in the block its parent made for its four siblings and their pieces, which the parent
// frees once their lives have ended.
namespace {

constexpr size_t kNodeHead = 16;
enum NodeMemory : unsigned char { own_memory = 0, in_sibling_block = 1 };

unsigned char &node_memory(void *node) { return *(static_cast<unsigned char *>(node) - kNodeHead); }

}  // namespace

void *Subsurface::operator new(size_t size) {
    auto *memory = static_cast<unsigned char *>(::operator new(size + kNodeHead));
    memory[0] = own_memory;
    return memory + kNodeHead;
}

void Subsurface::operator delete(void *node) noexcept {
    if (node && node_memory(node) == own_memory) ::operator delete(static_cast<unsigned char *>(node) - kNodeHead);
}

Subsurface::~Subsurface() {
    // The blocks of a tree lie far apart: the children's own children and pieces are fetched
    // before the walk reaches them, not one miss at a time.
    for (const Subsurface *kid : m_kids) {
        if (!kid) continue;
        if (kid->m_kids[0]) __builtin_prefetch(kid->m_kids[0], 1);
        if (kid->m_srf) __builtin_prefetch(kid->m_srf, 1);
    }
    void *block = m_kids[0] && node_memory(m_kids[0]) == in_sibling_block
                      ? static_cast<void *>(reinterpret_cast<unsigned char *>(m_kids[0]) - kNodeHead)
                      : nullptr;
    for (Subsurface *kid : m_kids) delete kid;
    delete m_srf;
    ::operator delete(block);
}

namespace {

// The quarters of the node's piece by the cut on the stack; false where Split takes the general
// way.
bool cut_on_stack(const Subsurface &node, QuarterCut &cut) {
    NetView whole;
    if (!node.m_srf || !view_of(node.m_srf, whole)) return false;
    const bool bounded =
        typeid(*node.m_srf) == typeid(PieceSurface) && static_cast<const PieceSurface *>(node.m_srf)->m_bounded;
    return cut.cut(whole, node.m_srf->Domain(0).Mid(), node.m_srf->Domain(1).Mid(), node.m_vdom.Mid(), bounded);
}

// Four children in one block, with extra bytes behind them (returned), their intervals the
// halves of the node's; the node had none.
unsigned char *make_quarters(Subsurface &node, size_t extra) {
    constexpr size_t node_bytes = (kNodeHead + sizeof(Subsurface) + 15) / 16 * 16;
    auto *block = static_cast<unsigned char *>(::operator new(4 * node_bytes + extra));
    const double umid = node.m_udom.Mid(), vmid = node.m_vdom.Mid();
    const ON_Interval us[2] = {ON_Interval(node.m_udom.Min(), umid), ON_Interval(umid, node.m_udom.Max())};
    const ON_Interval vs[2] = {ON_Interval(node.m_vdom.Min(), vmid), ON_Interval(vmid, node.m_vdom.Max())};
    for (int k = 0; k < 4; ++k) {
        unsigned char *head = block + static_cast<size_t>(k) * node_bytes;
        head[0] = in_sibling_block;
        node.m_kids[k] = new (head + kNodeHead) Subsurface;
        node.m_kids[k]->m_udom = us[k / 2];
        node.m_kids[k]->m_vdom = vs[k % 2];
    }
    return block + 4 * node_bytes;
}

}  // namespace

int ns_intersect::split_for_boxes(Subsurface *node) {
    if (node->m_kids[0] && node->m_kids[1] && node->m_kids[2] && node->m_kids[3]) return 0;
    if (node->m_kids[0] || node->m_kids[1] || node->m_kids[2] || node->m_kids[3]) return -1;
    QuarterCut cut;
    if (!cut_on_stack(*node, cut) || cut.quarter(0).dim != 3) return -1;
    make_quarters(*node, 0);
    for (int k = 0; k < 4; ++k) node->m_kids[k]->m_bbox = widen_flat_bbox(net_box(cut.quarter(k)));
    return 0;
}

int Subsurface::Split() {
    // As for curves: children without surfaces stand for a failed split.
    if (m_kids[0] && m_kids[1] && m_kids[2] && m_kids[3])
        return m_kids[0]->m_srf && m_kids[1]->m_srf && m_kids[2]->m_srf && m_kids[3]->m_srf ? 0 : -1;
    for (Subsurface *&kid : m_kids) {
        delete kid;
        kid = nullptr;
    }

    // A NURBS piece is cut on the stack, and its four quarters made in one block with their
    // pieces.
    QuarterCut cut;
    if (cut_on_stack(*this, cut)) {
        size_t pieces = 0;
        for (int k = 0; k < 4; ++k) pieces += piece_bytes(cut.quarter(k));
        unsigned char *piece_at = make_quarters(*this, pieces);
        for (int k = 0; k < 4; ++k) {
            const NetView &net = cut.quarter(k);
            PieceSurface *piece = make_piece(piece_at, net);
            piece->m_bounded = cut.bounded(k);
            m_kids[k]->m_srf = piece;
            piece_at += piece_bytes(net);
            fill_surface_node(m_kids[k], m_kids[k]->m_udom, m_kids[k]->m_vdom);
        }
        return 0;
    }

    for (Subsurface *&kid : m_kids) kid = new Subsurface;
    if (!m_srf) return -1;

    // The halves of a NURBS piece pass through the stack; other surfaces make their own.
    ON_NurbsSurface west_nurbs, east_nurbs;
    const bool nurbs = ON_NurbsSurface::Cast(m_srf) != nullptr;
    ON_Surface *west = nurbs ? &west_nurbs : nullptr, *east = nurbs ? &east_nurbs : nullptr;
    std::unique_ptr<ON_Surface> own_west, own_east;
    const bool split = m_srf->Split(0, m_srf->Domain(0).Mid(), west, east);
    if (!nurbs) {
        own_west.reset(west);
        own_east.reset(east);
    }
    if (!split || !west || !east) return -1;
    const double umid = m_udom.Mid(), vmid = m_vdom.Mid();
    const bool west_ok = west->Split(1, m_srf->Domain(1).Mid(), m_kids[0]->m_srf, m_kids[1]->m_srf) &&
                         m_kids[0]->m_srf && m_kids[1]->m_srf;
    if (!west_ok) return -1;
    fill_surface_node(m_kids[0], ON_Interval(m_udom.Min(), umid), ON_Interval(m_vdom.Min(), vmid));
    fill_surface_node(m_kids[1], ON_Interval(m_udom.Min(), umid), ON_Interval(vmid, m_vdom.Max()));

    const bool east_ok = east->Split(1, vmid, m_kids[2]->m_srf, m_kids[3]->m_srf) && m_kids[2]->m_srf &&
                         m_kids[3]->m_srf;
    if (!east_ok) return -1;
    fill_surface_node(m_kids[2], ON_Interval(umid, m_udom.Max()), ON_Interval(m_vdom.Min(), vmid));
    fill_surface_node(m_kids[3], ON_Interval(umid, m_udom.Max()), ON_Interval(vmid, m_vdom.Max()));
    return 0;
}

Subcurve *make_subcurve_root(const ON_Curve &curve, const ON_Interval *domain) {
    auto *root = new Subcurve;
    if (!domain || *domain == curve.Domain()) {
        root->m_crv = curve.Duplicate();
        root->m_dom = curve.Domain();
    } else {
        try {
            root->m_crv = sub_curve(&curve, domain->Min(), domain->Max());
        } catch (const InvalidInterval &) {
            root->m_crv = nullptr;
        }
        root->m_dom = *domain;
    }
    if (!root->m_crv) {
        delete root;
        throw std::bad_alloc();
    }
    root->m_bbox = root->m_crv->BoundingBox();
    root->m_linear = curve_is_linear(*root->m_crv);
    return root;
}

Subsurface *make_subsurface_root(const ON_Surface &surf, const ON_Interval *u_domain, const ON_Interval *v_domain) {
    auto *root = new Subsurface;
    const ON_Surface *working = &surf;
    ON_Surface *own_working = nullptr;
    if (u_domain && *u_domain != surf.Domain(0)) {
        own_working = sub_surface(&surf, 0, u_domain->Min(), u_domain->Max());
        working = own_working;
        root->m_udom = *u_domain;
    } else {
        root->m_udom = surf.Domain(0);
    }
    if (working) {
        if (v_domain && *v_domain != surf.Domain(1)) {
            root->m_srf = sub_surface(working, 1, v_domain->Min(), v_domain->Max());
            root->m_vdom = *v_domain;
        } else {
            root->m_srf = working->Duplicate();
            root->m_vdom = surf.Domain(1);
        }
    }
    delete own_working;
    if (!root->m_srf) {
        delete root;
        throw std::bad_alloc();
    }
    ON_BoundingBox box;
    if (!root->m_srf->GetBoundingBox(box, false)) {
        // A piece that cannot give its box gets one through its corners.
        for (int i = 0; i < 4; ++i) {
            ON_3dPoint p;
            if (root->m_srf->EvPoint(root->m_udom[i & 1], root->m_vdom[i >> 1], p)) box.Set(p, true);
        }
    }
    root->m_bbox = widen_flat_bbox(box);
    root->m_planar = root->m_srf->IsPlanar(nullptr, ON_ZERO_TOLERANCE);
    return root;
}

// A cut of a poly-curve within a rounding of a joint is made at the joint: cut a hair before
// it, the piece after began with a segment of no length (a chain's corner on a face's edge cut
// a stretch starting with one), which could not be turned round.
static double at_joint(const ON_Curve *in, double t) {
    const ON_PolyCurve *pc = ON_PolyCurve::Cast(in);
    for (int i = 1; pc && i < pc->Count(); ++i) {
        const double joint = pc->SegmentDomain(i)[0];
        if (std::fabs(t - joint) < kEndEpsilon) return joint;
    }
    return t;
}

// The piece of the curve between t0 and t1, or null with the reason in `why`.
static ON_Curve *cut_sub_curve(const ON_Curve *in, double t0, double t1, const char *&why) {
    const ON_Interval d = in->Domain();
    const double lo = at_joint(in, std::fmin(t0, t1)), hi = at_joint(in, std::fmax(t0, t1));
    if (d.Min() > lo || d.Max() < hi) {
        why = "sub_curve() interval outside curve domain\n";
        return nullptr;
    }

    const bool at_start = std::fabs(lo - d.Min()) < kEndEpsilon;
    const bool at_end = std::fabs(d.Max() - hi) < kEndEpsilon;
    ON_Curve *left = nullptr, *right = nullptr, *piece = nullptr;
    if (at_start && at_end) {
        piece = in->Duplicate();
    } else if (at_start) {
        in->Split(hi, left, right);
        delete right;
        piece = left;
    } else if (at_end) {
        in->Split(lo, left, right);
        delete left;
        piece = right;
    } else {
        in->Split(lo, left, right);
        delete left;
        if (!right) {
            why = "sub_curve() interval is degenerate\n";
            return nullptr;
        }
        ON_Curve *upper = nullptr;
        right->Split(hi, piece, upper);
        delete right;
        delete upper;
        if (!piece) why = "sub_curve() interval is degenerate\n";
        return piece;
    }
    if (!piece) why = "sub_curve() degenerate interval\n";
    return piece;
}

ON_Curve *sub_curve(const ON_Curve *in, double t0, double t1) {
    const char *why = nullptr;
    ON_Curve *piece = cut_sub_curve(in, t0, t1, why);
    if (!piece) throw InvalidInterval(why);
    return piece;
}

ON_Curve *sub_curve_or_null(const ON_Curve *in, double t0, double t1) {
    const char *why = nullptr;
    return cut_sub_curve(in, t0, t1, why);
}

ON_Surface *sub_surface(const ON_Surface *in, int dir, double t0, double t1) {
    ON_Interval range(t0, t1);
    range.MakeIncreasing();
    if (!range.Intersection(in->Domain(dir))) return nullptr;

    ON_Surface *lower = nullptr, *upper = nullptr;
    in->Split(dir, range.Min(), lower, upper);
    delete lower;
    ON_Surface *working = upper ? upper : in->Duplicate();

    ON_Surface *kept = nullptr, *rest = nullptr;
    working->Split(dir, range.Max(), kept, rest);
    if (!kept) kept = working->Duplicate();
    delete working;
    delete rest;
    return kept;
}
