#pragma once
// The lint command's shared state and the checks that fill its problem list: reference checks
// (cyclic paths, missing members and data sources), shape validity checks with the ray-traced
// checks of solid BoTs, and the ray-trace validation of areas and volumes.

#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include <geocmd/defines.h>
#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/internal.h>
#include <tracer/tree.h>
#include <zn/defines.h>

struct rt_bot_internal;
struct zu_list;
struct zu_vls;
struct zv_vlblock;

/// One run of the lint command, handed to every check.
struct lint_data {
    nlohmann::json problems;  ///< null until the first record, then the records in order
    struct ged *gedp = nullptr;
    std::string filter;       ///< search-filter text of -F
    int verbosity = 0;
    int argc = 0;             ///< object arguments left after the options
    struct directory **dpa = nullptr;  ///< their directory entries, or null
    fastf_t ftol = 0.0005;
    fastf_t min_tri_area = 0.0;  ///< mm²
    bool do_plot = false;
    struct zv_vlblock *vbp = nullptr;
    struct zu_list *vlfree = nullptr;
    /// Selected checks by object-type key ("arb", "bot", "brep"); empty selects every check.
    std::map<std::string, std::set<std::string>> checks;
    bool do_raytrace = false;
    bool do_perturb = false;
    fastf_t raytrace_tol = 0.1;

    /// Appends one problem record (the list becomes an array with the first).
    void add(nlohmann::json rec) { problems.push_back(std::move(rec)); }
};

// ---- Front end and report ----

/// Target of the -I option handler.
struct lint_checks_target {
    int given = 0;
    std::map<std::string, std::set<std::string>> *checks = nullptr;
};

/// Option handler of -I: consumes the next argument when it names checks ("type:check").
GED_EXPORT int lint_checks_option(struct zu_vls *msg, size_t argc, const char **argv, void *set_var);

/// The text report of the problem list (appended to out).
GED_EXPORT void lint_summary(struct zu_vls *out, const lint_data &ld);

// ---- Reference checks ----

GED_EXPORT int lint_cyclic_check(lint_data &ld);
GED_EXPORT void lint_cyclic_walk(struct db_full_path *path, int op, union tree *tp, lint_data &ld);
GED_EXPORT void lint_cyclic_comb(struct db_full_path *path, lint_data &ld);

GED_EXPORT int lint_missing_check(lint_data &ld);
GED_EXPORT void lint_missing_members(lint_data &ld, const char *comb_name, struct db_i *dbip, union tree *tp);
GED_EXPORT void lint_missing_data(lint_data &ld, struct db_i *dbip, struct directory *dp);

// ---- Shape validity checks ----

GED_EXPORT int lint_invalid_shape_check(lint_data &ld);
/// Whether the ARB test of that name is selected.
GED_EXPORT int lint_check_enabled(const std::map<std::string, std::set<std::string>> &checks,
                       const char *name);

struct lint_bot_worker;
/// Shoots the faces of worker w's range with its context's handlers.
GED_EXPORT void lint_bot_shoot_faces(int w, lint_bot_worker *slots);
/// The four ray-traced checks of a solid BoT that passed the closed-solid test.
GED_EXPORT void lint_bot_ray_checks(lint_data &ld, struct directory *dp, struct rt_bot_internal *bot);
/// The unit normal of face i (1), or 0 for a face or vertex index out of range.
GED_EXPORT int lint_face_normal(const struct rt_bot_internal *bot, size_t i, vect_t n);

// ---- Ray-trace validation ----

/// Validates every object below the roots; the number of objects that failed.
GED_EXPORT int lint_raytrace(lint_data &ld);
/// Crofton estimates of one object: 0, or -1 with both left at -1.
GED_EXPORT int lint_crofton_measure(struct db_i *dbip, const char *name, fastf_t *sa, fastf_t *vol);
