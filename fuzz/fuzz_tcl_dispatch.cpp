// The Tcl binding's object commands driven by input-chosen subcommands and words: a geometry
// object on an in-memory database with a "nu" view, a command history and a "/dev/mem"
// framebuffer, in an interpreter without Tk. Words go through Tcl_EvalObjv, so nothing in them
// is substituted; the procedure "trap" must never run.
//
// Input: a sequence of commands; each starts with a byte choosing the object and the
// subcommand, then a byte with the word count, then the words, each a length byte and bytes.

#include <tcl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <tclbind/tclbind.h>

namespace {

Tcl_Interp *g_interp = nullptr;

const char *const kObjects[] = {"g", "h", "f"};

// Subcommands worth reaching: the built view subcommands, the wrapped library commands and the
// other objects' tables.
// The callback setters are left out: their words are scripts by design.
const char *const kGeo[] = {"echo",        "new_view",   "list_views",
                            "refresh",     "refresh_all", "refresh_on",  "dlist_on",
                            "hide_view",   "handle_expose",
                            "set_fb_mode", "listen",     "configure",    "view_win_size",
                            "aet",         "zoom",       "size",         "draw",
                            "erase",       "who",        "ls",           "in",
                            "autoview",    "redraw",     "tol",          "units",
                            "delete_view", "init_view_bindings", "mat4x3pnt"};
// "history" is left out: its -outfile option writes a file named by the input.
const char *const kHist[] = {"add", "curr", "next", "prev"};
const char *const kFb[] = {"cell", "clear", "configure", "cursor", "pixel", "flush", "getcursor",
                           "getheight", "getsize", "getwidth", "rect", "refresh"};

const char *const kWords[] = {"v1", "v2", "{", "}", "[trap]", "$x", "\\", "1", "0", "-1",
                              "4096", "99999999", "-R", "nu", "{0 0 0}", "{300 -5 10}",
                              "{1 2 3 4}", "ipc", "\"", ";trap", "%x"};

void setup() {
    g_interp = Tcl_CreateInterp();
    zu_vls msgs = ZU_VLS_EMPTY;
    if (riravu_init(g_interp, 0, &msgs) != 0) {
        std::fprintf(stderr, "riravu_init: %s\n", zu_vls_addr(&msgs));
        std::abort();
    }
    zu_vls_free(&msgs);
    Tcl_Eval(g_interp, "proc trap {args} { set ::trapped 1 }");
    Tcl_Eval(g_interp, "proc helplib {args} {}; proc helplib_alias {args} {}");
    // The address 0 asks for a new in-memory database.
    if (Tcl_Eval(g_interp, "go_open g inmem 0") != TCL_OK) std::abort();
    Tcl_Eval(g_interp, "g new_view v1 nu");
    // Missing arguments are never read from standard input here.
    Tcl_Eval(g_interp, "g more_args_callback error");
    if (!std::freopen("/dev/null", "r", stdin)) std::abort();
    Tcl_Eval(g_interp, "ch_open h");
    Tcl_Eval(g_interp, "fb_open f /dev/mem -w 64 -n 32");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!g_interp) setup();
    size_t at = 0;
    int commands = 0;
    while (at + 2 <= size && commands++ < 16) {
        const uint8_t pick = data[at++];
        const uint8_t nwords = data[at++] % 8;
        const char *obj = kObjects[pick % 3];
        const char *sub = pick % 3 == 0   ? kGeo[(pick / 3) % (sizeof kGeo / sizeof *kGeo)]
                          : pick % 3 == 1 ? kHist[(pick / 3) % 4]
                                          : kFb[(pick / 3) % (sizeof kFb / sizeof *kFb)];
        std::vector<Tcl_Obj *> objv;
        objv.push_back(Tcl_NewStringObj(obj, -1));
        objv.push_back(Tcl_NewStringObj(sub, -1));
        for (int i = 0; i < nwords && at < size; ++i) {
            const uint8_t len = data[at++];
            if (len >= 0xF0) {
                objv.push_back(Tcl_NewStringObj(kWords[len % (sizeof kWords / sizeof *kWords)], -1));
                continue;
            }
            const size_t n = std::min<size_t>(len % 64, size - at);
            objv.push_back(Tcl_NewStringObj(reinterpret_cast<const char *>(data + at),
                                            static_cast<int>(n)));
            at += n;
        }
        for (Tcl_Obj *o : objv) Tcl_IncrRefCount(o);
        (void)Tcl_EvalObjv(g_interp, static_cast<int>(objv.size()), objv.data(), 0);
        for (Tcl_Obj *o : objv) Tcl_DecrRefCount(o);
        Tcl_ResetResult(g_interp);
        // Service whatever the commands started (servers, idle work) without waiting.
        while (Tcl_DoOneEvent(TCL_DONT_WAIT)) {
        }
    }
    if (Tcl_GetVar2(g_interp, "trapped", nullptr, TCL_GLOBAL_ONLY)) std::abort();
    // The objects stay for the next input; a command that deleted one gets it back.
    if (!Tcl_FindCommand(g_interp, "h", nullptr, 0)) Tcl_Eval(g_interp, "ch_open h");
    if (!Tcl_FindCommand(g_interp, "f", nullptr, 0))
        Tcl_Eval(g_interp, "fb_open f /dev/mem -w 64 -n 32");
    Tcl_ResetResult(g_interp);
    return 0;
}
