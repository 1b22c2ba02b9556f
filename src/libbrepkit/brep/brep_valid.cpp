// Validity of a B-rep: indices and back references, curves and surfaces, closed loops and points
// that meet within tolerance. Each fault is one line of the log naming the element.
#include <brepkit/brep.h>
#include <brepkit/text_log.h>

#include "brep/brep_internal.h"

#include <algorithm>
#include <cmath>

namespace {

// The model's point-test floor depends on every vertex; a whole-B-rep check computes it once and
// the element checks it runs take it from here (per thread, so that concurrent checks of other
// B-reps do not see it).
thread_local const ON_Brep *t_floor_brep = nullptr;
// Means something only while t_floor_brep is non-null: it then holds model_floor of that B-rep.
// The two are set and restored together by FloorScope.
thread_local double t_floor = 0.0;

// Matches by address, so an element check called on its own, outside a FloorScope for this B-rep,
// still gets a correct floor by walking the whole vertex table on that call.
double point_floor(const ON_Brep &brep) { return t_floor_brep == &brep ? t_floor : brep_detail::model_floor(brep); }

// Publishes one B-rep's floor for the lifetime of the object and puts the previous pair back
// afterwards, so scopes may nest, even for different B-reps. The vertices must not move while it
// lives, since the floor is not recomputed.
class FloorScope {
public:
    // The initialisers save the outer pair before the body overwrites it.
    explicit FloorScope(const ON_Brep &brep) : brep_(t_floor_brep), floor_(t_floor) {
        t_floor = brep_detail::model_floor(brep);
        t_floor_brep = &brep;
    }
    ~FloorScope() {
        t_floor_brep = brep_;
        t_floor = floor_;
    }
    // A copy would restore the saved pair a second time, possibly after another scope had set its
    // own.
    FloorScope(const FloorScope &) = delete;
    FloorScope &operator=(const FloorScope &) = delete;

private:
    const ON_Brep *brep_;
    double floor_;
};

// Lets unset, negative, infinite or NaN tolerances drop out of the std::max calls below, leaving
// the other tolerances and the floor to decide. A NaN taken into the maximum could make every d <=
// tol test fail, and an infinity would make each one pass.
double tol_or_zero(double t) { return t == ON_UNSET_VALUE || !std::isfinite(t) || t < 0.0 ? 0.0 : t; }

// Counts and remembers whether a check failed, writing its line when there is a log.
class Faults {
public:
    // The log may be null; faults are then still counted through ok_, only not written.
    explicit Faults(ON_TextLog *log) : log_(log) {}
    template <class... A>
    void add(const char *format, A... args) {
        // Recorded before the log is looked at, so the verdict is the same with and without a log.
        ok_ = false;
        if (log_) log_->Print(format, args...);
    }
    bool ok() const { return ok_; }

private:
    ON_TextLog *log_;
    bool ok_ = true;
};

// True when the interval is an increasing part of the curve's domain (up to rounding).
bool inside_domain(const ON_Interval &sub, const ON_Curve &c) {
    const ON_Interval d = c.Domain();
    // The slack grows with the size of the domain's ends: for [0, 9] it is 10 times the zero
    // tolerance. The added 1.0 keeps it above zero when both ends are near 0.
    const double slack = ON_ZERO_TOLERANCE * (std::fabs(d[0]) + std::fabs(d[1]) + 1.0);
    return sub.IsIncreasing() && sub[0] >= d[0] - slack && sub[1] <= d[1] + slack;
}

// The 2D floor of a face: the zero tolerance times the largest coordinate of its domain.
double domain_floor(const ON_Surface *s) {
    // Without a surface the floor is 0, and only the trims' own tolerances count. With a domain of
    // [0, 2] by [-5, 1] the result is 5 times the zero tolerance.
    if (!s) return 0.0;
    const ON_Interval u = s->Domain(0), v = s->Domain(1);
    return ON_ZERO_TOLERANCE * std::max({std::fabs(u[0]), std::fabs(u[1]), std::fabs(v[0]), std::fabs(v[1])});
}

}  // namespace

// Checks the vertex's own data and that each edge it lists uses it. The opposite direction, that
// an edge's vertices list the edge, is tested in IsValidEdge, so both are needed for consistent
// references.
bool ON_Brep::IsValidVertex(int vi, ON_TextLog *log) const {
    Faults f(log);
    const ON_BrepVertex *v = Vertex(vi);
    if (!v) {
        f.add("m_V[%d] is not in the vertex table\n", vi);
        return false;
    }
    // Called directly on a deleted vertex, whose index is negative, this reports a mismatch;
    // IsValidTopology skips such entries beforehand.
    if (v->m_vertex_index != vi) f.add("m_V[%d].m_vertex_index = %d\n", vi, v->m_vertex_index);
    if (!v->point.IsValid()) f.add("m_V[%d].point is not valid\n", vi);
    // Written as a negated >= so that a NaN tolerance is refused as well as a negative one.
    if (v->m_tolerance != ON_UNSET_VALUE && !(v->m_tolerance >= 0.0))
        f.add("m_V[%d].m_tolerance = %g is negative\n", vi, v->m_tolerance);
    // A match at either end is enough, so a closed edge with the same vertex at both ends passes.
    for (int k = 0; k < v->m_ei.Count(); ++k) {
        const ON_BrepEdge *e = Edge(v->m_ei[k]);
        if (!e || e->m_edge_index < 0)
            f.add("m_V[%d].m_ei[%d] = %d is not an edge\n", vi, k, v->m_ei[k]);
        else if (e->m_vi[0] != vi && e->m_vi[1] != vi)
            f.add("m_V[%d].m_ei[%d] = %d: that edge does not use the vertex\n", vi, k, v->m_ei[k]);
    }
    return f.ok();
}

// Collects faults in the references and the curve first, and measures the end points only while
// none has been found. An edge without trims is accepted.
bool ON_Brep::IsValidEdge(int ei, ON_TextLog *log) const {
    Faults f(log);
    const ON_BrepEdge *e = Edge(ei);
    if (!e) {
        f.add("m_E[%d] is not in the edge table\n", ei);
        return false;
    }
    if (e->m_edge_index != ei) f.add("m_E[%d].m_edge_index = %d\n", ei, e->m_edge_index);
    const ON_Curve *c = e->EdgeCurveOf();
    if (!c) {
        f.add("m_E[%d].m_c3i = %d is not a 3d curve\n", ei, e->m_c3i);
    } else {
        // Compares pointers: the edge must run on the very curve object that m_c3i names, not on
        // an equal one. The domain test further down is reached only when that curve is valid.
        if (e->ProxyCurve() != c) f.add("m_E[%d] does not run on m_C3[%d]\n", ei, e->m_c3i);
        if (!c->IsValid()) f.add("m_E[%d]: m_C3[%d] is not valid\n", ei, e->m_c3i);
        else if (!inside_domain(e->ProxyCurveDomain(), *c))
            f.add("m_E[%d]: its piece [%g, %g] is not inside m_C3[%d]'s domain\n", ei, e->ProxyCurveDomain()[0],
                  e->ProxyCurveDomain()[1], e->m_c3i);
    }
    if (e->m_tolerance != ON_UNSET_VALUE && !(e->m_tolerance >= 0.0))
        f.add("m_E[%d].m_tolerance = %g is negative\n", ei, e->m_tolerance);
    const double floor = point_floor(*this);
    for (int k = 0; k < 2; ++k) {
        const ON_BrepVertex *v = Vertex(e->m_vi[k]);
        if (!v) {
            f.add("m_E[%d].m_vi[%d] = %d is not a vertex\n", ei, k, e->m_vi[k]);
            continue;
        }
        if (!brep_detail::holds_int(v->m_ei, ei))
            f.add("m_E[%d]: m_V[%d].m_ei does not list the edge\n", ei, e->m_vi[k]);
        // Any fault so far, including one from the start when k is 1, skips the distance test, so
        // an edge logs at most one distance line.
        if (!c || !f.ok()) continue;
        const ON_3dPoint p = k == 0 ? e->PointAtStart() : e->PointAtEnd();
        // The loosest tolerance wins: an edge tolerance of 0.01 with an unset vertex tolerance
        // gives 0.01, or the floor if that is larger.
        const double tol = std::max({tol_or_zero(e->m_tolerance), tol_or_zero(v->m_tolerance), floor});
        const double d = p.DistanceTo(v->point);
        // The negated comparison also reports a NaN distance.
        if (!(d <= tol))
            f.add("m_E[%d]: its %s is %g from m_V[%d] (tolerance %g)\n", ei, k == 0 ? "start" : "end", d,
                  e->m_vi[k], tol);
    }
    for (int k = 0; k < e->m_ti.Count(); ++k) {
        const ON_BrepTrim *t = Trim(e->m_ti[k]);
        if (!t || t->m_trim_index < 0)
            f.add("m_E[%d].m_ti[%d] = %d is not a trim\n", ei, k, e->m_ti[k]);
        else if (t->m_ei != ei)
            f.add("m_E[%d].m_ti[%d] = %d: that trim's m_ei is %d\n", ei, k, e->m_ti[k], t->m_ei);
    }
    return f.ok();
}

// Works from references to geometry: loop, 2d curve, flags, edge and vertices, and then, if all of
// these hold, the 3d position of both ends on the surface.
bool ON_Brep::IsValidTrim(int ti, ON_TextLog *log) const {
    Faults f(log);
    const ON_BrepTrim *t = Trim(ti);
    if (!t) {
        f.add("m_T[%d] is not in the trim table\n", ti);
        return false;
    }
    if (t->m_trim_index != ti) f.add("m_T[%d].m_trim_index = %d\n", ti, t->m_trim_index);
    const ON_BrepLoop *loop = Loop(t->m_li);
    if (!loop || loop->m_loop_index < 0)
        f.add("m_T[%d].m_li = %d is not a loop\n", ti, t->m_li);
    else if (!brep_detail::holds_int(loop->m_ti, ti))
        f.add("m_T[%d]: m_L[%d].m_ti does not list the trim\n", ti, t->m_li);
    const ON_Curve *c = t->TrimCurveOf();
    if (!c) {
        f.add("m_T[%d].m_c2i = %d is not a 2d curve\n", ti, t->m_c2i);
    } else {
        if (t->ProxyCurve() != c) f.add("m_T[%d] does not run on m_C2[%d]\n", ti, t->m_c2i);
        if (!c->IsValid()) f.add("m_T[%d]: m_C2[%d] is not valid\n", ti, t->m_c2i);
        else if (!inside_domain(t->ProxyCurveDomain(), *c))
            f.add("m_T[%d]: its piece is not inside m_C2[%d]'s domain\n", ti, t->m_c2i);
    }
    // The type unknown passes here; without an edge it is refused later by
    // IsValidTolerancesAndFlags.
    if (t->m_type < ON_BrepTrim::unknown || t->m_type >= ON_BrepTrim::trim_type_count)
        f.add("m_T[%d].m_type = %d is not a trim type\n", ti, static_cast<int>(t->m_type));
    if (t->m_iso < ON_Surface::not_iso || t->m_iso >= ON_Surface::iso_count)
        f.add("m_T[%d].m_iso = %d is not an iso kind\n", ti, static_cast<int>(t->m_iso));
    for (int k = 0; k < 2; ++k)
        if (t->m_tolerance[k] != ON_UNSET_VALUE && !(t->m_tolerance[k] >= 0.0))
            f.add("m_T[%d].m_tolerance[%d] = %g is negative\n", ti, k, t->m_tolerance[k]);

    // Stays null for a trim without an edge and then adds nothing to the end tolerance below.
    const ON_BrepEdge *e = nullptr;
    // A singular trim has no edge and both its ends are at one vertex. Boundary, mated and seam
    // trims must have an edge; the remaining types are checked against one only when m_ei is not
    // negative.
    if (t->m_type == ON_BrepTrim::singular) {
        if (t->m_ei != -1) f.add("m_T[%d] is singular but has edge %d\n", ti, t->m_ei);
        if (t->m_vi[0] != t->m_vi[1]) f.add("m_T[%d] is singular but has two vertices\n", ti);
    } else if (t->m_ei >= 0 || t->m_type == ON_BrepTrim::boundary || t->m_type == ON_BrepTrim::mated ||
               t->m_type == ON_BrepTrim::seam) {
        e = Edge(t->m_ei);
        if (!e || e->m_edge_index < 0) {
            f.add("m_T[%d].m_ei = %d is not an edge\n", ti, t->m_ei);
            e = nullptr;
        } else {
            if (!brep_detail::holds_int(e->m_ti, ti)) f.add("m_T[%d]: m_E[%d].m_ti does not list the trim\n", ti, t->m_ei);
            // The edge's vertices in the trim's direction of travel: for an edge with m_vi {4, 7},
            // a trim with m_bRev3d set must have {7, 4}.
            const int v0 = e->m_vi[t->m_bRev3d ? 1 : 0], v1 = e->m_vi[t->m_bRev3d ? 0 : 1];
            if (t->m_vi[0] != v0 || t->m_vi[1] != v1)
                f.add("m_T[%d]: vertices %d, %d differ from those of m_E[%d] taken %s\n", ti, t->m_vi[0], t->m_vi[1],
                      t->m_ei, t->m_bRev3d ? "reversed" : "forward");
        }
    }
    // The surface's points at the trim's ends lie on its vertices.
    const ON_Surface *srf = t->SurfaceOf();
    // Evaluating the curve and surface relies on the checks above, so an earlier fault leaves the
    // ends unmeasured.
    if (c && srf && f.ok()) {
        const double floor = point_floor(*this);
        for (int k = 0; k < 2; ++k) {
            const ON_BrepVertex *v = Vertex(t->m_vi[k]);
            if (!v) {
                f.add("m_T[%d].m_vi[%d] = %d is not a vertex\n", ti, k, t->m_vi[k]);
                continue;
            }
            const ON_3dPoint uv = k == 0 ? t->PointAtStart() : t->PointAtEnd();
            // The trim's end is a parameter pair; the surface maps it to the 3d point that is
            // compared with the vertex.
            const ON_3dPoint p = srf->PointAt(uv.x, uv.y);
            const double tol = std::max({tol_or_zero(t->m_tolerance[0]), tol_or_zero(t->m_tolerance[1]),
                                         tol_or_zero(v->m_tolerance), e ? tol_or_zero(e->m_tolerance) : 0.0, floor});
            const double d = p.DistanceTo(v->point);
            if (!(d <= tol))
                f.add("m_T[%d]: the surface at its %s is %g from m_V[%d] (tolerance %g)\n", ti,
                      k == 0 ? "start" : "end", d, t->m_vi[k], tol);
        }
    }
    return f.ok();
}

// Runs in two passes: the first proves that every listed trim exists, belongs to this loop and has
// a curve, and the second walks the chain of ends using those facts.
bool ON_Brep::IsValidLoop(int li, ON_TextLog *log) const {
    Faults f(log);
    const ON_BrepLoop *loop = Loop(li);
    if (!loop) {
        f.add("m_L[%d] is not in the loop table\n", li);
        return false;
    }
    if (loop->m_loop_index != li) f.add("m_L[%d].m_loop_index = %d\n", li, loop->m_loop_index);
    // Unlike a trim's type, a loop's type may not be unknown.
    if (loop->m_type <= ON_BrepLoop::unknown || loop->m_type >= ON_BrepLoop::type_count)
        f.add("m_L[%d].m_type = %d is not a loop type\n", li, static_cast<int>(loop->m_type));
    const ON_BrepFace *face = Face(loop->m_fi);
    if (!face || face->m_face_index < 0)
        f.add("m_L[%d].m_fi = %d is not a face\n", li, loop->m_fi);
    else if (!brep_detail::holds_int(face->m_li, li))
        f.add("m_L[%d]: m_F[%d].m_li does not list the loop\n", li, loop->m_fi);
    const int n = loop->m_ti.Count();
    if (n < 1) f.add("m_L[%d] has no trims\n", li);
    for (int k = 0; k < n; ++k) {
        const ON_BrepTrim *t = Trim(loop->m_ti[k]);
        if (!t || t->m_trim_index < 0)
            f.add("m_L[%d].m_ti[%d] = %d is not a trim\n", li, k, loop->m_ti[k]);
        else if (t->m_li != li)
            f.add("m_L[%d].m_ti[%d] = %d: that trim's m_li is %d\n", li, k, loop->m_ti[k], t->m_li);
        else if (!t->ProxyCurve())
            f.add("m_L[%d].m_ti[%d] = %d has no 2d curve\n", li, k, loop->m_ti[k]);
    }
    // The pass below indexes m_T without a check and evaluates the curves, so it must not run
    // after any fault.
    if (!f.ok()) return false;
    // Each trim ends where the next starts, the last where the first starts.
    const double floor = domain_floor(face ? face->SurfaceOf() : nullptr);
    for (int k = 0; k < n; ++k) {
        const ON_BrepTrim &a = m_T[loop->m_ti[k]];
        // The modulo closes the ring: with three trims, k = 2 is compared with trim 0. A single
        // trim is compared with itself and so must be closed.
        const ON_BrepTrim &b = m_T[loop->m_ti[(k + 1) % n]];
        const ON_3dPoint pa = a.PointAtEnd(), pb = b.PointAtStart();
        // Distances here are in the surface's parameters, hence the floor from the face's domain
        // and not the model's. The vertex indices are compared only when the points meet.
        const double tol = std::max({tol_or_zero(a.m_tolerance[0]), tol_or_zero(a.m_tolerance[1]),
                                     tol_or_zero(b.m_tolerance[0]), tol_or_zero(b.m_tolerance[1]), floor});
        const double d = ON_2dPoint(pa.x, pa.y).DistanceTo(ON_2dPoint(pb.x, pb.y));
        if (!(d <= tol))
            f.add("m_L[%d]: m_T[%d] ends %g from the start of m_T[%d] (tolerance %g); the loop is open\n", li,
                  a.m_trim_index, d, b.m_trim_index, tol);
        else if (a.m_vi[1] != b.m_vi[0])
            f.add("m_L[%d]: m_T[%d] ends at m_V[%d] but m_T[%d] starts at m_V[%d]\n", li, a.m_trim_index, a.m_vi[1],
                  b.m_trim_index, b.m_vi[0]);
    }
    return f.ok();
}

// Checks the surface and the loop list, but not the inside of the loops; that is left to
// IsValidLoop.
bool ON_Brep::IsValidFace(int fi, ON_TextLog *log) const {
    Faults f(log);
    const ON_BrepFace *face = Face(fi);
    if (!face) {
        f.add("m_F[%d] is not in the face table\n", fi);
        return false;
    }
    if (face->m_face_index != fi) f.add("m_F[%d].m_face_index = %d\n", fi, face->m_face_index);
    // The index is range-checked before use, and a null entry within the range counts as no
    // surface too.
    const ON_Surface *s = face->m_si >= 0 && face->m_si < m_S.Count() ? m_S[face->m_si] : nullptr;
    if (!s) {
        f.add("m_F[%d].m_si = %d is not a surface\n", fi, face->m_si);
    } else {
        if (face->ProxySurface() != s) f.add("m_F[%d] does not lie on m_S[%d]\n", fi, face->m_si);
        if (!s->IsValid()) f.add("m_F[%d]: m_S[%d] is not valid\n", fi, face->m_si);
    }
    if (face->m_li.Count() < 1) f.add("m_F[%d] has no loops\n", fi);
    for (int k = 0; k < face->m_li.Count(); ++k) {
        const ON_BrepLoop *loop = Loop(face->m_li[k]);
        if (!loop || loop->m_loop_index < 0) {
            f.add("m_F[%d].m_li[%d] = %d is not a loop\n", fi, k, face->m_li[k]);
            continue;
        }
        if (loop->m_fi != fi) f.add("m_F[%d].m_li[%d] = %d: that loop's m_fi is %d\n", fi, k, face->m_li[k], loop->m_fi);
        // Together with the next test this allows exactly one outer loop, at position 0; other
        // loop types may follow in any order.
        if (k == 0 && loop->m_type != ON_BrepLoop::outer)
            f.add("m_F[%d]: its first loop m_L[%d] is not outer\n", fi, face->m_li[k]);
        if (k > 0 && loop->m_type == ON_BrepLoop::outer)
            f.add("m_F[%d]: loop m_L[%d] is a second outer loop\n", fi, face->m_li[k]);
    }
    return f.ok();
}

// Runs the element check on each entry still in use. The call stands to the left of && ok so that
// it is made even after a failure; the other way round, the log would stop at the first faulty
// element.
bool ON_Brep::IsValidTopology(ON_TextLog *log) const {
    bool ok = true;
    for (int i = 0; i < m_V.Count(); ++i)
        if (m_V[i].m_vertex_index >= 0) ok = IsValidVertex(i, log) && ok;
    for (int i = 0; i < m_E.Count(); ++i)
        if (m_E[i].m_edge_index >= 0) ok = IsValidEdge(i, log) && ok;
    for (int i = 0; i < m_T.Count(); ++i)
        if (m_T[i].m_trim_index >= 0) ok = IsValidTrim(i, log) && ok;
    for (int i = 0; i < m_L.Count(); ++i)
        if (m_L[i].m_loop_index >= 0) ok = IsValidLoop(i, log) && ok;
    for (int i = 0; i < m_F.Count(); ++i)
        if (m_F[i].m_face_index >= 0) ok = IsValidFace(i, log) && ok;
    return ok;
}

// Covers every curve and surface in the tables, used by an element or not. Null entries are passed
// over; an element that refers to one is reported by its own check.
bool ON_Brep::IsValidGeometry(ON_TextLog *log) const {
    Faults f(log);
    for (int i = 0; i < m_C2.Count(); ++i)
        if (m_C2[i] && !m_C2[i]->IsValid()) f.add("m_C2[%d] is not valid\n", i);
    for (int i = 0; i < m_C3.Count(); ++i)
        if (m_C3[i] && !m_C3[i]->IsValid()) f.add("m_C3[%d] is not valid\n", i);
    for (int i = 0; i < m_S.Count(); ++i)
        if (m_S[i] && !m_S[i]->IsValid()) f.add("m_S[%d] is not valid\n", i);
    return f.ok();
}

// Tests only that a trim's type agrees with its having an edge: ptonsrf and crvonsrf trims may go
// without one, singular trims must.
bool ON_Brep::IsValidTolerancesAndFlags(ON_TextLog *log) const {
    Faults f(log);
    for (const auto &t : m_T) {
        if (t.m_trim_index < 0) continue;
        if (t.m_type == ON_BrepTrim::singular && t.m_ei >= 0) f.add("m_T[%d] is singular but has an edge\n", t.m_trim_index);
        if (t.m_type != ON_BrepTrim::singular && t.m_ei < 0 && t.m_type != ON_BrepTrim::ptonsrf &&
            t.m_type != ON_BrepTrim::crvonsrf)
            f.add("m_T[%d] has no edge but is not singular\n", t.m_trim_index);
    }
    return f.ok();
}

bool ON_Brep::IsValid(ON_TextLog *log) const {
    // Must be a named local: it has to last until the return so that each edge and trim check
    // reuses the floor instead of walking all vertices again.
    const FloorScope floor(*this);
    // A B-rep holding nothing but curves and surfaces counts as empty, whereas a single vertex is
    // enough to go on to the checks.
    if (m_F.Count() == 0 && m_V.Count() == 0 && m_E.Count() == 0) {
        if (log) log->Print("ON_Brep has no faces, edges or vertices\n");
        return false;
    }
    // All three groups run whatever the earlier ones found, so one call logs the faults of each.
    bool ok = IsValidGeometry(log);
    ok = IsValidTopology(log) && ok;
    ok = IsValidTolerancesAndFlags(log) && ok;
    return ok;
}
