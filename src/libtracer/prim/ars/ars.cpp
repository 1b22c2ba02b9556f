// ARS record operations: the matrix slot, description, release and the get/adjust text
// interface.

#include <ctype.h>
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/internal.h>
#include <tracer/prim/ars.h>
#include <tracer/prim_util.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "ars_private.h"

namespace {

// The two usage texts differ because a bare "C", meaning all curves, can be read by rt_ars_get but
// can't be set by rt_ars_adjust, which needs a curve number.
const char kGetUsage[] = "ERROR: illegal argument, must be NC, PPC, C, C#, or C#P#\n";
const char kAdjustUsage[] = "ERROR: Illegal argument, must be NC, PPC, C#, or C#P#\n";

// A value within 2^-23 of a whole number prints as that number.
fastf_t snap(fastf_t v) {
    fastf_t r = nearbyint(v);
    return fabs(v - r) < VUNITIZE_TOL ? r : v;
}

// Reads the decimal number at *s, advancing past it; false when no digit is there or the
// number does not fit.
bool read_index(const char **s, size_t *out) {
    const char *p = *s;
    if (!isdigit((unsigned char)*p)) return false;
    size_t v = 0;
    for (; isdigit((unsigned char)*p); p++) {
        size_t d = (size_t)(*p - '0');
        // Tested before the multiplication, since v * 10 + d would wrap silently: it fits exactly
        // when v <= (SIZE_MAX - d) / 10.
        if (v > (SIZE_MAX - d) / 10) return false;
        v = v * 10 + d;
    }
    *out = v;
    *s = p;
    return true;
}

// A name "C<curve>" or "C<curve>P<point>": the curve, and the point or SIZE_MAX when absent;
// false for any other form.
bool parse_curve_name(const char *name, size_t *curve, size_t *pt) {
    if (name[0] != 'C') return false;
    const char *p = name + 1;
    if (!read_index(&p, curve)) return false;
    *pt = SIZE_MAX;
    if (*p == '\0') return true;
    if (*p != 'P') return false;
    p++;
    if (!read_index(&p, pt)) return false;
    return *p == '\0';
}

// 17 significant digits are enough to read a double back unchanged, so %.25g loses nothing. The
// leading blank lets points be appended one after another.
void append_point(zu_vls *str, const fastf_t *p) {
    zu_vls_printf(str, " { %.25g %.25g %.25g }", p[0], p[1], p[2]);
}

// Stops at pts_per_curve, so the extra point that each curve buffer has room for is never printed.
void append_curve_points(zu_vls *str, const rt_ars_internal *arip, size_t c) {
    for (size_t j = 0; j < arip->pts_per_curve; j++) append_point(str, ars::point(arip, c, j));
}

// Writes name and value pairs such as " C0 { { 0 0 0 } { 1 0 0 } { 1 1 0 } }", the form that
// rt_ars_adjust takes back for a whole curve.
void append_curves(zu_vls *str, const rt_ars_internal *arip) {
    for (size_t i = 0; i < arip->ncurves; i++) {
        zu_vls_printf(str, " C%zu {", i);
        append_curve_points(str, arip, i);
        zu_vls_strcat(str, " }");
    }
}

// Sets the number of curves to n, new curves copying the one before them.
void set_curve_count(rt_ars_internal *arip, size_t n) {
    size_t old = arip->ncurves;
    size_t ppc = arip->pts_per_curve;
    // Dropped curves must be freed before the realloc, which may cut off the pointers to them.
    for (size_t i = n; i < old; i++) zu_free(arip->curves[i], "ars curve");
    arip->curves = (fastf_t **)zu_realloc(arip->curves, (n + 1) * sizeof(fastf_t *), "ars->curves");
    for (size_t i = old; i <= n; i++) arip->curves[i] = nullptr;
    if (ppc > 0) {
        // Ascending order matters, because each new curve copies its predecessor, which may itself
        // have just been made. The copy takes ppc + 1 points, the whole buffer.
        for (size_t i = old; i < n; i++) {
            arip->curves[i] =
                (fastf_t *)zu_calloc((ppc + 1) * 3, sizeof(fastf_t), "ars->curves[i]");
            if (i > 0 && arip->curves[i - 1])
                memcpy(arip->curves[i], arip->curves[i - 1], (ppc + 1) * 3 * sizeof(fastf_t));
        }
    }
    arip->ncurves = n;
}

// Sets the number of points per curve to n, new points copying the point before them.
void set_point_count(rt_ars_internal *arip, size_t n) {
    size_t old = arip->pts_per_curve;
    for (size_t i = 0; i < arip->ncurves; i++) {
        bool had = arip->curves[i] != nullptr && old > 0;
        fastf_t *c =
            (fastf_t *)zu_realloc(arip->curves[i], (n + 1) * 3 * sizeof(fastf_t), "ars->curves[i]");
        // A curve without earlier points has nothing to copy from, so it starts zeroed and the
        // loop below, from index 1, merely repeats the zero point.
        if (!had) memset(c, 0, (n + 1) * 3 * sizeof(fastf_t));
        for (size_t j = (had ? old : 1); j < n; j++) VMOVE(&c[j * 3], &c[(j - 1) * 3]);
        arip->curves[i] = c;
    }
    arip->pts_per_curve = n;
}

}  // namespace

extern "C" int rt_ars_mat(struct rt_db_internal *op, const mat_t mat,
                          const struct rt_db_internal *ip) {
    // Null arguments count as nothing to do and return 0.
    if (!op || !mat || !ip) return 0;
    RT_CK_DB_INTERNAL(op);
    RT_CK_DB_INTERNAL(ip);
    auto *tip = static_cast<const rt_ars_internal *>(ip->idb_ptr);
    auto *top = static_cast<rt_ars_internal *>(op->idb_ptr);
    RT_ARS_CK_MAGIC(tip);
    RT_ARS_CK_MAGIC(top);
    // op must already hold a record of the same shape, since nothing is allocated here. A mismatch
    // returns 1 with op unchanged.
    if (tip->ncurves != top->ncurves || tip->pts_per_curve != top->pts_per_curve) return 1;
    for (size_t i = 0; i < tip->ncurves; i++) {
        if (!tip->curves[i] || !top->curves[i]) continue;
        for (size_t j = 0; j < tip->pts_per_curve; j++) {
            point_t p;
            // The result goes through p because the macro writes x before it reads the source for
            // y and z; this lets op and ip be the same record.
            MAT4X3PNT(p, mat, ars::point(tip, i, j));
            VMOVE(ars::point(top, i, j), p);
        }
    }
    ars::close_curves(top);
    return 0;
}

extern "C" int rt_ars_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                               double mm2local) {
    ZU_CK_MAGIC(str, ZU_VLS_MAGIC, "zu_vls");
    RT_CK_DB_INTERNAL(ip);
    auto *arip = static_cast<const rt_ars_internal *>(ip->idb_ptr);
    RT_ARS_CK_MAGIC(arip);

    zu_vls_strcat(str, "arbitrary rectangular solid (ARS)\n");
    zu_vls_printf(str, "\t%lu curves, %lu points per curve\n", (unsigned long)arip->ncurves,
                  (unsigned long)arip->pts_per_curve);
    if (arip->ncurves > 0 && arip->pts_per_curve > 0 && arip->curves[0]) {
        const fastf_t *v = ars::point(arip, 0, 0);
        zu_vls_printf(str, "\tV (%g, %g, %g)\n", snap(v[0] * mm2local), snap(v[1] * mm2local),
                      snap(v[2] * mm2local));
    }
    // Without verbose the description ends after the counts and the first point.
    if (!verbose) return 0;
    for (size_t i = 0; i < arip->ncurves; i++) {
        zu_vls_printf(str, "\tCurve %lu:\n", (unsigned long)i);
        if (!arip->curves[i]) continue;
        for (size_t j = 0; j < arip->pts_per_curve; j++) {
            const fastf_t *p = ars::point(arip, i, j);
            zu_vls_printf(str, "\t\t(%g, %g, %g)\n", snap(p[0] * mm2local), snap(p[1] * mm2local),
                          snap(p[2] * mm2local));
        }
    }
    return 0;
}

extern "C" void rt_ars_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *arip = static_cast<rt_ars_internal *>(ip->idb_ptr);
    RT_ARS_CK_MAGIC(arip);
    if (arip->curves) {
        // The curves go first, while ncurves and the pointer array are still there to find them.
        for (size_t i = 0; i < arip->ncurves; i++)
            if (arip->curves[i]) zu_free(arip->curves[i], "ars curve");
        zu_free(arip->curves, "ars curve ptrs");
    }
    arip->magic = 0;
    arip->ncurves = 0;
    zu_free(arip, "ars ifree");
    ip->idb_ptr = nullptr;
}

extern "C" int rt_ars_get(struct zu_vls *logstr, const struct rt_db_internal *ip,
                          const char *attr) {
    ZU_CK_MAGIC(logstr, ZU_VLS_MAGIC, "zu_vls");
    RT_CK_DB_INTERNAL(ip);
    auto *arip = static_cast<const rt_ars_internal *>(ip->idb_ptr);
    RT_ARS_CK_MAGIC(arip);

    if (!attr) {
        zu_vls_strcat(logstr, "ars");
        // NC and PPC come before the curves so that, fed to rt_ars_adjust in this order, the
        // counts are set before any C# name refers to them.
        zu_vls_printf(logstr, " NC %zu PPC %zu", arip->ncurves, arip->pts_per_curve);
        append_curves(logstr, arip);
        return 0;
    }
    if (strcmp(attr, "NC") == 0) {
        zu_vls_printf(logstr, "%zu", arip->ncurves);
        return 0;
    }
    if (strcmp(attr, "PPC") == 0) {
        zu_vls_printf(logstr, "%zu", arip->pts_per_curve);
        return 0;
    }
    if (strcmp(attr, "C") == 0) {
        append_curves(logstr, arip);
        return 0;
    }
    // Names starting with any other letter leave logstr as it was and return 0; the usage error
    // below is for malformed or out-of-range names starting with C.
    if (attr[0] != 'C') return 0;

    // Curve and point numbers must name a stored curve and point.
    size_t c, j;
    // The order of the tests matters: c and j are set only when parsing succeeds.
    if (!parse_curve_name(attr, &c, &j) || c >= arip->ncurves ||
        (j != SIZE_MAX && j >= arip->pts_per_curve)) {
        zu_vls_strcat(logstr, kGetUsage);
        return 1;
    }
    if (j == SIZE_MAX) {
        append_curve_points(logstr, arip, c);
    } else {
        const fastf_t *p = ars::point(arip, c, j);
        zu_vls_printf(logstr, "%.25g %.25g %.25g", p[0], p[1], p[2]);
    }
    return 0;
}

extern "C" int rt_ars_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                             const char **argv) {
    ZU_CK_MAGIC(logstr, ZU_VLS_MAGIC, "zu_vls");
    RT_CK_DB_INTERNAL(ip);
    auto *arip = static_cast<rt_ars_internal *>(ip->idb_ptr);
    RT_ARS_CK_MAGIC(arip);

    // Pairs are applied in order, and a trailing unpaired argument is ignored. When a pair is
    // refused, the changes from earlier pairs stay in place.
    for (; argc >= 2; argc -= 2, argv += 2) {
        const char *name = argv[0];
        const char *value = argv[1];

        if (strcmp(name, "NC") == 0) {
            // Counts are stored in 32 bits: a negative, malformed or larger one is refused.
            char *end = nullptr;
            long long n = strtoll(value, &end, 10);
            // A number too large for long long is clamped by strtoll to LLONG_MAX, so the upper
            // limit catches it as well.
            if (end == value || n < 0 || n > (long long)UINT32_MAX) {
                zu_vls_strcat(logstr, kAdjustUsage);
                return 1;
            }
            set_curve_count(arip, (size_t)n);
        } else if (strcmp(name, "PPC") == 0) {
            long long n = strtoll(value, nullptr, 10);
            // Text without digits converts to 0 and is refused here too.
            if (n < 3) {
                zu_vls_strcat(logstr, "ERROR: must have at least 3 points per curve\n");
                return 1;
            }
            // Counts are stored in 32 bits: a larger one is refused.
            if (n > (long long)UINT32_MAX) {
                zu_vls_strcat(logstr, kAdjustUsage);
                return 1;
            }
            set_point_count(arip, (size_t)n);
        } else {
            size_t c, j;
            if (!parse_curve_name(name, &c, &j)) {
                zu_vls_strcat(logstr, kAdjustUsage);
                return 1;
            }
            // Curve and point numbers must name a stored curve and point.
            if (c >= arip->ncurves || (j != SIZE_MAX && j >= arip->pts_per_curve)) {
                zu_vls_strcat(logstr, kAdjustUsage);
                return 1;
            }
            if (j != SIZE_MAX) {
                fastf_t xyz[3];
                fastf_t *arr = xyz;
                int len = 3;
                int got = rt_tcl_list_to_fastf_array(value, &arr, &len);
                // Just the components that were read are stored: "5 6" changes x and y, keeps z,
                // and adds the warning while still returning 0.
                for (int k = 0; k < got; k++) ars::point(arip, c, j)[k] = xyz[k];
                if (got != 3)
                    zu_vls_strcat(logstr,
                                  "WARNING: incorrect number of parameters provided for a point\n");
            } else {
                size_t ppc = arip->pts_per_curve;
                char *text = zu_strdup(value);
                // Blanking the braces turns "{ 1 2 3 } { 4 5 6 }" into one flat list of six
                // numbers. This is done on a copy because value is const.
                for (char *p = text; *p; p++)
                    if (*p == '{' || *p == '}') *p = ' ';
                if (!arip->curves[c])
                    arip->curves[c] =
                        (fastf_t *)zu_calloc((ppc + 1) * 3, sizeof(fastf_t), "ars->curves[i]");
                int got = 0;
                // The list reader takes an int length, so above 715827882 points the product no
                // longer fits; want is then 0 and the curve is left unread, with a warning.
                int want = ppc * 3 <= (size_t)INT_MAX ? (int)(ppc * 3) : 0;
                if (want > 0) {
                    fastf_t *arr = arip->curves[c];
                    int len = want;
                    got = rt_tcl_list_to_fastf_array(text, &arr, &len);
                }
                zu_free(text, "zu_strdup");
                if (want == 0 || got != want)
                    zu_vls_strcat(logstr,
                                  "WARNING: incorrect number of parameters provided for a curve\n");
            }
        }
        // Runs after each pair rather than once at the end, because a later refused pair returns
        // early and would skip it.
        ars::close_curves(arip);
    }
    return 0;
}

// An ARS reports no parameters: ps is left untouched and the result is 0.
extern "C" int rt_ars_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip) {
    (void)ps;
    RT_CK_DB_INTERNAL(ip);
    return 0;
}
