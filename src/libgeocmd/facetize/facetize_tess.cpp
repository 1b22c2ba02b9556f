// The leaves of the trees being facetized are tessellated into the working copy by worker runs:
// the command host runs facetworker as a child process, one run at a time, each preceded by a
// backup of the working file that is restored when the run has to be killed at its limit.
//
// The NMG method takes a batch of objects in one run and a failing batch is halved until the
// failing objects stand alone; every other method runs one object per process. Objects that
// fail every method are marked "FAIL" in the working copy.
//
// Every run passes the method's option text as method_opts_string builds it, without quotes
// (the worker removes none). Each poll reads every stream of the child until it would block, so
// that a chatty worker never stalls on a full pipe; a poll period ends early once the child has
// closed its streams, so that a short run does not wait out the whole period. An object whose name alone does not fit the
// command line fails at once. A failing non-blocking wait counts as a failed run. A run with a
// name that begins with '-' gets "--" before its names, so that the worker reads them as names.
// Backups are created readable by the owner only, like the copy they save.

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <unistd.h>
#include <zu/avs.h>
#include <zu/dir.h>
#include <zu/env.h>
#include <zu/file.h>
#include <zu/log.h>
#include <zu/process.h>
#include <zu/ptbl.h>

#include <algorithm>
#include <cstring>

#include "facetize_pipeline.h"

// Handed to posix_spawn, so that the worker runs with the environment of the command host.
extern char **environ;

namespace {

using dp_list = std::vector<struct directory *>;

// Path of the host executable in the binary directory. It acts as the worker when its first
// argument is "facetworker", which is why the method query and the run template both begin with
// these two words. The buffer starts zeroed, so a lookup that writes nothing gives an empty path.
std::string host_path() {
    char host[1024] = {0};
    zu_dir(host, sizeof(host), ZU_DIR_BIN, "vud_odov", ZU_DIR_EXT, nullptr);
    return host;
}

// Byte copy of a file; the target is created 0600 (or truncated). False when either cannot be
// opened.
bool copy_file(const char *from, const char *to) {
    const int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        close(in);
        return false;
    }
    char buf[65536];
    ssize_t n;
    while ((n = read(in, buf, sizeof(buf))) > 0) {
        // A write may take fewer bytes than asked, so the rest of the block is offered again from
        // off: if 65536 bytes were read and 40000 went out, the next write starts at 40000 and
        // asks for 25536.
        ssize_t off = 0;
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

// The words of the worker's method list.
std::vector<std::string> worker_methods(struct _ged_facetize_state *) {
    const std::string host = host_path();
    const char *av[] = {host.c_str(), "facetworker", "--list-methods", nullptr};
    struct zu_process *p = nullptr;
    std::vector<std::string> out;
    zu_process_create(&p, av, 0);
    if (!p) {
        zu_log("%s %s - wait or read error\n", av[0], av[1]);
        return out;
    }
    char buf[1025] = {0};
    // The output is read before the wait, which takes p by address and ends its use here. Both
    // results are judged together below: a worker that fails and one that prints nothing give an
    // empty list, which tess_leaves turns into an error.
    const int n = zu_process_read_n(p, 1, 1024, buf);
    const int w = zu_process_wait_n(&p, 0);
    if (w != 0 || n <= 0) {
        zu_log("%s %s - wait or read error\n", av[0], av[1]);
        return out;
    }
    std::string text(buf, static_cast<size_t>(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    // Cuts at each space and drops empty pieces, so "A  B" with two spaces still gives two words.
    // An answer of blanks and line ends has been trimmed to nothing by now and skips the loop.
    size_t at = 0;
    while (at <= text.size() && !text.empty()) {
        const size_t sp = text.find(' ', at);
        const std::string w1 = text.substr(at, sp == std::string::npos ? std::string::npos : sp - at);
        if (!w1.empty()) out.push_back(w1);
        if (sp == std::string::npos) break;
        at = sp + 1;
    }
    return out;
}

// Length the words take on a command line, one separator counted after each: {"ab", "cde"} gives 3
// + 4 = 7. It is the starting length for batches, so it has to count words the same way fill_batch
// and tess_variants count names.
size_t text_len(const std::vector<std::string> &templ) {
    size_t n = 0;
    for (const std::string &w : templ) n += w.size() + 1;
    return n;
}

// The fixed front part of a worker's argument list; object names are appended behind it. The order
// matters beyond the worker: tess_subprocess_run takes the working file from index 3 and run_label
// takes the method from index 5, so a word inserted before either of them breaks both the backup
// and the messages.
std::vector<std::string> make_template(struct _ged_facetize_state *s, const std::string &method,
                                       struct db_i *dbip) {
    char cache[1024] = {0};
    zu_dir(cache, sizeof(cache), ZU_DIR_CACHE, nullptr);
    return {host_path(),
            "facetworker",
            "-O",
            zu_vls_cstr(s->wfile),
            "--methods",
            method,
            "--method-opts",
            method_opts_string(method, s->method_opts, dbip),
            "--cache-dir",
            cache};
}

// Takes objects from the queue (front first) while they fit one run; objects that do not fit
// even alone go to toolong.
dp_list fill_batch(dp_list &queue, size_t base_len, dp_list &toolong) {
    dp_list batch;
    size_t len = base_len;
    bool dash = false;
    // Ends with a full batch, a name that no longer fits, or an empty queue. An empty result
    // therefore means that the queue has been used up and its remaining objects went to toolong,
    // so callers that loop on the queue still come to an end.
    while (!queue.empty() && batch.size() < static_cast<size_t>(kTessMaxBatch)) {
        struct directory *dp = queue.front();
        const size_t nlen = strlen(dp->d_namep) + 1;
        const bool d = dp->d_namep[0] == '-';
        // The "--" that run_objects adds costs two characters and a separator, charged once per
        // run. Names "-a" and "-b" in one batch take 3 + 3 for the first and 3 for the second, 9
        // in all.
        const size_t extra = (d && !dash) ? 3 : 0;
        if (len + extra + nlen > kTessMaxCmdline) {
            // With nothing in the batch yet, the name does not fit even behind the bare template,
            // so no later run could take it either. Otherwise the object stays at the front of the
            // queue and opens the next batch.
            if (batch.empty()) {
                toolong.push_back(dp);
                queue.erase(queue.begin());
                continue;
            }
            break;
        }
        len += extra + nlen;
        dash = dash || d;
        batch.push_back(dp);
        queue.erase(queue.begin());
    }
    return batch;
}

// Runs the worker once on all of objs and returns 0 on success, 1 on failure. The argument array
// borrows its pointers from templ and from the directory entries, so both must stay unchanged
// until the run is over.
int run_objects(struct _ged_facetize_state *s, const std::vector<std::string> &templ,
                const dp_list &objs, double seconds) {
    std::vector<const char *> av;
    for (const std::string &w : templ) av.push_back(w.c_str());
    if (std::any_of(objs.begin(), objs.end(), [](struct directory *dp) {
            return dp->d_namep[0] == '-';
        }))
        av.push_back("--");
    for (struct directory *dp : objs) av.push_back(dp->d_namep);
    const int argc = static_cast<int>(av.size());
    // The closing null ends the list for posix_spawn and is left out of argc. tess_subprocess_run
    // writes to argv[argc], so this extra slot has to exist.
    av.push_back(nullptr);
    return tess_subprocess_run(s, av.data(), argc, static_cast<int>(objs.size()), seconds);
}

// Names the run in messages: the object itself when there is one, else the count. The single name
// is taken from the last argument, which holds because object names come last. Counts that cannot
// match the argument list give "unknown input(s)".
std::string run_label(const char **argv, int argc, int nobj) {
    const char *method = (argc > 5 && argv[5]) ? argv[5] : "unknown";
    char buf[2048];
    if (nobj > argc || argc < 1 || nobj < 1)
        snprintf(buf, sizeof(buf), "unknown input(s) with method %s", method);
    else if (nobj > 1)
        snprintf(buf, sizeof(buf), "%d solids with method %s", nobj, method);
    else
        snprintf(buf, sizeof(buf), "%s with method %s",
                 (argv[argc - 1] ? argv[argc - 1] : "unknown input"), method);
    return buf;
}

// Reads what the descriptor holds until it would block.
std::string drain(int fd) {
    std::string all;
    if (fd < 0) return all;
    char buf[10240];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof(buf));
        // Stops at end of stream and at any read error, including the one that says no data is
        // ready. It relies on the descriptor being non-blocking; on a blocking one it would hang
        // for as long as a writer keeps the pipe open.
        if (n <= 0) break;
        all.append(buf, static_cast<size_t>(n));
    }
    return all;
}

// One poll period of 100 ms: what the child writes meanwhile is collected, and the period ends
// early once the child has closed both streams (it has ended, or is about to).
void wait_slice(int fo, int fe, std::string &o, std::string &e, bool &out_eof, bool &err_eof) {
    const int64_t end = zu_gettime() + 100000;
    for (;;) {
        // With both streams closed there is nothing left to poll. The short sleep keeps the
        // caller's loop from spinning on waitpid until the child can be reaped.
        if (out_eof && err_eof) {
            usleep(1000);
            return;
        }
        const int64_t left = end - zu_gettime();
        if (left <= 0) return;
        struct pollfd fds[2];
        nfds_t n = 0;
        // A stream that has reached its end is left out, because poll would report its hang-up at
        // once on every call and the loop would spin for the rest of the period.
        if (!out_eof) fds[n++] = {fo, POLLIN, 0};
        if (!err_eof) fds[n++] = {fe, POLLIN, 0};
        // Microseconds are rounded up to whole milliseconds: 300 left becomes 1, where plain
        // division would give 0 and turn the last part of the period into a busy loop.
        const int r = poll(fds, n, static_cast<int>((left + 999) / 1000));
        // If poll itself fails, the rest of the period is slept so that the caller keeps its pace.
        // An interrupted call goes on instead: revents were set to 0, so the loop below finds
        // nothing and the remaining time is worked out again.
        if (r < 0 && errno != EINTR) {
            usleep(static_cast<useconds_t>(left));
            return;
        }
        for (nfds_t k = 0; k < n; k++) {
            // A hang-up counts as readable too, since the last output may still be in the pipe and
            // the end of the stream is learned from a read that returns 0.
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const bool is_out = fds[k].fd == fo;
            std::string &acc = is_out ? o : e;
            char buf[10240];
            for (;;) {
                const ssize_t got = read(fds[k].fd, buf, sizeof(buf));
                if (got > 0) {
                    acc.append(buf, static_cast<size_t>(got));
                    continue;
                }
                if (got == 0) (is_out ? out_eof : err_eof) = true;
                break;
            }
        }
    }
}

// Time limit in seconds of one run with the method. Without method options it is 0, which does not
// mean unlimited: the caller kills a run whose elapsed time exceeds the number it gets.
double limit_of(struct _ged_facetize_state *s, const std::string &method) {
    if (!s->method_opts) return 0;
    return s->method_opts->max_time[method];
}

}  // namespace

// Runs one prepared command line and waits for its end or its time limit. Returns 0 when the
// worker exits with 0, and 1 for everything else, such as a failed backup, a failed start, a
// timeout or a signal. The argument list must follow make_template, and the array needs a writable
// slot at argv[argc].
int tess_subprocess_run(struct _ged_facetize_state *s, const char **argv, int argc, int nobj,
                        double seconds) {
    if (!s || !argv || argc < 4 || !argv[3]) return 1;
    const std::string wfile = argv[3];
    const std::string bak = wfile + ".bak";
    // The backup must exist before the worker starts, because a worker killed in the middle of a
    // write can leave the working file half changed. Without a backup nothing is run.
    if (!copy_file(wfile.c_str(), bak.c_str())) {
        facetize_log(s, 0, "FACETIZE: unable to prepare tessellation backup %s for working file %s\n",
                     bak.c_str(), wfile.c_str());
        return 1;
    }
    std::string cmd;
    for (int i = 0; i < argc; i++) {
        cmd += argv[i] ? argv[i] : "";
        cmd += " ";
    }
    facetize_log(s, 2, "%s\n", cmd.c_str());
    if (nobj == 1)
        facetize_log(s, 1, "Attempting to triangulate %s...", argv[argc - 1]);
    else
        facetize_log(s, 1, "Attempting to triangulate %d solids...", nobj);
    const std::string label = run_label(argv, argc, nobj);

    // Taken after the backup, so that the time for copying a large working file is not charged to
    // the conversion.
    const int64_t start = zu_gettime();
    argv[argc] = nullptr;

    // The -1 entries mark ends that were never opened. If the second pipe fails, the clean-up
    // below closes the two ends of the first and skips the other four.
    int pin[2] = {-1, -1}, pout[2] = {-1, -1}, perr[2] = {-1, -1};
    pid_t pid = -1;
    bool started = false;
    if (argv[0] && pipe(pin) == 0 && pipe(pout) == 0 && pipe(perr) == 0) {
        posix_spawn_file_actions_t fa;
        if (posix_spawn_file_actions_init(&fa) == 0) {
            bool ok = posix_spawn_file_actions_adddup2(&fa, pin[0], 0) == 0 &&
                      posix_spawn_file_actions_adddup2(&fa, pout[1], 1) == 0 &&
                      posix_spawn_file_actions_adddup2(&fa, perr[1], 2) == 0;
            // Runs in the child after the three duplications, so the pipe ends survive there just
            // as its standard streams. The && chain stops adding actions after the first failure,
            // and then nothing is spawned.
            for (int fd : {pin[0], pin[1], pout[0], pout[1], perr[0], perr[1]})
                ok = ok && posix_spawn_file_actions_addclose(&fa, fd) == 0;
            if (ok)
                started = posix_spawn(&pid, argv[0], &fa, nullptr, const_cast<char **>(argv),
                                      environ) == 0;
            posix_spawn_file_actions_destroy(&fa);
        }
    }
    if (!started) {
        for (int fd : {pin[0], pin[1], pout[0], pout[1], perr[0], perr[1]})
            if (fd >= 0) close(fd);
        facetize_log(s, 0,
                     "FACETIZE: tessellation failed: unable to start facetworker subprocess for "
                     "%s\n",
                     label.c_str());
        return 1;
    }
    // The parent gives up the child's ends. If it kept the write ends of the two output pipes,
    // they would never report end of stream, even after the child is gone. The write end of the
    // input pipe stays open until the run is over, so the child sees no end of input before that.
    close(pin[0]);
    close(pout[1]);
    close(perr[1]);
    // wait_slice and drain read until nothing is left, which on a blocking pipe would stall the
    // loop and with it the check of the time limit.
    for (int fd : {pout[0], perr[0]}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Keeps the parent's ends from being inherited by other programs that the host starts while
    // this run is going on.
    fcntl(pin[1], F_SETFD, FD_CLOEXEC);
    fcntl(pout[0], F_SETFD, FD_CLOEXEC);
    fcntl(perr[0], F_SETFD, FD_CLOEXEC);

    const bool quiet = s->verbosity < 0;
    bool out_eof = false, err_eof = false;
    int status = 0;
    bool ended = false, wait_failed = false;
    for (;;) {
        // Asks without blocking: the child's pid means it has ended and status is filled in, 0
        // means it still runs. An interrupted call is treated like 0 and asked again after the
        // next slice.
        const pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) {
            ended = true;
            break;
        }
        if (w < 0 && errno != EINTR) {
            wait_failed = true;
            break;
        }
        std::string o, e;
        wait_slice(pout[0], perr[0], o, e, out_eof, err_eof);
        if (!o.empty()) facetize_log(s, 1, "%s", o.c_str());
        if (!e.empty()) facetize_log(s, 1, "%s", e.c_str());
        const double elapsed = static_cast<double>(zu_gettime() - start) / 1e6;
        // Checked after each slice, so a run can go past its limit by about one poll period of 100
        // ms. With a limit of 30 seconds, the kill typically comes between 30.0 and 30.1.
        if (elapsed > seconds) {
            kill(pid, SIGKILL);
            // Waits for the killed child before anything else is done, so that no process is left
            // unreaped and the child can no longer write to the working file when the backup is
            // copied over it.
            waitpid(pid, &status, 0);
            facetize_log(s, 0,
                         "FACETIZE: tessellation timed out after %.1f seconds (limit %.1f) for "
                         "%s. Increase --max-time or the method max_time option if this "
                         "conversion is expected to be slow.\n",
                         elapsed, seconds, label.c_str());
            if (!quiet) {
                const std::string o2 = drain(pout[0]);
                if (!o2.empty()) facetize_log(s, 0, "%s\n", o2.c_str());
                const std::string e2 = drain(perr[0]);
                if (!e2.empty()) facetize_log(s, 0, "%s\n", e2.c_str());
            }
            close(pin[1]);
            close(pout[0]);
            close(perr[0]);
            // The copy truncates the working file and writes the saved bytes back, which also
            // drops objects the killed run had already finished. For a batch that means that the
            // halving starts again from the state before the run.
            if (!copy_file(bak.c_str(), wfile.c_str()))
                facetize_log(s, 0,
                             "FACETIZE: failed to restore working file %s from backup %s after "
                             "tessellation timeout\n",
                             wfile.c_str(), bak.c_str());
            return 1;
        }
    }
    close(pin[1]);
    if (wait_failed) {
        // The child cannot be waited on: stop it and count the run as failed
        kill(pid, SIGKILL);
        status = 0;
    }
    // Reached when the run was not stopped at its limit. The backup goes before the exit code is
    // looked at, so a worker that ended by itself with an error keeps what it wrote to the working
    // file.
    zu_file_delete(bak.c_str());
    if (!quiet) {
        // Output written between the last slice and the end of the child is still in the pipes,
        // and this is where it is picked up. It is logged at level 0, unlike the output seen
        // during the run.
        const std::string o = drain(pout[0]);
        if (!o.empty()) facetize_log(s, 0, "%s\n", o.c_str());
        const std::string e = drain(perr[0]);
        if (!e.empty()) facetize_log(s, 0, "%s\n", e.c_str());
    }
    close(pout[0]);
    close(perr[0]);
    // Stays 1 unless the child was really waited for, so that a leftover status is not read as
    // success. An exit with code 3 is logged as 3 but returned as 1.
    int code = 1;
    if (ended) code = WIFSIGNALED(status) ? 1 : WEXITSTATUS(status);
    if (code != 0) {
        facetize_log(s, 0, "FACETIZE: tessellation failed: facetworker exited with code %d for %s\n",
                     code, label.c_str());
        return 1;
    }
    facetize_log(s, 1, " Success.\n");
    return 0;
}

// Runs one half and returns how many of its objects failed alone. A half that succeeds clears all
// its objects at once; a failing half is split further unless it holds a single object, which goes
// to failed.
int tess_bisect_half(struct _ged_facetize_state *s, dp_list &failed, const dp_list &half,
                     const std::vector<std::string> &templ, size_t count, double seconds) {
    if (half.empty() || count == 0) return 0;
    if (run_objects(s, templ, half, seconds) == 0) return 0;
    if (half.size() == 1) {
        failed.push_back(half[0]);
        return 1;
    }
    return tess_bisect(s, failed, half, templ, seconds);
}

// Finds the failing objects of a set whose common run has already failed, hence no run of the
// whole set here. With {a, b, c, d} and a bad c, it runs {a, b}, which succeeds, {c, d}, which
// fails, then {c} and {d}, and returns 1. Objects that fail together but succeed apart count as
// converted. Each run gets the same limit, whatever the size of the half.
int tess_bisect(struct _ged_facetize_state *s, dp_list &failed, const dp_list &objects,
                const std::vector<std::string> &templ, double seconds) {
    if (objects.empty()) return 0;
    const size_t n1 = objects.size() / 2;
    const dp_list first(objects.begin(), objects.begin() + static_cast<long>(n1));
    const dp_list second(objects.begin() + static_cast<long>(n1), objects.end());
    int nfail = tess_bisect_half(s, failed, first, templ, first.size(), seconds);
    nfail += tess_bisect_half(s, failed, second, templ, second.size(), seconds);
    return nfail;
}

// Takes names instead of directory pointers because the working copy is opened afresh here and has
// a directory of its own. Names it does not hold are skipped. Call it when no worker is running,
// since both write to the same file.
void mark_tess_failures(struct _ged_facetize_state *s, const std::vector<std::string> &names) {
    if (!s || names.empty()) return;
    if (struct db_i *dbip = db_open(zu_vls_cstr(s->wfile), "rw")) {
        if (db_dirbuild(dbip) >= 0) {
            db_update_nref(dbip);
            for (const std::string &n : names) {
                struct directory *dp = db_lookup(dbip, n.c_str(), 0);
                if (!dp) continue;
                struct zu_attribute_value_set avs;
                zu_avs_init_empty(&avs);
                if (db5_get_attributes(dbip, &avs, dp) == 0) {
                    zu_avs_add(&avs, "facetize_method", "FAIL");
                    db5_update_attributes(dp, &avs, dbip);
                }
                zu_avs_free(&avs);
            }
        }
        db_close(dbip);
    }
    // Independent of the marks above: the tolerated failures are recorded even when the working
    // copy could not be opened.
    if (s->tolerate_failures)
        for (const std::string &n : names)
            facetize_tolerated(s,
                               "primitive tessellation failed for '%s'; leaf will be omitted "
                               "from boolean evaluation",
                               n.c_str());
}

// Sorts the leaves into plate mode BoTs and all others, picks the methods, then converts the
// general group and after it the plate group. Returns 0 when all were converted, when there was
// nothing to do, or when failures are tolerated; otherwise 1.
int tess_leaves(struct _ged_facetize_state *s, struct db_i *dbip, struct zu_ptbl *leaves) {
    if (!s || !leaves) return 1;
    dp_list general, plate;
    for (int64_t i = 0; i < leaves->count; i++) {
        auto *dp = static_cast<struct directory *>(ZU_PTBL_GET(leaves, i));
        if (!dp || dp->d_major_type != 1) continue;
        bool is_plate = false;
        // A BoT has to be read to learn its mode. One that cannot be read, or any BoT when there
        // is no database, is treated as a general object.
        if (dp->d_minor_type == ID_BOT && dbip) {
            struct rt_db_internal in;
            RT_DB_INTERNAL_INIT(&in);
            if (rt_db_get_internal(&in, dp, dbip, nullptr) >= 0) {
                if (in.idb_minor_type == ID_BOT && in.idb_ptr) {
                    const int mode = static_cast<int>(
                        rt_bot_propget(static_cast<struct rt_bot_internal *>(in.idb_ptr), "type"));
                    is_plate = mode == 3 || mode == 4;
                }
                rt_db_free_internal(&in);
            }
        }
        (is_plate ? plate : general).push_back(dp);
    }
    if (general.empty() && plate.empty()) {
        zu_log("Note: no viable objects for tessellation found.\n");
        return 0;
    }
    // Smallest stored objects first; objects of one size keep their order
    auto by_len = [](struct directory *a, struct directory *b) { return a->d_len < b->d_len; };
    std::stable_sort(general.begin(), general.end(), by_len);
    std::stable_sort(plate.begin(), plate.end(), by_len);

    const std::vector<std::string> listed = worker_methods(s);
    if (listed.empty()) {
        zu_log("No methods for tessellation found.\n");
        if (s->wdir) zu_dirclear(s->wdir);
        return 1;
    }
    std::vector<std::string> sequence;
    if (s->method_opts && !s->method_opts->methods.empty()) {
        // The user's order is kept, and it decides which method is tried first. Unknown names cost
        // a warning as long as one is left, so sequence is not empty below and methods.front() is
        // valid.
        for (const std::string &m : s->method_opts->methods) {
            if (std::find(listed.begin(), listed.end(), m) != listed.end())
                sequence.push_back(m);
            else
                zu_log("Warning: user requested %s tessellation method not found.\n", m.c_str());
        }
        if (sequence.empty()) {
            zu_log("Error: all user requested tessellation methods unsupported.\n");
            if (s->wdir) zu_dirclear(s->wdir);
            return 1;
        }
    } else {
        sequence = listed;
    }

    std::vector<std::string> failed_names;
    dp_list toolong;
    // Each batch goes through the methods in turn, and only its failures move on. With methods A
    // and B and a batch {x, y, z} in which y fails A, B is run for y alone; if that fails too, no
    // method is left and y is put on the list of failed names.
    while (!general.empty()) {
        std::vector<std::string> methods = sequence;
        std::string m = methods.front();
        methods.erase(methods.begin());
        std::vector<std::string> templ = make_template(s, m, dbip);
        double limit = limit_of(s, m);
        dp_list batch = fill_batch(general, text_len(templ), toolong);
        dp_list failed;
        while (!batch.empty()) {
            if (m == "NMG") {
                if (run_objects(s, templ, batch, limit) != 0) {
                    // A single object is recorded directly, because tess_bisect would put it in
                    // its second half and run it once more.
                    if (batch.size() == 1)
                        failed.push_back(batch[0]);
                    else
                        tess_bisect(s, failed, batch, templ, limit);
                }
            } else {
                for (struct directory *dp : batch)
                    if (run_objects(s, templ, {dp}, limit) != 0) failed.push_back(dp);
            }
            if (failed.empty()) break;
            if (methods.empty()) {
                for (struct directory *dp : failed) failed_names.push_back(dp->d_namep);
                break;
            }
            m = methods.front();
            methods.erase(methods.begin());
            templ = make_template(s, m, dbip);
            limit = limit_of(s, m);
            // After the swap, failed holds the old batch and must be cleared, or objects that were
            // already converted would be counted as failures of the next method.
            batch.swap(failed);
            failed.clear();
        }
    }

    // Plate mode BoTs are run with NMG whatever the chosen sequence is, and there is no second
    // method to fall back on.
    while (!plate.empty()) {
        const std::vector<std::string> templ = make_template(s, "NMG", dbip);
        dp_list batch = fill_batch(plate, text_len(templ), toolong);
        if (batch.empty()) continue;
        // The limit grows with the batch: 5 objects at the default of 1200 seconds get 6000. The
        // bisection keeps this full limit for its smaller runs.
        const double limit = static_cast<double>(batch.size()) *
                             (s->method_opts ? s->method_opts->plate_max_time : 1200);
        dp_list failed;
        if (run_objects(s, templ, batch, limit) != 0) {
            if (batch.size() == 1)
                failed.push_back(batch[0]);
            else
                tess_bisect(s, failed, batch, templ, limit);
        }
        for (struct directory *dp : failed) failed_names.push_back(dp->d_namep);
        // Without tolerance the first failed batch ends the work and later plate batches are not
        // tried. The names that were too long are added here because this return bypasses the line
        // that adds them after the loop.
        if (!failed.empty() && !s->tolerate_failures) {
            for (struct directory *dp : toolong) failed_names.push_back(dp->d_namep);
            mark_tess_failures(s, failed_names);
            facetize_log(s, 0, "Plate mode conversion wasn't able to complete\n");
            return 1;
        }
    }
    for (struct directory *dp : toolong) failed_names.push_back(dp->d_namep);

    if (failed_names.empty()) return 0;
    // Marking is left to the end, so that the working copy is opened once for all failures and
    // after the last worker has finished.
    mark_tess_failures(s, failed_names);
    return s->tolerate_failures ? 0 : 1;
}

// Tessellates the perturbed variants named in plan->created with NMG, in batches like those of
// fill_batch but over names. There is no bisection: when a run fails, all its variants count as
// failed, so one bad variant in a batch of 10 adds 10. The total is left in the plan for the
// caller.
void tess_variants(struct _ged_facetize_state *s, struct perturb_plan *plan) {
    if (!s || !plan || plan->created.empty()) return;
    const std::vector<std::string> templ = make_template(s, "NMG", s->dbip);
    // Seconds allowed per variant; the run gets this times the batch size, so 4 variants at the
    // default of 30 have 120 seconds.
    const double per = s->method_opts ? static_cast<double>(s->method_opts->max_time["NMG"]) : 30.0;
    const size_t base = text_len(templ);
    size_t next = 0;
    unsigned failures = 0;
    while (next < plan->created.size()) {
        std::vector<const char *> av;
        for (const std::string &w : templ) av.push_back(w.c_str());
        size_t len = base;
        const size_t first = next;
        bool dash = false;
        while (next < plan->created.size() && next - first < static_cast<size_t>(kTessMaxBatch)) {
            const std::string &n = plan->created[next];
            const bool d = !n.empty() && n[0] == '-';
            const size_t extra = (d && !dash) ? 3 : 0;
            if (len + extra + n.size() + 1 > kTessMaxCmdline) break;
            len += extra + n.size() + 1;
            dash = dash || d;
            next++;
        }
        const size_t count = next - first;
        if (count == 0) break;
        // The batch has to be complete before this is decided, as a name with a leading '-' may
        // come last, while "--" must stand before all names.
        if (dash) av.push_back("--");
        for (size_t k = first; k < next; k++) av.push_back(plan->created[k].c_str());
        const int argc = static_cast<int>(av.size());
        av.push_back(nullptr);
        if (tess_subprocess_run(s, av.data(), argc, static_cast<int>(count),
                                per * static_cast<double>(count)) != 0) {
            facetize_log(s, 0, "FACETIZE: variant tessellation failed for %d object(s)\n",
                         static_cast<int>(count));
            failures += static_cast<unsigned>(count);
        }
    }
    plan->variant_tess_failed = failures;
}
