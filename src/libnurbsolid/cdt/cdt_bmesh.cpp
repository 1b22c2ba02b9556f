// The stand-alone face mesh handle: a mesh without tessellation state, filled from a dump.
#include <nurbsolid/cdt_bmesh.h>
#include <nurbsolid/cdt_repair.h>
#include <zu/file.h>

#include <new>

// A C handle owns one FaceMesh: create allocates both, deserialize fills the mesh from a file,
// repair changes it in place and destroy frees both. Failures, including a std::exception thrown
// by the mesh code, reach the caller as nonzero return codes.
struct cdt_bmesh {
    FaceMesh *mesh = nullptr;
};

extern "C" {

int cdt_bmesh_create(struct cdt_bmesh **b) {
    if (!b) return -1;
    auto *h = new (std::nothrow) cdt_bmesh;
    if (!h) return -1;
    h->mesh = new (std::nothrow) FaceMesh;
    if (!h->mesh) {
        delete h;
        return -1;
    }
    *b = h;
    return 0;
}

void cdt_bmesh_destroy(struct cdt_bmesh *b) {
    if (!b) return;
    delete b->mesh;
    delete b;
}

int cdt_bmesh_deserialize(const char *fname, struct cdt_bmesh *b) {
    if (!fname || !b || !b->mesh || !zu_file_exists(fname, nullptr)) return -1;
    try {
        b->mesh->deserialize(fname);
    } catch (const std::exception &) {
        return -1;
    }
    return 0;
}

// Returns 0 when the mesh was repaired, 1 when repair fails or throws, and -1 when there is no
// mesh.
int cdt_bmesh_repair(struct cdt_bmesh *b) {
    if (!b || !b->mesh) return -1;
    try {
        return repair(*b->mesh) ? 0 : 1;
    } catch (const std::exception &) {
        return 1;
    }
}
}
