// The metaball record: its control points, the field of each method, the bounding-sphere
// estimate and the bisection of a field crossing, v5 storage, the matrix slot and the text forms.

#include <arpa/inet.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/metaball.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <vector>

#include "metaball_private.h"

namespace {

// Keeps a metaball as one record with its control points on a circular list, and works out from
// that list the field, the bounding radius and the stored and text forms. A record starts empty in
// rt_metaball_make or filled in rt_metaball_import5, and rt_metaball_ifree ends it. The inside
// test and the crossing search both rest on rt_metaball_point_value, compared with the record's
// threshold. Export and rt_metaball_mat treat positions and strengths as lengths, while blobbiness
// and threshold pass through unscaled.
const char *const metaball_type_names[] = {"Metaball", "Isopotential", "Blob", nullptr};
// Stands in when import is given no matrix. Its last element is 1, so rt_metaball_mat leaves both
// positions and strengths as they were read.
const mat_t kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Bisection ends after this many halvings whatever the limit (a limit of 0 or less never stops
// it otherwise).
constexpr int kMaxHalvings = 64;
// The fixed part of a stored body: 4 bytes of point count, 4 of method and 8 for the threshold as
// a double.
constexpr size_t kHeadBytes = 16;
// Five doubles per point: x, y, z, field strength, blobbiness. A body with 2 points therefore
// takes 16 + 2 * 40 = 96 bytes.
constexpr size_t kPointBytes = 40;

size_t point_count(const rt_metaball_internal *mb) {
    size_t n = 0;
    METABALL_FOR_EACH_POINT(p, mb) n++;
    return n;
}

// The point comes back unlinked, and the caller must put it on a record's list, since free_points
// reaches points only through that list.
wdb_metaball_pnt *new_point(const point_t loc, double strength, double blobbiness) {
    auto *p =
        static_cast<wdb_metaball_pnt *>(zu_calloc(1, sizeof(wdb_metaball_pnt), "wdb_metaball_pnt"));
    p->l.magic = WDB_METABALLPT_MAGIC;
    p->type = 0;
    VMOVE(p->position, loc);
    p->field_strength = strength;
    p->blobbiness = blobbiness;
    return p;
}

// Overwrites idb_ptr without looking at it, so the caller must not pass an object that still owns
// a record. The zeroed allocation gives method 0 and threshold 0, and the list head has to be
// initialised before any walk over the points.
rt_metaball_internal *new_record(rt_db_internal *ip) {
    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_METABALL;
    ip->idb_functab = &OBJ[ID_METABALL];
    auto *mb = static_cast<rt_metaball_internal *>(
        zu_calloc(1, sizeof(rt_metaball_internal), "rt_metaball_internal"));
    mb->magic = RT_METABALL_INTERNAL_MAGIC;
    ZU_LIST_INIT(&mb->points);
    ip->idb_ptr = mb;
    return mb;
}

// One parsed point group of an adjust "PL" value.
int parse_point(const char *text, double v[5]) {
    return sscanf(text, "{%lG %lG %lG %lG %lG}", &v[0], &v[1], &v[2], &v[3], &v[4]);
}

}  // namespace

namespace metaball {

// An empty list yields INFINITY, and a negative strength counts as smaller than any positive one.
double smallest_strength(const rt_metaball_internal *mb) {
    double m = INFINITY;
    METABALL_FOR_EACH_POINT(p, mb) if (p->field_strength < m) m = p->field_strength;
    return m;
}

// Leaves the list head itself valid and empty, so the record can take new points straight away, as
// the "PL" branch of rt_metaball_adjust needs.
void free_points(rt_metaball_internal *mb) {
    while (!ZU_LIST_IS_EMPTY(&mb->points)) {
        auto *p = reinterpret_cast<wdb_metaball_pnt *>(mb->points.forw);
        zu_list_dequeue(&p->l);
        p->l.magic = 0;
        zu_free(p, "wdb_metaball_pnt");
    }
}

}  // namespace metaball

extern "C" {

int rt_metaball_lookup_type_id(const char *name) {
    if (!name) return -1;
    // Only the first four characters are compared, so "Blob" and "Blobby" both give 2. The index
    // found is the method number that rt_metaball_lookup_type_name turns back into a name.
    for (int i = 0; metaball_type_names[i]; i++)
        if (zu_strncmp(name, metaball_type_names[i], 4) == 0) return i;
    return -1;
}

const char *rt_metaball_lookup_type_name(int id) {
    // Methods read from a file are not validated: others have a name too.
    if (id < 0 || id > 2) return "unknown";
    return metaball_type_names[id];
}

void rt_metaball_pnt_print(const struct wdb_metaball_pnt *metaball, fastf_t mm2local) {
    zu_log("Metaball Point:\n");
    zu_log("\tat (%g %g %g)\n", metaball->position[X] * mm2local, metaball->position[Y] * mm2local,
           metaball->position[Z] * mm2local);
    // The strength is converted like a coordinate because it acts as a length: the blob field
    // divides a squared distance by its square.
    zu_log("\tfield strength = %g\n", metaball->field_strength * mm2local);
}

fastf_t rt_metaball_point_value(const point_t *p, const struct rt_metaball_internal *mb) {
    RT_METABALL_CK_MAGIC(mb);
    double sum = 0.0;
    switch (mb->method) {
        case METABALL_ISOPOTENTIAL:
            METABALL_FOR_EACH_POINT(q, mb) {
                const double d2 = DIST_PNT_PNT_SQ(*p, q->position);
                // Multiplying by the absolute value squares the strength but keeps its sign, so
                // negative points push the field down. Strength 2 at distance 4 adds 4 / 16 =
                // 0.25, and strength -2 at the same distance adds -0.25.
                sum += q->field_strength * fabs(q->field_strength) / d2;
            }
            return sum;
        case METABALL_BLOB:
            METABALL_FOR_EACH_POINT(q, mb) {
                const double d2 = DIST_PNT_PNT_SQ(*p, q->position);
                const double s2 = q->field_strength * q->field_strength;
                // At a distance equal to the strength the exponent is 0 and the point adds exactly
                // 1, whatever its blobbiness. At the point itself it adds exp(blobbiness). The
                // strength is squared, so its sign has no effect here.
                sum += 1.0 / exp(q->blobbiness * d2 / s2 - q->blobbiness);
            }
            return sum;
        case METABALL_METABALL:
            if (!p) zu_bomb("oops");
            zu_log("ERROR: rt_metaball_point_value_metaball() is not implemented\n");
            return 0.0;
        default:
            return 0.0;
    }
}

int rt_metaball_point_inside(const point_t *p, const struct rt_metaball_internal *mb) {
    // A point exactly on the threshold counts as inside.
    return rt_metaball_point_value(p, mb) >= mb->threshold;
}

int rt_metaball_add_point(struct rt_metaball_internal *mb, const point_t *loc,
                          const fastf_t field_strength, const fastf_t blobbiness) {
    RT_METABALL_CK_MAGIC(mb);
    wdb_metaball_pnt *p = new_point(*loc, field_strength, blobbiness);
    zu_list_insert(&mb->points, &p->l);
    return 0;
}

// Indexes count from 0, unlike the numbers rt_metaball_describe prints, which start at 1. A
// negative index or one past the end gives null, and the record keeps ownership of the point
// returned.
struct wdb_metaball_pnt *rt_metaball_get_pt_i(struct rt_metaball_internal *mb, int i) {
    RT_METABALL_CK_MAGIC(mb);
    if (i < 0) return nullptr;
    int k = 0;
    METABALL_FOR_EACH_POINT(p, mb) {
        if (k++ == i) return p;
    }
    return nullptr;
}

fastf_t rt_metaball_bounding_sphere(point_t *center, fastf_t threshold,
                                    const struct rt_metaball_internal *mb) {
    RT_METABALL_CK_MAGIC(mb);
    // A negative radius tells the caller that there is nothing to bound; the centre is left
    // unwritten in that case.
    if (ZU_LIST_IS_EMPTY(&mb->points)) return -1.0;
    point_t lo, hi;
    VSETALL(lo, INFINITY);
    VSETALL(hi, -INFINITY);
    METABALL_FOR_EACH_POINT(p, mb) VMINMAX(lo, hi, p->position);
    // The centre is the middle of the box around the point positions; strengths play no part in
    // it.
    for (int k = 0; k < 3; k++) (*center)[k] = (lo[k] + hi[k]) / 2.0;
    double radius = 0.0;
    METABALL_FOR_EACH_POINT(p, mb) {
        // Uses the threshold passed in, not the one in the record. A lone point of strength 2 with
        // threshold 0.5 gives 0 + 2 / 0.5 = 4.
        double r = DIST_PNT_PNT(p->position, *center) + p->field_strength / threshold;
        METABALL_FOR_EACH_POINT(q, mb) {
            if (q == p) continue;
            const double u = r + DIST_PNT_PNT(q->position, p->position);
            // These terms repeat the formulas of rt_metaball_point_value with u as the distance,
            // so the two must change together. r grows within the loop and feeds the next u, which
            // makes the result depend on point order. Two isopotential points of strength 1, 10
            // apart, with threshold 1: r = 5 + 1 = 6, u = 16, r = 6.0625.
            if (mb->method == METABALL_BLOB) {
                r += exp(q->blobbiness -
                         q->blobbiness * u * u / (q->field_strength * q->field_strength));
            } else if (mb->method == METABALL_ISOPOTENTIAL) {
                r += q->field_strength * fabs(q->field_strength) / u;
            }
        }
        if (r > radius) radius = r;
    }
    return radius;
}

void rt_metaball_refine_crossing(point_t out, const struct rt_metaball_internal *mb,
                                 const point_t a, const point_t b, fastf_t step,
                                 fastf_t finalstep) {
    // One of a and b must be inside and the other outside for the result to lie on a crossing.
    // Works on copies, so the caller's ends stay as they were.
    point_t p, q, mid;
    VMOVE(p, a);
    VMOVE(q, b);
    for (int k = 0;; k++) {
        for (int i = 0; i < 3; i++) mid[i] = (p[i] + q[i]) / 2.0;
        // step is taken on the caller's word and never measured from a and b. With step 1 and
        // finalstep 0.25 it goes 1, 0.5, 0.25, 0.125, so three halvings are made before the
        // midpoint is returned.
        if (step < finalstep || k >= kMaxHalvings) break;
        const int in_p = rt_metaball_point_inside(&p, mb),
                  in_mid = rt_metaball_point_inside(&mid, mb);
        // Differing sides put the crossing between p and mid, so the old p becomes the far end;
        // otherwise it lies between mid and q, and q stays. Since p becomes mid either way, q must
        // be set first.
        if (in_p != in_mid) {
            VMOVE(q, p);
        }
        VMOVE(p, mid);
        step *= 0.5;
    }
    VMOVE(out, mid);
}

int rt_metaball_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                        const struct db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    if (dbip) RT_CK_DBI(dbip);
    if (!ep->ext_buf || ep->ext_nbytes < kHeadBytes) {
        zu_log("rt_metaball_import5: body of %zu bytes is too short\n", ep->ext_nbytes);
        return -1;
    }
    uint32_t raw;
    memcpy(&raw, ep->ext_buf, 4);
    // Held in 64 bits so that the size check below cannot wrap: even the largest 32-bit count
    // times 40 fits.
    const uint64_t n = ntohl(raw);
    // The stored count is trusted only as far as the body holds its points.
    if (ep->ext_nbytes < kHeadBytes + kPointBytes * n) {
        zu_log("rt_metaball_import5: %llu points do not fit a body of %zu bytes\n",
               (unsigned long long)n, ep->ext_nbytes);
        return -1;
    }
    memcpy(&raw, ep->ext_buf + 4, 4);
    const int method = (int)ntohl(raw);
    // The threshold and all points are converted in one go: 5 * n + 1 doubles are 40 * n + 8
    // bytes, which starting at offset 8 end exactly at the size checked above.
    std::vector<double> buf(5 * n + 1);
    zu_cv_ntohd(buf.data(), ep->ext_buf + 8, buf.size());

    rt_metaball_internal *mb = new_record(ip);
    mb->method = method;
    mb->threshold = buf[0];
    for (uint64_t k = 0; k < n; k++) {
        const double *v = &buf[1 + 5 * k];
        wdb_metaball_pnt *p = new_point(v, v[3], v[4]);
        zu_list_insert(&mb->points, &p->l);
    }
    // The matrix goes on last, once every point is linked, through the same routine that
    // transforms a record in place; the null input means "same object".
    return rt_metaball_mat(ip, mat ? mat : kIdentity, nullptr);
}

int rt_metaball_export5(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                        const struct db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    if (dbip) RT_CK_DBI(dbip);
    if (ip->idb_type != ID_METABALL) return -1;
    const rt_metaball_internal *mb = metaball::record_of(ip);
    // A list head with no magic was never set up, so walking it would follow null links.
    if (mb->points.magic == 0) return -1;
    const size_t n = point_count(mb);
    ep->ext_nbytes = kHeadBytes + kPointBytes * n;
    // The buffer passes to the caller through ep. Whatever ext_buf held before is overwritten
    // without being freed.
    ep->ext_buf = static_cast<uint8_t *>(zu_malloc(ep->ext_nbytes, "metaball external"));
    uint32_t raw = htonl((uint32_t)n);
    memcpy(ep->ext_buf, &raw, 4);
    raw = htonl((uint32_t)mb->method);
    memcpy(ep->ext_buf + 4, &raw, 4);
    std::vector<double> buf(5 * n + 1);
    buf[0] = mb->threshold;
    size_t k = 1;
    METABALL_FOR_EACH_POINT(p, mb) {
        // Positions and strength are written in millimetres. Threshold and blobbiness are written
        // as they are, and import applies no unit factor of its own.
        buf[k++] = p->position[X] * local2mm;
        buf[k++] = p->position[Y] * local2mm;
        buf[k++] = p->position[Z] * local2mm;
        buf[k++] = p->field_strength * local2mm;
        buf[k++] = p->blobbiness;
    }
    zu_cv_htond(ep->ext_buf + 8, buf.data(), buf.size());
    return 0;
}

int rt_metaball_mat(struct rt_db_internal *rop, const mat_t mat, const struct rt_db_internal *ip) {
    if (!rop || !mat) return 0;
    // Only an in-place transform is supported: the input must be null or the output object itself.
    // The refusal returns 1, while a null object or matrix counts as nothing to do and returns 0.
    if (ip && ip != rop) {
        zu_log(
            "rt_metaball_mat:  alignment of points between multiple metaballs is unsupported - "
            "input metaball must be the same as the output metaball.\n");
        return 1;
    }
    rt_metaball_internal *mb = metaball::record_of(rop);
    METABALL_FOR_EACH_POINT(p, mb) {
        point_t in;
        // The macro writes its output while still reading its input, so the old position is copied
        // out first.
        VMOVE(in, p->position);
        MAT4X3PNT(p->position, mat, in);
        // The overall scale sits in the last matrix element as a divisor, so 0.5 there turns
        // strength 3 into 6. A scale held in the upper 3x3 part moves the points but leaves their
        // strengths alone.
        p->field_strength /= mat[15];
    }
    return 0;
}

void rt_metaball_ifree(struct rt_db_internal *ip) {
    rt_metaball_internal *mb = metaball::record_of(ip);
    if (mb->points.magic != 0) metaball::free_points(mb);
    mb->magic = 0;
    zu_free(mb, "metaball ifree");
    ip->idb_ptr = nullptr;
}

void rt_metaball_make(const struct rt_functab *ftp, struct rt_db_internal *ip, double diameter) {
    (void)diameter;
    RT_CK_DB_INTERNAL(ip);
    // The type has to be set before the assertion, which uses it to find the table entry to
    // compare with ftp.
    ip->idb_type = ID_METABALL;
    ZU_ASSERT(&OBJ[ip->idb_type] == ftp);
    new_record(ip);
}

int rt_metaball_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip) {
    (void)ps;
    if (ip) RT_CK_DB_INTERNAL(ip);
    return 0;
}

int rt_metaball_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                         double mm2local) {
    (void)mm2local;  // points are described in mm
    ZU_CK_MAGIC(str, ZU_VLS_MAGIC, "zu_vls");
    const rt_metaball_internal *mb = metaball::record_of(ip);
    char buf[1024];
    snprintf(buf, sizeof(buf), "Metaball with %d points and a threshold of %g (%s rendering)\n",
             (int)point_count(mb), mb->threshold, rt_metaball_lookup_type_name(mb->method));
    zu_vls_strcat(str, buf);
    if (!verbose) return 0;
    int i = 0;
    METABALL_FOR_EACH_POINT(p, mb) {
        ++i;
        // Methods other than isopotential (those read from a file included) show blobbiness.
        if (mb->method == METABALL_ISOPOTENTIAL)
            snprintf(buf, sizeof(buf), "\t%d: %g field strength at (%g, %g, %g)\n", i,
                     p->field_strength, p->position[X], p->position[Y], p->position[Z]);
        else
            snprintf(buf, sizeof(buf),
                     "\t%d: %g field strength at (%g, %g, %g) and blobbiness factor of %g\n", i,
                     p->field_strength, p->position[X], p->position[Y], p->position[Z],
                     p->blobbiness);
        zu_vls_strcat(str, buf);
    }
    return 0;
}

int rt_metaball_get(struct zu_vls *logstr, const struct rt_db_internal *ip, const char *attr) {
    (void)attr;
    const rt_metaball_internal *mb = metaball::record_of(ip);
    // More digits than a double needs are printed, so that values read back by rt_metaball_adjust
    // come out unchanged.
    zu_vls_printf(logstr, "metaball method %d thresh %.25G PL {", mb->method, mb->threshold);
    METABALL_FOR_EACH_POINT(p, mb) {
        zu_vls_printf(logstr, " {%.25G %.25G %.25G %.25G %.25G}", p->position[X], p->position[Y],
                      p->position[Z], p->field_strength, p->blobbiness);
    }
    zu_vls_printf(logstr, " }");
    return 0;
}

int rt_metaball_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                       const char **argv) {
    rt_metaball_internal *mb = metaball::record_of(ip);
    // Arguments are key and value pairs, so an odd count is refused before anything in the record
    // is touched.
    if (argc % 2) {
        zu_vls_printf(logstr, "Invalid number of arguments: %d (see 'form metaball')\n", argc);
        for (int i = 0; i < argc; i++) zu_vls_printf(logstr, "  argv[%d] = [%s]\n", i, argv[i]);
        return 1;
    }
    // Each pair takes effect as soon as it is read: when a later one is refused, the changes made
    // by the earlier ones remain.
    for (; argc >= 2; argc -= 2, argv += 2) {
        const char *key = argv[0], *value = argv[1];
        if (strncmp(key, "method", 6) == 0) {
            if (strlen(value) != 1 || value[0] < '0' || value[0] > '2') {
                zu_vls_printf(logstr, "Invalid method type, must be 0, 1, or 2.");
                return 1;
            }
            mb->method = value[0] - '0';
        } else if (strncmp(key, "thresh", 6) == 0) {
            // The key is matched by its first six letters, so "thresh" and "threshold" both land
            // here.
            double t;
            if (sscanf(value, "%lG", &t) != 1) {
                zu_vls_printf(logstr, "Invalid threshold \"%s\"\n", value);
                return 1;
            }
            mb->threshold = t;
        } else if (strncmp(key, "PL", 2) == 0) {
            // A new list replaces the old points rather than adding to them, and they are gone
            // before the first new group is parsed.
            metaball::free_points(mb);
            for (const char *c = value; *c; c++) {
                // Each group starts at its own brace, and the text between groups is skipped. The
                // value must come without an outer pair of braces: at "{ {1 2 3 1 1} }" the first
                // brace is followed by another one, no number converts, and the value is refused.
                if (*c != '{') continue;
                double v[5];
                const int got = parse_point(c, v);
                // EOF means the text ended right after the brace; that ends the list without an
                // error.
                if (got == EOF) break;
                if (got != 5) {
                    zu_vls_printf(logstr, "Failed to parse point information: \"%s\"", c);
                    return 1;
                }
                rt_metaball_add_point(mb, reinterpret_cast<const point_t *>(v), v[3], v[4]);
            }
        } else {
            zu_vls_printf(logstr, "Unknown metaball attribute \"%s\" (see 'form metaball')\n", key);
            return 1;
        }
    }
    return 0;
}

int rt_metaball_form(struct zu_vls *logstr, const struct rt_functab *ftp) {
    ZU_CK_MAGIC(ftp, RT_FUNCTAB_MAGIC, "functab");
    zu_vls_printf(logstr, "method %%f thresh %%f PL {{ %%f %%f %%f %%f %%f } ...}");
    return 0;
}

}  // extern "C"
