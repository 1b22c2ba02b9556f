// FASTGEN4 reader: a card file becomes primitives, triangle meshes and regions.
//
// The file is read three times: a prescan for HOLE, WALL, COMPSPLT and SECTION modes, a naming
// pass (pass 0) that decides every component's region name, and a geometry pass (pass 1) that
// writes the primitives of every element. Each component then gets a "solids_%d.s" combination
// and a region; the regions are gathered into "%dxxx_series" groups under "all". Lengths on the
// cards are inches; everything is written in millimetres and the database units are inches.

#include <ctype.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <dbwrite/wdb.h>
#include <topomesh/nmg.h>
#include <tracer/db.h>
#include <tracer/prim/bot.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/bitv.h>
#include <zu/bomb.h>
#include <zu/file.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/name.h>
#include <zu/opt.h>
#include <zu/str.h>
#include <zu/vls.h>
#include <zv/plot3.h>

#include "fastgen4.h"
#include "fastgen4_read.h"

namespace fastgen4_read {

constexpr uint32_t kModelFastgen = 16;  // ZU_MIME_MODEL_VND_FASTGEN
// Millimetres per inch. Card lengths are multiplied by it as they are read, so thresholds compared
// with converted values must be in millimetres too.
constexpr double kInch = 25.4;
constexpr uint32_t kNameTreeMagic = 0x55555555;
// The grid table starts with this many cells and grows by the same step. It is indexed by the grid
// number itself, so cell 0 belongs to no valid grid.
constexpr int kGridStep = 256;
constexpr int kFaceStep = 256;
// The highest grid number accepted: beyond it the grid table would pass 240 MB.
constexpr int kMaxGrid = 10000000;

// The four strings stay null when their option is not given, since the record is zeroed on
// creation; fastgen4_read tests each for null before using it.
struct fastgen4_read_options {
    const char *colors;
    const char *vorsk;
    const char *plot;
    const char *sections;
};

void create_opts(zu_opt_desc **desc, void **data) {
    auto *o = static_cast<fastgen4_read_options *>(
        zu_calloc(1, sizeof(fastgen4_read_options), "options_data"));
    // Four options are described in five zeroed slots; the last stays empty to mark the end of the
    // table. A new option needs a larger count here.
    auto *d = static_cast<zu_opt_desc *>(zu_calloc(5, sizeof(zu_opt_desc), "options_desc"));
    d[0] = {"", "colors", "path", zu_opt_str, &o->colors, "path to file specifying component colors"};
    d[1] = {"", "vorsk", "path", zu_opt_str, &o->vorsk,
            "create a VORSK input file containing any CHGCOMP and CBACKING components"};
    d[2] = {"", "plot", "path", zu_opt_str, &o->plot,
            "create a vexline file of all CTRI and CQUAD elements processed"};
    d[3] = {"", "sections", "list", zu_opt_str, &o->sections,
            "process only a list (3001, 4082, 5347) or a range (2315-3527) of SECTION IDs"};
    *desc = d;
    *data = o;
}

void free_opts(void *data) {
    zu_free(data, "options_data");
}


// The region identifier of a group and component. Fields of 8 digits would overflow the
// product, so it is held within the int range (far-out numbers then share one identifier).
int ident(int group, int component) {
    // Group 3, component 1 gives 3001. The product is formed in 64 bits, as group 99999999 would
    // give 99999999000. The lower bound is -INT_MAX rather than INT_MIN because solids are filed
    // under the negated identifier, and INT_MIN has no int counterpart.
    const long long id = static_cast<long long>(group) * 1000 + component;
    return static_cast<int>(std::clamp<long long>(id, -INT_MAX, INT_MAX));
}

// ---- Cards and fields --------------------------------------------------------------------------

// Copies field `k` (columns 8(k-1)+1 to 8k) of the card into the field buffer.
const char *get_field(State &s, int k) {
    // The one buffer in the state is reused by each call, so a caller that needs two fields as
    // text must copy the first. Clearing it also ends the text with a zero after eight characters.
    memset(s.field, 0, sizeof(s.field));
    const size_t len = strlen(s.line);
    // Field 1 starts at offset 0 and field 10 at offset 72. A card that ends inside the field
    // gives the part present, and one that ends before it gives an empty string.
    const size_t start = 8 * static_cast<size_t>(k - 1);
    if (start < len) memcpy(s.field, s.line + start, std::min<size_t>(8, len - start));
    return s.field;
}
int ifield(State &s, int k) {
    // A blank or absent field reads as 0, the same as a written 0. Callers rely on this, for
    // example to turn a missing position into 2.
    return atoi(get_field(s, k));
}
double ffield(State &s, int k) {
    return atof(get_field(s, k));
}
bool is_card(const State &s, const char *name) {
    // Compares the beginning of the card alone, so a longer word with the same start matches too:
    // CQUAD4 is taken as CQUAD.
    return strncmp(s.line, name, strlen(name)) == 0;
}

// Puts the next card that is not blank into s.line and returns 1, or returns 0 at the end of the
// file and leaves s.line as it was. The previous card is overwritten, so its fields must be read
// before this call.
int get_line(State &s) {
    zu_vls v;
    zu_vls_init(&v);
    while (true) {
        // Emptied on each turn, so that a blank line leaves nothing in front of the next one.
        zu_vls_trunc(&v, 0);
        if (zu_vls_gets(&v, s.input) < 0) {
            zu_vls_free(&v);
            return 0;
        }
        zu_vls_trimspace(&v);
        if (zu_vls_strlen(&v) > 0) break;
    }
    if (zu_vls_strlen(&v) > 128) zu_log("WARNING: long line truncated\n");
    // Clearing 128 bytes and copying at most 127 guarantees the closing zero, which strncpy alone
    // does not write for a longer line.
    memset(s.line, 0, 128);
    strncpy(s.line, zu_vls_cstr(&v), 127);
    zu_vls_free(&v);
    return 1;
}

// Reads the next card; the end of the file or an empty card reads as ENDDATA.
void next_card(State &s) {
    if (!get_line(s) || !s.line[0]) snprintf(s.line, sizeof(s.line), "ENDDATA");
}

// ---- Name trees ---------------------------------------------------------------------------------

void check_node(const name_tree *p, int line) {
    // The magic number tells a live node from a stray pointer; a mismatch is reported with the
    // caller's line and ends the conversion through zu_bomb.
    if (!p || p->magic != kNameTreeMagic) {
        zu_log("ERROR: bad name_tree pointer (%p), file=%s, line=%d\n", static_cast<const void *>(p),
               __FILE__, line);
        zu_bomb("bad magic");
    }
}

// Every node in order of one of the two trees.
template <class Visit>
void walk(State &s, bool by_ident, Visit visit) {
    // An in-order traversal with its own stack instead of recursion, since names that arrive
    // sorted make a tree as deep as it has nodes. The stack lives in the state and is cleared
    // here, so visit must not start another walk.
    s.stack.clear();
    name_tree *p = s.root;
    while (p || !s.stack.empty()) {
        while (p) {
            s.stack.push_back(p);
            p = by_ident ? p->rleft : p->nleft;
        }
        p = s.stack.back();
        s.stack.pop_back();
        check_node(p, __LINE__);
        visit(p);
        // The right link is read after visit has run; a visitor that freed the node would leave
        // this reading released memory.
        p = by_ident ? p->rright : p->nright;
    }
}

void List_names(State &s) {
    zu_log("\nNames in ident order:\n");
    walk(s, true, [](name_tree *p) {
        zu_log(p->in_comp_group ? "%s %d %d (in a comp group)\n" : "%s %d %d (not in a comp group)\n",
               p->name, p->region_id, p->inner);
    });
    zu_log("\tAlphabetical list of names:\n");
    walk(s, false, [](name_tree *p) { zu_log("%s %d %d\n", p->name, p->region_id, p->inner); });
}

// Looks through the tree ordered by identifier. Smaller or equal values lie to the left, the same
// rule link_by_ident uses; the two must change together.
name_tree *search_ident(State &s, int reg_id) {
    name_tree *p = s.root;
    while (p) {
        if (p->region_id == reg_id) return p;
        p = reg_id <= p->region_id ? p->rleft : p->rright;
    }
    return nullptr;
}

name_tree *search_name(State &s, const char *name) {
    name_tree *p = s.root;
    while (p) {
        // Less goes left and greater goes right, as link_by_name files them. Region names and
        // solid names share this tree, so a hit may be of either kind.
        const int d = zu_strcmp(name, p->name);
        if (d == 0) return p;
        p = d <= 0 ? p->nleft : p->nright;
    }
    return nullptr;
}

name_tree *new_node(int reg_id, int mode, int inner, const char *name) {
    // The zeroed record gives null for the four tree links and clears in_comp_group. The name is
    // copied, and free_tree releases both the copy and the node.
    auto *n = static_cast<name_tree *>(zu_calloc(1, sizeof(name_tree), "name_tree"));
    n->magic = kNameTreeMagic;
    n->region_id = reg_id;
    n->mode = mode;
    n->inner = inner;
    n->name = zu_strdup(name);
    return n;
}

void link_by_name(State &s, name_tree *n) {
    // The two trees share one root: the first node put in by name becomes the root for identifiers
    // as well. For that reason link_by_name has to run before link_by_ident.
    if (!s.root) {
        s.root = n;
        return;
    }
    name_tree *p = s.root;
    while (true) {
        // A reference to the link itself, so the same variable both tests for a free place and
        // fills it.
        name_tree *&next = zu_strcmp(n->name, p->name) <= 0 ? p->nleft : p->nright;
        if (!next) {
            next = n;
            return;
        }
        p = next;
    }
}

void link_by_ident(State &s, name_tree *n) {
    // A node that link_by_name has just made the root is already in place here; without this test
    // it would be linked below itself and walks would not end.
    if (s.root == n) return;
    name_tree *p = s.root;
    while (true) {
        name_tree *&next = n->region_id <= p->region_id ? p->rleft : p->rright;
        if (!next) {
            next = n;
            return;
        }
        p = next;
    }
}

void check_tree(State &s) {
    // The empty visitors are enough, because walk checks the magic number of each node it passes.
    // Running this on every inserted region name makes the cost grow with the square of the names.
    walk(s, true, [](name_tree *) {});
    walk(s, false, [](name_tree *) {});
}

void Insert_region_name(State &s, const char *name, int reg_id) {
    if (s.options->debug_mode) zu_log("Insert_region_name(name=%s, reg_id=%d\n", name, reg_id);
    name_tree *by_name = search_name(s, name);
    name_tree *by_ident = search_ident(s, reg_id);
    // When both the name and the identifier are known there is nothing to add. When just one is
    // known the trees would contradict each other, and the conversion is ended. Callers avoid that
    // by testing the identifier and making the name unique first.
    if (by_name && by_ident) return;
    if (by_name || by_ident) {
        zu_log("Insert_region_name: name %s ident %d\n\tfound name is %d\n\tfound ident is %d\n", name,
               reg_id, by_name ? 1 : 0, by_ident ? 1 : 0);
        List_names(s);
        zu_bomb("Cannot insert new node");
    }
    // The -1 marks the node as a region; solids carry their part number, 0 or more, in the same
    // field. make_regions picks its regions by this mark.
    name_tree *n = new_node(reg_id, s.mode, -1, name);
    link_by_name(s, n);
    link_by_ident(s, n);
    // f4_do_groups sizes its table of groups by this maximum, so each region identifier has to
    // pass through here.
    if (reg_id > s.region_id_max) s.region_id_max = reg_id;
    check_tree(s);
}

// The names of the groups that the assembly makes; a component named so would be replaced by
// its own group.
bool is_group_name(const std::string &name) {
    if (name == "all" || name == "holes") return true;
    // For 12xxx_series the first character that is no digit is at 2 and the rest matches, so the
    // name is reserved. Without leading digits, or with digits alone, a name is free.
    const size_t digits = name.find_first_not_of("0123456789");
    return digits > 0 && digits != std::string::npos && name.compare(digits, std::string::npos, "xxx_series") == 0;
}

std::string make_unique_name(State &s, const std::string &name) {
    auto taken = [&](const std::string &n) { return search_name(s, n.c_str()) || is_group_name(n); };
    if (!taken(name)) return name;
    // If wing is taken, wing_0 is tried, then wing_1 and so on. Group names count as taken too, so
    // a component called all becomes all_0.
    for (int i = 0;; ++i) {
        std::string candidate = name + "_" + std::to_string(i);
        if (!taken(candidate)) return candidate;
    }
}

void make_region_name(State &s, int g_id, int c_id) {
    const int r = ident(g_id, c_id);
    if (s.options->debug_mode) {
        zu_log("make_region_name(g_id=%d, c_id=%d)\n", g_id, c_id);
        zu_log("find_region_name(g_id=%d, c_id=%d), reg_id=%d\n", g_id, c_id, r);
    }
    // The first name stays: a component that already has one, from a $NAME card or an earlier
    // element, keeps it. Otherwise group 3, component 1 becomes comp_3001.r and identifier 5
    // becomes comp_0005.r.
    if (search_ident(s, r)) return;
    char name[64];
    snprintf(name, sizeof(name), "comp_%04d.r", r);
    Insert_region_name(s, make_unique_name(s, name).c_str(), r);
}

// The name of one solid of an element; the caller owns the text.
char *Insert_name(State &s, char kind, int element, int part) {
    char name[128];
    // Identifier, element, kind letter and part: the mesh that starts at element 12 of component
    // 3001 is 3001.12.t0. The letter keeps elements of different kinds with the same number apart.
    snprintf(name, sizeof(name), "%d.%d.%c%d", ident(s.group_id, s.comp_id), element, kind, part);
    // An element number used twice gives the same name again, without a second node; otherwise the
    // solid would be listed twice in its component.
    if (search_name(s, name)) {
        zu_log("Insert_name: %s already in name tree\n", name);
        return zu_strdup(name);
    }
    // The negated region identifier ties the solid to its region, and make_regions searches for
    // exactly that value. The node is linked by name alone, so walks by identifier do not meet it
    // below the root.
    name_tree *n = new_node(-s.region_id, s.mode, part, name);
    link_by_name(s, n);
    return zu_strdup(name);
}

std::string solid_name(State &s, char kind, int element, int part) {
    char *n = Insert_name(s, kind, element, part);
    std::string name = n;
    zu_free(n, "name");
    return name;
}

void free_tree(State &s) {
    // The nodes are gathered first and released afterwards, because walk still follows a node's
    // links after visiting it. One tree is enough, since each node is linked by name.
    std::vector<name_tree *> all;
    if (s.root) walk(s, false, [&](name_tree *p) { all.push_back(p); });
    for (name_tree *p : all) {
        zu_free(p->name, "name");
        zu_free(p, "name_tree");
    }
    s.root = nullptr;
}

// ---- Lists of sections, holes and colours ------------------------------------------------------

bool list_holds(const State &s, int id) {
    // Both ends of a range belong to it; a single section is stored as a range whose ends are
    // equal.
    for (const auto &range : s.region_list)
        if (range.first <= id && id <= range.second) return true;
    return false;
}

void list_add(State &s, long low, long high) {
    // A range written backwards, such as 3527-2315, is dropped without a message.
    if (high >= low) s.region_list.emplace_back(low, high);
}

void list_add(State &s, int id) {
    list_add(s, id, id);
}

bool is_a_hole(const State &s, int id) {
    // Counts only components named as members on HOLE cards (type 1). Members of WALL cards (type
    // 2) are subtracted as well but remain regions of their own.
    for (const holes *h = s.hole_head; h; h = h->next)
        if (h->type == 1)
            for (const hole_list *m = h->members; m; m = m->next)
                if (ident(m->group, m->component) == id) return true;
    return false;
}

const unsigned char *color_of(const State &s, int id) {
    // The ring is followed until it returns to its head, and the first range that holds the
    // identifier decides. The result points into the ring, so it lasts until free_state; null
    // means no colour.
    for (const zu_list *l = s.colors.forw; l != &s.colors; l = l->forw) {
        // The cast from link to record requires the link to be the first member of fast4_color.
        // free_state relies on the same layout when it frees the link's address.
        const auto *c = reinterpret_cast<const fast4_color *>(l);
        if (c->low <= id && id <= c->high) return c->rgb;
    }
    return nullptr;
}

void log_holes(const State &s) {
    for (const holes *h = s.hole_head; h; h = h->next) {
        zu_log("Holes for Group %d, Component %d:\n", h->group, h->component);
        for (const hole_list *m = h->members; m; m = m->next)
            zu_log("\tgroup %d component %d\n", m->group, m->component);
    }
}

void read_colors(State &s, const char *path) {
    FILE *fp = fopen(path, "rb");
    if (!fp) {
        // A colour file that cannot be opened is reported, and the conversion goes on without
        // colours, unlike a failure to open the plot or VORSK file.
        zu_log("Cannot open color file (%s)\n", path);
        return;
    }
    char line[256];
    while (zu_fgets(line, sizeof(line), fp)) {
        int low, high, r, g, b;
        // Lines without five leading integers are passed over, so headings and blank lines do no
        // harm. Colour parts outside 0 to 255 and reversed ranges are dropped in the same way.
        if (sscanf(line, "%d %d %d %d %d", &low, &high, &r, &g, &b) != 5) continue;
        if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255 || high < low) continue;
        auto *c = static_cast<fast4_color *>(zu_calloc(1, sizeof(fast4_color), "fast4_color"));
        c->low = static_cast<short>(low);
        c->high = static_cast<short>(high);
        c->rgb[0] = static_cast<unsigned char>(r);
        c->rgb[1] = static_cast<unsigned char>(g);
        c->rgb[2] = static_cast<unsigned char>(b);
        // At the front of the ring: where ranges overlap, a later line wins.
        c->l.magic = ZU_LIST_HEAD_MAGIC;
        c->l.forw = s.colors.forw;
        c->l.back = &s.colors;
        // The old first record must be pointed back at the new one before the head moves on; in
        // the other order the new record's back link would point at itself.
        s.colors.forw->back = &c->l;
        s.colors.forw = &c->l;
    }
    fclose(fp);
}

void read_sections(State &s, const char *text) {
    // strtok_r writes zeros into the text it splits, so it works on a copy and leaves the option
    // string intact.
    std::string copy = text;
    char *save = nullptr;
    for (char *tok = strtok_r(copy.data(), ", ", &save); tok; tok = strtok_r(nullptr, ", ", &save)) {
        const char *dash = strchr(tok, '-');
        if (dash) {
            // atol stops at the dash, so 2315-3527 yields 2315 and 3527. Blanks separate entries,
            // which means a range has to be written without any inside it.
            list_add(s, atol(tok), atol(dash + 1));
        } else {
            list_add(s, atoi(tok));
        }
    }
}

// ---- Sections, names and holes -------------------------------------------------------------------

void f4_do_hole_wall(State &s, int type) {
    // Runs in the prescan, where pass is -1. A second run in a later pass would append the same
    // members again.
    if (s.pass >= 0) return;
    if (s.options->debug_mode) zu_log("f4_do_hole_wall: %s\n", s.line);
    size_t len = strlen(s.line);
    while (len > 0 && isspace(static_cast<unsigned char>(s.line[len - 1]))) s.line[--len] = '\0';
    const int group = ifield(s, 2), comp = ifield(s, 3);
    std::vector<hole_list *> members;
    for (int n = 0; n < 3; ++n) {
        // Three pairs fit on a card, with groups at offsets 24, 40 and 56 and components at 32, 48
        // and 64. A card that ends before a number has no further pairs, rather than a pair of
        // zeros.
        if (len <= static_cast<size_t>(24 + 16 * n)) break;
        const int g = ifield(s, 4 + 2 * n);
        if (len <= static_cast<size_t>(32 + 16 * n)) break;
        const int c = ifield(s, 5 + 2 * n);
        if (g < 0 || c < 1) continue;
        // A component listed as its own hole would be subtracted from itself and leave nothing, so
        // the pair is dropped.
        if (g == group && c == comp) {
            zu_log("Hole or wall card references itself (ignoring): (%s)\n", s.line);
            continue;
        }
        auto *m = static_cast<hole_list *>(zu_calloc(1, sizeof(hole_list), "hole_list"));
        m->group = g;
        m->component = c;
        members.push_back(m);
    }
    if (s.options->debug_mode) {
        zu_log("Adding holes for group %d, component %d:\n", group, comp);
        for (const hole_list *m : members) zu_log("\t%d %d\n", m->group, m->component);
    }
    // With a section list in force, the holes of a chosen component are added to it. Otherwise
    // their sections would be skipped and there would be no solids to subtract.
    if (!s.region_list.empty() && list_holds(s, ident(group, comp)))
        for (const hole_list *m : members) list_add(s, ident(m->group, m->component));
    for (size_t i = 0; i + 1 < members.size(); ++i) members[i]->next = members[i + 1];
    hole_list *first = members.empty() ? nullptr : members.front();
    // tail points at the link rather than at a record, so an empty list and the end of a longer
    // one are handled alike. Several cards of one type for the same component are merged into one
    // record.
    holes **tail = &s.hole_head;
    for (; *tail; tail = &(*tail)->next) {
        holes *h = *tail;
        if (h->group == group && h->component == comp && h->type == type) {
            hole_list **mt = &h->members;
            while (*mt) mt = &(*mt)->next;
            *mt = first;
            return;
        }
    }
    auto *h = static_cast<holes *>(zu_calloc(1, sizeof(holes), "holes"));
    h->group = group;
    h->component = comp;
    h->type = type;
    h->members = first;
    *tail = h;
}

void make_bot(State &s);

// Closes the section read so far and, unless final is set, opens the one on the current card. The
// closing part has to come first because it still needs the old group, component and mode.
void f4_do_section(State &s, int final) {
    if (s.options->debug_mode) zu_log("f4_do_section(%d): %s\n", final, s.line);
    if (s.pass) {
        // region_id is 0 until the first SECTION card of a pass, so nothing is closed then. A
        // section that was skipped is not in the list and is not counted either.
        if (s.region_id && (s.region_list.empty() || list_holds(s, s.region_id))) {
            ++s.comp_count;
            if (s.bot) make_bot(s);
        }
        if (final) {
            if (s.options->debug_mode) List_names(s);
            s.bot = 0;
            s.face_count = 0;
            return;
        }
    } else {
        // s.bot is set when the section held triangles, quads or CHEX1 elements. Their default
        // name is made only now, so that a $NAME card later in the section can still supply one.
        if (s.bot) make_region_name(s, s.group_id, s.comp_id);
        if (final) {
            s.bot = 0;
            s.face_count = 0;
            return;
        }
    }
    s.group_id = ifield(s, 2);
    s.comp_id = ifield(s, 3);
    // Components have three digits in the identifier: group 3 with component 1000 would give 4000,
    // which is component 0 of group 4.
    if (s.comp_id > 999) {
        zu_log("Illegal component id number %d, changed to 999\n", s.comp_id);
        s.comp_id = 999;
    }
    s.region_id = ident(s.group_id, s.comp_id);
    // A section outside the list is read past without handling its cards. The loop ends at a card
    // that starts something new, or at the end of the file, where the next read supplies ENDDATA.
    if (!s.region_list.empty() && !list_holds(s, s.region_id)) {
        const int64_t pos = zu_ftell(s.input);
        if (pos < 0) zu_bomb("Error: couldn't get input file's current file position.");
        int64_t here = pos;
        while (get_line(s) && s.line[0]) {
            if (is_card(s, "SECTION") || is_card(s, "HOLE") || is_card(s, "WALL") ||
                is_card(s, "vehicle"))
                break;
            // The position after each skipped card is kept, which is the start of the following
            // one; the card that ends the loop has been read but must still be handled by
            // Process_input.
            here = zu_ftell(s.input);
            if (here < 0) zu_bomb("Error: couldn't get input file's current file position.");
        }
        // Back to the start of the card that ended the skip, which is read next.
        zu_fseek(s.input, here, SEEK_SET);
        s.bot = 0;
        s.face_count = 0;
        return;
    }
    s.mode = ifield(s, 4);
    // Mode 1 is plate, where faces and walls have a thickness, and mode 2 is volume. Anything
    // else, including a blank field, is treated as volume.
    if (s.mode != 1 && s.mode != 2) {
        zu_log("Illegal mode (%d) for group %d component %d, using volume mode\n", s.mode, s.group_id,
               s.comp_id);
        s.mode = 2;
    }
    if (s.pass == 0) {
        // The region takes its kind from the mode stored with its name, while solids follow the
        // mode of their own section. Two sections of one component with different modes therefore
        // cannot both be right.
        const name_tree *n = search_ident(s, s.region_id);
        if (n && n->mode != s.mode)
            zu_log("ERROR: second SECTION card found with different mode for component (group=%d, "
                   "component=%d), conversion of this component will be incorrect!\n",
                   s.group_id, s.comp_id);
    }
    // Zero means that no mesh element has been seen; the first one leaves its number here to name
    // the mesh. The face arrays are kept and reused, and only their count is reset.
    s.bot = 0;
    s.face_count = 0;
}

void f4_do_name(State &s) {
    // Names are settled in pass 0; in pass 1 the trees already hold them and the card is ignored.
    if (s.pass) return;
    if (s.options->debug_mode) zu_log("f4_do_name: %s\n", s.line);
    const int g = ifield(s, 2);
    const int c = ifield(s, 3);
    if (g != s.group_id) {
        zu_log("$NAME card for group %d in section for group %d ignored\n", g, s.group_id);
        zu_log("%s\n", s.line);
        return;
    }
    if (c != s.comp_id) {
        zu_log("$NAME card for component %d in section for component %d ignored\n", c, s.comp_id);
        zu_log("%s\n", s.line);
        return;
    }
    zu_vls name;
    zu_vls_init(&name);
    // The name starts in column 57, the beginning of field 8, and runs to the end of the card. A
    // shorter card or a blank name leaves the component to its default name.
    if (strlen(s.line) > 56) zu_vls_strcpy(&name, s.line + 56);
    zu_vls_trimspace(&name);
    if (zu_vls_strlen(&name) == 0) {
        zu_vls_free(&name);
        return;
    }
    zu_vls_simplify(&name, nullptr, nullptr, nullptr);
    // A component that already has a name keeps it, so a name card in a second section of the same
    // component changes nothing.
    if (search_ident(s, s.region_id)) {
        zu_log("Already encountered region id %d - reusing name\n", s.region_id);
    } else {
        Insert_region_name(s, make_unique_name(s, zu_vls_cstr(&name)).c_str(), s.region_id);
    }
    zu_vls_free(&name);
}

// ---- Element cards -------------------------------------------------------------------------------

void trailer_ecg(const State &s, int element) {
    zu_log("\telement %d, component %d, group %d\n", element, s.comp_id, s.group_id);
}
void trailer_group(const State &s, int element) {
    zu_log("\tgroup_id = %d, comp_id = %d, element_id = %d\n", s.group_id, s.comp_id, element);
}
void trailer_c1(const State &s, int element, int c1) {
    zu_log("\tgroup_id = %d, comp_id = %d, element_id = %d, c1 = %d\n", s.group_id, s.comp_id,
           element, c1);
}

// A grid number of an element that does not test its grids: outside 1..highest it is refused
// (grid numbers inside that range that no GRID card defined stand for the origin).
bool grids_in_table(const State &s, const int *g, int n, int element) {
    for (int i = 0; i < n; ++i)
        if (g[i] < 1 || g[i] > s.max_grid) {
            zu_log("ERROR: grid point %d outside the grid table, skipping element\n", g[i]);
            trailer_ecg(s, element);
            return false;
        }
    return true;
}

// The upper limit grows as GRID cards are read in pass 1, so an element can use a grid number only
// after a card with that number or a higher one.
bool in_grids(const State &s, int g) {
    return g >= 1 && g <= s.max_grid;
}

void add_member(const std::string &name, zu_list *head, int op) {
    mk_addmember(name.c_str(), head, nullptr, op);
}

void write_combination(State &s, const std::string &name, zu_list *members) {
    // An element number used twice in a component can leave a solid under the combination's
    // name: that solid is replaced rather than appended to.
    const directory *dp = db_lookup(s.output->wdb_dbip, name.c_str(), 0);
    // Appending is allowed where the name is unused or is already a combination; a solid under
    // that name turns it off.
    const int append = !dp || (dp->d_flags & RT_DIR_COMB) ? 1 : 0;
    mk_comb(s.output, name.c_str(), members, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, append, 1);
    mk_freemembers(members);
}

// Returns false when the pass must stop.
bool f4_do_grid(State &s) {
    // Coordinates matter only when geometry is written, so pass 0 ignores the card. In pass 1 a
    // grid number out of range stops the pass, and no regions or groups are then built.
    if (s.pass == 0) return true;
    const int id = ifield(s, 2);
    if (id < 1 || id > kMaxGrid) {
        zu_log("ERROR: bad grid id number = %d\n", id);
        return false;
    }
    const double x = ffield(s, 4) * kInch, y = ffield(s, 5) * kInch, z = ffield(s, 6) * kInch;
    // The table must reach past the number itself. For grid 600 it grows from 256 cells to 512 and
    // then 768.
    if (id >= s.grid_size) {
        const int old = s.grid_size;
        while (id >= s.grid_size) s.grid_size += kGridStep;
        s.grid_points = static_cast<point_t *>(
            zu_realloc(s.grid_points, s.grid_size * sizeof(point_t), "grid_points"));
        // realloc leaves new cells undefined. Zeroing them makes grids that no card defined lie at
        // the origin, as grids_in_table promises.
        memset(s.grid_points + old, 0, (s.grid_size - old) * sizeof(point_t));
    }
    VSET(s.grid_points[id], x, y, z);
    if (id > s.max_grid) s.max_grid = id;
    return true;
}

void f4_Add_bot_face(State &s, int a, int b, int c, int pos, double thick) {
    // Compares grid numbers, not positions: two different grids at the same place pass here and
    // are left to the fusing in make_bot.
    if (a == b || b == c || a == c) {
        zu_log("f4_Add_bot_face: ignoring degenerate triangle in group %d component %d\n", s.group_id,
               s.comp_id);
        return;
    }
    // Position 0 means that none was given and counts as 2. In volume mode the position is not
    // checked, as neither it nor the thickness is stored.
    if (pos == 0) pos = 2;
    if (s.mode == 1 && pos != 1 && pos != 2) {
        zu_log("f4_Add_bot_face: illegal position parameter (%d), must be one or two (ignoring face "
               "for group %d component %d)\n",
               pos, s.group_id, s.comp_id);
        return;
    }
    // The three arrays share one capacity and must grow together. They start as null, so the first
    // call allocates them.
    if (s.face_count >= s.face_size) {
        s.face_size += kFaceStep;
        s.faces = static_cast<int *>(zu_realloc(s.faces, 3 * s.face_size * sizeof(int), "faces"));
        s.thickness = static_cast<double *>(
            zu_realloc(s.thickness, s.face_size * sizeof(double), "thickness"));
        s.facemode = static_cast<unsigned char *>(zu_realloc(s.facemode, s.face_size, "facemode"));
    }
    s.faces[3 * s.face_count] = a;
    s.faces[3 * s.face_count + 1] = b;
    s.faces[3 * s.face_count + 2] = c;
    if (s.mode == 1) {
        s.thickness[s.face_count] = thick;
        s.facemode[s.face_count] = static_cast<unsigned char>(pos);
    } else {
        s.thickness[s.face_count] = 0;
        s.facemode[s.face_count] = 0;
    }
    ++s.face_count;
}

// Turns the faces collected since the section began into one mesh. A section whose faces were all
// rejected writes nothing, even though its region name exists.
void make_bot(State &s) {
    if (s.face_count == 0) return;
    int lo = 999999, hi = 0;
    for (int i = 0; i < 3 * s.face_count; ++i) {
        lo = std::min(lo, s.faces[i]);
        hi = std::max(hi, s.faces[i]);
    }
    rt_bot_internal bot{};
    bot.magic = RT_BOT_INTERNAL_MAGIC;
    bot.bot_mode = s.mode == 1 ? RT_BOT_PLATE : RT_BOT_SOLID;
    bot.orientation = RT_BOT_UNORIENTED;
    // The vertex table covers the whole span from the lowest to the highest grid used, gaps
    // included. Grids 10, 12 and 15 give six vertices and the face indices 0, 2 and 5.
    bot.num_vertices = static_cast<size_t>(hi - lo + 1);
    bot.num_faces = static_cast<size_t>(s.face_count);
    bot.vertices = static_cast<fastf_t *>(
        zu_malloc(3 * bot.num_vertices * sizeof(fastf_t), "BOT vertices"));
    // Coordinates are read when the section closes, not when the element card came. A GRID card
    // that redefines a number within the section therefore moves faces added before it.
    for (int g = lo; g <= hi; ++g) VMOVE(&bot.vertices[3 * (g - lo)], s.grid_points[g]);
    bot.faces = static_cast<int *>(zu_malloc(3 * bot.num_faces * sizeof(int), "BOT faces"));
    for (int i = 0; i < 3 * s.face_count; ++i) bot.faces[i] = s.faces[i] - lo;
    // In volume mode thickness and face_mode stay null from the zeroed record. In plate mode a set
    // bit stands for position 2 and a clear one for position 1.
    if (s.mode == 1) {
        bot.thickness = static_cast<fastf_t *>(
            zu_malloc(bot.num_faces * sizeof(fastf_t), "BOT thickness"));
        bot.face_mode = zu_bitv_new(bot.num_faces);
        for (int i = 0; i < s.face_count; ++i) {
            bot.thickness[i] = s.thickness[i];
            if (s.facemode[i] == 2) zu_bitv_set(bot.face_mode, static_cast<size_t>(i));
        }
    }
    // Vertices are merged before faces, because two triangles over different grids at the same
    // places become equal only once their vertices are shared.
    const int dv = rt_bot_vertex_fuse(&bot, &s.output->wdb_tol);
    if (dv)
        zu_log("WARNING: %d duplicate vertices eliminated from group %d component %d\n", dv,
               s.group_id, s.comp_id);
    const int df = rt_bot_face_fuse(&bot);
    if (df)
        zu_log("WARNING: %d duplicate faces eliminated from group %d component %d\n", df, s.group_id,
               s.comp_id);
    // The mesh is named after the first mesh element of the section. Part 0 is what makes
    // make_regions take it into the component.
    const std::string name = solid_name(s, 't', s.bot, 0);
    mk_bot(s.output, name.c_str(), bot.bot_mode, RT_BOT_UNORIENTED, 0, bot.num_vertices,
           bot.num_faces, bot.vertices, bot.faces, bot.thickness, bot.face_mode);
    rt_bot_internal_free(&bot);
}

void plot_tri(State &s, int a, int b, int c) {
    if (!s.plot_fp) return;
    // The line can only be drawn between grids in the table, so a triangle with a number outside
    // it is left out of the plot as a whole.
    for (int g : {a, b, c})
        if (!in_grids(s, g)) return;
    plot3_pdv_3move(s.plot_fp, s.grid_points[a]);
    plot3_pdv_3cont(s.plot_fp, s.grid_points[b]);
    plot3_pdv_3cont(s.plot_fp, s.grid_points[c]);
    plot3_pdv_3cont(s.plot_fp, s.grid_points[a]);
}

void f4_do_tri(State &s) {
    if (s.options->debug_mode) zu_log("f4_do_tri: %s\n", s.line);
    const int element = ifield(s, 2);
    // Set in both passes: in pass 0 it tells f4_do_section that the section needs a region name,
    // in pass 1 it names the mesh.
    if (s.bot == 0) s.bot = element;
    if (s.pass == 0) return;
    const int g[3] = {ifield(s, 4), ifield(s, 5), ifield(s, 6)};
    double thick = 0;
    int pos = 0;
    if (s.mode == 1) {
        thick = ffield(s, 8) * kInch;
        if (s.options->debug_mode) zu_log("\tplate mode: thickness = %f\n", thick);
        pos = ifield(s, 9);
        if (pos == 0) pos = 2;
    }
    if (!grids_in_table(s, g, 3, element)) return;
    plot_tri(s, g[0], g[1], g[2]);
    f4_Add_bot_face(s, g[0], g[1], g[2], pos, thick);
}

void f4_do_quad(State &s) {
    if (s.options->debug_mode) zu_log("f4_do_quad: %s\n", s.line);
    const int element = ifield(s, 2);
    if (s.bot == 0) s.bot = element;
    if (s.pass == 0) return;
    const int g[4] = {ifield(s, 4), ifield(s, 5), ifield(s, 6), ifield(s, 7)};
    double thick = 0;
    int pos = 0;
    if (s.mode == 1) {
        thick = ffield(s, 8) * kInch;
        pos = ifield(s, 9);
        if (pos == 0) pos = 2;
        // Checked here as well as in f4_Add_bot_face, so that a bad position gives one message
        // with the element number instead of two without it.
        if (pos != 1 && pos != 2) {
            zu_log("f4_do_quad: illegal position parameter (%d), must be one or two\n", pos);
            trailer_ecg(s, element);
            return;
        }
    }
    if (!grids_in_table(s, g, 4, element)) return;
    // The quad is split along the diagonal from its first to its third corner. If the last two
    // corners are the same grid, the second triangle is dropped as degenerate and the first
    // remains.
    f4_Add_bot_face(s, g[0], g[1], g[2], pos, thick);
    f4_Add_bot_face(s, g[0], g[2], g[3], pos, thick);
}

// Reads the continuation card of an element; false at the end of the file (logged).
bool read_continuation(State &s, const char *card, int element, bool with_c1, int c1) {
    if (get_line(s)) return true;
    zu_log("Unexpected EOF while reading continuation card for %s\n", card);
    if (with_c1)
        trailer_c1(s, element, c1);
    else
        trailer_group(s, element);
    return false;
}

// The eight grids of a hexahedron card and its continuation; false when the pass must stop,
// `matched` false when the continuation belongs to another card (the element is skipped).
bool read_hex_grids(State &s, const char *card, int element, int *g, bool &matched) {
    // Six grids stand in fields 4 to 9 and the last two in fields 2 and 3 of the continuation.
    // Field 10 has to be read before the continuation replaces the card.
    for (int i = 0; i < 6; ++i) g[i] = ifield(s, 4 + i);
    const int c1 = ifield(s, 10);
    if (!read_continuation(s, card, element, true, c1)) return false;
    const int cont = ifield(s, 1);
    matched = cont == c1;
    // The continuation has been consumed by now, so when the numbers differ both cards are lost,
    // and reading goes on with the card after them.
    if (!matched) {
        zu_log("Continuation card numbers do not match for %s element (%d vs %d)\n", card, c1, cont);
        zu_log("\tskipping %s element: group_id = %d, comp_id = %d, element_id = %d\n", card, s.group_id,
               s.comp_id, element);
        return true;
    }
    g[6] = ifield(s, 2);
    g[7] = ifield(s, 3);
    return true;
}

bool f4_do_hex1(State &s) {
    const int element = ifield(s, 2);
    if (s.bot == 0) s.bot = element;
    // Pass 0 needs no grids but must still read the continuation; otherwise Process_input would
    // take it for a card of its own.
    if (s.pass == 0) return read_continuation(s, "CHEX1", element, false, 0);
    int g[8];
    bool matched = false;
    if (!read_hex_grids(s, "CHEX1", element, g, matched)) return false;
    if (!matched) return true;
    double thick = 0;
    int pos = 0;
    if (s.mode == 1) {
        // s.line now holds the continuation card, so thickness and position come from its fields 8
        // and 9, not from those of the first card, which are grids.
        thick = ffield(s, 8) * kInch;
        if (thick <= 0) {
            zu_log("f4_do_hex1: illegal thickness (%f), skipping CHEX1 element\n", thick);
            trailer_ecg(s, element);
            return true;
        }
        pos = ifield(s, 9);
        if (pos == 0) pos = 2;
        if (pos != 1 && pos != 2) {
            zu_log("f4_do_hex1: illegal position parameter (%d), must be 1 or 2, skipping CHEX1 element\n",
                   pos);
            trailer_ecg(s, element);
            return true;
        }
    }
    if (!grids_in_table(s, g, 8, element)) return true;
    // Corners are numbered from 1, two triangles to a side: 1 2 5 and 2 6 5 cover the side
    // 1-2-6-5. The faces join the section's mesh, and sides collapsed to a line lose their
    // degenerate triangles.
    static const int tri[12][3] = {{1, 2, 5}, {2, 6, 5}, {2, 3, 6}, {3, 7, 6}, {3, 4, 7}, {4, 8, 7},
                                   {4, 1, 8}, {1, 5, 8}, {5, 7, 8}, {5, 6, 7}, {1, 2, 3}, {1, 3, 4}};
    for (const auto &t : tri) f4_Add_bot_face(s, g[t[0] - 1], g[t[1] - 1], g[t[2] - 1], pos, thick);
    return true;
}

bool f4_do_hex2(State &s) {
    const int element = ifield(s, 2);
    if (s.pass == 0) {
        // This element is written as a solid of its own and does not set s.bot, so it has to ask
        // for the region name itself.
        make_region_name(s, s.group_id, s.comp_id);
        return read_continuation(s, "CHEX2", element, false, 0);
    }
    int g[8];
    bool matched = false;
    if (!read_hex_grids(s, "CHEX2", element, g, matched)) return false;
    if (!matched) return true;
    if (!grids_in_table(s, g, 8, element)) return true;
    // An eight-cornered solid made from the grids in card order. Section mode and thickness play
    // no part here.
    fastf_t pts[24];
    for (int i = 0; i < 8; ++i) VMOVE(&pts[3 * i], s.grid_points[g[i]]);
    mk_arb8(s.output, solid_name(s, 'b', element, 0).c_str(), pts);
    return true;
}

void f4_do_cline(State &s) {
    if (s.options->debug_mode) zu_log("f4_do_cline: %s\n", s.line);
    if (s.pass == 0) {
        make_region_name(s, s.group_id, s.comp_id);
        return;
    }
    const int element = ifield(s, 2);
    const int g1 = ifield(s, 4);
    if (!in_grids(s, g1)) {
        zu_log("Illegal grid point (%d) in CLINE, skipping\n", g1);
        trailer_ecg(s, element);
        return;
    }
    const int g2 = ifield(s, 5);
    if (!in_grids(s, g2)) {
        zu_log("Illegal grid point in CLINE (%d), skipping\n", g2);
        trailer_ecg(s, element);
        return;
    }
    // Equal grids would make the height vector zero and leave the cylinder without a direction.
    if (g1 == g2) {
        zu_log("Illegal grid points in CLINE (%d and %d), skipping\n", g1, g2);
        trailer_ecg(s, element);
        return;
    }
    const double thick = ffield(s, 8) * kInch, radius = ffield(s, 9) * kInch;
    vect_t height;
    VSUB2(height, s.grid_points[g2], s.grid_points[g1]);
    mk_cline(s.output, solid_name(s, 'l', element, 0).c_str(), s.grid_points[g1], height, radius, thick);
}

void f4_do_sphere(State &s) {
    if (s.pass == 0) {
        make_region_name(s, s.group_id, s.comp_id);
        return;
    }
    const int element = ifield(s, 2);
    const int center = ifield(s, 4);
    // Kept in inches until the plate branch converts it; a sphere in volume mode does not use it.
    double thick = ffield(s, 8);
    const double radius = ffield(s, 9) * kInch;
    if (radius <= 0) {
        zu_log("f4_do_sphere: illegal radius (%f), skipping sphere\n", radius);
        trailer_ecg(s, element);
        return;
    }
    if (!in_grids(s, center)) {
        zu_log("f4_do_sphere: illegal grid number for center point %d, skipping sphere\n", center);
        trailer_ecg(s, element);
        return;
    }
    if (s.mode == 2) {
        mk_sph(s.output, solid_name(s, 's', element, 0).c_str(), s.grid_points[center], radius);
        return;
    }
    // A plate sphere is an outer sphere, part 1, less an inner one, part 2, and the combination of
    // the two takes part 0. Only part 0 enters the component, so the inner sphere is not added as
    // material.
    zu_list members;
    ZU_LIST_INIT(&members);
    const std::string outer = solid_name(s, 's', element, 1);
    mk_sph(s.output, outer.c_str(), s.grid_points[center], radius);
    add_member(outer, &members, WMOP_UNION);
    thick *= kInch;
    // A wall at least as thick as the radius leaves no cavity: with radius 1 and thickness 1.5 the
    // inner sphere is left out and the ball stays full.
    if (thick > 0 && radius - thick <= 0) {
        zu_log("f4_do_sphere: illegal thickness (%f), skipping inner sphere\n", thick);
        trailer_ecg(s, element);
    } else {
        const std::string inner = solid_name(s, 's', element, 2);
        mk_sph(s.output, inner.c_str(), s.grid_points[center], radius - thick);
        add_member(inner, &members, WMOP_SUBTRACT);
    }
    write_combination(s, solid_name(s, 's', element, 0), &members);
}

// In volume mode writes one truncated cone. In plate mode it subtracts an inner cone whose ends
// are moved in wherever the card asks for a closed end.
bool f4_do_ccone1(State &s) {
    const int element = ifield(s, 2);
    if (s.pass == 0) {
        make_region_name(s, s.group_id, s.comp_id);
        return read_continuation(s, "CCONE1", element, false, 0);
    }
    const int g1 = ifield(s, 4), g2 = ifield(s, 5);
    const double t = ffield(s, 8), r1 = ffield(s, 9);
    const int c1 = ifield(s, 10);
    if (!read_continuation(s, "CCONE1", element, true, c1)) return false;
    const int cont = ifield(s, 1);
    // Unlike for the hexahedra, a continuation number that differs is only reported, and the radii
    // on that card are used all the same.
    if (cont != c1) {
        zu_log("WARNING: CCONE1 continuation flags disagree, %d vs %d\n", c1, cont);
        trailer_group(s, element);
    }
    const double r2 = ffield(s, 2);
    const int end1 = ifield(s, 3), end2 = ifield(s, 4);
    if (r1 < 0 || r2 < 0) {
        zu_log("ERROR: CCONE1 has illegal radii, %f and %f\n", r1, r2);
        trailer_group(s, element);
        zu_log("\tCCONE1 solid ignored\n");
        return true;
    }
    if (s.mode == 1) {
        if (t <= 0) {
            zu_log("WARNING: Plate mode CCONE1 has illegal thickness (%f)\n", t);
            trailer_group(s, element);
            zu_log("\tCCONE1 solid plate mode overridden, now being treated as volume mode\n");
            // The rest of the section stays in volume mode; the region keeps its plate kind.
            s.mode = 2;
        }
        // The cone is refused only if the wall uses up the radius at both ends. Radii 1 and 0.5
        // with thickness 1 are refused; with 2 instead of 1 a cavity remains at the wide end.
        if (s.min_radius > (r1 - t) * kInch && s.min_radius > (r2 - t) * kInch) {
            zu_log("ERROR: Plate mode CCONE1 has too large thickness (%f)\n", t);
            trailer_group(s, element);
            zu_log("\tCCONE1 solid ignored\n");
            return true;
        }
    }
    if (!in_grids(s, g1) || !in_grids(s, g2) || g1 == g2) {
        zu_log("ERROR: CCONE1 has illegal grid points (%d and %d)\n", g1, g2);
        trailer_group(s, element);
        zu_log("\tCCONE1 solid ignored\n");
        return true;
    }
    const double *P1 = s.grid_points[g1], *P2 = s.grid_points[g2];
    vect_t H;
    VSUB2(H, P2, P1);
    const double L = MAGNITUDE(H);
    vect_t u;
    VSCALE(u, H, 1.0 / L);
    // A radius of zero, the tip of a cone, is raised to the tiny minimum, so that the solid keeps
    // a nonzero radius at both ends.
    const double R1 = std::max(r1 * kInch, s.min_radius), R2 = std::max(r2 * kInch, s.min_radius);
    if (s.mode == 2) {
        mk_trc_h(s.output, solid_name(s, 'c', element, 0).c_str(), P1, H, R1, R2);
        return true;
    }
    zu_list members;
    ZU_LIST_INIT(&members);
    const std::string outer = solid_name(s, 'c', element, 1);
    mk_trc_h(s.output, outer.c_str(), P1, H, R1, R2);
    add_member(outer, &members, WMOP_UNION);
    const double tm = t * kInch;
    // Thickness is measured square to the sloping wall, so across the axis the wall is wider. With
    // L 40 and radii 30 apart the cosine is 40/50 = 0.8, and a thickness of 4 becomes sw = 5.
    const double cosa = L / sqrt(L * L + (R2 - R1) * (R2 - R1));
    const double sw = tm / cosa;
    point_t B, T;
    double q1, q2;
    // End code 1 is an open end, where the cavity starts at the grid itself. Otherwise it starts
    // one thickness further in and leaves a cap.
    if (end1 == 1) {
        VMOVE(B, P1);
        q1 = R1 - sw;
    } else {
        VJOIN1(B, P1, tm, u);
        // The outer radius at the new base less the wall. With radii 20 and 50, L 40, tm 4 and sw
        // 5 this is 20 + 3 - 5 = 18.
        q1 = R1 + tm * (R2 - R1) / L - sw;
    }
    // The wall closes the narrow end, so the base moves along the axis to where the cavity begins.
    // With radii 2 and 32, L 40 and sw 5, q1 is -3 and the shift is 40 * -3 / -30 = 4, where the
    // outer radius is just 5.
    if (q1 < 0) {
        VJOIN1(B, B, L * q1 / (R1 - R2), u);
        q1 = s.min_radius;
    } else {
        q1 = std::max(q1, s.min_radius);
    }
    if (end2 == 1) {
        VMOVE(T, P2);
        q2 = R2 - sw;
    } else {
        // The same steps as at the first end, mirrored: shifts run back from P2 towards P1, hence
        // the negative sign.
        VJOIN1(T, P2, -tm, u);
        q2 = R2 + tm * (R1 - R2) / L - sw;
    }
    if (q2 < 0) {
        VJOIN1(T, T, -L * q2 / (R2 - R1), u);
        q2 = s.min_radius;
    } else {
        q2 = std::max(q2, s.min_radius);
    }
    vect_t inner_h;
    VSUB2(inner_h, T, B);
    // If the two ends of the cavity have met or passed each other, its height no longer points
    // along the cone. The cavity is then left out and the cone stays full.
    if (VDOT(inner_h, H) <= 0) {
        zu_log("ERROR: CCONE1 height (%f) too small for thickness (%f)\n", L / kInch, t);
        trailer_group(s, element);
        zu_log("\tCCONE1 inner solid ignored\n");
    } else {
        const std::string inner = solid_name(s, 'c', element, 2);
        mk_trc_h(s.output, inner.c_str(), B, inner_h, q1, q2);
        add_member(inner, &members, WMOP_SUBTRACT);
    }
    write_combination(s, solid_name(s, 'c', element, 0), &members);
    return true;
}

// Takes outer and inner radii straight from the cards, so no wall has to be computed and the
// section mode is not consulted.
bool f4_do_ccone2(State &s) {
    const int element = ifield(s, 2);
    if (s.pass == 0) {
        make_region_name(s, s.group_id, s.comp_id);
        return read_continuation(s, "CCONE2", element, false, 0);
    }
    const int g1 = ifield(s, 4), g2 = ifield(s, 5);
    double ro1 = ffield(s, 9) * kInch;
    const int c1 = ifield(s, 10);
    if (!read_continuation(s, "CCONE2", element, true, c1)) return false;
    const int cont = ifield(s, 1);
    if (cont != c1) {
        zu_log("WARNING: CCONE2 continuation flags disagree, %d vs %d\n", c1, cont);
        trailer_group(s, element);
    }
    double ro2 = ffield(s, 2) * kInch;
    double ri1 = ffield(s, 3) * kInch, ri2 = ffield(s, 4) * kInch;
    if (g1 == g2) {
        zu_log("ERROR: CCONE2 has same endpoints %d and %d\n", g1, g2);
        trailer_group(s, element);
        return true;
    }
    if (ro1 < 0 || ro2 < 0 || ri1 < 0 || ri2 < 0) {
        zu_log("ERROR: CCONE2 has illegal radii %f %f %f %f\n", ro1, ro2, ri1, ri2);
        trailer_group(s, element);
        return true;
    }
    const int g[2] = {g1, g2};
    if (!grids_in_table(s, g, 2, element)) return true;
    vect_t H;
    VSUB2(H, s.grid_points[g2], s.grid_points[g1]);
    ro1 = std::max(ro1, s.min_radius);
    ro2 = std::max(ro2, s.min_radius);
    // Without an inner radius at either end the cone is full and a single solid will do. If just
    // one is zero, the cavity narrows to the minimum radius there.
    if (ri1 <= 0 && ri2 <= 0) {
        mk_trc_h(s.output, solid_name(s, 'd', element, 0).c_str(), s.grid_points[g1], H, ro1, ro2);
        return true;
    }
    zu_list members;
    ZU_LIST_INIT(&members);
    const std::string outer = solid_name(s, 'd', element, 1);
    mk_trc_h(s.output, outer.c_str(), s.grid_points[g1], H, ro1, ro2);
    add_member(outer, &members, WMOP_UNION);
    const std::string inner = solid_name(s, 'd', element, 2);
    // The cavity runs the full length between the same two grids, which leaves both ends open.
    mk_trc_h(s.output, inner.c_str(), s.grid_points[g1], H, std::max(ri1, s.min_radius),
             std::max(ri2, s.min_radius));
    add_member(inner, &members, WMOP_SUBTRACT);
    write_combination(s, solid_name(s, 'd', element, 0), &members);
    return true;
}

// Builds up to three cone pieces along four grids, with outer radii in fields 2 to 5 of the
// continuation and inner radii in fields 6 to 9.
bool f4_do_ccone3(State &s) {
    const int element = ifield(s, 2);
    if (s.pass == 0) {
        make_region_name(s, s.group_id, s.comp_id);
        return read_continuation(s, "CCONE3", element, false, 0);
    }
    int g[4];
    for (int i = 0; i < 4; ++i) g[i] = ifield(s, 4 + i);
    char c1[9];
    // Copied, closing zero included, because the next get_field call overwrites the shared buffer.
    // The two flags are compared as text here, not as numbers.
    memcpy(c1, get_field(s, 10), sizeof(c1));
    if (!get_line(s)) {
        zu_log("Unexpected EOF while reading continuation card for CCONE3\n");
        zu_log("\tgroup_id = %d, comp_id = %d, element_id = %d, c1 = %8.8s\n", s.group_id, s.comp_id,
               element, c1);
        return false;
    }
    char c2[9];
    memcpy(c2, get_field(s, 1), sizeof(c2));
    if (strncmp(c1, c2, 8) != 0) {
        zu_log("WARNING: CCONE3 continuation flags disagree, %8.8s vs %8.8s\n", c1, c2);
        trailer_group(s, element);
    }
    double ro[4], ri[4];
    bool ro_given[4], ri_given[4];
    for (int i = 0; i < 4; ++i) {
        for (int inner = 0; inner < 2; ++inner) {
            const char *f = get_field(s, (inner ? 6 : 2) + i);
            // Eight blanks mark a radius that was left out and has to be filled in below; a
            // written 0 is a radius like any other.
            const bool given = strcmp(f, "        ") != 0;
            const double v = atof(f) * kInch;
            if (v < 0) {
                zu_log("ERROR: CCONE3 has illegal radius %f\n", v);
                trailer_group(s, element);
                return true;
            }
            (inner ? ri : ro)[i] = v;
            (inner ? ri_given : ro_given)[i] = given;
        }
    }
    for (int end : {0, 3}) {
        if (!ro_given[end] && !ri_given[end]) {
            zu_log("ERROR: both inner and outer radii at g%d of a CCONE3 are undefined\n", end + 1);
            trailer_group(s, element);
            return true;
        }
        // With one radius given at an end, the other takes its value, so the wall has no thickness
        // there. This must precede the interpolation, which starts from the end radii.
        if (!ro_given[end]) ro[end] = ri[end];
        if (!ri_given[end]) ri[end] = ro[end];
    }
    if (!grids_in_table(s, g, 4, element)) return true;
    const double *P[4] = {s.grid_points[g[0]], s.grid_points[g[1]], s.grid_points[g[2]],
                          s.grid_points[g[3]]};
    // Distances along the axis: A is the whole length and a, b and c are its three pieces. The
    // subtraction assumes that the grids lie in order on one line.
    const double A = DIST_PNT_PNT(P[3], P[0]), a = DIST_PNT_PNT(P[1], P[0]);
    const double b = DIST_PNT_PNT(P[2], P[0]) - a, c = A - a - b;
    for (int inner = 0; inner < 2; ++inner) {
        double *r = inner ? ri : ro;
        const bool *given = inner ? ri_given : ro_given;
        // A missing middle radius lies on the straight line between its nearest known neighbours.
        // With pieces 1, 1 and 2 and end radii 4 and 8, r[1] becomes 5 and then r[2] = 5 + 1 * 3 /
        // 3 = 6. The second step needs the first.
        if (!given[1]) r[1] = given[2] ? r[0] + a * (r[2] - r[0]) / (a + b) : r[0] + a * (r[3] - r[0]) / A;
        if (!given[2]) r[2] = r[1] + b * (r[3] - r[1]) / (b + c);
        // Written as a negated comparison so that a NaN, which coinciding grids can produce
        // through 0/0, is replaced by the minimum as well.
        for (int i = 0; i < 4; ++i)
            if (!(r[i] >= s.min_radius)) r[i] = s.min_radius;
    }
    zu_list members;
    ZU_LIST_INIT(&members);
    for (int k = 0; k < 3; ++k) {
        // Two equal grids make a piece of no length, and two minimum radii a piece of no width;
        // both are left out.
        if (g[k] == g[k + 1]) continue;
        if (ro[k] == s.min_radius && ro[k + 1] == s.min_radius) continue;
        vect_t H;
        VSUB2(H, P[k + 1], P[k]);
        const std::string outer = solid_name(s, 'e', element, k + 1);
        mk_trc_h(s.output, outer.c_str(), P[k], H, ro[k], ro[k + 1]);
        add_member(outer, &members, WMOP_UNION);
        if (ri[k] == s.min_radius && ri[k + 1] == s.min_radius) continue;
        // Outer pieces are parts 1, 2 and 3 and inner ones 11, 22 and 33, so the names do not
        // clash. An inner piece is added directly after the outer one it is cut from.
        const std::string inner = solid_name(s, 'e', element, 11 * (k + 1));
        mk_trc_h(s.output, inner.c_str(), P[k], H, ri[k], ri[k + 1]);
        add_member(inner, &members, WMOP_SUBTRACT);
    }
    write_combination(s, solid_name(s, 'e', element, 0), &members);
    return true;
}

// ---- Passes ---------------------------------------------------------------------------------------

void Process_hole_wall(State &s) {
    if (s.options->verbosity_level) zu_log("Scanning for HOLE, WALL, and COMPSPLT cards...\n");
    if (s.options->debug_mode) zu_log("Process_hole_wall\n");
    rewind(s.input);
    while (get_line(s) && s.line[0]) {
        if (is_card(s, "ENDDATA")) break;
        if (is_card(s, "HOLE")) {
            f4_do_hole_wall(s, 1);
        } else if (is_card(s, "WALL")) {
            f4_do_hole_wall(s, 2);
        } else if (is_card(s, "COMPSPLT")) {
            auto *c = static_cast<compsplt *>(zu_calloc(1, sizeof(compsplt), "compsplt"));
            c->ident_to_split = ident(ifield(s, 2), ifield(s, 3));
            const int ng = ifield(s, 4), nc = ifield(s, 5);
            c->new_ident = ident(ng, nc);
            c->z = ffield(s, 6) * kInch;
            // Appended at the end, so for a component split twice make_regions finds the card that
            // came first in the file.
            compsplt **tail = &s.splits;
            while (*tail) tail = &(*tail)->next;
            *tail = c;
            // The new half has no section of its own, so its region name is made here. The node
            // records the current s.mode, which is why SECTION cards are followed in this scan.
            make_region_name(s, ng, nc);
        } else if (is_card(s, "SECTION")) {
            s.mode = ifield(s, 4);
            if (s.mode != 1 && s.mode != 2) {
                zu_log("Illegal mode (%d) for group %d component %d, using volume mode\n", s.mode,
                       s.group_id, s.comp_id);
                s.mode = 2;
            }
        }
    }
    if (s.options->debug_mode) {
        zu_log("At end of Process_hole_wall:\n");
        log_holes(s);
    }
}

int Process_input(State &s, int pass) {
    if (s.options->debug_mode) zu_log("\n\nProcess_input(pass = %d)\n", pass);
    // Cleared so that the first SECTION card of this pass does not close the last section of the
    // previous one. The caller must rewind the file beforehand.
    s.region_id = 0;
    s.pass = pass;
    next_card(s);
    while (true) {
        bool ok = true;
        if (is_card(s, "vehicle")) {
            if (pass == 0) {
                // The title is taken from column 9 on, at most 16 characters. If it stays empty,
                // fastgen4_read uses the file path as the title instead.
                memset(s.vehicle, 0, sizeof(s.vehicle));
                if (strlen(s.line) > 8) strncpy(s.vehicle, s.line + 8, 16);
                mk_id_units(s.output, s.vehicle, "in");
            }
        } else if (is_card(s, "HOLE") || is_card(s, "WALL") || is_card(s, "COMPSPLT")) {
        } else if (is_card(s, "CBACKING")) {
            // Both component pairs are turned into region identifiers and field 6 into
            // millimetres; the other numbers pass through as read.
            if (pass == 1 && s.vorsk_fp)
                fprintf(s.vorsk_fp, "CBACKING %d %d %g %g %d\n", ident(ifield(s, 2), ifield(s, 3)),
                        ident(ifield(s, 4), ifield(s, 5)), ffield(s, 6) * kInch, ffield(s, 7),
                        ifield(s, 8));
        } else if (is_card(s, "CHGCOMP")) {
            if (pass == 1 && s.vorsk_fp) fprintf(s.vorsk_fp, "%s\n", s.line);
        } else if (is_card(s, "SECTION")) {
            f4_do_section(s, 0);
        } else if (is_card(s, "$NAME")) {
            f4_do_name(s);
        } else if (is_card(s, "$COMMENT")) {
        } else if (is_card(s, "GRID")) {
            ok = f4_do_grid(s);
        } else if (is_card(s, "CLINE")) {
            f4_do_cline(s);
        } else if (is_card(s, "CHEX1")) {
            ok = f4_do_hex1(s);
        } else if (is_card(s, "CHEX2")) {
            ok = f4_do_hex2(s);
        } else if (is_card(s, "CTRI")) {
            f4_do_tri(s);
        } else if (is_card(s, "CQUAD")) {
            f4_do_quad(s);
        } else if (is_card(s, "CCONE1")) {
            ok = f4_do_ccone1(s);
        } else if (is_card(s, "CCONE2")) {
            ok = f4_do_ccone2(s);
        } else if (is_card(s, "CCONE3")) {
            ok = f4_do_ccone3(s);
        } else if (is_card(s, "CSPHERE")) {
            f4_do_sphere(s);
        } else if (is_card(s, "ENDDATA")) {
            // Closes the last section, for which no further SECTION card will come; without this
            // call its mesh would not be written.
            f4_do_section(s, 1);
            if (s.options->debug_mode) {
                zu_log("At pass %d:\n", pass);
                List_names(s);
            }
            return 1;
        } else {
            zu_log("ERROR: skipping unrecognized data type\n%s\n", s.line);
        }
        // Handlers return false when a continuation is missing or a grid number is bad. The pass
        // then ends without closing the current section.
        if (!ok) return 0;
        next_card(s);
    }
}

// ---- Assembly -------------------------------------------------------------------------------------

void make_regions(State &s) {
    zu_list holes_members;
    ZU_LIST_INIT(&holes_members);
    // The regions are gathered first because the loop below walks the tree again for each of them,
    // and both walks would use the same stack.
    std::vector<name_tree *> regions;
    walk(s, true, [&](name_tree *p) {
        if (p->inner == -1) regions.push_back(p);
    });
    for (name_tree *v : regions) {
        const int id = v->region_id;
        // Hole components stay in even when the list does not name them, since the regions they
        // are cut from refer to their solids.
        if (!s.region_list.empty() && !list_holds(s, id) && !is_a_hole(s, id)) continue;
        zu_list members;
        ZU_LIST_INIT(&members);
        char solids[64];
        snprintf(solids, sizeof(solids), "solids_%d.s", id);
        walk(s, false, [&](name_tree *p) {
            // Picks the solids filed under the negated identifier. Parts other than 0 are skipped
            // because they are already inside their element's combination.
            if (p->region_id == -id && p->inner == 0 && !mk_addmember(p->name, &members, nullptr, WMOP_UNION))
                zu_log("make_regions: mk_addmember failed to add %s to %s\n", p->name, solids);
        });
        // A name without solids makes no region. This includes the new half of a split, whose
        // region is written together with the component it is cut from.
        if (ZU_LIST_IS_EMPTY(&members)) continue;
        if (mk_comb(s.output, solids, &members, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 1, 1))
            zu_log("Failed to make combination of solids (%s)!\n\tRegion %s is in ERROR!\n", solids, v->name);
        mk_freemembers(&members);
        // A hole gets no region of its own: its solids go into the holes group, and f4_do_groups
        // passes it over too.
        if (is_a_hole(s, id)) {
            if (!mk_addmember(solids, &holes_members, nullptr, WMOP_UNION))
                zu_log("make_regions: mk_addmember failed to add %s to holes group\n", solids);
            continue;
        }
        const hole_list *h = nullptr;
        // HOLE and WALL records both serve here, as both kinds of member are subtracted; the first
        // record for the component is used.
        for (const holes *e = s.hole_head; e; e = e->next)
            if (ident(e->group, e->component) == id) {
                h = e->members;
                break;
            }
        const compsplt *c = nullptr;
        for (const compsplt *e = s.splits; e; e = e->next)
            if (e->ident_to_split == id) {
                c = e;
                break;
            }
        s.mode = v->mode;
        if (s.options->debug_mode) zu_log("Build region for %s %d, mode = %d\n", v->name, id, s.mode);
        const int kind = s.mode == 1 ? 'P' : 'V';
        if (s.options->verbosity_level)
            zu_log(s.mode == 1 ? "Making region: %s (PLATE)\n" : "Making region: %s (VOLUME)\n", v->name);
        auto add_holes = [&](zu_list *list) {
            for (const hole_list *m = h; m; m = m->next) {
                char name[64];
                snprintf(name, sizeof(name), "solids_%d.s", ident(m->group, m->component));
                mk_addmember(name, list, nullptr, WMOP_SUBTRACT);
            }
        };
        // The component's solids come first, so that what follows is intersected with them or
        // subtracted from them.
        mk_addmember(solids, &members, nullptr, WMOP_UNION);
        if (!c) {
            add_holes(&members);
            mk_comb(s.output, v->name, &members, kind, nullptr, nullptr, color_of(s, id), id, 0, 1, 100,
                    0, 0, 0);
            mk_freemembers(&members);
            continue;
        }
        char splt[64];
        snprintf(splt, sizeof(splt), "splt_%d.s", id);
        const vect_t normal = {0, 0, 1};
        // The cutting plane is z = c->z. The component keeps the side inside this half-space, and
        // the new region is the same solids with the half-space subtracted.
        mk_half(s.output, splt, normal, c->z);
        mk_addmember(splt, &members, nullptr, WMOP_INTERSECT);
        add_holes(&members);
        mk_comb(s.output, v->name, &members, kind, nullptr, nullptr, color_of(s, id), id, 0, 1, 100, 0,
                0, 0);
        // The list is emptied before it is refilled; otherwise the second region would also
        // contain the members of the first.
        mk_freemembers(&members);
        mk_addmember(solids, &members, nullptr, WMOP_UNION);
        mk_addmember(splt, &members, nullptr, WMOP_SUBTRACT);
        add_holes(&members);
        const name_tree *other = search_ident(s, c->new_ident);
        char fallback[64];
        snprintf(fallback, sizeof(fallback), "comp_%d.r", c->new_ident);
        // The second half is written with the kind of the component it came from, but with the
        // colour and identifier of its own number. The holes are subtracted from both halves.
        mk_comb(s.output, other ? other->name : fallback, &members, kind, nullptr, nullptr,
                color_of(s, c->new_ident), c->new_ident, 0, 1, 100, 0, 0, 0);
        mk_freemembers(&members);
    }
    if (!ZU_LIST_IS_EMPTY(&holes_members) &&
        mk_comb(s.output, "holes", &holes_members, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 1, 1))
        zu_log("Failed to make holes group!\n");
    mk_freemembers(&holes_members);
}

void f4_do_groups(State &s) {
    if (s.options->debug_mode) zu_log("f4_do_groups\n");
    walk(s, true, [&](name_tree *p) {
        // Identifiers below 1 are left out, since dividing a negative one by 1000 could index in
        // front of the table.
        if (p->in_comp_group || p->region_id < 1 || is_a_hole(s, p->region_id)) return;
        if (!s.group_head) {
            // One list per thousand: a highest identifier of 5347 gives six lists, 0 to 5. Region
            // 3001 goes into list 3 and so into 3xxx_series. The table is made only once a region
            // needs it.
            s.group_count = static_cast<size_t>(s.region_id_max / 1000 + 1);
            s.group_head = static_cast<zu_list *>(
                zu_calloc(s.group_count, sizeof(zu_list), "group_head"));
            for (size_t i = 0; i < s.group_count; ++i) ZU_LIST_INIT(&s.group_head[i]);
            zu_log("ptr->region_id=%d region_id_max=%d new_cnt=%zu\n", p->region_id, s.region_id_max,
                   s.group_count);
        }
        mk_addmember(p->name, &s.group_head[p->region_id / 1000], nullptr, WMOP_UNION);
        p->in_comp_group = 1;
    });
    zu_list all;
    ZU_LIST_INIT(&all);
    // Without a table group_count is still 0, so the loop does not run and the group all is not
    // written.
    for (size_t g = 0; g < s.group_count; ++g) {
        if (ZU_LIST_IS_EMPTY(&s.group_head[g])) continue;
        const std::string name = std::to_string(g) + "xxx_series";
        mk_comb(s.output, name.c_str(), &s.group_head[g], 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0,
                0, 0);
        mk_freemembers(&s.group_head[g]);
        if (!mk_addmember(name.c_str(), &all, nullptr, WMOP_UNION))
            zu_log("f4_do_groups: mk_addmember failed to add %s to group all\n", name.c_str());
    }
    if (!ZU_LIST_IS_EMPTY(&all))
        mk_comb(s.output, "all", &all, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
    mk_freemembers(&all);
}

// ---- The filter -------------------------------------------------------------------------------------

void free_state(State &s) {
    // Serves every way out of fastgen4_read, including failures before any card was read, so
    // files, lists and arrays may each still be absent.
    if (s.input) fclose(s.input);
    if (s.plot_fp) fclose(s.plot_fp);
    if (s.vorsk_fp) fclose(s.vorsk_fp);
    free_tree(s);
    for (zu_list *l = s.colors.forw; l != &s.colors;) {
        // The next link is read before the record is freed, as it lies inside that record.
        zu_list *next = l->forw;
        zu_free(l, "fast4_color");
        l = next;
    }
    ZU_LIST_INIT(&s.colors);
    while (s.hole_head) {
        holes *h = s.hole_head;
        s.hole_head = h->next;
        while (h->members) {
            hole_list *m = h->members;
            h->members = m->next;
            zu_free(m, "hole_list");
        }
        zu_free(h, "holes");
    }
    while (s.splits) {
        compsplt *c = s.splits;
        s.splits = c->next;
        zu_free(c, "compsplt");
    }
    if (s.group_head) {
        for (size_t i = 0; i < s.group_count; ++i) mk_freemembers(&s.group_head[i]);
        zu_free(s.group_head, "group_head");
    }
    zu_free(s.grid_points, "grid_points");
    if (s.faces) zu_free(s.faces, "faces");
    if (s.thickness) zu_free(s.thickness, "thickness");
    if (s.facemode) zu_free(s.facemode, "facemode");
}

int fastgen4_read(gcv_context *context, const gcv_opts *opts, const void *options_data,
                  const char *path) {
    const auto *ropts = static_cast<const fastgen4_read_options *>(options_data);
    // Starts with null pointers and zero counts; free_state depends on this when the setup stops
    // halfway.
    State s{};
    s.options = opts;
    s.min_radius = 6.324555320336758e-20;
    s.grid_size = kGridStep;
    s.grid_points = static_cast<point_t *>(zu_calloc(s.grid_size, sizeof(point_t), "grid_points"));
    s.stack.reserve(64);
    s.stack2.reserve(64);
    ZU_LIST_INIT(&s.colors);
    s.group_id = s.comp_id = -1;
    // The objects are written into the caller's open database through this handle.
    s.output = wdb_dbopen(context->dbip, RT_WDB_TYPE_DB_INMEM);

    if (ropts->vorsk && !(s.vorsk_fp = fopen(ropts->vorsk, "wb"))) {
        zu_log("Unable to open VORSK file (%s)\n\tno VORSK file created\n", ropts->vorsk);
        free_state(s);
        return 0;
    }
    if (!(s.input = fopen(path, "rb"))) {
        zu_log("Cannot open FASTGEN4 file (%s)\n", path);
        free_state(s);
        return 0;
    }
    if (ropts->plot && !(s.plot_fp = fopen(ropts->plot, "wb"))) {
        zu_log("Cannot open plot file (%s)\n", ropts->plot);
        free_state(s);
        return 0;
    }
    if (zu_debug) {
        zu_printb("libtracer RT_G_DEBUG", static_cast<unsigned long>(zu_debug), "\020");
        zu_log("\n");
    }
    if (nmg_debug) {
        zu_printb("libtracer nmg_debug", nmg_debug, "\020");
        zu_log("\n");
    }
    if (ropts->colors) read_colors(s, ropts->colors);
    // Must come before the prescan, where the holes of listed components are added to the list. An
    // empty list means that sections are not filtered.
    if (ropts->sections) read_sections(s, ropts->sections);

    // The prescan has to know its pass number, because f4_do_hole_wall does nothing in pass 0 or
    // later. Holes and splits must be complete before regions are built.
    s.pass = -1;
    Process_hole_wall(s);
    rewind(s.input);
    if (opts->verbosity_level) zu_log("Building component names....\n");
    if (Process_input(s, 0)) {
        rewind(s.input);
        // Waits until pass 0 is over, as only then is it known whether the file had a vehicle card
        // with a title.
        if (!s.vehicle[0]) mk_id_units(s.output, path, "in");
        if (opts->verbosity_level) zu_log("Building components....\n");
        if (Process_input(s, 1)) {
            if (opts->verbosity_level) zu_log("Building regions and groups....\n");
            // Regions need the solids of pass 1 and the names of pass 0, so they are built only if
            // both passes reached the end of the data.
            make_regions(s);
            f4_do_groups(s);
            if (opts->debug_mode) log_holes(s);
            if (opts->verbosity_level) zu_log("%d components converted\n", s.comp_count);
        }
    }
    free_state(s);
    return 1;
}

}  // namespace fastgen4_read

const gcv_filter gcv_conv_fastgen4_read = {"FASTGEN4 Reader", GCV_FILTER_READ, fastgen4_read::kModelFastgen, nullptr,
                                           fastgen4_read::create_opts, fastgen4_read::free_opts,
                                           fastgen4_read::fastgen4_read};
