// BoT mesh operations on hostile meshes: the input is read as a BoT (mode, orientation, capped
// vertex and face counts, small integer coordinates so that vertices coincide often, faces and
// thicknesses) and goes through repair, the lint, plate-mode conversion and kit decimation.
// Every BoT these hand back must be a closed, consistently oriented solid.

#include <stdlib.h>
#include <string.h>
#include <tracer/prim/bot.h>
#include <zg/trimesh.h>
#include <zu/bitv.h>
#include <zu/malloc.h>

#include "fuzz_input.h"

namespace {

struct Reader {
    const uint8_t *data;
    size_t size, at = 0;
    uint8_t next() { return at < size ? data[at++] : 0; }
};

rt_bot_internal *read_bot(Reader &in, size_t max_faces) {
    auto *bot = static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "fuzz bot"));
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    bot->bot_mode = (unsigned char)(1 + in.next() % 4);
    bot->orientation = (unsigned char)(1 + in.next() % 3);
    bot->num_vertices = in.next() % 25;
    bot->num_faces = in.next() % (max_faces + 1);
    if (bot->num_vertices) {
        bot->vertices = static_cast<fastf_t *>(zu_malloc(24 * bot->num_vertices, "fuzz verts"));
        for (size_t i = 0; i < 3 * bot->num_vertices; i++)
            bot->vertices[i] = (double)(int8_t)in.next() / 4.0;
    }
    if (bot->num_faces) {
        bot->faces = static_cast<int *>(zu_malloc(12 * bot->num_faces, "fuzz faces"));
        for (size_t i = 0; i < 3 * bot->num_faces; i++) {
            const uint8_t b = in.next();
            // Now and then an index out of range.
            bot->faces[i] = b == 255 ? 1000 : bot->num_vertices ? (int)(b % bot->num_vertices) : b;
        }
        bot->thickness = static_cast<fastf_t *>(zu_malloc(8 * bot->num_faces, "fuzz thickness"));
        for (size_t i = 0; i < bot->num_faces; i++) bot->thickness[i] = (double)in.next() / 32.0;
        bot->face_mode = zu_bitv_new(bot->num_faces);
    }
    return bot;
}

void free_bot(rt_bot_internal *bot) {
    if (!bot) return;
    rt_bot_internal_free(bot);
    zu_free(bot, "fuzz bot");
}

// A result must be a closed, counter-clockwise solid.
void check_solid(const rt_bot_internal *out) {
    if (!out) return;
    if (out->magic != RT_BOT_INTERNAL_MAGIC || out->bot_mode != RT_BOT_SOLID ||
        out->orientation != RT_BOT_CCW || out->thickness)
        abort();
    if (out->num_faces &&
        zg_trimesh_solid2((int)out->num_vertices, (int)out->num_faces, out->vertices, out->faces,
                          nullptr) != 0)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    Reader in{data, size};
    const uint8_t ops = in.next();
    const double feature = (double)in.next() / 8.0;
    const double percent = (double)(in.next() % 101);
    rt_bot_internal *bot = read_bot(in, (ops & 0x10) ? 12 : 40);

    if (ops & 0x1) {
        rt_bot_repair_settings set = {0, percent, (ops & 0x2) ? 1 : 0, 0, 0, 0};
        rt_bot_internal *out = nullptr;
        const int rc = rt_bot_repair(&out, bot, &set);
        if ((rc == 0) != (out != nullptr)) abort();
        check_solid(out);
        free_bot(out);
    }
    if (ops & 0x4) rt_bot_repair_lint(bot);
    if (ops & 0x8) {
        rt_bot_internal *plate = rt_bot_dup(bot);
        plate->bot_mode = RT_BOT_PLATE;
        rt_bot_internal *out = nullptr;
        const int rc = rt_bot_plate_to_vol(&out, plate, (ops & 0x20) ? 1 : 0, 1,
                                           (ops & 0x40) ? 1.0 : 0.0, 0.2);
        if (rc != 0 && out) abort();
        check_solid(out);
        free_bot(out);
        free_bot(plate);
    }
    if (ops & 0x80) rt_bot_decimate_gct(bot, (ops & 0x2) ? -feature : feature);
    free_bot(bot);
    return 0;
}
