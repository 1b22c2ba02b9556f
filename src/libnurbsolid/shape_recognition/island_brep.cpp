// The island's own B-rep: copies of its faces restricted to its loops, the faces that carry it
// through an inner loop turned over so that they close it.
#include "sr_internal.h"

#include <map>

namespace {

// Copies the part of a B-rep that an island covers into a new one, following its loops and
// creating faces, curves, vertices and edges when a loop first needs them. Maps from old to new
// indices make trims that shared an edge or vertex share it again, which is what keeps the copy
// joined up. Loop types are settled at the end, once each face has all its loops, and then the
// surfaces are trimmed down.
ON_BrepVertex &map_vertex(const ON_Brep &src, ON_Brep &dst, std::map<int, int> &vmap, int vi) {
    auto it = vmap.find(vi);
    if (it != vmap.end()) return dst.m_V[it->second];
    const ON_BrepVertex &v = src.m_V[vi];
    ON_BrepVertex &nv = dst.NewVertex(v.point, v.m_tolerance);
    vmap[vi] = nv.m_vertex_index;
    return nv;
}

// A face copied without its original outer loop needs a new one. A lone loop becomes outer and is
// turned to run counterclockwise; among several, the one whose box encloses the others found so
// far is chosen. The face must have at least one loop.
void normalise_loops(ON_Brep &b, ON_BrepFace &face) {
    if (face.m_li.Count() == 1) {
        ON_BrepLoop &loop = b.m_L[face.m_li[0]];
        if (b.LoopDirection(loop) != 1) b.FlipLoop(loop);
        loop.m_type = ON_BrepLoop::outer;
        return;
    }
    int candidate = 0;
    ON_BoundingBox cbox = b.m_L[face.m_li[0]].BoundingBox();
    for (int k = 1; k < face.m_li.Count(); ++k) {
        ON_BrepLoop &loop = b.m_L[face.m_li[k]];
        const ON_BoundingBox box = loop.BoundingBox();
        // With boxes of 1 by 1 and then a 4 by 4 one around it, the second takes over as
        // candidate. A box that does not contain the current one leaves the choice alone.
        if (!box.Includes(cbox)) continue;
        ON_BrepLoop &old = b.m_L[face.m_li[candidate]];
        if (old.m_type == ON_BrepLoop::outer) old.m_type = ON_BrepLoop::inner;
        candidate = k;
        cbox = box;
    }
    b.m_L[face.m_li[candidate]].m_type = ON_BrepLoop::outer;
    // openNURBS expects the outer loop first in the face's loop list.
    std::swap(face.m_li[0], face.m_li[candidate]);
    for (int k = 1; k < face.m_li.Count(); ++k) {
        ON_BrepLoop &loop = b.m_L[face.m_li[k]];
        if (loop.m_type != ON_BrepLoop::inner && loop.m_type != ON_BrepLoop::slit) loop.m_type = ON_BrepLoop::inner;
    }
}

}  // namespace

// Does nothing if the island already has its B-rep, so repeated calls are harmless. The result is
// stored in the island.
void island_brep_build(subbrep_island_data *island) {
    if (!island || island->local_brep) return;
    const ON_Brep &src = *island->brep;
    ON_Brep *nb = ON_Brep::New();
    island->local_brep = nb;
    const std::set<int> fil(island->fil, island->fil + island->fil_cnt);
    std::map<int, int> smap, fmap, cmap, vmap, emap;

    for (int i = 0; i < island->loops_cnt; ++i) {
        const ON_BrepLoop &sl = src.m_L[island->loops[i]];
        const int fi = sl.m_fi;
        if (fi < 0) continue;
        const ON_BrepFace &sf = src.m_F[fi];
        if (!fmap.count(fi)) {
            const ON_Surface *s = sf.SurfaceOf();
            const int si = nb->AddSurface(s ? s->Duplicate() : nullptr);
            smap[sf.m_si] = si;
            ON_BrepFace &nf = nb->NewFace(si);
            fmap[fi] = nf.m_face_index;
            // A fil face bounded the parent around the island, and as a cap of the island alone it
            // must look the other way. For a reversed source face the two flips cancel, which is
            // the turned-over state wanted.
            if (fil.count(fi)) nb->FlipFace(nf);
            if (sf.m_bRev) nb->FlipFace(nf);
        }
        // Looked up again by index, because the face may have been made for an earlier loop and
        // growing arrays can move elements.
        ON_BrepFace &nf = nb->m_F[fmap[fi]];
        ON_BrepLoop &nl = nb->NewLoop(ON_BrepLoop::outer, nf);
        // The new loop starts as outer; outer and inner are left for normalise_loops to sort out,
        // since an inner loop of the parent can be the outer one here.
        if (sl.m_type != ON_BrepLoop::outer && sl.m_type != ON_BrepLoop::inner) nl.m_type = sl.m_type;
        const int nli = nl.m_loop_index;
        for (int ti = 0; ti < sl.m_ti.Count(); ++ti) {
            const ON_BrepTrim &st = src.m_T[sl.m_ti[ti]];
            const ON_Curve *c2 = st.TrimCurveOf();
            const int c2i = nb->AddTrimCurve(c2 ? c2->Duplicate() : nullptr);
            if (st.m_ei >= 0) {
                const ON_BrepEdge &se = src.m_E[st.m_ei];
                auto cit = cmap.find(se.m_c3i);
                int c3i;
                if (cit != cmap.end()) {
                    c3i = cit->second;
                } else {
                    const ON_Curve *c3 = se.EdgeCurveOf();
                    c3i = nb->AddEdgeCurve(c3 ? c3->Duplicate() : nullptr);
                    cmap[se.m_c3i] = c3i;
                }
                ON_BrepVertex &v0 = map_vertex(src, *nb, vmap, se.m_vi[0]);
                // The second map_vertex call may add a vertex and move the array, which would
                // leave v0 dangling, so its index is kept instead.
                const int v0i = v0.m_vertex_index;
                ON_BrepVertex &v1 = map_vertex(src, *nb, vmap, se.m_vi[1]);
                int nei;
                // The second trim on an edge must find the edge made for the first, or the copy
                // would fall apart along it.
                auto eit = emap.find(st.m_ei);
                if (eit != emap.end()) {
                    nei = eit->second;
                } else {
                    nei = nb->NewEdge(nb->m_V[v0i], v1, c3i, nullptr, 0.0).m_edge_index;
                    emap[st.m_ei] = nei;
                }
                if (nei < 0) continue;
                ON_BrepTrim &nt = nb->NewTrim(nb->m_E[nei], st.m_bRev3d, nb->m_L[nli], c2i);
                nt.m_type = st.m_type;
                nt.m_iso = st.m_iso;
                nt.m_tolerance[0] = st.m_tolerance[0];
                nt.m_tolerance[1] = st.m_tolerance[1];
            } else if (st.m_vi[0] >= 0) {
                ON_BrepVertex &v = map_vertex(src, *nb, vmap, st.m_vi[0]);
                ON_BrepTrim &nt = nb->NewSingularTrim(v, nb->m_L[nli], st.m_iso, c2i);
                nt.m_type = st.m_type;
                nt.m_tolerance[0] = st.m_tolerance[0];
                nt.m_tolerance[1] = st.m_tolerance[1];
            }
        }
    }
    for (auto &[sfi, nfi] : fmap) normalise_loops(*nb, nb->m_F[nfi]);
    nb->ShrinkSurfaces();
    // Shrinking can leave the surfaces it replaced without a face, and this removes them.
    nb->CullUnusedSurfaces();
}
