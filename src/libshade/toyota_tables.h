#pragma once
// Built-in spectral tables of the toyota shaders, each row a wavelength in nanometres and its
// values.

#include <stddef.h>

namespace shade::toyota {

struct SolarRow {
    double lambda, irradiance;  // W / m^2 / nm outside the atmosphere
};
struct OzoneRow {
    double lambda, coefficient;  // per cm of ozone
};
struct DaylightRow {
    double lambda, s0, s1, s2;  // daylight components, S0 at 560 nm 1000
};
struct MatchRow {
    double lambda, x, y, z;  // colour-matching functions
};

// Extraterrestrial solar irradiance, in descending wavelength.
extern const SolarRow kSolar[];
extern const size_t kSolarRows;
// Ozone absorption, ascending, 200 to 750 nm.
extern const OzoneRow kOzone[];
extern const size_t kOzoneRows;
// Daylight components every 10 nm from 300 to 830 nm.
extern const DaylightRow kDaylight[];
extern const size_t kDaylightRows;
// Colour-matching functions, ascending from 380 to 825 nm.
extern const MatchRow kMatch[];
extern const size_t kMatchRows;

}  // namespace shade::toyota
