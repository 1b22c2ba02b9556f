// Interior (u, v) samples of a face: a seed grid over the box of its trims, refined where the
// surface bends, long thin patches cut into near-square strips first.
#include <nurbsolid/brep_cdt_fast.h>
#include <nurbsolid/surface_services.h>

#include <cmath>

namespace {

constexpr double kEps = 2.3283064365386963e-10;  // 2^-32
// Used when no normal tolerance is set: the threshold is then practically zero, so only normals or
// tangents more than 90 degrees apart count as bent.
constexpr double kRightAngleCos = 6.123233995736766e-17;

struct PatchLimits {
    double min_dist;
    double within_dist;
    double cos_within_ang;
};

bool normals_agree(const ON_3dVector &a, const ON_3dVector &b) {
    return std::fabs(a.x - b.x) < kEps && std::fabs(a.y - b.y) < kEps && std::fabs(a.z - b.z) < kEps;
}

// Appends samples for one patch and recurses into its parts. A patch does not append its own four
// corners; the caller must have them covered. Points on the right and top edges are appended
// whenever a split needs them, but those on the left and bottom edges only when the flags say so,
// because a neighbour already owns that shared edge. Passing the wrong flag gives duplicate points
// or leaves out edge points.
void refine_patch(const ON_Surface *s, ON_2dPointArray &out, bool left, bool bottom, double ua, double ub, double va,
                  double vb, const PatchLimits &lim) {
    // This ends the recursion, since each call works on a smaller patch. Sides are parameter
    // lengths held against a model distance, which suits domains scaled to the surface size as
    // fast_reparameterize_faces does. The negated form also stops on NaN.
    const double du = ub - ua, dv = vb - va, m = lim.min_dist + kEps;
    if (!(du >= m) || !(dv >= m)) return;

    if (du > 2.0 * dv) {
        // Long in u: strips of near-square patches.
        const int n = static_cast<int>(du / dv);
        // For a 10 by 3 patch n is 3 and step 3.33, so each strip is 3.33 by 3. The ratio stays
        // below 1.5, so a strip is not cut into strips again.
        const double step = du / n;
        if (bottom) out.Append(ON_2dPoint(ua + step, va));
        refine_patch(s, out, left, bottom, ua, ua + step, va, vb, lim);
        out.Append(ON_2dPoint(ua + step, vb));
        for (int i = 2; i <= n; ++i) {
            const double x = ua + i * step;
            if (bottom && i < n) out.Append(ON_2dPoint(x, va));
            if (i < n)
                refine_patch(s, out, false, bottom, x - step, x, va, vb, lim);
            else
                refine_patch(s, out, false, bottom, ub - step, ub, va, vb, lim);
            // The corner between two strips is added here, but for i == n it would be the corner
            // of the whole patch, which belongs to the caller.
            if (i < n) out.Append(ON_2dPoint(x, vb));
        }
        return;
    }
    if (dv > 2.0 * du) {
        const int n = static_cast<int>(dv / du);
        const double step = dv / n;
        if (left) out.Append(ON_2dPoint(ua, va + step));
        refine_patch(s, out, left, bottom, ua, ub, va, va + step, lim);
        out.Append(ON_2dPoint(ub, va + step));
        for (int i = 2; i <= n; ++i) {
            const double y = va + i * step;
            if (left && i < n) out.Append(ON_2dPoint(ua, y));
            if (i < n)
                refine_patch(s, out, left, false, ua, ub, y - step, y, lim);
            else
                refine_patch(s, out, left, false, ua, ub, vb - step, vb, lim);
            if (i < n) out.Append(ON_2dPoint(ub, y));
        }
        return;
    }

    const double uc = (ua + ub) * 0.5, vc = (va + vb) * 0.5;
    ON_3dPoint p[5];
    ON_3dVector n[5];
    const double uv[5][2] = {{ua, va}, {ub, va}, {ub, vb}, {ua, vb}, {uc, vc}};
    // One failed evaluation ends the patch without samples of its own; points already added by the
    // enclosing patches stay.
    for (int k = 0; k < 5; ++k)
        if (!surface_EvNormal(s, uv[k][0], uv[k][1], p[k], n[k])) return;
    const ON_Line d1(p[0], p[2]), d2(p[1], p[3]);
    // Flatness is the larger distance from the surface point at the centre to the two diagonals,
    // so a twisted patch whose centre lies near one diagonal is still noticed.
    const double d = std::max(p[4].DistanceTo(d1.ClosestPointTo(p[4])), p[4].DistanceTo(d2.ClosestPointTo(p[4])));
    if (d < m) return;
    // e compares the normals along the bottom edge and so measures bending in u; f does the same
    // along the left edge for v. Equal normals count as exactly 1, which keeps rounding out of the
    // angle test.
    const double e = normals_agree(n[0], n[1]) ? 1.0 : ON_DotProduct(n[0], n[1]);
    const double f = normals_agree(n[0], n[3]) ? 1.0 : ON_DotProduct(n[0], n[3]);
    const double c = lim.cos_within_ang - kEps;
    auto five = [&]() {
        if (left) out.Append(ON_2dPoint(ua, vc));
        if (bottom) out.Append(ON_2dPoint(uc, va));
        out.Append(ON_2dPoint(uc, vc));
        out.Append(ON_2dPoint(ub, vc));
        out.Append(ON_2dPoint(uc, vb));
    };
    auto quarters = [&]() {
        refine_patch(s, out, left, bottom, ua, uc, va, vc, lim);
        refine_patch(s, out, left, false, ua, uc, vc, vb, lim);
        refine_patch(s, out, false, bottom, uc, ub, va, vc, lim);
        refine_patch(s, out, false, false, uc, ub, vc, vb, lim);
    };
    // Bending in both directions cuts the patch into four. Bending in one direction halves only
    // that direction, so a cylinder is split around its axis and not along it.
    if (e < c && f < c) {
        five();
        quarters();
    } else if (e < c) {
        if (bottom) out.Append(ON_2dPoint(uc, va));
        out.Append(ON_2dPoint(uc, vb));
        refine_patch(s, out, left, bottom, ua, uc, va, vb, lim);
        refine_patch(s, out, false, bottom, uc, ub, va, vb, lim);
    } else if (f < c) {
        if (left) out.Append(ON_2dPoint(ua, vc));
        out.Append(ON_2dPoint(ub, vc));
        refine_patch(s, out, left, bottom, ua, ub, va, vc, lim);
        refine_patch(s, out, left, false, ua, ub, vc, vb, lim);
    } else {
        // The normals agree well enough but the centre is at least min_dist off the diagonals: the
        // five points are added in any case, and recursion follows only when the distance exceeds
        // within_dist.
        five();
        if (d > lim.within_dist + kEps) quarters();
    }
}

}  // namespace

void refine_surface_patch(const ON_Surface *s, ON_2dPointArray &points, bool left, bool bottom, double ua, double ub,
                          double va, double vb, double min_dist, double within_dist, double cos_within_ang) {
    refine_patch(s, points, left, bottom, ua, ub, va, vb, {min_dist, within_dist, cos_within_ang});
}

// Appends to points without clearing it. The samples cover the bounding box of the trims and are
// not tested against the loops, so some can lie outside the trimmed region. Nothing is added when
// the surface is smaller than tol->dist or no trim has a box.
void sample_face_interior(const ON_BrepFace &face, const zg_tess_tol *ttol, const zn_tol *tol,
                          ON_2dPointArray &points) {
    const ON_Surface *s = face.SurfaceOf();
    double w = 0.0, h = 0.0;
    if (!s || !s->GetSurfaceSize(&w, &h) || w < tol->dist || h < tol->dist) return;

    ON_BoundingBox box;
    bool any = false;
    for (int li = 0; li < face.LoopCount(); ++li) {
        const ON_BrepLoop *loop = face.Loop(li);
        if (!loop) continue;
        for (int ti = 0; ti < loop->TrimCount(); ++ti) {
            const ON_BrepTrim *trim = loop->Trim(ti);
            if (!trim) continue;
            ON_3dPoint lo, hi;
            if (!trim->GetBoundingBox(lo, hi)) continue;
            if (!any) {
                box = ON_BoundingBox(lo, hi);
                any = true;
            } else {
                box.Set(lo, true);
                box.Set(hi, true);
            }
        }
    }
    if (!any) return;
    const double umin = box.m_min.x, umax = box.m_max.x, vmin = box.m_min.y, vmax = box.m_max.y;
    const double umid = (umin + umax) * 0.5, vmid = (vmin + vmax) * 0.5;

    double diag = 0.0;
    if (const ON_Brep *brep = face.Brep()) {
        ON_BoundingBox bb;
        if (brep->GetBoundingBox(bb)) diag = bb.Diagonal().Length();
    }
    PatchLimits lim;
    lim.min_dist = ttol->abs < tol->dist + kEps ? tol->dist : ttol->abs;
    // A relative tolerance wins over an absolute one: a brep diagonal of 200 with rel 0.01 gives
    // 2. With both abs and norm set the limit is the whole diagonal, which leaves the refinement
    // mostly to the angle test.
    if (ttol->rel > kEps)
        lim.within_dist = std::max(diag * ttol->rel, lim.min_dist);
    else if (ttol->abs > kEps)
        lim.within_dist = ttol->norm < kEps ? lim.min_dist : diag;
    else
        lim.within_dist = ttol->norm > kEps ? diag : 0.01 * diag;
    lim.cos_within_ang = ttol->norm > kEps ? std::cos(ttol->norm) : kRightAngleCos;

    auto pt = [&](double u, double v) { points.Append(ON_2dPoint(u, v)); };
    auto patch = [&](double ua, double ub, double va, double vb, bool l, bool b) {
        refine_patch(s, points, l, b, ua, ub, va, vb, lim);
    };
    // A closed direction is halved first. Over a full period both ends have the same normals, so a
    // whole cylinder would look unbent, while its halves have opposite normals at their ends and
    // get split.
    const bool cu = s->IsClosed(0), cv = s->IsClosed(1);
    if (cu && cv) {
        // Patches leave out their corners, so each branch appends the seed grid itself: nine
        // points here, six when one direction is closed and four when none is.
        pt(umin, vmin), pt(umin, vmid);
        patch(umin, umid, vmin, vmid, true, true);
        pt(umid, vmin), pt(umid, vmid);
        patch(umid, umax, vmin, vmid, false, true);
        pt(umax, vmin), pt(umax, vmid), pt(umin, vmax);
        patch(umin, umid, vmid, vmax, true, false);
        pt(umid, vmax);
        patch(umid, umax, vmid, vmax, false, false);
        pt(umax, vmax);
    } else if (cu) {
        pt(umin, vmin), pt(umin, vmax);
        patch(umin, umid, vmin, vmax, true, true);
        pt(umid, vmin), pt(umid, vmax);
        patch(umid, umax, vmin, vmax, false, true);
        pt(umax, vmin), pt(umax, vmax);
    } else if (cv) {
        pt(umin, vmin), pt(umin, vmid);
        patch(umin, umax, vmin, vmid, true, true);
        pt(umax, vmin), pt(umax, vmid);
        patch(umin, umax, vmid, vmax, true, false);
        pt(umin, vmax), pt(umax, vmax);
    } else {
        pt(umin, vmin), pt(umin, vmax);
        patch(umin, umax, vmin, vmax, true, true);
        pt(umax, vmin), pt(umax, vmax);
    }
}
