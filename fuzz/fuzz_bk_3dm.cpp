// Fuzz target: arbitrary bytes as a 3dm archive in memory, read as a model with the B-rep object's
// filters (all tables, B-reps only) and without filters, and through the start-section probe;
// every B-rep read must be valid, every mesh must go through the clean-up of the Rhino reader,
// and the model must write and read back at versions 4 and 8.
#include <brepkit/brepkit.h>

#include <cstdint>
#include <cstdlib>

#include "archive/memory_archive.h"

namespace {

void read_model(const uint8_t *data, size_t size, bool filtered) {
    MemoryArchive archive(ON::read3dm, data, size);
    ON_wString text;
    ON_TextLog log(text);
    ONX_Model model;
    const bool ok = filtered ? model.Read(archive, 0, ON::brep_object, &log) : model.Read(archive, &log);
    if (!ok) {
        if (text.IsEmpty()) std::abort();  // a failure always says why
        return;
    }
    ONX_ModelComponentIterator it(model, ON_ModelComponent::Type::ModelGeometry);
    for (const ON_ModelComponent *c = it.FirstComponent(); c; c = it.NextComponent()) {
        const auto *g = dynamic_cast<const ON_ModelGeometryComponent *>(c);
        const ON_Geometry *geometry = g ? g->Geometry(nullptr) : nullptr;
        if (!geometry) std::abort();
        if (ON_Brep::Cast(geometry) && !geometry->IsValid()) std::abort();
        if (filtered && !ON_Brep::Cast(geometry)) std::abort();
        if (const ON_Mesh *mesh = ON_Mesh::Cast(geometry)) {
            ON_Mesh copy(*mesh);
            copy.ConvertQuadsToTriangles();
            copy.CombineIdenticalVertices(false, false);
            copy.Compact();
            const int orientation = copy.SolidOrientation();
            if (orientation < -1 || orientation > 1) std::abort();
            if (copy.IsSolid() != (copy.IsClosed() && copy.IsManifold() && copy.IsOriented())) std::abort();
            copy.UnitizeFaceNormals();
        }
        if (const ON_3dmObjectAttributes *a = g->Attributes(nullptr)) {
            model.MaterialFromAttributes(*a);
            model.WireframeColorFromAttributes(*a);
        }
    }
    for (int version : {4, 8}) {
        MemoryArchive out(ON::write3dm);
        if (!model.Write(out, version)) std::abort();
        MemoryArchive back(ON::read3dm, out.Bytes().data(), out.Bytes().size());
        ONX_Model again;
        if (!again.Read(back, nullptr)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    read_model(data, size, true);
    read_model(data, size, false);
    MemoryArchive archive(ON::read3dm, data, size);
    int version = 0;
    ON_String comment;
    if (archive.Read3dmStartSection(&version, comment) && version < 1) std::abort();
    return 0;
}
