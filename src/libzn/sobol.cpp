// Sobol quasi-random sequences (Gray-code order) and sphere sampling from them.
#include <math.h>
#include <zn/sobol.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "rand_mt.h"
#include "sobol_tables.h"
#include "sph_sample.h"

namespace {

constexpr int kBits = 32;

}  // namespace

struct zn_sobol {
    int dim;                      // dimensions, 0 .. ZN_SOBOL_MAXDIM
    uint32_t *mdata;              // direction numbers: kBits rows of dim words, one block
    uint32_t *m[kBits];           // row pointers into mdata
    uint32_t *x;                  // current integer of each dimension
    uint32_t *b;                  // significant bits of each x
    uint32_t n;                   // points drawn; all ones when exhausted
    uint32_t mt[zn_rand_mt::kN];  // fallback twister once the sequence is exhausted
    int mti;                      // its index; kUnseeded until first use or a seed
    double *results;              // ZN_SOBOL_MAXDIM doubles, the last point drawn
};

namespace {

static_assert(ZN_SOBOL_MAXDIM == zn_sobol_tables::kPolynomialCount + 1);

int poly_degree(uint32_t p) {
    int d = -1;
    while (p) {
        p >>= 1;
        d++;
    }
    return d;
}

// Position of the lowest zero bit of n (0 for n = 0); n is not all ones.
int lowest_zero_bit(uint32_t n) {
    int c = 0;
    while (n & 1u) {
        n >>= 1;
        c++;
    }
    return c;
}

// One Gray-code step of every dimension; the point is left in results.
void sobol_step(zn_sobol *s) {
    const int c = lowest_zero_bit(s->n);
    s->n++;
    for (int i = 0; i < s->dim; i++) {
        if (s->b[i] < (uint32_t)c) {
            s->x[i] = (s->x[i] << (c - s->b[i])) ^ s->m[c][i];
            s->b[i] = (uint32_t)c;
        } else {
            s->x[i] ^= s->m[c][i] << (s->b[i] - c);
        }
        // Divide in double precision so that 2^(b+1) may reach 2^32.
        s->results[i] = ldexp((double)s->x[i], -(int)(s->b[i] + 1));
    }
}

}  // namespace

extern "C" {

zn_sobol *zn_sobol_create(unsigned int dim, unsigned long seed) {
    const unsigned int sdim = dim;
    ZU_ASSERT(sdim <= ZN_SOBOL_MAXDIM);

    zn_sobol *s = (zn_sobol *)zu_calloc(1, sizeof(zn_sobol), "sobol data");
    s->results = (double *)zu_calloc(ZN_SOBOL_MAXDIM, sizeof(double), "sobol results");
    s->mti = zn_rand_mt::kUnseeded;
    if (dim == 0) return s;

    s->mdata =
        (uint32_t *)zu_calloc((size_t)kBits * dim, sizeof(uint32_t), "sobol direction numbers");
    for (int k = 0; k < kBits; k++) s->m[k] = s->mdata + (size_t)k * dim;

    // Dimension 0 is the van der Corput sequence.
    for (int k = 0; k < kBits; k++) s->m[k][0] = 1;

    // Every further dimension: its initial numbers, then the polynomial's recurrence.
    for (unsigned int j = 1; j < dim; j++) {
        const uint32_t poly = zn_sobol_tables::kPolynomials[j - 1];
        const int d = poly_degree(poly);
        for (int k = 0; k < d; k++) s->m[k][j] = zn_sobol_tables::kInitial[k][j - 1];
        for (int k = d; k < kBits; k++) {
            uint32_t v = s->m[k - d][j];
            for (int i = 0; i < d; i++) {
                if ((poly >> i) & 1u) v ^= s->m[k - d + i][j] << (d - i);
            }
            s->m[k][j] = v;
        }
    }

    s->x = (uint32_t *)zu_calloc(dim, sizeof(uint32_t), "sobol x");
    s->b = (uint32_t *)zu_calloc(dim, sizeof(uint32_t), "sobol b");
    s->n = 0;
    s->dim = (int)dim;
    if (seed != 0) zn_rand_mt::seed(s->mt, &s->mti, (uint32_t)(seed & 0xffffffffUL));
    return s;
}

void zn_sobol_destroy(zn_sobol *s) {
    if (!s) return;
    zu_free(s->mdata, "sobol direction numbers");
    zu_free(s->x, "sobol x");
    zu_free(s->b, "sobol b");
    zu_free(s->results, "sobol results");
    zu_free(s, "sobol data");
}

double *zn_sobol_next(zn_sobol *s, const double *lb, const double *ub) {
    if (!s) return nullptr;
    if (s->n != UINT32_MAX) {
        sobol_step(s);
    } else {
        // Exhausted after 2^32 - 1 points: 53-bit uniforms from the twister.
        for (int i = 0; i < s->dim; i++) {
            const uint32_t a = zn_rand_mt::next(s->mt, &s->mti) >> 5;
            const uint32_t c = zn_rand_mt::next(s->mt, &s->mti) >> 6;
            s->results[i] = ((double)a * 67108864.0 + (double)c) * (1.0 / 9007199254740992.0);
        }
    }
    if (lb && ub) {
        for (int i = 0; i < s->dim; i++) s->results[i] = lb[i] + (ub[i] - lb[i]) * s->results[i];
    }
    return s->results;
}

zn_sobol *zn_sobol_skip(zn_sobol *s, unsigned n) {
    if (!s) return nullptr;
    for (unsigned k = 0; k < n && s->n != UINT32_MAX; k++) sobol_step(s);
    return s;
}

void zn_sobol_sph_sample(point_t sample, const point_t center, const fastf_t radius, zn_sobol *s) {
    if (ZERO(radius) || !sample || !center || !s) return;
    if (s->dim < 2) {
        zu_log("zn_sobol_sph_sample: generator has %d dimensions, needs at least 2\n", s->dim);
        return;
    }

    // A point of the unit disc by rejection, lifted onto the sphere. Only the first two
    // coordinates are mapped to [-1, 1], so generators of any width can serve.
    double u, v, w;
    do {
        double *q = zn_sobol_next(s, nullptr, nullptr);
        q[0] = -1.0 + (1.0 - -1.0) * q[0];
        q[1] = -1.0 + (1.0 - -1.0) * q[1];
        u = q[0];
        v = q[1];
        w = u * u + v * v;
    } while (!(w < 1.0));
    zn_sph::place_disc_point(sample, center, radius, u, v, w);
}

}  // extern "C"
