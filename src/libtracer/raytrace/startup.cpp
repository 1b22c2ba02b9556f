// The work the library does when it is loaded, the process-wide timer and the default tolerance.

#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/raytrace.h>
#include <tracer/timer.h>
#include <zn/rand.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/semaphore.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <chrono>

extern "C" {
struct resource rt_uniresource;
}

namespace {

// Load-time work: the library's own resource for CPU 0, without an instance, which also
// registers the library's semaphores. rt_vlfree is an empty list by its static initialiser, and
// the debug word is read from LIBTRACER_DEBUG by the database start-up, which runs in this same
// load.
__attribute__((constructor)) void rt_library_startup() {
    rt_init_resource(&rt_uniresource, 0, NULL);
}

// Timer state of the last rt_prep_timer.
clock_t timer_cpu0;
std::chrono::steady_clock::time_point timer_wall0;

// Processor seconds since rt_prep_timer; the elapsed wall seconds through *elapsed.
double timer_values(double *elapsed) {
    const clock_t now = clock();
    const auto wall = std::chrono::steady_clock::now();
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(wall - timer_wall0).count();
    *elapsed = (double)us / 1e6;
    return (double)(now - timer_cpu0) / 1000000.0;
}

void timer_line(struct zu_vls *vp, double cpu, double elapsed) {
    zu_vls_printf(vp, "cpu = %g sec, elapsed = %.5f sec\n", cpu, elapsed);
}

}  // namespace

extern "C" {

void rt_prep_timer(void) {
    timer_cpu0 = clock();
    timer_wall0 = std::chrono::steady_clock::now();
}

double rt_get_timer(struct zu_vls *vp, double *elapsed) {
    double wall = 0.0;
    const double cpu = timer_values(&wall);
    if (elapsed) *elapsed = wall;
    if (vp) timer_line(vp, cpu, wall);
    return cpu;
}

double rt_read_timer(char *str, size_t len) {
    double wall = 0.0;
    const double cpu = timer_values(&wall);
    if (!str || len == 0) return cpu;
    struct zu_vls line;
    zu_vls_init(&line);
    timer_line(&line, cpu, wall);
    const char *text = zu_vls_addr(&line);
    size_t size = strlen(text);
    if (len < size) size = len;
    // A bounded copy of `size` bytes: size - 1 characters and the terminator.
    if (size > 0) {
        memcpy(str, text, size - 1);
        str[size - 1] = '\0';
    } else {
        str[0] = '\0';
    }
    zu_vls_free(&line);
    return cpu;
}

struct zn_tol *rt_tol_default(struct zn_tol *tol) {
    if (!tol) {
        tol = (struct zn_tol *)zu_malloc(sizeof(struct zn_tol), "tolerance");
        tol->magic = ZN_TOL_MAGIC;
        tol->dist = 0.0;
        tol->dist_sq = 0.0;
        tol->perp = 0.0;
        tol->para = 1.0;
    }
    ZU_CK_MAGIC(tol, ZN_TOL_MAGIC, "zn_tol");
    tol->dist = 0.0005;
    tol->dist_sq = 2.5e-7;
    tol->perp = 1e-6;
    tol->para = 0.999999;
    return tol;
}

int rt_matrix_transform(struct rt_db_internal *op, const mat_t mat, struct rt_db_internal *ip,
                        int release, struct db_i *dbip) {
    ZU_CK_MAGIC(op, RT_DB_INTERNAL_MAGIC, "rt_db_internal");
    ZU_CK_MAGIC(ip, RT_DB_INTERNAL_MAGIC, "rt_db_internal");
    if (!ip->idb_functab || !ip->idb_functab->ft_xform) return -1;
    return ip->idb_functab->ft_xform(op, mat, ip, release, dbip);
}

struct zu_list *rt_solidhead_ptr(struct rt_i *rtip, size_t index) {
    return &rtip->i->rti_solidheads[index];
}

}  // extern "C"
