// Reflecting a BoT across a plane.

#include <tracer/internal.h>
#include <tracer/mirror.h>
#include <tracer/prim/bot.h>

#include <utility>

#include "../mirror_private.h"

extern "C" int rt_bot_mirror(struct rt_db_internal *ip, const plane_t plane) {
    RT_CK_DB_INTERNAL(ip);
    auto *bot = static_cast<rt_bot_internal *>(ip->idb_ptr);
    RT_BOT_CK_MAGIC(bot);
    mat_t m;
    mirror::matrix(m, plane);

    if (bot->vertices)
        for (size_t i = 0; i < bot->num_vertices; i++) mirror::point(m, &bot->vertices[3 * i]);

    // The reflection reverses every face's winding: exchange its first and third corners, and
    // the normal and texture indices of those corners with them so that each still belongs to
    // its vertex.
    if (bot->faces)
        for (size_t i = 0; i < bot->num_faces; i++)
            std::swap(bot->faces[3 * i], bot->faces[3 * i + 2]);
    if (bot->face_normals)
        for (size_t i = 0; i < bot->num_face_normals; i++)
            std::swap(bot->face_normals[3 * i], bot->face_normals[3 * i + 2]);
    if (bot->face_uvs)
        for (size_t i = 0; i < bot->num_face_uvs; i++)
            std::swap(bot->face_uvs[3 * i], bot->face_uvs[3 * i + 2]);

    if (bot->normals)
        for (size_t i = 0; i < bot->num_normals; i++) mirror::vector(m, &bot->normals[3 * i]);
    return 0;
}
