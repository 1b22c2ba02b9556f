// The glTF 2.0 output of the mesh dump: the BoTs of a run collected into one tinygltf model and
// written as JSON text or as a GLB container, buffers embedded as data URIs (in a GLB the first
// buffer is the binary chunk). With -F the positions are doubles, component type 5130, which
// glTF readers need not accept.

#include <cstring>
#include <iostream>
#include <string>

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>
#include <zu/log.h>

#include "bot_dump.h"

// Gathers the meshes of one dump run in a model held by the dump state and writes them together at
// the end. gltf_setup creates the model with its single scene, gltf_add_bot appends one mesh per
// call with its buffers, accessors and node, and gltf_write outputs and frees the whole. Setup has
// to come first, because the other two return silently while the state holds no model. Elements
// refer to each other by position in the model's arrays, so existing entries must keep their
// places.
struct gltf_dump_model {
    tinygltf::Model model;
    std::string path;
};

namespace {

// Copies the bytes into a buffer of their own and returns the index of the one view spanning it,
// so the caller may release its data straight away.
int add_buffer(tinygltf::Model &m, const void *data, size_t bytes, int target) {
    tinygltf::Buffer buffer;
    buffer.data.resize(bytes);
    // An empty vector may hand over a null pointer, which memcpy must not receive even for zero
    // bytes.
    if (bytes) std::memcpy(buffer.data.data(), data, bytes);
    m.buffers.push_back(std::move(buffer));
    tinygltf::BufferView view;
    view.buffer = static_cast<int>(m.buffers.size()) - 1;
    view.byteOffset = 0;
    view.byteLength = bytes;
    view.target = target;
    m.bufferViews.push_back(view);
    return static_cast<int>(m.bufferViews.size()) - 1;
}

}  // namespace

void gltf_setup(struct bot_dump_state *d, const char *fname) {
    // A repeated call keeps the model and path of the first.
    if (d->gltf) return;
    d->gltf = new gltf_dump_model;
    tinygltf::Model &m = d->gltf->model;
    m.asset.version = "2.0";
    m.asset.generator = "Zarvik bot dump command";
    tinygltf::Scene scene;
    scene.name = "default";
    m.scenes.push_back(scene);
    m.defaultScene = 0;
    d->gltf->path = fname ? fname : "";
}

// Each call adds two views and two accessors: the first mesh gets accessors 0 and 1, the second 2
// and 3.
void gltf_add_bot(struct bot_dump_state *d, struct rt_bot_internal *bot, const char *name) {
    if (!d->gltf) return;
    tinygltf::Model &m = d->gltf->model;
    const size_t nv = bot->num_vertices, nf = bot->num_faces;

    // Positions.
    int vertex_view;
    if (d->full_precision) {
        vertex_view =
            add_buffer(m, bot->vertices, 3 * nv * sizeof(double), TINYGLTF_TARGET_ARRAY_BUFFER);
    } else {
        std::vector<float> v(3 * nv);
        for (size_t i = 0; i < 3 * nv; ++i) v[i] = static_cast<float>(bot->vertices[i]);
        vertex_view =
            add_buffer(m, v.data(), v.size() * sizeof(float), TINYGLTF_TARGET_ARRAY_BUFFER);
    }
    tinygltf::Accessor positions;
    positions.bufferView = vertex_view;
    positions.byteOffset = 0;
    positions.componentType =
        d->full_precision ? TINYGLTF_COMPONENT_TYPE_DOUBLE : TINYGLTF_COMPONENT_TYPE_FLOAT;
    // Counts vectors, not components: 8 vertices are 24 numbers but a count of 8.
    positions.count = nv;
    positions.type = TINYGLTF_TYPE_VEC3;
    m.accessors.push_back(positions);
    const int position_accessor = static_cast<int>(m.accessors.size()) - 1;

    // Indices.
    std::vector<uint32_t> idx(3 * nf);
    // A negative index would turn into a huge unsigned one, so it is written as 0.
    for (size_t i = 0; i < 3 * nf; ++i)
        idx[i] = bot->faces[i] < 0 ? 0u : static_cast<uint32_t>(bot->faces[i]);
    const int index_view = add_buffer(m, idx.data(), idx.size() * sizeof(uint32_t),
                                      TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    tinygltf::Accessor indices;
    indices.bufferView = index_view;
    indices.byteOffset = 0;
    indices.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    indices.count = 3 * nf;
    indices.type = TINYGLTF_TYPE_SCALAR;
    m.accessors.push_back(indices);
    const int index_accessor = static_cast<int>(m.accessors.size()) - 1;

    // With -1 tinygltf leaves the material out of the primitive.
    int material = -1;
    if (d->color_set) {
        tinygltf::Material mat;
        mat.name = std::string(name) + "_material";
        // Colour channels go from 0..255 to 0..1, so 51 becomes 0.2; opacity is passed on
        // unscaled.
        mat.pbrMetallicRoughness.baseColorFactor = {d->red / 255.0, d->green / 255.0,
                                                    d->blue / 255.0, d->opacity};
        mat.pbrMetallicRoughness.metallicFactor = 0;
        mat.pbrMetallicRoughness.roughnessFactor = 1;
        if (d->opacity < 1) mat.alphaMode = "BLEND";
        mat.alphaCutoff = 0.5;
        mat.doubleSided = false;
        m.materials.push_back(mat);
        material = static_cast<int>(m.materials.size()) - 1;
    }

    tinygltf::Primitive prim;
    prim.attributes["POSITION"] = position_accessor;
    prim.indices = index_accessor;
    prim.mode = TINYGLTF_MODE_TRIANGLES;
    prim.material = material;
    tinygltf::Mesh mesh;
    mesh.name = name;
    mesh.primitives.push_back(prim);
    m.meshes.push_back(mesh);

    tinygltf::Node node;
    node.name = name;
    node.mesh = static_cast<int>(m.meshes.size()) - 1;
    m.nodes.push_back(node);
    // Viewers draw what the scene reaches, so the node must be listed here as well.
    m.scenes[0].nodes.push_back(static_cast<int>(m.nodes.size()) - 1);
}

void gltf_write(struct bot_dump_state *d) {
    if (!d->gltf) return;
    tinygltf::TinyGLTF writer;
    const bool binary = d->binary != 0;
    bool ok;
    if (d->to_stdout && !binary) {
        ok = writer.WriteGltfSceneToStream(&d->gltf->model, std::cout, true, false);
        std::cout.flush();
    } else {
        ok = writer.WriteGltfSceneToFile(&d->gltf->model, d->gltf->path, true, true, !binary,
                                         binary);
    }
    if (!ok)
        zu_log(binary ? "Error: unable to write BoT to glb file %s"
                      : "Error: unable to write BoT to glTF file %s",
               d->gltf->path.c_str());
    // The path lives in this struct, so it is freed only after the message. The null pointer lets
    // a later gltf_setup start a new model.
    delete d->gltf;
    d->gltf = nullptr;
}
