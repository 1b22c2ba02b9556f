// The tire record: every input checked, the tire named, the tread pattern chosen and the
// profile dimensions derived and checked, before anything is written.

#include <cmath>
#include <cstdio>

#include <tracer/db.h>
#include <zu/units.h>

#include "tire_tread.h"

namespace {

// Below this magnitude an optional dimension counts as not given.
constexpr double kGivenMagnitude = 1e-77;
// This caps the count for every tire, with or without a pattern. When there is a pattern, its own
// narrower range from tread_pattern_count_range is applied later.
constexpr int kMaxPatternCount = 512;

// NaN compares false and so counts as not given. A negative value counts as given, so callers must
// refuse negatives first, as build_tire_spec does.
bool given(double v) { return std::fabs(v) >= kGivenMagnitude; }

// A number truncated towards zero, in decimal, for the generated tire name.
std::string truncated(double v) {
    // The longest finite double prints as 309 digits plus a sign, which fits.
    char buf[400];
    // "%.0f" on its own rounds to nearest, so 55.7 would print as 56. Truncating first gives 55.
    std::snprintf(buf, sizeof buf, "%.0f", std::trunc(v));
    return buf;
}

}  // namespace

// Does no checking: non-finite or contradictory results are returned as they are, and
// build_tire_spec tests them. The hub width and rim diameter arrive in inches, the other lengths
// in millimetres. For 215/55R17 the sidewall height h is 118.25, the outer radius (236.5 + 431.8)
// / 2 = 334.15 and the rim radius 215.9.
TireDimensions derive_tire_dimensions(double w, double a, double d, double hub_width_in,
                                      double sidewall_max_radius_mm, double thickness_mm,
                                      double tread_depth_mm, bool tread_enabled) {
    const double mm_per_in = zu_units_conversion("in");
    TireDimensions t;
    const double h = w * a / 100;
    t.outer_radius_mm = (2 * h + d * mm_per_in) * 0.5;
    t.rim_radius_mm = t.outer_radius_mm - h;
    t.tread_width_mm = 0.8 * w;
    t.sidewall_offset_mm = (t.outer_radius_mm - t.rim_radius_mm) / 2.5;
    t.sidewall_width_mm = w;
    t.width_mm = w;
    t.aspect_ratio = a;
    t.rim_diameter_in = d;
    // The default is the tread width, 172 for a 215 wide tire.
    t.hub_width_mm = given(hub_width_in) ? hub_width_in * mm_per_in : 0.8 * w;
    // The default lies 40% of the way from the rim to the outer radius: 0.6 * 215.9 + 0.4 * 334.15
    // = 263.2.
    t.sidewall_max_radius_mm = given(sidewall_max_radius_mm)
                                   ? sidewall_max_radius_mm
                                   : 0.6 * t.rim_radius_mm + 0.4 * t.outer_radius_mm;
    // Uses the sidewall radius just chosen, so a given radius also changes the crown height and,
    // through it, the default thickness. With the defaults above this is 55 * 0.001 * 263.2 =
    // 14.476.
    t.crown_height_mm = a * 0.001 * t.sidewall_max_radius_mm;
    t.thickness_mm = given(thickness_mm) ? thickness_mm : t.crown_height_mm;
    // Without a tread the depth is ignored and this equals the outer radius.
    t.outer_radius_with_tread_offset_mm = t.outer_radius_mm - (tread_enabled ? tread_depth_mm : 0);
    return t;
}

// Runs from the raw options to the derived geometry and stops at the first failure, so a failed
// call appends one refusal to the result string. Later steps rely on the earlier ones: the
// derivation, for instance, receives only finite, positive sizes.
std::optional<TireSpec> build_tire_spec(struct ged *gedp, const TireSpecInputs &in) {
    struct zu_vls *out = gedp->ged_result;

    // Inputs that must be non-negative.
    const std::pair<double, const char *> non_negative[] = {
        {in.width_override, "width override"},
        {in.aspect_ratio_override, "aspect ratio override"},
        {in.rim_diameter_override, "rim diameter override"},
        {in.tread_depth, "tread depth"},
        {in.hub_width, "hub width"},
        {in.sidewall_max_radius, "maximum sidewall radius"},
        {in.thickness, "tire thickness"}};
    for (const auto &[value, what] : non_negative) {
        // The finiteness test is needed for NaN, which would pass value < 0.
        if (!std::isfinite(value) || value < 0) {
            zu_vls_printf(out, "%s must be non-negative.\n", what);
            return std::nullopt;
        }
    }
    // The cast turns a negative shape into a huge unsigned number, so one comparison refuses both
    // -1 and 3.
    if (static_cast<unsigned>(in.tread_shape) >= 3) {
        zu_vls_printf(out, "tread shape profile must be in range 0-2.\n");
        return std::nullopt;
    }
    if (in.preset && in.pattern_file) {
        zu_vls_printf(out, "--tread-pattern and --tread-pattern-file are mutually exclusive.\n");
        return std::nullopt;
    }
    if (in.pattern_count < 0) {
        zu_vls_printf(out, "number of tread patterns must be non-negative.\n");
        return std::nullopt;
    }
    if (in.pattern_count > kMaxPatternCount) {
        zu_vls_printf(out, "number of tread patterns must be no greater than %d.\n", kMaxPatternCount);
        return std::nullopt;
    }

    // The effective size.
    const double w = in.width_override > 0 ? in.width_override : in.width;
    const double a = in.aspect_ratio_override > 0 ? in.aspect_ratio_override : in.aspect_ratio;
    const double d = in.rim_diameter_override > 0 ? in.rim_diameter_override : in.rim_diameter;
    const std::pair<double, const char *> size[] = {
        {w, "tire width"}, {a, "aspect ratio"}, {d, "rim diameter"}};
    // The base sizes were not covered by the first loop, so the effective values are checked here
    // whichever source they came from.
    for (const auto &[value, what] : size) {
        if (!std::isfinite(value) || !(value > 0)) {
            zu_vls_printf(out, "%s must be greater than zero.\n", what);
            return std::nullopt;
        }
    }

    // The name: given, else the first operand, else made from the size.
    std::string name;
    // Counts the operands used up by the name. With an explicit name none are used, so a single
    // operand is already one too many; without one, the second is.
    size_t operand = 0;
    if (in.name && *in.name)
        name = in.name;
    else if (!in.operands.empty())
        name = in.operands[operand++];
    else
        name = "tire-" + truncated(w) + "-" + truncated(a) + "R" + truncated(d);
    if (operand < in.operands.size()) {
        zu_vls_sprintf(out, "unknown args supplied.\n");
        return std::nullopt;
    }
    // Without an open database there is nothing to collide with, and the check is skipped. Only
    // the top name is looked up here.
    if (gedp->dbip && db_lookup(gedp->dbip, name.c_str(), 0)) {
        zu_vls_sprintf(out, "%s already exists.\n", name.c_str());
        return std::nullopt;
    }

    // The tread pattern.
    TreadPattern pattern;
    bool have_pattern = true;
    // A file wins over the shape number, and so does a preset. In both cases the shape number no
    // longer picks the pattern but can still replace its profile below.
    if (in.pattern_file) {
        if (!read_tread_pattern_file(in.pattern_file, pattern, out)) return std::nullopt;
    } else if (in.preset) {
        const TreadPattern *preset = find_tread_preset(in.preset);
        if (!preset) {
            zu_vls_printf(out,
                          "unknown tread pattern '%s'. Use --list-tread-patterns to see available "
                          "presets.\n",
                          in.preset);
            return std::nullopt;
        }
        pattern = *preset;
    } else if (in.tread_shape == 2) {
        // Dereferenced without a test because the catalogue always holds this id; renaming the
        // preset would break this line.
        pattern = *find_tread_preset("legacy-block");
    } else if (in.tread_shape == 1) {
        pattern = *find_tread_preset("legacy-rib");
    } else {
        have_pattern = false;
    }
    int count = in.pattern_count;
    int shape = 0;
    if (have_pattern) {
        // Zero asks for the pattern's own count. For "all-terrain" that is 14, inside its range of
        // 10 to 36, while a request for 40 is refused.
        count = in.pattern_count != 0 ? in.pattern_count : pattern.pattern_count;
        const auto [lo, hi] = tread_pattern_count_range(pattern);
        if (count < lo || count > hi) {
            zu_vls_printf(out, "tread pattern count for '%s' must be between %d and %d.\n",
                          pattern.id.c_str(), lo, hi);
            return std::nullopt;
        }
        // Shape 0 means not specified here, so the pattern's own shape applies.
        shape = in.tread_shape != 0 ? in.tread_shape : pattern.shape;
    }
    const bool tread_enabled = shape != 0;
    // The depth is given in 1/32 inch: the default 11 becomes 11 * 0.03125 * 25.4 = 8.73125 mm.
    const double depth_mm = in.tread_depth * 0.03125 * zu_units_conversion("in");

    // The profile and its checks.
    const TireDimensions dims = derive_tire_dimensions(w, a, d, in.hub_width, in.sidewall_max_radius,
                                                       in.thickness, depth_mm, tread_enabled);
    const double must_be_finite[] = {dims.outer_radius_mm,  dims.rim_radius_mm,
                                     dims.tread_width_mm,   dims.hub_width_mm,
                                     dims.sidewall_max_radius_mm, dims.crown_height_mm,
                                     dims.thickness_mm,     dims.outer_radius_with_tread_offset_mm};
    // Finite inputs can still overflow when multiplied: a width and an aspect ratio of 1e200 each
    // give an infinite sidewall height.
    for (double v : must_be_finite) {
        if (!std::isfinite(v)) {
            zu_vls_printf(out, "tire parameters produced non-finite geometry.\n");
            return std::nullopt;
        }
    }
    if (!(dims.sidewall_max_radius_mm > dims.rim_radius_mm &&
          dims.sidewall_max_radius_mm < dims.outer_radius_mm)) {
        zu_vls_printf(out, "maximum sidewall radius must be greater than the rim radius and less "
                           "than the tire radius.\n");
        return std::nullopt;
    }
    // The tread may not cut down to the rim: with the default size the depth must stay below
    // 118.25 mm.
    if (tread_enabled && !(dims.outer_radius_with_tread_offset_mm > dims.rim_radius_mm)) {
        zu_vls_printf(out, "tread depth is too large for the specified tire dimensions.\n");
        return std::nullopt;
    }
    // The wall must be thinner than half the section, half the hub width and the radial space left
    // under the tread. With the default size and a tread, 14.476 is compared with 107.5, 86 and
    // about 109.52.
    if (!(dims.thickness_mm > 0 && dims.thickness_mm < dims.sidewall_width_mm / 2 &&
          dims.thickness_mm < dims.hub_width_mm / 2 &&
          dims.thickness_mm < dims.outer_radius_with_tread_offset_mm - dims.rim_radius_mm)) {
        zu_vls_printf(out, "tire thickness is too large for the specified tire dimensions.\n");
        return std::nullopt;
    }

    // The record.
    TireSpec spec;
    spec.width_mm = w;
    spec.aspect_ratio = a;
    spec.rim_diameter_in = d;
    spec.top_name = name;
    spec.name_prefix = name;
    spec.dims = dims;
    spec.wheel_enabled = in.wheel;
    spec.tread.shape = shape;
    spec.tread.pattern_count = count;
    spec.tread.depth_mm = depth_mm;
    // The effective shape and count are put into the pattern before it is serialised, so the
    // stored JSON describes the tread as used and not the preset's or file's own values. Without a
    // pattern the id, JSON and elements stay empty.
    if (have_pattern) {
        pattern.shape = shape;
        pattern.pattern_count = count;
        spec.tread.pattern_id = pattern.id;
        spec.tread.json = tread_pattern_to_json(pattern);
        spec.tread.elements = synthesize_tread_elements(pattern);
    }
    if (in.pattern_file) {
        spec.tread.source = "file";
        spec.tread.file = in.pattern_file;
    } else if (in.preset) {
        spec.tread.source = "preset";
    } else if (shape == 1 || shape == 2) {
        spec.tread.source = "legacy";
    } else {
        spec.tread.source = "none";
    }
    return spec;
}
