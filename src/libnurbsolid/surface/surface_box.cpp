// Boxes of surfaces over parameter rectangles and of trimmed faces, robust normals at singular
// sides, and the plane pair of a ray.
#include <brepkit/brepkit.h>
#include <nurbsolid/surface_services.h>
#include <zu/parallel.h>
#include <zu/semaphore.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace {

constexpr int kThreadSlots = 4096;

// Scratch copies that one worker trims to a sub-rectangle before boxing it.
struct ScratchSurfaces {
    ON_RevSurface *rev;
    ON_NurbsSurface *nurbs;
    ON_Extrusion *extrusion;
    ON_PlaneSurface *plane;
    ON_SumSurface *sum;
    ON_SurfaceProxy *proxy;
};

// One slot per worker number; a slot is made once and kept for the life of the process.
std::atomic<ScratchSurfaces *> g_scratch[kThreadSlots];

// The static local makes the registration happen once, even when several threads arrive together.
int pullback_semaphore() {
    static const int sem = zu_semaphore_register("SEM_PULLBACK_INIT");
    return sem;
}

ScratchSurfaces &thread_scratch() {
    int id = zu_parallel_id();
    if (id < 0 || id >= kThreadSlots) id = 0;
    // Pairs with the release store below: a thread that sees the pointer also sees the finished
    // surfaces behind it, so the common path takes no semaphore.
    ScratchSurfaces *s = g_scratch[id].load(std::memory_order_acquire);
    if (s) return *s;
    const int sem = pullback_semaphore();
    // The semaphore guards the making of the scratch slots
    zu_semaphore_acquire(sem);
    // Another thread may have filled the slot while this one waited, so it is read again. A
    // relaxed load is enough because the semaphore already orders the two.
    s = g_scratch[id].load(std::memory_order_relaxed);
    if (!s) {
        s = new ScratchSurfaces{ON_RevSurface::New(), ON_NurbsSurface::New(), new ON_Extrusion(),
                                new ON_PlaneSurface(), ON_SumSurface::New(), new ON_SurfaceProxy()};
        g_scratch[id].store(s, std::memory_order_release);
    }
    zu_semaphore_release(sem);
    return *s;
}

// The pieces of [a, b] inside the domain of a surface closed in dir (one or two pieces).
int parameter_pieces(const ON_Surface *surf, int dir, const ON_Interval &want, ON_Interval pieces[2]) {
    double lo = want[0], hi = want[1];
    if (!surf->IsClosed(dir)) {
        pieces[0] = ON_Interval(lo, hi);
        return 1;
    }
    const ON_Interval d = surf->Domain(dir);
    const double period = d.Length();
    // A range of a full period or more is the whole domain, which also keeps two pieces from
    // overlapping. The positive period matters to the loops below, which would not advance without
    // it.
    if (!(period > 0.0) || period <= hi - lo) {
        pieces[0] = d;
        return 1;
    }
    while (d[0] > lo) {
        lo += period;
        hi += period;
    }
    while (d[1] < lo) {
        lo -= period;
        hi -= period;
    }
    if (hi > d[1]) {
        pieces[0] = ON_Interval(lo, d[1]);
        pieces[1] = ON_Interval(d[0], hi - period);
        return 2;
    }
    pieces[0] = ON_Interval(lo, hi);
    return 1;
}

// A piece that cannot be trimmed is passed over and does not count as a failure; only a failing
// GetBoundingBox sets failed. The caller reads failed and ignores the return value.
template <class T>
bool box_trimmed_copy(T *scratch, const T &src, const ON_Interval &u, const ON_Interval &v, ON_BoundingBox &bbox,
                      bool &grow, bool &failed) {
    *scratch = src;
    // Trim changes a surface in place, which is why it works on the scratch copy and leaves src as
    // it was.
    if (!scratch->Trim(0, u) || !scratch->Trim(1, v)) {
        grow = true;
        return true;
    }
    if (!scratch->GetBoundingBox(bbox, grow)) {
        failed = true;
        return false;
    }
    // From now on further pieces enlarge the box instead of replacing it.
    grow = true;
    return true;
}

}  // namespace

// Boxes each combination of u and v pieces, up to four when both directions are closed and the
// rectangle crosses both seams. The scratch slot is chosen by worker number, so parallel workers
// with their own slots do not disturb each other's copies.
bool surface_GetBoundingBox(const ON_Surface *surf, const ON_Interval &u_interval, const ON_Interval &v_interval,
                            ON_BoundingBox &bbox, bool bGrowBox) {
    ScratchSurfaces &s = thread_scratch();
    ON_Interval up[2], vp[2];
    const int nu = parameter_pieces(surf, 0, u_interval, up);
    const int nv = parameter_pieces(surf, 1, v_interval, vp);
    // One flag runs through all pieces: the first follows bGrowBox, the later ones add to it.
    bool grow = bGrowBox;
    for (int i = 0; i < nu; ++i) {
        if (up[i].IsEmptyInterval()) continue;
        for (int j = 0; j < nv; ++j) {
            if (vp[j].IsEmptyInterval()) continue;
            bool failed = false;
            // The concrete type must be found first, since the copy is an assignment between
            // surfaces of the same class.
            if (const ON_RevSurface *r = ON_RevSurface::Cast(surf)) {
                box_trimmed_copy(s.rev, *r, up[i], vp[j], bbox, grow, failed);
            } else if (const ON_NurbsSurface *n = ON_NurbsSurface::Cast(surf)) {
                box_trimmed_copy(s.nurbs, *n, up[i], vp[j], bbox, grow, failed);
            } else if (const ON_Extrusion *e = ON_Extrusion::Cast(surf)) {
                box_trimmed_copy(s.extrusion, *e, up[i], vp[j], bbox, grow, failed);
            } else if (const ON_PlaneSurface *p = ON_PlaneSurface::Cast(surf)) {
                box_trimmed_copy(s.plane, *p, up[i], vp[j], bbox, grow, failed);
            } else if (const ON_SumSurface *m = ON_SumSurface::Cast(surf)) {
                box_trimmed_copy(s.sum, *m, up[i], vp[j], bbox, grow, failed);
            } else if (const ON_SurfaceProxy *x = ON_SurfaceProxy::Cast(surf)) {
                box_trimmed_copy(s.proxy, *x, up[i], vp[j], bbox, grow, failed);
            } else {
                std::fprintf(stderr, "Unknown Surface Type\n");
            }
            if (failed) return false;
        }
    }
    return true;
}

// Collects the box of the face's trims in parameter space, where x is u and y is v, and then boxes
// the surface over that rectangle. The result covers the rectangle and can therefore be larger
// than the trimmed face.
bool face_GetBoundingBox(const ON_BrepFace &face, ON_BoundingBox &bbox, bool bGrowBox) {
    const double big = 1.7976931348623157e308;
    // Starts inside out, so that growing it by the first trim gives just that trim's box.
    ON_BoundingBox tb(ON_3dPoint(big, big, big), ON_3dPoint(-big, -big, -big));
    bool grow = bGrowBox, any = false;
    for (int li = 0; li < face.LoopCount(); ++li) {
        const ON_BrepLoop *loop = face.Loop(li);
        if (!loop) continue;
        for (int ti = 0; ti < loop->TrimCount(); ++ti) {
            const ON_BrepTrim *trim = loop->Trim(ti);
            if (!trim) continue;
            trim->GetBoundingBox(tb, grow);
            grow = true;
            any = true;
        }
    }
    const ON_Surface *surf = face.SurfaceOf();
    if (!surf) return false;
    return surface_GetBoundingBox(surf, ON_Interval(tb.m_min.x, tb.m_max.x), ON_Interval(tb.m_min.y, tb.m_max.y), bbox,
                                  any ? true : bGrowBox);
}

// Returns the singular side that (u, v) lies on, or -1: 0 is the low v side, 1 high u, 2 high v
// and 3 low u. At a corner the u side is tried first, and the v side only if the u side is not
// singular.
int IsAtSingularity(const ON_Surface *surf, double u, double v, double tol) {
    const ON_Interval U = surf->Domain(0), V = surf->Domain(1);
    auto near = [tol](double a, double b) { return -tol < a - b && a - b < tol; };
    if (near(u, U[0])) {
        if (surf->IsSingular(3)) return 3;
    } else if (near(u, U[1]) && surf->IsSingular(1)) {
        return 1;
    }
    if (near(v, V[0])) return surf->IsSingular(0) ? 0 : -1;
    if (near(v, V[1]) && surf->IsSingular(2)) return 2;
    return -1;
}

// The plain evaluation is tried first, and the rest runs only when it fails, as it can where a
// side collapses to a point.
bool surface_EvNormal(const ON_Surface *surf, double s, double t, ON_3dPoint &point, ON_3dVector &normal, int side,
                      int *hint) {
    if (surf->EvNormal(s, t, point, normal, side, hint)) return true;
    // The tolerance is an absolute distance in parameter units and does not scale with the domain.
    const int sing = IsAtSingularity(surf, s, t, 0.001);
    const ON_Interval U = surf->Domain(0), V = surf->Domain(1);
    switch (sing) {
        case 0:
            // A singular side is a single point in space, so a corner on that side can stand in
            // for (s, t). Each case below picks a corner lying on its own side.
            return surf->EvNormal(U[0], V[0], point, normal, 0, hint);
        case 3:
            return surf->EvNormal(U[0], V[0], point, normal, 3, hint);
        case 1:
            return surf->EvNormal(U[1], V[1], point, normal, 1, hint);
        case 2:
            return surf->EvNormal(U[1], V[1], point, normal, 2, hint);
        default:
            // Away from singular sides the quadrants are tried in turn, whatever side was asked
            // for, and the outcome of the fourth is final.
            for (int q = 1; q <= 3; ++q)
                if (surf->EvNormal(s, t, point, normal, q, hint)) return true;
            return surf->EvNormal(s, t, point, normal, 4, hint);
    }
}

// Writes the ray as planes of the form p . X + pd = 0, so the constants have the opposite sign to
// the offsets of brep_get_plane_ray. For direction (0, 0, 1) and origin (3, 4, 5), p1 is (0, 1, 0)
// with p1d = -4 and p2 is (1, 0, 0) with p2d = -3.
extern "C" void utah_ray_planes(const ON_Ray &r, ON_3dVector &p1, double &p1d, ON_3dVector &p2, double &p2d) {
    const ON_3dVector &d = r.direction;
    const ON_3dVector o(r.origin);
    // Either form is perpendicular to d. Choosing by the dominant component keeps p1 from being
    // zero for a nonzero direction: (1, 0, 0) would give zero in the second form.
    if (std::fabs(d.x) > std::fabs(d.y) && std::fabs(d.x) > std::fabs(d.z))
        p1 = ON_3dVector(d.y, -d.x, 0.0);
    else
        p1 = ON_3dVector(0.0, d.z, -d.y);
    p1.Unitize();
    // p2 is not normalised, so it has unit length only if the ray direction has.
    p2 = ON_CrossProduct(p1, d);
    p1d = -(p1 * o);
    p2d = -(p2 * o);
}
