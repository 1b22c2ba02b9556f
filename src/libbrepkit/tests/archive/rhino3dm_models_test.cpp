// 3dm models of meshes, points, materials and instance definitions against the rhino3dm package
// (Node): its files of versions 4 to 8 are read here with the content it reads from them, what is
// written here at versions 4 and 8 is read there with the same content, and files of versions it
// does not read here are refused. Skipped, saying why, where Node or the package cannot be had.
#include "archive/archive_fixtures.h"
#include "rhino3dm_peer.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace archive_fixture;

namespace {

// The path is fixed when the tests are built. It later stands inside single quotes in a shell
// command, so it must not hold one itself.
const std::string kScript = std::string(BK_ARCHIVE_TEST_DIR) + "/rhino3dm_3dm.js";

// The text has 36 characters, 32 hex digits and 4 hyphens, and the 37th place holds the
// terminator. The returned string is a copy, so the local buffer may go.
std::string uuid_text(const ON_UUID &id) {
    char s[37];
    return ON_UuidToString(id, s);
}

// Seventeen significant digits tell any two different doubles apart, so equal text means equal
// values. Short values stay short: 10.0 prints as 10 and 0.25 as 0.25.
std::string number(double d) {
    char s[64];
    std::snprintf(s, sizeof s, "%.17g", d);
    return s;
}

// Six decimals, as the package's toFixed(6) prints them (a negative zero as zero).
std::string fixed6(double d) {
    char s[64];
    // Adding 0.0 turns -0.0 into +0.0 and changes no other value. A tiny negative such as -1e-9
    // still prints as -0.000000, which toFixed(6) prints for it too.
    std::snprintf(s, sizeof s, "%.6f", d + 0.0);
    return s;
}

// The temporary ON_String lives until the end of the full expression, so its characters are copied
// before it is destroyed. Quotes inside a name are not escaped.
std::string quoted(const ON_wString &w) { return "\"" + std::string(ON_String(w).Array()) + "\""; }

// The lines the package's summary command prints for a model, made from what is read here.
std::string summary(const ONX_Model &model) {
    // The result is compared as one string, so the order of the sections, the order of the fields
    // and the single spaces are all part of the format. A change here needs the same change in the
    // script's summary command.
    std::ostringstream out;
    out << "file\n";
    ONX_ModelComponentIterator layers(model, ON_ModelComponent::Type::Layer);
    for (const ON_ModelComponent *c = layers.FirstComponent(); c; c = layers.NextComponent()) {
        const ON_Layer *l = ON_Layer::Cast(c);
        out << "layer " << quoted(l->Name()) << ' ' << l->Color().Red() << ' ' << l->Color().Green() << ' '
            << l->Color().Blue() << ' ' << l->RenderMaterialIndex() << ' ' << uuid_text(l->Id()) << '\n';
    }
    ONX_ModelComponentIterator materials(model, ON_ModelComponent::Type::RenderMaterial);
    for (const ON_ModelComponent *c = materials.FirstComponent(); c; c = materials.NextComponent()) {
        const ON_Material *m = ON_Material::Cast(c);
        out << "material " << quoted(m->Name()) << ' ' << number(m->Transparency()) << ' ' << number(m->Reflectivity())
            << ' ' << number(m->IndexOfRefraction()) << ' ' << number(m->Shine()) << '\n';
    }
    ONX_ModelComponentIterator idefs(model, ON_ModelComponent::Type::InstanceDefinition);
    for (const ON_ModelComponent *c = idefs.FirstComponent(); c; c = idefs.NextComponent()) {
        const ON_InstanceDefinition *d = ON_InstanceDefinition::Cast(c);
        out << "idef " << quoted(d->Name()) << ' ' << uuid_text(d->Id());
        // Member ids follow on the definition's own line in list order, so two lists with the same
        // ids in another order count as different.
        for (const ON_UUID &id : d->InstanceGeometryIdList()) out << ' ' << uuid_text(id);
        out << '\n';
    }
    ONX_ModelComponentIterator objects(model, ON_ModelComponent::Type::ModelGeometry);
    for (const ON_ModelComponent *c = objects.FirstComponent(); c; c = objects.NextComponent()) {
        const auto *g = dynamic_cast<const ON_ModelGeometryComponent *>(c);
        // Handed to Attributes as the value to return when an object has none, so the pointer
        // below can be used without a null check and such an object prints with default values.
        const ON_3dmObjectAttributes none;
        const ON_3dmObjectAttributes *a = g->Attributes(&none);
        const ON_Geometry *geometry = g->Geometry(nullptr);
        // These fields come first for all kinds of geometry. The material source and the mode are
        // cast so that they print as plain numbers.
        out << "object " << uuid_text(a->m_uuid) << ' ' << quoted(a->Name()) << ' ' << a->m_layer_index << ' '
            << a->m_material_index << ' ' << static_cast<unsigned int>(a->MaterialSource()) << ' '
            << static_cast<unsigned int>(a->Mode()) << ' ';
        if (const ON_Mesh *m = ON_Mesh::Cast(geometry)) {
            // The counts are vertices, faces, quads, the closed flag and normals: a single
            // triangle with three normals starts as "Mesh 3 1 0 0 3".
            out << "Mesh " << m->VertexCount() << ' ' << m->FaceCount() << ' ' << m->QuadCount() << ' '
                << (m->IsClosed() ? 1 : 0) << ' ' << m->m_N.Count();
            // Normals are single precision, so six decimals are compared instead of seventeen
            // digits: 0.6f is about 0.60000002 as a double and prints as 0.600000.
            for (const ON_3fVector &n : m->m_N)
                for (float x : {n.x, n.y, n.z}) out << ' ' << fixed6(x);
        }
        else if (const ON_Point *p = ON_Point::Cast(geometry))
            out << "Point " << number(p->point.x) << ' ' << number(p->point.y) << ' ' << number(p->point.z);
        else if (const ON_InstanceRef *r = ON_InstanceRef::Cast(geometry))
            out << "InstanceReference " << uuid_text(r->m_instance_definition_uuid) << ' ' << number(r->m_xform.m_xform[0][0])
                << ' ' << number(r->m_xform.m_xform[0][1]) << ' ' << number(r->m_xform.m_xform[0][2]) << ' '
                << number(r->m_xform.m_xform[0][3]);
        else if (ON_Brep::Cast(geometry))
            out << "Brep";
        else
            out << "?";
        // An object of a kind not handled above still gets its line, ending in "?", so the number
        // of objects is compared as well. For a reference only the first row of the transform is
        // printed, the one that holds the x translation.
        out << '\n';
    }
    return out.str();
}

// The log is handed back on success too, because a read that succeeds may still have written
// warnings, and ADamagedObjectCostsOnlyItself looks for them. The errors pointer must not be null.
bool read_file(ONX_Model &model, const std::string &file, std::string *errors) {
    ON_wString text;
    ON_TextLog log(text);
    const bool ok = model.Read(file.c_str(), &log);
    *errors = ON_String(text).Array();
    return ok;
}

// Gives the first mesh in iteration order, or null when there is none. The mesh still belongs to
// the model, so the model must outlive the pointer.
const ON_Mesh *first_mesh(const ONX_Model &model) {
    ONX_ModelComponentIterator it(model, ON_ModelComponent::Type::ModelGeometry);
    for (const ON_ModelComponent *c = it.FirstComponent(); c; c = it.NextComponent())
        if (const ON_Mesh *m = ON_Mesh::Cast(dynamic_cast<const ON_ModelGeometryComponent *>(c)->Geometry(nullptr)))
            return m;
    return nullptr;
}

// GoogleTest makes a new fixture for each test, so the script writes its set of model files anew
// each time and no test sees files another has written.
class BkRhino3dmModels : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        // An empty result means the package is not to be had, and the reason goes into the skip
        // message. The skip returns from here, so dir_ stays empty and the test body does not run.
        npm_ = rhino3dm_peer::npm_dir(&why);
        if (npm_.empty()) GTEST_SKIP() << why;
        dir_ = temp_path("models");
        // The script runs only if the directory could be made, and a failure of either gives a
        // nonzero status. The fatal assertion then keeps the test body from running without its
        // files.
        const std::string make = "mkdir -p '" + dir_ + "' && " + node("models '" + dir_ + "'");
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
    }
    void TearDown() override {
        // This also runs after a skip or a failure. The check on dir_ keeps the removal from
        // running without a directory, and files the tests write through file() go with it.
        if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
    }

    // The script gets the package directory first, then a command word, models or summary, with
    // its quoted path. Callers quote their own paths.
    std::string node(const std::string &args) const { return "node '" + kScript + "' '" + npm_ + "' " + args; }
    std::string file(const std::string &name) const { return dir_ + "/" + name; }
    // The package's summary of one file.
    std::string peer_summary(const std::string &path) {
        int status = 0;
        const std::string text = rhino3dm_peer::run(node("summary '" + path + "'"), &status);
        // A fatal assertion cannot be used in a function that returns a value, so a failed run is
        // recorded here and its text is still returned to the caller's comparison.
        EXPECT_EQ(status, 0) << text;
        return text;
    }

    std::string npm_, dir_;
};

}  // namespace

TEST_F(BkRhino3dmModels, MeshBoxOfEveryVersionIsReadWithLayerMaterialAndSolidity) {
    for (int version = 4; version <= 8; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        const std::string path = file("cube" + std::to_string(version) + ".3dm");
        ONX_Model model;
        std::string errors;
        ASSERT_TRUE(read_file(model, path, &errors)) << errors;
        // The model holds the plain version, 4 to 8, not the tenfold number that newer headers
        // carry, such as 80.
        EXPECT_EQ(model.m_3dm_file_version, version);
        // This compares the reading here with the package's. The checks below hold both to fixed
        // values, so the two agreeing on something wrong would still fail.
        EXPECT_EQ(summary(model), peer_summary(path));

        ASSERT_EQ(model.ActiveComponentCount(ON_ModelComponent::Type::Layer), 1);
        const ON_Layer *layer = ON_Layer::Cast(model.ComponentFromIndex(ON_ModelComponent::Type::Layer, 0).ModelComponent());
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->Name(), ON_wString(L"Walls"));
        EXPECT_EQ(layer->Color(), ON_Color(255, 0, 0));
        ASSERT_EQ(model.ActiveComponentCount(ON_ModelComponent::Type::RenderMaterial), 1);
        const ON_Material *m = ON_Material::FromModelComponentRef(model.MaterialFromIndex(0), nullptr);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->Name(), ON_wString(L"m1"));
        // Exact comparison works for these numbers, since 0.5, 0.25, 1.5 and 128 are all exact in
        // binary.
        EXPECT_EQ(m->Transparency(), 0.5);
        EXPECT_EQ(m->Reflectivity(), 0.25);
        EXPECT_EQ(m->IndexOfRefraction(), 1.5);
        EXPECT_EQ(m->Shine(), 128.0);
        EXPECT_EQ(m->Emission(), ON_Color(0, 0, 0));

        const ON_Mesh *read = first_mesh(model);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->VertexCount(), 8);
        EXPECT_EQ(read->QuadCount(), 6);
        EXPECT_TRUE(read->HasFaceNormals());
        // The conversion changes the mesh in place, so it works on a copy, and the quads in the
        // model remain for the open box below.
        ON_Mesh mesh(*read);
        ASSERT_TRUE(mesh.ConvertQuadsToTriangles());
        // Each of the six quads is split in two, which gives 12 triangles.
        EXPECT_EQ(mesh.TriangleCount(), 12);
        EXPECT_TRUE(mesh.IsClosed());
        EXPECT_TRUE(mesh.IsManifold());
        EXPECT_TRUE(mesh.IsOriented());
        EXPECT_TRUE(mesh.IsSolid());
        // 1 stands for a solid whose faces point outwards; an inside-out box would give -1.
        EXPECT_EQ(mesh.SolidOrientation(), 1);
        // Taking one quad from the box leaves its four edges with one face each, so the mesh is no
        // longer closed and has no solid orientation, which is reported as 0.
        ON_Mesh open(*read);
        open.m_F.Remove(0);
        EXPECT_FALSE(open.IsClosed());
        EXPECT_EQ(open.SolidOrientation(), 0);
    }
}

TEST_F(BkRhino3dmModels, PointsDefinitionsAndReferencesAreRead) {
    for (int version = 4; version <= 8; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        const std::string path = file("block" + std::to_string(version) + ".3dm");
        ONX_Model model;
        std::string errors;
        ASSERT_TRUE(read_file(model, path, &errors)) << errors;
        EXPECT_EQ(summary(model), peer_summary(path));

        const ON_InstanceDefinition *idef = ON_InstanceDefinition::FromModelComponentRef(
            model.ComponentFromIndex(ON_ModelComponent::Type::InstanceDefinition, 0), nullptr);
        ASSERT_NE(idef, nullptr);
        EXPECT_EQ(idef->Name(), ON_wString(L"Bolt"));
        EXPECT_FALSE(idef->IsLinkedType());
        ASSERT_EQ(idef->InstanceGeometryIdList().Count(), 1);
        // The checks in the loop run only for kinds that are met, so a missing object would pass
        // unseen without these counts.
        int points = 0, spheres = 0, refs = 0;
        ONX_ModelComponentIterator it(model, ON_ModelComponent::Type::ModelGeometry);
        for (const ON_ModelComponent *c = it.FirstComponent(); c; c = it.NextComponent()) {
            const auto *g = dynamic_cast<const ON_ModelGeometryComponent *>(c);
            const ON_Geometry *geometry = g->Geometry(nullptr);
            if (const ON_Point *p = ON_Point::Cast(geometry)) {
                ++points;
                EXPECT_EQ(p->point.x, 1.0);
                EXPECT_EQ(p->point.y, 2.0);
                EXPECT_EQ(p->point.z, 3.0);
                // The point stands in the model by itself, while the sphere below belongs to the
                // definition. The flag tells the two apart.
                EXPECT_FALSE(g->IsInstanceDefinitionGeometry());
            } else if (ON_Brep::Cast(geometry)) {
                ++spheres;
                // The sphere arrives as a brep. Its own id must be the one the definition lists,
                // and looking that id up in the model must find geometry.
                EXPECT_TRUE(g->IsInstanceDefinitionGeometry());
                EXPECT_EQ(g->Id(), idef->InstanceGeometryIdList()[0]);
                EXPECT_FALSE(ON_ModelGeometryComponent::FromModelComponentRef(
                                 model.ModelGeometryComponentFromId(idef->InstanceGeometryIdList()[0]), nullptr) == nullptr);
            } else if (const ON_InstanceRef *r = ON_InstanceRef::Cast(geometry)) {
                ++refs;
                EXPECT_EQ(r->m_instance_definition_uuid, idef->Id());
                // Row 0, column 3 of the transform is the translation along x.
                EXPECT_EQ(r->m_xform.m_xform[0][3], 10.0);
                // Pointers are compared, so the id held by the reference must lead to the very
                // definition found by index above, not to an equal one.
                EXPECT_EQ(ON_InstanceDefinition::FromModelComponentRef(
                              model.ComponentFromId(ON_ModelComponent::Type::InstanceDefinition, r->m_instance_definition_uuid),
                              nullptr),
                          idef);
            }
        }
        EXPECT_EQ(points, 1);
        EXPECT_EQ(spheres, 1);
        EXPECT_EQ(refs, 1);
    }
}

TEST_F(BkRhino3dmModels, MaterialsComeFromTheObjectOrItsLayer) {
    ONX_Model model;
    std::string errors;
    ASSERT_TRUE(read_file(model, file("cube8.3dm"), &errors)) << errors;
    ONX_ModelComponentIterator it(model, ON_ModelComponent::Type::ModelGeometry);
    const auto *g = dynamic_cast<const ON_ModelGeometryComponent *>(it.FirstComponent());
    ASSERT_NE(g, nullptr);
    // A copy, so the sources and the colour can be changed below while the object in the model
    // keeps its own.
    ON_3dmObjectAttributes a = *g->Attributes(nullptr);
    ASSERT_EQ(a.MaterialSource(), ON_ObjectMaterialSource::material_from_object);
    const ON_Material *m1 = ON_Material::FromModelComponentRef(model.MaterialFromIndex(0), nullptr);
    EXPECT_EQ(ON_Material::FromModelComponentRef(model.MaterialFromAttributes(a), nullptr), m1);
    // From the layer: the layer names no render material, then material 0.
    a.SetMaterialSource(ON_ObjectMaterialSource::material_from_layer);
    // The attributes still carry the object's own material index, but with the layer as source it
    // must not be used as a fallback.
    EXPECT_TRUE(model.MaterialFromAttributes(a).IsEmpty());
    ON_Layer layer = *ON_Layer::Cast(model.ComponentFromIndex(ON_ModelComponent::Type::Layer, 0).ModelComponent());
    // The layer is changed as a copy and put into a second model. Layer and material are each the
    // first of their kind there, so index 0 names them both.
    layer.m_material_index = 0;
    ONX_Model with_layer_material;
    with_layer_material.AddModelComponent(layer);
    with_layer_material.AddModelComponent(*m1);
    // Compared by name and not by pointer, because m1 is the component of the first model.
    EXPECT_EQ(ON_Material::FromModelComponentRef(with_layer_material.MaterialFromAttributes(a), nullptr)->Name(),
              ON_wString(L"m1"));
    // The wireframe colour follows the colour source.
    EXPECT_EQ(model.WireframeColorFromAttributes(a), ON_Color(255, 0, 0));
    a.SetColorSource(ON_ObjectColorSource::color_from_object);
    a.m_color = ON_Color(1, 2, 3);
    EXPECT_EQ(model.WireframeColorFromAttributes(a), ON_Color(1, 2, 3));
    a.SetColorSource(ON_ObjectColorSource::color_from_material);
    // The material's colour is found through the material source, which was last set to the layer,
    // and this model's layer names no material. It is put back to the object so that m1 is found.
    a.SetMaterialSource(ON_ObjectMaterialSource::material_from_object);
    EXPECT_EQ(model.WireframeColorFromAttributes(a), m1->Diffuse());
    // A removed object is gone from the model and its manifest.
    const ON_UUID id = g->Id();
    // Removal hands back the removed component, so a result that is not empty means success. From
    // here on only the copied id is used, not g.
    EXPECT_FALSE(model.RemoveModelComponent(ON_ModelComponent::Type::ModelGeometry, id).IsEmpty());
    EXPECT_TRUE(model.ModelGeometryComponentFromId(id).IsEmpty());
    EXPECT_FALSE(model.Manifest().ItemFromId(id).IsValid());
    // Removing the same id again finds nothing and gives an empty reference.
    EXPECT_TRUE(model.RemoveModelComponent(ON_ModelComponent::Type::ModelGeometry, id).IsEmpty());
}

TEST_F(BkRhino3dmModels, ModelsWrittenAtVersionsEightAndFourAreReadThereAlike) {
    // Six files at two versions make twelve written files, some at the version they came from and
    // some converted from 8 to 4 or from 4 to 8.
    for (const char *name : {"cube8.3dm", "block8.3dm", "cube4.3dm", "block4.3dm", "normals8.3dm", "normals4.3dm"}) {
        ONX_Model model;
        std::string errors;
        ASSERT_TRUE(read_file(model, file(name), &errors)) << errors;
        // The package's view of the source file is the one standard for both versions, so content
        // lost in writing shows even if both readers agree on the result.
        const std::string expected = peer_summary(file(name));
        for (int version : {8, 4}) {
            SCOPED_TRACE(std::string(name) + " written at version " + std::to_string(version));
            // The name holds both the version and the source, as in ours4_cube8.3dm, so no written
            // file replaces another or a source file.
            const std::string out = file("ours" + std::to_string(version) + "_" + name);
            ON_wString text;
            ON_TextLog log(text);
            ASSERT_TRUE(model.Write(out.c_str(), version, &log)) << ON_String(text).Array();
            EXPECT_EQ(peer_summary(out), expected);
            ONX_Model back;
            ASSERT_TRUE(read_file(back, out, &errors)) << errors;
            EXPECT_EQ(back.m_3dm_file_version, version);
            EXPECT_EQ(summary(back), expected);
        }
    }
}

TEST_F(BkRhino3dmModels, OlderAndNewerVersionsAreRefusedWithTheirVersion) {
    // A version-8 file whose header says 90.
    std::ifstream in(file("cube8.3dm"), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Makes sure the version field lies inside the file before it is read and changed.
    ASSERT_GT(bytes.size(), 32u);
    // The version is right-aligned in the eight characters at offsets 24 to 31: six spaces, then 8
    // at offset 30 and 0 at 31. Changing offset 30 to 9 therefore makes it 90.
    ASSERT_EQ(std::string(bytes.begin() + 24, bytes.begin() + 32), "      80");
    bytes[30] = '9';
    const std::string newer = file("cube90.3dm");
    // The temporary stream is closed at the end of this statement, so the whole file is written
    // out before it is opened again below.
    std::ofstream(newer, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const struct {
        std::string path;
        int version;
    } cases[] = {{file("cube2.3dm"), 2}, {file("cube3.3dm"), 3}, {newer, 9}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        int version = 0;
        ON_3dmProperties properties;
        FILE *fp = ON::OpenFile(c.path.c_str(), "rb");
        ASSERT_NE(fp, nullptr);
        {
            // The archive works on a file that the test opened and closes itself, so the inner
            // block ends the archive before fp is closed.
            ON_BinaryFile archive(ON::read3dm, fp);
            ON_String comment;
            // The start section can be read even where the model is refused, and that is how the
            // message can name the version. A header of 90 gives 9.
            EXPECT_TRUE(archive.Read3dmStartSection(&version, comment));
        }
        ON::CloseFile(fp);
        EXPECT_EQ(version, c.version);
        ONX_Model model;
        std::string errors;
        EXPECT_FALSE(read_file(model, c.path, &errors));
        EXPECT_NE(errors.find("3dm archive version " + std::to_string(c.version) +
                              " is not read by this toolkit (versions 4 to 8 are)"),
                  std::string::npos)
            << errors;
        // A refused read leaves the model as it was made, with no components in the manifest and
        // version 0.
        EXPECT_EQ(model.Manifest().ItemCount(ON_ModelComponent::Type::Mixed), 0);
        EXPECT_EQ(model.m_3dm_file_version, 0);
    }
}

TEST_F(BkRhino3dmModels, IdentifiersPrintAsLowerCaseText) {
    EXPECT_EQ(uuid_text(ON_nil_uuid), "00000000-0000-0000-0000-000000000000");
    ONX_Model model;
    std::string errors;
    ASSERT_TRUE(read_file(model, file("layerid.3dm"), &errors)) << errors;
    const ON_Layer *layer = ON_Layer::Cast(model.ComponentFromIndex(ON_ModelComponent::Type::Layer, 0).ModelComponent());
    ASSERT_NE(layer, nullptr);
    ON_String text;
    // All sixteen bytes differ, so a swap of bytes within or between the fields would show, and
    // the letters among the digits show the case.
    EXPECT_STREQ(ON_UuidToString(layer->Id(), text), "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
    // The printed text must also read back to the same identifier.
    EXPECT_EQ(ON_UuidFromString(text.Array()), layer->Id());
}

// A mesh's vertex normals: the package's are read here, and a mesh made here with normals is read
// there, at both versions written, with its normals and not in place of the whole file.
TEST_F(BkRhino3dmModels, VertexNormalsAreReadAndWrittenAtVersionsFourAndEight) {
    for (int version : {4, 8}) {
        SCOPED_TRACE("version " + std::to_string(version));
        const std::string path = file("normals" + std::to_string(version) + ".3dm");
        ONX_Model model;
        std::string errors;
        ASSERT_TRUE(read_file(model, path, &errors)) << errors;
        EXPECT_EQ(summary(model), peer_summary(path));
        const ON_Mesh *read = first_mesh(model);
        ASSERT_NE(read, nullptr);
        // Fatal, because the loop below takes one normal for each vertex by the same index.
        ASSERT_TRUE(read->HasVertexNormals());
        // Each corner's normal points away from the box's centre.
        for (int v = 0; v < read->VertexCount(); ++v) {
            const ON_3fVector n = read->m_N[v];
            EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1.0, 1e-6);
            // The box runs from 0 to 1, so its centre is at 0.5 on each axis. At corner (1, 1, 1)
            // the offset is (0.5, 0.5, 0.5), and a normal of about 0.577 on each axis gives a
            // product near 0.87; one pointing inwards would be negative.
            EXPECT_GT(n.x * (read->m_V[v].x - 0.5f) + n.y * (read->m_V[v].y - 0.5f) + n.z * (read->m_V[v].z - 0.5f), 0.0f);
        }
    }

    // Two objects, the first a mesh of one triangle with normals, the second a point after it.
    ONX_Model ours;
    ours.AddDefaultLayer(L"Default", ON_Color(0, 0, 0));
    ON_Mesh mesh;
    for (const ON_3fPoint &p : {ON_3fPoint(0, 0, 0), ON_3fPoint(2, 0, 0), ON_3fPoint(0, 2, 0)}) {
        mesh.m_V.Append(p);
        // The length is 1, as 0.36 + 0.64 = 1, but this is not the normal of the flat triangle,
        // which is (0, 0, 1). Normals worked out again from the face instead of stored would be
        // noticed.
        mesh.m_N.Append(ON_3fVector(0, 0.6f, 0.8f));
    }
    ON_MeshFace face;
    // A face has four corner indices, and a triangle repeats its third as the fourth. That is why
    // the summary below shows one face and no quads.
    face.vi[0] = 0, face.vi[1] = 1, face.vi[2] = face.vi[3] = 2;
    mesh.m_F.Append(face);
    ON_3dmObjectAttributes a;
    a.SetName(L"Lit", true);
    ours.AddModelGeometryComponent(&mesh, &a);
    const ON_Point dot(ON_3dPoint(4, 5, 6));
    // Added with no attributes, and after the mesh, so finding it shows that a reader gets past
    // the mesh and its normals.
    ours.AddModelGeometryComponent(&dot, nullptr);
    for (int version : {4, 8}) {
        SCOPED_TRACE("written at version " + std::to_string(version));
        const std::string out = file("lit" + std::to_string(version) + ".3dm");
        ASSERT_TRUE(ours.Write(out.c_str(), version, nullptr));
        const std::string theirs = peer_summary(out);
        // Three vertices, one face, no quads, not closed, three normals, then the normals
        // themselves. The line break at the end makes sure nothing follows them.
        EXPECT_NE(theirs.find("Mesh 3 1 0 0 3 0.000000 0.600000 0.800000 0.000000 0.600000 0.800000 "
                              "0.000000 0.600000 0.800000\n"),
                  std::string::npos)
            << theirs;
        EXPECT_NE(theirs.find("Point 4 5 6\n"), std::string::npos) << theirs;
        ONX_Model back;
        std::string errors;
        ASSERT_TRUE(read_file(back, out, &errors)) << errors;
        EXPECT_EQ(summary(back), theirs);
    }
}

// An object whose record is damaged is passed over with a warning; the file and its other objects
// are read.
TEST_F(BkRhino3dmModels, ADamagedObjectCostsOnlyItself) {
    for (int version : {4, 8}) {
        SCOPED_TRACE("version " + std::to_string(version));
        std::ifstream in(file("block" + std::to_string(version) + ".3dm"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The point's layout version, then its location (1, 2, 3): a layout no reader knows.
        const double where[3] = {1, 2, 3};
        // 25 bytes are searched for: the version byte and three doubles as they lie in memory.
        // They match the file where the machine stores doubles in the file's little-endian order.
        const std::string point = std::string(1, '\x10') + std::string(reinterpret_cast<const char *>(where), sizeof where);
        const size_t at = bytes.find(point);
        ASSERT_NE(at, std::string::npos);
        // A second match would leave it open whether the changed byte belongs to the point, so the
        // pattern must occur just once.
        ASSERT_EQ(bytes.find(point, at + 1), std::string::npos);
        // The high half of the byte is the major version and the low half the minor, so 0x10 is
        // 1.0 and 0x70 is the 7.0 of the message. The file keeps its length, so everything after
        // it stays in place.
        bytes[at] = '\x70';
        const std::string damaged = file("damaged" + std::to_string(version) + ".3dm");
        std::ofstream(damaged, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

        ONX_Model model;
        std::string errors;
        // The read as a whole must succeed although an object is lost; the loss shows only in the
        // log text checked next.
        ASSERT_TRUE(read_file(model, damaged, &errors)) << errors;
        EXPECT_NE(errors.find("point layout version 7.0 is not known"), std::string::npos) << errors;
        EXPECT_NE(errors.find("cannot be read and is passed over"), std::string::npos) << errors;
        int points = 0, breps = 0, refs = 0;
        ONX_ModelComponentIterator it(model, ON_ModelComponent::Type::ModelGeometry);
        for (const ON_ModelComponent *c = it.FirstComponent(); c; c = it.NextComponent()) {
            const ON_Geometry *g = dynamic_cast<const ON_ModelGeometryComponent *>(c)->Geometry(nullptr);
            // Each comparison adds 1 when the cast succeeds and 0 otherwise.
            points += ON_Point::Cast(g) != nullptr;
            breps += ON_Brep::Cast(g) != nullptr;
            refs += ON_InstanceRef::Cast(g) != nullptr;
        }
        // Only the point is gone. The brep, the reference and the definition that ties them
        // together must all remain.
        EXPECT_EQ(points, 0);
        EXPECT_EQ(breps, 1);
        EXPECT_EQ(refs, 1);
        EXPECT_EQ(model.ActiveComponentCount(ON_ModelComponent::Type::InstanceDefinition), 1);
    }
}
