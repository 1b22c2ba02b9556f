// The facetize command front end: options, the per-run state, the working folder and its log,
// the help with the worker's method list, the choice of mode and the tolerated-failure summary.
//
// The working folder is named after the hash of the resolved path of the database file, so that
// databases of one base name in different folders never share it (bname still names the files
// in it). Before a run without --resume empties the folder, the lock in its working copy is
// checked: a copy that carries the process id of another live process keeps the folder as it
// is and the run fails. The folder is made 0700 and the default log 0600, as they hold a copy
// of the user's geometry.
//
// A word "--" ends the options: the words after it are object names whatever they look like
// (the option parser would otherwise read "--" itself as the first option without a short
// name, --in-place).

#include <fcntl.h>
#include <geocmd/util.h>
#include <sys/stat.h>
#include <tracer/db.h>
#include <unistd.h>
#include <zu/dir.h>
#include <zu/file.h>
#include <zu/hash.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/path.h>
#include <zu/process.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>

#include "facetize_private.h"

namespace {

// Runs the facetize command from option parsing to cleanup. facetize_command builds a per-run
// state and a method store, lets the option table write straight into them, settles the options
// that depend on each other, prepares the working folder and log, and hands the remaining words to
// one of three mode functions. The state also carries the log, the verbosity and the failure
// counters, which the logging helpers use and the closing summary reads. The method part of the
// help comes from running the worker as a separate process.
constexpr const char *kUsage = "Usage: facetize [options] [old_obj1 ...] [new_obj]\n";

// The log file gets each message whatever its level, while the console gets it only when verbosity
// is at least level: at -1, the quiet setting, a level 0 message goes to the file alone. The flush
// after each write keeps the file current if the run is cut short.
void vlog_to(struct _ged_facetize_state *s, int level, const char *fmt, va_list ap) {
    struct zu_vls text;
    zu_vls_init(&text);
    zu_vls_vprintf(&text, fmt, ap);
    if (s->lfile) {
        fputs(zu_vls_cstr(&text), s->lfile);
        fflush(s->lfile);
    }
    if (s->verbosity >= level) zu_log("%s", zu_vls_cstr(&text));
    zu_vls_free(&text);
}

// Runs the command host with the worker and the given words and returns what it printed on
// its standard output (at most cap - 1 bytes); empty when it cannot be run or failed.
std::string worker_output(const std::vector<const char *> &words, size_t cap) {
    char host[1024] = {0};
    zu_dir(host, sizeof(host), ZU_DIR_BIN, "vud_odov", ZU_DIR_EXT, nullptr);
    if (!host[0] || !zu_file_exists(host, nullptr)) return std::string();
    std::vector<const char *> av;
    av.push_back(host);
    av.push_back("facetworker");
    av.insert(av.end(), words.begin(), words.end());
    av.push_back(nullptr);
    struct zu_process *p = nullptr;
    zu_process_create(&p, av.data(), 2);
    if (!p) return std::string();
    std::string buf(cap, '\0');
    size_t got = 0;
    while (got + 1 < cap) {
        // Each read is limited to the room left below cap - 1: with a cap of 1024 and 1000 bytes
        // already read, it asks for at most 23.
        const int n = zu_process_read_n(p, 1, static_cast<int>(cap - 1 - got), &buf[got]);
        // The end of the output and a read error both stop the loop; the exit status below then
        // decides whether the text is used.
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    const int w = zu_process_wait_n(&p, 0);
    if (w != 0 || got == 0) return std::string();
    // Cuts off the unused zero bytes, which would otherwise count towards the length of the
    // string.
    buf.resize(got);
    return buf;
}

void print_help(struct _ged_facetize_state *s, struct zu_opt_desc *desc) {
    _ged_cmd_help(s->ged, kUsage, desc);
    const std::string methods = worker_output({"--list-methods"}, 1024);
    // Without a list from the worker the help simply ends after the options; this is not treated
    // as a failure.
    if (methods.empty()) return;
    zu_vls_printf(s->ged->ged_result, "Available BoT tessellation methods: %s\n", methods.c_str());
    const std::string help = worker_output({"--list-methods", "-h"}, 10240);
    if (!help.empty())
        zu_vls_printf(s->ged->ged_result, "\nMethod specific options:\n\n%s\n", help.c_str());
}

// Gives the --max-time value to the methods that have an entry in the store but no max_time of
// their own. With --max-time 30, a method set to max_time=60 keeps 60 and the others get 30, both
// as a number in max_time and as the text "30" in options, so the two stay in step. Zero means the
// option was not given.
void propagate_max_time(struct _ged_facetize_state *s) {
    if (!s->max_time) return;
    facetize_method_opts *store = s->method_opts;
    for (auto &[method, opts] : store->options) {
        if (opts.count("max_time")) continue;
        store->max_time[method] = s->max_time;
        opts["max_time"] = std::to_string(s->max_time);
    }
}

// Sets wdir, bname and the log file and opens the log; 0, or 1 with the reason reported.
int setup_working_folder(struct _ged_facetize_state *s) {
    char resolved[1024] = {0};
    // The hash is taken over the resolved path, so paths that resolve alike lead to the same
    // folder, which --resume relies on to find the earlier work.
    zu_file_realpath(s->dbip->dbi_filename, resolved);
    zu_path_component(s->bname, resolved, ZU_PATH_COMPONENT_BASE);

    const unsigned long long hash =
        static_cast<unsigned long long>(zu_data_hash(resolved, strlen(resolved)));
    char leaf[64];
    // The prefix takes 9 characters and a 64-bit number at most 20 digits, so with the terminator
    // 30 of the 64 bytes are enough.
    snprintf(leaf, sizeof(leaf), "facetize_%llu", hash);
    s->wdir = static_cast<char *>(zu_calloc(1024, 1, "wdir"));
    zu_dir(s->wdir, 1024, ZU_DIR_CACHE, leaf, nullptr);

    // A resumed run skips this block and keeps what the earlier run left. Otherwise the lock check
    // has to come before the clearing, which would remove the very copy that carries the lock.
    if (!s->resume && zu_file_directory(s->wdir)) {
        char copy[1024] = {0};
        zu_dir(copy, sizeof(copy), s->wdir,
               ("facetize_" + std::string(zu_vls_cstr(s->bname))).c_str(), nullptr);
        if (working_copy_locked(copy)) return 1;
        zu_dirclear(s->wdir);
    }
    // Tested afresh after the clearing, so the folder is made whenever it is absent at this point.
    // The mode is set only on a folder made here; one that already exists keeps its own.
    if (!zu_file_directory(s->wdir)) {
        zu_mkdir(s->wdir);
        chmod(s->wdir, 0700);
    }

    FILE *fp = nullptr;
    if (!zu_vls_strlen(s->log_file)) {
        char log_path[1024] = {0};
        const std::string name = "facetize_" + std::string(zu_vls_cstr(s->bname)) + ".log";
        zu_dir(log_path, sizeof(log_path), s->wdir, name.c_str(), nullptr);
        // The default path is stored back into the state, so that the failure summary can name the
        // log just as it does for a path given with --log-file.
        zu_vls_strcpy(s->log_file, log_path);
        // Appending keeps the log of an interrupted run when it is resumed. The mode applies only
        // if the file is created here, and O_CLOEXEC keeps the descriptor out of programs the
        // process executes.
        const int fd = open(log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            fp = fdopen(fd, "a");
            // A failed fdopen does not take over the descriptor, so it is closed here; after a
            // success, fclose on the stream closes both.
            if (!fp) close(fd);
        }
    } else {
        fp = fopen(zu_vls_cstr(s->log_file), "a");
    }
    if (!fp) {
        zu_vls_printf(s->ged->ged_result, "Unable to open log file %s for writing\n",
                      zu_vls_cstr(s->log_file));
        return 1;
    }
    // From here on facetize_log also writes to the file, and state_destroy closes it.
    s->lfile = fp;
    return 0;
}

// Printed at level 0, so a quiet run finds the summary in its log file only. It stays silent
// unless failures were tolerated, which makes it harmless on the paths that leave before any
// conversion.
void print_tolerated_summary(struct _ged_facetize_state *s) {
    if (!s->tolerate_failures || s->tolerated_count < 1) return;
    facetize_log(s, 0,
                 "\nFACETIZE WARNING: --tolerate-failures generated partial output; %d component "
                 "failure(s) were omitted from the result.\n",
                 s->tolerated_count);
    facetize_log(s, 0, "%s",
                 "Output is not a complete representation of the input.  Re-run without "
                 "--tolerate-failures to stop at the first failure.\n");
    if (s->tolerated_details && zu_vls_strlen(s->tolerated_details))
        facetize_log(s, 0, "\nTolerated failure details:\n%s", zu_vls_cstr(s->tolerated_details));
    if (s->tolerated_unlisted >= 1)
        facetize_log(s, 0,
                     "  ... %d additional tolerated failure(s) omitted from this summary; see %s "
                     "for full context.\n",
                     s->tolerated_unlisted,
                     zu_vls_strlen(s->log_file) ? zu_vls_cstr(s->log_file) : "the facetize log");
}

// The zeroed allocation turns each flag, limit and counter off, so only defaults other than zero
// are set below. The store is borrowed: the caller keeps ownership and deletes it. gedp must not
// be null, but its dbip may be, as the command checks for an open database only later.
struct _ged_facetize_state *state_create(struct ged *gedp, facetize_method_opts *store) {
    auto *s = static_cast<struct _ged_facetize_state *>(
        zu_calloc(1, sizeof(struct _ged_facetize_state), "facetize state"));
    s->wfile = zu_vls_vlsinit();
    s->bname = zu_vls_vlsinit();
    s->log_file = zu_vls_vlsinit();
    s->first_error = zu_vls_vlsinit();
    s->tolerated_details = zu_vls_vlsinit();
    s->prefix = zu_vls_vlsinit();
    s->suffix = zu_vls_vlsinit();
    s->output_suffix = zu_vls_vlsinit();
    zu_vls_strcpy(s->output_suffix, ".bot");
    s->use_plan = 1;
    s->perturb_sa_tol = 10;
    s->perturb_vol_tol = 10;
    s->ged = gedp;
    s->dbip = gedp->dbip;
    s->method_opts = store;
    return s;
}

// Works on a state whose setup never ran or stopped halfway, since wdir and lfile are then still
// null. It leaves method_opts, ged and dbip alone, as the state does not own them.
void state_destroy(struct _ged_facetize_state *s) {
    if (s->wdir) zu_free(s->wdir, "wdir");
    if (s->lfile) fclose(s->lfile);
    zu_vls_vlsfree(s->wfile);
    zu_vls_vlsfree(s->bname);
    zu_vls_vlsfree(s->log_file);
    zu_vls_vlsfree(s->first_error);
    zu_vls_vlsfree(s->tolerated_details);
    zu_vls_vlsfree(s->prefix);
    zu_vls_vlsfree(s->suffix);
    zu_vls_vlsfree(s->output_suffix);
    zu_free(s, "facetize state");
}

}  // namespace

void facetize_log(struct _ged_facetize_state *s, int level, const char *fmt, ...) {
    if (!s || !fmt || !fmt[0]) return;
    va_list ap;
    va_start(ap, fmt);
    vlog_to(s, level, fmt, ap);
    va_end(ap);
}

// Keeps the first message only: once first_error holds text, later calls return without a change,
// so a follow-on failure cannot hide the one that came before it.
void facetize_set_error(struct _ged_facetize_state *s, const char *fmt, ...) {
    if (!s || !fmt || !fmt[0] || !s->first_error || zu_vls_strlen(s->first_error)) return;
    va_list ap;
    va_start(ap, fmt);
    zu_vls_vprintf(s->first_error, fmt, ap);
    va_end(ap);
}

// Does nothing unless --tolerate-failures is set, so callers can report a failure without testing
// the option. The text is formatted once into a buffer of its own because both the log and the
// summary details use it.
void facetize_tolerated(struct _ged_facetize_state *s, const char *fmt, ...) {
    if (!s || !fmt || !fmt[0] || !s->tolerate_failures) return;
    struct zu_vls text;
    zu_vls_init(&text);
    va_list ap;
    va_start(ap, fmt);
    zu_vls_vprintf(&text, fmt, ap);
    va_end(ap);
    // Each call raises this total and exactly one of the listed and unlisted counts, so the total
    // stays equal to their sum.
    s->tolerated_count++;
    if (s->lfile) {
        fprintf(s->lfile, "TOLERATED FAILURE: %s\n", zu_vls_cstr(&text));
        fflush(s->lfile);
    }
    if (s->tolerated_details) {
        zu_vls_printf(s->tolerated_details, "  - %s\n", zu_vls_cstr(&text));
        s->tolerated_listed++;
    } else {
        s->tolerated_unlisted++;
    }
    zu_vls_free(&text);
}

// Returns 1 when no object has the name. A null name or database gives 0, so a name that could not
// be looked up is never reported as free.
int name_is_free(struct zu_vls *name, void *dbip) {
    if (!name || !dbip) return 0;
    return db_lookup(static_cast<struct db_i *>(dbip), zu_vls_cstr(name), 0) == nullptr;
}

// ret starts at 1, so each early jump reports failure without setting it. There are two ways out:
// done for the checks made before the options are parsed, and summary for everything later, which
// prints the tolerated failures and falls through to the same cleanup.
extern "C" int facetize_command(struct ged *gedp, int argc, const char *argv[]) {
    facetize_method_opts *store = new facetize_method_opts;
    struct _ged_facetize_state *s = state_create(gedp, store);
    int ret = 1;
    int print_help_flag = 0, quiet = 0, perturb = 0, no_perturb = 0;
    long verbosity = 0;
    struct zu_vls msgs;
    zu_vls_init(&msgs);

    // The rows point into the state, the store and the locals above, so parsing fills them
    // directly, and all of these must outlive the parse. Flags with no variable of their own in
    // this function, such as regions, go straight to the state. The row of nulls ends the table.
    struct zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &print_help_flag, "Print help and exit"},
        {"v", "verbose", "", zu_opt_incr_long, &verbosity,
         "Verbose output (multiple flags increase verbosity)"},
        {"q", "quiet", "", nullptr, &quiet, "Suppress all output (overrides verbose flag)"},
        {"n", "nmg-output", "", nullptr, &s->make_nmg,
         "Create an N-Manifold Geometry (NMG) object (default is to create a triangular BoT "
         "mesh).  Note that this will disable most other processing options and may reduce the "
         "conversion success rate."},
        {"r", "regions", "", nullptr, &s->regions,
         "For combs, walk the trees and create new copies of the hierarchies with each region's "
         "CSG tree replaced by a facetized evaluation of that region.  By default, enables "
         "perturb methodology (can be disabled - see --no-perturb)"},
        {"s", "suffix", "<str>", zu_opt_vls, s->suffix,
         "When creating new objects for facetize outputs, use this suffix to avoid conflicts"},
        {"p", "prefix", "<str>", zu_opt_vls, s->prefix,
         "When creating new objects for facetize, use this prefix to avoid conflicts"},
        {"", "in-place", "", nullptr, &s->in_place,
         "Replace the specified object(s) with their facetizations. (Warning: this option "
         "changes pre-existing geometry!)"},
        {"", "max-time", "#", zu_opt_int, &s->max_time,
         "Maximum time to spend per object (in seconds).  Default is method specific.  Note that "
         "specifying shorter times may cut off conversions (particularly using sampling methods) "
         "that could succeed with longer runtimes.  Per-method time limits can also be adjusted "
         "to allow longer runtimes on slower methods."},
        {"", "max-pnts", "#", zu_opt_int, &s->max_pnts,
         "Maximum number of pnts per object to use when applying ray sampling methods."},
        {"", "resume", "", nullptr, &s->resume, "Resume an interrupted conversion"},
        {"", "methods", "m1,m2,...", parse_active_methods, store,
         "Specify methods to use when tessellating primitives into BoTs."},
        {"", "method-opts", "METHOD opt1=val opt2=val...", parse_method_opts, store,
         "For the specified method, set the specified options."},
        {"", "no-empty", "", nullptr, &s->no_empty,
         "Do not output empty BoT objects if the boolean evaluation results in an empty solid."},
        {"", "log-file", "<filename>", zu_opt_vls, s->log_file,
         "Specify a location to use for the log file."},
        {"", "nmg-booleval", "", nullptr, &s->nmg_booleval,
         "Use libtopomesh Boolean evaluation algorithm, even if we're producing a BoT.  Less "
         "robust, but if it succeeds it may produce cleaner output for coplanar inputs."},
        {"", "disable-fixup", "", nullptr, &s->no_fixup,
         "Disable post-processing steps intended to improve generated meshes."},
        {"", "perturb", "", nullptr, &perturb,
         "Enable the coplanarity-avoidance perturbation step (overrides non -r option default, "
         "conflicts with --no-perturb)."},
        {"", "no-perturb", "", nullptr, &no_perturb,
         "Disable the coplanarity-avoidance perturbation step (overrides -r option default, "
         "conflicts with --perturb)."},
        {"B", "", "", nullptr, &s->nonovlp_brep,
         "EXPERIMENTAL: non-overlapping facetization to BoT objects of union-only brep comb "
         "tree."},
        {"t", "threshold", "#", zu_opt_fastf_t, &s->nonovlp_threshold,
         "EXPERIMENTAL: max ovlp threshold length for -B mode."},
        {"", "perturb-sa-tol", "#", zu_opt_fastf_t, &s->perturb_sa_tol,
         "Surface-area percentage threshold (0-100) that triggers the coplanarity-avoidance "
         "perturb retry when the CSG Crofton SA differs from the BoT SA by more than this "
         "amount. Default is 10."},
        {"", "perturb-vol-tol", "#", zu_opt_fastf_t, &s->perturb_vol_tol,
         "Volume percentage threshold (0-100) that triggers the coplanarity-avoidance perturb "
         "retry when the CSG Crofton volume differs from the BoT volume by more than this "
         "amount. Default is 10."},
        {"", "tolerate-failures", "", nullptr, &s->tolerate_failures,
         "Continue after failed primitive or subtree evaluations and generate a partial result. "
         " The output will not be a complete representation of the input if any failures are "
         "tolerated."},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};

    if (!gedp->dbip) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "A database is not open!");
        goto done;
    }
    if (gedp->dbip->dbi_read_only) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "Sorry, this database is READ-ONLY.");
        goto done;
    }
    if (argc < 1 || !argv) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "Command name not provided on (%s:%d).",
                      "src/libgeocmd/facetize/facetize", 339);
        goto done;
    }
    zu_vls_trunc(gedp->ged_result, 0);
    {
        // The enclosing block keeps left, mode_opt and rest out of the scope of the labels; C++
        // does not allow a goto to jump forward past such initialisations within one scope. The
        // command name is skipped, so left counts only the words that remain after the options,
        // and a negative value means parsing failed.
        const int left = facetize_opt_parse(&msgs, argc - 1, argv + 1, d);
        if (left < 0) {
            zu_vls_printf(gedp->ged_result, "option parsing failed: %s\n", zu_vls_cstr(&msgs));
            goto summary;
        }
        if (perturb && no_perturb) {
            zu_vls_printf(gedp->ged_result, "Can only specify one of --perturb or --no-perturb\n");
            goto summary;
        }
        // Perturbation is on by default only with -r, and an explicit option wins. No option gives
        // (0 or 1) and 1, so it is disabled; -r alone gives 0, so it runs; -r with --no-perturb
        // disables it; --perturb alone enables it.
        s->no_perturb = (no_perturb || !s->regions) && !perturb;
        s->verbosity = static_cast<int>(verbosity);
        // Runs after the whole command line is parsed, so the order of --max-time and
        // --method-opts does not matter.
        propagate_max_time(s);
        // Comes after the verbosity is copied, so -q wins over any number of -v.
        if (quiet) s->verbosity = -1;
        if (s->make_nmg) zu_vls_strcpy(s->output_suffix, ".nmg");

        // These options let a single object name suffice. Without them at least two words are
        // needed, the last being the new object: facetize a prints the help, while facetize -r a
        // goes on.
        const bool mode_opt = s->in_place || s->regions || s->resume || s->nonovlp_brep;
        if (left == 0 || print_help_flag || (left == 1 && !mode_opt)) {
            print_help(s, d);
            // Too few names count as a failure even when help was asked for; -h along with enough
            // names returns 0.
            ret = (left == 0 || (left == 1 && !mode_opt)) ? 1 : 0;
            goto summary;
        }

        // Placed after the help and the option checks above because it may empty the folder;
        // asking for help leaves the data of an earlier run in place.
        if (setup_working_folder(s)) goto summary;

        // The words that remain after parsing are read from the front of argv + 1, and left gives
        // their number.
        const char **rest = argv + 1;
        if (s->nonovlp_brep) {
            // The threshold starts at 0 in the zeroed state, so a value this close to 0 means -t
            // was not given or was given as 0. -B is tested first and so takes precedence over -r.
            if (std::fabs(s->nonovlp_threshold) < 1e-77) {
                zu_vls_printf(gedp->ged_result,
                              "-B option requires a specified length threshold\n");
                goto summary;
            }
            ret = brep_nonovlp_mode(s, left, rest);
        } else if (s->regions) {
            ret = facetize_regions(s, left, rest);
        } else {
            ret = convert_objects(s, left, rest);
        }
    }
summary:
    // Has to run before state_destroy, which closes the log and frees the collected details.
    print_tolerated_summary(s);
done:
    zu_vls_free(&msgs);
    // The state only borrows the store, so the two are released separately, the borrower first.
    state_destroy(s);
    delete store;
    return ret;
}
