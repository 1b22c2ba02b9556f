// The 3dm reader: the file is read whole into a model, whose layers, instance definitions and
// objects are named, written as combinations and shapes, and then tidied (rhino_tidy.cpp).
//
// The archive reader takes versions 4 to 8; other versions are refused here from the start
// section, before the model is read. Subdivision surfaces and classes the archive reader does
// not know are passed over by it, so they never reach the object pass.
//
// A reader runs inside long-lived hosts: every failure that a file can provoke, including a
// failed write, ends the import with "invalid input file ('...')" and the result 0 instead of
// ending the process. Layers that are their own ancestors and references that lead back into
// their own definition are left out of their parents, so that no combination contains itself.

#include <stdio.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <brepkit/archive.h>
#include <brepkit/brep.h>
#include <brepkit/mesh.h>
#include <brepkit/model.h>
#include <nurbsolid/brep_debug.h>

#include <dbwrite/wdb.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <zu/file.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/name.h>
#include <zu/path.h>
#include <zu/vls.h>

#include "rhino.h"

namespace rhino_read {

namespace {

// Imports a 3dm model in three passes that share one Import object and its map from component id
// to database name. rhino_can_read only probes the head of a file, while rhino_read_file checks
// the version, loads the model, names its components and writes objects, definitions and layers in
// that order. The order matters because the object pass removes geometry it cannot write from the
// model, so the later passes no longer list it. Combinations refer to their members by name alone,
// so one may name another that is written later.
constexpr int kOldestVersion = 4;
constexpr int kNewestVersion = 8;

const char *const kReadFailed =
    "ONX_Model::Read() failed.\n\nNote:  if this file was saved from Rhino3D, make sure it was saved using\n"
    "Rhino's v8 format or lower - newer versions of the 3dm format are not\ncurrently supported by Zarvik.";

// Logs one warning per non-empty line, so two lines with a blank one between them give two
// warnings. A last line without a newline counts too: its end is set to the text's size, and start
// then moves past it and ends the loop.
void warn_lines(const std::string &text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) zu_log("WARNING: %s\n", text.substr(start, end - start).c_str());
        start = end + 1;
    }
}

// This text is the key of the name map and of both definition maps. An id takes 36 characters and
// a terminating zero, which the 40 bytes hold.
std::string id_text(const ON_UUID &id) {
    char s[40];
    return ON_UuidToString(id, s);
}

// One warning naming the objects of classes the archive reader does not read (subdivision
// surfaces and others), so that the user knows what was not imported; an unnamed object is named
// by its identifier.
void warn_passed_over(const ONX_Model &model) {
    const std::vector<ON_3dmObjectAttributes> &objects = model.PassedOverObjects();
    if (objects.empty()) return;
    std::string names;
    for (const ON_3dmObjectAttributes &a : objects) {
        if (!names.empty()) names += ", ";
        // The narrow string is a temporary that lives to the end of the statement, so its text is
        // copied before it goes.
        names += a.Name().IsEmpty() ? id_text(a.m_uuid) : std::string(ON_String(a.Name()).Array());
    }
    zu_log(
        "WARNING: %zu object(s) of classes this reader does not read (subdivision surfaces, for "
        "example) not imported: %s\n",
        objects.size(), names.c_str());
}

// The member list of a combination, freed with it.
class Members {
  public:
    Members() { ZU_LIST_INIT(&head_); }
    ~Members() { mk_freemembers(&head_); }
    // A copy would hold the same members, and both destructors would free them.
    Members(const Members &) = delete;
    Members &operator=(const Members &) = delete;
    // Only instance references pass a matrix; layers, definitions and shapes are added without
    // one.
    void add(const std::string &name, const fastf_t *mat = nullptr) {
        mk_addmember(name.c_str(), &head_, mat, WMOP_UNION);
    }
    zu_list *head() { return &head_; }

  private:
    zu_list head_;
};

// The shader, its parameters and the colour may be null: definitions pass none of them, and
// objects pass null for what they take from their parent. No combination is a region at this
// stage; tidy_import_hierarchy makes regions of those directly above shapes. A failed write
// throws, which ends the import.
void write_comb(rt_wdb *wdbp, const std::string &name, Members &members, const char *shader, const char *params,
                const unsigned char *rgb) {
    if (mk_comb(wdbp, name.c_str(), members.head(), 0, shader, params, rgb, 0, 0, 0, 0, 0, 0, 0) != 0)
        throw InvalidRhinoModelError("mk_comb() failed");
}

// Updates an object that is already in the database, so callers write the object first and its
// attributes afterwards.
void set_attribute(rt_wdb *wdbp, const std::string &object, const char *name, const std::string &value) {
    if (db5_update_attribute(object.c_str(), name, value.c_str(), wdbp->wdb_dbip) != 0)
        throw InvalidRhinoModelError("db5_update_attribute() failed");
}

// The component's database name: its own simplified to letters, digits and inner "_", or the
// default name, made unique among all names handed out with "_1", "_2", ...
std::string unique_name(const ON_ModelComponent &component, const std::string &default_name,
                        std::unordered_map<std::string, int> &seen) {
    // The default stays in place when the component has no name or when simplifying leaves nothing
    // of it, as with a name made of underscores only.
    std::string candidate = default_name;
    if (!component.Name().IsEmpty()) {
        const ON_String narrow(component.Name());
        zu_vls v = ZU_VLS_EMPTY;
        zu_vls_strcpy(&v, narrow.Array());
        zu_vls_simplify(&v, nullptr, " _", " _");
        if (zu_vls_strlen(&v) > 0) candidate = zu_vls_cstr(&v);
        zu_vls_free(&v);
    }
    // seen maps each name handed out to the last number tried for it, 0 at first. Three components
    // called Box get Box, Box_1 and Box_2.
    auto it = seen.find(candidate);
    if (it == seen.end()) {
        seen.emplace(candidate, 0);
        return candidate;
    }
    std::string tried;
    // A numbered name may itself be taken. If Box and Box_1 are both in use as own names and a
    // second Box follows, Box_1 is tried and refused and the result is Box_2. The result is
    // entered as well, so that a later component of that very name is numbered in its turn.
    do {
        ++seen[candidate];
        tried = candidate + "_" + std::to_string(seen[candidate]);
    } while (seen.count(tried));
    seen.emplace(tried, 0);
    return tried;
}

// fn runs while the iterator is still walking the model. For that reason write_objects only notes
// the components it wants to remove and removes them after the walk.
template <class Fn>
void each_component(const ONX_Model &model, ON_ModelComponent::Type type, Fn &&fn) {
    ONX_ModelComponentIterator it(model, type);
    for (ON_ModelComponentReference ref = it.FirstComponentReference(); !ref.IsEmpty();
         ref = it.NextComponentReference())
        fn(ref);
}

// Holds what the passes share. The database, the options and the names have to be set and the
// model read before a write method runs. wdbp and opts are borrowed, so destroying an Import frees
// the model and the names but leaves the database as it is.
struct Import {
    rt_wdb *wdbp = nullptr;
    const gcv_opts *opts = nullptr;
    ONX_Model model;
    NameMap names;

    // Definition -> the definitions its references place, and object -> the definitions that
    // list it: a reference inside a definition that leads back to it would make a combination
    // that contains itself, which no tree walk ends on.
    std::unordered_map<std::string, std::vector<std::string>> placed_by_definition, definitions_of_object;

    // Fills both maps in one walk over the definitions. If definition A lists the reference r and
    // r places B, then definitions_of_object[r] holds A and placed_by_definition[A] holds B. An
    // object listed by several definitions gets an entry for each.
    void map_definitions() {
        each_component(model, ON_ModelComponent::Type::InstanceDefinition, [&](const ON_ModelComponentReference &ref) {
            const ON_InstanceDefinition *idef = ON_InstanceDefinition::FromModelComponentRef(ref, nullptr);
            if (!idef) return;
            const std::string d = id_text(idef->Id());
            const ON_SimpleArray<ON_UUID> &ids = idef->InstanceGeometryIdList();
            for (int i = 0; i < ids.Count(); ++i) {
                definitions_of_object[id_text(ids[i])].push_back(d);
                // g is null when the id leads to no geometry component; the object then has its
                // entry in the first map but adds nothing to the second.
                const ON_ModelGeometryComponent *g =
                    ON_ModelGeometryComponent::FromModelComponentRef(model.ModelGeometryComponentFromId(ids[i]), nullptr);
                const ON_InstanceRef *r = g ? ON_InstanceRef::Cast(g->Geometry(nullptr)) : nullptr;
                if (r) placed_by_definition[d].push_back(id_text(r->m_instance_definition_uuid));
            }
        });
    }

    // True when the reference (an object of some definition) places a definition that leads back
    // to one that lists the reference.
    bool closes_a_loop(const ON_UUID &reference, const ON_UUID &definition) {
        // A reference that no definition lists cannot lead back into one that contains it.
        auto owners = definitions_of_object.find(id_text(reference));
        if (owners == definitions_of_object.end()) return false;
        const std::unordered_set<std::string> targets(owners->second.begin(), owners->second.end());
        std::unordered_set<std::string> seen;
        // Walks from the placed definition to the definitions placed inside it, and so on. Say A
        // lists r1, which places B, and B lists r2, which places A. The test of r1 starts at B,
        // goes on to A, finds that A lists r1 and answers true. The test of r2 starts at A and
        // ends the same way at B, so both references are skipped.
        std::vector<std::string> todo{id_text(definition)};
        while (!todo.empty()) {
            const std::string d = todo.back();
            todo.pop_back();
            // The test for a target comes before the one for repeats, so a definition that places
            // itself is caught at the first step.
            if (targets.count(d)) return true;
            // Each definition is expanded once. Without this the walk would not end on a loop that
            // does not pass through the reference.
            if (!seen.insert(d).second) continue;
            auto next = placed_by_definition.find(d);
            if (next != placed_by_definition.end()) todo.insert(todo.end(), next->second.begin(), next->second.end());
        }
        return false;
    }

    // Writes an object n as a combination n over a shape n.s, or over the placed definition if the
    // object is an instance reference. The definition maps are filled first because closes_a_loop
    // reads them during the walk. Geometry that cannot be written is collected and removed from
    // the model at the end.
    void write_objects() {
        map_definitions();
        unsigned int written = 0, visited = 0;
        std::vector<std::pair<std::string, ON_UUID>> unhandled;
        std::unordered_set<std::string> unhandled_names;
        each_component(model, ON_ModelComponent::Type::ModelGeometry, [&](const ON_ModelComponentReference &ref) {
            ++visited;
            const ON_ModelGeometryComponent *mgc = ON_ModelGeometryComponent::FromModelComponentRef(ref, nullptr);
            if (!mgc) return;

            // Shader and colour from the attributes.
            std::pair<std::string, std::string> shader = get_shader(nullptr);
            bool use_shader = false, use_colour = false;
            unsigned char rgb[3] = {0, 0, 0};
            if (const ON_3dmObjectAttributes *a = mgc->Attributes(nullptr)) {
                const ON_Material *material =
                    ON_Material::FromModelComponentRef(model.MaterialFromAttributes(*a), nullptr);
                shader = get_shader(material);
                // An object that takes its material or colour from its parent gets null for it
                // further down, so its own combination does not override the layer's.
                use_shader = a->MaterialSource() != ON_ObjectMaterialSource::material_from_parent;
                const ON_Color c = model.WireframeColorFromAttributes(*a);
                rgb[0] = static_cast<unsigned char>(c.Red());
                rgb[1] = static_cast<unsigned char>(c.Green());
                rgb[2] = static_cast<unsigned char>(c.Blue());
                use_colour = a->ColorSource() != ON_ObjectColorSource::color_from_parent;
                // Black is treated as no colour. With a material its diffuse colour steps in, but
                // only if the shader is used too: an object with wireframe colour 0/0/0 and a red
                // material of its own is written red. Without a material no colour is written.
                if (rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0) {
                    if (material) {
                        const ON_Color d = material->Diffuse();
                        rgb[0] = static_cast<unsigned char>(d.Red());
                        rgb[1] = static_cast<unsigned char>(d.Green());
                        rgb[2] = static_cast<unsigned char>(d.Blue());
                        use_colour = use_shader;
                    } else {
                        use_colour = false;
                    }
                }
            }
            // These pointers look into shader and rgb, which live until the end of this call and
            // so outlast the writes below.
            const char *shader_name = use_shader ? shader.first.c_str() : nullptr;
            const char *shader_params = use_shader ? shader.second.c_str() : nullptr;
            const unsigned char *colour = use_colour ? rgb : nullptr;

            const std::string n = names[id_text(mgc->Id())];
            const ON_Geometry *g = mgc->Geometry(nullptr);
            if (!g) {
                if (opts->verbosity_level)
                    fprintf(stderr, "skipped %s, no geometry associated with ModelGeometryComponent (?)\n", n.c_str());
                return;
            }
            const std::string s = n + ".s";
            // References come first and return early, since they place a definition and have no
            // shape n.s of their own.
            if (const ON_InstanceRef *r = ON_InstanceRef::Cast(g)) {
                const ON_InstanceDefinition *idef = ON_InstanceDefinition::FromModelComponentRef(
                    model.ComponentFromId(ON_ModelComponent::Type::InstanceDefinition, r->m_instance_definition_uuid),
                    nullptr);
                // Leaving out the reference's combination cuts the loop at this point, and the
                // import goes on with the other objects.
                if (idef && closes_a_loop(mgc->Id(), idef->Id())) {
                    zu_log("reference %s places a definition that contains it, skipped\n", n.c_str());
                } else if (idef) {
                    fastf_t mat[16];
                    // The transform is laid out row by row, so the translation in column 3 lands
                    // at indices 3, 7 and 11.
                    for (int row = 0; row < 4; ++row)
                        for (int col = 0; col < 4; ++col) mat[row * 4 + col] = r->m_xform.m_xform[row][col];
                    Members m;
                    // The definition's combination does not exist yet, as write_definitions runs
                    // later, but its name was settled by name_components.
                    m.add(names[id_text(idef->Id())], mat);
                    write_comb(wdbp, n, m, shader_name, shader_params, colour);
                }
                ++written;
                return;
            }
            // A brep is written directly, a mesh as a BoT, and other geometry only if it can be
            // turned into a brep. The test for a brep comes first so that no converted copy is
            // made of one.
            if (const ON_Brep *b = ON_Brep::Cast(g)) {
                write_brep(s, *b);
            } else if (const ON_Mesh *mesh = ON_Mesh::Cast(g)) {
                write_mesh_bot(wdbp, s.c_str(), *mesh);
            } else if (g->HasBrepForm()) {
                // BrepForm returns a new brep that the caller has to free. The conversion can
                // still yield null after HasBrepForm has agreed to it.
                std::unique_ptr<ON_Brep> form(g->BrepForm());
                if (!form) throw InvalidRhinoModelError("mk_brep() failed");
                write_brep(s, *form);
            } else {
                // The id is kept beside the name because the removal after the walk works by id.
                if (unhandled_names.insert(n).second) unhandled.emplace_back(n, mgc->Id());
                return;
            }
            Members m;
            m.add(s);
            write_comb(wdbp, n, m, shader_name, shader_params, colour);
            ++written;
        });

        // Removal keeps these objects out of the later passes: write_definitions passes over ids
        // that lead to nothing, and write_layer_comb no longer meets the objects in its walk.
        // Otherwise both would add members for which no combination was written. The type for the
        // warning is looked up before the component goes.
        for (const auto &[n, id] : unhandled) {
            if (opts->verbosity_level) {
                const ON_ModelGeometryComponent *mgc =
                    ON_ModelGeometryComponent::FromModelComponentRef(model.ModelGeometryComponentFromId(id), nullptr);
                const ON_Geometry *g = mgc ? mgc->Geometry(nullptr) : nullptr;
                zu_log("WARNING: cannot handle type [%s] for object [%s] -- skipping\n",
                       ON_ObjectTypeToString(g ? g->ObjectType() : ON::unknown_object_type), n.c_str());
            }
            model.RemoveModelComponent(ON_ModelComponent::Type::ModelGeometry, id);
        }
        if (opts->verbosity_level) fprintf(stderr, "imported %u of %u objects\n", written, visited);
    }

    // The attribute is set on the shape, not on the combination above it. Both direct breps and
    // converted ones come through here.
    void write_brep(const std::string &s, const ON_Brep &b) {
        if (mk_brep(wdbp, s.c_str(), &b) != 0) throw InvalidRhinoModelError("mk_brep() failed");
        set_attribute(wdbp, s, "importer", "morvath");
    }

    // Gives a definition a combination of its objects' combinations, which references then place
    // as a whole. The tidy stage recognises definitions by rhino::type, so that attribute has to
    // be in place before it runs.
    void write_definitions() {
        each_component(model, ON_ModelComponent::Type::InstanceDefinition, [&](const ON_ModelComponentReference &ref) {
            const ON_InstanceDefinition *idef = ON_InstanceDefinition::FromModelComponentRef(ref, nullptr);
            if (!idef) return;
            if (idef->IsLinkedType()) {
                const ON_String own(idef->Name());
                printf("Warning - instance %s is defined using external file, unsupported\n", own.Array());
                fflush(stdout);
                return;
            }
            Members m;
            const ON_SimpleArray<ON_UUID> &ids = idef->InstanceGeometryIdList();
            // Ids that lead to nothing, among them those of the objects removed by write_objects,
            // add no member.
            for (int i = 0; i < ids.Count(); ++i)
                if (!model.ModelGeometryComponentFromId(ids[i]).IsEmpty()) m.add(names[id_text(ids[i])]);
            const std::string n = names[id_text(idef->Id())];
            write_comb(wdbp, n, m, nullptr, nullptr, nullptr);
            set_attribute(wdbp, n, "rhino::type", idef->ClassId()->ClassName());
            set_attribute(wdbp, n, "rhino::uuid", id_text(idef->Id()));
        });
    }

    void write_layers() {
        each_component(model, ON_ModelComponent::Type::Layer, [&](const ON_ModelComponentReference &ref) {
            if (const ON_Layer *layer = ON_Layer::Cast(ref.ModelComponent()))
                write_layer_comb(wdbp, *layer, model, names);
        });
        // A default layer has the nil id, which name_components maps to the root name, and layers
        // without a parent carry the nil id as their parent. Writing it like any other layer
        // therefore gives the top combination.
        const ON_Layer root;
        write_layer_comb(wdbp, root, model, names);
    }
};

// Reads the start section; the archive's version, or -1 when it cannot be read.
int start_section_version(const char *path, bool with_properties) {
    FILE *fp = ON::OpenFile(path, "rb");
    if (!fp) return -1;
    int version = -1;
    {
        // The inner block ends the archive's life before the file it reads from is closed.
        ON_BinaryFile archive(ON::read3dm, fp);
        ON_String comment;
        if (!archive.Read3dmStartSection(&version, comment)) {
            version = -1;
        } else if (with_properties) {
            // rhino_can_read asks for the properties as a further test of the file.
            // rhino_read_file does without them, as it reads the whole model next.
            ON_3dmProperties properties;
            if (!archive.Read3dmProperties(properties)) version = -1;
        }
    }
    ON::CloseFile(fp);
    return version;
}

}  // namespace

// One set of used names serves all three kinds, and layers are named first, so they win a clash: a
// layer and an object both called Wall become Wall and Wall_1. The nil id is entered last, for the
// root layer. emplace does not replace, so an id that occurs twice keeps its first name.
NameMap name_components(const ONX_Model &model, const std::string &default_name, const std::string &root) {
    NameMap names;
    std::unordered_map<std::string, int> seen;
    for (auto type : {ON_ModelComponent::Type::Layer, ON_ModelComponent::Type::InstanceDefinition,
                      ON_ModelComponent::Type::ModelGeometry})
        each_component(model, type, [&](const ON_ModelComponentReference &ref) {
            const ON_ModelComponent &c = *ref.ModelComponent();
            names.emplace(id_text(c.Id()), unique_name(c, default_name, seen));
        });
    names.emplace(id_text(ON_nil_uuid), root);
    return names;
}

namespace {

// True when the layer is its own ancestor: as a member of its parent it would make a combination
// that contains itself.
bool layer_is_own_ancestor(const ONX_Model &model, const ON_Layer &layer) {
    // The bound is needed for a layer that hangs below a loop without being on it. With A under B,
    // B under A and X under A, the walk from X sees A, B, A, B and stops after four steps with
    // false, while the walk from A meets A at its second step. A parent that is not in the model
    // ends the walk as well.
    const int limit = model.ActiveComponentCount(ON_ModelComponent::Type::Layer);
    ON_UUID parent = layer.ParentLayerId();
    for (int step = 0; step <= limit && parent != ON_nil_uuid; ++step) {
        if (parent == layer.Id()) return true;
        const ON_Layer *up =
            ON_Layer::Cast(model.ComponentFromId(ON_ModelComponent::Type::Layer, parent).ModelComponent());
        if (!up) return false;
        parent = up->ParentLayerId();
    }
    return false;
}

}  // namespace

// Collects a layer's members by walking the model's layers for children and its geometry for
// objects. The names have to be complete, and the objects that cannot be written already removed,
// before it is called.
void write_layer_comb(rt_wdb *wdbp, const ON_Layer &layer, const ONX_Model &model, NameMap &names) {
    const std::string n = names[id_text(layer.Id())];
    ON_Color c = layer.Color();
    // The plot colour takes over when the layer's colour value has all 32 bits set.
    if (static_cast<unsigned int>(c) == 0xFFFFFFFFu) c = layer.PlotColor();
    const unsigned char rgb[3] = {static_cast<unsigned char>(c.Red()), static_cast<unsigned char>(c.Green()),
                                  static_cast<unsigned char>(c.Blue())};
    const auto shader =
        get_shader(ON_Material::FromModelComponentRef(model.MaterialFromIndex(layer.RenderMaterialIndex()), nullptr));

    Members m;
    each_component(model, ON_ModelComponent::Type::Layer, [&](const ON_ModelComponentReference &ref) {
        const ON_Layer *child = ON_Layer::Cast(ref.ModelComponent());
        // A layer on a loop of parents becomes a member of no other layer, though it still gets a
        // combination of its own.
        if (child && child->ParentLayerId() == layer.Id() && !layer_is_own_ancestor(model, *child))
            m.add(names[id_text(child->Id())]);
    });
    // The root layer has no index and so takes only layers, no objects.
    if (layer.IndexIsSet())
        each_component(model, ON_ModelComponent::Type::ModelGeometry, [&](const ON_ModelComponentReference &ref) {
            const ON_ModelGeometryComponent *mgc = ON_ModelGeometryComponent::FromModelComponentRef(ref, nullptr);
            const ON_3dmObjectAttributes *a = mgc ? mgc->Attributes(nullptr) : nullptr;
            // Geometry that belongs to a definition is reached through the definition's
            // combination; listing it here too would also show it unplaced.
            if (a && a->m_layer_index == layer.Index() && !mgc->IsInstanceDefinitionGeometry())
                m.add(names[id_text(mgc->Id())]);
        });
    write_comb(wdbp, n, m, shader.first.c_str(), shader.second.c_str(), rgb);
    // The tidy stage finds layers by this attribute, both to keep them and to name shapes after
    // them.
    set_attribute(wdbp, n, "rhino::type", layer.ClassId()->ClassName());
    set_attribute(wdbp, n, "rhino::uuid", id_text(layer.Id()));
}

}  // namespace rhino_read

// An unreadable file gives version -1, which falls below the range and so answers 0, as does an
// exception from the archive reader.
int rhino_can_read(const char *path) {
    if (!path) return 0;
    try {
        const int version = rhino_read::start_section_version(path, true);
        return version >= rhino_read::kOldestVersion && version <= rhino_read::kNewestVersion;
    } catch (const std::exception &) {
        return 0;
    }
}

int rhino_read_file(gcv_context *context, const gcv_opts *opts, const void *, const char *path) {
    using namespace rhino_read;
    zu_vls base = ZU_VLS_EMPTY;
    const bool has_base = path && zu_path_component(&base, path, ZU_PATH_COMPONENT_BASE) && zu_vls_strlen(&base) > 0;
    // The text is copied before the string is freed. It becomes the name of the root layer's
    // combination.
    const std::string root = zu_vls_cstr(&base);
    zu_vls_free(&base);
    if (!has_base) return 1;

    try {
        auto import = std::make_unique<Import>();
        import->opts = opts;
        import->wdbp = wdb_dbopen(context->dbip, RT_WDB_TYPE_DB_INMEM);
        if (!zu_file_exists(path, nullptr)) throw InvalidRhinoModelError("Specified file not found.");
        const int version = start_section_version(path, false);
        // Only a version that was read and lies outside the range is refused here. The -1 of an
        // unreadable start section passes on to the full read, whose own message then applies.
        if (version >= 0 && (version < kOldestVersion || version > kNewestVersion)) {
            char message[128];
            snprintf(message, sizeof message,
                     "3dm archive version %d is not supported: this build reads versions 4 to 8", version);
            throw InvalidRhinoModelError(message);
        }
        // An object the archive cannot read is passed over; its lines in the read log say which
        // and why, and are passed on as warnings.
        ON_wString read_log;
        // The log writes into read_log, which is turned into warnings once the read has succeeded.
        ON_TextLog log(read_log);
        if (!import->model.Read(path, &log)) throw InvalidRhinoModelError(kReadFailed);
        warn_lines(ON_String(read_log).Array());
        warn_passed_over(import->model);
        import->names = name_components(import->model, opts->default_name, root);
        import->write_objects();
        import->write_definitions();
        import->write_layers();
        // The pointer is taken out first because the reset destroys the object that holds it. The
        // database itself is not owned by the import and stays usable.
        rt_wdb *wdbp = import->wdbp;
        import.reset();  // the model goes before the clean-up
        tidy_import_hierarchy(wdbp, opts->default_name, opts->randomize_colors != 0);
        return 1;
    } catch (const std::exception &e) {
        // InvalidRhinoModelError, and whatever else the model or the writers throw (no memory).
        fprintf(stderr, "invalid input file ('%s')\n", e.what());
        return 0;
    }
}
