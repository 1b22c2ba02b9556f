// Framebuffer objects: one framebuffer opened by device name, with a framebuffer server, as a
// Tcl command.

#include <tcl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tclbind_private.h"
#include <display/fb.h>
#include <zu/cmd.h>
#include <zu/getopt.h>
#include <zu/log.h>
#include <zu/malloc.h>

namespace {

std::vector<fb_obj *> &fb_objects() {
    static std::vector<fb_obj *> v;
    return v;
}

fb *fbp_of(fb_obj *o) { return o->fbs.fbs_fb; }

bool read_int(const char *s, int *v) { return std::sscanf(s, "%d", v) == 1; }

// A colour word, each component clamped to 0..255.
bool read_color(const char *s, unsigned char out[3]) {
    int c[3];
    if (std::sscanf(s, "%d %d %d", &c[0], &c[1], &c[2]) != 3) {
        zu_log("fb_clear: bad color spec - %s", s);
        return false;
    }
    for (int i = 0; i < 3; ++i) out[i] = static_cast<unsigned char>(std::clamp(c[i], 0, 255));
    return true;
}

bool coords_ok(fb *f, int x, int y) {
    bool ok = true;
    if (x < 0) {
        zu_log("fbo_coords_ok: Error!: X value < 0\n");
        ok = false;
    }
    if (y < 0) {
        zu_log("fbo_coords_ok: Error!: Y value < 0\n");
        ok = false;
    }
    if (x >= fb_getwidth(f)) {
        zu_log("fbo_coords_ok: Error!: X value too large\n");
        ok = false;
    }
    if (y >= fb_getheight(f)) {
        zu_log("fbo_coords_ok: Error!: Y value too large\n");
        ok = false;
    }
    return ok;
}

int append(Tcl_Interp *interp, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int append(Tcl_Interp *interp, const char *fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    Tcl_AppendResult(interp, buf, static_cast<char *>(nullptr));
    return TCL_OK;
}

#define FBO(name) int name(void *data, int argc, const char **argv)
#define OBJ auto *o = static_cast<fb_obj *>(data); fb *f = fbp_of(o); (void)f; (void)argv

// The checks shared by "cell" and "rect"; false after a message.
bool block_args(const char *who, int argc, const char **argv, fb *f, int *x, int *y, long *w,
                long *h, unsigned char rgb[3]) {
    if (argc != 7) {
        zu_log("ERROR: expecting seven arguments\n");
        return false;
    }
    if (!read_int(argv[2], x)) {
        zu_log("%s: bad xmin value - %s", who, argv[2]);
        return false;
    }
    if (!read_int(argv[3], y)) {
        zu_log("%s: bad ymin value - %s", who, argv[3]);
        return false;
    }
    if (!coords_ok(f, *x, *y)) {
        zu_log("%s: coordinates (%s, %s) are invalid.", who, argv[2], argv[3]);
        return false;
    }
    if (std::sscanf(argv[4], "%ld", w) != 1) {
        zu_log("%s: bad width - %s", who, argv[4]);
        return false;
    }
    if (std::sscanf(argv[5], "%ld", h) != 1) {
        zu_log("%s: bad height - %s", who, argv[5]);
        return false;
    }
    if (*w <= 0 || *h <= 0) {
        zu_log("%s: width and height must be > 0", who);
        return false;
    }
    if (!read_color(argv[6], rgb)) {
        zu_log("%s: invalid color spec: %s", who, argv[6]);
        return false;
    }
    return true;
}

FBO(fbo_cell) {
    OBJ;
    int x, y;
    long w, h;
    unsigned char rgb[3];
    if (!block_args("fb_cell", argc, argv, f, &x, &y, &w, &h, rgb)) return TCL_ERROR;
    // The block is clipped to the framebuffer: nothing outside it is ever allocated or written.
    w = std::min<long>(w, fb_getwidth(f) - x);
    h = std::min<long>(h, fb_getheight(f) - y);
    std::vector<unsigned char> block(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    for (size_t i = 0; i < block.size(); i += 3) std::memcpy(&block[i], rgb, 3);
    fb_writerect(f, x, y, static_cast<int>(w), static_cast<int>(h), block.data());
    return TCL_OK;
}

FBO(fbo_rect) {
    OBJ;
    int x, y;
    long w, h;
    unsigned char rgb[3];
    if (!block_args("fb_rect", argc, argv, f, &x, &y, &w, &h, rgb)) return TCL_ERROR;
    const long W = fb_getwidth(f), H = fb_getheight(f);
    // Edges beyond the framebuffer are not drawn: the sizes never need to exceed it.
    w = std::min(w, W);
    h = std::min(h, H);
    auto put = [&](long px, long py) {
        if (px < W && py < H) fb_write(f, static_cast<int>(px), static_cast<int>(py), rgb, 1);
    };
    for (long i = x; i <= x + w && i < W; ++i) {
        put(i, y);
        put(i, y + h);
    }
    for (long j = y; j <= y + h && j < H; ++j) {
        put(x, j);
        put(x + w, j);
    }
    return TCL_OK;
}

FBO(fbo_clear) {
    OBJ;
    if (argc != 2 && argc != 3) {
        zu_log("ERROR: expecting only two or three arguments\n");
        return TCL_ERROR;
    }
    unsigned char rgb[3];
    unsigned char *c = nullptr;
    if (argc == 3) {
        if (!read_color(argv[2], rgb)) {
            zu_log("fb_cell: invalid color spec: %s.", argv[2]);
            return TCL_ERROR;
        }
        c = rgb;
    }
    return fb_clear(f, c) < 0 ? TCL_ERROR : TCL_OK;
}

FBO(fbo_close) {
    (void)argv;
    auto *o = static_cast<fb_obj *>(data);
    if (argc != 2) {
        zu_log("ERROR: expecting two arguments\n");
        return TCL_ERROR;
    }
    Tcl_DeleteCommand(o->interp, zu_vls_addr(&o->name));
    return TCL_OK;
}

FBO(fbo_configure) {
    OBJ;
    if (argc != 4) {
        zu_log("ERROR: expecting four arguments\n");
        return TCL_ERROR;
    }
    int w, h;
    if (!read_int(argv[2], &w)) {
        zu_log("fb_configure: bad width - %s", argv[2]);
        return TCL_ERROR;
    }
    if (!read_int(argv[3], &h)) {
        zu_log("fb_configure: bad height - %s", argv[3]);
        return TCL_ERROR;
    }
    if (f) fb_configure_window(f, w, h);
    return TCL_OK;
}

FBO(fbo_cursor) {
    OBJ;
    if (argc != 5) {
        zu_log("ERROR: expecting five arguments\n");
        return TCL_ERROR;
    }
    int m, x, y;
    if (!read_int(argv[2], &m)) {
        zu_log("fb_cursor: bad mode - %s", argv[2]);
        return TCL_ERROR;
    }
    if (!read_int(argv[3], &x)) {
        zu_log("fb_cursor: bad x value - %s", argv[3]);
        return TCL_ERROR;
    }
    if (!read_int(argv[4], &y)) {
        zu_log("fb_cursor: bad y value - %s", argv[4]);
        return TCL_ERROR;
    }
    return fb_cursor(f, m, x, y) ? TCL_ERROR : TCL_OK;
}

FBO(fbo_pixel) {
    OBJ;
    if (argc != 4 && argc != 5) {
        zu_log("ERROR: expecting five arguments\n");
        return TCL_ERROR;
    }
    int x, y;
    if (!read_int(argv[2], &x)) {
        zu_log("fb_pixel: bad x value - %s", argv[2]);
        return TCL_ERROR;
    }
    if (!read_int(argv[3], &y)) {
        zu_log("fb_pixel: bad y value - %s", argv[3]);
        return TCL_ERROR;
    }
    if (!coords_ok(f, x, y)) {
        zu_log("fb_pixel: coordinates (%s, %s) are invalid.", argv[2], argv[3]);
        return TCL_ERROR;
    }
    unsigned char px[3] = {0, 0, 0};
    if (argc == 4) {
        fb_read(f, x, y, px, 1);
        return append(o->interp, "%d %d %d", px[0], px[1], px[2]);
    }
    if (!read_color(argv[4], px)) {
        zu_log("fb_pixel: invalid color spec - %s", argv[4]);
        return TCL_ERROR;
    }
    fb_write(f, x, y, px, 1);
    return TCL_OK;
}

FBO(fbo_flush) {
    OBJ;
    (void)argv;
    if (argc != 2) {
        zu_log("ERROR: expecting two arguments\n");
        return TCL_ERROR;
    }
    fb_flush(f);
    return TCL_OK;
}

FBO(fbo_getcursor) {
    OBJ;
    (void)argv;
    if (argc != 2) {
        zu_log("ERROR: unexpected argument(s)\n");
        return TCL_ERROR;
    }
    int m, x, y;
    if (fb_getcursor(f, &m, &x, &y) != 0) return TCL_ERROR;
    return append(o->interp, "%d %d %d", m, x, y);
}

template <int What>
FBO(fbo_getdim) {
    OBJ;
    (void)argv;
    if (argc != 2) {
        zu_log("ERROR: expecting two arguments\n");
        return TCL_ERROR;
    }
    if (What == 0) return append(o->interp, "%d", fb_getheight(f));
    if (What == 1) return append(o->interp, "%d", fb_getwidth(f));
    return append(o->interp, "%d %d", fb_getwidth(f), fb_getheight(f));
}

FBO(fbo_listen) {
    OBJ;
    Tcl_Interp *interp = o->interp;
    if (!f) {
        zu_log("%s listen: framebuffer not open!\n", argv[0]);
        return TCL_ERROR;
    }
    if (argc != 2 && argc != 3) {
        zu_log("ERROR: expecting only two or three arguments\n");
        return TCL_ERROR;
    }
    if (argc == 3) {
        if (std::strcmp(argv[2], "ipc") == 0) {
            if (o->fbs.fbs_listener.fbsl_port >= 0) fbs_close(&o->fbs);
            if (riravu_listen_ipc(&o->fbs, interp) != 0) {
                zu_log("listen: failed to start IPC listener\n");
                return TCL_ERROR;
            }
            return append(interp, "%s", riravu::fbs_ipc_addr(&o->fbs).c_str());
        }
        int port;
        if (!read_int(argv[2], &port)) {
            zu_log("listen: bad value - %s\n", argv[2]);
            return TCL_ERROR;
        }
        if (port < 0) {
            fbs_close(&o->fbs);
        } else {
            riravu::fbs_install_hooks(&o->fbs);
            fbs_open(&o->fbs, port);
        }
    }
    const std::string addr = riravu::fbs_ipc_addr(&o->fbs);
    if (!addr.empty()) return append(interp, "%s", addr.c_str());
    return append(interp, "%d", o->fbs.fbs_listener.fbsl_port);
}

FBO(fbo_refresh) {
    OBJ;
    if (argc != 2 && argc != 3) {
        zu_log("ERROR: expecting only two or three arguments\n");
        return TCL_ERROR;
    }
    int x = 0, y = 0, w = fb_getwidth(f), h = fb_getheight(f);
    if (argc == 3 && std::sscanf(argv[2], "%d %d %d %d", &x, &y, &w, &h) != 4) {
        zu_log("fb_refresh: bad rectangle - %s", argv[2]);
        return TCL_ERROR;
    }
    return fb_refresh(f, x, y, w, h);
}

zu_cmdtab kFbCmds[] = {
    {"cell", fbo_cell},
    {"clear", fbo_clear},
    {"close", fbo_close},
    {"configure", fbo_configure},
    {"cursor", fbo_cursor},
    {"pixel", fbo_pixel},
    {"flush", fbo_flush},
    {"getcursor", fbo_getcursor},
    {"getheight", fbo_getdim<0>},
    {"getsize", fbo_getdim<2>},
    {"getwidth", fbo_getdim<1>},
    {"listen", fbo_listen},
    {"rect", fbo_rect},
    {"refresh", fbo_refresh},
    {nullptr, nullptr},
};

int fbo_dispatch(ClientData cd, Tcl_Interp *, int argc, const char **argv) {
    auto *o = static_cast<fb_obj *>(cd);
    int result = TCL_ERROR;
    if (argc < 2 || zu_cmd(kFbCmds, argc, argv, 1, o, &result) != 0) {
        zu_log("ERROR: '%s' command not found\n", argc > 1 ? argv[1] : "");
        return TCL_ERROR;
    }
    return result;
}

void fbo_destroy(ClientData cd) {
    auto *o = static_cast<fb_obj *>(cd);
    if (riravu::fbs_active(&o->fbs)) fbs_close(&o->fbs);
    riravu::fbs_set_interp(&o->fbs, nullptr);
    fb_close(o->fbs.fbs_fb);
    zu_vls_free(&o->name);
    auto &v = fb_objects();
    v.erase(std::remove(v.begin(), v.end(), o), v.end());
    zu_free(o, "fb_obj");
}

int fbo_open_tcl(ClientData, Tcl_Interp *interp, int argc, const char **argv) {
    if (argc == 1) {
        for (fb_obj *o : fb_objects())
            Tcl_AppendResult(interp, zu_vls_addr(&o->name), " ", static_cast<char *>(nullptr));
        return TCL_OK;
    }
    if (argc == 2) {
        riravu::help_lib(interp, "fb_open");
        return TCL_ERROR;
    }
    int width = 512, height = 512;
    // zu_getopt reads from word 3 on: word 2 (the device) stands in for the program name.
    std::vector<char *> av;
    for (int i = 2; i < argc; ++i) av.push_back(const_cast<char *>(argv[i]));
    av.push_back(nullptr);
    zu_optind = 1;
    zu_opterr = 0;
    int c;
    while ((c = zu_getopt(argc - 2, av.data(), "w:W:s:S:n:N:")) != -1) {
        switch (c) {
            case 'w':
            case 'W': width = std::atoi(zu_optarg); break;
            case 'n':
            case 'N': height = std::atoi(zu_optarg); break;
            case 's':
            case 'S': width = height = std::atoi(zu_optarg); break;
            default: {
                const char opt[3] = {'-', static_cast<char>(zu_optopt), '\0'};
                zu_log("fb_open: bad option - %s", opt);
                return TCL_ERROR;
            }
        }
    }
    fb *f = fb_open(argv[2], width, height);
    if (!f) {
        zu_log("fb_open: bad device - %s", argv[2]);
        return TCL_ERROR;
    }
    if (fb_ioinit(f) != 0) {
        zu_log("fb_open: fb_ioinit() failed.");
        fb_close(f);
        return TCL_ERROR;
    }
    auto *o = static_cast<fb_obj *>(zu_calloc(1, sizeof(fb_obj), "fb_obj"));
    zu_vls_init(&o->name);
    zu_vls_strcpy(&o->name, argv[1]);
    o->interp = interp;
    o->fbs.fbs_fb = f;
    o->fbs.fbs_listener.fbsl_fd = -1;
    o->fbs.fbs_listener.fbsl_port = -1;
    o->fbs.fbs_listener.fbsl_fbsp = &o->fbs;
    riravu::fbs_set_interp(&o->fbs, interp);
    fb_objects().push_back(o);
    Tcl_CreateCommand(interp, argv[1], fbo_dispatch, o, fbo_destroy);
    Tcl_ResetResult(interp);
    Tcl_SetResult(interp, const_cast<char *>(argv[1]), TCL_VOLATILE);
    return TCL_OK;
}

}  // namespace

extern "C" int Fbo_Init(Tcl_Interp *interp) {
    (void)fb_objects();
    Tcl_CreateCommand(interp, "fb_open", fbo_open_tcl, nullptr, nullptr);
    return TCL_OK;
}
