// The summary tables of analyze: face rows, the face, edge and volume tables.

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include <tracer/db.h>
#include <zg/polygon.h>
#include <zu/vls.h>

#include "analyze_private.h"

namespace {

// Dash lines come from a buffer of 100 characters, so a rule segment has at most 99 dashes.
std::string dashes(int n) { return std::string((size_t)std::clamp(n, 0, 99), '-'); }

// snprintf returns the length the full text would have had. Capping it at 99 keeps the column
// widths in step with what the buffer holds. The format must take exactly one double.
void set_field(struct row_field *f, const char *fmt, double v) {
    f->nchars = std::snprintf(f->buf, sizeof(f->buf), fmt, v);
    f->nchars = std::min(f->nchars, (int)sizeof(f->buf) - 1);
}

// t centred in n: (n - len) / 2 spaces before it, the rest after it.
std::string centred(const char *t, int n) {
    const int len = (int)std::strlen(t);
    // "ROT" in 12 columns gets 4 spaces before and 5 after, the odd one going to the right. A
    // title wider than n gives negative counts, which are raised to 0, so it is returned whole.
    const int before = (n - len) / 2;
    const int after = n - len - before;
    return std::string((size_t)std::max(before, 0), ' ') + t + std::string((size_t)std::max(after, 0), ' ');
}

}  // namespace

void set_face_label(struct poly_face *face, const char *fmt, ...) {
    char text[64];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    // Four bytes are copied whatever the length; a shorter text brings its own terminator along.
    // "12345" becomes "1234".
    std::memcpy(face->label, text, 4);
    face->label[4] = '\0';
}

// Needs the label, points and plane set beforehand. It fills the row and also changes the face:
// the points are reordered, the area is set and the normal's Z may be clamped. Callers read the
// area afterwards for their totals.
void build_face_row(struct ged *gedp, struct poly_face *face, struct table_row *row) {
    const double b2l = gedp->dbip->dbi_base2local;
    // Rounding can push a unit normal's Z slightly past 1, where asin would give NaN.
    face->plane_eqn[Z] = std::clamp(face->plane_eqn[Z], -1.0, 1.0);
    // The normal is expressed as two angles: fallback is its elevation from the XY plane, and
    // rotation its direction within that plane. Normal (0, -1, 0) has fallback 0 and q = 0, so
    // rotation is 90 and then 360 - 90 = 270.
    const double fallback = std::asin(face->plane_eqn[Z]);
    double rotation = 0;
    // A normal along Z has no direction in the XY plane; rotation stays 0 rather than coming from
    // a division by almost nothing.
    if (std::fabs(std::cos(fallback)) > 1e-16) {
        const double q = face->plane_eqn[X] / std::cos(fallback);
        if (q <= -1) rotation = 180;
        else if (q >= 1) rotation = 0;
        else rotation = std::acos(q) * 57.29577951308232;
    }
    // acos covers only 0 to 180 degrees, so the sign of Y selects the other half of the circle.
    if (face->plane_eqn[Y] < 0) rotation = 360 - rotation;

    // The area routine walks the points as a polygon outline, so they must be in order around the
    // normal first.
    zg_3d_polygon_sort_ccw(face->npts, face->pts, face->plane_eqn);
    zg_3d_polygon_area(&face->area, face->npts, face->pts);

    row->nfields = 8;
    row->fields[0].nchars = std::snprintf(row->fields[0].buf, sizeof(row->fields[0].buf), "%4s", face->label);
    set_field(&row->fields[1], "%10.8f", rotation);
    set_field(&row->fields[2], "%10.8f", fallback * 57.29577951308232);
    set_field(&row->fields[3], "%10.8f", face->plane_eqn[X]);
    set_field(&row->fields[4], "%10.8f", face->plane_eqn[Y]);
    set_field(&row->fields[5], "%10.8f", face->plane_eqn[Z]);
    // The distance scales with the unit and the area with its square, while the normal components
    // have no unit.
    set_field(&row->fields[6], "%10.8f", face->plane_eqn[W] * b2l);
    set_field(&row->fields[7], "%10.8f", face->area * b2l * b2l);
}

void print_face_table(struct ged *gedp, int nrows, const struct table_row *rows) {
    // The first column starts at 4, the width of its title "FACE".
    int w[8] = {4, 0, 0, 0, 0, 0, 0, 0};
    for (int r = 0; r < nrows; r++) {
        // Rows that are unused or not a plane have no field texts, so they must not affect the
        // widths.
        if (rows[r].nfields <= 0) continue;
        for (int k = 0; k < 8; k++) w[k] = std::max(w[k], rows[r].fields[k].nchars);
    }
    // Four numbers share the plane column with three spaces between them: four texts of 10
    // characters make it 43 wide.
    const int nw = w[0], rw = w[1], fw = w[2], pw = w[3] + w[4] + w[5] + w[6] + 3;
    const int aw = std::max(w[7], 12);
    // The area column takes the header's width, so that short areas stay under their title.
    w[7] = aw;
    struct zu_vls *out = gedp->ged_result;
    const std::string rule = "+-" + dashes(nw) + "-+-" + dashes(rw + fw + 1) + "-+-" + dashes(pw) +
                             "-+-" + dashes(aw) + "-+\n";
    zu_vls_strcat(out, "\n");
    zu_vls_strcat(out, rule.c_str());
    zu_vls_printf(out, "| %-*s | %s%s  | %s | %s |\n", nw, "FACE", centred("ROT", rw).c_str(),
                  centred("FB", fw).c_str(), centred("PLANE EQUATION", pw).c_str(),
                  centred("SURFACE AREA", aw).c_str());
    zu_vls_strcat(out, rule.c_str());
    for (int r = 0; r < nrows; r++) {
        if (rows[r].nfields == 0) continue;
        if (rows[r].nfields < 0) {
            zu_vls_strcat(out, "***NOT A PLANE ***|\n");
            continue;
        }
        zu_vls_strcat(out, "|");
        for (int k = 0; k < 8; k++) {
            zu_vls_printf(out, " %*s", w[k], rows[r].fields[k].buf);
            // Bars close the groups, not the single fields: label, the two angles, the four plane
            // values, and the area.
            if (k == 0 || k == 2 || k == 6 || k == 7) zu_vls_strcat(out, " |");
        }
        zu_vls_strcat(out, "\n");
    }
    zu_vls_strcat(out, rule.c_str());
}

void print_edge_table(struct ged *gedp, int nrows, const struct table_row *rows) {
    const int nslots = std::min(nrows, 4);
    int ew[4] = {6, 6, 6, 6}, lw[4] = {0, 0, 0, 0};
    for (int r = 0; r < nrows; r++) {
        // Edges fill the table across, four to a line, so edge r belongs to column r % 4 and
        // widens only that column.
        ew[r % 4] = std::max(ew[r % 4], rows[r].fields[0].nchars);
        lw[r % 4] = std::max(lw[r % 4], rows[r].fields[1].nchars);
    }
    struct zu_vls *out = gedp->ged_result;
    std::string rule = "  +";
    // The extra 3 covers the space before the label, the one between label and length, and the one
    // after the length.
    for (int s = 0; s < nslots; s++) rule += dashes(ew[s] + lw[s] + 3) + "+";
    rule += "\n";
    zu_vls_strcat(out, rule.c_str());
    zu_vls_strcat(out, "  ");
    for (int s = 0; s < nslots; s++) zu_vls_printf(out, "| %-*s %*s ", ew[s], "EDGE", lw[s], "LENGTH");
    zu_vls_strcat(out, "|\n");
    zu_vls_strcat(out, rule.c_str());
    for (int r = 0; r < nrows; r++) {
        const int s = r % 4;
        if (s == 0) zu_vls_strcat(out, "  |");
        zu_vls_printf(out, " %-*s %-*s |", ew[s], rows[r].fields[0].buf, lw[s], rows[r].fields[1].buf);
        if (s == 3) zu_vls_strcat(out, "\n");
    }
    if (nrows % 4) {
        // Completes a partly filled last line with blank cells. Nine edges give lines of 4, 4 and
        // 1, and the last gets three blanks.
        for (int s = nrows % 4; s < 4; s++) zu_vls_printf(out, " %-*s %-*s |", ew[s], "", lw[s], "");
        zu_vls_strcat(out, "\n");
    }
    zu_vls_strcat(out, rule.c_str());
}

// Expects values already in their final units and treats a negative one as unknown, whichever
// quantity it is.
void print_volume_table(struct ged *gedp, fastf_t volume, fastf_t area, fastf_t gallons) {
    const char *names[3] = {"Volume", "Surface Area", "Gallons"};
    const fastf_t values[3] = {volume, area, gallons};
    char texts[3][100];
    int w = 0;
    for (int k = 0; k < 3; k++) {
        if (values[k] < 0)
            std::snprintf(texts[k], sizeof(texts[k]), "COULD NOT DETERMINE");
        else
            std::snprintf(texts[k], sizeof(texts[k]), "%10.8f", values[k]);
        w = std::max(w, (int)std::strlen(texts[k]));
    }
    struct zu_vls *out = gedp->ged_result;
    // The 15 is the 12-column name plus " = ". dashes stops at 99, and the field width below pads
    // a wider rule with spaces.
    const std::string d = dashes(w + 15);
    zu_vls_strcat(out, "\n");
    zu_vls_printf(out, "%-*.*s+-%-*.*s-+\n", 4, 4, " ", w + 15, w + 15, d.c_str());
    for (int k = 0; k < 3; k++)
        zu_vls_printf(out, "%-*.*s| %-*.*s = %*.*s |\n", 4, 4, " ", 12, 12, names[k], w, w, texts[k]);
    zu_vls_printf(out, "%-*.*s+-%-*.*s-+\n", 4, 4, " ", w + 15, w + 15, d.c_str());
}
