// Control nets and control polygons of NURBS surfaces and curves as UNIX-plot commands.
#include <topomesh/nurb_interp.h>
#include <zv/plot3.h>

namespace {

// The plotted point: the first three coordinates (missing ones 0), divided by the weight at
// index `wi` when rational.
void plot_point(const fastf_t *p, int coords, bool rational, int wi, point_t out) {
    for (int i = 0; i < 3; i++) out[i] = i < coords ? p[i] : 0.0;
    // A negative index means there is no weight to divide by, which happens when a point has 0
    // coordinates.
    if (rational && wi >= 0) {
        fastf_t w = p[wi];
        for (int i = 0; i < 3; i++) out[i] /= w;
    }
}

}  // namespace

void nmg_nurb_plot_snurb(FILE *fp, const struct face_g_snurb *srf) {
    NMG_CK_FACE_G_SNURB(srf);
    int coords = RT_NURB_EXTRACT_COORDS(srf->pt_type);
    bool rational = RT_NURB_IS_PT_RATIONAL(srf->pt_type);
    // With four or more coordinates the weight is read at index 3, otherwise at the last one, so 3
    // coordinates give index 2.
    int wi = coords >= 4 ? 3 : coords - 1;
    int rows = srf->s_size[0], cols = srf->s_size[1];
    // Control points are stored row by row: with 4 columns of 4 coordinates, the point at row 1,
    // column 2 starts at value (1 * 4 + 2) * 4 = 24.
    auto at = [&](int r, int c) { return srf->ctl_points + ((size_t)r * cols + c) * coords; };
    point_t pt;
    // One polyline per row. The move at column 0 keeps the end of one row from being joined to the
    // start of the next.
    for (int r = 0; r < rows; r++) {
        for (int c = 0; c < cols; c++) {
            plot_point(at(r, c), coords, rational, wi, pt);
            if (c == 0)
                plot3_pdv_3move(fp, pt);
            else
                plot3_pdv_3cont(fp, pt);
        }
    }
    // The same points again, column by column, to add the lines of the net that cross the rows.
    for (int c = 0; c < cols; c++) {
        for (int r = 0; r < rows; r++) {
            plot_point(at(r, c), coords, rational, wi, pt);
            if (r == 0)
                plot3_pdv_3move(fp, pt);
            else
                plot3_pdv_3cont(fp, pt);
        }
    }
}

void nmg_nurb_s_plot(const struct face_g_snurb *srf) {
    nmg_nurb_plot_snurb(stdout, srf);
}

void nmg_nurb_plot_cnurb(FILE *fp, const struct edge_g_cnurb *crv) {
    NMG_CK_EDGE_G_CNURB(crv);
    int coords = RT_NURB_EXTRACT_COORDS(crv->pt_type);
    bool rational = RT_NURB_IS_PT_RATIONAL(crv->pt_type);
    point_t pt;
    // A curve without points writes nothing, and one with a single point writes a lone move.
    for (int i = 0; i < crv->c_size; i++) {
        plot_point(crv->ctl_points + (size_t)i * coords, coords, rational, coords - 1, pt);
        if (i == 0)
            plot3_pdv_3move(fp, pt);
        else
            plot3_pdv_3cont(fp, pt);
    }
}
