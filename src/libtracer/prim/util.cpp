// Helpers shared by the primitives: tessellation tolerance floors, ellipse points and polylines,
// hyperbola refinement and number lists in Tcl list form.

#include <math.h>
#include <stdlib.h>
#include <tracer/prim_util.h>
#include <zn/defines.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/tcl_list.h>
#include <zv/vlist.h>

#include "tess_floor_private.h"

namespace {

constexpr fastf_t kDefaultMinAbsTol = 5e-4;                    // mm
constexpr fastf_t kDefaultMinNormTol = 0.0008726646259971648;  // radians, 0.05 degrees

// The value of environment variable `name` when it begins with a number above 0, else `dflt`.
fastf_t positive_env(const char *name, fastf_t dflt) {
    const char *text = getenv(name);
    if (!text) return dflt;
    char *end = nullptr;
    double v = strtod(text, &end);
    if (end == text || !(v > 0.0)) return dflt;
    return v;
}

// Converts the words of a Tcl list into `*array`, one element at a time with `convert`.
template <typename T>
int list_to_array(const char *list, T **array, int *array_len,
                  int (*convert)(struct zu_vls *, size_t, const char **, void *)) {
    if (!list || !array || !array_len) return 0;
    int argc = 0;
    char **argv = nullptr;
    if (zu_argv_from_tcl_list(list, &argc, &argv) != 0) return 0;
    if (argc <= 0) {
        zu_free(argv, "zu_argv_from_tcl_list");
        return 0;
    }
    // A caller without an array of its own gets one as long as the list.
    if (*array_len < 1 || !*array) {
        *array = (T *)zu_calloc((size_t)argc, sizeof(T), "array");
        *array_len = argc;
    }
    int n = argc < *array_len ? argc : *array_len;
    for (int i = 0; i < n; i++) {
        const char *word = argv[i];
        convert(nullptr, 1, &word, &(*array)[i]);
    }
    zu_free(argv, "zu_argv_from_tcl_list");
    return n;
}

}  // namespace

fastf_t prim::min_norm_tol() {
    return positive_env("RT_PRIM_MIN_NORM_TOL", kDefaultMinNormTol);
}

extern "C" fastf_t rt_prim_min_norm_tol(void) { return prim::min_norm_tol(); }

extern "C" fastf_t rt_prim_min_abs_tol(void) {
    return positive_env("RT_PRIM_MIN_ABS_TOL", kDefaultMinAbsTol);
}

extern "C" void rt_prim_tess_tol_clamp(fastf_t *abs_tol, fastf_t *norm_tol, fastf_t obj_size) {
    if (abs_tol) {
        // A sub-millimetre primitive gets a floor of one hundredth of its size.
        fastf_t floor =
            (obj_size > ZN_SMALL_FASTF && obj_size < 1.0) ? obj_size * 0.01 : rt_prim_min_abs_tol();
        if (floor > *abs_tol) {
            zu_log(
                "Warning: tessellation abs tolerance clamped from %g mm to %g mm to prevent "
                "excessively dense mesh\n",
                *abs_tol, floor);
            *abs_tol = floor;
        }
    }
    if (norm_tol && *norm_tol > 0.0 && *norm_tol < ZN_HALFPI) {
        fastf_t floor = prim::min_norm_tol();
        if (*norm_tol < floor) {
            zu_log(
                "Warning: tessellation norm tolerance clamped from %g rad to %g rad to prevent "
                "excessively dense mesh\n",
                *norm_tol, floor);
            *norm_tol = floor;
        }
    }
}

extern "C" void rt_ellipse_pnt_at_angle(point_t out, const point_t center, const vect_t a,
                                        const vect_t b, fastf_t t) {
    fastf_t c = cos(t);
    fastf_t s = sin(t);
    for (int i = 0; i < 3; i++) out[i] = center[i] + c * a[i] + s * b[i];
}

extern "C" void rt_vlist_ellipse(struct zu_list *vlfree, struct zu_list *vhead,
                                 const point_t center, const vect_t a, const vect_t b, int n) {
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    // No points make no polyline (and no division by zero).
    if (n < 1) return;
    fastf_t delta = ZN_2PI / n;
    point_t p;
    rt_ellipse_pnt_at_angle(p, center, a, b, (n - 1) * delta);
    zv_vlist_append(vlfree, vhead, p, ZV_VLIST_LINE_MOVE);
    for (int i = 0; i < n; i++) {
        rt_ellipse_pnt_at_angle(p, center, a, b, i * delta);
        zv_vlist_append(vlfree, vhead, p, ZV_VLIST_LINE_DRAW);
    }
}

extern "C" int rt_hyperbola_insert_pnts(struct rt_pnt_node *pts, int n, fastf_t a, fastf_t b) {
    if (!pts || !pts->next) return 0;
    const fastf_t c = pts->p[1];
    const fastf_t d = pts->p[2];

    // The point of the last pass, reused when no chord strays from the curve.
    fastf_t new_y = 0.0;
    fastf_t new_z = 0.0;
    for (int k = 0; k < n; k++) {
        // Find the chord farthest from the curve z(y) = d - a + (a/b) sqrt((y - c)^2 + b^2).
        fastf_t max_dist = 0.0;
        rt_pnt_node *insert_after = pts;
        for (rt_pnt_node *p0 = pts; p0->next; p0 = p0->next) {
            const rt_pnt_node *p1 = p0->next;
            fastf_t t = (p1->p[2] - p0->p[2]) / (p1->p[1] - p0->p[1]);
            fastf_t u = b * b * t / sqrt(a * a - b * b * t * t);
            fastf_t z = d - a + (a / b) * sqrt(u * u + b * b);
            fastf_t dist =
                fabs((-t * (c + u) + z) - (-t * p0->p[1] + p0->p[2])) / sqrt(t * t + 1.0);
            if (dist > max_dist) {
                max_dist = dist;
                insert_after = p0;
                new_y = c + u;
                new_z = z;
            }
        }
        auto *node = (rt_pnt_node *)zu_calloc(1, sizeof(rt_pnt_node), "rt_pnt_node");
        node->p[0] = 0.0;
        node->p[1] = new_y;
        node->p[2] = new_z;
        node->next = insert_after->next;
        insert_after->next = node;
    }
    return n;
}

extern "C" int rt_tcl_list_to_int_array(const char *list, int **array, int *array_len) {
    return list_to_array<int>(list, array, array_len, zu_opt_int);
}

extern "C" int rt_tcl_list_to_fastf_array(const char *list, fastf_t **array, int *array_len) {
    return list_to_array<fastf_t>(list, array, array_len, zu_opt_fastf_t);
}
