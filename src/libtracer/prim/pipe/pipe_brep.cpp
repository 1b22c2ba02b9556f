// The pipe as a B-rep: ruled faces between section circles along straight runs, revolved faces
// round bends and flat caps at the two ends. Neighbouring faces are not joined.

#include <brepkit/brep.h>
#include <brepkit/conic.h>
#include <brepkit/nurbs_curve.h>
#include <brepkit/plane.h>
#include <brepkit/plane_surface.h>
#include <brepkit/rev_surface.h>
#include <math.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/pipe.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <vector>

#include "pipe_private.h"

namespace {

// Curves the conversion owns until the B-rep takes them over (their slot is then null).
struct Curves {
    std::vector<ON_Curve *> c;
    ~Curves() { clear(); }
    void clear() {
        for (ON_Curve *p : c) delete p;
        c.clear();
    }
    bool empty() const { return c.empty() || !c.front(); }
    void copy_of(const Curves &o) {
        clear();
        for (const ON_Curve *p : o.c)
            if (p) c.push_back(p->Duplicate());
    }
    void take(Curves &o) {
        clear();
        c.swap(o.c);
    }
};

bool same_point(const point_t a, const point_t b) {
    return fabs(a[X] - b[X]) < 1e-8 && fabs(a[Y] - b[Y]) < 1e-8 && fabs(a[Z] - b[Z]) < 1e-8;
}

// The section plane at p whose normal points along c.
ON_Plane section(const point_t p, const vect_t c) {
    vect_t x, y, dir;
    VMOVE(dir, c);
    zn_vec_ortho(x, dir);
    VCROSS(y, dir, x);
    pipe_prim::unit(y);
    return ON_Plane(ON_3dPoint(p), ON_3dVector(x), ON_3dVector(y));
}

ON_Curve *circle(const ON_Plane &plane, double radius) {
    ON_NurbsCurve *nc = ON_NurbsCurve::New();
    ON_Circle(plane, radius).GetNurbForm(*nc);
    return nc;
}

}  // namespace

// The outer circle of the section, and the inner one when there is a bore.
static void pipe_circle_curves(const ON_Plane &plane, Curves &outer, Curves &inner, double id,
                               double od) {
    outer.clear();
    inner.clear();
    outer.c.push_back(circle(plane, od / 2.0));
    if (id > 0.0) inner.c.push_back(circle(plane, id / 2.0));
}

// A flat cap on the section plane: an outer loop on the outer circle, a hole on the inner one.
static void pipe_cap(ON_Brep *b, const ON_Plane &plane, Curves &outer, Curves &inner) {
    auto *ps = new ON_PlaneSurface(plane);
    ps->SetDomain(0, -100.0, 100.0);
    ps->SetDomain(1, -100.0, 100.0);
    ps->SetExtents(0, ps->Domain(0));
    ps->SetExtents(1, ps->Domain(1));
    const int si = b->AddSurface(ps);
    ON_BrepFace &face = b->NewFace(si);
    const int fi = face.m_face_index;
    ON_SimpleArray<ON_Curve *> boundary;
    boundary.Append(outer.c.front());
    if (b->NewPlanarFaceLoop(fi, ON_BrepLoop::outer, boundary, true)) {
        const ON_BrepLoop *loop = b->m_L.Last();
        ps->SetDomain(0, loop->m_pbox.m_min.x, loop->m_pbox.m_max.x);
        ps->SetDomain(1, loop->m_pbox.m_min.y, loop->m_pbox.m_max.y);
        ps->SetExtents(0, ps->Domain(0));
        ps->SetExtents(1, ps->Domain(1));
    }
    if (!inner.empty()) {
        ON_SimpleArray<ON_Curve *> hole;
        hole.Append(inner.c.front());
        b->NewPlanarFaceLoop(fi, ON_BrepLoop::inner, hole, true);
    }
    b->SetTrimIsoFlags(b->m_F[fi]);
}

// A closed edge on a circle that the B-rep has taken as edge curve ci.
static ON_BrepEdge &closed_edge(ON_Brep *b, int ci) {
    const ON_Curve *c = b->m_C3[ci];
    ON_BrepVertex &v = b->NewVertex(c->PointAt(0.0), 1e-77);
    v.m_tolerance = 0.0;
    ON_BrepEdge &e = b->NewEdge(v, v, ci);
    e.m_tolerance = 0.0;
    return e;
}

// The ruled faces between the previous and the new section circles; afterwards the previous
// circles are copies of the new ones.
static void pipe_ruled_faces(ON_Brep *b, Curves &prev_outer, Curves &new_outer, Curves &prev_inner,
                             Curves &new_inner) {
    if (prev_outer.empty() || new_outer.empty()) return;
    const int c1 = b->AddEdgeCurve(prev_outer.c.front());
    if (c1 < 0) {
        zu_log("Failed to create edge curve 1 - pipe_brep:%d\n", 57);
        return;
    }
    prev_outer.c.front() = nullptr;
    ON_Curve *dup = new_outer.c.front()->Duplicate();
    const int c2 = b->AddEdgeCurve(new_outer.c.front());
    if (c2 < 0) {
        delete dup;
        zu_log("Failed to create edge curve 2 - pipe_brep:%d\n", 62);
        return;
    }
    new_outer.c.front() = dup;  // the new circle stays usable as the next previous one
    {
        ON_BrepEdge &e1 = closed_edge(b, c1);
        const int e1i = e1.m_edge_index;
        ON_BrepEdge &e2 = closed_edge(b, c2);
        ON_BrepFace *f = b->NewRuledFace(b->m_E[e1i], false, e2, false);
        if (f) b->FlipFace(*f);
    }
    prev_outer.copy_of(new_outer);

    // Decision: a run with inner circles on one side only has no inner ruled face.
    if (!prev_inner.empty() && !new_inner.empty()) {
        const int c3 = b->AddEdgeCurve(prev_inner.c.front());
        if (c3 < 0) {
            zu_log("Failed to create edge curve 3 - pipe_brep:%d\n", 89);
            return;
        }
        prev_inner.c.front() = nullptr;
        ON_Curve *idup = new_inner.c.front()->Duplicate();
        const int c4 = b->AddEdgeCurve(new_inner.c.front());
        if (c4 < 0) {
            delete idup;
            zu_log("Failed to create edge curve 4 - pipe_brep:%d\n", 94);
            return;
        }
        new_inner.c.front() = idup;
        ON_BrepEdge &e3 = closed_edge(b, c3);
        const int e3i = e3.m_edge_index;
        ON_BrepEdge &e4 = closed_edge(b, c4);
        b->NewRuledFace(b->m_E[e3i], false, e4, false);
    }
    prev_inner.copy_of(new_inner);
}

// A face revolved from `profile` about the axis through [2 pi - t, 2 pi].
static void revolved(ON_Brep *b, const ON_Curve *profile, const ON_Line &axis, double t, bool flip) {
    ON_RevSurface *rev = ON_RevSurface::New();
    if (rev->Create(*profile, axis, ON_Interval(2.0 * M_PI - t, 2.0 * M_PI))) {
        ON_BrepFace *f = b->NewFace(*rev);
        if (f && flip) b->FlipFace(*f);
    }
    delete rev;
}

extern "C" void rt_pipe_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    rt_pipe_internal *pip = pipe_prim::record_of(ip);
    if (!b || pip->points.magic == 0) return;
    if (!*b) *b = new ON_Brep();
    ON_Brep *brep = *b;

    // Repeated points: the earlier copy leaves the list (and is freed).
    for (wdb_pipe_pnt *p = pipe_prim::first(&pip->points); p;) {
        WDB_PIPESEG_CK(p);
        wdb_pipe_pnt *nx = pipe_prim::next(&pip->points, p);
        if (nx && same_point(p->coord, nx->coord)) {
            zu_list_dequeue(&p->l);
            zu_free(p, "wdb_pipe_pnt");
        }
        p = nx;
    }
    const std::vector<const wdb_pipe_pnt *> pts = pipe_prim::point_list(pip);
    if (pts.size() < 2) return;

    Curves prev_outer, prev_inner, new_outer, new_inner;
    vect_t dir;
    VSUB2(dir, pts[0]->coord, pts[1]->coord);
    ON_Plane plane = section(pts[0]->coord, dir);
    pipe_circle_curves(plane, new_outer, new_inner, pts[0]->id, pts[0]->od);
    prev_outer.take(new_outer);
    prev_inner.take(new_inner);
    pipe_cap(brep, plane, prev_outer, prev_inner);
    point_t last;
    VMOVE(last, pts[0]->coord);

    for (size_t k = 1; k < pts.size(); k++) {
        const wdb_pipe_pnt *q = pts[k - 1], *p = pts[k];
        if (same_point(q->coord, p->coord)) continue;
        if (k + 1 == pts.size()) {
            VSUB2(dir, q->coord, p->coord);
            pipe_circle_curves(section(p->coord, dir), new_outer, new_inner, p->id, p->od);
            pipe_ruled_faces(brep, prev_outer, new_outer, prev_inner, new_inner);
            VSUB2(dir, p->coord, q->coord);
            plane = section(p->coord, dir);
            pipe_circle_curves(plane, new_outer, new_inner, p->id, p->od);
            pipe_cap(brep, plane, new_outer, new_inner);
            break;
        }
        const wdb_pipe_pnt *r = pts[k + 1];
        vect_t w1, w2, u1, u2, cr;
        VSUB2(w1, q->coord, p->coord);
        VSUB2(w2, r->coord, p->coord);
        VMOVE(u1, w1);
        VMOVE(u2, w2);
        pipe_prim::unit(u1);
        pipe_prim::unit(u2);
        const double t = M_PI - acos(VDOT(u1, u2));
        const double len = p->bend_radius * tan(t / 2.0);
        VCROSS(cr, w1, w2);
        const bool straight = fabs(cr[X]) < 1e-39 && fabs(cr[Y]) < 1e-39 && fabs(cr[Z]) < 1e-39;
        if (isnan(len) || straight || fabs(len) < 1e-39) {
            VSUB2(dir, last, p->coord);
            pipe_circle_curves(section(p->coord, dir), new_outer, new_inner, p->id, p->od);
            pipe_ruled_faces(brep, prev_outer, new_outer, prev_inner, new_inner);
            VMOVE(last, p->coord);
            continue;
        }
        point_t bs, be, bc;
        VJOIN1(bs, p->coord, len, u1);
        pipe_circle_curves(section(bs, w1), new_outer, new_inner, p->id, p->od);
        pipe_ruled_faces(brep, prev_outer, new_outer, prev_inner, new_inner);
        vect_t n, un;
        VMOVE(n, cr);
        pipe_prim::unit(n);
        VJOIN1(be, p->coord, len, u2);
        VCROSS(un, u1, n);
        VJOIN1(bc, bs, -p->bend_radius, un);
        point_t tip;
        VADD2(tip, bc, n);
        const ON_Line axis{ON_3dPoint(bc), ON_3dPoint(tip)};
        if (!prev_outer.empty()) revolved(brep, prev_outer.c.front(), axis, t, true);
        if (!prev_inner.empty()) revolved(brep, prev_inner.c.front(), axis, t, false);
        VSUB2(dir, p->coord, r->coord);
        pipe_circle_curves(section(be, dir), prev_outer, prev_inner, p->id, p->od);
        VMOVE(last, be);
    }
}
