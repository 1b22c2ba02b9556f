// The Asset Importer reader: assimp loads the file into its scene graph, every triangle mesh
// becomes a BoT, every node that carries meshes a region of those BoTs, and the regions are
// gathered under "all.g". X3D files first go through the NURBS import of assetimport_read_x3d.
//
// Hostile input: assimp opens files only through our file-system callbacks, which serve the
// model file and files in its folder or below it and report every other path (absolute paths
// elsewhere, paths that climb out with "..") as missing, so a model cannot pull in arbitrary
// files of the machine through its material libraries or external references.

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <pugixml.hpp>

#include <tracer/db.h>
#include <tracer/prim/bot.h>
#include <tracer/wdb.h>
#include <zg/trimesh.h>
#include <zn/mat.h>
#include <zu/bitv.h>
#include <zu/color.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/name.h>
#include <zu/opt.h>
#include <zu/path.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "assetimport.h"
#include "ply_header.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kModelAssetimport = 11;  // ZU_MIME_MODEL_VND_ASSETIMPORT
// Real-time maximum quality without the redundant-material removal.
constexpr unsigned kPostProcess = 0x378ECB;
constexpr unsigned kTriangleBit = 4;  // aiPrimitiveType_TRIANGLE
constexpr unsigned kValidateBit = 0x400;  // aiProcess_ValidateDataStructure

// The shader names the system's renderer knows; any other material name becomes "plastic".
const std::unordered_set<std::string> assetimport_known_shaders = {
    "bump",  "bwtexture", "camo",   "checker", "cloud",  "envmap", "fbmbump", "fire",
    "glass", "gravel",    "light",  "marble",  "mirror", "plastic", "rtrans", "scloud",
    "spm",   "stack",     "stxt",   "texture", "turbump", "wood"};

// Base names handed out in this process, with their clash counters. Never cleared.
std::unordered_map<std::string, int32_t> &assetimport_names() {
    static std::unordered_map<std::string, int32_t> names = [] {
        std::unordered_map<std::string, int32_t> m;
        m.max_load_factor(1.0f);
        return m;
    }();
    return names;
}

// The shader of one mesh: its name, its parameters and its colour, each possibly absent.
struct assetimport_shader_info {
    std::unique_ptr<std::string> shader_name;
    std::unique_ptr<std::string> shader_params;
    std::unique_ptr<unsigned char[]> color;
};

// ---- Confined file access -------------------------------------------------------------------

struct Confinement {
    fs::path folder;  // canonical folder of the model file
};

// True when the path names the folder itself or something inside it, after resolving "."
// and ".." and symbolic links.
bool inside(const fs::path &folder, const char *path) {
    std::error_code ec;
    const fs::path abs = fs::absolute(fs::path(path), ec);
    if (ec) return false;
    const fs::path p = fs::weakly_canonical(abs, ec);
    if (ec) return false;
    const fs::path rel = p.lexically_relative(folder);
    if (rel.empty() || rel.is_absolute()) return false;
    return *rel.begin() != "..";
}

// One open file of the model's folder, read only.
class ConfinedStream : public Assimp::IOStream {
  public:
    explicit ConfinedStream(FILE *fp) : fp_(fp) {}
    ~ConfinedStream() override { fclose(fp_); }
    size_t Read(void *buf, size_t size, size_t count) override { return fread(buf, size, count, fp_); }
    size_t Write(const void *, size_t, size_t) override { return 0; }
    aiReturn Seek(size_t offset, aiOrigin origin) override {
        const int whence = origin == aiOrigin_SET ? SEEK_SET : origin == aiOrigin_CUR ? SEEK_CUR : SEEK_END;
        if (offset > static_cast<size_t>(LONG_MAX) && origin != aiOrigin_CUR) return aiReturn_FAILURE;
        return fseek(fp_, static_cast<long>(offset), whence) == 0 ? aiReturn_SUCCESS : aiReturn_FAILURE;
    }
    size_t Tell() const override {
        const long at = ftell(fp_);
        return at < 0 ? 0 : static_cast<size_t>(at);
    }
    size_t FileSize() const override {
        const long at = ftell(fp_);
        if (at < 0 || fseek(fp_, 0, SEEK_END) != 0) return 0;
        const long end = ftell(fp_);
        fseek(fp_, at, SEEK_SET);
        return end < 0 ? 0 : static_cast<size_t>(end);
    }
    void Flush() override {}

  private:
    FILE *fp_;
};

// The file system assimp sees: regular files of the model's folder or below, read only.
class ConfinedIO : public Assimp::IOSystem {
  public:
    explicit ConfinedIO(Confinement c) : c_(std::move(c)) {}
    bool Exists(const char *path) const override { return allowed(path); }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream *Open(const char *path, const char *mode = "rb") override {
        if (!mode || strpbrk(mode, "wa+") || !allowed(path)) return nullptr;
        FILE *fp = fopen(path, "rb");
        return fp ? new ConfinedStream(fp) : nullptr;
    }
    void Close(Assimp::IOStream *f) override { delete f; }

  private:
    bool allowed(const char *path) const {
        if (!path || !inside(c_.folder, path)) return false;
        std::error_code ec;
        return fs::is_regular_file(fs::path(path), ec);
    }
    Confinement c_;
};

// ---- Options --------------------------------------------------------------------------------

void create_opts(zu_opt_desc **desc, void **data) {
    auto *o = static_cast<assetimport_read_options_t *>(
        zu_calloc(1, sizeof(assetimport_read_options_t), "options_data"));
    o->starting_ident = 1000;
    o->const_ident = 0;
    o->material_code = 1;
    o->verbose = 0;
    o->format = nullptr;
    auto *d = static_cast<zu_opt_desc *>(zu_malloc(6 * sizeof(zu_opt_desc), "options_desc"));
    d[0] = {"", "starting-ident", "number", zu_opt_int, &o->starting_ident,
            "specify the starting ident for the regions created"};
    d[1] = {"", "constant-ident", "", nullptr, &o->const_ident,
            "specify that the starting ident should remain constant"};
    d[2] = {"", "material", "number", zu_opt_int, &o->material_code,
            "specify the material code that will be assigned to created regions"};
    d[3] = {"v", "verbose", "", nullptr, &o->verbose, "specify for verbose output"};
    d[4] = {"", "format", "", zu_opt_str, &o->format,
            "specify the input file format as a file extension"};
    d[5] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    *desc = d;
    *data = o;
}

void free_opts(void *data) {
    zu_free(data, "options_data");
}

int data_supported(const char *data) {
    return data ? 1 : 0;
}

// ---- Scene conversion -----------------------------------------------------------------------

bool verbose(const assetimport_read_state &st) {
    return st.gcv_options->verbosity_level || st.read_options->verbose;
}

// The colour bytes of red, green and blue in [0, 1] (clamped), or false.
bool rgb_bytes(double r, double g, double b, unsigned char out[3]) {
    const double c[3] = {r < 0 ? 0 : r > 1 ? 1 : r, g < 0 ? 0 : g > 1 ? 1 : g, b < 0 ? 0 : b > 1 ? 1 : b};
    zu_color color;
    if (!zu_color_from_rgb_floats(&color, c)) return false;
    return zu_color_to_rgb_chars(&color, out) != 0;
}

std::unique_ptr<assetimport_shader_info> shader_info(const assetimport_read_state &st, unsigned mesh_index) {
    const aiScene *scene = st.scene;
    const aiMesh *mesh = scene->mMeshes[mesh_index];
    const aiColor4D *vertex_colours = mesh->mNumVertices ? mesh->mColors[0] : nullptr;
    const bool materials = scene->mMaterials && scene->mNumMaterials;
    if (!materials && !vertex_colours) return nullptr;

    auto info = std::make_unique<assetimport_shader_info>();
    double src[3] = {1, 1, 1};
    if (vertex_colours) {
        src[0] = vertex_colours[0].r;
        src[1] = vertex_colours[0].g;
        src[2] = vertex_colours[0].b;
    }
    if (materials && mesh->mMaterialIndex < scene->mNumMaterials && scene->mMaterials[mesh->mMaterialIndex]) {
        const aiMaterial *mat = scene->mMaterials[mesh->mMaterialIndex];
        aiString name_text;
        aiGetMaterialString(mat, "?mat.name", 0, 0, &name_text);
        const std::string name(name_text.C_Str());
        const size_t space = name.find(' ');
        const std::string shader = name.substr(0, space);
        const std::string params = space == std::string::npos ? std::string() : name.substr(space + 1);
        if (assetimport_known_shaders.count(shader)) {
            info->shader_name = std::make_unique<std::string>(shader);
            if (!params.empty()) info->shader_params = std::make_unique<std::string>(params);
        } else {
            float opacity = 0, reflectivity = 0, specular = 0.7f, shinpercent = 0.3f, refracti = 1.0f,
                  anisotropy = 0, shininess = 10, emissive = 0;
            aiGetMaterialFloatArray(mat, "$mat.opacity", 0, 0, &opacity, nullptr);
            aiGetMaterialFloatArray(mat, "$mat.reflectivity", 0, 0, &reflectivity, nullptr);
            aiGetMaterialFloatArray(mat, "$mat.specularFactor", 0, 0, &specular, nullptr);
            aiGetMaterialFloatArray(mat, "$mat.shinpercent", 0, 0, &shinpercent, nullptr);
            aiGetMaterialFloatArray(mat, "$mat.refracti", 0, 0, &refracti, nullptr);
            aiGetMaterialFloatArray(mat, "$mat.anisotropyFactor", 0, 0, &anisotropy, nullptr);
            aiGetMaterialFloatArray(mat, "$mat.shininess", 0, 0, &shininess, nullptr);
            aiGetMaterialFloatArray(mat, "$mat.emissiveIntensity", 0, 0, &emissive, nullptr);
            char text[512];
            snprintf(text, sizeof(text), "{ tr %f re %f sp %f di %f ri %f ex %f sh %f em %f }",
                     static_cast<double>(1.0f - opacity), static_cast<double>(reflectivity),
                     static_cast<double>(specular), static_cast<double>(shinpercent),
                     static_cast<double>(refracti), static_cast<double>(anisotropy),
                     static_cast<double>(shininess), static_cast<double>(emissive));
            info->shader_name = std::make_unique<std::string>("plastic");
            info->shader_params = std::make_unique<std::string>(text);
        }
        if (!vertex_colours) {
            aiColor4D diffuse(1, 1, 1, 1);
            aiGetMaterialColor(mat, "$clr.diffuse", 0, 0, &diffuse);
            src[0] = diffuse.r;
            src[1] = diffuse.g;
            src[2] = diffuse.b;
        }
    }
    unsigned char rgb[3];
    if (rgb_bytes(src[0], src[1], src[2], rgb)) {
        info->color.reset(new unsigned char[3]{rgb[0], rgb[1], rgb[2]});
        if (verbose(st)) zu_log("color data (%d, %d, %d)\n", rgb[0], rgb[1], rgb[2]);
    }
    return info;
}

// The vertex index of every vertex once the vertices at one position are made one: a closed
// surface whose corners the importer split by normals or texture seams is closed again.
// Positions are compared exactly (0.0 and -0.0 as one).
std::vector<int> weld_by_position(const std::vector<double> &vertices, std::vector<double> &welded) {
    // An open-addressed table of welded vertex numbers, a power of two of slots at most half
    // full, keyed by the coordinates' bits (-0 taken as +0).
    const size_t nv = vertices.size() / 3;
    size_t slots = 16;
    while (slots < 2 * nv) slots *= 2;
    std::vector<int> table(slots, -1);
    const auto hash = [](const double *p) {
        uint64_t h = 0;
        for (int k = 0; k < 3; ++k) {
            const double c = p[k] + 0.0;
            uint64_t bits;
            memcpy(&bits, &c, sizeof(bits));
            h = (h ^ bits) * 0x9e3779b97f4a7c15ull;
            h ^= h >> 29;
        }
        return h;
    };
    std::vector<int> index(nv);
    welded.clear();
    welded.reserve(vertices.size());
    for (size_t i = 0; i < nv; ++i) {
        const double *p = &vertices[3 * i];
        if (!isfinite(p[0]) || !isfinite(p[1]) || !isfinite(p[2])) {
            // Never equal to another (NaN) or not worth a probe chain: a vertex of its own.
            index[i] = static_cast<int>(welded.size() / 3);
            welded.insert(welded.end(), {p[0], p[1], p[2]});
            continue;
        }
        size_t at = hash(p) & (slots - 1);
        for (;; at = (at + 1) & (slots - 1)) {
            const int w = table[at];
            if (w < 0) {
                table[at] = static_cast<int>(welded.size() / 3);
                welded.insert(welded.end(), {p[0], p[1], p[2]});
                index[i] = table[at];
                break;
            }
            const double *q = &welded[3 * static_cast<size_t>(w)];
            if (q[0] == p[0] && q[1] == p[1] && q[2] == p[2]) {
                index[i] = w;
                break;
            }
        }
    }
    return index;
}

// The signed volume of the triangles: the sum of p0 . (p1 x p2) over them, over 6.
double signed_volume(const std::vector<double> &vertices, const std::vector<int> &faces) {
    double six = 0;
    for (size_t t = 0; t + 2 < faces.size(); t += 3) {
        const double *a = &vertices[3 * static_cast<size_t>(faces[t])], *b = &vertices[3 * static_cast<size_t>(faces[t + 1])],
                     *c = &vertices[3 * static_cast<size_t>(faces[t + 2])];
        six += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
    return six / 6.0;
}

void convert_mesh(assetimport_read_state &st, const aiMesh *mesh, unsigned mesh_index, bool mirrored,
                  zu_list *members) {
    const size_t nf = mesh->mFaces ? mesh->mNumFaces : 0;
    const size_t nv = mesh->mVertices ? mesh->mNumVertices : 0;
    // Corners as the importer numbers them: they index the normals.
    std::vector<int> corners(3 * nf, 0);
    for (size_t i = 0; i < nf; ++i) {
        const aiFace &f = mesh->mFaces[i];
        for (unsigned k = 0; k < 3 && k < f.mNumIndices && f.mIndices; ++k)
            corners[3 * i + k] = f.mIndices[k] < nv ? static_cast<int>(f.mIndices[k]) : 0;
    }
    if (mirrored)
        for (size_t i = 0; i < nf; ++i) std::swap(corners[3 * i + 1], corners[3 * i + 2]);
    if (verbose(st)) {
        zu_log("mesh[%d] num Faces: %d\n", mesh_index, static_cast<int>(nf));
        zu_log("mesh[%d] num vertices: %d\n", mesh_index, static_cast<int>(nv));
    }
    const double scale = st.gcv_options->scale_factor;
    std::vector<double> split(3 * nv);
    for (size_t i = 0; i < nv; ++i) {
        split[3 * i] = static_cast<double>(mesh->mVertices[i].x) * scale;
        split[3 * i + 1] = static_cast<double>(mesh->mVertices[i].y) * scale;
        split[3 * i + 2] = static_cast<double>(mesh->mVertices[i].z) * scale;
    }
    // Closedness is judged, and the mesh written, over one vertex per position.
    std::vector<double> vertices;
    const std::vector<int> welded_index = weld_by_position(split, vertices);
    std::vector<int> faces(corners.size());
    for (size_t i = 0; i < corners.size(); ++i) faces[i] = welded_index.empty() ? 0 : welded_index[corners[i]];
    const size_t nwelded = vertices.size() / 3;

    const bool solid = zg_trimesh_solid(static_cast<int>(nwelded), static_cast<int>(nf), vertices.data(),
                                        faces.data(), nullptr) == 0;
    // A closed mesh is stored facing out where it is placed: one whose faces wind inwards (a
    // negative signed volume, as placed) is turned, its normals with it.
    bool turned = false;
    if (solid && signed_volume(vertices, faces) * (mirrored ? -1.0 : 1.0) < 0) {
        turned = true;
        for (size_t i = 0; i < nf; ++i) {
            std::swap(corners[3 * i + 1], corners[3 * i + 2]);
            std::swap(faces[3 * i + 1], faces[3 * i + 2]);
        }
    }
    const unsigned char mode = solid ? 2 : 3;  // solid : plate
    std::vector<double> thickness;
    zu_bitv *face_mode = nullptr;
    if (!solid) {
        // An open mesh keeps a nominal plate of 1.0 on every face.
        thickness.assign(nf, 1.0);
        face_mode = zu_bitv_new(nf ? nf : 1);
    }

    std::string name;
    assetimport_unique_name(name, mesh->mName.C_Str(), st.gcv_options->default_name, true);

    if (mesh->mNormals && nv) {
        std::vector<double> normals(3 * nv);
        for (size_t i = 0; i < nv; ++i) {
            double n[3] = {mesh->mNormals[i].x, mesh->mNormals[i].y, mesh->mNormals[i].z};
            const double sq = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
            if (fabs(sq - 1.0) >= 1.1920928955078125e-7) {
                const double len = sqrt(sq);
                if (len < 2.220446049250313e-16 || !isfinite(len)) {
                    n[0] = n[1] = n[2] = 0;
                } else {
                    for (double &c : n) c /= len;
                }
            }
            for (int k = 0; k < 3; ++k) normals[3 * i + k] = turned ? -n[k] : n[k];
        }
        // The normal flags are set, as the OBJ reader sets them: without them the database
        // drops the normals when it stores the mesh.
        // Each corner keeps the normal of its own vertex of the importer's: the normals are
        // indexed by the corners as they were before the weld.
        mk_bot_w_normals(st.wdbp, name.c_str(), mode, 2, RT_BOT_HAS_SURFACE_NORMALS | RT_BOT_USE_NORMALS, nwelded,
                         nf, vertices.data(), faces.data(), solid ? nullptr : thickness.data(), face_mode, nv,
                         normals.data(), corners.data());
    } else {
        mk_bot(st.wdbp, name.c_str(), mode, 2, 0, nwelded, nf, vertices.data(), faces.data(),
               solid ? nullptr : thickness.data(), face_mode);
    }
    if (face_mode) zu_bitv_free(face_mode);
    mk_addmember(name.c_str(), members, nullptr, WMOP_UNION);
    ++st.converted_meshes;
}

// Converts a node and the nodes below it; `parent_world` places the node's parent in the scene.
void convert_node(assetimport_read_state &st, const aiNode *node, zu_list *parent, const mat_t parent_world) {
    std::string region;
    assetimport_unique_name(region, node->mName.C_Str(), st.gcv_options->default_name, false);
    const aiMatrix4x4 &t = node->mTransformation;
    if (verbose(st)) {
        zu_log("\nCurr node name | dfs index: %s | %d\n", node->mName.C_Str(), st.node_index);
        zu_log("Curr node transformation:\n%f %f %f %f\n%f %f %f %f\n%f %f %f %f\n%f %f %f %f\n", t.a1, t.a2,
               t.a3, t.a4, t.b1, t.b2, t.b3, t.b4, t.c1, t.c2, t.c3, t.c4, t.d1, t.d2, t.d3, t.d4);
        zu_log("Curr node children: %d\n", node->mNumChildren);
        zu_log("Curr node meshes: %d\n", node->mNumMeshes);
        zu_log("Region name: %s\n", region.c_str());
        if (!node->mNumMeshes) zu_log("\n");
    }
    ++st.node_index;

    // The node's place in the scene: its ancestors' transformations, then its own.
    mat_t local, world;
    const float *e = &t.a1;
    for (int k = 0; k < 16; ++k) local[k] = e[k];
    zn_mat_mul(world, parent_world, local);
    // A placement that mirrors turns the faces' winding: the meshes are written wound the other
    // way, so that they face outwards where they are placed.
    const bool mirrored = zn_mat_det3(world) < 0;

    zu_list members;
    ZU_LIST_INIT(&members);
    std::unique_ptr<assetimport_shader_info> info;
    const unsigned num_meshes = node->mMeshes ? node->mNumMeshes : 0;
    for (unsigned i = 0; i < num_meshes; ++i) {
        const unsigned index = node->mMeshes[i];
        if (verbose(st)) zu_log("      uses mesh %d\n", index);
        if (index >= st.scene->mNumMeshes || !st.scene->mMeshes[index]) continue;
        const aiMesh *mesh = st.scene->mMeshes[index];
        if (mesh->mPrimitiveTypes == kTriangleBit)
            convert_mesh(st, mesh, index, mirrored, &members);
        else
            zu_log("WARNING: unknown primitive in mesh[%d] -- skipping\n", index);
        info = shader_info(st, index);
    }

    if (num_meshes) {
        const char *shader = info && info->shader_name ? info->shader_name->c_str() : nullptr;
        const char *params = info && info->shader_params ? info->shader_params->c_str() : nullptr;
        const unsigned char *rgb = info ? info->color.get() : nullptr;
        mk_comb(st.wdbp, region.c_str(), &members, 1, shader, params, rgb, static_cast<int>(st.next_ident), 0,
                st.read_options->material_code, 100, 0, 0, 0);
        mk_addmember(region.c_str(), parent, world, WMOP_UNION);
        if (!st.read_options->const_ident) ++st.next_ident;
    }
    mk_freemembers(&members);

    // Every region becomes a direct member of the top combination under its node's place in
    // the scene: the hierarchy is flattened.
    const unsigned num_children = node->mChildren ? node->mNumChildren : 0;
    for (unsigned i = 0; i < num_children; ++i) {
        const aiNode *child = node->mChildren[i];
        if (child && (child->mNumChildren || child->mNumMeshes)) convert_node(st, child, parent, world);
    }
}

void write_top(assetimport_read_state &st) {
    if (ZU_LIST_IS_EMPTY(&st.top_members)) return;
    mk_comb(st.wdbp, "all.g", &st.top_members, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
}

// Whether the first three bytes are "ply" in any case: assimp takes such a file for PLY,
// whatever follows them.
bool ply_magic(const std::string &head) {
    return head.size() >= 3 && (head[0] | 0x20) == 'p' && (head[1] | 0x20) == 'l' && (head[2] | 0x20) == 'y';
}

// Whether a file in PLY form (head: its first bytes, starting with the "ply" magic) closes its
// header. Assimp's PLY reader looks for the "end_header" token at the start of a line and never
// stops when there is none, so such a file is refused before it gets there.
bool ply_header_closed(const char *path, const std::string &head) {
    if (!ply_magic(head)) return true;
    FILE *fp = fopen(path, "rb");
    if (!fp || fseek(fp, 3, SEEK_SET) != 0) {
        if (fp) fclose(fp);
        return true;  // assimp reports the missing file itself
    }
    static const char kToken[] = "end_header";
    const size_t len = sizeof(kToken) - 1;
    bool line_start = false, found = false;
    size_t matched = 0;  // characters of the token matched at the current line start
    bool in_token = false;
    for (int c = fgetc(fp); !found; c = fgetc(fp)) {
        // What may follow the token for assimp: a vertical tab does not end it.
        const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
        if (in_token) {
            // A header that ends the file holds no data; after a long line that is not a keyword
            // assimp reads such a file for ever, so it counts as not closed.
            if (matched == len && space) {
                found = true;
                break;
            }
            if (matched < len && c == kToken[matched]) {
                matched++;
                continue;
            }
            in_token = false;
        }
        if (c == EOF) break;
        if (c == '\n') {
            line_start = true;
        } else if (line_start && c != ' ' && c != '\t') {
            // Only blanks may come before the token: assimp's line reader passes over a line
            // that starts with a carriage return, form feed, vertical tab or NUL.
            line_start = false;
            if (c == kToken[0]) {
                in_token = true;
                matched = 1;
            }
        }
    }
    fclose(fp);
    return found;
}

// A count as assimp reads it: the word's leading digits, 0 when it starts otherwise.
long double leading_count(const std::string &word) {
    const std::string digits = word.substr(0, word.find_first_not_of("0123456789"));
    return digits.empty() ? 0.0L : strtold(digits.c_str(), nullptr);
}

unsigned long long saturated(long double n) {
    return n >= 1.8e19L ? ~0ull : static_cast<unsigned long long>(n);
}

// The elements of a PLY header as assimp may count them: it may take either of the two words
// after the keyword for the count (a line of one word holds the count alone), so the larger
// counts.
unsigned long long ply_declared_elements(const ply::Header &header) {
    long double total = 0;
    for (const ply::Element &e : header.elements) {
        const long double by_name = leading_count(e.name);
        total += e.count_word.empty() ? by_name : std::max(by_name, leading_count(e.count_word));
    }
    return saturated(total);
}

// The lax reading of a PLY header held in text, from its magic line on.
ply::Header ply_header_of(const std::string &text) {
    ply::Header header;
    std::string error;
    if (FILE *fp = fmemopen(const_cast<char *>(text.data()), text.size(), "rb")) {
        ply::read_header(fp, ply::Reading::LAX, header, error);
        fclose(fp);
    }
    return header;
}

// The number of elements that the header of a PLY or OFF file declares (every "element" line of
// a PLY header; the vertex and face counts of an OFF header), or 0 for any other file. Each
// element takes at least one byte of the file, so a larger count than the file's size is a
// damaged header: assimp would try to allocate room for all of them first. A file named .off is
// read as OFF without its keyword too: its first words are then the counts.
unsigned long long declared_elements(const std::string &head, bool off_by_name) {
    // The first word outside comments, and the text after it.
    std::istringstream in(head);
    std::string line, first;
    size_t line_at = 0, next_at = 0;  // where the word's line starts, and the line after it
    while (first.empty() && std::getline(in, line)) {
        line_at = next_at;
        next_at += line.size() + 1;
        const std::string text = line.substr(0, line.find('#'));
        std::istringstream(text) >> first;
    }
    if (first.empty()) return 0;
    const std::string after = line.substr(line.find(first) + first.size()) + "\n";
    std::string lower = first;
    for (char &c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    // A PLY header behind blanks or comment lines (declared_fault reads one at the start of the
    // file from the file itself).
    if (lower.compare(0, 3, "ply") == 0) return ply_declared_elements(ply_header_of(head.substr(line_at)));
    // The keyword ends in "OFF" after at most five prefix letters; digits glued to it are read
    // by assimp as the first count.
    const size_t off_at = lower.find("off");
    const bool keyword = off_at != std::string::npos && off_at <= 5;
    if (!keyword && !off_by_name) return 0;
    // The first two words after the keyword, read once with comments passed over and once
    // without: the larger sum counts.
    const std::string glued = keyword ? first.substr(off_at + 3) : first;
    const std::string rest = (glued.empty() ? "" : glued + " ") + after +
                             (in.tellg() < 0 ? std::string() : head.substr(in.tellg()));
    long double largest = 0;
    for (const bool comments : {true, false}) {
        std::istringstream lines(rest);
        long double sum = 0;
        int found = 0;
        while (found < 2 && std::getline(lines, line)) {
            if (comments && line.find('#') != std::string::npos) line.erase(line.find('#'));
            std::istringstream words(line);
            for (std::string token; found < 2 && words >> token; ++found) sum += leading_count(token);
        }
        largest = std::max(largest, sum);
    }
    return saturated(largest);
}

// What a PLY header declares twice that assimp cannot take twice ("vertices" or "faces"), or
// "": a second "vertex" element, or a second element of faces ("face" or "tristrips"), is
// written into the room made for the first, past its end.
std::string ply_repeated_element(const ply::Header &header) {
    int vertices = 0, faces = 0;
    for (const ply::Element &e : header.elements) {
        if (e.name == "vertex" && ++vertices > 1) return "vertices";
        if ((e.name == "face" || e.name == "tristrips") && ++faces > 1) return "faces";
    }
    return "";
}

// The first 64 KiB of a file, or fewer: what the header checks read.
std::string file_head(const char *path) {
    std::string head(65536, '\0');
    FILE *fp = fopen(path, "rb");
    head.resize(fp ? fread(head.data(), 1, head.size(), fp) : 0);
    if (fp) fclose(fp);
    return head;
}

// Whether every list in the body of a PLY file (fp at its first byte, header its lax reading)
// holds no more items than the rest of the file can: assimp makes room for a list's items
// before it reads them. A header it cannot follow is left to assimp.
bool ply_lists_fit(FILE *fp, const ply::Header &header, unsigned long long size) {
    if (!header.ended || !header.have_format || header.untyped) return true;
    const bool ascii = header.storage == ply::ASCII_MODE, little = header.storage == ply::LITTLE_ENDIAN_MODE;
    const auto token = [fp](std::string &out) {
        out.clear();
        int ch = fgetc(fp);
        while (ch != EOF && isspace(ch)) ch = fgetc(fp);
        for (; ch != EOF && !isspace(ch); ch = fgetc(fp)) out += static_cast<char>(ch);
        return !out.empty();
    };
    std::string word;
    for (const ply::Element &element : header.elements) {
        // An element without properties takes no room, whatever its count ("-1" reads as the
        // largest count): nothing to walk.
        if (element.properties.empty()) continue;
        const unsigned long long count = strtoull(element.count_word.c_str(), nullptr, 10);
        for (unsigned long long i = 0; i < count; ++i) {
            for (const ply::Property &p : element.properties) {
                const bool list = p.type == ply::LIST;
                const int count_size = list ? ply::size_of(p.length_type) : 0;
                const unsigned long long item_size = ply::size_of(list ? p.value_type : p.type);
                unsigned long long items = 1;
                if (list && ascii) {
                    if (!token(word)) return true;
                    const double n = strtod(word.c_str(), nullptr);
                    if (n != n) return true;  // no count: assimp reads on to the end
                    if (n < 0 || n > static_cast<double>(size)) return false;
                    items = static_cast<unsigned long long>(n);
                } else if (list) {
                    unsigned char raw[8] = {};
                    if (fread(raw, 1, count_size, fp) != static_cast<size_t>(count_size)) return true;
                    items = 0;
                    for (int k = 0; k < count_size; ++k) items = items << 8 | raw[little ? count_size - 1 - k : k];
                }
                if (ascii) {
                    for (unsigned long long k = 0; k < items; ++k)
                        if (!token(word)) return true;
                } else {
                    const long at = ftell(fp);
                    if (at < 0 || items > (size - static_cast<unsigned long long>(at)) / item_size) return false;
                    if (fseek(fp, static_cast<long>(items * item_size), SEEK_CUR) != 0) return true;
                }
            }
        }
    }
    return true;
}

// Why the file's declared counts cannot be handed to assimp (head: its first bytes), as the
// message to log, or "": element counts larger than the file (see above), lists of a PLY file
// with more items than the rest of the file holds, or a PLY element assimp cannot take twice.
std::string declared_fault(const char *path, const std::string &head) {
    const std::string too_many = "ERROR: the file declares more elements than it holds\n";
    FILE *fp = fopen(path, "rb");
    if (!fp) return "";  // assimp reports the missing file itself
    const bool sized = fseek(fp, 0, SEEK_END) == 0;
    const long size = sized ? ftell(fp) : -1;
    std::string fault;
    if (ply_magic(head)) {
        // One lax reading of the header serves every check.
        ply::Header header;
        std::string error;
        rewind(fp);
        ply::read_header(fp, ply::Reading::LAX, header, error);
        const bool fit = size < 0 || (ply_declared_elements(header) <= static_cast<unsigned long long>(size) &&
                                      ply_lists_fit(fp, header, static_cast<unsigned long long>(size)));
        const std::string twice = ply_repeated_element(header);
        if (!fit) fault = too_many;
        else if (!twice.empty()) fault = "ERROR: the file declares its " + twice + " twice\n";
    } else {
        std::string extension = fs::path(path).extension().string();
        for (char &c : extension) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        if (size >= 0 && declared_elements(head, extension == ".off") > static_cast<unsigned long long>(size))
            fault = too_many;
    }
    fclose(fp);
    return fault;
}

// Sets each mesh's primitive kinds from the index counts of its faces, after moving faces
// without indices (a damaged file's) past the end of the face count. Faces are swapped, not
// copied, so that every index array is still owned by exactly one face of assimp's array.
void restate_primitive_types(aiScene *scene) {
    if (!scene->mMeshes) return;
    for (unsigned m = 0; m < scene->mNumMeshes; m++) {
        aiMesh *mesh = scene->mMeshes[m];
        if (!mesh || !mesh->mFaces) continue;
        unsigned kept = 0, types = 0;
        for (unsigned f = 0; f < mesh->mNumFaces; f++) {
            aiFace &face = mesh->mFaces[f];
            const unsigned n = face.mNumIndices;
            if (n == 0) continue;
            types |= n == 1 ? aiPrimitiveType_POINT
                     : n == 2 ? aiPrimitiveType_LINE
                     : n == 3 ? aiPrimitiveType_TRIANGLE
                              : aiPrimitiveType_POLYGON;
            if (f != kept) std::swap(mesh->mFaces[kept], face);
            kept++;
        }
        mesh->mNumFaces = kept;
        // A mesh left without faces claims points, so that no step takes it for polygons.
        mesh->mPrimitiveTypes = types ? types : static_cast<unsigned>(aiPrimitiveType_POINT);
    }
}

// Whether the validator's reason names animation data only (the keys of node, mesh or morph
// animations, or an animation's duration).
bool animation_only(const std::string &reason) {
    return reason.rfind("Validation failed: aiNodeAnim", 0) == 0 || reason.rfind("Validation failed: aiAnimation", 0) == 0 ||
           reason.rfind("Validation failed: aiMeshAnim", 0) == 0 || reason.rfind("Validation failed: aiMeshMorphAnim", 0) == 0;
}

// The file imported and checked by assimp's validator, or null with the importer's reason. A
// scene whose only faults are in its animations (which the reader does not convert) is read
// again without them and checked again: the geometry that is there comes in.
const aiScene *import_checked(Assimp::Importer &importer, const char *path, std::string &reason) {
    if (const aiScene *scene = importer.ReadFile(path, kPostProcess & kValidateBit)) return scene;
    reason = importer.GetErrorString();
    if (!animation_only(reason)) return nullptr;
    auto *scene = const_cast<aiScene *>(importer.ReadFile(path, 0));
    if (!scene) return nullptr;
    if (scene->mAnimations)
        for (unsigned i = 0; i < scene->mNumAnimations; ++i) delete scene->mAnimations[i];
    delete[] scene->mAnimations;
    scene->mAnimations = nullptr;
    scene->mNumAnimations = 0;
    const aiScene *checked = importer.ApplyPostProcessing(kValidateBit);
    if (!checked) {
        reason = importer.GetErrorString();
        return nullptr;
    }
    zu_log("WARNING: animations left out: %s\n", reason.c_str());
    return checked;
}

// The local name of an element: the part after its last ':'.
bool local_name_is(const char *name, const char *want) {
    const char *colon = strrchr(name, ':');
    return zu_strcmp(colon ? colon + 1 : name, want) == 0;
}

int read_assetimport(gcv_context *context, const gcv_opts *opts, const void *options_data, const char *path) {
    assetimport_read_state st;
    st.gcv_options = opts;
    st.read_options = static_cast<const assetimport_read_options_t *>(options_data);
    st.input_file = path;
    st.wdbp = wdb_dbopen(context->dbip, RT_WDB_TYPE_DB_INMEM);
    ZU_LIST_INIT(&st.top_members);
    st.scene = nullptr;
    st.next_ident = static_cast<uint32_t>(st.read_options->starting_ident);
    st.node_index = 0;
    st.converted_meshes = 0;
    st.nurbs_objects = 0;

    std::string ext;
    if (zu_strcmp(st.read_options->format, "") != 0) {
        ext = st.read_options->format;
    } else {
        zu_vls v = ZU_VLS_EMPTY;
        if (zu_path_component(&v, path, ZU_PATH_COMPONENT_EXT) && zu_vls_strlen(&v))
            ext = std::string(".") + zu_vls_addr(&v);
        zu_vls_free(&v);
    }
    if (ext.empty()) {
        zu_log("ERROR: Please provide a file with a valid extension, or specify format with --format\n");
        return 0;
    }
    if (!aiIsExtensionSupported(ext.c_str())) {
        zu_log("ERROR: The specified model file type is currently unsupported in assetimport conversion.\n");
        return 0;
    }
    const std::string head = file_head(path);
    if (!ply_header_closed(path, head)) {
        zu_log("ERROR: PLY header has no end_header line\n");
        return 0;
    }
    if (const std::string fault = declared_fault(path, head); !fault.empty()) {
        zu_log("%s", fault.c_str());
        return 0;
    }
    mk_id_units(st.wdbp, "Conversion using Asset Importer Library (assetimport)", "mm");

    {
        pugi::xml_document doc;
        if (doc.load_file(path, pugi::parse_default, pugi::encoding_auto)) {
            const pugi::xml_node root = doc.document_element();
            if (root && local_name_is(root.name(), "X3D")) assetimport_x3d_walk(st, root);
        }
    }

    Confinement confinement;
    {
        std::error_code ec;
        confinement.folder = fs::weakly_canonical(fs::absolute(fs::path(path), ec), ec).parent_path();
    }
    // The importer owns the scene and releases it when it goes.
    Assimp::Importer importer;
    importer.SetIOHandler(new ConfinedIO(confinement));
    importer.SetPropertyInteger("PP_SBP_REMOVE", 3);
    // Imported and checked first, then post-processed: in between each mesh's primitive kinds
    // are set from its faces. A reader that claims polygons a damaged file does not hold would
    // otherwise trip an assertion of the triangulation step that ends the process.
    std::string reason;
    st.scene = import_checked(importer, path, reason);
    if (st.scene) {
        restate_primitive_types(const_cast<aiScene *>(st.scene));
        st.scene = importer.ApplyPostProcessing(kPostProcess & ~kValidateBit);
        if (!st.scene) reason = importer.GetErrorString();
    }
    if (!st.scene) {
        if (st.nurbs_objects) {
            write_top(st);
            zu_log("Converted %d X3D NURBS objects\n", st.nurbs_objects);
            mk_freemembers(&st.top_members);
            return 1;
        }
        zu_log("ERROR: bad scene conversion\n");
        if (!reason.empty()) zu_log("assimp: %s\n", reason.c_str());
        mk_freemembers(&st.top_members);
        return 0;
    }

    const aiScene *scene = st.scene;
    if (verbose(st)) {
        zu_log("Scene num meshes: %d\n", scene->mNumMeshes);
        zu_log("Scene num materials: %d\n", scene->mNumMaterials);
        zu_log("Scene num Animations: %d\n", scene->mNumAnimations);
        zu_log("Scene num Textures: %d\n", scene->mNumTextures);
        zu_log("Scene num Lights: %d\n", scene->mNumLights);
        zu_log("Scene num Cameras: %d\n\n", scene->mNumCameras);
    }
    if (scene->mNumMeshes && scene->mMeshes && scene->mRootNode) {
        if (verbose(st)) zu_log("-- root node --\n");
        convert_node(st, scene->mRootNode, &st.top_members, zn_mat_identity);
    }
    write_top(st);
    if (scene->mNumMeshes) {
        const float pct = 100.0f * static_cast<float>(st.converted_meshes) / static_cast<float>(scene->mNumMeshes);
        zu_log("Converted ( %d / %d ) meshes ... %.2f%%\n", st.converted_meshes, scene->mNumMeshes,
               static_cast<double>(pct));
    }
    if (st.nurbs_objects) zu_log("Converted %d X3D NURBS objects\n", st.nurbs_objects);
    mk_freemembers(&st.top_members);
    st.scene = nullptr;
    if (st.converted_meshes) return 1;
    return st.nurbs_objects ? 1 : 0;
}

}  // namespace

void assetimport_unique_name(std::string &result, const char *proposed, const char *default_name, bool solid) {
    const std::string fallback = zu_strcmp(default_name, "") != 0 ? default_name : "assetimport";
    const std::string suffix = solid ? ".s" : ".r";

    std::string text = zu_strcmp(proposed, "") != 0 ? proposed : fallback;
    if (zu_strcmp(proposed, "") != 0) {
        zu_vls base = ZU_VLS_EMPTY;
        if (zu_path_component(&base, proposed, ZU_PATH_COMPONENT_BASE)) text = zu_vls_addr(&base);
        zu_vls_free(&base);
    }
    if (text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
        text.erase(text.size() - suffix.size());
    if (text.empty()) text = fallback;

    zu_vls v = ZU_VLS_EMPTY;
    zu_vls_strcpy(&v, text.c_str());
    zu_vls_simplify(&v, nullptr, " _", " _");
    text = zu_vls_strlen(&v) ? std::string(zu_vls_addr(&v)) : fallback;
    zu_vls_free(&v);

    auto &names = assetimport_names();
    auto it = names.find(text);
    if (it != names.end()) {
        std::string candidate;
        do {
            ++it->second;
            candidate = text + "_" + std::to_string(it->second);
        } while (names.count(candidate));
        text = candidate;
    }
    names.emplace(text, 0);
    result = text + suffix;
}

const gcv_filter gcv_conv_assetimport_read = {"Assetimport Reader", GCV_FILTER_READ, kModelAssetimport,
                                              data_supported, create_opts, free_opts, read_assetimport};
