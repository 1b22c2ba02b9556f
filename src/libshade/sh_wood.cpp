// The wood-grain shader, registered as "wood" and "w": concentric rings around a grain axis that
// runs through the region's bounding box, with the distance from the axis perturbed by a
// value-noise turbulence, pick the light colour, the dark colour or a blend of both. Regions of
// one non-zero ident share one box and so one axis, as if cut from one log.

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <cmath>

#include <tracer/application.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/rand.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/struct.h>
#include <zu/vls.h>

#include <shade/surface.h>

#include "shade_private.h"

#define WOOD_O(m) offsetof(struct wood_specific, m)

namespace {

// The 8000 lattice values are u / 2^32 - 0.5 for the first 8000 outputs u of a 32-bit Mersenne
// twister seeded with 5489, computed while the library is compiled.
constexpr struct wood_lattice make_lattice() {
    uint32_t mt[624] = {};
    mt[0] = 5489u;
    for (uint32_t i = 1; i < 624; i++) mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + i;
    int index = 624;
    struct wood_lattice out{};
    for (int n = 0; n < 8000; n++) {
        if (index >= 624) {
            for (int i = 0; i < 624; i++) {
                const uint32_t y = (mt[i] & 0x80000000u) | (mt[(i + 1) % 624] & 0x7fffffffu);
                mt[i] = mt[(i + 397) % 624] ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
            }
            index = 0;
        }
        uint32_t y = mt[index++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        y ^= y >> 18;
        out.v[n / 400][(n / 20) % 20][n % 20] = (double)y / 4294967296.0 - 0.5;
    }
    return out;
}

}  // namespace

extern "C" {
SH_EXPORT constinit const struct wood_lattice wood_noise_lattice = make_lattice();
}

namespace {

// The library's list of all wood records, newest first; written by setup and free only.
struct wood_specific *wood_list = nullptr;

void flag_hook(const struct zu_structparse *sdp, const char *, void *base, const char *, void *) {
    auto *wd = static_cast<struct wood_specific *>(base);
    if (sdp->offset == WOOD_O(V)) wd->flags |= 1;
    if (sdp->offset == WOOD_O(D)) wd->flags |= 2;
}

}  // namespace

extern "C" {
SH_EXPORT const struct zu_structparse wood_parse[] = {
    {"%d", 1, "ident", WOOD_O(ident), nullptr, nullptr, nullptr},
    {"%d", 1, "id", WOOD_O(ident), nullptr, nullptr, nullptr},
    {"%d", 1, "overlay", WOOD_O(overlay), nullptr, nullptr, nullptr},
    {"%d", 1, "o", WOOD_O(overlay), nullptr, nullptr, nullptr},
    {"%d", 1, "ns", WOOD_O(ns), nullptr, nullptr, nullptr},
    {"%f", 1, "jitter", WOOD_O(jitter), nullptr, nullptr, nullptr},
    {"%f", 1, "j", WOOD_O(jitter), nullptr, nullptr, nullptr},
    {"%f", 3, "lt_rgb", WOOD_O(lt_rgb), nullptr, nullptr, nullptr},
    {"%f", 3, "lt", WOOD_O(lt_rgb), nullptr, nullptr, nullptr},
    {"%f", 3, "dk_rgb", WOOD_O(dk_rgb), nullptr, nullptr, nullptr},
    {"%f", 3, "dk", WOOD_O(dk_rgb), nullptr, nullptr, nullptr},
    {"%f", 1, "spacing", WOOD_O(spacing), nullptr, nullptr, nullptr},
    {"%f", 1, "s", WOOD_O(spacing), nullptr, nullptr, nullptr},
    {"%f", 1, "scale", WOOD_O(scale), nullptr, nullptr, nullptr},
    {"%f", 1, "sc", WOOD_O(scale), nullptr, nullptr, nullptr},
    {"%f", 1, "phase", WOOD_O(phase), nullptr, nullptr, nullptr},
    {"%f", 1, "p", WOOD_O(phase), nullptr, nullptr, nullptr},
    {"%f", 1, "qd", WOOD_O(qd), nullptr, nullptr, nullptr},
    {"%f", 1, "qp", WOOD_O(qp), nullptr, nullptr, nullptr},
    {"%f", 3, "dither", WOOD_O(dither), nullptr, nullptr, nullptr},
    {"%f", 3, "di", WOOD_O(dither), nullptr, nullptr, nullptr},
    {"%f", 1, "depth", WOOD_O(depth), nullptr, nullptr, nullptr},
    {"%f", 1, "de", WOOD_O(depth), nullptr, nullptr, nullptr},
    {"%f", 1, "dd", WOOD_O(dd), nullptr, nullptr, nullptr},
    {"%f", 1, "dz", WOOD_O(dz), nullptr, nullptr, nullptr},
    {"%f", 3, "rotation", WOOD_O(rot), nullptr, nullptr, nullptr},
    {"%f", 3, "r", WOOD_O(rot), nullptr, nullptr, nullptr},
    {"%f", 3, "D", WOOD_O(D), flag_hook, nullptr, nullptr},
    {"%f", 3, "V", WOOD_O(V), flag_hook, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};
}

namespace {

// Reserves n successive draws from zn_rand_halftab at the library-wide position, which every
// rendering thread shares: one atomic step over all n. The draws are the entries at the returned
// index + 1, + 2, ... + n, counted modulo the table's length (the position restarts at the first
// entry after the last one, and at the first one when it lies outside the table).
size_t reserve_draws(size_t n) {
    float *const first = zn_rand_halftab, *const last = zn_rand_halftab + zn_randhalftabsize - 1;
    const size_t len = (size_t)zn_randhalftabsize;
    std::atomic_ref<float *> pos(rt_uniresource.re_randptr);
    float *cur = pos.load(std::memory_order_relaxed), *next;
    size_t at;
    do {
        at = (!cur || cur < first || cur >= last) ? len - 1 : (size_t)(cur - first);
        next = first + (at + n) % len;
    } while (!pos.compare_exchange_weak(cur, next, std::memory_order_relaxed));
    return at;
}

// The k-th (from 1) of the draws reserved at `at`.
double drawn(size_t at, size_t k) { return zn_rand_halftab[(at + k) % (size_t)zn_randhalftabsize]; }

double draw() { return drawn(reserve_draws(1), 1); }

// Integer part toward zero; NaN gives 0, values past the range the nearest end.
long long ipart(double x) {
    if (!(x == x)) return 0;
    if (x >= 9.2e18) return 9200000000000000000LL;
    if (x <= -9.2e18) return -9200000000000000000LL;
    return (long long)x;
}

int wrap20(long long i) { return (int)(((i % 20) + 20) % 20); }

// Trilinear interpolation of the lattice at (x, y, z); indices wrap modulo 20.
double lattice_noise(double x, double y, double z) {
    const double sx = x * 10, sy = y * 10, sz = z * 10;
    const long long i0 = ipart(sx), j0 = ipart(sy), k0 = ipart(sz);
    const double fx = sx - (double)i0, fy = sy - (double)j0, fz = sz - (double)k0;
    const int i[2] = {wrap20(i0), wrap20(i0 + 1)}, j[2] = {wrap20(j0), wrap20(j0 + 1)},
              k[2] = {wrap20(k0), wrap20(k0 + 1)};
    const double wx[2] = {1 - fx, fx}, wy[2] = {1 - fy, fy}, wz[2] = {1 - fz, fz};
    double sum = 0;
    for (int a = 0; a < 2; a++)
        for (int b = 0; b < 2; b++)
            for (int c = 0; c < 2; c++) sum += wx[a] * wy[b] * wz[c] * wood_noise_lattice.v[i[a]][j[b]][k[c]];
    return sum;
}

void grain_axis(struct wood_specific *wd) {
    mat_t m;
    zn_mat_angles(m, wd->rot[0], wd->rot[1], wd->rot[2]);
    double p1[3], p2[3];
    if (wd->flags & 1) {
        for (int k = 0; k < 3; k++) {
            p1[k] = wd->V[k];
            p2[k] = wd->D[k];
        }
    } else if (wd->dz > 0) {
        const double r1 = draw(), r2 = draw();
        const double zext = wd->b_max[2] - wd->b_min[2];
        p1[0] = wd->b_min[0];
        p1[1] = wd->b_min[1];
        p1[2] = wd->b_min[2] + wd->dz * (r1 + 0.5) * zext;
        p2[0] = wd->b_max[0];
        p2[1] = wd->b_max[1];
        p2[2] = wd->b_min[2] + wd->dz * (r2 + 0.5) * zext;
    } else {
        for (int k = 0; k < 3; k++) {
            const double ext = wd->b_max[k] - wd->b_min[k];
            p1[k] = wd->b_min[k] + wd->dd * (draw() + 0.5) * ext;
            p2[k] = wd->b_max[k] + wd->dd * (draw() + 0.5) * ext;
        }
    }
    double q2[3];
    MAT4X3PNT(wd->vertex, m, p1);
    MAT4X3PNT(q2, m, p2);
    for (int k = 0; k < 3; k++) wd->dir[k] = q2[k] - wd->vertex[k];
    shade::unitize(wd->dir);
}

void wood_free(void *cp) {
    auto *wd = static_cast<struct wood_specific *>(cp);
    if (!wd) return;
    if (wood_list == wd) {
        wood_list = wd->next;
    } else {
        for (struct wood_specific *p = wood_list; p; p = p->next) {
            if (p->next == wd) {
                p->next = wd->next;
                break;
            }
        }
    }
    *reinterpret_cast<char *>(wd) = 0;
    zu_free(wd, "wood_specific");
}

}  // namespace

extern "C" int wood_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *,
                          struct rt_i *) {
    ZU_CK_MAGIC(matparm, ZU_VLS_MAGIC, "zu_vls");
    auto *wd = static_cast<struct wood_specific *>(zu_calloc(1, sizeof(struct wood_specific), "wood_specific"));
    *dpp = wd;

    if (rp->reg_mater.ma_color_valid) {
        for (int k = 0; k < 3; k++) wd->lt_rgb[k] = rp->reg_mater.ma_color[k] * 255.0;
    } else {
        wd->lt_rgb[0] = wd->lt_rgb[1] = 255;
        wd->lt_rgb[2] = 224;
    }
    wd->dk_rgb[0] = 191;
    wd->dk_rgb[1] = 97;
    wd->dk_rgb[2] = 0;
    wd->ns = 10;
    wd->spacing = 5.0;
    wd->phase = 5.0;
    wd->scale = 1.0;
    wd->rp = rp;
    for (int k = 0; k < 3; k++) wd->dither[k] = draw() + 0.5;

    // Every failure releases the record: the registry binds the region anew afterwards, and the
    // record would be lost.
    auto fail = [&]() {
        wood_free(wd);
        *dpp = nullptr;
        return -1;
    };
    if (zu_struct_parse(matparm, wood_parse, wd, nullptr) < 0) return fail();
    for (int k = 0; k < 3; k++) {
        // NaN is out of range too.
        if (!(wd->dither[k] >= 0 && wd->dither[k] <= 1)) {
            zu_log("wood_setup(%s):  dither is out of range.\n", rp->reg_name);
            return fail();
        }
    }
    if (wd->flags == 1) {
        zu_log("wood_setup(%s):  Explicit vertex specified without direction\n", rp->reg_name);
        return fail();
    }
    if (wd->flags == 2) {
        zu_log("wood_setup(%s):  Explicit direction specified without vertex\n", rp->reg_name);
        return fail();
    }
    if (rt_bound_tree(rp->reg_treetop, wd->b_min, wd->b_max) < 0) return fail();

    wd->next = wood_list;
    wood_list = wd;

    if (wd->ident == 0) {
        grain_axis(wd);
    } else {
        double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
        for (struct wood_specific *p = wood_list; p; p = p->next) {
            if (p->ident != wd->ident) continue;
            for (int k = 0; k < 3; k++) {
                lo[k] = std::fmin(lo[k], p->b_min[k]);
                hi[k] = std::fmax(hi[k], p->b_max[k]);
            }
        }
        for (struct wood_specific *p = wood_list; p; p = p->next) {
            if (p->ident != wd->ident) continue;
            for (int k = 0; k < 3; k++) {
                p->b_min[k] = lo[k];
                p->b_max[k] = hi[k];
            }
            grain_axis(p);
        }
    }
    for (int k = 0; k < 3; k++) {
        wd->lt_rgb[k] /= 255.0;
        wd->dk_rgb[k] /= 255.0;
    }
    return 1;
}

namespace {

void wood_print(struct region *rp, void *) { zu_struct_print(rp->reg_name, wood_parse, rp->reg_udata); }

int wood_render(struct application *ap, const struct partition *pp, struct shadework *swp, void *dp) {
    shade::check_guards(ap);
    ZU_CK_MAGIC(pp, PT_MAGIC, "struct partition");
    const auto *wd = static_cast<const struct wood_specific *>(dp);
    const double *P = swp->sw_hit.hit_point;

    double d[3];
    for (int k = 0; k < 3; k++) d[k] = P[k] - wd->vertex[k];
    const double L0 = std::sqrt(shade::dot(d, d));
    shade::unitize(d);

    double t = 0;
    if (wd->ns >= 1) {
        // All draws of this hit are reserved in one step of the shared position.
        const size_t at = reserve_draws(3 * (size_t)wd->ns);
        size_t k_draw = 0;
        const bool plain = wd->scale == 1.0;  // x to the power 1 is x
        for (int i = 0; i < wd->ns; i++) {
            const double q = (double)i / wd->ns;
            double c[3];
            for (int k = 0; k < 3; k++) {
                const double r = drawn(at, ++k_draw);
                c[k] = wd->dither[k] + wd->jitter * r +
                       q * (wd->dither[k] + (P[k] - wd->b_min[k]) / (wd->b_max[k] - wd->b_min[k] + 1));
            }
            const double n = lattice_noise(c[0], c[1], c[2]);
            t += plain ? n : std::pow(n, wd->scale);
        }
    }
    const double T = wd->depth * t;
    const double L = L0 + T;
    const double a = L * std::fabs(shade::dot(d, wd->dir));
    const double r = std::sqrt(L * L - a * a);

    const double s = std::fabs(std::sin(M_PI * r / wd->spacing));
    const double c1 = std::cos((wd->qp + T * wd->qd + wd->phase) * M_PI / 180.0);
    const double c2 = std::cos(wd->phase * M_PI / 180.0);
    if (s < c1) {
        for (int k = 0; k < 3; k++) swp->sw_color[k] = wd->lt_rgb[k];
    } else if (s >= c2) {
        for (int k = 0; k < 3; k++) swp->sw_color[k] = wd->dk_rgb[k];
    } else {
        const double f = (s - c1) / (c2 - c1);
        for (int k = 0; k < 3; k++) swp->sw_color[k] = wd->lt_rgb[k] * (1 - f) + wd->dk_rgb[k] * f;
    }
    return 1;
}

}  // namespace

extern "C" {
SH_EXPORT struct mfuncs wood_mfuncs[] = {
    {MF_MAGIC, "wood", nullptr, MFI_HIT | MFI_UV | MFI_NORMAL, 0, wood_setup, wood_render, wood_print, wood_free},
    {MF_MAGIC, "w", nullptr, MFI_HIT | MFI_UV | MFI_NORMAL, 0, wood_setup, wood_render, wood_print, wood_free},
    {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
}
