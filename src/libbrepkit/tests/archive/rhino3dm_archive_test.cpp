// 3dm files against the rhino3dm package (Node): files this toolkit writes are read there with
// the same objects, attributes, counts and points; version-4 files it writes are read here with
// the answers it gives for them. Skipped, saying why, where Node or the package cannot be had.
#include "archive/archive_fixtures.h"
#include "rhino3dm_peer.h"
#include "../../../../tests/support/scratch_registry.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>

using namespace archive_fixture;

namespace {

const std::string kScript = std::string(BK_ARCHIVE_TEST_DIR) + "/rhino3dm_3dm.js";

// What the package reports for one object of a file.
struct PeerObject {
    std::string id, name, layer, kind;
    int color[3] = {0, 0, 0};
    int color_source = 0;
    int faces = 0, edges = 0, vertices = 0, solid = 0, valid = 0;
    int caps = 0, profiles = 0;  // of extrusions
    struct Sample {
        int element;
        double t[2];
        ON_3dPoint p;
    };
    std::vector<Sample> face_samples, edge_samples;
};

class BkRhino3dmArchive : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        npm_ = rhino3dm_peer::npm_dir(&why);
        if (npm_.empty()) GTEST_SKIP() << why;
    }

    std::string node(const std::string &args, int *status) {
        return rhino3dm_peer::run("node '" + kScript + "' '" + npm_ + "' " + args, status);
    }

    // The package's answers for each file (an empty list for a file it cannot read), in one run.
    std::vector<std::vector<PeerObject>> peer_read(const std::vector<std::string> &files, std::vector<bool> *read) {
        std::string args = "read";
        for (const std::string &f : files) args += " '" + f + "'";
        int status = 0;
        const std::string text = node(args, &status);
        EXPECT_EQ(status, 0) << text;
        std::istringstream lines(text);
        std::string line;
        std::vector<std::vector<PeerObject>> all;
        read->clear();
        std::vector<PeerObject> *objects_ptr = nullptr;
        while (std::getline(lines, line)) {
            std::istringstream in(line);
            std::string tag;
            in >> tag;
            if (tag == "file" || tag == "unreadable") {
                all.emplace_back();
                read->push_back(tag == "file");
                objects_ptr = &all.back();
                continue;
            }
            if (!objects_ptr) {
                ADD_FAILURE() << line;
                continue;
            }
            std::vector<PeerObject> &objects = *objects_ptr;
            if (tag == "object") {
                PeerObject o;
                in >> o.id >> std::quoted(o.name) >> std::quoted(o.layer) >> o.color[0] >> o.color[1] >> o.color[2] >>
                    o.color_source >> o.kind;
                if (o.kind == "Brep") in >> o.faces >> o.edges >> o.vertices >> o.solid >> o.valid;
                if (o.kind == "Extrusion") in >> o.caps >> o.profiles;
                EXPECT_FALSE(in.fail()) << line;
                objects.push_back(o);
            } else if (tag == "face" || tag == "edge") {
                PeerObject::Sample s{};
                in >> s.element >> s.t[0];
                if (tag == "face") in >> s.t[1];
                in >> s.p.x >> s.p.y >> s.p.z;
                EXPECT_FALSE(in.fail()) << line;
                EXPECT_FALSE(objects.empty()) << line;
                if (!objects.empty()) (tag == "face" ? objects.back().face_samples : objects.back().edge_samples).push_back(s);
            }
        }
        EXPECT_EQ(all.size(), files.size());
        all.resize(files.size());
        read->resize(files.size());
        return all;
    }

    std::string npm_;
};

// Points agree within 1e-12 relative to the model's size.
void expect_same_point(const ON_3dPoint &ours, const ON_3dPoint &theirs, double scale, const std::string &what) {
    const double tol = 1e-12 * std::max(1.0, scale);
    EXPECT_NEAR(ours.x, theirs.x, tol) << what;
    EXPECT_NEAR(ours.y, theirs.y, tol) << what;
    EXPECT_NEAR(ours.z, theirs.z, tol) << what;
}

// Our B-rep against the package's answers for it: counts, solidity, validity and the sampled points.
void expect_brep_matches(const ON_Brep &brep, const PeerObject &peer) {
    ASSERT_EQ(peer.kind, "Brep");
    EXPECT_EQ(peer.faces, brep.m_F.Count());
    EXPECT_EQ(peer.edges, brep.m_E.Count());
    EXPECT_EQ(peer.vertices, brep.m_V.Count());
    EXPECT_EQ(peer.solid, brep.IsSolid() ? 1 : 0);
    EXPECT_EQ(peer.valid, 1);
    EXPECT_TRUE(brep.IsValid());
    const ON_BoundingBox box = brep.BoundingBox();
    const double scale = std::max({std::fabs(box.m_min.x), std::fabs(box.m_min.y), std::fabs(box.m_min.z),
                                   std::fabs(box.m_max.x), std::fabs(box.m_max.y), std::fabs(box.m_max.z)});
    EXPECT_EQ(peer.face_samples.size(), static_cast<size_t>(25 * brep.m_F.Count()));
    EXPECT_EQ(peer.edge_samples.size(), static_cast<size_t>(5 * brep.m_E.Count()));
    for (const auto &s : peer.face_samples) {
        ASSERT_TRUE(s.element >= 0 && s.element < brep.m_F.Count());
        expect_same_point(brep.m_F[s.element].PointAt(s.t[0], s.t[1]), s.p, scale,
                          "face " + std::to_string(s.element) + " at " + std::to_string(s.t[0]) + ", " + std::to_string(s.t[1]));
    }
    for (const auto &s : peer.edge_samples) {
        ASSERT_TRUE(s.element >= 0 && s.element < brep.m_E.Count());
        expect_same_point(brep.m_E[s.element].PointAt(s.t[0]), s.p, scale,
                          "edge " + std::to_string(s.element) + " at " + std::to_string(s.t[0]));
    }
}

// Reads a file here; the model's B-reps in order.
std::vector<const ON_Brep *> our_breps(ONX_Model &model, const std::string &file) {
    ON_wString errors;
    ON_TextLog log(errors);
    EXPECT_TRUE(model.Read(file.c_str(), &log)) << file << ": " << ON_String(errors).Array();
    std::vector<const ON_Brep *> out;
    ONX_ModelComponentIterator it(model, ON_ModelComponent::Type::ModelGeometry);
    for (const ON_ModelComponent *c = it.FirstComponent(); c; c = it.NextComponent()) {
        const auto *g = dynamic_cast<const ON_ModelGeometryComponent *>(c);
        out.push_back(g ? ON_Brep::Cast(g->Geometry(nullptr)) : nullptr);
    }
    return out;
}

}  // namespace

TEST_F(BkRhino3dmArchive, ReadsOurBrepObjectsWithTheirIdNameLayerAndPoints) {
    std::vector<std::string> files;
    std::vector<std::unique_ptr<ON_Brep>> breps;
    // Faces on surfaces of classes of their own (a sum surface, an extrusion) too.
    std::vector<Shape> all = shapes();
    all.insert(all.end(), class_shapes().begin(), class_shapes().end());
    for (const Shape &shape : all) {
        breps.push_back(shape.make());
        ASSERT_NE(breps.back(), nullptr) << shape.name;
        files.push_back(temp_path((std::string(shape.name) + ".3dm").c_str()));
        ASSERT_TRUE(write_file(files.back(), object_body(*breps.back())));
    }
    std::vector<bool> read;
    const auto answers = peer_read(files, &read);
    for (size_t k = 0; k < files.size(); ++k) {
        SCOPED_TRACE(all[k].name);
        const std::string &file = files[k];
        const ON_Brep *brep = breps[k].get();
        const std::vector<PeerObject> &objects = answers[k];
        ASSERT_TRUE(read[k]) << "rhino3dm cannot read the body";
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0].id, "17b3ecda-17ba-4e45-9e67-a2b8d9be520d");
        EXPECT_EQ(objects[0].name, "brep");
        EXPECT_EQ(objects[0].layer, "Default");
        expect_brep_matches(*brep, objects[0]);
        std::remove(file.c_str());
    }
}

// Version-4 files the package writes: its re-writes of our bodies and its own box and sphere.
TEST_F(BkRhino3dmArchive, ItsVersion4FilesReadHereWithItsAnswers) {
    std::vector<std::string> files, ours;
    std::string pairs;
    for (const Shape &shape : shapes()) {
        ours.push_back(temp_path((std::string(shape.name) + "_ours.3dm").c_str()));
        files.push_back(temp_path((std::string(shape.name) + "_rewritten.3dm").c_str()));
        ASSERT_TRUE(write_file(ours.back(), object_body(*shape.make())));
        pairs += " '" + ours.back() + "' '" + files.back() + "'";
    }
    int rewrite_status = 0;
    node("rewrite" + pairs, &rewrite_status);
    ASSERT_EQ(rewrite_status, 0);
    for (const std::string &f : ours) std::remove(f.c_str());
    const std::string dir = temp_path("made");
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    zarvik_test::ScratchRegistry::get().add(dir);
    int status = 0;
    node("make '" + dir + "'", &status);
    ASSERT_EQ(status, 0);
    files.push_back(dir + "/box.3dm");
    files.push_back(dir + "/sphere.3dm");

    std::vector<bool> read;
    const auto answers = peer_read(files, &read);
    for (size_t k = 0; k < files.size(); ++k) {
        const std::string &file = files[k];
        SCOPED_TRACE(file);
        const std::vector<PeerObject> &objects = answers[k];
        ASSERT_TRUE(read[k]);
        ONX_Model model;
        const std::vector<const ON_Brep *> breps = our_breps(model, file);
        ASSERT_EQ(breps.size(), objects.size());
        for (size_t i = 0; i < breps.size(); ++i) {
            ASSERT_NE(breps[i], nullptr);
            expect_brep_matches(*breps[i], objects[i]);
            const auto *g = ON_ModelGeometryComponent::FromModelComponentRef(
                ONX_ModelComponentIterator(model, ON_ModelComponent::Type::ModelGeometry).FirstComponentReference(), nullptr);
            ASSERT_NE(g, nullptr);
            char id[40];
            const ON_UUID u = g->Id();
            std::snprintf(id, sizeof id, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", u.Data1, u.Data2, u.Data3,
                          u.Data4[0], u.Data4[1], u.Data4[2], u.Data4[3], u.Data4[4], u.Data4[5], u.Data4[6], u.Data4[7]);
            EXPECT_EQ(objects[i].id, id);
            EXPECT_EQ(ON_String(g->Attributes(nullptr)->Name()).Str(), objects[i].name);
        }
        // The start section and the properties of its files are read too.
        int version = 0;
        ON_3dmProperties properties;
        EXPECT_TRUE(read_start_and_properties(file, &version, properties));
        EXPECT_EQ(version, 4);
        std::remove(file.c_str());
    }
}

// The dump of B-rep objects: two named, coloured objects with the object as colour source.
TEST_F(BkRhino3dmArchive, ReadsTheDumpModelsNamesAndColours) {
    ONX_Model model;
    build_dump_model(model, *brep_fixture::unit_cube());
    const std::string file = temp_path("dump_peer.3dm");
    ASSERT_TRUE(model.Write(file.c_str(), 0, nullptr));
    std::vector<bool> readable;
    const std::vector<PeerObject> read = peer_read({file}, &readable)[0];
    ASSERT_TRUE(readable[0]);
    ASSERT_EQ(read.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(read[i].name, ON_String(ON_wString(kDumpObjects[i].name)).Str());
        EXPECT_EQ(read[i].color[0], kDumpObjects[i].r);
        EXPECT_EQ(read[i].color[1], kDumpObjects[i].g);
        EXPECT_EQ(read[i].color[2], kDumpObjects[i].b);
        EXPECT_EQ(read[i].color_source, 1);
    }
    std::remove(file.c_str());
}

namespace {

// The extrusions of a model, in its order.
std::vector<const ON_Extrusion *> extrusions_of(const ONX_Model &model) {
    std::vector<const ON_Extrusion *> out;
    ONX_ModelComponentIterator it(model, ON_ModelComponent::Type::ModelGeometry);
    for (ON_ModelComponentReference r = it.FirstComponentReference(); !r.IsEmpty(); r = it.NextComponentReference()) {
        const auto *g = ON_ModelGeometryComponent::FromModelComponentRef(r, nullptr);
        out.push_back(g ? ON_Extrusion::Cast(g->Geometry(nullptr)) : nullptr);
    }
    return out;
}

// Our extrusion against the package's answers for it: the caps and the surface's points.
void expect_extrusion_matches(const ON_Extrusion &e, const PeerObject &peer) {
    ASSERT_EQ(peer.kind, "Extrusion");
    EXPECT_EQ(peer.caps, e.m_bCap ? 2 : 0);
    EXPECT_EQ(peer.profiles, 1);
    ASSERT_EQ(peer.face_samples.size(), 25u);
    for (const auto &s : peer.face_samples)
        expect_same_point(e.PointAt(s.t[0], s.t[1]), s.p, 10.0, "extrusion point");
}

// The package's points of one object read from two files agree.
void expect_same_samples(const PeerObject &a, const PeerObject &b) {
    ASSERT_EQ(a.face_samples.size(), b.face_samples.size());
    for (size_t j = 0; j < a.face_samples.size(); ++j) expect_same_point(a.face_samples[j].p, b.face_samples[j].p, 10.0, "point");
}

}  // namespace

// Extrusions of versions 5 to 8 (one with an inner profile) are read with the package's points,
// give their caps in their B-rep form, and what is written here at versions 8 and 4 is read
// there alike.
TEST_F(BkRhino3dmArchive, ExtrusionsAreReadWithTheirCapsAndWrittenBack) {
    const std::string dir = temp_path("extrusions");
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    zarvik_test::ScratchRegistry::get().add(dir);
    int status = 0;
    node("extrusions '" + dir + "'", &status);
    ASSERT_EQ(status, 0);
    std::vector<std::string> files;
    for (int v = 5; v <= 8; ++v) files.push_back(dir + "/extrusion" + std::to_string(v) + ".3dm");
    std::vector<bool> read;
    const auto answers = peer_read(files, &read);
    std::vector<std::string> ours;
    for (size_t k = 0; k < files.size(); ++k) {
        SCOPED_TRACE(files[k]);
        ASSERT_TRUE(read[k]);
        std::ifstream in(files[k], std::ios::binary);
        const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ONX_Model model;
        std::string log;
        ASSERT_TRUE(read_model(model, bytes, 0, 0, &log)) << log;
        const auto found = extrusions_of(model);
        ASSERT_EQ(found.size(), 3u);
        ASSERT_EQ(answers[k].size(), 3u);
        for (size_t i = 0; i < 3; ++i) ASSERT_NE(found[i], nullptr);
        for (size_t i = 0; i < 2; ++i) expect_extrusion_matches(*found[i], answers[k][i]);
        // The pipe: two profiles, capped, a solid of outer and inner sides and two holed caps.
        EXPECT_EQ(answers[k][2].profiles, 2);
        EXPECT_EQ(answers[k][2].caps, 2);
        EXPECT_EQ(found[2]->m_profile_count, 2);
        EXPECT_TRUE(found[2]->m_bCap);
        std::unique_ptr<ON_Brep> pipe(found[2]->BrepForm());
        ASSERT_NE(pipe, nullptr);
        EXPECT_EQ(pipe->m_F.Count(), 4);
        EXPECT_TRUE(pipe->IsSolid());
        EXPECT_EQ(pipe->SolidOrientation(), 1);
        EXPECT_TRUE(pipe->IsValid());
        // The capped circle is a closed solid of side and caps, the open rectangle its side.
        std::unique_ptr<ON_Brep> can(found[0]->BrepForm()), band(found[1]->BrepForm());
        ASSERT_NE(can, nullptr);
        ASSERT_NE(band, nullptr);
        EXPECT_EQ(can->m_F.Count(), 3);
        EXPECT_TRUE(can->IsSolid());
        EXPECT_EQ(can->SolidOrientation(), 1);
        EXPECT_EQ(band->m_F.Count(), 1);
        EXPECT_FALSE(band->IsSolid());
        // Its vertices lie on the circle at both ends of the path.
        int low = 0, high = 0;
        for (int v = 0; v < can->m_V.Count(); ++v) {
            const ON_3dPoint p = can->m_V[v].point;
            EXPECT_NEAR(std::hypot(p.x - 3, p.y - 4), 1.0, 1e-12);
            if (std::fabs(p.z - 7) < 1e-12) ++low;
            if (std::fabs(p.z - 12) < 1e-12) ++high;
        }
        EXPECT_GT(low, 0);
        EXPECT_EQ(low, high);
        EXPECT_EQ(low + high, can->m_V.Count());
        if (k + 1 == files.size())
            for (int version : {8, 4}) {
                ours.push_back(temp_path(("extrusion_ours" + std::to_string(version) + ".3dm").c_str()));
                ASSERT_TRUE(write_file(ours.back(), write_model(model, version)));
            }
    }
    const auto back = peer_read(ours, &read);
    for (size_t k = 0; k < ours.size(); ++k) {
        SCOPED_TRACE(ours[k]);
        ASSERT_TRUE(read[k]);
        ASSERT_EQ(back[k].size(), 3u);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(back[k][i].kind, "Extrusion");
        EXPECT_EQ(back[k][2].profiles, 2);
        EXPECT_EQ(back[k][2].caps, 2);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(back[k][i].caps, answers.back()[i].caps);
            expect_same_samples(back[k][i], answers.back()[i]);
        }
        std::remove(ours[k].c_str());
    }
    for (const std::string &f : files) std::remove(f.c_str());
}

// Version-4 files hold a capped extrusion as its B-rep form and an open one of a polyline as its
// sum surface, in records that still name them extrusions: the file is read whole, each object
// as what the package reads there, and written back at versions 4 and 8 it is read there alike.
TEST_F(BkRhino3dmArchive, Version4ExtrusionsAreReadAsTheirBrepAndSurfaceFormsAndWrittenBack) {
    const std::string dir = temp_path("extrusions4");
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    zarvik_test::ScratchRegistry::get().add(dir);
    int status = 0;
    node("extrusions '" + dir + "'", &status);
    ASSERT_EQ(status, 0);
    const std::string file = dir + "/extrusion4.3dm";
    std::vector<bool> read;
    const auto answers = peer_read({file}, &read);
    ASSERT_TRUE(read[0]);
    ASSERT_EQ(answers[0].size(), 3u);
    ONX_Model model;
    ON_wString errors;
    ON_TextLog log(errors);
    ASSERT_TRUE(model.Read(file.c_str(), &log)) << ON_String(errors).Array();
    EXPECT_TRUE(errors.IsEmpty()) << ON_String(errors).Array();
    std::vector<const ON_Geometry *> objects;
    ONX_ModelComponentIterator it(model, ON_ModelComponent::Type::ModelGeometry);
    for (const ON_ModelComponent *c = it.FirstComponent(); c; c = it.NextComponent())
        objects.push_back(dynamic_cast<const ON_ModelGeometryComponent *>(c)->Geometry(nullptr));
    ASSERT_EQ(objects.size(), 3u);
    // The capped can and the pipe: closed B-reps.
    for (size_t i : {0u, 2u}) {
        SCOPED_TRACE("object " + std::to_string(i));
        const ON_Brep *brep = ON_Brep::Cast(objects[i]);
        ASSERT_NE(brep, nullptr);
        expect_brep_matches(*brep, answers[0][i]);
        EXPECT_TRUE(brep->IsSolid());
    }
    // The open rectangle: a sum surface of the profile along the path, at the package's points.
    const auto *sum = dynamic_cast<const ON_SumSurface *>(objects[1]);
    ASSERT_NE(sum, nullptr);
    ASSERT_EQ(answers[0][1].kind, "Surface");
    ASSERT_EQ(answers[0][1].face_samples.size(), 25u);
    for (const auto &s : answers[0][1].face_samples) expect_same_point(sum->PointAt(s.t[0], s.t[1]), s.p, 10.0, "surface point");

    std::vector<std::string> ours;
    for (int version : {4, 8}) {
        ours.push_back(temp_path(("extrusion4_ours" + std::to_string(version) + ".3dm").c_str()));
        ASSERT_TRUE(write_file(ours.back(), write_model(model, version)));
    }
    const auto back = peer_read(ours, &read);
    for (size_t k = 0; k < ours.size(); ++k) {
        SCOPED_TRACE(ours[k]);
        ASSERT_TRUE(read[k]);
        ASSERT_EQ(back[k].size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(back[k][i].kind, answers[0][i].kind);
            EXPECT_EQ(back[k][i].faces, answers[0][i].faces);
            expect_same_samples(back[k][i], answers[0][i]);
        }
        std::remove(ours[k].c_str());
    }
}
