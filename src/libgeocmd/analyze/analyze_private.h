#pragma once
// The analyze command's record, its subcommands, the point-cloud operations and the
// per-primitive summary reports.

#include <cstddef>
#include <map>
#include <utility>

#include <geocmd/ged.h>
#include <tracer/application.h>
#include <tracer/internal.h>
#include <tracer/raytrace.h>
#include <zn/defines.h>
#include <zu/cmd.h>
#include <zu/opt.h>

struct analyze_context;

/// A point-cloud operation: (output name or null, context, operator, first object, second
/// object) -> the number of points kept, or -1 on failure.
typedef long (*analyze_op_t)(const char *out, struct ged *gedp, char op, const char *obj1,
                             const char *obj2);

/// Type keys of the operation tables: a primitive id or one of the two classes.
constexpr int ANALYZE_KEY_VOLUMETRIC = 0x7FFFFFFF;
constexpr int ANALYZE_KEY_NON_VOLUMETRIC = 0x7FFFFFFE;

/// One analyze call.
struct analyze_context {
    struct ged *gedp = nullptr;
    const struct zu_cmdtab *cmds = nullptr;
    struct zu_opt_desc *gopts = nullptr;
    int verbosity = 0;
    std::map<std::pair<int, int>, analyze_op_t> i_ops;  ///< '+' intersection
    std::map<std::pair<int, int>, analyze_op_t> s_ops;  ///< '-' subtraction
};

/// The class key of a primitive id.
int analyze_type_class(int type);
/// The operation of the operator for the two type ids, or null.
analyze_op_t find_operation(struct analyze_context *ctx, char op, int type1, int type2);

/// Keeps the points of cloud that lie inside ('+') or outside ('-') the solid.
long op_pnts_vol(const char *out, struct ged *gedp, char op, const char *cloud, const char *solid);

/// 1 when the point lies inside the solids of the application's prepared instance, else 0.
int point_in_solid(const point_t pt, struct application *ap);

/// One object prepared for point tests: an instance over its tree, one resource and an
/// application record (silent overlaps).
struct point_tester {
    struct rt_i *rtip = nullptr;
    struct resource *res = nullptr;
    struct application ap;
    /// Loads and prepares the object; false when it cannot be loaded.
    bool load(struct db_i *dbip, const char *name);
    int inside(const point_t pt) { return point_in_solid(pt, &ap); }
    ~point_tester();
};

/// Runs kill -f -q name, leaving the result string as it was.
void remove_object(struct ged *gedp, const char *name);
/// Removes to, then runs mv from to, leaving the result string as it was.
void rename_object(struct ged *gedp, const char *from, const char *to);

int analyze_summarize(void *ds, int argc, const char **argv);

// ---- Summary reports ----

/// One planar face: label, points, plane and area.
struct poly_face {
    char label[5];
    size_t npts;
    point_t *pts;
    plane_t plane_eqn;
    fastf_t area;
};

/// A report row: the field count (0 unused, -1 not a plane) and up to nine texts.
struct row_field {
    int nchars;
    char buf[100];
};
struct table_row {
    int nfields;
    struct row_field fields[9];
};

/// Formats a face label, cut to its first 4 characters.
void set_face_label(struct poly_face *face, const char *fmt, ...);

void build_face_row(struct ged *gedp, struct poly_face *face, struct table_row *row);
void print_face_table(struct ged *gedp, int nrows, const struct table_row *rows);
void print_edge_table(struct ged *gedp, int nrows, const struct table_row *rows);
void print_volume_table(struct ged *gedp, fastf_t volume, fastf_t area, fastf_t gallons);

/// The cubic millimetres of a US gallon.
constexpr double ANALYZE_MM3_PER_GALLON = 3785411.784;

void analyze_arb8(struct ged *gedp, const struct rt_db_internal *ip);
void analyze_ars(struct ged *gedp, const struct rt_db_internal *ip);
void analyze_arbn(struct ged *gedp, const struct rt_db_internal *ip);
void analyze_sketch(struct ged *gedp, const struct rt_db_internal *ip);
void analyze_superell(struct ged *gedp, const struct rt_db_internal *ip);
void analyze_general(struct ged *gedp, const struct rt_db_internal *ip);
