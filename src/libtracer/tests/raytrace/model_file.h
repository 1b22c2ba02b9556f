#pragma once
// Objects written into a database file for shooting tests: an ARB8 box, a closed box mesh and a
// combination from a tree in text form.

#include <gtest/gtest.h>
#include <tracer/comb.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/bot.h>
#include <tracer/wdb.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <initializer_list>

// An ARB8 box from corner lo to corner hi.
inline void put_box(struct rt_wdb *wdbp, const char *name, std::initializer_list<double> lo,
                    std::initializer_list<double> hi) {
    auto *arb = static_cast<rt_arb_internal *>(zu_calloc(1, sizeof(rt_arb_internal), "arb"));
    arb->magic = RT_ARB_INTERNAL_MAGIC;
    const double *c[2] = {lo.begin(), hi.begin()};
    const int pick[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                            {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (int i = 0; i < 8; i++)
        for (int k = 0; k < 3; k++) arb->pt[i][k] = c[pick[i][k]][k];
    ASSERT_EQ(wdb_export(wdbp, name, arb, ID_ARB8, 1.0), 0);
}

// A closed box mesh, faces counter-clockwise seen from outside.
inline void put_mesh_cube(struct rt_wdb *wdbp, const char *name,
                          std::initializer_list<double> lo, std::initializer_list<double> hi) {
    auto *bot = static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "bot"));
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    bot->bot_mode = RT_BOT_SOLID;
    bot->orientation = RT_BOT_CCW;
    bot->num_vertices = 8;
    bot->vertices = static_cast<fastf_t *>(zu_calloc(24, sizeof(fastf_t), "bot vertices"));
    const double *c[2] = {lo.begin(), hi.begin()};
    for (int v = 0; v < 8; v++)
        for (int k = 0; k < 3; k++) bot->vertices[v * 3 + k] = c[(v >> k) & 1][k];
    // Vertex v has bit k set when its coordinate k is the upper one.
    const int faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                              {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    bot->num_faces = 12;
    bot->faces = static_cast<int *>(zu_calloc(36, sizeof(int), "bot faces"));
    for (int f = 0; f < 12; f++)
        for (int k = 0; k < 3; k++) bot->faces[f * 3 + k] = faces[f][k];
    ASSERT_EQ(wdb_export(wdbp, name, bot, ID_BOT, 1.0), 0);
}

// A combination (a region when asked) of the tree in text form.
inline void put_comb(struct rt_wdb *wdbp, const char *name, const char *tree, bool region) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    rt_comb_make(&OBJ[ID_COMBINATION], &ip, 0.0);
    auto *comb = static_cast<rt_comb_internal *>(ip.idb_ptr);
    struct zu_vls msg = ZU_VLS_EMPTY;
    comb->tree = db_tree_parse(&msg, tree);
    ASSERT_NE(comb->tree, nullptr) << zu_vls_cstr(&msg);
    zu_vls_free(&msg);
    comb->region_flag = region ? 1 : 0;
    comb->region_id = region ? 1000 : 0;
    ASSERT_EQ(wdb_put_internal(wdbp, name, &ip, 1.0), 0);
}
