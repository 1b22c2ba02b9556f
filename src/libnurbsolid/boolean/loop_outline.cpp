// Closed polylines through points of 2D loops, with the stray of the loops' curves from them.
#include "loop_outline.h"

#include <algorithm>
#include <cmath>

namespace {

double segment_distance(const ON_2dPoint &a, const ON_2dPoint &b, const ON_2dPoint &q) {
    const double abx = b.x - a.x, aby = b.y - a.y, aqx = q.x - a.x, aqy = q.y - a.y;
    const double len2 = abx * abx + aby * aby;
    const double t = len2 > 0.0 ? std::clamp((aqx * abx + aqy * aby) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(aqx - t * abx, aqy - t * aby);
}

// (b - a) x (c - a): positive where c lies left of the line from a to b.
double turn(const ON_2dPoint &a, const ON_2dPoint &b, const ON_2dPoint &c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// The squared distance from q to the segment ab.
double segment_distance2(const ON_2dPoint &a, const ON_2dPoint &b, const ON_2dPoint &q) {
    const double abx = b.x - a.x, aby = b.y - a.y, aqx = q.x - a.x, aqy = q.y - a.y;
    const double len2 = abx * abx + aby * aby;
    const double t = len2 > 0.0 ? std::clamp((aqx * abx + aqy * aby) / len2, 0.0, 1.0) : 0.0;
    const double dx = aqx - t * abx, dy = aqy - t * aby;
    return dx * dx + dy * dy;
}

// Whether segments ab and cd come within the distance whose square is gap2: where they cross,
// or where an end of one lies that near the other.
bool segments_near(const ON_2dPoint &a, const ON_2dPoint &b, const ON_2dPoint &c,
                   const ON_2dPoint &d, double gap, double gap2) {
    if (std::min(a.x, b.x) - gap > std::max(c.x, d.x) ||
        std::min(c.x, d.x) - gap > std::max(a.x, b.x) ||
        std::min(a.y, b.y) - gap > std::max(c.y, d.y) ||
        std::min(c.y, d.y) - gap > std::max(a.y, b.y))
        return false;
    if (((turn(a, b, c) < 0) != (turn(a, b, d) < 0)) &&
        ((turn(c, d, a) < 0) != (turn(c, d, b) < 0)))
        return true;
    return segment_distance2(a, b, c) <= gap2 || segment_distance2(a, b, d) <= gap2 ||
           segment_distance2(c, d, a) <= gap2 || segment_distance2(c, d, b) <= gap2;
}

}  // namespace

LoopOutline::LoopOutline(const ON_SimpleArray<ON_Curve *> &loop, int samples) {
    usable_ = loop.Count() > 0;
    for (int k = 0; k < loop.Count() && usable_; ++k) {
        const ON_Curve *c = loop[k];
        if (!c) {
            usable_ = false;
            break;
        }
        const ON_Interval d = c->Domain();
        ON_2dPoint prev(c->PointAt(d[0]));
        if (pts_.empty()) pts_.push_back(prev);
        if (ON_LineCurve::Cast(c)) {
            pts_.emplace_back(c->PointAt(d[1]));
            continue;
        }
        // Samples span by span, so that a corner between spans (a chain of lines) is a corner
        // of the polyline and adds no stray. The spans of a curve of many (a fitted curve of
        // intersection) are short: they share about four spans' samples, at least four each.
        std::vector<double> spans(static_cast<size_t>(std::max(c->SpanCount(), 1) + 1));
        if (c->SpanCount() < 1 || !c->GetSpanVector(spans.data())) spans = {d[0], d[1]};
        const int count = static_cast<int>(spans.size()) - 1;
        const int per_span = count > 4 ? std::min(samples, std::max(4, (4 * samples + count - 1) / count)) : samples;
        for (size_t sp = 0; sp + 1 < spans.size(); ++sp) {
            const ON_Interval span(spans[sp], spans[sp + 1]);
            for (int i = 1; i <= per_span; ++i) {
                const ON_2dPoint next(c->PointAt(span.ParameterAt(static_cast<double>(i) / per_span)));
                const ON_2dPoint mid(c->PointAt(span.ParameterAt((i - 0.5) / per_span)));
                // Twice the middle's distance from the chord bounds the stray of a curve that
                // bends one way between the samples.
                slack_ = std::max(slack_, 2.0 * segment_distance(prev, next, mid));
                pts_.push_back(next);
                prev = next;
            }
        }
    }
}

double LoopOutline::distance(const ON_2dPoint &q) const {
    double best = std::hypot(q.x - pts_[0].x, q.y - pts_[0].y);
    for (size_t i = 0; i < pts_.size(); ++i)
        best = std::min(best, segment_distance(pts_[i], pts_[(i + 1) % pts_.size()], q));
    return best;
}

bool LoopOutline::apart(const LoopOutline &other, double gap) const {
    const size_t n = pts_.size(), m = other.pts_.size();
    if (n == 0 || m == 0 || !(gap >= 0.0)) return false;
    const double gap2 = gap * gap;
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < m; ++k)
            if (segments_near(pts_[i], pts_[(i + 1) % n], other.pts_[k], other.pts_[(k + 1) % m],
                              gap, gap2))
                return false;
    return true;
}

bool LoopOutline::winds(const ON_2dPoint &q) const {
    int w = 0;
    for (size_t i = 0; i < pts_.size(); ++i) {
        const ON_2dPoint &a = pts_[i], &b = pts_[(i + 1) % pts_.size()];
        const double cross = (b.x - a.x) * (q.y - a.y) - (q.x - a.x) * (b.y - a.y);
        if (a.y <= q.y) {
            if (b.y > q.y && cross > 0) ++w;
        } else if (b.y <= q.y && cross < 0) {
            --w;
        }
    }
    return w != 0;
}
