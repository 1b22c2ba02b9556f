// The voxel volume drawn, tessellated and measured: the wireframe of boundary faces, the
// row-by-row rectangle sweep fused into one shell, volume, surface area, centroid, key point and
// mirror image.

#include <math.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_index.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_shell.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/vol.h>
#include <zg/tol.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zv/vlist.h>

#include <functional>
#include <vector>

#include "../cell_grid_private.h"
#include "../mirror_private.h"
#include "vol_private.h"

namespace {

// Voxel reader of a record with a map: indices from -2 to count + 1 read the map (its border
// included), farther ones read as the border does.
struct Voxels {
    // Borrowed from the caller and not owned. Its map must be set, because on() reads it for
    // indices within the range.
    const rt_vol_internal *vip;
    bool on(int64_t x, int64_t y, int64_t z) const {
        // The casts keep the comparison signed, so an index of -1 is not compared as a huge
        // unsigned count. With w = 4, x from -2 to 5 reads the map, and x = 6 reads as a voxel of
        // value 0.
        if (x < -2 || y < -2 || z < -2 || x > (int64_t)vip->w + 1 || y > (int64_t)vip->n + 1 ||
            z > (int64_t)vip->d + 1)
            return vol::on(vip, 0);
        return vol::on(vip, VOL_VOXEL(vip->map, vip->w, vip->n, x, y, z));
    }
};

// A corner in voxel units scaled by the voxel size and mapped to model space.
void model_point(point_t out, const rt_vol_internal *vip, const double p[3]) {
    // Corners are scaled first because vip->mat works on lengths, not on voxel indices. Voxel i is
    // centred on i, so its corners lie at i - 0.5 and i + 0.5; with a size of 2, voxel 3 spans 5
    // to 7 before the matrix.
    const point_t s = {p[X] * vip->size[X], p[Y] * vip->size[Y], p[Z] * vip->size[Z]};
    MAT4X3PNT(out, vip->mat, s);
}

// One face family of the sweep: slice, row and run axes, outward sign and the corner order
// ((run end?, row end?) per corner) that makes the face look outward.
struct Family {
    // The first three are axis indices (X, Y or Z) that also subscript the voxel position arrays.
    // sign is the step along the slice axis towards the neighbour that must be off.
    int slice, row, run, sign;
    // A 1 picks the far end of the run or row range, a 0 the near end.
    int corner[4][2];
};

// The position in this table is the family number that emit receives. For +z the corners go
// (x1,y0), (x1,y1), (x0,y1): the first two edges point along +y and -x, and their cross product is
// +z. Changing a corner order turns that family's faces inward.
const Family kFamilies[6] = {
    {Z, Y, X, +1, {{1, 0}, {1, 1}, {0, 1}, {0, 0}}},  // +z
    {Z, Y, X, -1, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}},  // -z
    {Y, Z, X, +1, {{1, 1}, {1, 0}, {0, 0}, {0, 1}}},  // +y
    {Y, Z, X, -1, {{0, 1}, {0, 0}, {1, 0}, {1, 1}}},  // -y
    {X, Y, Z, +1, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}},  // +x
    {X, Y, Z, -1, {{1, 0}, {1, 1}, {0, 1}, {0, 0}}},  // -x
};

// A rectangle still growing row by row: its run and first row.
struct Pending {
    // start and end are both inclusive, so a single voxel has start equal to end. The last row is
    // not stored, because it follows from the row in which the rectangle is found to have stopped.
    uint64_t start, end, first_row;
};

}  // namespace

// Covers the boundary with rectangles, one face direction and one slice at a time. Each row is cut
// into runs of exposed faces; a run with the same start and end as a rectangle from the row before
// extends it, any other run opens a new one. Corners are handed to emit in voxel units, before
// size and matrix. The map must be present. Returns false as soon as emit does, leaving the
// remaining rectangles unvisited.
bool vol::sweep_faces(const rt_vol_internal *vip,
                      const std::function<bool(int family, const point_t corners[4])> &emit) {
    const Voxels v{vip};
    const uint64_t counts[3] = {vip->w, vip->n, vip->d};
    // The table grows as a row needs: a row of alternating voxels holds half its length in runs
    // and more, so no fixed size is safe.
    std::vector<Pending> pending;
    // Runs parallel to pending: live[k] says that rectangle k has been continued or opened in the
    // current row. The two must keep the same length.
    std::vector<char> live;
    for (int fam = 0; fam < 6; fam++) {
        const Family &f = kFamilies[fam];
        const uint64_t rows = counts[f.row], runs = counts[f.run];
        for (uint64_t slice = 0; slice < counts[f.slice]; slice++) {
            pending.clear();
            live.clear();
            // One pass beyond the last row finds no runs, so every rectangle still pending is
            // emitted there.
            for (uint64_t r_at = 0; r_at <= rows; r_at++) {
                std::fill(live.begin(), live.end(), 0);
                if (r_at < rows) {
                    int64_t open = -1;
                    // The extra step past the last voxel reads as no face, which closes a run that
                    // reaches the end of the row.
                    for (uint64_t p = 0; p <= runs; p++) {
                        bool face = false;
                        if (p < runs) {
                            int64_t at[3];
                            at[f.slice] = (int64_t)slice;
                            at[f.row] = (int64_t)r_at;
                            at[f.run] = (int64_t)p;
                            int64_t out[3] = {at[0], at[1], at[2]};
                            // The neighbour may lie at -1 or at the count, outside the volume
                            // proper. Voxels answers from the border there, so this needs no
                            // bounds check.
                            out[f.slice] += f.sign;
                            // A face exists where this voxel is on and its neighbour is off. The
                            // opposite case is found from the neighbour's side by the family with
                            // the other sign.
                            face = v.on(at[0], at[1], at[2]) && !v.on(out[0], out[1], out[2]);
                        }
                        if (face && open < 0) open = (int64_t)p;
                        if (!face && open >= 0) {
                            // An open run began before p, so p is at least 1 and p - 1 cannot
                            // wrap.
                            const uint64_t ps = (uint64_t)open, pe = p - 1;
                            open = -1;
                            size_t k = 0;
                            // Both ends must match, or the union would not be a rectangle. A run
                            // over 2..5 above one over 2..4 opens a new entry and lets the old one
                            // finish.
                            while (k < pending.size() &&
                                   (live[k] || pending[k].start != ps || pending[k].end != pe))
                                k++;
                            if (k == pending.size()) {
                                pending.push_back({ps, pe, r_at});
                                live.push_back(0);
                            }
                            live[k] = 1;
                        }
                    }
                }
                // Rectangles whose run did not go on into this row are finished.
                size_t kept = 0;
                for (size_t k = 0; k < pending.size(); k++) {
                    if (live[k]) {
                        // kept is at most k, so packing the survivors to the front overwrites
                        // entries that were already handled, not ones still to be looked at.
                        pending[kept++] = pending[k];
                        continue;
                    }
                    const Pending &e = pending[k];
                    point_t c[4];
                    for (int i = 0; i < 4; i++) {
                        // The face lies halfway to the neighbour: slice 2 gives 2.5 for sign +1
                        // and 1.5 for sign -1.
                        c[i][f.slice] = (double)slice + 0.5 * f.sign;
                        // A run over voxels 1 to 3 spans 0.5 to 3.5. The arithmetic is in floating
                        // point, so a start of 0 gives -0.5 and does not wrap.
                        c[i][f.run] = f.corner[i][0] ? e.end + 0.5 : e.start - 0.5;
                        // r_at is the first row without the rectangle, so its far edge is at r_at
                        // - 0.5. One that began in row 2 and stopped at r_at = 5 covers rows 2 to
                        // 4, from 1.5 to 4.5.
                        c[i][f.row] = f.corner[i][1] ? r_at - 0.5 : e.first_row - 0.5;
                    }
                    if (!emit(fam, c)) return false;
                }
                pending.resize(kept);
                // This restores the matching length; the values are cleared again at the start of
                // the next row.
                live.assign(kept, 1);
            }
        }
    }
    return true;
}

extern "C" {

// Takes corners in voxel units and maps them with the record's own matrix; the matrix argument is
// ignored. One move and four draws, the last back to p0, close the outline.
void rt_vol_plot_face(const point_t p0, const point_t p1, const point_t p2, const point_t p3,
                      const mat_t, struct zu_list *vhead, const struct rt_vol_internal *vip) {
    point_t m;
    model_point(m, vip, p0);
    zv_vlist_append(&rt_vlfree, vhead, m, ZV_VLIST_LINE_MOVE);
    for (const double *p : {p1, p2, p3, p0}) {
        model_point(m, vip, p);
        zv_vlist_append(&rt_vlfree, vhead, m, ZV_VLIST_LINE_DRAW);
    }
}

// Compares neighbouring voxels across each axis and draws a face wherever one is on and the other
// off. Adjacent faces are joined along one axis only, so the wireframe keeps a line between rows,
// unlike the rectangles of sweep_faces. Returns 1, drawing nothing, when there is no map.
int rt_vol_plot(struct zu_list *vhead, struct rt_db_internal *ip, const struct zg_tess_tol *,
                const struct zn_tol *, const struct zview *) {
    const rt_vol_internal *vip = vol::record_of(ip);
    if (!vip->map) return 1;
    const Voxels v{vip};
    // Signed copies, since the loops below start at -1.
    const int64_t w = vip->w, n = vip->n, d = vip->d;
    // Faces across x: runs along y.
    for (int64_t z = -1; z <= d; z++) {
        // Starting at -1 compares the border with voxel 0, and ending at w compares w with w + 1.
        // Both stay within the indices that Voxels reads from the map.
        for (int64_t x = -1; x <= w; x++) {
            for (int64_t y = -1; y <= n; y++) {
                if (v.on(x, y, z) == v.on(x + 1, y, z)) continue;
                const int64_t ys = y;
                int64_t ye = y + 1;
                while (ye <= n && v.on(x, ye, z) != v.on(x + 1, ye, z)) ye++;
                // The face plane lies between x and x + 1. A run from ys = 0 that stops at ye = 3
                // covers voxels 0 to 2 and spans -0.5 to 2.5.
                const point_t a = {x + 0.5, ys - 0.5, z - 0.5}, b = {x + 0.5, ys - 0.5, z + 0.5},
                              c = {x + 0.5, ye - 0.5, z + 0.5}, e = {x + 0.5, ye - 0.5, z - 0.5};
                rt_vol_plot_face(a, b, c, e, vip->mat, vhead, vip);
                // Position ye has no face or is past the end, so the loop's own increment may skip
                // it.
                y = ye;
            }
        }
    }
    // Faces across y: runs along x.
    for (int64_t z = -1; z <= d; z++) {
        for (int64_t y = -1; y <= n; y++) {
            for (int64_t x = -1; x <= w; x++) {
                if (v.on(x, y, z) == v.on(x, y + 1, z)) continue;
                const int64_t xs = x;
                int64_t xe = x + 1;
                while (xe <= w && v.on(xe, y, z) != v.on(xe, y + 1, z)) xe++;
                const point_t a = {xs - 0.5, y + 0.5, z - 0.5}, b = {xs - 0.5, y + 0.5, z + 0.5},
                              c = {xe - 0.5, y + 0.5, z + 0.5}, e = {xe - 0.5, y + 0.5, z - 0.5};
                rt_vol_plot_face(a, b, c, e, vip->mat, vhead, vip);
                x = xe;
            }
        }
    }
    // Faces across z: runs along y.
    for (int64_t x = -1; x <= w; x++) {
        for (int64_t z = -1; z <= d; z++) {
            for (int64_t y = -1; y <= n; y++) {
                if (v.on(x, y, z) == v.on(x, y, z + 1)) continue;
                const int64_t ys = y;
                int64_t ye = y + 1;
                while (ye <= n && v.on(x, ye, z) != v.on(x, ye, z + 1)) ye++;
                const point_t a = {x - 0.5, ys - 0.5, z + 0.5}, b = {x + 0.5, ys - 0.5, z + 0.5},
                              c = {x + 0.5, ye - 0.5, z + 0.5}, e = {x - 0.5, ye - 0.5, z + 0.5};
                rt_vol_plot_face(a, b, c, e, vip->mat, vhead, vip);
                y = ye;
            }
        }
    }
    return 0;
}

// Adds one quadrilateral to the shell, with corners given in voxel units. Their order decides
// which way the face looks. Returns 1 when no plane can be fitted, else 0.
int rt_vol_tess_face(struct shell *s, const struct rt_vol_internal *vip,
                     const struct zn_tol *tol, const point_t p0, const point_t p1,
                     const point_t p2, const point_t p3) {
    // Null entries ask nmg_cface for new vertices, which it stores back here. Neighbouring faces
    // therefore share nothing until rt_vol_tess fuses the model.
    vertex *verts[4] = {nullptr, nullptr, nullptr, nullptr};
    faceuse *fu = nmg_cface(s, verts, 4);
    const double *corners[4] = {p0, p1, p2, p3};
    for (int i = 0; i < 4; i++) {
        point_t m;
        model_point(m, vip, corners[i]);
        nmg_vertex_gv(verts[i], m);
    }
    // The plane is computed from the vertex coordinates, so it has to come after the loop that
    // sets them.
    return nmg_fu_planeeqn(fu, tol) != 0 ? 1 : 0;
}

// Builds the mesh in a model of its own and moves it into m as the last step. On failure it
// returns -1 with *rp null and adds nothing to m.
int rt_vol_tess(struct nmgregion **rp, struct model *m, struct rt_db_internal *ip,
                const struct zg_tess_tol *ttol, const struct zn_tol *tol) {
    NMG_CK_MODEL(m);
    NMG_CK_TOL(tol);
    ZU_CK_MAGIC(ttol, ZG_TESS_TOL_MAGIC, "zg_tess_tol");
    const rt_vol_internal *vip = vol::record_of(ip);
    *rp = nullptr;
    if (!vip->map) return -1;
    {
        // Fusing the faces' corners needs them apart: a projective or squashing matrix (a
        // damaged record) would leave edges without length, which stops the mesher.
        const point_t lo = {-0.5 * vip->size[X], -0.5 * vip->size[Y], -0.5 * vip->size[Z]};
        const point_t hi = {(vip->w + 0.5) * vip->size[X], (vip->n + 0.5) * vip->size[Y],
                            (vip->d + 0.5) * vip->size[Z]};
        if (!cell_grid::mesh_placement_ok(vip->mat, vip->size, lo, hi, tol->dist)) {
            zu_log("rt_vol_tess: the matrix is no affine placement keeping the voxel corners "
                   "apart\n");
            return -1;
        }
    }

    // Working apart from m keeps the fuse from joining these faces to geometry already there, and
    // lets a failure be undone by killing one model.
    model *tmp = nmg_mm();
    nmgregion *r = nmg_mrsv(tmp);
    shell *s = reinterpret_cast<shell *>(r->s_hd.forw);
    int faces = 0;
    // The family number is not needed, since the corner order already carries the outward
    // direction. Returning false ends the sweep at the first bad face.
    const bool made = vol::sweep_faces(vip, [&](int, const point_t c[4]) {
        if (rt_vol_tess_face(s, vip, tol, c[0], c[1], c[2], c[3]) != 0) return false;
        faces++;
        return true;
    });
    if (!made || faces == 0) {
        // A face failed, or nothing bounds the volume (no voxel on, or every voxel and the
        // border on): no region.
        nmg_km(tmp);
        return -1;
    }
    nmg_region_a(r, tol);
    // Joins the coinciding vertices and edges of the separately made rectangles. The merging and
    // clean-up below depend on faces sharing edges.
    nmg_model_fuse(tmp, &rt_vlfree, tol);
    // Rectangles that lie in one plane and meet at an edge become larger faces, which removes the
    // seams left by the sweep.
    nmg_shell_coplanar_face_merge(s, tol, 1, &rt_vlfree);
    for (zu_list *fp = s->fu_hd.forw; fp != &s->fu_hd; fp = fp->forw) {
        auto *fu = reinterpret_cast<faceuse *>(fp);
        // Each face has two uses; handling the OT_SAME one visits it once.
        if (fu->orientation != OT_SAME) continue;
        for (zu_list *lp = fu->lu_hd.forw; lp != &fu->lu_hd; lp = lp->forw)
            nmg_kill_snakes(reinterpret_cast<loopuse *>(lp), &rt_vlfree);
    }
    // Edges that were split at corners of rectangles now merged away are joined again where they
    // run straight on.
    nmg_unbreak_region_edges(&r->l.magic, &rt_vlfree);
    nmg_mark_edges_real(&s->l.magic, &rt_vlfree);
    // The region now belongs to m, so tmp is not killed on this path and r stays valid for the
    // caller.
    nmg_merge_models(m, tmp);
    *rp = r;
    return 0;
}

}  // extern "C"

namespace {

// The measures' placement: voxel (x, y, z) spans index +- half its size on each axis.
void measure_corner(point_t out, const rt_vol_internal *vip, int64_t x, int64_t y, int64_t z,
                    int cx, int cy, int cz) {
    const point_t p = {x + (cx ? 0.5 : -0.5) * vip->size[X], y + (cy ? 0.5 : -0.5) * vip->size[Y],
                       z + (cz ? 0.5 : -0.5) * vip->size[Z]};
    MAT4X3PNT(out, vip->mat, p);
}

// Singular matrix: -1; no dimensions or no map: 0; otherwise false (go on and measure).
bool trivial_measure(fastf_t *out, const rt_vol_internal *vip) {
    // Tested before the empty cases, so a singular matrix gives -1 even for a record without
    // voxels.
    if (fabs(zn_mat_determinant(vip->mat)) < 1e-77) {
        *out = -1.0;
        return true;
    }
    if (vip->w == 0 || vip->n == 0 || vip->d == 0 || !vip->map) {
        *out = 0.0;
        return true;
    }
    return false;
}

}  // namespace

extern "C" {

// Adds up signed tetrahedra over the voxels that are on. A null output or object is ignored, and
// trivial_measure has already stored the answer when it returns true.
void rt_vol_volume(fastf_t *volume, const struct rt_db_internal *ip) {
    if (!volume || !ip) return;
    const rt_vol_internal *vip = vol::record_of(ip);
    if (trivial_measure(volume, vip)) return;
    const Voxels v{vip};
    // Six tetrahedra about the main diagonal from corner 0 to corner 7; exact for the
    // parallelepiped an affine matrix makes of each box.
    static const int kRing[6][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}};
    double total = 0.0;
    for (int64_t z = 0; z < (int64_t)vip->d; z++) {
        for (int64_t y = 0; y < (int64_t)vip->n; y++) {
            for (int64_t x = 0; x < (int64_t)vip->w; x++) {
                if (!v.on(x, y, z)) continue;
                point_t p0, p7, ring[6];
                measure_corner(p0, vip, x, y, z, 0, 0, 0);
                measure_corner(p7, vip, x, y, z, 1, 1, 1);
                for (int i = 0; i < 6; i++)
                    measure_corner(ring[i], vip, x, y, z, kRing[i][0], kRing[i][1], kRing[i][2]);
                vect_t diag;
                VSUB2(diag, p7, p0);
                // Consecutive ring corners share a cube edge, and the modulo closes the ring, so
                // the six tetrahedra fill the box without overlap. For a unit box the first has a
                // = (1,0,0) and b = (1,1,0); their cross product (0,0,1) dotted with (1,1,1) is 1,
                // giving 1/6.
                for (int i = 0; i < 6; i++) {
                    vect_t a, b, c;
                    VSUB2(a, ring[i], p0);
                    VSUB2(b, ring[(i + 1) % 6], p0);
                    VCROSS(c, a, b);
                    // A mirroring matrix makes these terms negative for all voxels alike, so the
                    // absolute value is taken once, after the sum.
                    total += VDOT(c, diag) / 6.0;
                }
            }
        }
    }
    *volume = fabs(total);
}

// Visits the six sides of every voxel that is on and adds those facing a voxel that is off.
void rt_vol_surf_area(fastf_t *area, const struct rt_db_internal *ip) {
    if (!area || !ip) return;
    const rt_vol_internal *vip = vol::record_of(ip);
    if (trivial_measure(area, vip)) return;
    const Voxels v{vip};
    double sum = 0.0;
    for (int64_t z = 0; z < (int64_t)vip->d; z++) {
        for (int64_t y = 0; y < (int64_t)vip->n; y++) {
            for (int64_t x = 0; x < (int64_t)vip->w; x++) {
                if (!v.on(x, y, z)) continue;
                for (int axis = 0; axis < 3; axis++) {
                    for (int side = 0; side < 2; side++) {
                        int64_t nb[3] = {x, y, z};
                        nb[axis] += side ? 1 : -1;
                        // A side between two voxels that are on is interior and is skipped from
                        // both. At the edge of the volume the neighbour is read from the border.
                        if (v.on(nb[0], nb[1], nb[2])) continue;
                        // The face's corners: the axis fixed at `side`, the other two varying.
                        const int u = (axis + 1) % 3, w2 = (axis + 2) % 3;
                        point_t c[4];
                        // The corners go round the quadrilateral, so 0-2 and 1-3 are its
                        // diagonals, as the area step below requires.
                        static const int kQuad[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                        for (int i = 0; i < 4; i++) {
                            int bits[3];
                            bits[axis] = side;
                            bits[u] = kQuad[i][0];
                            bits[w2] = kQuad[i][1];
                            measure_corner(c[i], vip, x, y, z, bits[0], bits[1], bits[2]);
                        }
                        vect_t d1, d2, cr;
                        VSUB2(d1, c[2], c[0]);
                        VSUB2(d2, c[3], c[1]);
                        VCROSS(cr, d1, d2);
                        // Half the cross product of the diagonals is the area of a flat
                        // quadrilateral. For a unit square, (1,1,0) and (-1,1,0) give a length of
                        // 2, hence 1.
                        sum += 0.5 * MAGNITUDE(cr);
                    }
                }
            }
        }
    }
    *area = sum;
}

// Voxels all have the same size, so each one that is on weighs the same. Averaging before the
// matrix is applied needs one mapping, and an affine matrix maps a mean to the mean of the mapped
// points.
void rt_vol_centroid(point_t *cent, const struct rt_db_internal *ip) {
    if (!cent || !ip) return;
    const rt_vol_internal *vip = vol::record_of(ip);
    double sum[3] = {0, 0, 0}, count = 0.0;
    if (vip->map) {
        const Voxels v{vip};
        for (int64_t z = 0; z < (int64_t)vip->d; z++) {
            for (int64_t y = 0; y < (int64_t)vip->n; y++) {
                for (int64_t x = 0; x < (int64_t)vip->w; x++) {
                    if (!v.on(x, y, z)) continue;
                    sum[X] += (x + 0.5) * vip->size[X];
                    sum[Y] += (y + 0.5) * vip->size[Y];
                    sum[Z] += (z + 0.5) * vip->size[Z];
                    count += 1.0;
                }
            }
        }
    }
    const point_t local = {sum[X] / count, sum[Y] / count, sum[Z] / count};
    MAT4X3PNT(*cent, vip->mat, local);
}

// Offers the single key point "V", the record's local origin. A null keystr selects it too; any
// other name returns null and leaves *pt alone.
const char *rt_vol_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                            const struct rt_db_internal *ip, const struct zn_tol *) {
    if (!pt || !ip) return nullptr;
    const rt_vol_internal *vip = vol::record_of(ip);
    if (keystr && strcmp(keystr, "V") != 0) return nullptr;
    const point_t origin = {0, 0, 0};
    point_t local;
    MAT4X3PNT(local, vip->mat, origin);
    // The record's matrix comes first, then the caller's, which has to be a real matrix because it
    // is used without a check.
    MAT4X3PNT(*pt, mat, local);
    return "V";
}

// Passes on the matrix alone, so the map and cell sizes keep their values. The cast is needed
// because record_of gives a const record, while this changes it in place.
void rt_vol_mirror(struct rt_db_internal *ip, const plane_t plane) {
    mirror::local_to_model(const_cast<rt_vol_internal *>(vol::record_of(ip))->mat, plane);
}

}  // extern "C"
