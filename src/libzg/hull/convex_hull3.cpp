// Quickhull in 3D: start from a tetrahedron of extreme points, then repeatedly lift the farthest
// outside point of a face, replacing the faces it sees by a fan over their horizon.
//
// The tolerance only decides which points are worth lifting: a point closer than it to the face
// planes is dropped as inside. Whether a face sees a lifted point is decided exactly, so the
// faces stay convex however many nearly coplanar points the cloud holds.
#include "hull/convex_hull3.h"

#include <math.h>

#include <unordered_map>

#include <zg/predicates/predicates.h>

namespace zg::hull {

namespace {

using Vec3 = std::array<double, 3>;

Vec3 sub(const double *a, const double *b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 cross(const Vec3 &a, const Vec3 &b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3 &a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const Vec3 &a) { return sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

struct Face {
    int v[3];                  // vertices, counter-clockwise seen from outside
    int nbr[3];                // face across the edge v[i] -> v[(i + 1) % 3]
    Vec3 normal;               // outward unit normal (zero for a sliver)
    double offset = 0.0;       // normal . p for points p of the plane
    std::vector<int> outside;  // points above this face, not yet on the hull
    bool alive = true;
    bool visible = false;      // scratch mark of the current step
};

class Builder {
public:
    Builder(const double (*pts)[3], size_t n, double tol) : pts_(pts), n_(n), tol_(tol) {}

    bool build()
    {
        int simplex[4] = {0, 0, 0, 0};
        if (!initial_simplex(simplex)) return false;
        // Every face processed once: a lifted face dies and its replacements are appended
        for (size_t fi = 0; fi < faces_.size(); fi++) {
            while (faces_[fi].alive && !faces_[fi].outside.empty()) lift(static_cast<int>(fi));
        }
        return true;
    }

    TriangleHull result() const
    {
        TriangleHull out;
        std::unordered_map<int, size_t> number;
        for (const Face &f : faces_) {
            if (!f.alive) continue;
            for (int k = 0; k < 3; k++) {
                auto [it, fresh] = number.emplace(f.v[k], out.vertices.size());
                if (fresh) out.vertices.push_back({pts_[f.v[k]][0], pts_[f.v[k]][1], pts_[f.v[k]][2]});
                out.indices.push_back(it->second);
            }
        }
        return out;
    }

private:
    double dist(const Face &f, int p) const { return dot(f.normal, pts_[p]) - f.offset; }

    // Exactly: p lies strictly above the plane of f
    bool sees(const Face &f, int p) const
    {
        return pred::orient3d(pts_[f.v[0]], pts_[f.v[1]], pts_[f.v[2]], pts_[p]) > 0;
    }

    int add_face(int a, int b, int c)
    {
        Face f;
        f.v[0] = a;
        f.v[1] = b;
        f.v[2] = c;
        f.nbr[0] = f.nbr[1] = f.nbr[2] = -1;
        Vec3 nrm = cross(sub(pts_[b], pts_[a]), sub(pts_[c], pts_[a]));
        double len = norm(nrm);
        if (len > 0.0) {
            for (double &x : nrm) x /= len;
        } else {
            nrm = {0.0, 0.0, 0.0};
        }
        f.normal = nrm;
        f.offset = dot(nrm, pts_[a]);
        faces_.push_back(std::move(f));
        return static_cast<int>(faces_.size() - 1);
    }

    // Hands point p to the face of the list it lies farthest above; false when above none
    bool assign(int p, const std::vector<int> &candidates)
    {
        int best = -1;
        double best_d = tol_;
        for (int fi : candidates) {
            double d = dist(faces_[fi], p);
            if (d > best_d && sees(faces_[fi], p)) {
                best_d = d;
                best = fi;
            }
        }
        if (best < 0) return false;
        faces_[best].outside.push_back(p);
        return true;
    }

    bool initial_simplex(int s[4])
    {
        // The two farthest apart of the axis extremes
        int ext[6] = {0, 0, 0, 0, 0, 0};
        for (size_t i = 1; i < n_; i++) {
            for (int ax = 0; ax < 3; ax++) {
                if (pts_[i][ax] < pts_[ext[2 * ax]][ax]) ext[2 * ax] = static_cast<int>(i);
                if (pts_[i][ax] > pts_[ext[2 * ax + 1]][ax]) ext[2 * ax + 1] = static_cast<int>(i);
            }
        }
        double best = -1.0;
        for (int i = 0; i < 6; i++) {
            for (int j = i + 1; j < 6; j++) {
                double d = norm(sub(pts_[ext[i]], pts_[ext[j]]));
                if (d > best) {
                    best = d;
                    s[0] = ext[i];
                    s[1] = ext[j];
                }
            }
        }
        if (!(best > tol_)) return false;

        // The point farthest from their line
        Vec3 dir = sub(pts_[s[1]], pts_[s[0]]);
        double dir_len = norm(dir);
        best = -1.0;
        for (size_t i = 0; i < n_; i++) {
            double d = norm(cross(sub(pts_[i], pts_[s[0]]), dir)) / dir_len;
            if (d > best) {
                best = d;
                s[2] = static_cast<int>(i);
            }
        }
        if (!(best > tol_)) return false;

        // The point farthest from their plane
        Vec3 nrm = cross(dir, sub(pts_[s[2]], pts_[s[0]]));
        double nrm_len = norm(nrm);
        double signed_best = 0.0;
        best = -1.0;
        for (size_t i = 0; i < n_; i++) {
            double d = dot(nrm, pts_[i]) / nrm_len - dot(nrm, pts_[s[0]]) / nrm_len;
            if (fabs(d) > best) {
                best = fabs(d);
                signed_best = d;
                s[3] = static_cast<int>(i);
            }
        }
        if (!(best > tol_)) return false;

        // Orient the base away from the apex, then the three sides
        if (signed_best > 0.0) std::swap(s[1], s[2]);
        int a = s[0], b = s[1], c = s[2], d = s[3];
        int f0 = add_face(a, b, c);
        int f1 = add_face(a, d, b);
        int f2 = add_face(b, d, c);
        int f3 = add_face(c, d, a);
        link_faces({f0, f1, f2, f3});

        std::vector<int> all = {f0, f1, f2, f3};
        for (size_t i = 0; i < n_; i++) {
            int p = static_cast<int>(i);
            if (p == a || p == b || p == c || p == d) continue;
            assign(p, all);
        }
        return true;
    }

    // Sets the neighbours of the listed faces from their shared edges
    void link_faces(const std::vector<int> &list)
    {
        std::unordered_map<long long, std::pair<int, int>> by_edge;
        auto key = [this](int from, int to) { return static_cast<long long>(from) * static_cast<long long>(n_) + to; };
        for (int fi : list) {
            for (int k = 0; k < 3; k++) by_edge[key(faces_[fi].v[k], faces_[fi].v[(k + 1) % 3])] = {fi, k};
        }
        for (int fi : list) {
            for (int k = 0; k < 3; k++) {
                auto it = by_edge.find(key(faces_[fi].v[(k + 1) % 3], faces_[fi].v[k]));
                if (it != by_edge.end()) faces_[fi].nbr[k] = it->second.first;
            }
        }
    }

    struct HorizonEdge {
        int from, to;   // directed as in the visible face
        int beyond;     // the face on the far side, which stays
        int visible;    // the face on the near side, which goes
    };

    void lift(int start)
    {
        Face &sf = faces_[start];
        // The farthest outside point becomes the eye
        size_t far_k = 0;
        double far_d = -1.0;
        for (size_t k = 0; k < sf.outside.size(); k++) {
            double d = dist(sf, sf.outside[k]);
            if (d > far_d) {
                far_d = d;
                far_k = k;
            }
        }
        int eye = sf.outside[far_k];

        // Faces the eye sees, as one connected patch around the start face
        std::vector<int> visible = {start};
        faces_[start].visible = true;
        for (size_t q = 0; q < visible.size(); q++) {
            Face &f = faces_[visible[q]];
            for (int nb : f.nbr) {
                if (nb < 0 || faces_[nb].visible) continue;
                if (sees(faces_[nb], eye)) {
                    faces_[nb].visible = true;
                    visible.push_back(nb);
                }
            }
        }

        // Its boundary must be one simple loop; otherwise the eye is too close to call
        std::vector<HorizonEdge> horizon;
        std::unordered_map<int, size_t> by_from;
        bool simple = true;
        for (int fi : visible) {
            const Face &f = faces_[fi];
            for (int k = 0; k < 3; k++) {
                int nb = f.nbr[k];
                if (nb >= 0 && faces_[nb].visible) continue;
                if (nb < 0 || !by_from.emplace(f.v[k], horizon.size()).second) simple = false;
                horizon.push_back({f.v[k], f.v[(k + 1) % 3], nb, fi});
            }
        }
        if (simple) {
            for (const HorizonEdge &e : horizon) {
                if (!by_from.count(e.to)) simple = false;
            }
        }
        if (!simple) {
            for (int fi : visible) faces_[fi].visible = false;
            faces_[start].outside.erase(faces_[start].outside.begin() + static_cast<long>(far_k));
            return;
        }

        // A fan of new faces from the horizon to the eye
        std::vector<int> fresh;
        std::unordered_map<int, int> face_from;  // horizon start vertex -> its new face
        for (const HorizonEdge &e : horizon) {
            int nf = add_face(e.from, e.to, eye);
            fresh.push_back(nf);
            face_from[e.from] = nf;
            faces_[nf].nbr[0] = e.beyond;
            Face &b = faces_[e.beyond];
            for (int k = 0; k < 3; k++) {
                if (b.v[k] == e.to && b.v[(k + 1) % 3] == e.from) b.nbr[k] = nf;
            }
        }
        for (size_t i = 0; i < horizon.size(); i++) {
            Face &f = faces_[fresh[i]];
            f.nbr[1] = face_from[horizon[i].to];
        }
        for (size_t i = 0; i < horizon.size(); i++) {
            // The face whose edge to the eye ends where this one's starts
            faces_[face_from[horizon[i].to]].nbr[2] = fresh[i];
        }

        // Retire the seen faces and hand their points on
        std::vector<int> orphans;
        for (int fi : visible) {
            Face &f = faces_[fi];
            f.alive = false;
            f.visible = false;
            for (int p : f.outside) {
                if (p != eye) orphans.push_back(p);
            }
            f.outside.clear();
            f.outside.shrink_to_fit();
        }
        for (int p : orphans) assign(p, fresh);
    }

    const double (*pts_)[3];
    size_t n_;
    double tol_;
    std::vector<Face> faces_;
};

}  // namespace

TriangleHull convex_hull3(const double (*pts)[3], size_t n, double eps)
{
    if (!pts || n < 4) return {};
    double scale = 0.0;
    for (size_t i = 0; i < n; i++) {
        for (int k = 0; k < 3; k++) scale = fmax(scale, fabs(pts[i][k]));
    }
    Builder builder(pts, n, eps * scale);
    if (!builder.build()) return {};
    return builder.result();
}

}  // namespace zg::hull
