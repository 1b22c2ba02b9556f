// The OBJ parser library: statements, scanning, checks with their messages, the contents handed
// out by the accessors, and the parse results.

#include <gtest/gtest.h>
#include <objread/obj_parser.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One parse of a text through a stream; the contents stay while the record lives.
struct Parsed {
    // Both handles belong to this record, so pass it by reference. The contents stay null when the
    // parse fails, and tests must check the result before they use an accessor.
    obj_parser_t parser = nullptr;
    obj_contents_t contents = nullptr;
    int result = 0;
    std::string error;
    std::string stderr_text;

    // Runs the whole parse in the constructor, so the text need only live until it returns.
    explicit Parsed(const std::string &text) {
        EXPECT_EQ(obj_parser_create(&parser), 0);
        FILE *fp = fmemopen(const_cast<char *>(text.data()), text.size(), "rb");
        // fmemopen may refuse a size of zero, so the empty text is read from /dev/null, which
        // gives the end of the input at once.
        if (text.empty()) fp = fopen("/dev/null", "rb");
        // Syntax errors are written to stderr rather than into the parser's text, so they can be
        // seen only by capturing around the parse.
        testing::internal::CaptureStderr();
        result = obj_fparse(fp, parser, &contents);
        stderr_text = testing::internal::GetCapturedStderr();
        fclose(fp);
        // obj_parse_error gives null when there is no text; the string then stays empty, which the
        // tables below write as "".
        if (obj_parse_error(parser)) error = obj_parse_error(parser);
    }
    ~Parsed() {
        // Destroying null contents is allowed, so a failed parse needs no special case.
        obj_contents_destroy(contents);
        obj_parser_destroy(parser);
    }
    bool syntax_error() const {
        return stderr_text.find("Error: Parser experienced a syntax error.\n") != std::string::npos;
    }

    // Collects the names from whichever name accessor is passed in. With a count of 0 the accessor
    // leaves arr null and the loop does not run.
    std::vector<std::string> names(int (*fn)(obj_contents_t, const char *const **)) const {
        const char *const *arr = nullptr;
        const int n = fn(contents, &arr);
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) {
            out.push_back(arr[i]);
            // The strings are the caller's to free, while the array itself belongs to the
            // contents.
            free(const_cast<char *>(arr[i]));
        }
        return out;
    }
    // Serves the set accessors and the one-size reference accessors alike, since both have this
    // signature. An empty set leaves p null, which gives an empty vector.
    std::vector<size_t> set(int (*fn)(obj_contents_t, size_t, const size_t **), size_t i) const {
        const size_t *p = nullptr;
        const int n = fn(contents, i, &p);
        return std::vector<size_t>(p, p + n);
    }
    std::vector<size_t> v_face(size_t i) const { return set(obj_polygonal_v_face_vertices, i); }
    // The reference points into the contents, so it is good only while this record lives, and i
    // must be below the number of attribute records.
    const obj_polygonal_attributes_t &attributes(size_t i) const {
        const obj_polygonal_attributes_t *a = nullptr;
        obj_polygonal_attributes(contents, &a);
        return a[i];
    }
};

const char *kThree = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
const char *kFive = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nv 2 2 2\n";

using V = std::vector<size_t>;

}  // namespace

// Covers the handles before any parse has run, and that both destroy calls accept null.
TEST(ObjParser, FreshParserHasNoErrorText) {
    obj_parser_t p = nullptr;
    ASSERT_EQ(obj_parser_create(&p), 0);
    EXPECT_EQ(obj_parse_error(p), nullptr);
    obj_parser_destroy(p);
    obj_parser_destroy(nullptr);
    EXPECT_EQ(obj_contents_destroy(nullptr), 0);
}

// The only test that goes through obj_parse and real files, so it also covers the file name in
// messages and how the error text carries over between parses.
TEST(ObjParser, LastReferenceIsCheckedAfterItsLineEnd) {
    // The process number in the directory name keeps test runs at the same time apart.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("objread-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The working directory belongs to the whole process, so it is saved here and put back before
    // the test ends. Relative names keep the expected messages free of the temporary path.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    // The temporary stream is destroyed at the end of this statement, so the file is written out
    // before the parser opens it.
    std::ofstream("t.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 0\n";
    obj_parser_t p = nullptr;
    ASSERT_EQ(obj_parser_create(&p), 0);
    obj_contents_t c = nullptr;
    EXPECT_EQ(obj_parse("t.obj", p, &c), -1);
    // The handle is written only by a parse that succeeds.
    EXPECT_EQ(c, nullptr);
    ASSERT_NE(obj_parse_error(p), nullptr);
    EXPECT_STREQ(obj_parse_error(p), "t.obj:5: index '0': Invalid vertex reference");
    // A missing file gives the open's error number and leaves the last text in place.
    EXPECT_EQ(obj_parse("missing.obj", p, &c), ENOENT);
    // The missing file was never parsed, so nothing has replaced the text.
    EXPECT_STREQ(obj_parse_error(p), "t.obj:5: index '0': Invalid vertex reference");
    // A good parse empties the text.
    std::ofstream("good.obj") << kThree;
    EXPECT_EQ(obj_parse("good.obj", p, &c), 0);
    // The stored text is now empty, which obj_parse_error reports as null.
    EXPECT_EQ(obj_parse_error(p), nullptr);
    obj_contents_destroy(c);
    obj_parser_destroy(p);
    // Leave the directory before removing it.
    std::filesystem::current_path(cwd);
    std::filesystem::remove_all(dir);
}

// Fixes what exists before any statement: group "default" in set 0, one empty set for each kind of
// library, and nothing else.
TEST(ObjParser, EmptyInput) {
    Parsed p("");
    ASSERT_EQ(p.result, 0);
    // A null output asks for the count only.
    EXPECT_EQ(obj_vertices(p.contents, nullptr), 0);
    EXPECT_EQ(p.names(obj_groups), std::vector<std::string>{"default"});
    ASSERT_EQ(obj_num_groupsets(p.contents), 1);
    EXPECT_EQ(p.set(obj_groupset, 0), V{0});
    ASSERT_EQ(obj_num_materiallibsets(p.contents), 1);
    // The library set exists but has no entries, unlike group set 0, which holds "default".
    EXPECT_EQ(obj_materiallibset(p.contents, 0, nullptr), 0);
    ASSERT_EQ(obj_num_texmaplibsets(p.contents), 1);
    EXPECT_EQ(obj_texmaplibset(p.contents, 0, nullptr), 0);
    for (auto fn : {obj_objects, obj_materials, obj_materiallibs, obj_texmaps, obj_texmaplibs,
                    obj_shadow_objs, obj_trace_objs})
        EXPECT_EQ(fn(p.contents, nullptr), 0);
    EXPECT_EQ(obj_polygonal_attributes(p.contents, nullptr), 0);
    for (auto fn : {obj_polygonal_v_points, obj_polygonal_v_lines, obj_polygonal_tv_lines,
                    obj_polygonal_v_faces, obj_polygonal_tv_faces, obj_polygonal_nv_faces,
                    obj_polygonal_tnv_faces})
        EXPECT_EQ(fn(p.contents, nullptr), 0);
    // A count of 0 leaves the output untouched.
    const obj_vertex_t *sentinel = reinterpret_cast<const obj_vertex_t *>(0x10);
    EXPECT_EQ(obj_vertices(p.contents, &sentinel), 0);
    // The made-up address is only compared, never read through.
    EXPECT_EQ(sentinel, reinterpret_cast<const obj_vertex_t *>(0x10));
}

// The statements one line at a time, after the entries each case names.
TEST(ObjParser, StatementEdgeCases) {
    // One input with its expected outcome. The result and the syntax_error flag are separate
    // because a dropped statement leaves the result at 0.
    struct Case {
        const char *name;
        std::string text;
        int result;
        std::string error;  // expected error text ("" for none)
        bool syntax_error;
        // A plain function pointer, so the lambdas in the table must capture nothing.
        void (*check)(const Parsed &);
    };
    const std::string three = kThree, five = kFive;
    const Case cases[] = {
        {"vertex", "v 1 2 3\n", 0, "", false,
         [](const Parsed &p) {
             const obj_vertex_t *v = nullptr;
             ASSERT_EQ(obj_vertices(p.contents, &v), 1);
             EXPECT_EQ(v[0].x, 1);
             EXPECT_EQ(v[0].z, 3);
             // With no fourth number w is 1.
             EXPECT_EQ(v[0].w, 1.0);
         }},
        {"vertex with w", "v 1 2 3 4\n", 0, "", false,
         [](const Parsed &p) {
             const obj_vertex_t *v = nullptr;
             ASSERT_EQ(obj_vertices(p.contents, &v), 1);
             EXPECT_EQ(v[0].w, 4.0);
         }},
        {"vertex with three extra values", "v 1 2 3 0.5 0.5 0.5\n", 0, "", false,
         [](const Parsed &p) {
             const obj_vertex_t *v = nullptr;
             ASSERT_EQ(obj_vertices(p.contents, &v), 1);
             EXPECT_EQ(v[0].y, 2);
             // Six numbers are accepted, but the fourth is then not taken as w: it stays 1.0
             // instead of 0.5.
             EXPECT_EQ(v[0].w, 1.0);
         }},
        {"vertex with five numbers joins the next line", "v 1 2 3 4 5\nv 6 7 8\n", 0, "", true,
         [](const Parsed &p) {
             // The second line's keyword and its last number are dropped with the line end.
             const obj_vertex_t *v = nullptr;
             ASSERT_EQ(obj_vertices(p.contents, &v), 1);
             // The first four numbers make a complete vertex before the fifth turns out to be
             // stray.
             EXPECT_EQ(v[0].w, 4.0);
         }},
        {"texture coordinate", "vt 0.5\n", 0, "", false,
         [](const Parsed &p) {
             const obj_texture_coord_t *t = nullptr;
             ASSERT_EQ(obj_texture_coord(p.contents, &t), 1);
             EXPECT_EQ(t[0].u, 0.5);
             // Missing texture values are 0, unlike the w of a vertex.
             EXPECT_EQ(t[0].v, 0.0);
             EXPECT_EQ(t[0].w, 0.0);
         }},
        {"texture coordinate with four numbers", "vt 1 2 3 4\n", 0, "", true,
         [](const Parsed &p) {
             const obj_texture_coord_t *t = nullptr;
             ASSERT_EQ(obj_texture_coord(p.contents, &t), 1);
             // The first three numbers are kept; the fourth causes the syntax message without
             // failing the parse.
             EXPECT_EQ(t[0].w, 3.0);
         }},
        {"face", three + "f 1 2 3\n", 0, "", false,
         [](const Parsed &p) {
             // References count from 1 in the text and from 0 in the contents.
             EXPECT_EQ(p.v_face(0), (V{0, 1, 2}));
         }},
        {"negative references", five + "f -1 -2 -3\n", 0, "", false,
         [](const Parsed &p) {
             // Negative references count back from the latest vertex: with five vertices -1 is
             // index 4, -2 is 3 and -3 is 2.
             EXPECT_EQ(p.v_face(0), (V{4, 3, 2}));
         }},
        {"reference 0", three + "f 1 2 0\n", -1, ":5: index '0': Invalid vertex reference", false,
         nullptr},
        {"earlier reference names its own line", three + "f 0 1 2\n", -1,
         ":4: index '0': Invalid vertex reference", false, nullptr},
        {"reference before the first vertex", three + "f 1 2 -4\n", -1,
         ":5: index '-4': Invalid vertex reference", false, nullptr},
        {"octal vertex part",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nv 2 0 0\nv 3 0 0\nv 4 0 0\nv 5 0 0\nv 6 0 0\n"
         "vt 0 0\nvn 0 0 1\nf 010/1/1 1/1/1 2/1/1\n",
         0, "", false,
         [](const Parsed &p) {
             // A pointer to arrays of three sizes, so r[i][0] is the vertex part of reference i.
             const size_t(*r)[3] = nullptr;
             ASSERT_EQ(obj_polygonal_tnv_face_vertices(p.contents, 0, &r), 3);
             // "010" is octal 8 and so index 7. Read as decimal it would be vertex 10, which the
             // nine vertices above do not have.
             EXPECT_EQ(r[0][0], 7u);  // vertex 8
             EXPECT_EQ(r[0][1], 0u);
             EXPECT_EQ(r[0][2], 0u);
         }},
        {"part that does not convert stops the scan",
         three + "vt 0 0\nvn 0 0 1\nf 08/1/1 1/1/1 2/1/1\nv 9 9 9\n", 0, "", true,
         [](const Parsed &p) {
             // The digit 8 is not octal, so the scan ends at "08/1/1": neither the face nor the
             // vertex on the line after it is read, yet the result is still 0.
             EXPECT_EQ(obj_vertices(p.contents, nullptr), 3);
             EXPECT_EQ(obj_polygonal_tnv_faces(p.contents, nullptr), 0);
         }},
        {"texture reference without texture coordinates", three + "f 1/1 2/1 3/1\n", -1,
         ":4: index '1': Invalid texture reference", false, nullptr},
        {"textured line", "v 0 0 0\nv 1 0 0\nvt 0 0\nl 1/1 2/1\n", 0, "", false,
         [](const Parsed &p) {
             const size_t(*r)[2] = nullptr;
             ASSERT_EQ(obj_polygonal_tv_lines(p.contents, nullptr), 1);
             ASSERT_EQ(obj_polygonal_tv_line_vertices(p.contents, 0, &r), 2);
             // The second reference is "2/1", so its vertex part is index 1.
             EXPECT_EQ(r[1][0], 1u);
         }},
        {"line of one reference", three + "l 1\n", -1,
         ":5: Lines must contain at least 2 references", false, nullptr},
        {"mixed face references", three + "vn 0 0 1\nvt 0 0\nf 1//1 2/1 3\n", -1,
         ":7: Faces must contain at least 3 references", true, [](const Parsed &) {}},
        {"comment after a vertex", "v 1 2 3 # a comment\n", 0, "", false,
         [](const Parsed &p) { EXPECT_EQ(obj_vertices(p.contents, nullptr), 1); }},
        {"comment and empty lines count", "# one\n\n# three\nv 0 0 0\nl 1\n", -1,
         ":6: Lines must contain at least 2 references", false, nullptr},
        {"CR LF line ends", "v 0 0 0\r\nl 1\r\n", -1,
         ":4: Lines must contain at least 2 references", false, nullptr},
        {"CR LF line numbers", "v 0 0 0\r\nv 0 0 0\r\nf 0 1 2\r\n", -1,
         ":5: index '0': Invalid vertex reference", false, nullptr},
        {"negative smoothing group", "s -1\n", -1, ":2: negative smoothing group id", false,
         nullptr},
        {"lod too large", "lod 101\n", -1, ":2: LOD value must be between 0 and 100", false,
         nullptr},
        {"lod negative", "lod -1\n", -1, ":2: LOD value must be between 0 and 100", false, nullptr},
        {"usemtl with two names", three + "usemtl red green\nf 1 2 3\n", 0, "", true,
         [](const Parsed &p) {
             // Only one name is read after usemtl.
             EXPECT_EQ(p.names(obj_materials), std::vector<std::string>{"red"});
             // "green" is scanned as the keyword g and the name "reen". The expected list shows
             // that this leftover adds no group.
             EXPECT_EQ(p.names(obj_groups), std::vector<std::string>{"default"});
         }},
        {"object without a name", three + "o\nf 1 2 3\no named\nf 1 2 3\n", 0, "", false,
         [](const Parsed &p) {
             // With no object named yet the index is 0, and "named" then becomes entry 0 itself,
             // so both faces carry the same number.
             EXPECT_EQ(p.attributes(0).object_index, 0u);
             EXPECT_EQ(p.attributes(1).object_index, 0u);
             EXPECT_EQ(p.names(obj_objects), std::vector<std::string>{"named"});
         }},
        {"object without a name after a named one", three + "o a\no\nf 1 2 3\n", 0, "", false,
         [](const Parsed &p) { EXPECT_EQ(p.attributes(0).object_index, 1u); }},
        {"long group name is cut, object name is not",
         "g " + std::string(100, 'x') + "\no " + std::string(100, 'y') + "\n", 0, "", false,
         [](const Parsed &p) {
             const auto groups = p.names(obj_groups);
             ASSERT_EQ(groups.size(), 2u);
             // A group name comes from the token, whose 80 bytes leave room for 79 characters and
             // the terminator.
             EXPECT_EQ(groups[1], std::string(79, 'x'));
             // An object name keeps all 100 characters.
             EXPECT_EQ(p.names(obj_objects), std::vector<std::string>{std::string(100, 'y')});
         }},
        {"last line without a line end", three + "f 1 2 3", 0, "", false,
         [](const Parsed &p) {
             // The end of the input finishes the face just as a line end would.
             EXPECT_EQ(p.v_face(0), (V{0, 1, 2}));
         }},
        {"last reference checked at the end of the input", three + "f 1 2 9", -1,
         ":5: index '9': Invalid vertex reference", false, nullptr},
    };
    for (const Case &c : cases) {
        // Adds the case name to any failure below, since all cases share the same lines.
        SCOPED_TRACE(c.name);
        Parsed p(c.text);
        EXPECT_EQ(p.result, c.result);
        EXPECT_EQ(p.error, c.error);
        EXPECT_EQ(p.syntax_error(), c.syntax_error) << p.stderr_text;
        // The checks read the contents, which exist only after a successful parse; failing cases
        // may therefore pass no check at all.
        if (c.check && p.result == 0) c.check(p);
    }
}

// One long input drives the attribute state through several changes. The expected numbers depend
// on the order of its statements, so adding one can shift the indices checked below.
TEST(ObjParser, NamesAndSets) {
    Parsed p(std::string(kThree) +
             "usemtl red\nusemtl red\ng a\ng a\n"
             "g b a a\nf 1 2 3\ng c\ng a b\nf 1 2 3\n"
             "mtllib x.mtl y.mtl\nmtllib y.mtl x.mtl\nmaplib m\nusemap t1\nusemap off\nf 1 2 3\n"
             "shadow_obj sh\ntrace_obj tr\ns 4\nbevel on\nc_interp on\nd_interp off\nlod 7\np 1 "
             "2\nl 1 2 3\n");
    ASSERT_EQ(p.result, 0) << p.error;
    // Materials are not made unique: each usemtl adds an entry, even for a repeated name.
    EXPECT_EQ(p.names(obj_materials), (std::vector<std::string>{"red", "red"}));
    // Group names are unique and numbered at first use: a is 1, b is 2 and c is 3, however often
    // they return.
    EXPECT_EQ(p.names(obj_groups), (std::vector<std::string>{"default", "a", "b", "c"}));
    // The sets are {default}, {a}, {a, b} and {c}. The repeated "g a" and the later "g a b" add
    // none.
    ASSERT_EQ(obj_num_groupsets(p.contents), 4);
    EXPECT_EQ(p.set(obj_groupset, 1), V{1});
    // "g b a a" is stored without its repeat and with a before b.
    EXPECT_EQ(p.set(obj_groupset, 2), (V{1, 2}));
    EXPECT_EQ(p.set(obj_groupset, 3), V{3});
    EXPECT_EQ(p.attributes(0).groupset_index, 2u);
    // The faces follow the second "usemtl red", which is entry 1.
    EXPECT_EQ(p.attributes(0).material_index, 1u);
    // "g a b" comes after "g c" but finds the set made by "g b a a" again, so both faces have set
    // 2.
    EXPECT_EQ(p.attributes(1).groupset_index, 2u);
    EXPECT_EQ(p.names(obj_materiallibs), (std::vector<std::string>{"x.mtl", "y.mtl"}));
    // The empty set 0 and one more: naming the two libraries in the reverse order gives the same
    // set.
    EXPECT_EQ(obj_num_materiallibsets(p.contents), 2);
    EXPECT_EQ(p.set(obj_materiallibset, 1), (V{0, 1}));
    EXPECT_EQ(p.names(obj_texmaplibs), std::vector<std::string>{"m"});
    // "usemap off" adds no name.
    EXPECT_EQ(p.names(obj_texmaps), std::vector<std::string>{"t1"});
    EXPECT_EQ(p.attributes(2).materiallibset_index, 1u);
    // Set 0 is the empty one, so "maplib m" makes set 1.
    EXPECT_EQ(p.attributes(2).texmaplibset_index, 1u);
    EXPECT_EQ(p.attributes(2).texmap_index, 1u);  // "off": the number of names so far
    EXPECT_EQ(p.names(obj_shadow_objs), std::vector<std::string>{"sh"});
    EXPECT_EQ(p.names(obj_trace_objs), std::vector<std::string>{"tr"});
    // Attribute records follow the p, l and f statements across all kinds.
    ASSERT_EQ(obj_polygonal_attributes(p.contents, nullptr), 5);
    const size_t *att = nullptr;
    ASSERT_EQ(obj_polygonal_v_points(p.contents, &att), 1);
    // The three faces took records 0 to 2, so the point statement has record 3 and the line
    // statement 4.
    EXPECT_EQ(att[0], 3u);
    ASSERT_EQ(obj_polygonal_v_lines(p.contents, &att), 1);
    EXPECT_EQ(att[0], 4u);
    // "p 1 2" is one element with two references, not two elements.
    EXPECT_EQ(p.set(obj_polygonal_v_point_vertices, 0), (V{0, 1}));
    EXPECT_EQ(p.set(obj_polygonal_v_line_vertices, 0), (V{0, 1, 2}));
    // Record 4 belongs to the last statement, the line, so it shows every setting made before it.
    const obj_polygonal_attributes_t &a = p.attributes(4);
    // The first shadow and trace names are entry 0 of their lists.
    EXPECT_EQ(a.shadow_obj_index, 0u);
    EXPECT_EQ(a.trace_obj_index, 0u);
    EXPECT_EQ(a.smooth_group, 4u);
    EXPECT_EQ(a.bevel, 1);
    EXPECT_EQ(a.c_interp, 1);
    EXPECT_EQ(a.d_interp, 0);
    EXPECT_EQ(a.level_of_detail, 7);
    // Every call hands out fresh copies.
    const char *const *first = nullptr;
    const char *const *second = nullptr;
    ASSERT_EQ(obj_groups(p.contents, &first), 4);
    ASSERT_EQ(obj_groups(p.contents, &second), 4);
    // Different addresses with equal text: freeing the strings of one call must not affect those
    // of another.
    EXPECT_NE(first[1], second[1]);
    EXPECT_STREQ(first[1], second[1]);
    for (int i = 0; i < 4; ++i) {
        free(const_cast<char *>(first[i]));
        free(const_cast<char *>(second[i]));
    }
}

TEST(ObjParser, OnlyTheFirstErrorIsReported) {
    // Holds three faults: a vertex that does not exist, a negative smoothing group and a reference
    // of 0. Only the first may appear in the text.
    Parsed p(std::string(kThree) + "f 1 2 7\ns -1\nf 1 1 1 0\n");
    EXPECT_EQ(p.result, -1);
    EXPECT_EQ(p.error, ":5: index '7': Invalid vertex reference");
}

// After a syntax error, further ones stay silent until three tokens in a row have been accepted.
// In "7\nv 1\n8\n" the keyword, the number and the line end are those three, so the 8 gives a
// second message.
TEST(ObjParser, SyntaxErrorsAreDroppedAndCountedByThree) {
    struct Case {
        const char *name;
        const char *text;
        // How often the message must appear on stderr; the parse result is not checked here.
        int messages;
    };
    const Case cases[] = {
        {"words that are no statements", "hello world\n", 1},
        {"one stray token", "v 1 2 3\n7\n", 1},
        {"two stray tokens in a row give one message", "7 8\nv 1 2 3\n", 1},
        {"three accepted tokens between them", "7\nv 1\n8\n", 2},
        {"after a reported error", "s -1\n7\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Parsed p(c.text);
        size_t count = 0;
        // Counts the occurrences by searching again one place after each match.
        for (size_t at = p.stderr_text.find("syntax error"); at != std::string::npos;
             at = p.stderr_text.find("syntax error", at + 1))
            ++count;
        EXPECT_EQ(count, static_cast<size_t>(c.messages)) << p.stderr_text;
    }
}

TEST(ObjParser, Numbers) {
    Parsed p("v 1.5f -.25 2e2\nv 0x1.8p1 +3 1E-1L\nv 1e 2 3\nv - 4 5 6\n");
    // None of these odd spellings makes the parse fail.
    ASSERT_EQ(p.result, 0);
    const obj_vertex_t *v = nullptr;
    ASSERT_EQ(obj_vertices(p.contents, &v), 4);
    // The suffix f is part of the token but does not change the value.
    EXPECT_DOUBLE_EQ(v[0].x, 1.5);
    EXPECT_DOUBLE_EQ(v[0].y, -0.25);
    EXPECT_DOUBLE_EQ(v[0].z, 200);
    // Hexadecimal 1.8 is 1.5, and p1 doubles it to 3.
    EXPECT_DOUBLE_EQ(v[1].x, 3.0);
    // An integer token is accepted where a real may stand, sign included.
    EXPECT_DOUBLE_EQ(v[1].y, 3.0);
    EXPECT_DOUBLE_EQ(v[1].z, 0.1);
    // The exponent letter without digits is no part of the number.
    EXPECT_DOUBLE_EQ(v[2].x, 1);
    // The lone "e" is skipped, so the 2 is still the second coordinate.
    EXPECT_DOUBLE_EQ(v[2].y, 2);
    // A sign before no digit is skipped.
    EXPECT_DOUBLE_EQ(v[3].x, 4);
}

TEST(ObjParser, KeywordsNeedNoSeparator) {
    // "vt" before "v", "lo" giving way to "l" then "o".
    Parsed p("v0 0 0\nv1 0 0\nvt1 2\nlo\n");
    ASSERT_EQ(p.result, 0);
    // In "v0 0 0" the keyword ends where the digit begins, so all three coordinates are there.
    EXPECT_EQ(obj_vertices(p.contents, nullptr), 2);
    // "vt1 2" must not be read as v followed by a stray t.
    EXPECT_EQ(obj_texture_coord(p.contents, nullptr), 1);
}

TEST(ObjParser, NameStates) {
    // The space after \x01 is needed: a c right behind it would be read as another digit of the
    // escape.
    Parsed p("g a\tb\x01 c#\"q #x\nusemap off\nusemap offx\no \"o1\"\n");
    ASSERT_EQ(p.result, 0);
    // The tab, the control character and the space all separate names. A "#" inside a run belongs
    // to the name, while the run "#x", which holds no quote, begins a comment.
    EXPECT_EQ(p.names(obj_groups), (std::vector<std::string>{"default", "a", "b", "c#\"q"}));
    // Only the exact name "off" is the switch, so "offx" is stored as a map.
    EXPECT_EQ(p.names(obj_texmaps), std::vector<std::string>{"offx"});
    // Double quotes stay part of the name; they are not stripped.
    EXPECT_EQ(p.names(obj_objects), std::vector<std::string>{"\"o1\""});
}

// A group statement without names (as Max2Obj writes before each object) returns to the
// default group; it is no syntax error that would join the next line to it and lose it. The
// same holds for the library lists.
TEST(ObjParser, ListStatementsWithoutNames) {
    Parsed p("g a\ng\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nmtllib x.mtl\nmtllib\nmaplib m\nmaplib \nf -3 -2 -1\n");
    ASSERT_EQ(p.result, 0) << p.error;
    // Checked apart from the result, since a syntax error alone would still give 0.
    EXPECT_FALSE(p.syntax_error()) << p.stderr_text;
    const obj_vertex_t *v = nullptr;
    // All three vertices must be there; the first stands directly after the bare "g" and would be
    // the one lost.
    ASSERT_EQ(obj_vertices(p.contents, &v), 3);
    EXPECT_EQ(p.names(obj_groups), (std::vector<std::string>{"default", "a"}));
    ASSERT_EQ(obj_polygonal_attributes(p.contents, nullptr), 2);
    // The first face follows the bare "g", so it is back in set 0 although "a" was current before.
    EXPECT_EQ(p.attributes(0).groupset_index, 0u);
    EXPECT_EQ(p.attributes(1).materiallibset_index, 0u);
    // "maplib " ends in a space, which is skipped and counts as no name.
    EXPECT_EQ(p.attributes(1).texmaplibset_index, 0u);
    // With three vertices -3, -2 and -1 are the indices 0, 1 and 2.
    EXPECT_EQ(p.v_face(1), (V{0, 1, 2}));
}
