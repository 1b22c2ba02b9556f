#pragma once
// Helpers shared by the pipe's sources: record access, point lists and the prepared segments.

#include <tracer/internal.h>
#include <tracer/prim/pipe.h>
#include <zn/defines.h>
#include <zu/list.h>

#include <vector>

#ifndef V3ARGS
#define V3ARGS(a) (a)[0], (a)[1], (a)[2]
#endif

namespace pipe_prim {

// The pipe record of `ip`, magic numbers checked.
inline rt_pipe_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *pip = static_cast<rt_pipe_internal *>(ip->idb_ptr);
    RT_PIPE_CK_MAGIC(pip);
    return pip;
}

inline wdb_pipe_pnt *first(const zu_list *head) {
    return head->forw == head ? nullptr : reinterpret_cast<wdb_pipe_pnt *>(head->forw);
}
inline wdb_pipe_pnt *next(const zu_list *head, const wdb_pipe_pnt *p) {
    return p->l.forw == head ? nullptr : reinterpret_cast<wdb_pipe_pnt *>(p->l.forw);
}
inline wdb_pipe_pnt *prev(const zu_list *head, const wdb_pipe_pnt *p) {
    return p->l.back == head ? nullptr : reinterpret_cast<wdb_pipe_pnt *>(p->l.back);
}

// The number of points of a list; 0 for a list never initialised.
int count(const zu_list *head);

// The points of a pipe in order, each checked; none for a list never initialised.
std::vector<const wdb_pipe_pnt *> point_list(const rt_pipe_internal *pip);

// A new point appended at the end of `head`.
wdb_pipe_pnt *append(zu_list *head, const point_t coord, double id, double od, double bend);

// The unit rule: kept when within 2^-23 of unit length, zero when shorter than 2^-52, else
// divided by its length.
void unit(vect_t v);

// The tangent length bend_radius tan(theta / 2) of a bend at p between a and b, with the bend
// angle theta = pi - acos(v1 . v2); 0 when the three points are collinear (every component of
// the cross product below 1e-39).
double tangent_length(const point_t a, const point_t p, const point_t b, double bend_radius);

// A prepared straight segment or bend.
struct lin_pipe {
    zu_list l;
    int pipe_is_bend;  // 0
    vect_t pipe_V;
    vect_t pipe_H;
    fastf_t pipe_ribase, pipe_ritop;
    fastf_t pipe_ribase_sq, pipe_ritop_sq;
    fastf_t pipe_ridiff_sq, pipe_ridiff;
    fastf_t pipe_rodiff_sq, pipe_rodiff;
    fastf_t pipe_robase, pipe_rotop;
    fastf_t pipe_robase_sq, pipe_rotop_sq;
    fastf_t pipe_len;
    mat_t pipe_SoR;
    mat_t pipe_invRoS;
    vect_t pipe_min;
    vect_t pipe_max;
};

struct bend_pipe {
    zu_list l;
    int pipe_is_bend;  // 1
    fastf_t bend_radius;
    fastf_t bend_or;
    fastf_t bend_ir;
    mat_t bend_invR;
    mat_t bend_SoR;
    point_t bend_V;
    point_t bend_start;
    point_t bend_end;
    fastf_t bend_alpha_i;
    fastf_t bend_alpha_o;
    fastf_t bend_angle;
    vect_t bend_ra;
    vect_t bend_rb;
    vect_t bend_endNorm;
    vect_t bend_startNorm;
    vect_t bend_N;
    point_t bend_bound_center;
    fastf_t bend_bound_radius_sq;
};

constexpr uint32_t kLinMagic = 0x6c696e70u;   // link magic of a straight segment
constexpr uint32_t kBendMagic = 0x62656e64u;  // link magic of a bend

// Builds the segments of the points of `pip` into `head` (when given) and widens min/max.
void build_segments(zu_list *head, const rt_pipe_internal *pip, point_t min, point_t max);

// Frees every segment of `head` (the head itself stays).
void free_segments(zu_list *head);

}  // namespace pipe_prim
