// Tread patterns as JSON files: the validating reader and the writer.

#include <climits>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <initializer_list>

#include <nlohmann/json.hpp>

#include "tire_tread.h"

namespace {

using json = nlohmann::json;

// The name the writer stores under "$schema"; the reader never checks it.
constexpr const char *kTreadSchema = "urn:zarvik:tire-tread-pattern:1";

// A key missing here makes the reader refuse the whole file, so a field added to the writer must
// be added here too, or its output can't be read back. The pitch count has no key of its own: it
// sits inside the "pitch" object.
constexpr const char *kKnownKeys[] = {
    "$schema", "schema_version", "id", "description", "type", "symmetry", "terrain",
    "axle", "void", "grooves", "groove_angle", "block", "pitch", "pitch_seq",
    "sipes", "shoulder", "center", "tie_bars", "shape", "pattern_count", "sketches"};

// The comparison is exact, including case.
bool is_known_key(const std::string &key) {
    for (const char *k : kKnownKeys)
        if (key == k) return true;
    return false;
}

bool one_of(const std::string &word, std::initializer_list<const char *> allowed) {
    for (const char *a : allowed)
        if (word == a) return true;
    return false;
}

// A JSON number as an int, truncated towards zero; values beyond the int range saturate rather
// than wrap, so that a huge count can never pass the range checks as a small one. Other kinds
// raise the library's type error.
int read_int(const json &v) {
    // So 30.9 reads as 30 and 1e12 as INT_MAX.
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Comparing before the cast matters, because converting an out-of-range double to int is
        // undefined. The negated form also catches NaN.
        if (!(d < 2147483648.0)) return INT_MAX;
        if (!(d > -2147483649.0)) return INT_MIN;
        return static_cast<int>(d);
    }
    // Must come before the signed test, as the library's is_number_integer is true for unsigned
    // numbers too. Without saturation 4294967326 would wrap to 30 and look like a valid count.
    if (v.is_number_unsigned()) {
        const std::uint64_t u = v.get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(u);
    }
    if (v.is_number_integer()) {
        const std::int64_t i = v.get<std::int64_t>();
        if (i > INT_MAX) return INT_MAX;
        if (i < INT_MIN) return INT_MIN;
        return static_cast<int>(i);
    }
    return v.get<int>();
}

// The fallback covers only an absent key. A key present with the value null is found, and its
// conversion raises a type error; the string and double readers behave the same way.
int read_int(const json &obj, const char *key, int fallback) {
    const auto it = obj.find(key);
    return it == obj.end() ? fallback : read_int(*it);
}

std::string read_string(const json &obj, const char *key, const std::string &fallback) {
    const auto it = obj.find(key);
    return it == obj.end() ? fallback : it->get<std::string>();
}

// Whole numbers are accepted as well, so 1 reads as 1.0.
double read_double(const json &obj, const char *key, double fallback) {
    const auto it = obj.find(key);
    return it == obj.end() ? fallback : it->get<double>();
}

// Both arguments are strings, so messages that print integers call zu_vls_printf directly, with
// their own null test.
void report(struct zu_vls *msg, const char *fmt, const char *a = nullptr,
            const char *b = nullptr) {
    if (msg) zu_vls_printf(msg, fmt, a, b);
}

enum class ReadStep { ok, failed };

// Steps 5 to 10 of the reader: the fields of the object, in their order.
ReadStep read_fields(const json &j, const char *path, TreadPattern &p, struct zu_vls *msg) {
    // Clears whatever the caller's pattern held. The fallbacks below that name p's own fields
    // therefore mean the struct defaults, and the sequences appended to later start empty.
    p = TreadPattern{};
    p.schema_version = read_int(j, "schema_version", 1);
    p.id = read_string(j, "id", "custom");
    p.description = read_string(j, "description", "Custom tread pattern");
    // Type and symmetry are the two required fields: at() throws when the key is absent, and
    // read_tread_pattern_file turns that into its parse message.
    p.type = j.at("type").get<std::string>();
    p.symmetry = j.at("symmetry").get<std::string>();
    p.terrain = read_string(j, "terrain", p.terrain);
    p.axle = read_string(j, "axle", p.axle);
    p.void_ratio = read_double(j, "void", p.void_ratio);
    p.grooves = read_int(j, "grooves", p.grooves);
    p.groove_angle = read_double(j, "groove_angle", p.groove_angle);
    p.block = read_string(j, "block", p.block);
    p.sipes = read_string(j, "sipes", p.sipes);
    p.shoulder = read_string(j, "shoulder", p.shoulder);
    p.center = read_string(j, "center", p.center);
    // Accepts only true or false; 0 or 1 raises a type error.
    if (const auto it = j.find("tie_bars"); it != j.end()) p.tie_bars = it->get<bool>();
    p.shape = read_int(j, "shape", p.shape);
    p.pattern_count = read_int(j, "pattern_count", p.pattern_count);

    // Pitch is either a bare word, which leaves pitch_count at 0, or an object with type and
    // count. Without the key the default "uniform" stays.
    if (const auto it = j.find("pitch"); it != j.end()) {
        if (it->is_string()) {
            p.pitch = it->get<std::string>();
        } else if (it->is_object()) {
            if (!it->contains("type") || !it->contains("count")) {
                report(msg, "tread pattern pitch object requires type and count.\n");
                return ReadStep::failed;
            }
            p.pitch = it->at("type").get<std::string>();
            p.pitch_count = read_int(it->at("count"));
        } else {
            report(msg, "tread pattern pitch must be a string or object.\n");
            return ReadStep::failed;
        }
    }
    // A bare number iterates as a single entry, so it gets through here and is refused by validate
    // as a sequence shorter than two.
    if (const auto it = j.find("pitch_seq"); it != j.end())
        for (const json &entry : *it) p.pitch_seq.push_back(entry.get<double>());
    if (const auto it = j.find("sketches"); it != j.end()) {
        for (const json &polygon : *it) {
            TreadPolygon outline;
            for (const json &point : polygon) {
                // The size test guards the indexing below. A pair holding something other than
                // numbers passes it, but then fails in the conversion with a type error.
                if (!point.is_array() || point.size() != 2) {
                    report(msg, "invalid tread sketch point in %s\n", path);
                    return ReadStep::failed;
                }
                outline.push_back({point[0].get<double>(), point[1].get<double>()});
            }
            if (outline.size() < 3) {
                report(msg, "tread sketch polygons must have at least three points.\n");
                return ReadStep::failed;
            }
            p.sketches.push_back(std::move(outline));
        }
    }
    // Has to run after type, terrain, block and sipes are read, because the range depends on them.
    // Only the default is fitted: for a large-block lug the default 30 becomes 24, while an
    // explicit 30 is left alone and refused by validate.
    if (!j.contains("pattern_count")) {
        const auto [lo, hi] = tread_pattern_count_range(p);
        p.pattern_count = std::max(p.pattern_count, lo);
        p.pattern_count = std::min(p.pattern_count, hi);
    }
    return ReadStep::ok;
}

// Both ends are included.
bool in_range(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

// Step 11 of the reader: the allowed values of every field.
bool validate(const TreadPattern &p, struct zu_vls *msg) {
    if (p.schema_version != 1) {
        if (msg) zu_vls_printf(msg, "unsupported tread pattern schema_version %d.\n", p.schema_version);
        return false;
    }
    // Comes before the count range is used, since tread_pattern_count_range would quietly treat an
    // unknown word as its default case.
    if (!one_of(p.type, {"rib", "lug", "block", "hybrid"}) ||
        !one_of(p.symmetry, {"symmetric", "asymmetric", "directional"}) ||
        !one_of(p.terrain, {"HT", "AT", "MT"}) ||
        !one_of(p.axle, {"all", "steer", "drive", "trailer"}) ||
        !one_of(p.block, {"small", "medium", "large"}) ||
        !one_of(p.sipes, {"none", "low", "medium", "dense"}) ||
        !one_of(p.shoulder, {"closed", "semi-open", "open"}) ||
        !one_of(p.center, {"continuous", "broken", "ribbed"})) {
        report(msg, "tread pattern contains an unsupported enum value.\n");
        return false;
    }
    // The wide limits of 3 to 512 come first; the pattern's own range is tested next. Integers
    // saturated by read_int end up refused here.
    if (!in_range(p.void_ratio, 0.1, 0.7) || p.grooves < 1 || p.grooves > 8 ||
        !in_range(p.groove_angle, 0, 60) || (p.shape != 1 && p.shape != 2) ||
        p.pattern_count < 3 || p.pattern_count > 512) {
        report(msg, "tread pattern numeric values are outside supported ranges.\n");
        return false;
    }
    // A plain rib allows 12 to 64, so an explicit count of 70 passes the wide limits above and
    // fails here.
    const auto [lo, hi] = tread_pattern_count_range(p);
    if (p.pattern_count < lo || p.pattern_count > hi) {
        if (msg) zu_vls_printf(msg, "tread pattern_count must be between %d and %d for this pattern.\n", lo, hi);
        return false;
    }
    if (p.pitch != "uniform" && p.pitch != "variable") {
        report(msg, "tread pattern pitch must be uniform or variable.\n");
        return false;
    }
    // A pitch count of 0 means not given and is accepted, whereas 1 is refused. The test applies
    // to variable pitch alone.
    if (p.pitch == "variable" && p.pitch_count != 0 && (p.pitch_count < 2 || p.pitch_count > 8)) {
        report(msg, "tread pattern pitch count is outside supported range.\n");
        return false;
    }
    // An empty sequence means not given. Otherwise it needs 2 to 16 entries, each from 0.5 to 2.0.
    if (!p.pitch_seq.empty()) {
        if (p.pitch_seq.size() < 2 || p.pitch_seq.size() > 16) {
            report(msg, "tread pattern pitch_seq length is outside supported range.\n");
            return false;
        }
        for (double e : p.pitch_seq) {
            if (!in_range(e, 0.5, 2.0)) {
                report(msg, "tread pattern pitch_seq entries must be between 0.5 and 2.0.\n");
                return false;
            }
        }
    }
    for (const TreadPolygon &polygon : p.sketches) {
        if (polygon.size() < 3) {
            report(msg, "tread sketch polygons must have at least three points.\n");
            return false;
        }
    }
    for (const TreadPolygon &polygon : p.sketches) {
        for (const TreadPoint &pt : polygon) {
            if (!std::isfinite(pt[0]) || !std::isfinite(pt[1])) {
                report(msg, "tread sketch points must be finite.\n");
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool read_tread_pattern_file(const char *path, TreadPattern &pattern, struct zu_vls *msg) {
    const char *shown = path ? path : "";
    std::ifstream in;
    // A null path leaves the stream closed, so it takes the same failure branch as a file that
    // can't be opened.
    if (path) in.open(path, std::ios::binary);
    if (!in.is_open()) {
        report(msg, "unable to open tread pattern file: %s\n", shown);
        return false;
    }
    // Syntax errors, missing required keys and wrong value types all derive from json::exception,
    // so one handler reports them with the library's text.
    try {
        const json j = json::parse(in);
        if (!j.is_object()) {
            report(msg, "tread pattern file must contain a JSON object: %s\n", shown);
            return false;
        }
        // The object's keys iterate in sorted order, so the first unknown one is reported.
        for (const auto &item : j.items()) {
            if (!is_known_key(item.key())) {
                report(msg, "unsupported tread pattern field '%s' in %s\n", item.key().c_str(), shown);
                return false;
            }
        }
        // The message has already been written by read_fields. From here on pattern has been
        // overwritten, even if the result is false, so callers must use it only after true.
        if (read_fields(j, shown, pattern, msg) != ReadStep::ok) return false;
    } catch (const json::exception &e) {
        report(msg, "failed to parse tread pattern file %s: %s\n", shown, e.what());
        return false;
    }
    return validate(pattern, msg);
}

std::string tread_pattern_to_json(const TreadPattern &p) {
    // The library's default object type keeps its keys sorted, so the order of the assignments
    // below has no effect on the text.
    json j = json::object();
    j["$schema"] = kTreadSchema;
    j["schema_version"] = p.schema_version;
    j["id"] = p.id;
    j["description"] = p.description;
    j["type"] = p.type;
    j["symmetry"] = p.symmetry;
    j["terrain"] = p.terrain;
    j["axle"] = p.axle;
    j["void"] = p.void_ratio;
    j["grooves"] = p.grooves;
    j["groove_angle"] = p.groove_angle;
    j["block"] = p.block;
    // Writes the object form only when there is a count to keep, for example type "variable" with
    // count 3. A bare word reads back with a count of 0.
    if (p.pitch == "variable" && p.pitch_count != 0)
        j["pitch"] = {{"type", p.pitch}, {"count", p.pitch_count}};
    else
        j["pitch"] = p.pitch;
    j["sipes"] = p.sipes;
    j["shoulder"] = p.shoulder;
    j["center"] = p.center;
    j["tie_bars"] = p.tie_bars;
    j["shape"] = p.shape;
    j["pattern_count"] = p.pattern_count;
    // An empty sequence is left out, and the reader then leaves it empty too. Sketches are treated
    // the same way.
    if (!p.pitch_seq.empty()) j["pitch_seq"] = p.pitch_seq;
    if (!p.sketches.empty()) {
        json sketches = json::array();
        for (const TreadPolygon &polygon : p.sketches) {
            json outline = json::array();
            // The braced pair becomes a two-element array, the form the reader demands for a
            // point.
            for (const TreadPoint &pt : polygon) outline.push_back({pt[0], pt[1]});
            sketches.push_back(std::move(outline));
        }
        j["sketches"] = std::move(sketches);
    }
    // Strings that are not valid UTF-8 are written with replacement characters, never refused.
    return j.dump(2, ' ', false, json::error_handler_t::replace);
}
