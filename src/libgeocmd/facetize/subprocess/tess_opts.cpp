// The option classes of the worker's tessellation methods.
//
// The SPSR record starts with the defaults that the help text states and that the
// reconstruction uses without a record: depth 8, full depth 11, 1.5 samples per node and an
// interpolation weight of 2.0.

#include "tess_opts.h"

#include <zu/opt.h>

#include <cmath>
#include <cstring>

namespace {

// Converts value into *field unless it is unreadable; an empty value sets 0.
template <typename T>
void convert(const std::string &value, T *field, zu_opt_converter conv) {
    // Empty and unreadable values differ: "max_time=" sets 0, while "max_time=abc" leaves the
    // earlier value in place.
    if (value.empty()) {
        *field = 0;
        return;
    }
    // The converter writes to a temporary, so a failed conversion cannot leave a half-set field.
    // It returns the number of words it used, hence 1 means success.
    T tmp = 0;
    const char *av[1] = {value.c_str()};
    if (conv(nullptr, 1, av, &tmp) == 1) *field = tmp;
}

// The converter sees its target only as an untyped pointer, so a wrong pairing of type and
// converter would compile and corrupt memory. These three wrappers fix the pairs; a new field type
// needs its own.
void set_double(const std::string &v, double *f) {
    convert(v, f, zu_opt_fastf_t);
}
void set_int(const std::string &v, int *f) {
    convert(v, f, zu_opt_int);
}
void set_long(const std::string &v, long *f) {
    convert(v, f, zu_opt_long);
}

// Shared by the sampling, CM and SPSR help, so an edit here shows in each, and listing the methods
// with -h prints it twice.
constexpr const char *kSampleHelp =
    "feature_scale    -  Percentage of the average thickness observed by\n"
    "                    the raytracer to use for a targeted feature size\n"
    "                    with sampling based methods.\n"
    "feature_size     -  Explicit feature length to try for sampling\n"
    "                    based methods - overrides feature_scale.\n"
    "d_feature_size   -  Initial feature length to try for decimation\n"
    "                    in sampling based methods.  By default, this\n"
    "                    value is set to 1.5x the feature size.\n"
    "max_sample_time  -  Maximum time to allow point sampling to continue\n"
    "max_pnts         -  Maximum number of points to sample\n";

}  // namespace

// Values are laid over the defaults set at construction. A null store, or a method with no entry
// in it, leaves those defaults as they are.
void method_opts::load_method(facetize_method_opts *store, const char *method) {
    if (!store) return;
    auto found = store->options.find(method);
    if (found == store->options.end()) return;
    // Each pair goes to the set_var of the method's own option class, which decides what the key
    // means; the same key, such as max_time, can therefore hold a different value per method.
    for (const auto &[key, value] : found->second) set_var(key, value);
}

// ---- NMG ----

nmg_opts::nmg_opts() {
    // The values depend on each other in pairs: the third is the square of the distance tolerance
    // (0.0005 squared is 2.5e-7) and the last is 1 minus the one before it. Change them together.
    tol = {ZN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6};
    // Zeroing comes first, as it would wipe the magic number and rel. It also gives abs and norm
    // their default of 0.
    memset(&ttol, 0, sizeof(ttol));
    ttol.magic = ZG_TESS_TOL_MAGIC;
    ttol.rel = 0.01;
}

std::string nmg_opts::method_title() {
    return "N-Manifold Geometry (NMG) Method\n";
}

std::string nmg_opts::help_str() {
    return "NMG method settings:\n"
           "max_time         -  Maximum overall run time for object conversion.  Default is 30.\n"
           "plate_max_time   -  Maximum run time for plate mode to vol BoT conversion.  Default "
           "is 1200.\n"
           "nmg_debug        -  NMG debugging flag.  Default is 0x00000000.\n"
           "                    See 'debug -l NMG' in KEDRA for available values.\n"
           "tol_abs          -  absolute distance tolerance.  Default is 0\n"
           "tol_norm         -  normal tolerance.  Default is 0\n"
           "tol_rel          -  relative distance tolerance.  Default is 0.01\n";
}

int nmg_opts::set_var(const std::string &key, const std::string &value) {
    if (key.empty()) return 0;
    if (key == "tol_rel")
        set_double(value, &ttol.rel);
    else if (key == "tol_abs")
        set_double(value, &ttol.abs);
    else if (key == "tol_norm")
        set_double(value, &ttol.norm);
    else if (key == "nmg_debug")
        set_long(value, &nmg_debug);
    else if (key == "max_time")
        set_int(value, &max_time);
    else if (key == "plate_max_time")
        set_int(value, &plate_max_time);
    // An unknown key changes nothing and also returns 0, so the return value does not tell whether
    // the key was taken.
    return 0;
}

void nmg_opts::load_opts(facetize_method_opts *store) {
    // The name must match the method word given to --method-opts, under which the pairs are
    // stored.
    load_method(store, "NMG");
}

// ---- Sampling ----

std::string sample_opts::method_title() {
    return std::string();
}

std::string sample_opts::help_str() {
    return kSampleHelp;
}

int sample_opts::set_var(const std::string &key, const std::string &value) {
    if (key.empty()) return 0;
    if (key == "feature_scale")
        set_double(value, &feature_scale);
    else if (key == "feature_size")
        set_double(value, &feature_size);
    else if (key == "d_feature_size")
        set_double(value, &d_feature_size);
    else if (key == "max_sample_time")
        set_int(value, &max_sample_time);
    else if (key == "max_pnts")
        set_int(value, &max_pnts);
    return 0;
}

// Plain sampling settings have no section of their own in the store. They receive their values
// through set_sample_part, from the CM or SPSR options.
void sample_opts::load_opts(facetize_method_opts *) {}

// Used in both directions: from a method to the shared settings before sampling, and from the
// shared settings back to the method afterwards. Fields that belong to CM or SPSR alone, such as
// the depth, are not touched. A new sampling field must be added here, and in same_sampling if the
// user can set it.
void sample_opts::set_sample_part(const sample_opts &from) {
    feature_scale = from.feature_scale;
    feature_size = from.feature_size;
    d_feature_size = from.d_feature_size;
    max_sample_time = from.max_sample_time;
    max_pnts = from.max_pnts;
    // These last four are results of sampling, not settings: set_var has no key for them.
    obj_bbox_volume = from.obj_bbox_volume;
    pnts_bbox_volume = from.pnts_bbox_volume;
    target_feature_size = from.target_feature_size;
    avg_thickness = from.avg_thickness;
}

// Only the five user settings are compared. The computed values are left out because they change
// with each sampling run, and comparing them would make equal settings look different.
bool sample_opts::same_sampling(const sample_opts &o) const {
    // The tolerance is absolute: 1.0 and 1.0000001 count as equal, 1.0 and 1.000001 do not.
    const double eps = 1.1920928955078125e-07;
    return std::fabs(feature_scale - o.feature_scale) <= eps &&
           std::fabs(feature_size - o.feature_size) <= eps &&
           std::fabs(d_feature_size - o.d_feature_size) <= eps &&
           max_sample_time == o.max_sample_time && max_pnts == o.max_pnts;
}

// ---- CM ----

std::string cm_opts::method_title() {
    return "Continuation Method (Bloomenthal polygonizer)\n";
}

std::string cm_opts::help_str() {
    return std::string("Continuation (CM) Method Options:\n") + kSampleHelp +
           "max_cycle_time   -  Maximum time to take for one processing cycle\n"
           "                    Default is 30.  Zero means run until the target\n"
           "                    size is met or other termination criteria kick\n"
           "                    in.  Be careful when specifying zero - it can\n"
           "                    produce very long runs!\n"
           "max_time         -  Maximum overall run time for object conversion\n";
}

int cm_opts::set_var(const std::string &key, const std::string &value) {
    if (key.empty()) return 0;
    if (key == "max_cycle_time")
        set_int(value, &max_cycle_time);
    else if (key == "max_time")
        set_int(value, &max_time);
    // Keys not handled above, such as feature_size, are picked up here. The time keys pass through
    // as well, but the sampling class has no such names and ignores them.
    return sample_opts::set_var(key, value);
}

void cm_opts::load_opts(facetize_method_opts *store) {
    load_method(store, "CM");
}

// ---- SPSR ----

spsr_opts::spsr_opts() {
    // Every field of the record not set below starts at zero.
    memset(&s_opts, 0, sizeof(s_opts));
    s_opts.depth = 8;
    s_opts.full_depth = 11;
    s_opts.samples_per_node = 1.5;
    s_opts.point_weight = 2.0;
}

std::string spsr_opts::method_title() {
    return "Screened Poisson Surface Reconstruction\n";
}

std::string spsr_opts::help_str() {
    // The defaults in this text are literals, not read from the record, so a change in the
    // constructor must be repeated here.
    return std::string("Screened Poisson Surface Reconstruction (SPSR) Options:\n") + kSampleHelp +
           "depth            -  Maximum reconstruction depth. (Default is 8)\n"
           "interpolate      -  Lower values (down to 0.0) bias towards a smoother\n"
           "                    mesh, higher values bias towards interpolation\n"
           "                    accuracy.  (Default is 2.0)\n"
           "max_time         -  Maximum overall run time for object conversion\n"
           "samples_per_node -  How many samples should go into a cell before it is\n"
           "                    refined. (Default is 1.5)\n";
}

int spsr_opts::set_var(const std::string &key, const std::string &value) {
    if (key.empty()) return 0;
    if (key == "depth") {
        // The local int gives the converter a target of the type it expects, whatever the record's
        // field type is. It starts from the current depth, so an unreadable value keeps it:
        // "depth=abc" leaves 8, while "depth=" gives 0.
        int depth = s_opts.depth;
        set_int(value, &depth);
        s_opts.depth = depth;
    } else if (key == "interpolate") {
        // The user's key and the field differ in name: interpolate sets the point weight. The
        // record's full_depth has no key here, so options cannot change it.
        set_double(value, &s_opts.point_weight);
    } else if (key == "samples_per_node") {
        set_double(value, &s_opts.samples_per_node);
    } else if (key == "max_time") {
        set_int(value, &max_time);
    }
    // As in CM, the sampling keys are handled by the base class, so one option list can mix both
    // kinds.
    return sample_opts::set_var(key, value);
}

void spsr_opts::load_opts(facetize_method_opts *store) {
    load_method(store, "SPSR");
}
