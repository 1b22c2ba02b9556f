// Adaptive samples of a face's trims and of straight parameter-space lines on its surface: a span
// is split while its chord is too long, too far from the curve or turns too much.
#include <nurbsolid/brep_cdt_fast.h>
#include <nurbsolid/pullback.h>
#include <nurbsolid/surface_services.h>

#include <cmath>

namespace {

constexpr double kEps = 2.3283064365386963e-10;  // 2^-32
constexpr double kRightAngleCos = 6.123233995736766e-17;
constexpr double kSeamTol = 1e-6;
// Spans are not split below this depth: with a chord limit of 0 every span would split.
constexpr int kMaxDepth = 12;

// The trims and lines measured here are parameter-space curves, so this is a (u, v) length.
// Without a bounding box the fallback of 1000 makes the default 1 percent deviation limit 10.
double curve_diag(const ON_Curve &c) {
    ON_3dPoint lo, hi;
    if (!c.GetBoundingBox(lo, hi)) return 1000.0;
    return lo.DistanceTo(hi);
}

double min_dist_of(const zg_tess_tol *ttol, const zn_tol *tol) {
    // The absolute tolerance counts only when it is not below the modelling tolerance, so spans
    // are not refined under tol->dist.
    return ttol->abs < tol->dist + kEps ? tol->dist : ttol->abs;
}

double cos_of(const zg_tess_tol *ttol) { return ttol->norm > kEps ? std::cos(ttol->norm) : kRightAngleCos; }

// The split test shared by trims and lines.
bool needs_split(const ON_3dPoint &a, const ON_3dPoint &b, const ON_3dPoint &mid, const ON_3dVector &ta,
                 const ON_3dVector &tb, const ON_3dVector &na, const ON_3dVector &nb, const fast_cdt_tol &t) {
    const ON_Line chord(a, b);
    const double d = mid.DistanceTo(chord.ClosestPointTo(mid));
    const double len = chord.Length();
    const double c = t.cos_within_ang - kEps;
    return len > t.max_dist || d > t.within_dist + kEps ||
           ((ON_DotProduct(ta, tb) < c || ON_DotProduct(na, nb) < c) && d > t.min_dist + kEps);
}

// Point, tangent, surface point and normal of the trim at t; false when an evaluation fails.
bool eval_trim(const ON_BrepTrim &trim, const ON_Surface *surf, double t, BrepTrimPoint &s, ON_3dPoint &p3) {
    ON_3dPoint p2;
    // The parameter is stored before anything can fail: new_sample keeps the sample after a failed
    // evaluation, and t is its key in the cache.
    s.t = t;
    if (!trim.EvTangent(t, p2, s.tangent)) return false;
    s.p2d = ON_2dPoint(p2.x, p2.y);
    return surface_EvNormal(surf, p2.x, p2.y, p3, s.normal);
}

// A new cached sample at t; plain point evaluation when the full one fails.
BrepTrimPoint *new_sample(const ON_BrepTrim &trim, const ON_Surface *surf, double t, bool &ok) {
    auto *s = new BrepTrimPoint;
    ON_3dPoint p3;
    ok = eval_trim(trim, surf, t, *s, p3);
    if (!ok) {
        const ON_3dPoint p2 = trim.PointAt(t);
        s->p2d = ON_2dPoint(p2.x, p2.y);
        p3 = surf->PointAt(p2.x, p2.y);
    }
    s->p3d = new ON_3dPoint(p3);
    return s;
}

}  // namespace

// The cache owns each sample and its 3D point. Two samples in it must not share a p3d, or the
// point would be deleted twice; points from own_point therefore do not belong here.
FastTrimCache::~FastTrimCache() {
    for (auto &kv : samples) {
        delete kv.second->p3d;
        delete kv.second;
    }
}

// Takes ownership of the sample. One already stored at the same t is deleted, so pointers to it
// are dead after the call.
void FastTrimCache::insert(BrepTrimPoint *sample) {
    auto it = samples.find(sample->t);
    if (it != samples.end()) {
        // The new sample may carry the old one's point, which then has to survive.
        if (it->second->p3d != sample->p3d) delete it->second->p3d;
        delete it->second;
        it->second = sample;
        return;
    }
    samples.emplace(sample->t, sample);
}

void fast_line_samples_free(FastLineSamples *samples) {
    if (!samples) return;
    for (auto &kv : *samples) delete kv.second;
    delete samples;
}

FastTrimCache *FastCdtCaches::find(int trim_index) const {
    auto it = trims_.find(trim_index);
    return it == trims_.end() ? nullptr : it->second.get();
}

FastTrimCache &FastCdtCaches::make(int trim_index) {
    // An existing cache under this index is destroyed with its samples, so callers look with find
    // first if they want to keep it.
    auto &slot = trims_[trim_index];
    slot = std::make_unique<FastTrimCache>();
    return *slot;
}

ON_3dPoint *FastCdtCaches::own_point(const ON_3dPoint &p) {
    // Each point has its own allocation, so the returned pointer stays good while the list grows
    // and ends with release_face or release_all.
    points_.push_back(std::make_unique<ON_3dPoint>(p));
    return points_.back().get();
}

FastLineSamples *FastCdtCaches::own_line(FastLineSamples *samples) {
    // The caller hands over ownership and must neither free the map nor register it twice.
    lines_.push_back(samples);
    return samples;
}

void FastCdtCaches::release_trim(int trim_index) { trims_.erase(trim_index); }

void FastCdtCaches::release_face(const ON_BrepFace &face) {
    for (int li = 0; li < face.LoopCount(); ++li) {
        const ON_BrepLoop *loop = face.Loop(li);
        if (!loop) continue;
        for (int ti = 0; ti < loop->TrimCount(); ++ti)
            if (const ON_BrepTrim *trim = loop->Trim(ti)) release_trim(trim->m_trim_index);
    }
    // Single points and line samples are not recorded by face, so releasing one face drops them
    // all. Loop samples that still point to them must no longer be used.
    points_.clear();
    for (FastLineSamples *l : lines_) fast_line_samples_free(l);
    lines_.clear();
}

void FastCdtCaches::release_all() {
    trims_.clear();
    points_.clear();
    for (FastLineSamples *l : lines_) fast_line_samples_free(l);
    lines_.clear();
}

// With a curve diagonal of 50 and rel 0.01, within_dist is 0.5 and max_dist is at least 5. Without
// rel, the deviation limit is min_dist if abs is set and 1 percent of the diagonal otherwise, and
// max_dist is taken as given.
fast_cdt_tol fast_trim_tol(const ON_Curve &trim, const zg_tess_tol *ttol, const zn_tol *tol, double max_dist) {
    const double diag = curve_diag(trim);
    fast_cdt_tol t;
    t.min_dist = min_dist_of(ttol, tol);
    if (ttol->rel > kEps) {
        t.within_dist = std::max(diag * ttol->rel, t.min_dist);
        t.max_dist = std::max(10.0 * diag * ttol->rel, max_dist);
    } else {
        t.within_dist = ttol->abs > kEps ? t.min_dist : 0.01 * diag;
        t.max_dist = max_dist;
    }
    t.cos_within_ang = cos_of(ttol);
    return t;
}

// Splits the span at its middle parameter and recurses into both halves; only samples between
// start and end are added. Both ends need a valid p3d and must outlive the call, which holds for
// cached ends because insertions use parameters strictly between them.
void refine_trim_span(const ON_BrepTrim &trim, const BrepTrimPoint &start, const BrepTrimPoint &end,
                      const fast_cdt_tol &tol, FastTrimCache &cache, int depth) {
    const ON_Surface *surf = trim.SurfaceOf();
    if (!surf) return;
    const double tm = (start.t + end.t) * 0.5;
    BrepTrimPoint mid;
    ON_3dPoint p3;
    // Starting at depth 0, this allows at most 4096 spans. The comparisons with the ends stop the
    // halving once the doubles have no value left between them.
    const bool splittable = depth < kMaxDepth && tm != start.t && tm != end.t;
    if (splittable && eval_trim(trim, surf, tm, mid, p3) &&
        needs_split(*start.p3d, *end.p3d, p3, start.tangent, end.tangent, start.normal, end.normal, tol)) {
        auto *s = new BrepTrimPoint(mid);
        s->p3d = new ON_3dPoint(p3);
        cache.insert(s);
        refine_trim_span(trim, start, *s, tol, cache, depth + 1);
        refine_trim_span(trim, *s, end, tol, cache, depth + 1);
        return;
    }
    // No split: add the point where the span crosses a seam of a closed surface.
    int udir = 0, vdir = 0;
    if (!ConsecutivePointsCrossClosedSeam(surf, start.p2d, end.p2d, udir, vdir, kSeamTol)) return;
    double tc = 0.0;
    ON_2dPoint from, to;
    if (!FindTrimSeamCrossing(trim, start.t, end.t, tc, from, to, kSeamTol)) return;
    // A crossing at an end or at a cached parameter is dropped; inserting it would delete a sample
    // that calls further up still refer to.
    if (!(tc > start.t && tc < end.t) || cache.samples.count(tc)) return;
    auto *s = new BrepTrimPoint;
    s->t = tc;
    const ON_3dPoint p2 = trim.PointAt(tc);
    s->p2d = ON_2dPoint(p2.x, p2.y);
    s->p3d = new ON_3dPoint(surf->PointAt(p2.x, p2.y));
    cache.insert(s);
}

// Appends the loop's samples in trim order. Copies of cached samples keep pointing to the cache's
// 3D points, so they are usable only until the trim is released. A trim's last sample is left out
// unless it is the loop's last trim, because the next trim starts there: four trims of five
// samples give 4 + 4 + 4 + 5 = 17.
void sample_loop_trims(ON_SimpleArray<BrepTrimPoint> &points, const ON_BrepFace &face, const ON_BrepLoop &loop,
                       const zg_tess_tol *ttol, const zn_tol *tol, double max_dist, FastCdtCaches &caches) {
    const ON_Surface *surf = face.SurfaceOf();
    const int n = loop.TrimCount();
    if (!surf) return;
    for (int i = 0; i < n; ++i) {
        const ON_BrepTrim *trim = loop.Trim(i);
        if (!trim) continue;
        const bool last = i == n - 1;
        const ON_Interval dom = trim->Domain();
        if (trim->m_type == ON_BrepTrim::singular) {
            const ON_BrepVertex *v = trim->Vertex(0);
            ON_3dPoint *shared = caches.own_point(v ? v->Point() : surf->PointAt(trim->PointAtStart().x,
                                                                                  trim->PointAtStart().y));
            // A singular trim runs along a side that is a single point in space, so chords and
            // deviations are zero and the split test would never fire. It gets fixed steps in (u,
            // v) instead, all sharing one 3D point.
            const double h = (dom[1] - dom[0]) / 10.0;
            for (int j = 0; j <= 10; ++j) {
                if (j == 10 && !last) break;
                BrepTrimPoint s;
                // The end uses dom[1] itself, as adding ten steps could miss it by rounding.
                s.t = j == 10 ? dom[1] : dom[0] + j * h;
                const ON_3dPoint p2 = trim->PointAt(s.t);
                s.p2d = ON_2dPoint(p2.x, p2.y);
                s.p3d = shared;
                points.Append(s);
            }
            continue;
        }
        // A cached trim is reused as it is; other tolerances passed later have no effect on it
        // until it is released.
        FastTrimCache *cache = caches.find(trim->m_trim_index);
        if (!cache) {
            cache = &caches.make(trim->m_trim_index);
            cache->tol = fast_trim_tol(*trim, ttol, tol, max_dist);
            bool ok0 = false, ok1 = false;
            BrepTrimPoint *s0 = new_sample(*trim, surf, dom[0], ok0);
            BrepTrimPoint *s1 = new_sample(*trim, surf, dom[1], ok1);
            if (!ok0 || !ok1) {
                // Both ends fall back to plain points together.
                for (BrepTrimPoint *s : {s0, s1}) {
                    const ON_3dPoint p2 = trim->PointAt(s->t);
                    s->p2d = ON_2dPoint(p2.x, p2.y);
                    *s->p3d = surf->PointAt(p2.x, p2.y);
                }
            }
            cache->insert(s0);
            cache->insert(s1);
            // The ends of a closed trim coincide, so its chord has no length to judge by. The
            // middle is sampled unconditionally and each half refined on its own.
            if (trim->IsClosed()) {
                bool okm = false;
                BrepTrimPoint *sm = new_sample(*trim, surf, (dom[0] + dom[1]) * 0.5, okm);
                cache->insert(sm);
                refine_trim_span(*trim, *s0, *sm, cache->tol, *cache);
                refine_trim_span(*trim, *sm, *s1, cache->tol, *cache);
            } else {
                refine_trim_span(*trim, *s0, *s1, cache->tol, *cache);
            }
        }
        ON_3dPoint lo, hi;
        // The box is only a check: a trim without one adds nothing to the loop, though its cache
        // remains.
        if (!trim->GetBoundingBox(lo, hi)) continue;
        const size_t count = cache->samples.size();
        size_t k = 0;
        for (const auto &kv : cache->samples) {
            // Leaving out the last entry relies on the cache being ordered by t.
            if (++k == count && !last) break;
            points.Append(*kv.second);
        }
    }
}

namespace {

struct LineEval {
    ON_3dVector tangent;
    ON_3dPoint p3;
    ON_3dVector normal;
};

bool eval_line(const ON_Surface *surf, const ON_Curve *curve, double t, LineEval &e) {
    ON_3dPoint p2;
    if (!curve->EvTangent(t, p2, e.tangent)) return false;
    return surface_EvNormal(surf, p2.x, p2.y, e.p3, e.normal);
}

void refine_line(const ON_Surface *surf, const ON_Curve *curve, const LineEval &a, const LineEval &b, double ta,
                 double tb, const fast_cdt_tol &tol, const ON_Interval &dom, FastLineSamples &map, int depth) {
    const double th = (ta + tb) * 0.5;
    // The ends are not stored here, so a span that stops at once adds nothing to the map.
    if (depth >= kMaxDepth || th == ta || th == tb) return;
    LineEval m;
    if (!eval_line(surf, curve, th, m)) return;
    if (!needs_split(a.p3, b.p3, m.p3, a.tangent, b.tangent, a.normal, b.normal, tol)) return;
    refine_line(surf, curve, a, m, ta, th, tol, dom, map, depth + 1);
    // Keys are fractions of the curve's domain, not its parameters: on [2, 6] the middle 4 is
    // stored as 0.5 and 3 as 0.25. append_line uses them directly as positions between its two end
    // points.
    const double key = (th - dom[0]) / (dom[1] - dom[0]);
    auto it = map.find(key);
    if (it != map.end()) {
        delete it->second;
        it->second = new ON_3dPoint(m.p3);
    } else {
        map.emplace(key, new ON_3dPoint(m.p3));
    }
    refine_line(surf, curve, m, b, th, tb, tol, dom, map, depth + 1);
}

}  // namespace

// t0 and t1 are parameters of the curve, while the keys written are still fractions of its whole
// domain. The map receives only inner points; the caller stores the ends and owns all the points.
void refine_line_span(const ON_Surface *surf, const ON_Curve *curve, const ON_3dVector &ta, const ON_3dPoint &pa,
                      const ON_3dVector &na, const ON_3dVector &tb, const ON_3dPoint &pb, const ON_3dVector &nb,
                      double t0, double t1, double min_dist, double max_dist, double within_dist,
                      double cos_within_ang, FastLineSamples &map) {
    const fast_cdt_tol tol{min_dist, max_dist, within_dist, cos_within_ang};
    refine_line(surf, curve, {ta, pa, na}, {tb, pb, nb}, t0, t1, tol, curve->Domain(), map, 0);
}

// Returns a new map that the caller must free or give to own_line. It is never null, but it is
// empty when the input is null, the domain has no length or an end cannot be evaluated.
FastLineSamples *sample_line_on_surface(const ON_Surface *surf, const ON_Curve *curve, const zg_tess_tol *ttol,
                                        const zn_tol *tol) {
    auto *map = new FastLineSamples;
    if (!surf || !curve) return map;
    const double diag = curve_diag(*curve);
    fast_cdt_tol t;
    t.min_dist = min_dist_of(ttol, tol);
    if (ttol->rel > kEps) {
        t.within_dist = std::max(diag * ttol->rel, t.min_dist);
        // The chord limit is 1000 unless the relative tolerance raises it: a diagonal of 300 with
        // rel 0.5 gives 1500.
        t.max_dist = std::max(10.0 * diag * ttol->rel, 1000.0);
    } else {
        t.within_dist = ttol->abs > kEps ? t.min_dist : 0.01 * diag;
        t.max_dist = 1000.0;
    }
    t.cos_within_ang = cos_of(ttol);
    const ON_Interval dom = curve->Domain();
    // Keys are divided by the domain length, so it has to be positive.
    if (!(dom[1] > dom[0])) return map;
    LineEval e0, e1;
    if (!curve->IsClosed()) {
        if (!eval_line(surf, curve, dom[0], e0) || !eval_line(surf, curve, dom[1], e1)) return map;
        // The ends get exactly 0.0 and 1.0; append_line recognises the start sample by comparing
        // its key with 0.0.
        map->emplace(0.0, new ON_3dPoint(e0.p3));
        refine_line(surf, curve, e0, e1, dom[0], dom[1], t, dom, *map, 0);
        (*map)[1.0] = new ON_3dPoint(e1.p3);
        return map;
    }
    const double tm = (dom[0] + dom[1]) * 0.5;
    LineEval em;
    if (!eval_line(surf, curve, dom[0], e0) || !eval_line(surf, curve, tm, em) ||
        !eval_line(surf, curve, dom[1], e1))
        return map;
    map->emplace(0.0, new ON_3dPoint(e0.p3));
    refine_line(surf, curve, e0, em, dom[0], tm, t, dom, *map, 0);
    map->emplace(0.5, new ON_3dPoint(em.p3));
    refine_line(surf, curve, em, e1, tm, dom[1], t, dom, *map, 0);
    map->emplace(1.0, new ON_3dPoint(e1.p3));
    return map;
}
