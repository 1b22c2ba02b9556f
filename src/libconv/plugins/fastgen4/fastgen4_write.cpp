// FASTGEN4 writer: the database's regions become FASTGEN4 sections.
//
// Spheres, right circular cones, ARB8s, clines and triangle meshes are written as their own
// element cards; hollow spheres and cones (an outer minus an inner shape), regions subtracted
// whole from another (WALL cards) and components split by a horizontal plane (COMPSPLT) are
// recognised. Union members that cannot be written natively are tessellated one by one; a
// region that needs a subtraction or intersection FASTGEN4 cannot express is written whole from
// its tessellation by a second run over the database.

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <exception>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <conv/gcv.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <tracer/booltree.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/ls.h>
#include <tracer/plot.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/cline.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/half.h>
#include <tracer/prim/nmg.h>
#include <tracer/prim/tgc.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bitv.h>
#include <zu/malloc.h>

#include "fastgen4.h"

namespace fastgen4_write {

// Model lengths stay in millimetres until a card is written: 50.8 mm becomes 50.8 / 25.4 = 2
// inches.
const fastf_t INCHES_PER_MM = 1.0 / 25.4;
const fastf_t TOLERANCE = 1e-8;  // the zero and equality tolerance of every test below

// The model cannot be expressed in FASTGEN4; the text is the reason.
class InvalidModelError : public std::runtime_error {
  public:
    explicit InvalidModelError(const std::string &value) : std::runtime_error(value) {}
};

using Point = std::array<fastf_t, 3>;

Point to_point(const fastf_t *v) {
    return {v[0], v[1], v[2]};
}

// ---- Records ---------------------------------------------------------------------------------

class RecordWriter {
  public:
    class Record;

    // No card is open at the start. Each Record sets the flag for its lifetime, and StringBuffer
    // reads it through the friendship below.
    RecordWriter() : m_record_open(false) {}
    virtual ~RecordWriter() {}

  protected:
    // Derived writers supply the target stream, so the same card code serves the output file and
    // the in-memory buffers.
    virtual std::ostream &get_ostream() = 0;

  private:
    friend class StringBuffer;
    bool m_record_open;
};

// One card: fields of 8 columns, left-justified; the line ends when the record is destroyed.
class RecordWriter::Record {
  public:
    // Takes the writer for the lifetime of the record. Two open cards would mix their fields on
    // one stream, so a second one throws; callers therefore end a card by a scope or by the end of
    // the full expression before they start the next.
    explicit Record(RecordWriter &writer) : m_width(0), m_writer(writer) {
        if (m_writer.m_record_open) throw std::logic_error("record open");
        m_writer.m_record_open = true;
    }

    ~Record() {
        // A stream that failed keeps its failed state; the next write reports it.
        try {
            // A record that never received a field leaves no blank line behind.
            if (m_width) m_writer.get_ostream().put('\n');
        } catch (const std::exception &) {
        }
        // Released even when the newline could not be written, since otherwise the next record
        // would report an open card instead of the stream failure.
        m_writer.m_record_open = false;
    }

    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;

    Record &operator<<(const std::string &value) { return field(value); }
    // An empty string pads to eight spaces, which is how the cards below leave a field blank and
    // keep the later ones in their columns.
    Record &operator<<(const char *value) { return field(value); }
    Record &operator<<(int value) { return field(std::to_string(value)); }
    Record &operator<<(std::size_t value) { return field(std::to_string(value)); }
    // Reals go through truncate_float and so can throw InvalidModelError; integers that are too
    // long end in the length_error of field() instead.
    Record &operator<<(fastf_t value) { return field(truncate_float(value)); }

    // A real that must not read as zero.
    Record &non_zero(fastf_t value) {
        // The test looks at the finished text, not at the number, because a small value loses its
        // digits in the cut: 0.0000001 becomes "0.0", is padded to "0.000000" and leaves as
        // "0.000001".
        std::string text = truncate_float(value);
        if (text.find_first_not_of("-.0") == std::string::npos) {
            text.resize(FIELD_WIDTH, '0');
            text[FIELD_WIDTH - 1] = '1';
        }
        return field(text);
    }

    // Free text to the end of the line; no field may follow.
    Record &text(const std::string &value) {
        if (m_width >= RECORD_WIDTH) throw std::length_error("invalid record width");
        m_writer.get_ostream() << value;
        // Marks the card as full, so that a later field or a second text throws. The text itself
        // may have any length and is not padded.
        m_width = RECORD_WIDTH;
        return *this;
    }

    // Fits a real into eight characters by cutting, not rounding: 1.5 prints as "1.50000000", is
    // cut to "1.500000" and stripped to "1.5", while 123456.789 becomes "123456.7". At least one
    // digit must remain after the point. 1234567.5 is cut to "1234567." and throws, as do
    // infinities and NaN, whose text has no point.
    static std::string truncate_float(fastf_t value) {
        std::ostringstream sstream;
        sstream.precision(8);
        sstream << std::fixed << value;
        std::string result = sstream.str().substr(0, FIELD_WIDTH);
        const std::size_t point = result.find('.');
        if (point == std::string::npos || point + 1 == result.size())
            throw InvalidModelError("value exceeds width of field");
        while (result.size() > point + 2 && result.back() == '0') result.pop_back();
        // A small negative value loses its digits in the cut and would otherwise be written as a
        // signed zero.
        if (result == "-0.0") result = "0.0";
        return result;
    }

  private:
    static const std::size_t FIELD_WIDTH = 8;
    // Counted in fields, not characters: ten fields of eight columns make a card of 80 columns.
    static const std::size_t RECORD_WIDTH = 10;

    Record &field(const std::string &value) {
        if (m_width >= RECORD_WIDTH) throw std::length_error("invalid record width");
        // An overlong value is refused instead of cut, since it would push the following fields
        // out of their columns.
        if (value.size() > FIELD_WIDTH) throw std::length_error("length exceeds field width");
        std::string padded = value;
        padded.resize(FIELD_WIDTH, ' ');
        m_writer.get_ostream() << padded;
        ++m_width;
        return *this;
    }

    std::size_t m_width;
    RecordWriter &m_writer;
};

using Record = RecordWriter::Record;

// The tag fills its eight columns exactly, so a space is put before the text to keep the two
// apart.
void write_comment(RecordWriter &writer, const std::string &value) {
    Record record(writer);
    record << "$COMMENT";
    record.text(" " + value);
}

// Records held in memory until they are copied into another writer.
class StringBuffer : public RecordWriter {
  public:
    // With these exceptions set, a failed insertion into the buffer throws instead of losing cards
    // silently.
    StringBuffer() : m_ostringstream() { m_ostringstream.exceptions(std::ios::badbit | std::ios::failbit); }

    // Copies the collected cards and leaves the buffer as it was. The target must not be in the
    // middle of a card, because the copied lines would land inside it.
    void write(RecordWriter &writer) const {
        if (writer.m_record_open) throw std::logic_error("record open");
        writer.get_ostream() << m_ostringstream.str() << '\n';
    }

  protected:
    std::ostream &get_ostream() override { return m_ostringstream; }

  private:
    std::ostringstream m_ostringstream;
};

// Identifies one section of the output. WALL, COMPSPLT and colour entries refer to sections by
// this pair, so a section needs its number before anything can point to it.
struct SectionID {
    std::size_t group, component;
};

class FastgenWriter : public RecordWriter {
  public:
    explicit FastgenWriter(const std::string &path)
        : m_next_section_id{0, 1}, m_num_walls(0), m_bool_writer(), m_ostream(), m_colors_ostream() {
        // Set before the files are opened, so that a path that cannot be created throws here
        // rather than giving an empty result later.
        m_ostream.exceptions(std::ofstream::badbit | std::ofstream::failbit);
        m_colors_ostream.exceptions(std::ofstream::badbit | std::ofstream::failbit);
        m_ostream.open(path, std::ofstream::out | std::ofstream::trunc);
        // Colours go into a companion file beside the main one, named by adding ".colors" to the
        // path.
        m_colors_ostream.open(path + ".colors", std::ofstream::out | std::ofstream::trunc);
    }

    // The end of the file: the boolean records, then ENDDATA. Not reached when the run failed,
    // so that the files stay as far as they were written.
    void finish() {
        m_bool_writer.write(*this);
        Record(*this) << "ENDDATA";
        m_ostream.close();
        m_colors_ostream.close();
    }

    // Hands out numbers in sequence: 0/1, 0/2 and so on up to 0/999, then 1/1. Components start at
    // 1 in each group. A number once taken is never given out again by this writer.
    SectionID take_next_section_id() {
        if (m_next_section_id.group >= MAX_GROUP_ID) throw InvalidModelError("maximum Sections exceeded");
        const SectionID result = m_next_section_id;
        if (++m_next_section_id.component > MAX_COMPONENT_ID) {
            ++m_next_section_id.group;
            m_next_section_id.component = 1;
        }
        return result;
    }

    void write_section_color(const SectionID &id, const unsigned char *color) {
        // Group and component fold into one number, which cannot clash because components stop at
        // 999: group 3, component 7 gives 3007. It is written twice, as the low and high end of a
        // range holding one section.
        const std::size_t ident = id.group * 1000 + id.component;
        m_colors_ostream << ident << ' ' << ident << ' ' << static_cast<unsigned>(color[0]) << ' '
                         << static_cast<unsigned>(color[1]) << ' ' << static_cast<unsigned>(color[2]) << '\n';
    }

    // The first section is the one that has the hole and the second is the region that fills it;
    // write_output passes them in that order.
    void write_wall(const SectionID &a, const SectionID &b) {
        if (++m_num_walls > MAX_WALLS) throw InvalidModelError("maximum WALL records exceeded");
        Record(*this) << "WALL" << a.group << a.component << b.group << b.component;
    }

    // The first section is cut at the given height and the second number names the part split off.
    // The height arrives in millimetres.
    void write_compsplt(const SectionID &a, const SectionID &b, fastf_t z_mm) {
        Record(*this) << "COMPSPLT" << a.group << a.component << b.group << b.component << z_mm * INCHES_PER_MM;
    }

  protected:
    std::ostream &get_ostream() override { return m_ostream; }

  private:
    static const std::size_t MAX_GROUP_ID = 49;
    static const std::size_t MAX_COMPONENT_ID = 999;
    static const std::size_t MAX_WALLS = 40000;

    SectionID m_next_section_id;
    std::size_t m_num_walls;
    StringBuffer m_bool_writer;
    std::ofstream m_ostream, m_colors_ostream;
};

// ---- Sections ---------------------------------------------------------------------------------

class GridManager {
  public:
    // Numbers start at 1, which leaves 0 free to mean "none found" in get_unique_ids. Each Section
    // owns a manager, so the numbering starts afresh in every section.
    GridManager() : m_next_grid_id(1), m_grid_points() {}

    // One grid number per point; within one element every point gets its own number.
    std::vector<std::size_t> get_unique_ids(const std::vector<Point> &points) {
        std::vector<std::size_t> results;
        for (const Point &point : points) {
            auto found = m_grid_points.find(point);
            if (found == m_grid_points.end()) {
                m_grid_points[point].push_back(m_next_grid_id);
                results.push_back(m_next_grid_id++);
                continue;
            }
            std::vector<std::size_t> &ids = found->second;
            std::size_t chosen = 0;
            for (std::size_t id : ids)
                if (std::find(results.begin(), results.end(), id) == results.end()) {
                    chosen = id;
                    break;
                }
            // Every number known for this point is already used by the element, so the point gets
            // one more.
            if (!chosen) {
                chosen = m_next_grid_id++;
                ids.push_back(chosen);
            }
            results.push_back(chosen);
        }
        return results;
    }

    void write(RecordWriter &writer) const {
        // The next number is one ahead of the last one used, hence the subtraction. The limit is
        // tested per section and only here, after all elements have been collected.
        if (m_next_grid_id - 1 > MAX_GRID_POINTS) throw InvalidModelError("maximum grid points exceeded");
        // Cards come out in the order of the coordinates, not of the numbers. The points are kept
        // in millimetres, so the merging tolerance applies to model units, and the conversion to
        // inches happens here.
        for (const auto &entry : m_grid_points)
            for (std::size_t id : entry.second)
                Record(writer) << "GRID" << id << "" << entry.first[0] * INCHES_PER_MM
                               << entry.first[1] * INCHES_PER_MM << entry.first[2] * INCHES_PER_MM;
    }

  private:
    static const std::size_t MAX_GRID_POINTS = 50000;

    // Points within the tolerance in every coordinate are one point.
    struct FuzzyLess {
        // Orders by x, then y, then z, moving on to the next coordinate only when the current ones
        // agree within the tolerance.
        bool operator()(const Point &a, const Point &b) const {
            for (int k = 0; k < 3; ++k)
                if (fabs(a[k] - b[k]) >= TOLERANCE) return a[k] < b[k];
            return false;
        }
    };

    std::size_t m_next_grid_id;
    std::map<Point, std::vector<std::size_t>, FuzzyLess> m_grid_points;
};

// Compares coordinate by coordinate, not by distance. It serves for points as well as for
// direction and height vectors.
bool near_equal(const fastf_t *a, const fastf_t *b) {
    for (int k = 0; k < 3; ++k)
        if (fabs(a[k] - b[k]) > TOLERANCE) return false;
    return true;
}

// Collects the cards of one output section. Elements are buffered while the model is walked and
// their points gathered on the side, so that write() can put the GRID cards ahead of the elements
// that refer to them.
class Section {
  public:
    Section()
        : m_written_hollows(), m_volume_mode(true), m_material_id(1), m_color_set(false), m_color{0, 0, 0},
          m_grids(), m_elements(), m_next_element_id(1) {}

    // Only elements count: a section holding nothing but comment cards is still empty and is left
    // out of the output.
    bool empty() const { return m_next_element_id == 1; }
    bool has_color() const { return m_color_set; }
    const unsigned char *get_color() const { return m_color; }
    void set_color(const unsigned char *color) {
        memcpy(m_color, color, sizeof(m_color));
        m_color_set = true;
    }
    StringBuffer &elements() { return m_elements; }
    std::set<const directory *> &written_hollows() { return m_written_hollows; }

    // The caller must skip empty sections first. Name, header, grid points and elements follow in
    // this order, so each number is defined before an element uses it.
    void write(RecordWriter &writer, const SectionID &id, const std::string &name) const {
        if (empty()) throw std::logic_error("empty Section");
        std::string shown = name;
        if (shown.size() > MAX_NAME_SIZE) {
            write_comment(writer, shown);
            // Keeps the end of the path, which tells instances apart better than its start. A name
            // of 30 characters becomes "..." plus its last 21, 24 in all; the full name stands in
            // the comment just written.
            shown = "..." + shown.substr(shown.size() - MAX_NAME_SIZE + 3);
        }
        {
            Record record(writer);
            // Seven fields take 56 columns, which leaves exactly 24 of the 80 for the name, the
            // value of MAX_NAME_SIZE.
            record << "$NAME" << id.group << id.component << "" << "" << "" << "";
            record.text(shown);
        }
        Record(writer) << "SECTION" << id.group << id.component << (m_volume_mode ? 2 : 1);
        m_grids.write(writer);
        m_elements.write(writer);
    }

    // Takes millimetres. A thickness equal to the radius is accepted; a larger or negative one, or
    // a radius that is not positive, throws, and this happens before any grid or element number is
    // used up.
    void add_line(const fastf_t *a, const fastf_t *b, fastf_t thickness, fastf_t radius) {
        thickness *= INCHES_PER_MM;
        radius *= INCHES_PER_MM;
        if (thickness < 0 || thickness > radius) throw std::invalid_argument("invalid thickness");
        if (radius <= 0) throw std::invalid_argument("invalid radius");
        const std::vector<std::size_t> g = m_grids.get_unique_ids({to_point(a), to_point(b)});
        Record record(m_elements);
        record << "CLINE" << m_next_element_id++ << m_material_id << g[0] << g[1] << "" << "";
        // A thickness under the tolerance is written as a plain zero. Anything above it goes
        // through non_zero, so that a thin wall is not cut down to the same text.
        if (thickness < TOLERANCE)
            record << "0.0";
        else
            record.non_zero(thickness);
        record << radius;
    }

    void add_sphere(const fastf_t *center, fastf_t radius, fastf_t thickness) {
        radius *= INCHES_PER_MM;
        thickness *= INCHES_PER_MM;
        if (thickness < TOLERANCE) thickness = radius;
        if (radius < thickness || thickness <= 0) throw std::invalid_argument("invalid value");
        const std::vector<std::size_t> g = m_grids.get_unique_ids({to_point(center)});
        Record record(m_elements);
        record << "CSPHERE" << m_next_element_id++ << m_material_id << g[0] << "" << "" << "" << "";
        record.non_zero(radius);
    }

    // Writes a cone given by outer and inner radii at both ends; inner radii of 0 make it solid.
    // One end may shrink to a point, but not both, and no inner radius may exceed the outer one at
    // its end.
    void add_cone(const fastf_t *a, const fastf_t *b, fastf_t ro1, fastf_t ro2, fastf_t ri1, fastf_t ri2) {
        ro1 *= INCHES_PER_MM;
        ro2 *= INCHES_PER_MM;
        ri1 *= INCHES_PER_MM;
        ri2 *= INCHES_PER_MM;
        if (ro2 < ri2 || ro1 < ri1 || ri1 < 0 || ri2 < 0 || (ro1 < TOLERANCE && ro2 < TOLERANCE))
            throw std::invalid_argument("invalid radius");
        const std::vector<std::size_t> g = m_grids.get_unique_ids({to_point(a), to_point(b)});
        const std::size_t e = m_next_element_id++;
        {
            Record record(m_elements);
            // The card is full at ten fields. Its last field repeats the element number, and the
            // continuation card begins with that number, which ties the two together. The inner
            // scope ends this line before the next record opens.
            record << "CCONE2" << e << m_material_id << g[0] << g[1] << "" << "" << "" << ro1 << e;
        }
        Record(m_elements) << e << ro2 << ri1 << ri2;
    }

    // Corners are taken in the order given. A thickness under the tolerance selects the solid
    // card, CHEX2, and a larger one the plate card, CHEX1.
    void add_hexahedron(const std::array<Point, 8> &points, bool centered, fastf_t thickness) {
        thickness *= INCHES_PER_MM;
        if (thickness < 0) throw std::invalid_argument("invalid thickness");
        const std::vector<std::size_t> g = m_grids.get_unique_ids(std::vector<Point>(points.begin(), points.end()));
        const bool plate = thickness >= TOLERANCE;
        const std::size_t e = m_next_element_id++;
        {
            Record record(m_elements);
            record << (plate ? "CHEX1" : "CHEX2") << e << m_material_id;
            // Name, element number, material, six corners and the repeated element number use up
            // the ten fields, so the last two corners move to the continuation.
            for (int i = 0; i < 6; ++i) record << g[i];
            record << e;
        }
        Record record(m_elements);
        record << e << g[6] << g[7];
        if (plate) {
            // The blanks put the thickness into the eighth field. The position mark follows it
            // only for a centred plate; otherwise the field stays off the card.
            record << "" << "" << "" << "" << thickness;
            if (centered) record << 1;
        }
    }

    // Walks the faces in order and joins two neighbouring triangles into one quadrilateral where
    // possible. The order of the faces therefore decides how many cards result.
    void add_triangles(const rt_bot_internal &bot) {
        for (std::size_t i = 0; i < bot.num_faces; ++i) {
            const int *face = &bot.faces[3 * i];
            const fastf_t thickness = (bot.thickness ? bot.thickness[i] : 1.0) * INCHES_PER_MM;
            // A clear bit in the face mode means that the thickness is centred on the face; a mesh
            // without face modes counts as centred throughout.
            const bool centered = !bot.face_mode || !zu_bitv_test(bot.face_mode, i);
            if (thickness < 0) throw std::invalid_argument("invalid thickness");
            std::vector<Point> points;
            for (int k = 0; k < 3; ++k) points.push_back(to_point(&bot.vertices[3 * face[k]]));
            bool quad = false;
            if (i + 1 < bot.num_faces) {
                const int *next = &bot.faces[3 * (i + 1)];
                const fastf_t next_thickness = (bot.thickness ? bot.thickness[i + 1] : 1.0) * INCHES_PER_MM;
                const bool next_centered = !bot.face_mode || !zu_bitv_test(bot.face_mode, i + 1);
                // Two triangles form a quadrilateral when the second continues the fan of the
                // first: faces (0, 1, 2) and (0, 2, 3) share the edge 0-2 and become corners 0, 1,
                // 2, 3. Thickness and position must agree as well, since one card then stands for
                // both.
                quad = next[0] == face[0] && next[1] == face[2] && fabs(next_thickness - thickness) <= TOLERANCE &&
                       next_centered == centered;
                if (quad) points.push_back(to_point(&bot.vertices[3 * next[2]]));
            }
            const std::vector<std::size_t> g = m_grids.get_unique_ids(points);
            Record record(m_elements);
            record << (quad ? "CQUAD" : "CTRI") << m_next_element_id++ << m_material_id;
            for (std::size_t id : g) record << id;
            // The second triangle went into this card, so the loop has to step over it.
            if (quad) ++i;
        }
    }

    // A hollow cone of constant wall thickness (outer minus inner); false when the inner cone
    // is not an inset of the outer one.
    bool add_ccone1(const std::string &name, const rt_tgc_internal &outer, const rt_tgc_internal &inner) {
        // Both cones have passed is_right_circular_cone in the caller, so the height is not zero
        // and the divisions by it are sound.
        const fastf_t L = MAGNITUDE(outer.H);
        vect_t u;
        VSCALE(u, outer.H, 1.0 / L);
        fastf_t ro1 = MAGNITUDE(outer.A), ro2 = MAGNITUDE(outer.C);
        const fastf_t ri1 = MAGNITUDE(inner.A), ri2 = MAGNITUDE(inner.C);
        // Cosine of the slope of the side wall. It converts between thickness measured square to
        // the wall and the difference of the radii measured across the axis: with L = 4 and radii
        // 5 and 2 it is 4 / 5 = 0.8.
        const fastf_t cosine = L / sqrt(L * L + (ro2 - ro1) * (ro2 - ro1));
        const bool same_base = near_equal(inner.V, outer.V);
        const bool same_height = near_equal(inner.H, outer.H);
        bool have_t = false;
        fastf_t t = 0;
        // An end where the inner cone has no radius gives no measure of the thickness and is
        // passed over.
        if (ri1 >= TOLERANCE) {
            if (same_base) {
                // Both bases lie in one plane, so the gap between the radii is the wall seen at a
                // slant. With a cosine of 0.8 and radii 5 and 4, t is 0.8.
                t = cosine * (ro1 - ri1);
            } else {
                // Here the inner base sits t above the outer one, so its radius shrinks by the
                // slope over that height and by t / cosine. Solving for t gives this quotient; a
                // cylinder with radii 10 and 8 yields (8 - 10) / (0 - 1) = 2. The divisor is
                // always negative, as 1 / cosine is larger than the size of the slope.
                t = (ri1 - ro1) / ((ro2 - ro1) / L - 1.0 / cosine);
                point_t expected;
                // The radius alone does not fix the position: the inner base must also lie exactly
                // t along the axis from the outer base.
                VJOIN1(expected, outer.V, t, u);
                if (!near_equal(inner.V, expected)) return false;
            }
            have_t = true;
        }
        if (ri2 >= TOLERANCE) {
            // The same two formulas for the other end, with the radii exchanged. If both ends
            // yield a thickness they must agree, since the card holds one value for the whole
            // cone.
            const fastf_t t2 = same_height ? cosine * (ro2 - ri2) : (ri2 - ro2) / ((ro1 - ro2) / L - 1.0 / cosine);
            if (!have_t)
                t = t2;
            else if (fabs(t2 - t) > TOLERANCE)
                return false;
            have_t = true;
        }
        // Nothing is added to the section before this point, so after a false result the caller
        // can write the outer cone without leaving a stray comment.
        write_comment(m_elements, name);
        point_t top;
        VADD2(top, outer.V, outer.H);
        // The inner cone has no radius at either end and removes nothing, so the outer one is
        // written solid.
        if (!have_t) {
            add_cone(outer.V, top, ro1, ro2, 0, 0);
            return true;
        }
        ro1 *= INCHES_PER_MM;
        ro2 *= INCHES_PER_MM;
        t *= INCHES_PER_MM;
        if (ro1 < 0 || ro2 < 0) throw std::invalid_argument("invalid radius");
        if (t <= 0 || (t > ro1 && t > ro2)) throw std::invalid_argument("invalid thickness");
        const std::vector<std::size_t> g = m_grids.get_unique_ids({to_point(outer.V), to_point(top)});
        const std::size_t e = m_next_element_id++;
        {
            Record record(m_elements);
            record << "CCONE1" << e << m_material_id << g[0] << g[1] << "" << "" << t << ro1 << e;
        }
        Record record(m_elements);
        record << e << ro2;
        if (!same_base && ro1 < TOLERANCE) {
            record << 2;
            if (ro2 < TOLERANCE && !same_height) record << 2;
        } else if (ro2 < TOLERANCE && !same_height) {
            record << "" << 2;
        }
        return true;
    }

  private:
    static const std::size_t MAX_NAME_SIZE = 24;

    // Combinations already written as one hollow shape. The inner leaf is visited after the outer
    // one and finds its parent here.
    std::set<const directory *> m_written_hollows;
    bool m_volume_mode;
    std::size_t m_material_id;
    bool m_color_set;
    unsigned char m_color[3];
    GridManager m_grids;
    StringBuffer m_elements;
    // Also serves as the emptiness mark, see empty(); it must rise only when an element is
    // written.
    std::size_t m_next_element_id;
};


// ---- The model walk ---------------------------------------------------------------------------

using DirSet = std::set<const directory *>;

// What is known of one region: the table pass fills the hole sets, the walk adds sections and
// split data, and write_output reads them all.
struct RegionEntry {
    explicit RegionEntry(const directory *region_dir)
        : dir(region_dir), hole_regions(), hole_leaves(), enabled(true), has_split(false), split_height(0),
          sections() {}

    const directory *dir;
    // Regions whose whole material is subtracted from this one. They become WALL cards once the
    // section numbers are known.
    DirSet hole_regions;
    // The objects behind those regions. The walk drops them from this region, because the WALL
    // cards replace the subtraction.
    DirSet hole_leaves;
    // Cleared for the region that is cut off by a split: its number comes from the COMPSPLT card
    // of the partner, so it gets no section of its own.
    bool enabled;
    bool has_split;
    // In millimetres, and meaningful only when has_split is set.
    fastf_t split_height;
    // One section per place where the region occurs, keyed by its full path: a region used twice
    // in the model gets two sections. Being a map, it keeps references valid while others are
    // added and yields a fixed order.
    std::map<std::string, Section> sections;
};

// Shared by all walk callbacks through their client data pointer. It has no lock, so the walk must
// stay on one thread. The initialiser in do_conversion follows the order of these members.
struct ConversionData {
    db_i *dbip;
    zn_tol tol;
    // Regions to be tessellated whole in this run; empty in the first run, and the failed set of
    // the first run in the second. Not owned.
    const DirSet *facetize;
    // Regions found in this run to need a boolean that the cards cannot express. A null entry
    // stands for leaves outside any region.
    DirSet failed;
    zu_list *vlfree;
    std::map<const directory *, RegionEntry> regions;
    // Takes the elements of leaves that lie under no region.
    Section toplevel;
    // The first error of a walk callback: it is raised again once the walk has returned, so
    // that nothing of the walk is left behind.
    std::exception_ptr error;
};

// Runs one step of a walk callback; an error is kept for later and the walk winds down.
template <class Step>
bool guarded(ConversionData &data, Step step) {
    // After the first error no further step runs, so the stored exception is the original cause
    // and not a consequence of it.
    if (data.error) return false;
    try {
        step();
        return true;
    } catch (...) {
        // The exception keeps its type, so InvalidModelError can still be told apart when it is
        // raised again.
        data.error = std::current_exception();
        return false;
    }
}

// A loaded database object, freed with its owner.
class Internal {
  public:
    Internal() { RT_DB_INTERNAL_INIT(&m_internal); }
    ~Internal() {
        if (m_internal.idb_ptr) rt_db_free_internal(&m_internal);
    }
    Internal(const Internal &) = delete;
    Internal &operator=(const Internal &) = delete;
    void load(db_i &dbip, const directory &dir, const fastf_t *mat = nullptr) {
        if (rt_db_get_internal(&m_internal, &dir, &dbip, mat) < 0) {
            // After a failed load nothing may be freed, and the destructor goes by this pointer.
            m_internal.idb_ptr = nullptr;
            throw std::runtime_error("rt_db_get_internal() failed");
        }
    }
    rt_db_internal &get() { return m_internal; }

  private:
    rt_db_internal m_internal;
};

// Joins the first `length` names, each with a leading slash, as in "/all/car/wheel". The result
// serves both as the key of a section and as its name.
std::string path_text(const db_full_path &path, std::size_t length) {
    std::string result;
    for (std::size_t i = 0; i < length; ++i) result += std::string("/") + path.fp_names[i]->d_namep;
    return result;
}

// Member leaves of a tree with their matrices.
using LeafList = std::vector<std::pair<const directory *, std::array<fastf_t, 16>>>;

const directory *lookup(db_i &dbip, const char *name) {
    const directory *dir = db_lookup(&dbip, name, 0);
    if (!dir) throw std::invalid_argument("db_lookup() failed");
    return dir;
}

// A leaf without a matrix is recorded with the identity, so that later comparisons need no special
// case.
void add_leaf(db_i &dbip, const tree *leaf, LeafList &out) {
    std::array<fastf_t, 16> mat;
    if (leaf->tr_l.tl_mat)
        std::copy(leaf->tr_l.tl_mat, leaf->tr_l.tl_mat + 16, mat.begin());
    else
        MAT_IDN(mat.data());
    out.emplace_back(lookup(dbip, leaf->tr_l.tl_name), mat);
}

// Leaves that add material: both operands of unions and intersections, the left of subtractions.
void get_positive_leaves(db_i &dbip, const tree *tp, LeafList &out) {
    if (!tp) return;
    switch (tp->tr_op) {
        case OP_DB_LEAF:
            add_leaf(dbip, tp, out);
            return;
        case OP_UNION:
        case OP_INTERSECT:
            get_positive_leaves(dbip, tp->tr_b.tb_left, out);
            get_positive_leaves(dbip, tp->tr_b.tb_right, out);
            return;
        case OP_SUBTRACT:
            get_positive_leaves(dbip, tp->tr_b.tb_left, out);
            return;
        default:
            return;
    }
}

void get_subtracted_leaves(db_i &dbip, const tree *tp, LeafList &out) {
    if (!tp) return;
    switch (tp->tr_op) {
        case OP_UNION:
        case OP_INTERSECT:
            get_subtracted_leaves(dbip, tp->tr_b.tb_left, out);
            get_subtracted_leaves(dbip, tp->tr_b.tb_right, out);
            return;
        case OP_SUBTRACT:
            get_subtracted_leaves(dbip, tp->tr_b.tb_left, out);
            // From the right side only what adds material there counts as removed: a - (b - c)
            // yields b, since c is not taken away as a whole.
            get_positive_leaves(dbip, tp->tr_b.tb_right, out);
            return;
        default:
            return;
    }
}

// Leaves beneath any intersection node.
void get_intersected_leaves(db_i &dbip, const tree *tp, bool inside, LeafList &out) {
    if (!tp) return;
    if (tp->tr_op == OP_DB_LEAF) {
        if (inside) add_leaf(dbip, tp, out);
        return;
    }
    if (tp->tr_op == OP_UNION || tp->tr_op == OP_SUBTRACT || tp->tr_op == OP_INTERSECT) {
        const bool below = inside || tp->tr_op == OP_INTERSECT;
        get_intersected_leaves(dbip, tp->tr_b.tb_left, below, out);
        get_intersected_leaves(dbip, tp->tr_b.tb_right, below, out);
    }
}

// The tree belongs to the loaded object, so the Internal must outlive the use of the pointer.
// Something that is no combination gives null, which the leaf collectors treat as an empty tree.
const tree *comb_tree(Internal &internal) {
    if (internal.get().idb_type != ID_COMBINATION) return nullptr;
    return static_cast<const rt_comb_internal *>(internal.get().idb_ptr)->tree;
}

// The same object in a different place does not match: the matrices must agree within the
// tolerance too.
bool leaf_listed(const LeafList &list, const directory *dir, const fastf_t *mat, const zn_tol &tol) {
    for (const auto &entry : list)
        if (entry.first == dir && zn_mat_is_equal(entry.second.data(), mat, &tol)) return true;
    return false;
}

std::vector<const directory *> list_regions(db_i &dbip) {
    directory **dirs = nullptr;
    const std::size_t count = db_ls(&dbip, LS_SEL_REGION, nullptr, &dirs);
    std::vector<const directory *> result(dirs, dirs + count);
    // Frees the array only; the directory entries it pointed to belong to the database.
    if (dirs) zu_free(dirs, "db_ls dirs");
    return result;
}

// Finds subtractions that amount to cutting one region out of another. For r1 = a - b and r2 = b,
// all material of r2 is subtracted from r1, so r2 becomes a hole region of r1 and b one of its
// hole leaves. It must run before the walk, which relies on an entry for each region.
void build_region_table(ConversionData &data) {
    const std::vector<const directory *> regions = list_regions(*data.dbip);
    // Collected for all regions first, since the second loop compares each region with every other
    // one.
    std::map<const directory *, LeafList> positive;
    for (const directory *dir : regions) {
        Internal internal;
        internal.load(*data.dbip, *dir);
        get_positive_leaves(*data.dbip, comb_tree(internal), positive[dir]);
    }
    for (const directory *dir : regions) {
        if (!data.regions.emplace(dir, RegionEntry(dir)).second)
            throw std::logic_error("RegionManager already exists");
        RegionEntry &entry = data.regions.at(dir);
        Internal internal;
        internal.load(*data.dbip, *dir);
        LeafList subtracted;
        get_subtracted_leaves(*data.dbip, comb_tree(internal), subtracted);
        if (subtracted.empty()) continue;
        for (const directory *other : regions) {
            if (other == dir) continue;
            const LeafList &leaves = positive.at(other);
            // Without this test a region with no leaves would pass the check below and count as a
            // hole of every region that subtracts something.
            if (leaves.empty()) continue;
            bool all = true;
            for (const auto &leaf : leaves)
                if (!leaf_listed(subtracted, leaf.first, leaf.second.data(), data.tol)) {
                    all = false;
                    break;
                }
            if (!all) continue;
            entry.hole_regions.insert(other);
            for (const auto &leaf : leaves) entry.hole_leaves.insert(leaf.first);
        }
    }
}

// The first region along the path, or null.
const directory *get_region_dir(const db_full_path &path, std::size_t *index = nullptr) {
    for (std::size_t i = 0; i < path.fp_len; ++i)
        if (path.fp_names[i]->d_flags & RT_DIR_REGION) {
            if (index) *index = i;
            return path.fp_names[i];
        }
    return nullptr;
}

Section &get_section(ConversionData &data, const db_full_path &path) {
    std::size_t index = 0;
    // The path is cut at the first region, which gives the key under which convert_region_start
    // stored the section. Looking up a region that was never started throws.
    const directory *region = get_region_dir(path, &index);
    if (!region) return data.toplevel;
    return data.regions.at(region).sections.at(path_text(path, index + 1));
}

int convert_region_start(db_tree_state *, const db_full_path *path, const rt_comb_internal *, void *client_data) {
    if (path->fp_len == 0) return 0;
    auto &data = *static_cast<ConversionData *>(client_data);
    return guarded(data, [&] {
        RegionEntry &entry = data.regions.at(DB_FULL_PATH_CUR_DIR(path));
        // Creates the section before its leaves arrive; an existing one under the same path is
        // kept.
        entry.sections.try_emplace(path_text(*path, path->fp_len));
    }) ? 1 : 0;
}

void write_nmg_shells(ConversionData &data, nmgregion *region, const db_full_path *path) {
    Section &section = get_section(data, *path);
    // Tested ahead of the comment, so that a region without shells adds nothing to the section.
    if (ZU_LIST_IS_EMPTY(&region->s_hd)) return;
    write_comment(section.elements(), "facetized");
    for (zu_list *l = region->s_hd.forw; l != &region->s_hd; l = l->forw) {
        auto *shell_p = reinterpret_cast<shell *>(l);
        rt_bot_internal *bot = nmg_bot(shell_p, data.vlfree, &data.tol);
        if (!bot) continue;
        try {
            section.add_triangles(*bot);
        } catch (...) {
            // The mesh is ours to free, also when add_triangles refuses it. The error then travels
            // on to guarded() in write_nmg_region.
            rt_bot_internal_free(bot);
            zu_free(bot, "rt_bot_internal");
            throw;
        }
        rt_bot_internal_free(bot);
        zu_free(bot, "rt_bot_internal");
    }
}

void write_nmg_region(nmgregion *region, const db_full_path *path, const db_tree_state *, void *client_data) {
    auto &data = *static_cast<ConversionData *>(client_data);
    guarded(data, [&] { write_nmg_shells(data, region, path); });
}

tree *empty_tree();

tree *convert_region_end(db_tree_state *tsp, const db_full_path *path, tree *current, void *client_data) {
    auto &data = *static_cast<ConversionData *>(client_data);
    const bool ok = guarded(data, [&] {
        Section &section = get_section(data, *path);
        if (tsp->ts_mater.ma_has_color) {
            unsigned char color[3];
            // Components from 0 to 1 are scaled to bytes with rounding: 0.5 gives 127.5 + 0.5 =
            // 128.
            for (int k = 0; k < 3; ++k)
                color[k] = static_cast<unsigned char>(static_cast<int>(tsp->ts_mater.ma_color[k] * 255.0 + 0.5));
            section.set_color(color);
        }
    });
    if (!ok) {
        // On an error the tree is not passed on to gcv_region_end, so it has to be freed here.
        if (current) db_free_tree(current);
        return empty_tree();
    }
    // The leaves that were tessellated are still in the tree. gcv_region_end gets write_nmg_region
    // as its callback, which adds the facets to the same section that already holds the native
    // cards.
    gcv_region_end_data end_data = {write_nmg_region, data.vlfree, client_data};
    return gcv_region_end(tsp, path, current, &end_data);
}

// An ellipsoid counts as a sphere when its axes have equal, non-zero length and stand at right
// angles. The angle is tested on unit vectors; 0.001 allows a deviation of about 0.06 degrees.
bool is_sphere(const rt_ell_internal &ell) {
    const fastf_t a = MAGNITUDE(ell.A), b = MAGNITUDE(ell.B), c = MAGNITUDE(ell.C);
    if (a < TOLERANCE || b < TOLERANCE || c < TOLERANCE) return false;
    if (fabs(a - b) >= TOLERANCE || fabs(a - c) >= TOLERANCE) return false;
    vect_t ua, ub, uc;
    VMOVE(ua, ell.A);
    VMOVE(ub, ell.B);
    VMOVE(uc, ell.C);
    VUNITIZE(ua);
    VUNITIZE(ub);
    VUNITIZE(uc);
    return fabs(VDOT(ua, ub)) < 0.001 && fabs(VDOT(ua, uc)) < 0.001 && fabs(VDOT(ub, uc)) < 0.001;
}

bool is_right_circular_cone(const rt_tgc_internal &tgc) {
    const fastf_t h = MAGNITUDE(tgc.H), a = MAGNITUDE(tgc.A), b = MAGNITUDE(tgc.B), c = MAGNITUDE(tgc.C),
                  d = MAGNITUDE(tgc.D);
    if (h < TOLERANCE || fabs(a - b) >= TOLERANCE || fabs(c - d) >= TOLERANCE) return false;
    // The base is a point, so its axes have no direction to test and the top ellipse is checked
    // instead.
    if (a < TOLERANCE)
        return fabs(VDOT(tgc.H, tgc.C)) < 0.001 && fabs(VDOT(tgc.H, tgc.D)) < 0.001 &&
               fabs(VDOT(tgc.C, tgc.D)) < 0.001;
    if (fabs(VDOT(tgc.H, tgc.A)) >= 0.001 || fabs(VDOT(tgc.H, tgc.B)) >= 0.001) return false;
    if (c >= TOLERANCE) {
        if (fabs(VDOT(tgc.A, tgc.B)) >= 0.001) return false;
        vect_t ua, ub, uc, ud;
        VMOVE(ua, tgc.A);
        VMOVE(ub, tgc.B);
        VMOVE(uc, tgc.C);
        VMOVE(ud, tgc.D);
        VUNITIZE(ua);
        VUNITIZE(ub);
        VUNITIZE(uc);
        VUNITIZE(ud);
        // The axes of both ends must point the same way. Since those of the base are square to the
        // height, those of the top then are too.
        return near_equal(ua, uc) && near_equal(ub, ud);
    }
    return fabs(VDOT(tgc.A, tgc.B)) < 0.001;
}

// The two operands of a combination that is exactly one leaf minus another, placed by the path.
bool get_cutout(db_i &dbip, const db_full_path &comb_path, Internal &outer, Internal &inner) {
    // Must live to the end of the function: the two leaf pointers below lead into its tree.
    Internal comb;
    comb.load(dbip, *DB_FULL_PATH_CUR_DIR(&comb_path));
    const tree *tp = comb_tree(comb);
    if (!tp || tp->tr_op != OP_SUBTRACT || tp->tr_b.tb_left->tr_op != OP_DB_LEAF ||
        tp->tr_b.tb_right->tr_op != OP_DB_LEAF)
        return false;
    const tree *leaves[2] = {tp->tr_b.tb_left, tp->tr_b.tb_right};
    Internal *results[2] = {&outer, &inner};
    for (int i = 0; i < 2; ++i) {
        directory *dir = db_lookup(&dbip, leaves[i]->tr_l.tl_name, 0);
        if (!dir) throw std::invalid_argument("db_lookup() failed");
        Internal loaded;
        loaded.load(dbip, *dir);
        db_full_path path;
        db_full_path_init(&path);
        db_dup_full_path(&path, &comb_path);
        // The leaf is appended to a copy of the path, so the matrix covers every level from the
        // top down to the leaf itself. Both operands end up in model coordinates and can be
        // compared directly.
        db_add_node_to_full_path(&path, dir);
        mat_t mat;
        const int ok = db_path_to_mat(&dbip, &path, mat, 0);
        // Freed before the result is examined, so that the throw does not leak the path.
        db_free_full_path(&path);
        if (!ok) throw std::runtime_error("db_path_to_mat() failed");
        if (rt_obj_xform(&results[i]->get(), mat, &loaded.get(), 0, &dbip) < 0)
            throw std::runtime_error("rt_obj_xform() failed");
    }
    return true;
}

// How a region uses a half-space: 1 intersected, 2 subtracted, 0 not at all.
int identify_compsplt(ConversionData &data, const directory &region, const directory &half_space, fastf_t *mat) {
    if (half_space.d_minor_type != ID_HALF) throw std::invalid_argument("identify_compsplt(): not a halfspace");
    Internal comb;
    comb.load(*data.dbip, region);
    LeafList intersected, subtracted;
    get_intersected_leaves(*data.dbip, comb_tree(comb), false, intersected);
    get_subtracted_leaves(*data.dbip, comb_tree(comb), subtracted);
    for (const auto &leaf : intersected)
        if (leaf.first == &half_space) {
            std::copy(leaf.second.begin(), leaf.second.end(), mat);
            return 1;
        }
    for (const auto &leaf : subtracted)
        if (leaf.first == &half_space) {
            std::copy(leaf.second.begin(), leaf.second.end(), mat);
            return 2;
        }
    MAT_IDN(mat);
    return 0;
}

// A COMPSPLT: the half-space splits one region in two, the other one made of what is cut off.
bool convert_compsplt(ConversionData &data, const directory *region, const directory &half_space,
                      const rt_half_internal &half) {
    // A split needs two regions that refer to the same half-space, so one reference cannot be
    // enough. The count is refreshed by do_conversion before the walk.
    if (!region || half_space.d_nref <= 1) return false;
    const vect_t up = {0, 0, 1};
    // Only a horizontal plane with its normal pointing up can be expressed, as the card holds
    // nothing but a height.
    if (!near_equal(half.N, up)) return false;
    mat_t mat;
    const int kind = identify_compsplt(data, *region, half_space, mat);
    if (!kind) return false;
    bool partner = false;
    for (const auto &entry : data.regions) {
        if (entry.first == region) continue;
        mat_t other_mat;
        // The partner must use the half-space the opposite way and in the same position. With r1 =
        // body + h and r2 = body - h, r1 is kept and records the height, while r2 is disabled.
        if (identify_compsplt(data, *entry.first, half_space, other_mat) == (kind == 1 ? 2 : 1) &&
            zn_mat_is_equal(mat, other_mat, &data.tol)) {
            partner = true;
            break;
        }
    }
    if (!partner) return false;
    RegionEntry &entry = data.regions.at(region);
    if (kind == 1) {
        if (entry.has_split) throw std::logic_error("already a COMPSPLT");
        entry.has_split = true;
        entry.split_height = half.d;
    } else {
        if (!entry.enabled) throw std::logic_error("already disabled");
        // Leaves of this region may have been written before the half-space was met; write_output
        // leaves them out by this flag.
        entry.enabled = false;
    }
    return true;
}

// A node without geometry. Callbacks return it for a leaf that is already dealt with, so that the
// boolean evaluation at the end of the region has nothing to do for it.
tree *empty_tree() {
    auto *tp = static_cast<tree *>(zu_calloc(1, sizeof(tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = OP_NOP;
    return tp;
}

// Accepts only a mesh whose twelve faces match this list index by index, because then vertices 0
// to 7 are known to be the corners in the order that add_hexahedron expects. The same box with its
// faces listed otherwise is written as triangles.
bool is_hexahedron(const rt_bot_internal &bot) {
    static const int order[12][3] = {{0, 1, 4}, {1, 5, 4}, {1, 2, 5}, {2, 6, 5}, {2, 3, 6}, {3, 7, 6},
                                     {3, 0, 7}, {0, 4, 7}, {4, 6, 7}, {4, 5, 6}, {0, 1, 2}, {0, 2, 3}};
    if (bot.num_vertices != 8 || bot.num_faces != 12) return false;
    if (bot.bot_mode != RT_BOT_SOLID && bot.bot_mode != RT_BOT_PLATE) return false;
    for (int i = 0; i < 12; ++i)
        for (int k = 0; k < 3; ++k)
            if (bot.faces[3 * i + k] != order[i][k]) return false;
    if (bot.thickness)
        for (int i = 1; i < 12; ++i)
            if (fabs(bot.thickness[i] - bot.thickness[0]) > TOLERANCE) return false;
    if (bot.face_mode) {
        // One card carries one position mark, so the face modes must be all set or all clear.
        const std::size_t set = zu_bitv_count_set(bot.face_mode);
        if (set != 0 && set < 12) return false;
    }
    return true;
}

// What became of a leaf: written as cards, passed over (written otherwise or not at all), or
// not expressible.
enum class Native { written, skipped, failed };

// The leaf's parent combination when it is one primitive minus another, both of one of the two
// kinds, with the operands placed; null otherwise. `written` tells that the parent was written
// as one hollow shape already.
const directory *get_hollow(ConversionData &data, const db_full_path &path, Section &section, int kind1, int kind2,
                            Internal &outer, Internal &inner, bool &written) {
    if (path.fp_len < 2) return nullptr;
    const directory *parent = path.fp_names[path.fp_len - 2];
    written = section.written_hollows().count(parent) != 0;
    if (written) return nullptr;
    // A shallow copy that shares the names with the path and only shortens the length; it must not
    // be freed.
    db_full_path parent_path = path;
    parent_path.fp_len = path.fp_len - 1;
    if (!get_cutout(*data.dbip, parent_path, outer, inner)) return nullptr;
    const int ta = outer.get().idb_type, tb = inner.get().idb_type;
    return (ta == kind1 || ta == kind2) && (tb == kind1 || tb == kind2) ? parent : nullptr;
}

// Reached for both operands of a hollow sphere. The first one writes the pair and records the
// parent; the other finds it written and returns early.
Native convert_sphere(ConversionData &data, const db_full_path &path, const rt_db_internal &ip, Section &section) {
    const auto &ell = *static_cast<const rt_ell_internal *>(ip.idb_ptr);
    if (ip.idb_type != ID_SPH && !is_sphere(ell)) return Native::failed;
    Internal outer, inner;
    bool written = false;
    const directory *parent = get_hollow(data, path, section, ID_ELL, ID_SPH, outer, inner, written);
    if (written) return Native::skipped;
    if (parent) {
        const auto &a = *static_cast<const rt_ell_internal *>(outer.get().idb_ptr);
        const auto &b = *static_cast<const rt_ell_internal *>(inner.get().idb_ptr);
        if (near_equal(a.V, b.V) && is_sphere(a) && is_sphere(b) && MAGNITUDE(b.A) < MAGNITUDE(a.A)) {
            section.written_hollows().insert(parent);
            write_comment(section.elements(), parent->d_namep);
            section.add_sphere(a.V, MAGNITUDE(a.A), MAGNITUDE(a.A) - MAGNITUDE(b.A));
            // Reported as skipped although cards were written: the subtraction is covered by them,
            // whereas convert_leaf_step turns "written" into a failure for a subtracted leaf.
            return Native::skipped;
        }
    }
    // Also reached when the parent is a subtraction that did not qualify. The outer sphere is then
    // written solid, and the subtracted one makes the region fail, so that the second run replaces
    // both.
    write_comment(section.elements(), DB_FULL_PATH_CUR_DIR(&path)->d_namep);
    section.add_sphere(ell.V, MAGNITUDE(ell.A), 0);
    return Native::written;
}

Native convert_cone(ConversionData &data, const db_full_path &path, const rt_db_internal &ip, Section &section) {
    const auto &tgc = *static_cast<const rt_tgc_internal *>(ip.idb_ptr);
    if (!is_right_circular_cone(tgc)) return Native::failed;
    Internal outer, inner;
    bool written = false;
    const directory *parent = get_hollow(data, path, section, ID_TGC, ID_REC, outer, inner, written);
    if (written) return Native::skipped;
    if (parent) {
        const auto &a = *static_cast<const rt_tgc_internal *>(outer.get().idb_ptr);
        const auto &b = *static_cast<const rt_tgc_internal *>(inner.get().idb_ptr);
        if (is_right_circular_cone(a) && is_right_circular_cone(b) && MAGNITUDE(b.A) <= MAGNITUDE(a.A) &&
            MAGNITUDE(b.C) <= MAGNITUDE(a.C)) {
            // With a common base and height the inner radii can be stated at the same two ends,
            // which needs no constant wall thickness.
            if (near_equal(a.V, b.V) && near_equal(a.H, b.H)) {
                write_comment(section.elements(), parent->d_namep);
                point_t top;
                VADD2(top, a.V, a.H);
                section.add_cone(a.V, top, MAGNITUDE(a.A), MAGNITUDE(a.C), MAGNITUDE(b.A), MAGNITUDE(b.C));
                section.written_hollows().insert(parent);
                return Native::skipped;
            }
            // A cone that is no inset of the outer one is written as it stands below.
            if (section.add_ccone1(parent->d_namep, a, b)) {
                section.written_hollows().insert(parent);
                return Native::skipped;
            }
        }
    }
    write_comment(section.elements(), DB_FULL_PATH_CUR_DIR(&path)->d_namep);
    point_t top;
    VADD2(top, tgc.V, tgc.H);
    section.add_cone(tgc.V, top, MAGNITUDE(tgc.A), MAGNITUDE(tgc.C), 0, 0);
    return Native::written;
}

Native convert_primitive(ConversionData &data, const db_full_path &path, const rt_db_internal &ip,
                         const directory *region) {
    Section &section = get_section(data, path);
    const char *name = DB_FULL_PATH_CUR_DIR(&path)->d_namep;
    switch (ip.idb_type) {
        case ID_ELL:
        case ID_SPH:
            return convert_sphere(data, path, ip, section);
        case ID_TGC:
        case ID_REC:
            return convert_cone(data, path, ip, section);
        case ID_ARB8: {
            const auto &arb = *static_cast<const rt_arb_internal *>(ip.idb_ptr);
            write_comment(section.elements(), name);
            std::array<Point, 8> points;
            for (int i = 0; i < 8; ++i) points[i] = to_point(arb.pt[i]);
            // Zero thickness selects the solid card. Corners that coincide still get separate grid
            // numbers.
            section.add_hexahedron(points, true, 0);
            return Native::written;
        }
        // A half-space is unbounded and has no card of its own; it can only take part in a split.
        // Otherwise the region goes to the second run.
        case ID_HALF:
            return convert_compsplt(data, region, *DB_FULL_PATH_CUR_DIR(&path),
                                    *static_cast<const rt_half_internal *>(ip.idb_ptr))
                       ? Native::skipped
                       : Native::failed;
        case ID_CLINE: {
            const auto &cline = *static_cast<const rt_cline_internal *>(ip.idb_ptr);
            write_comment(section.elements(), name);
            point_t top;
            VADD2(top, cline.V, cline.H);
            section.add_line(cline.V, top, cline.t, cline.r);
            return Native::written;
        }
        case ID_BOT: {
            const auto &bot = *static_cast<const rt_bot_internal *>(ip.idb_ptr);
            write_comment(section.elements(), name);
            if (is_hexahedron(bot)) {
                std::array<Point, 8> points;
                for (int i = 0; i < 8; ++i) points[i] = to_point(&bot.vertices[3 * i]);
                const bool centered = !bot.face_mode || zu_bitv_count_set(bot.face_mode) == 0;
                section.add_hexahedron(points, centered, bot.thickness ? bot.thickness[0] : 0);
            } else {
                section.add_triangles(bot);
            }
            return Native::written;
        }
        default:
            return Native::failed;
    }
}

// Decides what happens to one leaf. The cheap reasons to drop it come first, then whole-region
// tessellation, then the native cards. Facets are returned as a tree for the end of the region,
// and an empty tree means that nothing is left to do.
tree *convert_leaf_step(ConversionData &data, db_tree_state *tsp, const db_full_path *path, rt_db_internal *ip) {
    const directory *region = get_region_dir(*path);
    // The region will be rewritten completely by the second run, so further work on it is wasted.
    if (data.failed.count(region)) return empty_tree();
    if (region) {
        const RegionEntry &entry = data.regions.at(region);
        if (!entry.enabled) return empty_tree();
        // The whole path is searched, since a hole leaf named in the region may be a combination
        // standing above this primitive.
        for (std::size_t i = 0; i < path->fp_len; ++i)
            if (entry.hole_leaves.count(path->fp_names[i])) return empty_tree();
    }
    // In this mode even subtracted leaves go into the tree, so the full boolean expression is
    // evaluated from the tessellation. It comes after the hole test, so holes are still expressed
    // by WALL cards.
    if (data.facetize->count(region)) return rt_booltree_leaf_tess(tsp, path, ip, nullptr);

    const bool subtracted = (tsp->ts_sofar & (TS_SOFAR_MINUS | TS_SOFAR_INTER)) != 0;
    bool fail_now = false;
    if (subtracted) {
        if (path->fp_len == 1) throw std::invalid_argument("toplevel");
        db_full_path parent_path = *path;
        parent_path.fp_len = path->fp_len - 1;
        db_tree_state state;
        // The path is followed again down to the parent to learn whether the parent itself is
        // subtracted or intersected. If it is, even a hollow pair would lie inside a further
        // boolean, and no card can express that.
        db_init_db_tree_state(&state, data.dbip);
        state.ts_dist_tol = tsp->ts_dist_tol;
        state.ts_tess_tol = tsp->ts_tess_tol;
        db_full_path followed;
        db_full_path_init(&followed);
        const int result = db_follow_path(&state, &followed, &parent_path, 0, 0);
        db_free_full_path(&followed);
        const int sofar = state.ts_sofar;
        zu_avs_free(&state.ts_attrs);
        if (result) throw std::runtime_error("db_follow_path() failed");
        fail_now = (sofar & (TS_SOFAR_MINUS | TS_SOFAR_INTER)) != 0;
    }
    Native native = fail_now ? Native::failed : convert_primitive(data, *path, *ip, region);
    // Cards add material. A subtracted or intersected leaf written on its own is therefore wrong
    // and fails its region; one that was skipped is already covered by a hollow shape or a split.
    if (native == Native::written) native = subtracted ? Native::failed : Native::skipped;
    if (native == Native::skipped) return empty_tree();
    // A plain union member fails alone: it is tessellated and joins the native cards of its
    // region.
    if (!subtracted) return rt_booltree_leaf_tess(tsp, path, ip, nullptr);
    data.failed.insert(region);
    return empty_tree();
}

tree *convert_leaf(db_tree_state *tsp, const db_full_path *path, rt_db_internal *ip, void *client_data) {
    auto &data = *static_cast<ConversionData *>(client_data);
    tree *result = nullptr;
    if (!guarded(data, [&] { result = convert_leaf_step(data, tsp, path, ip); })) return empty_tree();
    return result;
}

// Runs only after the walk has ended, because holes and splits refer to sections of other regions.
void write_output(ConversionData &data, const std::string &path) {
    FastgenWriter writer(path);
    write_comment(writer, data.dbip->dbi_title ? data.dbip->dbi_title : "");
    write_comment(writer, "libconv fastgen4 conversion");
    if (!data.toplevel.empty()) data.toplevel.write(writer, writer.take_next_section_id(), "toplevels");

    std::map<std::string, RegionEntry *> by_name;
    // The region table is ordered by pointer, which changes between runs; names give the same
    // output for the same model.
    for (auto &entry : data.regions) by_name.emplace(entry.first->d_namep, &entry.second);
    std::map<const directory *, std::vector<SectionID>> ids;
    for (auto &named : by_name) {
        RegionEntry &entry = *named.second;
        if (!entry.enabled) continue;
        for (auto &section : entry.sections) {
            if (section.second.empty()) continue;
            const SectionID id = writer.take_next_section_id();
            if (entry.has_split) {
                // The part cut off takes the next number and the same colour. If the section is
                // 0/4, the split names 0/5, for which no section is written.
                const SectionID id2 = writer.take_next_section_id();
                writer.write_compsplt(id, id2, entry.split_height);
                if (section.second.has_color()) writer.write_section_color(id2, section.second.get_color());
            }
            section.second.write(writer, id, section.first);
            ids[entry.dir].push_back(id);
            if (section.second.has_color()) writer.write_section_color(id, section.second.get_color());
        }
    }
    // The hole regions of one region are taken in name order.
    for (auto &named : by_name) {
        const RegionEntry &entry = *named.second;
        std::map<std::string, const directory *> holes;
        for (const directory *hole : entry.hole_regions) holes.emplace(hole->d_namep, hole);
        // Pairs each occurrence of the region with each occurrence of the hole: two of the one and
        // three of the other give six WALL cards. A region without a written section has an empty
        // list and adds none.
        for (const SectionID &id : ids[entry.dir])
            for (const auto &hole : holes)
                for (const SectionID &hole_id : ids[hole.second]) writer.write_wall(id, hole_id);
    }
    writer.finish();
}

// The NMG model and the walk state of one run, released however the run ends.
struct WalkState {
    // The walk state later points at model_p, so the object must stay where it is; copying is
    // disabled for that reason.
    explicit WalkState(db_i *dbip) : model_p(nmg_mm()) { db_init_db_tree_state(&state, dbip); }
    ~WalkState() {
        nmg_km(model_p);
        zu_avs_free(&state.ts_attrs);
    }
    WalkState(const WalkState &) = delete;
    WalkState &operator=(const WalkState &) = delete;
    model *model_p;
    db_tree_state state;
};

// Performs one complete run and returns the regions that failed. The output is written even when
// some did, and the next run truncates the files and starts over.
DirSet do_conversion(db_i &dbip, const gcv_opts &options, const std::string &path, const DirSet &facetize) {
    // The split test asks how often a half-space is referenced: the counts are brought up to date.
    db_update_nref(&dbip);
    WalkState walk(&dbip);
    walk.state.ts_tess_tol = &options.tessellation_tolerance;
    walk.state.ts_dist_tol = &options.calculational_tolerance;
    // Passes the address of the member, so the walk works on the model that this object frees.
    walk.state.ts_m = &walk.model_p;
    ConversionData data{&dbip, options.calculational_tolerance, &facetize, {}, &rt_vlfree, {}, Section(), nullptr};
    build_region_table(data);
    // With no object named there is nothing to walk: the file holds no section.
    const int walked =
        options.num_objects ? db_walk_tree(&dbip, static_cast<int>(options.num_objects),
                                           const_cast<const char **>(options.object_names), 1, &walk.state,
                                           convert_region_start, convert_region_end, convert_leaf, &data)
                            : 0;
    // Raised ahead of the check of the walk's own result, because the stored error names the
    // cause.
    if (data.error) std::rethrow_exception(data.error);
    if (walked) throw std::runtime_error("db_walk_tree() failed");
    write_output(data, path);
    return data.failed;
}

// Returns 1 on success and 0 on failure, and lets no standard exception reach the caller.
int write_fastgen4(gcv_context *context, const gcv_opts *options, const void *, const char *path) {
    try {
        const DirSet failed = do_conversion(*context->dbip, *options, path, DirSet());
        // The second run tessellates the regions that failed in the first. Any failure left after
        // that cannot be resolved by a further run and is an error.
        if (!failed.empty() && !do_conversion(*context->dbip, *options, path, failed).empty())
            throw std::runtime_error("failed to convert all regions");
    } catch (const InvalidModelError &e) {
        fprintf(stderr, "invalid input model ('%s')\n", e.what());
        return 0;
    } catch (const std::exception &e) {
        fprintf(stderr, "conversion failed ('%s')\n", e.what());
        return 0;
    }
    return 1;
}

}  // namespace fastgen4_write

const gcv_filter gcv_conv_fastgen4_write = {"FASTGEN4 Writer", GCV_FILTER_WRITE, 16, nullptr, nullptr,
                                            nullptr, fastgen4_write::write_fastgen4};
