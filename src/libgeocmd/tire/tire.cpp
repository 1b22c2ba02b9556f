// tire: a tire from an ISO size, with its wheel, air and tread grooves; the list of tread presets;
// and the sampler of eleven tires of different vehicle classes under one combination "all".

#include <dbwrite/wdb.h>
#include <geocmd/ged.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/scan.h>
#include <zu/vls.h>

#include <cstring>
#include <string>
#include <vector>

#include "../ged_checks_private.h"
#include "../ged_private.h"
#include "tire_geometry.h"

namespace {

// Shown both in the help text and as the argument hint of the dimension options; 215/55R17 is an
// example that parse_iso_size accepts.
constexpr const char *kIsoForm = "<width-mm>/<aspect-percent>R<rim-diameter-in>";

// The option parser writes through pointers to these members, so each type must match its
// converter in the table of ged_tire_core: int for flags, booleans and counts, double for
// measures, const char * for strings. An option not given keeps the value set here, which makes a
// bare command a 215/55R17 tire with a wheel.
struct TireOptions {
    int help = 0;
    int list = 0;
    const char *name = nullptr;
    int wheel = 1;
    double iso[3] = {215.0, 55.0, 17.0};
    double width = 0, aspect_ratio = 0, rim_diameter = 0;
    double tread_depth = 11.0;
    double hub_width = 0, sidewall_max_radius = 0, thickness = 0;
    const char *preset = nullptr;
    const char *pattern_file = nullptr;
    const char *demo_file = nullptr;
    int pattern_count = 0;
    int tread_shape = 0;
};

void write_help(struct zu_vls *out, const char *cmd, const zu_opt_desc *desc) {
    zu_vls_printf(out, "Usage: %s [options] [obj_name]\n", cmd);
    // The description is allocated for the caller and must be released here; when there is none,
    // the heading is left out too.
    if (char *options = zu_opt_describe(desc, nullptr)) {
        zu_vls_printf(out, "Options:\n%s\n", options);
        zu_free(options, "tire help");
    }
    zu_vls_printf(
        out,
        "\nStandard ISO formatting for tire dimensions is of the form %s, where <width> is in mm, "
        "<aspect> is a ratio, and <rim diameter> is in inches.\n",
        kIsoForm);
    zu_vls_printf(out,
                  "\nUse --list-tread-patterns to show named tread presets.  --tread-pattern "
                  "accepts a preset "
                  "name; legacy values 1 and 2 map to legacy-rib and legacy-block.\n");
    zu_vls_printf(out,
                  "\nUse --demo-file file.g to generate a grid of varied tire examples.  When run "
                  "from KEDRA, "
                  "the sampler is written to the current database.\n");
}

void write_preset_list(struct zu_vls *out) {
    zu_vls_printf(out, "Available tread patterns:\n");
    for (const TreadPattern &p : tread_pattern_catalogue())
        zu_vls_printf(out, "  %-16s %s (type=%s, terrain=%s, shape=%d, count=%d)\n", p.id.c_str(),
                      p.description.c_str(), p.type.c_str(), p.terrain.c_str(), p.shape,
                      p.pattern_count);
}

// The sampler's failure, "<what>: <error>.\n" or "<what>.\n".
void report_demo_failure(struct zu_vls *out, const char *what, const GeneratedObjectWriter &w) {
    if (w.error().empty())
        zu_vls_printf(out, "%s.\n", what);
    else
        zu_vls_printf(out, "%s: %s.\n", what, w.error().c_str());
}

int demo_pass(GeneratedObjectWriter &w, const std::vector<TireSpec> &specs, const char *demo_file) {
    // Used for both the dry and the real pass, so the two ask for the same names in the same
    // order. The tires come first because the assembly refers to them by name. The first failure
    // ends the pass, and its message stays in the writer.
    for (const TireSpec &spec : specs)
        if (build_tire_objects(w, spec)) return 1;
    return write_demo_assembly(w, demo_file);
}

}  // namespace

// Option converter: returns 1 for the one argument it used, or −1 on error. The target must have
// room for three doubles, or be null to check the text only.
int parse_iso_size(struct zu_vls *msgs, size_t argc, const char **argv, void *target) {
    if (argc < 1 || !argv || !argv[0] || !argv[0][0]) {
        if (msgs)
            zu_vls_printf(msgs, "ERROR: missing required argument: %s\n", "ISO tire dimensions");
        return -1;
    }
    const char *arg = argv[0];
    // Starting at −1 shows whether the scan got as far as %n, which is not counted among the five
    // items.
    int width = 0, aspect = 0, rim = 0, consumed = -1;
    char slash = 0, r = 0;
    const int items = zu_sscanf(arg, "%d%c%d%c%d%n", &width, &slash, &aspect, &r, &rim, &consumed);
    // Comparing the consumed length with the whole string rejects trailing text. "215/55R17" is
    // read to its end, 9 characters, but "215/55R17.5" also stops after 9 of its 11 and is
    // refused.
    if (items == 5 && consumed >= 0 && static_cast<size_t>(consumed) == std::strlen(arg) &&
        slash == '/' && (r == 'R' || r == 'r') && width > 0 && aspect > 0 && rim > 0) {
        // Nothing is stored until the whole text has passed, so a bad size leaves the previous
        // three values intact.
        if (target) {
            double *size = static_cast<double *>(target);
            size[0] = width;
            size[1] = aspect;
            size[2] = rim;
        }
        return 1;
    }
    if (msgs) zu_vls_printf(msgs, "Invalid ISO specification string: %s\n", arg);
    return -1;
}

const std::vector<TireDemoEntry> &tire_demo_table() {
    // Built on the first call and kept, so the returned reference stays valid. The last two
    // numbers of a row are its x and y position; rows sharing a y form one line of the layout.
    // Names must differ from one another and from "all", since they become object names in one
    // writer.
    static const std::vector<TireDemoEntry> table = {
        {"compact_car", "highway-rib", 175, 65, 14, 9, 5, 28, -2600, -3200},
        {"family_sedan", "highway-rib", 215, 55, 17, 10, 7, 32, -1100, -3200},
        {"performance_coupe", "highway-rib", 275, 35, 20, 8, 9, 32, 500, -3200},
        {"winter_suv", "winter-siped", 235, 60, 18, 12, 8, 28, 2200, -3200},
        {"delivery_van", "commercial-rib", 225, 75, 16, 14, 7, 32, -3100, 0},
        {"pickup_truck", "all-terrain", 265, 70, 17, 16, 8, 14, -1200, 0},
        {"semi_tractor", "commercial-rib", 315, 80, 22, 20, 9, 32, 900, 0},
        {"city_bus", "commercial-rib", 275, 70, 22, 18, 8.5, 32, 3100, 0},
        {"farm_tractor", "mud-terrain", 650, 65, 38, 58, 22, 16, -3100, 4200},
        {"wheel_loader", "mud-terrain", 875, 65, 29, 70, 26, 14, -800, 4200},
        {"mining_haul_truck", "mud-terrain", 1500, 80, 63, 90, 44, 12, 2800, 4200},
    };
    return table;
}

int write_demo_assembly(GeneratedObjectWriter &w, const char *demo_file) {
    const std::vector<TireDemoEntry> &table = tire_demo_table();
    zu_list members;
    ZU_LIST_INIT(&members);
    for (const TireDemoEntry &row : table) {
        mat_t m;
        MAT_IDN(m);
        // Moves the tire to its place in the grid; the tire objects themselves are not shifted,
        // only their use in "all" is.
        MAT_DELTAS(m, row.x, row.y, 0);
        mk_addmember(row.name, &members, m, WMOP_UNION);
    }
    // add_comb takes over the member list even when it fails, so nothing is freed here. The
    // attribute set is initialised only afterwards, so this return has no storage to release.
    if (w.add_comb("all", &members, 0, nullptr, nullptr, nullptr, 0)) return 1;
    zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    zu_avs_add(&avs, "tire::generator", "ged tire");
    zu_avs_add(&avs, "tire::demo", "1");
    zu_avs_add(&avs, "tire::demo_file", demo_file ? demo_file : "");
    zu_avs_add(&avs, "tire::demo_layout",
               "rows by vehicle class, increasing tire scale left to right");
    // Taken from the table, so a new row changes the recorded count by itself.
    zu_avs_add(&avs, "tire::demo_count", std::to_string(table.size()).c_str());
    // set_attributes releases the set on success, failure and dry run alike.
    return w.set_attributes("all", &avs);
}

int generate_tire_demo(struct ged *gedp, const char *demo_file) {
    struct zu_vls *out = gedp->ged_result;
    std::vector<TireSpec> specs;
    // All specifications are built before a writer exists, so one bad row ends the command with
    // nothing written. Inputs not set here keep the defaults of TireSpecInputs.
    for (const TireDemoEntry &row : tire_demo_table()) {
        TireSpecInputs in;
        in.name = row.name;
        in.wheel = 1;
        in.tread_shape = 0;
        in.pattern_count = row.pattern_count;
        in.preset = row.preset;
        in.width = row.width_mm;
        in.aspect_ratio = row.aspect_ratio;
        in.rim_diameter = row.rim_diameter_in;
        in.tread_depth = row.tread_depth;
        in.hub_width = row.hub_width_in;
        std::optional<TireSpec> spec = build_tire_spec(gedp, in);
        if (!spec) return GED_ERROR;
        specs.push_back(std::move(*spec));
    }

    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, 0);
    {
        // The rehearsal finds name clashes before the first write. If an object "all" already
        // exists, a real pass would meet it only after writing eleven tires and would then have to
        // delete them again.
        GeneratedObjectWriter dry(wdbp, true);
        if (demo_pass(dry, specs, demo_file)) {
            report_demo_failure(out, "generated tire demo preflight failed", dry);
            dry.cleanup(out);
            return GED_ERROR;
        }
        // In a dry run this just forgets the recorded names; the database is not touched.
        dry.cleanup(nullptr);
    }
    // A fresh writer is needed, because the dry flag is fixed at construction and the names from
    // the rehearsal would count as duplicates.
    GeneratedObjectWriter w(wdbp, false);
    if (demo_pass(w, specs, demo_file)) {
        report_demo_failure(out, "failed to generate tire demo", w);
        // Called here rather than left to the destructor so that objects which could not be
        // deleted are named in the result.
        w.cleanup(out);
        return GED_ERROR;
    }
    // Must come before the writer goes out of scope, or its destructor would delete the objects
    // just written.
    w.set_committed();
    mk_id(wdbp, "Tire demo");
    zu_vls_printf(out, "generated tire demo sampler with %zu tires", specs.size());
    if (demo_file && *demo_file) zu_vls_printf(out, " for %s", demo_file);
    zu_vls_printf(out, ".\n");
    return GED_OK;
}

int ged_tire_core(struct ged *gedp, int argc, const char *argv[]) {
    // Tested before the options are read, so help and the preset list also need a writable
    // database.
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    struct zu_vls *out = gedp->ged_result;
    zu_vls_trunc(out, 0);
    const char *cmd = argc > 0 && argv && argv[0] ? argv[0] : "tire";

    TireOptions o;
    // The entries point into o, which must therefore outlive the parse. Help is reachable as h and
    // ?, and dimensions as d and ISO; the second entry of each pair has an empty description. The
    // row of nulls ends the table.
    const zu_opt_desc desc[] = {
        {"h", "help", "", nullptr, &o.help, "Print help and exit"},
        {"?", "", "", nullptr, &o.help, ""},
        {"n", "obj-name", "name", zu_opt_str, &o.name, "Set top-level object name"},
        {"w", "wheel", "bool", zu_opt_bool, &o.wheel, "Enable/disable wheel (default is enabled)."},
        {"d", "dimensions", kIsoForm, parse_iso_size, o.iso,
         "Specify tire dimensions using ISO style inputs"},
        {"", "ISO", kIsoForm, parse_iso_size, o.iso, ""},
        {"W", "width", "#", zu_opt_fastf_t, &o.width, "Tire width (mm).  Overrides -d"},
        {"R", "aspect-ratio", "#", zu_opt_fastf_t, &o.aspect_ratio,
         "Aspect ratio (#/100). Overrides -d."},
        {"D", "rim-diameter", "#", zu_opt_fastf_t, &o.rim_diameter,
         "Rim diameter (inches). Overrides -d."},
        {"g", "tread-depth", "#", zu_opt_fastf_t, &o.tread_depth, "Tread depth (1/32 inch)"},
        {"j", "hub-width", "#", zu_opt_fastf_t, &o.hub_width, "Rim width (inches)"},
        {"s", "max-sidewall-radius", "#", zu_opt_fastf_t, &o.sidewall_max_radius,
         "Maximum sidewall radius (mm)"},
        {"u", "tire-thickness", "#", zu_opt_fastf_t, &o.thickness, "Tire thickness (mm)"},
        {"p", "tread-pattern", "name", zu_opt_str, &o.preset,
         "Tread pattern preset name. Legacy aliases 1 and 2 are accepted."},
        {"c", "tread-pattern-cnt", "#", zu_opt_int, &o.pattern_count,
         "Number of tread patterns around tire"},
        {"t", "tread-shape", "#", zu_opt_int, &o.tread_shape,
         "Tread shape profile (integer id, range 1 - 2)"},
        {"", "tread-pattern-file", "file", zu_opt_str, &o.pattern_file,
         "Read a custom JSON tread pattern definition"},
        {"", "list-tread-patterns", "", nullptr, &o.list,
         "List available tread pattern presets and exit"},
        {"", "demo-file", "file.g", zu_opt_str, &o.demo_file,
         "Generate a grid of varied sample tires"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    };

    // Everything after the command name; what is no option stays at the front as operands.
    // The vector ends with a null entry, so that an empty one is still a vector.
    std::vector<const char *> words;
    for (int i = 1; i < argc; ++i) words.push_back(argv[i]);
    // Counted before the null entry is added, so the parser does not see that entry as an
    // argument.
    const size_t nwords = words.size();
    words.push_back(nullptr);
    struct zu_vls msgs;
    zu_vls_init(&msgs);
    // Returns how many operands remain, now at the front of words, or a negative number on a parse
    // error explained in msgs.
    const int left = zu_opt_parse(&msgs, nwords, words.data(), desc);
    if (left < 0) {
        zu_vls_printf(out, "%s\n", zu_vls_cstr(&msgs));
        zu_vls_free(&msgs);
        return GED_ERROR;
    }
    zu_vls_free(&msgs);

    // The modes are tried in a fixed order: help, then the preset list, then the sampler, then a
    // single tire. The first one asked for wins and the rest are ignored.
    if (o.help) {
        write_help(out, cmd, desc);
        return GED_ERROR;
    }
    if (o.list) {
        write_preset_list(out);
        return GED_OK;
    }
    if (o.demo_file) {
        // The sampler takes its tires from the table, so an object name makes no sense here and is
        // refused; other options given with it have no effect.
        if (left > 0) {
            zu_vls_sprintf(out, "unknown args supplied.\n");
            return GED_ERROR;
        }
        return generate_tire_demo(gedp, o.demo_file);
    }

    TireSpecInputs in;
    in.name = o.name;
    in.wheel = o.wheel;
    in.tread_shape = o.tread_shape;
    in.pattern_count = o.pattern_count;
    in.preset = o.preset;
    in.pattern_file = o.pattern_file;
    // The ISO values and the separate options travel side by side, and build_tire_spec settles
    // which one counts. With -d 235/60R18 -W 245, width is 235 and width_override is 245.
    in.width = o.iso[0];
    in.aspect_ratio = o.iso[1];
    in.rim_diameter = o.iso[2];
    in.width_override = o.width;
    in.aspect_ratio_override = o.aspect_ratio;
    in.rim_diameter_override = o.rim_diameter;
    in.tread_depth = o.tread_depth;
    in.thickness = o.thickness;
    in.hub_width = o.hub_width;
    in.sidewall_max_radius = o.sidewall_max_radius;
    // Only the first left entries are operands; what lies behind them in words must not be read as
    // such.
    for (int i = 0; i < left; ++i) in.operands.emplace_back(words[i]);
    std::optional<TireSpec> spec = build_tire_spec(gedp, in);
    if (!spec) return GED_ERROR;

    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, 0);
    // Printed from the finished specification, and before generation, so the figures are in the
    // result even when writing the objects fails.
    zu_vls_printf(out, "width = %f\n", spec->width_mm);
    zu_vls_printf(out, "ratio = %f\n", spec->aspect_ratio);
    zu_vls_printf(out, "radius = %f\n", spec->rim_diameter_in);
    zu_vls_printf(out, "radius of sidewall max: %f\n", spec->dims.sidewall_max_radius_mm);
    // A nonzero return means failure; out is passed along as the message string, and the title
    // below is then not set.
    if (generate_tire(wdbp, *spec, out)) return GED_ERROR;
    mk_id(wdbp, "Tire");
    return GED_OK;
}
