// The datum set: storage (v5 body), the matrix slot, release, description, text interface,
// key point, the empty ray-tracing slots and the drawing of points, arrows and squares.

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/datum.h>
#include <tracer/raytrace.h>
#include <topomesh/curvature.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/tcl_list.h>
#include <zu/vls.h>
#include <zv/vlist.h>

#include "../marker_private.h"

namespace {

// The kind is never stored in an element; kind_of derives it from the values each time.
enum Kind { kPoint, kLine, kPlane };

// The ray-tracing state of a datum set. first points into the record's own chain and is borrowed,
// so rt_datum_free releases this struct and leaves the elements to rt_datum_ifree.
struct datum_specific {
    const rt_datum_internal *first;
    size_t count;  // elements after the first
};

// W is tested before DIR, so the order decides the kind. DIR (0, 0, 1) with W 1 is a plane, the
// same DIR with W 0 is a line, and with both zero the element is a point. Export, description,
// text output and drawing all rely on this one rule.
Kind kind_of(const rt_datum_internal *d) {
    if (fabs(d->W) >= 1.0e-77) return kPlane;
    if (MAGSQ(d->DIR) > 0.0) return kLine;
    return kPoint;
}

// The memory is zeroed, so a new element is a point at the origin that ends its chain until the
// caller fills it in.
rt_datum_internal *new_element() {
    auto *d = static_cast<rt_datum_internal *>(
        zu_calloc(1, sizeof(rt_datum_internal), "rt_datum_internal"));
    d->magic = RT_DATUM_INTERNAL_MAGIC;
    return d;
}

// Accepts null, which lets the failure paths pass a chain that has no element yet. The next
// pointer is read before the element is freed, and the magic is cleared first so that a stale
// pointer does not look like a live element.
void free_chain(rt_datum_internal *d) {
    while (d) {
        RT_DATUM_CK_MAGIC(d);
        rt_datum_internal *next = d->next;
        d->magic = 0;
        d->next = nullptr;
        zu_free(d, "datum ifree");
        d = next;
    }
}

const rt_datum_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *d = static_cast<const rt_datum_internal *>(ip->idb_ptr);
    RT_DATUM_CK_MAGIC(d);
    return d;
}

// One element from the words of a Tcl list item, or null when they do not make one.
rt_datum_internal *element_from(int argc, char **argv) {
    if (argc < 1) return nullptr;
    const char *what = argv[0];
    const int want = strcmp(what, "point") == 0   ? 4
                     : strcmp(what, "line") == 0  ? 7
                     : strcmp(what, "plane") == 0 ? 8
                                                  : -1;
    if (want < 0 || argc != want) return nullptr;
    rt_datum_internal *d = new_element();
    // atof gives 0 for a word that is not a number, so only the keyword and the word count can
    // make an element fail. The values are copied, so the caller may free the words afterwards.
    VSET(d->V, atof(argv[1]), atof(argv[2]), atof(argv[3]));
    if (want >= 7) VSET(d->DIR, atof(argv[4]), atof(argv[5]), atof(argv[6]));
    if (want == 8) d->W = atof(argv[7]);
    return d;
}

}  // namespace

extern "C" {

// The body is a count of elements, then for each one a count of doubles and the doubles
// themselves. A set with one line takes 4 + 4 + 6 * 8 = 56 bytes. ip is filled in only once the
// whole chain has been read; a failure on the way frees what was built.
int rt_datum_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                     const struct db_i *dbip) {
    special::check_io(ip, ep, dbip);
    const unsigned char *p = ep->ext_buf;
    if (!p || ep->ext_nbytes < 4) return -1;
    const unsigned char *end = p + ep->ext_nbytes;
    const uint32_t n = special::get_u32(p);
    p += 4;
    if (n == 0) return -1;
    // tail points at the link that the next element belongs in, first itself at the start and then
    // the last element's next. This keeps the stored order without a special case for the first
    // element.
    rt_datum_internal *first = nullptr, **tail = &first;
    for (uint32_t i = 0; i < n; i++) {
        // Room is checked by what remains before end, so p never moves past the buffer. A count n
        // larger than the data supports ends here rather than reading on.
        if (end - p < 4) {
            free_chain(first);
            return -1;
        }
        const uint32_t c = special::get_u32(p);
        p += 4;
        // The limit of 7 protects vals, which has exactly that many places, and it must be tested
        // before c doubles are converted.
        if (c > 7 || (size_t)(end - p) < 8 * (size_t)c) {
            free_chain(first);
            return -1;
        }
        double vals[7] = {0, 0, 0, 0, 0, 0, 0};
        zu_cv_ntohd(vals, p, c);
        p += 8 * c;
        rt_datum_internal *d = new_element();
        // Fields are taken in whole groups and the rest keep their zeros. A count of 6 fills V and
        // DIR and leaves W at 0, which makes the element a line.
        if (c >= 3) VMOVE(d->V, &vals[0]);
        if (c >= 6) VMOVE(d->DIR, &vals[3]);
        if (c == 7) d->W = vals[6];
        *tail = d;
        tail = &d->next;
    }
    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_DATUM;
    ip->idb_functab = &OBJ[ID_DATUM];
    ip->idb_ptr = first;
    // The chain already belongs to ip, so the matrix is applied in place. A null matrix leaves the
    // values as they were read.
    return rt_datum_mat(ip, mat, ip);
}

int rt_datum_export5(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                     const struct db_i *dbip) {
    special::check_io(ip, ep, dbip);
    if (ip->idb_type != ID_DATUM) return -1;
    const rt_datum_internal *first = record_of(ip);
    uint32_t n = 0;
    for (const rt_datum_internal *d = first; d; d = d->next) n++;
    // Each element is given room for the largest kind, a plane: 4 bytes of count and 7 * 8 of
    // values. A single point therefore reserves 64 bytes and fills 32. The remainder stays zero
    // from zu_calloc, and import ignores it because it stops after n elements.
    ep->ext_nbytes = 4 + 60 * (size_t)n;
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, ep->ext_nbytes, "datum external"));
    unsigned char *p = ep->ext_buf;
    special::put_u32(p, n);
    p += 4;
    for (const rt_datum_internal *d = first; d; d = d->next) {
        RT_DATUM_CK_MAGIC(d);
        const Kind k = kind_of(d);
        const uint32_t c = k == kPlane ? 7 : k == kLine ? 6 : 3;
        double vals[7];
        VSCALE(&vals[0], d->V, local2mm);
        VSCALE(&vals[3], d->DIR, local2mm);
        // W is not scaled, because it is a multiple of the length of DIR and not a length itself;
        // rt_datum_plot uses it that way.
        vals[6] = d->W;
        special::put_u32(p, c);
        p += 4;
        // All seven values are prepared for every kind, but only the first c are written.
        zu_cv_htond(p, vals, c);
        p += 8 * c;
    }
    return 0;
}

// Works in place only: ip must be null or the same record as op, otherwise nothing is changed and
// 1 is returned. A null op or matrix counts as success with nothing to do.
int rt_datum_mat(struct rt_db_internal *op, const mat_t mat, const struct rt_db_internal *ip) {
    if (!op || !mat) return 0;
    if (ip && ip != op) {
        zu_log("rt_datum_mat:  alignment of data between multiple datums is unsupported - input "
               "datum must be the same as the output datum.\n");
        return 1;
    }
    RT_CK_DB_INTERNAL(op);
    for (auto *d = static_cast<rt_datum_internal *>(op->idb_ptr); d; d = d->next) {
        RT_DATUM_CK_MAGIC(d);
        point_t v;
        // The copy keeps the input intact while d->V is being written.
        VMOVE(v, d->V);
        MAT4X3PNT(d->V, mat, v);
        if (MAGSQ(d->DIR) > 0.0) {
            vect_t dir;
            VMOVE(dir, d->DIR);
            // DIR is transformed as a vector, so a translation moves V and leaves DIR alone. W
            // stays as it is, since it is relative to the length of DIR.
            MAT4X3VEC(d->DIR, mat, dir);
        }
    }
    return 0;
}

void rt_datum_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    free_chain(static_cast<rt_datum_internal *>(ip->idb_ptr));
    // Clearing the pointer keeps the record from referring to freed elements.
    ip->idb_ptr = nullptr;
}

int rt_datum_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                      double mm2local) {
    ZU_CK_MAGIC(str, ZU_VLS_MAGIC, "zu_vls");
    const rt_datum_internal *first = record_of(ip);
    zu_vls_strcat(str, "Datum Set (DATUM)\n");
    // Below a verbosity of 100 only the title and a hint are written, and the elements are not
    // visited.
    if (verbose < 100) {
        zu_vls_strcat(str, "    use -v (verbose) for all data\n");
        return 0;
    }
    using special::snap;
    for (const rt_datum_internal *d = first; d; d = d->next) {
        const Kind k = kind_of(d);
        zu_vls_strcat(str, k == kPlane  ? "\tPlane datum\n"
                           : k == kLine ? "\tLine datum\n"
                                        : "\tPoint datum\n");
        // Coordinates are converted to local units before snapping, so whole numbers are
        // recognised in the units shown. W further down is snapped without conversion.
        zu_vls_printf(str, "\t\tV (%g, %g, %g)\n", snap(d->V[X] * mm2local),
                      snap(d->V[Y] * mm2local), snap(d->V[Z] * mm2local));
        if (k != kPoint)
            zu_vls_printf(str, "\t\tDIR (%g, %g, %g)\n", snap(d->DIR[X] * mm2local),
                          snap(d->DIR[Y] * mm2local), snap(d->DIR[Z] * mm2local));
        if (k == kPlane) zu_vls_printf(str, "\t\tW (%g)\n", snap(d->W));
    }
    return 0;
}

int rt_datum_get(struct zu_vls *logstr, const struct rt_db_internal *ip, const char *attr) {
    ZU_CK_MAGIC(logstr, ZU_VLS_MAGIC, "zu_vls");
    const rt_datum_internal *first = record_of(ip);
    if (attr) {
        zu_vls_printf(logstr, "datum has no attribute '%s'", attr);
        return 1;
    }
    // The braces and keywords written here are the form that rt_datum_adjust parses as the value
    // of data, and 25 significant digits are enough for a double to come back unchanged.
    zu_vls_strcat(logstr, "datum data {");
    for (const rt_datum_internal *d = first; d; d = d->next) {
        switch (kind_of(d)) {
            case kPoint:
                zu_vls_printf(logstr, " {point %.25G %.25G %.25G}", d->V[X], d->V[Y], d->V[Z]);
                break;
            case kLine:
                zu_vls_printf(logstr, " {line %.25G %.25G %.25G %.25G %.25G %.25G}", d->V[X],
                              d->V[Y], d->V[Z], d->DIR[X], d->DIR[Y], d->DIR[Z]);
                break;
            case kPlane:
                zu_vls_printf(logstr, " {plane %.25G %.25G %.25G %.25G %.25G %.25G %.25G}", d->V[X],
                              d->V[Y], d->V[Z], d->DIR[X], d->DIR[Y], d->DIR[Z], d->W);
                break;
        }
    }
    zu_vls_strcat(logstr, "}");
    return 0;
}

// Takes pairs of name and value, and data is the only name accepted. Each value replaces the whole
// set. A pair that fails leaves the set as the pairs before it made it.
int rt_datum_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                    const char **argv) {
    ZU_CK_MAGIC(logstr, ZU_VLS_MAGIC, "zu_vls");
    RT_CK_DB_INTERNAL(ip);
    for (int i = 0; i < argc; i += 2) {
        if (strcmp(argv[i], "data") != 0) {
            zu_vls_printf(logstr, "unknown attribute '%s'", argv[i]);
            return 1;
        }
        if (i + 1 >= argc) {
            zu_vls_strcat(logstr, "missing value for 'data' attribute");
            return 1;
        }
        int nitems = 0;
        char **items = nullptr;
        if (zu_argv_from_tcl_list(argv[i + 1], &nitems, &items) != 0) {
            zu_vls_strcat(logstr, "invalid data list");
            return 1;
        }
        rt_datum_internal *first = nullptr, **tail = &first;
        const char *error = nullptr;
        for (int k = 0; k < nitems && !error; k++) {
            int nwords = 0;
            char **words = nullptr;
            if (zu_argv_from_tcl_list(items[k], &nwords, &words) != 0) {
                error = "invalid datum element list";
                break;
            }
            // An empty item in the list is passed over without an error.
            if (nwords > 0) {
                rt_datum_internal *d = element_from(nwords, words);
                if (d) {
                    *tail = d;
                    tail = &d->next;
                } else {
                    error = "invalid datum element";
                }
            }
            zu_free(words, "zu_argv_from_tcl_list");
        }
        zu_free(items, "zu_argv_from_tcl_list");
        // A list that yields no element is refused, as import refuses a count of 0, because
        // record_of and the functions behind it need a first element.
        if (!error && !first) error = "datum must have at least one element";
        if (error) {
            // The new chain is separate from the record until it is complete, so dropping it here
            // leaves the old set in place.
            free_chain(first);
            zu_vls_strcat(logstr, error);
            return 1;
        }
        // The old elements are released only now that the replacement is known to be good.
        free_chain(static_cast<rt_datum_internal *>(ip->idb_ptr));
        ip->idb_ptr = first;
    }
    return 0;
}

int rt_datum_form(struct zu_vls *logstr, const struct rt_functab *ftp) {
    RT_CK_FUNCTAB(ftp);
    // The doubled percent signs come out of zu_vls_printf as a literal %f.
    zu_vls_printf(logstr, "data { {point %%f %%f %%f} {line %%f %%f %%f %%f %%f %%f} {plane %%f %%f "
                          "%%f %%f %%f %%f %%f} ...}");
    return 0;
}

const char *rt_datum_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                              const struct rt_db_internal *ip, const struct zn_tol *) {
    if (!pt || !ip) return nullptr;
    const rt_datum_internal *d = record_of(ip);
    if (keystr && strcmp(keystr, "V") != 0) return nullptr;
    // The key point is the V of the first element, whatever the size of the set. A null keystr
    // asks for the same point as "V", and a null matrix stands for the identity.
    MAT4X3PNT(*pt, mat ? mat : zn_mat_identity, d->V);
    return "V";
}

int rt_datum_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *) {
    const rt_datum_internal *first = record_of(ip);
    auto *ds = static_cast<datum_specific *>(zu_calloc(1, sizeof(datum_specific), "datum_specific"));
    ds->first = first;
    // Counting starts after the first element, so a set of three logs 2 references.
    for (const rt_datum_internal *d = first->next; d; d = d->next) ds->count++;
    stp->st_specific = ds;
    zu_log("Datum has %zd references\n", (ssize_t)ds->count);
    return 0;
}

// No ray hits a datum: the result is 0 segments every time, which is why the normal, curvature and
// texture functions below have nothing to compute.
int rt_datum_shot(struct soltab *, struct xray *, struct application *,
                  struct seg *) {
    return 0;
}

void rt_datum_norm(struct hit *, struct soltab *, struct xray *) {
}

void rt_datum_curve(struct curvature *, struct hit *, struct soltab *) {
}

void rt_datum_uv(struct application *, struct soltab *, struct hit *,
                 struct uv_coords *) {
}

void rt_datum_print(const struct soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
}

void rt_datum_free(struct soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    // The check, with the pointer cleared below, makes a repeated call return early.
    if (!stp->st_specific) return;
    zu_free(stp->st_specific, "datum_specific");
    stp->st_specific = nullptr;
}

int rt_datum_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                  const struct zg_tess_tol *, const struct zn_tol *,
                  const struct zview *) {
    const rt_datum_internal *first = record_of(ip);
    auto add = [vhead](const fastf_t *p, int cmd) { zv_vlist_append(&rt_vlfree, vhead, p, cmd); };
    // The size command takes its number from the first coordinate of a point, so 5 travels as x.
    const point_t size = {5, 0, 0};
    add(size, ZV_VLIST_POINT_SIZE);
    for (const rt_datum_internal *d = first; d; d = d->next) {
        const Kind k = kind_of(d);
        if (k == kPoint) {
            add(d->V, ZV_VLIST_POINT_DRAW);
            continue;
        }
        const double len = MAGNITUDE(d->DIR);
        vect_t n, a, b;
        VMOVE(n, d->DIR);
        VUNITIZE(n);
        // a and b are perpendicular to DIR and to each other, and they span the plane in which the
        // squares are drawn.
        zn_vec_ortho(a, n);
        VCROSS(b, a, n);
        point_t c1, c2, c3, c4;
        // Sets the corners c1 to c4 in order around a centre, with s as half the side. The closing
        // strokes after the branch read these corners, so both branches must call it.
        auto square = [&](const point_t at, double s) {
            VJOIN2(c1, at, s, a, s, b);
            VJOIN2(c2, at, -s, a, s, b);
            VJOIN2(c3, at, -s, a, -s, b);
            VJOIN2(c4, at, s, a, -s, b);
        };
        point_t tip;
        VADD2(tip, d->V, d->DIR);
        if (k == kLine) {
            point_t q;
            VJOIN1(q, d->V, 0.95, d->DIR);
            add(d->V, ZV_VLIST_LINE_MOVE);
            add(q, ZV_VLIST_LINE_DRAW);
            // The arrow head takes the last twentieth of the line, and its base has a half side of
            // 0.3 times that length. For a DIR of length 100 the shaft ends at 95 and the half
            // side is 1.5.
            square(q, 0.05 * 0.3 * len);
            // Two strokes through the tip, c1 to c3 and c2 to c4, draw the four slanted edges of
            // the head.
            add(c1, ZV_VLIST_LINE_MOVE);
            add(tip, ZV_VLIST_LINE_DRAW);
            add(c3, ZV_VLIST_LINE_DRAW);
            add(c2, ZV_VLIST_LINE_MOVE);
            add(tip, ZV_VLIST_LINE_DRAW);
            add(c4, ZV_VLIST_LINE_DRAW);
        } else {
            add(d->V, ZV_VLIST_POINT_DRAW);
            add(tip, ZV_VLIST_POINT_DRAW);
            add(d->V, ZV_VLIST_LINE_MOVE);
            add(tip, ZV_VLIST_LINE_DRAW);
            // The plane's square lies around V with a half side of W times the length of DIR: W
            // 0.5 and a length of 10 give a square of side 10. A negative W only swaps opposite
            // corners and draws the same square.
            square(d->V, d->W * len);
        }
        // Closes the square for both kinds: the base of the arrow head for a line, the outline
        // around V for a plane.
        add(c1, ZV_VLIST_LINE_MOVE);
        add(c2, ZV_VLIST_LINE_DRAW);
        add(c3, ZV_VLIST_LINE_DRAW);
        add(c4, ZV_VLIST_LINE_DRAW);
        add(c1, ZV_VLIST_LINE_DRAW);
    }
    return 0;
}

int rt_datum_tess(struct nmgregion **r, struct model *, struct rt_db_internal *ip,
                  const struct zg_tess_tol *, const struct zn_tol *) {
    // Called for its magic checks alone. A datum has no surface to mesh, so the region is set to
    // null and the call reports failure.
    record_of(ip);
    if (r) *r = nullptr;
    return -1;
}

}  // extern "C"
