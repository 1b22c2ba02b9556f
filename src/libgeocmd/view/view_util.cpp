// Small readers and unit factors shared by the view commands.

#include <math.h>
#include <stdio.h>

#include <tracer/db.h>
#include <zn/encdec.h>
#include <zn/vmath.h>
#include <zu/vls.h>
#include <zv/view.h>

#include "../ged_view_cmds_private.h"

// Reads a leading number and ignores what follows it, so "5mm" gives 5. On failure the target
// keeps its value.
bool _ged_view_read_double(const char *word, double *out) {
    if (!word) return false;
    double d = 0;
    if (sscanf(word, "%lf", &d) != 1) return false;
    *out = d;
    return true;
}

// Returns 0 with the point, 1 after writing bad_fmt for a bad word, and -1 with no message, which
// leaves the usage text to the caller. The target is written only on success.
int _ged_view_read_point(struct ged *gedp, int nwords, const char *words[], const char *bad_fmt,
                         vect_t out) {
    if (nwords == 1) {
        vect_t v = {0, 0, 0};
        if (zn_decode_vect(v, words[0]) != 3) return -1;
        VMOVE(out, v);
        return 0;
    }
    if (nwords != 3) return -1;
    static const char axes[3] = {'X', 'Y', 'Z'};
    vect_t v;
    for (int k = 0; k < 3; k++) {
        if (!_ged_view_read_double(words[k], &v[k])) {
            // bad_fmt must take a character and then a string.
            zu_vls_printf(gedp->ged_result, bad_fmt, axes[k], words[k]);
            return 1;
        }
    }
    VMOVE(out, v);
    return 0;
}

int _ged_view_usage(struct ged *gedp, int argc, const char *argv[], const char *synopsis) {
    zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], synopsis);
    return argc == 1 ? GED_HELP : GED_ERROR;
}

// Without a database the factor is 1, so values pass unscaled.
double _ged_local2base(const struct ged *gedp) {
    return (gedp && gedp->dbip) ? gedp->dbip->dbi_local2base : 1.0;
}

double _ged_base2local(const struct ged *gedp) {
    return (gedp && gedp->dbip) ? gedp->dbip->dbi_base2local : 1.0;
}

void _ged_view_write_vect(struct ged *gedp, const vect_t v) {
    // Values near an integer are snapped here, so that a tiny negative never shows as "-0".
    vect_t out;
    for (int k = 0; k < 3; k++) {
        const double r = nearbyint(v[k]);
        // Adding 0.0 turns a negative zero into plain zero: -1e-9 rounds to -0.0 and comes out as
        // 0.
        out[k] = (fabs(v[k] - r) < 1.1920928955078125e-07 ? r : v[k]) + 0.0;
    }
    zn_encode_vect(gedp->ged_result, out, 1);
}

int _ged_view_matrix_cmd(struct ged *gedp, int argc, const char *argv[], mat_t target) {
    if (argc == 1) {
        zn_encode_mat(gedp->ged_result, target, 1);
        return GED_OK;
    }
    if (argc != 2) {
        zu_vls_printf(gedp->ged_result, "Usage: %s", argv[0]);
        return GED_ERROR;
    }
    mat_t m;
    // Decoding into a local matrix keeps the target intact when fewer than 16 numbers are read.
    if (zn_decode_mat(m, argv[1]) != 16) return GED_ERROR;
    MAT_COPY(target, m);
    // The view is refreshed only after the new matrix is in place, so the update sees it.
    zv_update(gedp->ged_current_view);
    return GED_OK;
}
