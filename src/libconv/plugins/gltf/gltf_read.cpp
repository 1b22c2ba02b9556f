// The glTF reader: tinygltf loads the JSON or binary container form (libdraco decodes
// compressed meshes), then the first scene's nodes become regions of BoTs and combinations
// under "all", each placed by its matrix or by its translation, rotation and scale.
//
// Hostile input: buffers and images are read only from data: URIs and from files inside the
// model's folder; every index taken from the file is checked before it is followed, a triangle
// naming a vertex that is not there is left out and a primitive whose data cannot be read is
// skipped, each with a message.

#include <stdio.h>
#include <string.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#define TINYGLTF_IMPLEMENTATION
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <tiny_gltf.h>

#include <draco/compression/decode.h>
#include <draco/core/decoder_buffer.h>

#include <dbwrite/wdb.h>
#include <tracer/db.h>
#include <tracer/prim/bot.h>
#include <tracer/wdb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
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

// Images are not decoded: the reader writes geometry only, and the image decoder behind the
// loader is not safe on hostile bytes.
bool skip_image(tinygltf::Image *, const int, std::string *, std::string *, int, int, const unsigned char *, int,
                void *) {
    return true;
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

// A growable array in the library allocator's memory, handed over whole to the BoT that is
// written from it. Resizing keeps the elements that stay and leaves new ones unset: every
// reader below writes each element it makes room for.
template <class T>
class Buf {
public:
    Buf() = default;
    Buf(const Buf &) = delete;
    Buf &operator=(const Buf &) = delete;
    ~Buf() { zu_free(p_, "glTF mesh array"); }
    void resize(size_t n) {
        if (n == n_)
            return;
        if (n == 0) {
            zu_free(p_, "glTF mesh array");
            p_ = nullptr;
        } else {
            p_ = static_cast<T *>(p_ ? zu_realloc(p_, n * sizeof(T), "glTF mesh array")
                                     : zu_malloc(n * sizeof(T), "glTF mesh array"));
        }
        n_ = n;
    }
    size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    T *data() { return p_; }
    T &operator[](size_t i) { return p_[i]; }
    const T &operator[](size_t i) const { return p_[i]; }
    // Gives up the array (null when empty) to a new owner that frees it with zu_free.
    T *release() {
        T *p = p_;
        p_ = nullptr;
        n_ = 0;
        return p;
    }

private:
    T *p_ = nullptr;
    size_t n_ = 0;
};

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
    uint64_t start, view_end;
    if (__builtin_add_overflow(uint64_t(bv.byteOffset), uint64_t(acc.byteOffset), &start) ||
        __builtin_add_overflow(uint64_t(bv.byteOffset), uint64_t(bv.byteLength), &view_end))
        return "data past its buffer";
    if (stride < elem || start > buf.size() || start > view_end)
        return "data past its buffer";
    const uint64_t limit = std::min<uint64_t>(buf.size(), view_end);
    // The last element must end inside the view: its start, (count - 1) strides on, is bounded
    // by a division, since the product of a count from the file and the stride can wrap.
    const uint64_t room = limit - start;
    if (acc.count > 0 && (room < elem || uint64_t(acc.count) - 1 > (room - elem) / stride))
        return "data past its buffer";
    v.data = buf.data() + start;
    v.stride = stride;
    v.count = acc.count;
    return nullptr;
}

// Reads the positions of an accessor of float triples.
const char *read_positions(const tinygltf::Model &model, int index, Buf<fastf_t> &verts) {
    if (index < 0 || size_t(index) >= model.accessors.size())
        return "accessor reference out of range";
    const tinygltf::Accessor &acc = model.accessors[size_t(index)];
    if (acc.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT || acc.type != TINYGLTF_TYPE_VEC3)
        return "positions are not float VEC3";
    View v;
    if (const char *why = accessor_view(model, index, 12, v))
        return why;
    size_t coords;
    if (__builtin_mul_overflow(v.count, size_t(3), &coords))
        return "data past its buffer";
    verts.resize(coords);
    for (size_t i = 0; i < v.count; ++i)
        for (int k = 0; k < 3; ++k) {
            float f;
            memcpy(&f, v.data + i * v.stride + 4 * size_t(k), 4);
            verts[3 * i + size_t(k)] = f;
        }
    return nullptr;
}

// The view of an accessor of unsigned integer indices, and the size of its elements.
const char *index_view(const tinygltf::Model &model, int index, View &v, size_t &isize) {
    if (index < 0 || size_t(index) >= model.accessors.size())
        return "accessor reference out of range";
    const tinygltf::Accessor &acc = model.accessors[size_t(index)];
    isize = index_size(acc.componentType);
    if (!isize || acc.type != TINYGLTF_TYPE_SCALAR)
        return "unsupported index component type";
    return accessor_view(model, index, isize, v);
}

// Index i of an index view of isize-byte elements.
uint32_t index_at(const View &v, size_t isize, size_t i) {
    const unsigned char *p = v.data + i * v.stride;
    if (isize == 1)
        return *p;
    if (isize == 2) {
        uint16_t s;
        memcpy(&s, p, 2);
        return s;
    }
    uint32_t u;
    memcpy(&u, p, 4);
    return u;
}

// Cuts n corners, corner(i) giving the i-th, into the triangles of the mode: strips and fans
// are cut into triangles; a triangle naming a vertex past nverts is left out and counted in
// *dropped. The triangles are written into room made for all of them, then cut to those kept.
template <class Corner>
void cut_triangles(int mode, size_t n, Corner corner, size_t nverts, Buf<int> &faces,
                   size_t *dropped) {
    faces.resize(mode == TINYGLTF_MODE_TRIANGLES ? n - n % 3 : n < 2 ? 0 : 3 * (n - 2));
    size_t kept = 0;
    auto add = [&](uint32_t a, uint32_t b, uint32_t c) {
        if (a >= nverts || b >= nverts || c >= nverts) {
            ++*dropped;
            return;
        }
        faces[kept] = int(a);
        faces[kept + 1] = int(b);
        faces[kept + 2] = int(c);
        kept += 3;
    };
    if (mode == TINYGLTF_MODE_TRIANGLES) {
        for (size_t i = 0; i + 2 < n; i += 3)
            add(corner(i), corner(i + 1), corner(i + 2));
    } else if (mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
        // Every other triangle of a strip turns the other way: its first two corners swap.
        for (size_t i = 0; i + 2 < n; ++i)
            add(corner(i + i % 2), corner(i + 1 - i % 2), corner(i + 2));
    } else {
        for (size_t i = 1; i + 1 < n; ++i)
            add(corner(0), corner(i), corner(i + 1));
    }
    faces.resize(kept);
}

// Decodes a Draco-compressed primitive: its positions and its triangles' corners.
const char *read_draco(const tinygltf::Model &model, const tinygltf::Value &ext,
                       Buf<fastf_t> &verts, std::vector<uint32_t> &corners) {
    // The loader's lookup asserts that it looks into an object.
    static const tinygltf::Value none;
    auto member = [](const tinygltf::Value &v, const char *key) -> const tinygltf::Value & {
        return v.IsObject() ? v.Get(key) : none;
    };
    const tinygltf::Value &view_index = member(ext, "bufferView");
    const tinygltf::Value &position = member(member(ext, "attributes"), "POSITION");
    if (!view_index.IsInt() || !position.IsInt())
        return "compressed data without its buffer view or positions";
    const int bvi = view_index.GetNumberAsInt();
    if (bvi < 0 || size_t(bvi) >= model.bufferViews.size())
        return "buffer view reference out of range";
    const tinygltf::BufferView &bv = model.bufferViews[size_t(bvi)];
    if (bv.buffer < 0 || size_t(bv.buffer) >= model.buffers.size())
        return "buffer reference out of range";
    const std::vector<unsigned char> &buf = model.buffers[size_t(bv.buffer)].data;
    if (bv.byteOffset > buf.size() || bv.byteLength > buf.size() - bv.byteOffset)
        return "data past its buffer";
    draco::DecoderBuffer in;
    in.Init(reinterpret_cast<const char *>(buf.data() + bv.byteOffset), bv.byteLength);
    draco::Decoder decoder;
    auto decoded = decoder.DecodeMeshFromBuffer(&in);
    if (!decoded.ok() || !decoded.value())
        return "compressed data that does not decode";
    const draco::Mesh &mesh = *decoded.value();
    const int id = position.GetNumberAsInt();
    const draco::PointAttribute *att = id < 0 ? nullptr : mesh.GetAttributeByUniqueId(uint32_t(id));
    if (!att || att->num_components() != 3)
        return "compressed positions missing";
    size_t coords, corner_count;
    if (__builtin_mul_overflow(size_t(mesh.num_points()), size_t(3), &coords) ||
        __builtin_mul_overflow(size_t(mesh.num_faces()), size_t(3), &corner_count))
        return "compressed data that does not decode";
    verts.resize(coords);
    for (draco::PointIndex i(0); i < mesh.num_points(); ++i) {
        float p[3];
        if (!att->ConvertValue<float>(att->mapped_index(i), 3, p))
            return "compressed positions that do not decode";
        for (int k = 0; k < 3; ++k)
            verts[3 * size_t(i.value()) + size_t(k)] = p[k];
    }
    corners.resize(corner_count);
    for (draco::FaceIndex f(0); f < mesh.num_faces(); ++f)
        for (int k = 0; k < 3; ++k)
            corners[3 * size_t(f.value()) + size_t(k)] = mesh.face(f)[k].value();
    return nullptr;
}

// Reads one primitive's positions and triangles, or says why it holds none. Strips and fans
// are cut into triangles; a triangle naming a vertex past the positions is left out and
// counted in *dropped.
const char *read_primitive(const tinygltf::Model &model, const tinygltf::Primitive &prim,
                           Buf<fastf_t> &verts, Buf<int> &faces, size_t *dropped) {
    const int mode = prim.mode == -1 ? TINYGLTF_MODE_TRIANGLES : prim.mode;
    switch (mode) {
    case TINYGLTF_MODE_TRIANGLES:
    case TINYGLTF_MODE_TRIANGLE_STRIP:
    case TINYGLTF_MODE_TRIANGLE_FAN: break;
    case TINYGLTF_MODE_POINTS:
    case TINYGLTF_MODE_LINE:
    case TINYGLTF_MODE_LINE_LOOP:
    case TINYGLTF_MODE_LINE_STRIP: return "points or lines, no triangles";
    default: return "unknown primitive mode";
    }
    const auto draco_ext = prim.extensions.find("KHR_draco_mesh_compression");
    if (draco_ext != prim.extensions.end()) {
        std::vector<uint32_t> corners;
        if (const char *why = read_draco(model, draco_ext->second, verts, corners))
            return why;
        cut_triangles(mode, corners.size(), [&](size_t i) { return corners[i]; }, verts.size() / 3,
                      faces, dropped);
        return nullptr;
    }
    auto pos = prim.attributes.find("POSITION");
    if (const char *why = read_positions(model, pos == prim.attributes.end() ? 0 : pos->second, verts))
        return why;
    const size_t nverts = verts.size() / 3;
    if (prim.indices < 0) {
        // Without indices the vertices are taken in order.
        cut_triangles(mode, nverts, [](size_t i) { return uint32_t(i); }, nverts, faces, dropped);
        return nullptr;
    }
    // The indices are read from the buffer as the triangles are cut, in their element size.
    View v;
    size_t isize = 0;
    if (const char *why = index_view(model, prim.indices, v, isize))
        return why;
    // Tightly packed 32-bit indices, the common case, are read without a test per corner.
    if (isize == 4 && v.stride == 4)
        cut_triangles(mode, v.count, [&](size_t i) { return index_at(v, 4, i); }, nverts, faces, dropped);
    else
        cut_triangles(mode, v.count, [&](size_t i) { return index_at(v, isize, i); }, nverts, faces,
                      dropped);
    return nullptr;
}

// The member matrix of a node: its matrix, else the product of its translation, rotation and
// scale (scale applied first), else none.
bool node_matrix(const tinygltf::Node &node, mat_t m) {
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0 : 0.0;
    if (node.matrix.size() == 16) {
        // glTF stores the matrix column by column.
        for (size_t i = 0; i < 16; ++i)
            m[4 * (i % 4) + i / 4] = node.matrix[i];
        return true;
    }
    const bool t = node.translation.size() == 3, r = node.rotation.size() == 4, s = node.scale.size() == 3;
    if (!t && !r && !s)
        return false;
    // The quaternion is made a unit one: files round it to a few digits, and a turn that is not
    // quite a rotation, once scaled, fails the database's check that axes stay perpendicular.
    const double qn = r ? std::sqrt(node.rotation[0] * node.rotation[0] + node.rotation[1] * node.rotation[1] +
                                    node.rotation[2] * node.rotation[2] + node.rotation[3] * node.rotation[3])
                        : 0;
    if (qn > 0) {
        const double x = node.rotation[0] / qn, y = node.rotation[1] / qn, z = node.rotation[2] / qn,
                     w = node.rotation[3] / qn;
        const double rot[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
                               2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
                               2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y)};
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                m[4 * row + col] = rot[3 * row + col];
    }
    for (int row = 0; row < 3; ++row) {
        if (s)
            for (int col = 0; col < 3; ++col)
                m[4 * row + col] *= node.scale[size_t(col)];
        if (t)
            m[4 * row + 3] = node.translation[size_t(row)];
    }
    return true;
}

// The shape name of node n's mesh: the mesh's name, or "shape" + n when it has none, followed by
// "_" + the mesh index (and a count) where one of its BoTs' names is taken, by another mesh's BoT
// or by a node's region.
std::string shape_name(gltf_state &st, const tinygltf::Model &model, int n, int m) {
    const tinygltf::Mesh &mesh = model.meshes[size_t(m)];
    const std::pair<int, int> key{m, mesh.name.empty() ? n : -1};
    if (auto it = st.shapes.find(key); it != st.shapes.end())
        return it->second;
    const std::string base = mesh.name.empty() ? "shape" + std::to_string(n) : mesh.name;
    auto free = [&](const std::string &shape) {
        for (size_t k = 0; k < mesh.primitives.size(); ++k)
            if (st.taken.count(shape + std::to_string(k)))
                return false;
        return true;
    };
    std::string shape = base;
    for (int i = 0; !free(shape); ++i)
        shape = base + "_" + std::to_string(m) + (i ? "_" + std::to_string(i) : "");
    for (size_t k = 0; k < mesh.primitives.size(); ++k)
        st.taken.insert(shape + std::to_string(k));
    st.shapes.emplace(key, shape);
    return shape;
}

} // namespace

void gltf_write_mesh(gltf_state &state, const tinygltf::Model &model, int m,
                     const std::string &shape, zu_list *list) {
    if (m < 0 || size_t(m) >= model.meshes.size())
        return;
    const tinygltf::Mesh &mesh = model.meshes[size_t(m)];
    for (size_t k = 0; k < mesh.primitives.size(); ++k) {
        Buf<fastf_t> verts;
        Buf<int> faces;
        size_t dropped = 0;
        const char *why = read_primitive(model, mesh.primitives[k], verts, faces, &dropped);
        if (dropped)
            zu_log("glTF primitive %d of mesh %d: %zu triangles left out, naming vertices past its "
                   "%zu positions\n", int(k), m, dropped, verts.size() / 3);
        if (!why && faces.empty())
            why = "no triangles";
        if (why) {
            zu_log("glTF primitive %d of mesh %d skipped: %s\n", int(k), m, why);
            continue;
        }
        const std::string name = shape + std::to_string(k);
        // The BoT takes the arrays as they were read, rather than a copy of them.
        auto *bot = static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "rt_bot_internal"));
        bot->magic = RT_BOT_INTERNAL_MAGIC;
        bot->bot_mode = RT_BOT_SOLID;
        bot->orientation = RT_BOT_UNORIENTED;
        bot->num_vertices = verts.size() / 3;
        bot->num_faces = faces.size() / 3;
        bot->vertices = verts.release();
        bot->faces = faces.release();
        wdb_export(state.wdbp, name.c_str(), bot, ID_BOT, mk_conv2mm);
        mk_addmember(name.c_str(), list, nullptr, WMOP_UNION);
    }
}

void gltf_write_node(gltf_state &st, const tinygltf::Model &model, int n, zu_list *parent) {
    if (n < 0 || size_t(n) >= model.nodes.size())
        return;
    if (st.on_path.size() != model.nodes.size()) {
        st.on_path.assign(model.nodes.size(), 0);
        st.written.assign(model.nodes.size(), 0);
        st.taken.insert("all");
        for (size_t i = 0; i < model.nodes.size(); ++i) {
            st.taken.insert("Region_" + std::to_string(i));
            st.taken.insert("Region_" + std::to_string(i) + "_mesh");
        }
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
        gltf_write_mesh(st, model, node.mesh, shape_name(st, model, n, node.mesh), &members);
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

// A primitive compressed with Draco names an index accessor whose data lies only in the compressed
// stream, and the loader refuses an index accessor without a buffer view: such primitives lose
// their "indices" before loading, their triangles coming from the decoded stream. Returns
// whether the JSON text changed.
bool drop_compressed_indices(std::string &text) {
    if (text.find("KHR_draco_mesh_compression") == std::string::npos)
        return false;
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return false;
    const auto meshes = j.find("meshes");
    if (meshes == j.end() || !meshes->is_array())
        return false;
    bool changed = false;
    for (auto &mesh : *meshes) {
        const auto prims = mesh.is_object() ? mesh.find("primitives") : mesh.end();
        if (!mesh.is_object() || prims == mesh.end() || !prims->is_array())
            continue;
        for (auto &prim : *prims) {
            if (!prim.is_object())
                continue;
            const auto ext = prim.find("extensions");
            if (ext != prim.end() && ext->is_object() && ext->contains("KHR_draco_mesh_compression"))
                changed |= prim.erase("indices") > 0;
        }
    }
    if (changed)
        text = j.dump();
    return changed;
}

// The same for the JSON chunk of a GLB container, which is rebuilt around the changed text.
bool drop_compressed_indices_glb(std::vector<unsigned char> &bytes) {
    constexpr uint32_t kJsonChunk = 0x4E4F534A;
    if (bytes.size() < 20 || memcmp(bytes.data(), "glTF", 4) != 0)
        return false;
    uint32_t length, type;
    memcpy(&length, &bytes[12], 4);
    memcpy(&type, &bytes[16], 4);
    if (type != kJsonChunk || length > bytes.size() - 20)
        return false;
    std::string text(bytes.begin() + 20, bytes.begin() + 20 + length);
    if (!drop_compressed_indices(text))
        return false;
    text.resize((text.size() + 3) / 4 * 4, ' ');
    std::vector<unsigned char> out(bytes.begin(), bytes.begin() + 12);
    const uint32_t new_length = uint32_t(text.size());
    out.insert(out.end(), reinterpret_cast<const unsigned char *>(&new_length),
               reinterpret_cast<const unsigned char *>(&new_length) + 4);
    out.insert(out.end(), reinterpret_cast<const unsigned char *>(&type),
               reinterpret_cast<const unsigned char *>(&type) + 4);
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), bytes.begin() + 20 + length, bytes.end());
    const uint32_t total = uint32_t(out.size());
    memcpy(&out[8], &total, 4);
    bytes.swap(out);
    return true;
}

// Loads the file as the loader's own file functions would, with compressed primitives made
// loadable first.
bool load_model(tinygltf::TinyGLTF &loader, tinygltf::Model &model, std::string &err,
                std::string &warn, const char *path, bool binary, void *folder) {
    std::vector<unsigned char> data;
    std::string fileerr;
    if (!confined_read(&data, &fileerr, path, folder)) {
        err = std::string("Failed to read file: ") + path + ": " + fileerr + "\n";
        return false;
    }
    if (data.empty()) {
        err = "Empty file.";
        return false;
    }
    const std::string base = tinygltf::GetBaseDir(path);
    if (binary) {
        drop_compressed_indices_glb(data);
        return loader.LoadBinaryFromMemory(&model, &err, &warn, data.data(), unsigned(data.size()), base,
                                           tinygltf::REQUIRE_VERSION);
    }
    std::string text(data.begin(), data.end());
    drop_compressed_indices(text);
    return loader.LoadASCIIFromString(&model, &err, &warn, text.data(), unsigned(text.size()), base,
                                      tinygltf::REQUIRE_VERSION);
}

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
    loader.SetImageLoader(skip_image, nullptr);
    tinygltf::Model model;
    std::string err, warn;
    bool ok;
    try {
        printf(binary ? "File type: binary glTF\n" : "File type: ASCII glTF\n");
        ok = load_model(loader, model, err, warn, path, binary, &folder);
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
