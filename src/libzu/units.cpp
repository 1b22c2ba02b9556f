// Units of length, volume and mass: the unit tables, name matching and conversions.

#include <zu/log.h>
#include <zu/struct.h>
#include <zu/units.h>
#include <zu/vls.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct UnitRow {
    double factor;
    char name[32];
};

// Lengths in millimetres; the first name of each factor is its canonical name.
const UnitRow kLengthUnits[] = {
    {0.0, "none"},
    {1.0e-21, "ym"},
    {1.0e-21, "yoctometer"},
    {1.0e-18, "zm"},
    {1.0e-18, "zeptometer"},
    {1.0e-15, "am"},
    {1.0e-15, "attometer"},
    {1.0e-12, "fm"},
    {1.0e-12, "femtometer"},
    {1.0e-9, "pm"},
    {1.0e-9, "picometer"},
    {1.0e-7, "angstrom"},
    {1.0e-7, "decinanometer"},
    {1.0e-6, "nm"},
    {1.0e-6, "nanometer"},
    {1.0e-3, "um"},
    {1.0e-3, "micrometer"},
    {1.0e-3, "micron"},
    {1.0, "mm"},
    {1.0, "millimeter"},
    {1.0, "millimeters"},
    {10.0, "cm"},
    {10.0, "centimeter"},
    {10.0, "centimeters"},
    {100.0, "dm"},
    {100.0, "decimeter"},
    {1000.0, "m"},
    {1000.0, "meter"},
    {1000.0, "meters"},
    {1.0e4, "Dm"},
    {1.0e4, "decameter"},
    {1.0e5, "hm"},
    {1.0e5, "hectometer"},
    {1.0e6, "km"},
    {1.0e6, "kilometer"},
    {1.0e9, "Mm"},
    {1.0e9, "megameter"},
    {1.0e12, "Gm"},
    {1.0e12, "gigameter"},
    {1.0e15, "Tm"},
    {1.0e15, "terameter"},
    {1.0e18, "Pm"},
    {1.0e18, "petameter"},
    {1.0e21, "Em"},
    {1.0e21, "exameter"},
    {1.0e24, "Zm"},
    {1.0e24, "zettameter"},
    {1.0e27, "Ym"},
    {1.0e27, "yottameter"},
    {25.4, "in"},
    {25.4, "inch"},
    {25.4, "inches"},
    {101.6, "hand"},
    {304.8, "ft"},
    {304.8, "foot"},
    {304.8, "feet"},
    {456.2, "cubit"},
    {914.4, "yd"},
    {914.4, "yard"},
    {5029.2, "rd"},
    {5029.2, "rod"},
    {20116.8, "chain"},
    {201168.0, "furlong"},
    {1609344.0, "mi"},
    {1609344.0, "mile"},
    {1852000.0, "nmile"},
    {1852000.0, "nautical mile"},
    {5556000.0, "league"},
    {299792458000.0, "light second"},
    {17987547500000.0, "light minute"},
    {149597900000000.0, "AU"},
    {149597900000000.0, "astronomical unit"},
    {1079252850000000.0, "light hour"},
    {2.59020684e16, "light day"},
    {9.4605284e18, "light year"},
    {3.08568025e19, "pc"},
    {3.08568025e19, "parsec"},
    {0.0, ""},
};

// Volumes in cubic millimetres.
const UnitRow kVolumeUnits[] = {
    {0.0, "none"},
    {1.0, "mm^3"},
    {1.0, "cu mm"},
    {1000.0, "cm^3"},
    {1000.0, "cu cm"},
    {1000.0, "cc"},
    {1000000.0, "l"},
    {1000000.0, "liter"},
    {1000000.0, "litre"},
    {1000000000.0, "m^3"},
    {1000000000.0, "cu m"},
    {16387.064, "in^3"},
    {16387.064, "cu in"},
    {28316846.592, "ft^3"},
    {28316846.592, "cu ft"},
    {764554857.984, "yds^3"},
    {764554857.984, "yards^3"},
    {764554857.984, "cu yards"},
    {0.0, ""},
};

// Masses in grams.
const UnitRow kMassUnits[] = {
    {0.0, "none"},  {1.0, "grams"},   {1.0, "g"},        {1000.0, "kilogram"},
    {1000.0, "kg"}, {0.0648, "gr"},   {0.0648, "grain"}, {453.6, "lb"},
    {28.35, "oz"},  {28.35, "ounce"}, {0.0, ""},
};

constexpr double kTiny = 1e-77;

const char *skip_space(const char *s) {
    while (isspace(static_cast<unsigned char>(*s))) ++s;
    return s;
}

// The compared form of a unit name: no white space, lower case, one trailing 's' dropped.
std::string folded(const char *s) {
    std::string out;
    for (; *s; ++s) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (isspace(c)) continue;
        out.push_back(static_cast<char>(tolower(c)));
    }
    if (!out.empty() && out.back() == 's') out.pop_back();
    return out;
}

// The first row whose name matches text: the same first character, ignoring case, and the
// same folded form. The text is folded once for the whole table.
const UnitRow *find_unit(const UnitRow *table, const char *text) {
    const char *t = skip_space(text);
    const std::string key = folded(t);
    for (const UnitRow *r = table; r->name[0]; ++r) {
        const char *n = skip_space(r->name);
        if (tolower(static_cast<unsigned char>(*t)) != tolower(static_cast<unsigned char>(*n)))
            continue;
        if (key == folded(n)) return r;
    }
    return nullptr;
}

// Reads a decimal number (optional sign, digits with an optional point, optional exponent) at
// the start of s; the end of the number, or s itself when there is none.
const char *read_decimal(const char *s, double *value) {
    const char *p = skip_space(s);
    const char *start = p;
    if (*p == '+' || *p == '-') ++p;
    size_t digits = 0;
    while (isdigit(static_cast<unsigned char>(*p))) ++p, ++digits;
    if (*p == '.') {
        ++p;
        while (isdigit(static_cast<unsigned char>(*p))) ++p, ++digits;
    }
    if (digits == 0) return s;
    if (*p == 'e' || *p == 'E') {
        const char *q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (isdigit(static_cast<unsigned char>(*q))) {
            while (isdigit(static_cast<unsigned char>(*q))) ++q;
            p = q;
        }
    }
    *value = strtod(std::string(start, p).c_str(), nullptr);
    return p;
}

// A number with an optional length unit, in millimetres; -1 for an unknown unit.
double length_value(const char *s) {
    double v = 1.0;
    const char *rest = read_decimal(s, &v);
    if (*rest == '\0') return v;
    const UnitRow *r = find_unit(kLengthUnits, rest);
    return r ? v * r->factor : -1.0;
}

}  // namespace

extern "C" {

ZU_EXPORT double zu_units_conversion(const char *str) {
    if (!str) return 0.0;
    for (const UnitRow *table : {kLengthUnits, kVolumeUnits, kMassUnits}) {
        if (const UnitRow *r = find_unit(table, str)) return r->factor;
    }
    double v = length_value(str);
    if (std::fabs(v - 1.0) < kTiny) return 0.0;
    for (const UnitRow *table : {kLengthUnits, kVolumeUnits, kMassUnits}) {
        for (const UnitRow *r = table; r->name[0]; ++r) {
            if (std::fabs(r->factor - v) < kTiny) return r->factor;
        }
    }
    return 0.0;
}

ZU_EXPORT double zu_mm_value(const char *s) {
    if (!s) return -1.0;
    return length_value(s);
}

ZU_EXPORT void zu_mm_cvt(const struct zu_structparse *sdp, const char *name, void *base,
                         const char *value, void *) {
    // The structure importer calls member hooks without a value after it has set the member
    // from its own data; there is nothing to convert then, and the member keeps that value.
    if (!sdp || !base || !value) return;
    if (!name) zu_log("zu_mm_cvt: NULL name encountered\n");
    double mm = zu_mm_value(value);
    memcpy(static_cast<char *>(base) + sdp->offset, &mm, sizeof mm);
}

ZU_EXPORT const char *zu_units_string(const double mm) {
    if (!(mm > 0.0)) return nullptr;
    for (const UnitRow *r = kLengthUnits; r->name[0]; ++r) {
        double d = std::fabs(mm - r->factor);
        if (d < 1e-8 || d < 1e-9 * std::fmax(mm, r->factor)) return r->name;
    }
    return nullptr;
}

ZU_EXPORT const char *zu_nearest_units_string(const double mm) {
    if (!(mm > 0.0)) return nullptr;
    const UnitRow *best = nullptr;
    double best_diff = 0.0;
    for (const UnitRow *r = kLengthUnits; r->name[0]; ++r) {
        if (r->factor == 0.0) continue;
        double d = std::fabs(mm - r->factor);
        if (d < kTiny) return r->name;
        if (!best || d < best_diff) {
            best = r;
            best_diff = d;
        }
    }
    return best ? best->name : nullptr;
}

ZU_EXPORT struct zu_vls *zu_units_strings_vls(void) {
    struct zu_vls *out = zu_vls_vlsinit();
    double last = 0.0;
    for (const UnitRow *r = kLengthUnits; r->name[0]; ++r) {
        if (std::fabs(r->factor - last) > kTiny) {
            zu_vls_strcat(out, r->name);
            zu_vls_strcat(out, ", ");
            last = r->factor;
        }
    }
    zu_vls_trunc(out, -2);
    return out;
}

}  // extern "C"
