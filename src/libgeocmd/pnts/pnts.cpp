// pnts: point clouds sampled from objects (gen), read from and written to text or PLY files
// (read, write) and meshed (tri); make_pnts asks for the values of a read one at a time.
//
// write creates its file exclusively, so a file that appears after the existence test is
// never overwritten.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <geocmd/ged.h>
#include <geocmd/pnts_util.h>
#include <geocmd/util.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/pnts.h>
#include <tracer/raytrace.h>
#include <tracer/sample.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/units.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_private.h"
#include "pnts_private.h"

namespace {

// The point type is a set of bits: 1 for colour, 2 for scale, 4 for normal. Type 5, for example,
// has a colour and a normal but no scale.
bool has_color(int t) { return t & 1; }
bool has_scale(int t) { return t & 2; }
bool has_normal(int t) { return t & 4; }

}  // namespace

// Finds the fields of a point whose layout depends on its type. The optional fields follow the
// position in the fixed order colour, scale, normal, and a field that is absent takes no room. The
// results point into the point itself, so they are valid only while it lives, and absent fields
// stay null.
pnt_fields pnt_access(void *p, int type) {
    pnt_fields f{};
    char *base = static_cast<char *>(p);
    f.v = reinterpret_cast<pnt *>(p)->v;
    // For type 6 there is no colour, so the scale starts right at this offset and the normal one
    // fastf_t later. The order of the tests below must match the order of the fields in memory.
    size_t off = offsetof(pnt, v) + sizeof(point_t);
    if (has_color(type)) {
        f.c = reinterpret_cast<zu_color *>(base + off);
        off += sizeof(zu_color);
    }
    if (has_scale(type)) {
        f.s = reinterpret_cast<fastf_t *>(base + off);
        off += sizeof(fastf_t);
    }
    if (has_normal(type)) f.n = reinterpret_cast<fastf_t *>(base + off);
    return f;
}

// Adds a directory entry for the name and then stores the record under it. The caller gives the
// record up: pnts_gen and pnts_read return this result directly and do not touch the record again.
int pnts_put_object(struct ged *gedp, const char *name, struct rt_db_internal *internal) {
    unsigned char minor = static_cast<unsigned char>(internal->idb_minor_type);
    struct directory *dp = db_diradd(gedp->dbip, name, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
    if (!dp) {
        rt_db_free_internal(internal);
        zu_vls_printf(gedp->ged_result, "Unable to add %s to the database.", name);
        return GED_ERROR;
    }
    if (rt_db_put_internal(dp, gedp->dbip, internal, nullptr) < 0) {
        // The entry was added with a placeholder address. Stored data needs deleting only if the
        // write got far enough to replace that address, but the directory entry is removed in both
        // cases, so the name is free again.
        if (dp->d_addr != RT_DIR_PHONY_ADDR) db_delete(gedp->dbip, dp);
        db_dirdelete(gedp->dbip, dp);
        zu_vls_printf(gedp->ged_result, "Database write failure.");
        return GED_ERROR;
    }
    return GED_OK;
}

// Shared start of the subcommands: drops the subcommand's name, parses the options and insists on
// exactly two operands. A result of -1 means go on, with the operands in argv[0] and argv[1]. Any
// other result is the finished status, which callers recognise by its being zero or more.
int pnts_args(struct ged *gedp, int &argc, const char **&argv, const char *usage,
              struct zu_opt_desc *d, const int &help) {
    // argc and argv are references, so these steps also move the caller's own variables.
    argc--, argv++;
    const int left = argc ? zu_opt_parse(nullptr, argc, argv, d) : 0;
    // help refers to the variable that the option table fills, so its value has meaning only after
    // the parse. No words at all also print the help and count as success, while a failed parse
    // falls through to the error below.
    if (argc == 0 || (left >= 0 && help)) {
        _ged_cmd_help(gedp, usage, d);
        return GED_OK;
    }
    if (left != 2) {
        _ged_cmd_help(gedp, usage, d);
        return GED_ERROR;
    }
    argc = left;
    return -1;
}

namespace {

// Fills a database record with an empty cloud. The record owns the cloud from here on, so
// rt_db_free_internal is the way to release it. With an unknown type the zeroed memory leaves the
// point list null, and whoever learns the type later must create the list head.
void new_cloud(rt_db_internal *ip, rt_pnt_type type, double scale) {
    RT_DB_INTERNAL_INIT(ip);
    ip->idb_major_type = 1;
    ip->idb_minor_type = ID_PNTS;
    ip->idb_functab = &OBJ[ID_PNTS];
    auto *pnts = static_cast<rt_pnts_internal *>(zu_calloc(1, sizeof(rt_pnts_internal), "pnts"));
    pnts->magic = RT_PNTS_INTERNAL_MAGIC;
    pnts->scale = scale;
    pnts->type = type;
    ip->idb_ptr = pnts;
    if (type != RT_PNT_UNKNOWN) {
        pnts->point = _ged_pnts_new_pnt(type);
        _ged_pnts_init_head_pnt(pnts);
    }
}

/// The unit factor of a text: a number as given, else millimetres per unit; negative when bad.
double unit_factor(const char *text) {
    char *end = nullptr;
    // strtod sets errno on overflow but does not clear it on success, so an old value would make a
    // good number look bad.
    errno = 0;
    const double v = std::strtod(text, &end);
    // The number must use up the whole text. "25.4" is returned as it is, while ".15m" stops at
    // the m and goes to zu_mm_value. A negative number is returned too, and callers refuse it as
    // they do a bad unit.
    if (end != text && *end == '\0' && errno == 0) return v;
    return zu_mm_value(text);
}

// Samples an object with rays and stores the hits as a new cloud with normals. Both names are
// checked before the sampling, so a wrong name costs no ray work.
int pnts_gen(struct ged *gedp, int argc, const char **argv) {
    static const char *usage = "Usage: pnts gen [options] <obj> <output_pnts>\n\n";
    int help = 0, surface = 0, grid = 0, rnd = 0, sobol = 0, max_pnts = 0, max_time = 0;
    fastf_t tol = 0;
    zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &help, "Print help and exit"},
        {"t", "tolerance", "#", &zu_opt_fastf_t, &tol, "Specify sampling grid spacing (in mm)."},
        {"", "surface", "", nullptr, &surface, "Save only first and last points along ray."},
        {"", "grid", "", nullptr, &grid, "Sample using a gridded ray pattern (default)."},
        {"", "rand", "", nullptr, &rnd, "Sample using a random Marsaglia ray pattern on the bounding sphere."},
        {"", "sobol", "", nullptr, &sobol, "Sample using a Sobol pseudo-random Marsaglia ray pattern on the bounding sphere."},
        {"", "max-pnts", "(int)", &zu_opt_int, &max_pnts, "Maximum number of pnts to return per non-grid sampling method."},
        {"", "max-time", "(int)", &zu_opt_int, &max_time, "Maximum time to spend per-method (in seconds) when using non-grid sampling."},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    const int r = pnts_args(gedp, argc, argv, usage, d, help);
    if (r >= 0) return r;
    if (!db_lookup(gedp->dbip, argv[0], 0)) {
        zu_vls_printf(gedp->ged_result, "Error: object %s doesn't exist!\n", argv[0]);
        return GED_ERROR;
    }
    if (db_lookup(gedp->dbip, argv[1], 0)) {
        zu_vls_printf(gedp->ged_result, "%s already exists.", argv[1]);
        return GED_ERROR;
    }
    int flags = (surface ? RT_SAMPLE_SURFACE_ONLY : 0) | (grid ? RT_SAMPLE_GRID : 0) |
                (rnd ? RT_SAMPLE_RANDOM : 0) | (sobol ? RT_SAMPLE_SOBOL : 0);
    // With no method chosen the grid is used, and the surface option still applies.
    if (!grid && !rnd && !sobol) flags = RT_SAMPLE_GRID | (surface ? RT_SAMPLE_SURFACE_ONLY : 0);
    // A missing or nearly zero tolerance is replaced by one hundredth of the diagonal of the
    // object's bounding box. A box of 30 by 40 by 0 mm has a diagonal of 50 and gives 0.5 mm. If
    // the bounds cannot be found, tol keeps its value.
    if (std::fabs(tol) < 1e-8) {
        point_t lo, hi;
        const char *objs[] = {argv[0]};
        if (rt_obj_bounds(gedp->ged_result, gedp->dbip, 1, objs, 0, lo, hi) == 0)
            tol = 0.01 * std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                   (hi[2] - lo[2]) * (hi[2] - lo[2]));
        zu_log("Note - no tolerance specified, using %f\n", tol);
    }
    rt_db_internal internal;
    // The sampler makes the cloud's list head itself: the record starts without one.
    new_cloud(&internal, RT_PNT_UNKNOWN, 0);
    auto *pnts = static_cast<rt_pnts_internal *>(internal.idb_ptr);
    // The type is set after new_cloud and not passed to it, because new_cloud would create a list
    // head for a known type.
    pnts->type = RT_PNT_TYPE_NRM;
    zn_tol ztol = ZN_TOL_INIT_STD;
    ztol.dist = tol;
    // The squared distance is kept beside the distance, so both must be replaced together.
    ztol.dist_sq = tol * tol;
    fastf_t avg = 0;
    // Written as !(tol > 0) so that zero, negative and NaN values are all refused. The test comes
    // first, so the sampler is not started with such a spacing.
    if (!(tol > 0) || rt_gen_obj_pnts(pnts, &avg, gedp->dbip, argv[0], &ztol, flags, max_pnts,
                                      max_time, 2) != 0) {
        rt_db_free_internal(&internal);
        zu_vls_printf(gedp->ged_result, "Error: point generation failed\n");
        return GED_ERROR;
    }
    zu_vls_printf(gedp->ged_result, "Generated pnts object %s with %ld points, avg. partition thickness %g",
                  argv[1], static_cast<long>(pnts->count), avg);
    return pnts_put_object(gedp, argv[1], &internal);
}

}  // namespace

// Reads one point per line and appends it to the cloud. Returns 0, or 1 with a message when the
// format cannot be determined or a line has the wrong number of words. On failure the points read
// so far stay in the cloud, which the caller still owns and must free. Lengths are multiplied by
// factor to get millimetres.
int pnts_read_file(struct zu_vls *msg, FILE *fp, rt_pnts_internal *pnts, const char *fmt_in,
                   double factor) {
    std::string fmt = fmt_in ? fmt_in : "";
    zu_vls line;
    zu_vls_init(&line);
    std::vector<const char *> starts;
    std::vector<size_t> lens;
    long count = 0;
    int ret = 0;
    while (zu_vls_gets(&line, fp) >= 0) {
        // The word list holds pointers into this buffer, so the buffer must not be emptied or
        // refilled until the words have been used.
        const char *text = zu_vls_cstr(&line);
        // The words of the line, in place.
        starts.clear();
        lens.clear();
        for (const char *p = text; *p;) {
            while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
            const char *q = p;
            while (*q && !std::isspace(static_cast<unsigned char>(*q))) ++q;
            if (q > p) {
                starts.push_back(p);
                lens.push_back(static_cast<size_t>(q - p));
            }
            p = q;
        }
        // Blank lines are skipped before the format is considered, so they neither fix the type
        // nor count as an error.
        const int nwords = static_cast<int>(starts.size());
        if (nwords == 0) {
            zu_vls_trunc(&line, 0);
            continue;
        }
        // This can only happen on the first line that has words. Its word count chooses the type,
        // and the later lines must then fit that type. The list head is created here because
        // new_cloud leaves it out for an unknown type.
        if (pnts->type == RT_PNT_UNKNOWN) {
            zu_log("Warning - no point format specified, trying to match template xyz[ijk][s][rgb]\n");
            pnts->type = _ged_pnts_fmt_guess(nwords);
            if (pnts->type == RT_PNT_UNKNOWN) {
                zu_vls_printf(msg, "Error: could not determine point type, aborting\n");
                ret = 1;
                break;
            }
            fmt = _ged_pnt_default_fmt_str(pnts->type);
            zu_log("Assuming format %s\n", fmt.c_str());
            pnts->point = _ged_pnts_new_pnt(pnts->type);
            _ged_pnts_init_head_pnt(pnts);
        }
        // A wrong number of words ends the whole read, unlike an unreadable number further down,
        // which drops just its own line.
        if (!_ged_pnts_fmt_match(pnts->type, nwords)) {
            zu_vls_printf(msg, "found invalid number count %d for point type, aborting:\n%s\n", nwords, text);
            ret = 1;
            break;
        }
        // The point belongs to this loop until _ged_pnts_add takes it into the list, so a line
        // that is given up must free it.
        void *point = _ged_pnts_new_pnt(pnts->type);
        bool good = true;
        for (int k = 0; k < nwords && good; ++k) {
            char *end = nullptr;
            const double v = std::strtod(starts[k], &end);
            // The conversion must stop exactly at the end of the word. "1.5abc" stops after 1.5
            // and is refused.
            if (end != starts[k] + lens[k]) {
                const std::string word(starts[k], lens[k]);
                zu_log("Error - failed to read number %s\n", word.c_str());
                good = false;
                break;
            }
            // The k-th word is given its meaning by the k-th format character, so columns may come
            // in any order the format names. With format xyzs and factor 25.4, the line "1 2 3
            // 0.5" gives the position 25.4, 50.8, 76.2 and the scale 12.7.
            const char key = static_cast<size_t>(k) < fmt.size() ? fmt[k] : '\0';
            switch (key) {
                case 'x': case 'y': case 'z': _ged_pnt_v_set(point, pnts->type, key, v * factor); break;
                // Colours come in as 0 to 255 and are kept as 0 to 1, so 51 becomes 0.2. The unit
                // factor has no part in this.
                case 'r': case 'g': case 'b': _ged_pnt_c_set(point, pnts->type, key, v / 255.0); break;
                case 's': _ged_pnt_s_set(point, pnts->type, key, v * factor); break;
                case 'i': case 'j': case 'k': _ged_pnt_n_set(point, pnts->type, key, v * factor); break;
                default: break;
            }
        }
        // The words are no longer needed here, and the next line must start in an empty buffer.
        zu_vls_trunc(&line, 0);
        if (!good) {
            zu_free(point, "pnt");
            continue;
        }
        _ged_pnts_add(pnts, point);
        ++count;
    }
    zu_vls_free(&line);
    // Both error exits above leave the loop by break and also pass here, so the count matches the
    // points in the list even when the read fails.
    pnts->count = static_cast<uint64_t>(count);
    return ret;
}

namespace {

// Checks the units, the input file and the new name before it creates anything, then lets
// pnts_read_file fill the cloud. Without a unit option the factor stays 1, so the numbers are
// taken as millimetres.
int pnts_read(struct ged *gedp, int argc, const char **argv) {
    static const char *usage = "Usage: pnts read [options] <input_file> <pnts_obj> \n\nReads in point data.\n\n";
    int help = 0;
    const char *fmt = nullptr, *units = nullptr;
    fastf_t size = 0;
    zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &help, "Print help and exit"},
        {"f", "format", "[xyzijksrgb]", &zu_opt_str, &fmt, "Format of input data"},
        {"u", "units", "unit", &zu_opt_str, &units, "Either a named unit (e.g. in), number (implicit unit is mm) or a unit expression (.15m)"},
        {"", "size", "#", &zu_opt_fastf_t, &size, "Default size to use for points"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    const int r = pnts_args(gedp, argc, argv, usage, d, help);
    if (r >= 0) return r;
    double factor = 1;
    if (units) {
        factor = unit_factor(units);
        if (factor < 0) {
            zu_vls_printf(gedp->ged_result, "invalid unit specification: %s\n", units);
            return GED_ERROR;
        }
    }
    struct stat st;
    if (stat(argv[0], &st) != 0) {
        zu_vls_printf(gedp->ged_result, "Error: file %s does not exist\n", argv[0]);
        return GED_ERROR;
    }
    if (db_lookup(gedp->dbip, argv[1], 0)) {
        zu_vls_printf(gedp->ged_result, "Error: object %s already exists\n", argv[1]);
        return GED_ERROR;
    }
    FILE *fp = std::fopen(argv[0], "r");
    if (!fp) {
        zu_vls_printf(gedp->ged_result, "Could not open file '%s'.\n", argv[0]);
        return GED_ERROR;
    }
    rt_db_internal internal;
    // size becomes the default scale of the whole cloud, which is separate from a scale read for a
    // single point.
    new_cloud(&internal, _ged_pnts_fmt_type(fmt), size);
    auto *pnts = static_cast<rt_pnts_internal *>(internal.idb_ptr);
    const int failed = pnts_read_file(gedp->ged_result, fp, pnts, fmt, factor);
    std::fclose(fp);
    // Freeing the record also drops the points read before the failure, so a partly read file adds
    // nothing to the database.
    if (failed) {
        rt_db_free_internal(&internal);
        return GED_ERROR;
    }
    zu_vls_printf(gedp->ged_result, "Generated pnts object %s with %ld points", argv[1],
                  static_cast<long>(pnts->count));
    return pnts_put_object(gedp, argv[1], &internal);
}

// Turns a colour of 0..1 into bytes. Returns false for a part outside that range; the negated test
// also catches NaN, which fails both comparisons. In that case out may be partly filled and must
// not be used.
bool color_bytes(const zu_color *c, int out[3]) {
    for (int k = 0; k < 3; ++k) {
        const double v = c->zuc_rgb[k];
        if (!(v >= 0 && v <= 1)) return false;
        // Rounding, not truncation, brings back the byte that was read: 51 / 255 * 255 may come
        // out just below 51. A value of 0.5 gives 127.5 and is rounded to 128.
        out[k] = static_cast<int>(std::lround(v * 255));
    }
    return true;
}

}  // namespace

// Writes the points as text, one per line, with a PLY header first if asked. The values go out as
// stored, with no unit conversion. Returns 0, or 1 when a colour cannot be turned into bytes. The
// stream stays open for the caller to close.
int pnts_write_file(struct zu_vls *msg, FILE *fp, const rt_pnts_internal *pnts, const char *name,
                    int precision, int ply) {
    const int type = pnts->type;
    // Zero means that no precision was given; negative values are treated the same way.
    const int prec = precision > 0 ? precision : 17;
    if (ply) {
        std::fprintf(fp, "ply\nformat ascii 1.0\ncomment %s\n", name);
        std::fprintf(fp, "element vertex %ld\n", static_cast<long>(pnts->count));
        std::fprintf(fp, "property double x\nproperty double y\nproperty double z\n");
        // The header promises position, normal, colour in this order, and the loop below must
        // write its columns in the same order. The vertex count is taken from the record, not from
        // a walk of the list.
        if (has_normal(type)) std::fprintf(fp, "property double nx\nproperty double ny\nproperty double nz\n");
        if (has_color(type)) std::fprintf(fp, "property uchar red\nproperty uchar green\nproperty uchar blue\n");
        std::fprintf(fp, "element face 0\nend_header\n");
    }
    const zu_list *head = static_cast<const zu_list *>(pnts->point);
    // A cloud without a list head has no points, so an empty text file or a bare PLY header is a
    // valid result.
    if (!head) return 0;
    // Each line is made whole before it is written, so that a point that cannot be written
    // leaves the lines before it as a file that reads back.
    std::string line;
    // Appends one number to the line, after a space unless the line is empty. The first snprintf
    // only measures, so no precision can overrun a fixed buffer. With 2 digits, 1.5 as a second
    // column is " 1.50", 5 characters: the line grows by 6 to hold the closing null and is then
    // cut back by 1.
    auto put = [&line](int digits, double v) {
        const char *sep = line.empty() ? "" : " ";
        const int n = std::snprintf(nullptr, 0, "%s%.*f", sep, digits, v);
        if (n <= 0) return;
        const size_t at = line.size();
        line.resize(at + static_cast<size_t>(n) + 1);
        std::snprintf(&line[at], static_cast<size_t>(n) + 1, "%s%.*f", sep, digits, v);
        line.resize(at + static_cast<size_t>(n));
    };
    // The list is a ring and its head is not a point, so the walk starts after the head and ends
    // on coming back to it. The list links sit at the start of a point, so l can be passed to
    // pnt_access as the point itself.
    for (zu_list *l = head->forw; l != head; l = l->forw) {
        pnt_fields f = pnt_access(l, type);
        int rgb[3];
        if (f.c && !color_bytes(f.c, rgb)) {
            zu_vls_printf(msg, "Error: cannot process point color\n");
            return 1;
        }
        line.clear();
        for (int k = 0; k < 3; ++k) put(prec, f.v[k]);
        if (f.n)
            for (int k = 0; k < 3; ++k) put(prec, f.n[k]);
        // The PLY header declares no scale property, so a scale column there would shift the
        // colours out of place.
        if (f.s && !ply) put(prec, *f.s);
        if (f.c)
            for (int k = 0; k < 3; ++k) line += " " + std::to_string(rgb[k]);
        line += '\n';
        std::fputs(line.c_str(), fp);
    }
    return 0;
}

namespace {

// Looks up and checks the object before the output file is created, so a wrong name or type leaves
// no empty file behind.
int pnts_write(struct ged *gedp, int argc, const char **argv) {
    static const char *usage = "Usage: pnts write [options] <pnts_obj> <output_file>\n\nWrites out data based on the point type, one row per point, using a format of x y z [i j k] [scale] [R G B] (bracketed groups may or may not be present depending on point type.)\n\n";
    int help = 0, precision = 0, ply = 0;
    zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &help, "Print help and exit"},
        {"p", "precision", "#", &zu_opt_int, &precision, "Number of digits after decimal to use when printing out numbers (default 17)"},
        {"", "ply", "", nullptr, &ply, "Write output using PLY format instead of x y z [i j k] [scale] [R G B] text file"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    const int r = pnts_args(gedp, argc, argv, usage, d, help);
    if (r >= 0) return r;
    struct stat st;
    // lstat looks at the name itself and does not follow a link, so even a link that leads nowhere
    // counts as an existing file.
    if (lstat(argv[1], &st) == 0) {
        zu_vls_printf(gedp->ged_result, "Error: file %s already exists\n", argv[1]);
        return GED_ERROR;
    }
    struct directory *dp = db_lookup(gedp->dbip, argv[0], 1);
    if (!dp) {
        zu_vls_printf(gedp->ged_result, "Unable to find %s in the database.", argv[0]);
        return GED_OK;
    }
    rt_db_internal internal;
    if (rt_db_get_internal(&internal, dp, gedp->dbip, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database read failure.");
        return GED_ERROR;
    }
    if (internal.idb_minor_type != ID_PNTS) {
        zu_vls_printf(gedp->ged_result, "pnts write: %s is not a pnts object!", argv[0]);
        rt_db_free_internal(&internal);
        return GED_ERROR;
    }
    auto *pnts = static_cast<rt_pnts_internal *>(internal.idb_ptr);
    if (pnts->type == RT_PNT_UNKNOWN) {
        zu_vls_printf(gedp->ged_result, "Error: unknown pnts type\n");
        rt_db_free_internal(&internal);
        return GED_ERROR;
    }
    if (pnts->type < 0 || pnts->type > RT_PNT_TYPE_COL_SCA_NRM) {
        zu_vls_printf(gedp->ged_result, "Error - pnts write: unsupported point type");
        rt_db_free_internal(&internal);
        return GED_OK;
    }
    const int fd = open(argv[1], O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    FILE *fp = fd >= 0 ? fdopen(fd, "wb+") : nullptr;
    if (!fp) {
        // If fdopen fails, the descriptor still belongs to this function and must be closed by
        // hand. Once it succeeds, fclose closes both.
        if (fd >= 0) close(fd);
        zu_vls_printf(gedp->ged_result, "Error: cannot open file %s for writing\n", argv[1]);
        rt_db_free_internal(&internal);
        return GED_ERROR;
    }
    const int failed = pnts_write_file(gedp->ged_result, fp, pnts, argv[0], precision, ply);
    std::fclose(fp);
    rt_db_free_internal(&internal);
    return failed ? GED_ERROR : GED_OK;
}

void pnts_help(struct ged *gedp, zu_opt_desc *d) {
    _ged_cmd_help(gedp, "Usage: pnts [options] [subcommand] [subcommand arguments]\n\n", d);
    zu_vls *out = gedp->ged_result;
    zu_vls_printf(out, "Subcommands:\n\n");
    zu_vls_printf(out, "  read  - Read data from an input file into a pnts object\n\n");
    zu_vls_printf(out, "  write - Write data from a point set into a file\n\n");
    zu_vls_printf(out, "  gen   - Generate a point set from the object and store the set in a points object.\n\n");
    zu_vls_printf(out, "  tri   - Generate unit or scaled triangles for each pnt in a point set. If no normal\n");
    zu_vls_printf(out, "          information is present, use origin at avg of all set points to make normals.\n\n");
}

}  // namespace

// Splits the command line at the first word that names a subcommand. Words before it are options
// of pnts itself, and the rest goes to the subcommand untouched. For "pnts -h read a b" pos is 2
// and one option is parsed here; for "pnts read -h" there are none, and pnts_read sees the -h.
int ged_pnts_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    int help = 0;
    zu_opt_desc d[] = {{"h", "help", "", nullptr, &help, "Print help and exit"},
                       {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    if (argc == 1) {
        pnts_help(gedp, d);
        return GED_OK;
    }
    struct Sub {
        const char *name;
        int (*run)(struct ged *, int, const char **);
    };
    static const Sub subs[] = {{"gen", pnts_gen}, {"read", pnts_read}, {"tri", pnts_tri}, {"write", pnts_write}};
    int pos = -1;
    const Sub *sub = nullptr;
    // The inner break leaves only the search through the table, so the !sub condition is what
    // stops the outer loop at the first match.
    for (int i = 1; i < argc && !sub; ++i)
        for (const Sub &s : subs)
            if (std::strcmp(argv[i], s.name) == 0) {
                pos = i;
                sub = &s;
                break;
            }
    const int nopts = (sub ? pos : argc) - 1;
    // The options are parsed in a copy, so any reordering by the parser cannot disturb the words
    // meant for the subcommand.
    std::vector<const char *> opts(argv + 1, argv + 1 + nopts);
    const int left = nopts ? zu_opt_parse(nullptr, nopts, opts.data(), d) : 0;
    // A request for help is answered first, whether or not a subcommand was named.
    if (help) {
        pnts_help(gedp, d);
        return GED_OK;
    }
    if (!sub) {
        zu_vls_printf(gedp->ged_result, "pnts: no valid subcommand specified\n");
        pnts_help(gedp, d);
        return GED_ERROR;
    }
    if (left < 0) {
        pnts_help(gedp, d);
        return GED_ERROR;
    }
    // The subcommand's own name is passed as its argv[0], which pnts_args then drops.
    return sub->run(gedp, argc - pos, argv + pos);
}

// Each call must bring the words collected so far. With one to five words the ones present are
// checked and the next value is asked for; with six the read is run. Earlier values are checked
// again on each call, so a bad one is reported before another question is asked.
int ged_make_pnts_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls *out = gedp->ged_result;
    zu_vls_trunc(out, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc >= 7) {
        zu_vls_printf(out, "Usage: %s %s", argv[0], "point_cloud_name filename_with_path file_format file_data_units default_point_size");
        return GED_ERROR;
    }
    // Returns GED_MORE so that a prompt can be told apart from success and failure. The text goes
    // through %s and is not taken as a format.
    auto prompt = [out](const char *text) {
        zu_vls_printf(out, "%s", text);
        return GED_MORE;
    };
    if (argc == 1) return prompt("Enter point-cloud name: ");
    if (db_lookup(gedp->dbip, argv[1], 0)) {
        zu_vls_printf(out, "%s already exists.", argv[1]);
        return GED_ERROR;
    }
    if (argc == 2) return prompt("Enter point file path and name: ");
    if (argc == 3) return prompt("Enter file data format (xyzrgbsijk?): ");
    if (_ged_pnts_fmt_type(argv[3]) == RT_PNT_UNKNOWN) {
        zu_vls_printf(out, "could not validate format string: %s\n", argv[3]);
        return GED_ERROR;
    }
    if (argc == 4)
        return prompt("Enter file data units (um|mm|cm|m|km|in|ft|yd|mi)\nor conversion factor from file data units to millimeters: ");
    if (unit_factor(argv[4]) < 0) {
        zu_vls_trunc(out, 0);
        zu_vls_printf(out, "invalid unit specification: %s\n", argv[4]);
        return GED_ERROR;
    }
    if (argc == 5) return prompt("Enter default point size: ");
    char *end = nullptr;
    const double size = std::strtod(argv[5], &end);
    // An empty word leaves end at its start, and a word such as "5x" leaves text over. Both are
    // refused.
    if (end == argv[5] || *end != '\0') {
        zu_vls_printf(out, "Invalid default point size '%s'\n", argv[5]);
        return GED_ERROR;
    }
    if (size < 0) {
        zu_vls_printf(out, "Default point size '%lf' must be non-negative.\n", size);
        return GED_ERROR;
    }
    // The words form a "pnts read" command. The file and the object name change places, because
    // here the name comes first while pnts_read wants the file first. The size is passed on as
    // typed, so it is not rounded by printing it again. The count of 10 leaves out the closing
    // null.
    const char *words[] = {"pnts", "read", "--size", argv[5], "--format", argv[3], "--units",
                           argv[4], argv[2], argv[1], nullptr};
    return vud_odov(gedp, 10, words);
}
