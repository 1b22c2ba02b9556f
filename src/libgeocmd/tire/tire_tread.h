#pragma once
// The tire generator's front end: tread patterns (record, built-in presets, JSON files, element
// synthesis), the checked tire record and the writer that makes a group of generated objects
// all or nothing under checked names.

#include <array>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <dbwrite/wdb.h>
#include <geocmd/export.h>
#include <geocmd/ged.h>
#include <zu/avs.h>
#include <zu/vls.h>

/// One point of a tread outline: (x, y), or (u, v) in unit pitch coordinates.
using TreadPoint = std::array<double, 2>;
/// An ordered outline; the last point closes back to the first.
using TreadPolygon = std::vector<TreadPoint>;
/// A list of outlines: a pattern's sketches or the synthesised tread elements.
using TreadElements = std::vector<TreadPolygon>;

/// A tread pattern: design words, a few numbers and optional explicit outlines.
struct TreadPattern {
    int schema_version = 1;
    std::string id;
    std::string description;
    std::string type = "rib";
    std::string symmetry = "symmetric";
    std::string terrain = "HT";
    std::string axle = "all";
    double void_ratio = 0.25;
    int grooves = 4;
    double groove_angle = 0.0;
    std::string block = "medium";
    std::string pitch = "uniform";
    int pitch_count = 0;
    std::vector<double> pitch_seq;
    std::string sipes = "none";
    std::string shoulder = "closed";
    std::string center = "continuous";
    bool tie_bars = false;
    int shape = 1;
    int pattern_count = 30;
    TreadElements sketches;

    bool operator==(const TreadPattern &) const = default;
};

/// The seven built-in presets, legacy-rib and legacy-block first; built once, never changed.
GED_EXPORT const std::vector<TreadPattern> &tread_pattern_catalogue();
/// The preset named (case-insensitively) by name, "1" and "2" naming the first two; null when none.
GED_EXPORT const TreadPattern *find_tread_preset(const char *name);
/// The bytes of s through tolower; the empty string for a null s.
GED_EXPORT std::string lowercase_copy(const char *s);
/// The nine outlines of the legacy ribbed tread.
GED_EXPORT TreadElements legacy_rib_sketches();
/// The four outlines of the legacy block tread.
GED_EXPORT TreadElements legacy_block_sketches();
/// The (minimum, maximum) number of patterns around a tire that the pattern allows.
GED_EXPORT std::pair<int, int> tread_pattern_count_range(const TreadPattern &pattern);

/// Reads and validates a tread-pattern JSON file into pattern; false with a message appended to
/// msg (when given) on any failure.
GED_EXPORT bool read_tread_pattern_file(const char *path, TreadPattern &pattern, struct zu_vls *msg);
/// The pattern as pretty-printed JSON text, keys sorted, no trailing newline.
GED_EXPORT std::string tread_pattern_to_json(const TreadPattern &pattern);

/// The numbers the element synthesis derives once from a pattern.
struct TreadSynthesisParams {
    double void_share;    ///< Vc
    int grooves;          ///< G
    double angle;         ///< A, degrees
    double groove_width;  ///< gw
    double small_width;   ///< sw
    double sipe_width;
};

/// The groove outlines of one pitch, in unit pitch coordinates.
GED_EXPORT TreadElements synthesize_tread_elements(const TreadPattern &pattern);
/// Appends the lugs of one lug row between v_a and v_b, centred by skew.
GED_EXPORT void add_lug_elements(TreadElements &elements, const TreadPattern &pattern,
                                 const TreadSynthesisParams &params, double v_a, double v_b,
                                 double skew);

/// The derived profile dimensions of a tire, lengths in millimetres.
struct TireDimensions {
    double width_mm = 0;
    double aspect_ratio = 0;
    double rim_diameter_in = 0;
    double tread_width_mm = 0;
    double crown_height_mm = 0;
    double sidewall_offset_mm = 0;
    double sidewall_width_mm = 0;
    double sidewall_max_radius_mm = 0;
    double outer_radius_mm = 0;
    double outer_radius_with_tread_offset_mm = 0;
    double hub_width_mm = 0;
    double rim_radius_mm = 0;
    double thickness_mm = 0;
};

/// The tread part of a tire.
struct TreadSettings {
    int shape = 0;          ///< 0 no tread, 1 or 2 the two tread profiles
    int pattern_count = 0;  ///< patterns around the tire
    double depth_mm = 0;
    std::string pattern_id;
    std::string source;  ///< "file", "preset", "legacy" or "none"
    std::string file;
    std::string json;
    TreadElements elements;
};

/// A checked tire: size, names, dimensions, tread and wheel choice.
struct TireSpec {
    double width_mm = 0;
    double aspect_ratio = 0;
    double rim_diameter_in = 0;
    std::string top_name;
    std::string name_prefix;
    TireDimensions dims;
    TreadSettings tread;
    int wheel_enabled = 1;
};

/// The inputs of build_tire_spec, with the tire command's defaults; null strings are absent.
struct TireSpecInputs {
    const char *name = nullptr;
    int wheel = 1;
    int tread_shape = 0;
    int pattern_count = 0;
    const char *preset = nullptr;
    const char *pattern_file = nullptr;
    double width = 215.0, aspect_ratio = 55.0, rim_diameter = 17.0;
    double width_override = 0, aspect_ratio_override = 0, rim_diameter_override = 0;
    double tread_depth = 11.0;  ///< in 1/32 inch
    double thickness = 0, hub_width = 0, sidewall_max_radius = 0;
    std::vector<std::string> operands;
};

/// Checks the inputs and fills the tire record; empty after any failure, whose message is then in
/// the context's result string.
GED_EXPORT std::optional<TireSpec> build_tire_spec(struct ged *gedp, const TireSpecInputs &in);
/// The profile dimensions of a tire of width w, aspect a and rim diameter d (inches).
GED_EXPORT TireDimensions derive_tire_dimensions(double w, double a, double d, double hub_width_in,
                                                 double sidewall_max_radius_mm, double thickness_mm,
                                                 double tread_depth_mm, bool tread_enabled);

/// Writes a generation's objects under checked names, all or nothing: a dry run checks and
/// remembers names, a write run writes them, and cleanup removes what a failed run wrote.
class GED_EXPORT GeneratedObjectWriter {
public:
    GeneratedObjectWriter(struct rt_wdb *wdbp, bool dry_run);
    ~GeneratedObjectWriter();
    GeneratedObjectWriter(const GeneratedObjectWriter &) = delete;
    GeneratedObjectWriter &operator=(const GeneratedObjectWriter &) = delete;

    /// True when name may be used: not failed, not used in this run, not in the database.
    bool check_name(const std::string &name);
    /// Records one database write's status: 0 remembers the name, anything else fails the run.
    int record_write(const std::string &name, int status);

    int add_ell(const std::string &name, const point_t center, const vect_t a, const vect_t b,
                const vect_t c);
    int add_rcc(const std::string &name, const point_t base, const vect_t height, fastf_t radius);
    int add_cone(const std::string &name, const point_t base, const vect_t dirv, fastf_t height,
                 fastf_t base_radius, fastf_t top_radius);
    int add_eto(const std::string &name, const point_t vert, const vect_t norm,
                const vect_t smajor, fastf_t rrot, fastf_t sminor);
    int add_extrusion(const std::string &name, const char *sketch_name, const point_t base,
                      const vect_t height, const vect_t u_vec, const vect_t v_vec);
    /// Takes over members: consumed by the write, or freed.
    int add_comb(const std::string &name, struct zu_list *members, int region_kind,
                 const char *shader, const char *shader_args, const unsigned char *rgb, int air);
    /// Takes over avs: merged into the object's attributes in write mode, else freed.
    int set_attributes(const std::string &name, struct zu_attribute_value_set *avs);
    /// Deletes what this run wrote, newest first (nothing in a dry run); settles the writer.
    void cleanup(struct zu_vls *result);
    /// Fails the run with message, kept only when no error is recorded yet.
    void fail_with(const std::string &message) { fail(message); }

    bool dry_run() const { return dry_run_; }
    struct rt_wdb *wdbp() const { return wdbp_; }
    bool failed() const { return failed_; }
    bool committed() const { return committed_; }
    void set_committed() { committed_ = true; }
    const std::string &error() const { return error_; }
    const std::vector<std::string> &names() const { return names_; }

private:
    void fail(const std::string &message);
    void remember(const std::string &name);
    template <typename Write>
    int add_object(const std::string &name, Write write);

    struct rt_wdb *wdbp_;
    // The names accepted in this run, in order, and the same names as a set.
    std::vector<std::string> names_;
    std::unordered_set<std::string> name_set_;
    bool dry_run_;
    bool committed_ = false;
    bool failed_ = false;
    std::string error_;
};

/// base + "." + part + suffix, or base + suffix when part is empty.
GED_EXPORT std::string object_name(const std::string &base, const std::string &part,
                                   const std::string &suffix);
/// object_name with the part part + "." + the index printed with at least three digits.
GED_EXPORT std::string numbered_object_name(const std::string &base, const std::string &part,
                                            int index, const std::string &suffix);
