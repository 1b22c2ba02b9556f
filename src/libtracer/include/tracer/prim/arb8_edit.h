#pragma once
// Reshaping and editing of ARBs: moving an edge or a point by the edge-move tables, extruding,
// renumbering and mirroring faces, turning a triangle into a prism; the ARB editor's command
// codes, its per-primitive state and the two context operations that set a rotated face's normal
// and a moved edge's direction.

#include <stdint.h>
#include <tracer/export.h>
#include <zn/defines.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

struct rt_arb_internal;
struct rt_edit;
struct zn_tol;
struct zu_vls;

// Edit commands of the ARB editor (edflag values).
#define ECMD_ARB_MOVE_EDGE 4009
#define ECMD_ARB_MOVE_VERTEX 4010
#define ECMD_ARB_RETURN_MENU 4011
#define ECMD_ARB_MENU_CHOICE 4012
#define ECMD_ARB_MOVE_FACE 4013
#define ECMD_ARB_SETUP_ROTFACE 4014
#define ECMD_ARB_ROTATE_FACE 4015

// Choices of the ARB menu (kept in edit_index while ECMD_ARB_MENU_CHOICE is pending).
#define ECMD_ARB_MENU_MOVE_EDGES 4036
#define ECMD_ARB_MENU_MOVE_FACES 4013
#define ECMD_ARB_MENU_ROTATE_FACES 4015

// Editor-specific callback keys: 60 a face rotation was set up, 70 a menu to show (extra: the
// edit_menu_row list), 4014 asks for the fixed vertex of a face rotation (returns its label).
#define RT_EDIT_KEY_ARB_ROTFACE 60
#define RT_EDIT_KEY_ARB_MENU 70
#define RT_EDIT_KEY_ARB_FIXV 4014

// The ARB editor's per-primitive state (prim_state).
struct rt_arb8_edit {
    plane_t planes[7];     // face planes 0..5 of the current points; row 6 unused by the editor
    int edge_dir_given;    // nonzero: the next edge move takes its vector as the direction
    int16_t fixed_vertex;  // stored index of the vertex held while a face rotates
    int edit_index;        // edge-move row, face number, or the pending ARB menu choice
};

// Moves edge or point `edit_index` of the type's edge-move table through `pt` (or, with
// use_direction, along the direction `pt`, which is then overwritten with the edge's first
// point); the type is classified when arb_type <= 0. s may be null. 0 applied, 1 refused.
RT_EXPORT int rt_arb_edit(struct zu_vls *error_str, struct rt_arb_internal *arb, struct rt_edit *s,
                          int arb_type, int edit_index, int use_direction, fastf_t *pt,
                          plane_t *planes, const struct zn_tol *tol);

// Puts vertex1 on plane face1 and vertex2 on plane face2 along the line (point, direction);
// 0, or 1 when the line is parallel to one of the planes (with a message).
RT_EXPORT int rt_arb_move_edge(struct zu_vls *error_str, struct rt_arb_internal *arb,
                               const point_t point, int face1, int face2, int vertex1, int vertex2,
                               const vect_t direction, plane_t *planes, const struct zn_tol *tol);

// rt_arb_move_edge without a message and without the record check.
RT_EXPORT int mv_edge(struct rt_arb_internal *arb, const point_t point, int face1, int face2,
                      int vertex1, int vertex2, const vect_t direction, const struct zn_tol *tol,
                      plane_t *planes);

// The triangle of stored points pt1, pt2, pt3 extruded by the vector in planes[6] into an ARB6.
RT_EXPORT void ext4to6(int pt1, int pt2, int pt3, struct rt_arb_internal *arb, plane_t planes[7]);

// Extrudes the face given by its vertex digits (1234, 125) by `distance` along its normal,
// replacing the opposite face; planes[0..5] get the new planes, planes[6] is scratch. 0, or 1
// with the record unchanged.
RT_EXPORT int arb_extrude(struct rt_arb_internal *arb, int face, const struct zn_tol *tol,
                          plane_t planes[7], fastf_t distance);

// Renumbers the points by the vertex digits of `encoded_permutation` (such as "1265"); 0, or 1
// with the record unchanged.
RT_EXPORT int arb_permute(struct rt_arb_internal *arb, const char *encoded_permutation,
                          const struct zn_tol *tol);

// Replaces the face opposite `face` by the mirror of `face` across the plane axis = 0 ("x", "y"
// or "z"); planes get the new planes. 0, or 1 with the record unchanged.
RT_EXPORT int arb_mirror_face_axis(struct rt_arb_internal *arb, plane_t planes[6], int face,
                                   const char *axis, const struct zn_tol *tol);

// Sets the normal of the face being rotated to (argv[1], argv[2], argv[3]); argc must be 4.
// 0, or 1 with a message in msgs.
RT_EXPORT int rt_arb_f_eqn(struct rt_edit *s, int argc, const char **argv);

// Moves the edge being moved along a direction: (rot, fb) in degrees with argc 3, or a vector
// with argc 4; 0, or 1 with a message in msgs.
RT_EXPORT int rt_arb_edgedir(struct rt_edit *s, int argc, const char **argv);

ZU_EXTERN_C_END
