// The option record, the command line that fills it, the usage text and the checks that
// complete it.
#include "propeller.h"

#include <cerrno>
#include <cmath>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <zu/log.h>
#include <zu/str.h>

namespace propeller {

namespace {

[[noreturn]] void fail(const std::string &text) { throw PropellerError(text); }

}  // namespace

// Moves the caller's loop index onto the value, so the loop does not read it as an option. The
// value is taken whatever it looks like, which lets "--rake -5" work.
const char *next_argument(int argc, const char *const *argv, int *index, const char *option)
{
    if (*index + 1 >= argc)
        fail(std::string(option) + " requires a value");
    ++*index;
    return argv[*index];
}

double parse_real_option(const char *option, const char *value)
{
    if (!value)
        fail(std::string(option) + " requires a value");
    // Empty text, as in "--keyway-width=", reads as 0, which validate_options replaces with a
    // derived size for the fields that have one.
    if (!*value)
        return 0.0;
    // The program never changes its locale, so strtod reads the C-locale form.
    errno = 0;
    char *end = nullptr;
    double v = std::strtod(value, &end);
    // The end pointer must reach the terminator, so "12mm" is refused. The finiteness test refuses
    // "nan", "inf" and values such as 1e999 that overflow to infinity.
    if (*end != '\0' || !std::isfinite(v))
        fail(std::string(option) + " requires a finite numeric value");
    return v;
}

// Parses in a wider type and then narrows, so that 3000000000 is reported as an error instead of
// being cut down to some other int.
int parse_int_option(const char *option, const char *value)
{
    if (!value)
        fail(std::string(option) + " requires a value");
    if (!*value)
        return 0;
    errno = 0;
    char *end = nullptr;
    long long v = std::strtoll(value, &end, 10);
    // strtoll clamps on overflow and reports it through errno, which is why errno is cleared
    // first. The end test rejects trailing text, so "12.5" fails at the point.
    if (errno == ERANGE || *end != '\0' || end == value || v < INT_MIN || v > INT_MAX)
        fail(std::string(option) + " requires an integer value");
    return static_cast<int>(v);
}

namespace {

// Selects how parse_command_line converts a value and which member type it writes through.
enum class Kind { Flag, Real, Int, Text, Mode, Profile, Shaft, Help };

struct OptionRow {
    const char *name;
    Kind kind;
};

// Maps a long option name, without its dashes, to the member it sets, or null for an unknown name.
// The type is lost in the void pointer, so kind_of must name the kind that matches the member.
// "help" has no member and is handled by the caller.
void *field_of(PropellerOptions &o, const std::string &name)
{
    if (name == "output") return &o.output;
    if (name == "name") return &o.name;
    if (name == "demo-file") return &o.demo_file;
    if (name == "mode") return &o.geometry_mode;
    if (name == "diameter") return &o.diameter;
    if (name == "blades") return &o.blades;
    if (name == "ae-ao") return &o.ae_ao;
    if (name == "pd-tip") return &o.pd_tip;
    if (name == "rake") return &o.rake_angle_deg;
    if (name == "skew") return &o.skew_max_deg;
    if (name == "hub-diameter-ratio") return &o.hub_diameter_ratio;
    if (name == "hub-length-ratio") return &o.hub_length_ratio;
    if (name == "hub-profile") return &o.hub_profile;
    if (name == "hub-forward-diameter") return &o.hub_forward_diameter;
    if (name == "hub-aft-diameter") return &o.hub_aft_diameter;
    if (name == "hub-barrel-swell") return &o.hub_barrel_swell_ratio;
    if (name == "shaft-standard") return &o.shaft_standard;
    if (name == "shaft-diameter-small") return &o.shaft_diameter_small;
    if (name == "keyway-width") return &o.keyway_width;
    if (name == "keyway-depth") return &o.keyway_depth;
    if (name == "fairing-cap-length") return &o.fairing_cap_length;
    if (name == "no-fairing-cap") return &o.include_fairing_cap;
    if (name == "hub-slices") return &o.hub_longitudinal_slices;
    if (name == "hub-segments") return &o.hub_angular_segments;
    if (name == "root-overlap") return &o.root_overlap_ratio;
    if (name == "edge-thickness-ratio") return &o.blade_edge_thickness_ratio;
    if (name == "radial-stations") return &o.radial_stations;
    if (name == "chord-points") return &o.chord_points;
    if (name == "x-offset") return &o.x_offset;
    if (name == "y-offset") return &o.y_offset;
    if (name == "z-offset") return &o.z_offset;
    if (name == "force") return &o.force;
    if (name == "append") return &o.append;
    return nullptr;
}

// Lists the options that are not plain reals. A new option whose member is not a double needs a
// row here as well as a line in field_of; otherwise its value would be stored as a double through
// a pointer to another type.
Kind kind_of(const std::string &name)
{
    static const OptionRow rows[] = {
        {"help", Kind::Help},          {"output", Kind::Text},
        {"name", Kind::Text},          {"demo-file", Kind::Text},
        {"mode", Kind::Mode},          {"hub-profile", Kind::Profile},
        {"shaft-standard", Kind::Shaft}, {"blades", Kind::Int},
        {"hub-slices", Kind::Int},     {"hub-segments", Kind::Int},
        {"radial-stations", Kind::Int}, {"chord-points", Kind::Int},
        {"force", Kind::Flag},         {"append", Kind::Flag},
        {"no-fairing-cap", Kind::Flag},
    };
    for (const OptionRow &r : rows)
        if (name == r.name)
            return r.kind;
    // Unlisted names count as reals. Unknown names never get this far, because the parser rejects
    // them first.
    return Kind::Real;
}

// Returns the position of the matching word, so each caller must list its words in the order of
// the enum's values: "convex-barrel" is third and yields 2, which is HUB_CONVEX_BARREL. The match
// is exact and case sensitive.
int choose(const std::string &value, std::initializer_list<const char *> words,
           const std::string &message)
{
    int code = 0;
    for (const char *w : words) {
        if (value == w)
            return code;
        ++code;
    }
    fail(message);
}

}  // namespace

// Starts from the defaults and overwrites them word by word, so the last use of a repeated option
// wins. Only the syntax and form of single values are checked here; ranges, combinations and
// derived sizes are left to validate_options.
ParsedCommandLine parse_command_line(int argc, const char *const *argv)
{
    ParsedCommandLine parsed;
    PropellerOptions &o = parsed.options;
    for (int i = 1; i < argc; ++i) {
        const char *word = argv[i];
        std::string name;
        const char *inline_value = nullptr;
        std::string inline_storage;
        if (std::strncmp(word, "--", 2) == 0) {
            // Only the first equals sign separates, so "--name=a=b" sets the name to "a=b". An
            // empty inline value still gives a non-null pointer, so it counts as given and the
            // next word is not consumed.
            const char *eq = std::strchr(word + 2, '=');
            if (eq) {
                name.assign(word + 2, eq);
                inline_storage = eq + 1;
                inline_value = inline_storage.c_str();
            } else {
                name = word + 2;
            }
            // Both spellings are resolved to a long name before any conversion, so field_of cannot
            // return null further down. "help" is exempt because it has no field.
            if (name != "help" && !field_of(o, name))
                fail(std::string("unknown option: ") + word);
        } else {
            // Short forms must match the whole word: "-D 500" is accepted, while "-D500" and
            // "-D=500" are unknown options.
            static const struct {
                const char *word;
                const char *name;
            } shorts[] = {{"-h", "help"},     {"-o", "output"}, {"-n", "name"}, {"-D", "diameter"},
                          {"-Z", "blades"},   {"-f", "force"},  {"-j", "append"}};
            for (const auto &s : shorts)
                if (zu_strcmp(word, s.word) == 0)
                    name = s.name;
            if (name.empty())
                fail(std::string("unknown option: ") + word);
        }
        Kind kind = kind_of(name);
        // Help ends the parse at once. Later words are not looked at, but a bad word before it has
        // already thrown.
        if (kind == Kind::Help) {
            parsed.help = true;
            return parsed;
        }
        if (kind == Kind::Flag) {
            if (inline_value)
                fail("--" + name + " does not take a value");
            // This option clears its member, whereas the other flags set theirs. Its entry in
            // field_of still matters, since that is what makes the name known.
            if (name == "no-fairing-cap")
                o.include_fairing_cap = false;
            else
                *static_cast<bool *>(field_of(o, name)) = true;
            continue;
        }
        // An inline value takes precedence; otherwise the following word is consumed and i
        // advances. Conversion errors quote the word as typed, so for the inline form the message
        // includes the value too.
        const char *value = inline_value ? inline_value : next_argument(argc, argv, &i, word);
        void *field = field_of(o, name);
        switch (kind) {
        case Kind::Text:
            *static_cast<std::string *>(field) = value;
            break;
        case Kind::Int:
            *static_cast<int *>(field) = parse_int_option(word, value);
            break;
        case Kind::Real:
            *static_cast<double *>(field) = parse_real_option(word, value);
            break;
        case Kind::Mode:
            // The enum kinds assign through the options record directly and do not use the field
            // pointer.
            o.geometry_mode = choose(value, {"bot", "brep"}, "--mode must be bot or brep");
            break;
        case Kind::Profile:
            o.hub_profile = choose(value, {"cylindrical", "truncated-cone", "convex-barrel"},
                                   "--hub-profile must be cylindrical, truncated-cone, or convex-barrel");
            break;
        case Kind::Shaft:
            o.shaft_standard = choose(value, {"iso-1-10", "sae-1-16"},
                                      "--shaft-standard must be iso-1-10 or sae-1-16");
            break;
        default:
            break;
        }
    }
    return parsed;
}

// The defaults in brackets are plain text, so a changed initialiser in PropellerOptions or a
// changed range in validate_options must be repeated here by hand.
void print_usage(const char *progname)
{
    static const char *const lines[] = {
        "Options:\n",
        "  -o, --output file.g          Output database [propeller.g]\n",
        "  -n, --name name              Object name prefix [propeller]\n",
        "      --demo-file file.g       Write a grid of varied sample propellers\n",
        "      --mode name              Blade output mode: bot or brep [bot]\n",
        "  -D, --diameter length        Propeller diameter [1000]\n",
        "  -Z, --blades count           Blade count, 2 through 7 [4]\n",
        "      --ae-ao ratio            Expanded blade area ratio, 0.30 through 1.20 [0.65]\n",
        "      --pd-tip ratio           Tip pitch/diameter ratio [1.0]\n",
        "      --rake degrees           Rake angle in degrees [0]\n",
        "      --skew degrees           Maximum skew sweep in degrees [0]\n",
        "      --hub-diameter-ratio r   Hub diameter / propeller diameter [0.20]\n",
        "      --hub-length-ratio r     Hub length / propeller diameter [0.22]\n",
        "      --hub-profile name        cylindrical, truncated-cone, or convex-barrel [truncated-cone]\n",
        "      --hub-forward-diameter d  Forward casing diameter [derived]\n",
        "      --hub-aft-diameter d      Aft casing diameter [derived]\n",
        "      --hub-barrel-swell r      Convex barrel swell ratio [1.08]\n",
        "      --shaft-standard name     iso-1-10 or sae-1-16 [iso-1-10]\n",
        "      --shaft-diameter-small d  Small-end shaft bore diameter [derived]\n",
        "      --keyway-width d          Keyway slot width [derived]\n",
        "      --keyway-depth d          Keyway depth into hub [derived]\n",
        "      --fairing-cap-length d    Aft fairing cap length [derived]\n",
        "      --no-fairing-cap          Disable aft fairing cap\n",
        "      --hub-slices count        Hub barrel longitudinal mesh slices [30]\n",
        "      --hub-segments count      Hub barrel angular mesh segments [72]\n",
        "      --root-overlap ratio     Root overlap in r/R units [0.01]\n",
        "      --edge-thickness-ratio r Finite blade edge thickness / diameter [0.00075]\n",
        "      --radial-stations count  Radial section count excluding the tip apex [20]\n",
        "      --chord-points count     Chordwise samples per upper/lower grid [50]\n",
        "      --x-offset distance      Model X offset [0]\n",
        "      --y-offset distance      Model Y offset [0]\n",
        "      --z-offset distance      Model Z offset [0]\n",
        "  -f, --force                  Overwrite output file\n",
        "  -j, --append                 Append objects to an existing output file\n",
        "  -h, --help                   Print this help\n",
    };
    // A null program name falls back to "propeller".
    zu_log("Usage: %s [options]\n\n", progname ? progname : "propeller");
    // Each line goes through "%s", so a percent sign in the text would print literally.
    for (const char *line : lines)
        zu_log("%s", line);
}

// Checks first and derives second, so a throw from the range checks leaves the options untouched.
// Only the final bore check can throw after sizes have been filled in. Derived sizes are positive,
// so a second call keeps them.
void validate_options(PropellerOptions &o)
{
    if (o.output.empty()) fail("output file name must not be empty");
    if (!o.demo_file.empty() && o.append) fail("--demo-file cannot be combined with append mode");
    if (o.name.empty()) fail("object name must not be empty");
    if (o.append && o.force) fail("-j append and -f force are mutually exclusive");
    // Conditions written as a negated comparison also reject NaN, for which every ordered
    // comparison is false. That matters for options filled in by code and not by the parser.
    if (!(o.diameter > 0)) fail("diameter must be positive");
    if (o.blades < 2 || o.blades > 7) fail("blade count must be between 2 and 7");
    if (!(o.ae_ao >= 0.30 && o.ae_ao <= 1.20))
        fail("expanded area ratio must be between 0.30 and 1.20");
    if (!(o.pd_tip > 0)) fail("tip pitch/diameter ratio must be positive");
    if (!(o.hub_diameter_ratio >= 0.05 && o.hub_diameter_ratio < 0.75))
        fail("hub diameter ratio must be at least 0.05 and less than 0.75");
    if (!(o.hub_length_ratio > 0)) fail("hub length ratio must be positive");
    if (!(o.hub_barrel_swell_ratio >= 1)) fail("hub barrel swell ratio must be at least 1.0");
    // Zero is allowed because it asks for the derived size; only negative values and NaN are
    // refused.
    for (double d : {o.hub_forward_diameter, o.hub_aft_diameter, o.shaft_diameter_small,
                     o.keyway_width, o.keyway_depth, o.fairing_cap_length})
        if (!(d >= 0)) fail("hub dimensions must be non-negative");
    // Both ratios are relative sizes, and the strict upper bound keeps their difference above
    // zero.
    if (!(o.root_overlap_ratio >= 0 && o.root_overlap_ratio < o.hub_diameter_ratio))
        fail("root overlap must be non-negative and smaller than the hub diameter ratio");
    if (!(o.blade_edge_thickness_ratio > 0 && o.blade_edge_thickness_ratio <= 0.01))
        fail("edge thickness ratio must be greater than zero and no more than 0.01");
    // The slice minimum also keeps the divisor ns - 1 in assemble_hub_barrel_mesh from being zero.
    if (o.hub_longitudinal_slices < 3) fail("hub slice count must be at least 3");
    if (o.hub_angular_segments < 12) fail("hub angular segment count must be at least 12");
    if (o.radial_stations < 4) fail("radial station count must be at least 4");
    if (o.chord_points < 5) fail("chord point count must be at least 5");
    if (!std::isfinite(o.x_offset) || !std::isfinite(o.y_offset) || !std::isfinite(o.z_offset))
        fail("model offsets must be finite");

    // The hub diameter is the base of the derivations that follow. With the default diameter of
    // 1000 and ratio of 0.20 it is 200.
    const double dh = o.diameter * o.hub_diameter_ratio;
    if (o.hub_forward_diameter <= 0) o.hub_forward_diameter = dh;
    // Only the truncated cone narrows by default: a hub diameter of 200 gives an aft diameter of
    // 176, while the other profiles keep 200.
    if (o.hub_aft_diameter <= 0)
        o.hub_aft_diameter = o.hub_profile == HUB_TRUNCATED_CONE ? 0.88 * dh : dh;
    // A cylinder has a single diameter, so explicit forward or aft values are overwritten by the
    // ratio-based one.
    if (o.hub_profile == HUB_CYLINDRICAL) {
        o.hub_forward_diameter = dh;
        o.hub_aft_diameter = dh;
    }
    // The order matters, because the keyway sizes are fractions of the final bore, whether given
    // or derived. A hub diameter of 200 gives a bore of 84, a keyway 18.48 wide and 6.72 deep.
    if (o.shaft_diameter_small <= 0) o.shaft_diameter_small = 0.42 * dh;
    if (o.keyway_width <= 0) o.keyway_width = 0.22 * o.shaft_diameter_small;
    if (o.keyway_depth <= 0) o.keyway_depth = 0.08 * o.shaft_diameter_small;
    // Filled in even when the cap is disabled; include_fairing_cap alone records that choice.
    if (o.fairing_cap_length <= 0) o.fairing_cap_length = 0.08 * o.diameter;
    // Must run last, since it compares final sizes. With the defaults the limit is 0.85 * 176 =
    // 149.6, well above the bore of 84. An explicit bore of 150 would be refused.
    if (o.shaft_diameter_small >= 0.85 * std::min(o.hub_forward_diameter, o.hub_aft_diameter))
        fail("small-end shaft diameter is too large for the hub casing");
}

// Gives back the spelling that --mode accepts, so a renamed word has to change in both places. Any
// other value yields "unknown" and does not throw.
const char *mode_word(int mode)
{
    return mode == MODE_BOT ? "bot" : mode == MODE_BREP ? "brep" : "unknown";
}

// The words match the list given to choose for --hub-profile.
const char *hub_profile_word(int p)
{
    return p == HUB_CYLINDRICAL ? "cylindrical"
           : p == HUB_TRUNCATED_CONE ? "truncated-cone"
           : p == HUB_CONVEX_BARREL ? "convex-barrel"
                                    : "unknown";
}

// The words match those accepted by --shaft-standard.
const char *shaft_standard_word(int s)
{
    return s == SHAFT_ISO_1_10 ? "iso-1-10" : s == SHAFT_SAE_1_16 ? "sae-1-16" : "unknown";
}

}  // namespace propeller
