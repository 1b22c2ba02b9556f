// facetize -r: a model converted region by region. Every top-level region under the inputs, and
// every primitive under no region, is evaluated on its own into a mesh in the working copy; the
// region keeps its name and properties with the mesh as its tree, a primitive is replaced by
// its mesh. In the BoT mode each region's mesh is checked against its CSG by Crofton estimates,
// a mismatch is retried once with the region's coplanar primitives perturbed, and a summary
// tells how the checks went. The converted inputs are merged back into the user's database and
// a new combination collects them.
//
// A combination root that is missing from the working database is reported as such. A
// primitive root's mesh is renamed in the file too, not only in the directory. The keep
// file of the merge is created 0600, as it holds the user's geometry.

#include <dbwrite/wdb.h>
#include <fcntl.h>
#include <geocmd/commands.h>
#include <geocmd/util.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/ls.h>
#include <tracer/prim/bot.h>
#include <tracer/search.h>
#include <tracer/tree.h>
#include <tracer/v4.h>
#include <tracer/wdb.h>
#include <unistd.h>
#include <zu/dir.h>
#include <zu/env.h>
#include <zu/file.h>
#include <zu/hash.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/name.h>
#include <zu/ptbl.h>
#include <zu/str.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "facetize_regions.h"

namespace {

// Selects the roots by database searches, evaluates them one at a time in a working file, and
// carries the finished inputs to the user's database through a keep file. Searches and CSG checks
// read s->dbip, while meshes and rewritten trees go to the file at wpath. That file is opened and
// closed again for each root, so replace_root and the next root start from what is on disk.
// s->plan and s->use_plan carry a perturbation into the retry and are reset before the next root.
// The merge comes last because it copies the trees that replace_root wrote.
int run_cmd(int (*cmd)(struct ged *, int, const char *[]), struct ged *gedp,
            std::vector<const char *> av) {
    const int argc = static_cast<int>(av.size());
    // The count is taken before the terminating null is added: {"keep", kpath, "a"} gives argc 3
    // with av[3] null.
    av.push_back(nullptr);
    return cmd(gedp, argc, av.data());
}

// Tallies for the two summaries. A first check adds one to validations and then to one of pass_p1,
// few_pre, no_hit, unavailable or retries; a retry can add to no_hit or unavailable again. A root
// that mismatches and then passes leaves validations 1, retries 1 and pass_p2 1. The empty count
// is independent of these, as it is taken before the check.
struct region_counts {
    int validations = 0, skipped = 0, pass_p1 = 0, empty = 0, retries = 0, pass_p2 = 0;
    int few_pre = 0, few_post = 0, no_hit = 0, persistent = 0, unavailable = 0;
    int adjusted = 0, subtractive = 0, fallbacks = 0, tess_failed = 0;
};

// Names are copied out as strings so that the listing can be freed and two listings can be
// compared across a merge. The sort is required by the std::set_difference call that compares
// them.
std::vector<std::string> top_names(struct db_i *dbip) {
    struct directory **dpv = nullptr;
    const size_t n = db_ls(dbip, LS_SEL_TOP, nullptr, &dpv);
    std::vector<std::string> names;
    for (size_t k = 0; k < n; k++) names.push_back(dpv[k]->d_namep);
    zu_free(dpv, "directory pointer array");
    std::sort(names.begin(), names.end());
    return names;
}

// A missing object, a non-BoT or one that cannot be read counts as not empty. The type test has to
// precede the cast of idb_ptr to a BoT.
bool is_empty_bot(struct db_i *dbip, const char *name) {
    struct directory *dp = db_lookup(dbip, name, 0);
    if (!dp || dp->d_minor_type != ID_BOT) return false;
    struct rt_db_internal in;
    RT_DB_INTERNAL_INIT(&in);
    if (rt_db_get_internal(&in, dp, dbip, nullptr) < 0) return false;
    auto *bot = static_cast<struct rt_bot_internal *>(in.idb_ptr);
    const bool empty = bot && bot->num_faces == 0;
    rt_db_free_internal(&in);
    return empty;
}

// Returns a handle with its directory built and its reference counts updated, or null with nothing
// left open. The caller closes it.
struct db_i *open_working(const char *path) {
    struct db_i *w = db_open(path, "rw");
    if (!w) return nullptr;
    if (db_dirbuild(w) < 0) {
        db_close(w);
        return nullptr;
    }
    db_update_nref(w);
    return w;
}

// A name that is absent is no error. The stored record is deleted first, because db_dirdelete
// gives up the directory entry that db_delete still needs.
void remove_object(struct db_i *dbip, const char *name) {
    if (struct directory *dp = db_lookup(dbip, name, 0)) {
        db_delete(dbip, dp);
        db_dirdelete(dbip, dp);
    }
}

// An empty database file at path, readable by its owner only.
bool create_keep_file(const char *path) {
    // Creating the file here fixes its mode before wdb_fopen, which takes no mode argument, opens
    // it as a database. O_NOFOLLOW makes the call fail when the last path component is a symbolic
    // link.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
    struct rt_wdb *w = wdb_fopen(path);
    if (!w) return false;
    wdb_close(w);
    return true;
}

// Replaces the root's tree (a combination) or the root itself (a primitive) in the working
// database by the output object; 0 on success.
int replace_root(struct _ged_facetize_state *s, const char *wpath, struct directory *root,
                 const char *out) {
    struct db_i *w = open_working(wpath);
    if (!w) {
        facetize_log(s, 0, "regions:%d Failed to replace implicit root %s.\n", 1069,
                     root->d_namep);
        return 1;
    }
    // The root pointer belongs to the directory of another database handle, so the object is
    // looked up again by name in the working file.
    struct directory *dp = db_lookup(w, root->d_namep, 0);
    if (root->d_flags & RT_DIR_COMB) {
        if (!dp) {
            facetize_log(s, 0, "regions:%d Root %s is missing from the working database.\n",
                         1069, root->d_namep);
            db_close(w);
            return 1;
        }
        struct rt_db_internal in;
        RT_DB_INTERNAL_INIT(&in);
        if (rt_db_get_internal(&in, dp, w, nullptr) < 0) {
            facetize_log(s, 0, "regions:%d Failed to replace implicit root %s.\n", 1069,
                         root->d_namep);
            db_close(w);
            return 1;
        }
        auto *comb = static_cast<struct rt_comb_internal *>(in.idb_ptr);
        // Only the tree is exchanged; the rest of the combination's internal form is written back
        // as it was read, which is how a region keeps its properties.
        if (comb->tree) db_free_tree(comb->tree);
        struct rt_tree_array ta;
        ta.op = OP_UNION;
        ta.node = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
        // The node comes zeroed from zu_calloc, so its magic number and operation are filled in by
        // hand before the one-element array becomes the new tree. For a root "r1" with the mesh
        // "r1.bot", the result is the single leaf "r1.bot".
        ta.node->magic = RT_TREE_MAGIC;
        ta.node->tr_op = OP_DB_LEAF;
        ta.node->tr_l.tl_name = zu_strdupm(out, "tl_name");
        ta.node->tr_l.tl_mat = nullptr;
        comb->tree = db_mkduvo_tree(&ta, 1);
        struct rt_wdb *wdbp = wdb_dbopen(w, 0);
        if (!wdbp || wdb_put_internal(wdbp, root->d_namep, &in, 1.0) != 0) {
            facetize_log(s, 0, "regions:%d Failed to replace implicit root %s.\n", 1069,
                         root->d_namep);
            db_close(w);
            return 1;
        }
    } else {
        // The directory rename alone does not reach the file: the mesh is written again under
        // the new name.
        struct directory *odp = db_lookup(w, out, 0);
        struct rt_db_internal in;
        RT_DB_INTERNAL_INIT(&in);
        // The mesh is loaded before anything is deleted or renamed, so a missing or unreadable
        // output leaves the old primitive alone.
        bool ok = odp && rt_db_get_internal(&in, odp, w, nullptr) >= 0;
        // Later steps may clear ok, so this remembers that the internal form was loaded and needs
        // freeing if the write is never reached.
        const bool have = ok;
        // The primitive has to go first, since the mesh is about to take its name. With no such
        // primitive in the working file there is nothing to delete, and the rename goes ahead.
        if (ok && dp) ok = db_delete(w, dp) == 0 && db_dirdelete(w, dp) == 0;
        if (ok) ok = db_rename(w, odp, root->d_namep) == 0;
        if (ok) {
            ok = rt_db_put_internal(odp, w, &in, nullptr) >= 0;
        } else if (have) {
            rt_db_free_internal(&in);
        }
        if (!ok) {
            facetize_log(s, 0, "regions:%d Failed to replace implicit root %s.\n", 1069,
                         root->d_namep);
            db_close(w);
            return 1;
        }
    }
    db_update_nref(w);
    db_close(w);
    return 0;
}

}  // namespace

// Resetting the pointer makes repeated calls harmless, so the exit paths can call this whether or
// not a plan is held.
void clear_plan(struct _ged_facetize_state *s) {
    if (!s || !s->plan) return;
    perturb_plan_free(s->plan);
    s->plan = nullptr;
}

int facetize_regions(struct _ged_facetize_state *s, int argc, const char **argv) {
    if (!s || !s->ged || !s->dbip || argc < 1 || !argv) return 1;
    const int64_t start = zu_gettime();
    // The tolerance is borrowed from inside the database's wdb structure, not copied; without that
    // structure s->tol keeps its earlier value.
    struct rt_wdb *cwdbp = wdb_dbopen(s->dbip, 0);
    if (cwdbp) s->tol = &cwdbp->wdb_ttol;

    std::vector<struct directory *> dpa(static_cast<size_t>(argc), nullptr);
    // Exactly one argument may be missing from the database, and it becomes the output name. The
    // code below relies on the existing objects coming first in both argv and dpa: with three
    // arguments, the first two are inputs and argv[2] is the new combination.
    const int missing = _ged_sort_existing_objs(s->dbip, argc, argv, dpa.data());
    if (missing == 0) {
        zu_vls_printf(s->ged->ged_result, "Need non-existent output comb name.");
        return 1;
    }
    if (missing > 1) {
        zu_vls_printf(s->ged->ged_result,
                      "More than one non-existent object specified in region processing mode, "
                      "aborting.");
        return 1;
    }
    const int n = argc - 1;
    const char *oname = argv[argc - 1];
    const bool nmg_mode = s->make_nmg || s->nmg_booleval;

    struct zu_ptbl active, leaves, implicit;
    zu_ptbl_init(&active, 8, "active regions");
    zu_ptbl_init(&leaves, 8, "leaf primitives");
    zu_ptbl_init(&implicit, 8, "implicit roots");
    // Frees the three result tables and passes the return value through. Every return from here on
    // goes through it, which is why the tables are initialised before it.
    auto done = [&](int ret) {
        zu_ptbl_free(&active);
        zu_ptbl_free(&leaves);
        zu_ptbl_free(&implicit);
        return ret;
    };

    // Selects regions that have no region above them. A region nested in another is covered by
    // evaluating the outer one and must not be converted separately.
    if (db_search(&active, DB_SEARCH_UNIQUE_OBJECTS, "( -type r ! -below -type r )", n,
                  dpa.data(), s->dbip, nullptr, nullptr, nullptr) < 0) {
        facetize_log(s, 0, "regions:%d Problem searching for active regions - aborting.\n", 556);
        return done(0);
    }

    // Without regions, the inputs are converted whole and the per-root working file is not used.
    // In place, each input is written under its own name and the loop stops at the first failure;
    // otherwise all the inputs go into the one object oname.
    if (active.count == 0) {
        int ret = 0;
        if (s->make_nmg) {
            if (s->in_place) {
                for (int i = 0; i < n && ret == 0; i++) ret = nmg_output(s, 1, &argv[i], argv[i]);
            } else {
                ret = nmg_output(s, n, argv, oname);
            }
            return done(ret ? 1 : 0);
        }
        if (s->in_place) {
            for (int i = 0; i < n && ret == 0; i++)
                if (bot_pipeline(s, 1, &dpa[i], argv[i])) ret = 1;
        } else {
            ret = bot_pipeline(s, n, dpa.data(), oname);
        }
        if (!s->summary_printed) tess_summary(s);
        if (s->wdir) zu_dirclear(s->wdir);
        clear_plan(s);
        return done(ret);
    }

    if (db_search(&leaves, DB_SEARCH_UNIQUE_OBJECTS, "! -type comb", n, dpa.data(), s->dbip,
                  nullptr, nullptr, nullptr) < 0) {
        facetize_log(s, 0, "regions:%d Problem searching for active solids - aborting.\n", 626);
        return done(0);
    }
    // Inputs without a single primitive, such as empty combinations, have nothing to mesh, so the
    // run ends successfully without creating the output combination.
    if (leaves.count == 0) return done(0);

    char wpath[1024] = {0}, kpath[1024] = {0};
    {
        // The hash of the database's base name is part of the file name, and the keep file is the
        // same path with "_keep" added, so both lie in s->wdir and go when it is cleared.
        const std::string bname = zu_vls_cstr(s->bname);
        char leaf[512];
        snprintf(leaf, sizeof(leaf), "facetize_regions_%s_%llu", bname.c_str(),
                 static_cast<unsigned long long>(zu_data_hash(bname.data(), bname.size())));
        zu_dir(wpath, sizeof(wpath), s->wdir, leaf, nullptr);
        snprintf(kpath, sizeof(kpath), "%s_keep", wpath);
        // The path is stored in the shared state before working_db_setup, which receives only the
        // state and the leaf table.
        zu_vls_strcpy(s->wfile, wpath);
    }
    if (working_db_setup(s, &leaves)) {
        facetize_log(s, 0, "regions:%d Failed to set up working file - aborting.\n", 666);
        return done(1);
    }
    // The BoT mode needs the primitives meshed before any Boolean evaluation. The NMG modes skip
    // this, as their roots go through nmg_output instead.
    if (!nmg_mode && tess_leaves(s, s->dbip, &leaves)) {
        facetize_log(s, 0, "regions:%d Failed to tessellate all solids - aborting.\n", 680);
        clear_plan(s);
        return done(1);
    }
    // Primitives with no region above them would be missed by the region search, so they are
    // collected as roots in their own right.
    if (db_search(&implicit, DB_SEARCH_UNIQUE_OBJECTS, "( ! -below -type r ! -type comb )", n,
                  dpa.data(), s->dbip, nullptr, nullptr, nullptr) < 0) {
        facetize_log(s, 0, "Problem searching for implicit regions - aborting.\n");
        return done(0);
    }

    // The state for NMG output into the working database; its failure counts come back.
    struct _ged_facetize_state ws = *s;
    // The copied state lets nmg_output work on the working file without changing s->dbip. The copy
    // is made once, so the counters are loaded before each call and stored after it: with 2
    // failures already tolerated and one more in the call, s ends at 3.
    auto nmg_into = [&](struct db_i *w, const char *name, const char *out) {
        ws.dbip = w;
        ws.tolerated_count = s->tolerated_count;
        ws.tolerated_listed = s->tolerated_listed;
        ws.tolerated_unlisted = s->tolerated_unlisted;
        const int r = nmg_output(&ws, 1, &name, out);
        s->tolerated_count = ws.tolerated_count;
        s->tolerated_listed = ws.tolerated_listed;
        s->tolerated_unlisted = ws.tolerated_unlisted;
        return r;
    };

    if (nmg_mode) {
        // In the NMG modes these primitives are converted here, each under its own name, so they
        // need no replace_root and are not added to the roots below.
        for (int64_t i = 0; i < implicit.count; i++) {
            auto *dp = static_cast<struct directory *>(ZU_PTBL_GET(&implicit, i));
            struct db_i *w = open_working(wpath);
            if (!w || nmg_into(w, dp->d_namep, dp->d_namep)) {
                facetize_log(s, 0, "regions:%d Failed to process %s.\n", 757, dp->d_namep);
                if (w) db_close(w);
                return done(1);
            }
            db_close(w);
        }
    }

    std::vector<struct directory *> roots;
    std::set<std::string> root_names;
    for (int64_t i = 0; i < active.count; i++) {
        // A name is taken only on its first insertion, so a root found twice is evaluated once.
        // This matters because replace_root changes the object, and a second pass would evaluate
        // the mesh instead of the original tree.
        auto *dp = static_cast<struct directory *>(ZU_PTBL_GET(&active, i));
        if (root_names.insert(dp->d_namep).second) roots.push_back(dp);
    }
    if (!nmg_mode)
        for (int64_t i = 0; i < implicit.count; i++) {
            auto *dp = static_cast<struct directory *>(ZU_PTBL_GET(&implicit, i));
            if (root_names.insert(dp->d_namep).second) roots.push_back(dp);
        }
    if (s->verbosity == 0) facetize_log(s, 0, "Evaluating %zu roots...\n", roots.size());
    const bool perturb = !nmg_mode && !s->no_perturb;
    // The first evaluation of each root runs without a plan; the flag is raised only around the
    // retry.
    if (perturb) s->use_plan = 0;

    region_counts k;
    std::set<std::string> inspect;
    // The options are percentages while crofton_validate takes fractions, so 5 becomes 0.05. The
    // errors it reports stay in percent and are printed unscaled.
    const double sa_tol = s->perturb_sa_tol / 100.0, vol_tol = s->perturb_vol_tol / 100.0;
    const int total = static_cast<int>(roots.size());
    bool stop = false;

    // Counting starts at 1 because i and total are handed to bot_booleval as the position and the
    // number of roots; the vector index is therefore i - 1.
    for (int i = 1; i <= total && !stop; i++) {
        struct directory *root = roots[static_cast<size_t>(i - 1)];
        const char *rname = root->d_namep;
        struct zu_vls out;
        zu_vls_init(&out);
        zu_vls_printf(&out, s->make_nmg ? "%s.nmg" : "%s.bot", rname);

        struct db_i *w = db_open(wpath, "rw");
        bool failed = !w;
        if (w) {
            // The handle is marked read-only while the directory is built and a free name is
            // chosen, and is made writable again before the evaluation stores its mesh.
            w->dbi_read_only = 1;
            db_dirbuild(w);
            db_update_nref(w);
            // If the preferred name, for example "r1.bot", is already in the working file, it is
            // incremented until name_is_free accepts it, so no existing object is overwritten.
            if (db_lookup(w, zu_vls_cstr(&out), 0))
                zu_vls_incr(&out, nullptr, nullptr, name_is_free, w);
            w->dbi_read_only = 0;
        }
        const std::string outname = zu_vls_cstr(&out);
        zu_vls_free(&out);

        if (w && nmg_mode) {
            failed = nmg_into(w, rname, outname.c_str()) != 0;
            db_close(w);
        } else if (w) {
            struct rt_wdb *wdbp = wdb_dbopen(w, 0);
            const char *av[2] = {rname, nullptr};
            const int r = bot_booleval(s, w, wdbp, 1, av, outname.c_str(), 1, i, total);
            if (r == 0 && is_empty_bot(w, outname.c_str())) k.empty++;
            bool leaves_present = false;
            if (perturb) {
                // The visited set is fresh for each root; one shared between roots would hide
                // primitives below combinations already entered for an earlier root. With
                // perturbation off the test is not made, and neither validations nor skipped
                // rises.
                std::set<std::string> visited;
                leaves_present = has_perturb_leaves(s->dbip, root, visited);
                if (!leaves_present) {
                    k.skipped++;
                    if (s->verbosity >= 1)
                        zu_log("FACETIZE: %s has no ft_perturb-capable leaves; skipping raytrace "
                               "validation\n",
                               rname);
                }
            }
            if (r != 0) {
                failed = true;
            } else if (perturb && leaves_present) {
                // The reference is the user's original CSG and the candidate is the new mesh in
                // the working file. Only result 0, a mismatch, leads to a retry; the other results
                // settle the root here, with a note for manual inspection unless it matched.
                double sa_err = -1, vol_err = -1;
                const int v = crofton_validate(s->dbip, rname, w, outname.c_str(), &sa_err,
                                               &vol_err, sa_tol, vol_tol);
                k.validations++;
                if (v == 1) {
                    facetize_log(s, 1,
                                 "FACETIZE: %s CSG vs BoT MATCH (SA_err=%.2f%% VOL_err=%.2f%%) - "
                                 "skipping perturb\n",
                                 rname, sa_err, vol_err);
                    k.pass_p1++;
                } else if (v == 2) {
                    inspect.insert(std::string(rname) + " (few ray hits)");
                    facetize_log(s, 1,
                                 "FACETIZE NOTE: %s Crofton found very few ray intersections "
                                 "with CSG geometry (sub-mm or near-degenerate); BoT accepted - "
                                 "verify modeling intent\n",
                                 rname);
                    k.few_pre++;
                } else if (v == 3) {
                    inspect.insert(std::string(rname) + " (zero CSG ray hits)");
                    facetize_log(s, 1,
                                 "FACETIZE: %s Crofton found zero ray intersections with CSG "
                                 "geometry; Boolean eval likely empty - replacing BoT with "
                                 "empty\n",
                                 rname);
                    k.no_hit++;
                    if (!s->no_empty) write_empty_bot(w, outname.c_str(), s->verbosity);
                } else if (v != 0) {
                    inspect.insert(std::string(rname) + " (validation unavailable)");
                    k.unavailable++;
                    if (s->verbosity >= 1)
                        zu_log("FACETIZE: validation unavailable for %s (crofton/metric prep "
                               "failure)\n",
                               rname);
                } else {
                    facetize_log(s, 1,
                                 "FACETIZE: %s CSG vs BoT MISMATCH (SA_err=%.2f%% "
                                 "VOL_err=%.2f%%) - triggering perturb\n",
                                 rname, sa_err, vol_err);
                    // Any earlier plan is freed first, because s->plan is overwritten below. The
                    // new plan covers this root alone.
                    clear_plan(s);
                    struct directory *one[1] = {root};
                    struct perturb_plan *plan = perturb_plan_build(s, 1, one);
                    k.retries++;
                    // Without a plan there is no retry: the mesh of the first pass is kept and the
                    // root is listed for inspection, but the run does not fail.
                    if (!plan) {
                        inspect.insert(std::string(rname) + " (perturb plan unavailable)");
                        k.unavailable++;
                        if (s->verbosity >= 1)
                            zu_log("FACETIZE: perturb plan unavailable for %s\n", rname);
                    } else {
                        s->plan = plan;
                        k.adjusted += static_cast<int>(plan->mapped);
                        k.subtractive += plan->mapped_sub;
                        k.fallbacks += plan->failed;
                        if (!plan->created.empty()) tess_variants(s, plan);
                        k.tess_failed += static_cast<int>(plan->variant_tess_failed);
                        // The directory behind w was built before tess_variants ran. Closing and
                        // reopening rebuilds it from the file, so that the retry can find the
                        // variant meshes stored there.
                        db_close(w);
                        w = open_working(wpath);
                        if (!w) {
                            clear_plan(s);
                            stop = true;
                            break;
                        }
                        s->use_plan = 1;
                        // The rejected mesh is removed so that the retry can store its result
                        // under the same name, which replace_root later expects.
                        remove_object(w, outname.c_str());
                        struct rt_wdb *pw = wdb_dbopen(w, 0);
                        const int r2 = bot_booleval(s, w, pw, 1, av, outname.c_str(), 1, i, -1);
                        s->use_plan = 0;
                        if (r2 == 0) {
                            double sa2 = -1, vol2 = -1;
                            // The retried mesh follows the perturbed primitives, so it is compared
                            // with a CSG copy carrying the same changes. If that copy cannot be
                            // made, the original CSG serves as the reference; only the copy is
                            // closed afterwards.
                            struct db_i *copy = perturbed_csg_db(s->dbip, rname, s->plan);
                            struct db_i *csg = copy ? copy : s->dbip;
                            const int w2 = crofton_validate(csg, rname, w, outname.c_str(), &sa2,
                                                            &vol2, sa_tol, vol_tol);
                            if (copy) db_close(copy);
                            if (w2 == 1) {
                                facetize_log(s, 1,
                                             "FACETIZE: %s perturbed CSG vs BoT MATCH "
                                             "(SA_err=%.2f%% VOL_err=%.2f%%) - perturb "
                                             "successful\n",
                                             rname, sa2, vol2);
                                k.pass_p2++;
                            } else if (w2 == 0) {
                                // A second mismatch is reported but not fatal: the retried mesh
                                // stays as the root's result, and no further attempt follows.
                                inspect.insert(std::string(rname) +
                                               " (persistent mismatch after perturb)");
                                facetize_log(s, 1,
                                             "FACETIZE WARNING: %s persistent validation "
                                             "mismatch after perturb retry (SA_err=%.2f%% "
                                             "VOL_err=%.2f%%) - check output geometry with "
                                             "'lint'\n",
                                             rname, sa2, vol2);
                                k.persistent++;
                            } else if (w2 == 2) {
                                inspect.insert(std::string(rname) +
                                               " (few perturbed CSG crossings)");
                                facetize_log(s, 1,
                                             "FACETIZE NOTE: %s Crofton found very few crossings "
                                             "for perturbed CSG; perturb may have shifted "
                                             "geometry - check output\n",
                                             rname);
                                k.few_post++;
                            } else if (w2 == 3) {
                                inspect.insert(std::string(rname) +
                                               " (zero perturbed CSG crossings)");
                                facetize_log(s, 1,
                                             "FACETIZE: %s Crofton found zero crossings for "
                                             "perturbed CSG; Boolean eval likely empty after "
                                             "perturb - replacing BoT with empty\n",
                                             rname);
                                k.no_hit++;
                                if (!s->no_empty)
                                    write_empty_bot(w, outname.c_str(), s->verbosity);
                            } else {
                                k.unavailable++;
                                if (s->verbosity >= 1)
                                    zu_log("FACETIZE: validation unavailable after perturb "
                                           "retry for %s\n",
                                           rname);
                            }
                        }
                        // The plan is freed only after the second check, since perturbed_csg_db
                        // reads it. A failed second evaluation, unlike a failed check, fails the
                        // root.
                        clear_plan(s);
                        if (r2 != 0) failed = true;
                    }
                }
            }
            db_close(w);
        }

        // One root that cannot be evaluated ends the whole run before the merge, so the output
        // combination is not created from a partial set.
        if (failed) {
            facetize_log(s, 0, "regions:%d Failed to generate %s.\n", 1024, outname.c_str());
            clear_plan(s);
            return done(1);
        }
        // The handle used for the evaluation is closed by now; replace_root opens its own and so
        // reads the mesh from the file.
        if (replace_root(s, wpath, root, outname.c_str())) {
            clear_plan(s);
            return done(1);
        }
    }

    s->use_plan = 1;
    // Printed only if a root was checked or skipped for lack of perturbable leaves, so a run with
    // perturbation disabled does not show a table of zeros.
    if (!nmg_mode && (k.validations > 0 || k.skipped > 0)) {
        const double secs = static_cast<double>(zu_gettime() - start) / 1e6;
        facetize_log(s, 0, "\nFACETIZE summary:\n");
        facetize_log(s, 0, "  %-45s %8zu\n", "Total roots evaluated", roots.size());
        facetize_log(s, 0, "  %-45s %8.2f\n", "Runtime (sec)", secs);
        const std::pair<const char *, int> rows[] = {
            {"Validation skipped (no perturbable leaves)", k.skipped},
            {"Validation pass (P1)", k.pass_p1},
            {"Naturally empty BoTs (Boolean eval)", k.empty},
            {"Perturb retries triggered", k.retries},
            {"Perturb retries passed (P2)", k.pass_p2},
            {"Few-hit notes (pre-perturb)", k.few_pre},
            {"Few-hit notes (post-perturb)", k.few_post},
            {"No-ray-hit BoTs replaced with empty BoTs", k.no_hit},
            {"Persistent mismatches", k.persistent},
            {"Validation unavailable", k.unavailable},
        };
        for (const auto &[label, value] : rows) facetize_log(s, 0, "  %-45s %8d\n", label, value);
        if (!inspect.empty()) {
            facetize_log(s, 0, "\n  Regions to inspect manually:\n");
            for (const std::string &e : inspect) facetize_log(s, 0, "    %s\n", e.c_str());
        }
    }
    if (!nmg_mode) tess_summary(s);

    // Merge
    struct ged *wged = ged_open("db", wpath, 1);
    if (!wged) {
        facetize_log(s, 0, "regions:%d unable to retrieve working data - FAIL\n", 1125);
        clear_plan(s);
        return done(1);
    }
    // The keep command copies the inputs and what they refer to out of the working file, leaving
    // behind intermediate objects that no input reaches.
    if (create_keep_file(kpath)) {
        std::vector<const char *> kav = {"keep", kpath};
        for (int i = 0; i < n; i++) kav.push_back(argv[i]);
        run_cmd(vud_odov_keep, wged, kav);
    }
    ged_close(wged);

    // This listing has to be taken before dbconcat, because the new top-level objects are found by
    // comparing it with the one taken afterwards.
    const std::vector<std::string> before = top_names(s->dbip);
    const bool suffix = s->suffix && zu_vls_strlen(s->suffix);
    // A suffix takes precedence over a prefix, and "facetize_" is the prefix when neither is
    // given. With that default, an incoming "r1" that gets the affix becomes "facetize_r1".
    const char *affix = suffix                                      ? zu_vls_cstr(s->suffix)
                        : (s->prefix && zu_vls_strlen(s->prefix)) ? zu_vls_cstr(s->prefix)
                                                                    : "facetize_";
    run_cmd(vud_odov_dbconcat, s->ged,
            {"dbconcat", s->in_place ? "-O" : "-L", suffix ? "-s" : "-p", kpath, affix});
    db_update_nref(s->dbip);
    const std::vector<std::string> after = top_names(s->dbip);
    // Holds the names present only in the later listing: {a, b} before and {a, b, facetize_a}
    // after leave {facetize_a}. Reference counts are updated between the two so that the top-level
    // selection reflects the merged trees.
    std::set<std::string> added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::inserter(added, added.end()));

    // The output name was free at the start, so an object found under it now arrived during the
    // run. It is moved aside, "all" becoming "all_0" or the next free name, to leave oname for the
    // new combination.
    if (db_lookup(s->dbip, oname, 0)) {
        struct zu_vls repl;
        zu_vls_init(&repl);
        zu_vls_printf(&repl, "%s_0", oname);
        if (db_lookup(s->dbip, zu_vls_cstr(&repl), 0) &&
            zu_vls_incr(&repl, nullptr, nullptr, name_is_free, s->dbip) < 0) {
            facetize_log(s, 0, "regions:%d unable to generate name - FAIL\n", 1221);
            zu_vls_free(&repl);
            return done(1);
        }
        run_cmd(vud_odov_mvall, s->ged, {"mvall", oname, zu_vls_cstr(&repl)});
        // The rename must be repeated in the set; otherwise the new combination would list its own
        // name as a member.
        if (added.erase(oname)) added.insert(zu_vls_cstr(&repl));
        zu_vls_free(&repl);
    }

    struct wmember head;
    ZU_LIST_INIT(&head.l);
    // Members are joined by union, in name order because the set is sorted.
    for (const std::string &m : added) mk_addmember(m.c_str(), &head.l, nullptr, 'u');
    mk_comb(wdb_dbopen(s->dbip, 0), oname, &head.l, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0,
            0, 0);
    db_update_nref(s->dbip);

    if (k.adjusted > 0)
        facetize_log(s, 0,
                     "FACETIZE: variant summary: %d adjusted instance(s) (%d subtractive), %d "
                     "fallback(s), %d tess failure(s)\n",
                     k.adjusted, k.subtractive, k.fallbacks, k.tess_failed);
    // The directory is cleared only here at the end, since dbconcat had to read the keep file from
    // it.
    if (s->wdir) zu_dirclear(s->wdir);
    return done(0);
}
