// The glTF reader: tinygltf loads the JSON or binary container form, then the first scene's
// nodes become regions of BoTs and combinations under "all".
//
// Hostile input: buffers and images are read only from data: URIs and from files inside the
// model's folder; every index taken from the file is checked before it is followed, and a
// primitive that cannot be read whole is skipped with a message.

#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#define TINYGLTF_IMPLEMENTATION
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <tiny_gltf.h>

#include <dbwrite/wdb.h>
#include <tracer/db.h>
#include <tracer/prim/bot.h>
#include <tracer/wdb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/path.h>
#include <zu/vls.h>

#include "gltf.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kModelGltf = 2; // ZU_MIME_MODEL_GLTF
// Nesting beyond this depth is not followed, so that no node chain exhausts the stack.
constexpr int kMaxDepth = 4096;

// True when path names a file inside the folder (after resolving "." and "..").
bool inside(const fs::path &folder, const std::string &path) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec)
        return false;
    const fs::path rel = p.lexically_relative(folder);
    return !rel.empty() && *rel.begin() != ".." && rel.is_relative();
}

// The file-system callbacks of the loader, confined to the model's folder.
bool confined_exists(const std::string &path, void *user) {
    const auto *folder = static_cast<const fs::path *>(user);
    return inside(*folder, path) && tinygltf::FileExists(path, nullptr);
}

// No expansion of "~" or variables: the joined path is taken as it stands, and the existence
// and read callbacks refuse what lies outside the model's folder.
std::string confined_expand(const std::string &path, void *) {
    return path;
}

bool confined_read(std::vector<unsigned char> *out, std::string *err, const std::string &path,
                   void *user) {
    const auto *folder = static_cast<const fs::path *>(user);
    if (!inside(*folder, path)) {
        if (err)
            *err += "File outside the model's folder: " + path + "\n";
        return false;
    }
    return tinygltf::ReadWholeFile(out, err, path, nullptr);
}

bool refuse_write(std::string *err, const std::string &, const std::vector<unsigned char> &, void *) {
    if (err)
        *err += "Writing files is not supported\n";
    return false;
}

// The element size of an index component type, or 0.
size_t index_size(int type) {
    switch (type) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: return 4;
    default: return 0;
    }
}

// The bytes of an accessor: start, stride and count, checked against the buffer.
struct View {
    const unsigned char *data = nullptr;
    size_t stride = 0;
    size_t count = 0;
};

const char *accessor_view(const tinygltf::Model &model, int index, size_t elem, View &v) {
    if (index < 0 || size_t(index) >= model.accessors.size())
        return "accessor reference out of range";
    const tinygltf::Accessor &acc = model.accessors[size_t(index)];
    if (acc.bufferView < 0 || size_t(acc.bufferView) >= model.bufferViews.size())
        return "buffer view reference out of range";
    const tinygltf::BufferView &bv = model.bufferViews[size_t(acc.bufferView)];
    if (bv.buffer < 0 || size_t(bv.buffer) >= model.buffers.size())
        return "buffer reference out of range";
    const std::vector<unsigned char> &buf = model.buffers[size_t(bv.buffer)].data;
    const size_t stride = bv.byteStride ? bv.byteStride : elem;
    const uint64_t start = uint64_t(bv.byteOffset) + uint64_t(acc.byteOffset);
    if (stride < elem || start > buf.size() || start > bv.byteOffset + uint64_t(bv.byteLength))
        return "data past its buffer";
    const uint64_t limit = std::min<uint64_t>(buf.size(), uint64_t(bv.byteOffset) + bv.byteLength);
    if (acc.count > 0 && (uint64_t(acc.count) - 1) * stride + elem > limit - start)
        return "data past its buffer";
    v.data = buf.data() + start;
    v.stride = stride;
    v.count = acc.count;
    return nullptr;
}

// Reads one primitive's positions and triangles, or says why it cannot.
const char *read_primitive(const tinygltf::Model &model, const tinygltf::Primitive &prim,
                           std::vector<fastf_t> &verts, std::vector<int> &faces) {
    if (prim.mode != -1 && prim.mode != TINYGLTF_MODE_TRIANGLES)
        return "not a triangle list";
    if (prim.indices < 0)
        return "no indices";
    if (size_t(prim.indices) >= model.accessors.size())
        return "accessor reference out of range";
    auto pos = prim.attributes.find("POSITION");
    const int pidx = pos == prim.attributes.end() ? 0 : pos->second;
    if (pidx < 0 || size_t(pidx) >= model.accessors.size())
        return "accessor reference out of range";
    const tinygltf::Accessor &pacc = model.accessors[size_t(pidx)];
    if (pacc.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT || pacc.type != TINYGLTF_TYPE_VEC3)
        return "positions are not float VEC3";
    const tinygltf::Accessor &iacc = model.accessors[size_t(prim.indices)];
    const size_t isize = index_size(iacc.componentType);
    if (!isize || iacc.type != TINYGLTF_TYPE_SCALAR)
        return "unsupported index component type";
    View pv, iv;
    if (const char *why = accessor_view(model, pidx, 12, pv))
        return why;
    if (const char *why = accessor_view(model, prim.indices, isize, iv))
        return why;
    verts.resize(pv.count * 3);
    for (size_t i = 0; i < pv.count; ++i)
        for (int k = 0; k < 3; ++k) {
            float f;
            memcpy(&f, pv.data + i * pv.stride + 4 * size_t(k), 4);
            verts[3 * i + size_t(k)] = f;
        }
    const size_t nfaces = iv.count / 3;
    faces.resize(nfaces * 3);
    for (size_t i = 0; i < nfaces * 3; ++i) {
        const unsigned char *p = iv.data + i * iv.stride;
        uint32_t v = 0;
        if (isize == 1) {
            v = *p;
        } else if (isize == 2) {
            uint16_t s;
            memcpy(&s, p, 2);
            v = s;
        } else {
            memcpy(&v, p, 4);
        }
        if (v >= pv.count)
            return "index not below the position count";
        faces[i] = int(v);
    }
    return nullptr;
}

// The member matrix of a node: its translation, else its matrix, else none.
bool node_matrix(const tinygltf::Node &node, mat_t m) {
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0 : 0.0;
    if (!node.translation.empty()) {
        for (size_t k = 0; k < 3 && k < node.translation.size(); ++k)
            m[4 * k + 3] = node.translation[k];
        return true;
    }
    if (!node.matrix.empty()) {
        for (size_t i = 0; i < 16 && i < node.matrix.size(); ++i) {
            const size_t col = i / 4, row = i % 4;
            m[4 * row + col] = node.matrix[i];
        }
        return true;
    }
    return false;
}

} // namespace

void gltf_write_mesh(gltf_state &state, const tinygltf::Model &model, int m,
                     const std::string &shape, zu_list *list) {
    if (m < 0 || size_t(m) >= model.meshes.size())
        return;
    const tinygltf::Mesh &mesh = model.meshes[size_t(m)];
    for (size_t k = 0; k < mesh.primitives.size(); ++k) {
        std::vector<fastf_t> verts;
        std::vector<int> faces;
        if (const char *why = read_primitive(model, mesh.primitives[k], verts, faces)) {
            zu_log("glTF primitive %d of mesh %d skipped: %s\n", int(k), m, why);
            continue;
        }
        const std::string name = shape + std::to_string(k);
        mk_bot(state.wdbp, name.c_str(), RT_BOT_SOLID, RT_BOT_UNORIENTED, 0, verts.size() / 3,
               faces.size() / 3, verts.data(), faces.data(), nullptr, nullptr);
        mk_addmember(name.c_str(), list, nullptr, WMOP_UNION);
    }
}

void gltf_write_node(gltf_state &st, const tinygltf::Model &model, int n, zu_list *parent) {
    if (n < 0 || size_t(n) >= model.nodes.size())
        return;
    if (st.on_path.size() != model.nodes.size()) {
        st.on_path.assign(model.nodes.size(), 0);
        st.written.assign(model.nodes.size(), 0);
    }
    if (st.on_path[size_t(n)]) {
        zu_log("glTF node %d is its own ancestor, skipped\n", n);
        return;
    }
    if (st.depth >= kMaxDepth) {
        zu_log("glTF node %d is nested too deeply, skipped\n", n);
        return;
    }
    const tinygltf::Node node = model.nodes[size_t(n)];
    const bool has_mesh = node.mesh >= 0 && size_t(node.mesh) < model.meshes.size();
    if (!has_mesh && node.children.empty())
        return;
    const std::string region = "Region_" + std::to_string(n);
    mat_t m;
    const bool with_matrix = node_matrix(node, m);
    mk_addmember(region.c_str(), parent, with_matrix ? m : nullptr, WMOP_UNION);
    // Shared subtrees are written once, so that a chain of shared children stays linear.
    if (st.written[size_t(n)])
        return;
    st.written[size_t(n)] = 1;

    zu_list members;
    ZU_LIST_INIT(&members);
    if (has_mesh) {
        std::string shape = model.meshes[size_t(node.mesh)].name;
        if (shape.empty()) {
            shape = "shape" + std::to_string(n);
        } else {
            auto [it, fresh] = st.mesh_names.emplace(shape, node.mesh);
            if (!fresh && it->second != node.mesh)
                shape += "_" + std::to_string(node.mesh);
        }
        gltf_write_mesh(st, model, node.mesh, shape, &members);
        // A node with children keeps its mesh in a region of its own, the first member of its
        // combination.
        const std::string mesh_region = node.children.empty() ? region : region + "_mesh";
        mk_comb(st.wdbp, mesh_region.c_str(), &members, 1, nullptr, nullptr, nullptr, st.region_id,
                0, 0, 100, 0, 0, 0);
        mk_freemembers(&members);
        if (!node.children.empty())
            mk_addmember(mesh_region.c_str(), &members, nullptr, WMOP_UNION);
    }
    if (!node.children.empty()) {
        st.on_path[size_t(n)] = 1;
        ++st.depth;
        for (int c : node.children)
            gltf_write_node(st, model, c, &members);
        --st.depth;
        st.on_path[size_t(n)] = 0;
        mk_comb(st.wdbp, region.c_str(), &members, 0, nullptr, nullptr, nullptr, st.region_id, 0, 0,
                100, 0, 0, 0);
    }
    mk_freemembers(&members);
}

int gltf_can_read(const char *) {
    return 0;
}

namespace {

// Whether the file is of glTF 1.0, which the loader does not read: a binary container of
// version 1, or a JSON document whose asset version is 1 or "1.x".
bool is_gltf1(const char *path, bool binary) {
    std::ifstream in(path, std::ios::binary);
    if (binary) {
        unsigned char head[8] = {0};
        if (!in.read(reinterpret_cast<char *>(head), sizeof(head))) return false;
        return memcmp(head, "glTF", 4) == 0 && head[4] == 1 && !head[5] && !head[6] && !head[7];
    }
    const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    const auto asset = doc.is_object() ? doc.find("asset") : doc.end();
    if (asset == doc.end() || !asset->is_object()) return false;
    const auto found = asset->find("version");
    if (found == asset->end()) return false;
    const nlohmann::json &version = *found;
    if (version.is_number()) return version.get<double>() >= 1 && version.get<double>() < 2;
    return version.is_string() && version.get<std::string>().rfind("1.", 0) == 0;
}

int import_gltf(gcv_context *context, const char *path) {
    zu_vls ext;
    zu_vls_init(&ext);
    zu_path_component(&ext, path, ZU_PATH_COMPONENT_EXT);
    const bool binary = std::string(zu_vls_cstr(&ext)) == "glb";
    zu_vls_free(&ext);

    std::error_code ec;
    fs::path folder = fs::weakly_canonical(fs::absolute(path, ec).parent_path(), ec);
    tinygltf::TinyGLTF loader;
    tinygltf::FsCallbacks callbacks = {confined_exists, confined_expand, confined_read, refuse_write,
                                       &folder};
    loader.SetFsCallbacks(callbacks);
    tinygltf::Model model;
    std::string err, warn;
    bool ok;
    try {
        if (binary) {
            printf("File type: binary glTF\n");
            ok = loader.LoadBinaryFromFile(&model, &err, &warn, path, tinygltf::REQUIRE_VERSION);
        } else {
            printf("File type: ASCII glTF\n");
            ok = loader.LoadASCIIFromFile(&model, &err, &warn, path, tinygltf::REQUIRE_VERSION);
        }
    } catch (const std::exception &e) {
        err += e.what();
        ok = false;
    }
    if (!warn.empty())
        printf("Warn: %s\n", warn.c_str());
    if (!err.empty())
        printf("Err: %s\n", err.c_str());
    if ((!ok || model.scenes.empty()) && is_gltf1(path, binary)) {
        printf("Err: '%s' is a glTF 1.0 file: only glTF 2.0 files are read\n", path);
        fflush(stdout);
        return 0;
    }
    if (!ok) {
        printf("Failed to parse glTF\n");
        fflush(stdout);
        return 0;
    }
    if (model.scenes.empty()) {
        printf("No scene in glTF\n");
        fflush(stdout);
        return 0;
    }
    fflush(stdout);

    gltf_state state;
    state.wdbp = wdb_dbopen(context->dbip, RT_WDB_TYPE_DB_DEFAULT);
    const std::string title = std::string("gltf conversion from") + path;
    mk_id(state.wdbp, title.c_str());

    zu_list all;
    ZU_LIST_INIT(&all);
    for (int n : model.scenes[0].nodes)
        gltf_write_node(state, model, n, &all);
    mk_comb(state.wdbp, "all", &all, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
    mk_freemembers(&all);
    return 1;
}

} // namespace

int gltf_read_file(gcv_context *context, const gcv_opts *, const void *, const char *path) {
    // No exception leaves the filter: the loader's and the writers' failures end the import.
    try {
        return import_gltf(context, path);
    } catch (const std::exception &e) {
        printf("Err: %s\nFailed to parse glTF\n", e.what());
        fflush(stdout);
        return 0;
    }
}

const gcv_filter gcv_conv_gltf_read = {"GLTF Reader", GCV_FILTER_READ, kModelGltf, gltf_can_read,
                                       nullptr, nullptr, gltf_read_file};
