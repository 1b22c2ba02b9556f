// Mesh healing: small BoTs of any orientation, with vertex positions and face indices from the
// input, healed at a tolerance from the input; the faces must index existing vertices after.

#include <measure/mesh.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <zu/malloc.h>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    if (size < 4) return 0;
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };

    struct rt_bot_internal bot;
    memset(&bot, 0, sizeof(bot));
    bot.magic = RT_BOT_INTERNAL_MAGIC;
    bot.bot_mode = RT_BOT_SOLID;
    bot.orientation = (unsigned char)(next() % 3 + 1);
    bot.num_vertices = next() % 12 + 1;
    bot.num_faces = next() % 16;
    const double tol = next() / 32.0;
    bot.vertices = static_cast<fastf_t *>(
        zu_malloc(3 * bot.num_vertices * sizeof(fastf_t), "fuzz vertices"));
    for (size_t i = 0; i < 3 * bot.num_vertices; i++) bot.vertices[i] = (int8_t)next() / 8.0;
    bot.faces = static_cast<int *>(zu_malloc((3 * bot.num_faces + 1) * sizeof(int), "fuzz faces"));
    // Mostly valid indices, now and then one beyond the vertices.
    for (size_t i = 0; i < 3 * bot.num_faces; i++) {
        const uint8_t b = next();
        bot.faces[i] = (b & 0x80) ? (int)(b & 0x7f) - 2 : (int)(b % bot.num_vertices);
    }
    bool valid_before = true;
    for (size_t i = 0; i < 3 * bot.num_faces; i++)
        if (bot.faces[i] < 0 || (size_t)bot.faces[i] >= bot.num_vertices) valid_before = false;

    analyze_heal_bot(&bot, tol);

    if (valid_before) {
        for (size_t i = 0; i < 3 * bot.num_faces; i++)
            if (bot.faces[i] < 0 || (size_t)bot.faces[i] >= bot.num_vertices) abort();
    }
    zu_free(bot.vertices, "fuzz vertices");
    zu_free(bot.faces, "fuzz faces");
    return 0;
}
