// Editing a B-rep: deleting elements, compaction, culling, face domains, shrinking, standard form,
// appending, sub-B-reps, transforms and the text dump.
#include <brepkit/brep.h>
#include <brepkit/nurbs_surface.h>
#include <brepkit/text_log.h>
#include <brepkit/xform.h>

#include "brep/brep_internal.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

using brep_detail::remove_int;

// ---- deleting (elements are marked with index -1 until Compact) ----

void ON_Brep::DeleteTrim(ON_BrepTrim &trim, bool bDeleteTrimEdges) {
    // A trim that belongs to another B-rep or is already marked deleted is left alone, so a second
    // delete of the same trim does nothing.
    if (trim.m_brep != this || trim.m_trim_index < 0) return;
    const int ti = trim.m_trim_index;
    if (ON_BrepEdge *e = Edge(trim.m_ei)) {
        remove_int(e->m_ti, ti);
        // The edge goes only when this was its last trim. An edge shared by two faces has two
        // trims, so deleting one of them leaves it with one and it stays. At this point the edge's
        // list is already empty, so DeleteEdge does not call back into DeleteTrim.
        if (bDeleteTrimEdges && e->m_ti.Count() == 0) DeleteEdge(*e, true);
    }
    if (ON_BrepLoop *l = Loop(trim.m_li)) remove_int(l->m_ti, ti);
    trim.m_trim_index = -1;
    trim.m_ei = trim.m_li = -1;
    trim.m_vi[0] = trim.m_vi[1] = -1;
    // The 2d curve itself stays in m_C2 until Compact. Dropping the index here and the proxy
    // pointer below keeps the dead trim from referring to a curve that Compact may free.
    trim.m_c2i = -1;
    trim.SetProxyCurve(nullptr);
    Changed();
}

// Marks the edge deleted together with the trims that run along it. The loops those trims bounded
// lose the entries but stay alive, so they may no longer close. Vertices go too if the flag is set
// and no other edge lists them.
void ON_Brep::DeleteEdge(ON_BrepEdge &edge, bool bDeleteEdgeVertices) {
    if (edge.m_brep != this || edge.m_edge_index < 0) return;
    const int ei = edge.m_edge_index;
    // DeleteTrim strikes its trim from m_ti, so the loop keeps taking entry 0 until the list is
    // empty. An entry whose trim no longer names this edge would not be struck that way, so it is
    // removed directly; without that branch the loop would not end.
    while (edge.m_ti.Count() > 0) {
        ON_BrepTrim *t = Trim(edge.m_ti[0]);
        if (t && t->m_ei == ei)
            DeleteTrim(*t, false);
        else
            edge.m_ti.Remove(0);
    }
    for (int k = 0; k < 2; ++k) {
        ON_BrepVertex *v = Vertex(edge.m_vi[k]);
        if (!v) continue;
        remove_int(v->m_ei, ei);
        // A closed edge has the same vertex at both ends, so the second pass may meet a vertex
        // that the first one has just marked; the index test skips it.
        if (bDeleteEdgeVertices && v->m_ei.Count() == 0 && v->m_vertex_index >= 0) DeleteVertex(*v);
    }
    edge.m_edge_index = -1;
    edge.m_vi[0] = edge.m_vi[1] = -1;
    edge.m_c3i = -1;
    edge.SetProxyCurve(nullptr);
    Changed();
}

void ON_Brep::DeleteVertex(ON_BrepVertex &vertex) {
    if (vertex.m_brep != this || vertex.m_vertex_index < 0) return;
    const int vi = vertex.m_vertex_index;
    while (vertex.m_ei.Count() > 0) {
        ON_BrepEdge *e = Edge(vertex.m_ei[0]);
        if (e && e->m_edge_index >= 0)
            DeleteEdge(*e, false);
        remove_int(vertex.m_ei, vertex.m_ei.Count() > 0 ? vertex.m_ei[0] : -1);
    }
    // Singular trims have no edge (m_ei < 0), so they cannot be reached through the vertex's edge
    // list and have to be searched for in the whole trim table.
    for (auto &t : m_T)
        if (t.m_trim_index >= 0 && t.m_ei < 0 && (t.m_vi[0] == vi || t.m_vi[1] == vi)) DeleteTrim(t, false);
    vertex.m_vertex_index = -1;
    Changed();
}

// Deletes the loop's trims first, because DeleteTrim finds the loop through m_li and strikes
// itself from m_ti. With bDeleteLoopEdges set, edges left without a trim go as well.
void ON_Brep::DeleteLoop(ON_BrepLoop &loop, bool bDeleteLoopEdges) {
    if (loop.m_brep != this || loop.m_loop_index < 0) return;
    const int li = loop.m_loop_index;
    while (loop.m_ti.Count() > 0) {
        ON_BrepTrim *t = Trim(loop.m_ti[0]);
        if (t && t->m_li == li && t->m_trim_index >= 0)
            DeleteTrim(*t, bDeleteLoopEdges);
        else
            loop.m_ti.Remove(0);
    }
    if (ON_BrepFace *f = Face(loop.m_fi)) remove_int(f->m_li, li);
    loop.m_loop_index = -1;
    loop.m_fi = -1;
    Changed();
}

// Works down through loops and trims. Even with bDeleteFaceEdges set, an edge shared with a
// neighbouring face stays, since it still has that face's trim. The surface stays in m_S until
// Compact finds no live face using it.
void ON_Brep::DeleteFace(ON_BrepFace &face, bool bDeleteFaceEdges) {
    if (face.m_brep != this || face.m_face_index < 0) return;
    const int fi = face.m_face_index;
    while (face.m_li.Count() > 0) {
        ON_BrepLoop *l = Loop(face.m_li[0]);
        if (l && l->m_fi == fi && l->m_loop_index >= 0)
            DeleteLoop(*l, bDeleteFaceEdges);
        else
            face.m_li.Remove(0);
    }
    face.m_face_index = -1;
    face.m_si = -1;
    face.SetProxySurface(nullptr);
    Changed();
}

// ---- compaction ----

namespace {

// Old index to new index for a table whose live entries are kept in order.
template <class T, class Live>
std::vector<int> keep_map(const ON_ClassArray<T> &a, Live live) {
    // Dropped entries keep -1. With entries 0 and 2 live and entry 1 dead, the map is {0, -1, 1}.
    std::vector<int> map(static_cast<size_t>(a.Count()), -1);
    int n = 0;
    for (int i = 0; i < a.Count(); ++i)
        if (live(a[i])) map[static_cast<size_t>(i)] = n++;
    return map;
}

// An index that is negative, out of range or dropped by the map comes out as -1, so unset
// references stay unset.
int mapped(const std::vector<int> &map, int i) {
    return i >= 0 && i < static_cast<int>(map.size()) ? map[static_cast<size_t>(i)] : -1;
}

// References to dropped entries vanish from the list and the rest keep their order. With the map
// {0, -1, 1}, the list {2, 1, 0} becomes {1, 0}.
void remap_list(ON_SimpleArray<int> &list, const std::vector<int> &map) {
    ON_SimpleArray<int> out;
    for (int i = 0; i < list.Count(); ++i)
        if (const int k = mapped(map, list[i]); k >= 0) out.Append(k);
    list = out;
}

template <class T>
void keep_entries(ON_ClassArray<T> &a, const std::vector<int> &map) {
    int n = 0;
    for (int i = 0; i < a.Count(); ++i)
        if (map[static_cast<size_t>(i)] >= 0) {
            // n never passes i, so an entry is copied down only onto a slot that has already been
            // read.
            if (n != i) a[n] = a[i];
            ++n;
        }
    a.SetCount(n);
}

// Keeps the geometry entries the map keeps, deleting the others.
template <class A>
void keep_owned(A &a, const std::vector<int> &map) {
    // These arrays own their geometry through raw pointers, so a dropped entry must be deleted
    // here, before SetCount cuts the tail. The tail then holds only pointers that were moved down
    // or freed.
    int n = 0;
    for (int i = 0; i < a.Count(); ++i) {
        if (map[static_cast<size_t>(i)] >= 0)
            a[n++] = a[i];
        else
            delete a[i];
    }
    a.SetCount(n);
}

}  // namespace

// Removes the marked elements and unused geometry and renumbers the rest. It runs in three stages:
// build every old-to-new map, move the table entries, then rewrite the stored indices. The maps
// must be complete first, because the marks and references they are built from change in the later
// stages. Element indices and references held by a caller may mean something else afterwards.
bool ON_Brep::Compact() {
    // Geometry still referred to by a live element.
    std::vector<int> used_c2(static_cast<size_t>(m_C2.Count()), 0), used_c3(static_cast<size_t>(m_C3.Count()), 0),
        used_s(static_cast<size_t>(m_S.Count()), 0);
    for (const auto &t : m_T)
        if (t.m_trim_index >= 0 && t.m_c2i >= 0 && t.m_c2i < m_C2.Count()) used_c2[static_cast<size_t>(t.m_c2i)] = 1;
    for (const auto &e : m_E)
        if (e.m_edge_index >= 0 && e.m_c3i >= 0 && e.m_c3i < m_C3.Count()) used_c3[static_cast<size_t>(e.m_c3i)] = 1;
    for (const auto &f : m_F)
        if (f.m_face_index >= 0 && f.m_si >= 0 && f.m_si < m_S.Count()) used_s[static_cast<size_t>(f.m_si)] = 1;
    auto geometry_map = [](const std::vector<int> &used) {
        std::vector<int> map(used.size(), -1);
        int n = 0;
        for (size_t i = 0; i < used.size(); ++i)
            if (used[i]) map[i] = n++;
        return map;
    };
    const std::vector<int> c2_map = geometry_map(used_c2), c3_map = geometry_map(used_c3), s_map = geometry_map(used_s);
    // Vertices stay while a live edge or trim uses them.
    std::vector<char> used_v(static_cast<size_t>(m_V.Count()), 0);
    auto use_vertex = [&](int vi) {
        if (vi >= 0 && vi < m_V.Count()) used_v[static_cast<size_t>(vi)] = 1;
    };
    for (const auto &e : m_E)
        if (e.m_edge_index >= 0) {
            use_vertex(e.m_vi[0]);
            use_vertex(e.m_vi[1]);
        }
    for (const auto &t : m_T)
        if (t.m_trim_index >= 0) {
            use_vertex(t.m_vi[0]);
            use_vertex(t.m_vi[1]);
        }
    // A vertex needs more than a live index: without a live edge or trim it is dropped. The
    // callback gets a reference into m_V, so subtracting the array start gives the vertex's old
    // index.
    const std::vector<int> v_map = keep_map(m_V, [&](const ON_BrepVertex &v) {
        return v.m_vertex_index >= 0 && used_v[static_cast<size_t>(&v - m_V.Array())];
    });
    // For edges, trims, loops and faces the index alone decides. An edge with no trims left is
    // therefore kept, along with its curve and vertices, unless it was deleted beforehand.
    const std::vector<int> e_map = keep_map(m_E, [](const ON_BrepEdge &e) { return e.m_edge_index >= 0; });
    const std::vector<int> t_map = keep_map(m_T, [](const ON_BrepTrim &t) { return t.m_trim_index >= 0; });
    const std::vector<int> l_map = keep_map(m_L, [](const ON_BrepLoop &l) { return l.m_loop_index >= 0; });
    const std::vector<int> f_map = keep_map(m_F, [](const ON_BrepFace &f) { return f.m_face_index >= 0; });

    keep_entries(m_V, v_map);
    keep_entries(m_E, e_map);
    keep_entries(m_T, t_map);
    keep_entries(m_L, l_map);
    keep_entries(m_F, f_map);
    keep_owned(m_C2, c2_map);
    keep_owned(m_C3, c3_map);
    keep_owned(m_S, s_map);

    // The entries sit in their new slots but still hold old indices, so each reference goes
    // through the map of the table it points into exactly once.
    for (int i = 0; i < m_V.Count(); ++i) {
        m_V[i].m_vertex_index = i;
        remap_list(m_V[i].m_ei, e_map);
    }
    for (int i = 0; i < m_E.Count(); ++i) {
        ON_BrepEdge &e = m_E[i];
        e.m_edge_index = i;
        e.m_c3i = mapped(c3_map, e.m_c3i);
        e.m_vi[0] = mapped(v_map, e.m_vi[0]);
        e.m_vi[1] = mapped(v_map, e.m_vi[1]);
        remap_list(e.m_ti, t_map);
    }
    for (int i = 0; i < m_T.Count(); ++i) {
        ON_BrepTrim &t = m_T[i];
        t.m_trim_index = i;
        t.m_c2i = mapped(c2_map, t.m_c2i);
        t.m_ei = mapped(e_map, t.m_ei);
        t.m_li = mapped(l_map, t.m_li);
        t.m_vi[0] = mapped(v_map, t.m_vi[0]);
        t.m_vi[1] = mapped(v_map, t.m_vi[1]);
    }
    for (int i = 0; i < m_L.Count(); ++i) {
        m_L[i].m_loop_index = i;
        m_L[i].m_fi = mapped(f_map, m_L[i].m_fi);
        remap_list(m_L[i].m_ti, t_map);
    }
    for (int i = 0; i < m_F.Count(); ++i) {
        m_F[i].m_face_index = i;
        m_F[i].m_si = mapped(s_map, m_F[i].m_si);
        remap_list(m_F[i].m_li, l_map);
    }
    // Comes last, when the stored indices all follow the new numbering.
    RelinkElements();
    return true;
}

// These culls all run the full Compact, so culling one kind of element also removes and renumbers
// the others.
bool ON_Brep::CullUnusedFaces() { return Compact(); }
bool ON_Brep::CullUnusedLoops() { return Compact(); }
bool ON_Brep::CullUnusedTrims() { return Compact(); }
bool ON_Brep::CullUnusedEdges() { return Compact(); }
bool ON_Brep::CullUnusedVertices() { return Compact(); }
bool ON_Brep::CullUnused2dCurves() { return Compact(); }
bool ON_Brep::CullUnused3dCurves() { return Compact(); }
bool ON_Brep::CullUnusedSurfaces() { return Compact(); }

// ---- face domains and shrinking ----

namespace {

// True when another live face of the B-rep lies on the same surface.
bool surface_shared(const ON_Brep &b, const ON_BrepFace &face) {
    // Faces marked deleted do not count, so a surface is treated as free to change once its other
    // users are gone.
    for (const auto &f : b.m_F)
        if (&f != &face && f.m_face_index >= 0 && f.m_si == face.m_si) return true;
    return false;
}

}  // namespace

// Reparametrizes the surface in one direction (0 is u, 1 is v) and moves the trim curves along
// with it, so the trimmed region stays the same piece of the surface.
bool ON_BrepFace::SetDomain(int dir, double t0, double t1) {
    // Written as !(t0 < t1) so that a NaN bound is refused along with an empty or reversed
    // interval.
    if ((dir != 0 && dir != 1) || !(t0 < t1) || !m_brep || m_si < 0 || m_si >= m_brep->m_S.Count() ||
        !m_brep->m_S[m_si])
        return false;
    ON_Brep &b = *m_brep;
    // Read before the surface changes, since the scale and offset for the trims are worked out
    // from it.
    const ON_Interval old = b.m_S[m_si]->Domain(dir);
    if (old[0] == t0 && old[1] == t1) return true;
    // Another face on this surface has trims in the old parameters, so this face moves to a copy
    // and the shared surface keeps its domain.
    if (surface_shared(b, *this)) {
        const int si = b.AddSurface(b.m_S[m_si]->DuplicateSurface());
        if (si < 0 || !ChangeSurface(si)) return false;
    }
    if (!b.m_S[m_si]->SetDomain(dir, t0, t1)) return false;
    SetProxySurface(b.m_S[m_si]);
    // The trims' curves follow: the coordinate of the direction maps linearly.
    const double scale = (t1 - t0) / old.Length();
    // A row-major 4x4 matrix: the scale goes on the diagonal and the offset in the last column.
    // Going from [0, 2] to [10, 14] gives scale 2 and offset 10, so parameter 1 lands on 12.
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    m[dir * 4 + dir] = scale;
    m[dir * 4 + 3] = t0 - old[0] * scale;
    const ON_Xform map(m);
    // Two trims of this face may use one curve. Recording the curves already mapped keeps the
    // second trim from applying the scale and offset again.
    std::set<int> moved;
    for (int k = 0; k < m_li.Count(); ++k) {
        ON_BrepLoop *loop = Loop(k);
        if (!loop) continue;
        for (int j = 0; j < loop->m_ti.Count(); ++j) {
            ON_BrepTrim *t = loop->Trim(j);
            if (!t || t->m_c2i < 0 || t->m_c2i >= b.m_C2.Count() || !b.m_C2[t->m_c2i]) continue;
            if (moved.count(t->m_c2i) == 0) {
                // A curve also used by a trim of another face gets a copy of its own first.
                bool foreign = false;
                for (const auto &o : b.m_T)
                    if (o.m_trim_index >= 0 && o.m_c2i == t->m_c2i && o.m_li >= 0 && b.m_L[o.m_li].m_fi != m_face_index)
                        foreign = true;
                if (foreign) {
                    // SetProxyCurve replaces the trim's view of its curve, so the subdomain,
                    // direction and domain are saved first and put back on the copy. The trim's
                    // domain is set last, so it ends up as before whatever the reversal did to it.
                    const ON_Interval pd = t->ProxyCurveDomain(), td = t->Domain();
                    const bool rev = t->ProxyCurveIsReversed();
                    const int c2i = b.AddTrimCurve(b.m_C2[t->m_c2i]->DuplicateCurve());
                    t->m_c2i = c2i;
                    t->SetProxyCurve(b.m_C2[c2i], pd);
                    if (rev) t->ON_CurveProxy::Reverse();
                    t->ON_CurveProxy::SetDomain(td[0], td[1]);
                }
                b.m_C2[t->m_c2i]->Transform(map);
                moved.insert(t->m_c2i);
            }
            // Outside the moved test on purpose: a trim whose curve was mapped through an earlier
            // trim still needs a new box.
            t->m_pbox = t->BoundingBox();
        }
        loop->m_pbox = loop->BoundingBox();
    }
    b.Changed();
    return true;
}

bool ON_BrepFace::SetDomain(ON_Interval udom, ON_Interval vdom) {
    return SetDomain(0, udom[0], udom[1]) && SetDomain(1, vdom[0], vdom[1]);
}

// Cuts the surface down to the parameter box of the outer loop. Trimming keeps the parametrization
// of what remains, so unlike in SetDomain the trim curves need no change. Having nothing to cut
// counts as success.
bool ON_Brep::ShrinkSurface(ON_BrepFace &face) {
    if (face.m_brep != this || face.m_si < 0 || face.m_si >= m_S.Count() || !m_S[face.m_si]) return false;
    const ON_BrepLoop *outer = face.OuterLoop();
    if (!outer) return false;
    const ON_BoundingBox box = outer->BoundingBox();
    if (!box.IsValid()) return false;
    const ON_Surface *s = m_S[face.m_si];
    ON_Interval keep[2];
    bool shrink = false;
    for (int dir = 0; dir < 2; ++dir) {
        const ON_Interval d = s->Domain(dir);
        keep[dir] = d;
        if (s->IsClosed(dir)) continue;  // never cut across a seam
        const double lo = std::max(d[0], dir == 0 ? box.m_min.x : box.m_min.y);
        const double hi = std::min(d[1], dir == 0 ? box.m_max.x : box.m_max.y);
        // The tolerance grows with the size of the parameters: for the domain [0, 10] it is 20
        // times ON_ZERO_TOLERANCE. A box from 2 to 5 then gives the domain [2, 5], while one that
        // reaches both ends within the tolerance changes nothing.
        const double eps = ON_ZERO_TOLERANCE * (std::fabs(d[0]) + std::fabs(d[1]) + d.Length());
        // A box with no real width inside the domain leaves this direction whole, since a surface
        // cannot be trimmed to an empty interval.
        if (!(hi - lo > eps)) continue;
        if (lo > d[0] + eps || hi < d[1] - eps) {
            keep[dir].Set(lo, hi);
            shrink = true;
        }
    }
    if (!shrink) return true;
    // The trimming is done on a copy, so if either direction fails the face still has its old
    // surface and the copy is freed.
    std::unique_ptr<ON_Surface> copy(s->DuplicateSurface());
    for (int dir = 0; dir < 2; ++dir)
        if (keep[dir] != copy->Domain(dir) && !copy->Trim(dir, keep[dir])) return false;
    // Other faces may need the part cut off here, so a shared surface stays as it is and this face
    // gets the trimmed copy under a new index.
    if (surface_shared(*this, face)) {
        const int si = AddSurface(copy.release());
        return face.ChangeSurface(si);
    }
    // As the only live user, the face keeps its index and the slot gets the new surface. From here
    // on s points to freed memory, and the face's proxy must be reset at once.
    delete m_S[face.m_si];
    m_S[face.m_si] = copy.release();
    face.SetProxySurface(m_S[face.m_si]);
    face.m_bbox = m_S[face.m_si]->BoundingBox();
    Changed();
    return true;
}

bool ON_Brep::ShrinkSurfaces() {
    bool ok = true;
    // The call stands before "&& ok" so that a failure on one face does not keep the later faces
    // from being shrunk. The same form is used in Standardize and Transform.
    for (int i = 0; i < m_F.Count(); ++i)
        if (m_F[i].m_face_index >= 0) ok = ShrinkSurface(m_F[i]) && ok;
    Compact();
    return ok;
}

// ---- standard form ----

bool ON_Brep::StandardizeEdgeCurve(int edge_index, bool bAdjustEnds) {
    (void)bAdjustEnds;
    // An edge is in standard form when it has a 3d curve to itself and uses all of it, unreversed
    // and with the same domain. Otherwise it gets a new curve of its own.
    ON_BrepEdge *e = Edge(edge_index);
    if (!e || e->m_edge_index < 0 || !e->ProxyCurve()) return false;
    const ON_Curve *c = e->ProxyCurve();
    bool shared = false;
    for (const auto &o : m_E)
        if (&o != e && o.m_edge_index >= 0 && o.m_c3i == e->m_c3i) shared = true;
    if (!shared && !e->ProxyCurveIsReversed() && e->ProxyCurveDomain() == c->Domain() && e->Domain() == c->Domain())
        return true;
    // Duplicating through the edge rather than from c builds the subdomain, reversal and domain of
    // the proxy into the new curve, so the edge can then use that curve whole. The old curve stays
    // in m_C3 until Compact.
    ON_Curve *own = e->DuplicateCurve();
    if (!own) return false;
    const int c3i = AddEdgeCurve(own);
    e->m_c3i = c3i;
    e->SetProxyCurve(own);
    return true;
}

// Does for a trim and its 2d curve what StandardizeEdgeCurve does for an edge.
// StandardizeFaceSurface also relies on it to make a trim's curve free to transform.
bool ON_Brep::StandardizeTrimCurve(int trim_index) {
    ON_BrepTrim *t = Trim(trim_index);
    if (!t || t->m_trim_index < 0 || !t->ProxyCurve()) return false;
    const ON_Curve *c = t->ProxyCurve();
    bool shared = false;
    for (const auto &o : m_T)
        if (&o != t && o.m_trim_index >= 0 && o.m_c2i == t->m_c2i) shared = true;
    if (!shared && !t->ProxyCurveIsReversed() && t->ProxyCurveDomain() == c->Domain() && t->Domain() == c->Domain())
        return true;
    ON_Curve *own = t->DuplicateCurve();
    if (!own) return false;
    const int c2i = AddTrimCurve(own);
    t->m_c2i = c2i;
    t->SetProxyCurve(own);
    return true;
}

bool ON_Brep::StandardizeFaceSurface(int face_index) {
    ON_BrepFace *f = Face(face_index);
    if (!f || f->m_face_index < 0 || !f->SurfaceOf()) return false;
    // A reversed face takes a copy even when it is the only user, because its surface is replaced
    // further down.
    if (surface_shared(*this, *f) || f->m_bRev) {
        ON_Surface *own = f->SurfaceOf()->DuplicateSurface();
        if (!own) return false;
        f->ChangeSurface(AddSurface(own));
    }
    if (!f->m_bRev) return true;
    // A reversed face gets a surface with u and v swapped, which turns the normal over; its trims
    // are mirrored across u = v and their loops reversed so that they keep their sense.
    ON_NurbsSurface n;
    if (!f->SurfaceOf()->GetNurbForm(n)) return false;
    // Orders, control point counts and knots trade directions, and control point (i, j) goes to
    // (j, i). A surface of orders 4 and 2 with 5 by 2 points becomes one of orders 2 and 4 with 2
    // by 5 points.
    auto *t = new ON_NurbsSurface(n.Dimension(), n.IsRational(), n.Order(1), n.Order(0), n.CVCount(1), n.CVCount(0));
    for (int k = 0; k < n.KnotCount(1); ++k) t->SetKnot(0, k, n.Knot(1, k));
    for (int k = 0; k < n.KnotCount(0); ++k) t->SetKnot(1, k, n.Knot(0, k));
    for (int i = 0; i < n.CVCount(0); ++i)
        for (int j = 0; j < n.CVCount(1); ++j) {
            ON_4dPoint p;
            n.GetCV(i, j, p);
            if (!n.IsRational()) p.w = 1.0;
            t->SetCV(j, i, p);
        }
    delete m_S[f->m_si];
    m_S[f->m_si] = t;
    f->SetProxySurface(t);
    // Exchanges x and y, so the parameter point (3, 1) becomes (1, 3), the place where the swapped
    // surface has the same 3d point.
    const double swap[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const ON_Xform mirror(swap);
    for (int k = 0; k < f->m_li.Count(); ++k) {
        ON_BrepLoop *loop = f->Loop(k);
        if (!loop) continue;
        for (int j = 0; j < loop->m_ti.Count(); ++j) {
            ON_BrepTrim *tr = loop->Trim(j);
            // Transform acts on the whole stored curve, so the trim must have it to itself first;
            // otherwise a curve shared by two trims would be mirrored for both, or twice.
            if (!tr || !StandardizeTrimCurve(tr->m_trim_index)) return false;
            m_C2[tr->m_c2i]->Transform(mirror);
            // Indexed by the old iso value, so the order of entries must follow the enum. The
            // sides trade places across the diagonal: west with south and east with north, as
            // x_iso does with y_iso.
            static const ON_Surface::ISO swapped[ON_Surface::iso_count] = {
                ON_Surface::not_iso, ON_Surface::y_iso, ON_Surface::x_iso, ON_Surface::S_iso,
                ON_Surface::W_iso,   ON_Surface::N_iso, ON_Surface::E_iso};
            if (tr->m_iso >= 0 && tr->m_iso < ON_Surface::iso_count) tr->m_iso = swapped[tr->m_iso];
        }
        // Mirroring turns a counterclockwise loop into a clockwise one, so the loop is flipped to
        // run the right way again.
        FlipLoop(*loop);
    }
    f->m_bRev = false;
    Changed();
    return true;
}

bool ON_Brep::Standardize() {
    bool ok = true;
    for (int i = 0; i < m_E.Count(); ++i)
        if (m_E[i].m_edge_index >= 0) ok = StandardizeEdgeCurve(i) && ok;
    for (int i = 0; i < m_F.Count(); ++i)
        if (m_F[i].m_face_index >= 0) ok = StandardizeFaceSurface(i) && ok;
    // Trims come after the faces, since turning a reversed face over changes its trims and this
    // pass settles whatever proxy state that leaves.
    for (int i = 0; i < m_T.Count(); ++i)
        if (m_T[i].m_trim_index >= 0) ok = StandardizeTrimCurve(i) && ok;
    Changed();
    return ok;
}

// ---- combining ----

bool ON_Brep::Append(const ON_Brep &other) {
    if (&other == this) {
        const ON_Brep copy(other);
        return Append(copy);
    }
    // The pointers are taken out of this private copy, which leaves other unchanged.
    ON_Brep src(other);
    // The counts before appending are the offsets for the incoming indices. With 8 vertices here,
    // incoming vertex 3 becomes 11. They must be read before the first Append.
    const int nv = m_V.Count(), ne = m_E.Count(), nt = m_T.Count(), nl = m_L.Count(), nf = m_F.Count();
    const int nc2 = m_C2.Count(), nc3 = m_C3.Count(), ns = m_S.Count();
    // Negative indices mean unset or deleted and must stay negative.
    auto shift = [](int i, int by) { return i >= 0 ? i + by : i; };
    auto shift_list = [&](ON_SimpleArray<int> &a, int by) {
        for (int i = 0; i < a.Count(); ++i) a[i] = shift(a[i], by);
    };
    for (int i = 0; i < src.m_C2.Count(); ++i) {
        m_C2.Append(src.m_C2[i]);
        // Ownership has passed to this B-rep; clearing the pointer keeps the destructor of src
        // from freeing the curve. Null entries are appended as well, so that the later indices
        // still match the offset.
        src.m_C2[i] = nullptr;
    }
    for (int i = 0; i < src.m_C3.Count(); ++i) {
        m_C3.Append(src.m_C3[i]);
        src.m_C3[i] = nullptr;
    }
    for (int i = 0; i < src.m_S.Count(); ++i) {
        m_S.Append(src.m_S[i]);
        src.m_S[i] = nullptr;
    }
    // Elements marked deleted are appended too. They keep their -1 but fill their slot, without
    // which the shifted indices of later elements would be wrong.
    for (auto v : src.m_V) {
        v.m_vertex_index = shift(v.m_vertex_index, nv);
        shift_list(v.m_ei, ne);
        m_V.Append(v);
    }
    for (auto e : src.m_E) {
        e.m_edge_index = shift(e.m_edge_index, ne);
        e.m_c3i = shift(e.m_c3i, nc3);
        e.m_vi[0] = shift(e.m_vi[0], nv);
        e.m_vi[1] = shift(e.m_vi[1], nv);
        shift_list(e.m_ti, nt);
        m_E.Append(e);
    }
    for (auto t : src.m_T) {
        t.m_trim_index = shift(t.m_trim_index, nt);
        t.m_c2i = shift(t.m_c2i, nc2);
        t.m_ei = shift(t.m_ei, ne);
        t.m_li = shift(t.m_li, nl);
        t.m_vi[0] = shift(t.m_vi[0], nv);
        t.m_vi[1] = shift(t.m_vi[1], nv);
        m_T.Append(t);
    }
    for (auto l : src.m_L) {
        l.m_loop_index = shift(l.m_loop_index, nl);
        l.m_fi = shift(l.m_fi, nf);
        shift_list(l.m_ti, nt);
        m_L.Append(l);
    }
    for (auto f : src.m_F) {
        f.m_face_index = shift(f.m_face_index, nf);
        f.m_si = shift(f.m_si, ns);
        shift_list(f.m_li, nl);
        m_F.Append(f);
    }
    RelinkElements();
    Changed();
    return true;
}

// Copies the whole B-rep, deletes the faces not asked for, compacts, and then puts the faces in
// the order of sub_fi. Returns null, with sub_brep untouched, if the list is empty or names an
// invalid or deleted face.
ON_Brep *ON_Brep::SubBrep(int subfi_count, const int *sub_fi, ON_Brep *sub_brep) const {
    if (subfi_count < 1 || !sub_fi) return nullptr;
    std::vector<int> order;
    for (int i = 0; i < subfi_count; ++i) {
        const int fi = sub_fi[i];
        if (fi < 0 || fi >= m_F.Count() || m_F[fi].m_face_index < 0) return nullptr;
        // Repeats are dropped and the first mention sets the place: {5, 2, 5} gives {5, 2}.
        if (std::find(order.begin(), order.end(), fi) == order.end()) order.push_back(fi);
    }
    // Face indices in the copy match those of this B-rep until work.Compact(), so keep can be used
    // for both.
    ON_Brep work(*this);
    std::vector<char> keep(static_cast<size_t>(m_F.Count()), 0);
    for (int fi : order) keep[static_cast<size_t>(fi)] = 1;
    for (int fi = 0; fi < work.m_F.Count(); ++fi)
        if (!keep[static_cast<size_t>(fi)]) work.DeleteFace(work.m_F[fi], true);
    // Edges and vertices that only served other faces go too.
    for (auto &e : work.m_E)
        if (e.m_edge_index >= 0 && e.m_ti.Count() == 0) work.DeleteEdge(e, true);
    for (auto &v : work.m_V)
        if (v.m_vertex_index >= 0 && v.m_ei.Count() == 0) {
            // A vertex with no edges may still be the end of a singular trim in a kept face.
            // DeleteVertex would take that trim along and break the loop, so such a vertex stays.
            bool singular_use = false;
            for (const auto &t : work.m_T)
                if (t.m_trim_index >= 0 && t.m_vi[0] == v.m_vertex_index) singular_use = true;
            if (!singular_use) work.DeleteVertex(v);
        }
    // Faces in the order asked: number them so, then compact keeps that order.
    std::vector<int> rank(static_cast<size_t>(m_F.Count()), -1);
    for (size_t k = 0; k < order.size(); ++k) rank[static_cast<size_t>(order[k])] = static_cast<int>(k);
    work.Compact();
    // Compact kept the original order; reorder the faces as listed.
    std::vector<int> kept;  // original index of each compacted face
    // For the request {5, 2}, kept is {2, 5}, rank[5] is 0 and rank[2] is 1. Compacted face 0
    // (originally 2) therefore moves to 1 and face 1 (originally 5) to 0, making new_of_compact
    // {1, 0}.
    for (int fi = 0; fi < m_F.Count(); ++fi)
        if (keep[static_cast<size_t>(fi)]) kept.push_back(fi);
    std::vector<ON_BrepFace> faces(static_cast<size_t>(work.m_F.Count()));
    std::vector<int> new_of_compact(kept.size());
    for (size_t c = 0; c < kept.size(); ++c) {
        const int r = rank[static_cast<size_t>(kept[c])];
        new_of_compact[c] = r;
        faces[static_cast<size_t>(r)] = work.m_F[static_cast<int>(c)];
        faces[static_cast<size_t>(r)].m_face_index = r;
    }
    for (size_t r = 0; r < faces.size(); ++r) work.m_F[static_cast<int>(r)] = faces[r];
    // The loops still name the compacted face numbers, so they must follow the faces to their new
    // places before relinking.
    for (auto &l : work.m_L)
        if (l.m_fi >= 0) l.m_fi = new_of_compact[static_cast<size_t>(l.m_fi)];
    work.RelinkElements();
    // A B-rep passed in is overwritten and returned; otherwise the caller owns the new one.
    ON_Brep *out = sub_brep ? sub_brep : new ON_Brep();
    *out = work;
    return out;
}

// ---- transforms and the dump ----

bool ON_Brep::Transform(const ON_Xform &xform) {
    bool ok = true;
    for (int i = 0; i < m_C3.Count(); ++i)
        if (m_C3[i]) ok = m_C3[i]->Transform(xform) && ok;
    for (int i = 0; i < m_S.Count(); ++i)
        if (m_S[i]) ok = m_S[i]->Transform(xform) && ok;
    // The 2d curves are left out because they live in the parameter space of the surfaces, which a
    // 3d transform does not change.
    for (auto &v : m_V) v.point = xform * v.point;
    // The face boxes are stored copies, so they are taken again from the transformed surfaces.
    for (auto &f : m_F)
        if (const ON_Surface *s = f.SurfaceOf()) f.m_bbox = s->BoundingBox();
    Changed();
    return ok;
}

void ON_Brep::Dump(ON_TextLog &log) const {
    // The counts are table sizes, so they include elements marked deleted until Compact has run.
    log.Print("ON_Brep:\n");
    log.PushIndent();
    log.Print("surfaces: %d\n", m_S.Count());
    log.Print("3d curves: %d\n", m_C3.Count());
    log.Print("2d curves: %d\n", m_C2.Count());
    log.Print("vertices: %d\n", m_V.Count());
    log.Print("edges: %d\n", m_E.Count());
    log.Print("trims: %d\n", m_T.Count());
    log.Print("loops: %d\n", m_L.Count());
    log.Print("faces: %d\n", m_F.Count());
    for (const auto &v : m_V) v.Dump(log);
    for (const auto &e : m_E) e.Dump(log);
    for (const auto &f : m_F) {
        f.Dump(log);
        log.PushIndent();
        // Loops and trims are printed under the face that lists them; one that no face reaches
        // appears only in the counts.
        for (int k = 0; k < f.m_li.Count(); ++k) {
            const ON_BrepLoop *l = Loop(f.m_li[k]);
            if (!l) continue;
            l->Dump(log);
            log.PushIndent();
            for (int j = 0; j < l->m_ti.Count(); ++j)
                if (const ON_BrepTrim *t = Trim(l->m_ti[j])) t->Dump(log);
            log.PopIndent();
        }
        log.PopIndent();
    }
    log.PopIndent();
}
