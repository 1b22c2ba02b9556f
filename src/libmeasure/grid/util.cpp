// Ray grids: the rectangular grid generator, its triple (one grid per axis) form, and the ray
// arrays of three axis-aligned grids over a box.

#include <measure/grid.h>

#include <math.h>
#include <string.h>
#include <tracer/pattern.h>
#include <zn/vmath.h>
#include <zu/malloc.h>

extern "C" {

int rectangular_grid_generator(struct xray *ray, void *grid_ptr) {
    auto *grid = static_cast<rectangular_grid *>(grid_ptr);
    size_t n = grid->next_point;
    const size_t xp = grid->x_points ? grid->x_points : 1;
    size_t row = n / xp;
    size_t col = n - row * xp;

    // On a refining pass the coarser pass's points are skipped: a corner grid keeps its corner,
    // so the old points have even indices; an inset grid's old points have odd ones.
    if (grid->refine) {
        const size_t parity = grid->corner_origin ? 0 : 1;
        while (col % 2 == parity && row % 2 == parity) {
            n++;
            row = n / xp;
            col = n - row * xp;
        }
        grid->next_point = n;
    }
    if (n >= grid->total_points) return 1;

    VJOIN2(ray->r_pt, grid->start_point, (double)col, grid->dx, (double)row, grid->dy);
    VMOVE(ray->r_dir, grid->ray_dir);
    grid->next_point = n + 1;
    return 0;
}

size_t analyze_grid_rays(double span, double spacing, double *first, double *first_cell,
                         double *last_cell) {
    *first = *first_cell = *last_cell = 0;
    if (!(spacing > 0) || !(span > 0) || !(span / spacing < 1e15)) return 0;
    // Rays at (1/3 + i) spacings, below the span.
    const double lead = spacing / 3.0;
    const size_t n = span > lead ? (size_t)ceil((span - lead) / spacing) : 0;
    if (n <= 1) {
        *first = n == 1 ? lead : 0.5 * span;
        *first_cell = *last_cell = span;
        return 1;
    }
    *first = lead;
    *first_cell = lead + 0.5 * spacing;
    *last_cell = span - (lead + ((double)n - 1.5) * spacing);
    return n;
}

double rectangular_grid_spacing(void *grid) {
    return static_cast<rectangular_grid *>(grid)->spacing;
}

int rectangular_triple_grid_generator(struct xray *ray, void *grid_ptr) {
    auto *grid = static_cast<rectangular_grid *>(grid_ptr);
    while (grid->next_point >= grid->total_points) {
        if (grid->view_index >= grid->view_count) return 1;
        const int i = grid->view_index;
        const int u = (i + 1) % 3;
        const int v = (i + 2) % 3;
        VSETALL(grid->ray_dir, 0.0);
        grid->ray_dir[i] = 1.0;
        VMOVE(grid->start_point, grid->origin);
        grid->start_point[u] += grid->spacing;
        grid->start_point[v] += grid->spacing;
        VSETALL(grid->dx, 0.0);
        grid->dx[u] = grid->spacing;
        VSETALL(grid->dy, 0.0);
        grid->dy[v] = grid->spacing;
        grid->x_points = grid->cell_count[u] > 1 ? (size_t)(grid->cell_count[u] - 1) : 0;
        const size_t rows = grid->cell_count[v] > 1 ? (size_t)(grid->cell_count[v] - 1) : 0;
        grid->total_points = rows * grid->x_points;
        grid->view_index++;
        grid->next_point = 0;
    }
    return rectangular_grid_generator(ray, grid);
}

}  // extern "C"

namespace {

// Lays the x, y and z grids over the box with the given pair of spacings for each and
// concatenates them into one new array; the ray count, 0 or a pattern's negative result.
long bbox_rays(fastf_t **rays, const point_t min, const point_t max,
               const fastf_t spacing[3][2]) {
    point_t c;
    VADD2(c, min, max);
    VSCALE(c, c, 0.5);
    struct rt_pattern_data pd[3];
    long total = 0;
    int made = 0;
    long fail = 0;
    for (int i = 0; i < 3 && !fail; i++) {
        const int u = i == 0 ? 1 : 0;
        const int v = i == 2 ? 1 : 2;
        memset(&pd[i], 0, sizeof(pd[i]));
        vect_t vecs[2];
        fastf_t params[2] = {spacing[i][0], spacing[i][1]};
        VMOVE(pd[i].center, c);
        pd[i].center[i] = min[i] - 0.1 * fabs(min[i]);
        VSETALL(pd[i].dir, 0.0);
        pd[i].dir[i] = 1.0;
        VSETALL(vecs[0], 0.0);
        vecs[0][u] = max[u] - c[u];
        VSETALL(vecs[1], 0.0);
        vecs[1][v] = max[v] - c[v];
        pd[i].vec_count = 2;
        pd[i].vecs = vecs;
        pd[i].param_count = 2;
        pd[i].params = params;
        const int n = rt_pattern(&pd[i], RT_PATTERN_GRID_ORTHO);
        pd[i].vecs = nullptr;
        pd[i].params = nullptr;
        made = i + 1;
        if (n < 0) {
            fail = n;
            break;
        }
        total += (long)pd[i].ray_count;
    }
    if (!fail) {
        auto *out = static_cast<fastf_t *>(
            zu_calloc((size_t)(total + 1) * 6, sizeof(fastf_t), "bbox rays"));
        size_t at = 0;
        for (int i = 0; i < 3; i++) {
            if (pd[i].ray_count)
                memcpy(out + at, pd[i].rays, pd[i].ray_count * 6 * sizeof(fastf_t));
            at += pd[i].ray_count * 6;
        }
        *rays = out;
    }
    for (int i = 0; i < made; i++)
        if (pd[i].rays) zu_free(pd[i].rays, "pattern rays");
    return fail ? fail : total;
}

// True for a box too small to lay rays over.
bool degenerate_box(const point_t min, const point_t max) {
    return DIST_PNT_PNT_SQ(min, max) < 1.1920928955078125e-07;
}

}  // namespace

extern "C" {

long analyze_get_bbox_rays(fastf_t **rays, const point_t min, const point_t max,
                           const struct zn_tol *tol) {
    if (!rays || !tol || degenerate_box(min, max)) return 0;
    const fastf_t s[3][2] = {{tol->dist, tol->dist}, {tol->dist, tol->dist},
                             {tol->dist, tol->dist}};
    return bbox_rays(rays, min, max, s);
}

long analyze_get_scaled_bbox_rays(fastf_t **rays, const point_t min, const point_t max,
                                  fastf_t ratio) {
    if (!rays || degenerate_box(min, max)) return 0;
    const fastf_t ex = max[0] - min[0], ey = max[1] - min[1], ez = max[2] - min[2];
    const fastf_t s[3][2] = {{ratio * ey, ratio * ez}, {ratio * ex, ratio * ez},
                             {ratio * ex, ratio * ey}};
    const long n = bbox_rays(rays, min, max, s);
    return n < 0 ? 0 : n;
}

}  // extern "C"
