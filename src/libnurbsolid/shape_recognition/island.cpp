// Surface codes of the faces, island discovery and the island's boolean sense.
#include "sr_internal.h"

#include <zu/malloc.h>

#include <deque>
#include <memory>

// Sorts surfaces into plane, sphere, cylinder, cone, torus or general, gathers loops joined
// through shared edges into islands, and decides whether an island stands out of its parent solid
// or cuts into it. Discovery takes loops out of the shared unassigned set, so calling it until
// that set is empty splits the B-rep into islands. It also fills the face lists that the sense
// test reads, so discovery has to come first, and the island's face surface types must be set
// before the sense is asked for.
int32_t sr_surface_type(const ON_Surface &surface) {
    // The tests run on a copy scaled by 1000, so their absolute tolerance is 1000 times tighter
    // in model units.
    std::unique_ptr<ON_Surface> scaled(surface.Duplicate());
    if (!scaled) return SR_SURF_GENERAL;
    scaled->Transform(ON_Xform(1000.0));
    // Each test works on its own duplicate, so nothing one test leaves on a surface can reach the
    // next. A failed duplicate counts as a failed test, and the first test that passes decides the
    // code.
    auto test = [&](auto &&fn) {
        std::unique_ptr<ON_Surface> copy(scaled->Duplicate());
        return copy && fn(*copy);
    };
    if (test([](const ON_Surface &s) { return s.IsPlanar(nullptr, SR_TOL); })) return SR_SURF_PLANE;
    if (test([](const ON_Surface &s) { return s.IsSphere(nullptr, SR_TOL); })) return SR_SURF_SPHERE;
    if (test([](const ON_Surface &s) { return s.IsCylinder(nullptr, SR_TOL); })) return SR_SURF_CYLINDER;
    if (test([](const ON_Surface &s) { return s.IsCone(nullptr, SR_TOL); })) return SR_SURF_CONE;
    if (test([](const ON_Surface &s) { return s.IsTorus(nullptr, SR_TOL); })) return SR_SURF_TORUS;
    return SR_SURF_GENERAL;
}

// The array is indexed by face index and belongs to the caller. A B-rep without faces gives null
// instead of an empty array.
int32_t *sr_surface_types(const ON_Brep &brep) {
    if (brep.m_F.Count() == 0) return nullptr;
    auto *types = static_cast<int32_t *>(zu_calloc(static_cast<size_t>(brep.m_F.Count()), sizeof(int32_t),
                                                   "surface type array"));
    for (int i = 0; i < brep.m_F.Count(); ++i) {
        const ON_Surface *s = brep.m_F[i].SurfaceOf();
        types[i] = s ? sr_surface_type(*s) : SR_SURF_GENERAL;
    }
    return types;
}

// Walks breadth first from the lowest unassigned loop to each loop that shares an edge. The set
// must not be empty, because its first element is read unchecked. The result tells whether the
// faces in fil are all planar, and is true when there are none.
bool island_discover(subbrep_island_data *island, std::set<int> &unassigned) {
    const ON_Brep &brep = *island->brep;
    std::set<int> loops;
    std::deque<int> queue;
    const int seed = *unassigned.begin();
    loops.insert(seed);
    unassigned.erase(seed);
    queue.push_back(seed);
    while (!queue.empty()) {
        const int li = queue.front();
        queue.pop_front();
        const ON_BrepLoop &loop = brep.m_L[li];
        for (int ti = 0; ti < loop.m_ti.Count(); ++ti) {
            const ON_BrepTrim &trim = brep.m_T[loop.m_ti[ti]];
            // A trim without an edge, such as one at a singularity, leads to no neighbouring loop.
            if (trim.m_ei < 0) continue;
            const ON_BrepEdge &edge = brep.m_E[trim.m_ei];
            for (int k = 0; k < edge.m_ti.Count(); ++k) {
                const int l2 = brep.m_T[edge.m_ti[k]].m_li;
                if (l2 < 0 || loops.count(l2)) continue;
                loops.insert(l2);
                unassigned.erase(l2);
                queue.push_back(l2);
            }
        }
    }
    island->loops = sr_int_array(loops, &island->loops_cnt, "island loops");
    set_key(island->key, island->loops_cnt, island->loops);

    std::set<int> faces, fol, fil;
    bool planar = true;
    for (int li : loops) {
        const ON_BrepLoop &loop = brep.m_L[li];
        const int fi = loop.m_fi;
        if (fi < 0) continue;
        const ON_BrepFace &face = brep.m_F[fi];
        faces.insert(fi);
        // A round boss on a plate shows the split: its side and top faces enter fol through their
        // outer loops, while the plate enters fil because the island holds just its inner loop. A
        // face can be in both sets.
        const ON_BrepLoop *outer = face.OuterLoop();
        if (outer && outer->m_loop_index == li) {
            fol.insert(fi);
        } else {
            fil.insert(fi);
            const ON_Surface *s = face.SurfaceOf();
            if (!s || !s->IsPlanar(nullptr, SR_TOL)) planar = false;
        }
    }
    island->faces = sr_int_array(faces, &island->faces_cnt, "island faces");
    island->fol = sr_int_array(fol, &island->fol_cnt, "island fol");
    island->fil = sr_int_array(fil, &island->fil_cnt, "island fil");
    return planar;
}

namespace {

// The face's plane from the planarity test, turned to point out of the solid.
bool face_plane(const ON_BrepFace &face, ON_Plane &plane) {
    const ON_Surface *s = face.SurfaceOf();
    if (!s || !s->IsPlanar(&plane, SR_TOL)) return false;
    // The surface normal points into the solid when the face is reversed, and the side counts
    // depend on an outward one.
    if (face.m_bRev) plane.Flip();
    return true;
}

// Points within SR_TOL of the plane count for neither side, so edges lying in the mating face do
// not vote.
void count_side(const ON_Plane &plane, const ON_3dPoint &p, int &above, int &below) {
    const double d = plane.DistanceTo(p);
    if (d > SR_TOL) ++above;
    if (d < -SR_TOL) ++below;
}

}  // namespace

// Returns 1 for material added, -1 for material removed, -2 when no single answer holds and 0 when
// no sample leaves the planes. Edge midpoints of a boss lie above the plate's outward plane and
// give 1; those of a pocket lie below and give -1. An island with no fil face has nothing to be
// cut from and counts as 1.
int island_sense(const subbrep_island_data *island) {
    if (island->fil_cnt == 0) return 1;
    const ON_Brep &brep = *island->brep;
    const std::set<int> island_loops(island->loops, island->loops + island->loops_cnt);

    std::vector<ON_3dPoint> samples;
    for (int li : island_loops) {
        const ON_BrepLoop &loop = brep.m_L[li];
        for (int ti = 0; ti < loop.m_ti.Count(); ++ti) {
            const ON_BrepTrim &trim = brep.m_T[loop.m_ti[ti]];
            if (trim.m_ei < 0) continue;
            const ON_BrepEdge &edge = brep.m_E[trim.m_ei];
            const ON_Curve *c = edge.EdgeCurveOf();
            if (!c) continue;
            // An edge shared by two loops is sampled twice, which does no harm because the totals
            // are compared with zero alone.
            samples.push_back(c->PointAt(c->Domain().Mid()));
        }
    }

    int above = 0, below = 0;
    std::vector<ON_Plane> planes;
    for (int i = 0; i < island->fil_cnt; ++i) {
        const int fi = island->fil[i];
        if (island->face_surface_types[fi] != SR_SURF_PLANE) return -2;
        const ON_BrepFace &face = brep.m_F[fi];
        int island_loop_cnt = 0;
        for (int k = 0; k < face.m_li.Count(); ++k)
            if (island_loops.count(face.m_li[k])) ++island_loop_cnt;
        // An island that meets the same face through several loops, like a handle or a through
        // passage, is not judged by that one plane.
        if (island_loop_cnt > 1) return -2;
        ON_Plane plane;
        if (!face_plane(face, plane)) continue;
        planes.push_back(plane);
        for (const ON_3dPoint &p : samples) count_side(plane, p, above, below);
    }

    if (above == 0 && below == 0) {
        // Every edge sample lies in the mating planes: count the control points of the faces
        // whose outer loop is in the island instead.
        for (const ON_Plane &plane : planes) {
            for (int i = 0; i < island->fol_cnt; ++i) {
                const ON_Surface *s = brep.m_F[island->fol[i]].SurfaceOf();
                ON_NurbsSurface ns;
                if (!s || !s->GetNurbForm(ns, 0.0)) continue;
                for (int u = 0; u < ns.CVCount(0); ++u)
                    for (int v = 0; v < ns.CVCount(1); ++v) {
                        ON_3dPoint cv;
                        if (ns.GetCV(u, v, cv)) count_side(plane, cv, above, below);
                    }
            }
        }
    }
    // Samples on both sides of the mating planes mean the island is partly added and partly
    // removed.
    if (above > 0 && below > 0) return -2;
    if (above > 0) return 1;
    if (below > 0) return -1;
    return 0;
}
