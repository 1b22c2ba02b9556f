// Normals, curvature and texture coordinates of displacement-map hits. Cell-top hits of a map
// with smoothing get a normal blended from the normals at the cell's four grid points.

#include <math.h>
#include <stdio.h>
#include <tracer/application.h>
#include <tracer/prim/dsp.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zv/plot3.h>

#include <algorithm>

#include "dsp_private.h"

namespace {

void log_vec(const char *label, const double v[3]) {
    zu_log("%s (%.6f, %.6f, %.6f)\n", label, v[0], v[1], v[2]);
}

// Length in model space of one solid-space step along x.
double model_x_unit(const rt_dsp_internal *d) {
    // Transforming a direction leaves out the translation, so the result depends on scale and not
    // on where the solid sits. It sets the length of plotted normals.
    const vect_t ux = {1, 0, 0};
    vect_t m;
    MAT4X3VEC(m, d->dsp_stom, ux);
    return MAGNITUDE(m);
}

}  // namespace

extern "C" {

// Takes the two lines joining the neighbours on either side of the grid point, along x and along
// y, and crosses them in model space. N comes back with unit length. plotfile is a FILE pointer or
// null, and len matters only when it is set.
void compute_normal_at_gridpoint(vect_t N, const struct dsp_specific *dsp, unsigned col,
                                 unsigned row, void *plotfile, double len) {
    const rt_dsp_internal *d = &dsp->dsp_i;
    if (dsp::debugging()) {
        zu_log("normal at %d %d\n", col, row);
        zn_mat_print("\tstom", d->dsp_stom);
    }
    auto solid_pt = [&](double *p, unsigned c, unsigned r) {
        VSET(p, (double)c, (double)r, (double)dsp::height(d, c, r));
    };
    point_t left, right, below, above;
    // At a border the missing neighbour is replaced by the point itself, giving a one-sided slope.
    // The test must come before the subtraction, because an unsigned 0 minus 1 would wrap to a
    // huge index.
    solid_pt(left, col == 0 ? col : col - 1, row);
    solid_pt(right, col >= d->dsp_xcnt - 1 ? col : col + 1, row);
    solid_pt(below, col, row == 0 ? row : row - 1);
    solid_pt(above, col, row >= d->dsp_ycnt - 1 ? row : row + 1);

    point_t ml, mr, mb, ma;
    MAT4X3PNT(ml, d->dsp_stom, left);
    MAT4X3PNT(mr, d->dsp_stom, right);
    MAT4X3PNT(mb, d->dsp_stom, below);
    MAT4X3PNT(ma, d->dsp_stom, above);
    vect_t vac, vde;
    VSUB2(vac, mr, ml);
    VUNITIZE(vac);
    VSUB2(vde, ma, mb);
    VUNITIZE(vde);
    // The order x then y makes N point to +z under an identity matrix. If the height rises by 2
    // between neighbours 2 apart in x and is level in y, the cross product runs along (-1, 0, 1),
    // leaning away from the rise.
    VCROSS(N, vac, vde);
    if (dsp::debugging()) {
        log_vec("\tA", left);
        log_vec("\tC", right);
        log_vec("\tD", below);
        log_vec("\tE", above);
        log_vec("\tVac", vac);
        log_vec("\tVde", vde);
        log_vec("\tModel Cross N", N);
    }
    // Two unit vectors that are not at right angles have a cross product shorter than 1, so N
    // needs its own scaling.
    VUNITIZE(N);
    if (dsp::debugging()) log_vec("\tModel Unit N", N);
    if (plotfile) {
        FILE *fp = static_cast<FILE *>(plotfile);
        point_t p, mp, tip;
        solid_pt(p, col, row);
        MAT4X3PNT(mp, d->dsp_stom, p);
        VJOIN1(tip, mp, len, N);
        plot3_pl_color(fp, 220, 220, 90);
        plot3_pdv_3line(fp, ml, mr);
        plot3_pdv_3line(fp, mb, ma);
        plot3_pdv_3line(fp, mp, tip);
    }
}

// Expects the intersection to have filled in the distance, surface number, normal and hit_vpriv.
// It sets hit_point and replaces hit_normal, and rt_dsp_curve and rt_dsp_uv then read these
// results.
void rt_dsp_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    const dsp_specific *dsp = dsp::specific_of(stp);
    const rt_dsp_internal *d = &dsp->dsp_i;
    VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    if (dsp::debugging()) {
        zu_log("rt_dsp_norm(%g %g %g)\n", V3ARGS(hitp->hit_normal));
        log_vec("\thit point", hitp->hit_point);
        zu_log("hit dist: %g\n", hitp->hit_dist);
        zu_log("%s:%d vpriv: %g, %g %g\n", __FILE__, __LINE__, V3ARGS(hitp->hit_vpriv));
    }
    if (hitp->hit_surfno > DSP_TRI) {
        zu_log("%s:%d bogus surface of DSP %d\n", __FILE__, __LINE__, hitp->hit_surfno);
        zu_bomb("rt_dsp_norm: bogus surface\n");
    }

    if (hitp->hit_surfno == DSP_TRI && d->dsp_smooth) {
        FILE *fp = nullptr;
        const double len = model_x_unit(d);
        if (dsp::debugging()) {
            zu_log("\tNormal Interpolation flag: %d\n", d->dsp_smooth);
            char name[64];
            snprintf(name, sizeof name, "dsp_gourand%02u.plot3",
                     dsp::next_plot_number(dsp::kPlotGouraud));
            // fp stays null when debugging is off or the plot cannot be opened. The helper and the
            // drawing below both test for that, so shading goes on without a plot.
            fp = dsp::open_plot(name);
            if (fp) {
                zu_log("plotting normals in %s", name);
                point_t tip;
                plot3_pl_color(fp, 255, 0, 0);
                plot3_pdv_3line(fp, rp->r_pt, hitp->hit_point);
                VJOIN1(tip, hitp->hit_point, len, hitp->hit_normal);
                plot3_pl_color(fp, 0, 255, 0);
                plot3_pdv_3line(fp, hitp->hit_point, tip);
            }
        }
        // Keep the cell inside the grid whatever the hit carries.
        auto cell = [](double v, int32_t siz) {
            // Negative values and NaN fail the comparison and give cell 0, while large ones stop
            // at the last cell: with siz 10, 12.3 becomes 9. The cast drops the fraction.
            return v >= 0.0 ? (unsigned)std::min(v, (double)siz - 1) : 0u;
        };
        const unsigned col = cell(hitp->hit_vpriv[X], dsp->xsiz);
        const unsigned row = cell(hitp->hit_vpriv[Y], dsp->ysiz);
        vect_t nA, nB, nC, nD;
        compute_normal_at_gridpoint(nA, dsp, col, row, fp, len);
        compute_normal_at_gridpoint(nB, dsp, col + 1, row, fp, len);
        compute_normal_at_gridpoint(nD, dsp, col + 1, row + 1, fp, len);
        compute_normal_at_gridpoint(nC, dsp, col, row + 1, fp, len);

        point_t sp;
        MAT4X3PNT(sp, d->dsp_mtos, hitp->hit_point);
        // The fraction is the hit's place inside its cell: x = 7.25 in column 7 gives 0.25.
        // Clamping keeps the blend weights within 0 to 1 when rounding puts the point just outside
        // the cell.
        const double fx = std::clamp(sp[X] - col, 0.0, 1.0);
        const double fy = std::clamp(sp[Y] - row, 0.0, 1.0);
        if (dsp::debugging()) zu_log("Xfract:%g Yfract:%g\n", fx, fy);
        double wx = fx, wy = fy;
        // Mode 2 bends the weight into an S-curve that is level at both cell edges, so 0.25
        // becomes 0.15625. Other nonzero modes keep the linear weight.
        if (d->dsp_smooth == 2) {
            wx = fx * fx * (3.0 - 2.0 * fx);
            wy = fy * fy * (3.0 - 2.0 * fy);
        }
        vect_t n0, n1, N;
        // Blends along x on the lower and upper rows, then along y between the two results. Each
        // row's normal is made unit length first, so that a shortened blend does not lose
        // influence in the last step.
        VBLEND2(n0, 1.0 - wx, nA, wx, nB);
        VUNITIZE(n0);
        VBLEND2(n1, 1.0 - wx, nC, wx, nD);
        VUNITIZE(n1);
        VBLEND2(N, 1.0 - wy, n0, wy, n1);
        VUNITIZE(N);
        const double dot = VDOT(N, rp->r_dir);
        if (dsp::debugging()) zu_log("interpolated %g %g %g  dot:%g\n", V3ARGS(N), dot);

        // A blended normal must not face the wrong way for an entry or an exit.
        const double z = hitp->hit_vpriv[Z];
        // A value of 0 in z marks an entry, whose normal should oppose the ray, and 1 marks an
        // exit, whose normal should go along with it. The tolerance is so small that only these
        // exact values match in practice.
        if ((fabs(z) < 1e-77 && dot > 0.0) || (fabs(z - 1.0) < 1e-77 && dot < 0.0)) {
            vect_t c, p;
            VCROSS(c, rp->r_dir, N);
            // The double cross product removes the part of N along the ray, leaving it edge-on
            // with a dot product of 0. For ray (0, 0, 1) and N (0.6, 0, 0.8), p is (0.6, 0, 0),
            // which becomes (1, 0, 0).
            VCROSS(p, c, rp->r_dir);
            VUNITIZE(p);
            VMOVE(N, p);
            if (dsp::debugging())
                zu_log("corrected: %g %g %g dot:%g\n", V3ARGS(N), VDOT(N, rp->r_dir));
        }
        VMOVE(hitp->hit_normal, N);
        if (fp) {
            point_t tip;
            VJOIN1(tip, hitp->hit_point, len, N);
            plot3_pl_color(fp, 255, 255, 255);
            plot3_pdv_3line(fp, hitp->hit_point, tip);
            dsp::close_plot(fp);
        }
        // The blended normal is already in model space, so it must not reach the transform below.
        return;
    }

    vect_t n;
    MAT4X3VEC(n, d->dsp_mtos, hitp->hit_normal);
    VUNITIZE(n);
    VMOVE(hitp->hit_normal, n);
    if (dsp::debugging())
        zu_log("\tno Interpolation needed.  Normal: %g, %g, %g\n", V3ARGS(hitp->hit_normal));
}

void rt_dsp_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp) {
    if (stp) ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    if (dsp::debugging()) zu_log("rt_dsp_curve()\n");
    // Curvature is reported as zero even for smoothed hits, since the blend changes only the
    // normal and the triangles stay flat. The direction is then just some perpendicular to
    // hit_normal, which must be set beforehand.
    cvp->c1 = cvp->c2 = 0.0;
    zn_vec_ortho(cvp->pdir, hitp->hit_normal);
}

void rt_dsp_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
               struct uv_coords *uvp) {
    const dsp_specific *dsp = dsp::specific_of(stp);
    const rt_dsp_internal *d = &dsp->dsp_i;
    point_t sp;
    MAT4X3PNT(sp, d->dsp_mtos, hitp->hit_point);
    // Dividing by the cell count puts the far edge at exactly 1: with 11 points, x = 2.5 gives
    // 0.25. Clamping absorbs rounding at the borders.
    uvp->uv_u = std::clamp(sp[X] / (d->dsp_xcnt - 1), 0.0, 1.0);
    uvp->uv_v = std::clamp(sp[Y] / (d->dsp_ycnt - 1), 0.0, 1.0);

    const vect_t sx = {(double)(d->dsp_xcnt - 1), 0, 0};
    const vect_t sy = {0, (double)(d->dsp_ycnt - 1), 0};
    vect_t U, V;
    MAT4X3VEC(U, d->dsp_stom, sx);
    MAT4X3VEC(V, d->dsp_stom, sy);
    // These are the model lengths of the whole map's sides, and must be taken before U and V are
    // made unit length in place.
    const double u_len = MAGNITUDE(U), v_len = MAGNITUDE(V);
    VUNITIZE(U);
    VUNITIZE(V);

    const double r = ap->a_rbeam + ap->a_diverge * hitp->hit_dist;
    // Dividing the beam radius at the hit by a side length turns it into a share of the map. A
    // radius of 2 on a side of 200 gives 0.01.
    const double ru = r / u_len, rv = r / v_len;
    vect_t back, t;
    VREVERSE(back, ap->a_ray.r_dir);
    const double G = VDOT(back, hitp->hit_normal);
    // Taking out the part along the normal leaves the direction in which a slanted beam stretches
    // over the surface.
    VJOIN1(t, back, -G, hitp->hit_normal);
    VUNITIZE(t);
    // A ray grazing the surface would divide by zero below, so the unstretched radius is used.
    if (fabs(G) < 1e-77) {
        uvp->uv_du = ru;
        uvp->uv_dv = rv;
    } else {
        // The footprint grows by 1/G along t, and each axis takes its share without falling below
        // the plain radius. With G = 0.5, t along U and ru = 0.01, du is 0.02 while dv stays at rv
        // if V is perpendicular to U.
        uvp->uv_du = std::max(fabs(ru * VDOT(t, U) / G), ru);
        uvp->uv_dv = std::max(fabs(rv * VDOT(t, V) / G), rv);
    }
    if (dsp::debugging())
        zu_log("rt_dsp_uv(pt:%g, %g siz:%u, %u)\n U_len=%g V_len=%g\n r=%g rbeam=%g diverge=%g "
               "dist=%g\n u=%g v=%g du=%g dv=%g\n",
               sp[X], sp[Y], d->dsp_xcnt, d->dsp_ycnt, u_len, v_len, r, ap->a_rbeam,
               ap->a_diverge, hitp->hit_dist, uvp->uv_u, uvp->uv_v, uvp->uv_du, uvp->uv_dv);
}

}  // extern "C"
