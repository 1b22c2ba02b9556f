#pragma once
// Test helpers for the BoT mesh tools: records built from vertex and face lists, a cube of
// side 10 wound counter-clockwise from outside, and an in-memory database holding BoTs that
// can be loaded and prepared in a ray-tracing instance.

#include <gtest/gtest.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/prim/bot.h>
#include <tracer/raytrace.h>
#include <tracer/wdb.h>
#include <zu/bitv.h>
#include <zu/malloc.h>

#include <utility>
#include <vector>

namespace bot_test {

// Cube 0..10 on every axis; two triangles per side, counter-clockwise seen from outside.
inline const std::vector<double> kCubeVerts = {0, 0, 0,  10, 0, 0,  10, 10, 0,  0, 10, 0,
                                               0, 0, 10, 10, 0, 10, 10, 10, 10, 0, 10, 10};
inline const std::vector<int> kCubeFaces = {
    0, 3, 2, 0, 2, 1,  // z = 0
    4, 5, 6, 4, 6, 7,  // z = 10
    0, 1, 5, 0, 5, 4,  // y = 0
    3, 7, 6, 3, 6, 2,  // y = 10
    0, 4, 7, 0, 7, 3,  // x = 0
    1, 2, 6, 1, 6, 5,  // x = 10
};
// Outward normal of each side of the cube, two faces each, in face order.
inline const double kCubeSideNormal[6][3] = {{0, 0, -1}, {0, 0, 1},  {0, -1, 0},
                                             {0, 1, 0},  {-1, 0, 0}, {1, 0, 0}};

inline std::vector<int> reversed_winding(std::vector<int> faces) {
    for (size_t i = 0; i < faces.size(); i += 3) std::swap(faces[i + 1], faces[i + 2]);
    return faces;
}

// A new BoT record (free with free_bot); plate modes get zero thickness and clear face modes.
inline rt_bot_internal *new_bot(const std::vector<double> &verts, const std::vector<int> &faces,
                                int mode = RT_BOT_SOLID, int orient = RT_BOT_CCW) {
    auto *bot = static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "test bot"));
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    bot->bot_mode = (unsigned char)mode;
    bot->orientation = (unsigned char)orient;
    bot->num_vertices = verts.size() / 3;
    bot->num_faces = faces.size() / 3;
    if (!verts.empty()) {
        bot->vertices = static_cast<double *>(zu_malloc(verts.size() * 8, "test verts"));
        memcpy(bot->vertices, verts.data(), verts.size() * 8);
    }
    if (!faces.empty()) {
        bot->faces = static_cast<int *>(zu_malloc(faces.size() * 4, "test faces"));
        memcpy(bot->faces, faces.data(), faces.size() * 4);
    }
    if (mode == RT_BOT_PLATE || mode == RT_BOT_PLATE_NOCOS) {
        bot->thickness = static_cast<double *>(zu_calloc(bot->num_faces, 8, "test thickness"));
        bot->face_mode = zu_bitv_new(bot->num_faces);
    }
    return bot;
}

inline void free_bot(rt_bot_internal *bot) {
    if (!bot) return;
    rt_bot_internal_free(bot);
    zu_free(bot, "test bot");
}

inline std::vector<int> faces_of(const rt_bot_internal *bot) {
    return std::vector<int>(bot->faces, bot->faces + 3 * bot->num_faces);
}

// An in-memory database of BoT objects and one prepared instance over chosen objects.
class BotDb {
  public:
    BotDb() { dbip_ = db_create_inmem(); }
    ~BotDb() {
        if (rtip_) rt_i_destroy(rtip_);
        db_close(dbip_);
    }
    BotDb(const BotDb &) = delete;
    BotDb &operator=(const BotDb &) = delete;

    db_i *dbip() const { return dbip_; }

    // Stores a BoT made of verts and faces under name.
    void store(const char *name, const std::vector<double> &verts, const std::vector<int> &faces,
               int mode = RT_BOT_SOLID, int orient = RT_BOT_CCW) {
        ASSERT_EQ(wdb_export(wdb_dbopen(dbip_, RT_WDB_TYPE_DB_INMEM), name,
                             new_bot(verts, faces, mode, orient), ID_BOT, 1.0),
                  0);
    }

    // Loads and prepares the named object, with the given distance tolerance when positive; the
    // instance lives as long as the database.
    rt_i *prepare(const char *name, double tol_dist = 0.0) {
        if (rtip_) rt_i_destroy(rtip_);
        rtip_ = rt_i_create(dbip_);
        if (tol_dist > 0.0) {
            rtip_->rti_tol.dist = tol_dist;
            rtip_->rti_tol.dist_sq = tol_dist * tol_dist;
        }
        EXPECT_EQ(rt_gettree(rtip_, name), 0) << name;
        rt_prep(rtip_);
        return rtip_;
    }

  private:
    db_i *dbip_ = nullptr;
    rt_i *rtip_ = nullptr;
};

}  // namespace bot_test
