// The fast per-face tessellation: each face's trims and interior sampled in (u, v), triangulated
// with FastCdt, and the triangles inside the face lifted onto the surface.
#include "cdt/fast/fast_face_private.h"

#include <nurbsolid/surface_services.h>
#include <zu/malloc.h>

#include <brepkit/rtree.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

namespace {

// Turns B-rep faces into flat arrays of triangle corners, corner normals and points. brep_cdt_fast
// first rescales the face domains, then runs fast_face_cdt for one face or for all, with one set
// of caches shared over the run. For each face, fast_face_prepare samples the loops and the
// interior in (u, v) and triangulates them, reporting each boundary point through a callback as it
// goes. fast_face_cdt then evaluates the resulting triangles on the surface and appends them to
// the arrays, which are copied out for the caller at the end.
constexpr double kEps = 2.3283064365386963e-10;  // 2^-32

// State passed through the tree search: found says that some segment's box was hit, near that a
// hit segment lies closer than dist.
struct SegmentSearch {
    const std::vector<ON_Line> *segments;
    ON_3dPoint p;
    double dist;
    bool found = false;
    bool near = false;
};

bool near_segment(void *ctx, ON__INT_PTR id) {
    auto *s = static_cast<SegmentSearch *>(ctx);
    s->found = true;
    if ((*s->segments)[static_cast<size_t>(id)].MinimumDistanceTo(s->p) < s->dist) {
        // One close segment settles the matter, so returning false ends the search early.
        s->near = true;
        return false;
    }
    return true;
}

}  // namespace

bool fast_face_prepare(FastFaceWork &w, const ON_BrepFace &face, const zg_tess_tol *ttol, const zn_tol *tol,
                       FastCdtCaches &caches, const FastBoundarySink &boundary) {
    const ON_Surface *surf = face.SurfaceOf();
    if (!surf) return false;
    w.surf = surf;

    // Faces smaller than the tolerance give nothing.
    double width = 0.0, height = 0.0;
    double max_dist = 0.0;
    if (surf->GetSurfaceSize(&width, &height)) {
        if (width < tol->dist || height < tol->dist) return false;
        // A tenth of the diagonal: a 30 by 40 surface gives 50 / 10 = 5. When the surface reports
        // no size, the value passed on stays 0.
        max_dist = std::sqrt(width * width + height * height) / 10.0;
    }

    // One slot per loop index, so a loop that is missing leaves an empty array, which is skipped
    // below with the other short ones.
    std::vector<ON_SimpleArray<BrepTrimPoint>> loops(static_cast<size_t>(std::max(face.LoopCount(), 0)));
    for (int li = 0; li < face.LoopCount(); ++li)
        if (const ON_BrepLoop *loop = face.Loop(li))
            sample_loop_trims(loops[static_cast<size_t>(li)], face, *loop, ttol, tol, max_dist, caches);
    if (surf->IsClosed(0) || surf->IsClosed(1)) repair_closed_surface_loops(surf, face, ttol, tol, loops, caches);

    // Loop polygons, their segments indexed for the interior filter.
    std::vector<ON_Line> segments;
    ON_RTree tree;
    for (const ON_SimpleArray<BrepTrimPoint> &l : loops) {
        const int n = l.Count();
        if (n < 3) continue;
        std::vector<int32_t> idx;
        idx.reserve(static_cast<size_t>(n - 1));
        // Starts at 1 because the last sample of a closed loop stands for the first as well. Five
        // samples around a square give four points here, and four segments below.
        for (int i = 1; i < n; ++i) {
            const int32_t pi = static_cast<int32_t>(w.points.size());
            w.points.push_back({l[i].p2d.x, l[i].p2d.y});
            idx.push_back(pi);
            // The sink learns the 3D point of the trim sample together with its index in w.points,
            // so the caller can keep that point instead of evaluating the surface there.
            boundary(pi, *l[i].p3d);
        }
        for (int i = 0; i + 1 < n; ++i) {
            const ON_Line seg(ON_3dPoint(l[i].p2d.x, l[i].p2d.y, 0.0), ON_3dPoint(l[i + 1].p2d.x, l[i + 1].p2d.y, 0.0));
            // A segment along u or v has a box without thickness, and in z all of them are flat;
            // the small margin keeps points lying on such a segment from being lost to rounding.
            const double lo[3] = {std::min(seg.from.x, seg.to.x) - kEps, std::min(seg.from.y, seg.to.y) - kEps, -kEps};
            const double hi[3] = {std::max(seg.from.x, seg.to.x) + kEps, std::max(seg.from.y, seg.to.y) + kEps, kEps};
            segments.push_back(seg);
            // The id is the segment's position in segments, which near_segment uses to fetch the
            // line.
            tree.Insert(lo, hi, static_cast<int>(segments.size() - 1));
        }
        w.loop_indices.push_back(std::move(idx));
    }
    if (w.loop_indices.empty()) {
        std::fprintf(stderr, "Error: Face(%d) cannot evaluate its outer loop and will not be facetized.\n",
                     face.m_face_index);
        std::fflush(stderr);
        return false;
    }

    // Interior points, without those too near a loop.
    ON_2dPointArray interior;
    sample_face_interior(face, ttol, tol, interior);
    for (int i = 0; i < interior.Count(); ++i) {
        // The distance is measured in (u, v) yet compared with a model tolerance. That is
        // meaningful because fast_reparameterize_faces has given the domain the size of the
        // surface.
        SegmentSearch s{&segments, ON_3dPoint(interior[i].x, interior[i].y, 0.0), tol->dist};
        const double at[3] = {interior[i].x, interior[i].y, 0.0};
        tree.Search(at, at, near_segment, &s);
        if (s.found && s.near) continue;
        w.points.push_back({interior[i].x, interior[i].y});
    }
    tree.RemoveAll();

    // Triangulate: the outer loop, then the holes.
    w.cdt.points = w.points.data();
    // The triangulator works on the arrays in w without a copy, so their addresses are taken only
    // after the last point and loop were added; growing them later would leave stale pointers.
    w.cdt.points_len = w.points.size();
    w.cdt.points_set = 1;
    w.cdt.npoints = w.points.size();
    for (size_t k = 0; k < w.loop_indices.size(); ++k) {
        FastCdtLoop loop;
        loop.indices = w.loop_indices[k].data();
        loop.count = w.loop_indices[k].size();
        // The first polygon kept is the outer loop and the rest are holes, so the order of
        // loop_indices carries meaning.
        loop.kind = k == 0 ? LOOP_OUTER : LOOP_HOLE;
        w.cdt.loops.push_back(loop);
    }
    try {
        return w.cdt.triangulate();
    } catch (...) {
        return false;
    }
}

void fast_face_cdt(std::vector<int> &faces, std::vector<double> &normals, std::vector<double> &pnts,
                   const ON_BrepFace &face, const zg_tess_tol *ttol, const zn_tol *tol, FastCdtCaches &caches) {
    FastFaceWork w;
    // Maps a point of this face's triangulation to its place in pnts, with -1 for one not written
    // yet. It starts empty for each face, so neighbouring faces do not share points.
    std::vector<int> out_index;
    const bool ok = fast_face_prepare(w, face, ttol, tol, caches, [&](int32_t pi, const ON_3dPoint &p) {
        if (out_index.size() <= static_cast<size_t>(pi)) out_index.resize(static_cast<size_t>(pi) + 1, -1);
        // Three doubles make a point: with 12 values in pnts the next point has index 4. It must
        // be read before the insert.
        out_index[static_cast<size_t>(pi)] = static_cast<int>(pnts.size() / 3);
        pnts.insert(pnts.end(), {p.x, p.y, p.z});
    });
    if (ok) {
        // Interior points were not reported by the sink, so they are filled in as -1 and written
        // when a triangle first uses them.
        out_index.resize(w.points.size(), -1);
        // Room for every triangle at once, growing geometrically over the faces of a run.
        const size_t ntri = w.cdt.triangles.size();
        auto room = [](auto &v, size_t more) {
            // Reserving just the needed size would reallocate for nearly every face. With size and
            // capacity 900 and 30 more to come, this reserves 1800 instead of 930.
            if (v.capacity() < v.size() + more) v.reserve(std::max(v.size() + more, 2 * v.capacity()));
        };
        room(faces, 3 * ntri);
        room(normals, 9 * ntri);
        room(pnts, 3 * w.points.size());
        for (size_t i = 0; i < w.cdt.triangles.size(); ++i) {
            if (w.cdt.triangle_region(i) != 0) continue;
            // All three corners are evaluated first; a triangle with a corner that cannot be
            // evaluated is left out, so that entries stay in threes.
            ON_3dPoint p[3];
            ON_3dVector n[3];
            bool good = true;
            for (int k = 0; k < 3 && good; ++k) {
                const FastCdtPoint &uv = w.points[static_cast<size_t>(w.cdt.triangles[i].v[k])];
                // The evaluated point is used only for interior corners; the normal is needed for
                // each corner, boundary ones included.
                good = surface_EvNormal(w.surf, uv.x, uv.y, p[k], n[k]);
            }
            if (!good) continue;
            for (int k = 0; k < 3; ++k) {
                const size_t vi = static_cast<size_t>(w.cdt.triangles[i].v[k]);
                // A boundary corner already has its index and keeps the 3D point of its trim
                // sample; an interior point is written once and then reused by the other triangles
                // around it.
                if (out_index[vi] == -1) {
                    out_index[vi] = static_cast<int>(pnts.size() / 3);
                    pnts.insert(pnts.end(), {p[k].x, p[k].y, p[k].z});
                }
                faces.push_back(out_index[vi]);
                if (face.m_bRev) n[k] = -n[k];
                // Normals belong to corners and not to points, so each triangle adds nine values
                // here and three to faces, without sharing.
                normals.insert(normals.end(), {n[k].x, n[k].y, n[k].z});
            }
        }
    }
    // Runs also when the face gave no triangles, so its cache entries do not outlive its turn.
    caches.release_face(face);
}

void fast_reparameterize_faces(ON_Brep &brep) {
    for (int fi = 0; fi < brep.m_F.Count(); ++fi) {
        ON_BrepFace &face = brep.m_F[fi];
        const ON_Surface *s = face.SurfaceOf();
        double w = 0.0, h = 0.0;
        // A face without a surface or a measurable size keeps its domain.
        if (!s || !s->GetSurfaceSize(&w, &h)) continue;
        // Changes the caller's B-rep: a surface measuring 3 by 2 gets u from 0 to 3 and v from 0
        // to 2, so that steps in (u, v) come close to lengths on the surface.
        face.SetDomain(0, 0.0, w);
        face.SetDomain(1, 0.0, h);
    }
}

extern "C" int brep_cdt_fast(int **faces, int *face_cnt, double **normals, double **pnts, int *pntcnt,
                             ON_Brep *brep, int face_index, const zg_tess_tol *ttol, const zn_tol *tol) {
    if (!faces || !face_cnt || !normals || !pnts || !pntcnt || !brep || !ttol || !tol) return 1;
    std::vector<int> out_faces;
    std::vector<double> out_normals, out_pnts;
    try {
        FastCdtCaches caches;
        // Has to come before any sampling, since trims and interior points are taken in the new
        // domains.
        fast_reparameterize_faces(*brep);
        const int nfaces = brep->m_F.Count();
        // -1 selects all faces. Any other index outside the range adds nothing and ends in the
        // return of 1 below.
        if (face_index == -1) {
            for (int fi = 0; fi < nfaces; ++fi)
                fast_face_cdt(out_faces, out_normals, out_pnts, brep->m_F[fi], ttol, tol, caches);
        } else if (face_index >= 0 && face_index < nfaces) {
            fast_face_cdt(out_faces, out_normals, out_pnts, brep->m_F[face_index], ttol, tol, caches);
        }
    } catch (...) {
        return 1;  // nothing crosses the C interface
    }
    // The output arguments are written only after this point, so on a return of 1 the caller's
    // variables are unchanged.
    if (out_faces.empty() || out_pnts.empty() || out_normals.empty()) return 1;

    // The results leave as separately allocated arrays that the caller takes over, because the
    // vectors end with this function.
    int *f = static_cast<int *>(zu_calloc(out_faces.size(), sizeof(int), "faces"));
    double *n = static_cast<double *>(zu_calloc(out_normals.size(), sizeof(double), "normals"));
    double *p = static_cast<double *>(zu_calloc(out_pnts.size(), sizeof(double), "pnts"));
    std::copy(out_faces.begin(), out_faces.end(), f);
    std::copy(out_normals.begin(), out_normals.end(), n);
    std::copy(out_pnts.begin(), out_pnts.end(), p);
    *faces = f;
    *normals = n;
    *pnts = p;
    *face_cnt = static_cast<int>(out_faces.size() / 3);
    *pntcnt = static_cast<int>(out_pnts.size() / 3);
    return 0;
}
