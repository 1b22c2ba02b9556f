// lint: finds modelling problems in the open database (cyclic paths, missing references,
// invalid shapes, ray-traced mesh faults) or validates areas and volumes by ray sampling, and
// reports them as text, as a JSON file, as drawn triangles and as a combination of the offenders.

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <geocmd/display_list.h>
#include <geocmd/util.h>
#include <tracer/plot.h>
#include <tracer/wdb.h>
#include <zu/hook.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/str.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>
#include <zv/vlist.h>

#include "../ged_checks_private.h"
#include "../ged_private.h"
#include "lint_private.h"

using nlohmann::json;

namespace {

constexpr const char *kUsage =
    "Usage: lint [-h] [-v[v...]] [ -CMS ] [-F <filter>] [--raytrace [--perturb]] [obj1] [obj2] "
    "[...]\n";

// Printed with the help and used nowhere else in this file: lint_checks_option stores any
// type:name pair without consulting this table.
constexpr const char *kInvalidityChecks[] = {
    "bot:close_face",   "bot:empty",       "bot:non_solid",         "bot:thin_volume",
    "bot:unexpected_hit", "bot:unexpected_miss", "arb:concave",     "arb:non_coplanar_face",
    "arb:non_standard_ordering", "arb:twisted", "brep:opennurbs"};

// Adds one to an int each time the option is given.
int incr_int(struct zu_vls *, size_t, const char **, void *target) {
    if (target) ++*static_cast<int *>(target);
    // Zero says that no following word was consumed, so in "-v obj1" the name stays an object
    // argument.
    return 0;
}

bool starts_with(const std::string &s, const char *prefix) {
    // Searching backwards from position 0 can match at the very start and nowhere else, which
    // makes this a prefix test.
    return s.rfind(prefix, 0) == 0;
}

// The shape objects that reported problems, for the grouping combination.
std::set<std::string> offending_objects(const json &problems) {
    std::set<std::string> names;
    // Anything but an array, such as a null value, gives an empty set, and write_group then
    // creates nothing.
    if (!problems.is_array()) return names;
    for (const json &p : problems) {
        if (!p.is_object()) continue;
        auto pt = p.find("problem_type");
        auto on = p.find("object_name");
        if (pt == p.end() || on == p.end() || !pt->is_string() || !on->is_string()) continue;
        const std::string type = pt->get<std::string>();
        // These records describe paths and references, not faulty shapes, so they stay out of the
        // group.
        if (type == "cyclic_path" || starts_with(type, "missing")) continue;
        // Of the ray-trace outcomes, a mismatch and a failed facetize mark an offender;
        // raytrace_ok and raytrace_skip fall out here.
        if (starts_with(type, "raytrace_") && type != "raytrace_mismatch" &&
            type != "raytrace_facetize_failed")
            continue;
        names.insert(on->get<std::string>());
    }
    return names;
}

void write_group(struct ged *gedp, const char *group, const std::set<std::string> &names) {
    // With no offenders no combination is written, so the requested name stays unused in the
    // database.
    if (names.empty()) return;
    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, 0);
    struct zu_list members;
    ZU_LIST_INIT(&members);
    // Each offender joins as a union member; the set has already removed duplicates, so a shape
    // with five problems appears once.
    for (const std::string &n : names) mk_addmember(n.c_str(), &members, nullptr, 'u');
    // A failed write leaves the database as it was; the findings are reported all the same.
    (void)mk_comb(wdbp, group, &members, 1, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
    mk_freemembers(&members);
}

}  // namespace

// Parses the optional argument of the invalid-shape option and returns how many words it consumed,
// 0 or 1. As at most one word is taken, several checks are given as one quoted argument, such as
// "bot:empty arb:twisted", or by repeating the option, which adds to the same map.
int lint_checks_option(struct zu_vls *, size_t argc, const char **argv, void *set_var) {
    auto *target = static_cast<lint_checks_target *>(set_var);
    // The option parser may probe with scratch storage: then only the answer counts.
    std::map<std::string, std::set<std::string>> scratch;
    std::map<std::string, std::set<std::string>> *checks =
        (target && target->checks) ? target->checks : &scratch;
    // Set before the argument is looked at, so that the bare option still turns the check on, with
    // an empty selection that stands for all tests.
    if (target) target->given = 1;
    // A word without a colon is left for the object list: in "-I obj1", obj1 is an object to
    // check, not a check name.
    if (!argc || !argv || !argv[0] || !std::strchr(argv[0], ':')) return 0;
    std::string arg(argv[0]);
    size_t pos = 0;
    while (pos < arg.size()) {
        size_t end = arg.find(' ', pos);
        if (end == std::string::npos) end = arg.size();
        std::string word = arg.substr(pos, end - pos);
        // After the last word this lies one past the end of the string, which ends the loop.
        pos = end + 1;
        if (word.empty() || word.find(':') == std::string::npos) continue;
        std::vector<std::string> parts;
        size_t b = 0;
        for (;;) {
            size_t c = word.find(':', b);
            parts.push_back(word.substr(b, c == std::string::npos ? std::string::npos : c - b));
            if (c == std::string::npos) break;
            b = c + 1;
        }
        // Exactly one colon is required: "bot:empty" adds "empty" under "bot", while "bot:a:b"
        // splits into three parts and is dropped.
        if (parts.size() == 2) (*checks)[parts[0]].insert(parts[1]);
    }
    // The answer depends on the whole map, including pairs stored by an earlier use of the option.
    return checks->empty() ? 0 : 1;
}

// Runs the command in fixed stages: parse the options, reject a bad group name or unknown objects,
// run the checks, then produce the outputs. The checks append their findings to ld.problems, and
// the text report, the JSON file and the group are all derived from that one list. Once the option
// strings are set up, each return has to call release, and ld.dpa is freed separately.
int ged_lint_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "Command name not provided on (%s:%d).",
                      "src/libgeocmd/lint/lint", 344);
        return GED_ERROR;
    }

    lint_data ld;
    ld.gedp = gedp;
    ld.vlfree = &rt_vlfree;
    // Allocated before the options are parsed, because the checks draw into it as they go; release
    // frees it on each way out.
    ld.vbp = zv_vlblock_init(ld.vlfree, 32);
    zu_vls_trunc(gedp->ged_result, 0);

    int print_help = 0, verbosity = 0, cyclic = 0, missing = 0, visualize = 0;
    int raytrace = 0, perturb = 0;
    // The defaults in force without an option: a minimum triangle area of 0 turns that filter off,
    // and 0.1 allows a 10% deviation.
    fastf_t ftol = 0.0005, min_tri_area = 0.0, raytrace_tol = 0.1;
    struct zu_vls filter, json_file, group;
    zu_vls_init(&filter);
    zu_vls_init(&json_file);
    zu_vls_init(&group);
    lint_checks_target invalid;
    // The option handler fills the selection in ld directly, so nothing has to be copied after
    // parsing.
    invalid.checks = &ld.checks;
    // The parser writes through the pointers held in this table, so the variables they name must
    // be declared before it and outlive the parse. The all-null entry marks its end.
    struct zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &print_help, "Print help and exit"},
        {"v", "verbose", "", incr_int, &verbosity,
         "Verbose output (multiple flags increase verbosity)"},
        {"C", "cyclic", "", nullptr, &cyclic,
         "Check for cyclic paths (combs whose children reference their parents - potential for "
         "infinite looping)"},
        {"M", "missing", "", nullptr, &missing,
         "Check for objects referenced by other objects that are not in the database"},
        {"I", "invalid-shape", "[check [check ...]]", lint_checks_option, &invalid,
         "Check for objects that are intended to be valid shapes but do not satisfy validity "
         "criteria (examples include non-solid BoTs and twisted arbs)"},
        {"F", "filter", "pattern", zu_opt_vls, &filter,
         "For checks on existing geometry objects, apply search-style filters to check only the "
         "subset of objects that satisfy the filters. Note that these filters do NOT impact "
         "cyclic and missing geometry checks."},
        {"j", "json-file", "fname", zu_opt_vls, &json_file,
         "Write out the full lint data to a json file"},
        {"V", "visualize", "", nullptr, &visualize,
         "When problems can be visually represented, do so"},
        {"t", "tol", "#", zu_opt_fastf_t, &ftol,
         "Numerical value to use when testing involves tolerances (defaults to VUNITIZE_TOL)"},
        {"g", "group", "name", zu_opt_vls, &group,
         "Name of comb object in which to group all shape objects that report issues (will not "
         "contain cyclic paths or missing references)."},
        {"", "min-tri-area", "#", zu_opt_fastf_t, &min_tri_area,
         "Units are mm^2.  If specified, lint will not report any sampling problems where the "
         "seed triangle has < min-tri-area surface area (default is to report all problems).  "
         "Note that a miss of a problematically small triangle elsewhere in the shotline may "
         "still result in a shotlining error report - this filters only based on the first hit "
         "triangles."},
        {"", "raytrace", "", nullptr, &raytrace,
         "Raytrace validation mode: compare Crofton ray-sampling SA/volume estimates against "
         "analytic formulas (leaf primitives) and facetized BoT meshes (combs).  Disables all "
         "other lint checks."},
        {"", "raytrace-tol", "#", zu_opt_fastf_t, &raytrace_tol,
         "Fractional tolerance for raytrace validation comparisons (default 0.10 = 10%).  Values "
         "closer to 0 are stricter."},
        {"", "perturb", "", nullptr, &perturb,
         "When used with --raytrace, facetize combs using the default perturbation pass instead "
         "of --no-perturb.  Mismatches that clear under --perturb are coplanar-face artifacts; "
         "persistent mismatches indicate modeling topology issues requiring geometry "
         "correction."},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};

    auto release = [&] {
        zu_vls_free(&filter);
        zu_vls_free(&json_file);
        zu_vls_free(&group);
        zv_vlblock_free(ld.vbp);
    };

    // The command name is skipped. The result counts the words that were not options; they are
    // then found at the front of argv + 1, where objs points.
    int nargs = zu_opt_parse(nullptr, static_cast<size_t>(argc - 1), argv + 1, d);
    // A parse failure is treated like a request for help: the usage goes into the result and the
    // command returns GED_OK.
    if (print_help || nargs < 0) {
        _ged_cmd_help(gedp, kUsage, d);
        zu_vls_printf(gedp->ged_result, "\nInvalidity checks:\n");
        for (const char *c : kInvalidityChecks) zu_vls_printf(gedp->ged_result, "\t%s\n", c);
        release();
        return GED_OK;
    }

    // The group name is tested before any check runs, so that a long run does not end with a
    // result that cannot be stored.
    if (zu_vls_strlen(&group)) {
        const char *gname = zu_vls_cstr(&group);
        if (gedp->dbip->dbi_read_only) {
            zu_vls_printf(gedp->ged_result,
                          "Database is read only, cannot write output comb %s\n", gname);
            release();
            return GED_ERROR;
        }
        // An existing object is not overwritten, whatever its type.
        if (db_lookup(gedp->dbip, gname, 0)) {
            zu_vls_printf(gedp->ged_result, "Output comb %s already exists in the database\n",
                          gname);
            release();
            return GED_ERROR;
        }
    }

    ld.filter = zu_vls_cstr(&filter);
    ld.do_plot = visualize != 0;

    const char **objs = argv + 1;
    if (nargs > 0) {
        // The zeroed extra element leaves a null pointer after the last object.
        ld.dpa = static_cast<struct directory **>(
            zu_calloc(static_cast<size_t>(nargs) + 1, sizeof(struct directory *), "lint dpa"));
        // Names without a directory entry are moved to the end of objs and counted. With three
        // names of which one is unknown, the result is 1 and the loop below prints just index 2.
        int nonexist = _ged_sort_existing_objs(gedp->dbip, nargs, objs, ld.dpa);
        if (nonexist) {
            zu_vls_printf(gedp->ged_result,
                          "Object argument(s) supplied to lint that do not exist in the "
                          "database:\n");
            for (int k = nargs - nonexist; k < nargs; k++)
                zu_vls_printf(gedp->ged_result, " %s\n", objs[k]);
            zu_free(ld.dpa, "lint dpa");
            release();
            return GED_ERROR;
        }
    }

    // A count of 0 together with a null dpa makes the cyclic check start from each object in the
    // database.
    ld.argc = nargs;
    ld.verbosity = verbosity;
    ld.ftol = ftol;
    ld.min_tri_area = min_tri_area;
    ld.do_raytrace = raytrace != 0;
    ld.do_perturb = perturb != 0;
    ld.raytrace_tol = raytrace_tol;

    int ret = GED_OK;
    // Ray-trace validation replaces the other checks: flags such as -C or -M have no effect beside
    // it.
    if (ld.do_raytrace) {
        zu_log("Running raytrace validation checks...\n");
        if (lint_raytrace(ld) > 0) ret = GED_ERROR;
    } else {
        // Without one of the three selecting flags all three checks run; with just -C the other
        // two are left out.
        const bool all = !cyclic && !missing && !invalid.given;
        if (all || cyclic) {
            zu_log("Checking for cyclic paths...\n");
            ret = lint_cyclic_check(ld);
        }
        if (all || missing) {
            zu_log("Checking for references to non-extant objects...\n");
            if (lint_missing_check(ld)) ret = GED_ERROR;
        }
        if (all || invalid.given) {
            zu_log("Checking for invalid objects...\n");
            // Library messages made while validating must not reach the host's log.
            struct zu_hook_list saved;
            zu_hook_list_init(&saved);
            // The hooks must be saved before they are deleted, or there would be nothing to
            // restore after the check.
            zu_log_hook_save_all(&saved);
            zu_log_hook_delete_all();
            int r = lint_invalid_shape_check(ld);
            // Restored straight after the check, so that later messages, such as those from
            // lint_summary, reach the host again.
            zu_log_hook_restore_all(&saved);
            zu_hook_delete_all(&saved);
            // Nonzero means that the object search failed. Invalid shapes are recorded in
            // ld.problems and do not change the return value.
            if (r) ret = GED_ERROR;
        }
    }

    // Drawing has to happen before release, which frees the block that holds the triangles.
    if (ld.do_plot) {
        if (gedp->ged_new_draw) {
            // With the newer drawing path the triangles become an object of the current view;
            // without such a view nothing is drawn.
            if (gedp->ged_current_view) zv_vlblock_obj(ld.vbp, gedp->ged_current_view, "lint_visual");
        } else {
            _ged_cvt_vlblock_to_solids(gedp, ld.vbp, "lint_visual", 0);
        }
    }

    // The checks were the last users of the object array; the outputs below work from ld.problems
    // alone.
    zu_free(ld.dpa, "lint dpa");
    ld.dpa = nullptr;

    struct zu_vls summary;
    zu_vls_init(&summary);
    lint_summary(&summary, ld);
    // Passed as an argument and not as the format, so a percent sign in the report, as in "12.3%",
    // is not taken for a conversion.
    zu_vls_printf(gedp->ged_result, "%s", zu_vls_cstr(&summary));
    zu_vls_free(&summary);

    if (zu_vls_strlen(&json_file)) {
        // An existing file is replaced. If it cannot be opened the command goes on, as the text
        // report is already in the result.
        std::ofstream out(zu_vls_cstr(&json_file), std::ios::out | std::ios::trunc);
        if (out) out << ld.problems.dump(2) << "\n";
    }

    // Written after the checks have finished, so the new combination is not itself among the
    // objects they examined.
    if (zu_vls_strlen(&group))
        write_group(gedp, zu_vls_cstr(&group), offending_objects(ld.problems));

    release();
    return ret;
}

// ---- The text report ----

namespace {

// One ray-trace outcome, ready for printing. A negative error means that the record held no number
// for it.
struct RtEntry {
    std::string name, type, reason;
    fastf_t sa_err = -1, vol_err = -1;
};

std::string str_member(const json &p, const char *key, const char *fallback = "") {
    // A missing key and a value of another type both give the fallback, so a malformed record
    // cannot raise a type exception here.
    auto it = p.find(key);
    if (it == p.end() || !it->is_string()) return fallback;
    return it->get<std::string>();
}

fastf_t num_member(const json &p, const char *key) {
    auto it = p.find(key);
    // -1 can stand for "absent" because print_pct and the summary treat negative errors as not
    // available.
    if (it == p.end() || !it->is_number()) return -1;
    return it->get<fastf_t>();
}

void print_pct(struct zu_vls *out, const char *label, fastf_t v) {
    // The value is already a percentage: 12.34 prints as "12.3%", and -1 prints as "N/A".
    if (v < 0)
        zu_vls_printf(out, "%sN/A", label);
    else
        zu_vls_printf(out, "%s%.1f%%", label, v);
}

}  // namespace

// Works in two passes: it sorts the records into groups, then prints the groups that are not
// empty. Paths and invalid objects go through ordered sets and maps, so they come out sorted and
// without repeats, while ray-trace entries keep the order in which they were recorded.
void lint_summary(struct zu_vls *out, const lint_data &ld) {
    std::map<std::string, std::set<std::string>> categories;
    std::map<std::string, std::set<std::string>> invalid;
    std::vector<RtEntry> passed, mismatched, facetize_failed, skipped;

    if (ld.problems.is_array()) {
        for (const json &p : ld.problems) {
            if (!p.is_object() || !p.contains("problem_type") || !p["problem_type"].is_string()) {
                zu_log("Unexpected JSON entry\n");
                continue;
            }
            const std::string type = p["problem_type"].get<std::string>();
            // Handled first and finished with continue, so a ray-trace record cannot also be
            // listed as an invalid object.
            if (starts_with(type, "raytrace_")) {
                if (!p.contains("object_name")) continue;
                RtEntry e{str_member(p, "object_name"), str_member(p, "object_type", "?"),
                          str_member(p, "reason"), num_member(p, "sa_err_pct"),
                          num_member(p, "vol_err_pct")};
                if (type == "raytrace_ok")
                    passed.push_back(e);
                else if (type == "raytrace_mismatch")
                    mismatched.push_back(e);
                else if (type == "raytrace_facetize_failed")
                    facetize_failed.push_back(e);
                else if (type == "raytrace_skip")
                    skipped.push_back(e);
                // A raytrace_ type outside the four above ends here without being counted or
                // printed.
                continue;
            }
            if (type == "cyclic_path" || starts_with(type, "missing")) {
                // All types that begin with "missing" share one section of the report, whatever
                // their ending.
                const bool cyc = type == "cyclic_path";
                if (!p.contains("path") || !p["path"].is_string()) {
                    zu_log(cyc ? "Error - malformed cyclic_path JSON data\n"
                               : "Error - malformed missing reference JSON data\n");
                    continue;
                }
                categories[cyc ? "cyclic_path" : "missing"].insert(p["path"].get<std::string>());
                continue;
            }
            if (!p.contains("object_name") || !p["object_name"].is_string()) {
                zu_log("JSON entry missing object name\n");
                continue;
            }
            if (!p.contains("object_type") || !p["object_type"].is_string()) {
                zu_log("JSON entry missing object type\n");
                continue;
            }
            const std::string name = p["object_name"].get<std::string>();
            categories["invalid"].insert(name);
            // Type and problem are joined in the form the option takes, for example
            // "bot:thin_volume"; repeats for the same object collapse in the set.
            invalid[name].insert(p["object_type"].get<std::string>() + ":" + type);
        }
    }

    const size_t rt_total =
        passed.size() + mismatched.size() + facetize_failed.size() + skipped.size();
    if (rt_total) {
        // Facetize failures count as skipped here, not as failed: 5 passed, 2 mismatched, 1
        // skipped and 1 facetize failure print as 5 passed, 2 failed, 2 skipped.
        zu_vls_printf(out, "Raytrace validation: %zu passed, %zu failed, %zu skipped\n",
                      passed.size(), mismatched.size(), skipped.size() + facetize_failed.size());
        if (!mismatched.empty()) {
            zu_vls_printf(out, "Raytrace mismatches (CSG raytracer disagrees with reference):\n");
            for (const RtEntry &e : mismatched) {
                zu_vls_printf(out, "\t%s [%s]", e.name.c_str(), e.type.c_str());
                // If just one of the two errors is known the other prints as N/A; if neither is,
                // both are left out and the reason has to explain the mismatch.
                if (e.sa_err >= 0 || e.vol_err >= 0) {
                    print_pct(out, "  SA_err=", e.sa_err);
                    print_pct(out, "  VOL_err=", e.vol_err);
                }
                if (!e.reason.empty()) zu_vls_printf(out, "  (%s)", e.reason.c_str());
                zu_vls_printf(out, "\n");
            }
        }
        if (!facetize_failed.empty()) {
            zu_vls_printf(out, "Raytrace checks skipped (facetize failed):\n");
            for (const RtEntry &e : facetize_failed)
                zu_vls_printf(out, "\t%s [%s]\n", e.name.c_str(), e.type.c_str());
        }
        // Mismatches and facetize failures are listed at any verbosity; skipped and passing
        // objects need at least one -v.
        if (ld.verbosity > 0) {
            if (!skipped.empty()) {
                zu_vls_printf(out, "Raytrace skipped objects:\n");
                for (const RtEntry &e : skipped) {
                    zu_vls_printf(out, "\t%s", e.name.c_str());
                    if (!e.reason.empty()) zu_vls_printf(out, " (%s)", e.reason.c_str());
                    zu_vls_printf(out, "\n");
                }
            }
            if (!passed.empty()) {
                zu_vls_printf(out, "Raytrace passing objects:\n");
                for (const RtEntry &e : passed) {
                    zu_vls_printf(out, "\t%s [%s]", e.name.c_str(), e.type.c_str());
                    if (e.sa_err >= 0)
                        zu_vls_printf(out, "  SA_err=%.2f%%  VOL_err=%.2f%%", e.sa_err, e.vol_err);
                    zu_vls_printf(out, "\n");
                }
            }
        }
    }

    auto cat = categories.find("cyclic_path");
    if (cat != categories.end()) {
        zu_vls_printf(out, "Found cyclic paths:\n");
        for (const std::string &s : cat->second) zu_vls_printf(out, "\t%s\n", s.c_str());
    }
    cat = categories.find("missing");
    if (cat != categories.end()) {
        zu_vls_printf(out, "Found references to missing objects or files:\n");
        for (const std::string &s : cat->second) zu_vls_printf(out, "\t%s\n", s.c_str());
    }
    if (categories.count("invalid")) {
        zu_vls_printf(out, "Found invalid objects:\n");
        for (const auto &[name, probs] : invalid) {
            std::string list;
            for (const std::string &s : probs) list += s + ",";
            // Removes the comma after the last entry: "bot:empty,bot:thin_volume," loses its final
            // character.
            if (!list.empty()) list.pop_back();
            zu_vls_printf(out, "\t%s [%s]\n", name.c_str(), list.c_str());
        }
    }
}
