// Smooth B-rep blades: one bicubic patch per cell of the section grid, closed by planar
// triangle fans at the root and the tip, checked for validity and solidity and written.
#include "propeller.h"

#include <cmath>
#include <map>
#include <utility>

#include <brepkit/brepkit.h>
#include <dbwrite/wdb.h>
#include <zu/bomb.h>

namespace propeller {

namespace {

// Practically zero. It serves both as the tolerance stored on vertices, edges and trims, and as
// the length below which limit_tangent treats a vector as having no direction.
constexpr double kTol = 1e-77;

Point3 operator+(Point3 a, Point3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point3 operator-(Point3 a, Point3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point3 operator*(Point3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(Point3 a, Point3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(Point3 a) { return std::sqrt(dot(a, a)); }
ON_3dPoint on(Point3 p) { return ON_3dPoint(p.x, p.y, p.z); }

/// Keeps a tangent near its edge chord: the chord when it turns away, at most 1.25 chords long.
Point3 limit_tangent(Point3 t, Point3 chord)
{
    // The dot test rejects tangents more than 60 degrees off the chord, and vectors of no length
    // also fall back to the chord. With a chord of length 1, an aligned tangent of length 2 is
    // scaled to 1.25 and one of length 1.1 passes unchanged.
    const double lq = length(chord), lt = length(t);
    if (lq <= kTol || lt <= kTol || dot(t, chord) < 0.5 * lq * lt)
        return chord;
    if (lt > 1.25 * lq)
        return t * (1.25 * lq / lt);
    return t;
}

}  // namespace

// Working state while one blade is assembled. An index into points is also the index of the
// matching brep vertex, and edges maps a vertex pair, smaller index first, to its one shared edge.
// The struct does not free brep.
struct BrepBuilder {
    ON_Brep *brep = nullptr;
    std::vector<Point3> points;
    std::map<std::pair<int, int>, int> edges;
};

// Returns the edge between two vertices, creating it on first use. The key ignores direction, so 7
// to 3 finds the edge made for 3 to 7, and the later caller's tangents are then ignored.
// Neighbouring cells compute the same tangents for a common side, so the stored curve fits both.
int brep_cubic_edge(BrepBuilder &b, int start, int end, Point3 t0, Point3 t1)
{
    auto key = std::make_pair(std::min(start, end), std::max(start, end));
    ON_NurbsCurve *curve = ON_NurbsCurve::New(3, false, 4, 4);
    const Point3 p0 = b.points[start], p1 = b.points[end];
    curve->SetCV(0, on(p0));
    // Turns end tangents into Bezier control points: a cubic's derivative at an end is three times
    // the step to the next control point, hence the thirds.
    curve->SetCV(1, on(p0 + t0 * (1.0 / 3)));
    curve->SetCV(2, on(p1 - t1 * (1.0 / 3)));
    curve->SetCV(3, on(p1));
    // OpenNURBS stores order + control points - 2 knots, here 4 + 4 - 2 = 6. Three zeros and three
    // ones clamp the curve to its end points.
    for (int k = 0; k < 6; ++k)
        curve->SetKnot(k, k < 3 ? 0.0 : 1.0);
    auto found = b.edges.find(key);
    if (found != b.edges.end()) {
        // The curve has not been given to the brep yet, so it must be freed here; once appended to
        // m_C3 it belongs to the brep.
        delete curve;
        return found->second;
    }
    b.brep->m_C3.Append(curve);
    const int c3 = b.brep->m_C3.Count() - 1;
    ON_BrepEdge &edge = b.brep->NewEdge(b.brep->m_V[start], b.brep->m_V[end], c3);
    edge.m_tolerance = kTol;
    b.edges[key] = edge.m_edge_index;
    return edge.m_edge_index;
}

namespace {

void add_trim(BrepBuilder &b, ON_BrepLoop &loop, int edge_index, int start, int end,
              ON_2dPoint from, ON_2dPoint to, int iso)
{
    ON_LineCurve *line = new ON_LineCurve(from, to);
    line->SetDomain(0.0, 1.0);
    b.brep->m_C2.Append(line);
    const int c2 = b.brep->m_C2.Count() - 1;
    ON_BrepEdge &edge = b.brep->m_E[edge_index];
    // An edge keeps the direction in which it was first created, while a loop may walk it the
    // other way. The flag comes from comparing the edge's start and end vertices with this trim's.
    const bool reversed = !(edge.m_vi[0] == start && edge.m_vi[1] == end);
    ON_BrepTrim &trim = b.brep->NewTrim(edge, reversed, loop, c2);
    trim.m_type = ON_BrepTrim::mated;
    trim.m_iso = static_cast<ON_Surface::ISO>(iso);
    trim.m_tolerance[0] = trim.m_tolerance[1] = kTol;
}

}  // namespace

// Straight counterpart of brep_cubic_edge, using the same edge map. A fan's rim therefore picks up
// the cubic edge already made by the adjoining patch, and only the spokes to the centre or apex
// become new lines.
void brep_flat_trim(BrepBuilder &b, ON_BrepLoop &loop, int start, int end, ON_2dPoint from,
                    ON_2dPoint to, int iso)
{
    auto key = std::make_pair(std::min(start, end), std::max(start, end));
    int edge_index;
    auto found = b.edges.find(key);
    if (found != b.edges.end()) {
        edge_index = found->second;
    } else {
        ON_LineCurve *line = new ON_LineCurve(on(b.points[start]), on(b.points[end]));
        line->SetDomain(0.0, 1.0);
        b.brep->m_C3.Append(line);
        ON_BrepEdge &edge = b.brep->NewEdge(b.brep->m_V[start], b.brep->m_V[end], b.brep->m_C3.Count() - 1);
        edge.m_tolerance = kTol;
        edge_index = edge.m_edge_index;
        b.edges[key] = edge_index;
    }
    add_trim(b, loop, edge_index, start, end, from, to, iso);
}

void brep_flat_triangle(BrepBuilder &b, int ia, int ib, int ic)
{
    const Point3 pa = b.points[ia], pb = b.points[ib], pc = b.points[ic];
    ON_NurbsSurface *s = ON_NurbsSurface::New(3, false, 2, 2, 2, 2);
    s->SetCV(0, 0, on(pa));
    s->SetCV(1, 0, on(pb));
    s->SetCV(1, 1, on(pc));
    // The fourth corner completes a parallelogram, so the surface is planar. The trims keep only
    // the half with corners (0,0), (1,0) and (1,1); the last one runs along the diagonal and so
    // gets iso 0 instead of a side's value.
    s->SetCV(0, 1, on(pa + (pc - pb)));
    for (int dir = 0; dir < 2; ++dir) {
        s->SetKnot(dir, 0, 0.0);
        s->SetKnot(dir, 1, 1.0);
    }
    const int si = b.brep->AddSurface(s);
    ON_BrepFace &face = b.brep->NewFace(si);
    ON_BrepLoop &loop = b.brep->NewLoop(ON_BrepLoop::outer, face);
    brep_flat_trim(b, loop, ia, ib, ON_2dPoint(0, 0), ON_2dPoint(1, 0), 4);
    brep_flat_trim(b, loop, ib, ic, ON_2dPoint(1, 0), ON_2dPoint(1, 1), 5);
    brep_flat_trim(b, loop, ic, ia, ON_2dPoint(1, 1), ON_2dPoint(0, 0), 0);
}

// Returns a brep that the caller must delete. Ten sections of 40 points give 9 * 40 = 360 patches
// plus two fans of 40 triangles, 440 faces in all.
ON_Brep *build_blade_brep(const PropellerOptions &o, double phase)
{
    std::vector<BladeSection> sections = build_blade_sections(o, phase);
    BrepBuilder b;
    b.brep = ON_Brep::New();
    const int S = static_cast<int>(sections.size());
    const int m = static_cast<int>(sections.front().outline.size());
    for (const BladeSection &sec : sections) {
        // All indexing below assumes m points in each section, so an uneven outline is rejected
        // before any vertex is made. The brep is freed first because the throw leaves no one else
        // holding it.
        if (static_cast<int>(sec.outline.size()) != m) {
            delete b.brep;
            throw PropellerError("internal blade BREP topology mismatch");
        }
        b.points.insert(b.points.end(), sec.outline.begin(), sec.outline.end());
    }
    // The two extra points go last: with S sections of m points, the root centre gets index S * m
    // and the tip apex S * m + 1. The fans at the end rely on this order.
    b.points.push_back(blade_root_centre(sections));
    b.points.push_back(blade_tip_apex(o, phase));
    for (const Point3 &p : b.points)
        b.brep->NewVertex(on(p)).m_tolerance = kTol;

    // Outlines are closed loops, so i wraps in both directions: with m = 40, i = -1 gives 39 and i
    // = 40 gives 0. The section index k does not wrap and must stay in range.
    auto P = [&](int k, int i) { return b.points[k * m + ((i % m) + m) % m]; };
    // Central differences between sections, one-sided at the first and last. At least two sections
    // are needed, since k = 0 reads section 1.
    auto radial = [&](int k, int i) {
        if (k == 0) return P(1, i) - P(0, i);
        if (k == S - 1) return P(S - 1, i) - P(S - 2, i);
        return (P(k + 1, i) - P(k - 1, i)) * 0.5;
    };
    auto chordwise = [&](int k, int i) { return (P(k, i + 1) - P(k, i - 1)) * 0.5; };
    const double third = 1.0 / 3;
    for (int k = 0; k + 1 < S; ++k) {
        for (int i = 0; i < m; ++i) {
            const int j = (i + 1) % m;
            const int ia = k * m + i, ib = (k + 1) * m + i, ic = k * m + j, ie = (k + 1) * m + j;
            const Point3 A = P(k, i), B = P(k + 1, i), C = P(k, j), E = P(k + 1, j);
            // Each tangent is limited against the chord of the side it belongs to, so the cells on
            // both sides of an edge arrive at identical values and their patches meet without a
            // gap.
            const Point3 TuA = limit_tangent(radial(k, i), B - A), TuB = limit_tangent(radial(k + 1, i), B - A);
            const Point3 TuC = limit_tangent(radial(k, j), E - C), TuE = limit_tangent(radial(k + 1, j), E - C);
            const Point3 TvA = limit_tangent(chordwise(k, i), C - A), TvC = limit_tangent(chordwise(k, j), C - A);
            const Point3 TvB = limit_tangent(chordwise(k + 1, i), E - B), TvE = limit_tangent(chordwise(k + 1, j), E - B);
            ON_NurbsSurface *s = ON_NurbsSurface::New(3, false, 4, 4, 4, 4);
            // Rows run from section k to k + 1 and columns from point i to i + 1. The border
            // control points match those of the four edge curves; each inner one adds both thirds
            // to its corner, which means zero twist there.
            const Point3 cv[4][4] = {
                {A, A + TvA * third, C - TvC * third, C},
                {A + TuA * third, A + TuA * third + TvA * third, C + TuC * third - TvC * third, C + TuC * third},
                {B - TuB * third, B - TuB * third + TvB * third, E - TuE * third - TvE * third, E - TuE * third},
                {B, B + TvB * third, E - TvE * third, E},
            };
            for (int a = 0; a < 4; ++a)
                for (int c = 0; c < 4; ++c)
                    s->SetCV(a, c, on(cv[a][c]));
            for (int dir = 0; dir < 2; ++dir)
                for (int kn = 0; kn < 6; ++kn)
                    s->SetKnot(dir, kn, kn < 3 ? 0.0 : 1.0);
            const int eAB = brep_cubic_edge(b, ia, ib, TuA, TuB);
            const int eBE = brep_cubic_edge(b, ib, ie, TvB, TvE);
            const int eCE = brep_cubic_edge(b, ic, ie, TuC, TuE);
            const int eAC = brep_cubic_edge(b, ia, ic, TvA, TvC);
            const int si = b.brep->AddSurface(s);
            ON_BrepFace &face = b.brep->NewFace(si);
            ON_BrepLoop &loop = b.brep->NewLoop(ON_BrepLoop::outer, face);
            // The loop runs A, B, E, C around the unit square, so CE and AC are walked against the
            // direction in which they were requested. The last argument has to match the side: 4
            // for v = 0, 5 for u = 1, 6 for v = 1 and 3 for u = 0.
            add_trim(b, loop, eAB, ia, ib, ON_2dPoint(0, 0), ON_2dPoint(1, 0), 4);
            add_trim(b, loop, eBE, ib, ie, ON_2dPoint(1, 0), ON_2dPoint(1, 1), 5);
            add_trim(b, loop, eCE, ie, ic, ON_2dPoint(1, 1), ON_2dPoint(0, 1), 6);
            add_trim(b, loop, eAC, ic, ia, ON_2dPoint(0, 1), ON_2dPoint(0, 0), 3);
        }
    }
    // The root fan walks the ring upward and the tip fan downward, each opposite to the adjoining
    // patches' walk of the same edge. That keeps the face orientations consistent across the
    // closed shell.
    for (int i = 0; i < m; ++i)
        brep_flat_triangle(b, S * m, i, (i + 1) % m);
    const int L = (S - 1) * m;
    for (int j = 0; j < m; ++j)
        brep_flat_triangle(b, L + (j + 1) % m, L + j, S * m + 1);
    b.brep->Standardize();
    b.brep->Compact();
    return b.brep;
}

void write_blade_brep(rt_wdb *wdbp, const std::string &name, const PropellerOptions &o, double phase)
{
    ON::Begin();
    BrepBuilder b;
    // If building throws, b.brep is still null because the assignment never happened, so only the
    // library shutdown is needed before passing the exception on.
    try {
        b.brep = build_blade_brep(o, phase);
    } catch (...) {
        ON::End();
        throw;
    }
    // Deletes the brep while the library is still running, then shuts it down. Each exit below
    // calls this exactly once.
    auto finish = [&] {
        delete b.brep;
        ON::End();
    };
    ON_TextLog log;
    if (!b.brep->IsValid(&log)) {
        log.Print("Invalid propeller blade BREP\n");
        finish();
        zu_exit(1, "ERROR: generated blade BREP did not pass OpenNURBS validation\n");
    }
    bool manifold = false, oriented = false, boundary = true;
    // SetSolidOrientationForExperts takes the caller's word for it, so the shell is marked solid
    // only after it proves manifold, oriented and free of boundary edges. The three flags stay set
    // for the error message.
    auto orient = [&] {
        oriented = false;
        boundary = true;
        manifold = b.brep->IsManifold(&oriented, &boundary);
        if (manifold && oriented && !boundary)
            b.brep->SetSolidOrientationForExperts(1);
    };
    if (!b.brep->IsSolid()) {
        orient();
        if (!b.brep->IsSolid()) {
            // Second attempt with all faces reversed. If this fails too, the flags reported are
            // those of the flipped brep.
            b.brep->Flip();
            orient();
        }
        if (!b.brep->IsSolid()) {
            finish();
            zu_exit(1, "ERROR: generated blade BREP is valid but not solid: manifold=%s oriented=%s boundary=%s\n",
                    manifold ? "true" : "false", oriented ? "true" : "false", boundary ? "true" : "false");
        }
    }
    // A nonzero result means failure. The brep has to stay alive until this call returns, so
    // finish comes only afterwards on both paths.
    if (mk_brep(wdbp, name.c_str(), b.brep)) {
        finish();
        zu_exit(1, "ERROR: unable to write blade BREP %s\n", name.c_str());
    }
    finish();
}

}  // namespace propeller
