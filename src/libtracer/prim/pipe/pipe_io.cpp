// Moving a pipe in and out of database objects (v4 record, v5 body), its matrix slot, release,
// description, text access and default record.

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/pipe.h>
#include <tracer/raytrace.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>



#include <string>
#include <vector>

#include "pipe_private.h"

namespace {

constexpr size_t kPointBytes = 48;  // six doubles a point
// Where the points start in a v4 record: the tag is at byte 0, the point count at 18 and the
// number of extra granules at 22, each number four bytes long, so 22 + 4 = 26.
constexpr size_t kV4Head = 26;
// The v4 export rounds its length up to a multiple of this.
constexpr size_t kGranule = 128;

// Stands in for a missing matrix on import, so the points still go through the same code and come
// out unchanged.
const mat_t kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The database pointer is optional and is checked only when given; the other two must be there.
void check_args(const rt_db_internal *ip, const zu_external *ep, const db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    RT_CK_DB_INTERNAL(ip);
}

// Sets ip up as an ID_PIPE object with a new empty pipe of `n` recorded points.
rt_pipe_internal *new_pipe(rt_db_internal *ip, int n) {
    // Whatever idb_ptr held before is overwritten without being freed, so ip must not own a record
    // on entry. `n` is only noted in point_count; the caller links the points.
    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_PIPE;
    ip->idb_functab = &OBJ[ID_PIPE];
    auto *pip = static_cast<rt_pipe_internal *>(
        zu_calloc(1, sizeof(rt_pipe_internal), "struct rt_pipe_internal"));
    pip->magic = RT_PIPE_INTERNAL_MAGIC;
    ZU_LIST_INIT(&pip->points);
    pip->point_count = n;
    ip->idb_ptr = pip;
    return pip;
}

// A value within 2^-23 of an integer printed as that integer.
double snap(double v) {
    const double r = nearbyint(v);
    return fabs(v - r) < 1.1920928955078125e-07 ? r : v;
}

// The pipe of an export and its number of points, or the export's failure: -1 for another
// type or a list never initialised.
int exportable(const rt_db_internal *ip, const zu_external *ep, const db_i *dbip,
               const rt_pipe_internal **pip) {
    if (dbip) RT_CK_DBI(dbip);
    RT_CK_DB_INTERNAL(ip);
    if (ip->idb_type != ID_PIPE) return -1;
    *pip = pipe_prim::record_of(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    // Tested here because count() answers 0 for such a list, which the exports would take for a
    // pipe with too few points and answer with -4 instead of -1.
    if ((*pip)->points.magic == 0) return -1;
    // The number comes from walking the list, not from point_count, so the buffer sizes the
    // exports work out from it fit the points they write.
    return pipe_prim::count(&(*pip)->points);
}

// Builds the text once and sends it to the log or to vls; vls may be null when to_log is set.
// Lengths are multiplied by mm2local.
void point_lines(zu_vls *vls, const wdb_pipe_pnt *pp, double mm2local, bool to_log) {
    char buf[256];
    const char *lines[4];
    std::string text[4];
    snprintf(buf, sizeof(buf), "\tat (%g %g %g)\n", pp->coord[X] * mm2local,
             pp->coord[Y] * mm2local, pp->coord[Z] * mm2local);
    text[0] = buf;
    snprintf(buf, sizeof(buf), "\tbend radius = %g\n", pp->bend_radius * mm2local);
    text[1] = buf;
    // The inner diameter is shown only for a pipe with a bore.
    if (pp->id > 0.0)
        snprintf(buf, sizeof(buf), "\tod=%g, id=%g\n", pp->od * mm2local, pp->id * mm2local);
    else
        snprintf(buf, sizeof(buf), "\tod=%g\n", pp->od * mm2local);
    text[2] = buf;
    for (int i = 0; i < 3; i++) lines[i] = text[i].c_str();
    if (to_log) {
        zu_log("Pipe Vertex:\n");
        for (int i = 0; i < 3; i++) zu_log("%s", lines[i]);
    } else {
        zu_vls_strcat(vls, "Pipe Vertex:\n");
        for (int i = 0; i < 3; i++) zu_vls_strcat(vls, lines[i]);
    }
}

}  // namespace

int pipe_prim::count(const zu_list *head) {
    // A zeroed head has null links, so the walk round the ring must not start.
    if (head->magic == 0) return 0;
    int n = 0;
    for (const zu_list *p = head->forw; p != head; p = p->forw) n++;
    return n;
}

// The result holds pointers to the pipe's own points in list order. They stay good only as long as
// those points are in the pipe and must not be freed through it.
std::vector<const wdb_pipe_pnt *> pipe_prim::point_list(const rt_pipe_internal *pip) {
    std::vector<const wdb_pipe_pnt *> pts;
    if (pip->points.magic == 0) return pts;
    for (const wdb_pipe_pnt *p = first(&pip->points); p; p = next(&pip->points, p)) {
        WDB_PIPESEG_CK(p);
        pts.push_back(p);
    }
    return pts;
}

wdb_pipe_pnt *pipe_prim::append(zu_list *head, const point_t coord, double id, double od,
                                double bend) {
    auto *pp = static_cast<wdb_pipe_pnt *>(zu_calloc(1, sizeof(wdb_pipe_pnt), "struct wdb_pipe_pnt"));
    pp->l.magic = WDB_PIPESEG_MAGIC;
    VMOVE(pp->coord, coord);
    pp->id = id;
    pp->od = od;
    pp->bend_radius = bend;
    // Inserting before the head of the ring puts the point at the end of the list, so calls in
    // file order keep that order.
    zu_list_insert(head, &pp->l);
    return pp;
}

extern "C" {

// Decision: the count is a signed 32-bit number and lengths are formed in 64 bits; a body whose
// length is not 4 + 48 n (or whose count is negative) is not read.
int rt_pipe_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                    const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    if (!ep->ext_buf || ep->ext_nbytes < 4) return -1;
    const int32_t n = (int32_t)zu_glong(ep->ext_buf);
    // The negative test comes first, because a negative count turned into an unsigned number would
    // become huge. Two points need 4 + 2 * 48 = 100 bytes exactly.
    if (n < 0 || (uint64_t)ep->ext_nbytes != 4 + (uint64_t)n * kPointBytes) return -1;
    rt_pipe_internal *pip = new_pipe(ip, n);
    if (n > 0) {
        std::vector<double> vec((size_t)n * 6);
        zu_cv_ntohd(vec.data(), ep->ext_buf + 4, vec.size());
        for (int32_t k = 0; k < n; k++) {
            const double *v = &vec[(size_t)k * 6];
            // A v5 point is x, y, z, inner diameter, outer diameter, bend radius; the first three
            // values of v serve as the coordinate.
            pipe_prim::append(&pip->points, v, v[3], v[4], v[5]);
        }
    }
    // The matrix is applied in place, with ip as both source and target. rt_pipe_mat allows this,
    // and the two point counts agree because they are the same record.
    return rt_pipe_mat(ip, mat ? mat : kIdentity, ip);
}

int rt_pipe_export5(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip) {
    const rt_pipe_internal *pip = nullptr;
    const int n = exportable(ip, ep, dbip, &pip);
    if (n < 0) return -1;
    // The v5 export wants two points, enough for one segment. The v4 export accepts a single one.
    if (n < 2) return -4;
    const size_t nbytes = 4 + (size_t)n * kPointBytes;
    ep->ext_nbytes = nbytes;
    // Allocated here and handed over through ep; any earlier buffer in ep is not freed.
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, nbytes, "pipe external"));
    zu_plong(ep->ext_buf, (uint32_t)n);
    std::vector<double> vec((size_t)n * 6);
    size_t i = 0;
    for (wdb_pipe_pnt *pp = pipe_prim::first(&pip->points); pp;
         pp = pipe_prim::next(&pip->points, pp)) {
        WDB_PIPESEG_CK(pp);
        // The order of these six values has to match the one rt_pipe_import5 reads. Each is a
        // length and is scaled by local2mm.
        vec[i++] = pp->coord[X] * local2mm;
        vec[i++] = pp->coord[Y] * local2mm;
        vec[i++] = pp->coord[Z] * local2mm;
        vec[i++] = pp->id * local2mm;
        vec[i++] = pp->od * local2mm;
        vec[i++] = pp->bend_radius * local2mm;
    }
    zu_cv_htond(ep->ext_buf + 4, vec.data(), vec.size());
    return 0;
}

// Decision: a count whose points do not fit in the record answers -1 without reading.
int rt_pipe_import4(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                    const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    const unsigned char *rp = ep->ext_buf;
    if (!rp || ep->ext_nbytes < 1 || rp[0] != 'w') {
        zu_log("rt_pipe_import4: defective record\n");
        return -1;
    }
    if (ep->ext_nbytes < kV4Head) return -1;
    const int32_t n = (int32_t)zu_glong(rp + 18);
    // The record may be longer than its points because it is padded to whole granules. Two points
    // need 26 + 96 = 122 bytes, which fit in one granule of 128.
    if (n > 0 && kV4Head + (uint64_t)n * kPointBytes > (uint64_t)ep->ext_nbytes) return -1;
    rt_pipe_internal *pip = new_pipe(ip, n);
    // A count below one gives an empty pipe and counts as success.
    if (n < 1) return 0;
    if (!mat) mat = kIdentity;
    // The matrix keeps its uniform scale in the last entry, as a divisor: with 0.5 there, an outer
    // diameter of 10 becomes 20. MAT4X3PNT handles the coordinates, but the plain lengths have to
    // be divided by hand.
    const double scale = mat[15];
    for (int32_t k = 0; k < n; k++) {
        double v[6];
        zu_cv_ntohd(v, rp + kV4Head + (size_t)k * kPointBytes, 6);
        point_t c;
        MAT4X3PNT(c, mat, v);
        // The v4 order differs from v5: the bend radius comes before the two diameters, hence the
        // indices 4, 5, 3.
        pipe_prim::append(&pip->points, c, v[4] / scale, v[5] / scale, v[3] / scale);
    }
    return 0;
}

int rt_pipe_export4(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip) {
    const rt_pipe_internal *pip = nullptr;
    const int n = exportable(ip, ep, dbip, &pip);
    if (n < 0) return -1;
    if (n < 1) return -4;
    // Rounded up to whole granules. Two points give (122 + 127) / 128 = 1, and three give (170 +
    // 127) / 128 = 2.
    const size_t granules = (kV4Head + (size_t)n * kPointBytes + kGranule - 1) / kGranule;
    ep->ext_nbytes = granules * kGranule;
    // Zeroed memory, so header bytes not set below and the padding after the last point are zero.
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, ep->ext_nbytes, "pipe external"));
    unsigned char *rp = ep->ext_buf;
    rp[0] = 'w';
    zu_plong(rp + 18, (uint32_t)n);
    // The number of granules after the first, so a pipe that fits in one stores 0.
    zu_plong(rp + 22, (uint32_t)(granules - 1));
    size_t k = 0;
    for (wdb_pipe_pnt *pp = pipe_prim::first(&pip->points); pp;
         pp = pipe_prim::next(&pip->points, pp), k++) {
        WDB_PIPESEG_CK(pp);
        const double v[6] = {pp->coord[X] * local2mm, pp->coord[Y] * local2mm,
                             pp->coord[Z] * local2mm, pp->bend_radius * local2mm,
                             pp->id * local2mm,       pp->od * local2mm};
        zu_cv_htond(rp + kV4Head + k * kPointBytes, v, 6);
    }
    return 0;
}

// Writes the transformed points of ip into points rop already has; none are created. Missing
// arguments change nothing and answer 0, differing point counts answer 1.
int rt_pipe_mat(struct rt_db_internal *rop, const mat_t mat, const struct rt_db_internal *ip) {
    if (!rop || !mat || !ip) return 0;
    rt_pipe_internal *out = pipe_prim::record_of(rop);
    const rt_pipe_internal *in = pipe_prim::record_of(ip);
    if (out->point_count != in->point_count) return 1;
    const double scale = mat[15];
    wdb_pipe_pnt *o = pipe_prim::first(&out->points);
    // Both lists are walked in step, and the walk ends with the shorter one.
    for (const wdb_pipe_pnt *p = pipe_prim::first(&in->points); p && o;
         p = pipe_prim::next(&in->points, p), o = pipe_prim::next(&out->points, o)) {
        WDB_PIPESEG_CK(p);
        WDB_PIPESEG_CK(o);
        point_t c;
        // Goes through a local point because rop and ip may be the same object; writing straight
        // to the target would change x while y and z still need it.
        MAT4X3PNT(c, mat, p->coord);
        VMOVE(o->coord, c);
        o->id = p->id / scale;
        o->od = p->od / scale;
        o->bend_radius = p->bend_radius / scale;
    }
    return 0;
}

void rt_pipe_ifree(struct rt_db_internal *ip) {
    rt_pipe_internal *pip = pipe_prim::record_of(ip);
    // A list that was never initialised has null links and holds no points, so it is skipped.
    if (pip->points.magic != 0) {
        while (!ZU_LIST_IS_EMPTY(&pip->points)) {
            auto *pp = reinterpret_cast<wdb_pipe_pnt *>(pip->points.forw);
            WDB_PIPESEG_CK(pp);
            // Unlinked before it is freed, so the head leads to the next point on the following
            // round.
            zu_list_dequeue(&pp->l);
            zu_free(pp, "wdb_pipe_pnt");
        }
    }
    // Cleared before the memory goes, and idb_ptr is nulled below, so the released record is not
    // taken for a live pipe.
    pip->magic = 0;
    zu_free(pip, "pipe ifree");
    ip->idb_ptr = nullptr;
}

int rt_pipe_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                     double mm2local) {
    const rt_pipe_internal *pip = pipe_prim::record_of(ip);
    char buf[256];
    snprintf(buf, sizeof(buf), "pipe with %d points\n", pip->point_count);
    zu_vls_strcat(str, buf);
    // Without verbose, or with a list never initialised, the headline is the whole description.
    if (!verbose || pip->points.magic == 0) return 0;
    int k = 0;
    for (const wdb_pipe_pnt *pp = pipe_prim::first(&pip->points); pp;
         pp = pipe_prim::next(&pip->points, pp), k++) {
        WDB_PIPESEG_CK(pp);
        snprintf(buf, sizeof(buf), "\t%d ", k);
        zu_vls_strcat(str, buf);
        snprintf(buf, sizeof(buf), "\tbend radius = %g", snap(pp->bend_radius * mm2local));
        zu_vls_strcat(str, buf);
        snprintf(buf, sizeof(buf), "  od=%g", snap(pp->od * mm2local));
        zu_vls_strcat(str, buf);
        // As in point_lines, a pipe without a bore has no inner diameter in its text.
        if (pp->id > 0.0) {
            snprintf(buf, sizeof(buf), ", id  = %g", snap(pp->id * mm2local));
            zu_vls_strcat(str, buf);
        }
        zu_vls_strcat(str, "\n");
        snprintf(buf, sizeof(buf), "\t  at=(%g, %g, %g)\n", snap(pp->coord[X] * mm2local),
                 snap(pp->coord[Y] * mm2local), snap(pp->coord[Z] * mm2local));
        zu_vls_strcat(str, buf);
    }
    return 0;
}

int rt_pipe_get(struct zu_vls *logstr, const struct rt_db_internal *ip, const char *attr) {
    rt_pipe_internal *pip = pipe_prim::record_of(ip);
    const int n = pipe_prim::count(&pip->points);
    if (!attr) {
        zu_vls_strcat(logstr, "pipe");
        int k = 0;
        for (const wdb_pipe_pnt *pp = pipe_prim::first(&pip->points); pp;
             pp = pipe_prim::next(&pip->points, pp), k++) {
            // Twenty-five significant digits are more than a double needs to be read back without
            // loss. Values are in stored units, with no conversion.
            zu_vls_printf(logstr, " V%d { %.25G %.25G %.25G } O%d %.25G I%d %.25G R%d %.25G", k,
                          V3ARGS(pp->coord), k, pp->od, k, pp->id, k, pp->bend_radius);
        }
        return 0;
    }
    // Only the first letter is looked at, and it is tested before the index is parsed because the
    // count takes no point number.
    if (attr[0] == 'N') {
        zu_vls_printf(logstr, "%d", n);
        return 0;
    }
    // "V2" means point 2, counted from 0, and a bare "V" means point 0. The test on attr[0] keeps
    // atoi from reading past the end of an empty name.
    const int k = attr[0] ? atoi(attr + 1) : 0;
    // In an empty pipe every index fails here, so the lookup below is made only for a point that
    // exists.
    if (k < 0 || k >= n) {
        zu_vls_printf(logstr, "segment number out of range (0 - %d)", n - 1);
        return 1;
    }
    const wdb_pipe_pnt *pp = rt_pipe_get_seg_i(pip, k);
    switch (attr[0]) {
        case 'V':
            zu_vls_printf(logstr, "%.25G %.25G %.25G", V3ARGS(pp->coord));
            return 0;
        case 'O':
            zu_vls_printf(logstr, "%.25G", pp->od);
            return 0;
        case 'I':
            zu_vls_printf(logstr, "%.25G", pp->id);
            return 0;
        case 'R':
            zu_vls_printf(logstr, "%.25G", pp->bend_radius);
            return 0;
        case 'P':
            // One point's full text gives the inner diameter before the outer one, the other way
            // round from the text of the whole pipe above.
            zu_vls_printf(logstr, " V%d { %.25G %.25G %.25G } I%d %.25G O%d %.25G R%d %.25G", k,
                          V3ARGS(pp->coord), k, pp->id, k, pp->od, k, pp->bend_radius);
            return 0;
        default:
            zu_vls_printf(logstr, "unrecognized attribute (%c), choices are V, I, O, R, or P",
                          attr[0]);
            return 1;
    }
}

int rt_pipe_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                   const char **argv) {
    rt_pipe_internal *pip = pipe_prim::record_of(ip);
    // Takes name and value pairs one at a time; a single argument left over is ignored. Pairs
    // before a failing one stay applied.
    while (argc >= 2) {
        if (pip->points.magic == 0) ZU_LIST_INIT(&pip->points);
        // Counted again for each pair, because the pair before may have added a point.
        const int n = pipe_prim::count(&pip->points);
        const char *name = argv[0];
        const char *value = argv[1];
        // The letter is tested before the digit so that an empty name is not read past its end.
        // The cast is needed because isdigit must not be given a negative char.
        if (!name[0] || !isdigit((unsigned char)name[1])) {
            zu_vls_printf(logstr, "no vertex number specified");
            return 1;
        }
        const int k = atoi(name + 1);
        // Naming the point just past the end adds it. With two points, "V2" first appends a copy
        // of point 1 and then sets its position, so a pipe can be built by naming 0, 1, 2 in turn.
        // A higher number finds no point and is refused.
        if (k == n) {
            if (n > 0) {
                const auto *last = reinterpret_cast<const wdb_pipe_pnt *>(pip->points.back);
                pipe_prim::append(&pip->points, last->coord, last->id, last->od,
                                  last->bend_radius);
            } else {
                // The first point of an empty pipe has nothing to copy, so it gets the origin, no
                // bore, outer diameter 10 and bend radius 20.
                const point_t origin = {0, 0, 0};
                pipe_prim::append(&pip->points, origin, 0.0, 10.0, 20.0);
            }
        }
        wdb_pipe_pnt *pp = rt_pipe_get_seg_i(pip, k);
        if (!pp) {
            zu_vls_printf(logstr, "vertex number out of range");
            return 1;
        }
        switch (name[0]) {
            case 'I':
                pp->id = atof(value);
                break;
            case 'O': {
                const double od = atof(value);
                // Negated so that a value that is not a number is refused as well. Text without a
                // number gives 0 and is refused too.
                if (!(od > 0.0)) {
                    zu_vls_printf(logstr, "outer diameter cannot be 0.0 or less");
                    return 1;
                }
                pp->od = od;
                break;
            }
            case 'R':
                pp->bend_radius = atof(value);
                break;
            case 'V': {
                double v[3];
                // Read into a local array first, so an incomplete value leaves the point's
                // position as it was.
                if (sscanf(value, " %lf %lf %lf ", &v[0], &v[1], &v[2]) != 3) {
                    zu_vls_printf(logstr, "incomplete vertex specification");
                    return 1;
                }
                VMOVE(pp->coord, v);
                break;
            }
            default:
                zu_vls_printf(logstr, "unrecognized attribute, choices are V, I, O, or R");
                return 1;
        }
        argc -= 2;
        argv += 2;
    }
    if (pip->points.magic == 0) ZU_LIST_INIT(&pip->points);
    // The geometry is checked once, after all pairs, since a pipe may break the rules for a while
    // as its points and sizes are set one by one.
    return rt_pipe_ck(&pip->points) ? 1 : 0;
}

// Makes a fixed two-point pipe from (0,0,0) to (1,1,1), with inner diameter 0.1 and both outer
// diameter and bend radius 1. The given diameter has no effect.
void rt_pipe_make(const struct rt_functab *ftp, struct rt_db_internal *intern, double diameter) {
    (void)diameter;
    RT_CK_DB_INTERNAL(intern);
    intern->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    intern->idb_type = ID_PIPE;
    // The caller's function table must be the one for pipes, since new_pipe sets that table in the
    // object.
    ZU_ASSERT(&OBJ[intern->idb_type] == ftp);
    rt_pipe_internal *pip = new_pipe(intern, 0);
    const point_t a = {0, 0, 0}, b = {1, 1, 1};
    pipe_prim::append(&pip->points, a, 0.1, 1.0, 1.0);
    pipe_prim::append(&pip->points, b, 0.1, 1.0, 1.0);
}

int rt_pipe_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip) {
    (void)ps;
    if (ip) RT_CK_DB_INTERNAL(ip);
    return 0;
}

void rt_pipe_print(const struct soltab *stp) { (void)stp; }

void rt_pipe_pnt_print(const struct wdb_pipe_pnt *pp, double mm2local) {
    WDB_PIPESEG_CK(pp);
    // The text goes to the log, so no string is needed and null is passed.
    point_lines(nullptr, pp, mm2local, true);
}

// Decision: an index outside 1 to the number of points appends nothing.
void rt_vls_pipe_pnt(struct zu_vls *vls, int n, const struct rt_db_internal *ip,
                     double mm2local) {
    rt_pipe_internal *pip = pipe_prim::record_of(ip);
    // Points are counted from 1 here, while rt_pipe_get and rt_pipe_adjust count from 0, hence the
    // n - 1.
    const wdb_pipe_pnt *pp = rt_pipe_get_seg_i(pip, n - 1);
    if (n < 1 || !pp) return;
    point_lines(vls, pp, mm2local, false);
}

}  // extern "C"
