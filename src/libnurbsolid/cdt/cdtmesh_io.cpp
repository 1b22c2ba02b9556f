// The cdtmesh text form of a face mesh: points, normals, the normal map, the triangles with the
// entries of their tree, the reversed flag, the face index and the singular and B-rep edge sets.
// The reader takes every line as hostile: a field that does not parse, an index that names
// nothing read before it, or input that ends inside a section stops it with a message, and what
// was read stays consistent.
#include <errno.h>
#include <math.h>
#include <nurbsolid/cdt_mesh.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Writes a FaceMesh as sectioned text and loads it back. A section is a header of key and count
// followed by that many lines, except m_bRev and FACE_ID, whose value stands where the count would
// be. deserialize checks the version, empties the mesh and hands each header to one SectionReader,
// which takes the section's lines from the same stream. Lines name points, normals and triangles
// by position, so those sections must come before the ones that refer to them, the order in which
// serialize writes them. A triangle becomes live only through TRIANGLES_TREE, which also fills the
// adjacency maps behind the boundary caches.
void write_xyz(FILE *fp, const ON_3dPoint *p) {
    // A null entry is written as the origin, so the section keeps as many lines as its header
    // counts and later positions do not shift.
    const ON_3dPoint q = p ? *p : ON_3dPoint(0.0, 0.0, 0.0);
    fprintf(fp, "%.17f %.17f %.17f\n", q.x, q.y, q.z);
}

// Splits text at every occurrence of sep.
std::vector<std::string> split(const std::string &text, char sep) {
    // N separators give N + 1 fields, empty ones included: "4,,9" yields "4", "" and "9". Callers
    // can therefore check the field count, and the number parsers reject the empty field.
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t pos = text.find(sep, start);
        if (pos == std::string::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

// A whole field as a decimal integer.
bool parse_int(const std::string &field, int64_t &out) {
    // strtoll would skip leading blanks by itself; they are refused here so that a doubled
    // separator is an error and not a silently accepted field.
    if (field.empty() || field[0] == ' ' || field[0] == '\t') return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise fail a good field.
    errno = 0;
    char *end = nullptr;
    const long long v = strtoll(field.c_str(), &end, 10);
    // Text left after the digits fails the field, such as "12x" or a trailing carriage return. A
    // field without digits fails here too, since end then stays at its first character.
    if (errno == ERANGE || *end != '\0') return false;
    out = v;
    return true;
}

// A whole field as a finite double.
bool parse_double(const std::string &field, double &out) {
    if (field.empty() || field[0] == ' ' || field[0] == '\t') return false;
    char *end = nullptr;
    const double v = strtod(field.c_str(), &end);
    // Overflow needs no errno test: strtod returns an infinity for it, which isfinite turns away
    // together with a literal "inf" or "nan".
    if (*end != '\0' || !isfinite(v)) return false;
    out = v;
    return true;
}

// Reads one section's data lines into a mesh; on bad input it says why and stops.
class SectionReader {
  public:
    SectionReader(FaceMesh &m, std::ifstream &in) : m_(m), in_(in) {}

    // The header line's key and count; false (with a message) when the section cannot be read.
    bool read(const std::string &key, int64_t count) {
        if (key == "m_bRev") {
            // The header's number is the value itself, and no data lines follow; any nonzero
            // number means reversed.
            m_.m_bRev = count != 0;
            return true;
        }
        if (key == "FACE_ID") {
            // Checked before the cast, because face_id holds 32 bits and a larger number would
            // change value in narrowing.
            if (count < INT32_MIN || count > INT32_MAX) return fail("FACE_ID out of range", key);
            m_.face_id = static_cast<int32_t>(count);
            return true;
        }
        if (key == "TRIANGLES_TREE" && (count < INT32_MIN || count > INT32_MAX)) {
            return fail("section count out of range", key);
        }
        for (int64_t i = 0; i < count; i++) {
            std::string line;
            // The count decides how many lines belong to the section. With a count of 5 and 3
            // lines left, the fourth read fails here; lines taken before that stay in the mesh.
            if (!std::getline(in_, line)) return fail("input ends inside section", key);
            if (!read_line(key, line)) return false;
        }
        if (key == "TRIANGLES_TREE") m_.boundary_edges_stale = true;
        return true;
    }

  private:
    bool fail(const char *why, const std::string &what) {
        // Returns false so that callers can report and leave in one statement; the false travels
        // through read to deserialize, which stops.
        fprintf(stderr, "%s: %s\nSerialization import failed.\n", why, what.c_str());
        return false;
    }

    // Also keeps the later dereferences of m_.points in read_tree_entry in range, since each
    // triangle corner has passed this test before it is stored.
    bool point_ok(int64_t p) const { return p >= 0 && p < static_cast<int64_t>(m_.points.size()); }

    bool read_xyz(const std::string &line, ON_3dPoint &p) {
        // For "1 2 3" the blanks are at 1 and 3, giving the fields "1", "2" and "3". The third
        // field runs to the end of the line, so a fourth number makes it fail to parse.
        const size_t b1 = line.find(' ');
        const size_t b2 = b1 == std::string::npos ? std::string::npos : line.find(' ', b1 + 1);
        if (b2 == std::string::npos) return false;
        return parse_double(line.substr(0, b1), p.x) &&
               parse_double(line.substr(b1 + 1, b2 - b1 - 1), p.y) &&
               parse_double(line.substr(b2 + 1), p.z);
    }

    bool read_line(const std::string &key, const std::string &line) {
        if (key == "POINTS" || key == "NORMALS") {
            ON_3dPoint p;
            if (!read_xyz(line, p)) return fail("bad coordinates", line);
            // read_points owns the coordinates, while points and normals hold plain pointers. Each
            // point has its own allocation, so np stays valid when read_points grows.
            m_.read_points.push_back(std::make_unique<ON_3dPoint>(p));
            ON_3dPoint *np = m_.read_points.back().get();
            if (key == "POINTS") {
                m_.points.push_back(np);
                // The index is the position just filled: the first point read gets 0. The reverse
                // map has to follow each push, or lookups by pointer would miss the point.
                m_.point_index[np] = static_cast<int64_t>(m_.points.size()) - 1;
            } else {
                m_.normals.push_back(np);
                m_.n2ind[np] = static_cast<int64_t>(m_.normals.size()) - 1;
            }
            return true;
        }
        if (key == "NORMALMAP") {
            const size_t comma = line.find(',');
            int64_t p = 0, n = 0;
            if (comma == std::string::npos || !parse_int(line.substr(0, comma), p) ||
                !parse_int(line.substr(comma + 1), n)) {
                return fail("bad normal map line", line);
            }
            if (!point_ok(p) || n < 0 || n >= static_cast<int64_t>(m_.normals.size())) {
                return fail("normal map names a point or normal not read", line);
            }
            m_.normal_map[p] = n;
            return true;
        }
        if (key == "TRIANGLES_VECT") {
            const std::vector<std::string> f = split(line, ',');
            MeshTriangle t;
            // Fields after the third are not looked at. The index that serialize writes as the
            // fourth is replaced below by the position in triangles_vect, so "4,7,9,12" read as
            // the first triangle gets index 0.
            if (f.size() < 3) return fail("bad triangle line", line);
            for (int i = 0; i < 3; i++) {
                if (!parse_int(f[i], t.v[i])) return fail("bad triangle line", line);
                if (!point_ok(t.v[i])) return fail("triangle names a point not read", line);
            }
            t.index = static_cast<int64_t>(m_.triangles_vect.size());
            // The triangle is only stored here. Until a tree entry names it, it is in neither the
            // tree nor the adjacency maps, which is how removed triangles survive a save without
            // coming back to life.
            m_.triangles_vect.push_back(t);
            return true;
        }
        if (key == "TRIANGLES_TREE") return read_tree_entry(line);
        if (key == "SINGULARITIES" || key == "BREP_EDGE_POINTS") {
            int64_t p = 0;
            if (!parse_int(line, p)) return fail("bad point index", line);
            if (!point_ok(p)) return fail("index names a point not read", line);
            (key == "SINGULARITIES" ? m_.singularities : m_.brep_edge_points).insert(p);
            return true;
        }
        // BREP_EDGES
        const size_t comma = line.find(',');
        // Reached by elimination: deserialize admits only the keys of kKeys, and the others have
        // returned above. A key added to that list without a branch of its own would have its
        // lines read as edges.
        int64_t a = 0, b = 0;
        if (comma == std::string::npos || !parse_int(line.substr(0, comma), a) ||
            !parse_int(line.substr(comma + 1), b)) {
            return fail("bad edge line", line);
        }
        if (!point_ok(a) || !point_ok(b)) return fail("edge names a point not read", line);
        m_.brep_edges.insert(uedge(a, b));
        return true;
    }

    // A tree entry makes its triangle live: box and id into the tree, its edges and points into
    // the adjacency maps.
    bool read_tree_entry(const std::string &line) {
        const std::vector<std::string> f = split(line, ' ');
        // Three minima, three maxima and the triangle's id, separated by single blanks as
        // serialize writes them.
        if (f.size() != 7) return fail("bad tree line", line);
        double min[3], max[3];
        for (int i = 0; i < 3; i++) {
            if (!parse_double(f[i], min[i]) || !parse_double(f[i + 3], max[i]))
                return fail("bad tree line", line);
        }
        int64_t id = 0;
        if (!parse_int(f[6], id)) return fail("bad tree line", line);
        if (id < 0 || id >= static_cast<int64_t>(m_.triangles_vect.size())) {
            return fail("tree entry names a triangle not read", line);
        }
        // Catches a repeat within a section and also across two TRIANGLES_TREE sections, because
        // live_ lasts as long as the reader.
        if (live_.count(id)) return fail("tree entry names a live triangle again", line);
        // Removal finds an entry through the box of the triangle's points: a box apart from them
        // would leave a triangle that can never be removed
        const MeshTriangle &t = m_.triangles_vect[id];
        for (int d = 0; d < 3; d++) {
            double lo = (*m_.points[t.v[0]])[d], hi = lo;
            for (int i = 1; i < 3; i++) {
                lo = fmin(lo, (*m_.points[t.v[i]])[d]);
                hi = fmax(hi, (*m_.points[t.v[i]])[d]);
            }
            // Tested on each axis; overlap or touching is enough. With corners spanning x from 0
            // to 2, a box starting at x = 3 is refused, while one starting at 2 passes.
            if (min[d] > hi || max[d] < lo) return fail("tree entry box misses its triangle", line);
        }
        // All checks of the line are done before this first change, so a refused entry leaves no
        // half-entered triangle in the tree or the maps.
        live_.insert(id);
        m_.triangles_tree.insert(min, max, id);
        for (int i = 0; i < 3; i++) {
            // The edges run around the triangle in corner order: (4,7,9) gives 4 to 7, 7 to 9 and
            // 9 to 4. This must match what index_triangle enters for a triangle added directly,
            // since tri_remove undoes both alike.
            const MeshEdge e(t.v[i], t.v[(i + 1) % 3]);
            m_.edge_triangle[e] = id;
            m_.uedge_triangles[uedge(e.from, e.to)].insert(id);
            m_.v2edges[e.from].insert(e);
        }
        for (int i = 0; i < 3; i++) m_.vertex_triangles[t.v[i]].insert(id);
        return true;
    }

    FaceMesh &m_;
    std::ifstream &in_;
    std::set<int64_t> live_;
};

// A header key must equal one of these exactly. The order of the entries has no effect on reading.
const char *const kKeys[] = {"POINTS",           "NORMALS",   "NORMALMAP", "TRIANGLES_VECT",
                             "TRIANGLES_TREE",   "m_bRev",    "FACE_ID",   "SINGULARITIES",
                             "BREP_EDGE_POINTS", "BREP_EDGES"};

}  // namespace

void FaceMesh::serialize(const char *fname) const {
    FILE *fp = cdt_debug_fopen(fname);
    if (!fp) {
        fprintf(stderr, "Could not open file %s for writing, serialization failed\n",
                fname ? fname : "(null)");
        return;
    }
    fprintf(fp, "V2\n");
    fprintf(fp, "POINTS %zu\n", points.size());
    // Written in index order, as the later sections name points by their position here.
    for (const ON_3dPoint *p : points) write_xyz(fp, p);
    fprintf(fp, "NORMALS %zu\n", normals.size());
    for (const ON_3dPoint *n : normals) write_xyz(fp, n);
    fprintf(fp, "NORMALMAP %zu\n", normal_map.size());
    for (const auto &entry : normal_map)
        fprintf(fp, "%lld,%lld\n", (long long)entry.first, (long long)entry.second);
    fprintf(fp, "TRIANGLES_VECT %zu\n", triangles_vect.size());
    // Includes triangles that are no longer live; leaving them out would shift the positions that
    // the tree entries name.
    for (const MeshTriangle &t : triangles_vect) {
        fprintf(fp, "%lld,%lld,%lld,%llu\n", (long long)t.v[0], (long long)t.v[1],
                (long long)t.v[2], (unsigned long long)t.index);
    }
    fprintf(fp, "TRIANGLES_TREE %d\n", static_cast<int>(triangles_tree.size()));
    triangles_tree.walk([this, fp](const int64_t &ind, const TriangleTree::Rect &r) {
        for (double c : r.min) fprintf(fp, "%.17f ", c);
        for (double c : r.max) fprintf(fp, "%.17f ", c);
        // An id outside triangles_vect is written as it stands, which avoids reading past the
        // vector.
        const bool known = ind >= 0 && ind < static_cast<int64_t>(triangles_vect.size());
        fprintf(fp, "%llu\n", (unsigned long long)(known ? triangles_vect[ind].index : ind));
        return true;
    });
    fprintf(fp, "m_bRev %d\n", m_bRev ? 1 : 0);
    fprintf(fp, "FACE_ID %d\n", face_id);
    fprintf(fp, "SINGULARITIES %zu\n", singularities.size());
    for (int64_t p : singularities) fprintf(fp, "%lld\n", (long long)p);
    fprintf(fp, "BREP_EDGE_POINTS %zu\n", brep_edge_points.size());
    for (int64_t p : brep_edge_points) fprintf(fp, "%lld\n", (long long)p);
    fprintf(fp, "BREP_EDGES %zu\n", brep_edges.size());
    for (const uedge &e : brep_edges)
        fprintf(fp, "%lld,%lld\n", (long long)e.v[0], (long long)e.v[1]);
    fclose(fp);
}

void FaceMesh::deserialize(const char *fname) {
    std::ifstream in(fname ? fname : "");
    if (!fname || !in.is_open()) {
        fprintf(stderr, "Could not open file %s for reading, deserialization failed\n",
                fname ? fname : "(null)");
        return;
    }
    std::string line;
    // Tested before anything is cleared, so a file with another first line leaves the mesh as it
    // was. V1 and V2 are read in the same way.
    if (!std::getline(in, line) || (line != "V2" && line != "V1")) {
        fprintf(stderr, "Invalid deserialization file - format version %s\n", line.c_str());
        return;
    }

    // Start over; the points and normals read before stay owned until the mesh goes
    points.clear();
    point_index.clear();
    normals.clear();
    n2ind.clear();
    normal_map.clear();
    triangles_vect.clear();
    triangles_tree.clear();
    uedge_triangles.clear();
    edge_triangle.clear();
    v2edges.clear();
    vertex_triangles.clear();
    brep_edges.clear();
    brep_edge_points.clear();
    singularities.clear();
    seed_tris.clear();
    boundary_edges.clear();
    problem_edges.clear();
    // Set before reading, so if a bad line ends the import early, the next boundary_edges_update
    // still rebuilds the caches from whatever triangles were entered.
    boundary_edges_stale = true;

    SectionReader reader(*this, in);
    while (std::getline(in, line)) {
        printf("%s\n", line.c_str());
        const size_t blank = line.find(' ');
        // Without a blank the whole line becomes the key; a known key is then refused below for
        // its missing count.
        const std::string key = line.substr(0, blank);
        bool known = false;
        for (const char *k : kKeys) known = known || key == k;
        if (!known) {
            fprintf(stderr, "Unexpected line:\n%s\nSerialization import failed.\n", line.c_str());
            return;
        }
        int64_t count = 0;
        if (blank == std::string::npos || !parse_int(line.substr(blank + 1), count)) {
            fprintf(stderr, "Section header without count:\n%s\nSerialization import failed.\n",
                    line.c_str());
            return;
        }
        if (!reader.read(key, count)) return;
    }
    // Reached only when the whole input was read; all triangles and B-rep edges are in place by
    // then, whatever order their sections had.
    boundary_edges_update(*this);
}
