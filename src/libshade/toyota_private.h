#pragma once
// The record of the toyota shaders and their spectral functions, for the library and its tests.

#include <shade/export.h>
#include <zn/vmath.h>

// One reflectance sample.
struct reflectance_sample {
    double lambda;  // nm
    double angle;   // degrees from the normal
    double refl;
};

struct toyota_specific {
    double lambda;  // nm; every render works at 450
    fastf_t alpha;  // aerosol exponent factor
    fastf_t beta;   // aerosol turbidity
    int weather;    // 0 clear, 1 no sky light, other overcast
    fastf_t sun_sang;
    fastf_t index_refrac;
    fastf_t atmos_trans;
    fastf_t Zenith[3];
    char material[128];
    struct reflectance_sample *refl;
    int refl_count;
    int glass;
    // Worked out at set-up from the table and, for glass, the file's absorption pairs.
    double theta_lo, theta_hi;  // degrees: the reflectance lobe at lambda
    double absorption;          // glass absorption coefficient at lambda
};

extern "C" {
/// The reflectance at (wavelength, angle in degrees), bilinear in the samples; -1 when the table
/// cannot answer.
SH_EXPORT double toyota_reflectance(const struct reflectance_sample *refl, int count, double lambda,
                                    double angle);
/// The sky's spectral radiance in the viewing direction.
SH_EXPORT double skylight_spectral_dist(double lambda, const double *Zenith, const double *Sky_elmt,
                                        const double *Sun, int weather);
/// Extraterrestrial solar irradiance at the wavelength.
SH_EXPORT double atmos_irradiance(double lambda);
/// Ozone absorption coefficient at the wavelength.
SH_EXPORT double ozone_absorption(double lambda);
/// Relative air mass for the sun's altitude in degrees.
SH_EXPORT double air_mass(double altitude);
/// Glass absorption coefficient at the wavelength from the material file's pairs; -1 when the file
/// cannot be opened.
SH_EXPORT double absorp_coeff(double lambda, const char *material);
/// The chromaticity of the wavelength into rgb; logs the unnormalised values with irrad.
SH_EXPORT void lambda_to_rgb(double lambda, double irrad, double *rgb);
}
