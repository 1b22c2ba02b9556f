// The program's top level: the command line, the single propeller or the demo file, and the
// one handler that reports every raised error.
#include "propeller.h"

#include <dbwrite/wdb.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <zu/bomb.h>
#include <zu/dir.h>
#include <zu/list.h>
#include <zu/log.h>

namespace propeller {

// Values are positional, so their order must follow the fields of DemoSample. The row index
// matters too: demo_sample_options turns it into a grid place, and row 0 is the one that starts
// the output file.
const std::vector<DemoSample> &demo_samples()
{
    constexpr int B = MODE_BOT, R = MODE_BREP;
    constexpr int CY = HUB_CYLINDRICAL, TC = HUB_TRUNCATED_CONE, CB = HUB_CONVEX_BARREL;
    constexpr int ISO = SHAFT_ISO_1_10, SAE = SHAFT_SAE_1_16;
    // Built on the first call and kept for the whole run, so the returned reference and the row
    // names stay valid for callers.
    static const std::vector<DemoSample> rows = {
        {"bot_00_baseline", B, 700, 4, 0.65, 1.0, 0, 0, 0.2, 0.22, TC, ISO, true, 1.08, 0.01, 10, 21, 16, 48},
        {"bot_01_low_area_3blade", B, 680, 3, 0.38, 0.85, 0, 12, 0.18, 0.21, CY, ISO, true, 1.08, 0.01, 10, 21, 16, 48},
        {"bot_02_high_area_5blade", B, 720, 5, 1.05, 1.15, 3, 18, 0.22, 0.25, TC, SAE, true, 1.08, 0.012, 11, 23, 16, 48},
        {"bot_03_barrel_hub", B, 700, 4, 0.75, 1.05, -2, 24, 0.21, 0.24, CB, ISO, true, 1.14, 0.01, 10, 21, 18, 48},
        {"bot_04_no_fairing", B, 660, 4, 0.55, 0.95, 0, -16, 0.19, 0.2, TC, SAE, false, 1.08, 0.01, 10, 21, 16, 48},
        {"bot_05_7blade_skewed", B, 760, 7, 0.9, 1.25, 5, 30, 0.22, 0.24, TC, ISO, true, 1.08, 0.012, 10, 21, 16, 48},
        {"bot_06_2blade_fast", B, 720, 2, 0.45, 1.35, 2, 10, 0.2, 0.22, CY, ISO, true, 1.08, 0.01, 11, 23, 16, 48},
        {"bot_07_long_hub", B, 690, 4, 0.7, 0.9, -4, 8, 0.2, 0.28, CB, SAE, true, 1.1, 0.01, 10, 21, 18, 48},
        {"bot_08_short_hub_high_pitch", B, 700, 5, 0.82, 1.4, 0, 20, 0.18, 0.18, TC, ISO, true, 1.08, 0.01, 10, 21, 16, 48},
        {"bot_09_reverse_skew", B, 700, 4, 0.68, 1.05, 2, -25, 0.21, 0.22, TC, SAE, true, 1.08, 0.01, 10, 21, 16, 48},
        {"bot_10_low_pitch_barrel", B, 670, 3, 0.62, 0.7, 0, 14, 0.2, 0.23, CB, ISO, false, 1.16, 0.01, 10, 21, 18, 48},
        {"bot_11_large_diameter", B, 820, 6, 0.78, 1.1, 4, 22, 0.22, 0.24, TC, ISO, true, 1.08, 0.012, 10, 21, 16, 48},
        {"brep_12_baseline", R, 700, 4, 0.65, 1.0, 0, 0, 0.2, 0.22, TC, ISO, true, 1.08, 0.01, 7, 15, 14, 36},
        {"brep_13_barrel_hub", R, 700, 4, 0.74, 1.05, 2, 18, 0.21, 0.24, CB, SAE, true, 1.12, 0.01, 7, 15, 14, 36},
        {"brep_14_5blade", R, 720, 5, 0.92, 1.15, 3, 20, 0.22, 0.24, TC, ISO, true, 1.08, 0.012, 7, 15, 14, 36},
        {"brep_15_no_fairing", R, 670, 3, 0.55, 0.9, 0, -14, 0.19, 0.21, CY, SAE, false, 1.08, 0.01, 7, 15, 14, 36},
        {"brep_16_high_pitch", R, 700, 4, 0.7, 1.35, 4, 24, 0.2, 0.22, TC, ISO, true, 1.08, 0.01, 7, 15, 14, 36},
        {"brep_17_7blade", R, 760, 7, 0.86, 1.2, 4, 26, 0.22, 0.24, TC, SAE, true, 1.08, 0.012, 7, 15, 14, 36},
    };
    return rows;
}

// Copies one table row into a full option set. Options without a column in the table, such as
// blade_edge_thickness_ratio, keep their defaults. An index past the last row makes at() throw
// std::out_of_range.
PropellerOptions demo_sample_options(std::size_t i, const std::string &path)
{
    const DemoSample &row = demo_samples().at(i);
    PropellerOptions o;
    o.output = path;
    o.name = row.name;
    o.geometry_mode = row.mode;
    o.diameter = row.diameter;
    o.blades = row.blades;
    o.ae_ao = row.ae_ao;
    o.pd_tip = row.pd_tip;
    o.rake_angle_deg = row.rake;
    o.skew_max_deg = row.skew;
    o.hub_diameter_ratio = row.hub_diameter_ratio;
    o.hub_length_ratio = row.hub_length_ratio;
    o.hub_profile = row.hub_profile;
    o.shaft_standard = row.shaft_standard;
    o.include_fairing_cap = row.fairing_cap;
    o.hub_barrel_swell_ratio = row.swell;
    o.root_overlap_ratio = row.overlap;
    o.radial_stations = row.stations;
    o.chord_points = row.chord_points;
    o.hub_longitudinal_slices = row.slices;
    o.hub_angular_segments = row.segments;
    // Places samples on a grid six wide with a pitch of 1500: row 13 lands at x = 1500, y = 3000.
    // The integer division must happen before the cast, or y would drift within a row. The largest
    // diameter, 820, fits well inside the pitch.
    o.x_offset = static_cast<double>(i % 6) * 1500.0;
    o.y_offset = static_cast<double>(i / 6) * 1500.0;
    o.z_offset = 0.0;
    // Just one of the two flags is set for each sample: the first replaces any earlier file, and
    // the rest add to it.
    o.force = i == 0;
    o.append = i != 0;
    return o;
}

// Generates the samples one after another into the same file, then reopens that file to add a comb
// named "all" that unites their regions.
void write_demo_file(const std::string &path)
{
    const auto &rows = demo_samples();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        PropellerOptions o = demo_sample_options(i, path);
        // Must run before generate_propeller, because it also fills in the hub sizes that the
        // table leaves unset.
        validate_options(o);
        zu_log("[%zu] %s %s\n", i, mode_word(o.geometry_mode), rows[i].name);
        generate_propeller(o);
    }
    // Only the path and the append flag are needed here, since this last step opens the finished
    // file and adds no geometry.
    PropellerOptions o;
    o.output = path;
    o.append = true;
    rt_wdb *wdbp = open_output_database(o);
    if (db_lookup(wdbp->wdb_dbip, "all", 0)) {
        wdb_close(wdbp);
        zu_exit(1, "ERROR: object all already exists in output database\n");
    }
    zu_list members;
    ZU_LIST_INIT(&members);
    for (const DemoSample &row : rows) {
        // The comb refers to regions, for example "bot_00_baseline.r". They do not overlap because
        // each sample was already generated at its own offset.
        std::string region = std::string(row.name) + ".r";
        if (!mk_addmember(region.c_str(), &members, nullptr, WMOP_UNION)) {
            mk_freemembers(&members);
            wdb_close(wdbp);
            zu_exit(1, "ERROR: unable to add %s to demo all comb\n", region.c_str());
        }
    }
    write_plain_comb(wdbp, "all", &members, "ERROR: unable to write demo all comb\n");
    set_attributes(wdbp, "all",
                   {{"propeller::generator", "propeller"},
                    {"propeller::metadata_version", "1"},
                    {"propeller::demo_propeller_count", std::to_string(rows.size())}});
    wdb_close(wdbp);
    zu_log("Wrote %s with %zu sample propellers and all comb\n", path.c_str(), rows.size());
}

// Returns 0 after help or a successful run and 1 after an exception.
int run_propeller(int argc, const char *const *argv)
{
    // Covers an empty argument list and a null first entry; the usage text prints the same name.
    const char *progname = argc > 0 && argv[0] ? argv[0] : "propeller";
    zu_setprogname(progname);
    try {
        ParsedCommandLine parsed = parse_command_line(argc, argv);
        // Help returns before validate_options, so values that it would refuse do not matter.
        if (parsed.help) {
            print_usage(progname);
            return 0;
        }
        PropellerOptions &o = parsed.options;
        // Runs ahead of both branches, so a demo run also needs valid command-line options, even
        // though only demo_file is passed on.
        validate_options(o);
        if (o.demo_file.empty())
            generate_propeller(o);
        else
            write_demo_file(o.demo_file);
        return 0;
    } catch (const std::exception &e) {
        // Catching std::exception covers standard library errors as well as PropellerError. The
        // message comes first and the usage text after it.
        zu_log("ERROR: %s\n", e.what());
        print_usage(progname);
        return 1;
    }
}

}  // namespace propeller
