// The Asset Importer writer: every region of the chosen objects is evaluated into triangles and
// becomes one mesh with one node of an assimp scene, its shader text one material (shared by
// regions of equal text); the scene goes out through assimp's exporter of the chosen format.

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <unordered_map>
#include <vector>

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/metadata.h>
#include <assimp/scene.h>

#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tab.h>
#include <topomesh/nmg_tri.h>
#include <tracer/booltree.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/plot.h>
#include <tracer/raytrace.h>
#include <tracer/walk.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/ptbl.h>
#include <zu/str.h>

#include "assetimport.h"

namespace {

// Control starts in write_assetimport, which settles the output format, walks the chosen objects
// and gets one callback per finished region, either with an NMG region or with ready triangles.
// Both callbacks reduce their input to scaled positions and index triples and hand these to
// add_region_mesh, which collects nodes, meshes and materials in a shared assetimport_write_state.
// After the walk the collected pointers move into the aiScene, check_scene inspects it, and the
// exporter writes it. Mesh and material indices are fixed during the walk, so the later assembly
// must keep the order of collection.
constexpr uint32_t kModelAssetimport = 11;  // ZU_MIME_MODEL_VND_ASSETIMPORT
// An aiString holds 1024 bytes including its terminating NUL, so 1023 is the longest text that
// fits and also the last valid index into its data.
constexpr size_t kNameMax = 1023;

// Either pointer stays null when its option is not given; write_assetimport then takes the format
// from the output path and the objects from the general options.
struct assetimport_write_options_t {
    char *format;
    char *model_name;
};

// Passed to both region callbacks as client_data. They append to its vectors and map without a
// lock, so two callbacks must not run at the same time.
struct assetimport_write_state {
    const gcv_opts *gcv_options;
    const assetimport_write_options_t *write_options;
    model *walk_model;
    zu_list *vlfree;
    aiScene *scene;
    // Parallel to meshes: nodes[i] refers to meshes[i], because add_region_mesh pushes one of each
    // per call.
    std::vector<aiNode *> nodes;
    std::vector<aiMesh *> meshes;
    // Holds the shader materials without the default one, which is added after the walk as scene
    // material 0. Entry i here therefore becomes scene material i + 1.
    std::vector<aiMaterial *> materials;
    // Maps the full shader text to the final scene index, which is already shifted by one for the
    // default material.
    std::unordered_map<std::string, uint32_t> material_by_shader;
};

void create_opts(zu_opt_desc **desc, void **data) {
    // Zeroed memory matters here: a null format or model_name is how the writer recognises an
    // option that was not given.
    auto *o = static_cast<assetimport_write_options_t *>(
        zu_calloc(1, sizeof(assetimport_write_options_t), "options_data"));
    // Two options and the null entry that ends the table; a further option needs a larger count
    // here as well as its own row.
    auto *d = static_cast<zu_opt_desc *>(zu_malloc(3 * sizeof(zu_opt_desc), "options_desc"));
    // The descriptors store addresses inside the options struct, so that struct must stay
    // allocated for as long as the table is used for parsing.
    d[0] = {"", "format", "string", zu_opt_str, &o->format, "specify the output file format"};
    d[1] = {"", "model", "string", zu_opt_str, &o->model_name, "specify a single object to convert"};
    d[2] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    *desc = d;
    *data = o;
}

void free_opts(void *data) {
    zu_free(data, "options_data");
}

// Cuts the text by bytes to what an aiString can hold, so a 1500-byte path keeps its first 1023
// bytes.
void set_name(aiString &s, const std::string &text) {
    s.Set(text.size() > kNameMax ? text.substr(0, kNameMax) : text);
}

// The material of a shader text: "plastic" parameters over their defaults, as properties.
aiMaterial *material_from_shader(const std::string &shader, const mater_state &m) {
    // Ownership passes to the caller; add_region_mesh stores the pointer in materials, and the
    // scene frees it later.
    auto *mat = new aiMaterial();
    aiString name;
    set_name(name, shader);
    mat->AddProperty(&name, AI_MATKEY_NAME);

    // The first word is skipped whatever it is, and the rest is read as key=value words. For
    // "plastic tr=0.25 sp=0.5", params is "tr=0.25 sp=0.5", which ends in an opacity of 0.75 and a
    // specular factor of 0.5. A text without a space keeps all the defaults.
    const size_t space = shader.find(' ');
    const std::string params = space == std::string::npos ? std::string() : shader.substr(space + 1);
    // Every key read further down has an entry here, so those lookups return a default when the
    // shader does not set the key.
    std::unordered_map<std::string, float> table = {{"tr", 0.0f}, {"re", 0.0f}, {"sp", 0.7f}, {"di", 0.3f},
                                                    {"ri", 1.0f}, {"ex", 0.0f}, {"sh", 10.0f}, {"em", 0.0f}};
    size_t at = 0;
    while (at < params.size()) {
        while (at < params.size() && isspace(static_cast<unsigned char>(params[at]))) ++at;
        size_t end = at;
        while (end < params.size() && !isspace(static_cast<unsigned char>(params[end]))) ++end;
        // Reached when only trailing blanks were left; no further word exists.
        if (end == at) break;
        const std::string word = params.substr(at, end - at);
        at = end;
        const size_t eq = word.find('=');
        // A word without '=' is passed over silently, unlike a bad number, which is logged.
        if (eq == std::string::npos) continue;
        const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
        char *stop = nullptr;
        // strtof sets errno on a range error but does not clear it on success, so an old ERANGE
        // would otherwise reject a good value.
        errno = 0;
        const float f = strtof(value.c_str(), &stop);
        // An unmoved stop pointer means no number was found, as in "tr=" or "tr=x". Digits
        // followed by other text, as in "0.5x", still count as 0.5.
        if (stop == value.c_str() || errno == ERANGE) {
            zu_log("WARNING: invalid shader parameter '%s' ignored\n", word.c_str());
            continue;
        }
        // A repeated key takes its last value. An unknown key is stored too, but nothing reads it.
        table[key] = f;
    }
    // The shader gives transparency while assimp wants opacity, hence the complement: the default
    // tr of 0 gives 1, fully opaque.
    const float opacity = 1.0f - table["tr"];
    mat->AddProperty(&opacity, 1, "$mat.opacity", 0, 0);
    // AddProperty copies the bytes it is given, so pointing into the local table is fine even
    // though the table is gone after the return.
    mat->AddProperty(&table["re"], 1, "$mat.reflectivity", 0, 0);
    mat->AddProperty(&table["sp"], 1, "$mat.specularFactor", 0, 0);
    mat->AddProperty(&table["di"], 1, "$mat.shinpercent", 0, 0);
    mat->AddProperty(&table["ri"], 1, "$mat.refracti", 0, 0);
    mat->AddProperty(&table["ex"], 1, "$mat.anisotropyFactor", 0, 0);
    mat->AddProperty(&table["sh"], 1, "$mat.shininess", 0, 0);
    mat->AddProperty(&table["em"], 1, "$mat.emissiveIntensity", 0, 0);
    const aiColor4D diffuse(m.ma_color[0], m.ma_color[1], m.ma_color[2], 1.0f);
    mat->AddProperty(&diffuse, 1, "$clr.diffuse", 0, 0);
    return mat;
}

// Adds the region's node and mesh, with its vertex colours and its shader's material; the mesh
// takes over the positions, faces and normals (normals may be null).
void add_region_mesh(assetimport_write_state *st, const db_full_path *pathp,
                     const db_tree_state *tsp, const std::vector<aiVector3D> &positions,
                     const std::vector<unsigned> &faces, aiVector3D *normals) {
    char *path_text = db_path_to_string(pathp);
    // Copied into a std::string so that the allocated path text can be released at once.
    const std::string full = path_text;
    zu_free(path_text, "db_path_to_string");
    const size_t slash = full.rfind('/');
    // For "/all/wheel/rim.r" the mesh is named "rim.r", while the node keeps the whole path. The
    // numbered fallback uses the index this mesh is about to get.
    const std::string mesh_name = slash == std::string::npos
                                      ? "region_" + std::to_string(st->meshes.size())
                                      : full.substr(slash + 1);
    const size_t nv = positions.size();

    auto *mesh = new aiMesh();
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    set_name(mesh->mName, mesh_name);
    mesh->mNumVertices = static_cast<unsigned>(nv);
    // Positions and faces are copied into arrays made with new[], because aiMesh releases its
    // arrays with delete[]. With no vertices one element is still allocated, so the pointer is
    // never null.
    mesh->mVertices = new aiVector3D[nv ? nv : 1];
    for (size_t i = 0; i < nv; ++i) mesh->mVertices[i] = positions[i];
    const size_t nf = faces.size() / 3;
    mesh->mNumFaces = static_cast<unsigned>(nf);
    mesh->mFaces = new aiFace[nf ? nf : 1];
    for (size_t i = 0; i < nf; ++i) {
        mesh->mFaces[i].mNumIndices = 3;
        // Each aiFace owns its index array and frees it with delete[], so faces cannot share one.
        mesh->mFaces[i].mIndices =
            new unsigned[3]{faces[3 * i], faces[3 * i + 1], faces[3 * i + 2]};
    }
    // Unlike the positions and faces, this pointer is kept as it is. It must be null or come from
    // new[] with one entry per vertex, and the caller must not free it.
    mesh->mNormals = normals;

    // The region's single colour is repeated for each vertex, with opaque white when the region
    // has none.
    mesh->mColors[0] = new aiColor4D[nv ? nv : 1];
    const mater_state &mater = tsp->ts_mater;
    for (size_t i = 0; i < nv; ++i)
        mesh->mColors[0][i] = mater.ma_has_color ? aiColor4D(mater.ma_color[0], mater.ma_color[1],
                                                             mater.ma_color[2], 1.0f)
                                                 : aiColor4D(1, 1, 1, 1);

    if (!mater.ma_shader) {
        // Slot 0 is the default "plastic" material that write_assetimport puts in front of the
        // collected ones.
        mesh->mMaterialIndex = 0;
    } else {
        std::string shader = mater.ma_shader;
        if (shader.size() > kNameMax) shader.resize(kNameMax);
        // The lookup uses the uncut text, so two shaders that differ only after byte 1023 still
        // get separate materials.
        auto it = st->material_by_shader.find(mater.ma_shader);
        if (it != st->material_by_shader.end()) {
            mesh->mMaterialIndex = it->second;
        } else {
            st->materials.push_back(material_from_shader(shader, mater));
            // Taken after the push, so the size is the new position plus one. The first shader
            // material sits at materials[0] and gets index 1, which is its place in the scene
            // behind the default.
            mesh->mMaterialIndex = static_cast<unsigned>(st->materials.size());
            st->material_by_shader.emplace(mater.ma_shader, mesh->mMaterialIndex);
        }
    }

    auto *node = new aiNode();
    set_name(node->mName, full);
    // The root node has to exist before the walk starts, since its address is stored here.
    node->mParent = st->scene->mRootNode;
    node->mNumMeshes = 1;
    // Read before the mesh is pushed, so the current size is exactly the index the mesh will have.
    node->mMeshes = new unsigned[1]{static_cast<unsigned>(st->meshes.size())};
    st->nodes.push_back(node);
    st->meshes.push_back(mesh);
}

// A region of BoTs: their own vertices and triangles.
void assetimport_write_triangles(const gcv_triangles *t, const db_full_path *pathp,
                                 const db_tree_state *tsp, void *client_data) {
    auto *st = static_cast<assetimport_write_state *>(client_data);
    const double scale = st->gcv_options->scale_factor;
    std::vector<aiVector3D> positions(t->num_vertices);
    for (size_t i = 0; i < t->num_vertices; ++i) {
        const fastf_t *c = &t->vertices[3 * i];
        // Scaling is done in double and narrowed to float last, which loses less precision than
        // narrowing first.
        positions[i] =
            aiVector3D(static_cast<float>(c[0] * scale), static_cast<float>(c[1] * scale),
                       static_cast<float>(c[2] * scale));
    }
    const std::vector<unsigned> faces(t->faces, t->faces + 3 * t->num_faces);
    // This path supplies no normals, so the mesh goes out without them.
    add_region_mesh(st, pathp, tsp, positions, faces, nullptr);
}

// Turns an NMG region into an indexed triangle list: tabulate the vertices, use table positions as
// mesh indices, then collect one triple per triangular loop. On an error it returns before
// touching the shared state, so the region is left out and the walk can go on with others.
void assetimport_write_region(nmgregion *r, const db_full_path *pathp, const db_tree_state *tsp, void *client_data) {
    auto *st = static_cast<assetimport_write_state *>(client_data);
    NMG_CK_REGION(r);
    RT_CK_FULL_PATH(pathp);
    model *m = r->m_p;
    NMG_CK_MODEL(m);

    // Has to run before the loops are read, because a loop with more than three edges makes the
    // whole region fail below. It works on the entire model that holds the region.
    nmg_triangulate_model(m, st->vlfree, &st->gcv_options->calculational_tolerance);
    zu_ptbl vtab, ntab;
    // A vertex's place in this table becomes its mesh index, so faces that share a vertex also
    // share one mesh vertex.
    nmg_vertex_tabulate(&vtab, &r->l.magic, st->vlfree);
    nmg_vertexuse_normal_tabulate(&ntab, &r->l.magic, st->vlfree);
    const size_t nv = static_cast<size_t>(vtab.count);
    const double scale = st->gcv_options->scale_factor;
    // Each edge use's vertex is found through a hash of the table, not by a search of it: a
    // sampled region has hundreds of thousands of vertices.
    std::unordered_map<const void *, int64_t> index_of;
    index_of.reserve(nv);
    for (size_t i = 0; i < nv; ++i)
        index_of.emplace(ZU_PTBL_GET(&vtab, i), static_cast<int64_t>(i));

    // A table vertex that no visited loop uses stays at the origin; no face refers to it.
    std::vector<aiVector3D> positions(nv, aiVector3D(0, 0, 0));
    std::vector<unsigned> faces;
    bool ok = true;
    // NMG lists are circular with the head as sentinel, so a traversal ends when it gets back to
    // the head. The ok test stops the outer levels after an error further in.
    for (zu_list *sp = r->s_hd.forw; ok && sp != &r->s_hd; sp = sp->forw) {
        auto *s = reinterpret_cast<shell *>(sp);
        NMG_CK_SHELL(s);
        for (zu_list *fp = s->fu_hd.forw; ok && fp != &s->fu_hd; fp = fp->forw) {
            auto *fu = reinterpret_cast<faceuse *>(fp);
            NMG_CK_FACEUSE(fu);
            // An NMG face has two uses, one per side. Taking just the OT_SAME side keeps each
            // triangle from being written twice with opposite winding.
            if (fu->orientation != OT_SAME) continue;
            for (zu_list *lp = fu->lu_hd.forw; ok && lp != &fu->lu_hd; lp = lp->forw) {
                auto *lu = reinterpret_cast<loopuse *>(lp);
                NMG_CK_LOOPUSE(lu);
                // A loop can consist of a lone vertex instead of edges; it has no area and its
                // list must not be read as edge uses.
                if (lu->down_hd.forw->magic != NMG_EDGEUSE_MAGIC) continue;
                unsigned idx[3];
                int count = 0;
                for (zu_list *ep = lu->down_hd.forw; ep != &lu->down_hd; ep = ep->forw) {
                    auto *eu = reinterpret_cast<edgeuse *>(ep);
                    NMG_CK_EDGEUSE(eu);
                    vertex *v = eu->vu_p->v_p;
                    NMG_CK_VERTEX(v);
                    const auto found = index_of.find(v);
                    const int64_t at = found == index_of.end() ? -1 : found->second;
                    if (at < 0 || at >= vtab.count) {
                        zu_log("ERROR: bad vertex location (%zu)!\n", static_cast<size_t>(at));
                        ok = false;
                        break;
                    }
                    // A fourth edge raises count to 4 and ends the scan before idx would overflow.
                    // Any longer loop is therefore also reported as having 4 vertices.
                    if (count == 3) {
                        ++count;
                        break;
                    }
                    const double *c = v->vg_p->coord;
                    // A shared vertex is written once per use, each time with the same value.
                    positions[at] = aiVector3D(static_cast<float>(c[0] * scale), static_cast<float>(c[1] * scale),
                                               static_cast<float>(c[2] * scale));
                    idx[count++] = static_cast<unsigned>(at);
                }
                if (!ok) break;
                if (count > 3) {
                    zu_log("ERROR: LU is not a triangle -- ");
                    zu_log("lu %p has %d vertices!\n", static_cast<void *>(lu), count);
                    ok = false;
                    break;
                }
                // Loops with one or two edges add no triangle and are not treated as errors.
                if (count == 3) faces.insert(faces.end(), idx, idx + 3);
            }
        }
    }
    if (!ok) {
        zu_ptbl_free(&vtab);
        zu_ptbl_free(&ntab);
        return;
    }

    aiVector3D *normals = nullptr;
    // The mesh needs one normal per vertex, so normals are passed on only when both tables have
    // the same length; otherwise the mesh has none.
    if (ntab.count == vtab.count && nv) {
        normals = new aiVector3D[nv];
        for (size_t i = 0; i < nv; ++i) {
            auto *va = static_cast<const vertexuse_a_plane *>(ZU_PTBL_GET(&ntab, i));
            NMG_CK_VERTEXUSE_A_PLANE(va);
            normals[i] = aiVector3D(static_cast<float>(va->N[0] * scale),
                                    static_cast<float>(va->N[1] * scale),
                                    static_cast<float>(va->N[2] * scale));
        }
    }
    // The tables are released only now because the normals were read through ntab; the error exit
    // above frees them separately.
    zu_ptbl_free(&vtab);
    zu_ptbl_free(&ntab);
    add_region_mesh(st, pathp, tsp, positions, faces, normals);
}

// The first failing check's message, or an empty text when the scene can go out.
std::string check_scene(const aiScene *scene) {
    // Messages are built here and returned as std::string, which copies them before the buffer
    // goes out of scope.
    char buf[256];
    if (!scene->mRootNode) return "ERROR: Assimp export scene has no root node\n";
    if (scene->mNumMeshes && !scene->mMeshes) return "ERROR: Assimp export scene has mesh count but no mesh array\n";
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        const aiMesh *m = scene->mMeshes[i];
        if (!m) {
            snprintf(buf, sizeof(buf), "ERROR: Assimp export scene mesh[%u] is NULL\n", i);
            return buf;
        }
        // Indices start at 0, so with 3 materials an index of 3 is already out of range.
        if (m->mMaterialIndex >= scene->mNumMaterials) {
            snprintf(buf, sizeof(buf), "ERROR: Assimp export mesh[%u] references material %u, but only %u material(s) exist\n",
                     i, m->mMaterialIndex, scene->mNumMaterials);
            return buf;
        }
        if (m->mNumVertices && !m->mVertices) {
            snprintf(buf, sizeof(buf), "ERROR: Assimp export mesh[%u] has vertex count but no vertex array\n", i);
            return buf;
        }
        if (m->mNumFaces && !m->mFaces) {
            snprintf(buf, sizeof(buf), "ERROR: Assimp export mesh[%u] has face count but no face array\n", i);
            return buf;
        }
    }
    if (scene->mNumMaterials) {
        if (!scene->mMaterials) return "ERROR: Assimp export scene has material count but no material array\n";
        for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
            const aiMaterial *mat = scene->mMaterials[i];
            if (!mat) {
                snprintf(buf, sizeof(buf), "ERROR: Assimp export material[%u] is NULL\n", i);
                return buf;
            }
            if (mat->mNumProperties && !mat->mProperties) {
                snprintf(buf, sizeof(buf), "ERROR: Assimp export material[%u] has property count but no property array\n", i);
                return buf;
            }
            for (unsigned p = 0; p < mat->mNumProperties; ++p) {
                const aiMaterialProperty *prop = mat->mProperties[p];
                if (!prop) {
                    snprintf(buf, sizeof(buf), "ERROR: Assimp export material[%u] property[%u] is NULL\n", i, p);
                    return buf;
                }
                // This test must precede the terminator test, which uses the length as an index:
                // 1023 is the last byte of the key's buffer.
                if (prop->mKey.length > kNameMax) {
                    snprintf(buf, sizeof(buf), "ERROR: Assimp export material[%u] property[%u] has invalid key length %u\n",
                             i, p, static_cast<unsigned>(prop->mKey.length));
                    return buf;
                }
                if (prop->mKey.data[prop->mKey.length] != '\0') {
                    snprintf(buf, sizeof(buf), "ERROR: Assimp export material[%u] property[%u] key is not NUL terminated\n", i, p);
                    return buf;
                }
                if (prop->mDataLength && !prop->mData) {
                    snprintf(buf, sizeof(buf), "ERROR: Assimp export material[%u] property[%u] has data length but no data\n", i, p);
                    return buf;
                }
            }
        }
    }
    return std::string();
}

// Returns 1 after a successful export and 0 on any failure, with the reason logged.
int write_assetimport(gcv_context *context, const gcv_opts *opts, const void *options_data, const char *path) {
    const auto *wopts = static_cast<const assetimport_write_options_t *>(options_data);
    std::string format;
    if (wopts->format) {
        // An explicit format wins, and the path's extension is then not looked at.
        format = wopts->format;
    } else {
        // Everything after the path's last '.', even when that dot is in a folder name.
        const char *dot = strrchr(path, '.');
        if (!dot) {
            zu_log("ERROR: Please provide a file with an extension, or specify format with --format\n");
            return 0;
        }
        // "out.obj" gives "obj", while "v1.2/out" gives "2/out", which then has to match an
        // exporter's extension like any other text.
        format = dot + 1;
    }
    Assimp::Exporter exporter;
    const char *format_id = nullptr;
    for (size_t i = 0; i < exporter.GetExportFormatCount(); ++i) {
        const aiExportFormatDesc *d = exporter.GetExportFormatDescription(i);
        // The text is matched against file extensions, not assimp's format ids. Where several
        // formats share an extension, the first one listed is used.
        if (d && zu_strcmp(d->fileExtension, format.c_str()) == 0) {
            format_id = d->id;
            break;
        }
    }
    if (!format_id) {
        zu_log("ERROR: Non-supported file format (%s)\n", format.c_str());
        return 0;
    }

    // The early returns all lie above this point, so from here on a single exit can release the
    // model and the scene.
    assetimport_write_state st;
    st.gcv_options = opts;
    st.write_options = wopts;
    st.walk_model = nmg_mm();
    st.vlfree = &rt_vlfree;
    st.scene = new aiScene();
    st.scene->mRootNode = new aiNode();

    db_tree_state state;
    db_init_db_tree_state(&state, context->dbip);
    // The walk starts from white with no colour flag, so a region that sets no colour gets white
    // as its diffuse colour too.
    state.ts_mater.ma_color[0] = state.ts_mater.ma_color[1] = state.ts_mater.ma_color[2] = 1.0f;
    state.ts_mater.ma_temperature = -1.0f;
    state.ts_mater.ma_has_color = 0;
    state.ts_tess_tol = &opts->tessellation_tolerance;
    state.ts_dist_tol = &opts->calculational_tolerance;
    // The state receives the address of the pointer, so it is st.walk_model itself that the walk
    // works with and that is freed at the end.
    state.ts_m = &st.walk_model;
    // Carries both callbacks, one for NMG regions and one for plain triangles; &st comes back to
    // them as client_data.
    gcv_region_end_data data = {assetimport_write_region, &rt_vlfree, &st,
                                assetimport_write_triangles, opts};
    const bool mc = opts->tessellation_algorithm == GCV_TESS_MARCHING_CUBES;
    // Used only when a model name was given; that name then replaces the whole object list.
    const char *one[1] = {wopts->model_name};
    const int count = wopts->model_name ? 1 : static_cast<int>(opts->num_objects);
    const char **names = wopts->model_name ? one : const_cast<const char **>(opts->object_names);
    // With no objects the walk is skipped, and the run ends in the "no triangles" error below.
    if (count)
        db_walk_tree(context->dbip, count, names, 1, &state, nullptr,
                     mc ? gcv_region_end_mc : gcv_region_end, mc ? nullptr : gcv_leaf_tess, &data);
    zu_avs_free(&state.ts_attrs);

    // The scene takes over everything collected.
    aiScene *scene = st.scene;
    // The root takes ownership of the nodes and frees them with the scene.
    if (!st.nodes.empty()) scene->mRootNode->addChildren(static_cast<unsigned>(st.nodes.size()), st.nodes.data());
    scene->mNumMeshes = static_cast<unsigned>(st.meshes.size());
    if (!st.meshes.empty()) {
        scene->mMeshes = new aiMesh *[st.meshes.size()];
        // The order must stay as collected, since each node already holds its mesh's index.
        for (size_t i = 0; i < st.meshes.size(); ++i) scene->mMeshes[i] = st.meshes[i];
    }
    // One more than the collected materials, for the default in slot 0. That also means a scene
    // always has a material, even when no region names a shader.
    scene->mNumMaterials = static_cast<unsigned>(st.materials.size() + 1);
    scene->mMaterials = new aiMaterial *[scene->mNumMaterials];
    scene->mMaterials[0] = new aiMaterial();
    const aiString plastic("plastic");
    scene->mMaterials[0]->AddProperty(&plastic, AI_MATKEY_NAME);
    for (size_t i = 0; i < st.materials.size(); ++i) scene->mMaterials[i + 1] = st.materials[i];
    // An empty metadata record rather than none: assimp's pbrt exporter reads the record
    // without checking for it and would end the process.
    scene->mMetaData = new aiMetadata();

    // Regions may have produced meshes without faces, so triangles are counted rather than meshes.
    size_t triangles = 0;
    for (const aiMesh *mesh : st.meshes) triangles += mesh->mNumFaces;
    int result = 0;
    const std::string problem = check_scene(scene);
    if (triangles == 0) {
        zu_log("ERROR: no triangles to export\n");
    } else if (!problem.empty()) {
        // The message is passed as an argument, so a '%' in it would not be read as a format.
        zu_log("%s", problem.c_str());
    } else if (exporter.Export(scene, format_id, path, 0, nullptr) != AI_SUCCESS) {
        zu_log("ERROR: %s\n", exporter.GetErrorString());
    } else {
        result = 1;
    }
    // Deletes the nodes, meshes and materials as well; the vectors in st still hold their
    // addresses and must not be used after this.
    delete scene;
    nmg_km(st.walk_model);
    rt_vlist_cleanup();
    return result;
}

}  // namespace

// Ties the functions together: the struct allocated by create_opts comes back as options_data in
// write_assetimport and is released by free_opts.
const gcv_filter gcv_conv_assetimport_write = {"Assetimport Writer", GCV_FILTER_WRITE, kModelAssetimport, nullptr,
                                               create_opts, free_opts, write_assetimport};
