// Decimation of a BoT through the mesh kit: quadric edge collapses bounded by a feature size,
// then a vertex-cache ordering of the faces that remain.

#include <math.h>
#include <tracer/prim/bot.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>

#include "../mesh_decimate/mesh_decimate.h"

extern "C" size_t rt_bot_decimate_gct(struct rt_bot_internal *bot, fastf_t feature_size) {
    RT_BOT_CK_MAGIC(bot);
    if (feature_size < 0.0) {
        zu_log("invalid feature_size");
        return 0;
    }
    const double strength = pow(feature_size, 2.0 / 3.0) * pow(2.0, 4.0 / 3.0);
    const int cpus = zu_avail_cpus();

    // The kit's normals go into a scratch array that lives for the call only.
    double *normals = static_cast<double *>(zu_calloc(
        bot->num_vertices ? 3 * bot->num_vertices : 1, sizeof(double), "rt_bot_decimate_gct normals"));
    mdOperation op;
    mdOperationInit(&op);
    mdOperationData(&op, bot->num_vertices, bot->vertices, MD_FORMAT_DOUBLE, 3 * sizeof(double),
                    bot->num_faces, bot->faces, 4, 3 * sizeof(int));
    mdOperationStrength(&op, strength);
    mdOperationComputeNormals(&op, normals, MD_FORMAT_DOUBLE, 3 * sizeof(double));
    mdMeshDecimation(&op, cpus, MD_FLAGS_TRIANGLE_WINDING_CCW | MD_FLAGS_NORMAL_ORIENTATION);
    zu_free(normals, "rt_bot_decimate_gct normals");

    bot->num_vertices = op.vertexcount;
    bot->num_faces = op.tricount;
    moOptimizeMesh(bot->num_vertices, bot->num_faces, bot->faces, 4, 3 * sizeof(int), nullptr,
                   nullptr, 0, cpus, 0);
    return op.edgeremoved;
}
