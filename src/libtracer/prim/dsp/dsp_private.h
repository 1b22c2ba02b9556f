#pragma once
// What the displacement-map files share: the per-shot state, the walk's helpers, the debug
// switch and the debug plot files.

#include <stdio.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/prim/dsp.h>
#include <tracer/raytrace.h>
#include <zn/defines.h>
#include <zu/list.h>

// The three components of a vector, for printf-style argument lists.
#define V3ARGS(a) (a)[0], (a)[1], (a)[2]

namespace dsp {

// True when the height-field traces and plot files are switched on.
inline bool debugging() { return (rt_debug & RT_DEBUG_HF) != 0; }

// A value within 2^-23 of an integer, printed as that integer.
double snap(double v);

// Height at (x, y), or 0 when the record has no heights.
inline unsigned height(const rt_dsp_internal *dsp, unsigned x, unsigned y) {
    return dsp->dsp_buf ? DSP(dsp, x, y) : 0u;
}

// The prepared record of a solid, its magics checked (and the binary object's, for source 'o').
const dsp_specific *specific_of(const soltab *stp);

// Gives back one use of a height file's shared image; the last user also frees the host-order
// copy kept with the image, which the image cache itself never frees.
void close_file_data(struct zu_mapped_file *mp);

// True when the record's data file was mapped or its binary object read (a source other than
// file and object counts as at hand); otherwise logs the two-line warning that names the data.
bool source_at_hand(const rt_dsp_internal *dsp);

// Name of a solid for messages.
const char *solid_name(const soltab *stp);

// Debug plot file "<name>": created (or truncated) without following a symbolic link, mode
// 0644; null, after a message, when it cannot be opened. Close with close_plot.
FILE *open_plot(const char *name);
void close_plot(FILE *fp);

// Draws the piece of the solid-space ray from t0 to t1, and the outline of the solid-space box
// [lo, hi], in model space.
void plot_ray_piece(FILE *fp, const mat_t stom, const xray *r, double t0, double t1);
void plot_box_outline(FILE *fp, const mat_t stom, const double lo[3], const double hi[3]);

// Next number of a process-wide plot counter.
unsigned next_plot_number(unsigned which);
enum PlotCounter : unsigned { kPlotBox, kPlotSeg, kPlotTri, kPlotGouraud, kPlotCounters };

// Per-shot state of one ray through one prepared map.
struct isect {
    const dsp_specific *dsp;
    zu_list seglist;   // segments found so far, in the order produced
    xray r;            // the ray in solid space; r_min/r_max of the most recent clip
    vect_t inv_dir;    // 1/r_dir, +infinity where the component was zeroed
    application *ap;
    soltab *stp;
    const zn_tol *tol;
    int num_segs;      // segments counted toward a_onehit
    int dmin, dmax;    // faces of the most recent clip's entry and exit
    // Per axis, what the clip needs of the direction: its sign (-1, 1, or 0 when undefined;
    // a zeroed component counts as positive, its inv_dir being +infinity), and the faces
    // through which the ray enters and leaves a slab of that axis.
    int sign[3];
    int near_face[3], far_face[3];
    bool debug;        // debugging(), read once for the walk
};

// One box of the pyramid as the walk sees it: its layer and its indices there, the cells it
// spans, [min, max) on x and y, and its lowest and highest height.
struct walk_box {
    int layer;
    uint32_t i, j;
    uint32_t min[2], max[2];
    unsigned lo, hi;
};

// Outward unit normals of the solid-space box faces, by face number.
extern const double kFaceNormals[6][3];

// Adds or merges one segment; 1 when the one-hit limit is reached.
int add_seg(isect *isp, const hit *in_hit, const hit *out_hit, const double min[3],
            const double max[3], int r, int g);

// Segments of the cell top of one layer-0 box whose slab the ray has just been clipped to.
void isect_ray_cell_top(isect *isp, const walk_box &bb);

// Ray against the triangle with right-angle corner A; 1 hit, 0 miss, -1 parallel.
int isect_ray_triangle(isect *isp, const double A[3], const double B[3], const double C[3],
                       hit *hitp, double ab[2]);

// A hit on face `face` of the most recent clip, at distance t and point pt.
void face_hit(hit *h, double t, const double pt[3], int face);

}  // namespace dsp
