// The default conversion of facetize: the checks on the object list, the working copy of the
// database with its lock, the search for the primitives, the worker tessellation, the boolean
// evaluation and the primitive tessellation summary.
//
// The user's database stays untouched while the primitives are tessellated: the leaves are
// converted inside a byte copy of its file in the working folder and only the results are
// written into the user's database. The copy and the DSP data files beside it are created 0600,
// as they hold the user's geometry; a DSP file name that is absolute or climbs out of the folder
// is not copied. The copy is locked by the process id of the run; another live process's id
// keeps the copy from being used (the rule of the front end's lock check).
//
// When a failed tessellation has printed the summary, the conversion does not print it again
// (it would write the grouping combinations a second time).

#include <dbwrite/wdb.h>
#include <fcntl.h>
#include <geocmd/util.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/dsp.h>
#include <tracer/search.h>
#include <tracer/wdb.h>
#include <unistd.h>
#include <zu/avs.h>
#include <zu/dir.h>
#include <zu/file.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/name.h>
#include <zu/process.h>
#include <zu/ptbl.h>

#include <cstring>
#include <set>

#include "facetize_pipeline.h"

namespace {

// Copies in blocks of 64 KiB. The target is emptied if it exists, and the open fails if its last
// path component is a symbolic link.
bool copy_file(const char *from, const char *to) {
    const int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        close(in);
        return false;
    }
    char buf[65536];
    ssize_t n;
    while ((n = read(in, buf, sizeof(buf))) > 0) {
        ssize_t off = 0;
        // write may take fewer bytes than asked, so the loop goes on from off: after 40000 of
        // 65536 bytes, the next call offers the remaining 25536.
        while (off < n) {
            const ssize_t w = write(out, buf + off, static_cast<size_t>(n - off));
            if (w <= 0) break;
            off += w;
        }
        if (off < n) break;
    }
    close(in);
    close(out);
    return true;
}

// Looks at whole path components, so "a..b" passes while "a/../b" is refused. Empty and absolute
// names are refused as well.
bool safe_relative(const std::string &name) {
    if (name.empty() || name[0] == '/') return false;
    size_t at = 0;
    // The bound includes size() so that a trailing slash works: for "a/" the last round starts at
    // 2, sees an empty component and leaves the loop.
    while (at <= name.size()) {
        const size_t sl = name.find('/', at);
        const std::string part = name.substr(at, sl == std::string::npos ? std::string::npos : sl - at);
        if (part == "..") return false;
        if (sl == std::string::npos) break;
        at = sl + 1;
    }
    return true;
}

// Works on a best-effort basis: a null list does nothing, and a leaf that cannot be read is
// skipped without failing the setup.
void copy_dsp_files(struct _ged_facetize_state *s, struct zu_ptbl *leaves) {
    if (!leaves) return;
    for (int64_t i = 0; i < leaves->count; i++) {
        auto *dp = static_cast<struct directory *>(ZU_PTBL_GET(leaves, i));
        // The type is checked on the directory entry first, so other primitives need not be
        // loaded.
        if (!dp || dp->d_major_type != 1 || dp->d_minor_type != ID_DSP) continue;
        struct rt_db_internal in;
        RT_DB_INTERNAL_INIT(&in);
        if (rt_db_get_internal(&in, dp, s->dbip, nullptr) < 0) continue;
        auto *dsp = static_cast<struct rt_dsp_internal *>(in.idb_ptr);
        // Only these two source codes are treated as naming a file; data from any other source
        // needs no copy beside the database.
        if (s->wdir && dsp && (dsp->dsp_datasrc == 'f' || dsp->dsp_datasrc == '4')) {
            const std::string name = zu_vls_cstr(&dsp->dsp_name);
            if (safe_relative(name) && s->dbip->dbi_filepath) {
                // dbi_filepath is a null-terminated list of folders. They are tried in order and
                // the first one holding the file wins.
                for (char **dir = s->dbip->dbi_filepath; *dir; dir++) {
                    const std::string from = std::string(*dir) + "/" + name;
                    if (!zu_file_exists(from.c_str(), nullptr)) continue;
                    char to[1024] = {0};
                    // The file keeps its relative name under the working folder, as the DSP
                    // primitive in the copied database still refers to it by that name.
                    zu_dir(to, sizeof(to), s->wdir, name.c_str(), nullptr);
                    copy_file(from.c_str(), to);
                    break;
                }
            }
        }
        rt_db_free_internal(&in);
    }
}

}  // namespace

// Returns 0 if the conversion may go on. In place, no name may be missing. Otherwise exactly one
// must be missing, the output name, with at least one existing object beside it: three names with
// one missing pass, a single missing name does not.
int check_object_list(int in_place, struct ged *gedp, int argc, const char **argv, int missing) {
    struct zu_vls *r = gedp->ged_result;
    if (in_place) {
        if (missing == 0) return 0;
        zu_vls_printf(r, "In place conversion specified, but object list includes objects that "
                         "do not exist:\n");
        // Relies on the caller having sorted argv so that missing names come last: with five names
        // and two missing, indices 3 and 4 are printed.
        for (int i = argc - missing; i < argc; i++) zu_vls_printf(r, "       %s\n", argv[i]);
        zu_vls_printf(r, "\nAborting.  When performing an in-place facetization, a single "
                         "pre-existing object must be specified.\n");
        return 1;
    }
    if (missing < 1) {
        zu_vls_printf(r, "all objects listed already exist, aborting.  (Need new object name to "
                         "write out results to.)\n");
        return 1;
    }
    if (missing == 1) {
        if (argc != 1) return 0;
        zu_vls_printf(r, "No existing objects specified, nothing to facetize.  Aborting.\n");
        return 1;
    }
    zu_vls_printf(r, "More than one object listed does not exist:\n");
    for (int i = argc - missing; i < argc; i++) zu_vls_printf(r, "   %s\n", argv[i]);
    zu_vls_printf(r, "\nAborting.  Need to specify exactly one object name that does not exist "
                     "to hold facetization output.\n");
    return 1;
}

// Returns 0 when a usable copy exists. An in-place run comes here once per object, so the function
// has to accept the copy it made on an earlier call.
int working_db_setup(struct _ged_facetize_state *s, struct zu_ptbl *leaves) {
    if (!s || !s->dbip) return 1;
    // A reused copy is stamped with the process id only on resume; a fresh copy sets this flag
    // further down.
    bool lock = s->resume != 0;
    // The path is worked out once and kept in the state; a bname of "tank.g" gives the file
    // "facetize_tank.g" in the working folder.
    if (!zu_vls_strlen(s->wfile)) {
        char path[1024] = {0};
        const std::string leaf = "facetize_" + std::string(zu_vls_cstr(s->bname));
        zu_dir(path, sizeof(path), s->wdir, leaf.c_str(), nullptr);
        zu_vls_strcpy(s->wfile, path);
    }
    const char *wfile = zu_vls_cstr(s->wfile);

    if (zu_file_exists(wfile, nullptr)) {
        if (struct db_i *w = db_open(wfile, "r")) {
            const bool built = db_dirbuild(w) >= 0;
            // _GLOBAL has to be present because it carries the lock attribute; a copy without it
            // is refused.
            const bool global = built && db_lookup(w, "_GLOBAL", 0);
            db_close(w);
            if (!built || !global) return 1;
            // Runs after db_close because it works from the path and does not need the handle
            // opened here.
            if (working_copy_locked(wfile)) return 1;
        }
    } else {
        if (!copy_file(s->dbip->dbi_filename, wfile)) return 1;
        // Done for a fresh copy only; a reused one got its data files when it was made.
        copy_dsp_files(s, leaves);
        lock = true;
    }

    if (lock) {
        if (struct db_i *w = db_open(wfile, "rw")) {
            if (db_dirbuild(w) < 0) {
                db_close(w);
                return 1;
            }
            struct directory *gdp = db_lookup(w, "_GLOBAL", 0);
            if (!gdp) {
                db_close(w);
                return 1;
            }
            struct zu_attribute_value_set avs;
            zu_avs_init_empty(&avs);
            // The attributes are read first so that the process id joins the existing ones when
            // the set is written back.
            if (db5_get_attributes(w, &avs, gdp) == 0) {
                char pid[32];
                snprintf(pid, sizeof(pid), "%d", zu_pid());
                zu_avs_add(&avs, "facetize_pid", pid);
                db5_update_attributes(gdp, &avs, w);
            }
            zu_avs_free(&avs);
            db_close(w);
        }
    }
    return zu_file_exists(wfile, nullptr) ? 0 : 1;
}

// The figures are gathered from the facetize_method attributes on the objects in the working copy,
// not from counters in memory. It therefore has to run before the working folder is cleared. The
// grouping combinations go into the user's database.
void tess_summary(struct _ged_facetize_state *s) {
    if (!s) return;
    // Set before anything can fail, so an early return also counts as printed.
    s->summary_printed = 1;
    facetize_log(s, 0, "\nPrimitive tessellation summary:\n");
    struct db_i *w = db_open(zu_vls_cstr(s->wfile), "r");
    if (!w) return;
    std::map<std::string, std::vector<std::string>> by_method;
    if (db_dirbuild(w) >= 0) {
        db_update_nref(w);
        // Collecting in sets gives each name once and in sorted order, which keeps the listing
        // stable whatever the order of the hash chains.
        std::map<std::string, std::set<std::string>> sets;
        for (int i = 0; i < RT_DBNHASH; i++) {
            for (struct directory *dp = db_dirptr(w, i); dp; dp = dp->d_next) {
                struct zu_attribute_value_set avs;
                zu_avs_init_empty(&avs);
                if (db5_get_attributes(w, &avs, dp) == 0) {
                    const char *m = zu_avs_get(&avs, "facetize_method");
                    // Objects without the attribute took no part in the tessellation and are left
                    // out of every count.
                    if (m && m[0]) sets[m].insert(dp->d_namep);
                }
                zu_avs_free(&avs);
            }
        }
        for (auto &[m, names] : sets) by_method[m].assign(names.begin(), names.end());
    }
    db_close(w);

    size_t total = 0;
    for (auto &[m, names] : by_method) total += names.size();
    auto count = [&](const char *m) {
        // Uses find because operator[] would insert an empty entry for an absent method, which
        // would then show up in the breakdown and get a combination of its own.
        auto it = by_method.find(m);
        return it == by_method.end() ? size_t(0) : it->second.size();
    };
    // The total includes the failures: 10 NMG, 2 REPAIR and 1 FAIL give 13 solids, of which 1 is
    // listed as failed.
    facetize_log(s, 0, "  %-33s %8zu\n", "Total solids evaluated", total);
    facetize_log(s, 0, "  %-33s %8zu\n", "Failed tessellation", count("FAIL"));
    facetize_log(s, 0, "  %-33s %8zu\n", "Plate extrusions", count("PLATE"));
    facetize_log(s, 0, "  %-33s %8zu\n", "BoT repair closures", count("REPAIR"));
    facetize_log(s, 0, "\n  Method breakdown:\n");
    for (auto &[m, names] : by_method) {
        std::string label;
        if (m == "REPAIR")
            label = "bot repair";
        else if (m == "PLATE")
            label = "plate extrusion";
        else if (m == "FAIL")
            label = "failed";
        else
            label = "success: " + m;
        facetize_log(s, 0, "    %-28s %8zu\n", label.c_str(), names.size());
        // Names are listed at verbosity 2 and above, and not for NMG, which gets no grouping
        // combination below either.
        if (s->verbosity >= 2 && m != "NMG")
            for (const std::string &n : names) facetize_log(s, 1, "\t%s\n", n.c_str());
    }

    struct rt_wdb *wdbp = wdb_dbopen(s->dbip, 0);
    if (!wdbp) return;
    for (auto &[m, names] : by_method) {
        if (m == "NMG") continue;
        struct zu_vls name;
        zu_vls_init(&name);
        zu_vls_printf(&name, "facetize_%s_objs", m.c_str());
        // The method REPAIR gives "facetize_REPAIR_objs". If a previous run has taken that name,
        // it is incremented until name_is_free accepts it, so the older combination is kept.
        if (db_lookup(s->dbip, zu_vls_cstr(&name), 0))
            zu_vls_incr(&name, nullptr, nullptr, name_is_free, s->dbip);
        struct wmember head;
        ZU_LIST_INIT(&head.l);
        // The members are added by name as unions, with no matrix of their own.
        for (const std::string &n : names) mk_addmember(n.c_str(), &head.l, nullptr, 'u');
        mk_comb(wdbp, zu_vls_cstr(&name), &head.l, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0,
                0);
        zu_vls_free(&name);
    }
}

// Converts one set of inputs into one output object. The order is fixed: the copy must exist
// before the leaves are tessellated in it, and the evaluation reads the meshes that this leaves
// there. The leaf table is freed on every path once it is initialised.
int bot_pipeline(struct _ged_facetize_state *s, int argc, struct directory **dpa,
                 const char *newname) {
    if (!s || argc == 0 || !dpa) return 1;
    struct zu_ptbl leaves;
    zu_ptbl_init(&leaves, 64, "facetize leaves");
    if (db_search(&leaves, 4, "-type shape -or -type pnts", argc, dpa, s->dbip, nullptr, nullptr,
                  nullptr) < 0) {
        zu_ptbl_free(&leaves);
        return 0;
    }
    if (working_db_setup(s, &leaves)) {
        facetize_log(s, 0, "FACETIZE: failed to set up working database copy %s\n",
                     zu_vls_cstr(s->wfile));
        zu_ptbl_free(&leaves);
        return 1;
    }
    // In an in-place run the state still holds the plan of the previous object. It is freed before
    // a new one is built, and convert_objects frees the last.
    perturb_plan_free(s->plan);
    s->plan = nullptr;
    // A plan is built only for the mesh boolean route with perturbation allowed; otherwise it
    // stays null and the variant step is skipped.
    if (!s->make_nmg && !s->nmg_booleval && !s->no_perturb)
        s->plan = perturb_plan_build(s, argc, dpa);

    if (tess_leaves(s, s->dbip, &leaves)) {
        facetize_log(s, 0,
                     "FACETIZE: primitive tessellation failed; BoT boolean evaluation cannot "
                     "proceed. Check the failed object list in the primitive tessellation "
                     "summary.\n");
        // The summary can still be read here, as the working folder has not been cleared yet.
        tess_summary(s);
        zu_ptbl_free(&leaves);
        return 1;
    }
    // The variants come after the ordinary leaves, so no work goes into them when the basic
    // tessellation has failed.
    if (s->plan && !s->plan->created.empty()) tess_variants(s, s->plan);

    const char *wfile = zu_vls_cstr(s->wfile);
    // Opened only now so that the directory is built from the file as the tessellation left it.
    // Reading is enough, since bot_booleval gets to_working 0 and writes its result to s->dbip.
    struct db_i *w = db_open(wfile, "r");
    if (!w) {
        facetize_log(s, 0, "FACETIZE: unable to open working database %s for boolean evaluation\n",
                     wfile);
        if (s->wdir) zu_dirclear(s->wdir);
        zu_ptbl_free(&leaves);
        return 1;
    }
    if (db_dirbuild(w) < 0) {
        facetize_log(s, 0, "FACETIZE: unable to build directory for working database %s\n", wfile);
        db_close(w);
        zu_ptbl_free(&leaves);
        return 1;
    }
    db_update_nref(w);
    struct rt_wdb *wdbp = wdb_dbopen(w, 0);
    if (!wdbp) {
        facetize_log(s, 0, "FACETIZE: unable to create writable database handle for %s\n", wfile);
        db_close(w);
        zu_ptbl_free(&leaves);
        return 1;
    }
    std::vector<const char *> av;
    // Names are passed on because the entries in dpa belong to the user's database, while the
    // evaluation looks the objects up in the working copy.
    for (int i = 0; i < argc; i++) av.push_back(dpa[i]->d_namep);
    // The null ends the array but is not counted: argc stays the number of inputs.
    av.push_back(nullptr);
    int ret = 0;
    if (bot_booleval(s, w, wdbp, argc, av.data(), newname, 0, 1, 1) != 0) {
        if (s->verbosity >= 0)
            zu_log("FACETIZE: failed to generate %s; see %s for the full facetize log\n", newname,
                   zu_vls_cstr(s->log_file));
        ret = 1;
    }
    db_close(w);
    zu_ptbl_free(&leaves);
    return ret;
}

// Chooses between the NMG route and the mesh boolean route, each either in place, object by
// object, or with all inputs going into one new object. It owns dpa and frees it on each exit
// after the allocation.
int convert_objects(struct _ged_facetize_state *s, int argc, const char **argv) {
    if (!s || !s->dbip || argc < 1 || !argv) return 1;
    auto **dpa = static_cast<struct directory **>(
        zu_calloc(static_cast<size_t>(argc), sizeof(struct directory *), "dp array"));
    const int missing = _ged_sort_existing_objs(s->dbip, argc, argv, dpa);
    if (check_object_list(s->in_place, s->ged, argc, argv, missing)) {
        zu_free(dpa, "dp array");
        return 1;
    }
    // The sorting has moved the one missing name to the end: with three arguments, indices 0 and 1
    // are inputs and index 2 is the output name.
    const int count = s->in_place ? argc : argc - 1;
    const char *newname = s->in_place ? nullptr : argv[argc - 1];
    int ret = 1;

    // This route returns on its own and does not reach the summary or the folder clean-up below,
    // which belong to the other one.
    if (s->make_nmg || s->nmg_booleval) {
        if (s->in_place) {
            int ok = 0;
            for (int i = 0; i < count; i++) {
                ret = nmg_output(s, 1, &argv[i], argv[i]);
                if (ret == 0) {
                    ok++;
                    continue;
                }
                // Without tolerance the first failure ends the loop and its code becomes the
                // return value.
                if (!s->tolerate_failures) break;
                facetize_tolerated(s, "object '%s' failed during NMG boolean evaluation and was "
                                      "skipped",
                                   argv[i]);
            }
            // ret holds the code of the last object, which may be a tolerated failure. If two
            // objects succeed and the third fails, ok is 2 and the run counts as a success; if all
            // fail, the error code stays.
            if (s->tolerate_failures && s->tolerated_count > 0 && ok > 0) ret = 0;
        } else {
            ret = nmg_output(s, count, argv, newname);
        }
        zu_free(dpa, "dp array");
        return ret;
    }

    if (s->in_place) {
        int ok = 0;
        for (int i = 0; i < count; i++) {
            // In place, the object's own name is passed as the output name.
            ret = bot_pipeline(s, 1, &dpa[i], argv[i]);
            if (ret == 0) {
                ok++;
                continue;
            }
            if (!s->tolerate_failures) {
                perturb_plan_free(s->plan);
                s->plan = nullptr;
                zu_free(dpa, "dp array");
                return 1;
            }
            facetize_tolerated(s, "object '%s' failed during BoT boolean evaluation and was "
                                  "skipped",
                               argv[i]);
        }
        // The same rule as on the NMG route: one converted object is enough when the failures were
        // tolerated.
        if (s->tolerate_failures && s->tolerated_count > 0 && ok > 0) ret = 0;
    } else {
        ret = bot_pipeline(s, count, dpa, newname);
    }
    // Has to come before the folder is cleared, because the summary opens the working copy.
    if (!s->summary_printed) tess_summary(s);
    if (s->wdir) zu_dirclear(s->wdir);
    // The plan outlives bot_pipeline in the state, so the last one is released here.
    perturb_plan_free(s->plan);
    s->plan = nullptr;
    zu_free(dpa, "dp array");
    return ret;
}
