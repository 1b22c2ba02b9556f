#pragma once
// Models of B-rep objects the archive tests write and read: the B-rep object's model over the
// topology tests' cube, cylinder, sphere and parabolic cylinder, and helpers that write and read
// them through the in-memory archive.
#include "archive/memory_archive.h"
#include "brep/brep_fixtures.h"

#include <brepkit/brepkit.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace archive_fixture {

inline const ON_UUID kBrepId = ON_UuidFromString("17b3ecda-17ba-4e45-9e67-a2b8d9be520d");

inline std::unique_ptr<ON_Brep> sphere_brep() {
    ON_NurbsSurface sphere;
    if (!ON_Sphere(ON_3dPoint(0, 0, 0), 1.0).GetNurbForm(sphere)) return nullptr;
    auto b = std::make_unique<ON_Brep>();
    ON_BrepFace &face = b->NewFace(b->AddSurface(sphere.DuplicateSurface()));
    if (!b->NewOuterLoop(face.m_face_index)) return nullptr;
    return b;
}

struct Shape {
    const char *name;
    std::function<std::unique_ptr<ON_Brep>()> make;
};

inline const std::vector<Shape> &shapes() {
    static const std::vector<Shape> s = {
        {"cube", [] { return brep_fixture::unit_cube(); }},
        {"cylinder",
         [] {
             return brep_fixture::tgc(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 2), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0),
                                      ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0));
         }},
        {"sphere", [] { return sphere_brep(); }},
        {"rpc", [] { return brep_fixture::rpc(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1), ON_3dVector(0, 1, 0), 1.0); }},
        // More faces than any single shape above: tables sized by the face count must follow it.
        {"two cubes",
         [] {
             auto b = brep_fixture::unit_cube();
             auto c = brep_fixture::unit_cube();
             c->Translate(ON_3dVector(2, 0, 0));
             b->Append(*c);
             return b;
         }},
    };
    return s;
}

// Faces on a sum surface (an arc swept along a line, trimmed so that it starts off its curves'
// starts) and on an extrusion (a cubic profile along a path over the parameters 2 to 5, capped):
// surfaces of classes of their own, not NURBS surfaces.
inline std::unique_ptr<ON_Brep> face_brep(const ON_Surface &surface) {
    auto b = std::make_unique<ON_Brep>();
    if (!b->NewFace(surface)) return nullptr;
    return b;
}

inline const std::vector<Shape> &class_shapes() {
    static const std::vector<Shape> s = {
        {"sum surface",
         [] {
             ON_SumSurface sum;
             const ON_Arc arc(ON_Circle(ON_3dPoint(0, 0, 0), 2.0), ON_Interval(0.0, ON_HALFPI));
             if (!sum.Create(ON_ArcCurve(arc), ON_LineCurve(ON_3dPoint(1, 1, 0), ON_3dPoint(1, 1.5, 3))) ||
                 !sum.Trim(1, ON_Interval(0.25, 1.0)))
                 return std::unique_ptr<ON_Brep>();
             return face_brep(sum);
         }},
        {"extrusion",
         [] {
             auto *profile = new ON_NurbsCurve(2, false, 4, 4);
             const ON_3dPoint cv[4] = {{0, 0, 0}, {1, 1, 0}, {2, -1, 0}, {3, 0.5, 0}};
             for (int i = 0; i < 4; ++i) profile->SetCV(i, cv[i]);
             profile->MakeClampedUniformKnotVector();
             ON_Extrusion e;
             if (!e.SetOuterProfile(profile, true) ||
                 !e.SetPathAndUp(ON_3dPoint(1, 0, 0), ON_3dPoint(1, 0.5, 4), ON_3dVector(0, 1, 1)) ||
                 !e.SetDomain(1, 2.0, 5.0))
                 return std::unique_ptr<ON_Brep>();
             return face_brep(e);
         }},
    };
    return s;
}

// The model a B-rep object stores: the default layer, one geometry component with the fixed
// identifier and the name "brep", one revision and the application name.
inline void build_object_model(ONX_Model &model, const ON_Brep &brep) {
    model.AddDefaultLayer(L"Default", ON_Color::UnsetColor);
    auto *attributes = new ON_3dmObjectAttributes();
    attributes->m_uuid = kBrepId;
    attributes->SetName(L"brep", true);
    ON_ModelGeometryComponent *c = ON_ModelGeometryComponent::CreateForExperts(
        false, const_cast<ON_Brep *>(&brep), true, attributes, nullptr);
    ASSERT_NE(c, nullptr);
    model.AddModelComponent(*c);
    delete c;
    model.m_properties.m_RevisionHistory.NewRevision();
    model.m_properties.m_Application.m_application_name = L"Zarvik B-Rep primitive";
}

inline std::vector<unsigned char> write_model(const ONX_Model &model, int version = 4) {
    MemoryArchive archive(ON::write3dm);
    ON_wString errors;
    ON_TextLog log(errors);
    EXPECT_TRUE(model.Write(archive, version, &log)) << ON_String(errors).Array();
    return archive.Bytes();
}

inline std::vector<unsigned char> object_body(const ON_Brep &brep) {
    ONX_Model model;
    build_object_model(model, brep);
    return write_model(model);
}

// Reads bytes into a model; the log text comes back through the last argument.
inline bool read_model(ONX_Model &model, const std::vector<unsigned char> &bytes, unsigned int tables, unsigned int types,
                std::string *log_text = nullptr) {
    MemoryArchive archive(ON::read3dm, bytes.data(), bytes.size());
    ON_wString errors;
    ON_TextLog log(errors);
    const bool ok = model.Read(archive, tables, types, &log);
    if (log_text) *log_text = ON_String(errors).Array();
    return ok;
}

inline const ON_Brep *first_brep(const ONX_Model &model) {
    const ON_ComponentManifestItem &item = model.Manifest().FirstItem(ON_ModelComponent::Type::ModelGeometry);
    if (!item.IsValid()) return nullptr;
    const ON_ModelGeometryComponent *g =
        ON_ModelGeometryComponent::FromModelComponentRef(model.ModelGeometryComponentFromId(item.Id()), nullptr);
    return g ? ON_Brep::Cast(g->Geometry(nullptr)) : nullptr;
}

inline std::string temp_path(const char *name) {
    return std::string(::testing::TempDir()) + "/bk_archive_" + std::to_string(getpid()) + "_" + name;
}

// The dump of B-rep objects: two named objects coloured by their own colours.
struct DumpObject {
    const wchar_t *name;
    int r, g, b;
};
inline const DumpObject kDumpObjects[2] = {{L"a.s", 255, 0, 0}, {L"b.s", 0, 0, 255}};

inline void build_dump_model(ONX_Model &model, const ON_Brep &brep) {
    model.m_properties.m_Application.m_application_name = L"Zarvik";
    model.m_properties.m_Application.m_application_URL = L"https://zarvik.example.org";
    for (const DumpObject &o : kDumpObjects) {
        ON_3dmObjectAttributes a;
        a.SetName(o.name, true);
        a.m_color = ON_Color(o.r, o.g, o.b);
        a.SetColorSource(ON_ObjectColorSource::color_from_object);
        ASSERT_FALSE(model.AddModelGeometryComponent(&brep, &a, true).IsEmpty());
    }
}

// Reads a file's start section and properties as the 3dm probe does; false when either fails.
inline bool read_start_and_properties(const std::string &path, int *version, ON_3dmProperties &properties) {
    FILE *fp = ON::OpenFile(path.c_str(), "rb");
    if (!fp) return false;
    bool ok;
    {
        ON_BinaryFile file(ON::read3dm, fp);
        ON_String comment;
        ok = file.Read3dmStartSection(version, comment) && file.Read3dmProperties(properties);
    }
    ON::CloseFile(fp);
    return ok;
}

inline bool write_file(const std::string &path, const std::vector<unsigned char> &bytes) {
    FILE *fp = std::fopen(path.c_str(), "wb");
    if (!fp) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    return std::fclose(fp) == 0 && ok;
}

}  // namespace archive_fixture
