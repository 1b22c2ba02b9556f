#pragma once
// The header of a PLY file: its value types, elements and properties, and the one parse of its
// lines, shared by the PLY plug-in's reader (strict: a header it cannot follow is refused) and
// the Asset Importer reader's guard (lax: the header as a lenient importer takes it, so that
// counts the file cannot hold are caught before the importer sizes arrays by them).

#include <stdio.h>

#include <string>
#include <vector>

namespace ply {

/// Storage modes.
enum Storage { BIG_ENDIAN_MODE = 0, LITTLE_ENDIAN_MODE = 1, ASCII_MODE = 2, DEFAULT_MODE = 4 };

/// Value types; LIST marks a list property.
enum Type {
    INT8, UINT8, INT16, UINT16, INT32, UINT32, FLOAT32, FLOAT64,
    CHAR, UCHAR, SHORT, USHORT, INT, UINT, FLOAT, DOUBLE,
    LIST = 17
};

struct Property {
    std::string name;
    Type type = FLOAT32;         ///< LIST for a list property
    Type length_type = UCHAR;    ///< list properties: the type of the count
    Type value_type = UINT;      ///< list properties: the type of the entries
};

struct Element {
    std::string name;
    std::string count_word;  ///< the word after the name as written; "" on a line of one word
    long ninstances = 0;     ///< strict reading: the count; lax reading leaves it 0
    std::vector<Property> properties;
};

/// The type a header names (e.g. "uchar", "float32"); false for a name of no type.
bool type_of(const std::string &name, Type *type);
/// The header name of a type.
const char *name_of(Type type);

/// Bytes a binary value of the type takes; 0 for LIST. Asked for every value read or written:
/// a switch rather than a walk over the names.
inline int size_of(Type type) {
    switch (type) {
        case INT8: case UINT8: case CHAR: case UCHAR: return 1;
        case INT16: case UINT16: case SHORT: case USHORT: return 2;
        case INT32: case UINT32: case FLOAT32: case INT: case UINT: case FLOAT: return 4;
        case FLOAT64: case DOUBLE: return 8;
        default: return 0;
    }
}

inline bool is_float(Type t) {
    return t == FLOAT32 || t == FLOAT64 || t == FLOAT || t == DOUBLE;
}

/// How the header's lines are taken.
/// STRICT: the magic line is exactly "ply", lines are at most 4096 bytes, the format names a
/// known storage and version 1.0, every element has a name and a count and every property a
/// known type and a name; anything else refuses the header.
/// LAX: the magic line is passed over (the caller has looked at it), lines are taken in pieces
/// of at most 4095 bytes, the last format line naming a known storage counts, an element line
/// needs only a word (its name; the next word, if any, is kept as written), a property needs
/// only a type and belongs to the last element line that gives a count, a property of no known
/// type marks the header untyped, and nothing is refused.
enum class Reading { STRICT, LAX };

/// What a header declares.
struct Header {
    Storage storage = ASCII_MODE;
    bool have_format = false;  ///< a format line named a known storage
    bool ended = false;        ///< the end_header line was reached
    bool untyped = false;      ///< lax reading: a property whose types are not all known
    std::vector<Element> elements;
    std::vector<std::string> comments;
    std::vector<std::string> obj_infos;
    /// Header lines that begin with no keyword, passed over.
    std::vector<std::string> skipped_lines;
};

/// Reads the header from fp's position (the magic line first) up to and including the
/// end_header line, leaving fp at the first byte of the data. Strict reading returns false with
/// the reason in error at the first line it refuses; lax reading returns whether the header
/// ended.
bool read_header(FILE *fp, Reading reading, Header &header, std::string &error);

}  // namespace ply
