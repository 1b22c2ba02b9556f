// Editing of datum sets: the kind, point, direction and scale of the first datum, the values
// read back, and the parameter text of every datum of the chain.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <tracer/edit.h>
#include <tracer/internal.h>
#include <tracer/prim/annot_datum_revolve_edit.h>
#include <tracer/prim/datum.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include <string>

#include "edit/edit_private.h"
#include "edit/editor_kit.h"

using namespace rt_edit_kit;

namespace {

// Edits the first datum of a record, reports its current values, and turns the whole chain of
// datums into text and back, one line per datum. The kind is worked out from the scale and
// direction whenever it is needed, so an edit that changes those fields can also change the kind.
// Positions and directions are multiplied by local2base on the way in and by base2local on the way
// out, while W passes through unscaled. The text writer and reader share one layout and pair lines
// with datums by position in the chain, so a change to one usually needs the same change in the
// other.
rt_datum_internal *datum_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *d = static_cast<rt_datum_internal *>(ip->idb_ptr);
    RT_DATUM_CK_MAGIC(d);
    return d;
}

// 2 plane, 1 line, 0 point.
int kind_of(const rt_datum_internal *d) {
    // W is tested first, so a datum with a usable W counts as a plane whatever its direction
    // holds. The absolute value lets a negative W make a plane too.
    if (fabs(d->W) >= SMALL_FASTF) return 2;
    if (MAGNITUDE(d->DIR) > SMALL_FASTF) return 1;
    return 0;
}

// Applies the command in edflag to the first datum only. The parameter count is checked before
// anything is written, so a rejected command leaves the datum as it was.
int datum_edit(rt_edit *s) {
    rt_datum_internal *d = datum_of(&s->internal);
    switch (s->edflag) {
        case ECMD_DATUM_SET_TYPE: {
            if (s->e_inpara != 1)
                return report(s, "ECMD_DATUM_SET_TYPE: type (0=point,1=line,2=plane) required\n");
            const int k = rt_edit_para_to_int(s->e_para[0]);
            if (k < 0 || k > 2) return report(s, "ECMD_DATUM_SET_TYPE: type must be 0, 1, or 2\n");
            // The kind is only ever lowered here; setting a direction or w raises it.
            if (k >= kind_of(d)) return 0;
            // Reached only when the kind really goes down. From plane (2) to line (1), W is
            // cleared and the direction stays; from plane or line to point (0), the direction is
            // cleared as well, since kind_of would otherwise still see a line.
            d->W = 0.0;
            if (k == 0) VSETALL(d->DIR, 0.0);
            return 0;
        }
        case ECMD_DATUM_SET_PNT:
            if (s->e_inpara != 3) return report(s, "ECMD_DATUM_SET_PNT: x y z required\n");
            // Typed values are in local units: with a local2base of 25.4, a typed 2 is stored as
            // 50.8.
            VSCALE(d->V, s->e_para, s->local2base);
            return 0;
        case ECMD_DATUM_SET_DIR:
            if (s->e_inpara != 3) return report(s, "ECMD_DATUM_SET_DIR: nx ny nz required\n");
            VSCALE(d->DIR, s->e_para, s->local2base);
            return 0;
        case ECMD_DATUM_SET_W:
            if (s->e_inpara != 1) return report(s, "ECMD_DATUM_SET_W: w required\n");
            // w is a plain factor, as the datum text and the datum primitive treat it: it is
            // stored as typed, without unit conversion.
            d->W = s->e_para[0];
            return 0;
        default:
            return rt_edit_generic_edit(s);
    }
}

// Labels and ids are paired by index, and the ids must match the numbers kind_of returns and
// ECMD_DATUM_SET_TYPE accepts.
constexpr const char *kTypeLabels[] = {"point", "line", "plane"};
constexpr int kTypeIds[] = {0, 1, 2};
constexpr rt_edit_param_desc kType[] = {
    {"type", "Type (0=point 1=line 2=plane; lowering order zeroes removed fields)",
     RT_EDIT_PARAM_SCALAR, 0, 0, 2, "enum", 3, kTypeLabels, kTypeIds, nullptr}};
constexpr rt_edit_param_desc kPnt[] = {
    param("pnt", "Position", RT_EDIT_PARAM_POINT, 0, RT_EDIT_PARAM_NO_LIMIT,
          RT_EDIT_PARAM_NO_LIMIT, "length")};
constexpr rt_edit_param_desc kDir[] = {
    param("dir", "Direction", RT_EDIT_PARAM_VECTOR, 0, RT_EDIT_PARAM_NO_LIMIT,
          RT_EDIT_PARAM_NO_LIMIT, "length")};
constexpr rt_edit_param_desc kW[] = {
    param("w", "Scale factor (PLANE only; set to non-zero to make datum a plane)",
          RT_EDIT_PARAM_SCALAR, 0, RT_EDIT_PARAM_NO_LIMIT, RT_EDIT_PARAM_NO_LIMIT, "length")};
constexpr rt_edit_cmd_desc kCmds[] = {
    {ECMD_DATUM_SET_TYPE, "Set Type", "datum", 1, kType, 1, 10, nullptr},
    {ECMD_DATUM_SET_PNT, "Set Point", "datum", 1, kPnt, 1, 20, nullptr},
    {ECMD_DATUM_SET_DIR, "Set Direction", "datum", 1, kDir, 1, 30, nullptr},
    {ECMD_DATUM_SET_W, "Set W", "datum", 1, kW, 1, 40, nullptr},
};
// The command count is taken from kCmds itself, so adding a row there needs no second edit here. A
// new command also needs a case in datum_edit and in rt_edit_datum_get_params.
constexpr rt_edit_prim_desc kDesc = {"datum", "Datum", count_of(kCmds), kCmds};

// Reads up to `n` numbers after the colon of `line`, skipping the words in parentheses.
int read_numbers(const std::string &line, double *out, int n) {
    // For "Line: 1 2 3 (pnt) 0 0 1 (dir)" and n = 6, this reads 1 2 3, jumps past "(pnt)", reads 0
    // 0 1 and stops with 6 before reaching "(dir)". A line without a colon gives 0.
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return 0;
    int got = 0;
    const char *p = line.c_str() + colon + 1;
    while (*p && got < n) {
        while (*p == ' ' || *p == '\t') p++;
        if (*p == '(') {
            const char *close = strchr(p, ')');
            if (!close) break;
            p = close + 1;
            continue;
        }
        char *end = nullptr;
        const double v = strtod(p, &end);
        // strtod leaves end at p when no number starts there, which covers trailing blanks at the
        // end of the line as well as stray words. The numbers read so far still count.
        if (end == p) break;
        out[got++] = v;
        p = end;
    }
    return got;
}

}  // namespace

extern "C" {

// The shared edit code gets the first chance; only when it leaves handled false does the datum
// code run. A null edit state gives 1.
int rt_edit_datum_edit(struct rt_edit *s) {
    if (!s) return 1;
    bool handled;
    const int ret = generic_prim_edit(s, &handled);
    return handled ? ret : datum_edit(s);
}

// The returned table has static storage, so it stays valid for the whole run and must not be freed
// by the caller.
const struct rt_edit_prim_desc *rt_edit_datum_edit_desc(void) {
    return &kDesc;
}

// Returns how many values were written, with 0 for an unknown command or a null argument. The
// caller must provide room for three values, the most a command writes. Scaling by base2local
// reverses what datum_edit did on input.
int rt_edit_datum_get_params(struct rt_edit *s, int cmd_id, fastf_t *vals) {
    if (!s || !vals) return 0;
    const rt_datum_internal *d = datum_of(&s->internal);
    switch (cmd_id) {
        case ECMD_DATUM_SET_TYPE:
            vals[0] = kind_of(d);
            return 1;
        case ECMD_DATUM_SET_PNT:
            VSCALE(vals, d->V, s->base2local);
            return 3;
        case ECMD_DATUM_SET_DIR:
            VSCALE(vals, d->DIR, s->base2local);
            return 3;
        case ECMD_DATUM_SET_W:
            // Unconverted, as it is stored.
            vals[0] = d->W;
            return 1;
        default:
            return 0;
    }
}

// Appends to p without clearing it. The leading word and the order of the numbers are what
// rt_edit_datum_read_params looks for, while the words in parentheses are only for the person
// reading. Nine decimals are kept, so smaller digits are lost when the text is read back.
void rt_edit_datum_write_params(struct zu_vls *p, const struct rt_db_internal *ip,
                                const struct zn_tol *, fastf_t base2local) {
    if (!p || !ip) return;
    for (const rt_datum_internal *d = datum_of(ip); d; d = d->next) {
        RT_DATUM_CK_MAGIC(d);
        const double f = base2local;
        switch (kind_of(d)) {
            case 0:
                zu_vls_printf(p, "Point: %.9f %.9f %.9f\n", d->V[0] * f, d->V[1] * f, d->V[2] * f);
                break;
            case 1:
                zu_vls_printf(p, "Line: %.9f %.9f %.9f (pnt) %.9f %.9f %.9f (dir)\n", d->V[0] * f,
                              d->V[1] * f, d->V[2] * f, d->DIR[0] * f, d->DIR[1] * f,
                              d->DIR[2] * f);
                break;
            default:
                zu_vls_printf(p,
                              "Plane: %.9f %.9f %.9f (pnt) %.9f %.9f %.9f (dir) %.9f (scale)\n",
                              d->V[0] * f, d->V[1] * f, d->V[2] * f, d->DIR[0] * f,
                              d->DIR[1] * f, d->DIR[2] * f, d->W);
                break;
        }
    }
}

// Updates existing datums in place and neither adds nor removes any. Lines left over after the
// last datum are ignored.
int rt_edit_datum_read_params(struct rt_db_internal *ip, const char *fc, const struct zn_tol *,
                              fastf_t local2base) {
    if (!fc) return 1;
    rt_datum_internal *d = datum_of(ip);

    std::string text(fc);
    // One line ending is chosen for the whole text: a single CRLF anywhere makes CRLF the
    // separator, which keeps the carriage return out of each line.
    const bool crlf = text.find("\r\n") != std::string::npos;
    const std::string term = crlf ? "\r\n" : "\n";

    size_t pos = 0;
    for (; d; d = d->next) {
        RT_DATUM_CK_MAGIC(d);
        // The text ran out before the chain did. Datums earlier in the chain already hold their
        // new values when this returns 1.
        if (pos >= text.size()) return 1;
        size_t end = text.find(term, pos);
        const std::string line =
            text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // Stepping over the full terminator matters because it is one or two characters long. A
        // last line without a terminator moves pos to the end of the text.
        pos = (end == std::string::npos) ? text.size() : end + term.size();

        int kind = -1;
        if (strncasecmp(line.c_str(), "point", 5) == 0) kind = 0;
        else if (strncasecmp(line.c_str(), "line", 4) == 0) kind = 1;
        else if (strncasecmp(line.c_str(), "plane", 5) == 0) kind = 2;
        if (kind < 0) continue;

        double v[7] = {0, 0, 0, 0, 0, 0, 0};
        // The limit follows the kind: 3 numbers for a position, 6 with a direction, 7 with the
        // scale. Extra numbers on a point line are therefore never read.
        const int want = kind == 0 ? 3 : (kind == 1 ? 6 : 7);
        const int got = read_numbers(line, v, want);
        // Values the line does not give keep what the datum holds.
        for (int i = 0; i < 3 && i < got; i++) d->V[i] = v[i] * local2base;
        if (kind >= 1)
            for (int i = 3; i < 6 && i < got; i++) d->DIR[i - 3] = v[i] * local2base;
        // W is replaced only when all seven numbers were found. "Plane: 1 2" gives got = 2, so
        // just the first two position values change, and the third, the direction and W stay.
        if (kind == 2 && got >= 7) d->W = v[6];
    }
    return 0;
}

}  // extern "C"
