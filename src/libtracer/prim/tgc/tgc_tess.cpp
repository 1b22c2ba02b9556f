// Truncated general cone tessellation: two elliptical caps and a band of triangles between rings
// of points. One angular step comes from the tolerances; extra rings keep the lateral triangles
// from growing long and thin; neighbouring rings hold equal point counts or counts that differ
// by a factor of two, and are stitched accordingly.

#include <math.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_pr.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/tgc.h>
#include <tracer/prim_util.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>

#include <initializer_list>
#include <vector>

#include "../tess_floor_private.h"
#include "../tess_kill_private.h"
#include "tgc_private.h"

namespace {

constexpr double kMaxAspect = 10.0;     // lateral triangles longer than this get more rings
constexpr double kSplitAspect = 5.0;    // both rings this bad: split the band evenly
constexpr double kFlatCone = 0.001;     // sine below which H counts as in the ends' plane
constexpr char kSkip = 'n';             // mark of a point that coincides with its predecessor
// The most rings a cone gets (as many as the largest ring may have points). A needle-thin cone
// would otherwise gain rings for as long as its length over its girth allows, without end in
// practice for lengths of many orders of magnitude.
constexpr size_t kMaxRings = 7200;

// A count computed in floating point, clamped to [lo, hi] before it becomes an int (a value
// that is no number takes lo).
int clamped_count(double v, int lo, int hi) {
    if (!(v > lo)) return lo;
    if (!(v < hi)) return hi;
    return (int)v;
}

// One point of a ring.
struct RingPoint {
    point_t pos;
    vect_t tangent;  // derivative of the ring's parametric form
    vertex *v = nullptr;
    char skip = 0;
};

// One ring: centre V + f H, axes a and b.
struct Ring {
    double f;
    vect_t a, b;
};

// A length that counts as zero against the distance tolerance.
double adjusted(double len, double dist) {
    return dist >= 2.0 * len ? 0.0 : len;
}

// Chord lengths of a ring of step theta leaving the tips of its first and second axes, and the
// step itself.
struct RingChords {
    double p, q, rho, c1, c2;
    bool c1_ok, c2_ok;
};

RingChords chords(const Ring &ring, double s, double dist) {
    RingChords rc;
    rc.p = adjusted(MAGNITUDE(ring.a), dist);
    rc.q = adjusted(MAGNITUDE(ring.b), dist);
    rc.rho = fmax(rc.p, rc.q);
    const double theta = rc.rho > 0.0 ? 2.0 * M_PI / rt_num_circular_segments(s, rc.rho) : M_PI_2;
    const double cm1 = cos(theta) - 1.0, sn = sin(theta);
    const double r1 = rc.p * rc.p * cm1 * cm1 + rc.q * rc.q * sn * sn;
    const double r2 = rc.p * rc.p * sn * sn + rc.q * rc.q * cm1 * cm1;
    rc.c1_ok = r1 > 0.0;
    rc.c2_ok = r2 > 0.0;
    rc.c1 = rc.c1_ok ? sqrt(r1) : 0.0;
    rc.c2 = rc.c2_ok ? sqrt(r2) : 0.0;
    return rc;
}

class Tess {
  public:
    Tess(const rt_tgc_internal *tip, const zg_tess_tol *ttol, const zn_tol *tol)
        : tip_(tip), ttol_(ttol), tol_(tol) {}
    int run(nmgregion **r, model *m);

  private:
    bool check_lengths();
    void angular_step();
    void refine_rings();
    void insert_ring(size_t at, double f);
    void count_points();
    void make_points();
    void mark_coincident();
    void make_caps(shell *s);
    void make_band(shell *s, size_t o);
    void offer(shell *s, RingPoint *cand, size_t &cur, size_t idx, RingPoint *t0, RingPoint *t1,
               RingPoint *t2);
    void set_normals();
    bool base_point() const { return a_ == 0.0 && b_ == 0.0; }
    bool top_point() const { return c_ == 0.0 && d_ == 0.0; }
    bool base_zero_axis() const { return a_ == 0.0 || b_ == 0.0; }
    bool top_zero_axis() const { return c_ == 0.0 || d_ == 0.0; }
    bool point_ring(size_t i) const {
        return (i == 0 && base_point()) || (i == rings_.size() - 1 && top_point());
    }

    const rt_tgc_internal *tip_;
    const zg_tess_tol *ttol_;
    const zn_tol *tol_;
    double abs_ = 0.0, norm_floor_ = 0.0;
    double a_ = 0.0, b_ = 0.0, c_ = 0.0, d_ = 0.0;  // adjusted end lengths
    double alpha_ = 0.0, s_ = 0.0;
    int n_max_ = 0;
    bool exchanged_ = false;
    double side_a_ = 0.0, side_b_ = 0.0;
    std::vector<Ring> rings_;
    std::vector<int> counts_;
    std::vector<std::vector<RingPoint>> pts_;
    std::vector<faceuse *> faces_;
    faceuse *base_fu_ = nullptr;
    faceuse *top_fu_ = nullptr;
};

bool Tess::check_lengths() {
    // A record holding no number (a corrupt object) has no shape to follow.
    for (const fastf_t *v : {tip_->V, tip_->H, tip_->A, tip_->B, tip_->C, tip_->D}) {
        if (!isfinite(v[0]) || !isfinite(v[1]) || !isfinite(v[2])) {
            zu_log("rt_tgc_tess: cone values are not all finite numbers\n");
            return false;
        }
        // Beyond the tolerance's reach the ring points round together and the faces fold.
        if (!within_tolerance_reach(v, 3, tol_)) {
            zu_log("rt_tgc_tess: cone values are too large for the distance tolerance\n");
            return false;
        }
    }
    const double dist = tol_->dist;
    a_ = adjusted(MAGNITUDE(tip_->A), dist);
    b_ = adjusted(MAGNITUDE(tip_->B), dist);
    c_ = adjusted(MAGNITUDE(tip_->C), dist);
    d_ = adjusted(MAGNITUDE(tip_->D), dist);
    // An end with one zero axis and the other below the tolerance is a point.
    if (a_ == 0.0 && b_ < dist) b_ = 0.0;
    if (b_ == 0.0 && a_ < dist) a_ = 0.0;
    if (c_ == 0.0 && d_ < dist) d_ = 0.0;
    if (d_ == 0.0 && c_ < dist) c_ = 0.0;

    if (base_point() && top_zero_axis()) {
        zu_log("Illegal TGC a, b, and c or d less than tolerance\n");
        return false;
    }
    if (base_zero_axis() && top_point()) {
        zu_log("Illegal TGC c, d, and a or b less than tolerance\n");
        return false;
    }
    // A height in the plane of the end ellipses (or ellipses whose axes run together) leaves
    // no side to mesh: its faces have no edge across their normals and cannot be glued. The
    // ray tracer refuses such a cone too. The ends' plane is spanned by the widest pair of one
    // A or C axis and one B or D axis, so that an end shrunk to a point still has the other.
    vect_t n = {0.0, 0.0, 0.0};
    double scale = 0.0;
    for (const fastf_t *e1 : {tip_->A, tip_->C}) {
        for (const fastf_t *e2 : {tip_->B, tip_->D}) {
            const double s = MAGNITUDE(e1) * MAGNITUDE(e2);
            if (s <= scale) continue;
            VCROSS(n, e1, e2);
            scale = s;
        }
    }
    scale *= MAGNITUDE(tip_->H);
    if (!(fabs(VDOT(tip_->H, n)) >= kFlatCone * scale) || scale == 0.0) {
        zu_log("rt_tgc_tess: H lies in the plane of the end ellipses\n");
        return false;
    }
    return true;
}

void Tess::angular_step() {
    const double radius = fmax(fmax(fmax(a_, b_), fmax(c_, d_)), 0.0);
    const double rel = ttol_->rel, norm = ttol_->norm;
    if (abs_ <= 0.0 && rel <= 0.0 && norm <= 0.0) {
        const double len = fmax(radius, MAGNITUDE(tip_->H) / 2.0);
        alpha_ = 0.2 * len < radius ? 2.0 * acos(1.0 - 0.2 * len / radius) : M_PI_2;
    } else {
        double abs_angle = M_PI_2, rel_angle = M_PI_2, norm_angle = M_PI_2;
        if (abs_ > 0.0 && abs_ <= 2.0 * radius) abs_angle = 2.0 * acos(1.0 - abs_ / radius);
        if (rel > 0.0) rel_angle = 2.0 * acos(1.0 - fmin(rel, 1.0));
        if (norm > 0.0) {
            const double t = tan(fmax(norm, norm_floor_));
            // The flatter end decides; a point end has no shape of its own.
            auto ratio = [](double x, double y) { return fmin(x, y) / fmax(x, y); };
            if (base_point()) {
                norm_angle = 2.0 * atan(ratio(c_, d_) * t);
            } else if (!top_point()) {
                norm_angle = fmin(2.0 * atan(ratio(a_, b_) * t), 2.0 * atan(ratio(c_, d_) * t));
            }
        }
        alpha_ = fmin(abs_angle, fmin(rel_angle, norm_angle));
    }
    if (alpha_ < norm_floor_) {
        zu_log(
            "Warning: TGC tessellation alpha_tol clamped from %g rad to %g rad to prevent "
            "excessively dense mesh\n",
            alpha_, norm_floor_);
        alpha_ = norm_floor_;
    }
    s_ = radius * (1.0 - cos(alpha_ / 2.0));
    if (!(s_ > 0.0)) s_ = 0.01 * radius;
    // At least 8 points on the largest ring; the normal floor bounds it from above.
    const int q = clamped_count(M_PI_2 / alpha_ + 0.9999, 2, 1 << 20);
    n_max_ = 4 * q;
}

void Tess::insert_ring(size_t at, double f) {
    Ring ring;
    ring.f = f;
    const fastf_t *a0 = exchanged_ ? tip_->B : tip_->A;
    const fastf_t *a1 = exchanged_ ? tip_->D : tip_->C;
    const fastf_t *b0 = exchanged_ ? tip_->A : tip_->B;
    const fastf_t *b1 = exchanged_ ? tip_->C : tip_->D;
    VBLEND2(ring.a, 1.0 - f, a0, f, a1);
    VBLEND2(ring.b, 1.0 - f, b0, f, b1);
    rings_.insert(rings_.begin() + (long)at, ring);
}

void Tess::refine_rings() {
    vect_t axb;
    VCROSS(axb, tip_->A, tip_->B);
    exchanged_ = VDOT(axb, tip_->H) < 0.0;
    Ring base, top;
    base.f = 0.0;
    top.f = 1.0;
    VMOVE(base.a, exchanged_ ? tip_->B : tip_->A);
    VMOVE(base.b, exchanged_ ? tip_->A : tip_->B);
    VMOVE(top.a, exchanged_ ? tip_->D : tip_->C);
    VMOVE(top.b, exchanged_ ? tip_->C : tip_->D);
    rings_ = {base, top};

    vect_t side;
    VADD2(side, tip_->H, tip_->C);
    VSUB2(side, side, tip_->A);
    side_a_ = MAGNITUDE(side);
    VADD2(side, tip_->H, tip_->D);
    VSUB2(side, side, tip_->B);
    side_b_ = MAGNITUDE(side);

    const double dist = tol_->dist;
    size_t z = 0, y = 1;
    while (rings_.size() < kMaxRings) {
        const RingChords lo = chords(rings_[z], s_, dist);
        const RingChords up = chords(rings_[y], s_, dist);
        const bool lo_point = lo.p == 0.0 && lo.q == 0.0;
        const bool up_point = up.p == 0.0 && up.q == 0.0;
        const double delta = rings_[y].f - rings_[z].f;

        if (lo_point && up_point) {
            if (y == rings_.size() - 1) {
                rings_[y - 1] = rings_[y];
                rings_.pop_back();
            } else if (z == 0) {
                rings_.erase(rings_.begin());
            } else {
                // Two point rings inside the cone: the upper one is dropped.
                rings_.erase(rings_.begin() + (long)y);
            }
            break;
        }

        double r1 = 0.0, r2 = 0.0, r3 = 0.0, r4 = 0.0;
        if (!(lo.rho > 0.0 && lo.rho < s_)) {
            if (lo.q > 0.0 && (up.q > 0.0 || up_point) && lo.c1_ok) r1 = side_a_ * delta / lo.c1;
            if (lo.p > 0.0 && (up.p > 0.0 || up_point) && lo.c2_ok) r2 = side_b_ * delta / lo.c2;
        }
        if (!(up.rho > 0.0 && up.rho < s_)) {
            if (up.q > 0.0 && (lo.q > 0.0 || lo_point) && up.c1_ok) r3 = side_a_ * delta / up.c1;
            if (up.p > 0.0 && (lo.p > 0.0 || lo_point) && up.c2_ok) r4 = side_b_ * delta / up.c2;
        }
        const double w = fmax(fmax(r1, r2), fmax(r3, r4));
        if (!(w > kMaxAspect)) break;

        const bool at_lower = (w == r1 || w == r2);
        const bool at_upper = (w == r3 || w == r4);
        if (!at_lower && !at_upper) zu_bomb("rt_tgc_tess: Should never get here!!\n");

        if (at_lower && (r3 > kSplitAspect || r4 > kSplitAspect)) {
            const int room = (int)(kMaxRings - rings_.size()) + 1;
            const int k = clamped_count(w / kMaxAspect + 0.9999999, 2, room < 2 ? 2 : room);
            const double fz = rings_[z].f;
            for (int j = 1; j < k; j++) insert_ring(z + (size_t)j, fz + j * delta / k);
            const size_t old_y = y + (size_t)(k - 1);
            if (old_y == rings_.size() - 1) break;
            z = old_y;
            y = old_y + 1;
        } else if (at_lower) {
            double t = kMaxAspect / w;
            if (t > 0.5 && z == 0) t = 0.5;
            insert_ring(z + 1, rings_[z].f + t * delta);
            z = z + 1;
            y = z + 1;
        } else {
            double t = 1.0 - kMaxAspect / w;
            if (t < 0.5 && y == rings_.size() - 1) t = 0.5;
            insert_ring(z + 1, rings_[z].f + t * delta);
            y = z + 1;
        }
    }
}

void Tess::count_points() {
    const size_t n = rings_.size();
    counts_.assign(n, 0);
    size_t big = 0;
    double big_len = -1.0;
    std::vector<double> len(n);
    for (size_t i = 0; i < n; i++) {
        len[i] = fmax(MAGNITUDE(rings_[i].a), MAGNITUDE(rings_[i].b));
        if (len[i] > big_len) {
            big_len = len[i];
            big = i;
        }
    }
    counts_[big] = n_max_;
    auto take = [&](size_t i, size_t from) {
        const int c = counts_[from];
        const int need = (s_ > 0.0 && len[i] > 0.0) ? rt_num_circular_segments(s_, len[i]) : 4;
        counts_[i] = (c % 2 == 0 && c / 2 >= 4 && c / 2 >= need) ? c / 2 : c;
    };
    for (size_t i = big; i-- > 0;) take(i, i + 1);
    for (size_t i = big + 1; i < n; i++) take(i, i - 1);
    if (base_point() && n > 1) counts_[0] = counts_[1];
    if (top_point() && n > 1) counts_[n - 1] = counts_[n - 2];
}

void Tess::make_points() {
    const size_t n = rings_.size();
    pts_.assign(n, {});
    point_t top;
    VADD2(top, tip_->V, tip_->H);
    for (size_t i = 0; i < n; i++) {
        const int cnt = counts_[i];
        pts_[i].resize((size_t)cnt);
        point_t centre;
        VJOIN1(centre, tip_->V, rings_[i].f, tip_->H);
        for (int k = 0; k < cnt; k++) {
            RingPoint &rp = pts_[i][(size_t)k];
            const double t = (2.0 * k + 1.0) * M_PI / cnt;
            const double ct = cos(t), st = sin(t);
            if (i == 0 && base_point()) {
                VMOVE(rp.pos, tip_->V);
            } else if (i == n - 1 && top_point()) {
                VMOVE(rp.pos, top);
            } else {
                VJOIN2(rp.pos, centre, ct, rings_[i].a, st, rings_[i].b);
            }
            VCOMB2(rp.tangent, -st, rings_[i].a, ct, rings_[i].b);
        }
    }
}

void Tess::mark_coincident() {
    const size_t n = rings_.size();
    for (size_t i = 0; i < n; i++) {
        if (pts_[i].size() < 2) continue;
        if (i == 0 && base_zero_axis()) continue;
        if (i == n - 1 && top_zero_axis()) continue;
        size_t last = 0;
        for (size_t k = 1; k < pts_[i].size(); k++) {
            if (DIST_PNT_PNT_SQ(pts_[i][k].pos, pts_[i][last].pos) <= tol_->dist_sq)
                pts_[i][k].skip = kSkip;
            else
                last = k;
        }
    }
}

void Tess::make_caps(shell *s) {
    std::vector<vertex **> slots;
    if (a_ != 0.0 && b_ != 0.0) {
        std::vector<RingPoint> &ring = pts_.front();
        for (size_t k = ring.size(); k-- > 0;)
            if (!ring[k].skip) slots.push_back(&ring[k].v);
        if (slots.size() >= 3) {
            base_fu_ = nmg_cmface(s, slots.data(), (int)slots.size());
            faces_.push_back(base_fu_);
        }
    }
    slots.clear();
    if (c_ != 0.0 && d_ != 0.0) {
        std::vector<RingPoint> &ring = pts_.back();
        for (size_t k = 0; k < ring.size(); k++)
            if (!ring[k].skip) slots.push_back(&ring[k].v);
        if (slots.size() >= 3) {
            top_fu_ = nmg_cmface(s, slots.data(), (int)slots.size());
            faces_.push_back(top_fu_);
        }
    }
}

// One step of the stitching: the candidate (unless skipped) makes the triangle t0, t1, t2 when
// its corners are apart, and becomes its ring's current point.
void Tess::offer(shell *s, RingPoint *cand, size_t &cur, size_t idx, RingPoint *t0,
                 RingPoint *t1, RingPoint *t2) {
    if (cand->skip) return;
    const double dsq = tol_->dist_sq;
    if (DIST_PNT_PNT_SQ(t0->pos, t1->pos) >= dsq && DIST_PNT_PNT_SQ(t1->pos, t2->pos) >= dsq &&
        DIST_PNT_PNT_SQ(t0->pos, t2->pos) >= dsq) {
        vertex **tri[3] = {&t0->v, &t1->v, &t2->v};
        faces_.push_back(nmg_cmface(s, tri, 3));
    }
    cur = idx;
}

void Tess::make_band(shell *s, size_t o) {
    std::vector<RingPoint> &lo = pts_[o];
    std::vector<RingPoint> &up = pts_[o + 1];
    const size_t n = lo.size(), m = up.size();
    const bool lo_point = o == 0 && base_point();
    const bool up_point = o + 1 == pts_.size() - 1 && top_point();
    size_t l = 0, u = 0;
    auto L = [&](size_t i) { return lo_point ? &lo[0] : &lo[i % n]; };
    auto U = [&](size_t i) { return up_point ? &up[0] : &up[i % m]; };

    if (n == m) {
        for (size_t i = 1; i <= n; i++) {
            if (!lo_point) offer(s, L(i), l, i % n, L(l), L(i), U(u));
            if (!up_point) offer(s, U(i), u, i % m, U(i), U(u), L(l));
        }
    } else if (m == 2 * n) {
        for (size_t j = 1; j <= n; j++) {
            if (!up_point) offer(s, U(2 * j - 1), u, (2 * j - 1) % m, L(l), U(2 * j - 1), U(u));
            if (!lo_point) offer(s, L(j), l, j % n, L(l), L(j), U(u));
            if (!up_point) offer(s, U(2 * j), u, (2 * j) % m, L(l), U(2 * j), U(u));
        }
    } else if (n == 2 * m) {
        for (size_t j = 1; j <= m; j++) {
            if (!lo_point) offer(s, L(2 * j - 1), l, (2 * j - 1) % n, L(l), L(2 * j - 1), U(u));
            if (!up_point) offer(s, U(j), u, j % m, U(j), U(u), L(l));
            if (!lo_point) offer(s, L(2 * j), l, (2 * j) % n, L(l), L(2 * j), U(u));
        }
    } else {
        zu_log("rt_tgc_tess: unsupported ring segment ratio %d:%d at ring %zu; skipping side "
               "faces for this band\n",
               (int)n, (int)m, o);
    }
}

void Tess::set_normals() {
    const size_t nr = rings_.size();
    for (size_t t = 0; t < nr; t++) {
        if (point_ring(t) || nr < 2) continue;
        const bool last = t == nr - 1;
        const size_t nt = last ? t - 1 : t + 1;
        const size_t n = pts_[t].size(), m = pts_[nt].size();
        for (size_t l = 0; l < n; l++) {
            vertex *v = pts_[t][l].v;
            if (!v) continue;
            const size_t k = n == m ? l : (size_t)floor((double)l * m / n + 0.5) % m;
            vect_t d, nrm;
            if (last)
                VSUB2(d, pts_[t][l].pos, pts_[nt][k].pos);
            else
                VSUB2(d, pts_[nt][k].pos, pts_[t][l].pos);
            VCROSS(nrm, pts_[t][l].tangent, d);
            VUNITIZE(nrm);
            vect_t rev;
            VREVERSE(rev, nrm);
            for (zu_list *p = v->vu_hd.forw; p != &v->vu_hd; p = p->forw) {
                auto *vu = reinterpret_cast<vertexuse *>(p);
                NMG_CK_VERTEXUSE(vu);
                faceuse *fu = nmg_find_fu_of_vu(vu);
                if (!fu) continue;
                if (fu == base_fu_ || fu == top_fu_) continue;
                if ((base_fu_ && fu == base_fu_->fumate_p) || (top_fu_ && fu == top_fu_->fumate_p))
                    continue;
                if (fu->orientation == OT_SAME)
                    nmg_vertexuse_nv(vu, nrm);
                else if (fu->orientation == OT_OPPOSITE)
                    nmg_vertexuse_nv(vu, rev);
            }
        }
    }
}

int Tess::run(nmgregion **r, model *m) {
    const double dist = tol_->dist;
    abs_ = ttol_->abs;
    if (abs_ > 0.0 && abs_ < dist) {
        zu_log("WARNING: tessellation tolerance is %fmm while calculational tolerance is %fmm\n",
               abs_, dist);
        zu_log("Cannot tessellate a TGC to finer tolerance than the calculational tolerance\n");
        abs_ = dist;
    }
    const double abs_floor = rt_prim_min_abs_tol();
    if (abs_ > 0.0 && abs_ < abs_floor) abs_ = abs_floor;
    norm_floor_ = prim::min_norm_tol();

    if (!check_lengths()) return -1;
    angular_step();
    refine_rings();
    count_points();
    make_points();
    mark_coincident();

    *r = nmg_mrsv(m);
    shell *s = reinterpret_cast<shell *>((*r)->s_hd.forw);
    make_caps(s);
    for (size_t o = 0; o + 1 < pts_.size(); o++) make_band(s, o);

    // Every point that a face used gets its position.
    for (size_t i = 0; i < pts_.size(); i++) {
        for (size_t k = 0; k < pts_[i].size(); k++) {
            if (point_ring(i) && k > 0) break;
            if (pts_[i][k].v) nmg_vertex_gv(pts_[i][k].v, pts_[i][k].pos);
        }
    }

    for (faceuse *fu : faces_) {
        if (nmg_calc_face_g(fu, &rt_vlfree)) {
            zu_log("rt_tess_tgc: failed to calculate plane equation\n");
            nmg_pr_fu_briefly(fu, "");
            return -1;
        }
    }
    set_normals();

    // The cap rims are real edges; the edges between lateral triangles are not.
    faceuse *caps[2] = {base_fu_, top_fu_};
    for (faceuse *fu : caps) {
        if (!fu) continue;
        NMG_CK_FACEUSE(fu);
        for (zu_list *lp = fu->lu_hd.forw; lp != &fu->lu_hd; lp = lp->forw) {
            auto *lu = reinterpret_cast<loopuse *>(lp);
            NMG_CK_LOOPUSE(lu);
            for (zu_list *ep = lu->down_hd.forw; ep != &lu->down_hd; ep = ep->forw) {
                auto *eu = reinterpret_cast<edgeuse *>(ep);
                NMG_CK_EDGEUSE(eu);
                NMG_CK_EDGE(eu->e_p);
                eu->e_p->is_real = 1;
            }
        }
    }

    nmg_region_a(*r, tol_);
    if (!faces_.empty()) nmg_gluefaces(faces_.data(), (int)faces_.size(), &rt_vlfree, tol_);
    return 0;
}

}  // namespace

extern "C" int rt_tgc_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                           const struct zg_tess_tol *ttol, const struct zn_tol *tol) {
    const rt_tgc_internal *tip = tgc::record_of(ip);
    ZU_CK_MAGIC(ttol, ZG_TESS_TOL_MAGIC, "zg_tess_tol");
    ZN_CK_TOL(tol);
    Tess tess(tip, ttol, tol);
    return tess.run(r, m);
}
