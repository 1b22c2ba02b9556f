#pragma once
// The propeller generator: options and command line, blade sections, triangle meshes, the hub
// solids and the assembly written into a geometry database.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

struct rt_wdb;
struct zu_list;
class ON_Brep;

namespace propeller {

/// Every input or geometry error of the generator; caught once by the program's top level.
struct PropellerError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum GeometryMode { MODE_BOT = 0, MODE_BREP = 1 };
enum HubProfile { HUB_CYLINDRICAL = 0, HUB_TRUNCATED_CONE = 1, HUB_CONVEX_BARREL = 2 };
enum ShaftStandard { SHAFT_ISO_1_10 = 0, SHAFT_SAE_1_16 = 1 };

/// The generator's parameters; the fields left at 0 are derived by validate_options.
struct PropellerOptions {
    std::string output = "propeller.g";
    std::string demo_file;
    std::string name = "propeller";
    int geometry_mode = MODE_BOT;
    double diameter = 1000.0;
    int blades = 4;
    double ae_ao = 0.65;
    double pd_tip = 1.0;
    double rake_angle_deg = 0.0;
    double skew_max_deg = 0.0;
    double hub_diameter_ratio = 0.20;
    double hub_length_ratio = 0.22;
    double root_overlap_ratio = 0.01;
    double blade_edge_thickness_ratio = 0.00075;
    int hub_profile = HUB_TRUNCATED_CONE;
    int shaft_standard = SHAFT_ISO_1_10;
    double hub_forward_diameter = 0.0;
    double hub_aft_diameter = 0.0;
    double hub_barrel_swell_ratio = 1.08;
    double shaft_diameter_small = 0.0;
    double keyway_width = 0.0;
    double keyway_depth = 0.0;
    bool include_fairing_cap = true;
    double fairing_cap_length = 0.0;
    int hub_longitudinal_slices = 30;
    int hub_angular_segments = 72;
    int radial_stations = 20;
    int chord_points = 50;
    double x_offset = 0.0;
    double y_offset = 0.0;
    double z_offset = 0.0;
    bool force = false;
    bool append = false;
};

/// The result of reading a command line: the options, or a request for the usage text.
struct ParsedCommandLine {
    PropellerOptions options;
    bool help = false;
};

/// The word after `*index`, advancing the index; raises "<option> requires a value" at the end.
const char *next_argument(int argc, const char *const *argv, int *index, const char *option);
/// A finite C-locale real using the whole text (empty reads 0); null text raises "requires a value".
double parse_real_option(const char *option, const char *value);
/// A base-10 integer in the 32-bit range using the whole text.
int parse_int_option(const char *option, const char *value);
/// Reads the words after the program name; raises PropellerError for a bad word.
ParsedCommandLine parse_command_line(int argc, const char *const *argv);
/// Logs the usage text.
void print_usage(const char *progname);
/// Rejects inconsistent values and fills in the derived hub, shaft, keyway and cap sizes.
void validate_options(PropellerOptions &options);

const char *mode_word(int mode);
const char *hub_profile_word(int profile);
const char *shaft_standard_word(int standard);

// ---- Blade sections ----------------------------------------------------------------------------

struct Point3 {
    double x = 0, y = 0, z = 0;
};

struct ChordRow {
    double q, a, b;
};
/// The radial chord table: nine rows ascending in r/R.
const std::vector<ChordRow> &radial_chord_table();

struct OrdinateRow {
    double p, upper, lower;
};
struct OrdinateProfile {
    double key;
    std::vector<OrdinateRow> rows;
};
/// The five chordwise ordinate profiles, ascending in key.
const std::vector<OrdinateProfile> &ordinate_profiles();

enum BladeSide { SIDE_UPPER = 0, SIDE_LOWER = 1 };

/// One radial section: upper and lower points by increasing chord position, and the outline
/// running once around the section (upper in order, then lower in reverse).
struct BladeSection {
    double q = 0;
    std::vector<Point3> upper;
    std::vector<Point3> lower;
    std::vector<Point3> outline;
};

double interpolate_ordinate(const std::vector<OrdinateRow> &rows, int column, double u);
Point3 blade_surface_point(const PropellerOptions &options, int side, double q, double s,
                           double phase);
/// The radial stations of a blade, ascending, duplicates merged.
std::vector<double> radial_stations(const PropellerOptions &options);
std::vector<BladeSection> build_blade_sections(const PropellerOptions &options, double phase);
Point3 blade_tip_apex(const PropellerOptions &options, double phase);
Point3 blade_root_centre(const std::vector<BladeSection> &sections);

// ---- Triangle meshes ---------------------------------------------------------------------------

struct BotMesh {
    std::vector<double> vertices;  ///< three per vertex
    std::vector<int> triangles;    ///< three per triangle
    std::size_t smooth_count = 0;  ///< the first triangles shaded with vertex normals
    std::size_t vertex_count() const { return vertices.size() / 3; }
    std::size_t triangle_count() const { return triangles.size() / 3; }
};

void append_vertex(BotMesh &mesh, const Point3 &p);
void append_triangle(BotMesh &mesh, int i0, int i1, int i2);
void validate_bot_mesh(const BotMesh &mesh);
double bot_signed_volume(const BotMesh &mesh);
/// Reverses every winding when the signed volume is negative.
void orient_bot_mesh(BotMesh &mesh);
/// Writes the mesh as a solid BoT with normals; ends the program on failure.
void write_bot_mesh(rt_wdb *wdbp, const std::string &name, const BotMesh &mesh);
BotMesh assemble_blade_mesh(const std::vector<BladeSection> &sections, const Point3 &apex);
BotMesh assemble_hub_barrel_mesh(const PropellerOptions &options);

// ---- B-rep blades ------------------------------------------------------------------------------

/// The blade's closed B-rep before the validity checks; the caller owns it.
ON_Brep *build_blade_brep(const PropellerOptions &options, double phase);
/// Builds and writes one blade as a closed B-rep; ends the program on failure.
void write_blade_brep(rt_wdb *wdbp, const std::string &name, const PropellerOptions &options,
                      double phase);

// ---- Assembly and the program ------------------------------------------------------------------

rt_wdb *open_output_database(const PropellerOptions &options);
/// Sets each attribute on the object; ends the program on failure.
void set_attributes(rt_wdb *wdbp, const std::string &object,
                    const std::vector<std::pair<const char *, std::string>> &attrs);
/// Writes a plain combination of the members; closes the database and ends with `failure` on error.
void write_plain_comb(rt_wdb *wdbp, const char *name, zu_list *members, const char *failure);
void generate_propeller(const PropellerOptions &options);

struct DemoSample {
    const char *name;
    int mode;
    double diameter;
    int blades;
    double ae_ao, pd_tip, rake, skew, hub_diameter_ratio, hub_length_ratio;
    int hub_profile, shaft_standard;
    bool fairing_cap;
    double swell, overlap;
    int stations, chord_points, slices, segments;
};
const std::vector<DemoSample> &demo_samples();
/// The options of demo row i, before validation.
PropellerOptions demo_sample_options(std::size_t i, const std::string &path);
void write_demo_file(const std::string &path);

/// The program: parses, validates and writes; the exit status.
int run_propeller(int argc, const char *const *argv);

}  // namespace propeller
