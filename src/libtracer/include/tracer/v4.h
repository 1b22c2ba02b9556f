#pragma once
// The older database format of 128-byte records: the record layouts, scanning, identification,
// units codes, byte-order detection, record I/O and file space, and combinations as member lists.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <tracer/db.h>
#include <tracer/export.h>
#include <tracer/tree.h>
#include <zn/defines.h>

ZU_EXTERN_C_BEGIN

struct rt_db_internal;
struct zu_external;

/// Size of one record.
#define V4_RECORD_SIZE 128
/// Length of the name field of a head record.
#define V4_NAMESIZ 16

/// Record kind letters (byte 0 of every record).
#define ID_IDENT 'I'
#define ID_FREE 'F'
#define ID_SOLID 'S'
#define ID_ARS_A 'A'
#define ID_ARS_B 'B'
#define ID_COMB 'C'
#define ID_MEMB 'M'
#define ID_P_HEAD 'P'
#define ID_P_DATA 'Q'
#define ID_BSOLID 'b'
#define ID_BSURF 'D'
#define ID_COLOUR_REC 'm'
#define ID_STRSOL 's'
#define ID_ARBN_REC 'n'
#define ID_PARTICLE_REC 'p'
#define ID_CLINE_REC 'c'
#define ID_BOT_REC 't'
#define ID_NMG_REC 'N'
#define ID_PIPE_REC 'w'
#define ID_SKETCH_REC 'd'
#define ID_EXTR_REC 'e'

/// Identification record (always record 0).
struct v4_ident {
    char i_id;          ///< 'I'
    char i_units;       ///< units code
    char i_version[6];  ///< "v4"
    char i_title[72];   ///< NUL-terminated
    char i_pad[48];     ///< zero
};

/// Combination record: the head of a combination object.
struct v4_comb {
    char c_id;                ///< 'C'
    char c_flags;             ///< ' ' or 0, 'R', 'P' or 'V'
    char c_name[V4_NAMESIZ];  ///< NUL-padded
    int16_t c_regionid;
    int16_t c_aircode;
    char c_pad1[4];
    int16_t c_material;  ///< DUVOmater
    int16_t c_los;
    char c_override;  ///< non-zero: c_rgb holds a colour
    unsigned char c_rgb[3];
    char c_matname[32];  ///< shader name
    char c_matparm[60];  ///< shader parameters, key=value pairs
    char c_inherit;      ///< 1: this region data takes precedence
    char c_pad2;
};

/// Member record: one member of a combination.
struct v4_member {
    char m_id;        ///< 'M'
    char m_relation;  ///< 'u', '+' or '-'
    char m_pad1[16];
    char m_instname[V4_NAMESIZ];  ///< member name, NUL-padded
    char m_pad2[2];
    float m_mat[16];  ///< row-major
    char m_pad3[28];
};

/// Region-id colour record.
struct v4_colour {
    char md_id;  ///< 'm'
    char md_flags;
    int16_t md_low;
    int16_t md_hi;
    unsigned char md_r;
    unsigned char md_g;
    unsigned char md_b;
    char md_pad[119];
};

/// One record of a v4 file, seen through the layout of its kind.
union v4_record {
    char u_id;
    unsigned char u_bytes[V4_RECORD_SIZE];
    struct v4_ident i;
    struct v4_comb c;
    struct v4_member M;
    struct v4_colour md;
};

/// Called once per object found by db_scan: (database, name, address of its head record, number
/// of records, directory flags, client data).
typedef int (*db_scan_handler_t)(struct db_i *dbip, const char *name, b_off_t addr, size_t nrec,
                                 int flags, void *client_data);

// ---- Scanning, identification, units and byte order ----

/// Walks the records of a v4 file and calls the handler once per object; 0 or -1.
RT_EXPORT int db_scan(struct db_i *dbip, db_scan_handler_t handler, int do_old_matter,
                      void *client_data);
/// Writes a new title and units into the identification of the database; 0 or -1.
RT_EXPORT int db_update_ident(struct db_i *dbip, const char *title, double local2mm);
/// Writes a v4 identification record to a stream; 0 or -1.
RT_EXPORT int db_fwrite_ident(FILE *fp, const char *title, double local2mm);
/// Units code of a units name: 0 for null, -1 for an unknown name.
RT_EXPORT int db_v4_get_units_code(const char *str);
/// Sets the database's units factors from a units code (millimetres outside 2..9).
RT_EXPORT void db_conversions(struct db_i *dbip, int units);
/// 1 when a v4 database appears to come from a machine of the other byte order, else 0.
RT_EXPORT int rt_db_flip_endian(struct db_i *dbip);
/// Converts count 3-vectors of 4-byte record floats into points, byte-reversing each when flip.
RT_EXPORT void db_v4_float_to_fastf(fastf_t *out, const void *in, size_t count, int flip);

// ---- Record I/O and file space ----

/// Reads count records of an object from record offset; 0 or -1 (first byte of where set to 0).
RT_EXPORT int db_get(const struct db_i *dbip, const struct directory *dp, union v4_record *where,
                     b_off_t offset, size_t len);
/// Writes count records into an object's space from record offset; 0 or -1.
RT_EXPORT int db_put(struct db_i *dbip, const struct directory *dp, const union v4_record *where,
                     b_off_t offset, size_t len);
/// All records of a v4 object in a new buffer (freed with zu_free), or null.
RT_EXPORT union v4_record *db_getmrec(const struct db_i *dbip, const struct directory *dp);
/// Names a v4 external and appends it to a stream; 0 or -1.
RT_EXPORT int db_fwrite_external(FILE *fp, const char *name, struct zu_external *ep);
/// Gives a v4 entry space for count records and marks them free; 0 or -1.
RT_EXPORT int db_alloc(struct db_i *dbip, struct directory *dp, size_t count);
/// Marks the records of a v4 entry from `start` to its end as free records; 0 or -1.
RT_EXPORT int db_zapper(struct db_i *dbip, struct directory *dp, size_t start);

// ---- Combinations as member lists ----

/// Reads a v4 combination (combination record and member records) into ip; 0 or -1.
RT_EXPORT int rt_comb_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                              const mat_t mat, const struct db_i *dbip);
/// Writes a combination as v4 records into ep, consuming its tree; 0 or -1.
RT_EXPORT int rt_comb_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                              double local2mm, const struct db_i *dbip);
/// Builds a tree from a member list with intersection and subtraction binding tighter than
/// union; the nodes are taken out of the array.
RT_EXPORT union tree *db_mkduvo_tree(struct rt_tree_array *rt_tree_array, size_t howfar);
/// Joins the non-null elements of a member list left to right; their slots are cleared.
RT_EXPORT union tree *db_mkbool_tree(struct rt_tree_array *rt_tree_array, size_t howfar);
/// 0 when the tree can be written as a member list, else -1.
RT_EXPORT int db_ck_v4duvo_tree(const union tree *tp);
/// 0 when every right side below tp is in form (and, with no_unions, holds no union), else -1.
RT_EXPORT int db_ck_left_heavy_tree(const union tree *tp, int no_unions);
/// Writes a name into bytes 2 to 17 of the first record of a v4 external (at most 15 characters).
RT_EXPORT void db_wrap_v4_external(struct zu_external *op, const char *name);
/// Appends the member-list description of a tree, one member a line.
RT_EXPORT void db_tree_flatten_describe(struct zu_vls *vls, const union tree *tp, int indented,
                                        int lvl, double mm2local);

ZU_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(union v4_record) == V4_RECORD_SIZE, "v4 records are 128 bytes");
static_assert(sizeof(struct v4_comb) == V4_RECORD_SIZE, "v4 combination record layout");
static_assert(sizeof(struct v4_member) == V4_RECORD_SIZE, "v4 member record layout");
static_assert(sizeof(struct v4_ident) == V4_RECORD_SIZE, "v4 ident record layout");
static_assert(sizeof(struct v4_colour) == V4_RECORD_SIZE, "v4 colour record layout");
#endif
