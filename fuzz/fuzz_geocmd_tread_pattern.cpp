// Tread-pattern files and the tire record. The input up to the first line "--" is a tread-pattern
// file: a valid one must write and read back to an equal pattern and synthesise into finite
// elements. The bytes after that line give the tire record its inputs: a flag byte (bit 0 the
// pattern file, bit 1 a preset, bit 2 a name, bits 3 and 4 one and two operands, bit 5 the
// wheel), the tread shape (signed byte), the preset's index, the pattern count (signed 16 bits)
// and then up to ten raw doubles: width, aspect ratio, rim diameter, the three overrides, tread
// depth, thickness, hub width and maximum sidewall radius. A refused record must say why, an
// accepted one must have finite dimensions.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>
#include <string>

#include <geocmd/ged.h>
#include <zu/vls.h>

#include "tire/tire_tread.h"
#include "fuzz_input.h"

namespace {

constexpr const char *kSeparator = "\n--\n";
const char *const kPresets[] = {"legacy-rib", "Legacy-Block", "highway-rib", "all-terrain",
                                "MUD-terrain", "winter-siped", "commercial-rib", "1",
                                "2", "unknown", ""};

void require(bool ok) {
    if (!ok) abort();
}

bool finite_elements(const TreadElements &elements) {
    for (const TreadPolygon &polygon : elements)
        for (const TreadPoint &p : polygon)
            if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return false;
    return true;
}

// Writing keeps a pitch count only for a variable pitch; the count of a uniform pitch means
// nothing and does not survive the round trip.
TreadPattern as_written(TreadPattern p) {
    if (p.pitch != "variable") p.pitch_count = 0;
    return p;
}

void check_pattern(const char *path) {
    TreadPattern pattern;
    struct zu_vls msg;
    zu_vls_init(&msg);
    const bool ok = read_tread_pattern_file(path, pattern, &msg);
    require(ok || zu_vls_strlen(&msg) > 0);
    zu_vls_free(&msg);
    if (!ok) return;
    const std::string text = tread_pattern_to_json(pattern);
    const char *again = fuzz::write_input("fuzz_tread_again",
                                          reinterpret_cast<const uint8_t *>(text.data()), text.size());
    if (!again) return;
    TreadPattern back;
    require(read_tread_pattern_file(again, back, nullptr));
    require(back == as_written(pattern));
    require(finite_elements(synthesize_tread_elements(pattern)));
}

void check_spec(const uint8_t *data, size_t size, const char *pattern_path) {
    TireSpecInputs in;
    const uint8_t flags = size > 0 ? data[0] : 0;
    if (size > 1) in.tread_shape = static_cast<int8_t>(data[1]);
    const size_t preset = size > 2 ? data[2] % (sizeof kPresets / sizeof kPresets[0]) : 0;
    if (size > 4) in.pattern_count = static_cast<int16_t>(data[3] | (data[4] << 8));
    if (flags & 1) in.pattern_file = pattern_path;
    if (flags & 2) in.preset = kPresets[preset];
    if (flags & 4) in.name = "fuzz_tire";
    if (flags & 8) in.operands.push_back("op1");
    if (flags & 16) in.operands.push_back("op2");
    in.wheel = (flags & 32) ? 1 : 0;
    double *numbers[] = {&in.width, &in.aspect_ratio, &in.rim_diameter, &in.width_override,
                         &in.aspect_ratio_override, &in.rim_diameter_override, &in.tread_depth,
                         &in.thickness, &in.hub_width, &in.sidewall_max_radius};
    size_t at = 5;
    for (double *n : numbers) {
        if (at + sizeof(double) > size) break;
        memcpy(n, data + at, sizeof(double));
        at += sizeof(double);
    }

    struct ged *gedp = ged_open("inmem", "0x0", 0);
    if (!gedp) return;
    const std::optional<TireSpec> spec = build_tire_spec(gedp, in);
    if (spec) {
        const TireDimensions &d = spec->dims;
        const double all[] = {d.width_mm, d.aspect_ratio, d.rim_diameter_in, d.tread_width_mm,
                              d.crown_height_mm, d.sidewall_offset_mm, d.sidewall_width_mm,
                              d.sidewall_max_radius_mm, d.outer_radius_mm,
                              d.outer_radius_with_tread_offset_mm, d.hub_width_mm,
                              d.rim_radius_mm, d.thickness_mm, spec->tread.depth_mm};
        for (double v : all) require(std::isfinite(v));
        require(d.thickness_mm > 0 && d.sidewall_max_radius_mm > d.rim_radius_mm);
        require(!spec->top_name.empty() && spec->top_name == spec->name_prefix);
        require(finite_elements(spec->tread.elements));
        require((spec->tread.shape == 0) == spec->tread.json.empty());
    } else {
        require(zu_vls_strlen(gedp->ged_result) > 0);
    }
    ged_close(gedp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    static const bool env = (setenv("GED_NO_PLUGIN_SCAN", "1", 1), true);
    (void)env;
    const std::string input(reinterpret_cast<const char *>(data), size);
    const size_t cut = input.find(kSeparator);
    const size_t pattern_size = cut == std::string::npos ? size : cut;
    const char *path = fuzz::write_input("fuzz_tread_pattern", data, pattern_size);
    if (!path) return 0;
    const std::string pattern_path = path;
    check_pattern(pattern_path.c_str());
    if (cut != std::string::npos) {
        const size_t from = cut + strlen(kSeparator);
        check_spec(data + from, size - from, pattern_path.c_str());
    }
    return 0;
}
