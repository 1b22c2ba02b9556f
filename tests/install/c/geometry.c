/* Built with the flags of `pkg-config zarvik-libzg` alone: the utility, numerics and geometry
 * libraries come in through its requirements. */
#include <stdio.h>
#include <string.h>
#include <zg/hull.h>
#include <zn/mat.h>
#include <zu/malloc.h>
#include <zu/vls.h>

static int failures = 0;

static double magnitude(double x) { return x < 0 ? -x : x; }

static void check(int ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "FAILED: %s\n", what);
        failures++;
    }
}

int main(void) {
    struct zu_vls v;
    zu_vls_init(&v);
    zu_vls_printf(&v, "%s:%d", "c", 7);
    check(strcmp(zu_vls_addr(&v), "c:7") == 0, "zu_vls_printf");
    zu_vls_free(&v);

    /* A rotation of 90 degrees about z is inverted by its transpose. */
    const mat_t m = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const mat_t want = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    mat_t inv;
    check(zn_mat_inverse(inv, m) == 1, "zn_mat_inverse result");
    for (int i = 0; i < 16; i++) check(magnitude(inv[i] - want[i]) < 1e-12, "zn_mat_inverse entry");
    const mat_t singular = {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1};
    check(zn_mat_inverse(inv, singular) == 0, "zn_mat_inverse singular");

    /* A triangle with points inside it keeps only its three corners. */
    const point2d_t pts[5] = {{0, 0}, {1, 1}, {4, 0}, {0.5, 2}, {0, 4}};
    point2d_t *hull = NULL;
    const int h = zg_2d_chull(&hull, pts, 5);
    check(h == 3, "zg_2d_chull count");
    if (hull) zu_free(hull, "hull");

    if (failures == 0) puts("geometry: ok");
    return failures == 0 ? 0 : 1;
}
