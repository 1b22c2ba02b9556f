// Topology additions (topo), validity by element (valid) and the repair of edge curves from their
// trims (repair).

#include <cstdlib>
#include <cstring>

#include <brepkit/bezier_curve.h>
#include <brepkit/nurbs_curve.h>
#include <brepkit/text_log.h>
#include <brepkit/text_string.h>
#include <nurbsolid/brep_edit.h>
#include <tracer/functab.h>
#include <tracer/prim/brep.h>
#include <tracer/wdb.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "brep_private.h"

namespace {

// ---- topo ----

const char kTopoUsage[] = "brep [options] <objname> topo <subcommand> [args]\n";

// Describes one topo subcommand. The same names must also stand in kTopoTable, which does the
// dispatching, while topo_row looks up the texts and the argument count here.
struct TopoRow {
    const char *name;
    const char *usage;
    const char *purpose;
    int needed;  // numbers after the row name
};

// The letters of these names matter beyond the lookup: topo_row picks its action from the first
// letter and, for the f_ names, the third. A new row must therefore be checked against that switch
// as well as added to kTopoTable.
const TopoRow kTopoRows[] = {
    {"e_create", "brep [options] <objname> topo e_create <v1> <v2> <c>",
     "create a new topology edge, given two vertices and a curve", 3},
    {"f_create", "brep [options] <objname> topo f_create <surface_id>",
     "create a new topology face, given a surface id", 1},
    {"f_rev", "brep [options] <objname> topo f_rev <face_id>", "reverse a face", 1},
    {"l_create", "brep [options] <objname> topo l_create <surface_id>",
     "create a new topology loop for a face", 1},
    {"t_create",
     "brep [options] <objname> topo t_create <loop_id> <edge_id> <orientation> <para_curve_id>",
     "create a new topology trim for a loop", 4},
};

// One handler serves all the topo rows and finds its own row again from argv[0]. It edits the
// run's B-rep in memory, then writes it back under the object's name. A refused edit returns 1
// before the write.
int topo_row(void *ctx, int argc, const char **argv) {
    auto *sc = static_cast<brep_subcmd_context *>(ctx);
    const TopoRow *row = nullptr;
    for (const TopoRow &r : kTopoRows)
        if (std::strcmp(r.name, argv[0]) == 0) row = &r;
    if (!row) return 1;
    struct zu_vls *out = sc->result;
    // The probes come before the argument count and number parsing; otherwise f_create, which
    // needs one argument, would take the probe word for a surface id.
    if (argc == 2 && std::strcmp(argv[1], "--print-help") == 0) {
        zu_vls_printf(out, "%s\n%s\n", row->usage, row->purpose);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--print-purpose") == 0) {
        zu_vls_printf(out, "%s\n", row->purpose);
        return 0;
    }
    // argc includes the row name, so "t_create 0 3 1 2" has argc 5 and just meets its need of 4.
    // Extra arguments are ignored.
    if (argc - 1 < row->needed) {
        zu_vls_printf(out, "not enough arguments\n");
        zu_vls_printf(out, "%s\n", row->usage);
        return 1;
    }
    ON_Brep *b = brep_of(sc->brep);
    if (!b) return 1;
    // Four slots cover the largest count in kTopoRows; a row needing more would require a larger
    // array.
    int v[4] = {0, 0, 0, 0};
    for (int k = 0; k < row->needed; ++k) v[k] = std::atoi(argv[1 + k]);
    const char *name = sc->brep->object_name.c_str();
    int id = 0;
    const char *done = nullptr;
    // Maps the name to a case: "e_create" gives 0, "f_create" gives 1 by its 'c', "f_rev" gives 2
    // by its 'r', "l_create" gives 3 and "t_create" falls to the default.
    switch (row->name[0] == 'e' ? 0 : row->name[0] == 'f' ? (row->name[2] == 'c' ? 1 : 2)
                                  : row->name[0] == 'l' ? 3 : 4) {
        case 0:
            id = brep_edge_create(b, v[0], v[1], v[2]);
            done = "create edge! id = %d";
            break;
        case 1:
            id = brep_face_create(b, v[0]);
            if (id < 0) {
                zu_vls_printf(out, "failed to create face\n");
                return 1;
            }
            done = "create face! id = %d";
            break;
        case 2:
            if (!brep_face_reverse(b, v[0])) {
                zu_vls_printf(out, "failed to reverse face\n");
                return 1;
            }
            // This text has no %d, so the id passed with it further down is a surplus argument
            // that printf-style formatting ignores.
            done = "reverse face!";
            break;
        case 3:
            id = brep_loop_create(b, v[0]);
            if (id < 0) {
                zu_vls_printf(out, "failed to create loop\n");
                return 1;
            }
            done = "create loop! id = %d";
            break;
        default:
            id = brep_trim_create(b, v[0], v[1], v[2], v[3]);
            if (id < 0) {
                zu_vls_printf(out, "failed to create trim\n");
                return 1;
            }
            done = "create trim! id = %d";
            break;
    }
    // The message follows the write, so an id is announced only for a change that was stored.
    if (brep_write(sc->brep, name, b) != 0) return 1;
    zu_vls_printf(out, done, id);
    return 0;
}

// The null row ends the table. A name listed here but absent from kTopoRows would make topo_row
// return 1 without a message.
const struct zu_cmdtab kTopoTable[] = {{"e_create", topo_row}, {"f_create", topo_row},
                                       {"f_rev", topo_row},    {"l_create", topo_row},
                                       {"t_create", topo_row}, {nullptr, nullptr}};

// ---- valid ----

const char kValidUsage[] = "brep [options] <objname> valid [subcommand] [args]\n";
const char kValidPurpose[] = "report on validity of the specified BRep";

// Describes one kind of element that valid can check. valid_count and valid_element choose the
// element array from the letters of the name, so a new name needs a case in both.
struct ValidRow {
    const char *name;
    const char *purpose;
    bool reports_range;  // appends "Invalid index" for an index out of range
};

const ValidRow kValidRows[] = {
    {"C2", "2D parameter space geometric curves", true},
    {"C3", "3D geometric curves", true},
    {"E", "topological 3D edges", true},
    {"F", "topological faces", true},
    {"L", "2D parameter space topological trimming loops", true},
    {"S", "surfaces", false},
    {"T", "2D parameter space topological trims", false},
    {"V", "3D vertices", false},
};

// The second letter matters only after 'C', where '2' selects the 2D curves and anything else the
// 3D ones. For one-letter names the caller passes the terminating null. Unlisted letters fall
// through to the vertices.
int valid_count(const ON_Brep *b, char kind, char second) {
    switch (kind) {
        case 'C': return second == '2' ? b->m_C2.Count() : b->m_C3.Count();
        case 'E': return b->m_E.Count();
        case 'F': return b->m_F.Count();
        case 'L': return b->m_L.Count();
        case 'S': return b->m_S.Count();
        case 'T': return b->m_T.Count();
        default: return b->m_V.Count();
    }
}

// Whether one element passes its checks, with the findings written into the log.
bool valid_element(const ON_Brep *b, const char *name, int i, ON_TextLog &log, bool *skip) {
    *skip = false;
    // Uses the same letters as valid_count. The caller must have checked i against that count,
    // because the arrays are indexed directly.
    switch (name[0]) {
        case 'C': {
            const ON_Curve *c = name[1] == '2' ? b->m_C2[i] : b->m_C3[i];
            if (!c) {
                log.Print("NULL\n");
                return false;
            }
            return c->IsValid(&log);
        }
        case 'S':
            // An empty surface slot passes silently, whereas an empty curve slot is reported as
            // NULL and fails.
            if (!b->m_S[i]) {
                *skip = true;
                return true;
            }
            return b->m_S[i]->IsValid(&log);
        // First the element's own check, then the B-rep's check of that element by index. The &&
        // leaves out the second when the first has failed; faces, loops, trims and vertices follow
        // the same pattern.
        case 'E': return b->m_E[i].IsValid(&log) && b->IsValidEdge(i, &log);
        case 'F': return b->m_F[i].IsValid(&log) && b->IsValidFace(i, &log);
        case 'L': return b->m_L[i].IsValid(&log) && b->IsValidLoop(i, &log);
        case 'T': return b->m_T[i].IsValid(&log) && b->IsValidTrim(i, &log);
        default: return b->m_V[i].IsValid(&log) && b->IsValidVertex(i, &log);
    }
}

// Checks the listed elements of one kind, or all of them when no index is given. It prints
// findings for the failing ones and returns 1 if any failed. The set makes the order ascending and
// reports a repeated index once.
int valid_row(void *ctx, int argc, const char **argv) {
    auto *ic = static_cast<brep_info_context *>(ctx);
    const ValidRow *row = nullptr;
    for (const ValidRow &r : kValidRows)
        if (std::strcmp(r.name, argv[0]) == 0) row = &r;
    if (!row) return 1;
    struct zu_vls *out = ic->result;
    const std::string usage =
        std::string("brep [options] <objname1> info ") + row->name + " [[index][index-index]]";
    if (argc == 2 && std::strcmp(argv[1], "--print-help") == 0) {
        zu_vls_printf(out, "%s\n%s\n", usage.c_str(), row->purpose);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--print-purpose") == 0) {
        zu_vls_printf(out, "%s\n", row->purpose);
        return 0;
    }
    if (!ic->brep) return 1;
    brep_index_set set;
    // Skips the row name and reads the rest as index elements: "3-5 7 4" yields 3, 4, 5 and 7.
    if (parse_index_set(set, out, argc - 1, argv + 1)) return 1;
    const int n = valid_count(ic->brep, row->name[0], row->name[1]);
    // With no indices given the whole array is checked. If that array is empty too, the loop below
    // does nothing and the result is 0.
    if (set.empty())
        for (int k = 0; k < n; ++k) set.insert(k);
    bool failed = false;
    for (int i : set) {
        // The range is tested during the walk, so elements before a bad index have already been
        // reported. With n = 4, "2-9" checks 2 and 3 and stops at 4, which also keeps a very wide
        // range cheap.
        if (i < 0 || i >= n) {
            if (row->reports_range) zu_vls_printf(out, "Invalid index: %d\n", i);
            return 1;
        }
        ON_wString ws;
        ON_TextLog log(ws);
        // The heading goes into a log made afresh for each element before the check runs, so for
        // an element that passes it is simply dropped with the log.
        log.Print("m_%s[%d] invalid:\n", row->name, i);
        bool skip = false;
        if (!valid_element(ic->brep, row->name, i, log, &skip) && !skip) {
            // The log collects wide characters; this converts them to the narrow string that the
            // result takes.
            const ON_String s(ws);
            zu_vls_printf(out, "%s\n", s.Array());
            failed = true;
        }
    }
    return failed ? 1 : 0;
}

// All rows share valid_row, which finds its row again by name, so these names must match
// kValidRows.
const struct zu_cmdtab kValidTable[] = {{"C2", valid_row}, {"C3", valid_row}, {"E", valid_row},
                                        {"F", valid_row},  {"L", valid_row},  {"S", valid_row},
                                        {"T", valid_row},  {"V", valid_row},  {nullptr, nullptr}};

// ctx must be the record type that the table's handlers cast to, because listing a table asks its
// rows for their purposes.
void usage_and_list(struct zu_vls *out, const char *usage, const struct zu_cmdtab *table,
                    void *ctx) {
    zu_vls_printf(out, "%s", usage);
    zu_vls_printf(out, "Available subcommands:\n");
    brep_list_table(out, table, ctx, "\t\t");
}

// ---- repair ----

const char kRepairUsage[] = "brep [options] <objname> repair <subcommand> [args]\n";
const char kRepairPurpose[] = "attempt repairs on the BRep object";
// Largest gap between edge curve and trim end that still counts as a match: 0.0002 leaves the edge
// alone, 0.002 has it rebuilt.
const double kEdgeCurveTol = 0.0005;

/// Dispatch record of the repair table.
struct brep_repair_context {
    struct ged *ged_context;
    struct zu_vls *result;
    // The object's B-rep as loaded, null when the object is something else; repair_ec works on a
    // copy and leaves this one unchanged.
    ON_Brep *brep;
    // Set by repair_ec only when at least one curve was replaced. Null tells brep_repair_cmd that
    // there is nothing to write.
    ON_Brep *repaired;
    const struct zu_cmdtab *table;
};

// Rebuilds the 3D curve of an edge from the trim curve mapped onto its surface.
bool rebuild_edge_curve(ON_Brep &b, int ei) {
    // This reference stays valid to the end of the function, because adding a curve grows the
    // curve array and not the edge array.
    ON_BrepEdge &edge = b.m_E[ei];
    if (edge.m_ti.Count() == 0) {
        zu_log("No associated trims, could not validate edge curve of %d\n", ei);
        return false;
    }
    const ON_BrepTrim *trim = nullptr;
    // Takes the first trim whose index is in range and which has a 2D curve; the edge's remaining
    // trims are not consulted.
    for (int k = 0; k < edge.m_ti.Count() && !trim; ++k) {
        const int ti = edge.m_ti[k];
        if (ti >= 0 && ti < b.m_T.Count() && b.m_T[ti].TrimCurveOf()) trim = &b.m_T[ti];
    }
    if (!trim) {
        zu_log("No associated trim curve found, could not validate edge curve of %d\n", ei);
        return false;
    }
    const ON_Surface *srf = trim->SurfaceOf();
    if (!srf) {
        zu_log("No associated trim surface found, could not validate edge curve of %d\n", ei);
        return false;
    }
    const ON_Curve *c3 = edge.EdgeCurveOf();
    const ON_Curve *c2 = trim->TrimCurveOf();
    // With no edge curve the origin stands in, but just for the log line: the test below requires
    // c3, so such an edge goes on to be rebuilt at any distance.
    const ON_3dPoint p = c3 ? c3->PointAt(c3->Domain()[0]) : ON_3dPoint(0, 0, 0);
    const ON_3dPoint uv0 = c2->PointAtStart(), uv1 = c2->PointAtEnd();
    const ON_3dPoint s0 = srf->PointAt(uv0.x, uv0.y), s1 = srf->PointAt(uv1.x, uv1.y);
    // The trim may run against the edge, so the start of the edge curve is compared with both trim
    // ends on the surface and the nearer one counts. With d0 = 12.5 and d1 = 0.0001 the distance
    // is 0.0001 and the curve is kept.
    const double d0 = s0.DistanceTo(p), d1 = s1.DistanceTo(p);
    const ON_3dPoint q = d1 < d0 ? s1 : s0;
    const double dist = d1 < d0 ? d1 : d0;
    // False means that the edge was not changed, which covers a good match as well as the cases
    // that cannot be rebuilt.
    if (c3 && dist < kEdgeCurveTol) return false;
    zu_log("Edge %d - %fmm dist between edge curve (%g %g %g) and trim curve (%g %g %g)\n", ei, dist,
           p.x, p.y, p.z, q.x, q.y, q.z);
    ON_NurbsCurve n;
    // The NURBS form is needed just for its knot count, which sets how densely the trim curve is
    // sampled.
    c2->GetNurbForm(n, 0.0, nullptr);
    const int k = n.KnotCount();
    const ON_Interval dom = c2->Domain();
    ON_3dPointArray pts;
    // Takes 2k + 1 evenly spaced parameters, both ends included: k = 2 gives 5 samples at 0, 0.25,
    // 0.5, 0.75 and 1 of the domain.
    for (int j = 0; j <= 2 * k; ++j) {
        const ON_3dPoint uv = c2->PointAt(dom.ParameterAt(static_cast<double>(j) / (2.0 * k)));
        // Each 2D sample is taken as a surface parameter, so the points that the new curve is
        // fitted through lie on the trim's surface.
        pts.Append(srf->PointAt(uv.x, uv.y));
    }
    ON_BezierCurve bez;
    if (!bez.Loft(pts)) return false;
    // Allocated on the heap because the B-rep takes ownership of the curve when it is added; a
    // local object would be destroyed twice.
    ON_NurbsCurve *nc = ON_NurbsCurve::New();
    bez.GetNurbForm(*nc);
    const int c3i = b.AddEdgeCurve(nc);
    // The edge now refers to the new curve. The old one stays in the curve array, perhaps unused,
    // until repair_ec compacts the copy.
    return edge.ChangeEdgeCurve(c3i);
}

// Rebuilds the listed edges, or all of them when none is listed, on a copy of the B-rep. Finding
// nothing to rebuild also returns 0; rc->repaired alone tells the caller whether a write is due.
int repair_ec(void *ctx, int argc, const char **argv) {
    auto *rc = static_cast<brep_repair_context *>(ctx);
    static const char usage[] = "brep [options] <objname1> info EC [[index][index-index]]";
    static const char purpose[] = "rebuild invalid 3D edge curves from 2D trim curves";
    if (argc == 2 && std::strcmp(argv[1], "--print-help") == 0) {
        zu_vls_printf(rc->result, "%s\n%s\n", usage, purpose);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--print-purpose") == 0) {
        zu_vls_printf(rc->result, "%s\n", purpose);
        return 0;
    }
    if (!rc->brep) return 1;
    brep_index_set set;
    if (parse_index_set(set, rc->result, argc - 1, argv + 1)) return 1;
    // A full copy, so a run that changes nothing can just drop it and the loaded B-rep never holds
    // a half-finished repair.
    ON_Brep copy(*rc->brep);
    if (set.empty())
        for (int k = 0; k < copy.m_E.Count(); ++k) set.insert(k);
    // An index outside the edge table is refused before anything changes.
    for (int ei : set) {
        if (ei < 0 || ei >= copy.m_E.Count()) {
            zu_vls_printf(rc->result, "Invalid index: %d\n", ei);
            return 1;
        }
    }
    bool changed = false;
    // The call stands left of || on purpose: the other way round, the first rebuilt edge would
    // keep all later ones from being tried.
    for (int ei : set) changed = rebuild_edge_curve(copy, ei) || changed;
    if (changed) {
        // Compacting discards unused parts and can renumber the rest, so it waits until the loop
        // has finished with its edge indices.
        copy.Compact();
        // The working copy ends with this function, so the result is handed over as a heap object.
        rc->repaired = new ON_Brep(copy);
    }
    return 0;
}

const struct zu_cmdtab kRepairTable[] = {{"EC", repair_ec}, {nullptr, nullptr}};

// The shared top of valid and repair: the probes and the help forms; true when answered.
bool table_help(struct zu_vls *out, int argc, const char **argv, const char *purpose,
                const char *usage, const struct zu_cmdtab *table, void *ctx, int first, int *ret) {
    // The purpose probe is answered on the first pass only, where it is the sole argument.
    if (first == 1 && argc == 2 && std::strcmp(argv[1], "--print-purpose") == 0) {
        zu_vls_printf(out, "%s\n", purpose);
        *ret = 0;
        return true;
    }
    // first is the place where the help word is looked for. With first = 1, "valid --print-help"
    // lists the table and "valid --print-help C2" prints the help of C2; with first = 2 the same
    // forms are sought one word later.
    if (argc > first && std::strcmp(argv[first], "--print-help") == 0) {
        if (argc == first + 1)
            usage_and_list(out, usage, table, ctx);
        else
            brep_row_help(table, ctx, argv[first + 1]);
        *ret = 0;
        return true;
    }
    return false;
}

}  // namespace

// The B-rep check comes before brep_nested_run, so even the help forms are refused for other
// objects, unlike in valid and repair.
int topo_dispatch(brep_cmd_context *gb, int argc, const char **argv) {
    brep_subcmd_context sc{gb, brep_result(gb), kTopoTable};
    struct zu_vls *out = sc.result;
    if (!brep_of(gb)) {
        zu_vls_printf(out, "not a brep object\n");
        return 1;
    }
    return brep_nested_run(out, kTopoTable, &sc, kTopoUsage, "\t\t", argc, argv);
}

// The first table_help pass precedes brep_require so that purpose and help are available for any
// object. Up to that point ic.brep may be null.
int brep_valid_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<brep_cmd_context *>(bs);
    struct zu_vls *out = brep_result(gb);
    brep_info_context ic{out, brep_of(gb), kValidTable};
    int ret = 0;
    if (table_help(out, argc, argv, kValidPurpose, kValidUsage, kValidTable, &ic, 1, &ret))
        return ret;
    if (!brep_require(gb)) return 1;
    // Without arguments the whole object is checked by the library, whose non-zero answer for a
    // valid B-rep is turned into status 0.
    if (argc == 1) return rt_brep_valid(out, &gb->internal, 0) ? 0 : 1;
    if (table_help(out, argc, argv, kValidPurpose, kValidUsage, kValidTable, &ic, 2, &ret))
        return ret;
    // zu_cmd_valid returns 0 for a name that is in the table.
    if (zu_cmd_valid(kValidTable, argv[1]) == 0) {
        // Starts as failure and is replaced by the handler's status. Passing argv + 1 makes the
        // row name argv[0], which valid_row relies on.
        ret = 1;
        if (zu_cmd(kValidTable, argc - 1, argv + 1, 0, &ic, &ret) != 0) return 1;
        return ret;
    }
    zu_vls_printf(out, "invalid subcommand \"%s\" specified\n", argv[1]);
    usage_and_list(out, kValidUsage, kValidTable, &ic);
    return 1;
}

// Runs one repair row, then stores the result under the object's own name if the row produced one.
// As in brep_valid_cmd, the probes are answered before the object's type is checked.
int brep_repair_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<brep_cmd_context *>(bs);
    struct zu_vls *out = brep_result(gb);
    brep_repair_context rc{gb->ged_context, out, brep_of(gb), nullptr, kRepairTable};
    int ret = 0;
    if (table_help(out, argc, argv, kRepairPurpose, kRepairUsage, kRepairTable, &rc, 1, &ret))
        return ret;
    if (!brep_require(gb)) return 1;
    // A bare repair changes nothing and counts as success.
    if (argc == 1) return 0;
    if (table_help(out, argc, argv, kRepairPurpose, kRepairUsage, kRepairTable, &rc, 2, &ret))
        return ret;
    if (zu_cmd_valid(kRepairTable, argv[1]) != 0) {
        zu_vls_printf(out, "invalid subcommand \"%s\" specified\n", argv[1]);
        usage_and_list(out, kRepairUsage, kRepairTable, &rc);
        return 1;
    }
    ret = 1;
    if (zu_cmd(kRepairTable, argc - 1, argv + 1, 0, &rc, &ret) != 0) return 1;
    // No curve was replaced or the handler refused its input; the stored object is left as it is
    // and the handler's status is passed on.
    if (!rc.repaired) return ret;
    zu_log("Writing %s to disk\n", gb->object_name.c_str());
    auto *bi = static_cast<rt_brep_internal *>(zu_calloc(1, sizeof(rt_brep_internal), "brep"));
    // The zeroed record needs its magic number, since code that receives a B-rep internal checks
    // it, as tikz_tree does.
    bi->magic = RT_BREP_INTERNAL_MAGIC;
    bi->brep = rc.repaired;
    // Any non-zero export status becomes 1, the failure value used throughout these handlers.
    const int w = wdb_export(gb->writer, gb->object_name.c_str(), bi, ID_BREP, 1.0);
    return w == 0 ? 0 : 1;
}
