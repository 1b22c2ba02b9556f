// B-rep elements: run-time classes, references between elements, tables and copies.
#include <brepkit/brep.h>
#include <brepkit/text_log.h>
#include <brepkit/xform.h>

#include "brep/brep_internal.h"

#include <algorithm>

// Implements the parts of a B-rep as tables of elements that refer to one another by integer index
// and reach their neighbours through the m_brep back pointer; an index outside a table yields
// null. Edges, trims and faces are also proxies for curves and surfaces stored in m_C3, m_C2 and
// m_S, so a geometry index and the proxy pointer beside it have to change together. Walks over the
// tables skip elements whose own index is negative, although the slots are still there. Copying a
// B-rep duplicates the geometry first, then copies the tables, and finally relinks back pointers
// and proxies to the new owner.
const ON_ClassId ON_BrepVertex::m_ON_BrepVertex_class_id{"ON_BrepVertex", &ON_Geometry::m_ON_Geometry_class_id};
const ON_ClassId *ON_BrepVertex::ClassId() const { return &m_ON_BrepVertex_class_id; }
const ON_ClassId ON_BrepEdge::m_ON_BrepEdge_class_id{"ON_BrepEdge", &ON_CurveProxy::m_ON_CurveProxy_class_id};
const ON_ClassId *ON_BrepEdge::ClassId() const { return &m_ON_BrepEdge_class_id; }
const ON_ClassId ON_BrepTrim::m_ON_BrepTrim_class_id{"ON_BrepTrim", &ON_CurveProxy::m_ON_CurveProxy_class_id};
const ON_ClassId *ON_BrepTrim::ClassId() const { return &m_ON_BrepTrim_class_id; }
const ON_ClassId ON_BrepLoop::m_ON_BrepLoop_class_id{"ON_BrepLoop", &ON_Geometry::m_ON_Geometry_class_id};
const ON_ClassId *ON_BrepLoop::ClassId() const { return &m_ON_BrepLoop_class_id; }
const ON_ClassId ON_BrepFace::m_ON_BrepFace_class_id{"ON_BrepFace", &ON_SurfaceProxy::m_ON_SurfaceProxy_class_id};
const ON_ClassId *ON_BrepFace::ClassId() const { return &m_ON_BrepFace_class_id; }
const ON_ClassId ON_Brep::m_ON_Brep_class_id{"ON_Brep", &ON_Geometry::m_ON_Geometry_class_id};
const ON_ClassId *ON_Brep::ClassId() const { return &m_ON_Brep_class_id; }
ON_Brep *ON_Brep::Cast(ON_Object *p) { return dynamic_cast<ON_Brep *>(p); }
const ON_Brep *ON_Brep::Cast(const ON_Object *p) { return dynamic_cast<const ON_Brep *>(p); }

// Three outcomes: the B-rep itself is handed back untouched, a null target gives a new duplicate,
// and another target is overwritten by deep assignment. The first test comes before the others so
// that a self-conversion does no copying.
ON_Brep *ON_Brep::BrepForm(ON_Brep *brep) const {
    if (brep == this) return brep;
    if (!brep) return Duplicate();
    *brep = *this;
    return brep;
}

// A target passed in is emptied before the face is built, so after a failure it is still the
// caller's object but without its earlier contents. A B-rep allocated here is deleted on failure
// instead of being returned.
ON_Brep *ON_Surface::BrepForm(ON_Brep *brep) const {
    ON_Brep *b = brep ? brep : new ON_Brep();
    if (brep) b->Destroy();
    if (!b->NewFace(*this)) {
        if (!brep) delete b;
        return nullptr;
    }
    return b;
}
ON::object_type ON_Brep::ObjectType() const { return ON::brep_object; }

// Every member of the element tables, compiled once here.
template class ON_BrepElementArray<ON_BrepVertex>;
template class ON_BrepElementArray<ON_BrepEdge>;
template class ON_BrepElementArray<ON_BrepTrim>;
template class ON_BrepElementArray<ON_BrepLoop>;
template class ON_BrepElementArray<ON_BrepFace>;

namespace brep_detail {

// Drops the first match and stops, so a value listed twice would keep one entry. The result tells
// whether anything was found.
bool remove_int(ON_SimpleArray<int> &a, int value) {
    for (int i = 0; i < a.Count(); ++i)
        if (a[i] == value) {
            a.Remove(i);
            return true;
        }
    return false;
}

bool holds_int(const ON_SimpleArray<int> &a, int value) {
    for (int i = 0; i < a.Count(); ++i)
        if (a[i] == value) return true;
    return false;
}

}  // namespace brep_detail

// ---- vertices ----

bool ON_BrepVertex::SetPoint(const ON_3dPoint &p) {
    point = p;
    return true;
}

// vei is a position in this vertex's own list, not an edge index. With m_ei = {4, 9}, Edge(1)
// returns element 9 of the B-rep's edge table.
ON_BrepEdge *ON_BrepVertex::Edge(int vei) const {
    if (!m_brep || vei < 0 || vei >= m_ei.Count()) return nullptr;
    return m_brep->Edge(m_ei[vei]);
}

// The index is tested first because the later message uses it to name the vertex. A null log is
// allowed and just silences the report.
bool ON_BrepVertex::IsValid(ON_TextLog *log) const {
    if (m_vertex_index < 0) {
        if (log) log->Print("ON_BrepVertex m_vertex_index = %d is not a table index\n", m_vertex_index);
        return false;
    }
    if (!point.IsValid()) {
        if (log) log->Print("ON_BrepVertex m_V[%d] point is not valid\n", m_vertex_index);
        return false;
    }
    return true;
}

void ON_BrepVertex::Dump(ON_TextLog &log) const {
    log.Print("ON_BrepVertex[%d]: (%g, %g, %g) tolerance %g\n", m_vertex_index, point.x, point.y, point.z,
              m_tolerance);
    log.PushIndent();
    log.Print("edges (%d):", m_ei.Count());
    for (int i = 0; i < m_ei.Count(); ++i) log.Print(" %d", m_ei[i]);
    log.Print("\n");
    log.PopIndent();
}

// With grow set, lo and hi are read as an existing box, so the caller must have filled them;
// otherwise they are overwritten and the box is the single point. Growing x range [0, 2] by a
// point at x = 5 gives [0, 5].
bool ON_BrepVertex::GetBBox(double *lo, double *hi, bool grow) const {
    const double p[3] = {point.x, point.y, point.z};
    for (int i = 0; i < 3; ++i) {
        if (grow) {
            lo[i] = std::min(lo[i], p[i]);
            hi[i] = std::max(hi[i], p[i]);
        } else {
            lo[i] = hi[i] = p[i];
        }
    }
    return true;
}

// Moves the stored point alone. Edge curves that end here and the tolerance keep their values, so
// a caller moving connected geometry has to move those curves too.
bool ON_BrepVertex::Transform(const ON_Xform &xform) {
    point = xform * point;
    return true;
}

// ---- edges ----

ON_BrepVertex *ON_BrepEdge::Vertex(int evi) const {
    if (!m_brep || (evi != 0 && evi != 1)) return nullptr;
    return m_brep->Vertex(m_vi[evi]);
}

ON_BrepTrim *ON_BrepEdge::Trim(int eti) const {
    if (!m_brep || eti < 0 || eti >= m_ti.Count()) return nullptr;
    return m_brep->Trim(m_ti[eti]);
}

// Gives the whole curve stored in the table. The edge itself, being a proxy, may show just a part
// of that curve or run along it backwards.
const ON_Curve *ON_BrepEdge::EdgeCurveOf() const {
    if (!m_brep || m_c3i < 0 || m_c3i >= m_brep->m_C3.Count()) return nullptr;
    return m_brep->m_C3[m_c3i];
}

// Index and proxy are switched together, after the checks, so a refused call changes nothing. m_vi
// and the trims are not adjusted, so the new curve has to fit the vertices the edge already has.
bool ON_BrepEdge::ChangeEdgeCurve(int c3i) {
    if (!m_brep || c3i < 0 || c3i >= m_brep->m_C3.Count() || !m_brep->m_C3[c3i]) return false;
    m_c3i = c3i;
    SetProxyCurve(m_brep->m_C3[c3i]);
    m_brep->Changed();
    return true;
}

// When the proxy points at the table's curve, that curve itself is turned round, and the proxy
// fields are updated to match; otherwise just the proxy is reversed. Both ways end with swapped
// vertices and flipped trim flags, so the edge's users stay consistent.
bool ON_BrepEdge::Reverse() {
    if (!ProxyCurve()) return false;
    if (!m_brep || m_c3i < 0 || m_c3i >= m_brep->m_C3.Count() || m_brep->m_C3[m_c3i] != ProxyCurve()) {
        if (!ON_CurveProxy::Reverse()) return false;
    } else {
        // The table's curve is reversed (a copy first when another edge shares it).
        ON_Brep &b = *m_brep;
        // Reversing a shared curve in place would silently turn the other edge as well. Elements
        // with a negative index don't count as users, and one live user is enough to require the
        // copy.
        for (const auto &o : b.m_E)
            if (&o != this && o.m_edge_index >= 0 && o.m_c3i == m_c3i) {
                m_c3i = b.AddEdgeCurve(b.m_C3[m_c3i]->DuplicateCurve());
                break;
            }
        ON_Curve *c = b.m_C3[m_c3i];
        if (!c || !c->Reverse()) return false;
        // m_c3i may have moved to the copy, so the proxy has to follow it. The fields are set
        // directly, which keeps a proxy that covers just part of its curve.
        m_real_curve = c;
        // Reversing a curve mirrors its parameter interval about zero, so the sub-interval must be
        // mirrored as well: [1, 3] becomes [-3, -1] and still covers the same points.
        m_real_curve_domain.Set(-m_real_curve_domain[1], -m_real_curve_domain[0]);
        m_this_domain.Set(-m_this_domain[1], -m_this_domain[0]);
    }
    // m_vi[0] has to stay the vertex at the start of the curve, which is now the former end.
    std::swap(m_vi[0], m_vi[1]);
    if (m_brep) {
        // The 2D trims keep their direction, so their relation to the edge inverts while their
        // vertices stay right. A trim 3 -> 5 on an edge 3 -> 5 has m_bRev3d false; the edge is now
        // 5 -> 3, and with the flag true the trim still starts at 3.
        for (int i = 0; i < m_ti.Count(); ++i)
            if (ON_BrepTrim *t = m_brep->Trim(m_ti[i])) t->m_bRev3d = !t->m_bRev3d;
        m_brep->Changed();
    }
    return true;
}

// Checks the edge's own index and curve. Whether m_vi and m_ti refer to existing elements is not
// looked at here.
bool ON_BrepEdge::IsValid(ON_TextLog *log) const {
    if (m_edge_index < 0) {
        if (log) log->Print("ON_BrepEdge m_edge_index = %d is not a table index\n", m_edge_index);
        return false;
    }
    if (!ProxyCurve()) {
        if (log) log->Print("ON_BrepEdge m_E[%d] has no curve\n", m_edge_index);
        return false;
    }
    return ON_CurveProxy::IsValid(log);
}

void ON_BrepEdge::Dump(ON_TextLog &log) const {
    log.Print("ON_BrepEdge[%d]: m_c3i = %d, vertices %d -> %d, tolerance %g\n", m_edge_index, m_c3i, m_vi[0], m_vi[1],
              m_tolerance);
    log.PushIndent();
    log.Print("domain = [%g, %g], curve domain = [%g, %g]%s\n", Domain()[0], Domain()[1], ProxyCurveDomain()[0],
              ProxyCurveDomain()[1], ProxyCurveIsReversed() ? " reversed" : "");
    log.Print("trims (%d):", m_ti.Count());
    for (int i = 0; i < m_ti.Count(); ++i) log.Print(" %d", m_ti[i]);
    log.Print("\n");
    log.PopIndent();
}

// ---- trims ----

ON_BrepLoop *ON_BrepTrim::Loop() const { return m_brep ? m_brep->Loop(m_li) : nullptr; }
// A trim stores its loop but not its face, so the face is found through the loop. If either link
// is broken the result is null, and FaceIndexOf turns that into -1.
ON_BrepFace *ON_BrepTrim::Face() const {
    const ON_BrepLoop *loop = Loop();
    return loop ? loop->Face() : nullptr;
}
int ON_BrepTrim::FaceIndexOf() const {
    const ON_BrepFace *f = Face();
    return f ? f->m_face_index : -1;
}
ON_BrepEdge *ON_BrepTrim::Edge() const { return m_brep ? m_brep->Edge(m_ei) : nullptr; }
ON_BrepVertex *ON_BrepTrim::Vertex(int tvi) const {
    if (!m_brep || (tvi != 0 && tvi != 1)) return nullptr;
    return m_brep->Vertex(m_vi[tvi]);
}
const ON_Curve *ON_BrepTrim::TrimCurveOf() const {
    if (!m_brep || m_c2i < 0 || m_c2i >= m_brep->m_C2.Count()) return nullptr;
    return m_brep->m_C2[m_c2i];
}
const ON_Curve *ON_BrepTrim::EdgeCurveOf() const {
    const ON_BrepEdge *e = Edge();
    return e ? e->EdgeCurveOf() : nullptr;
}
const ON_Surface *ON_BrepTrim::SurfaceOf() const {
    const ON_BrepFace *f = Face();
    return f ? f->SurfaceOf() : nullptr;
}

// The same pairing of index and proxy as for an edge, with one more step: the box of the 2D curve
// is cached in m_pbox and would otherwise describe the old curve.
bool ON_BrepTrim::ChangeTrimCurve(int c2i) {
    if (!m_brep || c2i < 0 || c2i >= m_brep->m_C2.Count() || !m_brep->m_C2[c2i]) return false;
    m_c2i = c2i;
    SetProxyCurve(m_brep->m_C2[c2i]);
    m_pbox = BoundingBox();
    m_brep->Changed();
    return true;
}

// Undoes the link from both sides: the trim leaves the edge's m_ti and its own m_ei becomes -1.
// Vertex references are kept unless asked for, since neighbouring trims may still meet there. A
// trim with no edge passes through without error.
bool ON_BrepTrim::RemoveFromEdge(bool bRemoveFromStartVertex, bool bRemoveFromEndVertex) {
    if (!m_brep) return false;
    if (ON_BrepEdge *e = m_brep->Edge(m_ei)) brep_detail::remove_int(e->m_ti, m_trim_index);
    m_ei = -1;
    if (bRemoveFromStartVertex) m_vi[0] = -1;
    if (bRemoveFromEndVertex) m_vi[1] = -1;
    m_brep->Changed();
    return true;
}

bool ON_BrepTrim::AttachToEdge(int edge_index, bool bRev3d) {
    if (!m_brep) return false;
    ON_BrepEdge *e = m_brep->Edge(edge_index);
    // A trim can lie on one edge at a time. Attaching over an old link would leave the trim listed
    // in the old edge's m_ti, so RemoveFromEdge has to come first.
    if (!e || m_ei >= 0) return false;
    m_ei = edge_index;
    m_bRev3d = bRev3d;
    e->m_ti.Append(m_trim_index);
    // The trim's ends follow its own direction, not the edge's. On an edge 3 -> 5, bRev3d true
    // makes the trim run 5 -> 3. Whatever vertices the trim had before are replaced.
    m_vi[0] = e->m_vi[bRev3d ? 1 : 0];
    m_vi[1] = e->m_vi[bRev3d ? 0 : 1];
    m_brep->Changed();
    return true;
}

// Counterpart of the edge's Reverse, with the same choice between table curve and proxy. Here the
// edge stays as it is and the trim turns, and the trim's place in its loop's list does not change,
// so reversing a whole loop also needs the order of its trims reversed.
bool ON_BrepTrim::Reverse() {
    if (!ProxyCurve()) return false;
    if (!m_brep || m_c2i < 0 || m_c2i >= m_brep->m_C2.Count() || m_brep->m_C2[m_c2i] != ProxyCurve()) {
        if (!ON_CurveProxy::Reverse()) return false;
    } else {
        // The table's curve is reversed (a copy first when another trim shares it).
        ON_Brep &b = *m_brep;
        // Another trim using the same 2D curve would otherwise be turned along with this one.
        for (const auto &o : b.m_T)
            if (&o != this && o.m_trim_index >= 0 && o.m_c2i == m_c2i) {
                m_c2i = b.AddTrimCurve(b.m_C2[m_c2i]->DuplicateCurve());
                break;
            }
        ON_Curve *c = b.m_C2[m_c2i];
        if (!c || !c->Reverse()) return false;
        m_real_curve = c;
        m_real_curve_domain.Set(-m_real_curve_domain[1], -m_real_curve_domain[0]);
        m_this_domain.Set(-m_this_domain[1], -m_this_domain[0]);
    }
    std::swap(m_vi[0], m_vi[1]);
    // The flag relates the trim to its edge, so it has a meaning to invert just when there is an
    // edge. A trim 3 -> 5 running with its edge becomes 5 -> 3 against it, which is what
    // AttachToEdge would set for bRev3d true.
    if (m_ei >= 0) m_bRev3d = !m_bRev3d;
    m_pbox = BoundingBox();
    if (m_brep) m_brep->Changed();
    return true;
}

bool ON_BrepTrim::IsValid(ON_TextLog *log) const {
    if (m_trim_index < 0) {
        if (log) log->Print("ON_BrepTrim m_trim_index = %d is not a table index\n", m_trim_index);
        return false;
    }
    if (!ProxyCurve()) {
        if (log) log->Print("ON_BrepTrim m_T[%d] has no 2d curve\n", m_trim_index);
        return false;
    }
    // The value unknown passes here, unlike in the loop's check, so a trim whose type has not been
    // worked out yet still counts as valid.
    if (m_type < unknown || m_type >= trim_type_count) {
        if (log) log->Print("ON_BrepTrim m_T[%d] m_type = %d is not a trim type\n", m_trim_index, m_type);
        return false;
    }
    if (m_iso < ON_Surface::not_iso || m_iso >= ON_Surface::iso_count) {
        if (log) log->Print("ON_BrepTrim m_T[%d] m_iso = %d is not an iso kind\n", m_trim_index, m_iso);
        return false;
    }
    return ON_CurveProxy::IsValid(log);
}

void ON_BrepTrim::Dump(ON_TextLog &log) const {
    log.Print("ON_BrepTrim[%d]: m_c2i = %d, m_ei = %d, m_li = %d, vertices %d -> %d\n", m_trim_index, m_c2i, m_ei,
              m_li, m_vi[0], m_vi[1]);
    log.PushIndent();
    log.Print("type %d, iso %d, m_bRev3d %d, tolerances (%g, %g)\n", m_type, m_iso, m_bRev3d ? 1 : 0,
              m_tolerance[0], m_tolerance[1]);
    log.Print("domain = [%g, %g], curve domain = [%g, %g]%s\n", Domain()[0], Domain()[1], ProxyCurveDomain()[0],
              ProxyCurveDomain()[1], ProxyCurveIsReversed() ? " reversed" : "");
    log.PopIndent();
}

// ---- loops ----

ON_BrepFace *ON_BrepLoop::Face() const { return m_brep ? m_brep->Face(m_fi) : nullptr; }
ON_BrepTrim *ON_BrepLoop::Trim(int lti) const {
    if (!m_brep || lti < 0 || lti >= m_ti.Count()) return nullptr;
    return m_brep->Trim(m_ti[lti]);
}
const ON_Surface *ON_BrepLoop::SurfaceOf() const {
    const ON_BrepFace *f = Face();
    return f ? f->SurfaceOf() : nullptr;
}

bool ON_BrepLoop::IsValid(ON_TextLog *log) const {
    if (m_loop_index < 0) {
        if (log) log->Print("ON_BrepLoop m_loop_index = %d is not a table index\n", m_loop_index);
        return false;
    }
    // The lower bound is exclusive: a loop of unknown type is rejected, because OuterLoop and
    // others depend on the type to tell boundaries from holes.
    if (m_type <= unknown || m_type >= type_count) {
        if (log) log->Print("ON_BrepLoop m_L[%d] m_type = %d is not a loop type\n", m_loop_index, m_type);
        return false;
    }
    if (m_ti.Count() < 1) {
        if (log) log->Print("ON_BrepLoop m_L[%d] has no trims\n", m_loop_index);
        return false;
    }
    return true;
}

void ON_BrepLoop::Dump(ON_TextLog &log) const {
    log.Print("ON_BrepLoop[%d]: type %d, face %d\n", m_loop_index, m_type, m_fi);
    log.PushIndent();
    log.Print("trims (%d):", m_ti.Count());
    for (int i = 0; i < m_ti.Count(); ++i) log.Print(" %d", m_ti[i]);
    log.Print("\n");
    log.PopIndent();
}

// Computes a box in the surface's parameter plane from the 2D trims. Just the first two entries of
// lo and hi are written; a third one, if the caller has it, keeps its value.
bool ON_BrepLoop::GetBBox(double *lo, double *hi, bool grow) const {
    ON_BoundingBox box;
    for (int i = 0; i < m_ti.Count(); ++i) {
        const ON_BrepTrim *t = Trim(i);
        // A missing trim or one without a curve adds nothing, so the box covers what can be
        // measured and the call does not fail.
        if (!t || !t->ProxyCurve()) continue;
        ON_BoundingBox tb;
        if (t->GetBoundingBox(tb)) box.Union(tb);
    }
    // With nothing to measure, growing still succeeds because the caller's box is unchanged and
    // valid, while a fresh box can't be given.
    if (!box.IsValid()) return grow;
    box.m_min.z = box.m_max.z = 0.0;
    if (grow) {
        lo[0] = std::min(lo[0], box.m_min.x);
        lo[1] = std::min(lo[1], box.m_min.y);
        hi[0] = std::max(hi[0], box.m_max.x);
        hi[1] = std::max(hi[1], box.m_max.y);
    } else {
        lo[0] = box.m_min.x;
        lo[1] = box.m_min.y;
        hi[0] = box.m_max.x;
        hi[1] = box.m_max.y;
    }
    return true;
}

// A loop is made of curves in parameter space, which a 3D transformation does not act on, so the
// request is refused and nothing changes.
bool ON_BrepLoop::Transform(const ON_Xform &) { return false; }

// ---- faces ----

ON_BrepLoop *ON_BrepFace::Loop(int fli) const {
    if (!m_brep || fli < 0 || fli >= m_li.Count()) return nullptr;
    return m_brep->Loop(m_li[fli]);
}

// Searches by type, not by position, so the outer loop need not be first in m_li. If several are
// marked outer the first wins, and null means none is.
ON_BrepLoop *ON_BrepFace::OuterLoop() const {
    for (int i = 0; i < m_li.Count(); ++i) {
        ON_BrepLoop *l = Loop(i);
        if (l && l->m_type == ON_BrepLoop::outer) return l;
    }
    return nullptr;
}

const ON_Surface *ON_BrepFace::SurfaceOf() const {
    // Unlike the edge and trim versions, an index outside the table falls back on the proxy, so a
    // face not tied to m_S can still report a surface. A null entry inside the table is returned
    // as null.
    if (!m_brep || m_si < 0 || m_si >= m_brep->m_S.Count()) return ProxySurface();
    return m_brep->m_S[m_si];
}

// The trims' 2D curves are not remapped, so the new surface has to use the same parameter plane as
// the old one for the loops to keep their place.
bool ON_BrepFace::ChangeSurface(int si) {
    if (!m_brep || si < 0 || si >= m_brep->m_S.Count() || !m_brep->m_S[si]) return false;
    m_si = si;
    SetProxySurface(m_brep->m_S[si]);
    m_brep->Changed();
    return true;
}

bool ON_BrepFace::IsValid(ON_TextLog *log) const {
    if (m_face_index < 0) {
        if (log) log->Print("ON_BrepFace m_face_index = %d is not a table index\n", m_face_index);
        return false;
    }
    if (!ProxySurface()) {
        if (log) log->Print("ON_BrepFace m_F[%d] has no surface\n", m_face_index);
        return false;
    }
    // A face needs at least one loop, even when it covers its whole surface. The loops themselves
    // are not checked here.
    if (m_li.Count() < 1) {
        if (log) log->Print("ON_BrepFace m_F[%d] has no loops\n", m_face_index);
        return false;
    }
    return true;
}

void ON_BrepFace::Dump(ON_TextLog &log) const {
    log.Print("ON_BrepFace[%d]: surface %d%s\n", m_face_index, m_si, m_bRev ? " reversed" : "");
    log.PushIndent();
    log.Print("loops (%d):", m_li.Count());
    for (int i = 0; i < m_li.Count(); ++i) log.Print(" %d", m_li[i]);
    log.Print("\n");
    if (const ON_Surface *s = SurfaceOf())
        log.Print("domain u = [%g, %g], v = [%g, %g]\n", s->Domain(0)[0], s->Domain(0)[1], s->Domain(1)[0],
                  s->Domain(1)[1]);
    log.PopIndent();
}

// The face's surface sits in the B-rep's table and its boundary is held by edges that neighbours
// may share, so moving the face alone would tear it from them. The request is refused.
bool ON_BrepFace::Transform(const ON_Xform &) { return false; }

// ---- the B-rep's tables ----

ON_Brep *ON_Brep::New() { return new ON_Brep(); }
ON_Brep *ON_Brep::New(const ON_Brep &src) { return new ON_Brep(src); }

ON_Brep::ON_Brep(const ON_Brep &src) : ON_Geometry(src) { *this = src; }

ON_Brep::~ON_Brep() { Destroy(); }

// Elements go before the curves and surfaces, so no proxy is left pointing at geometry that is
// already gone. Clearing m_is_solid keeps a remembered solid state from applying to whatever is
// built next.
void ON_Brep::Destroy() {
    m_F.Destroy();
    m_L.Destroy();
    m_T.Destroy();
    m_E.Destroy();
    m_V.Destroy();
    m_C2.Destroy();
    m_C3.Destroy();
    m_S.Destroy();
    m_is_solid = 0;
}

ON_Brep &ON_Brep::operator=(const ON_Brep &src) {
    // Without this test a self-assignment would destroy its own source in the next step.
    if (this == &src) return *this;
    Destroy();
    // Null entries are copied as nulls to keep positions. If m_C2 holds {A, null, B}, a trim with
    // m_c2i = 2 must still find the copy of B at 2.
    for (int i = 0; i < src.m_C2.Count(); ++i) m_C2.Append(src.m_C2[i] ? src.m_C2[i]->DuplicateCurve() : nullptr);
    for (int i = 0; i < src.m_C3.Count(); ++i) m_C3.Append(src.m_C3[i] ? src.m_C3[i]->DuplicateCurve() : nullptr);
    for (int i = 0; i < src.m_S.Count(); ++i) m_S.Append(src.m_S[i] ? src.m_S[i]->DuplicateSurface() : nullptr);
    m_V = src.m_V;
    m_E = src.m_E;
    m_T = src.m_T;
    m_L = src.m_L;
    m_F = src.m_F;
    m_is_solid = src.m_is_solid;
    // Has to come last: it needs both the duplicated geometry and the copied elements, and makes
    // them point to this B-rep instead of the source.
    RelinkElements();
    return *this;
}

// Rebuilds the pointers from the indices, which hold true in any copy. Edges and trims get just
// m_real_curve replaced, so their sub-domains survive; an index without an entry gives a null
// proxy.
void ON_Brep::RelinkElements() {
    for (auto &v : m_V) v.m_brep = this;
    for (auto &e : m_E) {
        e.m_brep = this;
        e.m_real_curve = e.m_c3i >= 0 && e.m_c3i < m_C3.Count() ? m_C3[e.m_c3i] : nullptr;
    }
    for (auto &t : m_T) {
        t.m_brep = this;
        t.m_real_curve = t.m_c2i >= 0 && t.m_c2i < m_C2.Count() ? m_C2[t.m_c2i] : nullptr;
    }
    for (auto &l : m_L) l.m_brep = this;
    for (auto &f : m_F) {
        f.m_brep = this;
        f.SetProxySurface(f.m_si >= 0 && f.m_si < m_S.Count() ? m_S[f.m_si] : nullptr);
    }
}

// Checks the range and nothing else: an element whose own index is negative is still returned, so
// callers that care must test it. The const cast lets a const B-rep hand out elements that can be
// changed.
ON_BrepVertex *ON_Brep::Vertex(int i) const {
    return i >= 0 && i < m_V.Count() ? const_cast<ON_BrepVertex *>(&m_V[i]) : nullptr;
}
ON_BrepEdge *ON_Brep::Edge(int i) const {
    return i >= 0 && i < m_E.Count() ? const_cast<ON_BrepEdge *>(&m_E[i]) : nullptr;
}
ON_BrepTrim *ON_Brep::Trim(int i) const {
    return i >= 0 && i < m_T.Count() ? const_cast<ON_BrepTrim *>(&m_T[i]) : nullptr;
}
ON_BrepLoop *ON_Brep::Loop(int i) const {
    return i >= 0 && i < m_L.Count() ? const_cast<ON_BrepLoop *>(&m_L[i]) : nullptr;
}
ON_BrepFace *ON_Brep::Face(int i) const {
    return i >= 0 && i < m_F.Count() ? const_cast<ON_BrepFace *>(&m_F[i]) : nullptr;
}

// Stores the pointer itself and returns its position, for use as m_si. Null gives -1 and adds no
// entry; adding the same pointer twice would make two entries, as there is no search for
// duplicates.
int ON_Brep::AddSurface(ON_Surface *surface) {
    if (!surface) return -1;
    m_S.Append(surface);
    Changed();
    return m_S.Count() - 1;
}

int ON_Brep::AddEdgeCurve(ON_Curve *curve) {
    if (!curve) return -1;
    m_C3.Append(curve);
    Changed();
    return m_C3.Count() - 1;
}

int ON_Brep::AddTrimCurve(ON_Curve *curve) {
    if (!curve) return -1;
    m_C2.Append(curve);
    Changed();
    return m_C2.Count() - 1;
}

// Joins the boxes of whole surfaces, edges and vertices. Trimming is ignored, so a small face on a
// large surface gives a box larger than the visible part.
bool ON_Brep::GetBBox(double *lo, double *hi, bool grow) const {
    ON_BoundingBox box;
    for (const auto &f : m_F) {
        if (f.m_face_index < 0) continue;
        ON_BoundingBox fb;
        if (const ON_Surface *s = f.SurfaceOf(); s && s->GetBoundingBox(fb)) box.Union(fb);
    }
    for (const auto &e : m_E) {
        if (e.m_edge_index < 0 || !e.ProxyCurve()) continue;
        ON_BoundingBox eb;
        if (e.GetBoundingBox(eb)) box.Union(eb);
    }
    // The second argument asks for growth, so the first point starts the box if no surface or edge
    // gave one, and later points extend it.
    for (const auto &v : m_V)
        if (v.m_vertex_index >= 0) box.Set(v.point, box.IsValid());
    if (!box.IsValid()) return grow;
    for (int i = 0; i < 3; ++i) {
        if (grow) {
            lo[i] = std::min(lo[i], box.m_min[i]);
            hi[i] = std::max(hi[i], box.m_max[i]);
        } else {
            lo[i] = box.m_min[i];
            hi[i] = box.m_max[i];
        }
    }
    return true;
}
