// One tire written whole: the body, the wheel, the air inside and the top combination with the
// attributes that record how the tire was made, first as a dry run and then for real.

#include <zu/avs.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "tire_geometry.h"

namespace {

// Seventeen significant digits let a double be read back from the text unchanged; 0.1, for
// instance, is stored as 0.10000000000000001.
std::string g17(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// A number truncated towards zero and written as an integer.
std::string truncated(double v) {
    // With %.0f the largest double runs to 309 digits, so the buffer has to be far bigger than the
    // one in g17. The explicit trunc matters because %.0f rounds by itself: 17.7 would come out as
    // 18 instead of 17.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", std::trunc(v));
    return buf;
}

// Fills avs (initialised here) with the attributes of the tire's top combination.
void tire_attributes(const TireSpec &spec, zu_attribute_value_set *avs) {
    zu_avs_init_empty(avs);
    const TireDimensions &d = spec.dims;
    const TreadSettings &t = spec.tread;
    auto add = [&](const char *key, const std::string &value) {
        zu_avs_add(avs, key, value.c_str());
    };
    add("tire::generator", "ged tire");
    add("tire::schema_version", "1");
    add("tire::name", spec.top_name);
    // 215.0, 55.0 and 17.0 give "215/55R17". Fractions are dropped here, but the three attributes
    // below keep the full values.
    add("tire::iso", truncated(spec.width_mm) + "/" + truncated(spec.aspect_ratio) + "R" +
                         truncated(spec.rim_diameter_in));
    add("tire::width_mm", g17(spec.width_mm));
    add("tire::aspect_ratio", g17(spec.aspect_ratio));
    add("tire::rim_diameter_in", g17(spec.rim_diameter_in));
    add("tire::wheel_enabled", spec.wheel_enabled ? "1" : "0");
    add("tire::tread_enabled", t.shape != 0 ? "1" : "0");
    add("tire::tread_shape", std::to_string(t.shape));
    add("tire::tread_pattern_count", std::to_string(t.pattern_count));
    add("tire::tread_depth_mm", g17(t.depth_mm));
    add("tire::tread_pattern_id", t.pattern_id.empty() ? "none" : t.pattern_id);
    add("tire::tread_pattern_source", t.source.empty() ? "none" : t.source);
    // These two keys are left out when empty, whereas the pattern id and source above are written
    // as "none"; a reader has to allow for a missing key here.
    if (!t.file.empty()) add("tire::tread_pattern_file", t.file);
    if (!t.json.empty()) add("tire::tread_pattern_json", t.json);
    add("tire::tread_sketch_count", std::to_string(t.elements.size()));
    add("tire::outer_radius_mm", g17(d.outer_radius_mm));
    add("tire::outer_radius_with_tread_offset_mm", g17(d.outer_radius_with_tread_offset_mm));
    add("tire::rim_radius_mm", g17(d.rim_radius_mm));
    add("tire::tread_width_mm", g17(d.tread_width_mm));
    add("tire::hub_width_mm", g17(d.hub_width_mm));
    add("tire::sidewall_width_mm", g17(d.sidewall_width_mm));
    add("tire::sidewall_max_radius_mm", g17(d.sidewall_max_radius_mm));
    add("tire::thickness_mm", g17(d.thickness_mm));
}

// The writer's error after a failed pass, as "<what>: <error>.\n" or "<what>.\n".
void report_failure(struct zu_vls *result, const char *what, const GeneratedObjectWriter &w) {
    if (!result) return;
    if (w.error().empty())
        zu_vls_printf(result, "%s.\n", what);
    else
        zu_vls_printf(result, "%s: %s.\n", what, w.error().c_str());
}

}  // namespace

// Both passes of generate_tire run this same sequence, and the first failing step ends it with 1.
// The body comes first because the air and the top combination refer to objects by the names it
// writes.
int build_tire_objects(GeneratedObjectWriter &w, const TireSpec &spec) {
    const std::string &prefix = spec.name_prefix;
    const TireDimensions &d = spec.dims;
    auto name = [&](const char *part, const char *suffix) {
        return object_name(prefix, part, suffix);
    };

    // All the lengths are plain doubles, so a swapped pair still compiles; the order has to match
    // the parameters p0, p1, p2, width, p4, R, p6, p7 and thickness.
    if (build_tire_body(w, prefix, d.tread_width_mm, d.crown_height_mm, d.sidewall_offset_mm,
                        d.sidewall_width_mm, d.sidewall_max_radius_mm, d.outer_radius_mm,
                        d.hub_width_mm, d.rim_radius_mm, d.thickness_mm, spec.tread))
        return 1;
    if (spec.wheel_enabled &&
        build_wheel(w, prefix, d.hub_width_mm, d.rim_radius_mm, d.thickness_mm / 2.0))
        return 1;

    // The air: the space inside the rim radius less the rim, and the hollow of the tire.
    const point_t base = {0, -d.hub_width_mm / 2.0, 0};
    const vect_t height = {0, d.hub_width_mm, 0};
    if (w.add_rcc(name("air.cyl", ".s"), base, height, d.rim_radius_mm)) return 1;
    zu_list air;
    ZU_LIST_INIT(&air);
    // Guarded by the same flag as build_wheel, so the clearance names a wheel object only when the
    // wheel has been built.
    if (spec.wheel_enabled) {
        zu_list clearance;
        ZU_LIST_INIT(&clearance);
        mk_addmember(name("air.cyl", ".s").c_str(), &clearance, nullptr, WMOP_UNION);
        mk_addmember(name("wheel.rim-solid", ".c").c_str(), &clearance, nullptr, WMOP_SUBTRACT);
        if (w.add_comb(name("air.wheel-clearance", ".c"), &clearance, 0, nullptr, nullptr, nullptr,
                       0))
            return 1;
        mk_addmember(name("air.wheel-clearance", ".c").c_str(), &air, nullptr, WMOP_UNION);
    }
    // The same combination is subtracted from the outer body in write_tire_region, so the air's
    // outer boundary is exactly the rubber's inner surface.
    mk_addmember(name("tire.inner-cut", ".c").c_str(), &air, nullptr, WMOP_UNION);
    if (w.add_comb(name("air", ".r"), &air, 1, "air", nullptr, nullptr, 1)) return 1;

    // The top stays a plain combination, with 0 as the third argument, since its members are
    // already regions.
    zu_list top;
    ZU_LIST_INIT(&top);
    mk_addmember(name("tire", ".r").c_str(), &top, nullptr, WMOP_UNION);
    mk_addmember(name("air", ".r").c_str(), &top, nullptr, WMOP_UNION);
    if (spec.wheel_enabled) mk_addmember(name("wheel", ".r").c_str(), &top, nullptr, WMOP_UNION);
    if (w.add_comb(spec.top_name, &top, 0, nullptr, nullptr, nullptr, 0)) return 1;
    // The set's storage is handed over; the record itself lives here.
    zu_attribute_value_set avs;
    // Attributes are attached by object name, so this has to follow the add_comb that writes the
    // top; a failure before this point leaves none set.
    tire_attributes(spec, &avs);
    return w.set_attributes(spec.top_name, &avs);
}

int generate_tire(struct rt_wdb *wdbp, const TireSpec &spec, struct zu_vls *result) {
    {
        // The dry writer lives in its own block and is destroyed before the real one is created. A
        // spec whose conics cannot be solved therefore fails here, before the real pass starts.
        GeneratedObjectWriter dry(wdbp, true);
        if (build_tire_objects(dry, spec)) {
            report_failure(result, "generated object preflight failed", dry);
            dry.cleanup(result);
            return 1;
        }
        dry.cleanup(nullptr);
    }
    GeneratedObjectWriter w(wdbp, false);
    if (build_tire_objects(w, spec)) {
        report_failure(result, "failed to generate tire geometry", w);
        w.cleanup(result);
        return 1;
    }
    // Reached only when every step of the real pass has succeeded; the failing path above calls
    // cleanup and returns without it.
    w.set_committed();
    return 0;
}
