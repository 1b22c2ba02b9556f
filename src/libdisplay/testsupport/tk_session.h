#pragma once
// A Tk interpreter on a virtual X server for the window-system back-ends' tests, and PNG files
// read back into RGBA rows.

#include <png.h>
#include <tcl.h>
#include <tk.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "xvfb.h"

namespace backend_test {

// A Tcl interpreter with Tk initialised on DISPLAY; `ok()` false (with `why()`) when Tk does not
// start.
class TkSession {
  public:
    explicit TkSession(const std::string &display) : interp(Tcl_CreateInterp()) {
        setenv("DISPLAY", display.c_str(), 1);
        if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) {
            why_ = Tcl_GetStringResult(interp);
            return;
        }
        // The main window would cover the displays' top-level windows at the origin.
        eval("wm withdraw .");
        ok_ = true;
    }
    ~TkSession() { Tcl_DeleteInterp(interp); }
    TkSession(const TkSession &) = delete;
    TkSession &operator=(const TkSession &) = delete;
    bool ok() const { return ok_; }
    const std::string &why() const { return why_; }
    /// Evaluates a script; its result, with "ERROR: " in front when it failed.
    std::string eval(const std::string &script) {
        const int rc = Tcl_Eval(interp, script.c_str());
        const std::string r = Tcl_GetStringResult(interp);
        return rc == TCL_OK ? r : "ERROR: " + r;
    }
    /// Handles every pending window event.
    void update() { eval("update"); }
    Tcl_Interp *interp;

  private:
    bool ok_ = false;
    std::string why_;
};

// A PNG file read as 8-bit RGBA rows, top row first.
struct PngImage {
    int w = 0, h = 0;
    int color_type = -1;
    double gamma = 0.0;
    std::vector<unsigned char> px;
    const unsigned char *at(int col, int row) const {
        return &px[4 * (static_cast<size_t>(row) * w + col)];
    }
    bool is(int col, int row, int r, int g, int b, int a) const {
        const unsigned char *p = at(col, row);
        return p[0] == r && p[1] == g && p[2] == b && p[3] == a;
    }
};

inline bool read_png(const std::string &path, PngImage *out) {
    FILE *fp = std::fopen(path.c_str(), "rb");
    if (!fp) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(fp);
        return false;
    }
    png_init_io(png, fp);
    png_read_info(png, info);
    out->w = static_cast<int>(png_get_image_width(png, info));
    out->h = static_cast<int>(png_get_image_height(png, info));
    out->color_type = png_get_color_type(png, info);
    png_get_gAMA(png, info, &out->gamma);
    const int bytes = out->color_type == PNG_COLOR_TYPE_RGBA ? 4 : 0;
    if (bytes != 4 || png_get_bit_depth(png, info) != 8) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(fp);
        return true;  // the caller checks the colour type
    }
    out->px.resize(static_cast<size_t>(out->w) * out->h * 4);
    for (int r = 0; r < out->h; r++) png_read_row(png, &out->px[static_cast<size_t>(r) * out->w * 4], nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(fp);
    return true;
}

// True when pngcheck is not installed or accepts the file.
inline bool pngcheck_accepts(const std::string &path) {
    if (std::system("command -v pngcheck >/dev/null 2>&1") != 0) return true;
    return std::system(("pngcheck -q '" + path + "' >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace backend_test
