// Ray-trace children of a context: the eye point, the view script, starting the child and
// recording it, moving its output to the host and finishing it, and wait-status texts.

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <geocmd/dbi_state.h>
#include "dbi_state/dbi_state_private.h"
#include <geocmd/display_list.h>
#include <geocmd/ged.h>
#include <geocmd/rt_launch.h>
#include <tracer/anim.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <zn/quat.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/process.h>
#include <zu/ptbl.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>
#include <zv/view.h>

#include <geocmd/util.h>
#include <zu/dir.h>
#include <zu/path.h>

#include "ged_checks_private.h"
#include "ged_launch_private.h"
#include "ged_private.h"
#include "ged_rt_private.h"

namespace {

// Mark on a directory entry whose animations the script already holds.
constexpr int kAnimWritten = 0x80;

// The longest wait for a child whose streams are drained before its process group is killed.
// A ray trace can still be writing its image when it closes its output, so the wait is 120
// seconds, not 120 microseconds: a shorter one killed children that were about to finish.
constexpr int kFinishWaitUs = 120 * 1000 * 1000;

// Largest read of one output call, and the buffer that holds it and the terminating zero.
constexpr int kReadMax = 10240;

// Results of zu_process_wait_n.
constexpr int kWaitSignalled = 1067;

std::atomic<ged_rt_spawn_func> spawn_func{zu_process_create};

// Names reach the child's script language, where ';' ends a directive and a line break starts
// a new one. A name holding ';' or any control character could add directives of its own to
// the script, so it is never written.
bool usable_in_script(const char *text) {
    if (!text) return false;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c; ++c) {
        if (*c == ';' || *c < 0x20 || *c == 0x7f) return false;
    }
    return true;
}

void log_skipped(const char *text) {
    zu_log("_ged_rt_write: skipping %s, not usable in a view script\n", text);
}

// The first element of a path whose name is not usable in the script, or null.
struct directory *unusable_element(const struct db_full_path *path) {
    for (size_t k = 0; k < path->fp_len; ++k) {
        struct directory *dp = path->fp_names[k];
        if (dp && !usable_in_script(dp->d_namep)) return dp;
    }
    return nullptr;
}

ged_zv_data *path_data(struct zv_scene_obj *s) {
    return static_cast<ged_zv_data *>(s->user_data);
}

struct zu_list *display_head(struct ged *gedp) {
    return (gedp->i && gedp->i->ged_gdp) ? gedp->i->ged_gdp->gd_headDisplay : nullptr;
}

// Calls f on every scene object with path data in every display-list entry.
template <typename F>
void for_each_drawn_obj(struct zu_list *head, F f) {
    if (!head) return;
    struct display_list *gdlp;
    ZU_LIST_FOR(gdlp, display_list, head) {
        struct zv_scene_obj *s;
        ZU_LIST_FOR(s, zv_scene_obj, &gdlp->dl_head_scene_obj) {
            if (path_data(s)) f(s);
        }
    }
}

void clear_anim_marks(struct zu_list *head) {
    for_each_drawn_obj(head, [](struct zv_scene_obj *s) {
        const struct db_full_path &path = path_data(s)->path;
        for (size_t k = 0; k < path.fp_len; ++k) {
            if (path.fp_names[k]) path.fp_names[k]->d_flags &= ~kAnimWritten;
        }
    });
}

// The animation records of every object on the drawn paths, each object once.
void write_animations(struct ged *gedp, FILE *fp) {
    struct zu_list *head = display_head(gedp);
    clear_anim_marks(head);
    if (head && !ZU_LIST_IS_EMPTY(head)) {
        for_each_drawn_obj(head, [fp](struct zv_scene_obj *s) {
            const struct db_full_path &path = path_data(s)->path;
            if (struct directory *bad = unusable_element(&path)) {
                log_skipped(bad->d_namep);
                return;
            }
            for (size_t k = 0; k < path.fp_len; ++k) {
                struct directory *dp = path.fp_names[k];
                if (!dp || (dp->d_flags & kAnimWritten)) continue;
                for (struct animate *anp = dp->d_anim; anp; anp = anp->an_next) {
                    if (struct directory *bad = unusable_element(&anp->an_path)) {
                        log_skipped(bad->d_namep);
                        continue;
                    }
                    db_write_anim(fp, anp);
                }
                dp->d_flags |= kAnimWritten;
            }
        });
    }
    clear_anim_marks(head);
}

// The drawn paths of the current view, as draw lines take them.
std::vector<std::string> drawn_paths(struct ged *gedp) {
    std::vector<std::string> out;
    if (gedp->ged_new_draw) {
        if (!gedp->dbi_state || !gedp->ged_current_view) return out;
        DbiState *s = gedp->dbi_state;
        // The collapsed paths of every drawing mode, in the natural order of their texts.
        for (const auto &path : s->get_view_state(gedp->ged_current_view)->all_collapsed)
            out.emplace_back(s->pathstr(path, 0));
        std::sort(out.begin(), out.end(), [](const std::string &a, const std::string &b) {
            return natural_compare(a.c_str(), b.c_str()) < 0;
        });
        return out;
    }
    struct zu_list *head = display_head(gedp);
    if (!head) return out;
    struct display_list *gdlp;
    ZU_LIST_FOR(gdlp, display_list, head) {
        // Display-only objects have nothing the child could read.
        if (!gdlp->dl_leaf || gdlp->dl_leaf->d_addr == RT_DIR_PHONY_ADDR) continue;
        out.emplace_back(zu_vls_cstr(&gdlp->dl_pathname));
    }
    return out;
}

void write_draw_line(FILE *fp, const char *name) {
    if (!name) return;
    if (!usable_in_script(name)) {
        log_skipped(name);
        return;
    }
    fprintf(fp, "draw %s;\n", name);
}

// Grows the box [lo, hi] by a scene object's centre plus and minus its size.
void add_obj_box(const struct zv_scene_obj *s, point_t lo, point_t hi) {
    for (int i = 0; i < 3; ++i) {
        lo[i] = std::min(lo[i], s->center[i] - s->size);
        hi[i] = std::max(hi[i], s->center[i] + s->size);
    }
}

// The box of what the view shows; false when nothing is drawn.
bool drawn_box(struct ged *gedp, point_t lo, point_t hi) {
    for (int i = 0; i < 3; ++i) {
        lo[i] = INFINITY;
        hi[i] = -INFINITY;
    }
    bool counted = false;
    if (gedp->ged_new_draw) {
        for (int flags : {ZV_DB_OBJS, ZV_DB_OBJS | ZV_LOCAL_OBJS}) {
            struct zu_ptbl *objs = zv_view_objs(gedp->ged_current_view, flags);
            if (!objs) continue;
            for (int64_t k = 0; k < objs->count; ++k) {
                auto *s = static_cast<struct zv_scene_obj *>(ZU_PTBL_GET(objs, k));
                if (!s) continue;
                if (s->children.count > 0) {
                    for (int64_t c = 0; c < s->children.count; ++c) {
                        auto *child = static_cast<struct zv_scene_obj *>(ZU_PTBL_GET(&s->children, c));
                        if (!child) continue;
                        add_obj_box(child, lo, hi);
                        counted = true;
                    }
                } else {
                    add_obj_box(s, lo, hi);
                    counted = true;
                }
            }
        }
        return counted;
    }
    for_each_drawn_obj(display_head(gedp), [&](struct zv_scene_obj *s) {
        add_obj_box(s, lo, hi);
        counted = true;
    });
    return counted;
}

// Hands a piece of child output to the host, or to the result string without an output hook.
void pass_output(struct ged *gedp, char *text) {
    if (gedp->ged_output_handler)
        ged_output_handler_cb(gedp, text);
    else
        zu_vls_printf(gedp->ged_result, "%s", text);
}

// One read of a child stream into buf (zeroed first); true when bytes arrived.
bool read_stream(ged_subprocess *rrp, int stream, char *buf) {
    std::memset(buf, 0, kReadMax + 1);
    return zu_process_read_n(rrp->process, stream, kReadMax, buf) > 0;
}

int *watched_flag(ged_subprocess *rrp, int stream) {
    switch (stream) {
        case 0: return &rrp->stdin_watched;
        case 1: return &rrp->stdout_watched;
        default: return &rrp->stderr_watched;
    }
}

// Asks the host to stop watching a stream (or clears the watch flag without a host hook).
void stop_watching(ged_subprocess *rrp, int stream) {
    struct ged *gedp = rrp->context;
    if (gedp->ged_delete_io_handler) gedp->ged_delete_io_handler(rrp, stream);
    // The host's hook clears the flag; cleared here as well so that a hook that forgets it
    // cannot keep a drained child alive.
    *watched_flag(rrp, stream) = 0;
}

// Waits for the child, reports its end, runs the callbacks and frees the record.
void finish_child(ged_subprocess *rrp) {
    struct ged *gedp = rrp->context;
    int ret = rrp->process ? zu_process_wait_n(&rrp->process, kFinishWaitUs) : 0;
    if (ret == kWaitSignalled)
        zu_log("Raytrace aborted.\n");
    else if (ret == 0)
        zu_log("Raytrace complete.\n");
    else
        zu_log("Raytrace failed.\n");
    int aborted = (ret == kWaitSignalled || rrp->aborted) ? 1 : 0;
    if (ged_dl_notify_func_t notify = ged_dl_notify_func_get(gedp)) notify(aborted);
    if (rrp->end_callback) rrp->end_callback(0, nullptr, &aborted, rrp->end_callback_data);
    zu_ptbl_rm(&gedp->ged_subprocesses, rrp);
    rrp->magic = 0;
    zu_free(rrp, "ged_subprocess");
}

// Writes to a child's standard input fail with EPIPE instead of raising SIGPIPE while the guard
// lives: a child that has already ended (a program that could not be run) leaves a pipe
// without a reader, and SIGPIPE would end the whole host program.
class SigpipeGuard {
  public:
    SigpipeGuard() {
        sigemptyset(&pipe_set_);
        sigaddset(&pipe_set_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_set_, &old_set_);
    }
    ~SigpipeGuard() {
        // Take back a SIGPIPE raised meanwhile before the old mask lets it through.
        sigset_t pending;
        sigpending(&pending);
        if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
            const struct timespec now = {0, 0};
            sigtimedwait(&pipe_set_, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &old_set_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard &) = delete;
    SigpipeGuard &operator=(const SigpipeGuard &) = delete;

  private:
    sigset_t pipe_set_, old_set_;
    bool was_pending_ = false;
};

// Why the program named by a start vector's first word cannot be run: 0 when it can, else the
// errno that starting it would fail with. A name without a slash is looked for on PATH as
// execvp looks for it.
int program_unavailable(const char *program) {
    if (!program || !*program) return ENOENT;
    const auto runnable = [](const std::string &file) {
        struct stat st;
        if (stat(file.c_str(), &st) != 0) return errno;
        if (S_ISDIR(st.st_mode)) return EACCES;
        return access(file.c_str(), X_OK) == 0 ? 0 : errno;
    };
    if (std::strchr(program, '/')) return runnable(program);
    const char *search = std::getenv("PATH");
    std::string dirs = search ? search : "/bin:/usr/bin";
    int why = ENOENT;
    size_t start = 0;
    for (;;) {
        const size_t colon = dirs.find(':', start);
        std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (dir.empty()) dir = ".";
        const int err = runnable(dir + "/" + program);
        if (err == 0) return 0;
        if (err == EACCES) why = EACCES;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return why;
}

// Reports a program that cannot be run, before any child is made; false then. (A started
// child that fails to run its program only exits with a status that nobody may be reading.)
bool program_ready(struct ged *gedp, const char *program) {
    const int why = program_unavailable(program);
    if (why == 0) return true;
    if (why == ENOENT || why == ENOTDIR)
        zu_vls_printf(gedp->ged_result, "program not found: %s\n", program ? program : "");
    else
        zu_vls_printf(gedp->ged_result, "program cannot be run: %s: %s\n", program,
                      std::strerror(why));
    return false;
}

void launch_failed(struct ged *gedp, const char *sep, const std::vector<const char *> &argv) {
    zu_vls_printf(gedp->ged_result, "\nunable to successfully launch subprocess:%s", sep);
    for (const char *w : argv) {
        if (w) zu_vls_printf(gedp->ged_result, "%s ", w);
    }
    zu_vls_printf(gedp->ged_result, "\n");
}

}  // namespace

void _ged_rt_write_script(struct ged *gedp, struct zu_process *p, int argc, const char **argv) {
    SigpipeGuard guard;
    FILE *fp = zu_process_file_open(p, 0);
    if (fp) {
        vect_t eye_model;
        _ged_rt_set_eye_model(gedp, eye_model);
        _ged_rt_write(gedp, fp, eye_model, argc, argv);
        fflush(fp);
    }
    zu_process_file_close(p, 0);
}

void _ged_rt_pump(struct zu_process *p, const std::string &input, std::string *out,
                  std::string *err) {
    SigpipeGuard guard;
    int fds[3] = {p->fd_in, p->fd_out, p->fd_err == p->fd_out ? -1 : p->fd_err};
    std::string *sinks[3] = {nullptr, out, err};
    size_t written = 0;
    if (input.empty() && fds[0] >= 0) {
        close(fds[0]);
        p->fd_in = fds[0] = -1;
    }
    char buf[kReadMax];
    while (fds[0] >= 0 || fds[1] >= 0 || fds[2] >= 0) {
        struct pollfd pfd[3];
        for (int k = 0; k < 3; ++k) pfd[k] = {fds[k], static_cast<short>(k == 0 ? POLLOUT : POLLIN), 0};
        if (poll(pfd, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0] >= 0 && pfd[0].revents) {
            // At most PIPE_BUF bytes once the pipe reports room: the write never blocks.
            const size_t n = std::min<size_t>(PIPE_BUF, input.size() - written);
            const ssize_t w = (pfd[0].revents & POLLOUT) ? write(fds[0], input.data() + written, n) : -1;
            if (w > 0) written += static_cast<size_t>(w);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0 || written == input.size()) {
                close(fds[0]);
                p->fd_in = fds[0] = -1;
            }
        }
        for (int k = 1; k < 3; ++k) {
            if (fds[k] < 0 || !pfd[k].revents) continue;
            const ssize_t r = read(fds[k], buf, sizeof(buf));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                fds[k] = -1;
                continue;
            }
            sinks[k]->append(buf, static_cast<size_t>(r));
        }
    }
}

extern "C" ged_rt_spawn_func _ged_rt_set_spawn(ged_rt_spawn_func f) {
    return spawn_func.exchange(f ? f : zu_process_create);
}

extern "C" void _ged_rt_set_eye_model(struct ged *gedp, vect_t eye_model) {
    struct zview *v = gedp->ged_current_view;

    // Perspective or depth clipping: the view's own eye, (0, 0, 1) of view space.
    if ((v->gv_settings && v->gv_settings->zclip) || v->gv_perspective > 0) {
        const fastf_t *m = v->gv_view2model;
        const fastf_t w = m[14] + m[15];
        for (int i = 0; i < 3; ++i) eye_model[i] = (m[4 * i + 2] + m[4 * i + 3]) / w;
        return;
    }

    // The view centre, moved along the viewing axis to outside everything drawn.
    for (int i = 0; i < 3; ++i) eye_model[i] = -v->gv_center[4 * i + 3];
    vect_t dir;
    for (int i = 0; i < 3; ++i) {
        dir[i] = v->gv_rotation[8 + i];
        if (std::fabs(dir[i]) < 1e-10) dir[i] = 0.0;
    }
    point_t lo, hi;
    fastf_t dist;
    if (drawn_box(gedp, lo, hi)) {
        fastf_t diag = 0.0, to_centre = 0.0;
        for (int i = 0; i < 3; ++i) {
            diag += (hi[i] - lo[i]) * (hi[i] - lo[i]);
            const fastf_t c = 0.5 * (lo[i] + hi[i]);
            to_centre += (eye_model[i] - c) * (eye_model[i] - c);
        }
        dist = std::sqrt(diag) + std::sqrt(to_centre);
    } else {
        // Nothing drawn: the box has no extent, so the eye stands one view size from the centre.
        dist = v->gv_size;
    }
    for (int i = 0; i < 3; ++i) eye_model[i] += dist * dir[i];
}

extern "C" void _ged_rt_write(struct ged *gedp, FILE *fp, vect_t eye_model, int argc,
                              const char **argv) {
    struct zview *v = gedp->ged_current_view;
    quat_t quat;
    fprintf(fp, "viewsize %.14e;\n", v->gv_size);
    quat_mat2quat(quat, v->gv_rotation);
    fprintf(fp, "orientation %.14e %.14e %.14e %.14e;\n", quat[0], quat[1], quat[2], quat[3]);
    fprintf(fp, "eye_pt %.14e %.14e %.14e;\n", eye_model[0], eye_model[1], eye_model[2]);
    fprintf(fp, "start 0; clean;\n");

    // A name that could add directives of its own is skipped with its draw line.
    if (argc > 0) {
        for (int k = 0; k < argc && argv; ++k) write_draw_line(fp, argv[k]);
        fprintf(fp, "prep;\n");
    } else if (argc == 0) {
        for (const std::string &path : drawn_paths(gedp)) write_draw_line(fp, path.c_str());
        fprintf(fp, "prep;\n");
    }

    write_animations(gedp, fp);
    fprintf(fp, "end;\n");
}

extern "C" int _ged_run_rt(struct ged *gedp, int cmd_len, const char **cmd, int argc,
                           const char **argv, int stdout_is_txt, int *pid_out,
                           ged_subprocess_end_func end_clbk, void *end_clbk_data) {
    std::vector<const char *> words;
    for (int k = 0; k < cmd_len && cmd && cmd[k]; ++k) words.push_back(cmd[k]);
    words.push_back(nullptr);

    if (pid_out) *pid_out = -1;
    if (words.size() > 1 && !program_ready(gedp, words[0])) return GED_ERROR;
    struct zu_process *p = nullptr;
    if (words.size() > 1) spawn_func.load()(&p, words.data(), 0);
    const int pid = zu_process_pid(p);
    if (pid_out) *pid_out = pid;
    if (pid == -1) {
        zu_vls_printf(gedp->ged_result, "\nunable to successfully launch subprocess: ");
        for (int k = 0; k < cmd_len && cmd && cmd[k]; ++k)
            zu_vls_printf(gedp->ged_result, "%s ", cmd[k]);
        zu_vls_printf(gedp->ged_result, "\n");
        if (p) zu_process_wait_n(&p, 0);
        return GED_ERROR;
    }

    _ged_rt_write_script(gedp, p, argc, argv);

    ged_subprocess *rrp = _ged_rt_record(gedp, p);
    rrp->end_callback = end_clbk;
    rrp->end_callback_data = end_clbk_data;
    zu_ptbl_ins(&gedp->ged_subprocesses, rrp);

    if (gedp->ged_create_io_handler) {
        gedp->ged_create_io_handler(rrp, 2, _ged_rt_output_handler, rrp);
        if (stdout_is_txt) gedp->ged_create_io_handler(rrp, 1, _ged_rt_output_handler, rrp);
    }
    return GED_OK;
}

extern "C" void _ged_rt_output_handler(void *clientdata, int mask) {
    auto *rrp = static_cast<ged_subprocess *>(clientdata);
    if (!rrp || !rrp->context) return;
    ZU_CK_MAGIC(rrp, GED_SUBPROCESS_MAGIC, "ged subprocess");
    struct ged *gedp = rrp->context;
    char err_buf[kReadMax + 1];
    char out_buf[kReadMax + 1];
    char empty[1] = {'\0'};

    if (!gedp->ged_new_draw) {
        bool drained = false;
        if (rrp->stderr_watched) {
            if (read_stream(rrp, 2, err_buf)) {
                pass_output(gedp, err_buf);
            } else {
                stop_watching(rrp, 2);
                drained = true;
            }
        } else {
            pass_output(gedp, empty);
        }
        if (!drained) {
            if (!rrp->stdout_watched) {
                pass_output(gedp, empty);
                return;
            }
            if (read_stream(rrp, 1, out_buf)) {
                pass_output(gedp, out_buf);
                return;
            }
            stop_watching(rrp, 1);
        }
        if (rrp->stdout_watched || rrp->stderr_watched) return;
        finish_child(rrp);
        return;
    }

    bool err_empty = false, out_empty = false;
    bool err_got = false, out_got = false;
    if (rrp->stderr_watched) {
        err_got = read_stream(rrp, 2, err_buf);
        err_empty = !err_got;
    }
    if (rrp->stdout_watched) {
        out_got = read_stream(rrp, 1, out_buf);
        out_empty = !out_got;
    }
    if (err_got) pass_output(gedp, err_buf);
    if (out_got) pass_output(gedp, out_buf);
    // Once no output stream is watched nothing calls this handler again, so the child is
    // finished then rather than left to the end of the context.
    const auto watching = [rrp] { return rrp->stdout_watched || rrp->stderr_watched; };
    if (!err_empty && !out_empty && watching()) return;
    if (mask != -1 && gedp->ged_delete_io_handler) {
        for (int stream = 0; stream < 3; ++stream) {
            if (*watched_flag(rrp, stream)) {
                stop_watching(rrp, stream);
                break;
            }
        }
        if (watching()) return;
    }
    finish_child(rrp);
}

extern "C" void _ged_wait_status(struct zu_vls *logstr, int status) {
    if (status == 0) {
        zu_vls_printf(logstr, "Normal exit\n");
        return;
    }
    zu_vls_printf(logstr, "Abnormal exit x%x", status);
    if (status & 0x80) zu_vls_printf(logstr, ", core dumped");
    if (status & 0x7f)
        zu_vls_printf(logstr, ", terminating signal = %d", status & 0x7f);
    else
        zu_vls_printf(logstr, ", return (exit) code = %d", status >> 8);
}

// ---- Shared steps of the launching commands ----

int _ged_rt_launch_checks(struct ged *gedp) {
    if (_ged_check_database(gedp) != GED_OK || _ged_check_drawable(gedp) != GED_OK) return GED_ERROR;
    return _ged_check_view(gedp);
}

std::string _ged_rt_program(const char *argv0) {
    // The name the executor looked the command up by: never a path of the caller's choosing,
    // so that a command line cannot start a program from outside the program directory.
    struct zu_vls base = ZU_VLS_EMPTY;
    zu_path_component(&base, argv0 ? argv0 : "", ZU_PATH_COMPONENT_BASE);
    std::string name = zu_vls_cstr(&base);
    zu_vls_free(&base);
    constexpr const char kPrefix[] = "_kedra_";
    if (name.rfind(kPrefix, 0) == 0) name.erase(0, sizeof(kPrefix) - 1);
    char dir[4096];
    if (!zu_dir(dir, sizeof(dir), ZU_DIR_BIN, nullptr)) dir[0] = '\0';
    return std::string(dir) + "/" + name;
}

std::vector<std::string> _ged_rt_drawn_paths(struct ged *gedp) {
    std::vector<std::string> out;
    // ged_who_argv also walks the display list after the drawing state's paths.
    const size_t room = ged_who_argc(gedp) + 1 + (display_head(gedp) ? zu_list_len(display_head(gedp)) : 0);
    std::vector<char *> slots(room + 1, nullptr);
    const int n = ged_who_argv(gedp, slots.data(), const_cast<const char **>(slots.data() + room));
    for (int k = 0; k < n; ++k) {
        out.emplace_back(slots[k]);
        zu_free(slots[k], "ged_who_argv");
    }
    return out;
}

struct zu_process *_ged_rt_start(struct ged *gedp, const std::vector<const char *> &argv,
                                 const char *sep) {
    std::vector<const char *> words(argv);
    if (words.empty() || words.back()) words.push_back(nullptr);
    if (words.size() > 1 && !program_ready(gedp, words[0])) return nullptr;
    struct zu_process *p = nullptr;
    if (words.size() > 1) spawn_func.load()(&p, words.data(), 0);
    if (p && zu_process_pid(p) == -1) {
        zu_process_wait_n(&p, 0);
        p = nullptr;
    }
    if (!p) launch_failed(gedp, sep, argv);
    return p;
}

ged_subprocess *_ged_rt_record(struct ged *gedp, struct zu_process *p) {
    auto *rrp = static_cast<ged_subprocess *>(zu_calloc(1, sizeof(ged_subprocess), "ged_subprocess"));
    rrp->magic = GED_SUBPROCESS_MAGIC;
    rrp->process = p;
    rrp->aborted = 0;
    rrp->context = gedp;
    return rrp;
}
