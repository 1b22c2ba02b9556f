// BoT writers in both database formats, and the objects the database owns.

#include "dbwrite_fixture.h"

#include <stdio.h>
#include <unistd.h>

#include <string>

#include <tracer/binunif.h>
#include <tracer/functab.h>
#include <tracer/material.h>
#include <tracer/prim/bot.h>
#include <zu/vls.h>

namespace {

using MeshWriterTest = WriterTest;

// Writes triangle meshes, binary arrays, a constraint and a material, and checks that the stored
// objects do not depend on the caller's memory. The mesh is a tetrahedron of four vertices and
// four faces, used by both mesh tests: one writes to the in-memory database, the other to an
// old-format file that cannot hold normals. The remaining tests cover how binary kinds map to
// stored types and what happens to bad counts or sources.
const fastf_t kVerts[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
// Three vertex indices a face, counter-clockwise seen from outside to agree with RT_BOT_CCW; face
// 0, 2, 1 for example points along -z.
const int kFaces[12] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
const fastf_t kNormals[3] = {0, 0, 1};
// One index for each corner of each face, all naming the single normal 0.
const int kFaceNormals[12] = {0};

TEST_F(MeshWriterTest, BotCopiesTheCallersArrays) {
    fastf_t verts[12];
    memcpy(verts, kVerts, sizeof verts);
    const fastf_t thick[4] = {1, 2, 3, 4};
    // One bit a face; setting bit 2 marks the third face only.
    struct zu_bitv *modes = zu_bitv_new(4);
    zu_bitv_set(modes, 2);
    ASSERT_EQ(mk_bot(wdbp_, "plate", RT_BOT_PLATE, RT_BOT_CCW, 0, 4, 4, verts, kFaces, thick,
                     modes),
              0);
    zu_bitv_free(modes);
    verts[0] = 99;  // the caller's array stays the caller's
    ASSERT_EQ(read("plate"), ID_BOT);
    const auto *bot = record<rt_bot_internal>();
    EXPECT_EQ(bot->num_faces, 4u);
    EXPECT_DOUBLE_EQ(bot->vertices[0], 0);
    EXPECT_EQ(bot->faces[1], 2);
    ASSERT_NE(bot->thickness, nullptr);
    EXPECT_DOUBLE_EQ(bot->thickness[3], 4);
    ASSERT_NE(bot->face_mode, nullptr);
    EXPECT_TRUE(zu_bitv_test(bot->face_mode, 2));

    // A solid mesh has no use for thickness or face modes, so both are passed as null and
    // thickness must read back as null.
    ASSERT_EQ(mk_bot_w_normals(wdbp_, "solid", RT_BOT_SOLID, RT_BOT_CCW,
                               RT_BOT_HAS_SURFACE_NORMALS, 4, 4, kVerts, kFaces, nullptr, nullptr,
                               1, kNormals, kFaceNormals),
              0);
    ASSERT_EQ(read("solid"), ID_BOT);
    bot = record<rt_bot_internal>();
    EXPECT_EQ(bot->thickness, nullptr);
    EXPECT_EQ(bot->num_normals, 1u);
    // Counted in faces, not indices: 12 indices make 4.
    EXPECT_EQ(bot->num_face_normals, 4u);
    EXPECT_DOUBLE_EQ(bot->normals[2], 1);
}

TEST_F(MeshWriterTest, OldFormatDatabaseDropsNormalsAndFlagsWithANote) {
    char path[] = "/tmp/zarvik-v4-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Only the unique name is wanted; the database opens the file on its own.
    close(fd);
    struct db_i *v4 = db_create(path, 4);
    ASSERT_NE(v4, nullptr);
    struct rt_wdb *w = wdb_dbopen(v4, RT_WDB_TYPE_DB_DISK);
    const std::string note =
        "NOTE: You are using an old database format which does not support.\n"
        "      surface normals or uv texture coordinates for BOT primitives.\n\n";
    const std::string upgrade =
        "Please upgrade to the current database format by using \"viruredov\"\n";
    {
        LogCapture log;
        // The flag alone brings on the note, even though this call passes no normals.
        ASSERT_EQ(mk_bot(w, "plain", RT_BOT_SOLID, RT_BOT_CCW, RT_BOT_USE_NORMALS, 4, 4, kVerts,
                         kFaces, nullptr, nullptr),
                  0);
        EXPECT_EQ(log.text(), note + upgrade);
    }
    {
        LogCapture log;
        // Here the flags are 0 and the normals themselves cause the message, which names the
        // object and adds a warning between the note and the upgrade line.
        ASSERT_EQ(mk_bot_w_normals(w, "normals", RT_BOT_SOLID, RT_BOT_CCW, 0, 4, 4, kVerts, kFaces,
                                   nullptr, nullptr, 1, kNormals, kFaceNormals),
                  0);
        EXPECT_EQ(log.text(), note +
                                  "You are attempting to create a BOT named \"normals\" with "
                                  "normals.\nWARNING: The surface normals will NOT be saved.\n" +
                                  upgrade);
    }
    // A local record, because read() looks in the in-memory database and not in this one. It is
    // freed after each import so that it can be filled again.
    struct rt_db_internal ip;
    ASSERT_EQ(wdb_import(w, &ip, "plain", nullptr), ID_BOT);
    // The mesh is still written, only with its flags cleared.
    EXPECT_EQ(static_cast<rt_bot_internal *>(ip.idb_ptr)->bot_flags, 0);
    rt_db_free_internal(&ip);
    ASSERT_EQ(wdb_import(w, &ip, "normals", nullptr), ID_BOT);
    EXPECT_EQ(static_cast<rt_bot_internal *>(ip.idb_ptr)->num_normals, 0u);
    rt_db_free_internal(&ip);
    db_close(v4);
    unlink(path);
}

TEST_F(MeshWriterTest, BinaryObjectsByKind) {
    const double values[3] = {1.5, 2.5, 3.5};
    {
        LogCapture log;
        // An unknown kind returns 1 and logs, while a count of zero or less returns -1; callers
        // can tell the two apart.
        EXPECT_EQ(mk_binunif(wdbp_, "bad", values, 40, 3), 1);
        EXPECT_EQ(log.text(), "Unknown binunif data source type: 40");
    }
    EXPECT_EQ(mk_binunif(wdbp_, "none", values, 1, 0), -1);
    EXPECT_EQ(mk_binunif(wdbp_, "negative", values, 1, -4), -1);
    EXPECT_FALSE(exists("bad"));
    EXPECT_FALSE(exists("none"));
    EXPECT_FALSE(exists("negative"));

    // Kind 1 takes doubles, and the count is in elements, so three values give 3 and not 24 bytes.
    ASSERT_EQ(mk_binunif(wdbp_, "d", values, 1, 3), 0);
    ASSERT_GE(read("d"), 0);
    EXPECT_EQ(intern_.idb_major_type, 9);
    EXPECT_EQ(intern_.idb_minor_type, 3);
    const auto *bin = record<rt_binunif_internal>();
    EXPECT_EQ(bin->count, 3u);
    EXPECT_DOUBLE_EQ(static_cast<const double *>(bin->data)[2], 3.5);

    // Kinds that share a minor type: 16 is signed 32-bit like 6.
    const int32_t ints[2] = {-1, 7};
    ASSERT_EQ(mk_binunif(wdbp_, "i32", ints, 16, 2), 0);
    ASSERT_GE(read("i32"), 0);
    EXPECT_EQ(intern_.idb_minor_type, 14);
    // Reading -1 back shows that the sign survives along with the width.
    EXPECT_EQ(static_cast<const int32_t *>(record<rt_binunif_internal>()->data)[0], -1);

    // File kinds read the file named by the data: a missing file writes nothing.
    LogCapture log;
    // For a file kind the data argument is a path and not the values themselves.
    EXPECT_EQ(mk_binunif(wdbp_, "fromfile", "/nonexistent/zarvik-data", 21, 0), -1);
    EXPECT_FALSE(exists("fromfile"));
}

TEST_F(MeshWriterTest, ConstraintAndMaterial) {
    ASSERT_EQ(mk_constraint(wdbp_, "con"), 0);
    ASSERT_EQ(read("con"), ID_CONSTRAINT);
    // The caller passes only a name, so both numbers are filled in by the writer.
    EXPECT_EQ(record<rt_constraint_internal>()->id, 1432);
    EXPECT_EQ(record<rt_constraint_internal>()->type, 323);

    struct zu_attribute_value_set phys;
    zu_avs_init_empty(&phys);
    zu_avs_add(&phys, "density", "7.8");
    // "steel_obj" is the name in the database and "steel" the material's own name. The three null
    // sets after phys are optional.
    ASSERT_EQ(mk_material(wdbp_, "steel_obj", "steel", "metal", "handbook", &phys, nullptr,
                          nullptr, nullptr),
              0);
    // Adding an existing key replaces its value in the caller's set, so a shared set would read
    // back as 1.0 instead of 7.8.
    zu_avs_add(&phys, "density", "1.0");  // the caller's set stays the caller's
    ASSERT_EQ(read("steel_obj"), ID_MATERIAL);
    const auto *mat = record<rt_material_internal>();
    EXPECT_STREQ(zu_vls_cstr(&mat->name), "steel");
    EXPECT_STREQ(zu_vls_cstr(&mat->parent), "metal");
    EXPECT_STREQ(zu_avs_get(&mat->physical, "density"), "7.8");
    zu_avs_free(&phys);
}

}  // namespace
