// Steiner points for terrain bottoms: candidates along guide lines from the rings towards their
// centre, thinned and jittered by a fixed-seed sequence, kept apart through an R-tree.

#include <float.h>
#include <math.h>

#include <iostream>

#include "fellmark.h"

namespace Fellmark {

// Scatters extra points inside a terrain component's outline. generateSteinerPoints runs one
// SteinerSearch: addGuideLinePoints walks from ring vertices towards (cx, cy) and hands each
// surviving candidate to tryAddSteinerPoint, which tests it against rings, cells and the points
// already kept. Kept points live twice in the index, as coordinates in points and as boxes in
// tree, with the position in points as payload. Since every kept point blocks later ones nearby,
// and the random sequence runs on through all lines, the order of calls decides the result.
bool SteinerIndex::hasNear(double x, double y, double radius) const {
    // The box only preselects: with radius 1 an offset of (0.9, 0.9) lies in it, but 1.62 is not
    // below 1, so the point does not count as near.
    const double lo[2] = {x - radius, y - radius}, hi[2] = {x + radius, y + radius};
    bool found = false;
    tree.search(lo, hi, [&](const int32_t &payload, const auto &) {
        const Point2 &p = points[(size_t)payload];
        const double dx = x - p.first, dy = y - p.second;
        if (dx * dx + dy * dy < radius * radius) {
            found = true;
            return false;
        }
        return true;
    });
    return found;
}

void SteinerIndex::addPoint(double x, double y) {
    // Taken before the append, so the payload equals the new point's position; hasNear reads
    // points through it.
    const int32_t payload = (int32_t)points.size();
    points.emplace_back(x, y);
    const double at[2] = {x, y};
    tree.insert(at, at, payload);
}

// Both parts go together, as a payload left in the tree would index into an emptied list.
void SteinerIndex::clear() {
    tree.clear();
    points.clear();
}

// Even-odd test: each edge crossed to the right of (x, y) flips the result, and an empty ring
// contains nothing. The ring closes itself, vertex 0 pairing with the last one.
bool insideRing(const Ring &ring, double x, double y) {
    const size_t m = ring.size();
    bool inside = false;
    for (size_t i = 0; i < m; i++) {
        const size_t j = i == 0 ? m - 1 : i - 1;
        const double xi = ring[i].first, yi = ring[i].second;
        const double xj = ring[j].first, yj = ring[j].second;
        // The edge's ends must lie on different sides of y, which rules out horizontal edges and
        // so a zero divisor.
        if ((yi > y) != (yj > y) && x < xi + (y - yi) * (xj - xi) / (yj - yi)) inside = !inside;
    }
    return inside;
}

SteinerSearch::SteinerSearch(const TerrainData &terrain, const Ring &outline,
                             const std::vector<Ring> &holes, const CellSet &cells, double cx,
                             double cy, double guideMin, double clearance)
    : terrain_(terrain),
      outline_(outline),
      holes_(holes),
      cells_(cells),
      cx_(cx),
      cy_(cy),
      guideMin_(guideMin),
      clearance_(clearance) {}

// Yields 0.000 to 0.999 in steps of 0.001, never 1.0, so a density of 1.0 keeps its step every
// time.
double SteinerSearch::nextRandom() {
    state = state * 1664525u + 1013904223u;
    return (double)(state % 1000u) / 1000.0;
}

namespace {

// Lowers best to the distance from (x, y) to the nearest edge; an empty ring returns it unchanged.
double distanceToRing(const Ring &ring, double x, double y, double best) {
    const size_t m = ring.size();
    for (size_t i = 0; i < m; i++) {
        const Point2 &A = ring[i], &B = ring[(i + 1) % m];
        const double ex = B.first - A.first, ey = B.second - A.second;
        const double L = ex * ex + ey * ey;
        double t = 0.0;
        // Repeated vertices give an edge of length zero; t stays 0 and the distance is taken to A.
        if (L > 0.0) {
            t = ((x - A.first) * ex + (y - A.second) * ey) / L;
            // Clamping keeps the foot on the edge: from (0,0)-(10,0), the point (13,4) gives t =
            // 1.3, cut to 1, and distance 5.
            t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
        }
        const double dx = x - (A.first + t * ex), dy = y - (A.second + t * ey);
        const double d = sqrt(dx * dx + dy * dy);
        if (d < best) best = d;
    }
    return best;
}

}  // namespace

double SteinerSearch::distanceToBoundary(double x, double y) const {
    double best = DBL_MAX;
    best = distanceToRing(outline_, x, y, best);
    for (const Ring &hole : holes_) best = distanceToRing(hole, x, y, best);
    return best;
}

// density must hold n entries and stride must be at least 1, or the loop would not advance.
void SteinerSearch::addGuideLinePoints(const Ring &ring, const double *density, int n,
                                       double divisor, size_t stride) {
    if (n <= 0) return;
    // Closed form of 1 + 1.6 + ... + 1.6^(n-1), about 26.3 for n = 6, so Si / Sn climbs from 0.038
    // to 1 with widening gaps.
    const double Sn = (1.0 - pow(1.6, n)) / -0.6;
    for (size_t p = 0; p < ring.size(); p += stride) {
        const double px = ring[p].first, py = ring[p].second;
        const double d = hypot(cx_ - px, cy_ - py);
        // With guideMin_ at zero or above, this also keeps a vertex on the centre from dividing by
        // zero.
        if (d <= guideMin_) continue;
        const double ux = (cx_ - px) / d, uy = (cy_ - py) / d;
        const double lo = d / (n + 1) * 0.5, hi = 0.95 * d;
        double Si = 0.0, power = 1.0;
        for (int i = 1; i <= n; i++) {
            Si += power;  // 1.6^0 + ... + 1.6^(i-1)
            power *= 1.6;
            // Si and power have already advanced, so a skipped step does not shift the later ones.
            if (nextRandom() > density[i - 1]) continue;
            double t = d * Si / Sn / divisor;
            // Jitter of up to 15 percent either way; the clamps then hold t between half an even
            // step and 95 percent of the way.
            t *= 1.0 + (nextRandom() - 0.5) * 2.0 * 0.15;
            if (t < lo) t = lo;
            if (t > hi) t = hi;
            tryAddSteinerPoint(px + ux * t, py + uy * t);
        }
    }
}

bool SteinerSearch::tryAddSteinerPoint(double x, double y) {
    // Records every candidate, including those rejected below.
    if (tried) tried->emplace_back(x, y);
    if (outline_.empty() || !insideRing(outline_, x, y)) return false;
    for (const Ring &hole : holes_)
        if (!hole.empty() && insideRing(hole, x, y)) return false;
    // A point exactly clearance_ from a ring is refused, while one exactly that far from another
    // point passes hasNear.
    if (distanceToBoundary(x, y) <= clearance_) return false;
    // The cell under the point (truncated towards zero) must be one of the component's.
    const double col = (x - terrain_.originX) / terrain_.cellSize;
    const double row = (terrain_.originY - y) / terrain_.cellSize;
    // Checked as doubles because casting NaN or an out-of-range value to int32_t is undefined; the
    // negated form makes NaN fail.
    if (!(col > -1.0 && col < (double)terrain_.width) ||
        !(row > -1.0 && row < (double)terrain_.height))
        return false;
    const int32_t c = (int32_t)col, r = (int32_t)row;
    if (c < 0 || c >= terrain_.width || r < 0 || r >= terrain_.height) return false;
    if (!cells_.count({c, r})) return false;
    if (index.hasNear(x, y, clearance_)) return false;
    index.addPoint(x, y);
    return true;
}

std::vector<Point2> TerrainData::generateSteinerPoints(const Ring &outline,
                                                       const std::vector<Ring> &holes,
                                                       const CellSet &cells, double cx, double cy,
                                                       double guideMin, double clearance) const {
    static const double kOutlineDensity[6] = {0.95, 0.85, 0.65, 0.45, 0.25, 0.1};
    static const double kHoleDensity[5] = {1.0, 0.8, 0.5, 0.2, 0.05};
    SteinerSearch search(*this, outline, holes, cells, cx, cy, guideMin, clearance);
    // Long outlines are sampled: 450 vertices give stride 3 and 150 guide lines, fewer than 300
    // use every vertex.
    search.addGuideLinePoints(outline, kOutlineDensity, 6, 1.0,
                              outline.size() / 150 > 1 ? outline.size() / 150 : 1);
    // The divisor 5 keeps hole points within about 0.23 of the way to the centre.
    for (const Ring &hole : holes)
        search.addGuideLinePoints(hole, kHoleDensity, 5, 5.0,
                                  hole.size() / 75 > 1 ? hole.size() / 75 : 1);
    // The centre comes last and passes the same tests, so one lying in a hole or too near a kept
    // point is left out.
    search.tryAddSteinerPoint(cx, cy);
    std::cout << "Generated " << search.index.points.size()
              << " Steiner points using guide lines to average center point" << std::endl;
    return search.index.points;
}

}  // namespace Fellmark
