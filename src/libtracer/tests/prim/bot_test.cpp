// BoT triangle meshes: storage in both database formats, the text interface, condensing and
// edge lists, the property query, fusing, face sorting and flipping.

#include <gtest/gtest.h>
#include <string.h>
#include <tracer/attr.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <zu/avs.h>
#include <zu/bitv.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"

namespace {

// A BoT object built from vertex and face lists, released on destruction.
struct Bot {
    rt_db_internal ip;
    rt_bot_internal *bot;

    Bot(const std::vector<double> &verts, const std::vector<int> &faces, int mode = RT_BOT_SURFACE,
        int orient = RT_BOT_CCW) {
        RT_DB_INTERNAL_INIT(&ip);
        bot = static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "test bot"));
        bot->magic = RT_BOT_INTERNAL_MAGIC;
        bot->bot_mode = (unsigned char)mode;
        bot->orientation = (unsigned char)orient;
        bot->num_vertices = verts.size() / 3;
        bot->num_faces = faces.size() / 3;
        if (!verts.empty()) {
            bot->vertices = static_cast<double *>(zu_malloc(verts.size() * 8, "BOT vertices"));
            memcpy(bot->vertices, verts.data(), verts.size() * 8);
        }
        if (!faces.empty()) {
            bot->faces = static_cast<int *>(zu_malloc(faces.size() * 4, "BOT faces"));
            memcpy(bot->faces, faces.data(), faces.size() * 4);
        }
        if (mode == RT_BOT_PLATE || mode == RT_BOT_PLATE_NOCOS) {
            bot->thickness = static_cast<double *>(zu_calloc(bot->num_faces, 8, "BOT thickness"));
            bot->face_mode = zu_bitv_new(bot->num_faces);
        }
        ip.idb_major_type = 1;
        ip.idb_type = ID_BOT;
        ip.idb_functab = &OBJ[ID_BOT];
        ip.idb_ptr = bot;
    }
    ~Bot() {
        if (ip.idb_ptr) rt_db_free_internal(&ip);
    }
    std::vector<int> faces() const {
        return std::vector<int>(bot->faces, bot->faces + 3 * bot->num_faces);
    }
};

struct Ext {
    zu_external e{ZU_EXTERNAL_MAGIC, 0, nullptr};
    ~Ext() { zu_free_external(&e); }
};

struct Vls {
    zu_vls v;
    Vls() { zu_vls_init(&v); }
    ~Vls() { zu_vls_free(&v); }
    std::string str() const { return zu_vls_cstr(&v); }
};

// Ten vertices on a line and four faces.
std::vector<double> ten_vertices() {
    std::vector<double> v;
    for (int i = 0; i < 10; i++) v.insert(v.end(), {double(i), double(i * i), 1.5});
    return v;
}
const std::vector<int> kFourFaces = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 5};

// Two triangles sharing the edge 1-2.
const std::vector<double> kSquare = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
const std::vector<int> kTwoFaces = {0, 1, 2, 2, 1, 3};

}  // namespace

// ---- storage ------------------------------------------------------------------------------------

TEST(BotStorage, V4ExportLengthAndRecordCount) {
    Bot b(ten_vertices(), kFourFaces);
    Ext x;
    ASSERT_EQ(0, rt_bot_export4(&x.e, &b.ip, 1.0, nullptr));
    ASSERT_EQ(384u, x.e.ext_nbytes);
    EXPECT_EQ('t', x.e.ext_buf[0]);
    const unsigned char want[4] = {0, 0, 0, 2};
    EXPECT_EQ(0, memcmp(want, x.e.ext_buf + 18, 4));

    rt_db_internal back;
    RT_DB_INTERNAL_INIT(&back);
    ASSERT_EQ(0, rt_bot_import4(&back, &x.e, nullptr, nullptr));
    auto *rb = static_cast<rt_bot_internal *>(back.idb_ptr);
    EXPECT_EQ(10u, rb->num_vertices);
    EXPECT_EQ(std::vector<int>(rb->faces, rb->faces + 12), kFourFaces);
    EXPECT_DOUBLE_EQ(81.0, rb->vertices[3 * 9 + 1]);
    EXPECT_EQ(nullptr, rb->thickness);
    rt_db_free_internal(&back);
}

TEST(BotStorage, V5BodyOfOneTriangle) {
    Bot b({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    Ext x;
    ASSERT_EQ(0, rt_bot_export5(&x.e, &b.ip, 1.0, nullptr));
    ASSERT_EQ(95u, x.e.ext_nbytes);
    const unsigned char head[11] = {0, 0, 0, 3, 0, 0, 0, 1, 2, 1, 0};
    EXPECT_EQ(0, memcmp(head, x.e.ext_buf, 11));
}

TEST(BotStorage, V5BodyWithoutFacesWarns) {
    Bot b({0, 0, 0, 1, 0, 0, 0, 1, 0}, {});
    Ext x;
    ASSERT_EQ(0, rt_bot_export5(&x.e, &b.ip, 1.0, nullptr));
    rt_db_internal back;
    RT_DB_INTERNAL_INIT(&back);
    LogCapture log;
    ASSERT_EQ(0, rt_bot_import5(&back, &x.e, nullptr, nullptr));
    EXPECT_EQ("WARNING: BoT contains 3 vertices, 0 faces\n", log.text());
    auto *rb = static_cast<rt_bot_internal *>(back.idb_ptr);
    EXPECT_EQ(nullptr, rb->faces);
    EXPECT_EQ(3u, rb->num_vertices);
    rt_db_free_internal(&back);
}

// A plate BoT with normals survives a v5 round trip; lengths scale, normals do not.
TEST(BotStorage, V5PlateRoundTripScalesLengthsNotNormals) {
    Bot b({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, kTwoFaces, RT_BOT_PLATE);
    b.bot->thickness[0] = 2;
    b.bot->thickness[1] = 3;
    zu_bitv_set(b.bot->face_mode, 1);
    b.bot->bot_flags = RT_BOT_HAS_SURFACE_NORMALS;
    b.bot->num_normals = 1;
    b.bot->normals = static_cast<double *>(zu_malloc(24, "BOT normals"));
    b.bot->normals[0] = 0, b.bot->normals[1] = 0, b.bot->normals[2] = 1;
    b.bot->num_face_normals = 2;
    b.bot->face_normals = static_cast<int *>(zu_calloc(6, 4, "BOT face normals"));
    Ext x;
    ASSERT_EQ(0, rt_bot_export5(&x.e, &b.ip, 25.4, nullptr));
    rt_db_internal back;
    RT_DB_INTERNAL_INIT(&back);
    ASSERT_EQ(0, rt_bot_import5(&back, &x.e, nullptr, nullptr));
    auto *rb = static_cast<rt_bot_internal *>(back.idb_ptr);
    EXPECT_DOUBLE_EQ(25.4, rb->vertices[3]);
    EXPECT_DOUBLE_EQ(76.2, rb->thickness[1]);
    EXPECT_EQ(0, zu_bitv_test(rb->face_mode, 0));
    EXPECT_EQ(1, zu_bitv_test(rb->face_mode, 1));
    ASSERT_EQ(1u, rb->num_normals);
    EXPECT_DOUBLE_EQ(1.0, rb->normals[2]);
    EXPECT_EQ(2u, rb->num_face_normals);
    rt_db_free_internal(&back);
}

// The object a database write stores for a BoT is its body framed as db5_export_object3
// frames it, byte for byte: meshes whose object lengths take each header width, plate records,
// normals and texture coordinates, attributes, names of each length width, scaled lengths.
TEST(BotStorage, V5ObjectIsTheFramedBody) {
    struct Case {
        const char *what;
        size_t nv, nf;
        int mode;
        bool normals, uvs, attrs;
        size_t name_len;
        double local2mm;
    };
    const Case cases[] = {
        {"one triangle, short name", 3, 1, RT_BOT_SURFACE, false, false, false, 1, 1.0},
        {"16-bit object length", 2000, 3000, RT_BOT_SOLID, false, false, true, 20, 1.0},
        {"32-bit object length, scaled", 60000, 120000, RT_BOT_SOLID, false, false, false, 8, 25.4},
        {"plate with face modes", 500, 900, RT_BOT_PLATE, false, false, true, 12, 2.0},
        {"normals and texture coordinates", 700, 1000, RT_BOT_SURFACE, true, true, true, 300, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (unsigned seed : {1u, 7u, 1234u}) {
            SCOPED_TRACE(seed);
            unsigned r = seed;
            auto next = [&r] { return r = r * 1103515245u + 12345u; };
            std::vector<double> verts(3 * c.nv);
            for (double &v : verts) v = double(int(next() >> 8) - (1 << 22)) / 4096.0;
            std::vector<int> faces(3 * c.nf);
            for (int &f : faces) f = int((next() >> 4) % c.nv);
            Bot b(verts, faces, c.mode, RT_BOT_CW);
            if (c.mode == RT_BOT_PLATE)
                for (size_t i = 0; i < c.nf; i++) {
                    b.bot->thickness[i] = double(next() % 1000) / 7.0;
                    if (next() & 16) zu_bitv_set(b.bot->face_mode, i);
                }
            if (c.normals) {
                b.bot->bot_flags |= RT_BOT_HAS_SURFACE_NORMALS;
                b.bot->num_normals = c.nv;
                b.bot->normals = static_cast<double *>(zu_malloc(24 * c.nv, "BOT normals"));
                for (size_t i = 0; i < 3 * c.nv; i++) b.bot->normals[i] = double(next() % 97) / 97.0;
                b.bot->num_face_normals = c.nf;
                b.bot->face_normals = static_cast<int *>(zu_malloc(12 * c.nf, "BOT face normals"));
                for (size_t i = 0; i < 3 * c.nf; i++) b.bot->face_normals[i] = int(next() % c.nv);
            }
            if (c.uvs) {
                b.bot->bot_flags |= RT_BOT_HAS_TEXTURE_UVS;
                b.bot->num_uvs = 2;
                b.bot->uvs = static_cast<double *>(zu_calloc(6, 8, "BOT uvs"));
                b.bot->uvs[3] = 0.5;
                b.bot->num_face_uvs = 1;
                b.bot->face_uvs = static_cast<int *>(zu_calloc(3, 4, "BOT face uvs"));
                b.bot->face_uvs[2] = 1;
            }
            if (c.attrs) {
                zu_avs_init(&b.ip.idb_attrs, 2, "test attributes");
                zu_avs_add(&b.ip.idb_attrs, "region_id", "1001");
                zu_avs_add(&b.ip.idb_attrs, "material", "steel, rolled");
            }
            const std::string name = std::string(c.name_len - 1, 'n') + "b";

            Ext body, attrs, want, got;
            ASSERT_EQ(0, rt_bot_export5(&body.e, &b.ip, c.local2mm, nullptr));
            if (c.attrs) db5_export_attributes(&attrs.e, &b.ip.idb_attrs);
            db5_export_object3(&want.e, DB5HDR_HFLAGS_DLI_APPLICATION_DATA_OBJECT, name.c_str(), 0,
                               &attrs.e, &body.e, DB5_MAJORTYPE_ZARVIK, ID_BOT,
                               DB5_ZZZ_UNCOMPRESSED, DB5_ZZZ_UNCOMPRESSED);
            ASSERT_EQ(0, rt_db_cvt_to_ext5(&got.e, name.c_str(), &b.ip, nullptr,
                                           DB5_MAJORTYPE_ZARVIK, c.local2mm));
            ASSERT_EQ(want.e.ext_nbytes, got.e.ext_nbytes);
            EXPECT_EQ(0, memcmp(want.e.ext_buf, got.e.ext_buf, want.e.ext_nbytes));

            // The stored object reads back as the mesh written, its lengths scaled.
            db5_raw_internal raw;
            memset(&raw, 0, sizeof raw);
            raw.magic = DB5_RAW_INTERNAL_MAGIC;
            ASSERT_NE(nullptr, db5_get_raw_internal_ptr_len(&raw, got.e.ext_buf, got.e.ext_nbytes));
            EXPECT_EQ(name, reinterpret_cast<const char *>(raw.name.ext_buf));
            rt_db_internal back;
            RT_DB_INTERNAL_INIT(&back);
            ASSERT_EQ(0, rt_bot_import5(&back, &raw.body, nullptr, nullptr));
            auto *rb = static_cast<rt_bot_internal *>(back.idb_ptr);
            ASSERT_EQ(c.nv, rb->num_vertices);
            EXPECT_EQ(std::vector<int>(rb->faces, rb->faces + 3 * c.nf), faces);
            bool same = true;
            for (size_t i = 0; i < 3 * c.nv; i++) same = same && rb->vertices[i] == verts[i] * c.local2mm;
            EXPECT_TRUE(same);
            EXPECT_EQ(RT_BOT_CW, rb->orientation);
            rt_db_free_internal(&back);
        }
    }
}

// Bodies whose counts promise more than they hold, or with an unknown mode, are refused.
TEST(BotStorage, DefectiveBodiesAreRefused) {
    Bot b({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    Ext good;
    ASSERT_EQ(0, rt_bot_export5(&good.e, &b.ip, 1.0, nullptr));
    struct Case {
        const char *name;
        size_t length;  // bytes of the good body kept
        int patch_at;   // byte to overwrite, -1 for none
        unsigned char value;
    } cases[] = {
        {"header cut", 7, -1, 0},
        {"faces cut", 90, -1, 0},
        {"huge vertex count", 95, 0, 0xff},
        {"mode 0", 95, 9, 0},
        {"mode 5", 95, 9, 5},
        {"normals flag without normals", 95, 10, RT_BOT_HAS_SURFACE_NORMALS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> body(good.e.ext_buf, good.e.ext_buf + c.length);
        if (c.patch_at >= 0) body[c.patch_at] = c.value;
        zu_external e{ZU_EXTERNAL_MAGIC, body.size(), body.data()};
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        LogCapture log;
        EXPECT_EQ(-1, rt_bot_import5(&ip, &e, nullptr, nullptr));
        EXPECT_EQ(nullptr, ip.idb_ptr);
        EXPECT_NE(std::string::npos, log.text().find("rt_bot_import5"));
    }
}

TEST(BotStorage, V4RejectsWrongRecordKind) {
    unsigned char rec[128] = {'x'};
    zu_external e{ZU_EXTERNAL_MAGIC, sizeof(rec), rec};
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    LogCapture log;
    EXPECT_EQ(-1, rt_bot_import4(&ip, &e, nullptr, nullptr));
    EXPECT_EQ("rt_bot_import4: defective record\n", log.text());
    rec[0] = 't';
    rec[23] = 1;
    rec[28] = 200;  // 200 vertices in one record
    log.clear();
    EXPECT_EQ(-1, rt_bot_import4(&ip, &e, nullptr, nullptr));
    EXPECT_EQ(nullptr, ip.idb_ptr);
}

// A plate BoT missing its plate arrays gets them on export.
TEST(BotStorage, V4PlateExportCreatesMissingArrays) {
    Bot b(ten_vertices(), kFourFaces, RT_BOT_PLATE);
    zu_free(b.bot->thickness, "BOT thickness");
    b.bot->thickness = nullptr;
    zu_bitv_free(b.bot->face_mode);
    b.bot->face_mode = nullptr;
    Ext x;
    ASSERT_EQ(0, rt_bot_export4(&x.e, &b.ip, 1.0, nullptr));
    ASSERT_NE(nullptr, b.bot->thickness);
    ASSERT_NE(nullptr, b.bot->face_mode);
    rt_db_internal back;
    RT_DB_INTERNAL_INIT(&back);
    ASSERT_EQ(0, rt_bot_import4(&back, &x.e, nullptr, nullptr));
    auto *rb = static_cast<rt_bot_internal *>(back.idb_ptr);
    ASSERT_NE(nullptr, rb->thickness);
    EXPECT_EQ(0.0, rb->thickness[3]);
    EXPECT_EQ(0u, zu_bitv_count_set(rb->face_mode));
    rt_db_free_internal(&back);
}

TEST(BotStorage, MatRefusesDifferentShapesAndTransforms) {
    Bot a(kSquare, kTwoFaces);
    Bot small({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    mat_t shift = {1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(1, rt_bot_mat(&small.ip, shift, &a.ip));
    EXPECT_EQ(0.0, small.bot->vertices[0]);
    EXPECT_EQ(0, rt_bot_mat(&a.ip, shift, &a.ip));
    EXPECT_EQ(11.0, a.bot->vertices[3]);
}

TEST(BotStorage, XformCopiesWithoutTouchingInput) {
    Bot a(kSquare, kTwoFaces);
    rt_db_internal out;
    RT_DB_INTERNAL_INIT(&out);
    mat_t shift = {1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_EQ(0, rt_bot_xform(&out, shift, &a.ip, 0, nullptr));
    auto *ob = static_cast<rt_bot_internal *>(out.idb_ptr);
    EXPECT_EQ(ID_BOT, out.idb_type);
    EXPECT_EQ(5.0, ob->vertices[1]);
    EXPECT_EQ(0.0, a.bot->vertices[1]);
    EXPECT_EQ(kTwoFaces, std::vector<int>(ob->faces, ob->faces + 6));
    rt_db_free_internal(&out);
}

TEST(BotStorage, InternalFreeClearsRecord) {
    rt_bot_internal_free(nullptr);
    Bot a(kSquare, kTwoFaces, RT_BOT_PLATE);
    rt_bot_internal_free(a.bot);
    EXPECT_EQ(0u, a.bot->magic);
    EXPECT_EQ(0u, a.bot->num_faces);
    EXPECT_EQ(0u, a.bot->num_vertices);
    EXPECT_EQ(nullptr, a.bot->thickness);
    zu_free(a.bot, "test bot");
    a.ip.idb_ptr = nullptr;
}

// ---- text interface -----------------------------------------------------------------------------

TEST(BotText, GetAnswersAndRefusals) {
    Bot surf(kSquare, kTwoFaces);
    struct Case {
        const char *attr;
        int result;
        const char *text;
    } cases[] = {
        {"fm", 1, "Only plate mode BOTs have face_modes"},
        {"T", 1, "Only plate mode BOTs have thicknesses"},
        {"F1", 0, "2 1 3"},
        {"F2", 1, "face number [2] out of range (0..1)"},
        {"V4", 1, "vertex number [4] out of range (0..3)"},
        {"V3", 0, "1 1 0"},
        {"nv", 0, "4"},
        {"nt", 0, "2"},
        {"mode", 0, "surf"},
        {"orient", 0, "rh"},
        {"flags", 0, "{}"},
        {"N", 0, "{}"},
        {"zz", 1, "BoT has no attribute 'zz'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attr);
        Vls v;
        EXPECT_EQ(c.result, rt_bot_get(&v.v, &surf.ip, c.attr));
        EXPECT_EQ(c.text, v.str());
    }
}

TEST(BotText, GetWholePlateBot) {
    Bot b({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, RT_BOT_PLATE, RT_BOT_UNORIENTED);
    b.bot->thickness[0] = 1.5;
    zu_bitv_set(b.bot->face_mode, 0);
    Vls v;
    ASSERT_EQ(0, rt_bot_get(&v.v, &b.ip, nullptr));
    EXPECT_EQ(
        "bot mode plate orient no flags {} V { { 0 0 0 } { 1 0 0 } { 0 1 0 }} F { { 0 1 2 }} "
        "T { 1.5} fm 01",
        v.str());
}

TEST(BotText, AdjustFacesWarnsOfIllegalIndex) {
    Bot b({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 2, 0}, {0, 1, 2});
    Vls v;
    const char *argv[] = {"F", "{0 1 7}"};
    EXPECT_EQ(0, rt_bot_adjust(&v.v, &b.ip, 2, argv));
    EXPECT_EQ("WARNING: BOT has illegal vertex index (7) in face #(0)\n", v.str());
    EXPECT_EQ((std::vector<int>{0, 1, 7}), b.faces());
}

TEST(BotText, AdjustFaceListResizesPlateArrays) {
    Bot b(kSquare, {0, 1, 2}, RT_BOT_PLATE);
    b.bot->thickness[0] = 4;
    Vls v;
    const char *argv[] = {"F", "{0 1 2} {2 1 3} {0 1 3}", "T2", "9"};
    ASSERT_EQ(0, rt_bot_adjust(&v.v, &b.ip, 4, argv)) << v.str();
    ASSERT_EQ(3u, b.bot->num_faces);
    EXPECT_EQ(4.0, b.bot->thickness[0]);
    EXPECT_EQ(0.0, b.bot->thickness[1]);
    EXPECT_EQ(9.0, b.bot->thickness[2]);
    EXPECT_EQ(3u, zu_bitv_length(b.bot->face_mode));
}

TEST(BotText, AdjustErrorsStopAtFirst) {
    struct Case {
        const char *name;
        const char *value;
        const char *text;
    } cases[] = {
        {"mode", "cube", "unrecognized mode!!!"},
        {"orient", "4", "unrecognized orientation!!!"},
        {"F5", "0 1 2", "face number [5] out of range!!!"},
        {"F0", "0 1", "incomplete vertex"},
        {"V", "{1 2}", "incomplete list of vertices"},
        {"flags", "shiny",
         "unrecognized flag (must be \"has_normals\", \"use_normals\", or "
         "\"use_floats\"!!!"},
        {"nn", "-1", "Number of normals [-1] may not be less than 0"},
        {"N", "{1 2 3} {4 5}", "incomplete list of normals"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bot b(kSquare, kTwoFaces);
        Vls v;
        const char *argv[] = {"orient", "lh", c.name, c.value};
        EXPECT_EQ(1, rt_bot_adjust(&v.v, &b.ip, 4, argv));
        EXPECT_EQ(c.text, v.str());
        EXPECT_EQ(RT_BOT_CW, b.bot->orientation);  // the earlier pair stays applied
        EXPECT_EQ(kTwoFaces, b.faces());
    }
}

TEST(BotText, AdjustModeAndNormals) {
    Bot b(kSquare, kTwoFaces);
    Vls v;
    const char *argv[] = {"mode", "plate", "N", "{0 0 1} {0 1 0}", "unknown", "x"};
    ASSERT_EQ(0, rt_bot_adjust(&v.v, &b.ip, 6, argv));
    ASSERT_NE(nullptr, b.bot->thickness);
    EXPECT_EQ(0.0, b.bot->thickness[1]);
    EXPECT_EQ(0u, zu_bitv_count_set(b.bot->face_mode));
    EXPECT_EQ(2u, b.bot->num_normals);
    EXPECT_TRUE(b.bot->bot_flags & RT_BOT_HAS_SURFACE_NORMALS);
    const char *back[] = {"mode", "volume"};
    ASSERT_EQ(0, rt_bot_adjust(&v.v, &b.ip, 2, back));
    EXPECT_EQ(nullptr, b.bot->thickness);
    EXPECT_EQ(nullptr, b.bot->face_mode);
}

TEST(BotText, DescribeSummaryAndVerbose) {
    Bot b({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 9}, RT_BOT_SOLID, RT_BOT_CW);
    Vls terse;
    rt_bot_describe(&terse.v, &b.ip, 99, 1.0);
    EXPECT_EQ(
        "Bag of triangles (BOT)\n\t3 vertices, 1 faces (clockwise)\n"
        "\tThis is a solid object (not just a surface)\n    use -v (verbose) for all data\n",
        terse.str());
    Vls full;
    rt_bot_describe(&full.v, &b.ip, 100, 10.0);
    EXPECT_EQ(
        "Bag of triangles (BOT)\n\t3 vertices, 1 faces (clockwise)\n"
        "\tThis is a solid object (not just a surface)\n"
        "\tface 0: (0 0 0) (10 0 0) (??? ??? ???" ")\n"
        "\tThis BOT has 1 invalid references to vertices\n",
        full.str());
}

TEST(BotText, FormTemplate) {
    Vls v;
    EXPECT_EQ(0, rt_bot_form(&v.v, &OBJ[ID_BOT]));
    EXPECT_EQ(
        "mode {%s} orient {%s} V { {%f %f %f} {%f %f %f} ...} F { {%lu %lu %lu} {%lu %lu "
        "%lu} ...} T { %f %f %f ... } fm %s",
        v.str());
}

// ---- condensing and picking ---------------------------------------------------------------------

TEST(BotCondense, RemovesUnusedVerticesKeepingOrder) {
    // Vertices 1 and 2 are used by nothing.
    Bot b({0, 0, 0, 9, 9, 9, 8, 8, 8, 1, 0, 0, 0, 1, 0}, {0, 3, 4, 4, 3, 0});
    EXPECT_EQ(2, rt_bot_condense(b.bot));
    ASSERT_EQ(3u, b.bot->num_vertices);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 2, 1, 0}), b.faces());
    EXPECT_EQ(1.0, b.bot->vertices[3]);
    EXPECT_EQ(1.0, b.bot->vertices[7]);

    Bot all(kSquare, kTwoFaces);
    EXPECT_EQ(0, rt_bot_condense(all.bot));
    EXPECT_EQ(4u, all.bot->num_vertices);
}

TEST(BotCondense, BadIndexRefusedRecordUnchanged) {
    Bot b({0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5}, {0, 1, 4});
    LogCapture log;
    EXPECT_EQ(-1, rt_bot_condense(b.bot));
    EXPECT_EQ("Illegal vertex number 4, should be 0 through 3\n", log.text());
    EXPECT_EQ(4u, b.bot->num_vertices);
}

TEST(BotEdges, ListAndMembership) {
    Bot b(kSquare, kTwoFaces);
    size_t *edges = nullptr;
    size_t n = rt_bot_get_edge_list(b.bot, &edges);
    ASSERT_EQ(5u, n);
    EXPECT_EQ(1, rt_bot_edge_in_list(2, 1, edges, n));
    EXPECT_EQ(1, rt_bot_edge_in_list(3, 2, edges, n));
    EXPECT_EQ(0, rt_bot_edge_in_list(0, 3, edges, n));
    zu_free(edges, "bot edge list");

    Bot none(kSquare, {});
    size_t *nothing = nullptr;
    EXPECT_EQ(0u, rt_bot_get_edge_list(none.bot, &nothing));
    EXPECT_EQ(nullptr, nothing);
}

TEST(BotPick, NearestVertexAndEdge) {
    Bot b(kSquare, kTwoFaces);
    mat_t idn = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    point2d_t near3 = {0.9, 1.2};
    EXPECT_EQ(3, rt_bot_find_v_nearest_pt2(b.bot, near3, idn));
    // Just below the middle of the bottom edge 0-1, nearer vertex 1.
    point2d_t below = {0.8, -0.1};
    int v1 = -1, v2 = -1;
    ASSERT_EQ(0, rt_bot_find_e_nearest_pt2(&v1, &v2, b.bot, below, idn));
    EXPECT_EQ(1, v1);
    EXPECT_EQ(0, v2);

    Bot empty(kSquare, {});
    v1 = v2 = -7;
    EXPECT_EQ(-1, rt_bot_find_e_nearest_pt2(&v1, &v2, empty.bot, below, idn));
    EXPECT_EQ(-7, v1);
    Bot nov({}, {});
    EXPECT_EQ(-1, rt_bot_find_v_nearest_pt2(nov.bot, below, idn));
}

// ---- properties, fusing, sorting, flipping ------------------------------------------------------

TEST(BotProps, PropgetByPrefix) {
    Bot b({0, 0, 0, 3, 0, 0, 0, 4, 0}, {0, 1, 2}, RT_BOT_SOLID, RT_BOT_CW);
    struct Case {
        const char *name;
        double want;
    } cases[] = {
        {"f", 1},    {"", 1},   {"m", 2},       {"type", 2}, {"o", 3},
        {"vert", 3}, {"mi", 3}, {"maxEdge", 5}, {"x", -1},   {"facesX", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.want, rt_bot_propget(b.bot, c.name));
    }
}

TEST(BotProps, EdgeTableCountsSharedSides) {
    Bot b(kSquare, kTwoFaces);
    bot_edge **tbl = nullptr;
    EXPECT_EQ(5, bot_edge_table(b.bot, &tbl));
    // Edge 1-2 is used by both faces and sits in vertex 1's chain.
    size_t uses = 0;
    for (bot_edge *e = tbl[1]; e; e = e->next)
        if (e->other == 2) uses = e->uses;
    EXPECT_EQ(2u, uses);
    bot_edge_table_free(tbl, b.bot->num_vertices);
}

TEST(BotFuse, VertexFuseOfTetrahedron) {
    // Vertex 4 repeats vertex 1.
    Bot b({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0}, {0, 2, 4, 0, 3, 2, 0, 1, 3, 4, 2, 3});
    zn_tol tol = ZN_TOL_INIT_STD;
    EXPECT_EQ(1, rt_bot_vertex_fuse(b.bot, &tol));
    EXPECT_EQ(4u, b.bot->num_vertices);
    EXPECT_EQ((std::vector<int>{0, 2, 1, 0, 3, 2, 0, 1, 3, 1, 2, 3}), b.faces());
}

TEST(BotFuse, FaceFuseByOrientationAndThickness) {
    struct Case {
        const char *name;
        int mode, orient;
        double t0, t1;
        size_t removed;
    } cases[] = {
        {"oriented keeps opposite windings", RT_BOT_SURFACE, RT_BOT_CCW, 0, 0, 0},
        {"unoriented removes second", RT_BOT_SURFACE, RT_BOT_UNORIENTED, 0, 0, 1},
        {"plate thicknesses differ", RT_BOT_PLATE, RT_BOT_UNORIENTED, 1, 2, 0},
        {"plate equal", RT_BOT_PLATE, RT_BOT_UNORIENTED, 2, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bot b(kSquare, {0, 1, 2, 0, 2, 1, 1, 3, 2}, c.mode, c.orient);
        if (b.bot->thickness) {
            b.bot->thickness[0] = c.t0;
            b.bot->thickness[1] = c.t1;
            b.bot->thickness[2] = 7;
        }
        EXPECT_EQ((int)c.removed, rt_bot_face_fuse(b.bot));
        EXPECT_EQ(3 - c.removed, b.bot->num_faces);
        EXPECT_EQ(1, b.bot->faces[3 * (b.bot->num_faces - 1)]);  // the last face moved down
        if (b.bot->thickness) {
            EXPECT_EQ(7.0, b.bot->thickness[b.bot->num_faces - 1]);
        }
    }
    Bot same(kSquare, {0, 1, 2, 1, 2, 0}, RT_BOT_SURFACE, RT_BOT_CCW);
    EXPECT_EQ(1, rt_bot_face_fuse(same.bot));
}

TEST(BotSort, PiecesGrowThroughSharedEdges) {
    // Two separate quads: faces 0 and 2 form one, 1 and 3 the other.
    std::vector<double> v = {0, 0, 0, 1,  0, 0, 0, 1, 0, 1,  1, 0,
                             9, 0, 0, 10, 0, 0, 9, 1, 0, 10, 1, 0};
    std::vector<int> f = {0, 1, 2, 4, 5, 6, 2, 1, 3, 6, 5, 7};
    {
        Bot b(v, f);
        ASSERT_EQ(0, rt_bot_sort_faces(b.bot, 1));
        EXPECT_EQ(f, b.faces());
    }
    {
        Bot b(v, f);
        ASSERT_EQ(0, rt_bot_sort_faces(b.bot, 2));
        EXPECT_EQ((std::vector<int>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}), b.faces());
    }
    {
        // One piece for everything: the other part is reached through the nearest centre.
        Bot b(v, f);
        ASSERT_EQ(0, rt_bot_sort_faces(b.bot, 10));
        EXPECT_EQ((std::vector<int>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}), b.faces());
    }
}

TEST(BotFlip, TwiceRestores) {
    Bot b(kSquare, kTwoFaces);
    rt_bot_flip(b.bot);
    EXPECT_EQ((std::vector<int>{0, 2, 1, 2, 3, 1}), b.faces());
    rt_bot_flip(b.bot);
    EXPECT_EQ(kTwoFaces, b.faces());
}

TEST(BotFunctab, RowDispatchesStorage) {
    EXPECT_EQ(sizeof(rt_bot_internal), OBJ[ID_BOT].ft_internal_size);
    EXPECT_EQ(rt_bot_import5, OBJ[ID_BOT].ft_import5);
    EXPECT_EQ(rt_bot_ifree, OBJ[ID_BOT].ft_ifree);
}

TEST(BotStorage, ShortFaceModeStringIsWidened) {
    std::vector<int> faces;
    for (int i = 0; i < 9; i++) faces.insert(faces.end(), {0, 1, 2});
    Bot b({0, 0, 0, 1, 0, 0, 0, 1, 0}, faces, RT_BOT_PLATE);
    zu_bitv_free(b.bot->face_mode);
    b.bot->face_mode = zu_bitv_new(8);  // one bit short: stored as "01"
    zu_bitv_set(b.bot->face_mode, 0);
    Ext x;
    ASSERT_EQ(0, rt_bot_export5(&x.e, &b.ip, 1.0, nullptr));
    rt_db_internal back;
    RT_DB_INTERNAL_INIT(&back);
    ASSERT_EQ(0, rt_bot_import5(&back, &x.e, nullptr, nullptr));
    auto *rb = static_cast<rt_bot_internal *>(back.idb_ptr);
    EXPECT_EQ(9u, zu_bitv_length(rb->face_mode));
    EXPECT_EQ(1, zu_bitv_test(rb->face_mode, 0));
    Vls v;
    EXPECT_EQ(0, rt_bot_get(&v.v, &back, "fm8"));
    EXPECT_EQ("center", v.str());
    rt_db_free_internal(&back);
}

TEST(BotPick, PointOnEdgeTakesNearerEndFirst) {
    Bot b(kSquare, {0, 1, 3});
    mat_t idn = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    struct Case {
        const char *name;
        double x, y;
        int first, second;
    } cases[] = {
        {"near start of 0-1", 0.25, 0, 0, 1},
        {"near end of 0-1", 0.75, 0, 1, 0},
        {"on 3-1 near 3", 1, 0.9, 3, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        point2d_t p = {c.x, c.y};
        int v1 = -1, v2 = -1;
        ASSERT_EQ(0, rt_bot_find_e_nearest_pt2(&v1, &v2, b.bot, p, idn));
        EXPECT_EQ(c.first, v1);
        EXPECT_EQ(c.second, v2);
    }
}

TEST(BotFuseDeathTest, FaceFuseWithUnknownModeStops) {
    EXPECT_EXIT(
        {
            Bot b(kSquare, {0, 1, 2, 2, 0, 1}, 7, RT_BOT_UNORIENTED);
            rt_bot_face_fuse(b.bot);
        },
        testing::ExitedWithCode(12), "bot_face_condense: Unrecognized BOT mode!!!\n");
}

TEST(BotText, AdjustPlateFaceModesAndThickness) {
    Bot b(kSquare, kTwoFaces, RT_BOT_PLATE);
    Vls v;
    const char *argv[] = {"fm1", "append", "T", "{2.5}", "T1", "4"};
    ASSERT_EQ(0, rt_bot_adjust(&v.v, &b.ip, 6, argv)) << v.str();
    Vls fm, t;
    EXPECT_EQ(0, rt_bot_get(&fm.v, &b.ip, "fm"));
    EXPECT_EQ("02", fm.str());
    EXPECT_EQ(0, rt_bot_get(&t.v, &b.ip, "T"));
    EXPECT_EQ(" 2.5 4", t.str());
    Vls err;
    const char *bad[] = {"fm2", "append"};
    EXPECT_EQ(1, rt_bot_adjust(&err.v, &b.ip, 2, bad));
    EXPECT_EQ("face number [2] out of range (0..1)", err.str());
}

TEST(BotStorage, XformReleaseMovesTheRecord) {
    Bot a(kSquare, kTwoFaces);
    rt_bot_internal *rec = a.bot;
    rt_db_internal out;
    RT_DB_INTERNAL_INIT(&out);
    mat_t shift = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 3, 0, 0, 0, 1};
    ASSERT_EQ(0, rt_bot_xform(&out, shift, &a.ip, 1, nullptr));
    EXPECT_EQ(nullptr, a.ip.idb_ptr);
    EXPECT_EQ(rec, out.idb_ptr);
    EXPECT_EQ(3.0, rec->vertices[2]);
    rt_db_free_internal(&out);
}
