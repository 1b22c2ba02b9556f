// Gradient-lattice noise, its spectral sums, the spectral-weight cache and the library's
// load-time initialiser that builds the lattice tables.
#include <math.h>
#include <zn/noise.h>
#include <zn/rand.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/semaphore.h>

#include <atomic>

namespace {

constexpr int kTableSize = 4096;  // permutation entries; also the noise period
constexpr int kTableMask = kTableSize - 1;
constexpr int kWindowMask = 255;  // gradient windows start at 0 .. 255
constexpr int kGradients = 267;   // 255 + 12: room for the widest (vector) window

constexpr uint32_t kHtMagicStart = 0x1b0829;
constexpr uint32_t kHtMagicEnd = 0x19343b;
constexpr uint32_t kSpecMagic = 0x837592;

// The lattice tables; written once under ZN_SEM_NOISE, read-only afterwards.
struct str_ht {
    uint32_t magic;
    uint32_t *hashTable;           // the permutation P
    double gradients[kGradients];  // R, in [-1, 1)
    uint32_t magic_end;
};

str_ht ht = {kHtMagicStart, nullptr, {}, kHtMagicEnd};
std::atomic<bool> ht_built{false};

// Index of ZN_SEM_NOISE; 0 until first registered. Registration is idempotent by name.
std::atomic<int> sem_noise{0};

int noise_semaphore() {
    int id = sem_noise.load(std::memory_order_acquire);
    if (id <= 0) {
        id = zu_semaphore_register("ZN_SEM_NOISE");
        sem_noise.store(id, std::memory_order_release);
    }
    return id;
}

// Makes sure the lattice tables exist before they are read. zn_noise_init builds them only once,
// under the semaphore, so a plain flag test is all the hot path needs.
inline void ensure_tables() {
    if (!ht_built.load(std::memory_order_acquire)) zn_noise_init();
}

// One cache entry of spectral weights for a (octaves, lacunarity, h_val) key.
struct SpecWeights {
    uint32_t magic;  // kSpecMagic
    double octaves;
    double lacunarity;
    double h_val;
    double *weights;  // at least floor(octaves) + 1 entries; never moves, never freed
};

// The cache; ZN_SEM_NOISE guards all three. The entry array may move as it grows.
SpecWeights *spec_entries = nullptr;
size_t spec_count = 0;
size_t spec_capacity = 0;

// The weight array for the parameters, from the cache or newly appended to it.
const double *find_spec_wgt(double h_val, double lacunarity, double octaves) {
    ensure_tables();
    const int sem = noise_semaphore();
    zu_semaphore_acquire(sem);

    for (size_t i = 0; i < spec_count; i++) {
        const SpecWeights &e = spec_entries[i];
        if (e.magic != kSpecMagic) {
            zu_semaphore_release(sem);
            zu_bomb("find_spec_wgt");
        }
        if (fabs(lacunarity - e.lacunarity) < ZN_SMALL_FASTF &&
            fabs(h_val - e.h_val) < ZN_SMALL_FASTF &&
            (octaves < e.octaves || fabs(octaves - e.octaves) < ZN_SMALL_FASTF)) {
            const double *w = e.weights;
            zu_semaphore_release(sem);
            return w;
        }
    }

    if (spec_count >= spec_capacity) {
        spec_capacity = spec_capacity ? spec_capacity * 2 : 128;
        spec_entries = (SpecWeights *)zu_realloc(spec_entries, spec_capacity * sizeof(SpecWeights),
                                                 "spectral weights table");
    }
    SpecWeights &e = spec_entries[spec_count++];
    e.octaves = octaves;
    e.lacunarity = lacunarity;
    e.h_val = h_val;
    const size_t n = (size_t)floor(octaves + 1.0);
    e.weights = (double *)zu_calloc(n, sizeof(double), "spectral weights");
    double f = 1.0;
    for (size_t i = 0; (double)i < octaves; i++) {
        e.weights[i] = pow(f, -h_val);
        f *= lacunarity;
    }
    e.magic = kSpecMagic;
    const double *w = e.weights;
    zu_semaphore_release(sem);
    return w;
}

// Folds a coordinate into [0, 4096): non-finite is 0, then the absolute value modulo 4096.
inline double fold(double v) {
    if (!isfinite(v)) return 0.0;
    v = fabs(v);
    return fabs(v - trunc(v / kTableSize) * kTableSize);
}

// The lattice cell of a point: corner integers, fractions and smoothing weights per axis.
struct Cell {
    int i[3];
    double f[3];
    double s[3];
};

inline void lattice_cell(const double *p, Cell *c) {
    for (int a = 0; a < 3; a++) {
        const double v = fold(p[a]);
        c->i[a] = (int)floor(v);
        c->f[a] = v - c->i[a];
        c->s[a] = c->f[a] * c->f[a] * (3.0 - 2.0 * c->f[a]);
    }
}

// Start of the gradient window of lattice corner (a, b, c).
inline int window_of(int a, int b, int c) {
    const uint32_t *P = ht.hashTable;
    const uint32_t h =
        P[P[P[a & kTableMask] ^ (uint32_t)(b & kTableMask)] ^ (uint32_t)(c & kTableMask)];
    return (int)(h & kWindowMask);
}

// Sums the windows of `comps` components (4 gradients each) over the eight corners.
template <int comps>
inline void lattice_sum(const double *p, double *out) {
    Cell c;
    lattice_cell(p, &c);
    const double *R = ht.gradients;
    for (int k = 0; k < comps; k++) out[k] = 0.0;
    for (int oz = 0; oz < 2; oz++) {
        const double wz = oz ? c.s[2] : 1.0 - c.s[2];
        const double dz = c.f[2] - oz;
        for (int oy = 0; oy < 2; oy++) {
            const double wy = oy ? c.s[1] : 1.0 - c.s[1];
            const double dy = c.f[1] - oy;
            for (int ox = 0; ox < 2; ox++) {
                const double wx = ox ? c.s[0] : 1.0 - c.s[0];
                const double dx = c.f[0] - ox;
                const double w = wx * wy * wz;
                const int m = window_of(c.i[0] + ox, c.i[1] + oy, c.i[2] + oz);
                for (int k = 0; k < comps; k++) {
                    const double *g = R + m + 4 * k;
                    out[k] += w * (g[0] * 0.5 + g[1] * dx + g[2] * dy + g[3] * dz);
                }
            }
        }
    }
}

inline double perlin_at(const double *p) {
    double v;
    lattice_sum<1>(p, &v);
    return v;
}

// Negative or non-finite octave counts have no meaning and no weight array: refuse them.
bool octaves_ok(const char *func, double octaves) {
    if (isfinite(octaves) && octaves >= 0.0) return true;
    zu_log("%s: octaves %g is not a finite number of at least 0\n", func, octaves);
    return false;
}

// fBm (plain octaves) or turbulence (their magnitudes): k whole octaves, then the fraction of
// one more.
template <bool magnitudes>
double spectral_sum(const double *p, double h_val, double lacunarity, double octaves) {
    const double *w = find_spec_wgt(h_val, lacunarity, octaves);
    point_t pt = {p[0], p[1], p[2]};
    const long k = (long)octaves;
    double value = 0.0;
    for (long i = 0; i < k; i++) {
        const double n = perlin_at(pt);
        value += (magnitudes ? fabs(n) : n) * w[i];
        VSCALE(pt, pt, lacunarity);
    }
    const double r = octaves - (double)k;
    if (!ZERO(r)) {
        const double n = perlin_at(pt);
        value += r * (magnitudes ? fabs(n) : n) * w[k];
    }
    return value;
}

// Runs once when the library is loaded, so the tables normally exist before the first call.
struct NoiseLoadInit {
    NoiseLoadInit() { zn_noise_init(); }
} noise_load_init;

}  // namespace

extern "C" {

void zn_noise_init(void) {
    const int sem = noise_semaphore();
    zu_semaphore_acquire(sem);
    if (ht_built.load(std::memory_order_acquire)) {
        zu_semaphore_release(sem);
        return;
    }

    // The permutation: an exchange shuffle driven by the fixed uniform table.
    uint32_t *P = (uint32_t *)zu_calloc(kTableSize, sizeof(uint32_t), "noise hash table");
    for (int i = 0; i < kTableSize; i++) P[i] = (uint32_t)i;
    int d = 0;
    for (int i = kTableSize - 1; i > 0; i--) {
        const int j = (int)(zn_rand_table[d] * kTableSize);
        d = (d + 1) & kTableMask;
        const uint32_t t = P[i];
        P[i] = P[j];
        P[j] = t;
    }
    ht.hashTable = P;

    // Gradients in [-1, 1) from the same table, starting further on.
    for (int k = 0; k < kGradients; k++)
        ht.gradients[k] = 2.0 * zn_rand_table[(14 + k) & kTableMask] - 1.0;

    ht_built.store(true, std::memory_order_release);
    zu_semaphore_release(sem);

    if (ht.magic != kHtMagicStart)
        zu_badmagic(&ht.magic, kHtMagicStart, "struct str_ht ht 1", __FILE__, __LINE__);
    if (ht.magic_end != kHtMagicEnd)
        zu_badmagic(&ht.magic_end, kHtMagicEnd, "struct str_ht ht 2", __FILE__, __LINE__);
}

double zn_noise_perlin(const point_t p) {
    ensure_tables();
    return perlin_at(p);
}

void zn_noise_vec(const point_t p, vect_t result) {
    ensure_tables();
    lattice_sum<3>(p, result);
}

double zn_noise_fbm(const point_t p, fastf_t h_val, fastf_t lacunarity, fastf_t octaves) {
    if (!octaves_ok("zn_noise_fbm", octaves)) return 0.0;
    return spectral_sum<false>(p, h_val, lacunarity, octaves);
}

double zn_noise_turb(const point_t p, fastf_t h_val, fastf_t lacunarity, fastf_t octaves) {
    if (!octaves_ok("zn_noise_turb", octaves)) return 0.0;
    return spectral_sum<true>(p, h_val, lacunarity, octaves);
}

double zn_noise_ridged(const point_t p, fastf_t h_val, fastf_t lacunarity, fastf_t octaves,
                       fastf_t offset) {
    if (!octaves_ok("zn_noise_ridged", octaves)) return 0.0;
    const double *w = find_spec_wgt(h_val, lacunarity, octaves);
    point_t pt = {p[0], p[1], p[2]};
    double t = offset - fabs(perlin_at(pt));
    double value = t * t;
    for (long i = 1; (double)i < octaves; i++) {
        VSCALE(pt, pt, lacunarity);
        value += (offset - fabs(perlin_at(pt))) * w[i];
    }
    return value;
}

double zn_noise_mf(const point_t p, fastf_t h_val, fastf_t lacunarity, fastf_t octaves) {
    if (!octaves_ok("zn_noise_mf", octaves)) return 0.0;
    const double *w = find_spec_wgt(h_val, lacunarity, octaves);
    return (perlin_at(p) + 1.0) * w[0];
}

}  // extern "C"
