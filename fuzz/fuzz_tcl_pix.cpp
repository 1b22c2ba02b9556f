// The binding's readers of outside text and bytes: the PIX photo format's match and read on any
// bytes with any "pix-w#-n#" format string and any region, the polygon parser of the view
// polygon command, and the point and label parsers of the view data commands.
//
// Input: one selector byte, then the rest. Selector 0: a format string up to the first newline,
// eight bytes of region (destX, destY, width, height, srcX, srcY as small numbers), then the
// file's bytes. Selector 1: polygon text (model coordinates). 2: polygon text in view
// coordinates. 3: arrow points. 4: axes points. 5: label list. Reading a photo needs Tk, which
// needs an X display: without one the read is skipped and only the match runs.

#include <tcl.h>
#include <tk.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <geocmd/ged.h>
#include <tclbind/tclbind.h>
#include <zv/view.h>

namespace {

using MatchFn = int (*)(Tcl_Channel, const char *, const char *, int *, int *, Tcl_Interp *);
using ReadFn = int (*)(Tcl_Interp *, Tcl_Channel, const char *, const char *, Tk_PhotoHandle, int, int, int,
                       int, int, int);

struct World {
    Tcl_Interp *interp = nullptr;
    bool tk = false;
    ged *gedp = nullptr;
    zview view{};
    std::string file;
    World() {
        interp = Tcl_CreateInterp();
        tk = std::getenv("DISPLAY") && Tcl_Init(interp) == TCL_OK && Tk_Init(interp) == TCL_OK;
        if (tk) Tcl_Eval(interp, "wm withdraw .; image create photo fz");
        gedp = ged_open("inmem", "0", 0);
        zv_init(&view, nullptr);
        file = "/tmp/fuzz_tcl_pix_" + std::to_string(getpid()) + ".pix";
    }
};

World &world() {
    static World w;
    return w;
}

void run_pix(World &w, const uint8_t *data, size_t size) {
    const char *nl = static_cast<const char *>(std::memchr(data, '\n', size));
    const size_t flen = nl ? static_cast<size_t>(nl - reinterpret_cast<const char *>(data)) : size;
    const std::string fmt(reinterpret_cast<const char *>(data), flen);
    data += flen;
    size -= flen;
    if (size) data++, size--;
    int region[6] = {0, 0, 64, 64, 0, 0};
    for (int i = 0; i < 6 && size >= 1; i++) {
        region[i] = data[0] % 80 - (i < 2 ? 0 : 8);
        data++;
        size--;
    }
    FILE *fp = std::fopen(w.file.c_str(), "wb");
    if (!fp) return;
    std::fwrite(data, 1, size, fp);
    std::fclose(fp);
    int wd = 0, ht = 0;
    auto match = reinterpret_cast<MatchFn>(tkImgFmtPIX.fileMatchProc);
    const int matched = match(nullptr, w.file.c_str(), fmt.c_str(), &wd, &ht, w.interp);
    if (w.tk && matched) {
        Tcl_Channel ch = Tcl_OpenFileChannel(w.interp, w.file.c_str(), "r", 0);
        if (ch) {
            Tcl_SetChannelOption(w.interp, ch, "-translation", "binary");
            auto read = reinterpret_cast<ReadFn>(tkImgFmtPIX.fileReadProc);
            Tk_PhotoHandle h = Tk_FindPhoto(w.interp, "fz");
            (void)read(w.interp, ch, w.file.c_str(), fmt.c_str(), h, region[0], region[1], region[2],
                       region[3], region[4], region[5]);
            Tcl_Close(w.interp, ch);
            Tk_PhotoBlank(h);
            Tk_PhotoSetSize(w.interp, h, 1, 1);
        }
    }
    Tcl_ResetResult(w.interp);
    unlink(w.file.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    World &w = world();
    const int sel = data[0] % 6;
    data++, size--;
    if (sel == 0) {
        run_pix(w, data, size);
        return 0;
    }
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (std::memchr(text.data(), '\0', text.size())) return 0;  // Tcl strings end at a zero byte
    if (sel == 1 || sel == 2) {
        const char *av[] = {"data_polygons", sel == 1 ? "polygons" : "vpolygons", text.c_str(), nullptr};
        (void)data_polygons_cmd(w.interp, w.gedp, &w.view, 3, av);
        const char *ap[] = {"data_polygons", "append_poly", text.c_str(), nullptr};
        (void)data_polygons_cmd(w.interp, w.gedp, &w.view, 3, ap);
        const char *clear[] = {"data_polygons", "polygons", "", nullptr};
        (void)data_polygons_cmd(w.interp, w.gedp, &w.view, 3, clear);
    } else if (sel == 3 || sel == 4) {
        const char *av[] = {sel == 3 ? "data_arrows" : "data_axes", "points", text.c_str(), nullptr};
        (void)(sel == 3 ? go_data_arrows : go_data_axes)(w.interp, w.gedp, &w.view, 3, av, "");
        const char *clear[] = {sel == 3 ? "data_arrows" : "data_axes", "points", "", nullptr};
        (void)(sel == 3 ? go_data_arrows : go_data_axes)(w.interp, w.gedp, &w.view, 3, clear, "");
    } else {
        const char *av[] = {"data_labels", "labels", text.c_str(), nullptr};
        (void)go_data_labels(w.interp, w.gedp, &w.view, 3, av, "");
        const char *clear[] = {"data_labels", "labels", "", nullptr};
        (void)go_data_labels(w.interp, w.gedp, &w.view, 3, clear, "");
    }
    zu_vls_trunc(w.gedp->ged_result, 0);
    Tcl_ResetResult(w.interp);
    return 0;
}
