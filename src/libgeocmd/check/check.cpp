// The check command's front end: the subcommand, the options (into the options record and the
// analysis state), the usage text and the choice of objects.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <geocmd/rt_launch.h>
#include <geocmd/util.h>
#include <measure/analyze.h>
#include <zn/encdec.h>
#include <zn/quat.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/str.h>
#include <zu/vls.h>
#include <zv/view.h>

#include "../ged_checks_private.h"
#include "check_private.h"

namespace {

constexpr const char *kSource = "src/libgeocmd/check/check";
constexpr const char *kValueWhere = "src/libgeocmd/check/check:130";

const char *const kSubcommandHelp[10] = {
    "  adj_air - Detects air volumes which are next to each other but have different air_code "
    "values applied to the region.\n",
    "  centroid - Computes the centroid of the objects specified.\n",
    "  exp_air - Check if the ray encounters air regions before (or after all) solid objects.\n",
    "  gap - This reports when there is more than overlap tolerance distance between objects on "
    "the ray path.\n",
    "  mass - Computes the mass of the objects specified.\n",
    "  moments - Computes the moments and products of inertia of the objects specified.\n",
    "  overlaps - This reports overlaps, when two regions occupy the same space.\n",
    "  surf_area - Computes the surface area of the objects specified.\n",
    "  unconf_air - This reports when there are unconfined air regions.\n",
    "  volume - Computes the volume of the objects specified.\n",
};

const char *const kOptionHelp[] = {
    "  -a #[deg|rad] - Azimuth angle.\n",
    "  -d - Set debug flag.\n",
    "  -e #[deg|rad] - Elevation angle.\n",
    "  -f filename - Specifies that density values should be taken from an external file "
    "instead of from the _DENSITIES object in the database.\n",
    "  -g [initial_grid_spacing-]grid_spacing_limit or [initial_grid_spacing,]grid_spacing_limit "
    "- Specifies a limit on how far the grid can be refined and optionally the initial spacing "
    "between rays in the grids.\n",
    "  -G [grid_width,]grid_height - sets the grid size, if only grid width is mentioned then a "
    "square grid size is set\n",
    "  -i - gets 'view information' from the view to setup eye position.\n",
    "  -M # - Specifies a mass tolerance value.\n",
    "  -n # - Specifies that the grid be refined until each region has at least num_hits ray "
    "intersections.\n",
    "  -N # - Specifies that only the first num_views should be computed.\n",
    "  -o - Specifies to display the overlaps as overlays.\n",
    "  -p - Specifies to produce plot files for each of the analyses it performs.\n",
    "  -P # - Specifies that ncpu CPUs should be used for performing the calculation. By "
    "default, all local CPUs are utilized.\n",
    "  -q - Quiets (suppresses) the 'was not hit' reporting.\n",
    "  -r - Indicates to print per-region statistics for mass and volume as well as the values "
    "for the objects specified.\n",
    "  -R - Disable reporting of overlaps.\n",
    "  -s # - Specifies surface area tolerance value.\n",
    "  -S # - Specifies that the grid spacing will be initially refined so that at least "
    "samples_per_axis_min will be shot along each axis of the bounding box of the model.\n",
    "  -t - Sets the tolerance for computing overlaps.\n",
    "  -u distance_units,volume_units,mass_units - Specify the units used when reporting "
    "values.\n",
    "  -U # - Specifies the Boolean value (0 or 1) for use_air which indicates whether regions "
    "which are marked as 'air' should be retained and included in the raytrace.\n",
    "  -v - Set verbose flag.\n",
    "  -V # - Specifies a volumetric tolerance value.\n",
};

// -g: "limit", "initial,limit" or "initial-limit".
bool parse_grid_spacing(struct zu_vls *msgs, const char *text, double *initial, double *limit) {
    std::string s(text);
    size_t cut = s.find(',');
    if (cut == std::string::npos) cut = s.find('-');
    *initial = 0;
    if (cut != std::string::npos) {
        const std::string first = s.substr(0, cut), second = s.substr(cut + 1);
        if (!ged_read_value_with_units(msgs, initial, first.c_str(), ged_length_units,
                                       kValueWhere)) {
            zu_vls_printf(msgs, "error parsing grid spacing value \"%s\"\n", text);
            return false;
        }
        if (!ged_read_value_with_units(msgs, limit, second.c_str(), ged_length_units,
                                       kValueWhere)) {
            zu_vls_printf(msgs, "error parsing grid spacing limit value \"%s\"\n", text);
            return false;
        }
        return true;
    }
    if (!ged_read_value_with_units(msgs, limit, text, ged_length_units, kValueWhere)) {
        zu_vls_printf(msgs, "error parsing grid spacing limit value \"%s\"\n", text);
        return false;
    }
    return true;
}

// -G: "width" or "width,height", each 1 to 32768.
bool parse_grid_size(const char *text, int *width, int *height) {
    std::string s(text);
    const size_t comma = s.find(',');
    long w = 0, h = 0;
    if (comma == std::string::npos) {
        if (!ged_analysis_read_long(text, &w)) return false;
        h = w;
    } else if (!ged_analysis_read_long(s.substr(0, comma).c_str(), &w) ||
               !ged_analysis_read_long(s.substr(comma + 1).c_str(), &h)) {
        return false;
    }
    if (w < 1 || w > 32768 || h < 1 || h > 32768) return false;
    *width = (int)w;
    *height = (int)h;
    return true;
}

struct zu_vls *new_text() {
    auto *v = static_cast<struct zu_vls *>(zu_malloc(sizeof(struct zu_vls), "check text"));
    zu_vls_init(v);
    return v;
}

void free_text(struct zu_vls *v) {
    if (!v) return;
    zu_vls_free(v);
    zu_free(v, "check text");
}

}  // namespace

const char *const check_subcommands[10] = {"adj_air", "centroid", "exp_air",   "gap",
                                           "mass",    "moments",  "overlaps",  "surf_area",
                                           "unconf_air", "volume"};

void check_usage(struct ged *gedp) {
    struct zu_vls help = ZU_VLS_EMPTY;
    zu_vls_strcat(&help, "Usage: check {subcommand} [options] [object(s)]\n\n");
    zu_vls_strcat(&help, "Subcommands:\n\n");
    for (const char *line : kSubcommandHelp) zu_vls_strcat(&help, line);
    zu_vls_strcat(&help, "\nOptions:\n\n");
    for (const char *line : kOptionHelp) zu_vls_strcat(&help, line);
    zu_vls_vlscat(gedp->ged_result, &help);
    zu_vls_free(&help);
}

int check_parse_options(struct ged *gedp, struct current_state *state, check_options *opts,
                        int argc, const char *argv[]) {
    struct zu_vls *res = gedp->ged_result;
    auto fail = [&]() {
        check_usage(gedp);
        return -1;
    };
    GedOptions scan(argc, argv, "a:de:f:g:G:iM:n:N:opP:qrRs:S:t:U:u:vV:h?");
    int c;
    while ((c = scan.next()) != -1) {
        const char *a = scan.arg();
        switch (c) {
            case 'a':
            case 'e': {
                double angle = 0;
                if (zn_decode_angle(&angle, a) < 1) {
                    zu_vls_printf(res, c == 'a' ? "error parsing azimuth \"%s\"\n"
                                                : "error parsing elevation \"%s\"\n",
                                  a);
                    return fail();
                }
                if (c == 'a') {
                    opts->azimuth = angle;
                    analyze_set_azimuth(state, angle);
                } else {
                    opts->elevation = angle;
                    analyze_set_elevation(state, angle);
                }
                opts->getfromview = 0;
                break;
            }
            case 'd':
                opts->debug = 1;
                if (!opts->debug_str) opts->debug_str = new_text();
                analyze_enable_debug(state, opts->debug_str);
                break;
            case 'f':
                opts->densityfile = a;
                analyze_set_densityfile(state, a);
                break;
            case 'g': {
                double initial = 0, limit = 0;
                if (!parse_grid_spacing(res, a, &initial, &limit)) return fail();
                opts->grid_spacing = initial;
                opts->grid_spacing_limit = limit;
                analyze_set_grid_spacing(state, initial, limit);
                break;
            }
            case 'G':
                if (!parse_grid_size(a, &opts->grid_width, &opts->grid_height)) {
                    zu_vls_printf(res, "mentioned grid size is out of range\n");
                    return fail();
                }
                analyze_set_grid_size(state, opts->grid_width, opts->grid_height);
                break;
            case 'i':
                opts->getfromview = 1;
                break;
            case 'M':
                if (!ged_read_value_with_units(res, &opts->mass_tolerance, a, ged_mass_units,
                                               kValueWhere)) {
                    zu_vls_printf(res, "error in mass tolerance \"%s\"\n", a);
                    return fail();
                }
                analyze_set_mass_tolerance(state, opts->mass_tolerance);
                break;
            case 'n': {
                int hits = -1;
                if (std::sscanf(a, "%d", &hits) != 1 || hits < 0) {
                    zu_vls_printf(res, "num_hits must be integer value >= 0, not \"%s\"\n", a);
                    return fail();
                }
                opts->hits = hits;
                analyze_set_required_number_hits(state, (size_t)hits);
                break;
            }
            case 'N':
                opts->num_views = std::atoi(a);
                analyze_set_num_views(state, opts->num_views);
                break;
            case 'o':
                opts->overlay = 1;
                break;
            case 'p':
                opts->plot_files = 1;
                break;
            case 'P': {
                long n = 0;
                if (ged_analysis_read_long(a, &n) && n > 0 && n <= zu_avail_cpus()) opts->ncpu = (int)n;
                analyze_set_ncpu(state, opts->ncpu);
                break;
            }
            case 'q':
                analyze_set_quiet_missed_report(state);
                break;
            case 'r':
                opts->print_per_region_stats = 1;
                break;
            case 'R':
                opts->report_overlaps = 0;
                break;
            case 's':
                opts->sa_tolerance = std::atof(a);
                analyze_set_surf_area_tolerance(state, opts->sa_tolerance);
                break;
            case 'S': {
                double v = 0;
                if (std::sscanf(a, "%lg", &v) != 1 || !(v > 1)) {
                    zu_vls_printf(res,
                                  "error in specifying minimum samples per model axis: \"%s\"\n",
                                  a);
                    break;
                }
                opts->samples_per_axis = v + 1;
                analyze_set_samples_per_model_axis(state, v + 1);
                break;
            }
            case 't':
                if (!ged_read_value_with_units(res, &opts->overlap_tolerance, a, ged_length_units,
                                               kValueWhere)) {
                    zu_vls_printf(res, "error in overlap tolerance distance \"%s\"\n", a);
                    return fail();
                }
                analyze_set_overlap_tolerance(state, opts->overlap_tolerance);
                break;
            case 'U': {
                long v = 0;
                if (!ged_analysis_read_long(a, &v) || v < INT_MIN || v > INT_MAX) {
                    zu_vls_printf(res, "error in air argument %s\n", a);
                    return fail();
                }
                opts->use_air = (int)v;
                analyze_set_use_air(state, opts->use_air);
                break;
            }
            case 'u': {
                std::string bad;
                if (!ged_analysis_pick_units(a, opts->units, &bad)) {
                    zu_vls_printf(res, "Units \"%s\" not found in conversion table\n",
                                  bad.c_str());
                    return fail();
                }
                zu_vls_printf(res, "Units: ");
                zu_vls_printf(res, " %s: %s", "length", opts->units[0]->name);
                zu_vls_printf(res, " %s: %s", "volume", opts->units[1]->name);
                zu_vls_printf(res, " %s: %s", "mass", opts->units[2]->name);
                zu_vls_printf(res, "\n");
                break;
            }
            case 'v':
                opts->verbose = 1;
                if (!opts->verbose_str) opts->verbose_str = new_text();
                analyze_enable_verbose(state, opts->verbose_str);
                break;
            case 'V':
                if (!ged_read_value_with_units(res, &opts->volume_tolerance, a, ged_volume_units,
                                               kValueWhere)) {
                    zu_vls_printf(res, "error in volume tolerance \"%s\"\n", a);
                    return fail();
                }
                analyze_set_volume_tolerance(state, opts->volume_tolerance);
                break;
            default:
                return fail();
        }
    }
    return scan.index();
}

int ged_check_core(struct ged *gedp, int argc, const char *argv[]) {
    struct current_state *state = analyze_current_state_init();
    check_options opts;
    opts.ncpu = zu_avail_cpus();
    char **names = nullptr;
    int count = 0;
    int ret = GED_OK;

    auto finish = [&](int r) {
        if (names) {
            for (int i = 0; i < count; i++) zu_free(names[i], "check object name");
            zu_free(names, "check object names");
        }
        analyze_free_current_state(state);
        free_text(opts.verbose_str);
        free_text(opts.debug_str);
        return r;
    };

    if (_ged_check_database(gedp) != GED_OK) return finish(GED_ERROR);
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv) {
        zu_vls_printf(gedp->ged_result, "Command name not provided on (%s:%d).", kSource, 526);
        return finish(GED_ERROR);
    }
    if (argc == 1) {
        check_usage(gedp);
        return finish(GED_HELP);
    }

    // The subcommand: the first word that names one; words before it are passed over.
    int sub = -1;
    const char *subname = nullptr;
    for (int i = 1; i < argc && sub < 0; i++) {
        for (const char *s : check_subcommands)
            if (argv[i] && std::strcmp(argv[i], s) == 0) {
                sub = i;
                subname = s;
                break;
            }
    }
    if (sub < 0) {
        check_usage(gedp);
        return finish(GED_HELP);
    }

    const int sub_argc = argc - sub;
    const char **sub_argv = argv + sub;
    const int first = check_parse_options(gedp, state, &opts, sub_argc, sub_argv);
    if (first < 0) return finish(GED_HELP);

    // The objects: the remaining words, else what is drawn.
    if (first < sub_argc) {
        count = sub_argc - first;
        names = static_cast<char **>(zu_calloc((size_t)count + 1, sizeof(char *),
                                               "check object names"));
        for (int i = 0; i < count; i++) names[i] = zu_strdupm(sub_argv[first + i], "check object name");
    } else {
        const size_t drawn = ged_who_argc(gedp);
        if (drawn == 0) {
            zu_vls_printf(gedp->ged_result, "no objects specified or in view -- raytrace aborted\n");
            return finish(GED_ERROR);
        }
        names = static_cast<char **>(zu_calloc(drawn + 1, sizeof(char *), "check object names"));
        count = ged_who_argv(gedp, names, (const char **)(names + drawn + 1));
        if (count <= 0) {
            count = count < 0 ? 0 : count;
            zu_vls_printf(gedp->ged_result, "no objects specified or in view, aborting\n");
            return finish(GED_ERROR);
        }
    }

    if (std::strcmp(subname, "overlaps") == 0 && opts.getfromview && gedp->ged_current_view) {
        point_t eye;
        quat_t quat;
        _ged_rt_set_eye_model(gedp, eye);
        quat_mat2quat(quat, gedp->ged_current_view->gv_rotation);
        analyze_set_view_information(state, gedp->ged_current_view->gv_size, eye, quat);
    }

    ret = check_run(subname, gedp, state, gedp->dbip, names, count, &opts) ? GED_ERROR : GED_OK;
    return finish(ret);
}
