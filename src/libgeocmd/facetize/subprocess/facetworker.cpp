// The worker's entry: its command line, the per-object flow through the BoT, point-cloud and
// B-rep paths and the method chain NMG, CM, SPSR, and the host's manifest.
//
// The option parse ends at a word "--": every later word is the file or an object name, so
// that object names that look like options are never read as options. Without a sampled point
// set there is no seed, so CM fails at once and the SPSR stage samples afresh.

#include "facetworker.h"

#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/pnts.h>
#include <zg/trimesh.h>
#include <zu/bomb.h>
#include <zu/dir.h>
#include <zu/env.h>
#include <zu/file.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/vls.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr const char *kUsage =
    "Usage: vud_odov facetworker [options] file.g input_obj [input_object_2 ...]\n";

// The option table of the worker over args and the store of t.
std::vector<zu_opt_desc> option_table(worker_args *a, tess_opts *t) {
    // The rows hold plain addresses inside a and t, plus the current value of a->cache_dir, so
    // both objects must outlive the table and cache_dir must be set before the table is built.
    // Rows with a null converter are plain flags. Both --methods and --method-opts write into the
    // one store t->method_opts. The all-null row ends the table.
    return {{"h", "help", "", nullptr, &a->help, "Print help and exit"},
            {"", "list-methods", "", nullptr, &a->list,
             "List available tessellation methods.  When used with -h, print an informational "
             "summary of each method."},
            {"O", "overwrite", "", nullptr, &a->overwrite, "Replace original object with BoT"},
            {"", "methods", "m1 m2 ...", parse_active_methods, &t->method_opts,
             "List of active methods to use for this tessellation attempt"},
            {"", "method-opts", "M opt1=val opt2=val ...", parse_method_opts, &t->method_opts,
             "Set options for method M.  If specified just a method M and the -h option, print "
             "documentation about method options."},
            {"", "max-time", "#", zu_opt_int, &a->max_time,
             "Maximum number of seconds to allow for runtime (not supported by all methods)."},
            {"", "max-pnts", "#", zu_opt_int, &a->max_pnts,
             "Maximum number of pnts to use when applying ray sampling methods."},
            {"", "cache-dir", "dir", zu_opt_vls, a->cache_dir,
             "Directory to use for cached outputs (default is libzu cache directory)."},
            {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
}

bool has_method(const tess_opts &t, const char *name) {
    for (const std::string &m : t.method_opts.methods)
        if (m == name) return true;
    return false;
}

// The SPSR stage: keeps, or samples, the point set and reconstructs; 0 with *out set.
int spsr_stage(struct rt_bot_internal **out, struct db_i *dbip, const char *name, tess_opts *t,
               struct rt_pnts_internal **pnts, bool cloud) {
    // A point set left over from CM is kept only when it was sampled with the settings SPSR wants.
    // An object's own cloud is exempt: it belongs to the loaded object, so it must not be freed
    // here.
    if (*pnts && !cloud && !t->pnt_options.same_sampling(t->spsr_options)) {
        t->pnt_options.set_sample_part(t->spsr_options);
        pnts_free(*pnts);
        *pnts = nullptr;
    }
    if (!*pnts) *pnts = obj_pnts_sample(name, dbip, t);
    // This copy has to follow the sampling, because it also carries the box volumes, target
    // feature size and average thickness that sampling fills in.
    t->spsr_options.set_sample_part(t->pnt_options);
    return spsr_tessellate(out, dbip, *pnts, t);
}

// Converts one geometry object; 0 when done (with or without a result), 1 on failure.
int convert_object(struct ged *gedp, struct directory *dp, tess_opts *t, const worker_args &a) {
    struct db_i *dbip = gedp->dbip;
    std::string label;
    struct rt_bot_internal *result = nullptr;
    // A copy for this object alone, so the point-cloud case can drop methods without changing t
    // for later objects. As a set it merges duplicates and sorts, so the failure message lists CM,
    // NMG, SPSR and not the order in which they run.
    std::set<std::string> active(t->method_opts.methods.begin(), t->method_opts.methods.end());

    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) {
        zu_log("rt_db_get_internal failed for %s\n", dp->d_namep);
        return 1;
    }

    int ret = 0;
    struct rt_pnts_internal *pnts = nullptr;
    bool cloud = false;  // pnts is the object's own point cloud
    bool chain = false, spsr_only = false;
    // Each case ends in one of three ways: no flag set, with result either null (the object stays
    // as it is) or already built; chain, to try the active methods in turn; or spsr_only, for
    // point clouds.
    switch (intern.idb_minor_type) {
        case 6:
        case 22:
        case 23:
        case 26:
        case 33:
        case 39:
        case 42:
        case 44:
        case 45:
        case 46:
            break;
        case ID_BOT: {
            auto *bot = static_cast<struct rt_bot_internal *>(intern.idb_ptr);
            const int mode = static_cast<int>(rt_bot_propget(bot, "type"));
            if (mode == RT_BOT_SURFACE) break;
            if (mode == RT_BOT_PLATE || mode == RT_BOT_PLATE_NOCOS) {
                label = "PLATE";
                // The hull size argument scales with the mesh: a total face area of 50 passes 5 to
                // the plate conversion.
                const double area = zg_trimesh_area(
                    bot->faces, bot->num_faces, reinterpret_cast<const point_t *>(bot->vertices),
                    bot->num_vertices);
                if (rt_bot_plate_to_vol(&result, bot, 0, 1, 0.1 * area, 0.2) != 0) ret = 1;
                break;
            }
            // A solid mesh that is already closed needs no work, so it ends with ret 0 and no
            // result, and nothing is written.
            if (bot_is_manifold(bot)) break;
            label = "REPAIR";
            struct rt_bot_repair_settings settings = {};
            settings.max_hole_area = 0;
            settings.max_hole_percent = 5.0;
            // Repair counts only when it reports 0 and also delivers a mesh. Otherwise result and
            // label are reset, so that the method chain starts as it would for any other object.
            if (rt_bot_repair(&result, bot, &settings) == 0 && result) break;
            result = nullptr;
            label.clear();
            chain = true;
            break;
        }
        case ID_PNTS:
            // With SPSR inactive, a cloud is left alone and counts as done. Since chain stays
            // false, NMG and CM could not run anyway; erasing them keeps them out of the failure
            // message.
            if (active.count("SPSR")) {
                active.erase("NMG");
                active.erase("CM");
                // Borrowed from intern, which must stay loaded until SPSR is finished; cloud
                // records this so that the points are not freed twice.
                pnts = static_cast<struct rt_pnts_internal *>(intern.idb_ptr);
                cloud = true;
                spsr_only = true;
            }
            break;
        case ID_BREP:
            // The fallback replaces the object in the database itself, so result stays null and
            // the write step below has nothing to do. If it fails, the B-rep goes through the same
            // chain as other solids.
            if (brep_csg_fallback(gedp, dp) == 0)
                label = "NMG_BREP_CSG";
            else
                chain = true;
            break;
        default:
            chain = true;
            break;
    }

    if (chain || spsr_only) {
        bool done = false;
        if (chain && active.count("NMG")) {
            // Success may come with a null result, for an empty mesh. The object is then done: CM
            // and SPSR are not tried and nothing is written.
            if (nmg_tessellate(&result, &intern, t) == 0) {
                label = "NMG";
                done = true;
            }
        }
        if (!done && chain && active.count("CM")) {
            // The points outlive this block on purpose: if CM fails, the SPSR stage receives them
            // and may reuse them.
            pnts = obj_pnts_sample(dp->d_namep, dbip, t);
            if (pnts) {
                t->cm_options.set_sample_part(t->pnt_options);
                const struct pnt_normal *head = static_cast<const struct pnt_normal *>(pnts->point);
                const struct pnt_normal *first =
                    head ? reinterpret_cast<const struct pnt_normal *>(head->l.forw) : nullptr;
                // The list is a ring around a head record that holds no point. In an empty ring
                // the head's forward link leads back to the head, so first == head means there is
                // no seed.
                if (first && first != head &&
                    cm_tessellate(&result, dbip, dp->d_namep, t, first->v) == 0) {
                    label = "CM";
                    done = true;
                }
            }
        }
        if (!done && active.count("SPSR")) {
            if (spsr_stage(&result, dbip, dp->d_namep, t, &pnts, cloud) == 0) {
                label = "SPSR";
                done = true;
            }
        }
        if (!done) {
            label = "FAIL";
            std::string list;
            for (const std::string &m : active) list += (list.empty() ? "" : ", ") + m;
            if (list.empty()) list = "none";
            zu_log(
                "FACETWORKER: failed to tessellate %s (%s) with active method(s): %s. Try a "
                "different --methods list, increase the method max_time, or inspect the "
                "primitive with 'lint'.\n",
                dp->d_namep, intern.idb_functab ? intern.idb_functab->ft_label : "unknown",
                list.c_str());
            result = nullptr;
            ret = 1;
        }
    }
    // Only sampled points are freed here; a cloud goes with intern below.
    if (pnts && !cloud) pnts_free(pnts);

    if (ret == 0 && label != "NMG_BREP_CSG" && result) {
        const std::string out_name =
            a.overwrite ? std::string(dp->d_namep) : std::string(dp->d_namep) + "_tess.bot";
        if (write_tess_bot(dbip, result, out_name.c_str(), label.c_str())) ret = 1;
        // Once handed to write_tess_bot the mesh is no longer touched here, whether or not the
        // write succeeded. The bot_free below is thus reached only by a mesh that was not passed
        // on, such as one left by a failed plate conversion.
        result = nullptr;
    }
    if (result) bot_free(result);
    // This comes last because the BoT pointer, a cloud's points and the label in the failure
    // message all live in intern.
    rt_db_free_internal(&intern);
    return ret;
}

// The manifest wants the address of a variable holding the function, not the function itself, so
// the host goes from kManifest to kEntry to kMain to facetworker_main. All three are static and
// stay valid while the library is loaded.
int (*const kMain)(int, const char **) = facetworker_main;
const ged_process_entry kEntry = {&kMain};
const ged_process_manifest kManifest = {GED_PROCESS_MAGIC, &kEntry};

}  // namespace

int worker_parse_options(struct worker_args *args, struct tess_opts *t, int argc, const char **argv,
                         struct zu_vls *msgs) {
    if (!args || !t) return -1;
    std::vector<zu_opt_desc> table = option_table(args, t);
    return facetize_opt_parse(msgs, argc, argv, table.data());
}

// C linkage keeps the name unmangled, and default visibility exports it even from a library built
// with hidden symbols; the host's lookup by name needs both.
extern "C" __attribute__((visibility("default"))) const ged_process_manifest *ged_process_info() {
    return &kManifest;
}

extern "C" int facetworker_main(int argc, const char **argv) {
    if (argc == 0 || !argv) return 1;
    zu_setprogname(argv[0]);

    tess_opts t;
    worker_args a;
    struct zu_vls cache_dir, msgs;
    zu_vls_init(&cache_dir);
    zu_vls_init(&msgs);
    a.cache_dir = &cache_dir;

    // Parsing reorders this copy and leaves argv alone. For "-O file.g a b" it returns n = 3, with
    // file.g in words[0] and the object names in words[1] and words[2].
    std::vector<const char *> words(argv + 1, argv + argc);
    const int n = worker_parse_options(&a, &t, argc - 1, words.data(), &msgs);
    if (n < 0) {
        zu_log("Option parsing error: %s\n", zu_vls_cstr(&msgs));
        zu_vls_free(&msgs);
        zu_vls_free(&cache_dir);
        // Both strings are already freed here, so the code below relies on this call not
        // returning.
        zu_exit(1, "%s failed", zu_getprogname());
    }
    zu_vls_free(&msgs);

    // The combined case must be tested first, since either single test below would also match it.
    if (a.list && a.help) {
        const std::string text = t.nmg_options.help_str() + "\n" + t.cm_options.help_str() + "\n" +
                                 t.spsr_options.help_str();
        printf("%s\n", text.c_str());
        fflush(stdout);
        zu_vls_free(&cache_dir);
        return 0;
    }
    if (a.list) {
        // Exactly the 11 characters of the names and spaces go out, with no newline.
        fwrite("NMG CM SPSR", 1, 11, stdout);
        fflush(stdout);
        zu_vls_free(&cache_dir);
        return 0;
    }
    if (a.help) {
        struct zu_vls text;
        zu_vls_init(&text);
        zu_vls_printf(&text, "%s", kUsage);
        std::vector<zu_opt_desc> table = option_table(&a, &t);
        if (char *opts = zu_opt_describe(table.data(), nullptr)) {
            zu_vls_printf(&text, "Options:\n%s\n", opts);
            zu_free(opts, "zu_opt_describe");
        }
        zu_log("%s\n", zu_vls_cstr(&text));
        zu_vls_free(&text);
        zu_vls_free(&cache_dir);
        return 0;
    }

    // This must precede opening the database, so that later cache users see the chosen directory.
    // The final 1 lets it override a value already in the environment.
    if (zu_vls_strlen(&cache_dir)) {
        zu_mkdir(zu_vls_cstr(&cache_dir));
        zu_setenv("ZU_DIR_CACHE", zu_vls_cstr(&cache_dir), 1);
    }
    zu_vls_free(&cache_dir);

    // The default list is filled in before the has_method tests, so a run without --methods takes
    // the sampling settings of CM and then SPSR. With both active, SPSR's are copied last and
    // stay.
    if (t.method_opts.methods.empty()) t.method_opts.methods = {"NMG", "CM", "SPSR"};
    t.nmg_options.load_opts(&t.method_opts);
    t.cm_options.load_opts(&t.method_opts);
    t.spsr_options.load_opts(&t.method_opts);
    if (has_method(t, "CM")) t.pnt_options.set_sample_part(t.cm_options);
    if (has_method(t, "SPSR")) t.pnt_options.set_sample_part(t.spsr_options);

    if (n < 1) return 1;
    struct ged *gedp = ged_open("db", words[0], 1);
    if (!gedp) return 1;
    if (n < 2) {
        ged_close(gedp);
        return 0;
    }

    int ret = 0;
    // All names are checked before the first conversion, so a missing last name ends the run with
    // nothing yet written.
    for (int k = 1; k < n && !ret; ++k)
        if (!db_lookup(gedp->dbip, words[k], 1)) ret = 1;
    // Each name is looked up again when its turn comes: a result written with -O, or by the
    // B-rep path, replaces an earlier entry of the same name.
    for (int k = 1; k < n && !ret; ++k) {
        struct directory *dp = db_lookup(gedp->dbip, words[k], 0);
        if (!dp) {
            ret = 1;
            break;
        }
        // Objects of another major type are passed over without failing the run.
        if (dp->d_major_type != 1) continue;
        // A failure stops the loop, but results already written for earlier objects remain in the
        // file.
        ret = convert_object(gedp, dp, &t, a);
    }
    ged_close(gedp);
    return ret;
}
