// Fuzz target: arbitrary bytes as a 3dm archive in memory; every B-rep body read from it is
// converted to CSG with and without a message string, and the tables are released.
#include <brepkit/brepkit.h>
#include <nurbsolid/shape_recognition.h>
#include <zu/log.h>

#include <cstdint>
#include <cstdlib>

#include "archive/memory_archive.h"

namespace {

int quiet(void *, void *) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool hooked = (zu_log_add_hook(quiet, nullptr), true);
    (void)hooked;
    MemoryArchive archive(ON::read3dm, data, size);
    ONX_Model model;
    if (!model.Read(archive, 0, ON::brep_object, nullptr)) return 0;
    ONX_ModelComponentIterator it(model, ON_ModelComponent::Type::ModelGeometry);
    for (const ON_ModelComponent *c = it.FirstComponent(); c; c = it.NextComponent()) {
        const auto *g = dynamic_cast<const ON_ModelGeometryComponent *>(c);
        const ON_Brep *brep = g ? ON_Brep::Cast(g->Geometry(nullptr)) : nullptr;
        if (!brep) continue;
        zu_vls msgs;
        zu_vls_init(&msgs);
        zu_ptbl *with = brep_to_csg(&msgs, brep);
        zu_ptbl *without = brep_to_csg(nullptr, brep);
        // The notes never decide the outcome.
        if ((with == nullptr) != (without == nullptr)) std::abort();
        if (with && with->count != without->count) std::abort();
        brep_to_csg_free(with);
        brep_to_csg_free(without);
        zu_vls_free(&msgs);
    }
    return 0;
}
