// VRML 2.0 scene parsing: the content test, the text preparation, the tokenizer, and the loose
// token-driven parser that builds thirteen node types with DEF, USE and PROTO.
//
// Every byte of the file is hostile: tokens are cut after 511 characters, nodes nested deeper
// than 1,000 levels are parsed as nothing, and USE and prototype copies stop once they would
// exceed 1,000,000 nodes (or 20,000,000 indices and point numbers) in a run, so that no file
// exhausts the stack or memory. Tree walks use explicit stacks.

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "vrml.h"

namespace {

// Indexed by vrml_node_type, so the order must follow the enum; slot 0 is null because the numbers
// start at 1.
const char *const kNodeNames[] = {nullptr,    "Appearance", "Box",   "Cone",     "Coordinate",
                                  "Cylinder", "Group",      "IndexedFaceSet", "IndexedLineSet",
                                  "Material", "Shape",      "Sphere", "Transform", "PROTO"};

// Only a word listed here is offered to read_field. Several of these names have no branch there
// and are then handled like any other word, so a new field needs both an entry here and a branch
// there.
const char *const kFieldNames[] = {
    "rotation",  "scaleFactor",  "translation", "set_orientation", "set_position",
    "solid",     "tessellation", "scale",       "radius",          "point",
    "normal",    "color",        "index",       "position",        "scaleOrientation",
    "location",  "colorPerVertex", "center",    "normalPerVertex", "segments",
    "texture",   "colorIndex",   "geometry",    "data",            "string",
    "children",  "bottomRadius", "name",        "texCoord",        "texCoordIndex",
    "url",       "coord",        "shaders",     "coordIndex",      "orientation",
    "appearance", "height",      "size",        "bottom",          "side",
    "top",       "diffuseColor", "ccw",         "convex"};

uint32_t node_type(const std::string &name) {
    // Starting at 1 keeps the null slot out of the comparison, which a std::string could not
    // survive. The result 0 stands for an unknown name.
    for (uint32_t t = VRML_APPEARANCE; t <= VRML_PROTO; ++t)
        if (name == kNodeNames[t]) return t;
    return 0;
}

bool is_field(const std::string &word) {
    for (const char *f : kFieldNames)
        if (word == f) return true;
    return false;
}

// Makes a node with the defaults of its type. The store is a deque because growing it at the end
// leaves earlier nodes where they are, so the plain pointers in children, defs, protos and top
// stay valid as long as the parser lives.
vrml_node *new_node(vrml_parser &p, uint32_t type) {
    vrml_node &n = p.store.emplace_back();
    n.type = type;
    n.type_name = kNodeNames[type];
    switch (type) {
        case VRML_BOX:
            n.size[0] = n.size[1] = n.size[2] = 2;
            break;
        case VRML_CONE:
            n.bottom_radius = 1;
            n.height = 2;
            break;
        case VRML_CYLINDER:
            n.radius = 1;
            n.height = 2;
            break;
        case VRML_INDEXED_FACE_SET:
        case VRML_INDEXED_LINE_SET:
            n.mesh = 1;
            break;
        case VRML_MATERIAL:
            n.diffuse_color[0] = n.diffuse_color[1] = n.diffuse_color[2] = 0.8f;
            break;
        case VRML_SPHERE:
            n.radius = 1;
            break;
        case VRML_TRANSFORM:
            // The struct starts with a zero scale, which would flatten everything below a
            // Transform that gives none; the identity matrix likewise stands for no rotation.
            n.scale[0] = n.scale[1] = n.scale[2] = 1;
            for (int i = 0; i < 16; ++i) n.matrix[i] = (i % 5 == 0) ? 1.0 : 0.0;
            break;
        default:
            break;
    }
    return &n;
}

// The fields a copy of the node carries, by its type.
void copy_fields(vrml_node &to, const vrml_node &from) {
    // The matrix goes along with the rotation because only reading a "rotation" field computes it.
    // Built parameters are not carried over: vrml_node_params fills them for originals and copies
    // alike, after parsing.
    switch (from.type) {
        case VRML_BOX:
            std::copy(from.size, from.size + 3, to.size);
            break;
        case VRML_CONE:
            to.bottom_radius = from.bottom_radius;
            to.height = from.height;
            break;
        case VRML_COORDINATE:
            to.points = from.points;
            break;
        case VRML_CYLINDER:
            to.radius = from.radius;
            to.height = from.height;
            break;
        case VRML_INDEXED_FACE_SET:
        case VRML_INDEXED_LINE_SET:
            to.coord_index = from.coord_index;
            to.mesh = from.mesh;
            to.ccw = from.ccw;
            to.solid = from.solid;
            to.convex = from.convex;
            break;
        case VRML_MATERIAL:
            std::copy(from.diffuse_color, from.diffuse_color + 3, to.diffuse_color);
            break;
        case VRML_SPHERE:
            to.radius = from.radius;
            break;
        case VRML_TRANSFORM:
            std::copy(from.scale, from.scale + 3, to.scale);
            std::copy(from.rotation, from.rotation + 4, to.rotation);
            std::copy(from.translation, from.translation + 3, to.translation);
            std::copy(from.matrix, from.matrix + 16, to.matrix);
            std::copy(from.center, from.center + 3, to.center);
            std::copy(from.scale_orientation, from.scale_orientation + 4, to.scale_orientation);
            break;
        default:
            break;
    }
}

// A deep copy of the node, or null once the run's copy budget would be exceeded; after one
// refusal every further copy yields nothing.
vrml_node *copy_tree(vrml_parser &p, const vrml_node *src) {
    // Measure the subtree first, stopping as soon as it is over the remaining budget.
    const size_t room_nodes = kVrmlMaxCopyNodes - p.copy_nodes;
    // Neither subtraction can wrap below zero: the counters grow only by amounts that fitted the
    // room, or are set to exactly the limits.
    const size_t room_values = kVrmlMaxCopyValues - p.copy_values;
    size_t nodes = 0, values = 0;
    std::vector<const vrml_node *> todo{src};
    // The measuring ends at the first excess, so a huge subtree costs little more than the room
    // left. With 999,990 copies made the room is 10, and an 11-node subtree is refused when its
    // eleventh node is counted.
    while (!todo.empty() && nodes <= room_nodes && values <= room_values) {
        const vrml_node *n = todo.back();
        todo.pop_back();
        ++nodes;
        values += n->coord_index.size() + n->points.size();
        todo.insert(todo.end(), n->children.begin(), n->children.end());
    }
    if (!todo.empty() || nodes > room_nodes || values > room_values) {
        // Filling both counters leaves no room, so even a single-node copy is refused from here
        // on, since it counts 1 against 0.
        p.copy_nodes = kVrmlMaxCopyNodes;
        p.copy_values = kVrmlMaxCopyValues;
        return nullptr;
    }
    p.copy_nodes += nodes;
    p.copy_values += values;

    std::vector<std::pair<const vrml_node *, vrml_node *>> stack;
    vrml_node *root = new_node(p, src->type);
    // Each entry pairs a source node with its still unfilled copy. Children are attached in source
    // order as soon as their parent is handled, so the order in which the stack is emptied does
    // not show in the result.
    stack.emplace_back(src, root);
    while (!stack.empty()) {
        auto [from, to] = stack.back();
        stack.pop_back();
        to->mesh = 0;
        copy_fields(*to, *from);
        for (const vrml_node *child : from->children) {
            vrml_node *c = new_node(p, child->type);
            to->children.push_back(c);
            stack.emplace_back(child, c);
        }
    }
    return root;
}

vrml_node *find_entry(const std::vector<std::pair<std::string, vrml_node *>> &table,
                      const std::string &name) {
    // Searching from the newest entry makes a later DEF or PROTO of the same name hide the earlier
    // one.
    for (auto it = table.rbegin(); it != table.rend(); ++it)
        if (it->first == name) return it->second;
    return nullptr;
}

// The next token without consuming it.
std::string peek_token(vrml_parser &p) {
    const size_t at = p.pos;
    std::string t = vrml_next_token(p);
    p.pos = at;
    return t;
}

// Takes the next token whatever it is; a word that is not a number, or the end of the text, gives
// 0.
float read_float(vrml_parser &p) {
    return static_cast<float>(atof(vrml_next_token(p).c_str()));
}

int32_t to_index(const std::string &t) {
    const long v = strtol(t.c_str(), nullptr, 10);
    // Where long has 64 bits, a plain cast could wrap: 4294967295 would turn into -1, the mark
    // that ends a face. Clamped, it becomes 2147483647, which the converter rejects as outside the
    // point list.
    return static_cast<int32_t>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

// A bracketed list: the opening token is taken unchecked, then tokens up to one starting "]".
template <typename Add>
void read_list(vrml_parser &p, Add add) {
    vrml_next_token(p);
    for (;;) {
        const std::string t = vrml_next_token(p);
        // vrml_prepare_text puts each bracket on a line of its own, so "3]" arrives as "3" and
        // then "]". The end of the text also closes the list, which keeps a truncated file from
        // looping forever.
        if (t.empty() || t[0] == ']') return;
        if (t[0] != ',') add(t);
    }
}

// An SFBool: TRUE or FALSE; any other word leaves the value as it was.
void read_bool(vrml_parser &p, bool &value) {
    // Peeking leaves any other word in the text for the node loop, which may need it as a field
    // name or a brace.
    const std::string t = peek_token(p);
    if (t == "TRUE" || t == "FALSE") {
        value = t == "TRUE";
        vrml_next_token(p);
    }
}

void read_rotation(vrml_parser &p, vrml_node &n) {
    for (float &r : n.rotation) r = read_float(p);
    // The matrix is what the converter applies, so it is rebuilt together with the four numbers:
    // the axis, then the angle in radians.
    vrml_rotation_matrix(n.rotation, n.matrix);
}

// Reads the value of a field into the node; false for a name that takes no value.
bool read_field(vrml_parser &p, vrml_node &n, const std::string &field) {
    // Most fields are stored whatever the node's type, since the converter reads just the members
    // that matter for a type. Those tied to a type below are refused elsewhere, and their values
    // then pass through the node loop as words that yield nothing.
    if (field == "radius") {
        n.radius = read_float(p);
    } else if (field == "bottomRadius") {
        n.bottom_radius = read_float(p);
    } else if (field == "height") {
        n.height = read_float(p);
    } else if (field == "translation") {
        vrml_read_vec3(p, n.translation);
    } else if (field == "scale") {
        vrml_read_vec3(p, n.scale);
    } else if (field == "size") {
        vrml_read_vec3(p, n.size);
    } else if (field == "color") {
        vrml_read_vec3(p, n.color);
    } else if (field == "diffuseColor") {
        vrml_read_vec3(p, n.diffuse_color);
    } else if (field == "rotation") {
        read_rotation(p, n);
    } else if (field == "center" && n.type == VRML_TRANSFORM) {
        vrml_read_vec3(p, n.center);
    } else if (field == "scaleOrientation" && n.type == VRML_TRANSFORM) {
        for (float &r : n.scale_orientation) r = read_float(p);
    } else if (field == "point") {
        // Values are appended, so a field given twice in one node adds to the list instead of
        // replacing it.
        read_list(p, [&](const std::string &t) { n.points.push_back(static_cast<float>(atof(t.c_str()))); });
    } else if (field == "coordIndex") {
        // The -1 that ends each face is kept: the faces are cut one by one.
        read_list(p, [&](const std::string &t) { n.coord_index.push_back(to_index(t)); });
    } else if ((field == "ccw" || field == "solid" || field == "convex") && n.type == VRML_INDEXED_FACE_SET) {
        read_bool(p, field == "ccw" ? n.ccw : field == "solid" ? n.solid : n.convex);
    } else {
        // Nothing has been consumed at this point, so the caller can still try the name as a
        // statement.
        return false;
    }
    return true;
}

}  // namespace

int vrml_file_version(const char *path) {
    FILE *fp = path ? fopen(path, "rb") : nullptr;
    if (!fp) return 0;
    char head[10];
    const size_t got = fread(head, 1, sizeof head, fp);
    fclose(fp);
    // A file shorter than ten bytes cannot hold either header, and comparing would read bytes that
    // were never filled.
    if (got != sizeof head) return 0;
    if (memcmp(head, "#VRML V2.0", 10) == 0) return 2;
    if (memcmp(head, "#VRML V1.0", 10) == 0) return 1;
    return 0;
}

// Version 1 files are not claimed; the separate result 1 of vrml_file_version serves
// vrml_read_scene, which logs a different message for them.
int vrml_can_read(const char *path) {
    return path && vrml_file_version(path) == 2 ? 1 : 0;
}

std::string vrml_prepare_text(const std::string &bytes) {
    // At most three characters per byte (each brace or bracket grows to three).
    std::string text;
    text.reserve(3 * bytes.size());
    for (char ch : bytes) {
        const unsigned char b = static_cast<unsigned char>(ch);
        // Every byte from 127 up becomes 127, so names that differ only in such bytes, one for
        // one, compare equal afterwards.
        const char c = b >= 127 ? static_cast<char>(127) : ch;
        switch (c) {
            case '#':
                // The tokenizer sees a comment only where a token could start, so the line break
                // is what ends the word in "Box#note".
                text += "\n# ";
                break;
            case '{':
            case '}':
            case '[':
            case ']':
                // Braces and brackets become tokens of their own even when written tight: "Box{}"
                // yields "Box", "{" and "}". The parser compares whole tokens with "{" and "}" and
                // depends on this.
                text += '\n';
                text += c;
                text += '\n';
                break;
            case ',':
                text += " , ";
                break;
            default:
                text += c;
        }
    }
    return text;
}

std::string vrml_next_token(vrml_parser &p) {
    const std::string &s = p.text;
    // Separators and comments before the token.
    while (p.pos < s.size()) {
        const char c = s[p.pos];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',') {
            ++p.pos;
        } else if (c == '#') {
            while (p.pos < s.size() && s[p.pos] != '\r' && s[p.pos] != '\n') ++p.pos;
        } else {
            break;
        }
    }
    const size_t start = p.pos;
    while (p.pos < s.size()) {
        const char c = s[p.pos];
        // A comma does not end a token here; the spaces that vrml_prepare_text puts around it do,
        // so "0,1" still gives two tokens.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') break;
        ++p.pos;
    }
    // The cursor is already past the whole run, so the cut part never comes back as a token: of
    // 600 characters 511 are returned and 89 dropped. Only the end of the text gives an empty
    // result, which the callers' loops use to stop.
    return s.substr(start, std::min(p.pos - start, kVrmlMaxToken));
}

void vrml_read_vec3(vrml_parser &p, float out[3]) {
    out[0] = read_float(p);
    for (int k = 1; k < 3; ++k) {
        const std::string next = peek_token(p);
        // A closing brace is left for the node loop, whose count would otherwise be off by one.
        // The components not given keep their values: "size 3 }" in a Box yields 3 2 2.
        if (!next.empty() && next[0] == '}') return;
        out[k] = read_float(p);
    }
}

vrml_node *vrml_parse_node(vrml_parser &p, const std::string &type_name) {
    // Prototypes are looked up first, so one named like a built-in type replaces it. The braces
    // after the instance's name are not consumed here; the loop of the enclosing node counts them.
    if (vrml_node *proto = find_entry(p.protos, type_name)) return copy_tree(p, proto);
    const uint32_t type = node_type(type_name);
    // This limit bounds the recursion between vrml_parse_node and vrml_parse_statement, and with
    // it the stack.
    if (!type || p.depth >= kVrmlMaxDepth) return nullptr;
    if (vrml_next_token(p) != "{") return nullptr;
    vrml_node *n = new_node(p, type);
    ++p.depth;
    // Counts the braces open in this node, including those of words that made no node of their
    // own. With a prototype Foo, "Group { children [ Foo { } ] }" goes 1, 2, 1, 0 and ends at the
    // Group's own brace.
    int braces = 1;
    for (;;) {
        const std::string t = vrml_next_token(p);
        // At the end of the text the node is kept with whatever was read. Leaving by break rather
        // than return matters, as the depth must be lowered below.
        if (t.empty()) break;
        if (is_field(t) && read_field(p, *n, t)) continue;
        // Names such as "children" or "geometry" make no node and are passed over, so the node
        // after them becomes a child whichever field held it. Nodes inside an unknown node also
        // join this one.
        if (vrml_node *child = vrml_parse_statement(p, t)) {
            n->children.push_back(child);
        } else if (t == "{") {
            ++braces;
        } else if (t == "}" && --braces == 0) {
            break;
        }
    }
    --p.depth;
    return n;
}

vrml_node *vrml_parse_statement(vrml_parser &p, const std::string &word) {
    if (word == "DEF") {
        const std::string name = vrml_next_token(p);
        const std::string type = vrml_next_token(p);
        if (vrml_node *n = vrml_parse_node(p, type)) {
            // The name is entered only after the node is complete, so a USE inside it cannot find
            // the node itself and no cycle can arise.
            p.defs.emplace_back(name, n);
            return n;
        }
    } else if (word == "USE") {
        const vrml_node *n = find_entry(p.defs, vrml_next_token(p));
        // A copy rather than a shared pointer, because the converter builds and transforms each
        // node's parameters in place; one node under two Transforms would receive both.
        return n ? copy_tree(p, n) : nullptr;
    } else if (word == "PROTO") {
        const std::string name = vrml_next_token(p);
        int depth = 0;
        for (;;) {
            const std::string t = vrml_next_token(p);
            if (t.empty()) break;
            if (t[0] == '[') {
                ++depth;
            } else if (t[0] == ']') {
                // Only the bracket matching the first one ends the interface; in "[ field MFFloat
                // x [ 0 1 ] ]" the depth goes 1, 2, 1 and the last bracket stops the loop.
                if (depth == 1) break;
                --depth;
            }
        }
        // The body is read as a node of type PROTO with its contents as children. Null is returned
        // even on success, so the definition itself stays out of the scene and only its copies are
        // converted.
        if (vrml_node *body = vrml_parse_node(p, "PROTO")) p.protos.emplace_back(name, body);
        return nullptr;
    }
    if (vrml_node *proto = find_entry(p.protos, word)) return copy_tree(p, proto);
    return vrml_parse_node(p, word);
}

void vrml_parse_text(vrml_parser &p, const std::string &bytes) {
    p.text = vrml_prepare_text(bytes);
    p.pos = 0;
    for (;;) {
        const std::string t = vrml_next_token(p);
        if (t.empty()) break;
        // Words that yield nothing, stray braces among them, are dropped here, and parsing goes on
        // with the next token.
        if (vrml_node *n = vrml_parse_statement(p, t)) p.top.push_back(n);
    }
}

void vrml_node_flatten(const std::vector<vrml_node *> &nodes, std::vector<vrml_node *> &out) {
    // Pushing in reverse makes the first node come off first: for A with children B and C,
    // followed by D, the result is A B C D. vrml_read walks this list backwards to apply inner
    // Transforms before outer ones, so parents must precede their children.
    std::vector<vrml_node *> stack(nodes.rbegin(), nodes.rend());
    while (!stack.empty()) {
        vrml_node *n = stack.back();
        stack.pop_back();
        out.push_back(n);
        stack.insert(stack.end(), n->children.rbegin(), n->children.rend());
    }
}

void vrml_rotation_matrix(const float rotation[4], mat_t m) {
    double x = rotation[0], y = rotation[1], z = rotation[2];
    const double len = sqrt(x * x + y * y + z * z);
    // The identity is written first so that the early return for an unusable axis still leaves a
    // valid matrix.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
    // Files write axes that are not quite unit, and the "no turn" axis 0 0 0.
    if (!(len > 0) || !std::isfinite(len)) return;
    x /= len, y /= len, z /= len;
    const double c = cos(rotation[3]), s = sin(rotation[3]);
    // Each group of four is the image of one axis, the layout that turn and turn_back in the
    // converter expect. For the axis 0 0 1 and a quarter turn, c is about 0 and s is 1, so the
    // first group is about 0 1 0: x turns to y.
    const double r[16] = {x * x + c * (y * y + z * z), x * y * (1 - c) + z * s, x * z * (1 - c) - y * s, 0,
                          x * y * (1 - c) - z * s, y * y + c * (x * x + z * z), y * z * (1 - c) + x * s, 0,
                          x * z * (1 - c) + y * s, y * z * (1 - c) - x * s, z * z + c * (x * x + y * y), 0,
                          0, 0, 0, 1};
    std::copy(r, r + 16, m);
}
