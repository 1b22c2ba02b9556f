#pragma once
// Pieces shared by the sketch editor's command sources: the refusal rule, the vertex and segment
// helpers and the curve-shaping commands.

#include <stdarg.h>
#include <tracer/edit.h>
#include <tracer/prim/sketch.h>
#include <tracer/prim/sketch_edit.h>

namespace sketch_edit {

// Whether a refusal leaves e_inpara as it is or clears it.
enum class Inpara { keep, clear };

// Writes the message into msgs, clears e_inpara unless told to keep it, and refuses (1).
int refuse(rt_edit *s, Inpara inpara, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

rt_sketch_internal *sketch_of(rt_edit *s);
rt_sketch_edit *state_of(rt_edit *s);

// The selected segment's index, or -1 (also for a selection past the end).
int selected_segment(rt_edit *s, const rt_sketch_internal *skt);

// True when 0 <= i < vert_count.
bool vertex_ok(const rt_sketch_internal *skt, long long i);

// Appends a vertex and returns its index.
int append_vertex(rt_sketch_internal *skt, fastf_t u, fastf_t v);

// Puts `seg` at position `pos` of the curve with reverse flag 0, moving later segments up.
void insert_segment(rt_sketch_internal *skt, size_t pos, void *seg);

// The curve-shaping commands; each returns 0 applied, 1 refused.
int split_segment(rt_edit *s, rt_sketch_internal *skt);
int append_nurb(rt_edit *s, rt_sketch_internal *skt);
int nurb_edit_kv(rt_edit *s, rt_sketch_internal *skt);
int nurb_edit_weights(rt_edit *s, rt_sketch_internal *skt);
int toggle_arc_orient(rt_edit *s, rt_sketch_internal *skt);
int set_arc_radius(rt_edit *s, rt_sketch_internal *skt);
int set_tangency(rt_edit *s, rt_sketch_internal *skt);
int set_plane(rt_edit *s, rt_sketch_internal *skt);

}  // namespace sketch_edit
