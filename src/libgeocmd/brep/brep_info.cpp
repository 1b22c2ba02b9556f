// The info table: element counts and the listings of 2D and 3D curves, edges, faces, loops,
// surfaces (also as Bezier patches), trims (also as Bezier segments) and vertices.

#include <cstring>

#include <brepkit/bezier_curve.h>
#include <brepkit/nurbs_curve.h>
#include <brepkit/nurbs_surface.h>
#include <brepkit/text_log.h>
#include <brepkit/text_string.h>

#include "brep_private.h"

namespace {

const char kInfoUsage[] = "brep [options] <objname> info <subcommand> [args]\n";

// The names are padded to eight characters, so the iso text that trim_lines prints straight after
// them starts in the same column. A code outside 0 to 5 gets the fallback word instead of reading
// past the table.
const char *trim_type_text(int code) {
    static const char *const names[] = {"unknown ", "boundary", "mated   ",
                                        "seam    ", "singular", "crvonsrf"};
    return code >= 0 && code <= 5 ? names[code] : "unknown";
}

// The leading dash joins this text to the trim type: type code 2 with iso code 3 prints as
// type(mated   -west side iso). Code 0 adds nothing.
const char *trim_iso_text(int code) {
    static const char *const names[] = {"",
                                        "-u iso",
                                        "-v iso",
                                        "-west side iso",
                                        "-south side iso",
                                        "-east side iso",
                                        "-north side iso"};
    return code >= 0 && code <= 6 ? names[code] : "-unknown_iso_flag";
}

// Code 0 takes the fallback, which is the same word as the table's first entry.
const char *loop_type_text(int code) {
    static const char *const names[] = {"unknown", "outer", "inner", "slit", "crvonsrf"};
    return code >= 1 && code <= 4 ? names[code] : "unknown";
}

// The text of a log, appended to the result.
void append_log(struct zu_vls *out, const ON_wString &ws, bool newline) {
    // The log collects wide text while %s needs a char string, so s has to live until the print is
    // done. Logged text reaches the result here, so its place among text printed directly to out
    // depends on when this is called.
    const ON_String s(ws);
    zu_vls_printf(out, "%s%s", s.Array(), newline ? "\n" : "");
}

// The NURBS form of a curve dumped into a log; "NULL" for a missing curve.
void dump_curve(ON_TextLog &log, const ON_Curve *c) {
    if (!c) {
        log.Print("NULL\n");
        return;
    }
    ON_NurbsCurve n;
    // Going through the NURBS form gives the dump one layout, whatever class of curve c is.
    c->GetNurbForm(n, 0.0, nullptr);
    n.Dump(log);
}

using Lister = void (*)(struct zu_vls *out, const ON_Brep *b, int i);
using Counter = int (*)(const ON_Brep *b);

// One 2D or 3D curve of the B-rep's curve tables.
void list_curve(struct zu_vls *out, const ON_CurveArray &curves, const char *table, const char *what,
                int i) {
    ON_wString ws;
    ON_TextLog log(ws);
    // A curve table can hold null entries. They get a line of their own, so the index still shows
    // up in the listing. The index itself has been range checked by info_row.
    if (!curves[i]) {
        log.Print("%s[%d]: NULL\n", table, i);
    } else {
        log.Print("%s[%d]: NURBS form of %s\n", table, i, what);
        dump_curve(log, curves[i]);
    }
    append_log(out, ws, true);
}

void list_c2(struct zu_vls *out, const ON_Brep *b, int i) {
    list_curve(out, b->m_C2, "m_C2", "2d_curve", i);
}

void list_c3(struct zu_vls *out, const ON_Brep *b, int i) {
    list_curve(out, b->m_C3, "m_C3", "3d_curve(edge)", i);
}

void list_edge(struct zu_vls *out, const ON_Brep *b, int i) {
    const ON_BrepEdge &e = b->m_E[i];
    ON_wString ws;
    ON_TextLog log(ws);
    log.Print("edge[%2d]: for ", i);
    for (int k = 0; k < e.m_ti.Count(); ++k) log.Print("trim[%2d] ", e.m_ti[k]);
    log.Print("\n");
    log.Print("v0(%2d) v1(%2d) 3d_curve(%2d) tolerance(%g)\n", e.m_vi[0], e.m_vi[1], e.m_c3i,
              e.m_tolerance);
    // The curve can be missing, so the domain and end points are read after the test. dump_curve
    // makes its own null test further down, which is why c is passed on unchecked.
    const ON_Curve *c = e.EdgeCurveOf();
    log.PushIndent();
    if (c) {
        const ON_Interval d = e.Domain();
        const ON_3dPoint s = e.PointAtStart(), t = e.PointAtEnd();
        log.Print("\tdomain(%g, %g) surface points start(%g, %g, %g) end(%g, %g, %g)\n", d[0], d[1],
                  s.x, s.y, s.z, t.x, t.y, t.z);
    } else {
        log.Print("NULL\n");
    }
    log.PopIndent();
    log.Print("NURBS form of 3d_curve(edge) \n");
    dump_curve(log, c);
    append_log(out, ws, true);
}

// The lines of one trim shared by the face and trim listings.
void trim_lines(ON_TextLog &log, const ON_Brep *b, const ON_BrepTrim &t, const char *lead) {
    // lead goes in front of the type, domain and surface lines: empty from list_face, a tab from
    // list_trim. The indent pushed by the caller comes on top of it.
    log.Print("%stype(%s%s) rev3d(%d) 2d_curve(%d)\n", lead, trim_type_text(t.m_type),
              trim_iso_text(t.m_iso), t.m_bRev3d ? 1 : 0, t.m_c2i);
    const ON_Curve *c = t.TrimCurveOf();
    // Without a curve there is no domain or end point to evaluate, so the lines for this trim stop
    // after NULL.
    if (!c) {
        log.Print("NULL\n");
        return;
    }
    const ON_Interval d = t.Domain();
    const ON_3dPoint s = t.PointAtStart(), e = t.PointAtEnd();
    log.Print("%sdomain(%g, %g) start(%g, %g) end(%g, %g)\n", lead, d[0], d[1], s.x, s.y, e.x, e.y);
    const ON_Surface *srf = t.SurfaceOf();
    (void)b;
    if (srf) {
        // The ends of a trim are points in the parameter plane of its surface, so their x and y
        // serve as u and v. Evaluating the surface there gives the matching 3D positions.
        const ON_3dPoint ps = srf->PointAt(s.x, s.y), pe = srf->PointAt(e.x, e.y);
        log.Print("%ssurface points start(%g, %g, %g) end(%g, %g, %g)\n", lead, ps.x, ps.y, ps.z,
                  pe.x, pe.y, pe.z);
    }
}

// Indices stored inside a B-rep are tested with these two helpers before they are followed, so a
// bad one costs some detail lines rather than a read outside the table.
bool trim_ok(const ON_Brep *b, int ti) { return ti >= 0 && ti < b->m_T.Count(); }
bool loop_ok(const ON_Brep *b, int li) { return li >= 0 && li < b->m_L.Count(); }

// Walks from the face to its loops and from each loop to its trims through index lists. The three
// indent levels must stay paired, or later lines drift to the right; both continue statements
// therefore come before the push of their level.
void list_face(struct zu_vls *out, const ON_Brep *b, int i) {
    const ON_BrepFace &f = b->m_F[i];
    ON_wString ws;
    ON_TextLog log(ws);
    log.Print("face[%2d]: surface(%d) reverse(%d) loops(", i, f.m_si, f.m_bRev ? 1 : 0);
    // k is 0 for the first entry, so commas fall between the numbers: loops 4 and 7 print as
    // loops(4, 7). An index that fails loop_ok still appears here, though its details are skipped
    // below.
    for (int k = 0; k < f.m_li.Count(); ++k) log.Print(k ? ", %d" : "%d", f.m_li[k]);
    log.Print(")\n");
    log.PushIndent();
    for (int k = 0; k < f.m_li.Count(); ++k) {
        const int li = f.m_li[k];
        if (!loop_ok(b, li)) continue;
        const ON_BrepLoop &l = b->m_L[li];
        log.Print("loop[%2d]: type(%s) %d trims(", li, loop_type_text(l.m_type), l.m_ti.Count());
        for (int m = 0; m < l.m_ti.Count(); ++m) log.Print(m ? ", %d" : "%d", l.m_ti[m]);
        log.Print(")\n");
        log.PushIndent();
        for (int m = 0; m < l.m_ti.Count(); ++m) {
            const int ti = l.m_ti[m];
            if (!trim_ok(b, ti)) continue;
            const ON_BrepTrim &t = b->m_T[ti];
            log.Print("trim[%2d]: edge(%2d) v0(%2d) v1(%2d) tolerance(%g, %g)\n", ti, t.m_ei,
                      t.m_vi[0], t.m_vi[1], t.m_tolerance[0], t.m_tolerance[1]);
            log.PushIndent();
            trim_lines(log, b, t, "");
            log.PopIndent();
        }
        log.PopIndent();
    }
    log.PopIndent();
    append_log(out, ws, true);
}

void list_loop(struct zu_vls *out, const ON_Brep *b, int i) {
    const ON_BrepLoop &l = b->m_L[i];
    ON_wString ws;
    ON_TextLog log(ws);
    log.Print("loop[%d] on face %d with %d trims\n", i, l.m_fi, l.m_ti.Count());
    if (l.m_ti.Count() > 0) {
        log.Print("trims: ");
        // The loop stops one short so that the last number ends with a newline instead of a comma.
        // Trims 3, 5 and 8 print as 3,5,8. The enclosing test makes Count() - 1 a valid index.
        for (int k = 0; k + 1 < l.m_ti.Count(); ++k) log.Print("%d,", l.m_ti[k]);
        log.Print("%d\n", l.m_ti[l.m_ti.Count() - 1]);
    }
    append_log(out, ws, true);
}

// The header and NURBS form of a surface; false for a null entry (its NULL line is written).
bool surface_head(struct zu_vls *out, const ON_Brep *b, int i, ON_NurbsSurface &n) {
    const ON_Surface *s = b->m_S[i];
    if (!s) {
        zu_vls_printf(out, "surface[%2d]: NULL\n", i);
        return false;
    }
    const ON_ClassId *id = s->ClassId();
    const ON_Interval u = s->Domain(0), v = s->Domain(1);
    // This header goes straight to out and not through a log, so a caller must append any log text
    // that belongs before it first. A surface without a class id prints an empty class name.
    zu_vls_printf(out, "surface[%2d]: %s u(%g, %g) v(%g, %g)\n", i, id ? id->ClassName() : "", u[0],
                  u[1], v[0], v[1]);
    zu_vls_printf(out, "NURBS form of Surface:\n");
    // n is filled in on this path and left untouched for a null surface, which is why both callers
    // return at once on false.
    s->GetNurbForm(n, 0.0);
    return true;
}

void list_surface(struct zu_vls *out, const ON_Brep *b, int i) {
    ON_NurbsSurface n;
    if (!surface_head(out, b, i, n)) return;
    ON_wString ws;
    ON_TextLog log(ws);
    n.Dump(log);
    append_log(out, ws, false);
}

void list_surface_bezier(struct zu_vls *out, const ON_Brep *b, int i) {
    ON_NurbsSurface n;
    if (!surface_head(out, b, i, n)) return;
    ON_wString ws;
    ON_TextLog log(ws);
    n.Dump(log);
    // The dump has to be appended before the next heading, because the heading is written directly
    // to out. The patches are gathered in a second log and appended last, below that heading.
    append_log(out, ws, false);
    zu_vls_printf(out, "bezier patches:\n");
    ON_wString pws;
    ON_TextLog plog(pws);
    const int ou = n.Order(0), ov = n.Order(1);
    int counter = 0;
    // Span indices are tried in turn, and those that give no Bezier patch are skipped. With order
    // 4 and 4 control points in u, si runs from 0 to 5 although there is a single span.
    for (int si = 0; si < ou - 2 + n.m_cv_count[0]; ++si) {
        for (int sj = 0; sj < ov - 2 + n.m_cv_count[1]; ++sj) {
            ON_BezierSurface bez;
            if (!n.ConvertSpanToBezier(si, sj, bez)) continue;
            // a and c are the knot indices at which the span begins: with order 4, span 0 lies
            // between knots 2 and 3.
            const int a = ou - 2 + si, c = ov - 2 + sj;
            // The counter moves when a patch is printed, not when a span is tried, so the
            // numbering has no gaps.
            plog.Print("NO.%d segment\n", ++counter);
            plog.Print("spanindex u from %d to %d\n", a, a + 1);
            plog.Print("spanindex v from %d to %d\n", c, c + 1);
            plog.Print("knot u from %.2f to %.2f\n ", n.Knot(0, a), n.Knot(0, a + 1));
            plog.Print("knot v from %.2f to %.2f\n ", n.Knot(1, c), n.Knot(1, c + 1));
            const ON_Interval du = bez.Domain(0), dv = bez.Domain(1);
            plog.Print("domain u(%g, %g)\n", du[0], du[1]);
            plog.Print("domain v(%g, %g)\n", dv[0], dv[1]);
            bez.Dump(plog);
            plog.Print("\n");
        }
    }
    append_log(out, pws, false);
}

void list_trim(struct zu_vls *out, const ON_Brep *b, int i) {
    const ON_BrepTrim &t = b->m_T[i];
    // A trim names its loop, the loop its face and the face its surface. Each link is bounds
    // checked, and a broken one gives -1 for what lies beyond it: with a bad m_li, both the face
    // and the surface print as -1.
    const ON_BrepLoop *l = loop_ok(b, t.m_li) ? &b->m_L[t.m_li] : nullptr;
    const int fi = l ? l->m_fi : -1;
    const int si = (fi >= 0 && fi < b->m_F.Count()) ? b->m_F[fi].m_si : -1;
    ON_wString ws;
    ON_TextLog log(ws);
    log.Print("trim[%2d]: surface(%2d) faces(%2d) loops(%2d)\n", i, si, fi, t.m_li);
    log.Print("\tedge(%2d) v0(%2d) v1(%2d) tolerance(%g, %g)\n", t.m_ei, t.m_vi[0], t.m_vi[1],
              t.m_tolerance[0], t.m_tolerance[1]);
    log.PushIndent();
    trim_lines(log, b, t, "\t");
    log.PopIndent();
    log.Print("NURBS form of 2d_curve(trim)\n");
    dump_curve(log, t.TrimCurveOf());
    append_log(out, ws, true);
}

void list_trim_bezier(struct zu_vls *out, const ON_Brep *b, int i) {
    const ON_Curve *c = b->m_T[i].TrimCurveOf();
    ON_wString ws;
    ON_TextLog log(ws);
    if (!c) {
        log.Print("trim[%2d]: NULL\n", i);
        append_log(out, ws, true);
        return;
    }
    ON_NurbsCurve n;
    c->GetNurbForm(n, 0.0, nullptr);
    const ON_Interval d = n.Domain();
    log.Print("trim[%2d]: domain(%g, %g)\n", i, d[0], d[1]);
    log.Print("NURBS converts to Bezier\n");
    const int p = n.Order();
    int counter = 0;
    // The bound is the number of gaps between knots, one less than the knot count p + CVCount() -
    // 2. A cubic with 4 control points has 6 knots, so j runs from 0 to 4, and indices without a
    // convertible span are passed over.
    for (int j = 0; j < p + n.CVCount() - 3; ++j) {
        ON_BezierCurve bez;
        if (!n.ConvertSpanToBezier(j, bez)) continue;
        // This is the same offset as for surfaces: order 3 and j = 1 give a = 2, the span from
        // knot 2 to knot 3.
        const int a = p - 2 + j;
        log.Print("NO.%d segment\n", ++counter);
        log.Print("spanindex from %d to %d\n", a, a + 1);
        log.Print("knot from %.2f to %.2f\n ", n.Knot(a), n.Knot(a + 1));
        const ON_Interval bd = bez.Domain();
        log.Print("domain(%g, %g)\n", bd[0], bd[1]);
        bez.Dump(log);
        log.Print("\n");
    }
    append_log(out, ws, true);
}

void list_vertex(struct zu_vls *out, const ON_Brep *b, int i) {
    const ON_BrepVertex &v = b->m_V[i];
    zu_vls_printf(out, "m_V[%d]: %g %g %g  Used by %d edges\n", i, v.point.x, v.point.y, v.point.z,
                  v.m_ei.Count());
    for (int k = 0; k < v.m_ei.Count(); ++k) {
        const int ei = v.m_ei[k];
        // An edge index outside the table is left out here but was counted in the line above, so
        // fewer edge lines than the stated number can follow.
        if (ei < 0 || ei >= b->m_E.Count()) continue;
        zu_vls_printf(out, "   m_E[%d]: %d -> %d\n", ei, b->m_E[ei].m_vi[0], b->m_E[ei].m_vi[1]);
    }
}

// One info subcommand: its help texts, the size of the table it indexes and the printer for one
// entry. A printer may rely on its index being in range, because info_row checks it against the
// count of the same row.
struct InfoRow {
    const char *name;
    const char *usage;
    const char *purpose;
    Counter count;
    Lister list;
};

// S and SB share the surface table, and T and TB the trim table; the pairs differ in their
// printers. The lambdas capture nothing, so they convert to plain function pointers. A new name
// must also go into kInfoTable, which is the table handed to brep_nested_run.
const InfoRow kRows[] = {
    {"C2", "brep [options] <objname1> info C2 [[index][index-index]]",
     "2D parameter space geometric curves", [](const ON_Brep *b) { return b->m_C2.Count(); }, list_c2},
    {"C3", "brep [options] <objname1> info C3 [[index][index-index]]", "3D geometric curves",
     [](const ON_Brep *b) { return b->m_C3.Count(); }, list_c3},
    {"E", "brep [options] <objname1> info E [[index][index-index]]", "topological 3D edges",
     [](const ON_Brep *b) { return b->m_E.Count(); }, list_edge},
    {"F", "brep [options] <objname1> info F [[index][index-index]]", "topological faces",
     [](const ON_Brep *b) { return b->m_F.Count(); }, list_face},
    {"L", "brep [options] <objname1> info L [[index][index-index]]",
     "2D parameter space topological trimming loops",
     [](const ON_Brep *b) { return b->m_L.Count(); }, list_loop},
    {"S", "brep [options] <objname1> info S [[index][index-index]]", "surfaces",
     [](const ON_Brep *b) { return b->m_S.Count(); }, list_surface},
    {"SB", "brep [options] <objname1> info SB [[index][index-index]]", "piecewise Bezier surfaces",
     [](const ON_Brep *b) { return b->m_S.Count(); }, list_surface_bezier},
    {"T", "brep [options] <objname1> info T [[index][index-index]]",
     "2D parameter space topological trims", [](const ON_Brep *b) { return b->m_T.Count(); },
     list_trim},
    {"TB", "brep [options] <objname1> info TB [[index][index-index]]", "2D piecewise Bezier trims",
     [](const ON_Brep *b) { return b->m_T.Count(); }, list_trim_bezier},
    {"V", "brep [options] <objname1> info V [[index][index-index]]", "3D vertices",
     [](const ON_Brep *b) { return b->m_V.Count(); }, list_vertex},
};

// One handler for every row: the row is found by its name in argv[0].
int info_row(void *ctx, int argc, const char **argv) {
    auto *ic = static_cast<brep_info_context *>(ctx);
    const InfoRow *row = nullptr;
    for (const InfoRow &r : kRows)
        if (std::strcmp(r.name, argv[0]) == 0) row = &r;
    // This is reached when a name is in kInfoTable but has no row in kRows.
    if (!row) return 1;
    // Help and purpose are answered before the brep test below, so they work without a loaded
    // B-rep.
    if (argc == 2 && std::strcmp(argv[1], "--print-help") == 0) {
        zu_vls_printf(ic->result, "%s\n%s\n", row->usage, row->purpose);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--print-purpose") == 0) {
        zu_vls_printf(ic->result, "%s\n", row->purpose);
        return 0;
    }
    if (!ic->brep) return 1;
    brep_index_set set;
    if (parse_index_set(set, ic->result, argc - 1, argv + 1)) return 1;
    const int n = row->count(ic->brep);
    // No index on the command line means the whole table. If the table is empty too, the set stays
    // empty and the command succeeds without output.
    if (set.empty())
        for (int k = 0; k < n; ++k) set.insert(k);
    for (int i : set) {
        // The check is made while listing and stops at the first index outside the table. Entries
        // visited before it have already been printed when 1 is returned.
        if (i < 0 || i >= n) return 1;
        row->list(ic->result, ic->brep, i);
    }
    return 0;
}

// The names must match those in kRows, where info_row looks them up again. The null pair ends the
// table.
const struct zu_cmdtab kInfoTable[] = {{"C2", info_row}, {"C3", info_row}, {"E", info_row},
                                       {"F", info_row},  {"L", info_row},  {"S", info_row},
                                       {"SB", info_row}, {"T", info_row},  {"TB", info_row},
                                       {"V", info_row},  {nullptr, nullptr}};

}  // namespace

int info_dispatch(struct zu_vls *result, ON_Brep *brep, int argc, const char **argv) {
    // The context lives on the stack and is passed on by address, so handlers can use it for the
    // length of this call and must not keep it.
    brep_info_context ic{result, brep, kInfoTable};
    if (argc == 0) {
        // The totals need a B-rep. With arguments the test is left to info_row, so that help can
        // still be asked for.
        if (!brep) return 1;
        zu_vls_printf(result, "faces:     %d\n", brep->m_F.Count());
        zu_vls_printf(result, "surfaces:  %d\n", brep->m_S.Count());
        zu_vls_printf(result, "edges:     %d\n", brep->m_E.Count());
        zu_vls_printf(result, "3d curve:  %d\n", brep->m_C3.Count());
        zu_vls_printf(result, "vertices:  %d\n", brep->m_V.Count());
        zu_vls_printf(result, "loops:     %d\n", brep->m_L.Count());
        zu_vls_printf(result, "trims:     %d\n", brep->m_T.Count());
        zu_vls_printf(result, "2d curves: %d\n", brep->m_C2.Count());
        return 0;
    }
    return brep_nested_run(result, kInfoTable, &ic, kInfoUsage, "\t\t", argc, argv);
}
