// Ray tracing of the height field: preparation, the clip against the six bounding planes, wall
// and bottom hits, the walk over the cells under the ray with the two triangles of each cell,
// normals, texture coordinates, curvature, box, print and free.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <topomesh/curvature.h>
#include <tracer/application.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/hf.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/mapped_file.h>
#include <zu/semaphore.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "../dsp/dsp_private.h"
#include "hf_private.h"

namespace {

// Intersects rays with a solid bounded by a sampled terrain, four walls and a flat bottom.
// rt_hf_prep copies the record into an hf_specific, takes its own use of the shared samples and
// derives the box. rt_hf_shot clips the ray against six planes in model space, then hands the
// entry and exit distances to a Shot, which works in the field's frame and collects wall, bottom
// and terrain hits. The hits are sorted and paired into segments. rt_hf_norm must run on a hit
// before rt_hf_uv and rt_hf_curve, which read the point and normal it leaves.
const zn_tol kStdTol = ZN_TOL_INIT_STD;

// Checks the solid's magic only. The result is null for a solid that was never prepared or was
// already freed.
const hf_specific *specific_of(const soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    return static_cast<const hf_specific *>(stp->st_specific);
}

bool debugging() { return (rt_debug & RT_DEBUG_HF) != 0; }

void print_vec(const char *title, const double *v) {
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", title, v[0], v[1], v[2]);
}

// Rays with an odd hit count reported so far, process-wide.
std::atomic<int> odd_reports{0};

// The samples of a prepared field.
const void *samples_of(const hf_specific *hf) {
    const auto *s = static_cast<const hf::Samples *>(hf->hf_mp->apbuf);
    return s->data;
}

// The sample times file2mm, measured along N from the base plane. Indices outside the grid read
// the nearest edge sample.
double height(const hf_specific *hf, const void *samples, int64_t i, int64_t j) {
    return hf::sample(samples, hf->hf_shorts, hf->hf_w, hf->hf_n, i, j) * hf->hf_file2mm;
}

// An index from a cell coordinate, truncated towards zero and clamped to [lo, hi].
int64_t clamp_index(double v, int64_t lo, int64_t hi) {
    // Compared as doubles before the cast, so a huge value never reaches the conversion to
    // integer, where it would be undefined. A value that is not a number gives lo.
    if (!(v > (double)lo)) return lo;
    if (v >= (double)hi) return hi;
    return (int64_t)v;
}

// One ray through one prepared field, in the field's frame (origin V, axes X, Y, N).
struct Shot {
    const hf_specific *hf;
    const void *samples;
    soltab *stp;
    const xray *rp;
    point_t P;  // start, field frame
    vect_t D;   // direction, field frame
    // Width of one cell along X and along Y.
    double xw, yw;
    std::vector<hit> hits;

    // Plane hits come with no normal, and rt_hf_norm fills it in later from the negative surface
    // number; terrain hits bring their own.
    void add(double dist, int surf, const double *normal) {
        hit h;
        memset(&h, 0, sizeof(h));
        h.hit_magic = RT_HIT_MAGIC;
        h.hit_dist = dist;
        h.hit_surfno = surf;
        if (normal) VMOVE(h.hit_normal, normal);
        hits.push_back(h);
    }

    // The crossing of bounding plane `plane` at distance s: a hit on the bottom always, on a wall
    // when the crossing is not above the wall's terrain profile, never on the top.
    void wall(int plane, double s) {
        // Planes -1, -2 and -3 pass through V facing against X, Y and N; -4, -5 and -6 pass
        // through the opposite corner facing along them. Plane -6 is a lid at the greatest height
        // and no real surface, so crossing it adds nothing.
        if (plane == -6) return;
        if (plane == -3) {
            add(s, -3, nullptr);
            return;
        }
        const double dx = P[X] + s * D[X], dy = P[Y] + s * D[Y], dz = P[Z] + s * D[Z];
        double h0, h1, spacing, t;
        if (plane == -1 || plane == -4) {
            // The X walls run along Y, so the column is fixed and the row follows from dy; the Y
            // walls below swap the roles.
            const int64_t col = plane == -1 ? 0 : hf->hf_w - 1;
            // Clamped to n - 2 so that r + 1 is still a row when the crossing lies on the far
            // edge.
            const int64_t r = clamp_index(dy / yw, 0, hf->hf_n - 2);
            t = dy - (double)r * yw;
            h0 = height(hf, samples, col, r);
            h1 = height(hf, samples, col, r + 1);
            spacing = yw;
        } else {
            const int64_t row = plane == -2 ? 0 : hf->hf_n - 1;
            const int64_t c = clamp_index(dx / xw, 0, hf->hf_w - 2);
            t = dx - (double)c * xw;
            h0 = height(hf, samples, c, row);
            h1 = height(hf, samples, c + 1, row);
            spacing = xw;
        }
        if (t < 0.0) zu_log("hf: xx < 0, plane = %d\n", plane);
        // Linear between the two neighbouring samples. With a spacing of 10 and dy = 23, r is 2
        // and t is 3; heights 4 and 6 give h = 4.6, so a crossing at height 4 is a hit and one at
        // 5 is not.
        const double h = h0 + (h1 - h0) / spacing * t;
        if (dz - h < 1e-39) add(s, plane, nullptr);
    }

    // The two triangles of cell (i, j); the number of hits added.
    int cell(int64_t i, int64_t j) {
        if (debugging()) zu_log("hf_cell_shot(%s): %d, %d\n", dsp::solid_name(stp), (int)i, (int)j);
        auto corner = [&](point_t p, int64_t c, int64_t r) {
            VSET(p, (double)c * xw, (double)r * yw, height(hf, samples, c, r));
        };
        point_t p00, p10, p11, p01;
        corner(p00, i, j);
        corner(p10, i + 1, j);
        corner(p11, i + 1, j + 1);
        corner(p01, i, j + 1);
        vect_t to00, c;
        VSUB2(to00, p00, P);
        // The same for both triangles, as they share corner p00 and the ray.
        VCROSS(c, to00, D);
        // One half of the cell: its edges from p00, its normal, the normal's product with the ray
        // direction, and the distance when hit.
        struct Tri {
            vect_t e1, e2, n;
            double dn, t;
            bool hit;
        } tri[2];
        // The cell is split along p00 to p11. The edges are ordered so that both normals point up,
        // along +N, so a negative dn means the ray is going down into the terrain.
        VSUB2(tri[0].e1, p10, p00);
        VSUB2(tri[0].e2, p11, p00);
        VSUB2(tri[1].e1, p11, p00);
        VSUB2(tri[1].e2, p01, p00);
        for (Tri &tr : tri) {
            VCROSS(tr.n, tr.e1, tr.e2);
            tr.dn = VDOT(tr.n, D);
            tr.hit = false;
            // A ray parallel to the triangle has no single crossing, and dividing by dn below
            // would fail.
            if (fabs(tr.dn) < 1e-39) continue;
            const double sg = tr.dn < 0.0 ? -1.0 : 1.0, adn = fabs(tr.dn);
            // a and b are the weights of e1 and e2, still multiplied by |dn|, so misses are
            // rejected without a division. In a flat unit cell at height 0, a ray from (0.75,
            // 0.25, 5) going straight down has dn = -1, a = 0.5 and b = 0.25; their sum stays
            // within 1, and t is 5.
            const double a = sg * VDOT(tr.e2, c), b = -sg * VDOT(tr.e1, c);
            // The edges count as inside, so a ray through the diagonal hits both triangles; the
            // loop below sorts that out.
            if (a < 0.0 || b < 0.0 || a > adn || b > adn || a + b > adn) continue;
            tr.t = VDOT(to00, tr.n) / tr.dn;
            tr.hit = true;
        }
        int made = 0;
        // Never negative, so it cannot be mistaken for a bounding plane. With w = 10, cell (3, 2)
        // is surface 23.
        const int surf = (int)(i + j * hf->hf_w);
        // Of two hits at one distance the second is dropped only if both triangles are crossed in
        // the same direction. At a ridge or a valley, where the ray enters through one and leaves
        // through the other, both stay, which keeps entries and exits paired.
        for (int k = 0; k < 2; k++) {
            if (!tri[k].hit) continue;
            // Both across the shared diagonal: one hit.
            if (k == 1 && tri[0].hit && (tri[0].dn < 0) == (tri[1].dn < 0) &&
                fabs(tri[0].t - tri[1].t) <= 1e-77)
                continue;
            // The normal back in model space, unit length.
            vect_t n;
            // X, Y and N are perpendicular unit vectors, so combining them with the components is
            // a plain rotation out of the field's frame.
            VCOMB2(n, tri[k].n[X], hf->hf_X, tri[k].n[Y], hf->hf_Y);
            VJOIN1(n, n, tri[k].n[Z], hf->hf_N);
            hf::unitize(n);
            add(tri[k].t, surf, n);
            made++;
        }
        if (debugging() && made) zu_log("hf_cell_shot: hit(%d).\n", made);
        return made;
    }

    // The ray's height over [t0, t1] against the lowest and highest corner of cell (i, j); the
    // triangles are tried only where the two can meet.
    void try_cell(int64_t i, int64_t j, double t0, double t1) {
        // The last cell is w - 2 by n - 2, since cell() also reads the corners at i + 1 and j + 1.
        if (i < 0 || j < 0 || i > hf->hf_w - 2 || j > hf->hf_n - 2) return;
        const double h[4] = {height(hf, samples, i, j), height(hf, samples, i + 1, j),
                             height(hf, samples, i, j + 1), height(hf, samples, i + 1, j + 1)};
        const double lowest = std::min(std::min(h[0], h[1]), std::min(h[2], h[3]));
        const double highest = std::max(std::max(h[0], h[1]), std::max(h[2], h[3]));
        const double z0 = P[Z] + t0 * D[Z], z1 = P[Z] + t1 * D[Z];
        // Grows with the heights, so rounding cannot discard a cell the ray just touches.
        const double slack = 1e-9 * std::max(1.0, fabs(highest) + fabs(lowest));
        // Both triangles lie between the lowest and highest corner. With corners 3, 4, 4 and 6, a
        // ray falling from 9 to 7 over this cell is skipped, and one falling from 7 to 5 is tried.
        if (std::min(z0, z1) > highest + slack || std::max(z0, z1) < lowest - slack) return;
        cell(i, j);
    }

    // Every cell whose footprint the ray crosses between distances tin and tout.
    void walk(double tin, double tout) {
        const double hx = D[X], hy = D[Y];
        // Without horizontal movement there is no grid line to step to, so only the cell under the
        // start is tried; a start outside the footprint adds nothing.
        if (hx * hx + hy * hy < 1e-30) {
            if (debugging()) zu_log("hf: Vertical shoot\n");
            const double cx = P[X] / xw, cy = P[Y] / yw;
            if (cx >= 0.0 && cy >= 0.0 && cx < hf->hf_w - 1 && cy < hf->hf_n - 1)
                cell((int64_t)cx, (int64_t)cy);
            return;
        }
        const int64_t last[2] = {hf->hf_w - 2, hf->hf_n - 2};
        const double width[2] = {xw, yw};
        double start[2];
        int64_t g[2];
        double next[2], delta[2];
        int step[2];
        for (int a = 0; a < 2; a++) {
            start[a] = P[a] + tin * D[a];
            // The entry point lies on the edge of the box, and rounding may put it just outside
            // the grid; clamping brings it back to a border cell.
            g[a] = clamp_index(floor(start[a] / width[a]), 0, last[a]);
            if (fabs(D[a]) < 1e-300) {
                // An infinite distance means this axis is never the nearer one, so the walk steps
                // along the other only.
                next[a] = INFINITY;
                delta[a] = INFINITY;
                step[a] = 0;
                continue;
            }
            step[a] = D[a] > 0.0 ? 1 : -1;
            const double edge = (double)(g[a] + (step[a] > 0 ? 1 : 0)) * width[a];
            // Measured from P and not from the entry point, so it compares directly with tin and
            // tout. With P[X] = -5, D[X] = 1, cells 10 wide and tin = 5, the walk starts in cell
            // 0, the next grid line is at 15, and delta is 10.
            next[a] = (edge - P[a]) / D[a];
            delta[a] = width[a] / fabs(D[a]);
        }
        double t = tin;
        // Each step leaves one cell along one axis, so the walk ends within w + n steps.
        for (int64_t guard = 0; guard <= hf->hf_w + hf->hf_n + 2; guard++) {
            // The nearer grid line decides the step. On a tie X goes first, and the cell between
            // is tried over an interval of zero length before Y follows.
            const int axis = next[X] <= next[Y] ? X : Y;
            const double t_exit = std::min(next[axis], tout);
            try_cell(g[X], g[Y], t, t_exit);
            // The ray leaves the box inside this cell, so it was the last one.
            if (!(next[axis] < tout)) break;
            t = next[axis];
            g[axis] += step[axis];
            next[axis] += delta[axis];
            if (g[axis] < 0 || g[axis] > last[axis]) break;
        }
    }
};

}  // namespace

extern "C" {

int rt_hf_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct zn_tol *) {
    const rt_hf_internal *hip = hf::record_of(ip);
    vect_t x, y, n;
    VMOVE(x, hip->x);
    VMOVE(y, hip->y);
    hf::unitize(x);
    hf::unitize(y);
    VCROSS(n, x, y);
    // Without usable samples the box shrinks to the base rectangle instead of failing.
    double top = 0.0;
    if (const void *s = rt_hf_samples(hip)) {
        double highest = hf::sample(s, hip->shorts, hip->w, hip->n, 0, 0);
        for (int64_t j = 0; j < hip->n; j++)
            for (int64_t i = 0; i < hip->w; i++)
                highest = std::max(highest, hf::sample(s, hip->shorts, hip->w, hip->n, i, j));
        top = highest * hip->file2mm;
    }
    VMOVE(*min, hip->v);
    VMOVE(*max, hip->v);
    // The bits of k choose the corner: k = 5 is V + xlen * x + top * n.
    for (int k = 0; k < 8; k++) {
        point_t p;
        VMOVE(p, hip->v);
        if (k & 1) VJOIN1(p, p, hip->xlen, x);
        if (k & 2) VJOIN1(p, p, hip->ylen, y);
        if (k & 4) VJOIN1(p, p, top, n);
        VMIN(*min, p);
        VMAX(*max, p);
    }
    return 0;
}

int rt_hf_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    const rt_hf_internal *hip = hf::record_of(ip);
    const void *samples = rt_hf_samples(hip);
    // Nothing has been taken yet, so this failure has nothing to undo; the later one must release
    // both the mapping and the block.
    if (!samples) {
        zu_log("Hf(%s): no samples to prepare\n", dsp::solid_name(stp));
        return 1;
    }
    auto *hf = static_cast<hf_specific *>(zu_calloc(1, sizeof(hf_specific), "hf_specific"));
    stp->st_specific = hf;
    VMOVE(hf->hf_V, hip->v);
    VMOVE(hf->hf_X, hip->x);
    VMOVE(hf->hf_Y, hip->y);
    hf::unitize(hf->hf_X);
    hf::unitize(hf->hf_Y);
    hf->hf_Xlen = hip->xlen;
    hf->hf_Ylen = hip->ylen;
    hf->hf_file2mm = hip->file2mm;
    hf->hf_w = hip->w;
    hf->hf_n = hip->n;
    hf->hf_shorts = hip->shorts;
    // One more use of the shared image, under the lock that guards its count.
    zu_semaphore_acquire(ZU_SEM_MAPPEDFILE);
    // This use is given back by rt_hf_free, or by the failure below, so the samples outlive the
    // record if it is freed first.
    hip->mp->uses++;
    zu_semaphore_release(ZU_SEM_MAPPEDFILE);
    hf->hf_mp = hip->mp;

    // Called without an rt_i, it falls back on the standard tolerance.
    const zn_tol *tol = rtip ? &rtip->rti_tol : &kStdTol;
    // The change of frame in rt_hf_shot takes plain dot products with X, Y and N, which is right
    // only for perpendicular axes.
    if (fabs(VDOT(hf->hf_X, hf->hf_Y)) > tol->perp) {
        zu_log("Hf(%s): X not perpendicular to Y.\n", dsp::solid_name(stp));
        dsp::close_file_data(hf->hf_mp);
        zu_free(hf, "hf_specific");
        stp->st_specific = nullptr;
        return 1;
    }
    VCROSS(hf->hf_N, hf->hf_X, hf->hf_Y);
    hf::unitize(hf->hf_N);
    // Starts at zero, so samples that are all negative do not give a negative peak.
    double highest = 0.0;
    for (int64_t j = 0; j < hf->hf_n; j++)
        for (int64_t i = 0; i < hf->hf_w; i++)
            highest = std::max(highest, hf::sample(samples, hf->hf_shorts, hf->hf_w, hf->hf_n, i, j));
    hf->hf_max = highest * hf->hf_file2mm;
    // The corner opposite V at the greatest height; planes -4, -5 and -6 all pass through it.
    VJOIN2(hf->hf_VO, hip->v, hip->xlen, hip->x, hip->ylen, hip->y);
    VJOIN1(hf->hf_VO, hf->hf_VO, hf->hf_max, hf->hf_N);

    VMOVE(stp->st_min, hip->v);
    VMOVE(stp->st_max, hip->v);
    for (int k = 0; k < 8; k++) {
        point_t p;
        VMOVE(p, hip->v);
        if (k & 1) VJOIN1(p, p, hip->xlen, hip->x);
        if (k & 2) VJOIN1(p, p, hip->ylen, hip->y);
        if (k & 4) VJOIN1(p, p, hf->hf_max, hf->hf_N);
        VMIN(stp->st_min, p);
        VMAX(stp->st_max, p);
    }
    vect_t half;
    VBLEND2(stp->st_center, 0.5, stp->st_min, 0.5, stp->st_max);
    VSUB2(half, stp->st_max, stp->st_min);
    VSCALE(half, half, 0.5);
    stp->st_bradius = std::max(half[X], std::max(half[Y], half[Z]));
    stp->st_aradius = MAGNITUDE(half);
    return 0;
}

int rt_hf_shot(struct soltab *stp, struct xray *rp, struct application *ap,
               struct seg *seghead) {
    const hf_specific *hf = specific_of(stp);
    ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    const char *name = dsp::solid_name(stp);

    // Clip against the six bounding planes, -1 .. -6.
    const double *normals[6] = {hf->hf_X, hf->hf_Y, hf->hf_N, hf->hf_X, hf->hf_Y, hf->hf_N};
    double in = -INFINITY, out = INFINITY, dists[6];
    int in_plane = 0, out_plane = 0;
    for (int k = 0; k < 6; k++) {
        vect_t m;
        if (k < 3)
            VREVERSE(m, normals[k]);
        else
            VMOVE(m, normals[k]);
        // Signed distance of the start from the plane is the product with the point minus d,
        // positive on the outer side.
        const double d = VDOT(m, k < 3 ? hf->hf_V : hf->hf_VO);
        const double dn = VDOT(m, rp->r_dir), dist = VDOT(m, rp->r_pt) - d;
        if (debugging()) {
            print_vec("hf: Plane Equation", m);
            zu_log("hf: dn=%g, dxbdn=%g, ", dn, dist);
        }
        double s = INFINITY;
        // The ray is leaving through this plane, and the nearest such crossing bounds the
        // interval; below, the farthest entering one does. For a field from x = 0 to 10 and a ray
        // from x = -5 along +X, plane -1 gives in = 5 and plane -4 gives out = 15.
        if (dn > 1e-39) {
            s = -dist / dn;
            if (s < out) {
                out = s;
                out_plane = -(k + 1);
            }
            if (debugging()) zu_log("s=%g out=%g\n", s, out);
        } else if (dn < -1e-39) {
            s = -dist / dn;
            if (s > in) {
                in = s;
                in_plane = -(k + 1);
            }
            if (debugging()) zu_log("s=%g in=%g\n", s, in);
        } else {
            if (debugging()) zu_log("s=DIVIDE_BY_ZERO\n");
            // Parallel to the plane and outside it: no other plane can bring the ray back in.
            if (dist > 1e-39) return 0;
        }
        dists[k] = s;
        if (out < in) {
            if (debugging()) zu_log("rt_hf_shoot(%s): in(%g) > out(%g)\n", name, in, out);
            return 0;
        }
    }
    (void)dists;
    if (in_plane == 0 || out_plane == 0) {
        zu_log("rt_hf_shoot(%s): 1 hit => MISS\n", name);
        return 0;
    }
    if (out == INFINITY || fabs(in - out) <= 1e-77) {
        if (debugging())
            zu_log("rt_hf_shoot(%s): in(%g) >= out(%g) || out >= INFINITY\n", name, in, out);
        return 0;
    }

    // Walls and walk work in the field's own frame.
    Shot shot;
    shot.hf = hf;
    shot.samples = samples_of(hf);
    shot.stp = stp;
    shot.rp = rp;
    vect_t rel;
    VSUB2(rel, rp->r_pt, hf->hf_V);
    // The axes are unit vectors, so lengths are kept and the distances found in model space hold
    // unchanged in the field's frame.
    VSET(shot.P, VDOT(rel, hf->hf_X), VDOT(rel, hf->hf_Y), VDOT(rel, hf->hf_N));
    VSET(shot.D, VDOT(rp->r_dir, hf->hf_X), VDOT(rp->r_dir, hf->hf_Y), VDOT(rp->r_dir, hf->hf_N));
    // w samples enclose w - 1 cells: 11 samples over a length of 100 make cells 10 wide.
    shot.xw = hf->hf_Xlen / (hf->hf_w - 1);
    shot.yw = hf->hf_Ylen / (hf->hf_n - 1);
    if (debugging()) zu_log("hf: xWidth=%g, yWidth=%g, in=%g, out=%g\n", shot.xw, shot.yw, in, out);
    // When the ray enters above the terrain profile this adds nothing, and the first terrain hit
    // becomes the entry.
    shot.wall(in_plane, in);
    shot.wall(out_plane, out);
    shot.walk(in, out);

    std::vector<hit> &hits = shot.hits;
    // Ascending distance, equal ones kept in the order found (a distance that is no number,
    // from a field of such samples, sorts last).
    auto key = [](const hit &h) { return h.hit_dist == h.hit_dist ? h.hit_dist : INFINITY; };
    std::stable_sort(hits.begin(), hits.end(),
                     [&](const hit &a, const hit &b) { return key(a) < key(b); });
    // Segments need pairs, so the last hit is repeated as its own exit: distances 2, 5, 7 become
    // 2, 5, 7, 7, a final segment of no thickness.
    if (hits.size() % 2 == 1) {
        hit copy = hits.back();
        VREVERSE(copy.hit_normal, copy.hit_normal);
        hits.push_back(copy);
        // fetch_add returns the count before this report, so at most 300 are logged even with many
        // threads.
        if (odd_reports.fetch_add(1) < 300) {
            zu_log("rt_hf_shot(%s): %d hit(s)@ %d %d: ", name, (int)hits.size() - 1, ap->a_x,
                   ap->a_y);
            for (const hit &h : hits) zu_log("%f(%d), ", h.hit_dist, h.hit_surfno);
            zu_log("\n");
        }
    }
    for (size_t k = 0; k + 1 < hits.size(); k += 2) {
        seg *segp;
        RT_GET_SEG(segp, ap->a_resource);
        segp->l.magic = RT_SEG_MAGIC;
        segp->seg_in = hits[k];
        segp->seg_out = hits[k + 1];
        segp->seg_stp = stp;
        zu_list_insert(&seghead->l, &segp->l);
    }
    // The number of hits and not of segments, twice the segments added; 0 is a miss.
    return (int)hits.size();
}

void rt_hf_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    const hf_specific *hf = specific_of(stp);
    // Set for terrain hits as well, before the switch can return.
    VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    switch (hitp->hit_surfno) {
        case -1: VREVERSE(hitp->hit_normal, hf->hf_X); break;
        case -2: VREVERSE(hitp->hit_normal, hf->hf_Y); break;
        case -3: VREVERSE(hitp->hit_normal, hf->hf_N); break;
        case -4: VMOVE(hitp->hit_normal, hf->hf_X); break;
        case -5: VMOVE(hitp->hit_normal, hf->hf_Y); break;
        case -6: VMOVE(hitp->hit_normal, hf->hf_N); break;
        default: return;  // terrain: the normal the cell gave
    }
    hf::unitize(hitp->hit_normal);
}

void rt_hf_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
              struct uv_coords *uvp) {
    if (!ap || !stp || !hitp || !uvp || !stp->st_specific) return;
    const hf_specific *hf = specific_of(stp);
    vect_t rel;
    // Uses the stored hit_point and does not compute it, so rt_hf_norm has to come first.
    VSUB2(rel, hitp->hit_point, hf->hf_V);
    const double u = VDOT(rel, hf->hf_X) / hf->hf_Xlen, v = VDOT(rel, hf->hf_Y) / hf->hf_Ylen;
    // Clamped because a hit on the border may round to just outside 0 to 1.
    uvp->uv_u = u < 0.0 ? 0.0 : (u > 1.0 ? 1.0 : u);
    uvp->uv_v = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
    uvp->uv_du = uvp->uv_dv = 0.0;
}

void rt_hf_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp) {
    if (!cvp || !hitp || !stp || !stp->st_specific) return;
    // Every surface is flat, so both curvatures are zero and any direction perpendicular to the
    // normal serves.
    zn_vec_ortho(cvp->pdir, hitp->hit_normal);
    cvp->c1 = cvp->c2 = 0.0;
}

void rt_hf_print(const struct soltab *stp) {
    const hf_specific *hf = specific_of(stp);
    print_vec("V", hf->hf_V);
    print_vec("X", hf->hf_X);
    print_vec("Y", hf->hf_Y);
    print_vec("N", hf->hf_N);
    zu_log("XL %g\n", hf->hf_Xlen);
    zu_log("YL %g\n", hf->hf_Ylen);
}

void rt_hf_free(struct soltab *stp) {
    auto *hf = const_cast<hf_specific *>(specific_of(stp));
    // A solid whose preparation failed has no block, so there is nothing to release.
    if (!hf) return;
    // Gives back the use taken in rt_hf_prep, while hf_mp can still be read from the block.
    dsp::close_file_data(hf->hf_mp);
    hf->hf_mp = nullptr;
    memset(hf, 0, sizeof(uint32_t));
    zu_free(hf, "hf_specific");
    stp->st_specific = nullptr;
}

}  // extern "C"
