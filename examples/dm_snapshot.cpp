// Draws the wireframe of database objects through a display manager and keeps the picture:
// off-screen through the software rasteriser into a PNG file, in a plain X11 window (the "X"
// display, on the X server of DISPLAY) written as PNG, or into a PostScript or plot3 file
// through the "ps" and "plot" displays.
//
//   dm_snapshot [-t rarizi|X|ps|plot] [-s size] database.g object... output
//
// The view looks at the objects' bounds from azimuth 35 and elevation 25 degrees, filling the
// picture; the wireframe is yellow on black.

#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tcl.h>
#include <tk.h>

#include <cmath>
#include <string>
#include <vector>

#include <display/dm.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/walk.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zv/view.h>
#include <zv/vlist.h>

namespace {

// Turns database objects into a line list and draws that list once through the display manager.
// The tree walk calls plot_leaf for the solids it reaches, and their lines collect in one
// Wireframe, which carries the list head and the tolerances through the walk's untyped data
// pointer. The list's bounds then give view_matrix its centre and scale, so the walk has to finish
// before the view is made. Each output branch of main opens its own display, calls the shared draw
// and closes the display; the list is released after that.
struct Wireframe {
    struct zu_list head;
    zg_tess_tol ttol;
    zn_tol tol;
};

union tree *plot_leaf(struct db_tree_state *, const struct db_full_path *, struct rt_db_internal *ip,
                      void *data) {
    // The lines go into the list shared by the whole walk, with no lock, so leaves must not be
    // plotted concurrently. Returning null hands the walk no tree, since the list is the result.
    auto *w = static_cast<Wireframe *>(data);
    rt_obj_plot(&w->head, ip, &w->ttol, &w->tol);
    return nullptr;
}

// Model to view: the bounds' centre to the origin, turned to the viewing direction, their
// radius to 1.
void view_matrix(mat_t m, const point_t bmin, const point_t bmax) {
    point_t c;
    double r2 = 0;
    for (int k = 0; k < 3; k++) {
        c[k] = 0.5 * (bmin[k] + bmax[k]);
        r2 += 0.25 * (bmax[k] - bmin[k]) * (bmax[k] - bmin[k]);
    }
    // The radius is half the box's diagonal, and 1.05 leaves a margin. Bounds from 0 to 10 on each
    // axis give r2 = 75, a radius of 8.66 and s = 0.11, which puts the corners 0.95 from the
    // origin. A single point has r2 = 0 and keeps scale 1, avoiding a division by zero.
    const double s = r2 > 0 ? 1.0 / (1.05 * std::sqrt(r2)) : 1.0;
    // With no tilt the view looks straight down the z axis, so the tilt is the elevation's
    // complement: 25 degrees becomes -65.
    const double az = -35.0 * M_PI / 180.0, tilt = -(90.0 - 25.0) * M_PI / 180.0;
    const double ca = std::cos(az), sa = std::sin(az), ct = std::cos(tilt), st = std::sin(tilt);
    // Rx(tilt) * Rz(az), then scaled.
    const double r[3][3] = {{ca, -sa, 0}, {ct * sa, ct * ca, -st}, {st * sa, st * ca, ct}};
    MAT_IDN(m);
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) m[i * 4 + j] = s * r[i][j];
        // The translation is the centre after rotation and scaling, negated, so the centre lands
        // exactly on the origin. The identity's last row stays as it was.
        m[i * 4 + 3] = -s * (r[i][0] * c[0] + r[i][1] * c[1] + r[i][2] * c[2]);
    }
}

bool write_png(const char *path, const unsigned char *rgb, int w, int h) {
    FILE *fp = fopen(path, "wb");
    if (!fp) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A libpng error in the calls below jumps back here with a nonzero value, so one block cleans
    // up for failed creation and failed writing alike. The jump is set only once both structures
    // exist.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(fp);
        return false;
    }
    png_init_io(png, fp);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed without padding, top row first: at width 512, row 2 starts at byte 3072.
    for (int row = 0; row < h; row++)
        png_write_row(png, const_cast<png_bytep>(rgb + 3 * static_cast<size_t>(row) * w));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may reach the disk only at the close, so a full disk can first show here.
    return fclose(fp) == 0;
}

void draw(struct dm *d, mat_t m, struct zu_list *head) {
    dm_draw_begin(d);
    dm_loadmatrix(d, m, 0);
    dm_loadpmatrix(d, nullptr);
    dm_set_fg(d, 255, 255, 0, 1, 1.0);
    // The head is a bare list link inside Wireframe, not a vlist element; the cast only fits the
    // parameter's type.
    dm_draw_vlist(d, reinterpret_cast<struct zv_vlist *>(head));
    dm_draw_end(d);
}

int usage() {
    fprintf(stderr, "Usage: dm_snapshot [-t rarizi|X|ps|plot] [-s size] database.g object... output\n");
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    std::string type = "rarizi";
    int size = 512;
    int i = 1;
    // Options come in pairs and end at the first word without a dash. A last option lacking its
    // value also ends the loop, and the count check below rejects it.
    for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
        if (!strcmp(argv[i], "-t")) type = argv[i + 1];
        else if (!strcmp(argv[i], "-s")) size = atoi(argv[i + 1]);
        else return usage();
    }
    // At least a database, one object and an output must remain. Text that is no number becomes
    // size 0 through atoi and is refused here.
    if (argc - i < 3 || size < 1 || size > 4096 || (type != "rarizi" && type != "X" && type != "ps" && type != "plot"))
        return usage();
    const char *dbfile = argv[i];
    const char *output = argv[argc - 1];
    // For "-s 256 m.g a b out.png" i is 3, so the objects are a and b, without the output.
    std::vector<const char *> objects(argv + i + 1, argv + argc - 1);

    struct db_i *dbip = db_open(dbfile, "r");
    if (!dbip || db_dirbuild(dbip) < 0) {
        fprintf(stderr, "dm_snapshot: cannot read %s\n", dbfile);
        return 1;
    }
    Wireframe w{};
    ZU_LIST_INIT(&w.head);
    w.ttol = ZG_TESS_TOL_INIT_ZERO;
    w.ttol.rel = 0.01;
    w.tol = ZN_TOL_INIT_STD;
    struct rt_wdb *wdbp = wdb_dbopen(dbip, 0);
    // A walk that succeeds but yields no lines is an error too, as there would be no bounds to
    // build a view from.
    if (!wdbp || db_walk_tree(dbip, static_cast<int>(objects.size()), objects.data(), 1,
                              &wdbp->wdb_initial_tree_state, nullptr, nullptr, plot_leaf, &w) < 0 ||
        ZU_LIST_IS_EMPTY(&w.head)) {
        fprintf(stderr, "dm_snapshot: nothing to draw\n");
        return 1;
    }
    // Inverted infinities are the neutral start for a minimum and maximum: the first point
    // replaces both.
    point_t bmin = {INFINITY, INFINITY, INFINITY}, bmax = {-INFINITY, -INFINITY, -INFINITY};
    zv_vlist_bbox(&w.head, bmin, bmax, nullptr, nullptr);
    mat_t m;
    view_matrix(m, bmin, bmax);

    int status = 0;
    if (type == "rarizi") {
        auto *view = static_cast<struct zview *>(zu_calloc(1, sizeof(struct zview), "snapshot view"));
        // There is no size argument for this display; the requested size travels in the view.
        view->gv_width = view->gv_height = size;
        MAT_COPY(view->gv_model2view, m);
        const char *dargv[] = {"rarizi", nullptr};
        struct dm *d = dm_open(view, nullptr, "rarizi", 1, dargv);
        if (!d) {
            fprintf(stderr, "dm_snapshot: no off-screen display (%s)\n", dm_init_msgs());
            return 1;
        }
        dm_set_light(d, 0);
        draw(d, m, &w.head);
        unsigned char *rgb = nullptr;
        // The picture's dimensions are asked of the display, because write_png steps through the
        // buffer by that width.
        if (dm_get_display_image(d, &rgb, 1, 0) != 0 || !rgb ||
            !write_png(output, rgb, dm_get_width(d), dm_get_height(d))) {
            fprintf(stderr, "dm_snapshot: cannot write %s\n", output);
            status = 1;
        }
        zu_free(rgb, "rarizi image");
        dm_close(d);
        // The display was opened on this view, so the view is freed after the display is closed.
        zu_free(view, "snapshot view");
    } else if (type == "X") {
        Tcl_Interp *interp = Tcl_CreateInterp();
        struct dm *d = nullptr;
        // The string must outlive dargv, which keeps only a pointer to its characters.
        const std::string side = std::to_string(size);
        const char *dargv[] = {"X", "-s", side.c_str(), nullptr};
        // Tk_Init needs a reachable X server and creates the main window ".", which is withdrawn
        // below so that only the display's own window shows.
        if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) {
            fprintf(stderr, "dm_snapshot: no window system (%s)\n", Tcl_GetStringResult(interp));
            status = 1;
        } else if (Tcl_Eval(interp, "wm withdraw .") != TCL_OK ||
                   !(d = dm_open(nullptr, interp, "X", 3, dargv))) {
            fprintf(stderr, "dm_snapshot: no X11 display (%s)\n", dm_init_msgs());
            status = 1;
        } else {
            // Pending window events are handled before the display is configured and drawn.
            Tcl_Eval(interp, "update");
            dm_configure_win(d, 1);
            draw(d, m, &w.head);
            FILE *fp = fopen(output, "wb");
            if (!fp || dm_write_image(nullptr, fp, d) != 0) {
                fprintf(stderr, "dm_snapshot: cannot write %s\n", output);
                status = 1;
            }
            // Closing is checked separately, since a late write error would otherwise leave status
            // at 0.
            if (fp && fclose(fp) != 0) status = 1;
            dm_close(d);
        }
        // The display was opened with this interpreter, so it is closed first.
        Tcl_DeleteInterp(interp);
    } else {
        Tcl_Interp *interp = Tcl_CreateInterp();
        // These displays receive the output path as an argument, so no image is fetched or written
        // here afterwards; size plays no part.
        const char *dargv[] = {type.c_str(), output, nullptr};
        struct dm *d = dm_open(nullptr, interp, type.c_str(), 2, dargv);
        if (!d) {
            fprintf(stderr, "dm_snapshot: %s\n", Tcl_GetStringResult(interp));
            status = 1;
        } else {
            // The bounds span 4096 steps on each axis and are set before draw so that they apply
            // to it.
            fastf_t window[6] = {-2048, 2047, -2048, 2047, -2048, 2047};
            dm_set_win_bounds(d, window);
            draw(d, m, &w.head);
            dm_close(d);
        }
        Tcl_DeleteInterp(interp);
    }
    zv_vlist_cleanup(&w.head);
    db_close(dbip);
    return status;
}
