// Ball-pivoting mesh records and the geometric tests of the pivoting: neighbour queries, mean
// spacing, ball centres, normal compatibility, the fold-back guard and face creation.
#include <algorithm>
#include <cmath>
#include <utility>

#include "ball_pivot_private.h"
#include <zg/predicates/predicates.h>

namespace bpiv {

namespace {

// Supplies the geometry that decides whether a ball of given radius can rest on three points, and
// the bookkeeping that records the resulting triangle. The constructor turns points into vertices
// whose indices match the point array, and the queries and ball centres rely on that match.
// makeFace attaches a face to its three edges, derives the vertex states from the edge states and
// appends to the output arrays. The front and boundary lists are not touched here, so a caller has
// to queue new edges itself.
KDTree::DistanceType sq_dist(const Vec3 &a, const Vec3 &b) {
    Vec3 d = sub(a, b);
    return dot(d, d);
}

}  // namespace

Vec3 unitize(const Vec3 &v) {
    double q = dot(v, v);
    // The negated comparison also catches NaN, which therefore yields the zero vector.
    if (!(q > 0.0)) return {0.0, 0.0, 0.0};
    if (std::fabs(q - 1.0) < 1.1920928955078125e-7) return v;
    double len = std::sqrt(q);
    if (len < 2.220446049250313e-16) return {0.0, 0.0, 0.0};
    return {v[0] / len, v[1] / len, v[2] / len};
}

double meanSpacing(const std::vector<Vec3> &points, std::vector<double> *distances_out) {
    // Fewer than two points have no neighbour distance; the result is 0 and distances_out is left
    // untouched.
    if (points.size() < 2) return 0.0;
    PCAdaptor adaptor{points};
    KDTree tree(3, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    return meanSpacing(tree, points, distances_out);
}

double meanSpacing(const KDTree &tree, const std::vector<Vec3> &points,
                   std::vector<double> *distances_out) {
    if (points.size() < 2) return 0.0;
    std::vector<double> dist(points.size());
    double total = 0.0;
    for (size_t i = 0; i < points.size(); i++) {
        uint32_t idx[2];
        double d2[2];
        tree.knnSearch(points[i].data(), 2, idx, d2);
        // The query point is itself in the tree at distance 0, so the second hit is the nearest
        // other point. A duplicate point gives a distance of 0.
        dist[i] = std::sqrt(d2[1]);
        total += dist[i];
    }
    if (distances_out) *distances_out = std::move(dist);
    return total / (double)points.size();
}

// Minimises the distance between the two carrying lines first, then clamps the parameters s and t
// to [0, 1]. They are kept as fractions sn / sd and tn / td so that the clamping needs no
// division.
double segSegDistSq(const Vec3 &p0, const Vec3 &p1, const Vec3 &q0, const Vec3 &q1) {
    Vec3 u = sub(p1, p0), v = sub(q1, q0), w = sub(p0, q0);
    double a = dot(u, u), b = dot(u, v), c = dot(v, v), d = dot(u, w), e = dot(v, w);
    double delta = a * c - b * b;
    double sn, sd = delta, tn, td = delta;
    // For (nearly) parallel segments the line solution is not unique, so s starts at 0 and t
    // follows from it.
    if (delta < 1e-16) {
        sn = 0.0;
        sd = 1.0;
        tn = e;
        td = c;
    } else {
        sn = b * e - c * d;
        tn = a * e - b * d;
        // Clamping s to 0 or 1 moves the closest point on the other line, so t is set anew for
        // that end.
        if (sn < 0.0) {
            sn = 0.0;
            tn = e;
            td = c;
        } else if (sn > sd) {
            sn = sd;
            tn = e + b;
            td = c;
        }
    }
    // When t leaves its range, s is solved again for the clamped end. With p from (0,0) to (1,0)
    // and q from (2,1) to (3,1), tn = -2 becomes 0, -d = 2 exceeds a = 1, so s = 1 and the squared
    // distance is 2.
    if (tn < 0.0) {
        tn = 0.0;
        if (-d < 0.0)
            sn = 0.0;
        else if (-d > a)
            sn = sd = a;
        else {
            sn = -d;
            sd = a;
        }
    } else if (tn > td) {
        tn = td;
        if (b - d < 0.0)
            sn = 0.0;
        else if (b - d > a)
            sn = sd = a;
        else {
            sn = b - d;
            sd = a;
        }
    }
    double s = std::fabs(sn) < 1e-16 ? 0.0 : sn / sd;
    double t = std::fabs(tn) < 1e-16 ? 0.0 : tn / td;
    Vec3 diff = sub(add(w, scale(u, s)), scale(v, t));
    return dot(diff, diff);
}

// Requires at least as many normals as points. Vertices are allocated one by one, so the raw
// Vertex pointers in edges and faces stay valid even if the vector moves its elements.
Pivoter::Pivoter(const std::vector<Vec3> &points, const std::vector<Vec3> &normals)
    : adaptor_{points},
      tree_(3, adaptor_, nanoflann::KDTreeSingleIndexAdaptorParams(10)),
      points_(points),
      normals_(normals) {
    vertices.reserve(points.size());
    for (size_t i = 0; i < points.size(); i++) {
        auto v = std::make_unique<Vertex>();
        v->index = (int32_t)i;
        v->pos = points[i];
        v->normal = normals[i];
        vertices.push_back(std::move(v));
    }
}

std::vector<int32_t> Pivoter::neighborsWithin(const Vec3 &center, double radius) const {
    std::vector<std::pair<uint32_t, double>> found;
    // The tree's L2 metric works on squared distances, hence the squared radius. The last search
    // parameter asks for hits sorted by distance.
    tree_.radiusSearch(center.data(), radius * radius, found, nanoflann::SearchParams(32, 0, true));
    std::vector<int32_t> out;
    out.reserve(found.size());
    for (const auto &f : found) out.push_back((int32_t)f.first);
    return out;
}

// Finds the circumcentre and moves it along the triangle normal by the height at which a ball of
// this radius touches all three corners. Returns false, with center_out unset, for degenerate
// triangles and for balls too small to reach the corners.
bool Pivoter::ballCenter(int32_t i0, int32_t i1, int32_t i2, const Vec3 *mid,
                         const Vec3 *old_center, double radius, Vec3 &center_out) const {
    const Vec3 &p0 = points_[(size_t)i0], &p1 = points_[(size_t)i1], &p2 = points_[(size_t)i2];
    Vec3 n = cross(sub(p1, p0), sub(p2, p0));
    if (dot(n, n) < 1e-16) return false;
    double A = sq_dist(p1, p0), B = sq_dist(p2, p1), C = sq_dist(p2, p0);

    // Circumcentre from its barycentric weights
    double w0 = B * (A + C - B), w1 = C * (A + B - C), w2 = A * (B + C - A);
    double D = w0 + w1 + w2;
    if (std::fabs(D) < 1e-16) return false;
    Vec3 cc;
    for (int k = 0; k < 3; k++) cc[k] = (w0 * p0[k] + w1 * p1[k] + w2 * p2[k]) / D;

    // Height of the ball centre above the triangle's plane
    double sa = std::sqrt(A), sb = std::sqrt(B), sc = std::sqrt(C);
    double G = (sb + sc - sa) * (sa + sb - sc) * (sa + sb + sc) * (sa + sc - sb);
    if (std::fabs(G) < 1e-16) return false;
    // A * B * C / G is the squared circumradius. The triangle above has G = 4 and 0.5 here: radius
    // 1 leaves h2 = 0.5, while radius 0.5 gives -0.25 and fails.
    double h2 = radius * radius - A * B * C / G;
    if (h2 < 0.0) return false;
    Vec3 nu = unitize(n);
    double h = std::sqrt(h2);
    Vec3 cplus = add(cc, scale(nu, h)), cminus = sub(cc, scale(nu, h));

    // While pivoting, the centre whose direction from the edge midpoint is closer to the old one
    // wins. Without an old ball, the summed vertex normals choose the side.
    if (mid && old_center) {
        Vec3 dp = unitize(sub(cplus, *mid)), dm = unitize(sub(cminus, *mid));
        Vec3 dold = unitize(sub(*old_center, *mid));
        center_out = dot(dold, dp) >= dot(dold, dm) ? cplus : cminus;
    } else {
        Vec3 s =
            unitize(add(add(normals_[(size_t)i0], normals_[(size_t)i1]), normals_[(size_t)i2]));
        center_out = dot(nu, s) >= 0.0 ? cplus : cminus;
    }
    return true;
}

bool Pivoter::normalsCompatible(const Vertex &p, const Vertex &q, const Vertex &r,
                                double threshold) {
    Vec3 s = add(add(p.normal, q.normal), r.normal);
    double len = std::sqrt(dot(s, s));
    // Normals that cancel out give no direction to compare with, so the triangle is accepted.
    if (len <= 1e-20) return true;
    Vec3 f = unitize(cross(sub(q.pos, p.pos), sub(r.pos, p.pos)));
    // The absolute value makes the test independent of winding. A threshold of 0.5 allows up to 60
    // degrees between face normal and mean vertex normal.
    return threshold <= std::fabs(dot(f, scale(s, 1.0 / len)));
}

bool Pivoter::coplanarFoldBack(const Vec3 &mid, const Vertex &cand, const Vertex &e0,
                               const Vertex &e1, const Vertex &opp) {
    // Overlap matters just for a candidate in the plane of the existing triangle; there the line
    // from the edge midpoint must not meet the triangle's other two sides.
    if (zg::pred::orient3d(e0.pos.data(), e1.pos.data(), opp.pos.data(), cand.pos.data()) != 0)
        return false;
    return segSegDistSq(mid, cand.pos, e0.pos, opp.pos) < 1e-24 ||
           segSegDistSq(mid, cand.pos, e1.pos, opp.pos) < 1e-24;
}

std::shared_ptr<Edge> Pivoter::findEdge(const Vertex &va, const Vertex &vb) {
    // Either direction matches. Searching one vertex is enough because getOrCreateEdge enters an
    // edge at both ends.
    for (const auto &e : va.edges)
        if ((e->end0 == &va && e->end1 == &vb) || (e->end0 == &vb && e->end1 == &va)) return e;
    return nullptr;
}

std::shared_ptr<Edge> Pivoter::getOrCreateEdge(Vertex &va, Vertex &vb,
                                               const std::shared_ptr<Face> &face) {
    std::shared_ptr<Edge> e = findEdge(va, vb);
    if (!e) {
        e = std::make_shared<Edge>();
        e->end0 = &va;
        e->end1 = &vb;
    }
    // The first face makes the edge ACTIVE, the second makes it INNER. With both slots taken, face
    // and state stay as they are.
    if (!e->face1) {
        e->face1 = face;
        e->state = Edge::ACTIVE;
        if (Vertex *opp = opposite_corner(*face, e->end0, e->end1)) {
            Vec3 n = unitize(cross(sub(e->end1->pos, e->end0->pos), sub(opp->pos, e->end0->pos)));
            Vec3 s = unitize(add(add(e->end0->normal, e->end1->normal), opp->normal));
            // The sign records whether the order end0, end1, opposite corner agrees with the
            // vertex normals.
            e->sign = dot(n, s) >= 0.0 ? 1 : -1;
        }
    } else if (!e->face2) {
        e->face2 = face;
        e->state = Edge::INNER;
    }
    va.edges.insert(e);
    vb.edges.insert(e);
    return e;
}

void Pivoter::updateVertexState(Vertex &v) {
    // This case needs its own branch, because all_of is true for an empty set and would report
    // INNER.
    if (v.edges.empty()) {
        v.state = Vertex::ORPHAN;
        return;
    }
    bool all_inner =
        std::all_of(v.edges.begin(), v.edges.end(),
                    [](const std::shared_ptr<Edge> &e) { return e->state == Edge::INNER; });
    v.state = all_inner ? Vertex::INNER : Vertex::FRONT;
}

void Pivoter::makeFace(Vertex &a, Vertex &b, Vertex &c, const Vec3 &center) {
    auto face = std::make_shared<Face>();
    face->corner0 = &a;
    face->corner1 = &b;
    face->corner2 = &c;
    face->center = center;
    getOrCreateEdge(a, b, face);
    getOrCreateEdge(b, c, face);
    getOrCreateEdge(c, a, face);
    // States are derived from edge states, so the three edges must be updated first.
    updateVertexState(a);
    updateVertexState(b);
    updateVertexState(c);

    // Output order follows the summed vertex normals
    Vec3 s = add(add(a.normal, b.normal), c.normal);
    Vec3 n = unitize(cross(sub(b.pos, a.pos), sub(c.pos, a.pos)));
    // Swapping the last two corners turns the output triangle towards the vertex normals; the Face
    // record keeps the order a, b, c. Both branches push to both arrays, which keeps faces and
    // face_normals parallel.
    if (dot(s, s) > 0.0 && dot(n, unitize(s)) < 0.0) {
        faces.push_back({a.index, c.index, b.index});
        face_normals.push_back(unitize(cross(sub(c.pos, a.pos), sub(b.pos, a.pos))));
    } else {
        faces.push_back({a.index, b.index, c.index});
        face_normals.push_back(n);
    }
}

}  // namespace bpiv
