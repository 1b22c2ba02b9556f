// Park-Miller and Gaussian generators, the process-wide Mersenne twister, sphere sampling and
// the switch that makes the centred random table constant.
#include <math.h>
#include <stddef.h>
#include <string.h>
#include <zn/rand.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "rand_mt.h"
#include "sph_sample.h"

namespace {

// Park-Miller "minimal standard" constants: 16807 * s mod (2^31 - 1) by Schrage's method.
constexpr long kPmModulus = 2147483647;
constexpr long kPmQ = 127773;
constexpr long kPmR = 2836;
constexpr long kPmA = 16807;

long park_miller_step(long s) {
    s = kPmA * (s % kPmQ) - kPmR * (s / kPmQ);
    if (s < 0) s += kPmModulus;
    return s;
}

double park_miller_double(long s) {
    return (double)(s - 1073741823) / 2147483647.0;
}

long initial_seed(unsigned long seed) {
    const long s = (long)(seed & 0x7fffffffUL);
    return s ? s : 1;
}

// The fields that zn_unif and zn_gauss share, in their common order.
struct RandHead {
    uint32_t magic;
    long seed;
    int double_count;
    double *doubles;
};
static_assert(offsetof(zn_unif, doubles) == offsetof(zn_gauss, doubles));
static_assert(offsetof(zn_unif, double_count) == offsetof(zn_gauss, double_count));
static_assert(offsetof(RandHead, doubles) == offsetof(zn_unif, doubles));

// Ends the process unless p is an aligned uniform or Gaussian record.
void check_unif_or_gauss(const void *p) {
    const uint32_t magic = *(const uint32_t *)p;
    if (((uintptr_t)p & 7) != 0 || (magic != ZN_UNIF_MAGIC && magic != ZN_GAUSS_MAGIC))
        zu_badmagic(p, ZN_UNIF_MAGIC, "zn_unif", __FILE__, __LINE__);
}

double unif_double_fill(RandHead *p) {
    long s = p->seed;
    if (p->doubles) {
        for (int i = 0; i < ZN_RAND_TABSIZE; i++) {
            s = park_miller_step(s);
            p->doubles[i] = park_miller_double(s);
        }
        p->double_count = ZN_RAND_TABSIZE;
    }
    s = park_miller_step(s);
    p->seed = s;
    return park_miller_double(s);
}

// One uniform double from the record's table, refilling it when empty.
double draw_double(RandHead *p) {
    if (p->double_count > 0) return p->doubles[--p->double_count];
    return unif_double_fill(p);
}

// One accepted polar-method pair (q1, q2) and its factor f.
void gauss_pair(RandHead *p, double *g1, double *g2) {
    double q1, q2, w;
    do {
        q1 = 2.0 * draw_double(p);
        q2 = 2.0 * draw_double(p);
        w = q1 * q1 + q2 * q2;
    } while (!(w >= 1e-5 && w < 1.0));
    const double f = sqrt(-2.0 * log(w) / w);
    *g1 = q1 * f;
    *g2 = q2 * f;
}

// The process-wide twister: 32-bit values held in 64-bit slots; one thread at a time.
unsigned long g_mt[zn_rand_mt::kN];
int g_mti = zn_rand_mt::kUnseeded;

// One coordinate of the sphere sampler: a random sign times a twister draw.
double signed_draw() {
    double t;
    do {
        t = zn_randmt();
    } while (t == 0.5);
    const double v = zn_randmt();
    return (t > 0.5) ? v : -v;
}

}  // namespace

extern "C" {

void zn_mathtab_constant(void) {
    for (int i = 0; i < zn_randhalftabsize; i++) zn_rand_halftab[i] = 0.0f;
}

zn_unif *zn_unif_init(unsigned long seed, int method) {
    if (method != 0) zu_bomb("Method not yet supported in zn_unif_init()");
    zn_unif *p = (zn_unif *)zu_calloc(1, sizeof(zn_unif), "zn_unif");
    p->doubles = (double *)zu_malloc(ZN_RAND_TABSIZE * sizeof(double), "zn_unif doubles");
    p->longs = (long *)zu_malloc(ZN_RAND_TABSIZE * sizeof(long), "zn_unif longs");
    p->double_count = 0;
    p->long_count = 0;
    p->seed = initial_seed(seed);
    p->magic = ZN_UNIF_MAGIC;
    return p;
}

long zn_unif_long_fill(zn_unif *p) {
    if (!p) return 1;
    check_unif_or_gauss(p);
    long s = p->seed;
    // A Gaussian record has no table of longs in this position (its Gaussian table lives
    // there), so only a uniform record gets its table refilled.
    if (p->magic == ZN_UNIF_MAGIC && p->longs) {
        for (int i = 0; i < ZN_RAND_TABSIZE; i++) {
            s = park_miller_step(s);
            p->longs[i] = s;
        }
        p->long_count = ZN_RAND_TABSIZE;
    }
    s = park_miller_step(s);
    p->seed = s;
    return s;
}

double zn_unif_double_fill(zn_unif *p) {
    if (!p) return 0.0;
    check_unif_or_gauss(p);
    return unif_double_fill(reinterpret_cast<RandHead *>(p));
}

void zn_unif_free(zn_unif *p) {
    if (!p) return;
    ZU_CK_MAGIC(p, ZN_UNIF_MAGIC, "zn_unif");
    zu_free(p->doubles, "zn_unif doubles");
    zu_free(p->longs, "zn_unif longs");
    p->magic = 0;
    zu_free(p, "zn_unif");
}

zn_gauss *zn_gauss_init(unsigned long seed, int method) {
    if (method != 0) zu_bomb("Method not yet supported in zn_unif_init()");
    zn_gauss *p = (zn_gauss *)zu_calloc(1, sizeof(zn_gauss), "zn_gauss");
    p->doubles = (double *)zu_malloc(ZN_RAND_TABSIZE * sizeof(double), "zn_gauss doubles");
    p->gausses = (double *)zu_malloc(ZN_RAND_TABSIZE * sizeof(double), "zn_gauss gausses");
    p->double_count = 0;
    p->gauss_count = 0;
    p->seed = initial_seed(seed);
    p->magic = ZN_GAUSS_MAGIC;
    return p;
}

double zn_gauss_fill(zn_gauss *p) {
    if (!p) return 0.0;
    ZU_CK_MAGIC(p, ZN_GAUSS_MAGIC, "zn_gauss");
    RandHead *head = reinterpret_cast<RandHead *>(p);
    if (p->gausses) {
        for (int i = 0; i < ZN_RAND_TABSIZE; i += 2)
            gauss_pair(head, &p->gausses[i], &p->gausses[i + 1]);
        p->gauss_count = ZN_RAND_TABSIZE;
    }
    double g1, g2;
    gauss_pair(head, &g1, &g2);
    return g1;
}

void zn_gauss_free(zn_gauss *p) {
    if (!p) return;
    ZU_CK_MAGIC(p, ZN_GAUSS_MAGIC, "zn_gauss");
    zu_free(p->doubles, "zn_gauss doubles");
    zu_free(p->gausses, "zn_gauss gausses");
    p->magic = 0;
    zu_free(p, "zn_gauss");
}

void zn_randmt_seed(unsigned long seed) {
    zn_rand_mt::seed(g_mt, &g_mti, (uint32_t)(seed & 0xffffffffUL));
}

double zn_randmt(void) {
    return (double)zn_rand_mt::next(g_mt, &g_mti) * 2.3283064370807974e-10;
}

void zn_rand_sph_sample(point_t sample, const point_t center, const fastf_t radius) {
    if (!sample || !center || ZERO(radius)) return;

    // Marsaglia: a uniform point of the unit disc lifted onto the sphere.
    double x1, x2, s;
    do {
        x1 = signed_draw();
        x2 = signed_draw();
        s = x1 * x1 + x2 * x2;
    } while (s >= 1.0);
    zn_sph::place_disc_point(sample, center, radius, x1, x2, s);
}

}  // extern "C"
