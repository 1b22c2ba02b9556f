// The FASTGEN4 section parser: 80-column cards in 8-character fields, grid points in inches,
// triangles and quadrilaterals over grid ids, plate or volume mode; the faces become one BoT.
//
// A card too short to reach a field reads that field as empty. Grid ids above 10,000,000 are
// refused like ids below 1. A face on a grid id without a GRID card is dropped; a section with
// no face left writes nothing and fails, and so does a failed write.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <geocmd/fg4.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/prim/bot.h>
#include <tracer/wdb.h>
#include <zu/bitv.h>
#include <zu/log.h>
#include <zu/malloc.h>

namespace {

// Converts the text of one section into a single BoT and writes it to the database. import_section
// reads the first line as the header and each further line as a card: GRID cards fill a table of
// points indexed by id, while triangle and quadrilateral cards send faces to Add_bot_face. That
// function finds its section through the file-wide current pointer, which must be set during the
// import. Grid ids of faces are checked only after the last card, so a face may come before the
// GRID cards it uses. The remaining faces are then renumbered, fused and exported.
constexpr double IN2MM = 25.4;
constexpr int MAX_GRID_ID = 10000000;
// Growth step of the tables, counted in grid ids for the points and in faces for the face list.
constexpr size_t GROW = 256;

// The face arrays run in parallel: face f owns faces[3f] to faces[3f + 2], thickness[f] and
// facemode[f]. In the same way, id g owns grid[3g] to grid[3g + 2] and defined[g].
struct Section {
    // Mode 1 is plate mode and 2 is volume mode; import_section turns other values into 2.
    int group_id = 0, comp_id = 0, mode = 2;
    std::vector<double> grid;      // 3 per id
    std::vector<char> defined;     // GRID card seen, per id
    std::vector<int> faces;        // 3 per face
    std::vector<double> thickness; // per face
    std::vector<unsigned char> facemode;
};

// The section being imported.
Section *current = nullptr;

// Columns count from zero, so column 8 yields characters 8 to 15. The length test is needed
// because substr throws when the start lies beyond the end of the string.
std::string field(const std::string &card, size_t col) {
    if (card.size() <= col) return {};
    return card.substr(col, 8);
}
// Blank or non-numeric text becomes 0, which callers see as a refused grid id or as a position to
// be defaulted.
int ifield(const std::string &card, size_t col) { return std::atoi(field(card, col).c_str()); }
double dfield(const std::string &card, size_t col) { return std::atof(field(card, col).c_str()); }

/// False for a refused grid id (logged).
bool do_grid(Section &s, const std::string &card) {
    const int id = ifield(card, 8);
    if (id < 1 || id > MAX_GRID_ID) {
        zu_log("ERROR: grid id number = %d\n", id);
        zu_log("BAD GRID ID NUMBER\n");
        return false;
    }
    // Capacity grows in whole steps until the id itself is a valid index: with 256 slots, id 255
    // fits but id 256 raises the capacity to 512.
    size_t cap = s.defined.size();
    while (cap <= static_cast<size_t>(id)) cap += GROW;
    // Both tables grow together and keep their earlier entries. A repeated id overwrites the
    // previous point.
    s.grid.resize(3 * cap, 0.0);
    s.defined.resize(cap, 0);
    s.grid[3 * id] = dfield(card, 24) * IN2MM;
    s.grid[3 * id + 1] = dfield(card, 32) * IN2MM;
    s.grid[3 * id + 2] = dfield(card, 40) * IN2MM;
    s.defined[id] = 1;
    return true;
}

// Thickness and position are read in plate mode only. A position other than 1 or 2 is left for
// Add_bot_face to refuse.
void do_tri(Section &s, const std::string &card) {
    const int g1 = ifield(card, 24), g2 = ifield(card, 32), g3 = ifield(card, 40);
    double thick = 0;
    int pos = 0;
    if (s.mode == 1) {
        thick = dfield(card, 56) * IN2MM;
        pos = ifield(card, 64);
        if (pos == 0) pos = 2;
    }
    Add_bot_face(g1, g2, g3, pos, thick);
}

void do_quad(Section &s, const std::string &card) {
    const int element = ifield(card, 8);
    const int g1 = ifield(card, 24), g2 = ifield(card, 32), g3 = ifield(card, 40), g4 = ifield(card, 48);
    double thick = 0;
    int pos = 0;
    if (s.mode == 1) {
        thick = dfield(card, 56);
        pos = ifield(card, 64);
        if (pos == 0) pos = 2;
        // Tested here as well as in Add_bot_face, so that a bad card gives one message naming the
        // element and neither half is added.
        if (pos != 1 && pos != 2) {
            zu_log("do_quad: illegal position parameter (%d), must be one or two\n", pos);
            zu_log("\telement %d, component %d, group %d\n", element, s.comp_id, s.group_id);
            return;
        }
        thick *= IN2MM;
    }
    // The quadrilateral is split along the diagonal from g1 to g3: corners 1, 2, 3, 4 give 1-2-3
    // and 1-3-4. If g4 repeats g3 or g1, the second half is refused as degenerate and the first
    // one stays.
    Add_bot_face(g1, g2, g3, pos, thick);
    Add_bot_face(g1, g3, g4, pos, thick);
}

/// The faces whose grids all have GRID cards; the others are logged and dropped.
void drop_undefined(Section &s) {
    // The survivors are copied into new arrays that are swapped in together, which keeps the three
    // face arrays aligned.
    std::vector<int> faces;
    std::vector<double> thick;
    std::vector<unsigned char> fm;
    for (size_t f = 0; f < s.thickness.size(); ++f) {
        int missing = 0;
        bool dropped = false;
        for (int k = 0; k < 3 && !dropped; ++k) {
            const int g = s.faces[3 * f + k];
            // Face ids come from the cards without a range check, so the bounds are tested before
            // the lookup. The negative test comes first because the cast would turn a negative id
            // into a huge index.
            dropped = g < 0 || static_cast<size_t>(g) >= s.defined.size() || !s.defined[g];
            if (dropped) missing = g;
        }
        if (dropped) {
            zu_log("Add_bot_face: grid %d has no GRID card, face skipped\n", missing);
            continue;
        }
        faces.insert(faces.end(), s.faces.begin() + 3 * f, s.faces.begin() + 3 * f + 3);
        thick.push_back(s.thickness[f]);
        fm.push_back(s.facemode[f]);
    }
    s.faces.swap(faces);
    s.thickness.swap(thick);
    s.facemode.swap(fm);
}

int import_section(rt_wdb *wdbp, const char *name, const char *text) {
    Section s;
    s.grid.assign(3 * GROW, 0.0);
    s.defined.assign(GROW, 0);
    s.faces.reserve(3 * GROW);
    // Makes this section the current one and puts the previous one back on every way out. Being
    // declared after the section, the guard is destroyed first, so current never points at a dead
    // section.
    struct Guard {
        Section *prev;
        explicit Guard(Section *now) : prev(current) { current = now; }
        ~Guard() { current = prev; }
    } guard(&s);

    const std::string all = text;
    size_t start = 0, end = all.find('\n');
    // Text without a newline is all header; the card loop is then not entered and the import fails
    // for lack of faces.
    const std::string head = all.substr(0, end);
    s.group_id = ifield(head, 8);
    s.comp_id = ifield(head, 16);
    if (s.comp_id >= 1000) {
        zu_log("Illegal component id number %d, changed to 999\n", s.comp_id);
        s.comp_id = 999;
    }
    s.mode = ifield(head, 24);
    if (s.mode != 1 && s.mode != 2) {
        zu_log("Illegal mode (%d) for group %d component %d, using volume mode\n", s.mode, s.group_id,
               s.comp_id);
        s.mode = 2;
    }
    // The last card needs no newline: when none is found, the rest of the text is taken and the
    // loop ends after it.
    while (end != std::string::npos) {
        start = end + 1;
        end = all.find('\n', start);
        const std::string card = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Only the first four characters select the card type, and other cards are ignored. A card
        // shorter than four characters simply doesn't match.
        if (card.compare(0, 4, "GRID") == 0) {
            // A refused grid id abandons the whole section before anything is written.
            if (!do_grid(s, card)) return 1;
        } else if (card.compare(0, 4, "CTRI") == 0) {
            do_tri(s, card);
        } else if (card.compare(0, 4, "CQUA") == 0) {
            do_quad(s, card);
        }
    }

    drop_undefined(s);
    const size_t nfaces = s.thickness.size();
    if (nfaces == 0) {
        zu_log("importFg4Section: no faces in section\n");
        return 1;
    }
    int lo = 999999, hi = 0;
    for (int g : s.faces) {
        lo = std::min(lo, g);
        hi = std::max(hi, g);
    }
    auto *bot = static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "bot"));
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    bot->bot_mode = s.mode == 1 ? RT_BOT_PLATE : RT_BOT_SOLID;
    bot->orientation = RT_BOT_UNORIENTED;
    // The vertices are the contiguous block of ids from lo to hi. Faces on ids 5, 7 and 9 give
    // five vertices, with 6 and 8 copied too, and id 7 becomes index 2 once lo is subtracted.
    bot->num_vertices = static_cast<size_t>(hi - lo + 1);
    bot->vertices = static_cast<fastf_t *>(zu_calloc(3 * bot->num_vertices, sizeof(fastf_t), "vertices"));
    std::memcpy(bot->vertices, &s.grid[3 * lo], 3 * bot->num_vertices * sizeof(fastf_t));
    bot->num_faces = nfaces;
    bot->faces = static_cast<int *>(zu_calloc(3 * nfaces, sizeof(int), "faces"));
    for (size_t i = 0; i < 3 * nfaces; ++i) bot->faces[i] = s.faces[i] - lo;
    if (s.mode == 1) {
        bot->thickness = static_cast<fastf_t *>(zu_calloc(nfaces, sizeof(fastf_t), "thickness"));
        std::memcpy(bot->thickness, s.thickness.data(), nfaces * sizeof(fastf_t));
        bot->face_mode = zu_bitv_new(nfaces);
        // A set bit stands for position 2 and a clear one for position 1.
        for (size_t f = 0; f < nfaces; ++f)
            if (s.facemode[f] == 2) zu_bitv_set(bot->face_mode, f);
    }
    // Vertices are fused before faces, so that triangles over different ids at the same points can
    // already share indices when duplicates are sought.
    int n = rt_bot_vertex_fuse(bot, &wdbp->wdb_tol);
    if (n) zu_log("WARNING: %d vertices eliminated from group %d component %d\n", n, s.group_id, s.comp_id);
    n = rt_bot_face_fuse(bot);
    if (n) zu_log("WARNING: %d duplicate faces eliminated from group %d component %d\n", n, s.group_id, s.comp_id);
    if (wdb_export(wdbp, name, bot, ID_BOT, 1.0) < 0) {
        zu_log("ERROR: cannot write %s\n", name);
        return 1;
    }
    return 0;
}

}  // namespace

// Appends a face to the section being imported and does nothing when there is none. Whether the
// ids have points is not checked here, since their GRID cards may still follow.
void Add_bot_face(int pt1, int pt2, int pt3, int pos, double thick) {
    Section *s = current;
    if (!s) return;
    // This compares ids, not coordinates.
    if (pt1 == pt2 || pt2 == pt3 || pt1 == pt3) {
        zu_log("Add_bot_face: ignoring degenerate triangle in group %d component %d\n", s->group_id,
               s->comp_id);
        return;
    }
    // Zero stands for position 2 here too, whoever the caller is.
    if (pos == 0) pos = 2;
    if (s->mode == 1 && pos != 1 && pos != 2) {
        zu_log("Add_bot_face: illegal position parameter (%d), must be one or two (ignoring face for group %d component %d)\n",
               pos, s->group_id, s->comp_id);
        return;
    }
    if (s->faces.size() == s->faces.capacity()) s->faces.reserve(s->faces.size() + 3 * GROW);
    s->faces.insert(s->faces.end(), {pt1, pt2, pt3});
    // Volume mode stores zeros, so the arrays keep one entry per face in both modes.
    s->thickness.push_back(s->mode == 1 ? thick : 0);
    s->facemode.push_back(static_cast<unsigned char>(s->mode == 1 ? pos : 0));
}

int wdb_importFg4Section_cmd(struct rt_wdb *wdbp, int argc, const char *argv[]) {
    // The three are the command name, the name of the new object and the section text.
    if (argc != 3) {
        zu_log("ERROR: expecting three arguments\n");
        return 1;
    }
    return import_section(wdbp, argv[1], argv[2]);
}
