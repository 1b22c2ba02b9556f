// Spectral sky-lit shaders (toyota, tmirror, tglass): a surface lit at one wavelength by the sun
// through a clear or overcast atmosphere, plus the skylight it reflects and, for glass, the
// skylight it transmits. The reflectance comes from a measured table (wavelength, angle,
// reflectance) read at setup; the result is turned into a colour through colour-matching
// functions.

#include <errno.h>
#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/struct.h>
#include <zu/vls.h>
#include <zv/plot3.h>

#include "shade_private.h"
#include "toyota_private.h"
#include "toyota_tables.h"

namespace {

using namespace shade::toyota;

constexpr double kLambda = 450.0;

#define TOY_O(m) offsetof(toyota_specific, m)

const struct zu_structparse toyota_parse[] = {
    {"%f", 1, "alpha", TOY_O(alpha), nullptr, nullptr, nullptr},
    {"%f", 1, "beta", TOY_O(beta), nullptr, nullptr, nullptr},
    {"%d", 1, "weather", TOY_O(weather), nullptr, nullptr, nullptr},
    {"%f", 1, "sun_sang", TOY_O(sun_sang), nullptr, nullptr, nullptr},
    {"%f", 1, "index_refrac", TOY_O(index_refrac), nullptr, nullptr, nullptr},
    {"%f", 1, "atmos_trans", TOY_O(atmos_trans), nullptr, nullptr, nullptr},
    {"%f", 3, "Zenith", TOY_O(Zenith), nullptr, nullptr, nullptr},
    {"%s", 128, "material", TOY_O(material), nullptr, nullptr, nullptr},
    {"%d", 1, "glass", TOY_O(glass), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};

double lerp(double x, double x0, double y0, double x1, double y1) {
    if (x1 == x0) return y0;
    return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

// Linear interpolation in a table of ascending or descending wavelengths; the end rows hold
// beyond the table.
template <typename Row, typename Get>
double table_at(const Row *rows, size_t n, double lambda, Get get) {
    const bool ascending = rows[n - 1].lambda > rows[0].lambda;
    for (size_t i = 0; i + 1 < n; i++) {
        const double a = rows[i].lambda, b = rows[i + 1].lambda;
        const bool inside = ascending ? (lambda >= a && lambda <= b) : (lambda <= a && lambda >= b);
        if (inside) return lerp(lambda, a, get(rows[i]), b, get(rows[i + 1]));
    }
    const bool below_first = ascending ? lambda < rows[0].lambda : lambda > rows[0].lambda;
    return get(below_first ? rows[0] : rows[n - 1]);
}

void toyota_setup_defaults(toyota_specific *tp) {
    tp->lambda = kLambda;
    tp->alpha = 0.957;
    tp->beta = 0.113;
    tp->weather = 0;
    tp->sun_sang = 6.840922996708585e-05;
    tp->index_refrac = 1.2;
    tp->atmos_trans = 0.772;
    tp->Zenith[0] = tp->Zenith[1] = 0;
    tp->Zenith[2] = 1;
    strcpy(tp->material, "junk");
}

// The angular extent of the reflectance lobe at the working wavelength, in whole degrees: from
// the first angle whose reflectance reaches 1e-6 to the last before it falls below again. False
// when the table never reaches 1e-6 or cannot answer there.
bool lobe_extent(const toyota_specific *tp, double *lo, double *hi) {
    double theta_lo = 0;
    double refl;
    while ((refl = toyota_reflectance(tp->refl, tp->refl_count, tp->lambda, theta_lo)) < 1e-6) {
        if (refl == -1 || theta_lo > 90) return false;
        theta_lo += 1;
    }
    double theta_hi = theta_lo;
    while (refl > 1e-6 && theta_hi < 90) {
        theta_hi += 1;
        refl = toyota_reflectance(tp->refl, tp->refl_count, tp->lambda, theta_hi);
    }
    if (refl == -1) theta_hi -= 1;
    *lo = theta_lo;
    *hi = theta_hi;
    return true;
}

// The glass absorption coefficient at lambda from the pairs of the file; false when the file
// cannot be opened. With no pair at or above lambda the last pair's coefficient is used, with a
// first pair above lambda that pair's.
bool read_absorption(double lambda, const char *material, double *k) {
    char name[80];
    snprintf(name, sizeof(name), "%s", material);
    FILE *fp = fopen(name, "r");
    if (!fp) {
        zu_log("absorp_coeff: cannot open %s for reading.", name);
        return false;
    }
    double l0 = 0, k0 = 0, l1, k1;
    *k = 0.0;
    if (fscanf(fp, "%lf %lf", &l1, &k1) != 2) {
        fclose(fp);
        return true;
    }
    if (l1 >= lambda) {
        fclose(fp);
        *k = k1;
        return true;
    }
    bool above = false;
    while (true) {
        l0 = l1;
        k0 = k1;
        if (fscanf(fp, "%lf %lf", &l1, &k1) != 2) break;
        if (l1 >= lambda) {
            above = true;
            break;
        }
    }
    fclose(fp);
    *k = above ? lerp(lambda, l0, k0, l1, k1) : k0;
    return true;
}

// What every render needs of the table and the file, worked out once: the lobe's extent and,
// for glass, the absorption. A region whose shader data cannot give them is refused here, so
// that it falls back like any failed set-up, rather than ending the program at its first hit.
bool toyota_prepare(toyota_specific *tp) {
    if (!lobe_extent(tp, &tp->theta_lo, &tp->theta_hi)) {
        zu_log("toyota render: no reflectance data.\n");
        return false;
    }
    tp->absorption = 0.0;
    return !tp->glass || read_absorption(tp->lambda, tp->material, &tp->absorption);
}

void toyota_release(toyota_specific *tp, void **dpp) {
    zu_free(tp->refl, "refl[]");
    zu_free(tp, "toyota_specific");
    *dpp = nullptr;
}

int toyota_setup(struct region *, struct zu_vls *matparm, void **dpp, const struct mfuncs *,
                 struct rt_i *) {
    ZU_CK_MAGIC(matparm, ZU_VLS_MAGIC, "zu_vls");
    auto *tp =
        static_cast<toyota_specific *>(zu_calloc(1, sizeof(toyota_specific), "toyota_specific"));
    *dpp = tp;
    toyota_setup_defaults(tp);
    if (zu_struct_parse(matparm, toyota_parse, tp, nullptr) < 0) {
        toyota_release(tp, dpp);
        return -1;
    }
    tp->material[sizeof(tp->material) - 1] = '\0';

    // The material file is outside input: one that cannot be read fails the set-up.
    char name[200];
    snprintf(name, sizeof(name), "%s", tp->material);
    FILE *fp = fopen(name, "r");
    if (!fp) {
        zu_log("%s: %s\n", name, strerror(errno));
        zu_log("reflectance: cannot open %s for reading.", name);
        toyota_release(tp, dpp);
        return -1;
    }
    int n = 0;
    if (fscanf(fp, "%d", &n) != 1) {
        fclose(fp);
        zu_log("toyota_setup: no data in %s\n", name);
        toyota_release(tp, dpp);
        return -1;
    }
    // A count beyond what the file could hold reads only what is there: a sample takes at least
    // six bytes ("a b c" and a separator).
    struct stat st;
    const long long room = fstat(fileno(fp), &st) == 0 ? (long long)st.st_size / 6 + 1 : 1 << 20;
    const int cap = n > 0 ? (int)(n < room ? n : room) : 0;
    tp->refl = static_cast<struct reflectance_sample *>(
        zu_malloc(sizeof(struct reflectance_sample) * (size_t)(cap > 0 ? cap : 1), "refl[]"));
    int got = 0;
    while (got < cap && fscanf(fp, "%lf %lf %lf", &tp->refl[got].lambda, &tp->refl[got].angle,
                               &tp->refl[got].refl) == 3)
        got++;
    fclose(fp);
    tp->refl_count = got;

    // A glass named by its file: "glass..." or ".../glass..."; a relative name of anything else
    // is not glass, a path of anything else keeps the parsed flag.
    const char *m = tp->material;
    if (!strncmp(m, "glass", 5)) {
        tp->glass = 1;
    } else if (m[0] == '/') {
        const char *base = strrchr(m, '/') + 1;
        if (!strncmp(base, "glass", 5)) tp->glass = 1;
    } else {
        tp->glass = 0;
    }
    if (!toyota_prepare(tp)) {
        toyota_release(tp, dpp);
        return -1;
    }
    return 1;
}

// tmirror and tglass: a zero record without reflectance samples, which no render can use.
int tzero_setup(struct region *, struct zu_vls *matparm, void **dpp, const struct mfuncs *,
                struct rt_i *) {
    ZU_CK_MAGIC(matparm, ZU_VLS_MAGIC, "zu_vls");
    auto *tp =
        static_cast<toyota_specific *>(zu_calloc(1, sizeof(toyota_specific), "toyota_specific"));
    *dpp = tp;
    if (!toyota_prepare(tp)) {
        toyota_release(tp, dpp);
        return -1;
    }
    return 1;
}

void toyota_print(struct region *rp, void *dp) {
    zu_struct_print(rp->reg_name, toyota_parse, dp);
}

void toyota_free(void *cp) {
    if (!cp) return;
    auto *tp = static_cast<toyota_specific *>(cp);
    zu_free(tp->refl, "refl[]");
    tp->refl = nullptr;
    zu_free(cp, "toyota_specific");
}

}  // namespace

// The reflectance at (wavelength, angle in degrees), bilinear in the samples; -1 when the table
// cannot answer.
extern "C" SH_EXPORT double toyota_reflectance(const struct reflectance_sample *refl, int count,
                                               double lambda, double angle) {
    if (!(lambda > 0) || count <= 0) return -1;
    int i = 0;
    while (i < count && refl[i].lambda < lambda) i++;
    if (i >= count || i == 0 || i == count - 1) return -1;
    const double lambda0 = refl[i - 1].lambda, lambda1 = refl[i].lambda;

    // Lower block: the sample at or below the angle, and its neighbour in the block.
    int j = i - 1;
    while (j >= 0 && refl[j].lambda == lambda0 && refl[j].angle > angle) j--;
    if (j < 0) return -1;
    if (refl[j].lambda != lambda0) j++;
    int k = j + 1;
    if (k >= count || refl[k].lambda != lambda0) k = j - 1;
    double lower = refl[j].refl;
    if (k >= 0 && refl[k].lambda == lambda0)
        lower = lerp(angle, refl[j].angle, refl[j].refl, refl[k].angle, refl[k].refl);

    // Upper block: the sample at or above the angle, and its neighbour in the block.
    j = i;
    while (j < count && refl[j].lambda == lambda1 && refl[j].angle < angle) j++;
    if (j >= count) return -1;
    if (refl[j].lambda != lambda1) j--;
    k = j - 1;
    if (k < 0 || refl[k].lambda != lambda1) k = j + 1;
    double upper = refl[j].refl;
    if (k < count && refl[k].lambda == lambda1)
        upper = lerp(angle, refl[j].angle, refl[j].refl, refl[k].angle, refl[k].refl);

    return lerp(lambda, lambda0, lower, lambda1, upper);
}

// The sky's spectral radiance in the viewing direction V, with zenith Z and sun direction S.
extern "C" SH_EXPORT double skylight_spectral_dist(double lambda, const double *Zenith,
                                                   const double *Sky_elmt, const double *Sun,
                                                   int weather) {
    if (weather == 1) return 0.0;
    double lum;
    const double zv = VDOT(Zenith, Sky_elmt);
    if (weather == 0) {
        const double sv = VDOT(Sun, Sky_elmt), sz = VDOT(Sun, Zenith);
        const double gamma = acos(sv < -1 ? -1 : sv > 1 ? 1 : sv);
        const double theta_s = acos(sz < -1 ? -1 : sz > 1 ? 1 : sz);
        lum = (0.91 + 10 * exp(-3 * theta_s) + 0.45 * sz * sz) * 2000 * (1 - exp(-0.32 / zv)) /
              0.27385 * (0.91 + 10 * exp(-3 * gamma) + 0.45 * sv * sv);
    } else {
        lum = 2000 * (1 + 2 * zv / 3);
    }
    if (!(lum > 0)) return 0.0;
    const double T = 1.1985e8 / pow(lum, 1.2) + 6500;
    double x;
    if (T >= 4000 && T < 7000) {
        x = -4.607e9 / (T * T * T) + 2.9678e6 / (T * T) + 99.11 / T + 0.244063;
    } else if (T >= 7000 && T <= 25000) {
        x = -2.0064e9 / (T * T * T) + 1.9018e6 / (T * T) + 247.48 / T + 0.23704;
    } else {
        zu_log("skylight_spectral_dist: color temperature %lf out of range, lum=%lf.\n", T, lum);
        x = 0.2498536704;
    }
    const double y = -3 * x * x + 2.87 * x - 0.275;
    const double M = 0.0241 + 0.2562 * x - 0.7341 * y;
    const double M1 = (-1.3515 - 1.7703 * x + 5.9114 * y) / M;
    const double M2 = (0.03 - 31.4424 * x + 30.0717 * y) / M;
    if (!(lambda >= 300 && lambda <= 830)) zu_bomb("spectral_dist_table: bad wavelength.");
    size_t i = (size_t)((int)lambda - 300) / 10;
    if (i + 1 >= kDaylightRows) i = kDaylightRows - 2;
    const DaylightRow &a = kDaylight[i], &b = kDaylight[i + 1];
    const double s0 = lerp(lambda, a.lambda, a.s0, b.lambda, b.s0);
    const double s1 = lerp(lambda, a.lambda, a.s1, b.lambda, b.s1);
    const double s2 = lerp(lambda, a.lambda, a.s2, b.lambda, b.s2);
    return s0 + M1 * s1 + M2 * s2;
}

// Extraterrestrial solar irradiance at the wavelength.
extern "C" SH_EXPORT double atmos_irradiance(double lambda) {
    if (!(lambda >= 250 && lambda <= 25000)) zu_bomb("atmos_irradiance: bad wavelength.");
    return table_at(kSolar, kSolarRows, lambda, [](const SolarRow &r) { return r.irradiance; });
}

// Ozone absorption coefficient at the wavelength.
extern "C" SH_EXPORT double ozone_absorption(double lambda) {
    if (!(lambda >= 200 && lambda <= 750)) zu_bomb("ozone absorption: bad wavelength.");
    return table_at(kOzone, kOzoneRows, lambda, [](const OzoneRow &r) { return r.coefficient; });
}

// Relative air mass for the sun's altitude in degrees; 0 with the sun at or below the horizon.
extern "C" SH_EXPORT double air_mass(double altitude) {
    if (!(altitude > 0)) {
        zu_log("air_mass: sun altitude of %g degrees ignored.\n", altitude);
        return 0.0;
    }
    return 1.0 / (sin(altitude * M_PI / 180.0) + 0.15 * pow(altitude + 3.885, -1.253));
}

// The glass absorption coefficient at lambda from the pairs of the material file; -1 (after the
// message) when the file cannot be opened.
extern "C" SH_EXPORT double absorp_coeff(double lambda, const char *material) {
    double k;
    return read_absorption(lambda, material, &k) ? k : -1.0;
}

// The colour of the wavelength: its chromaticity under the colour-matching functions.
extern "C" SH_EXPORT void lambda_to_rgb(double lambda, double irrad, double *rgb) {
    if (!(lambda >= 380 && lambda <= 825)) {
        zu_log("lambda_to_rgb: bad wavelength, %g nm.", lambda);
        zu_bomb("");
    }
    const double xb = table_at(kMatch, kMatchRows, lambda, [](const MatchRow &r) { return r.x; });
    const double yb = table_at(kMatch, kMatchRows, lambda, [](const MatchRow &r) { return r.y; });
    const double zb = table_at(kMatch, kMatchRows, lambda, [](const MatchRow &r) { return r.z; });
    const double r = 0.1551646 * xb + 0.5430763 * yb - 0.0370161 * zb;
    const double g = -0.1551646 * xb + 0.4569237 * yb + 0.0296946 * zb;
    const double b = 0.0073215 * zb;
    const double s = r + g + b;
    rgb[0] = r / s;
    rgb[1] = g / s;
    rgb[2] = b / s;
    zu_log("rgb = (%g %g %g), irrad = %g\n", r, g, b, irrad);
}

namespace {

double clamp_cos(double c) {
    return c < -1 ? -1 : c > 1 ? 1 : c;
}

int toyota_render(struct application *ap, const struct partition *pp, struct shadework *swp,
                  void *dp) {
    shade::check_guards(ap);
    ZU_CK_MAGIC(pp, PT_MAGIC, "partition");
    const auto *tp = static_cast<const toyota_specific *>(dp);
    const double lambda = kLambda;
    VSETALL(swp->sw_color, 0.0);
    const bool plot = optical_debug & OPTICAL_DEBUG_RAYPLOT;
    const double Zenith[3] = {tp->Zenith[0], tp->Zenith[1], tp->Zenith[2]};
    double carry = 0.0;
    int lights = ap->a_rt_i->rti_light_count;
    if (lights > SW_MAX_LIGHTS) lights = SW_MAX_LIGHTS;
    for (int i = 0; i < lights; i++) {
        const struct light_specific *lp = swp->sw_light_visible[i];
        if (!lp) continue;

        // Sun position and the surface's frame.
        double Sun[3] = {lp->lt_pos[0], lp->lt_pos[1], lp->lt_pos[2]};
        shade::unitize(Sun);
        const double theta_z = acos(clamp_cos(VDOT(Sun, Zenith))) * 180.0 / M_PI;
        const double altitude = 90.0 - theta_z;
        const double *N = swp->sw_hit.hit_normal;
        const double *R = ap->a_ray.r_dir;
        double c = VDOT(N, R);
        if (c > 1) c = 0.9999;
        double Mirror[3];
        for (int k = 0; k < 3; k++) Mirror[k] = 2 * c * N[k] - R[k];
        shade::unitize(Mirror);
        VSCALE(Mirror, Mirror, -1.0);
        const double theta_i = acos(clamp_cos(c));

        // Fresnel reflectance.
        const double n = tp->index_refrac;
        const double g = sqrt(n * n - (1 - c * c));
        const double F =
            ((c - g) / (c + g)) * ((c - g) / (c + g)) / 2 +
            ((n * n * c - g) / (n * n * c + g)) * ((n * n * c - g) / (n * n * c + g)) / 2;

        const double rho_i =
            toyota_reflectance(tp->refl, tp->refl_count, lambda, theta_i * 180.0 / M_PI) / M_PI;
        const double E = atmos_irradiance(lambda);
        const double k_ozone = ozone_absorption(lambda);
        const double m = air_mass(altitude);
        const double lmu = lambda / 1000.0;
        const double tau_r = 0.00864 * pow(lmu, -(3.916 + 0.074 * lmu + 0.05 / lmu));
        const double tau_a = tp->beta * pow(lmu, -(tp->alpha * lmu));
        const double T = exp(-(tau_a + tau_r + k_ozone) * m);
        const double LM = skylight_spectral_dist(lambda, Zenith, Mirror, Sun, tp->weather);

        // Angular extent of the reflectance lobe, found at set-up.
        const double theta_lo = tp->theta_lo, theta_hi = tp->theta_hi;

        // Frame of the lobe.
        double T1[3];
        if (fabs(VDOT(N, Mirror) - 1) < 1e-6) {
            zn_vec_ortho(T1, N);
        } else {
            VCROSS(T1, N, Mirror);
        }
        const double phi = (theta_lo + theta_hi) / 2 * M_PI / 180.0;
        double T1xN[3], C[3];
        VCROSS(T1xN, T1, N);
        for (int k = 0; k < 3; k++) C[k] = cos(phi) * N[k] + sin(phi) * T1xN[k];
        shade::unitize(T1);
        shade::unitize(C);
        const double delta = (theta_hi - theta_lo) / 2 * M_PI / 180.0;

        // Lobe integral.
        double sum = 0;
        if (delta > 0.17453292519943295) {
            double B[3];
            VCROSS(B, T1, C);
            for (int a_deg = 10; a_deg * M_PI / 180.0 < delta; a_deg += 10) {
                const double a = a_deg * M_PI / 180.0;
                for (int b_deg = 0; b_deg < 360; b_deg += 10) {
                    const double b = b_deg * M_PI / 180.0;
                    double D[3];
                    for (int k = 0; k < 3; k++)
                        D[k] = C[k] + sin(a) * (cos(b) * B[k] + sin(b) * T1[k]);
                    shade::unitize(D);
                    double cD = VDOT(N, D);
                    if (cD >= 1) cD = 0.9999;
                    const double LD = skylight_spectral_dist(lambda, Zenith, D, Sun, tp->weather);
                    if (cD > 0)
                        sum += LD *
                               toyota_reflectance(tp->refl, tp->refl_count, lambda,
                                                  acos(cD) * 180.0 / M_PI) *
                               cD * 0.02386392576418441;
                    if (plot) {
                        double to[3];
                        VJOIN1(to, swp->sw_hit.hit_point, 200.0, D);
                        shade::plot_line(0, 255, 0, swp->sw_hit.hit_point, to);
                    }
                }
            }
        }
        // The lobe centre with the weight of one sample.
        const double LC = skylight_spectral_dist(lambda, Zenith, C, Sun, tp->weather);
        const double cC = VDOT(N, C);
        sum += LC *
               toyota_reflectance(tp->refl, tp->refl_count, lambda,
                                  acos(clamp_cos(cC)) * 180.0 / M_PI) *
               cC * 0.02386392576418441;
        if (plot) {
            double to[3];
            VJOIN1(to, swp->sw_hit.hit_point, -200.0, Mirror);
            shade::plot_line(0, 150, 255, swp->sw_hit.hit_point, to);
            VJOIN1(to, swp->sw_hit.hit_point, 200.0, C);
            shade::plot_line(255, 50, 0, swp->sw_hit.hit_point, to);
        }

        double I = carry + E * T * rho_i * VDOT(Sun, N) + F * LM + sum / M_PI;

        if (tp->glass) {
            const double nm = VDOT(N, Mirror);
            double U[3];
            const double s = sin(acos(clamp_cos(nm)));
            for (int k = 0; k < 3; k++) U[k] = (Mirror[k] - nm * N[k]) / s;
            shade::unitize(U);
            const double theta_t = asin(sin(theta_i) / n);
            double DT[3];
            for (int k = 0; k < 3; k++) DT[k] = sin(theta_t) * U[k] - cos(theta_t) * N[k];
            shade::unitize(DT);
            const double LT = skylight_spectral_dist(lambda, Zenith, DT, Sun, tp->weather);
            I += (1 - F) * LT * exp(-tp->absorption);
        }

        const double Iw = I * lp->lt_fract;
        carry = Iw;
        double rgb[3];
        lambda_to_rgb(lambda, Iw, rgb);
        for (int k = 0; k < 3; k++) swp->sw_color[k] += rgb[k] * Iw / 10000.0;
    }
    swp->sw_transmit = swp->sw_reflect = 0.0;
    return 1;
}

}  // namespace

extern "C" {
struct mfuncs toyota_mfuncs[] = {{MF_MAGIC, "toyota", nullptr, MFI_LIGHT | MFI_NORMAL | MFI_HIT, 0,
                                  toyota_setup, toyota_render, toyota_print, toyota_free},
                                 {MF_MAGIC, "tmirror", nullptr, MFI_LIGHT | MFI_NORMAL | MFI_HIT, 0,
                                  tzero_setup, toyota_render, toyota_print, toyota_free},
                                 {MF_MAGIC, "tglass", nullptr, MFI_LIGHT | MFI_NORMAL | MFI_HIT, 0,
                                  tzero_setup, toyota_render, toyota_print, toyota_free},
                                 {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
}
