// Frame recording: each step's scene is rendered by the ray-trace program into a private
// temporary folder, and the frames are encoded into one animated PNG or AVI at the end.

#include "frame_recorder.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include <geocmd/ged.h>
#include <icv/anim.h>
#include <icv/image.h>
#include <icv/io.h>
#include <tracer/db.h>
#include <tracer/raytrace.h>
#include <zu/dir.h>
#include <zu/file.h>
#include <zu/log.h>
#include <zu/mime_types.h>
#include <zu/process.h>

namespace simulate {

namespace {

// How long one frame's ray tracer may take, reading and dropping its output included; a frame
// past it is killed and its missing or short file is skipped when the animation is encoded.
constexpr int64_t kFrameLimitUs = 600LL * 1000 * 1000;

std::string fixed(double v, int digits) {
    char buf[512];
    snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

// The database file as an absolute path, so that no name is taken for an option of the program.
std::string database_argument(const char *name) {
    if (!name) return "";
    if (char *real = realpath(name, nullptr)) {
        std::string out = real;
        free(real);
        return out;
    }
    return name[0] == '-' ? std::string("./") + name : std::string(name);
}

// Reads and drops the child's output until it closes both pipes, then waits for it to end; the
// whole takes at most kFrameLimitUs, after which the child is killed. The wait's result (1067
// for a child ended by a signal); *exit_code gets the child's exit status, -1 when it did not
// exit by itself.
int drain_and_wait(zu_process *&p, int *exit_code) {
    if (p->fd_in >= 0) {
        zu_process_file_close(p, 0);
        if (p->fd_in >= 0) close(p->fd_in);
        p->fd_in = -1;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::microseconds(kFrameLimitUs);
    std::vector<int> open_fds;
    if (p->fd_out >= 0) open_fds.push_back(p->fd_out);
    if (p->fd_err >= 0 && p->fd_err != p->fd_out) open_fds.push_back(p->fd_err);
    char buf[8192];
    bool killed = false;
    while (!open_fds.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            zu_pid_terminate(zu_process_pid(p));
            killed = true;
            break;
        }
        std::vector<pollfd> fds;
        for (int fd : open_fds) fds.push_back({fd, POLLIN, 0});
        const int ready = poll(fds.data(), fds.size(), left > INT_MAX ? INT_MAX : int(left));
        if (ready < 0 && errno != EINTR) break;
        std::vector<int> still;
        for (const pollfd &f : fds) {
            if (f.revents == 0) {
                still.push_back(f.fd);
                continue;
            }
            if (f.revents & POLLNVAL) continue;
            const ssize_t got = read(f.fd, buf, sizeof buf);
            if (got > 0 || (got < 0 && (errno == EINTR || errno == EAGAIN))) still.push_back(f.fd);
        }
        open_fds.swap(still);
    }
    int64_t left_us = std::chrono::duration_cast<std::chrono::microseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (killed || left_us < 1) left_us = 1;
    return zu_process_wait_status(&p, static_cast<int>(left_us), exit_code);
}

}  // namespace

std::string frame_file(const std::string &folder, int n) {
    char num[32];
    snprintf(num, sizeof num, "%04d", n);
    return folder + "/frame_" + num + ".pix";
}

FrameRecorder::FrameRecorder(const RenderSettings &settings, ged *gedp, const std::string &path)
    : settings_(settings), gedp_(gedp), path_(path) {
    // A folder of our own with an unguessable name: the clean-up deletes files inside it.
    char temp[1024];
    zu_dir(temp, sizeof temp, ZU_DIR_TEMP, nullptr);
    std::string tmpl = std::string(temp) + "/sim_frames_" + std::to_string(zu_pid()) + "_XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    if (mkdtemp(name.data()))
        folder_ = name.data();
    else
        zu_log("simulate: unable to create frame directory, no animation written\n");
}

FrameRecorder::~FrameRecorder() {
    if (folder_.empty()) return;
    for (int n = 1; n <= frame_count_; ++n) {
        const std::string file = frame_file(folder_, n);
        if (zu_file_exists(file.c_str(), nullptr)) zu_file_delete(file.c_str());
    }
    zu_file_delete(folder_.c_str());
}

bool FrameRecorder::render_frame(int n) {
    if (folder_.empty()) return false;  // told once, when the folder could not be made
    db_i *dbip = gedp_ ? gedp_->dbip : nullptr;
    double centre[3] = {0, 0, 0};
    if (dbip && !settings_.fixed_centre) {
        if (directory *dp = db_lookup(dbip, path_.c_str(), 0)) {
            point_t lo, hi;
            if (rt_bound_internal(dbip, dp, lo, hi) >= 0)
                for (int k = 0; k < 3; ++k) centre[k] = (lo[k] + hi[k]) / 2;
        }
    }
    const FrameCamera cam = frame_camera(settings_, centre);
    const std::string frame = frame_file(folder_, n);

    char rt[1024];
    zu_dir(rt, sizeof rt, ZU_DIR_BIN, "rt", ZU_DIR_EXT, nullptr);
    const std::string width = std::to_string(settings_.width);
    const std::string height = std::to_string(settings_.height);
    const std::string viewsize = "viewsize " + fixed(cam.view_size, 6);
    const std::string eye = "eye_pt " + fixed(cam.eye[0], 6) + " " + fixed(cam.eye[1], 6) + " " +
                            fixed(cam.eye[2], 6);
    const std::string orientation = "orientation " + fixed(cam.orientation[0], 10) + " " +
                                    fixed(cam.orientation[1], 10) + " " +
                                    fixed(cam.orientation[2], 10) + " " +
                                    fixed(cam.orientation[3], 10);
    const std::string database = database_argument(dbip ? dbip->dbi_filename : nullptr);
    const char *argv[] = {rt,
                          "-w",
                          width.c_str(),
                          "-n",
                          height.c_str(),
                          "-c",
                          viewsize.c_str(),
                          "-c",
                          eye.c_str(),
                          "-c",
                          orientation.c_str(),
                          "-o",
                          frame.c_str(),
                          database.c_str(),
                          path_.c_str(),
                          nullptr};

    bool ok = false;
    zu_process *p = nullptr;
    zu_process_create(&p, argv, 0);
    if (!p || zu_process_pid(p) <= 0) {
        if (p) zu_process_wait_n(&p, 1);
        zu_log("simulate: failed to launch rt for frame %d\n", n);
    } else {
        // A frame counts only when the program exited by itself with status 0: a program that
        // failed (or was killed at the limit) may have left a partial file behind.
        int code = -1;
        const int ret = drain_and_wait(p, &code);
        if (ret != 0 || code != 0)
            zu_log("simulate: rt exited with code %d for frame %d\n", ret != 0 ? ret : code, n);
        else
            ok = true;
    }
    frame_count_ = n;
    if (!ok) {
        if (zu_file_exists(frame.c_str(), nullptr)) zu_file_delete(frame.c_str());
        zu_log("simulate: frame %d render failed\n", n);
    }
    return ok;
}

void FrameRecorder::write_animation() {
    if (settings_.output.empty() || frame_count_ == 0) return;
    const std::string &out = settings_.output;
    const auto has = [&out](const char *s) { return out.find(s) != std::string::npos; };
    int format;
    if (has(".apng") || has(".png")) {
        format = ICV_ANIM_APNG;
    } else if (has(".avi") || has(".mjpg")) {
        format = ICV_ANIM_AVI;
    } else {
        zu_log("simulate: output file extension not recognized for animation, defaulting to AVI\n");
        format = ICV_ANIM_AVI;
    }
    icv_anim *anim = icv_anim_create(format, settings_.width, settings_.height, settings_.fps);
    if (!anim) {
        zu_log("simulate: failed to create animation context\n");
        return;
    }
    int added = 0;
    for (int n = 1; n <= frame_count_; ++n) {
        const std::string file = frame_file(folder_, n);
        if (!zu_file_exists(file.c_str(), nullptr)) {
            zu_log("simulate: missing frame file '%s', skipping\n", file.c_str());
            continue;
        }
        icv_image *img = icv_read(file.c_str(), ZU_MIME_IMAGE_PIX, settings_.width, settings_.height);
        if (!img) {
            zu_log("simulate: could not read frame '%s'\n", file.c_str());
            continue;
        }
        if (icv_anim_add_frame(anim, img) == 0) ++added;
        icv_destroy(img);
    }
    if (added == 0)
        zu_log("simulate: no frames to encode\n");
    else if (icv_anim_write(anim, out.c_str()) != 0)
        zu_log("simulate: failed to write animation '%s'\n", out.c_str());
    icv_anim_destroy(anim);
}

}  // namespace simulate
