// The five dataset converters of the VTK reader. Each reads the sections of its kind after the
// header, writes database objects and adds each at once to the members of "all".

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <tracer/prim/bot.h>
#include <tracer/prim/datum.h>
#include <zu/log.h>
#include <zu/magic.h>

#include "vtk.h"

namespace {

// Element kinds of mk_binunif.
constexpr int kBinUnsigned8 = 3;
constexpr int kBinUnsigned16 = 5;
// The most grid points the mesh of a rectilinear grid is made of.
constexpr long double kMaxGridBotPoints = 50000000.0L;

// The colour source of cells: one scalar array of the first CELL_DATA block that has one.
struct CellColour {
    // Goes true once and is not reset, so the first CELL_DATA block with a scalar array wins and
    // later ones are read but dropped.
    bool have = false;
    // A copy, because the array it comes from belongs to a list that ends with take_cell_data().
    std::vector<double> values;
    // The bound add_cell() checks a cell number against; it is cut to the length of values, so a
    // number below it can index values directly.
    uint64_t tuples = 0;
    // Smallest and largest of the first tuples values, handed on with each cell's value so that
    // all cells are ranked over one range.
    double lo = 0, hi = 0;
};

// Looks at no more than the first n values and stops sooner if the vector is shorter. With nothing
// to look at, both results stay 0, so callers need no test for an empty range.
void min_max(const std::vector<double> &v, size_t n, double *lo, double *hi) {
    *lo = *hi = 0;
    for (size_t i = 0; i < n && i < v.size(); ++i) {
        // The first value replaces the starting 0 in both results. Without the i == 0 test a list
        // such as 5, 7 would report a minimum of 0.
        if (i == 0 || v[i] < *lo) *lo = v[i];
        if (i == 0 || v[i] > *hi) *hi = v[i];
    }
}

// Chooses an array by name, the first one if several share it. A name that is null, empty or not
// found falls back to the first array: with arrays "p" and "temp", asking for "temp" gives the
// second and "foo" gives "p". Null comes back only for an empty list. The pointer refers into the
// caller's vector and lasts no longer than its elements.
const vtk_darray *pick(const std::vector<vtk_darray> &arrays, const char *name) {
    if (arrays.empty()) return nullptr;
    if (name && *name)
        for (const vtk_darray &a : arrays)
            if (a.name == name) return &a;
    return &arrays[0];
}

// Reads a whole attribute-data block and keeps at most one scalar array of it as the cell colour.
// The block is read before the decision whether it is wanted, because its lines have to be
// consumed before the caller can look for the next section. POINT_DATA comes here with cell_data
// false and leaves colour untouched.
void take_cell_data(vtk_read_state *st, const std::vector<std::string> &w, bool cell_data, CellColour *colour) {
    // A missing or negative count becomes 0; cast to unsigned as it stands, -1 would turn into an
    // enormous tuple count.
    const long n = w.size() >= 2 ? vtk_long(w[1]) : 0;
    std::vector<vtk_darray> scalars, vectors;
    vtk_read_data_arrays(st, n > 0 ? static_cast<uint64_t>(n) : 0, &scalars, &vectors);
    if (!cell_data || colour->have || scalars.empty()) return;
    const vtk_darray *a = pick(scalars, st->ropts->scalar_array);
    colour->have = true;
    colour->values = a->values;
    colour->tuples = std::min<uint64_t>(a->tuples, a->values.size());
    min_max(colour->values, colour->tuples, &colour->lo, &colour->hi);
    zu_log("vtk_read: per-cell color from CELL_DATA SCALARS '%s'\n", a->name.c_str());
}

// The number c has to be the cell's position in the file's order, counting cells that were passed
// over or failed, since it indexes the colour values. A cell past the last tuple is still added,
// just without colour: with 10 tuples, cell 10 is the first such cell.
void add_cell(vtk_read_state *st, const std::string &name, uint64_t c, const CellColour &colour) {
    const bool coloured = colour.have && c < colour.tuples;
    vtk_add_cell_member(st, name, coloured, coloured ? colour.values[c] : 0.0, colour.lo, colour.hi);
}

// Consumes nothing itself. The section loop simply takes the next line, so data lines under an
// unknown keyword arrive here one by one, and each adds to the skipped count unless its first word
// happens to be a known keyword.
void skip_section(vtk_read_state *st, const char *kind, const std::string &word) {
    zu_log("vtk_read: skipping %s section '%s'\n", kind, word.c_str());
    st->skipped++;
}

// The words of the next line that is not blank; false at the end of input.
bool next_section(vtk_read_state *st, std::vector<std::string> *w) {
    // Each pass replaces st->line, and at most 16 words of it are kept, which is ample for section
    // headings; bulk data is read through the token and array readers instead.
    while (vtk_next_line(st)) {
        *w = vtk_words(st->line, 16);
        // Callers read w[0] without a test and rely on this.
        if (!w->empty()) return true;
    }
    return false;
}

// A "POINTS" section: the point list of the count its line gives.
bool read_point_section(vtk_read_state *st, const std::vector<std::string> &w, std::vector<double> *points) {
    // The caller has checked that w[1] exists. A negative count is passed on as 0 so that the cast
    // to size_t cannot turn it into a huge one.
    const long n = vtk_long(w[1]);
    return vtk_read_points(st, n > 0 ? static_cast<size_t>(n) : 0, points);
}

// The sections every grid kind reads alike: fields, attribute data (giving the cell colour) and
// the lines it does not know.
void grid_section(vtk_read_state *st, const std::vector<std::string> &w, const char *kind, CellColour *colour) {
    // Refers into w, so w must stay unchanged until the section has been dealt with.
    const std::string &k = w[0];
    // The third word is the number of arrays. A FIELD line with fewer words drops through to
    // skip_section().
    if (k == "FIELD" && w.size() >= 3)
        vtk_read_field(st, vtk_long(w[2]));
    else if (k == "POINT_DATA" || k == "CELL_DATA")
        take_cell_data(st, w, k == "CELL_DATA", colour);
    else
        skip_section(st, kind, k);
}

// Null and empty both count as not given. The result is a new string, so callers may compare it
// with == and change it.
std::string opt(const char *value, const char *fallback) {
    return value && *value ? value : fallback;
}

// Reads up to n integers through the token reader; false when the input ended first.
bool read_ints(vtk_read_state *st, long n, std::vector<long> *out) {
    // The result replaces what out held, so a repeated section overrides the earlier one instead
    // of adding to it. A count of zero or less leaves the list empty and returns true.
    out->clear();
    std::string word;
    for (long i = 0; i < n; ++i) {
        // Words read before the input ended stay in out. The list grows with the words actually
        // found and is not sized from n, so a large count in a short file costs no memory.
        if (!vtk_next_token(st, &word)) return false;
        out->push_back(vtk_long(word));
    }
    return true;
}

// Every point index from the file has to pass through here before it is used on the point list or
// cast to int. The sign is tested before the cast, because a negative long would otherwise become
// a large unsigned number. An empty range counts as valid.
bool all_valid(const long *idx, size_t n, size_t npoints) {
    for (size_t i = 0; i < n; ++i)
        if (idx[i] < 0 || static_cast<size_t>(idx[i]) >= npoints) return false;
    return true;
}

// Expects face indices that are already checked against the points, three per triangle. All points
// are written, including those no face uses. Returns the result of mk_bot, which callers compare
// with 0 for success.
int write_bot(vtk_read_state *st, const char *name, const std::vector<double> &points, const std::vector<int> &faces) {
    return mk_bot(st->wdbp, name, RT_BOT_SURFACE, RT_BOT_UNORIENTED, 0, points.size() / 3, faces.size() / 3,
                  points.data(), faces.data(), nullptr, nullptr);
}

// Hands each cell of a cell list (a count, then that many point indices) to cell(). A count
// that is negative or runs past the end of the list ends the walk, with a message for the
// latter: no count from the file is used beyond the indices it has.
template <class F>
void walk_cells(const std::vector<long> &list, const char *section, F &&cell) {
    size_t i = 0;
    while (i < list.size()) {
        // Traced on the list 2, 5, 6, 3, 7: the count 2 hands over 5 and 6, then the count 3 finds
        // one index left and the walk stops with the message. i is at most list.size() here, so
        // the subtraction in the test below cannot wrap.
        const long m = list[i++];
        if (m < 0) break;
        if (static_cast<unsigned long>(m) > list.size() - i) {
            zu_log("vtk_read: a %s cell of %ld points runs past the end of its list; skipping it and those after it\n",
                   section, m);
            break;
        }
        // The pointer refers into list, so cell() must copy what it wants to keep. A count of 0
        // also reaches it, with no indices to read.
        cell(static_cast<size_t>(m), list.data() + i);
        i += static_cast<size_t>(m);
    }
}

}  // namespace

// Works in two passes: the loop collects all sections until the input ends, then the objects are
// written. Nothing can be written earlier, because index lists may precede the points they refer
// to and attribute data may follow them. Returns the number of objects written, 0 if there were no
// points.
int vtk_read_polydata(vtk_read_state *st) {
    const char *kind = "POLYDATA";
    std::vector<double> points;
    size_t npoints = 0;
    bool have_points = false;
    std::vector<std::array<long, 3>> tris;
    std::vector<long> verts, lines;
    std::vector<vtk_darray> pscalars, pvectors;
    // Only satisfies the parameter of take_cell_data(): CELL_DATA is read past here and gives no
    // colour.
    CellColour unused;
    for (std::vector<std::string> w; next_section(st, &w);) {
        const std::string &k = w[0];
        if (k == "POINTS" && w.size() >= 2) {
            have_points = read_point_section(st, w, &points);
            // Stays 0 when reading the points failed, and all writing below depends on have_points
            // as well.
            npoints = have_points ? points.size() / 3 : 0;
        } else if ((k == "POLYGONS" || k == "TRIANGLE_STRIPS") && w.size() >= 3) {
            const long cells = vtk_long(w[1]);
            const bool strip = k == "TRIANGLE_STRIPS";
            std::string word;
            // Cells of both section kinds are added to one triangle list. The input ending or a
            // count below 1 ends the section, while triangles gathered so far are kept.
            for (long c = 0; c < cells; ++c) {
                if (!vtk_next_token(st, &word)) break;
                const long m = vtk_long(word);
                if (m < 1) break;
                std::vector<long> idx;
                if (!read_ints(st, m, &idx)) break;
                // A cell of m points gives m - 2 triangles, and none for m below 3. A polygon 0 1
                // 2 3 becomes the fan (0,1,2), (0,2,3). The same points as a strip become (0,1,2),
                // (2,1,3): every second triangle has its first two corners swapped, since a strip
                // alternates its direction and the swap keeps all triangles wound the same way.
                for (long t = 0; t + 2 < m; ++t) {
                    if (!strip)
                        tris.push_back({idx[0], idx[t + 1], idx[t + 2]});
                    else if (t % 2 == 0)
                        tris.push_back({idx[t], idx[t + 1], idx[t + 2]});
                    else
                        tris.push_back({idx[t + 1], idx[t], idx[t + 2]});
                }
            }
        } else if ((k == "VERTICES" || k == "LINES") && w.size() >= 3) {
            // The third word is the total number of integers, counts included, so the section is
            // read as one flat list and split later by walk_cells(). The result of read_ints() is
            // not needed: a list cut short keeps its complete cells, and the walk stops at the
            // broken one.
            read_ints(st, vtk_long(w[2]), k == "VERTICES" ? &verts : &lines);
        } else if (k == "FIELD" && w.size() >= 3) {
            vtk_read_field(st, vtk_long(w[2]));
        } else if (k == "POINT_DATA" && w.size() >= 2) {
            const long n = vtk_long(w[1]);
            vtk_read_data_arrays(st, n > 0 ? static_cast<uint64_t>(n) : 0, &pscalars, &pvectors);
        } else if (k == "CELL_DATA" && w.size() >= 2) {
            take_cell_data(st, w, false, &unused);
        } else {
            skip_section(st, kind, k);
        }
    }

    int count = 0;
    // Set only once "vtk.pnts" has been written; the VERTICES step uses it to avoid adding the
    // same points a second time.
    bool cloud = false;
    // Applied in this function to radii only. The coordinates go out just as vtk_read_points()
    // left them.
    const double s = vtk_scale(st);
    if (have_points) {
        std::vector<int> faces;
        for (const auto &t : tris)
            if (all_valid(t.data(), 3, npoints))
                faces.insert(faces.end(), {static_cast<int>(t[0]), static_cast<int>(t[1]), static_cast<int>(t[2])});
        // Triangles win over a point cloud. The cloud below is meant for input without one usable
        // triangle, including a file whose triangles all had bad indices; it is not tried when
        // writing the bot fails.
        if (!faces.empty()) {
            if (write_bot(st, "vtk.bot", points, faces) == 0) {
                zu_log("vtk_read: POLYDATA -> bot (%zu verts, %zu faces)\n", npoints, faces.size() / 3);
                mk_addmember("vtk.bot", &st->all_members, nullptr, WMOP_UNION);
                count++;
            }
        } else if (npoints > 0) {
            const double pscale = st->ropts->point_scale;
            std::vector<unsigned char> colours;
            std::vector<double> scales, normals;
            // Bits that tell mk_pnts which arrays come along, so they must agree with the non-null
            // pointers passed below: 3 for colours with scales, 4 for normals, hence 7 when both
            // are there and 0 for bare points.
            int type = 0;
            const vtk_darray *sa = pick(pscalars, st->ropts->scalar_array);
            // An array with fewer entries than points is ignored altogether, since the loop reads
            // one value for each point and mk_pnts gets one entry for each.
            if (sa && sa->tuples >= npoints && sa->values.size() >= npoints) {
                double lo, hi;
                min_max(sa->values, npoints, &lo, &hi);
                // One scalar serves twice: its place in the range gives the colour, and its value
                // times point_scale gives the size. A value of 4 with a point_scale of 0.5 gives a
                // scale of 2.
                for (size_t i = 0; i < npoints; ++i) {
                    unsigned char rgb[3];
                    vtk_ramp(sa->values[i], lo, hi, rgb);
                    colours.insert(colours.end(), rgb, rgb + 3);
                    scales.push_back(sa->values[i] * pscale);
                }
                type |= 3;
                zu_log("vtk_read: per-point scale/color from SCALARS '%s'\n", sa->name.c_str());
            }
            const vtk_darray *va = pick(pvectors, st->ropts->vector_array);
            // Three values are needed per point here, so 10 points call for at least 30.
            if (va && va->tuples >= npoints && va->values.size() >= 3 * npoints) {
                normals.assign(va->values.begin(), va->values.begin() + 3 * npoints);
                type |= 4;
                zu_log("vtk_read: per-point normal from VECTORS '%s'\n", va->name.c_str());
            }
            if (mk_pnts(st->wdbp, "vtk.pnts", type, npoints, points.data(), colours.empty() ? nullptr : colours.data(),
                        scales.empty() ? nullptr : scales.data(), normals.empty() ? nullptr : normals.data(), pscale) != 0) {
                zu_log("vtk_read: mk_pnts(%s) failed\n", "vtk.pnts");
            } else {
                zu_log("vtk_read: POLYDATA -> pnts (%zu points)\n", npoints);
                mk_addmember("vtk.pnts", &st->all_members, nullptr, WMOP_UNION);
                cloud = true;
                count++;
            }
        }
    }

    if (have_points && !verts.empty()) {
        size_t total = 0;
        std::vector<long> refs;
        walk_cells(verts, "VERTICES", [&](size_t n, const long *idx) {
            // total counts all listed indices, valid or not, and is what the limit is compared
            // with; refs receives just those that name an existing point and may therefore stay
            // empty.
            total += n;
            for (size_t i = 0; i < n; ++i)
                if (all_valid(&idx[i], 1, npoints)) refs.push_back(idx[i]);
        });
        if (total >= 1) {
            std::string mode = opt(st->ropts->vertices, "pnts");
            // Without a positive option the radius is one input unit. With a scale of 1000, an
            // option of 0.5 gives 500 and an unset one gives 1000.
            const double r = st->ropts->vertex_radius > 0 ? st->ropts->vertex_radius * s : s;
            if (mode == "pnts" && cloud) {
                zu_log("vtk_read: POLYDATA VERTICES reference existing pnts (no-op)\n");
            } else {
                // Without an existing cloud to refer to, "pnts" turns into spheres, and those are
                // then subject to the limit below.
                if (mode == "pnts") mode = "sph";
                // A negative limit is raised to 0 first; cast directly to size_t it would become
                // huge and switch the limit off.
                if (mode == "sph" && total > static_cast<size_t>(std::max(st->ropts->vertex_max, 0))) {
                    zu_log("vtk_read: %zu VERTICES exceed --vertex-max %d; falling back to a single pnts\n", total,
                           st->ropts->vertex_max);
                    // The empty mode matches neither "sph" nor "datum" and so leads to the last
                    // branch, which writes one point set. An unknown mode from the options ends up
                    // there too.
                    mode = "";
                }
                if (mode == "sph") {
                    int made = 0, tried = 0;
                    // The same point may be listed repeatedly and gives a sphere each time. Names
                    // are numbered by attempts and not by successes, so a failed write leaves a
                    // gap and no name is used twice.
                    for (long idx : refs) {
                        char name[64];
                        snprintf(name, sizeof(name), "vtk.vert%d.sph", tried++);
                        if (mk_sph(st->wdbp, name, &points[3 * idx], r) == 0) {
                            mk_addmember(name, &st->all_members, nullptr, WMOP_UNION);
                            made++;
                        }
                    }
                    zu_log("vtk_read: POLYDATA VERTICES -> %d sph (radius %g)\n", made, r);
                    count += made;
                } else if (mode == "datum") {
                    // Sized once, before any link is set, so the addresses stored in next stay
                    // valid. The vector owns the nodes, which therefore have to outlive the
                    // mk_datums call.
                    std::vector<rt_datum_internal> chain(refs.size());
                    for (size_t i = 0; i < refs.size(); ++i) {
                        // Clears the fields that are not set below, so a point datum goes out with
                        // a zero DIR.
                        memset(&chain[i], 0, sizeof(chain[i]));
                        chain[i].magic = RT_DATUM_INTERNAL_MAGIC;
                        for (int k = 0; k < 3; ++k) chain[i].V[k] = points[3 * refs[i] + k];
                        chain[i].next = i + 1 < refs.size() ? &chain[i + 1] : nullptr;
                    }
                    if (!chain.empty() && mk_datums(st->wdbp, "vtk.verts.datum", chain.data()) == 0) {
                        mk_addmember("vtk.verts.datum", &st->all_members, nullptr, WMOP_UNION);
                        zu_log("vtk_read: POLYDATA VERTICES -> %d point datums\n", static_cast<int>(refs.size()));
                        count++;
                    }
                } else if (!refs.empty()) {
                    // Copies just the referenced points, so the new object holds refs.size() of
                    // them and not the whole point list.
                    std::vector<double> pos;
                    for (long idx : refs) pos.insert(pos.end(), &points[3 * idx], &points[3 * idx] + 3);
                    if (mk_pnts(st->wdbp, "vtk.verts.pnts", 0, refs.size(), pos.data(), nullptr, nullptr, nullptr,
                                st->ropts->point_scale) == 0) {
                        mk_addmember("vtk.verts.pnts", &st->all_members, nullptr, WMOP_UNION);
                        zu_log("vtk_read: POLYDATA VERTICES -> pnts (%zu points)\n", refs.size());
                        count++;
                    }
                }
            }
        }
    }

    if (have_points && !lines.empty()) {
        const std::string mode = opt(st->ropts->lines, "datum");
        const double r = st->ropts->line_radius > 0 ? st->ropts->line_radius * s : s;
        std::vector<std::vector<long>> cells;
        // A cell with a single point has no segment and is left out before any mode sees it.
        // Indices are not checked yet; each mode does that in its own way.
        walk_cells(lines, "LINES", [&](size_t n, const long *idx) {
            if (n >= 2) cells.emplace_back(idx, idx + n);
        });
        if (mode == "datum") {
            std::vector<rt_datum_internal> chain;
            // A line of n points gives n - 1 datums, one for each pair of neighbours. A pair with
            // a bad index is dropped on its own: in 0, 1, 99, 3, 4 with 5 points, 0-1 and 3-4
            // remain.
            for (const auto &c : cells)
                for (size_t i = 0; i + 1 < c.size(); ++i)
                    if (all_valid(&c[i], 2, npoints)) {
                        rt_datum_internal d;
                        memset(&d, 0, sizeof(d));
                        d.magic = RT_DATUM_INTERNAL_MAGIC;
                        for (int k = 0; k < 3; ++k) {
                            d.V[k] = points[3 * c[i] + k];
                            // DIR is the offset from the start point, not the end point: a segment
                            // from (1,0,0) to (4,0,0) gets (3,0,0).
                            d.DIR[k] = points[3 * c[i + 1] + k] - d.V[k];
                        }
                        chain.push_back(d);
                    }
            // Links are set only after the last push_back, because growing the vector moves the
            // nodes and would leave earlier next pointers dangling.
            for (size_t i = 0; i < chain.size(); ++i) chain[i].next = i + 1 < chain.size() ? &chain[i + 1] : nullptr;
            if (!chain.empty() && mk_datums(st->wdbp, "vtk.lines.datum", chain.data()) == 0) {
                mk_addmember("vtk.lines.datum", &st->all_members, nullptr, WMOP_UNION);
                zu_log("vtk_read: POLYDATA LINES -> %d line datums\n", static_cast<int>(chain.size()));
                count++;
            }
        } else if (mode == "pipe") {
            // One pipe per line cell. Unlike the other two modes, a bad index is dropped and its
            // neighbours are joined: 0, 99, 2 becomes a pipe from point 0 to point 2.
            int made = 0, tried = 0;
            for (const auto &c : cells) {
                zu_list head;
                mk_pipe_init(&head);
                int n = 0;
                for (long idx : c)
                    if (all_valid(&idx, 1, npoints)) {
                        // The option is a radius while these arguments are diameters, hence 2 * r.
                        mk_add_pipe_pnt(&head, &points[3 * idx], 2 * r, 0, 2 * r);
                        n++;
                    }
                // Fewer than two usable points make no pipe, and no number is used up for the
                // cell.
                if (n >= 2) {
                    char name[64];
                    snprintf(name, sizeof(name), "vtk.line%d.pipe", tried++);
                    if (mk_pipe(st->wdbp, name, &head) == 0) {
                        mk_addmember(name, &st->all_members, nullptr, WMOP_UNION);
                        made++;
                    }
                }
                // Runs for each cell, whether or not a pipe was written, since the point list was
                // built either way.
                mk_pipe_free(&head);
            }
            zu_log("vtk_read: POLYDATA LINES -> %d pipe(s)\n", made);
            count += made;
        } else if (mode == "rcc") {
            int made = 0, tried = 0;
            for (const auto &c : cells)
                for (size_t i = 0; i + 1 < c.size(); ++i) {
                    if (!all_valid(&c[i], 2, npoints)) continue;
                    const double *a = &points[3 * c[i]], *b = &points[3 * c[i + 1]];
                    const double h[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
                    // Segments whose ends coincide have no direction for a cylinder and are passed
                    // over before a number is taken.
                    if (sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]) <= 1e-77) continue;
                    char name[64];
                    snprintf(name, sizeof(name), "vtk.line%d.rcc", tried++);
                    if (mk_rcc(st->wdbp, name, a, h, r) == 0) {
                        mk_addmember(name, &st->all_members, nullptr, WMOP_UNION);
                        made++;
                    }
                }
            zu_log("vtk_read: POLYDATA LINES -> %d rcc(s)\n", made);
            count += made;
        } else {
            // The lines have been read by now, so a wrong mode costs just this one section and
            // objects already written stay.
            zu_log("vtk_read: unknown --lines mode '%s'; skipping LINES\n", mode.c_str());
            st->skipped++;
        }
    }
    return count;
}

namespace {

// Describes one solid cell type: its number in the file, how many corners are used, the object
// name pattern with one %d for the cell's position, and the triangles of its surface. The
// triangles hold positions within the cell's corner list, not point indices.
struct SolidType {
    int type;
    size_t corners;
    const char *format;
    std::vector<std::array<int, 3>> tris;
};

// Two triangles for each of the six faces. Corners 0 to 3 must run around one face and corners 4
// to 7 around the opposite one, with corner n + 4 across from corner n; cells listed in another
// order have to be rearranged first.
const std::vector<std::array<int, 3>> kHex = {{0, 1, 2}, {0, 2, 3}, {4, 6, 5}, {4, 7, 6}, {0, 4, 5}, {0, 5, 1},
                                              {1, 5, 6}, {1, 6, 2}, {2, 6, 7}, {2, 7, 3}, {3, 7, 4}, {3, 4, 0}};

// Finds the description of a solid type, or null for types that are no solid here. The table is
// built on the first call and lives until the program ends, so callers may keep the pointer and
// must not free it.
const SolidType *solid_type(long type) {
    static const SolidType types[] = {
        {10, 4, "vtk.cell%d.arb4", {{0, 1, 3}, {1, 2, 3}, {2, 0, 3}, {0, 2, 1}}},
        {11, 8, "vtk.cell%d.arb8", kHex},
        {12, 8, "vtk.cell%d.arb8", kHex},
        {13, 6, "vtk.cell%d.arb6", {{0, 1, 2}, {3, 5, 4}, {0, 3, 4}, {0, 4, 1}, {1, 4, 5}, {1, 5, 2}, {2, 5, 3}, {2, 3, 0}}},
        {14, 5, "vtk.cell%d.arb5", {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}, {0, 3, 1}, {1, 3, 2}}},
    };
    for (const SolidType &t : types)
        if (t.type == type) return &t;
    return nullptr;
}

}  // namespace

// Collects points, cells and types first and writes afterwards. Solid cells become one arb each,
// or join the triangles and polygons in a single bot. Returns the number of objects written, so a
// whole mesh in one bot counts as 1.
int vtk_read_unstructured_grid(vtk_read_state *st) {
    const char *kind = "UNSTRUCTURED_GRID";
    std::vector<double> points;
    bool have_points = false;
    std::vector<std::vector<long>> cells;
    std::vector<long> types;
    bool have_types = false;
    CellColour colour;
    for (std::vector<std::string> w; next_section(st, &w);) {
        const std::string &k = w[0];
        if (k == "POINTS" && w.size() >= 2) {
            have_points = read_point_section(st, w, &points);
        } else if (k == "CELLS" && w.size() >= 3) {
            const long n = vtk_long(w[1]);
            cells.clear();
            std::string word;
            for (long i = 0; i < n; ++i) {
                if (!vtk_next_token(st, &word)) break;
                const long m = vtk_long(word);
                // A cell with a count of 0 is kept as an empty entry. Dropping it would shift all
                // later cells against the type list and the colour values, which are matched by
                // position.
                if (m < 0) break;
                std::vector<long> idx;
                if (!read_ints(st, m, &idx)) break;
                cells.push_back(std::move(idx));
            }
        } else if (k == "CELL_TYPES" && w.size() >= 2) {
            read_ints(st, vtk_long(w[1]), &types);
            // Set even when the list is cut short; the loops below stop at the end of whichever of
            // the two lists is shorter.
            have_types = true;
        } else {
            grid_section(st, w, kind, &colour);
        }
    }
    const size_t npoints = points.size() / 3;
    if (!have_points || cells.empty() || !have_types) {
        zu_log("vtk_read: UNSTRUCTURED_GRID missing points/cells/types\n");
        return 0;
    }
    // Only the word "bot" selects the mesh; other words act like "arb".
    bool bot_mode = opt(st->ropts->cells, "arb") == "bot";
    if (!bot_mode) {
        // Counts cells by type alone, before corners and indices are checked, so cells passed over
        // later still count towards the limit.
        int solids = 0;
        for (size_t i = 0; i < cells.size() && i < types.size(); ++i)
            if (solid_type(types[i])) solids++;
        if (solids > st->ropts->cell_max) {
            zu_log("vtk_read: %d solid cells exceed --cell-max %d; falling back to a single bot\n", solids,
                   st->ropts->cell_max);
            bot_mode = true;
        }
    }
    int count = 0;
    // Shared by solids in bot mode and by the surface cells of types 5 and 9, which are collected
    // here in either mode.
    std::vector<int> faces;
    // Cells past the end of the type list have no type and are passed over.
    for (size_t i = 0; i < cells.size() && i < types.size(); ++i) {
        const std::vector<long> &c = cells[i];
        const long type = types[i];
        if (const SolidType *t = solid_type(type)) {
            // A cell that lists fewer corners than its type uses is passed over.
            if (c.size() < t->corners || !all_valid(c.data(), std::min<size_t>(c.size(), 8), npoints)) continue;
            // No type uses more than 8 corners, so the check of up to 8 indices above covers all
            // that are copied here. Indices beyond the type's corners are not used.
            std::vector<long> corners(c.begin(), c.begin() + static_cast<long>(t->corners));
            // Type 11 lists its corners row by row, while the hexahedron table and mk_arb8 need
            // them going around each face. Swapping places 2 and 3 as well as 6 and 7 turns the
            // rows (0,1), (2,3) into the ring 0, 1, 3, 2.
            if (type == 11) corners = {c[0], c[1], c[3], c[2], c[4], c[5], c[7], c[6]};
            if (bot_mode) {
                // Maps twice: the table gives a corner position and corners gives the point index.
                // For a type 10 cell on points 7, 8, 9, 12, the triangle (0,1,3) becomes (7,8,12).
                for (const auto &tri : t->tris)
                    for (int v : tri) faces.push_back(static_cast<int>(corners[v]));
                continue;
            }
            std::vector<double> pts;
            for (long idx : corners) pts.insert(pts.end(), &points[3 * idx], &points[3 * idx] + 3);
            char name[64];
            // The name carries the cell's position in the file, so numbers have gaps where cells
            // were passed over, and a name can be traced back to its cell.
            snprintf(name, sizeof(name), t->format, static_cast<int>(i));
            int ret = -1;
            if (t->corners == 4) ret = mk_arb4(st->wdbp, name, pts.data());
            else if (t->corners == 5) ret = mk_arb5(st->wdbp, name, pts.data());
            else if (t->corners == 6) ret = mk_arb6(st->wdbp, name, pts.data());
            else ret = mk_arb8(st->wdbp, name, pts.data());
            if (ret == 0) {
                add_cell(st, name, i, colour);
                count++;
            }
        } else if ((type == 5 && c.size() >= 3) || (type == 9 && c.size() >= 4)) {
            // One bad index drops the whole cell, even if it belongs to a corner that a type 5
            // cell would not use.
            if (!all_valid(c.data(), c.size(), npoints)) continue;
            // Type 5 takes its first three points, type 9 all it lists. The loop then fans out
            // from the first: 4 points give two triangles.
            const size_t m = type == 5 ? 3 : c.size();
            for (size_t k = 1; k + 1 < m; ++k)
                faces.insert(faces.end(), {static_cast<int>(c[0]), static_cast<int>(c[k]), static_cast<int>(c[k + 1])});
        } else {
            // Also reached by type 5 with fewer than 3 points and type 9 with fewer than 4,
            // whereas a solid with too few corners is passed over without a message.
            zu_log("vtk_read: skipping unsupported cell type %d\n", static_cast<int>(type));
            st->skipped++;
        }
    }
    // One bot carries all collected faces and all points, and is added without the per-cell
    // colours.
    if (!faces.empty() && write_bot(st, "vtk.cells.bot", points, faces) == 0) {
        zu_log("vtk_read: UNSTRUCTURED_GRID surface cells -> bot (%zu faces)\n", faces.size() / 3);
        mk_addmember("vtk.cells.bot", &st->all_members, nullptr, WMOP_UNION);
        count++;
    }
    return count;
}

// Turns a regular grid of samples into a single object: a dsp or ebm if the options ask for it and
// the grid is flat, otherwise a vol. Returns 1 for that object, or 0 when data is missing or a
// write fails.
int vtk_read_structured_points(vtk_read_state *st) {
    const char *kind = "STRUCTURED_POINTS";
    long nx = 0, ny = 0, nz = 0;
    // Used when the file gives no spacing or origin: unit steps starting at zero.
    double sp[3] = {1, 1, 1}, org[3] = {0, 0, 0};
    std::vector<vtk_darray> scalars, vectors;
    for (std::vector<std::string> w; next_section(st, &w);) {
        const std::string &k = w[0];
        if (k == "DIMENSIONS" && w.size() >= 4) {
            nx = vtk_long(w[1]);
            ny = vtk_long(w[2]);
            nz = vtk_long(w[3]);
        } else if ((k == "SPACING" || k == "ASPECT_RATIO") && w.size() >= 4) {
            for (int i = 0; i < 3; ++i) sp[i] = vtk_double(w[i + 1]);
        } else if (k == "ORIGIN" && w.size() >= 4) {
            for (int i = 0; i < 3; ++i) org[i] = vtk_double(w[i + 1]);
        } else if (k == "FIELD" && w.size() >= 3) {
            vtk_read_field(st, vtk_long(w[2]));
        } else if (k == "POINT_DATA" || k == "CELL_DATA") {
            const long n = w.size() >= 2 ? vtk_long(w[1]) : 0;
            vtk_read_data_arrays(st, n > 0 ? static_cast<uint64_t>(n) : 0, &scalars, &vectors);
        } else {
            skip_section(st, kind, k);
        }
    }
    const double s = vtk_scale(st);
    const bool dims_ok = nx > 0 && ny > 0 && nz > 0;
    const uint64_t len = dims_ok ? static_cast<uint64_t>(nx) * static_cast<uint64_t>(ny) * static_cast<uint64_t>(nz) : 0;
    const vtk_darray *a = scalars.empty() ? nullptr : &scalars[0];
    // Needs a value for each grid point, because the loops below read len values. A zero or
    // negative dimension makes len 0 and therefore fails here as well.
    const bool usable = a && len > 0 && a->tuples >= len && a->values.size() >= len;
    const std::string mode = opt(st->ropts->grid, "auto");
    const bool flat = nx == 1 || ny == 1 || nz == 1;
    double lo = 0, hi = 0;
    if (usable) min_max(a->values, len, &lo, &hi);
    // Places a value in the range as 0 to 1: with lo 10 and hi 30, 15 gives 0.25. When all values
    // are equal there is no range to divide by and the result is 0.
    auto t_of = [&](double v) {
        if (!(hi > lo)) return 0.0;
        const double t = (v - lo) / (hi - lo);
        return t < 0 ? 0.0 : t > 1 ? 1.0 : t;
    };
    mat_t mat;
    // Only the entries assigned later are nonzero; 3, 7 and 11 hold the translation, which is the
    // scaled origin.
    memset(mat, 0, sizeof(mat));
    if ((mode == "dsp" || mode == "ebm") && flat && usable) {
        int xdim, ydim;
        // The two axes that remain become columns and rows, in the order of the data, where x runs
        // fastest: 4 x 1 x 3 gives 4 by 3. With one point along the dropped axis, the values need
        // no rearranging.
        if (nz == 1) { xdim = static_cast<int>(nx); ydim = static_cast<int>(ny); }
        else if (ny == 1) { xdim = static_cast<int>(nx); ydim = static_cast<int>(nz); }
        else { xdim = static_cast<int>(ny); ydim = static_cast<int>(nz); }
        // The first spacing times the larger side, scaled; it sets the height of the dsp and the
        // ebm.
        const double big = sp[0] * std::max(xdim, ydim) * s;
        mat[3] = org[0] * s;
        mat[7] = org[1] * s;
        mat[11] = org[2] * s;
        mat[15] = 1;
        if (mode == "dsp") {
            std::vector<uint16_t> data(len);
            // Adding 0.5 rounds to the nearest step before the cast cuts off the fraction: 0.25
            // gives 16384.25 and so 16384.
            for (uint64_t i = 0; i < len; ++i) data[i] = static_cast<uint16_t>(t_of(a->values[i]) * 65535 + 0.5);
            // The samples are stored before the object that refers to them by name. They stay in
            // the database if the next write fails, and they are not made a member of "all".
            if (mk_binunif(st->wdbp, "vtk.dsp.data", data.data(), kBinUnsigned16, static_cast<long>(len)) != 0)
                return 0;
            mat[0] = sp[0] * s;
            mat[5] = sp[1] * s;
            // Spreads the full sample range over the height: with a spacing of 2, 100 by 50 points
            // and scale 1, big is 200 and the sample 65535 rises to 200. If big is not positive,
            // the height is s.
            mat[10] = big > 0 ? big / 65535 : s / 65535;
            if (mk_dsp_obj(st->wdbp, "vtk.dsp", "vtk.dsp.data", xdim, ydim, mat) != 0) return 0;
            zu_log("vtk_read: STRUCTURED_POINTS -> dsp (%dx%d)\n", xdim, ydim);
            mk_addmember("vtk.dsp", &st->all_members, nullptr, WMOP_UNION);
            return 1;
        }
        std::vector<unsigned char> data(len);
        // Splits at the middle of the range: for 10 to 30, a value of 20 gives 1 and 19.9 gives 0.
        // A field of equal values becomes 1 throughout.
        for (uint64_t i = 0; i < len; ++i) data[i] = a->values[i] >= (lo + hi) / 2 ? 1 : 0;
        if (mk_binunif(st->wdbp, "vtk.ebm.data", data.data(), kBinUnsigned8, static_cast<long>(len)) != 0)
            return 0;
        mat[0] = mat[5] = mat[10] = 1;
        const double tall = big > 0 ? big : s;
        if (mk_ebm_obj(st->wdbp, "vtk.ebm", "vtk.ebm.data", xdim, ydim, tall, mat) != 0) return 0;
        zu_log("vtk_read: STRUCTURED_POINTS -> ebm (%dx%d, tallness %g)\n", xdim, ydim, tall);
        mk_addmember("vtk.ebm", &st->all_members, nullptr, WMOP_UNION);
        return 1;
    }
    if ((mode == "dsp" || mode == "ebm") && !flat)
        zu_log("vtk_read: --grid=%s requires a 2D field; using vol instead\n", mode.c_str());
    // A flat dsp or ebm request without usable data also ends here, as the branch above demands
    // both.
    if (!usable) {
        zu_log("vtk_read: STRUCTURED_POINTS missing usable scalar data\n");
        return 0;
    }
    std::vector<unsigned char> data(len);
    // Fits the threshold of 128 passed to mk_vol: 0.5 gives exactly 128 and is inside, 0.25 gives
    // 64 and is outside. The range therefore selects the upper half of the values; a field of
    // equal values is 0 everywhere.
    for (uint64_t i = 0; i < len; ++i) data[i] = static_cast<unsigned char>(t_of(a->values[i]) * 255 + 0.5);
    if (mk_binunif(st->wdbp, "vtk.vol.data", data.data(), kBinUnsigned8, static_cast<long>(len)) != 0)
        return 0;
    mat[0] = mat[5] = mat[10] = mat[15] = 1;
    mat[3] = org[0] * s;
    mat[7] = org[1] * s;
    mat[11] = org[2] * s;
    const vect_t cell = {sp[0] * s, sp[1] * s, sp[2] * s};
    if (mk_vol(st->wdbp, "vtk.vol", 'o', "vtk.vol.data", nx, ny, nz, 128, 255, cell, mat) != 0) return 0;
    zu_log("vtk_read: STRUCTURED_POINTS -> vol (%dx%dx%d, threshold 128..255)\n", static_cast<int>(nx),
           static_cast<int>(ny), static_cast<int>(nz));
    mk_addmember("vtk.vol", &st->all_members, nullptr, WMOP_UNION);
    return 1;
}

// Builds boxes from three lists of axis positions, or one bot when there are more cells than
// cell_max allows. Returns the number of objects written, 0 if the grid is incomplete or has no
// cells.
int vtk_read_rectilinear_grid(vtk_read_state *st) {
    const char *kind = "RECTILINEAR_GRID";
    long nx = 0, ny = 0, nz = 0;
    std::vector<double> xs[3];
    bool have[3] = {false, false, false}, complete[3] = {false, false, false};
    CellColour colour;
    for (std::vector<std::string> w; next_section(st, &w);) {
        const std::string &k = w[0];
        const int axis = k == "X_COORDINATES" ? 0 : k == "Y_COORDINATES" ? 1 : k == "Z_COORDINATES" ? 2 : -1;
        if (k == "DIMENSIONS" && w.size() >= 4) {
            nx = vtk_long(w[1]);
            ny = vtk_long(w[2]);
            nz = vtk_long(w[3]);
        } else if (axis >= 0 && w.size() >= 2) {
            const long n = vtk_long(w[1]);
            xs[axis].clear();
            std::string word;
            long got = 0;
            for (; got < n && vtk_next_token(st, &word); ++got) xs[axis].push_back(vtk_double(word));
            have[axis] = true;
            // Compares with the count on the section line, whereas the check after the loop
            // compares the list with DIMENSIONS; both have to hold. Surplus coordinates are
            // allowed and not used.
            complete[axis] = got >= n;
        } else {
            grid_section(st, w, kind, &colour);
        }
    }
    const long dims[3] = {nx, ny, nz};
    for (int a = 0; a < 3; ++a)
        // A list cut short by the end of input refuses the grid.
        if (!have[a] || !complete[a] || dims[a] < 1 || xs[a].size() < static_cast<size_t>(dims[a])) {
            zu_log("vtk_read: RECTILINEAR_GRID missing dimensions/coordinates\n");
            return 0;
        }
    const std::string mode = opt(st->ropts->grid, "auto");
    if (mode == "vol" || mode == "dsp" || mode == "ebm")
        zu_log("vtk_read: --grid=%s not supported for RECTILINEAR_GRID; using cells\n", mode.c_str());
    // n positions bound n - 1 cells, so a single position along any axis makes the product 0: 3 x
    // 3 x 2 points give 2 * 2 * 1 = 4 cells, and 3 x 3 x 1 gives none.
    auto cells_along = [](long n) { return n >= 2 ? static_cast<size_t>(n - 1) : 0; };
    const size_t cx = cells_along(nx), cy = cells_along(ny), cz = cells_along(nz);
    const size_t ncells = cx * cy * cz;
    if (ncells == 0) {
        zu_log("vtk_read: RECTILINEAR_GRID has no cells\n");
        return 0;
    }
    const double s = vtk_scale(st);
    if (ncells <= static_cast<size_t>(std::max(st->ropts->cell_max, 0))) {
        int made = 0;
        // Counts with x fastest and goes up for failed boxes too, which keeps names and colour
        // values in step with the file's cell order.
        size_t c = 0;
        for (size_t k = 0; k < cz; ++k)
            for (size_t j = 0; j < cy; ++j)
                for (size_t i = 0; i < cx; ++i, ++c) {
                    // Coordinates are read as plain numbers by this function, so the scale is
                    // applied here and again in the mesh path below.
                    const point_t lo = {xs[0][i] * s, xs[1][j] * s, xs[2][k] * s};
                    const point_t hi = {xs[0][i + 1] * s, xs[1][j + 1] * s, xs[2][k + 1] * s};
                    char name[64];
                    snprintf(name, sizeof(name), "vtk.rcell%zu.rpp", c);
                    if (mk_rpp(st->wdbp, name, lo, hi) == 0) {
                        add_cell(st, name, c, colour);
                        made++;
                    }
                }
        zu_log("vtk_read: RECTILINEAR_GRID -> %d rpp cell(s)\n", made);
        return made;
    }
    zu_log("vtk_read: %zu rectilinear cells exceed --cell-max %d; falling back to a single bot\n", ncells,
           st->ropts->cell_max);
    // The mesh holds every grid point; a grid whose lists name more points than a mesh can
    // reasonably hold is refused rather than sized.
    const long double grid_points = static_cast<long double>(nx) * ny * nz;
    // The product is formed in long double, where large dimensions cannot wrap around to a small
    // number. The limit also keeps point indices within int, which the face list uses.
    if (grid_points > kMaxGridBotPoints) {
        zu_log("vtk_read: RECTILINEAR_GRID too large for a single bot\n");
        return 0;
    }
    std::vector<double> points;
    // The loop order, x innermost, must match the index formula of v below; changing one without
    // the other would join the wrong points.
    for (long k = 0; k < nz; ++k)
        for (long j = 0; j < ny; ++j)
            for (long i = 0; i < nx; ++i) points.insert(points.end(), {xs[0][i] * s, xs[1][j] * s, xs[2][k] * s});
    // Point number of a grid position: with nx = ny = 3, position (1, 2, 1) gives 1 + 3 * (2 + 3 *
    // 1) = 16.
    auto v = [&](size_t i, size_t j, size_t k) { return static_cast<int>(i + nx * (j + ny * k)); };
    std::vector<int> faces;
    for (size_t k = 0; k < cz; ++k)
        for (size_t j = 0; j < cy; ++j)
            for (size_t i = 0; i < cx; ++i) {
                // a to d go around the lower z face of the cell, e to h lie above them in the same
                // order. Each cell adds all six faces as 12 triangles, so a face between two cells
                // appears once for each; 4 cells give 48 triangles.
                const int a = v(i, j, k), b = v(i + 1, j, k), c = v(i + 1, j + 1, k), d = v(i, j + 1, k);
                const int e = v(i, j, k + 1), f = v(i + 1, j, k + 1), g = v(i + 1, j + 1, k + 1), h = v(i, j + 1, k + 1);
                faces.insert(faces.end(), {a, d, c, a, c, b, e, f, g, e, g, h, a, b, f, a, f, e,
                                           d, h, g, d, g, c, a, e, h, a, h, d, b, c, g, b, g, f});
            }
    // Cell colours are not used on this path, since the bot is a single member.
    if (faces.empty() || write_bot(st, "vtk.rgrid.bot", points, faces) != 0) return 0;
    zu_log("vtk_read: RECTILINEAR_GRID -> bot (%zu faces)\n", faces.size() / 3);
    mk_addmember("vtk.rgrid.bot", &st->all_members, nullptr, WMOP_UNION);
    return 1;
}

// Writes one arb8 per cell of a grid whose points are listed one by one. Returns the number
// written, 0 if points are missing, the grid is a single point or there are too many cells.
int vtk_read_structured_grid(vtk_read_state *st) {
    const char *kind = "STRUCTURED_GRID";
    long nx = 0, ny = 0, nz = 0;
    std::vector<double> points;
    bool have_points = false;
    CellColour colour;
    for (std::vector<std::string> w; next_section(st, &w);) {
        const std::string &k = w[0];
        if (k == "DIMENSIONS" && w.size() >= 4) {
            nx = vtk_long(w[1]);
            ny = vtk_long(w[2]);
            nz = vtk_long(w[3]);
        } else if (k == "POINTS" && w.size() >= 2) {
            have_points = read_point_section(st, w, &points);
        } else {
            grid_section(st, w, kind, &colour);
        }
    }
    const size_t npoints = points.size() / 3;
    // The points must cover the whole grid, because P below indexes without a check. The product
    // is taken in long double so that large dimensions cannot wrap and pass the test.
    if (!have_points || nx < 1 || ny < 1 || nz < 1 ||
        static_cast<long double>(npoints) < static_cast<long double>(nx) * ny * nz) {
        zu_log("vtk_read: STRUCTURED_GRID missing dimensions/points\n");
        return 0;
    }
    if (nx == 1 && ny == 1 && nz == 1) {
        zu_log("vtk_read: STRUCTURED_GRID has no 3D cells\n");
        return 0;
    }
    // An axis with one point counts as one layer instead of none, so a 5 x 4 x 1 grid has 4 * 3 *
    // 1 = 12 cells, unlike in the rectilinear reader.
    const size_t cx = std::max<long>(1, nx - 1), cy = std::max<long>(1, ny - 1), cz = std::max<long>(1, nz - 1);
    const size_t ncells = cx * cy * cz;
    // There is no bot to fall back on here; a grid over the limit is skipped as a whole and
    // counted as skipped.
    if (ncells > static_cast<size_t>(std::max(st->ropts->cell_max, 0))) {
        zu_log("vtk_read: %zu structured cells exceed --cell-max %d; skipping\n", ncells, st->ropts->cell_max);
        st->skipped++;
        return 0;
    }
    // Points are listed with i fastest, then j, then k, three values each. The pointer is into
    // points, which must not change while it is in use.
    auto P = [&](size_t i, size_t j, size_t k) { return &points[3 * (i + nx * (j + ny * k))]; };
    // Steps to the far side of a cell, 0 along an axis with a single point. The far corners then
    // repeat the near ones and give a flat cell instead of reading past the last point: for 5 x 4
    // x 1, corners 4 to 7 equal 0 to 3.
    const size_t di = nx > 1 ? 1 : 0, dj = ny > 1 ? 1 : 0, dk = nz > 1 ? 1 : 0;
    int made = 0;
    size_t c = 0;
    for (size_t k = 0; k < cz; ++k)
        for (size_t j = 0; j < cy; ++j)
            for (size_t i = 0; i < cx; ++i, ++c) {
                // The order goes around the near k face and then around the far one, the same
                // order the hexahedron cells use for mk_arb8.
                const double *corner[8] = {P(i, j, k),           P(i + di, j, k),           P(i + di, j + dj, k),
                                           P(i, j + dj, k),      P(i, j, k + dk),           P(i + di, j, k + dk),
                                           P(i + di, j + dj, k + dk), P(i, j + dj, k + dk)};
                // Gathers the corners, which lie apart in the point list, into the one block of 8
                // * 3 values that mk_arb8 takes.
                double pts[24];
                for (int q = 0; q < 8; ++q)
                    for (int a = 0; a < 3; ++a) pts[3 * q + a] = corner[q][a];
                char name[64];
                snprintf(name, sizeof(name), "vtk.scell%zu.arb8", c);
                if (mk_arb8(st->wdbp, name, pts) == 0) {
                    // c has gone up for each cell before this one, written or not, so it picks the
                    // colour value that belongs to this cell.
                    add_cell(st, name, c, colour);
                    made++;
                }
            }
    zu_log("vtk_read: STRUCTURED_GRID -> %d arb8 cell(s)\n", made);
    return made;
}
