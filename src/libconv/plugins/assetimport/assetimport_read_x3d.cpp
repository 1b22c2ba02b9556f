// The X3D NURBS import of the Asset Importer reader: NurbsPatchSurface and NurbsTrimmedSurface
// elements become one-face B-reps, NurbsCurve elements B-reps of one edge, each written with a
// region under the run's "all.g". Placement, defaults and knot conventions are those of X3D.
//
// The document is walked without recursion, so that no nesting depth ends the process.

#include <math.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include <brepkit/brep.h>
#include <brepkit/line_curve.h>
#include <brepkit/nurbs_curve.h>
#include <brepkit/nurbs_surface.h>
#include <brepkit/polyline_curve.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/argv.h>
#include <zu/color.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "assetimport.h"

namespace {

// Serves two kinds of distance: the gap between the ends of a polyline in surface parameters, and
// the gap between trim ends on the surface in scaled model units. A gap exactly equal to it still
// counts as joined.
constexpr double kJoinTolerance = 2.3283064365386963e-10;  // 2^-32

// Names match whatever namespace prefix the document uses: "x3d:Shape" gives "Shape", and a name
// without a colon is returned whole. The result points into the node's own name, so it lives no
// longer than the document.
const char *local_name(const pugi::xml_node &n) {
    const char *name = n.name();
    const char *colon = strrchr(name, ':');
    return colon ? colon + 1 : name;
}

bool is(const pugi::xml_node &n, const char *name) {
    return n.type() == pugi::node_element && zu_strcmp(local_name(n), name) == 0;
}

// The first element below e, in document order, with the local name.
pugi::xml_node descendant(const pugi::xml_node &e, const char *name) {
    // A preorder walk that steps through child, sibling and parent links, so its memory use does
    // not grow with depth. The element e itself is not tested, and a null node comes back when
    // nothing matches.
    pugi::xml_node n = e.first_child();
    while (n && n != e) {
        if (is(n, name)) return n;
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && n != e && !n.next_sibling()) n = n.parent();
        // The climb stops at e itself, so the siblings of e are never searched.
        if (!n || n == e) break;
        n = n.next_sibling();
    }
    return pugi::xml_node();
}

// Coordinate wins over CoordinateDouble even when the latter stands earlier in the document,
// because the second search runs only after the first finds nothing.
pugi::xml_node coordinate(const pugi::xml_node &e) {
    pugi::xml_node c = descendant(e, "Coordinate");
    return c ? c : descendant(e, "CoordinateDouble");
}

// Trims the message buffer in place and returns a copy, so callers may free the buffer and still
// use the text.
std::string trimmed(zu_vls *msgs) {
    zu_vls_trimspace(msgs);
    return zu_vls_strlen(msgs) ? std::string(zu_vls_addr(msgs)) : std::string();
}

// ---- Value readers --------------------------------------------------------------------------

std::vector<double> numbers(const pugi::xml_node &e, const char *attribute) {
    // An absent or empty attribute gives an empty list. A refused word is left out with a warning,
    // so "1 x 3" gives two numbers; callers judge a list by its length.
    std::vector<double> out;
    const pugi::xml_attribute a = e.attribute(attribute);
    if (!a || !*a.value()) return out;
    std::string text = a.value();
    // Commas count as separators, so "0 0 0, 1 0 0" reads as six numbers.
    std::replace(text.begin(), text.end(), ',', ' ');
    // The split works on a writable copy, and the words point into it, so buf must outlive the
    // loop below.
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    // A word takes at least one character plus a separator or the final null, so half the buffer
    // size bounds the word count. "1 2 3" fills 6 bytes and holds 3 words, under a limit of 4. The
    // array has one slot more for a closing null pointer.
    const size_t lim = buf.size() / 2 + 1;
    std::vector<char *> words(lim + 1, nullptr);
    const size_t count = zu_argv_from_string(words.data(), lim, buf.data());
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const char *w = words[i];
        zu_vls msgs = ZU_VLS_EMPTY;
        double d = 0;
        const int used = zu_opt_fastf_t(&msgs, 1, &w, &d);
        // Infinities and NaNs are refused too: no geometry is made from them.
        if (used == 1 && isfinite(d)) {
            out.push_back(d);
        } else {
            const std::string m = trimmed(&msgs);
            zu_log("WARNING: skipping invalid X3D numeric value '%s'%s%s\n", w, m.empty() ? "" : ": ", m.c_str());
        }
        zu_vls_free(&msgs);
    }
    return out;
}

// An absent attribute yields the default silently, an unreadable one yields it with a warning.
// Range checks are left to the callers.
int integer(const pugi::xml_node &e, const char *attribute, int def) {
    const pugi::xml_attribute a = e.attribute(attribute);
    if (!a) return def;
    const char *value = a.value();
    zu_vls msgs = ZU_VLS_EMPTY;
    int v = def;
    if (zu_opt_int(&msgs, 1, &value, &v) != 1) {
        const std::string m = trimmed(&msgs);
        zu_log("WARNING: invalid X3D integer value '%s' for %s; using %d%s%s%s\n", value, attribute, def,
               m.empty() ? "" : " (", m.c_str(), m.empty() ? "" : ")");
        // The default is put back whatever the failed parse may have left in v.
        v = def;
    }
    zu_vls_free(&msgs);
    return v;
}

// The caller fills out with the default beforehand; an absent or unreadable attribute leaves it as
// it was.
void vector(const pugi::xml_node &e, const char *attribute, double out[3]) {
    const pugi::xml_attribute a = e.attribute(attribute);
    if (!a) return;
    const char *value = a.value();
    zu_vls msgs = ZU_VLS_EMPTY;
    // Parsing goes into a copy, so a value that fails halfway cannot leave out with a mix of old
    // and new components.
    double v[3] = {out[0], out[1], out[2]};
    if (zu_opt_vect_t(&msgs, 1, &value, v) != 1) {
        const std::string m = trimmed(&msgs);
        zu_log("WARNING: invalid X3D vector value '%s' for %s%s%s%s\n", value, attribute, m.empty() ? "" : " (",
               m.c_str(), m.empty() ? "" : ")");
    } else {
        for (int k = 0; k < 3; ++k) out[k] = v[k];
    }
    zu_vls_free(&msgs);
}

// ---- Placement ------------------------------------------------------------------------------

// The rotation about an axis through the origin; a vanishing axis gives the identity.
void rotation(mat_t m, const std::vector<double> &list) {
    // A list of fewer than four numbers keeps the z axis and angle 0, which is no rotation.
    // Numbers past the fourth are ignored.
    double axis[3] = {0, 0, 1}, angle = 0;
    if (list.size() >= 4) {
        axis[0] = list[0];
        axis[1] = list[1];
        axis[2] = list[2];
        angle = list[3];
    }
    const double sq = axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2];
    const double len = sqrt(sq);
    if (len < 1e-77) {
        MAT_IDN(m);
        return;
    }
    // An axis whose squared length is already within this distance of 1 is used unchanged; others
    // are divided by their length. The axis 0 0 2 has squared length 4 and length 2, and becomes 0
    // 0 1.
    if (fabs(sq - 1.0) >= 1.1920928955078125e-7) {
        if (len < 2.220446049250313e-16) {
            axis[0] = axis[1] = axis[2] = 0;
        } else {
            for (double &c : axis) c /= len;
        }
    }
    const double origin[3] = {0, 0, 0};
    zn_mat_arb_rot(m, origin, axis, angle);
}

// Matrices here are row-major and act on column vectors, so the offsets fill the fourth column, at
// indices 3, 7 and 11. place() reads them in the same layout.
void translation(mat_t m, double x, double y, double z) {
    MAT_IDN(m);
    m[3] = x;
    m[7] = y;
    m[11] = z;
}

// The placement of everything below an element: the Transform ancestors composed, the
// outermost applied last.
void placement(const pugi::xml_node &e, mat_t out) {
    // Climbing from the parent collects the innermost Transform first, so the loop below runs
    // backwards to start at the outermost. Without a Transform ancestor the result stays the
    // identity.
    std::vector<pugi::xml_node> transforms;
    for (pugi::xml_node p = e.parent(); p; p = p.parent())
        if (is(p, "Transform")) transforms.push_back(p);
    MAT_IDN(out);
    for (auto it = transforms.rbegin(); it != transforms.rend(); ++it) {
        // These defaults describe a Transform that changes nothing; vector() overwrites them only
        // with readable values.
        double T[3] = {0, 0, 0}, C[3] = {0, 0, 0}, S[3] = {1, 1, 1};
        vector(*it, "translation", T);
        vector(*it, "center", C);
        vector(*it, "scale", S);
        std::vector<double> r = numbers(*it, "rotation");
        std::vector<double> so = numbers(*it, "scaleOrientation");
        mat_t t, c, ci, R, SR, SRi, Sm;
        translation(t, T[0], T[1], T[2]);
        translation(c, C[0], C[1], C[2]);
        translation(ci, -C[0], -C[1], -C[2]);
        rotation(R, r);
        rotation(SR, so);
        // The inverse of the scale orientation is the same axis with the angle negated. A list too
        // short to hold an angle makes both rotations the identity, so they still cancel.
        if (so.size() >= 4) so[3] = -so[3];
        rotation(SRi, so);
        MAT_IDN(Sm);
        Sm[0] = S[0];
        Sm[5] = S[1];
        Sm[10] = S[2];
        mat_t a, b;
        // Builds translation * center * rotation * scaleOrientation * scale * inverse
        // scaleOrientation * inverse center, of which the rightmost acts on a point first. With
        // center 1 and scale 3 along x, the point 2 goes to 1, then 3, then 4. The buffers a and b
        // alternate so that no product is written over its own input.
        zn_mat_mul(a, t, c);
        zn_mat_mul(b, a, R);
        zn_mat_mul(a, b, SR);
        zn_mat_mul(b, a, Sm);
        zn_mat_mul(a, b, SRi);
        zn_mat_mul(b, a, ci);
        // The inner matrix is multiplied on the right, so it acts before its ancestors: an outer
        // translation of 10 around an inner scale of 2 takes x = 1 to 12. The product goes through
        // a because out is also an input.
        zn_mat_mul(a, out, b);
        MAT_COPY(out, a);
    }
}

// The unit scale is applied after the matrix, so translations are scaled along with the points: x
// = 1 moved by 10 at scale 1000 ends at 11000. The homogeneous divide is skipped for 1, where it
// changes nothing, and for 0, where it is impossible.
ON_3dPoint place(const mat_t m, double x, double y, double z, double scale) {
    double p[4];
    for (int r = 0; r < 4; ++r) p[r] = m[4 * r] * x + m[4 * r + 1] * y + m[4 * r + 2] * z + m[4 * r + 3];
    if (p[3] != 0 && p[3] != 1) {
        p[0] /= p[3];
        p[1] /= p[3];
        p[2] /= p[3];
    }
    return ON_3dPoint(p[0] * scale, p[1] * scale, p[2] * scale);
}

// ---- Knots ----------------------------------------------------------------------------------

template <class SetKnot, class Clamp>
void set_knots(const std::vector<double> &list, int k, const char *what, SetKnot set, Clamp clamp) {
    // X3D lists order + points knots, while OpenNURBS keeps two fewer, without the first and last,
    // and k is that smaller count. For order 3 and 4 points k is 5: the list 0 0 0 1 2 2 2 has 7
    // entries and is stored as 0 0 1 2 2.
    if (list.size() == static_cast<size_t>(k) + 2) {
        for (int i = 0; i < k; ++i) set(i, list[i + 1]);
    } else if (list.size() == static_cast<size_t>(k)) {
        // A list already in the shorter OpenNURBS form is copied as it stands.
        for (int i = 0; i < k; ++i) set(i, list[i]);
    } else {
        // A missing list is normal and takes the default knots silently; only a list of the wrong
        // length earns a warning.
        if (!list.empty())
            zu_log("WARNING: X3D NURBS %s knot count mismatch; using clamped uniform knots\n", what);
        clamp();
    }
}

// Shared by the 3D curves and the 2D trim curves. The curve must already have its order and point
// count, since its knot count decides how the list is read.
void curve_knots(ON_NurbsCurve *c, const std::vector<double> &list) {
    set_knots(
        list, c->KnotCount(), "curve", [c](int i, double v) { c->SetKnot(i, v); },
        [c] { c->MakeClampedUniformKnotVector(1.0); });
}

// ---- Geometry -------------------------------------------------------------------------------

std::vector<double> control_points(const pugi::xml_node &e) {
    // Without a coordinate node the list is empty, which the callers' point count checks then
    // reject.
    const pugi::xml_node c = coordinate(e);
    return c ? numbers(c, "point") : std::vector<double>();
}

// Builds and writes one object per call to convert(), which picks curve() or surface(). Both
// return a new B-rep that the caller owns, or null after logging a warning. The read state is held
// by reference and must outlive the walker.
struct Walk {
    assetimport_read_state &st;

    double scale() const { return st.gcv_options->scale_factor; }

    ON_Brep *curve(const pugi::xml_node &e) {
        mat_t m;
        placement(e, m);
        const int order = integer(e, "order", 3);
        const std::vector<double> pts = control_points(e);
        const std::vector<double> w = numbers(e, "weight");
        // Whole triples count as points, and a leftover one or two numbers are dropped: 11 numbers
        // make 3 points.
        const size_t n = pts.size() / 3;
        // A NURBS curve needs at least as many points as its order. Order is checked against 2
        // before the cast, so a negative value never turns into a huge unsigned one, and the last
        // test keeps n within int.
        if (n < 2 || order < 2 || static_cast<size_t>(order) > n || n > static_cast<size_t>(INT32_MAX)) {
            zu_log("WARNING: skipping malformed X3D NURBS curve\n");
            return nullptr;
        }
        // Weights count only when there is exactly one per point; otherwise the points are used
        // without them.
        const bool rational = w.size() == n;
        if (!rational && !w.empty())
            zu_log("WARNING: X3D NURBS curve weight count mismatch; importing as non-rational\n");
        std::unique_ptr<ON_NurbsCurve> c(ON_NurbsCurve::New(3, rational, order, static_cast<int>(n)));
        if (!c) {
            zu_log("WARNING: skipping malformed X3D NURBS curve\n");
            return nullptr;
        }
        curve_knots(c.get(), numbers(e, "knot"));
        for (size_t i = 0; i < n; ++i) {
            const ON_3dPoint p = place(m, pts[3 * i], pts[3 * i + 1], pts[3 * i + 2], scale());
            // OpenNURBS stores rational points premultiplied by their weight, so the point is
            // placed first and weighted after: (2, 0, 0) with weight 0.5 is stored as (1, 0, 0,
            // 0.5).
            if (rational)
                c->SetCV(static_cast<int>(i), ON_4dPoint(p.x * w[i], p.y * w[i], p.z * w[i], w[i]));
            else
                c->SetCV(static_cast<int>(i), p);
        }
        ON_Brep *brep = ON_Brep::New();
        // The end points are read before the next line hands the curve to the B-rep, after which c
        // is empty.
        const ON_3dPoint start = c->PointAtStart(), end = c->PointAtEnd();
        const int c3 = brep->AddEdgeCurve(c.release());
        ON_BrepVertex &v0 = brep->NewVertex(start, 0);
        ON_BrepVertex &v1 = brep->NewVertex(end, 0);
        brep->NewEdge(v0, v1, c3, nullptr, 0);
        brep->Compact();
        return brep;
    }

    // A 2D trim curve of a contour child, or null when the child gives none.
    ON_Curve *trim_curve(const pugi::xml_node &e) {
        // The caller takes ownership of the result. Coordinates here are parameters of the
        // surface, so neither the Transform placement nor the unit scale is applied to them.
        if (is(e, "NurbsCurve2D")) {
            const int order = integer(e, "order", 3);
            std::vector<double> uv = numbers(e, "controlPoint");
            // The element's own attribute comes first, and a coordinate node below it is read only
            // when that attribute gives no numbers.
            if (uv.empty()) uv = control_points(e);
            const std::vector<double> w = numbers(e, "weight");
            // Numbers are taken in pairs, so an odd one at the end is dropped.
            const size_t n = uv.size() / 2;
            if (n < 2 || order < 2 || static_cast<size_t>(order) > n || n > static_cast<size_t>(INT32_MAX))
                return nullptr;
            const bool rational = w.size() == n;
            ON_NurbsCurve *c = ON_NurbsCurve::New(2, rational, order, static_cast<int>(n));
            if (!c) return nullptr;
            curve_knots(c, numbers(e, "knot"));
            for (size_t i = 0; i < n; ++i) {
                if (rational)
                    c->SetCV(static_cast<int>(i), ON_4dPoint(uv[2 * i] * w[i], uv[2 * i + 1] * w[i], 0, w[i]));
                else
                    c->SetCV(static_cast<int>(i), ON_3dPoint(uv[2 * i], uv[2 * i + 1], 0));
            }
            return c;
        }
        if (is(e, "ContourPolyline2D") || is(e, "Polyline2D")) {
            std::vector<double> uv = numbers(e, "controlPoint");
            if (uv.empty()) uv = numbers(e, "lineSegments");
            // Two points, that is four numbers, are the least that make a segment.
            if (uv.size() < 4) return nullptr;
            ON_3dPointArray points;
            for (size_t i = 0; i + 1 < uv.size(); i += 2) points.Append(ON_3dPoint(uv[i], uv[i + 1], 0));
            // Three or more points that do not end where they began are closed by repeating the
            // first: 0 0, 1 0, 1 1 becomes four points. A line of two points stays a single
            // segment.
            if (points.Count() > 2 && points[points.Count() - 1].DistanceTo(points[0]) > kJoinTolerance) {
                // The point is copied first because appending may move the storage that points[0]
                // refers to.
                const ON_3dPoint first = points[0];
                points.Append(first);
            }
            return new ON_PolylineCurve(points);
        }
        return nullptr;
    }

    // One loop of the face from a Contour2D element; false when it gives none.
    bool trim_loop(ON_Brep &brep, ON_BrepFace &face, const ON_Surface &srf, const pugi::xml_node &contour,
                   bool outer) {
        // The curves are gathered before the B-rep is touched, so a contour without usable curves
        // leaves no empty loop behind.
        std::vector<ON_Curve *> curves;
        for (pugi::xml_node c = contour.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element)
                if (ON_Curve *tc = trim_curve(c)) curves.push_back(tc);
        if (curves.empty()) return false;
        ON_BrepLoop &loop = brep.NewLoop(outer ? ON_BrepLoop::outer : ON_BrepLoop::inner, face);
        const int loop_index = loop.m_loop_index;
        int first_vertex = -1, previous_end = -1;
        for (size_t k = 0; k < curves.size(); ++k) {
            ON_Curve *tc = curves[k];
            const ON_Interval dom = tc->Domain();
            const int spans = tc->SpanCount();
            // The 3D edge is a polyline sampled from the surface along the trim curve. The sample
            // count grows with the spans but never falls below 16: one span gives 16, two give 17,
            // five give 41.
            const int m = std::max(16, 8 * spans + 1);
            ON_3dPointArray pts;
            for (int i = 0; i < m; ++i) {
                // Dividing by m - 1 spreads the samples over the whole domain, both ends included.
                const double t = dom[0] + (dom[1] - dom[0]) * static_cast<double>(i) / (m - 1);
                const ON_3dPoint uv = tc->PointAt(t);
                pts.Append(srf.PointAt(uv.x, uv.y));
            }
            auto *c3 = new ON_PolylineCurve(pts);
            // Edge and trim share one domain, so an equal parameter means a corresponding place on
            // both.
            c3->SetDomain(dom[0], dom[1]);

            const ON_3dPoint suv = tc->PointAtStart(), euv = tc->PointAtEnd();
            const ON_3dPoint sp = srf.PointAt(suv.x, suv.y), ep = srf.PointAt(euv.x, euv.y);
            int vs;
            // Consecutive curves share a vertex when their ends meet within the tolerance;
            // otherwise the curve starts at a new vertex. The previous end is -1 for the first
            // curve, which therefore makes its own.
            if (previous_end >= 0 && brep.m_V[previous_end].point.DistanceTo(sp) <= kJoinTolerance)
                vs = previous_end;
            else
                vs = brep.NewVertex(sp, 0).m_vertex_index;
            // Set before the end vertex is chosen, because a contour of one closed curve is both
            // first and last, and its edge then starts and ends at this vertex.
            if (k == 0) first_vertex = vs;
            int ve;
            // Only the last curve may close the loop onto the first vertex.
            if (k + 1 == curves.size() && brep.m_V[first_vertex].point.DistanceTo(ep) <= kJoinTolerance)
                ve = first_vertex;
            else
                ve = brep.NewVertex(ep, 0).m_vertex_index;

            const int c3i = brep.AddEdgeCurve(c3);
            ON_BrepEdge &edge = brep.NewEdge(brep.m_V[vs], brep.m_V[ve], c3i, nullptr, 0);
            // Records whether the trim runs along a side or an isoparametric line of the surface.
            const ON_Surface::ISO iso = srf.IsIsoparametric(*tc);
            // The B-rep owns the trim curve from here on.
            const int c2i = brep.AddTrimCurve(tc);
            ON_BrepTrim &trim = brep.NewTrim(edge, false, brep.m_L[loop_index], c2i);
            trim.m_type = ON_BrepTrim::boundary;
            trim.m_iso = iso;
            trim.m_tolerance[0] = trim.m_tolerance[1] = 0;
            previous_end = ve;
        }
        return true;
    }

    // Bounds the face by the full parameter rectangle. Corners are numbered counterclockwise in
    // parameter space from (u0, v0), and kept as indices because the vertex array may move as it
    // grows.
    void natural_boundary(ON_Brep &brep, ON_BrepFace &face, const ON_Surface &srf) {
        const ON_Interval ud = srf.Domain(0), vd = srf.Domain(1);
        const double u0 = ud[0], u1 = ud[1], v0 = vd[0], v1 = vd[1];
        int v[4];
        v[0] = brep.NewVertex(srf.PointAt(u0, v0), 0).m_vertex_index;
        v[1] = brep.NewVertex(srf.PointAt(u1, v0), 0).m_vertex_index;
        v[2] = brep.NewVertex(srf.PointAt(u1, v1), 0).m_vertex_index;
        v[3] = brep.NewVertex(srf.PointAt(u0, v1), 0).m_vertex_index;
        const int loop_index = brep.NewLoop(ON_BrepLoop::outer, face).m_loop_index;
        struct Side {
            int from, to, dir;
            double c;
            bool reversed;
            ON_2dPoint a, b;
            ON_Surface::ISO iso;
        };
        // The sides run south, east, north, west, each starting at the corner where the one before
        // ended. Direction 0 lets u vary at a fixed v, direction 1 lets v vary at a fixed u. North
        // and west run against the rising parameter, so their curves are reversed.
        const Side sides[4] = {
            {0, 1, 0, v0, false, ON_2dPoint(u0, v0), ON_2dPoint(u1, v0), ON_Surface::S_iso},
            {1, 2, 1, u1, false, ON_2dPoint(u1, v0), ON_2dPoint(u1, v1), ON_Surface::E_iso},
            {2, 3, 0, v1, true, ON_2dPoint(u1, v1), ON_2dPoint(u0, v1), ON_Surface::N_iso},
            {3, 0, 1, u0, true, ON_2dPoint(u0, v1), ON_2dPoint(u0, v0), ON_Surface::W_iso},
        };
        for (const Side &s : sides) {
            ON_Curve *iso = srf.IsoCurve(s.dir, s.c);
            if (!iso) continue;
            if (s.reversed) iso->Reverse();
            // Read after the reversal, because OpenNURBS negates and swaps the domain when it
            // reverses a curve: 0 to 2 becomes -2 to 0. The trim line is then given the same
            // domain as its edge.
            const ON_Interval dom = iso->Domain();
            const int c3i = brep.AddEdgeCurve(iso);
            ON_BrepEdge &edge = brep.NewEdge(brep.m_V[v[s.from]], brep.m_V[v[s.to]], c3i, nullptr, 0);
            auto *line = new ON_LineCurve(s.a, s.b);
            line->SetDomain(dom[0], dom[1]);
            const int c2i = brep.AddTrimCurve(line);
            ON_BrepTrim &trim = brep.NewTrim(edge, false, brep.m_L[loop_index], c2i);
            trim.m_type = ON_BrepTrim::boundary;
            trim.m_iso = s.iso;
            trim.m_tolerance[0] = trim.m_tolerance[1] = 0;
        }
    }

    ON_Brep *surface(const pugi::xml_node &e) {
        mat_t m;
        placement(e, m);
        // 0 stands for a missing dimension, which the lines below try to derive from the other
        // one.
        int ud = integer(e, "uDimension", 0), vd = integer(e, "vDimension", 0);
        const int uo = integer(e, "uOrder", 3), vo = integer(e, "vOrder", 3);
        const std::vector<double> pts = control_points(e);
        const std::vector<double> w = numbers(e, "weight");
        const long long n = static_cast<long long>(pts.size() / 3);
        // With 12 points and a vDimension of 4, uDimension becomes 3. If the points do not divide
        // evenly it stays 0 and the surface is rejected below.
        if (ud == 0 && vd != 0) ud = n % vd == 0 ? static_cast<int>(n / vd) : 0;
        else if (vd == 0 && ud != 0) vd = n % ud == 0 ? static_cast<int>(n / ud) : 0;
        // The product is taken in 64 bits, since two large dimensions could overflow int.
        const long long count = static_cast<long long>(ud) * vd;
        // n complete triples hold at least 3 * count numbers exactly when n >= count.
        if (ud < 2 || vd < 2 || uo < 2 || vo < 2 || uo > ud || vo > vd || n < count) {
            zu_log("WARNING: skipping malformed X3D NURBS surface\n");
            return nullptr;
        }
        // Weights are compared with the grid size, not the number of points read, because points
        // beyond the grid are ignored.
        const bool rational = static_cast<long long>(w.size()) == count;
        if (!rational && !w.empty())
            zu_log("WARNING: X3D NURBS surface weight count mismatch; importing as non-rational\n");
        std::unique_ptr<ON_NurbsSurface> s(ON_NurbsSurface::New(3, rational, uo, vo, ud, vd));
        if (!s) {
            zu_log("WARNING: skipping malformed X3D NURBS surface\n");
            return nullptr;
        }
        // A plain pointer for the knot setters below; ownership stays with s until the surface is
        // handed to the B-rep.
        ON_NurbsSurface *sp = s.get();
        for (int dir = 0; dir < 2; ++dir)
            set_knots(
                numbers(e, dir ? "vKnot" : "uKnot"), sp->KnotCount(dir), "surface",
                [sp, dir](int i, double v) { sp->SetKnot(dir, i, v); },
                [sp, dir] { sp->MakeClampedUniformKnotVector(dir, 1.0); });
        for (int i = 0; i < vd; ++i)
            for (int j = 0; j < ud; ++j) {
                // Points are listed with u running fastest. With uDimension 4, row 2 and column 1
                // is point 2 * 4 + 1 = 9; SetCV takes the u index first.
                const size_t k = static_cast<size_t>(i) * ud + j;
                const ON_3dPoint p = place(m, pts[3 * k], pts[3 * k + 1], pts[3 * k + 2], scale());
                if (rational)
                    sp->SetCV(j, i, ON_4dPoint(p.x * w[k], p.y * w[k], p.z * w[k], w[k]));
                else
                    sp->SetCV(j, i, p);
            }

        ON_Brep *brep = ON_Brep::New();
        const int si = brep->AddSurface(s.release());
        ON_BrepFace &face = brep->NewFace(si);
        const pugi::xml_attribute ccw = e.attribute("ccw");
        // The face is flipped only for a non-empty ccw value that reads as false; a missing or
        // empty one keeps the orientation of the surface.
        if (ccw && *ccw.value() && zu_str_false(ccw.value())) face.m_bRev = true;
        const int face_index = face.m_face_index;
        // Refers to the surface now owned by the B-rep, which the boundary builders evaluate to
        // place their vertices and edges.
        const ON_Surface &srf = *brep->m_S[si];

        // Two flags, because a trimmed surface without contours takes the natural boundary
        // silently, while one whose contours gave no loop takes it with a warning.
        bool loops = false, contours = false;
        if (is(e, "NurbsTrimmedSurface")) {
            bool first = true;
            for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
                if (!is(c, "Contour2D")) continue;
                contours = true;
                // A contour's role goes by its position: the first makes the outer loop, later
                // ones make inner loops.
                if (trim_loop(*brep, brep->m_F[face_index], srf, c, first)) loops = true;
                first = false;
            }
        }
        if (!loops) {
            if (contours)
                zu_log("WARNING: unable to import X3D NURBS trim contours; using natural surface boundary\n");
            natural_boundary(*brep, brep->m_F[face_index], srf);
        }
        brep->Compact();
        return brep;
    }

    void convert(const pugi::xml_node &e, bool is_curve) {
        // Names first: they are taken even when the element turns out malformed.
        std::string proposed = "nurbs";
        // The nearest Shape supplies the colour. The name may come from a Shape further out,
        // because the search below passes over those without a DEF.
        pugi::xml_node shape;
        for (pugi::xml_node p = e.parent(); p; p = p.parent())
            if (is(p, "Shape")) {
                shape = p;
                break;
            }
        // The element's own DEF comes first, then that of the closest Shape that has one, then the
        // fixed word. The B-rep and the region each get a name made from the same proposal.
        if (e.attribute("DEF")) {
            proposed = e.attribute("DEF").value();
        } else {
            for (pugi::xml_node p = e.parent(); p; p = p.parent())
                if (is(p, "Shape") && p.attribute("DEF")) {
                    proposed = p.attribute("DEF").value();
                    break;
                }
        }
        std::string brep_name, region_name;
        assetimport_unique_name(brep_name, proposed.c_str(), st.gcv_options->default_name, true);
        assetimport_unique_name(region_name, proposed.c_str(), st.gcv_options->default_name, false);

        // The B-rep is needed only until it is written, and is freed on every way out of the
        // method.
        std::unique_ptr<ON_Brep> brep(is_curve ? curve(e) : surface(e));
        if (!brep) return;

        unsigned char rgb[3];
        bool coloured = false;
        if (shape) {
            const pugi::xml_node appearance = descendant(shape, "Appearance");
            const pugi::xml_node material = appearance ? descendant(appearance, "Material") : pugi::xml_node();
            if (material) {
                const std::vector<double> d = numbers(material, "diffuseColor");
                if (d.size() >= 3) {
                    double c[3];
                    // Components are clamped to the range 0 to 1: 1.5 becomes 1 and -0.2 becomes
                    // 0.
                    for (int k = 0; k < 3; ++k) c[k] = d[k] < 0 ? 0 : d[k] > 1 ? 1 : d[k];
                    zu_color color;
                    // rgb is filled only when both conversions succeed; otherwise the region is
                    // written with a null colour.
                    coloured = zu_color_from_rgb_floats(&color, c) && zu_color_to_rgb_chars(&color, rgb);
                }
            }
        }

        // A failed write returns before the region is made, so no region refers to a missing B-rep
        // and no region number is used up.
        if (mk_brep(st.wdbp, brep_name.c_str(), brep.get()) != 0) {
            zu_log("WARNING: failed to write X3D NURBS brep %s\n", brep_name.c_str());
            return;
        }
        zu_list members;
        ZU_LIST_INIT(&members);
        mk_addmember(brep_name.c_str(), &members, nullptr, WMOP_UNION);
        mk_comb(st.wdbp, region_name.c_str(), &members, 1, nullptr, nullptr, coloured ? rgb : nullptr,
                static_cast<int>(st.next_ident), 0, st.read_options->material_code, 100, 0, 0, 0);
        mk_freemembers(&members);
        // Adds the region to the list the whole run shares.
        mk_addmember(region_name.c_str(), &st.top_members, nullptr, WMOP_UNION);
        // With const_ident set, every region gets the same number; otherwise the number moves on
        // after a region is made, not for elements that were skipped.
        if (!st.read_options->const_ident) ++st.next_ident;
        ++st.nurbs_objects;
    }
};

}  // namespace

// The given element is itself a candidate, and its siblings are not visited. The state gathers the
// results: the member list, the next region number and the object count.
void assetimport_x3d_walk(assetimport_read_state &state, const pugi::xml_node &element) {
    Walk walk{state};
    // Document order, each element before its children, without recursion.
    pugi::xml_node n = element;
    while (n) {
        if (n.type() == pugi::node_element) {
            if (is(n, "NurbsPatchSurface") || is(n, "NurbsTrimmedSurface"))
                walk.convert(n, false);
            else if (is(n, "NurbsCurve"))
                walk.convert(n, true);
        }
        // The walk also goes below a converted element. A NurbsCurve2D inside a contour is not
        // taken for a curve of its own, because whole names are compared.
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && n != element && !n.next_sibling()) n = n.parent();
        // Back at the starting element, or out of nodes, the subtree is finished.
        if (!n || n == element) break;
        n = n.next_sibling();
    }
}
