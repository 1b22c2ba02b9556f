// The gqa command: options and their defaults, the loading of material densities, the
// preparation of the grid and tolerances, the object and region tables and the order of a run.

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <geocmd/display_list.h>
#include <geocmd/view_args.h>
#include <measure/density.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/material.h>
#include <tracer/plot.h>
#include <tracer/wdb.h>
#include <zn/encdec.h>
#include <zu/avs.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/semaphore.h>
#include <zu/str.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>
#include <zv/vlist.h>

#include "../ged_checks_private.h"
#include "gqa_private.h"

namespace gqa {

// The list is circular with head as its sentinel, so it is empty when head links to itself. The
// wipe has to come before ZU_LIST_INIT: a memset after it would zero the links again.
pair_list::pair_list(const char *n) : name(n) {
    std::memset(&head, 0, sizeof(head));
    ZU_LIST_INIT(&head.l);
}
pair_list::~pair_list() { clear(); }
// Frees the records one by one and leaves an empty list that can be filled again. The destructor
// calls it too, so the list owns its records.
void pair_list::clear() {
    while (!ZU_LIST_IS_EMPTY(&head.l)) {
        struct zu_list *lp = head.l.forw;
        // The record leaves the chain before it is freed, because dequeuing still needs its links
        // to join the neighbours. Freeing through the link's address works only while the link
        // sits at the start of the pair record.
        zu_list_dequeue(lp);
        zu_free(lp, "region_pair");
    }
    head.max_dist = 0;
}
bool pair_list::empty() const { return ZU_LIST_IS_EMPTY(&head.l); }

namespace {

constexpr const char *kSource = "src/libgeocmd/gqa/gqa";
constexpr const char *kValueWhere = "src/libgeocmd/gqa/gqa:read_value_with_units";
constexpr const char *kSynopsis =
    "[-A A|a|b|c|e|g|m|o|p|v|w] [-a az] [-d] [-e el] [-f densityFile] "
    "[-g spacing|upper,lower|upper-lower] [-G] [-n nhits] [-N nviews] [-p plotPrefix] "
    "[-P ncpus] [-q] [-r] [-S nsamples] [-t overlap_tol] [-U useair] "
    "[-u len_units vol_units wt_units] [-v] [-V volume_tol] [-W weight_tol]";

// The unit selections of the process: a choice made with -u stays for later runs.
std::mutex units_mutex;  // guards selected_units
// Index 0 is length, 1 volume and 2 weight, each starting at the head of its table. run_gqa copies
// the three pointers under the lock after the options are read, so another run's -u cannot change
// the units of a run that is under way.
const ged_analysis_unit *selected_units[3] = {ged_length_units, ged_volume_units, ged_mass_units};

// Appends to the result instead of replacing it, so an error text written just before stays in
// front of the usage line.
void usage(struct ged *gedp, const char *cmd) {
    zu_vls_printf(gedp->ged_result, "Usage: %s %s %s", cmd, kSynopsis, "object [object ...]");
}

// Reads the options into the run's settings; false after an option error (message written).
// want_usage tells an error that is followed by the usage line.
bool parse_options(run &r, struct ged *gedp, int argc, const char *argv[], int *first) {
    settings &s = r.s;
    struct zu_vls *res = gedp->ged_result;
    // A letter followed by a colon takes an argument, which scan.arg() returns. *first is written
    // only after the last option was read, so it says nothing when the function returns false.
    GedOptions scan(argc, argv, "A:a:de:f:g:Gn:N:p:P:qrS:s:t:U:u:vV:W:h?");
    int c;
    while ((c = scan.next()) != -1) {
        const char *a = scan.arg();
        switch (c) {
            case 'A':
                // Each -A starts again from nothing, so the last one given wins over earlier ones
                // and over the default. The letters of one argument add up: "wo" sets GQA_WEIGHT
                // and GQA_OVERLAPS, and its second letter turns plural_heading on.
                s.analyses = 0;
                s.plural_heading = 0;
                for (const char *p = a; *p; p++) {
                    switch (*p) {
                        // The mask sets bits 0 to 6, 8 and 9 and leaves bit 7 clear. It is a plain
                        // number, so a change to the values of the GQA_ flags has to be followed
                        // here by hand.
                        case 'A': s.analyses |= 0x37F; s.plural_heading = 1; break;
                        case 'a': s.analyses |= GQA_ADJ_AIR; break;
                        case 'b': s.analyses |= GQA_BOX; break;
                        // Centroids bring weight along because hit() sums the torques inside its
                        // weight branch; GQA_CENTROIDS alone would add nothing. Moments need both
                        // flags for the same reason, as their sums sit inside the centroid branch.
                        case 'c': s.analyses |= GQA_CENTROIDS | GQA_WEIGHT; break;
                        case 'e': s.analyses |= GQA_EXP_AIR; break;
                        case 'g': s.analyses |= GQA_GAPS; break;
                        case 'm': s.analyses |= GQA_MOMENTS | GQA_CENTROIDS | GQA_WEIGHT; break;
                        case 'o': s.analyses |= GQA_OVERLAPS; break;
                        // With GQA_OVERLAPS set as well, overlap() files the pair in overlapList;
                        // without it the callback would write a message into the result for each
                        // overlap.
                        case 'p': s.analyses |= GQA_PLOT_OVERLAPS | GQA_OVERLAPS; break;
                        case 'v': s.analyses |= GQA_VOLUME; break;
                        case 'w': s.analyses |= GQA_WEIGHT; break;
                        default:
                            zu_vls_printf(res, "Unknown analysis type \"%c\" requested.\n", *p);
                            return false;
                    }
                    if (p != a) s.plural_heading = 1;
                }
                break;
            case 'a':
            case 'e': {
                zu_vls_printf(res, c == 'a' ? "azimuth not implemented\n"
                                            : "elevation not implemented\n");
                // The notice above does not end the option: a readable angle is still stored and
                // parsing goes on. Only text that yields no angle is an error.
                double angle = 0;
                if (zn_decode_angle(&angle, a) < 1) {
                    zu_vls_printf(res, c == 'a' ? "error parsing azimuth \"%s\"\n"
                                                : "error parsing elevation \"%s\"\n",
                                  a);
                    return false;
                }
                (c == 'a' ? s.azimuth : s.elevation) = angle;
                break;
            }
            case 'd':
                s.debug = 1;
                break;
            case 'f':
                s.densityFile = a;
                break;
            case 'g': {
                std::string text(a);
                // A comma is looked for before a minus sign, so the minus in a pair such as
                // "10,1e-1" is not taken for the separator. "8-1" has no comma and splits into an
                // upper value of 8 and a lower value of 1.
                size_t cut = text.find(',');
                if (cut == std::string::npos) cut = text.find('-');
                if (cut != std::string::npos) {
                    const std::string upper = text.substr(0, cut), lower = text.substr(cut + 1);
                    if (!ged_read_value_with_units(res, &s.spacing, upper.c_str(),
                                                   ged_length_units, kValueWhere)) {
                        zu_vls_printf(res, "error parsing grid spacing value \"%s\"\n",
                                      upper.c_str());
                        return false;
                    }
                    if (!ged_read_value_with_units(res, &s.spacing_limit, lower.c_str(),
                                                   ged_length_units, kValueWhere)) {
                        zu_vls_printf(res, "error parsing grid spacing limit value \"%s\"\n",
                                      lower.c_str());
                        return false;
                    }
                } else {
                    // A lone value is the lower limit. The zero spacing stored after it makes
                    // run_gqa estimate the starting spacing from the model's size.
                    if (!ged_read_value_with_units(res, &s.spacing_limit, a, ged_length_units,
                                                   kValueWhere)) {
                        zu_vls_printf(res, "error parsing grid spacing limit value \"%s\"\n", a);
                        return false;
                    }
                    s.spacing = 0;
                }
                break;
            }
            case 'G':
                zu_vls_printf(res, "-G option unimplemented\n");
                return false;
            case 'n': {
                // n starts at -1 and negative counts are refused before the cast to size_t, which
                // would turn -1 into a count that no region could reach.
                int n = -1;
                if (std::sscanf(a, "%d", &n) != 1 || n < 0) {
                    zu_vls_printf(res, "num_hits must be integer value >= 0, not \"%s\"\n", a);
                    return false;
                }
                s.nhits = (size_t)n;
                break;
            }
            case 'N': {
                long n = 0;
                // Text that is not a number counts as zero views, which allocate_tables refuses
                // later.
                if (!ged_analysis_read_long(a, &n)) n = 0;
                // The engine has the three axis views only: a larger count shoots those three;
                // none or fewer than none ends the run before shooting (allocate_tables).
                s.nviews = n > kMaxViews ? kMaxViews : (n < INT_MIN ? INT_MIN : (int)n);
                break;
            }
            case 'p':
                s.plotPrefix = a;
                break;
            case 'P': {
                long n = 0;
                // An unreadable count, one below 1 or one above the available processors is
                // ignored without a message, and the default that run_gqa stored before parsing
                // stays.
                if (ged_analysis_read_long(a, &n) && n >= 1 && n <= zu_avail_cpus()) s.ncpus = (int)n;
                break;
            }
            case 'q':
                s.quiet = 1;
                break;
            case 'r':
                s.region_report = 1;
                break;
            case 'S': {
                double v = 0;
                char extra = 0;
                // The %c catches trailing text: "10" converts one item, but "10x" converts two and
                // is refused. Written as !(v > 1), the test refuses a NaN too. A bad value only
                // leaves a message; the earlier setting stays and the run goes on.
                if (std::sscanf(a, "%lg%c", &v, &extra) != 1 || !(v > 1)) {
                    zu_vls_printf(res,
                                  "error in specifying minimum samples per model axis: \"%s\"\n",
                                  a);
                    break;
                }
                // One more division than asked for: -S 10 stores 11, and prepare then keeps the
                // spacing at or below an eleventh of each positive span.
                s.axis_divisions = v + 1;
                break;
            }
            case 't':
                // The distance serves two callbacks: overlap() passes over overlaps shallower than
                // it, and hit() records a gap only when the gap is longer.
                if (!ged_read_value_with_units(res, &s.overlap_tol, a, ged_length_units,
                                               kValueWhere)) {
                    zu_vls_printf(res, "error in overlap tolerance distance \"%s\"\n", a);
                    return false;
                }
                break;
            case 'U': {
                long v = 0;
                if (!ged_analysis_read_long(a, &v) || v < INT_MIN || v > INT_MAX) {
                    zu_vls_printf(res, "error in air argument %s\n", a);
                    return false;
                }
                // Zero does not go together with the air analyses: prepare ends the run when both
                // are asked for.
                s.use_air = (int)v;
                break;
            }
            case 'u': {
                std::string bad;
                // The lock also covers the messages below, so the names printed are the ones just
                // chosen even if another run picks units meanwhile. The choice stays in force when
                // a later option of this run fails.
                std::lock_guard<std::mutex> lock(units_mutex);
                if (!ged_analysis_pick_units(a, selected_units, &bad)) {
                    zu_vls_printf(res, "Units \"%s\" not found in conversion table\n",
                                  bad.c_str());
                    return false;
                }
                zu_vls_printf(res, "Units: ");
                zu_vls_printf(res, " %s: %s", "length", selected_units[0]->name);
                zu_vls_printf(res, " %s: %s", "volume", selected_units[1]->name);
                zu_vls_printf(res, " %s: %s", "weight", selected_units[2]->name);
                zu_vls_printf(res, "\n");
                break;
            }
            case 'v':
                s.verbose = 1;
                break;
            case 'V':
                if (!ged_read_value_with_units(res, &s.volume_tol, a, ged_volume_units,
                                               kValueWhere)) {
                    zu_vls_printf(res, "error in volume tolerance \"%s\"\n", a);
                    return false;
                }
                break;
            case 'W':
                if (!ged_read_value_with_units(res, &s.weight_tol, a, ged_mass_units,
                                               kValueWhere)) {
                    zu_vls_printf(res, "error in weight tolerance \"%s\"\n", a);
                    return false;
                }
                break;
            default:
                // h and ? end up here as well. No message is written; run_gqa answers the false
                // with the usage line.
                return false;
        }
    }
    *first = scan.index();
    return true;
}

// Adds a density read from a material object's physical properties; the id from its "id"
// property, else from *next_id counting down. -1 when the table refused it, 0 when the object
// has no density, 1 when added.
int add_material_density(run &r, struct rt_db_internal &intern, bool need_id, long *next_id,
                         struct zu_vls *msgs) {
    // The cast holds only for an object whose type is ID_MATERIAL, which each_material checks
    // before it calls the function that leads here.
    auto *mat = static_cast<struct rt_material_internal *>(intern.idb_ptr);
    // An object without a density is passed over before an id is taken, so it uses up no number of
    // *next_id.
    const char *d = zu_avs_get(&mat->physical, "density");
    if (!d) return 0;
    const char *id_text = zu_avs_get(&mat->physical, "id");
    long id = 0;
    if (id_text) {
        char *end = nullptr;
        // strtol sets errno on a range error but does not reset it on success, so it is zeroed
        // first. Text that holds no leading number leaves end at its start. Both cases hand -1 to
        // the table instead of a clipped value or a zero.
        errno = 0;
        id = std::strtol(id_text, &end, 10);
        if (errno != 0 || end == id_text) id = -1;
    } else {
        // With need_id set, an object without an id of its own is left out and *next_id is not
        // touched, which is why reload_densities can pass a dummy counter.
        if (need_id) return 0;
        id = (*next_id)--;
    }
    // The property is divided by 1000, so a stored 7850 enters the table as 7.85. Text without a
    // number converts to 0 and is passed on as a density of 0.
    const double density = std::strtod(d, nullptr) / 1000.0;
    const char *name = zu_vls_cstr(&mat->name);
    if (analyze_densities_set(r.densities, id, name, density, msgs) < 0) {
        if (msgs)
            zu_vls_printf(msgs, "Error inserting density %ld,%g,%s\n", id, density, name);
        return -1;
    }
    return 1;
}

// Calls f with the internal form of every material object, walking the buckets from the last.
template <typename F>
bool each_material(struct db_i *dbip, F f) {
    for (int b = RT_DBNHASH - 1; b >= 0; b--) {
        for (struct directory *dp = dbip->i->dbi_hash[b]; dp; dp = dp->d_next) {
            if (dp->d_major_type != DB5_MAJORTYPE_ZARVIK || dp->d_minor_type != ID_MATERIAL)
                continue;
            struct rt_db_internal intern;
            // An object that cannot be read is skipped without a message, so the walk's false
            // always means that f asked to stop.
            if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) continue;
            // The answer is kept until the internal form has been freed, so that stopping early
            // leaks nothing. f must not keep pointers into intern, which is gone after the next
            // step.
            const bool go_on = intern.idb_minor_type != ID_MATERIAL || f(intern);
            rt_db_free_internal(&intern);
            if (!go_on) return false;
        }
    }
    return true;
}

// Takes over both arguments and frees what the run held before, so a caller must not free them
// afterwards. source is null when the new table has no origin to name.
void replace_densities(run &r, struct analyze_densities *fresh, char *source) {
    analyze_densities_destroy(r.densities);
    r.densities = fresh;
    zu_free(r.density_source, "density source");
    r.density_source = source;
}

// The last element of a region's path.
const char *path_tail(const char *path) {
    // "/all/wing/r1" gives "r1", and a path without a slash comes back whole. The result points
    // into the argument and lives only as long as it does.
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Densities before preparation: the density source and the material objects, and the
// material codes of regions named through "material_name".
bool load_densities(run &r, struct ged *gedp, struct rt_i *rtip) {
    struct zu_vls *res = gedp->ged_result;
    struct analyze_densities *empty = nullptr;
    analyze_densities_create(&empty);
    // An empty table goes in first, so that material objects can be added even when no density
    // source is found, and a run without weight returns with a table of its own.
    replace_densities(r, empty, nullptr);
    if (!(r.s.analyses & GQA_WEIGHT)) return true;
    if (r.s.debug) zu_vls_printf(res, r.s.densityFile ? "density from file\n" : "density from db\n");

    bool present = false;
    struct analyze_densities *read = nullptr;
    char *source = nullptr;
    // A source that cannot be read is no error yet, because the material objects below may supply
    // the densities. The load is refused only when neither gives any.
    if (_ged_read_densities(&read, &source, gedp, r.s.densityFile, 0) == GED_OK && read) {
        replace_densities(r, read, source);
        present = true;
    } else {
        analyze_densities_destroy(read);
        zu_free(source, "density source");
    }

    // Material objects without an id are numbered downwards from here in the order the walk meets
    // them: 32767, then 32766 and so on.
    long next_id = 32767;
    bool failed = false;
    each_material(gedp->dbip, [&](struct rt_db_internal &intern) {
        const int added = add_material_density(r, intern, false, &next_id, res);
        if (added < 0) {
            // The lambda's false only ends the walk; the flag tells the code after it that the
            // table refused an entry.
            failed = true;
            return false;
        }
        if (added > 0) present = true;
        return true;
    });
    if (failed) {
        analyze_densities_clear(r.densities);
        return false;
    }
    if (!present) {
        zu_vls_printf(res, "Could not find any density information.\n");
        analyze_densities_clear(r.densities);
        return false;
    }

    // Regions named by objects that carry a "material_name" get that material's id.
    for (int b = RT_DBNHASH - 1; b >= 0; b--) {
        for (struct directory *dp = gedp->dbip->i->dbi_hash[b]; dp; dp = dp->d_next) {
            if (dp->d_major_type != DB5_MAJORTYPE_ZARVIK) continue;
            struct zu_attribute_value_set avs;
            zu_avs_init_empty(&avs);
            if (db5_get_attributes(gedp->dbip, &avs, dp) < 0) {
                zu_vls_printf(res, "Error: failed to load attributes for %s\n", dp->d_namep);
                zu_avs_free(&avs);
                analyze_densities_clear(r.densities);
                return false;
            }
            const char *mname = zu_avs_get(&avs, "material_name");
            // The texts "(null)" and "del" count as no name at all, just like a missing attribute.
            if (!mname || !std::strcmp(mname, "(null)") || !std::strcmp(mname, "del")) {
                zu_avs_free(&avs);
                continue;
            }
            struct directory *mdp = db_lookup(gedp->dbip, mname, 0);
            if (!mdp) {
                zu_vls_printf(res, "WARNING: material_name %s is not in the database\n", mname);
                zu_avs_free(&avs);
                continue;
            }
            // mname points into avs, so the lookup and its warning have to come before this line
            // and nothing may use the name after it.
            zu_avs_free(&avs);
            struct rt_db_internal intern;
            if (mdp->d_minor_type != ID_MATERIAL ||
                rt_db_get_internal(&intern, mdp, gedp->dbip, nullptr) < 0)
                continue;
            if (intern.idb_minor_type == ID_MATERIAL) {
                auto *mat = static_cast<struct rt_material_internal *>(intern.idb_ptr);
                // Filled with -1, so that an id nobody wrote fails the test below together with
                // negative ones.
                long ids[1] = {-1};
                if (analyze_densities_id(ids, 1, r.densities, zu_vls_cstr(&mat->name)) != 0 &&
                    ids[0] >= 0) {
                    struct region *regp;
                    // A region matches by the last element of its path, so the same name under
                    // several parents gives the id to each of those regions. hit() later looks up
                    // the density by reg_gmater.
                    ZU_LIST_FOR(regp, region, &rtip->rti_regions) {
                        if (regp->reg_name && !std::strcmp(path_tail(regp->reg_name), dp->d_namep))
                            regp->reg_gmater = (int)ids[0];
                    }
                }
            }
            rt_db_free_internal(&intern);
        }
    }
    return true;
}

// Densities for the run: the density source again, then every material object that has both
// an "id" and a "density"; false when the source cannot be read.
bool reload_densities(run &r, struct ged *gedp) {
    if (r.s.debug)
        zu_vls_printf(gedp->ged_result, r.s.densityFile ? "density from file\n" : "density from db\n");
    struct analyze_densities *read = nullptr;
    char *source = nullptr;
    // Here a missing source is final, whereas load_densities can fall back on the material
    // objects: prepare stops the run on this false.
    if (_ged_read_densities(&read, &source, gedp, r.s.densityFile, 0) != GED_OK || !read) {
        analyze_densities_destroy(read);
        zu_free(source, "density source");
        return false;
    }
    replace_densities(r, read, source);
    long unused = 0;
    // With need_id true the counter is not used. The result is dropped and no message buffer is
    // passed, so a material the table refuses is left out silently and the run goes on.
    each_material(gedp->dbip, [&](struct rt_db_internal &intern) {
        (void)add_material_density(r, intern, true, &unused, nullptr);
        return true;
    });
    return true;
}

// Callers test plotPrefix first, since a string cannot be built from a null pointer. When the file
// does not open, the null result only switches that plot off: plot_line ignores a null file.
FILE *open_plot(run &r, struct ged *gedp, const char *name, const char *what) {
    std::string path = std::string(r.s.plotPrefix) + name;
    zu_log("Plotting %s to %s\n", what, path.c_str());
    FILE *fp = ged_open_plot_file(path.c_str());
    if (!fp) zu_vls_printf(gedp->ged_result, "cannot open plot file %s\n", path.c_str());
    return fp;
}

// Preparation after the instance is prepared: densities, samples per axis, tolerances and
// plot files. False when the run cannot go on.
bool prepare(run &r, struct ged *gedp) {
    settings &s = r.s;
    gqa_state &st = r.st;
    struct zu_vls *res = gedp->ged_result;
    const ged_analysis_unit *len = r.units[0], *vol = r.units[1], *wt = r.units[2];

    // Densities come first because the weight tolerance further down is estimated from the largest
    // one.
    if ((s.analyses & GQA_WEIGHT) && !reload_densities(r, gedp)) return false;

    double g = s.spacing;
    const double S = s.axis_divisions;
    // Narrows the spacing until each axis with a positive span holds S cells. With S = 11, a
    // spacing of 50 and spans of 100, 220 and 1100, the first axis gives 100 / 11 = 9.09; the
    // other spans exceed 9.09 x 11 = 100 and change nothing. A zero span is left out, as it would
    // force the spacing to zero.
    for (int k = 0; k < 3; k++)
        if (st.span[k] > 0 && st.span[k] < g * S) g = st.span[k] / S;
    if (std::fabs(g - s.spacing) >= 1e-77) {
        // Lengths are kept in the model's own units throughout; the division by the unit's factor
        // is for the messages only.
        zu_log("Initial grid spacing %g %s does not allow %g samples per axis.\n",
               s.spacing / len->factor, len->name, S - 1);
        zu_log("Adjusted initial grid spacing to %g %s to get %g samples per model axis.\n",
               g / len->factor, len->name, S);
        s.spacing = g;
    }

    if (s.analyses & GQA_VOLUME) {
        // A negative tolerance asks for an estimate, a thousandth of the bounding box: a box of
        // 100 x 50 x 20 gets 100. objects_settled compares raw volumes with it, before any
        // conversion of units.
        if (s.volume_tol < 0) {
            s.volume_tol = st.span[0] * st.span[1] * st.span[2] * 0.001;
            zu_log("Using estimated volume tolerance %g %s\n", s.volume_tol / vol->factor,
                   vol->name);
        } else {
            zu_log("Using volume tolerance %g %s\n", s.volume_tol / vol->factor, vol->name);
        }
        if (s.plotPrefix) s.plot_volume = open_plot(r, gedp, "volume.plot3", "volumes");
    }
    if (s.analyses & GQA_WEIGHT) {
        if (s.weight_tol < 0) {
            // The estimate is a tenth of what the box would weigh if filled with the densest
            // material: density 2 in a box of 100 x 50 x 20 gives 20000. The walk starts from -1
            // and ends at a negative id; an empty table leaves the tolerance at 0.
            double max_density = 0;
            for (long id = analyze_densities_next(r.densities, -1); id >= 0;
                 id = analyze_densities_next(r.densities, id)) {
                const double d = analyze_densities_density(r.densities, id);
                if (d > max_density) max_density = d;
            }
            s.weight_tol = max_density * st.span[0] * st.span[1] * st.span[2] * 0.1;
            zu_vls_printf(res, "setting weight tolerance to %g %s\n", s.weight_tol / wt->factor,
                          wt->name);
        } else {
            zu_vls_printf(res, "weight tolerance   %g\n", s.weight_tol);
        }
    }
    if ((s.analyses & GQA_GAPS) && s.plotPrefix)
        s.plot_gaps = open_plot(r, gedp, "gaps.plot3", "gaps");
    if (s.analyses & GQA_OVERLAPS) {
        if (s.overlap_tol != 0) zu_vls_printf(res, "overlap tolerance to %g\n", s.overlap_tol);
        if (s.plotPrefix) s.plot_overlaps = open_plot(r, gedp, "overlaps.plot3", "overlaps");
    }
    if (s.region_report && !(s.analyses & (GQA_VOLUME | GQA_WEIGHT)))
        zu_vls_printf(res, "Note: -r option ignored: neither volume or weight options requested\n");
    if ((s.analyses & GQA_ADJ_AIR) && s.plotPrefix)
        s.plot_adjair = open_plot(r, gedp, "adj_air.plot3", "adjacent air");
    if ((s.analyses & GQA_EXP_AIR) && s.plotPrefix)
        s.plot_expair = open_plot(r, gedp, "exp_air.plot3", "exposed air");
    // Without air regions the air lists would stay empty and the run would seem to have found
    // nothing, so it is refused. Plot files opened above are closed by release().
    if ((s.analyses & (GQA_ADJ_AIR | GQA_EXP_AIR)) && s.use_air == 0) {
        zu_vls_printf(res, "Error:  Air regions discarded but air analysis requested!\nSet "
                           "use_air non-zero or eliminate air analysis\n");
        return false;
    }
    return true;
}

// The object table and one region record per region, with each region's owning object.
bool allocate_tables(run &r, struct ged *gedp, int argc, const char *const *objs) {
    settings &s = r.s;
    struct rt_i *rtip = r.st.raytrace_instance;
    size_t nregions = 0;
    struct region *regp;
    ZU_LIST_FOR(regp, region, &rtip->rti_regions) nregions++;
    // Each condition that fails is logged before the function gives up, so one attempt shows them
    // all.
    bool ok = true;
    if (argc < 1) {
        zu_log("WARNING: No objects remaining.\n");
        ok = false;
    }
    if (s.nviews <= 0) {
        zu_log("WARNING: No views specified.\n");
        ok = false;
    }
    if (nregions == 0) {
        zu_log("WARNING: No regions remaining.\n");
        ok = false;
    }
    if (!ok) return false;

    // The vector gets its final size here. Region records point into it and hit() turns those
    // pointers into indexes by subtraction, so a later resize would break both.
    r.objects.resize((size_t)argc);
    for (int i = 0; i < argc; i++) r.objects[(size_t)i].o_name = objs[i];
    r.regions.reset(new per_region_data[nregions]);
    r.region_count = nregions;

    // The records follow the order of rti_regions. terminate_check depends on this when it walks
    // the list and the array in step.
    size_t i = 0;
    ZU_LIST_FOR(regp, region, &rtip->rti_regions) {
        per_region_data &prd = r.regions[i++];
        // hit() reaches a region's record through this pointer, and release() clears it before the
        // array goes away.
        regp->reg_udata = &prd;
        const char *path = regp->reg_name ? regp->reg_name : "";
        const size_t plen = std::strlen(path);
        if ((int)plen > s.name_width) s.name_width = (int)plen;
        // The first object on the command line that matches becomes the owner, so a region under
        // two named objects counts for the earlier one only.
        for (int o = 0; o < argc && !prd.owner; o++) {
            const char *name = objs[o];
            const size_t nlen = std::strlen(name);
            // Tries the name after each slash of the path. For "/all/a/r1" and "a", the text at
            // the first slash is "all", where "a" is followed by "l" and fails; the next slash is
            // at index 4, and there "a" is followed by a slash and matches. The p == 0 test lets
            // an empty path through once.
            for (size_t p = 0; p < plen || p == 0; ) {
                size_t q = p;
                if (path[q] == '/' && name[0] != '/') q++;
                if (std::strncmp(path + q, name, nlen) == 0 &&
                    (path[q + nlen] == '\0' || path[q + nlen] == '/')) {
                    prd.owner = &r.objects[(size_t)o];
                    break;
                }
                const char *next = std::strchr(path + p + 1 <= path + plen ? path + p + 1 : path + plen, '/');
                if (!next) break;
                p = (size_t)(next - path);
            }
        }
        // Not fatal: in a weight or volume analysis hit() meets the null owner, logs it and leaves
        // the region out of the objects' sums.
        if (!prd.owner)
            zu_vls_printf(gedp->ged_result,
                          "INTERNAL ERROR: Didn't find object named \"%s\" in %d command line "
                          "entries\n",
                          path, argc);
    }
    return true;
}

// A full run comes through here twice, before the report and again in release(). Clearing each
// pointer keeps a file from being closed a second time.
void close_plots(settings &s) {
    for (FILE **fp : {&s.plot_volume, &s.plot_gaps, &s.plot_overlaps, &s.plot_adjair,
                      &s.plot_expair}) {
        if (*fp) fclose(*fp);
        *fp = nullptr;
    }
}

// Ends a run: files, the overlay block, the instance and its resources; the lists, tables and
// densities go with the record.
void release(run &r) {
    close_plots(r.s);
    if (r.vbp) zv_vlblock_free(r.vbp);
    r.vbp = nullptr;
    if (r.st.raytrace_instance) {
        // The regions' user pointers lead into r.regions, which belongs to the run and not to the
        // instance, so they are cleared before the instance is destroyed.
        struct region *regp;
        ZU_LIST_FOR(regp, region, &r.st.raytrace_instance->rti_regions) regp->reg_udata = nullptr;
        rt_i_destroy(r.st.raytrace_instance);
        r.st.raytrace_instance = nullptr;
    }
    if (r.st.resources) {
        // run_gqa sets up all RT_MAX_CPUS records, however many processors the run uses, so the
        // same number is cleaned before their block is freed.
        for (int i = 0; i < RT_MAX_CPUS; i++) rt_clean_resource_basic(nullptr, &r.st.resources[i]);
        zu_free(r.st.resources, "gqa resources");
        r.st.resources = nullptr;
    }
    analyze_densities_destroy(r.densities);
    r.densities = nullptr;
    zu_free(r.density_source, "density source");
    r.density_source = nullptr;
}

// Failures return at once without tidying up, because ged_gqa_core calls release() whatever the
// outcome. Anything acquired here therefore has to be stored in r straight away.
int run_gqa(run &r, struct ged *gedp, int argc, const char *argv[]) {
    settings &s = r.s;
    gqa_state &st = r.st;
    struct zu_vls *res = gedp->ged_result;

    // Defaults that depend on the database and the machine.
    s.ncpus = zu_avail_cpus();
    // The defaults are stored before the options are read, so that -g and -P can replace them. The
    // limit is ten times the database's distance tolerance; without a record to take it from it is
    // 0, and the run is refused below unless -g supplies one.
    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, 0);
    s.spacing_limit = wdbp ? 10.0 * wdbp->wdb_tol.dist : 0.0;

    int first = argc;
    if (!parse_options(r, gedp, argc, argv, &first)) {
        usage(gedp, argv[0]);
        return GED_ERROR;
    }
    if (first >= argc) {
        usage(gedp, argv[0]);
        return GED_ERROR;
    }
    // The refinement halves the spacing until it drops below the limit: both must be positive.
    if (!(s.spacing_limit > 0) || s.spacing < 0) {
        zu_vls_printf(res, "error: grid spacing values must be greater than zero\n");
        usage(gedp, argv[0]);
        return GED_ERROR;
    }
    {
        std::lock_guard<std::mutex> lock(units_mutex);
        for (int k = 0; k < 3; k++) r.units[k] = selected_units[k];
    }
    const ged_analysis_unit *len = r.units[0];
    const int nobjs = argc - first;
    const char *const *objs = argv + first;
    s.object_count = nobjs;

    if (s.analyses & GQA_PLOT_OVERLAPS) {
        r.vbp = zv_vlblock_init(&rt_vlfree, 32);
        r.ged_gqa_plot = zv_vlblock_find(r.vbp, 255, 255, 0);
    }

    struct rt_i *rtip = rt_i_create(gedp->dbip);
    st.raytrace_instance = rtip;
    // The air setting goes in before rt_gettree loads the regions it applies to.
    rtip->rti_use_air = s.use_air;
    st.resources = static_cast<struct resource *>(
        zu_calloc(RT_MAX_CPUS, sizeof(struct resource), "gqa resources"));
    // One record for each possible processor, since worker() indexes the array by the cpu number
    // it is given.
    for (int i = 0; i < RT_MAX_CPUS; i++) rt_init_resource(&st.resources[i], i, rtip);

    for (int i = 0; i < nobjs; i++) {
        if (rt_gettree(rtip, objs[i]) < 0) {
            fprintf(stderr, "rt_gettree(%s) FAILED\n", objs[i]);
            return GED_ERROR;
        }
    }
    // Has to follow rt_gettree, because it sets material codes on the regions that call has just
    // loaded.
    if (!load_densities(r, gedp, rtip)) return GED_ERROR;
    rt_prep_parallel(rtip, s.ncpus);

    const double *mn = rtip->rti_model_min, *mx = rtip->rti_model_max;
    for (int k = 0; k < 3; k++) st.span[k] = mx[k] - mn[k];
    // The box's face across each axis: spans of 10, 20 and 30 give 600, 300 and 200. grid_loop
    // overwrites these with the area its rays stand for, so only the values printed here are those
    // of the box.
    st.area[0] = st.span[1] * st.span[2];
    st.area[1] = st.span[0] * st.span[2];
    st.area[2] = st.span[0] * st.span[1];
    if (s.analyses & GQA_BOX) {
        zu_vls_printf(res, "bounding box: %g %g %g  %g %g %g\n", mn[0], mn[1], mn[2], mx[0],
                      mx[1], mx[2]);
        zu_vls_printf(res, "Area: (%g, %g, %g)\n", st.area[0], st.area[1], st.area[2]);
    }
    if (s.verbose) zu_vls_printf(res, "ncpu: %d\n", s.ncpus);

    if (std::fabs(s.spacing) < 1e-77) {
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "span", st.span[0], st.span[1], st.span[2]);
        // The start is the limit times a power of two, so that halving comes down on the limit
        // itself. With a limit of 1 and a smallest span of 10, g runs through 2, 4, 8 and 16, and
        // a quarter of that gives a spacing of 4; passes at 4, 2 and 1 follow unless something
        // ends the run earlier.
        double m = 1e73;
        for (int k = 0; k < 3; k++)
            if (st.span[k] < m) m = st.span[k];
        double g = s.spacing_limit;
        do {
            g *= 2.0;
        } while (g < m);
        s.spacing = g * 0.25;
        // With a smallest span of 1.5 and a limit of 1, g stops at 2 and a quarter of it is 0.5;
        // raising that to the limit gives a starting grid no finer than was asked for.
        if (s.spacing < s.spacing_limit) s.spacing = s.spacing_limit;
        zu_log("Trying estimated initial grid spacing: %g %s\n", s.spacing / len->factor,
               len->name);
    } else {
        zu_log("Trying initial grid spacing: %g %s\n", s.spacing / len->factor, len->name);
    }
    zu_log("Using grid spacing lower limit: %g %s\n", s.spacing_limit / len->factor, len->name);

    // May still narrow the spacing, even below the limit. grid_loop then shoots that one pass and
    // stops.
    if (!prepare(r, gedp)) return GED_ERROR;

    // sem_worker guards the row counter, the result text and the overlay, sem_stats the shared
    // sums, sem_lists the pair lists and sem_plot the plot files.
    st.sem_worker = zu_semaphore_register("gqa_sem_worker");
    st.sem_stats = zu_semaphore_register("gqa_sem_stats");
    st.sem_lists = zu_semaphore_register("gqa_sem_lists");
    st.sem_plot = zu_semaphore_register("gqa_sem_plot");
    st.ged = gedp;
    st.first_pass = 1;
    st.have_previous = 0;
    // zu_parallel hands a worker one pointer, the state, so the way back to the whole record is
    // stored in it.
    st.r = &r;

    // Without views or regions nothing can be shot or reported.
    if (!allocate_tables(r, gedp, nobjs, objs)) {
        zu_vls_printf(res, "gqa: nothing to shoot\n");
        return GED_ERROR;
    }
    grid_loop(r);
    close_plots(s);
    if (s.verbose) zu_vls_printf(res, "Computation Done\n");
    report(r);

    if (r.vbp) {
        // The overlay goes to the current view when there is a display state, and otherwise to the
        // conversion under the name OVERLAPS. release() frees the block after either one.
        if (gedp->dbi_state && gedp->ged_current_view)
            zv_vlblock_obj(r.vbp, gedp->ged_current_view, "gqa::overlaps");
        else
            _ged_cvt_vlblock_to_solids(gedp, r.vbp, "OVERLAPS", 0);
    }
    return GED_OK;
}

}  // namespace
}  // namespace gqa

// Runs both density loads on the caller's instance, whose regions must already be loaded, and may
// change their material codes. The instance is not stored in the run's state, so release() leaves
// it to the caller. Returns 0 when both loads succeed and 1 otherwise.
int gqa_density_steps(struct ged *gedp, struct rt_i *rtip, const char *density_file) {
    gqa::run r;
    r.s.analyses = gqa::GQA_WEIGHT;
    r.s.densityFile = density_file;
    const bool ok = gqa::load_densities(r, gedp, rtip) && gqa::reload_densities(r, gedp);
    gqa::release(r);
    return ok ? 0 : 1;
}

int ged_gqa_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1 || !argv) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "Command name not provided on (%s:%d).", gqa::kSource,
                      __LINE__);
        return GED_ERROR;
    }
    zu_vls_trunc(gedp->ged_result, 0);
    // The bare command name asks for help and returns GED_HELP, whereas options without an object
    // reach run_gqa and end in GED_ERROR.
    if (argc == 1) {
        gqa::usage(gedp, argv[0]);
        return GED_HELP;
    }
    gqa::run r;
    int ret = GED_ERROR;
    // Each standard exception is reported as a lack of memory. Catching it here lets release() run
    // on that path too, so files, instance and tables are given back.
    try {
        ret = gqa::run_gqa(r, gedp, argc, argv);
    } catch (const std::exception &) {
        zu_vls_printf(gedp->ged_result, "gqa: out of memory\n");
        ret = GED_ERROR;
    }
    gqa::release(r);
    return ret;
}
