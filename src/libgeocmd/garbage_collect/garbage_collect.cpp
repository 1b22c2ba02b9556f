// garbage_collect: the open v5 database rewritten compactly into a working file, checked,
// swapped in under the database's own name with a byte copy of the old file kept as backup,
// reopened and redrawn.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <geocmd/dbi_state.h>
#include "../dbi_state/dbi_state_private.h"
#include <geocmd/display_list.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/ls.h>
#include <tracer/v4.h>
#include <tracer/wdb.h>
#include <zu/avs.h>
#include <zu/external.h>
#include <zu/file.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/path.h>
#include <zu/process.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_dbcmds_private.h"
#include "../ged_private.h"

namespace {

constexpr const char *kUsage = "Usage: garbage_collect [-c|--confirm] [-h|--help]";
constexpr const char *kUnchanged = "Aborting garbage collect, database unchanged.";

constexpr const char *kHelp[] = {
    "Usage: garbage_collect [-c|--confirm] [-h|--help]\n",
    "\n",
    "garbage_collect reclaims any available free space in the currently\n",
    "open geometry database file.  As objects are deleted and created,\n",
    "Zarvik geometry files can become fragmented and require cleanup.\n",
    "\n",
    "This command will automatically reclaim any available space by\n",
    "keeping all existing top-level objects to a new file and, after\n",
    "verifying that all objects were successfully saved, will replace\n",
    "the currently open geometry database with the new file.\n",
    "\n",
    "DUE TO THE POTENTIAL FOR DATA CORRUPTION, PLEASE MANUALLY BACK UP\n",
    "YOUR GEOMETRY FILE BEFORE RUNNING 'garbage_collect'.\n",
};

bool path_present(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Creates a new file of mode 0600 that must not exist yet (a link in its place counts as
// existing); the open descriptor or -1.
int create_exclusive(const std::string &path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

std::set<std::string> top_names(struct db_i *dbip) {
    db_update_nref(dbip);
    struct directory **dpv = nullptr;
    const size_t n = db_ls(dbip, LS_SEL_TOP, nullptr, &dpv);
    std::set<std::string> names;
    for (size_t k = 0; k < n; ++k) names.insert(dpv[k]->d_namep);
    zu_free(dpv, "directory pointer array");
    return names;
}

std::vector<std::string> drawn_paths(struct ged *gedp) {
    std::vector<std::string> paths;
    if (gedp->ged_new_draw) {
        if (gedp->dbi_state && gedp->ged_current_view) {
            ZViewState *vs = gedp->dbi_state->get_view_state(gedp->ged_current_view);
            if (vs) paths = vs->list_drawn_paths(-1, false);
        }
        return paths;
    }
    struct zu_list *head = ged_dl(gedp);
    if (!head) return paths;
    for (struct zu_list *l = head->forw; l != head; l = l->forw)
        paths.emplace_back(zu_vls_cstr(&reinterpret_cast<struct display_list *>(l)->dl_pathname));
    return paths;
}

// Copies the old file byte for byte into the backup, created exclusively; 0, or 1 when the old
// file cannot be read, 2 when the backup cannot be created or written, 3 when something already
// has the backup's name.
int byte_copy(const std::string &from, const std::string &to) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return 1;
    const int out = create_exclusive(to);
    if (out < 0) {
        const int err = errno;
        close(in);
        return err == EEXIST || err == ELOOP ? 3 : 2;
    }
    std::vector<char> buf(1 << 20);
    int rc = 0;
    for (;;) {
        const ssize_t got = read(in, buf.data(), buf.size());
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            rc = 1;
            break;
        }
        for (ssize_t done = 0; done < got && rc == 0;) {
            const ssize_t put = write(out, buf.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) rc = 2;
            else done += put;
        }
        if (rc) break;
    }
    close(in);
    if (close(out) != 0 && rc == 0) rc = 2;
    if (rc == 2) unlink(to.c_str());
    return rc;
}

// Writes every stored object of the old database into the working one; the name of the first
// object that cannot be copied, or empty.
std::string copy_objects(struct db_i *old_dbip, struct rt_wdb *wdbp) {
    for (int h = RT_DBNHASH - 1; h >= 0; --h) {
        for (struct directory *dp = db_dirptr(old_dbip, h); dp; dp = dp->d_next) {
            if (dp->d_addr == RT_DIR_PHONY_ADDR && !(dp->d_flags & RT_DIR_INMEM)) continue;
            struct zu_external ext;
            if (db_get_external(&ext, dp, old_dbip) < 0) return dp->d_namep;
            int flags;
            unsigned char minor;
            if (dp->d_flags & RT_DIR_COMB) {
                flags = dp->d_flags & (RT_DIR_COMB | RT_DIR_REGION);
                minor = ID_COMBINATION;
            } else {
                flags = RT_DIR_SOLID;
                struct db5_raw_internal raw;
                minor = 0;
                if (db5_get_raw_internal_ptr_len(&raw, ext.ext_buf, ext.ext_nbytes)) {
                    if (raw.major_type == DB5_MAJORTYPE_ZARVIK) minor = raw.minor_type;
                    else if (raw.major_type == DB5_MAJORTYPE_BINARY_UNIF) minor = ID_BINUNIF;
                }
            }
            const int rc = wdb_export_external(wdbp, &ext, dp->d_namep, flags, minor);
            zu_free_external(&ext);
            if (rc < 0) return dp->d_namep;
        }
    }
    return {};
}

int run_cmd(struct ged *gedp, std::vector<const char *> words) {
    const int n = static_cast<int>(words.size());
    words.push_back(nullptr);
    return vud_odov(gedp, n, words.data());
}

int abort_with(struct ged *gedp) {
    zu_vls_printf(gedp->ged_result, "%s", kUnchanged);
    return GED_ERROR;
}

}  // namespace

int ged_garbage_collect_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    if (db_version(gedp->dbip) < 5) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "garbage_collect requires a v5 database\n");
        return GED_ERROR;
    }
    zu_vls_trunc(gedp->ged_result, 0);
    auto print_help = [&]() {
        for (const char *line : kHelp) zu_vls_printf(gedp->ged_result, "%s", line);
    };
    if (argc < 2) {
        print_help();
        return GED_HELP;
    }
    int help = 0, confirm = 0;
    struct zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &help, "Print help and exit"},
        {"c", "confirm", "", nullptr, &confirm, "Execute garbage collect operation"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    std::vector<const char *> args(argv + 1, argv + argc);
    args.push_back(nullptr);
    const int loose = zu_opt_parse(nullptr, static_cast<size_t>(argc - 1), args.data(), d);
    if (loose == 0 && help) {
        print_help();
        return GED_OK;
    }
    if (loose != 0 || !confirm) {
        zu_vls_printf(gedp->ged_result, "%s", kUsage);
        return GED_ERROR;
    }

    // The three file names beside the database.
    const std::string old_file = gedp->dbip->dbi_filename;
    struct zu_vls dir = ZU_VLS_EMPTY, base = ZU_VLS_EMPTY;
    if (!zu_path_component(&dir, old_file.c_str(), ZU_PATH_COMPONENT_DIR) || !zu_vls_strlen(&dir))
        zu_vls_strcpy(&dir, ".");
    zu_path_component(&base, old_file.c_str(), ZU_PATH_COMPONENT_BASE);
    const int pid = zu_pid();
    const std::string backup = std::string(zu_vls_cstr(&dir)) + "/" + std::to_string(pid) +
                               "_gc_backup_" + zu_vls_cstr(&base);
    const std::string working = std::string(zu_vls_cstr(&dir)) + "/" + std::to_string(pid) +
                                "_gc_" + zu_vls_cstr(&base);
    zu_vls_free(&dir);
    zu_vls_free(&base);

    // 1. A leftover backup stops the run.
    if (path_present(backup)) {
        zu_vls_printf(gedp->ged_result, "ERROR: %s is in the way, cannot proceed.\n", backup.c_str());
        return abort_with(gedp);
    }

    // 2, 3. What the result is checked against and what is drawn again.
    struct stat old_stat;
    if (stat(old_file.c_str(), &old_stat) != 0) {
        zu_vls_printf(gedp->ged_result, "ERROR: %s could not be backed up.\n", old_file.c_str());
        return abort_with(gedp);
    }
    const long long old_size = static_cast<long long>(old_stat.st_size);
    struct db_i *old_dbip = gedp->dbip;
    const std::set<std::string> old_tops = top_names(old_dbip);
    const std::vector<std::string> redraw = drawn_paths(gedp);

    // 4. The working file, created exclusively by this run.
    unlink(working.c_str());
    int fd = path_present(working) ? -1 : create_exclusive(working);
    if (fd < 0) {
        zu_vls_printf(gedp->ged_result, "ERROR: %s is in the way, cannot proceed.\n", working.c_str());
        return abort_with(gedp);
    }
    close(fd);

    // 5-8. The compacted copy.
    struct rt_wdb *wdbp = wdb_fopen_v(working.c_str(), db_version(old_dbip));
    if (!wdbp) {
        zu_vls_printf(gedp->ged_result, "ERROR: unable to open working file %s, cannot proceed.\n",
                      working.c_str());
        unlink(working.c_str());
        return abort_with(gedp);
    }
    struct db_i *new_dbip = wdbp->wdb_dbip;
    auto discard_working = [&]() {
        wdb_close(wdbp);
        unlink(working.c_str());
        return abort_with(gedp);
    };
    if (db_update_ident(new_dbip, old_dbip->dbi_title ? old_dbip->dbi_title : "",
                        old_dbip->dbi_local2base) < 0) {
        zu_vls_printf(gedp->ged_result, "ERROR: db_update_ident() failed on %s, cannot proceed.\n",
                      working.c_str());
        return discard_working();
    }
    struct directory *old_global = db_lookup(old_dbip, DB5_GLOBAL_OBJECT_NAME, 0);
    struct directory *new_global = db_lookup(new_dbip, DB5_GLOBAL_OBJECT_NAME, 0);
    if (old_global && new_global) {
        struct zu_attribute_value_set avs;
        zu_avs_init_empty(&avs);
        if (db5_get_attributes(old_dbip, &avs, old_global) == 0)
            db5_update_attributes(new_global, &avs, new_dbip);
        zu_avs_free(&avs);
    }
    // An object left behind would be lost with the old file: any failure stops the run here.
    const std::string lost = copy_objects(old_dbip, wdbp);
    if (!lost.empty()) {
        zu_vls_printf(gedp->ged_result, "ERROR: %s could not be copied, cannot proceed.\n",
                      lost.c_str());
        return discard_working();
    }
    wdb_close(wdbp);

    // 9, 10. The working file opened in the context and checked against the old one.
    run_cmd(gedp, {"closedb"});
    if (run_cmd(gedp, {"opendb", working.c_str()}) & GED_ERROR || !gedp->dbip) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result,
                      "ERROR: %s was not opened successfully!  Something is very wrong.  Aborting "
                      "garbage collect, database unchanged\n",
                      working.c_str());
        return GED_ERROR;
    }
    const std::set<std::string> new_tops = top_names(gedp->dbip);
    zu_vls_trunc(gedp->ged_result, 0);
    if (new_tops != old_tops) {
        std::vector<std::string> missing, added;
        for (const std::string &n : old_tops)
            if (!new_tops.count(n)) missing.push_back(n);
        for (const std::string &n : new_tops)
            if (!old_tops.count(n)) added.push_back(n);
        if (!missing.empty()) {
            zu_vls_printf(gedp->ged_result, "ERROR: missing tops object(s):\n");
            for (const std::string &n : missing) zu_vls_printf(gedp->ged_result, "\t%s\n", n.c_str());
        }
        if (!added.empty()) {
            zu_vls_printf(gedp->ged_result, "ERROR: new tops object(s):\n");
            for (const std::string &n : added) zu_vls_printf(gedp->ged_result, "\t%s\n", n.c_str());
        }
        zu_vls_printf(gedp->ged_result,
                      "ERROR: %s has incorrect data!  Something is very wrong.  Aborting garbage "
                      "collect, database unchanged\n",
                      working.c_str());
        struct zu_vls keep = ZU_VLS_EMPTY;
        zu_vls_vlscat(&keep, gedp->ged_result);
        run_cmd(gedp, {"closedb"});
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_vlscatzap(gedp->ged_result, &keep);
        zu_vls_free(&keep);
        return GED_ERROR;
    }
    run_cmd(gedp, {"closedb"});
    zu_vls_trunc(gedp->ged_result, 0);

    // 11. The backup: a byte copy of the old file.
    const int copied = byte_copy(old_file, backup);
    if (copied == 1) {
        zu_vls_printf(gedp->ged_result, "ERROR: %s could not be backed up.\n", old_file.c_str());
        return abort_with(gedp);
    }
    if (copied == 3) {
        zu_vls_printf(gedp->ged_result, "ERROR: %s is in the way, cannot proceed.\n", backup.c_str());
        return abort_with(gedp);
    }
    if (copied == 2) {
        zu_vls_printf(gedp->ged_result, "ERROR: %s could not be created.\n", backup.c_str());
        return abort_with(gedp);
    }

    // 12. The swap: the working file takes the old file's permissions and then its name.
    chmod(working.c_str(), old_stat.st_mode & 07777);
    if (rename(working.c_str(), old_file.c_str()) != 0) {
        zu_vls_printf(gedp->ged_result,
                      "ERROR: %s cannot be renamed to %s: %s!\nSomething is very wrong, aborting - "
                      "user needs to manually restore %s to its original name/location.\n",
                      working.c_str(), old_file.c_str(), strerror(errno), backup.c_str());
        return GED_ERROR;
    }

    // 13, 14. Reopened under its own name and drawn again.
    if (run_cmd(gedp, {"opendb", old_file.c_str()}) & GED_ERROR || !gedp->dbip) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result,
                      "ERROR: %s was not opened successfully!\nSomething is very wrong, aborting - "
                      "user needs to manually restore %s to its original name/location.\n",
                      old_file.c_str(), backup.c_str());
        return GED_ERROR;
    }
    for (const std::string &p : redraw) run_cmd(gedp, {"draw", "-R", p.c_str()});
    zu_vls_trunc(gedp->ged_result, 0);

    // 15, 16. The size report; the backup stays when the size changed a lot or grew.
    struct stat new_stat;
    const long long new_size = stat(old_file.c_str(), &new_stat) == 0
                                   ? static_cast<long long>(new_stat.st_size)
                                   : old_size;
    bool keep_backup = false;
    if (new_size < old_size) {
        const double pct = 100.0 * static_cast<double>(old_size - new_size) / old_size;
        zu_vls_printf(gedp->ged_result, "Reduced by %lld bytes (%g%% savings)\n",
                      old_size - new_size, pct);
        if (pct > 50 && old_size > 512) {
            zu_vls_printf(gedp->ged_result,
                          "WARNING: Database size decreased substantially (more than 50%%)\n");
            keep_backup = true;
        }
    } else if (new_size == old_size) {
        zu_vls_printf(gedp->ged_result, "Database size did NOT change.\n");
    } else {
        const double pct =
            old_size ? 100.0 * static_cast<double>(new_size - old_size) / old_size : 0.0;
        zu_vls_printf(gedp->ged_result, "Increased by %lld bytes (%g%% savings)\n",
                      new_size - old_size, pct);
        if (old_size > 512) {
            zu_vls_printf(gedp->ged_result,
                          "Database got bigger!  This should generally not happen.\n");
            keep_backup = true;
        }
    }
    if (keep_backup)
        zu_vls_printf(gedp->ged_result,
                      "Recommend verifying contents of %s by comparing with %s manually via gdiff. "
                      "If a deeper, low level inspection is required the 'trosk' tool is "
                      "recommended.\n",
                      old_file.c_str(), backup.c_str());
    else
        unlink(backup.c_str());
    return GED_OK;
}
