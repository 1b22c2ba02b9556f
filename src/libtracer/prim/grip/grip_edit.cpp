// Editing of the grip: its keypoint and its parameter text. A grip has no commands of its own;
// the generic operations move, rotate and scale it.

#include <stdio.h>
#include <string.h>
#include <tracer/edit.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/grip.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include <string>

#include "edit/edit_private.h"

namespace {

// Links the grip's stored record to the two ways an editor handles it, as a key point and as three
// lines of parameter text. The record is reached through the checks made here, so a wrong type or
// a damaged magic number is caught before a field is used. Writing and reading share one line
// order, which the reader relies on because it goes by position and not by label.
rt_grip_internal *grip_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *gip = static_cast<rt_grip_internal *>(ip->idb_ptr);
    RT_GRIP_CK_MAGIC(gip);
    return gip;
}

}  // namespace

extern "C" {

const char *rt_edit_grip_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                  struct rt_edit *s, const struct zn_tol *tol) {
    if (!s || !pt) return nullptr;
    const rt_functab *ft = s->internal.idb_functab;
    if (!ft || !ft->ft_keypoint) return nullptr;
    // The requested key is tried first; when the primitive's own function does not know it, the
    // second call asks for "C" instead, so an unknown key still yields a point.
    const char *name = ft->ft_keypoint(pt, keystr, mat, &s->internal, tol);
    return name ? name : ft->ft_keypoint(pt, "C", mat, &s->internal, tol);
}

void rt_edit_grip_write_params(struct zu_vls *p, const struct rt_db_internal *ip,
                               const struct zn_tol *, fastf_t base2local) {
    if (!p || !ip) return;
    const rt_grip_internal *gip = grip_of(ip);
    zu_vls_printf(p, "Center: %.9f %.9f %.9f\n", gip->V[0] * base2local, gip->V[1] * base2local,
                  gip->V[2] * base2local);
    zu_vls_printf(p, "Normal: %.9f %.9f %.9f\n", gip->N[0] * base2local, gip->N[1] * base2local,
                  gip->N[2] * base2local);
    zu_vls_printf(p, "Magnitude: %.9f\n", gip->L * base2local);
}

int rt_edit_grip_read_params(struct rt_db_internal *ip, const char *fc, const struct zn_tol *,
                             fastf_t local2base) {
    if (!fc) return 1;
    rt_grip_internal *gip = grip_of(ip);
    const std::string text(fc);
    // A single CRLF anywhere switches the whole text to '\r' as line end and a step of 2, which
    // keeps the '\r' out of the line and the '\n' out of the next one.
    const bool crlf = strstr(fc, "\r\n") != nullptr;
    const char term = crlf ? '\r' : '\n';
    const size_t step = crlf ? 2 : 1;

    // One set of scratch values for the call: a line with missing numbers keeps the values of
    // the line before.
    double v[3] = {0.0, 0.0, 0.0};
    size_t pos = 0;
    for (int i = 0; i < 3; i++) {
        // Text that runs out before the third line gives 1, yet fields taken from earlier lines
        // are already changed in the record.
        if (pos > text.size() || (i > 0 && pos == text.size())) return 1;
        const size_t end = text.find(term, pos);
        const std::string line =
            text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // Numbers start after the last colon, and a line without a label is read from its
        // beginning.
        const size_t colon = line.rfind(':');
        const char *nums = line.c_str() + (colon == std::string::npos ? 0 : colon + 1);
        if (i < 2)
            sscanf(nums, "%lf %lf %lf", &v[0], &v[1], &v[2]);
        else
            sscanf(nums, "%lf", &v[0]);
        if (i == 0) VSET(gip->V, v[0] * local2base, v[1] * local2base, v[2] * local2base);
        if (i == 1) VSET(gip->N, v[0], v[1], v[2]);
        // The third line completes the record, so it needs no line end and anything after it is
        // ignored.
        if (i == 2) {
            gip->L = v[0] * local2base;
            return 0;
        }
        if (end == std::string::npos) return 1;
        pos = end + step;
    }
    return 0;
}

}  // extern "C"
