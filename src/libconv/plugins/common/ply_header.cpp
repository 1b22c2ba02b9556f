// The PLY header parse: the type names and the keyword lines, strict or lax.

#include "ply_header.h"

#include <ctype.h>
#include <errno.h>
#include <stdlib.h>

#include <sstream>

namespace ply {

namespace {

struct TypeName {
    const char *name;
    Type type;
};

const TypeName kTypes[] = {
    {"int8", INT8},   {"uint8", UINT8},   {"int16", INT16},     {"uint16", UINT16},
    {"int32", INT32}, {"uint32", UINT32}, {"float32", FLOAT32}, {"float64", FLOAT64},
    {"char", CHAR},   {"uchar", UCHAR},   {"short", SHORT},     {"ushort", USHORT},
    {"int", INT},     {"uint", UINT},     {"float", FLOAT},     {"double", DOUBLE},
};

// The next line without its end. Strict: a line longer than 4096 bytes fails, and blanks at the
// end are cut off. Lax: a line longer than 4095 bytes comes in pieces of that length.
bool next_line(FILE *fp, Reading reading, std::string &line) {
    line.clear();
    int c;
    if (reading == Reading::LAX) {
        while (line.size() < 4095 && (c = fgetc(fp)) != EOF) {
            line.push_back(static_cast<char>(c));
            if (c == '\n') break;
        }
        return !line.empty();
    }
    while ((c = fgetc(fp)) != EOF && c != '\n') {
        if (line.size() > 4096) return false;
        line.push_back(static_cast<char>(c));
    }
    if (c == EOF && line.empty()) return false;
    while (!line.empty() && (line.back() == '\r' || isspace(static_cast<unsigned char>(line.back()))))
        line.pop_back();
    return true;
}

bool storage_of(const std::string &form, Storage *storage) {
    if (form == "ascii") *storage = ASCII_MODE;
    else if (form == "binary_little_endian") *storage = LITTLE_ENDIAN_MODE;
    else if (form == "binary_big_endian") *storage = BIG_ENDIAN_MODE;
    else return false;
    return true;
}

// One header line after the magic line: 1 at end_header, 0 for another line taken, -1 (with
// the reason in error) for a line strict reading refuses.
int parse_line(const std::string &line, Reading reading, Header &h, std::string &error) {
    const bool strict = reading == Reading::STRICT;
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "format") {
        std::string form, version;
        if (!(words >> form) && !strict) return 0;
        words >> version;
        Storage storage;
        const bool known = storage_of(form, &storage);
        if (known) h.storage = storage;
        if (strict && !known) return error = "Unknown storage mode '" + form + "'", -1;
        if (strict && version != "1.0") return error = "Unsupported version '" + version + "'", -1;
        h.have_format = known;
    } else if (key == "comment") {
        h.comments.push_back(line.size() > 8 ? line.substr(8) : "");
    } else if (key == "obj_info") {
        h.obj_infos.push_back(line.size() > 9 ? line.substr(9) : "");
    } else if (key == "element") {
        Element e;
        words >> e.name >> e.count_word;
        if (strict) {
            char *end = nullptr;
            errno = 0;
            const long n = strtol(e.count_word.c_str(), &end, 10);
            if (e.name.empty() || e.count_word.empty() || *end || errno || n < 0)
                return error = "Invalid element line '" + line + "'", -1;
            e.ninstances = n;
        }
        if (!e.name.empty()) h.elements.push_back(e);
    } else if (key == "property") {
        // Properties belong to the last element line that gives a count (strict reading
        // refuses the others, so that is the last element).
        Element *owner = nullptr;
        for (auto e = h.elements.rbegin(); !owner && e != h.elements.rend(); ++e)
            if (!e->count_word.empty()) owner = &*e;
        if (strict && !owner) return error = "Property outside of an element", -1;
        Property p;
        std::string t;
        if (!(words >> t) || !owner) return strict ? (error = "Invalid property line '" + line + "'", -1) : 0;
        bool typed;
        if (t == "list") {
            std::string lt, vt;
            words >> lt >> vt >> p.name;
            typed = type_of(lt, &p.length_type) && type_of(vt, &p.value_type);
            if (strict && (!typed || is_float(p.length_type)))
                return error = "Invalid list property line '" + line + "'", -1;
            p.type = LIST;
        } else {
            words >> p.name;
            typed = type_of(t, &p.type);
            if (strict && !typed) return error = "Invalid property line '" + line + "'", -1;
        }
        if (strict && p.name.empty()) return error = "Invalid property line '" + line + "'", -1;
        if (typed) owner->properties.push_back(p);
        else h.untyped = true;
    } else if (key == "end_header") {
        return 1;
    } else if (!key.empty()) {
        // Some writers put their signature on a line of its own; such lines carry nothing.
        h.skipped_lines.push_back(line);
    }
    return 0;
}

}  // namespace

bool type_of(const std::string &name, Type *type) {
    for (const TypeName &t : kTypes)
        if (name == t.name) {
            *type = t.type;
            return true;
        }
    return false;
}

const char *name_of(Type type) {
    for (const TypeName &t : kTypes)
        if (t.type == type) return t.name;
    return "?";
}

bool read_header(FILE *fp, Reading reading, Header &h, std::string &error) {
    const bool strict = reading == Reading::STRICT;
    std::string line;
    if (!next_line(fp, reading, line) || (strict && line != "ply"))
        return error = "Wrong magic number. Expected 'ply'", false;
    while (!h.ended) {
        if (!next_line(fp, reading, line)) return error = "Unexpected end of file in header", false;
        const int taken = parse_line(line, reading, h, error);
        if (taken < 0) return false;
        h.ended = taken > 0;
    }
    if (strict && !h.have_format) return error = "Missing format line", false;
    return true;
}

}  // namespace ply
