// The volume of a boolean of two analytic solids by lines (see line_volume.h).
#include "line_volume.h"

#include <nurbsolid/boolean_records.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <queue>
#include <vector>

namespace ns_test {

double LineVolume::spread() const {
    const double d = std::fabs(first - second);
    return volume != 0.0 ? d / std::fabs(volume) : d;
}

namespace {

using ns_curved::Solid;
constexpr double kInf = std::numeric_limits<double>::infinity();

struct V3 {
    double x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(double s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// An end of a stretch of a line inside a solid: where along the line, and on which face.
struct End {
    double t;
    int face;
};
struct Stretch {
    End in, out;
};

// Faces, numbered within each kind of solid.
enum { kSide = 0, kBottom = 1, kTop = 2 };

// Narrows [in, out] to where lo <= o + t d <= hi, the ends on faces lo_face and hi_face; false
// when nothing is left.
bool clip(double o, double d, double lo, double hi, int lo_face, int hi_face, End &in, End &out) {
    if (d == 0.0) return o >= lo && o <= hi && in.t < out.t;
    double ta = (lo - o) / d, tb = (hi - o) / d;
    int fa = lo_face, fb = hi_face;
    if (d < 0) std::swap(ta, tb), std::swap(fa, fb);
    if (ta > in.t) in = {ta, fa};
    if (tb < out.t) out = {tb, fb};
    return in.t < out.t;
}

// The real roots lo <= hi of a t^2 + 2 b t + c (a != 0); false when there are none.
bool quadratic_roots(double a, double b, double c, double &lo, double &hi) {
    const double disc = b * b - a * c;
    if (a == 0.0 || !(disc >= 0.0)) return false;
    const double q = -(b + std::copysign(std::sqrt(disc), b));
    if (q == 0.0) {
        lo = hi = 0.0;
        return true;
    }
    lo = q / a, hi = c / q;
    if (lo > hi) std::swap(lo, hi);
    return true;
}

// The stretches where a t^2 + 2 b t + c <= 0, on the face `face`.
void quadric_inside(double a, double b, double c, int face, std::vector<Stretch> &out) {
    double lo, hi;
    if (a == 0.0) {
        // Linear: b t + c / 2 <= 0.
        if (b == 0.0) {
            if (c <= 0.0) out.push_back({{-kInf, -1}, {kInf, -1}});
        } else if (b > 0.0) {
            out.push_back({{-kInf, -1}, {-c / (2 * b), face}});
        } else {
            out.push_back({{-c / (2 * b), face}, {kInf, -1}});
        }
        return;
    }
    const bool roots = quadratic_roots(a, b, c, lo, hi);
    if (a > 0.0) {
        if (roots && lo < hi) out.push_back({{lo, face}, {hi, face}});
    } else if (roots) {
        out.push_back({{-kInf, -1}, {lo, face}});
        out.push_back({{hi, face}, {kInf, -1}});
    } else {
        out.push_back({{-kInf, -1}, {kInf, -1}});
    }
}

// The tube of a torus along a line through the plane of its axis and the torus's middle: the
// depressed quartic t^4 + p t^2 + q t + r, whose negative stretches are inside.
struct Quartic {
    double p, q, r;
    double at(double t) const {
        const double t2 = t * t;
        return (t2 + p) * t2 + q * t + r;
    }
    double slope(double t) const { return (4 * t * t + 2 * p) * t + q; }
};

// The root of g in [l, r], where g changes sign, by bisection to the last bit.
template <class G>
double bisect(const G &g, double l, double r) {
    const bool rising = g(r) > 0.0;
    for (int k = 0; k < 200; ++k) {
        const double m = 0.5 * (l + r);
        if (m <= l || m >= r) break;
        if ((g(m) > 0.0) == rising)
            r = m;
        else
            l = m;
    }
    return 0.5 * (l + r);
}

// The same by Newton's steps on g with slope dg, kept inside the shrinking bracket.
template <class G, class DG>
double newton_in(const G &g, const DG &dg, double l, double r) {
    const bool rising = g(r) > 0.0;
    double t = 0.5 * (l + r);
    for (int k = 0; k < 100; ++k) {
        const double v = g(t);
        if (v == 0.0) return t;
        if ((v > 0.0) == rising)
            r = t;
        else
            l = t;
        const double slope = dg(t);
        double next = slope != 0.0 ? t - v / slope : 0.5 * (l + r);
        if (!(next > l && next < r)) next = 0.5 * (l + r);
        if (next == t || r - l <= 0.0) return t;
        const double step = std::fabs(next - t);
        t = next;
        if (step <= 1e-17 * (std::fabs(t) + 1.0)) break;
    }
    return t;
}

// The roots of g (slope dg) where it changes sign in [lo, hi], g monotone between consecutive
// `turns`.
template <class G, class DG>
std::vector<double> sign_changes(const G &g, const DG &dg, double lo, double hi, const std::vector<double> &turns) {
    std::vector<double> at = {lo};
    for (double t : turns)
        if (t > lo && t < hi) at.push_back(t);
    at.push_back(hi);
    std::vector<double> roots;
    for (size_t k = 0; k + 1 < at.size(); ++k) {
        const double gl = g(at[k]), gr = g(at[k + 1]);
        if ((gl < 0.0) != (gr < 0.0) && gl != gr) roots.push_back(newton_in(g, dg, at[k], at[k + 1]));
    }
    return roots;
}

// A solid with the rigid motion that places it undone, and a ball holding it.
struct Operand {
    Solid s;
    double rot[3][3];
    V3 shift;
    V3 centre;
    double radius;

    explicit Operand(const Solid &solid) : s(solid) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) rot[i][j] = s.place[i][j];
        shift = {s.place[0][3], s.place[1][3], s.place[2][3]};
        V3 mid{0, 0, 0};
        switch (s.kind) {
            case Solid::Box:
                mid = {s.p0 / 2, s.p1 / 2, s.p2 / 2};
                radius = 0.5 * std::sqrt(s.p0 * s.p0 + s.p1 * s.p1 + s.p2 * s.p2);
                break;
            case Solid::Cylinder:
            case Solid::Cone:
                mid = {0, 0, s.p1 / 2};
                radius = std::hypot(s.p0, s.p1 / 2);
                break;
            case Solid::Sphere: radius = s.p0; break;
            case Solid::Torus: radius = s.p0 + s.p1; break;
        }
        centre = to_world(mid);
        radius *= 1 + 1e-9;
    }

    V3 to_world(V3 p) const {
        return V3{dot({rot[0][0], rot[0][1], rot[0][2]}, p), dot({rot[1][0], rot[1][1], rot[1][2]}, p),
                  dot({rot[2][0], rot[2][1], rot[2][2]}, p)} +
               shift;
    }
    // The vector v of the world in the solid's own frame.
    V3 turned_back(V3 v) const {
        return {rot[0][0] * v.x + rot[1][0] * v.y + rot[2][0] * v.z, rot[0][1] * v.x + rot[1][1] * v.y + rot[2][1] * v.z,
                rot[0][2] * v.x + rot[1][2] * v.y + rot[2][2] * v.z};
    }

    // The stretches of the line o + t d (d of unit length) inside the solid, in increasing order.
    void stretches(V3 o_world, V3 d_world, std::vector<Stretch> &out) const {
        out.clear();
        const V3 o = turned_back(o_world - shift), d = turned_back(d_world);
        switch (s.kind) {
            case Solid::Box: {
                End in{-kInf, -1}, at_out{kInf, -1};
                if (clip(o.x, d.x, 0, s.p0, 0, 1, in, at_out) && clip(o.y, d.y, 0, s.p1, 2, 3, in, at_out) &&
                    clip(o.z, d.z, 0, s.p2, 4, 5, in, at_out))
                    out.push_back({in, at_out});
                return;
            }
            case Solid::Cylinder:
            case Solid::Sphere: {
                const double r = s.p0;
                const bool ball = s.kind == Solid::Sphere;
                const double a = ball ? 1.0 : d.x * d.x + d.y * d.y;
                const double b = ball ? dot(o, d) : o.x * d.x + o.y * d.y;
                const double c = (ball ? dot(o, o) : o.x * o.x + o.y * o.y) - r * r;
                quadric_inside(a, b, c, kSide, out);
                if (!ball) clip_all(o.z, d.z, 0, s.p1, out);
                return;
            }
            case Solid::Cone: {
                // Inside the double cone x^2 + y^2 <= k^2 (h - z)^2, on its nappe below the apex.
                const double k = s.p0 / s.p1, w0 = s.p1 - o.z;
                const double a = d.x * d.x + d.y * d.y - k * k * d.z * d.z;
                const double b = o.x * d.x + o.y * d.y + k * k * w0 * d.z;
                const double c = o.x * o.x + o.y * o.y - k * k * w0 * w0;
                quadric_inside(a, b, c, kSide, out);
                clip_all(o.z, d.z, 0, s.p1, out);
                // What reaches the apex's plane lies on the nappe above, or is the apex itself.
                out.erase(std::remove_if(out.begin(), out.end(),
                                         [](const Stretch &st) { return st.in.face == kTop || st.out.face == kTop; }),
                          out.end());
                return;
            }
            case Solid::Torus: torus_stretches(o, d, out); return;
        }
    }

    // Keeps of each stretch what lies between the planes z = lo and z = hi.
    static void clip_all(double oz, double dz, double lo, double hi, std::vector<Stretch> &out) {
        size_t kept = 0;
        for (Stretch st : out)
            if (clip(oz, dz, lo, hi, kBottom, kTop, st.in, st.out)) out[kept++] = st;
        out.resize(kept);
    }

    void torus_stretches(V3 o, V3 d, std::vector<Stretch> &out) const {
        const double big = s.p0, small = s.p1;
        // Measure along the line from its point nearest the middle.
        const double t_mid = -dot(o, d);
        o = o + t_mid * d;
        const double oo = dot(o, o), reach = (big + small) * (big + small);
        if (oo >= reach) return;
        const double e = oo + big * big - small * small;
        const double A = d.x * d.x + d.y * d.y, B = o.x * d.x + o.y * d.y, C = o.x * o.x + o.y * o.y;
        const Quartic f{2 * e - 4 * big * big * A, -8 * big * big * B, e * e - 4 * big * big * C};
        const double bound = std::sqrt(reach - oo) * (1 + 1e-6) + 1e-9;
        // The quartic is monotone between the roots of its slope, the slope between its turns.
        std::vector<double> turns;
        if (f.p < 0) turns = {-std::sqrt(-f.p / 6), std::sqrt(-f.p / 6)};
        const auto value = [&](double t) { return f.at(t); };
        const auto slope = [&](double t) { return f.slope(t); };
        const auto bend = [&](double t) { return 12 * t * t + 2 * f.p; };
        const std::vector<double> roots =
            sign_changes(value, slope, -bound, bound, sign_changes(slope, bend, -bound, bound, turns));
        // Polish each root on the tube's own distance, (rho - R)^2 + z^2 - r^2, better
        // conditioned than the quartic.
        std::vector<double> polished;
        for (double t : roots) {
            for (int k = 0; k < 2; ++k) {
                const V3 p = o + t * d;
                const double rho = std::hypot(p.x, p.y);
                if (rho == 0.0) break;
                const double g = (rho - big) * (rho - big) + p.z * p.z - small * small;
                const double dg = 2 * (rho - big) * (p.x * d.x + p.y * d.y) / rho + 2 * p.z * d.z;
                if (dg == 0.0) break;
                const double step = g / dg;
                if (!(std::fabs(step) < 1e-6 * (big + small))) break;
                t -= step;
            }
            polished.push_back(t);
        }
        for (size_t k = 0; k + 1 < polished.size(); ++k) {
            const double l = polished[k], r = polished[k + 1];
            if (l < r && f.at(0.5 * (l + r)) < 0.0) out.push_back({{l + t_mid, kSide}, {r + t_mid, kSide}});
        }
    }
};

// The curves of a solid where lines of one direction d change how they cross it: its edges, and
// where the lines graze its curved faces. Where the plane p.e1 = x meets them, the integrand over
// y breaks; at their extremes in x, the integral over x does.
class Curves {
public:
    Curves(const Operand &s, V3 e1, V3 e2, V3 d) : e1_(e1), e2_(e2) {
        const Solid &k = s.s;
        const auto world = [&](double x, double y, double z) { return s.to_world({x, y, z}); };
        const auto turned = [&](double x, double y, double z) { return s.to_world({x, y, z}) - s.shift; };
        const V3 dl = s.turned_back(d);
        switch (k.kind) {
            case Solid::Box:
                for (int i = 0; i < 2; ++i)
                    for (int j = 0; j < 2; ++j) {
                        const double a = i * k.p0, b = j * k.p1, c = j * k.p2, e = i * k.p1;
                        segments_.push_back({world(a, b, 0), world(a, b, k.p2)});
                        segments_.push_back({world(a, 0, c), world(a, k.p1, c)});
                        segments_.push_back({world(0, e, c), world(k.p0, e, c)});
                    }
                break;
            case Solid::Cylinder:
            case Solid::Cone: {
                const bool cone = k.kind == Solid::Cone;
                circles_.push_back({world(0, 0, 0), turned(1, 0, 0), turned(0, 1, 0), k.p0});
                if (cone)
                    points_.push_back(world(0, 0, k.p1));
                else
                    circles_.push_back({world(0, 0, k.p1), turned(1, 0, 0), turned(0, 1, 0), k.p0});
                // The generators along which the lines graze the side: its normal, (cos f, sin f, 0)
                // or (cos f, sin f, r / h), square to d.
                const double m = std::hypot(dl.x, dl.y), lean = cone ? k.p0 / k.p1 * dl.z : 0.0;
                if (m > 0 && std::fabs(lean) <= m) {
                    const double f0 = std::atan2(dl.y, dl.x), off = std::acos(-lean / m);
                    for (double f : {f0 - off, f0 + off}) {
                        const V3 foot = world(k.p0 * std::cos(f), k.p0 * std::sin(f), 0);
                        segments_.push_back({foot, cone ? world(0, 0, k.p1) : world(k.p0 * std::cos(f), k.p0 * std::sin(f), k.p1)});
                    }
                }
                break;
            }
            case Solid::Sphere: circles_.push_back({s.centre, e1, e2, k.p0}); break;
            case Solid::Torus:
                for (double side : {-1.0, 1.0}) tori_.push_back(TorusRim(s, dl, side, e1));
                break;
        }
    }

    // The y of every point of the curves on the plane p.e1 = x.
    void ys(double x, std::vector<double> &out) const {
        for (const Segment &g : segments_) {
            const double x0 = dot(e1_, g.p0), x1 = dot(e1_, g.p1);
            if (x0 == x1 || (x - x0) * (x - x1) > 0) continue;
            const double f = (x - x0) / (x1 - x0);
            out.push_back(dot(e2_, g.p0 + f * (g.p1 - g.p0)));
        }
        for (const Circle &c : circles_) {
            const double xa = dot(e1_, c.a), xb = dot(e1_, c.b), m = c.r * std::hypot(xa, xb);
            const double cosine = (x - dot(e1_, c.c)) / m;
            if (!(std::fabs(cosine) <= 1)) continue;
            const double f0 = std::atan2(xb, xa), off = std::acos(cosine);
            for (double f : {f0 - off, f0 + off})
                out.push_back(dot(e2_, c.c) + c.r * (std::cos(f) * dot(e2_, c.a) + std::sin(f) * dot(e2_, c.b)));
        }
        for (const V3 &p : points_) out.push_back(dot(e2_, p));
        for (const TorusRim &t : tori_) t.ys(x, e2_, out);
    }

    // The x of every extreme of the curves across the lines.
    void xs(std::vector<double> &out) const {
        for (const Segment &g : segments_) out.push_back(dot(e1_, g.p0)), out.push_back(dot(e1_, g.p1));
        for (const Circle &c : circles_) {
            const double m = c.r * std::hypot(dot(e1_, c.a), dot(e1_, c.b));
            out.push_back(dot(e1_, c.c) - m), out.push_back(dot(e1_, c.c) + m);
        }
        for (const V3 &p : points_) out.push_back(dot(e1_, p));
        for (const TorusRim &t : tori_)
            for (double u : t.turns) out.push_back(t.x(u));
    }

private:
    struct Segment {
        V3 p0, p1;
    };
    struct Circle {
        V3 c, a, b;  // c + r (cos f a + sin f b)
        double r;
    };
    // One of the two branches of the curve where lines along d graze a torus: at the angle u
    // about the axis, the point of the tube whose normal (cos v cos u, cos v sin u, sin v) is
    // square to d.
    struct TorusRim {
        const Operand *s;
        V3 dl;
        double side;
        V3 e1;
        std::vector<double> turns;  // the u where the branch's x turns back, in increasing order

        TorusRim(const Operand &solid, V3 d_local, double sign, V3 across) : s(&solid), dl(d_local), side(sign), e1(across) {
            constexpr int kSteps = 720;
            std::vector<double> xv(kSteps);
            for (int i = 0; i < kSteps; ++i) xv[static_cast<size_t>(i)] = x(2 * ON_PI * i / kSteps);
            for (int i = 0; i < kSteps; ++i) {
                const double a = xv[static_cast<size_t>((i + kSteps - 1) % kSteps)], b = xv[static_cast<size_t>(i)],
                             c = xv[static_cast<size_t>((i + 1) % kSteps)];
                if ((b - a) * (c - b) > 0) continue;
                // Golden-section search for the extreme in [u - h, u + h].
                const double h = 2 * ON_PI / kSteps, sign_of = b >= a ? 1.0 : -1.0;
                double lo = 2 * ON_PI * i / kSteps - h, hi = lo + 2 * h;
                const double g = 0.5 * (std::sqrt(5.0) - 1);
                for (int k = 0; k < 80 && hi - lo > 1e-13; ++k) {
                    const double m1 = hi - g * (hi - lo), m2 = lo + g * (hi - lo);
                    if (sign_of * x(m1) > sign_of * x(m2))
                        hi = m2;
                    else
                        lo = m1;
                }
                turns.push_back(0.5 * (lo + hi));
            }
            std::sort(turns.begin(), turns.end());
        }
        V3 point(double u) const {
            const double w = dl.x * std::cos(u) + dl.y * std::sin(u), n = std::hypot(dl.z, w);
            const double cv = n > 0 ? side * dl.z / n : 1.0, sv = n > 0 ? -side * w / n : 0.0;
            const double rho = s->s.p0 + s->s.p1 * cv;
            return s->to_world({rho * std::cos(u), rho * std::sin(u), s->s.p1 * sv});
        }
        double x(double u) const { return dot(e1, point(u)); }
        void ys(double at, V3 e2, std::vector<double> &out) const {
            for (size_t i = 0; i < turns.size(); ++i) {
                double lo = turns[i], hi = i + 1 < turns.size() ? turns[i + 1] : turns[0] + 2 * ON_PI;
                const double fl = x(lo) - at, fh = x(hi) - at;
                if ((fl < 0) == (fh < 0)) continue;
                const auto g = [&](double u) { return x(u) - at; };
                out.push_back(dot(e2, point(bisect(g, lo, hi))));
            }
        }
    };

    V3 e1_, e2_;
    std::vector<Segment> segments_;
    std::vector<Circle> circles_;
    std::vector<V3> points_;
    std::vector<TorusRim> tori_;
};

// A sample of a function along a line of integration: its value, and a signature of how it is
// made up there; where the signature stays the same, the function is smooth.
struct Sample {
    double value;
    uint64_t sig;
    // Along a line of a chain of booleans, a signature of what the steps before the last make
    // along it. A piece of the chain's result can appear and vanish between two samples of the
    // same signature where an earlier step's result changes between them (the last solid's end
    // crosses an end that only that step's result shows); where neither changes, only where two
    // surfaces meet twice between them.
    uint64_t steps = 0;
    // How far the value can be off by where its integral was left unresolved, by the rules' own
    // estimates.
    double residual = 0.0;
};

uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h * 0x100000001b3ull;
}

// Thrown when the lines cast reach their budget.
struct OutOfLines {};

// The boolean of the solids along lines of one direction across a plane: the first solid, then
// each next one joined by its operation to what the ones before it make. Past `max_lines` lines
// (where not 0), casting one more throws OutOfLines.
class Lines {
public:
    Lines(const std::vector<Operand> &solids, const std::vector<int> &ops, V3 e1, V3 e2, V3 d, long max_lines)
        : solids_(solids), ops_(ops), e1_(e1), e2_(e2), d_(d), st_(solids.size()), in_(solids.size()),
          max_lines_(max_lines) {}

    // The length of the boolean's stretches along the line through x e1 + y e2, and the faces
    // their ends lie on, in order.
    Sample at(double x, double y) {
        cast();

        const V3 o = x * e1_ + y * e2_;
        events_.clear();
        for (size_t k = 0; k < solids_.size(); ++k) {
            solids_[k].stretches(o, d_, st_[k]);
            add_events(st_[k], static_cast<int>(k));
        }
        std::sort(events_.begin(), events_.end(), [](const Event &p, const Event &q) { return p.t < q.t; });
        std::fill(in_.begin(), in_.end(), 0);
        bool inside = false;
        double from = 0.0, length = 0.0;
        uint64_t sig = 0x51ed27ull;
        // Whether the line is inside what the first k + 1 solids make, and where that changes.
        step_in_.assign(in_.size(), 0);
        step_sig_.assign(in_.size(), 0x77ull);
        for (const Event &ev : events_) {
            in_[static_cast<size_t>(ev.which)] = ev.entering;
            bool now = in_[0] != 0;
            for (size_t k = 1; k < in_.size(); ++k) {
                const int op = ops_[k - 1];
                const bool in = in_[k] != 0;
                now = op == BOOLEAN_UNION ? now || in : op == BOOLEAN_INTERSECT ? now && in : now && !in;
                if (now != (step_in_[k] != 0)) step_in_[k] = now, step_sig_[k] = mix(step_sig_[k], static_cast<uint64_t>(ev.tag));
            }
            if (now == inside) continue;
            inside = now;
            sig = mix(sig, static_cast<uint64_t>(ev.tag));
            if (now)
                from = ev.t;
            else
                length += ev.t - from;
        }
        uint64_t steps = 0;
        for (size_t k = 1; k + 1 < in_.size(); ++k) steps = mix(steps, step_sig_[k]);
        return {length, sig, steps};
    }

    // The y-range at x where the boolean can be: the solids' balls, combined as the boolean.
    bool y_range(double x, double &lo, double &hi) const {
        return fold([&](const Operand &s, double &l, double &h) {
            const double cx = dot(s.centre, e1_), cy = dot(s.centre, e2_), r = s.radius;
            if (!(std::fabs(x - cx) < r)) return false;
            const double half = std::sqrt(r * r - (x - cx) * (x - cx));
            l = cy - half, h = cy + half;
            return true;
        }, lo, hi);
    }
    bool x_range(double &lo, double &hi) const {
        return fold([&](const Operand &s, double &l, double &h) {
            const double cx = dot(s.centre, e1_);
            l = cx - s.radius, h = cx + s.radius;
            return true;
        }, lo, hi);
    }

    long lines() const { return lines_; }

    // The ends of each solid's stretches along the line through x e1 + y e2, in order.
    void ends(double x, double y, std::vector<std::vector<double>> &of) {
        cast();
        const V3 o = x * e1_ + y * e2_;
        of.resize(solids_.size());
        for (size_t k = 0; k < solids_.size(); ++k) {
            solids_[k].stretches(o, d_, st_[k]);
            of[k].clear();
            for (const Stretch &st : st_[k]) of[k].push_back(st.in.t), of[k].push_back(st.out.t);
        }
    }

    size_t solids() const { return solids_.size(); }

private:
    struct Event {
        double t;
        int tag;
        int which;
        bool entering;
    };

    void cast() {
        if (max_lines_ > 0 && lines_ >= max_lines_) throw OutOfLines{};
        ++lines_;
    }

    // Each end tagged with its solid, its face, which of the solid's stretches it ends and which end.
    void add_events(const std::vector<Stretch> &st, int which) {
        for (size_t k = 0; k < st.size(); ++k) {
            const int nth = static_cast<int>(std::min<size_t>(k, 1));
            const auto tag = [&](const End &e, int end) { return ((which * 8 + e.face + 1) * 2 + nth) * 2 + end; };
            events_.push_back({st[k].in.t, tag(st[k].in, 0), which, true});
            events_.push_back({st[k].out.t, tag(st[k].out, 1), which, false});
        }
    }

    // The range of each solid (where `of` gives one) combined as the boolean combines the solids.
    template <class Of>
    bool fold(const Of &of, double &lo, double &hi) const {
        bool has = of(solids_[0], lo, hi);
        for (size_t k = 1; k < solids_.size(); ++k) {
            double l = 0.0, h = 0.0;
            const bool next = of(solids_[k], l, h);
            const int op = ops_[k - 1];
            if (op == BOOLEAN_UNION) {
                if (next) lo = has ? std::min(lo, l) : l, hi = has ? std::max(hi, h) : h;
                has = has || next;
            } else if (op == BOOLEAN_INTERSECT) {
                has = has && next;
                if (has) lo = std::max(lo, l), hi = std::min(hi, h);
            }
            has = has && lo < hi;
        }
        return has;
    }

    const std::vector<Operand> &solids_;
    const std::vector<int> &ops_;
    V3 e1_, e2_, d_;
    std::vector<std::vector<Stretch>> st_;
    // Whether the line is inside each solid, and inside what the first k + 1 solids make (bytes,
    // not bits: these are read for every solid at every end along every line).
    std::vector<unsigned char> in_, step_in_;
    std::vector<uint64_t> step_sig_;
    std::vector<Event> events_;
    long lines_ = 0;
    long max_lines_;
};

// Gauss-Legendre on [0, pi] with n points.
struct Rule {
    std::vector<double> theta, weight;
};

const Rule &gauss(int n) {
    static std::map<int, Rule> rules;
    auto it = rules.find(n);
    if (it != rules.end()) return it->second;
    Rule rule;
    for (int i = 0; i < n; ++i) {
        // Newton on the Legendre polynomial from the usual first guess.
        double x = std::cos(ON_PI * (i + 0.75) / (n + 0.5)), dp = 1.0;
        for (int k = 0; k < 100; ++k) {
            double p0 = 1.0, p1 = x;
            for (int j = 2; j <= n; ++j) {
                const double p2 = ((2 * j - 1) * x * p1 - (j - 1) * p0) / j;
                p0 = p1, p1 = p2;
            }
            dp = n * (x * p1 - p0) / (x * x - 1);
            const double step = p1 / dp;
            x -= step;
            if (std::fabs(step) < 1e-16) break;
        }
        rule.theta.push_back(ON_PI / 2 * (1 + x));
        rule.weight.push_back(ON_PI / 2 * 2 / ((1 - x * x) * dp * dp));
    }
    return rules.emplace(n, rule).first->second;
}

// The integral of a function piecewise smooth between changes of its signature. The changes are
// found by bisection between samples, and again wherever a quadrature node finds a signature its
// part should not have; each part is integrated after x = l + (r - l)(1 - cos s)/2, which makes
// the square-root ends at a grazing line smooth, by Gauss-Legendre with n and 2n nodes, halved
// until the two agree.
class Adaptive {
public:
    // The sample at x; its value (when asked for) to within the tolerance given.
    using Eval = std::function<Sample(double, bool, double)>;
    static constexpr int kNodes = 16;
    static constexpr int kDepth = 48;
    static constexpr int kHalvings = 4000;
    // Splits at changes the nodes find, one within another, before the rest is left to halving.
    static constexpr int kForeignDepth = 6;

    // Whether the lines cast so far have used up the given share of the budget: the halving
    // stops at all of it, the splitting at changes the nodes find (which finds what the halving
    // needs) at four times as much, the parts left unresolved.
    using Spent = std::function<bool(double share)>;

    // `ends`: each stretch between seeds is sampled just inside its ends too, and the parts a
    // rounding across are left out of the signature.
    Adaptive(Eval f, double tol, int samples, int &unresolved, Spent spent = nullptr, bool ends = false)
        : f_(std::move(f)), tol_(tol), samples_(samples), unresolved_(unresolved), spent_(std::move(spent)), ends_(ends) {}

    // The integral over [a, b] (when `value`), and a signature of the signatures of its parts.
    // The function may break at the seeds; between them it is sampled at `samples` points.
    // `probe`, where given, adds samples inside each stretch between seeds.
    using Probe = std::function<void(double l, double r, const std::vector<double> &at, std::vector<double> &more)>;
    Sample run(double a, double b, std::vector<double> seeds, bool value, const Probe &probe = nullptr) {
        width_ = b - a;
        std::sort(seeds.begin(), seeds.end());
        std::vector<double> ends = {a};
        for (double t : seeds)
            if (t > ends.back() && t < b) ends.push_back(t);
        ends.push_back(b);
        std::vector<Part> parts;
        for (size_t k = 0; k + 1 < ends.size(); ++k) {
            const double l = ends[k], r = ends[k + 1];
            std::vector<double> xs;
            for (int i = 0; i < samples_; ++i) xs.push_back(l + (r - l) * (i + 0.5) / samples_);
            // And just inside its ends, so that where an earlier step's result changes between an
            // end and the samples next to it, samples are added there as well; the ends themselves
            // are left out of the parts, where a line next to a graze or an edge can show a change
            // that is only rounding.
            const double in = std::max(1e-10 * (r - l), 1e-14 * width_);
            const bool at_ends = ends_ && r - l > 4 * in;
            if (at_ends) xs.insert(xs.begin(), l + in), xs.push_back(r - in);
            if (probe) {
                std::vector<double> more;
                probe(l, r, xs, more);
                xs.insert(xs.end(), more.begin(), more.end());
                std::sort(xs.begin(), xs.end());
            }
            std::vector<Sample> at;
            for (double x : xs) at.push_back(f_(x, false, 0.0));
            between_steps(xs, at);
            if (at_ends) {
                xs.erase(xs.begin()), at.erase(at.begin());
                xs.pop_back(), at.pop_back();
            }
            from_samples(l, r, [&](int i) { return xs[static_cast<size_t>(i)]; }, at, parts);
        }
        // Along the lines of a chain, parts a rounding of the width across (between a seed and
        // the change it stands for, or changes of a line all but grazing a surface, which the
        // samples next to the ends find) are left out of the signature, which would otherwise
        // be taken as broken wherever they come and go.
        uint64_t sig = 0x9a97ull, last = 0;
        bool first = true;
        for (const Part &p : parts) {
            if (ends_ && p.r - p.l <= 1e-9 * width_) continue;
            if (first || p.sig != last) sig = mix(sig, last = p.sig);
            first = false;
        }
        if (!value) return {0.0, sig};
        const double v = integrate(parts);
        return {v, sig, 0, residual_};
    }

private:
    struct Part {
        double l, r;
        uint64_t sig;
    };

    // Adds samples, in order, between those where what the steps before the last make differs,
    // found by bisection down to a rounding of the width: each stretch where that stays the
    // same holds samples at both its ends, so that a piece of the boolean that appears and
    // vanishes between two samples, where the steps before it change, is sampled.
    void between_steps(std::vector<double> &xs, std::vector<Sample> &at) {
        std::vector<std::pair<double, Sample>> added;
        for (size_t i = 0; i + 1 < at.size(); ++i)
            if (at[i].steps != at[i + 1].steps) steps_between(xs[i], at[i], xs[i + 1], at[i + 1], added);
        if (added.empty()) return;
        std::vector<std::pair<double, Sample>> all;
        for (size_t i = 0; i < at.size(); ++i) all.push_back({xs[i], at[i]});
        all.insert(all.end(), added.begin(), added.end());
        std::sort(all.begin(), all.end(), [](const auto &u, const auto &v) { return u.first < v.first; });
        xs.clear(), at.clear();
        for (const auto &[x, s] : all) xs.push_back(x), at.push_back(s);
    }

    void steps_between(double l, const Sample &sl, double r, const Sample &sr, std::vector<std::pair<double, Sample>> &out) {
        const double m = 0.5 * (l + r);
        if (r - l <= 1e-9 * width_ || m <= l || m >= r) return;
        const Sample sm = f_(m, false, 0.0);
        out.push_back({m, sm});
        if (sm.steps != sl.steps) steps_between(l, sl, m, sm, out);
        if (sm.steps != sr.steps) steps_between(m, sm, r, sr, out);
    }

    // The parts of [a, b] from signatures at the points x(0) < ... < x(n).
    template <class X>
    void from_samples(double a, double b, const X &x, const std::vector<Sample> &at, std::vector<Part> &parts) {
        double from = a;
        uint64_t sig = at[0].sig;
        for (size_t i = 0; i + 1 < at.size(); ++i) {
            if (at[i].sig == at[i + 1].sig) continue;
            std::vector<std::pair<double, uint64_t>> changes;
            changes_between(x(static_cast<int>(i)), at[i].sig, x(static_cast<int>(i + 1)), at[i + 1].sig, changes);
            for (const auto &[where, after] : changes) {
                if (where > from) parts.push_back({from, where, sig});
                from = where, sig = after;
            }
        }
        if (b > from) parts.push_back({from, b, sig});
    }

    void changes_between(double l, uint64_t sl, double r, uint64_t sr, std::vector<std::pair<double, uint64_t>> &out) {
        const double m = 0.5 * (l + r);
        if (r - l <= 1e-13 * width_ || m <= l || m >= r) {
            out.push_back({m, sr});
            return;
        }
        const uint64_t sm = f_(m, false, 0.0).sig;
        // Signatures that change on both sides of every midpoint, this close together, come of
        // rounding where a line all but grazes a surface: one change stands for them.
        if (sm != sl && sm != sr && r - l <= 1e-9 * width_) {
            out.push_back({m, sr});
            return;
        }
        if (sm != sl) changes_between(l, sl, m, sm, out);
        if (sm != sr) changes_between(m, sm, r, sr, out);
    }

    // A part with its integral by the finer rule and the gap to the coarser one.
    struct Done {
        Part p;
        double value, error;
        int depth;
        double residual;  // of the values it is made of
        bool operator<(const Done &o) const { return error < o.error; }
    };

    // The integral over the parts: each by both rules, split again where a node finds a change the
    // samples missed; then the part of the largest error is halved until the errors add up to tol.
    double integrate(const std::vector<Part> &parts) {
        std::priority_queue<Done> open;
        double closed = 0.0, error = 0.0;
        for (const Part &p : parts) error += evaluate(p, 0, open, closed);
        for (int halvings = 0; error > tol_ && !open.empty(); ++halvings) {
            const Done worst = open.top();
            if (halvings >= kHalvings || worst.depth >= kDepth || (spent_ && spent_(1.0))) {
                ++unresolved_;
                residual_ += error;
                break;
            }
            open.pop();
            const double m = 0.5 * (worst.p.l + worst.p.r);
            error += evaluate({worst.p.l, m, worst.p.sig}, worst.depth + 1, open, closed) +
                     evaluate({m, worst.p.r, worst.p.sig}, worst.depth + 1, open, closed) - worst.error;
        }
        for (; !open.empty(); open.pop()) closed += open.top().value, residual_ += open.top().residual;
        return closed;
    }

    // Integrates the part into `closed` or onto `open`; returns the error it adds to the open parts.
    double evaluate(const Part &p, int depth, std::priority_queue<Done> &open, double &closed) {
        const double l = p.l, r = p.r, half = 0.5 * (r - l);
        if (!(r > l)) return 0.0;
        double sums[2] = {0.0, 0.0}, residuals[2] = {0.0, 0.0};
        std::vector<std::pair<double, Sample>> nodes;
        bool foreign = false;
        // Each node's value is needed only to within the part's share of the tolerance over
        // the node's weight: nodes near the ends, where the integrand is hardest, weigh little.
        const double share = 0.05 * tol_ * (r - l) / width_;
        for (int k = 0; k < 2; ++k) {
            const Rule &g = gauss(kNodes << k);
            for (size_t i = 0; i < g.theta.size(); ++i) {
                const double x = l + half * (1 - std::cos(g.theta[i])), w = g.weight[i] * half * std::sin(g.theta[i]);
                const Sample s = f_(x, true, share / (static_cast<double>(g.theta.size()) * w));
                sums[k] += w * s.value;
                residuals[k] += w * s.residual;
                foreign = foreign || s.sig != p.sig;
                nodes.push_back({x, s});
            }
        }
        // A part this narrow lies between a seed and the change it stands for, a rounding apart.
        if (r - l <= 1e-12 * width_) {
            closed += sums[1];
            residual_ += residuals[1];
            return 0.0;
        }
        if (foreign && depth < kForeignDepth && !(spent_ && spent_(4.0))) {
            // A change the samples missed: find it among the nodes and integrate its parts.
            std::sort(nodes.begin(), nodes.end(), [](const auto &u, const auto &v) { return u.first < v.first; });
            std::vector<Sample> at;
            std::vector<double> xs;
            for (const auto &[x, s] : nodes) xs.push_back(x), at.push_back(s);
            std::vector<Part> parts;
            from_samples(l, r, [&](int i) { return xs[static_cast<size_t>(i)]; }, at, parts);
            double added = 0.0;
            for (const Part &q : parts) added += evaluate(q, depth + 1, open, closed);
            return added;
        }
        const double error = std::fabs(sums[1] - sums[0]);
        open.push({p, sums[1], error, depth, residuals[1]});
        return error;
    }

    Eval f_;
    double tol_;
    int samples_;
    int &unresolved_;
    Spent spent_;
    bool ends_;
    double width_ = 1.0;
    double residual_ = 0.0;
};

// Where two ends of the solids' stretches come close along [l, r] (no edge or grazing line of
// either solid between) without changing order at the samples ys, the lines may cross where the
// solids' surfaces meet twice between two samples: the closest approach of the two ends is added
// to the samples where the ends swap there.
void close_crossings(Lines &field, double x, double l, double r, const std::vector<double> &ys, std::vector<double> &more) {
    const size_t n = ys.size();
    // ends[k][s]: the ends of solid s's stretches along the line at sample k.
    std::vector<std::vector<std::vector<double>>> ends(n);
    for (size_t k = 0; k < n; ++k) field.ends(x, ys[k], ends[k]);
    for (size_t k = 1; k < n; ++k)
        for (size_t s = 0; s < field.solids(); ++s)
            if (ends[k][s].size() != ends[0][s].size()) return;
    std::vector<std::vector<double>> at;
    for (size_t sa = 0; sa < field.solids(); ++sa)
        for (size_t sb = sa + 1; sb < field.solids(); ++sb)
    for (size_t i = 0; i < ends[0][sa].size(); ++i)
        for (size_t j = 0; j < ends[0][sb].size(); ++j) {
            const auto gap = [&](double y) {
                field.ends(x, y, at);
                return at[sa].size() == ends[0][sa].size() && at[sb].size() == ends[0][sb].size() ? at[sa][i] - at[sb][j] : kInf;
            };
            std::vector<double> g(n);
            for (size_t k = 0; k < n; ++k) g[k] = ends[k][sa][i] - ends[k][sb][j];
            for (size_t k = 0; k < n; ++k) {
                // A least |gap| at sample k (or toward an end of [l, r]) of one sign.
                const double left = k > 0 ? g[k - 1] : kInf, right = k + 1 < n ? g[k + 1] : kInf;
                if (!(std::fabs(g[k]) <= std::fabs(left) && std::fabs(g[k]) <= std::fabs(right))) continue;
                if ((k > 0 && (left < 0) != (g[k] < 0)) || (k + 1 < n && (right < 0) != (g[k] < 0))) continue;
                // Only where the gap, bending as between its neighbours, could reach 0.
                const double fall = (k > 0 ? std::fabs(left) - std::fabs(g[k]) : 0.0) +
                                    (k + 1 < n ? std::fabs(right) - std::fabs(g[k]) : 0.0);
                if (!(std::fabs(g[k]) < 2 * fall)) continue;
                const double sign = g[k] < 0 ? -1.0 : 1.0;
                double lo = k > 0 ? ys[k - 1] : l, hi = k + 1 < n ? ys[k + 1] : r;
                const double golden = 0.5 * (std::sqrt(5.0) - 1);
                double m1 = hi - golden * (hi - lo), m2 = lo + golden * (hi - lo);
                double g1 = sign * gap(m1), g2 = sign * gap(m2);
                for (int it = 0; it < 60 && hi - lo > 1e-13 * (r - l); ++it) {
                    if (g1 < g2) {
                        hi = m2, m2 = m1, g2 = g1;
                        m1 = hi - golden * (hi - lo), g1 = sign * gap(m1);
                    } else {
                        lo = m1, m1 = m2, g1 = g2;
                        m2 = lo + golden * (hi - lo), g2 = sign * gap(m2);
                    }
                    if (std::min(g1, g2) < 0) break;
                }
                if (g1 < 0)
                    more.push_back(m1);
                else if (g2 < 0)
                    more.push_back(m2);
            }
        }
}

// The most lines cast for the volume along one direction before its halving stops (about a
// minute's work): where the solids meet in curves the lines cross almost along, the parts near
// them keep halving far past what the tolerance needs of the rest, and are left unresolved
// instead. A chain of six solids with a torus among them needs about this many to leave none.
constexpr long kLineBudget = 60000000;

// The volume by lines along d, across the plane of e1 and e2, to tol.
// `max_lines` (where not 0) bounds the lines cast; past it OutOfLines is thrown.
double volume_along(const std::vector<Operand> &solids, const std::vector<int> &ops, V3 e1, V3 e2, V3 d, double tol,
                    bool close_pairs, long &lines, int &unresolved, double *residual = nullptr, long max_lines = 0) {
    Lines field(solids, ops, e1, e2, d, max_lines);
    double x0, x1;
    if (!field.x_range(x0, x1)) return 0.0;
    std::vector<Curves> curves;
    for (const Operand &s : solids) curves.emplace_back(s, e1, e2, d);
    std::vector<double> x_seeds;
    for (const Curves &c : curves) c.xs(x_seeds);
    const auto spent = [&field](double share) { return field.lines() > share * kLineBudget; };
    // Along the lines of a chain, a piece of its result can hide between the samples next to
    // the ends of a stretch between seeds and those ends, where an earlier step's result changes.
    const bool chain = solids.size() > 2;
    Adaptive outer(
        [&](double x, bool value, double inner_tol) -> Sample {
            double y0, y1;
            if (!field.y_range(x, y0, y1)) return {0.0, 0};
            std::vector<double> y_seeds;
            for (const Curves &c : curves) c.ys(x, y_seeds);
            Adaptive inner([&](double y, bool, double) { return field.at(x, y); }, inner_tol, 8, unresolved, spent, chain);
            const auto probe = [&](double l, double r, const std::vector<double> &ys, std::vector<double> &more) {
                close_crossings(field, x, l, r, ys, more);
            };
            return inner.run(y0, y1, y_seeds, value, close_pairs ? Adaptive::Probe(probe) : nullptr);
        },
        tol, 4, unresolved, spent);
    const Sample v = outer.run(x0, x1, x_seeds, true);
    lines += field.lines();
    if (residual) *residual = std::max(*residual, v.residual);
    return v.value;
}

// The frame of a direction given by two angles: e1, e2 across it, d along it.
void frame(double polar, double azimuth, V3 &e1, V3 &e2, V3 &d) {
    const double cp = std::cos(polar), sp = std::sin(polar), ca = std::cos(azimuth), sa = std::sin(azimuth);
    d = {sp * ca, sp * sa, cp};
    e1 = {cp * ca, cp * sa, -sp};
    e2 = {-sa, ca, 0.0};
}

}  // namespace

LineVolume line_volume(const ns_curved::Solid &a, const ns_curved::Solid &b, int op, double rel, bool close_pairs) {
    return line_volume(a, {{op, b}}, rel, close_pairs);
}

LineVolume line_volume(const ns_curved::Solid &first, const std::vector<std::pair<int, ns_curved::Solid>> &steps, double rel,
                       bool close_pairs, long max_lines) {
    std::vector<Operand> solids = {Operand(first)};
    std::vector<int> ops;
    double scale = first.volume();
    for (const auto &[op, s] : steps) {
        solids.emplace_back(s);
        ops.push_back(op);
        scale = std::max(scale, s.volume());
    }
    LineVolume out;
    // What is left of the budget for the next pass (0: none set).
    const auto left = [&] { return max_lines > 0 ? std::max(max_lines - out.lines, 1L) : 0L; };
    // A pass that runs out counts what it cast.
    const auto along = [&](V3 e1, V3 e2, V3 d, double tol, double *residual) {
        const long budget = left();
        try {
            return volume_along(solids, ops, e1, e2, d, tol, close_pairs, out.lines, out.unresolved, residual, budget);
        } catch (const OutOfLines &) {
            out.lines += budget;
            out.exhausted = true;
            return std::nan("");
        }
    };
    V3 e1, e2, d;
    // A first, coarse pass sets the tolerance where the result is far smaller than the solids.
    frame(0.91, 0.37, e1, e2, d);
    const double rough = along(e1, e2, d, 1e-6 * scale, nullptr);
    const double tol = rel * std::max(std::fabs(rough), 1e-6 * scale);
    if (!out.exhausted) out.first = along(e1, e2, d, tol, &out.residual);
    frame(2.03, 2.61, e1, e2, d);
    if (!out.exhausted) out.second = along(e1, e2, d, tol, &out.residual);
    out.volume = out.exhausted ? std::nan("") : 0.5 * (out.first + out.second);
    return out;
}

}  // namespace ns_test
