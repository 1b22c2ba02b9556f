// The PLY header parse shared by the PLY reader (strict reading) and the Asset Importer reader's
// guard (lax reading): each header of the table goes through both readings, so that a change to
// the one parse shows in both of its users.

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include "ply_header.h"

namespace {

// One pass over a header, flattened to strings so that a table row can check it with plain
// comparisons. If the stream can't be opened the defaults stand: ok is false and the strings are
// empty.
struct Reading {
    bool ok = false;
    std::string error;
    std::string summary;  // storage, then each element: name, count as written, properties
    std::string data;     // what follows the header
};

// The unqualified Reading is the struct above, while ply::Reading is the parser's mode. The
// summary and data are filled in even when read_header fails, so a refused header still shows how
// far the parse got.
Reading read(const std::string &text, ply::Reading how) {
    Reading r;
    // The stream reads straight from the string's buffer, so text must outlive fp, which is closed
    // before the return. Mode "rb" never writes, which makes the const_cast harmless, and passing
    // the size lets the data hold any byte value.
    FILE *fp = fmemopen(const_cast<char *>(text.data()), text.size(), "rb");
    if (!fp) return r;
    ply::Header h;
    r.ok = ply::read_header(fp, how, h, r.error);
    // storage is looked at only once a format line has been accepted; "-" marks a header that gave
    // none. Whatever is neither ASCII nor little endian prints as "be".
    r.summary = !h.have_format ? "-" : h.storage == ply::ASCII_MODE ? "ascii"
                                  : h.storage == ply::LITTLE_ENDIAN_MODE ? "le" : "be";
    if (h.untyped) r.summary += " untyped";
    for (const ply::Element &e : h.elements) {
        r.summary += " " + e.name + "/" + e.count_word;
        // The parsed count is added for the strict reading only, so the same line gives
        // "vertex/3=3(" there and "vertex/3(" in the lax summary.
        if (how == ply::Reading::STRICT) r.summary += "=" + std::to_string(e.ninstances);
        r.summary += "(";
        for (const ply::Property &p : e.properties)
            r.summary += p.type == ply::LIST ? std::string("list ") + ply::name_of(p.length_type) + " " +
                                                   ply::name_of(p.value_type) + ";"
                                             : std::string(ply::name_of(p.type)) + ";";
        r.summary += ")";
    }
    // c is an int so that a data byte of 0xFF is not taken for EOF.
    for (int c; (c = fgetc(fp)) != EOF;) r.data.push_back(static_cast<char>(c));
    fclose(fp);
    return r;
}

// float and float32 are mixed on purpose: the summaries expect each type under the name the header
// used, not one common spelling.
const std::string kVertex = "element vertex 3\nproperty float x\nproperty float32 y\n";
const std::string kFace = "element face 1\nproperty list uchar int vertex_indices\n";

TEST(PlyHeader, EachHeaderThroughBothReadings) {
    // The row using this puts no line break after it, so "element vertex 2" sits on the same line
    // of the file. The lax reading cuts at 4095 bytes and finds that element as a line of its own;
    // the strict reading never gets to accept the header.
    const std::string long_line(4095, 'x');
    struct Case {
        const char *name;
        std::string text;
        const char *strict_error;  // nullptr: the strict reading takes the header
        std::string strict;        // its summary when taken
        // Whether the lax reading reached an end_header line. The summary in lax is compared in
        // either case, so elements gathered before a missing end still count.
        bool lax_ended;
        std::string lax;
    };
    // A row with a strict_error leaves strict empty, as it is not compared. Lax summaries keep
    // words in the place they were found: "element 44444444 uchar green" has 44444444 as its name
    // and uchar as its count, hence "44444444/uchar(uchar;)".
    const Case cases[] = {
        {"well formed", "ply\nformat ascii 1.0\ncomment c\n" + kVertex + kFace + "end_header\n0 1 2",
         nullptr, "ascii vertex/3=3(float;float32;) face/1=1(list uchar int;)",
         true, "ascii vertex/3(float;float32;) face/1(list uchar int;)"},
        {"binary, indented end with words after it",
         "ply\nformat binary_big_endian 1.0\n" + kVertex + "  end_header  \r\n\x01\x02", nullptr,
         "be vertex/3=3(float;float32;)", true, "be vertex/3(float;float32;)"},
        {"magic in capitals", "PLY\nformat ascii 1.0\n" + kVertex + "end_header\n", "Wrong magic number. Expected 'ply'",
         "", true, "ascii vertex/3(float;float32;)"},
        {"count in the name's place", "ply\nformat ascii 1.0\nelement 44444444 uchar green\nproperty uchar x\nend_header\n",
         "Invalid element line 'element 44444444 uchar green'", "", true, "ascii 44444444/uchar(uchar;)"},
        // A line of one word keeps its name for the guard; its properties stay with the element
        // before it.
        {"element of one word", "ply\nformat ascii 1.0\n" + kVertex + "element 444\nproperty uchar z\nend_header\n",
         "Invalid element line 'element 444'", "", true, "ascii vertex/3(float;float32;uchar;) 444/()"},
        {"property before any counted element", "ply\nformat ascii 1.0\nelement 5\nproperty uchar z\nend_header\n",
         "Invalid element line 'element 5'", "", true, "ascii 5/()"},
        {"list counted in floats", "ply\nformat ascii 1.0\n" + kVertex + "property list float int v\nend_header\n",
         "Invalid list property line 'property list float int v'", "", true,
         "ascii vertex/3(float;float32;list float int;)"},
        {"type of no name", "ply\nformat ascii 1.0\n" + kVertex + "property quad w\nend_header\n",
         "Invalid property line 'property quad w'", "", true, "ascii untyped vertex/3(float;float32;)"},
        {"list without its types", "ply\nformat ascii 1.0\n" + kVertex + "property list int\nend_header\n",
         "Invalid list property line 'property list int'", "", true, "ascii untyped vertex/3(float;float32;)"},
        {"property without a name", "ply\nformat ascii 1.0\n" + kVertex + "property int\nend_header\n",
         "Invalid property line 'property int'", "", true, "ascii vertex/3(float;float32;int;)"},
        // The last format line counts for the lax reading; the strict one stops at the unknown one.
        {"unknown storage last", "ply\nformat binary_little_endian 1.0\nformat bogus 1.0\nend_header\n",
         "Unknown storage mode 'bogus'", "", true, "-"},
        {"unknown storage first", "ply\nformat bogus 1.0\nformat binary_little_endian 1.0\nend_header\n",
         "Unknown storage mode 'bogus'", "", true, "le"},
        {"version", "ply\nformat ascii 2.0\nend_header\n", "Unsupported version '2.0'", "", true, "ascii"},
        {"no format", "ply\n" + kVertex + "end_header\n", "Missing format line", "", true,
         "- vertex/3(float;float32;)"},
        {"no end", "ply\nformat ascii 1.0\n" + kVertex, "Unexpected end of file in header", "", false,
         "ascii vertex/3(float;float32;)"},
        {"end inside a comment or glued", "ply\nformat ascii 1.0\ncomment end_header\nend_headerX\n",
         "Unexpected end of file in header", "", false, "ascii"},
        // Past 4095 bytes the lax reading takes the rest of a line as a line of its own.
        {"long line", "ply\nformat ascii 1.0\n" + long_line + "element vertex 2\nend_header\n",
         "Unexpected end of file in header", "", true, "ascii vertex/2()"},
        {"signature line and negative count", "ply\nformat ascii 1.0\nBlender\nelement vertex -1\nend_header\n",
         "Invalid element line 'element vertex -1'", "", true, "ascii vertex/-1()"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each reading opens its own stream over the text, so the lax one starts from the first
        // byte whatever the strict one consumed.
        const Reading strict = read(c.text, ply::Reading::STRICT);
        if (c.strict_error) {
            EXPECT_FALSE(strict.ok);
            EXPECT_EQ(strict.error, c.strict_error);
        } else {
            EXPECT_TRUE(strict.ok) << strict.error;
            EXPECT_EQ(strict.summary, c.strict);
        }
        const Reading lax = read(c.text, ply::Reading::LAX);
        EXPECT_EQ(lax.ok, c.lax_ended);
        EXPECT_EQ(lax.summary, c.lax);
        // Both readings leave the file at the first byte after the end_header line.
        if (strict.ok) EXPECT_EQ(strict.data, lax.data);
    }
}

// The data begins with a line break of its own, so a parser that skipped white space past the
// end_header line would lose that byte and fail here.
TEST(PlyHeader, DataStartsAfterTheEndLine) {
    for (const std::string end : {"end_header\n", "end_header\r\n", "end_header  \n"}) {
        SCOPED_TRACE(end);
        // The explicit length of 2 fixes the data at exactly the line break and the byte 1.
        const std::string text = "ply\nformat binary_little_endian 1.0\n" + kVertex + end + std::string("\n\x01", 2);
        EXPECT_EQ(read(text, ply::Reading::STRICT).data, std::string("\n\x01", 2));
        EXPECT_EQ(read(text, ply::Reading::LAX).data, std::string("\n\x01", 2));
    }
}

// Since name_of must give back the very spelling that went in, aliases such as int8 and char have
// to map to different ply::Type values, though their sizes agree.
TEST(PlyHeader, TypeNamesRoundTrip) {
    const char *const names[] = {"int8", "uint8", "int16", "uint16", "int32", "uint32", "float32", "float64",
                                 "char", "uchar", "short", "ushort", "int", "uint", "float", "double"};
    // Runs parallel to names by index: float64 at index 7 and double at index 15 are the two
    // entries of 8 bytes. A name added above needs its size at the same place.
    const int sizes[] = {1, 1, 2, 2, 4, 4, 4, 8, 1, 1, 2, 2, 4, 4, 4, 8};
    for (size_t i = 0; i < sizeof(names) / sizeof(*names); ++i) {
        SCOPED_TRACE(names[i]);
        ply::Type t;
        // An ASSERT, because t has no initial value and the checks below would read it after a
        // failed lookup.
        ASSERT_TRUE(ply::type_of(names[i], &t));
        EXPECT_STREQ(ply::name_of(t), names[i]);
        EXPECT_EQ(ply::size_of(t), sizes[i]);
    }
    ply::Type t;
    // "list" is a keyword of property lines and not a scalar type, and the lookup minds case, so
    // "Float" is no name either.
    EXPECT_FALSE(ply::type_of("list", &t));
    EXPECT_FALSE(ply::type_of("Float", &t));
}

}  // namespace
