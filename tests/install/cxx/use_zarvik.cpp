// Calls one function of each library through the installed headers and checks the answers.
#include <zg/hull.h>
#include <zn/mat.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/vlist.h>

#include <cmath>
#include <cstdio>
#include <cstring>

static int failures = 0;

static void check(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "FAILED: %s\n", what);
        failures++;
    }
}

int main() {
    // Utility library: formatted text into a variable-length string.
    struct zu_vls v;
    zu_vls_init(&v);
    zu_vls_printf(&v, "%d-%s", 42, "zarvik");
    check(std::strcmp(zu_vls_addr(&v), "42-zarvik") == 0, "zu_vls_printf");
    zu_vls_free(&v);

    // Numerics library: the inverse of a scale-and-translate matrix.
    const mat_t m = {2, 0, 0, 1, 0, 4, 0, 2, 0, 0, 8, 3, 0, 0, 0, 1};
    const mat_t want = {0.5, 0, 0, -0.5, 0, 0.25, 0, -0.5, 0, 0, 0.125, -0.375, 0, 0, 0, 1};
    mat_t inv;
    check(zn_mat_inverse(inv, m) == 1, "zn_mat_inverse result");
    for (int i = 0; i < 16; i++) check(std::fabs(inv[i] - want[i]) < 1e-12, "zn_mat_inverse entry");

    // Geometry library: the hull of a square with a point inside it is the square.
    const point2d_t pts[5] = {{0, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 2}};
    point2d_t *hull = nullptr;
    const int h = zg_2d_chull(&hull, pts, 5);
    check(h == 4, "zg_2d_chull count");
    if (hull) {
        for (int i = 0; i < h; i++) check(!(hull[i][0] == 1 && hull[i][1] == 1), "zg_2d_chull interior");
        zu_free(hull, "hull");
    }

    // View library: the name of a vector-list command.
    check(std::strcmp(zv_vlist_get_cmd_description(ZV_VLIST_TRI_MOVE), "tri move") == 0,
          "zv_vlist_get_cmd_description");

    if (failures == 0) std::puts("use_zarvik: ok");
    return failures == 0 ? 0 : 1;
}
