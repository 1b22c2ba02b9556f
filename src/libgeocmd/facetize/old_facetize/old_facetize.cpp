// facetize_old: options, name checks and the single-output mode of the command library's own
// facetization command. The methods, the region modes and the B-rep mode live beside this file.

#include <geocmd/util.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <zg/tol.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/name.h>
#include <zu/opt.h>
#include <zu/vls.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "../../ged_checks_private.h"
#include "old_facetize_private.h"

namespace {

const char *kUsage =
    "Usage: facetize [ -nmhT | [--NMG] [--CM] [--SPSR] ] [old_obj1 | new_obj] [old_obj* ...] "
    "[old_objN | new_obj]\n";
const char *kSpsrUsage =
    "Usage: facetize --SPSR [-d #] [-w #] [ray sampling options] old_obj new_obj\n";
const char *kBrepUsage = "Usage: facetize -B -t # [--max-time #] old_obj new_obj\n";

// The command's Poisson template: depth 11, full depth 0, 1.1 samples per node, weight 8.
zg_spsr_options spsr_template() {
    zg_spsr_options s = {};
    s.degree = 2;
    s.btype = 2;
    s.depth = 11;
    s.kernel_depth = 0;
    s.iterations = 8;
    s.full_depth = 0;
    s.base_depth = 0;
    s.base_vcycles = 1;
    s.max_memory = 0;
    s.threads = 0;
    s.samples_per_node = 1.1;
    s.scale = 1.1;
    s.width = 0.0;
    s.confidence = 0.0;
    s.confidence_bias = 0.0;
    s.cg_accuracy = 1.0e-3;
    s.point_weight = 8.0;
    return s;
}

void opts_init(struct _old_ged_facetize_opts *o) {
    std::memset(o, 0, sizeof(*o));
    o->feature_scale = 0.15;
    o->max_time = 30;
    zu_vls_init(&o->suffix);
    zu_vls_sprintf(&o->suffix, ".bot");
    o->spsr_opts = spsr_template();
    zu_avs_init_empty(&o->comb_map);
    zu_avs_init_empty(&o->solid_map);
    zu_hook_list_init(&o->saved_bomb_hooks);
    zu_hook_list_init(&o->saved_log_hooks);
    zu_vls_init(&o->capture);
    zu_vls_init(&o->status);
    o->saved_stderr = -1;
    o->stderr_fd = -1;
    o->null_fd = -1;
    zu_vls_init(&o->top_name);
    zu_vls_init(&o->manifold_comb);
    zu_vls_init(&o->nmg_comb);
    zu_vls_init(&o->continuation_comb);
    zu_vls_init(&o->spsr_comb);
}

void opts_free(struct _old_ged_facetize_opts *o) {
    zu_vls_free(&o->suffix);
    zu_avs_free(&o->comb_map);
    zu_avs_free(&o->solid_map);
    zu_hook_delete_all(&o->saved_bomb_hooks);
    zu_hook_delete_all(&o->saved_log_hooks);
    zu_vls_free(&o->capture);
    zu_vls_free(&o->status);
    zu_vls_free(&o->top_name);
    zu_vls_free(&o->manifold_comb);
    zu_vls_free(&o->nmg_comb);
    zu_vls_free(&o->continuation_comb);
    zu_vls_free(&o->spsr_comb);
}

// Sets the status line and logs it unless quiet.
void status_line(struct _old_ged_facetize_opts *o, const char *text) {
    zu_vls_sprintf(&o->status, "%s", text);
    if (!o->quiet) zu_log("%s", text);
}

// Logs why a sampling method failed, unless quiet.
void log_failure(const struct _old_ged_facetize_opts *o, const struct old_facetize_method_info &info,
                 const char *method) {
    if (o->quiet) return;
    struct zu_vls msg = ZU_VLS_EMPTY;
    old_facetize_failure_message(&msg, info.failure_mode, method, &info);
    zu_log("%s", zu_vls_cstr(&msg));
    zu_vls_free(&msg);
}

int facetize_single(struct ged *gedp, int argc, const char **argv,
                    struct _old_ged_facetize_opts *o) {
    struct db_i *dbip = gedp->dbip;
    struct rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DEFAULT);
    const struct zg_tess_tol *tt = &wdbp->wdb_ttol;
    const int requested = o->methods;
    int ret = 1;
    std::vector<struct directory *> dpa(size_t(argc) + 1, nullptr);
    int nonexist = _ged_sort_existing_objs(dbip, argc, argv, dpa.data());
    if (old_facetize_check_names(gedp, argc, argv, o->in_place, nonexist)) return 1;

    struct zu_vls oname = ZU_VLS_EMPTY;
    if (o->in_place) {
        zu_vls_sprintf(&oname, "%s_original", argv[0]);
        if (db_lookup(dbip, zu_vls_cstr(&oname), 0)) {
            zu_vls_printf(&oname, "-0");
            zu_vls_incr(&oname, nullptr, nullptr, old_facetize_name_free, dbip);
        }
    } else {
        zu_vls_sprintf(&oname, "%s", argv[argc - 1]);
        argc--;
    }
    const char *newname = zu_vls_cstr(&oname);
    struct zu_vls line = ZU_VLS_EMPTY;

    if (!old_facetize_trees_solid(gedp, argc, dpa.data(), o)) {
        if (!(o->methods & FACETIZE_METHOD_SPSR)) {
            if (!o->quiet)
                zu_log("Facetization aborted: non-solid objects in specified tree(s).\n");
            goto done;
        }
        if (o->methods != FACETIZE_METHOD_SPSR) {
            zu_log(
                "non-solid objects in specified tree(s) - falling back on point "
                "sampling/reconstruction methodology\n");
            o->methods = FACETIZE_METHOD_SPSR;
        }
    }

    while (o->methods) {
        if (o->methods & FACETIZE_METHOD_MANIFOLD) {
            if (argc > 1)
                zu_vls_sprintf(
                    &line, "MANIFOLD: tessellating %d objects with tolerances a=%g, r=%g, n=%g\n",
                    argc, tt->abs, tt->rel, tt->norm);
            else
                zu_vls_sprintf(&line, "MANIFOLD: tessellating %s...\n", argv[0]);
            status_line(o, zu_vls_cstr(&line));
            if (old_facetize_method_manifold(gedp, argc, argv, newname, o) == 0) {
                ret = 0;
                break;
            }
            o->methods &= ~FACETIZE_METHOD_MANIFOLD;
            continue;
        }
        if (o->methods & FACETIZE_METHOD_NMG) {
            o->status_pending = 1;
            if (argc > 1)
                zu_vls_sprintf(&line,
                               "NMG: tessellating %d objects with tolerances a=%g, r=%g, n=%g\n",
                               argc, tt->abs, tt->rel, tt->norm);
            else
                zu_vls_sprintf(&line, "NMG: tessellating %s...\n", argv[0]);
            status_line(o, zu_vls_cstr(&line));
            if (old_facetize_method_nmg(gedp, argc, argv, newname, o) == 0) {
                ret = 0;
                break;
            }
            o->methods &= ~(FACETIZE_METHOD_NMG | FACETIZE_METHOD_MANIFOLD);
            continue;
        }
        if (argc != 1) {
            if (o->verbosity) {
                if (o->methods & FACETIZE_METHOD_CONTINUATION)
                    zu_log(
                        "Continuation mode (currently) only supports one existing object at a time "
                        "as input - not attempting.\n");
                if (o->methods & FACETIZE_METHOD_SPSR)
                    zu_log(
                        "Screened Poisson mode (currently) only supports one existing object at a "
                        "time as input - not attempting.\n");
            }
            break;
        }
        if (o->methods & FACETIZE_METHOD_CONTINUATION) {
            struct old_facetize_method_info info = {};
            if (old_facetize_method_continuation(&info, gedp, argv[0], newname, o) == 0) {
                ret = 0;
                break;
            }
            log_failure(o, info, "CM");
            o->methods &=
                ~(FACETIZE_METHOD_NMG | FACETIZE_METHOD_CONTINUATION | FACETIZE_METHOD_MANIFOLD);
            continue;
        }
        if (o->methods & FACETIZE_METHOD_SPSR) {
            struct old_facetize_method_info info = {};
            if (old_facetize_method_spsr(&info, gedp, argv[0], newname, o) == 0) {
                ret = 0;
                break;
            }
            log_failure(o, info, "SPSR");
            o->methods = 0;
            continue;
        }
        break;  // only bits that name no method
    }

    if (ret == 0 && o->in_place && old_facetize_swap_names(gedp, argv[0], newname)) ret = 1;

done:
    old_facetize_append_capture(gedp, o, requested);
    zu_vls_free(&line);
    zu_vls_free(&oname);
    return ret;
}

// The command proper; the caller holds the run lock.
int facetize_old_run(struct ged *gedp, int argc, const char *argv[],
                     struct _old_ged_facetize_opts *o) {
    zu_vls_trunc(gedp->ged_result, 0);
    int print_help = 0, brep_mode = 0;
    long verbosity = 0;
    struct zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &print_help, "Print help and exit"},
        {"v", "verbose", "", zu_opt_incr_long, &verbosity,
         "Verbose output (multiple flags increase verbosity)"},
        {"q", "quiet", "", nullptr, &o->quiet, "Suppress all output (overrides verbose flag)"},
        {"", "NMG", "", nullptr, &o->nmg,
         "Use the standard libtopomesh boolean mesh evaluation to create output (Default)"},
        {"", "CM", "", nullptr, &o->cm,
         "Use the Continuation Method to sample the object and create output"},
        {"", "SPSR", "", nullptr, &o->spsr,
         "Use raytraced points and SPSR to create output - run -h --SPSR to see more options for "
         "this mode"},
        {"n", "NMG", "", nullptr, &o->nmg_output,
         "Create an N-Manifold Geometry (NMG) object (default is to create a triangular BoT mesh)"},
        {"", "TNURB", "", nullptr, &o->tnurb,
         "Create TNURB faces rather than planar approximations (experimental)"},
        {"T", "triangles", "", nullptr, &o->triangles,
         "Generate a NMG solid using only triangles (BoTs, the default output, can only use "
         "triangles - this "
         "option mimics that behavior for NMG output.)"},
        {"r", "regions", "", nullptr, &o->regions,
         "For combs, walk the trees and create new copies of the hierarchies with each region "
         "replaced by a "
         "facetized evaluation of that region. (Default is to create one facetized object for all "
         "specified "
         "inputs.)"},
        {"", "resume", "", nullptr, &o->resume,
         "Resume an interrupted conversion (region mode only)"},
        {"", "retry", "", nullptr, &o->retry,
         "When resuming an interrupted conversion, re-try operations that previously failed "
         "(default is to not "
         "repeat previous attempts with already-attempted methods.)"},
        {"", "in-place", "", nullptr, &o->in_place,
         "Alter the existing tree/object to reference the facetized object.  May only specify one "
         "input object "
         "with this mode, and no output name.  (Warning: this option changes pre-existing "
         "geometry!)"},
        {"F", "feature-scale", "#", zu_opt_fastf_t, &o->feature_scale,
         "Percentage of the average thickness observed by the raytracer to use for a targeted "
         "feature size.  "
         "Defaults to 0.15, overridden by --feature-size option"},
        {"", "feature-size", "#", zu_opt_fastf_t, &o->feature_size,
         "Explicit feature length to try for sampling based methods - overrides feature-scale."},
        {"", "decimation-feature-size", "#", zu_opt_fastf_t, &o->decimation_feature_size,
         "Initial feature length to try for decimation in sampling based methods.  By default, "
         "this value is "
         "set to 1.5x the feature size."},
        {"", "max-time", "#", zu_opt_int, &o->max_time,
         "Maximum time to spend per processing step (in seconds).  Default is 30.  Zero means "
         "either the "
         "default (for routines which could run indefinitely) or run to completion (if there is a "
         "theoretical "
         "termination point for the algorithm) - be careful of specifying zero because it is quite "
         "easy to "
         "produce extremely long runs!."},
        {"", "max-pnts", "#", zu_opt_int, &o->max_pnts,
         "Maximum number of pnts to use when applying ray sampling methods."},
        {"B", "", "", nullptr, &brep_mode,
         "EXPERIMENTAL: non-overlapping facetization to BoT objects of union-only brep comb tree."},
        {"t", "threshold", "#", zu_opt_fastf_t, &o->threshold,
         "EXPERIMENTAL: max ovlp threshold length."},
        {"", "MANIFOLD", "", nullptr, &o->manifold,
         "Use the experimental MANIFOLD boolean evaluation"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    struct zu_opt_desc pd[] = {
        {"d", "depth", "#", zu_opt_int, &o->spsr_opts.depth,
         "Maximum reconstruction depth (default 8)"},
        {"w", "interpolate", "#", zu_opt_fastf_t, &o->spsr_opts.point_weight,
         "Lower values (down to 0.0) bias towards a smoother mesh, higher values bias towards "
         "interpolation "
         "accuracy. (Default 2.0)"},
        {"", "samples-per-node", "#", zu_opt_fastf_t, &o->spsr_opts.samples_per_node,
         "How many samples should go into a cell before it is refined. (Default 1.5)"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};

    argc--;
    argv++;
    struct zu_vls msg = ZU_VLS_EMPTY;
    argc = zu_opt_parse(&msg, size_t(argc), argv, d);
    if (argc < 0) {
        zu_vls_printf(gedp->ged_result, "option parsing failed: %s\n", zu_vls_cstr(&msg));
        zu_vls_free(&msg);
        return GED_ERROR;
    }
    zu_vls_free(&msg);

    o->verbosity = int(verbosity);
    zu_bomb_save_all_hooks(&o->saved_bomb_hooks);
    zu_log_hook_save_all(&o->saved_log_hooks);
    if (o->quiet) o->verbosity = 0;

    if (o->nmg_output && !std::strcmp(zu_vls_cstr(&o->suffix), ".bot"))
        zu_vls_sprintf(&o->suffix, ".nmg");
    if (!o->nmg_output && !std::strcmp(zu_vls_cstr(&o->suffix), ".nmg"))
        zu_vls_sprintf(&o->suffix, ".bot");

    if (!o->nmg && !o->cm && !o->spsr && !o->manifold) {
        o->methods = FACETIZE_METHOD_NMG | FACETIZE_METHOD_CONTINUATION | FACETIZE_METHOD_MANIFOLD;
    } else if (o->manifold && !o->nmg && !o->cm && !o->spsr) {
        o->methods = FACETIZE_METHOD_MANIFOLD;
    } else {
        o->methods = (o->manifold ? FACETIZE_METHOD_MANIFOLD : 0) |
                     (o->nmg ? FACETIZE_METHOD_NMG : 0) | (o->spsr ? FACETIZE_METHOD_SPSR : 0) |
                     (o->cm ? FACETIZE_METHOD_CONTINUATION : 0);
    }

    if (o->methods & FACETIZE_METHOD_SPSR) {
        struct zu_vls pmsg = ZU_VLS_EMPTY;
        argc = zu_opt_parse(&pmsg, size_t(argc), argv, pd);
        zu_vls_free(&pmsg);
        if (argc < 0) {
            zu_vls_printf(gedp->ged_result, "Screened Poisson option parsing failed\n");
            return GED_ERROR;
        }
    }

    if (o->tnurb &&
        (o->methods == FACETIZE_METHOD_SPSR || o->methods == FACETIZE_METHOD_CONTINUATION ||
         o->methods == FACETIZE_METHOD_MANIFOLD)) {
        zu_vls_printf(
            gedp->ged_result,
            "Note: Specified reconstruction method(s) do not all support TNURBS output\n");
        return GED_ERROR;
    }
    if (o->triangles && o->tnurb) {
        zu_vls_printf(gedp->ged_result, "both -T and -t specified!\n");
        return GED_ERROR;
    }
    if (o->resume && !o->regions) {
        zu_vls_printf(gedp->ged_result, "--resume is only supported with with region (-r) mode\n");
        return GED_ERROR;
    }

    const bool too_short = argc < 2 && !o->in_place && !o->resume && !brep_mode;
    if (!argc || print_help || too_short) {
        if (brep_mode) {
            _ged_cmd_help(gedp, kBrepUsage, d);
        } else {
            _ged_cmd_help(gedp, kUsage, d);
            if (o->methods & FACETIZE_METHOD_SPSR) _ged_cmd_help(gedp, kSpsrUsage, pd);
        }
        return (!argc || too_short) ? GED_ERROR : GED_OK;
    }

    if (brep_mode) {
        if (std::fabs(o->threshold) < 1e-77) {
            zu_vls_printf(gedp->ged_result, "-B option requires a specified length threshold\n");
            return GED_ERROR;
        }
        return old_facetize_brep_overlaps(gedp, argc, argv, o);
    }
    if (o->regions && o->resume) return old_facetize_resume(gedp, argc, argv, o);
    if (o->regions) return old_facetize_regions(gedp, argc, argv, o);
    return facetize_single(gedp, argc, argv, o);
}

}  // namespace

std::mutex &old_facetize_run_lock() {
    static std::mutex lock;  // guards the hooks, descriptor 2 and the commands' private state
    return lock;
}

int old_facetize_name_free(struct zu_vls *name, void *data) {
    auto *dbip = static_cast<struct db_i *>(data);
    return db_lookup(dbip, zu_vls_cstr(name), 0) == nullptr;
}

int old_facetize_check_names(struct ged *gedp, int argc, const char **argv, int in_place,
                             int nonexist_obj_cnt) {
    struct zu_vls *r = gedp->ged_result;
    if (in_place) {
        if (nonexist_obj_cnt) {
            zu_vls_printf(r,
                          "In place conversion specified, but object list includes objects that do "
                          "not exist:\n");
            for (int i = argc - nonexist_obj_cnt; i < argc; i++)
                zu_vls_printf(r, "\t%s\n", argv[i]);
            zu_vls_printf(
                r,
                "\nAborting.  When performing an in-place facetization, a single pre-existing "
                "object must be specified.\n");
            return 1;
        }
        if (argc > 1) {
            zu_vls_printf(r, "In place conversion specified, but multiple objects listed:\n");
            for (int i = 0; i < argc; i++) zu_vls_printf(r, "\t%s\n", argv[i]);
            zu_vls_printf(
                r,
                "\nAborting.  An in-place conversion replaces the specified object (or regions in "
                "a hierarchy in -r mode) with a faceted approximation.  Because a single object is "
                "generated, in-place conversion has no clear interpretation when multiple input "
                "objects are specified.\n");
            return 1;
        }
        return 0;
    }
    if (!nonexist_obj_cnt) {
        zu_vls_printf(
            r,
            "all objects listed already exist, aborting.  (Need new object name to write out "
            "results to.)\n");
        return 1;
    }
    if (nonexist_obj_cnt == 1) {
        if (argc >= 2) return 0;
        zu_vls_printf(r, "No existing objects specified, nothing to facetize.  Aborting.\n");
        return 1;
    }
    zu_vls_printf(r, "More than one object listed does not exist:\n");
    for (int i = argc - nonexist_obj_cnt; i < argc; i++) zu_vls_printf(r, "\t%s\n", argv[i]);
    zu_vls_printf(
        r,
        "\nAborting.  Need to specify exactly one object name that does not exist to hold "
        "facetization output.\n");
    return 1;
}

int old_facetize_swap_names(struct ged *gedp, const char *o, const char *n) {
    struct db_i *dbip = gedp->dbip;
    struct zu_vls oname = ZU_VLS_EMPTY, nname = ZU_VLS_EMPTY, tname = ZU_VLS_EMPTY;
    zu_vls_sprintf(&oname, "%s", o);
    zu_vls_sprintf(&nname, "%s", n);
    zu_vls_sprintf(&tname, "%s", o);
    int ret = 1;
    struct directory *dp = nullptr;
    if (zu_vls_incr(&tname, nullptr, "0:0:0:0:-", old_facetize_name_free, dbip) < 0) goto done;
    dp = db_lookup(dbip, zu_vls_cstr(&oname), 0);
    if (!dp || db_rename(dbip, dp, zu_vls_cstr(&tname))) goto done;
    dp = db_lookup(dbip, zu_vls_cstr(&nname), 0);
    if (!dp || db_rename(dbip, dp, zu_vls_cstr(&oname))) goto done;
    dp = db_lookup(dbip, zu_vls_cstr(&tname), 0);
    if (!dp || db_rename(dbip, dp, zu_vls_cstr(&nname))) goto done;
    ret = 0;
done:
    zu_vls_free(&oname);
    zu_vls_free(&nname);
    zu_vls_free(&tname);
    return ret;
}

void old_facetize_append_capture(struct ged *gedp, struct _old_ged_facetize_opts *o,
                                 int requested) {
    if (zu_vls_strlen(&o->capture) && (requested & FACETIZE_METHOD_NMG) && o->verbosity > 1)
        zu_vls_printf(gedp->ged_result, "%s", zu_vls_cstr(&o->capture));
}

int ged_facetize_old_core(struct ged *gedp, int argc, const char *argv[]) {
    std::lock_guard<std::mutex> hold(old_facetize_run_lock());
    auto *o = static_cast<struct _old_ged_facetize_opts *>(
        zu_calloc(1, sizeof(struct _old_ged_facetize_opts), "facetize options"));
    opts_init(o);
    int ret;
    if (_ged_check_writable(gedp) != GED_OK) {
        ret = GED_ERROR;
    } else if (argc < 1) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "Command name not provided on (%s:%d).",
                      "src/libgeocmd/facetize/old_facetize", 3355);
        ret = GED_ERROR;
    } else {
        ret = facetize_old_run(gedp, argc, argv, o) ? GED_ERROR : GED_OK;
    }
    opts_free(o);
    zu_free(o, "facetize options");
    return ret;
}
