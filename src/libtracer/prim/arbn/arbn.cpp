// ARBN record operations: the matrix slot, description, release, the get/adjust text interface,
// the default record and the perturbation into a slightly grown or shrunk copy.

#include <ctype.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/internal.h>
#include <tracer/prim/arbn.h>
#include <tracer/prim_util.h>
#include <zu/bomb.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "arbn_private.h"

namespace {

// A value within 2^-23 of a whole number prints as that number.
fastf_t snap(fastf_t v) {
    fastf_t r = nearbyint(v);
    return fabs(v - r) < VUNITIZE_TOL ? r : v;
}

void append_plane_list(zu_vls *str, const rt_arbn_internal *aip) {
    for (size_t i = 0; i < aip->neqn; i++) {
        const fastf_t *p = aip->eqn[i];
        zu_vls_printf(str, " P%zu {%.25g %.25g %.25g %.25g}", i, p[0], p[1], p[2], p[3]);
    }
}

// Reads the first four numbers of `value` into `out`; false when it holds fewer.
bool parse_plane(plane_t out, const char *value) {
    fastf_t *arr = out;
    int len = 4;
    return rt_tcl_list_to_fastf_array(value, &arr, &len) >= 4;
}

// Sets plane `out` from `in` with its normal made unit length.
void set_unit_plane(plane_t out, const plane_t in) {
    HMOVE(out, in);
    VUNITIZE(out);
}

}  // namespace

extern "C" int rt_arbn_mat(struct rt_db_internal *op, const mat_t mat,
                           const struct rt_db_internal *ip) {
    if (!op || !mat || !ip) return 0;
    RT_CK_DB_INTERNAL(op);
    RT_CK_DB_INTERNAL(ip);
    auto *tip = static_cast<const rt_arbn_internal *>(ip->idb_ptr);
    auto *top = static_cast<rt_arbn_internal *>(op->idb_ptr);
    RT_ARBN_CK_MAGIC(tip);
    RT_ARBN_CK_MAGIC(top);
    if (tip->neqn != top->neqn) return 1;
    for (size_t i = 0; i < tip->neqn; i++) {
        plane_t unit;
        arbn::normalize_plane(unit, tip->eqn[i]);
        arbn::transform_plane(top->eqn[i], mat, unit);
    }
    return 0;
}

extern "C" int rt_arbn_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                                double mm2local) {
    ZU_CK_MAGIC(str, ZU_VLS_MAGIC, "zu_vls");
    RT_CK_DB_INTERNAL(ip);
    auto *aip = static_cast<const rt_arbn_internal *>(ip->idb_ptr);
    RT_ARBN_CK_MAGIC(aip);

    char buf[256];
    snprintf(buf, sizeof(buf), "arbn bounded by %lu planes\n", (unsigned long)aip->neqn);
    zu_vls_strcat(str, buf);
    if (!verbose) return 0;
    for (size_t i = 0; i < aip->neqn; i++) {
        const fastf_t *p = aip->eqn[i];
        snprintf(buf, sizeof(buf), "\t%lu: (%g, %g, %g) %g\n", (unsigned long)i, snap(p[0]),
                 snap(p[1]), snap(p[2]), snap(p[3] * mm2local));
        zu_vls_strcat(str, buf);
    }
    return 0;
}

extern "C" void rt_arbn_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *aip = static_cast<rt_arbn_internal *>(ip->idb_ptr);
    RT_ARBN_CK_MAGIC(aip);
    if (aip->neqn != 0) zu_free(aip->eqn, "rt_arbn_internal eqn[]");
    aip->magic = 0;
    zu_free(aip, "rt_arbn_internal");
    ip->idb_ptr = nullptr;
}

extern "C" int rt_arbn_get(struct zu_vls *logstr, const struct rt_db_internal *ip,
                           const char *attr) {
    ZU_CK_MAGIC(logstr, ZU_VLS_MAGIC, "zu_vls");
    RT_CK_DB_INTERNAL(ip);
    auto *aip = static_cast<const rt_arbn_internal *>(ip->idb_ptr);
    RT_ARBN_CK_MAGIC(aip);

    if (!attr) {
        zu_vls_strcat(logstr, "arbn");
        zu_vls_printf(logstr, " N %zu", aip->neqn);
        append_plane_list(logstr, aip);
        return 0;
    }
    if (strcmp(attr, "N") == 0) {
        zu_vls_printf(logstr, "%zu", aip->neqn);
        return 0;
    }
    if (strcmp(attr, "P") == 0) {
        append_plane_list(logstr, aip);
        return 0;
    }
    if (attr[0] == 'P') {
        if (!isdigit((unsigned char)attr[1])) {
            zu_vls_strcat(logstr, "ERROR: Illegal plane number\n");
            return 1;
        }
        long n = atol(attr + 1);
        if (n < 0 || (size_t)n >= aip->neqn) {
            zu_vls_printf(logstr, "ERROR: Illegal plane number [%ld]\n", n);
            return 1;
        }
        const fastf_t *p = aip->eqn[n];
        zu_vls_printf(logstr, "%.25g %.25g %.25g %.25g", p[0], p[1], p[2], p[3]);
        return 0;
    }
    zu_vls_strcat(logstr, "ERROR: Unknown attribute, choices are N, P, or P#\n");
    return 1;
}

extern "C" int rt_arbn_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                              const char **argv) {
    ZU_CK_MAGIC(logstr, ZU_VLS_MAGIC, "zu_vls");
    RT_CK_DB_INTERNAL(ip);
    auto *aip = static_cast<rt_arbn_internal *>(ip->idb_ptr);
    RT_ARBN_CK_MAGIC(aip);

    for (; argc >= 2; argc -= 2, argv += 2) {
        const char *name = argv[0];
        const char *value = argv[1];

        if (strcmp(name, "N") == 0) {
            long n = strtol(value, nullptr, 10);
            if (n < 0) {
                zu_vls_printf(logstr, "ERROR: number of planes [%ld] must be greater than 0\n", n);
                n = 1;
            }
            // Plane counts are stored in 32 bits; a larger one cannot be kept.
            if (n > (long)UINT32_MAX) {
                zu_vls_printf(logstr, "ERROR: number of planes [%ld] is too large\n", n);
                return 1;
            }
            if ((size_t)n == aip->neqn) continue;
            if (n == 0) {
                // No planes left: release the array so that no storage hides behind a zero count.
                if (aip->neqn) zu_free(aip->eqn, "arbn->eqn");
                aip->eqn = nullptr;
                aip->neqn = 0;
                continue;
            }
            auto *eqn = (plane_t *)zu_realloc(aip->neqn ? aip->eqn : nullptr,
                                              (size_t)n * sizeof(plane_t), "arbn->eqn");
            if ((size_t)n > aip->neqn)
                memset(eqn + aip->neqn, 0, ((size_t)n - aip->neqn) * sizeof(plane_t));
            aip->eqn = eqn;
            aip->neqn = (size_t)n;
        } else if (strcmp(name, "P") == 0) {
            char *text = zu_strdup(value);
            for (char *c = text; *c; c++)
                if (*c == '{' || *c == '}') *c = ' ';
            fastf_t *planes = nullptr;
            int len = 0;
            int count = rt_tcl_list_to_fastf_array(text, &planes, &len);
            zu_free(text, "zu_strdup");
            if (count <= 0) {
                if (planes) zu_free(planes, "new_planes");
                zu_vls_printf(logstr, "ERROR: failed to unpack new_planes, arbn.c:%d\n", 1274);
                return 1;
            }
            if (count % 4 != 0) {
                zu_vls_strcat(logstr, "ERROR: Incorrect number of plane coefficients\n");
                zu_free(planes, "new_planes");
                return 1;
            }
            if (aip->neqn) zu_free(aip->eqn, "arbn->eqn");
            aip->eqn = (plane_t *)planes;
            aip->neqn = (size_t)count / 4;
            for (size_t i = 0; i < aip->neqn; i++) VUNITIZE(aip->eqn[i]);
        } else if (strcmp(name, "P+") == 0) {
            // The new plane is added only once its coefficients have been read.
            plane_t plane;
            if (!parse_plane(plane, value)) {
                zu_vls_strcat(logstr, "ERROR: incorrect number of coefficients for a plane\n");
                return 1;
            }
            auto *eqn = (plane_t *)zu_realloc(aip->neqn ? aip->eqn : nullptr,
                                              (aip->neqn + 1) * sizeof(plane_t), "arbn->eqn");
            set_unit_plane(eqn[aip->neqn], plane);
            aip->eqn = eqn;
            aip->neqn++;
        } else if (name[0] == 'P' && isdigit((unsigned char)name[1])) {
            long n = atol(name + 1);
            if (n < 0 || (size_t)n >= aip->neqn) {
                zu_vls_strcat(logstr, "ERROR: plane number out of range\n");
                return 1;
            }
            plane_t plane;
            if (!parse_plane(plane, value)) {
                zu_vls_strcat(logstr, "ERROR: incorrect number of coefficients for a plane\n");
                return 1;
            }
            set_unit_plane(aip->eqn[n], plane);
        } else {
            zu_vls_strcat(logstr, "ERROR: illegal argument, choices are P, P#, P+, or N\n");
            return 1;
        }
    }
    return 0;
}

extern "C" void rt_arbn_make(const struct rt_functab *ftp, struct rt_db_internal *ip,
                             double diameter) {
    (void)diameter;
    RT_CK_DB_INTERNAL(ip);
    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_ARBN;
    ZU_ASSERT(ftp == &OBJ[ID_ARBN]);
    ip->idb_functab = ftp;
    auto *aip =
        (rt_arbn_internal *)zu_calloc(1, sizeof(rt_arbn_internal), "struct rt_arbn_internal");
    aip->magic = RT_ARBN_INTERNAL_MAGIC;
    aip->neqn = 1;
    aip->eqn = (plane_t *)zu_calloc(1, sizeof(plane_t), "arbn plane");
    ip->idb_ptr = aip;
}

extern "C" int rt_arbn_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip) {
    (void)ps;
    RT_CK_DB_INTERNAL(ip);
    return 0;
}

extern "C" int rt_arbn_perturb(struct rt_db_internal **oip, const struct rt_db_internal *ip,
                               int planar_only, fastf_t factor) {
    (void)planar_only;
    if (NEAR_ZERO(factor, SMALL_FASTF)) return 0;
    if (!oip || !ip) return 1;
    RT_CK_DB_INTERNAL(ip);
    auto *aip = static_cast<const rt_arbn_internal *>(ip->idb_ptr);
    RT_ARBN_CK_MAGIC(aip);

    auto *nip = (rt_db_internal *)zu_malloc(sizeof(rt_db_internal), "struct rt_db_internal");
    RT_DB_INTERNAL_INIT(nip);
    rt_arbn_internal *nap = arbn::attach_record(nip);
    if (aip->neqn) {
        nap->eqn = (plane_t *)zu_malloc(aip->neqn * sizeof(plane_t), "arbn eqns");
        for (size_t i = 0; i < aip->neqn; i++) {
            HMOVE(nap->eqn[i], aip->eqn[i]);
            nap->eqn[i][3] += factor;
        }
    }
    nap->neqn = aip->neqn;
    *oip = nip;
    return 0;
}
