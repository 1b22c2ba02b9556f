// Ray pattern generators: rings of parallel rays about a centre ray, elliptical, circular and
// rectangular grids of parallel rays, cones and frusta of rays from one point, and the flat
// ray arrays of rt_pattern.
//
// Every grid or fan walks its coordinates by repeated addition of a step. A step that is not
// positive and finite, too small to move the coordinate at the far end of its range, or made
// from a count below 2 (2 tan / (count - 1)) could never end the walk: such a request adds no
// ray, and rt_pattern reports it as bad input (-1).

#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/bundle.h>
#include <tracer/pattern.h>
#include <zn/mat.h>
#include <zn/sobol.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>

// Perpendicularity tolerance of the elliptical grid's axes.
#define RT_DOT_TOL 0.001

namespace {

// Slack of the upper bounds of the fan loops.
constexpr double kFanSlack = 0.0005;
// Vectors and spacings shorter than this count as zero.
constexpr double kTinyLength = 1e-77;

// True when walking from -extent to +extent by `step` makes progress all the way.
bool usable_step(double step, double extent) {
    if (!(step > 0.0) || !isfinite(step) || !isfinite(extent)) return false;
    const double far = fabs(extent);
    return far + step > far;
}

// The step 2 t / (count - 1) of a fan, or NaN (unusable) for a count below 2.
double fan_step(double t, double count) {
    if (!(count >= 2.0)) return NAN;
    return 2.0 * t / (count - 1.0);
}

// Puts a new ray at the front of the list (right after the head) and gives it the next index.
void add_ray(struct xrays *rays, const point_t pt, const vect_t dir, int *count) {
    if (!rays) {
        // The assertion on the list head, tested without forming a member address from null.
        zu_log("ZU_ASSERT(%s) failure in file %s, line %d\n", "(void *)(&rays->l) != (void *)NULL",
               __FILE__, __LINE__);
        zu_bomb("ZU_ASSERT FAILED\n");
    }
    auto *xr = static_cast<struct xrays *>(zu_calloc(1, sizeof(struct xrays), "ray list"));
    xr->ray.magic = RT_RAY_MAGIC;
    xr->ray.index = *count;
    VMOVE(xr->ray.r_pt, pt);
    VMOVE(xr->ray.r_dir, dir);
    zu_list_append(&rays->l, &xr->l);
    (*count)++;
}

// A growing flat array of rays, six values each.
struct RayArray {
    fastf_t *v = nullptr;
    size_t count = 0;
    size_t room = 0;

    void add(const point_t pt, const vect_t dir) {
        if (count == room) {
            room = room ? 2 * room : 64;
            v = static_cast<fastf_t *>(
                zu_realloc(v, room * 6 * sizeof(fastf_t), "rt_pattern rays"));
        }
        fastf_t *r = v + 6 * count++;
        VMOVE(r, pt);
        VMOVE(r + 3, dir);
    }
};

// Orthogonal grid: parallel rays over the rectangle of half extents |a|, |b| from its corner.
int pattern_grid_ortho(struct rt_pattern_data *pd) {
    if (pd->param_count < 2 || pd->vec_count < 2 || !pd->params || !pd->vecs) return -1;
    vect_t a, b;
    VMOVE(a, pd->vecs[0]);
    VMOVE(b, pd->vecs[1]);
    const double a_len = MAGNITUDE(a), b_len = MAGNITUDE(b);
    const double da = pd->params[0], db = pd->params[1];
    if (!(a_len >= kTinyLength) || !(b_len >= kTinyLength)) return -1;
    if (!(fabs(da) >= kTinyLength) || !(fabs(db) >= kTinyLength)) return -1;
    if (!usable_step(da, a_len) || !usable_step(db, b_len)) return -1;
    VUNITIZE(a);
    VUNITIZE(b);

    RayArray out;
    for (double y = -b_len; y <= b_len; y += db) {
        for (double x = -a_len; x <= a_len; x += da) {
            point_t pt;
            VJOIN2(pt, pd->center, x, a, y, b);
            out.add(pt, pd->dir);
        }
    }
    pd->rays = out.v;
    pd->ray_count = out.count;
    return (int)out.count;
}

// Perspective grid: rays from the centre fanned over the half-angles along a and b.
int pattern_grid_persp(struct rt_pattern_data *pd) {
    if (pd->param_count < 4 || pd->vec_count < 2 || !pd->params || !pd->vecs) return -1;
    const double ta = tan(pd->params[0]), tb = tan(pd->params[1]);
    vect_t a, b;
    VMOVE(a, pd->vecs[0]);
    VMOVE(b, pd->vecs[1]);
    VUNITIZE(a);
    VUNITIZE(b);
    const double sa = fan_step(ta, pd->params[2]), sb = fan_step(tb, pd->params[3]);
    if (-tb > tb + kFanSlack || -ta > ta + kFanSlack) {
        pd->rays = nullptr;
        pd->ray_count = 0;
        return 0;
    }
    if (!usable_step(sa, ta + kFanSlack) || !usable_step(sb, tb + kFanSlack)) return -1;

    RayArray out;
    for (double y = -tb; y <= tb + kFanSlack; y += sb) {
        for (double x = -ta; x <= ta + kFanSlack; x += sa) {
            vect_t dir;
            VJOIN2(dir, pd->dir, x, a, y, b);
            VUNITIZE(dir);
            out.add(pd->center, dir);
        }
    }
    pd->rays = out.v;
    pd->ray_count = out.count;
    return (int)out.count;
}

// A parameter read as an int, refusing what an int cannot hold.
bool param_as_int(double v, int *out) {
    if (!isfinite(v) || v <= (double)INT_MIN - 1.0 || v >= (double)INT_MAX + 1.0) return false;
    *out = (int)v;
    return true;
}

// Rings of parallel rays about the centre, turned a little further ring by ring.
int pattern_rings(struct rt_pattern_data *pd) {
    if (pd->param_count < 4 || !pd->params) return -1;
    int n = 0, m = 0;
    if (!param_as_int(pd->params[1], &n) || !param_as_int(pd->params[2], &m)) return -1;
    const double radius = pd->params[0], delta = pd->params[3];
    if (n < 1 || m < 1) {
        pd->rays = nullptr;
        pd->ray_count = 0;
        return 0;
    }
    if ((long long)n * (long long)m > INT_MAX) return -1;

    vect_t a, b;
    zn_vec_ortho(a, pd->dir);
    VCROSS(b, pd->dir, a);
    VUNITIZE(b);

    RayArray out;
    for (int k = 1; k <= m; k++) {
        const double r = radius * k / m;
        const double theta0 = delta * k / m;
        for (int j = 0; j < n; j++) {
            const double theta = theta0 + j * delta;
            point_t pt;
            VJOIN2(pt, pd->center, r * cos(theta), a, r * sin(theta), b);
            out.add(pt, pd->dir);
        }
    }
    pd->rays = out.v;
    pd->ray_count = out.count;
    return (int)out.count;
}

// Rays from the centre in quasi-random directions over the unit sphere.
int pattern_sphere_sobol(struct rt_pattern_data *pd) {
    if (pd->param_count < 1 || !pd->params) return -1;
    int count = 0;
    if (!param_as_int(pd->params[0], &count) || count < 1) return -1;
    long seed = 0;
    if (pd->param_count >= 2) {
        const double s = pd->params[1];
        if (!isfinite(s) || fabs(s) >= 9.2e18) return -1;
        seed = (long)s;
    }
    zn_sobol *sobol = zn_sobol_create(2, (unsigned long)seed);
    if (!sobol) return -1;

    RayArray out;
    const point_t origin = {0.0, 0.0, 0.0};
    for (int i = 0; i < count; i++) {
        point_t p;
        zn_sobol_sph_sample(p, origin, 1.0, sobol);
        VUNITIZE(p);
        out.add(pd->center, p);
    }
    zn_sobol_destroy(sobol);
    pd->rays = out.v;
    pd->ray_count = out.count;
    return (int)out.count;
}

}  // namespace

extern "C" {

int rt_raybundle_maker(struct xray *rp, double radius, const fastf_t *avec, const fastf_t *bvec,
                       int rays_per_ring, int nring) {
    rp[0].magic = RT_RAY_MAGIC;
    if (rays_per_ring < 1 || nring < 1) return 1;

    const double delta = 2.0 * M_PI / rays_per_ring;
    int idx = 1;
    for (int ring = 1; ring <= nring; ring++) {
        const double r = radius * ring / nring;
        // Each ring is turned a little further than the one inside it.
        const double theta0 = delta * ring / nring;
        for (int j = 0; j < rays_per_ring; j++) {
            const double theta = theta0 + j * delta;
            struct xray *xr = &rp[idx];
            memset(xr, 0, sizeof(*xr));
            xr->magic = RT_RAY_MAGIC;
            xr->index = idx;
            VJOIN2(xr->r_pt, rp[0].r_pt, r * cos(theta), avec, r * sin(theta), bvec);
            VMOVE(xr->r_dir, rp[0].r_dir);
            idx++;
        }
    }
    return idx;
}

int rt_gen_elliptical_grid(struct xrays *rays, const struct xray *center_ray, const fastf_t *avec,
                           const fastf_t *bvec, fastf_t gridsize) {
    vect_t a_dir, b_dir;
    VMOVE(a_dir, avec);
    VMOVE(b_dir, bvec);
    const double a = MAGNITUDE(a_dir), b = MAGNITUDE(b_dir);
    VUNITIZE(a_dir);
    VUNITIZE(b_dir);

    const fastf_t *dir = center_ray->r_dir;
    ZU_ASSERT(NEAR_ZERO(VDOT(avec, bvec), RT_DOT_TOL));
    ZU_ASSERT(NEAR_ZERO(VDOT(avec, dir), RT_DOT_TOL));

    const double g = gridsize;
    if (!usable_step(g, a) || !usable_step(g, b)) return 0;

    // The grid is aligned on the centre ray.
    const double y0 = -trunc(b / g) * g;
    const double x0 = -trunc(a / g) * g;
    int count = 0;
    for (double y = y0; y <= b; y += g) {
        for (double x = x0; x <= a; x += g) {
            if (y * y / (b * b) + x * x / (a * a) < 1.0) {
                point_t pt;
                VJOIN2(pt, center_ray->r_pt, x, a_dir, y, b_dir);
                add_ray(rays, pt, center_ray->r_dir, &count);
            }
        }
    }
    return count;
}

int rt_gen_circular_grid(struct xrays *rays, const struct xray *center_ray, fastf_t radius,
                         const fastf_t *up_vector, fastf_t gridsize) {
    vect_t up, cross, avec, bvec;
    VMOVE(up, up_vector);
    VUNITIZE(up);
    VCROSS(cross, center_ray->r_dir, up);
    VUNITIZE(cross);
    VSCALE(avec, cross, radius);
    VSCALE(bvec, up, radius);
    return rt_gen_elliptical_grid(rays, center_ray, avec, bvec, gridsize);
}

int rt_gen_conic(struct xrays *rays, const struct xray *center_ray, fastf_t theta,
                 const fastf_t *up_vector, int rays_per_radius) {
    const double t = tan(theta);
    if (t < 0.0) return 0;

    vect_t up, c;
    VMOVE(up, up_vector);
    VUNITIZE(up);
    VCROSS(c, center_ray->r_dir, up);
    VUNITIZE(c);

    const double s = fan_step(t, rays_per_radius);
    if (!usable_step(s, t)) return 0;

    int count = 0;
    for (double y = -t; y <= t; y += s) {
        vect_t y_part;
        VSCALE(y_part, up, y);
        printf("y:%f\n", y);
        printf("y_partofit: %f,%f,%f\n", y_part[0], y_part[1], y_part[2]);
        for (double x = -t; x <= t; x += s) {
            if ((y * y + x * x) / (t * t) <= 1.0) {
                vect_t dir;
                VJOIN2(dir, center_ray->r_dir, y, up, x, c);
                VUNITIZE(dir);
                add_ray(rays, center_ray->r_pt, dir, &count);
            }
        }
    }
    return count;
}

int rt_gen_frustum(struct xrays *rays, const struct xray *center_ray, const fastf_t *avec,
                   const fastf_t *bvec, fastf_t a_theta, fastf_t b_theta, fastf_t a_num,
                   fastf_t b_num) {
    const double ta = tan(a_theta), tb = tan(b_theta);
    vect_t a, b;
    VMOVE(a, avec);
    VMOVE(b, bvec);
    VUNITIZE(a);
    VUNITIZE(b);
    if (-tb > tb + kFanSlack || -ta > ta + kFanSlack) return 0;

    const double sa = fan_step(ta, a_num), sb = fan_step(tb, b_num);
    if (!usable_step(sa, ta + kFanSlack) || !usable_step(sb, tb + kFanSlack)) return 0;

    int count = 0;
    for (double y = -tb; y <= tb + kFanSlack; y += sb) {
        for (double x = -ta; x <= ta + kFanSlack; x += sa) {
            vect_t dir;
            VJOIN2(dir, center_ray->r_dir, x, a, y, b);
            VUNITIZE(dir);
            add_ray(rays, center_ray->r_pt, dir, &count);
        }
    }
    return count;
}

int rt_gen_rect(struct xrays *rays, const struct xray *center_ray, const fastf_t *avec,
                const fastf_t *bvec, fastf_t da, fastf_t db) {
    vect_t a_dir, b_dir;
    VMOVE(a_dir, avec);
    VMOVE(b_dir, bvec);
    const double a = MAGNITUDE(a_dir), b = MAGNITUDE(b_dir);
    VUNITIZE(a_dir);
    VUNITIZE(b_dir);
    if (!usable_step(da, a) || !usable_step(db, b)) return 0;

    int count = 0;
    for (double y = -b; y <= b; y += db) {
        for (double x = -a; x <= a; x += da) {
            point_t pt;
            VJOIN2(pt, center_ray->r_pt, x, a_dir, y, b_dir);
            add_ray(rays, pt, center_ray->r_dir, &count);
        }
    }
    return count;
}

int rt_pattern(struct rt_pattern_data *data, rt_pattern_t type) {
    if (!data) return -1;
    switch (type) {
        case RT_PATTERN_GRID_ORTHO:
            return pattern_grid_ortho(data);
        case RT_PATTERN_GRID_PERSP:
            return pattern_grid_persp(data);
        case RT_PATTERN_RINGS:
            return pattern_rings(data);
        case RT_PATTERN_SPHERE_SOBOL:
            return pattern_sphere_sobol(data);
        default:
            zu_log("Error - unknown pattern type %d\n", (int)type);
            return -1;
    }
}

}  // extern "C"
