#pragma once
// The mesh dump's per-run state and its writers: DXF, STL (text and binary), ACIS SAT, OBJ
// with MTL materials and view data, glTF text and GLB.

#include <geocmd/ged.h>
#include <stdio.h>
#include <tracer/prim/bot.h>
#include <zu/list.h>
#include <zu/vls.h>

struct db_full_path;
struct directory;
struct gltf_dump_model;

// Dump type codes.
#define BOT_DUMP_NONE 0
#define BOT_DUMP_DXF 1
#define BOT_DUMP_GLB 2
#define BOT_DUMP_GLTF 3
#define BOT_DUMP_OBJ 4
#define BOT_DUMP_SAT 5
#define BOT_DUMP_STL 6

/// One colour written to the MTL file.
struct _ged_obj_material {
    struct zu_list l;
    struct zu_vls name;  ///< "matl_%d"
    unsigned char r, g, b;
    double a;  ///< opacity
};

/// The state of one run of the mesh dump.
struct bot_dump_state {
    struct ged *gedp;
    FILE *fp;              ///< text output stream, or null
    int fd;                ///< binary STL descriptor, -1 when none
    const char *file_ext;  ///< extension of the chosen type
    int full_precision;
    int cfg_given;  ///< the colour fields were filled by the caller
    int view_data;
    int materials;
    int color_set;
    int red, green, blue;
    double opacity;
    int output_type;
    int binary;
    int normals;
    double cfactor;  ///< unit factor
    struct zu_vls output_file;
    struct zu_vls output_directory;
    int total_faces;  ///< binary STL triangles written so far
    int to_stdout;    ///< the text output is the standard output stream
    // OBJ state.
    struct zu_list obj_materials;
    struct zu_vls obj_materials_file;
    FILE *obj_materials_fp;
    int num_obj_materials;
    int obj_mtllib_written;
    int v_offset;
    int vn_offset;
    // SAT state.
    int curr_line_num;
    int curr_body_id;
    int curr_lump_id;
    int curr_shell_id;
    int curr_face_id;
    int curr_loop_id;
    int curr_edge_id;
    // glTF model, null until the first glTF BoT.
    struct gltf_dump_model *gltf;
};

/// Fills the defaults of a run.
void bot_dump_state_init(struct bot_dump_state *d, struct ged *gedp);
/// Releases the names of a run.
void bot_dump_state_free(struct bot_dump_state *d);

/// Writes one BoT (resolving its colour first); path may be null.
void _ged_bot_dump(struct bot_dump_state *d, struct directory *dp, const struct db_full_path *pathp,
                   struct rt_bot_internal *bot);

/// The unit-length face normal of face f (reversed for clockwise meshes).
void bot_face_normal(const struct rt_bot_internal *bot, size_t f, double n[3]);
/// Unit length by the writers' rule: kept near 1, zero when tiny.
void bot_dump_unitize(double v[3]);

// DXF.
int dxf_setup(struct bot_dump_state *d, const char *fname, const char *objname,
              const char *dbfname);
void dxf_write_header(FILE *fp, const char *objname, const char *dbfname);
void dxf_write_bot(struct bot_dump_state *d, struct rt_bot_internal *bot, FILE *fp,
                   const char *name);
void dxf_finish(struct bot_dump_state *d);
// STL.
int stl_setup(struct bot_dump_state *d, const char *fname);
void stl_write_bot_text(struct bot_dump_state *d, struct rt_bot_internal *bot, FILE *fp,
                        const char *name);
void stl_write_bot_binary(struct bot_dump_state *d, struct rt_bot_internal *bot, int fd);
void stl_finish(struct bot_dump_state *d);
// SAT.
int sat_setup(struct bot_dump_state *d, const char *fname);
void sat_write_bot(struct bot_dump_state *d, struct rt_bot_internal *bot, FILE *fp);
void sat_finish(struct bot_dump_state *d);
// glTF.
void gltf_setup(struct bot_dump_state *d, const char *fname);
void gltf_add_bot(struct bot_dump_state *d, struct rt_bot_internal *bot, const char *name);
void gltf_write(struct bot_dump_state *d);
// OBJ.
int obj_setup(struct bot_dump_state *d, const char *fname, int no_file);
void obj_write_bot(struct bot_dump_state *d, struct rt_bot_internal *bot, FILE *fp,
                   const char *name);
void obj_finish(struct bot_dump_state *d);
struct _ged_obj_material *obj_get_material(struct bot_dump_state *d, FILE *fp, int red, int green,
                                           int blue, double opacity);
void viewdata_dump(struct bot_dump_state *d, struct ged *gedp, FILE *fp);

/// Closes a text output: the standard output stream is flushed, a file closed.
void bot_dump_close_stream(struct bot_dump_state *d);
