#pragma once
// Steps shared by the NMG ray code: record supply, box clipping, the unit direction, the edge and
// vertex steps that the face code calls, and the diagnostic re-run.

#include <topomesh/nmg_rt.h>
#include <zu/list.h>

#include <atomic>

#ifndef V3ARGS
#define V3ARGS(a) (a)[0], (a)[1], (a)[2]
#endif

namespace nmgrt {

// Number of the next "ray%02d.plot3" file, shared by face and edge hit plots; never reset.
extern std::atomic<int> ray_plot_count;

// A zero-filled record, from the thread's spares when it has one, else newly allocated.
struct nmg_hitmiss *get_hitmiss(const char *label);

// Keeps a record that joins neither list (an undetermined face hit) until the thread's next ray
// or its end, when it goes back to the spares.
void park_record(struct nmg_hitmiss *hm);

// Returns every parked record of the thread to its spares.
void release_parked();

// Makes the thread's spare list an empty list when it is still zero-filled.
void init_spares();

// Clips rp against the box (min, max) with inverse direction invdir; on a hit stores the entry
// and exit distances in r_min and r_max and returns true.
bool clip_ray_to_box(struct xray *rp, const vect_t invdir, const point_t min, const point_t max);

// The ray's direction as a unit vector (unchanged when already unit, zero when degenerate).
void unit_dir(vect_t out, const struct ray_data *rd);

// Reports an impossible state at file:line and fires the whole ray again with every log on, or
// stops at once when that is already happening. Never returns.
[[noreturn]] void diagnostic_rerun(struct ray_data *rd, struct zu_list *vlfree, const char *file,
                                   int line, const char *msg);

// Writes the face hit plot "ray%02d.plot3": faceuse fu and the ray from start to the hit.
void plot_ray_face_hit(const struct faceuse *fu, const point_t start, const point_t hit_pt,
                       struct zu_list *vlfree);

// Empties the table slots that the records of rd's ray fill (those on its hit and miss lists and
// the parked ones). False when a record names an element of an unknown kind: the caller must then
// clear the whole table.
bool clear_ray_slots(struct ray_data *rd);

// Edge and vertex steps.
void isect_ray_edgeuse(struct ray_data *rd, const struct edgeuse *eu, struct zu_list *vlfree);
int isect_ray_vertexuse(struct ray_data *rd, const struct vertexuse *vu);
void eu_touch(struct edgeuse *eu, point_t pt, void *priv, struct zu_list *vlfree);
void vu_touch(struct vertexuse *vu, point_t pt, void *priv);

}  // namespace nmgrt
