// The built-in tread presets, their lookup by name, the two legacy outline sets and the range
// of pattern counts a pattern allows.

#include <algorithm>
#include <cctype>
#include <mutex>

#include "tire_tread.h"

namespace {

// The many neighbouring string parameters are positional, so two swapped words still compile. The
// schema version and sketches keep their defaults; a preset with explicit outlines gets them after
// this call.
TreadPattern make_preset(const char *id, const char *description, const char *type,
                         const char *symmetry, const char *terrain, const char *axle,
                         double void_ratio, int grooves, double groove_angle, const char *block,
                         const char *pitch, int pitch_count, std::vector<double> pitch_seq,
                         const char *sipes, const char *shoulder, const char *center,
                         bool tie_bars, int shape, int pattern_count) {
    TreadPattern p;
    p.id = id;
    p.description = description;
    p.type = type;
    p.symmetry = symmetry;
    p.terrain = terrain;
    p.axle = axle;
    p.void_ratio = void_ratio;
    p.grooves = grooves;
    p.groove_angle = groove_angle;
    p.block = block;
    p.pitch = pitch;
    p.pitch_count = pitch_count;
    p.pitch_seq = std::move(pitch_seq);
    p.sipes = sipes;
    p.shoulder = shoulder;
    p.center = center;
    p.tie_bars = tie_bars;
    p.shape = shape;
    p.pattern_count = pattern_count;
    return p;
}

// The order is part of the interface: find_tread_preset maps "1" and "2" to the first two entries.
// Each preset's own count must lie inside its tread_pattern_count_range, because build_tire_spec
// checks it even when the user gives no count.
std::vector<TreadPattern> build_catalogue() {
    std::vector<TreadPattern> c;
    c.push_back(make_preset("legacy-rib", "Original -p 1 ribbed visualization tread", "hybrid",
                            "symmetric", "HT", "all", 0.3, 7, 8, "medium", "uniform", 0, {}, "low",
                            "closed", "ribbed", false, 1, 30));
    // Must follow its own push_back directly, since back() means the newest entry.
    c.back().sketches = legacy_rib_sketches();
    c.push_back(make_preset("legacy-block", "Original -p 2 block/lug visualization tread", "block",
                            "symmetric", "AT", "all", 0.36, 4, 18, "medium", "uniform", 0, {},
                            "none", "semi-open", "broken", false, 2, 30));
    c.back().sketches = legacy_block_sketches();
    c.push_back(make_preset("highway-rib", "Highway rib tread with closed shoulders", "rib",
                            "symmetric", "HT", "steer", 0.23, 4, 3, "small", "uniform", 0, {},
                            "medium", "closed", "continuous", false, 1, 32));
    // The pitch sequence has as many entries as the pitch count and averages 1 (1.0 + 1.12 + 0.88
    // = 3), as in the other variable presets.
    c.push_back(make_preset("all-terrain", "All-terrain hybrid tread with semi-open shoulders",
                            "hybrid", "asymmetric", "AT", "all", 0.35, 2, 18, "medium", "variable",
                            3, {1.0, 1.12, 0.88}, "low", "semi-open", "broken", false, 2, 14));
    // The large blocks limit this preset to 6 to 24 patterns, so 16 fits.
    c.push_back(make_preset("mud-terrain", "Mud-terrain directional lug tread", "lug",
                            "directional", "MT", "drive", 0.46, 3, 30, "large", "variable", 4,
                            {1.15, 0.85, 1.05, 0.95}, "low", "open", "broken", false, 2, 16));
    // Dense sipes lower the upper limit from 44 to 32, which leaves room for 28.
    c.push_back(make_preset("winter-siped", "Winter block tread with dense sipes", "block",
                            "symmetric", "HT", "all", 0.32, 5, 8, "small", "variable", 3,
                            {0.9, 1.1, 1.0}, "dense", "closed", "broken", true, 1, 28));
    c.push_back(make_preset("commercial-rib", "Commercial trailer-style straight rib tread", "rib",
                            "symmetric", "HT", "trailer", 0.2, 5, 0, "small", "uniform", 0, {},
                            "low", "closed", "continuous", true, 1, 32));
    return c;
}

// A thin band across the whole pitch between v_a and v_b.
TreadPolygon legacy_band(double v_a, double v_b) {
    // The band overruns the unit pitch by a tenth at each end. Once write_element_sketch has
    // scaled and centred it, it runs from -0.6 to 0.6 of the pitch width, so neighbouring cuts
    // overlap instead of leaving a sliver between them.
    return {{-0.1, v_a}, {-0.1, v_b}, {1.1, v_b}, {1.1, v_a}};
}

}  // namespace

const std::vector<TreadPattern> &tread_pattern_catalogue() {
    // The flag guards the one construction of the catalogue; afterwards it is only read.
    static std::once_flag once;
    // find_tread_preset hands out pointers into this vector, so it must not be resized or
    // reassigned after construction.
    static std::vector<TreadPattern> catalogue;
    std::call_once(once, [] { catalogue = build_catalogue(); });
    return catalogue;
}

std::string lowercase_copy(const char *s) {
    std::string out = s ? s : "";
    // The cast to unsigned char is required: tolower is undefined for negative values other than
    // EOF, which a plain char above 127 can produce.
    for (char &ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

const TreadPattern *find_tread_preset(const char *name) {
    // A null name becomes the empty string, which matches no preset id, so the result is null.
    const std::string q = lowercase_copy(name);
    const std::vector<TreadPattern> &catalogue = tread_pattern_catalogue();
    if (q == "1") return &catalogue[0];
    if (q == "2") return &catalogue[1];
    for (const TreadPattern &p : catalogue)
        if (lowercase_copy(p.id.c_str()) == q) return &p;
    return nullptr;
}

// The first two outlines are zigzags running from v = 0 to v = 1. Some of their u values, such as
// 1.07 and -0.15, lie outside the unit pitch on purpose of the shape, so coordinates must not be
// clamped to 0..1.
TreadElements legacy_rib_sketches() {
    TreadElements s = {
        {{0.9, 0}, {0.6, 0.3}, {0.94, 0.7}, {0.45, 1}, {0.58, 1}, {1.07, 0.7}, {0.73, 0.3},
         {1.03, 0}},
        {{0.3, 0}, {0, 0.3}, {0.34, 0.7}, {-0.15, 1}, {0.05, 1}, {0.47, 0.7}, {0.13, 0.3},
         {0.43, 0}},
    };
    // The v limits of the seven straight bands, which with the two zigzags make nine outlines.
    const double bands[][2] = {{0.1, 0.12}, {0.2, 0.23}, {0.37, 0.4}, {0.49, 0.51},
                               {0.6, 0.63}, {0.77, 0.8}, {0.88, 0.9}};
    for (const auto &b : bands) s.push_back(legacy_band(b[0], b[1]));
    return s;
}

// One twelve-point zigzag and three four-sided slots. Point order defines the edges, and u runs
// from -0.6 to 1.4, beyond the pitch on both sides.
TreadElements legacy_block_sketches() {
    return {
        {{0, 0}, {0, 0.1}, {0.66, 0.34}, {0.34, 0.66}, {1, 0.9}, {1, 1}, {1.4, 1}, {1.33, 0.9},
         {0.66, 0.66}, {1, 0.34}, {0.33, 0.1}, {0.4, 0}},
        {{0.2, 0.13}, {-0.6, 0.2}, {-0.5, 0.27}, {0.4, 0.2}},
        {{0.5, 0.45}, {-0.5, 0.4}, {-0.6, 0.5}, {0.5, 0.55}},
        {{0.6, 0.73}, {-0.3, 0.8}, {-0.1, 0.87}, {0.8, 0.8}},
    };
}

// The rules apply in order: type sets the range, then terrain, block size and sipes adjust its
// upper end. A large-block MT lug goes from 6-30 to 6-28 and ends at 6-24. The lower end is at
// most 12 and the upper at least 24, so the range is never empty. Unknown words fall through to
// the defaults, which matters because the JSON reader calls this before checking them.
std::pair<int, int> tread_pattern_count_range(const TreadPattern &p) {
    // These starting values serve hybrid patterns. at_hi is the upper limit used for AT terrain,
    // so an AT rib drops from 64 to 36.
    int lo = 10, hi = 36, at_hi = 36;
    if (p.type == "rib") {
        lo = 12, hi = 64, at_hi = 36;
    } else if (p.type == "lug") {
        lo = 6, hi = 30, at_hi = 30;
    } else if (p.type == "block") {
        lo = 10, hi = 44, at_hi = 36;
    }
    if (p.terrain == "MT")
        hi = 28;
    else if (p.terrain == "AT")
        hi = at_hi;
    // Large blocks replace the limit outright, while small ones only cap it. The cap of 56 takes
    // effect just for a rib whose limit is still 64.
    if (p.block == "large")
        hi = 24;
    else if (p.block == "small")
        hi = std::min(hi, 56);
    if (p.sipes == "dense") hi = std::min(hi, 32);
    return {lo, hi};
}
