#pragma once
// Animations: per-frame changes of placement, colour, temperature or shader attached to paths,
// parsed from "anim" commands, applied during tree walks and written back.

#include <stdint.h>
#include <stdio.h>
#include <tracer/db.h>
#include <tracer/export.h>
#include <tracer/fullpath.h>
#include <zn/defines.h>
#include <zu/vls.h>

ZU_EXTERN_C_BEGIN

/// Kinds of animation.
#define ANIM_MATRIX 1
#define ANIM_MATERIAL 2
#define ANIM_COLOR 3
#define ANIM_PROPERTY 4  ///< carries no data; only written
#define ANIM_TEMPERATURE 5

/// Matrix operations.
#define ANM_RSTACK 1  ///< stack = animation matrix
#define ANM_RARC 2    ///< arc = animation matrix
#define ANM_LMUL 3    ///< arc = animation matrix * arc
#define ANM_RMUL 4    ///< arc = arc * animation matrix
#define ANM_RBOTH 5   ///< stack = animation matrix, arc = identity

/// Material operations.
#define ANP_REPLACE 1
#define ANP_APPEND 2

/// One animation (magic RT_ANIMATE_MAGIC), owned by the list it hangs in.
struct animate {
    uint32_t magic;
    struct animate *an_next;
    struct db_full_path an_path;
    int an_kind;
    union {
        struct {
            int an_matrix_op;
            mat_t an_matrix;
        } anu_m;
        struct {
            int an_material_op;
            struct zu_vls an_shader;
        } anu_p;
        int anu_c[3];
        float anu_t;
    } an_u;
};
#define an_matrix_op an_u.anu_m.an_matrix_op
#define an_matrix an_u.anu_m.an_matrix
#define an_material_op an_u.anu_p.an_material_op
#define an_shader an_u.anu_p.an_shader
#define an_rgb an_u.anu_c
#define an_temperature an_u.anu_t

#define RT_CK_ANIMATE(p) ZU_CK_MAGIC(p, RT_ANIMATE_MAGIC, "animate")

/// Builds one animation from the words of an "anim" command; null on failure.
RT_EXPORT struct animate *db_parse_1anim(struct db_i *dbip, int argc, const char **argv);
/// Parses one animation and attaches it; 0, or -1 when it does not parse.
RT_EXPORT int db_parse_anim(struct db_i *dbip, int argc, const char **argv);
/// Appends the animation to the root list or to its end entry's list; 0, or 1 when not added.
RT_EXPORT int db_add_anim(struct db_i *dbip, struct animate *anp, int root);
/// Applies one animation to the stack and arc matrices and the material (null below a region).
RT_EXPORT int db_do_anim(struct animate *anp, mat_t stack, mat_t arc, struct mater_state *materp);
/// Applies every animation of dp that matches the path.
RT_EXPORT void db_apply_anims(struct db_full_path *pathp, struct directory *dp, mat_t stack,
                              mat_t arc, struct mater_state *materp);
/// Writes the animation as an "anim" command line.
RT_EXPORT void db_write_anim(FILE *fop, struct animate *anp);
/// Frees one animation record.
RT_EXPORT void db_free_1anim(struct animate *anp);
/// Frees every animation of the database.
RT_EXPORT void db_free_anim(struct db_i *dbip);

ZU_EXTERN_C_END
