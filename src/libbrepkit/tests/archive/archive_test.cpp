// 3dm archives: the in-memory test archive, models of B-rep objects written and read back, damaged
// archives, the start section and properties of files, and compressed buffers.
#include "archive/archive_fixtures.h"

#include <algorithm>

#include <brepkit/brepkit.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>

using namespace archive_fixture;

namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The NURBS forms of two curves or surfaces agree bit for bit.
void expect_same_curve(const ON_Curve *a, const ON_Curve *b, const std::string &what) {
    ASSERT_EQ(a == nullptr, b == nullptr) << what;
    if (!a) return;
    EXPECT_STREQ(a->ClassId()->ClassName(), b->ClassId()->ClassName()) << what;
    ON_NurbsCurve na, nb;
    ASSERT_TRUE(a->GetNurbForm(na) && b->GetNurbForm(nb)) << what;
    ASSERT_EQ(na.m_order, nb.m_order) << what;
    ASSERT_EQ(na.m_cv_count, nb.m_cv_count) << what;
    ASSERT_EQ(na.m_is_rat, nb.m_is_rat) << what;
    for (int i = 0; i < na.KnotCount(); ++i) EXPECT_TRUE(same_bits(na.m_knot[i], nb.m_knot[i])) << what << " knot " << i;
    for (int i = 0; i < na.m_cv_count; ++i)
        for (int k = 0; k < na.m_dim + na.m_is_rat; ++k)
            EXPECT_TRUE(same_bits(na.CV(i)[k], nb.CV(i)[k])) << what << " point " << i;
}

void expect_same_surface(const ON_Surface *a, const ON_Surface *b, const std::string &what) {
    ASSERT_EQ(a == nullptr, b == nullptr) << what;
    if (!a) return;
    EXPECT_STREQ(a->ClassId()->ClassName(), b->ClassId()->ClassName()) << what;
    ON_NurbsSurface na, nb;
    ASSERT_TRUE(a->GetNurbForm(na) && b->GetNurbForm(nb)) << what;
    for (int d = 0; d < 2; ++d) {
        ASSERT_EQ(na.m_cv_count[d], nb.m_cv_count[d]) << what;
        ASSERT_EQ(na.m_order[d], nb.m_order[d]) << what;
        for (int i = 0; i < na.KnotCount(d); ++i) EXPECT_TRUE(same_bits(na.m_knot[d][i], nb.m_knot[d][i])) << what;
    }
    for (int i = 0; i < na.m_cv_count[0]; ++i)
        for (int j = 0; j < na.m_cv_count[1]; ++j)
            for (int k = 0; k < na.m_dim + na.m_is_rat; ++k) EXPECT_TRUE(same_bits(na.CV(i, j)[k], nb.CV(i, j)[k])) << what;
}

void expect_same_brep(const ON_Brep &a, const ON_Brep &b) {
    ASSERT_EQ(a.m_C2.Count(), b.m_C2.Count());
    ASSERT_EQ(a.m_C3.Count(), b.m_C3.Count());
    ASSERT_EQ(a.m_S.Count(), b.m_S.Count());
    ASSERT_EQ(a.m_V.Count(), b.m_V.Count());
    ASSERT_EQ(a.m_E.Count(), b.m_E.Count());
    ASSERT_EQ(a.m_T.Count(), b.m_T.Count());
    ASSERT_EQ(a.m_L.Count(), b.m_L.Count());
    ASSERT_EQ(a.m_F.Count(), b.m_F.Count());
    for (int i = 0; i < a.m_C2.Count(); ++i) expect_same_curve(a.m_C2[i], b.m_C2[i], "2D curve " + std::to_string(i));
    for (int i = 0; i < a.m_C3.Count(); ++i) expect_same_curve(a.m_C3[i], b.m_C3[i], "3D curve " + std::to_string(i));
    for (int i = 0; i < a.m_S.Count(); ++i) expect_same_surface(a.m_S[i], b.m_S[i], "surface " + std::to_string(i));
    for (int i = 0; i < a.m_V.Count(); ++i) {
        EXPECT_EQ(std::memcmp(&a.m_V[i].point, &b.m_V[i].point, sizeof(ON_3dPoint)), 0) << "vertex " << i;
        EXPECT_TRUE(same_bits(a.m_V[i].m_tolerance, b.m_V[i].m_tolerance)) << "vertex " << i;
    }
    for (int i = 0; i < a.m_E.Count(); ++i) {
        const ON_BrepEdge &x = a.m_E[i], &y = b.m_E[i];
        EXPECT_EQ(x.m_c3i, y.m_c3i);
        EXPECT_EQ(x.m_vi[0], y.m_vi[0]);
        EXPECT_EQ(x.m_vi[1], y.m_vi[1]);
        EXPECT_TRUE(same_bits(x.m_tolerance, y.m_tolerance)) << "edge " << i;
        EXPECT_EQ(x.Domain(), y.Domain()) << "edge " << i;
        EXPECT_EQ(x.ProxyCurveIsReversed(), y.ProxyCurveIsReversed()) << "edge " << i;
    }
    for (int i = 0; i < a.m_T.Count(); ++i) {
        const ON_BrepTrim &x = a.m_T[i], &y = b.m_T[i];
        EXPECT_EQ(x.m_type, y.m_type) << "trim " << i;
        EXPECT_EQ(x.m_iso, y.m_iso) << "trim " << i;
        EXPECT_EQ(x.m_bRev3d, y.m_bRev3d) << "trim " << i;
        EXPECT_EQ(x.m_ei, y.m_ei) << "trim " << i;
        EXPECT_EQ(x.m_li, y.m_li) << "trim " << i;
        EXPECT_TRUE(same_bits(x.m_tolerance[0], y.m_tolerance[0]) && same_bits(x.m_tolerance[1], y.m_tolerance[1]));
        EXPECT_EQ(x.Domain(), y.Domain()) << "trim " << i;
    }
    for (int i = 0; i < a.m_L.Count(); ++i) {
        EXPECT_EQ(a.m_L[i].m_type, b.m_L[i].m_type);
        EXPECT_EQ(a.m_L[i].m_fi, b.m_L[i].m_fi);
        EXPECT_EQ(a.m_L[i].m_ti.Count(), b.m_L[i].m_ti.Count());
    }
    for (int i = 0; i < a.m_F.Count(); ++i) {
        EXPECT_EQ(a.m_F[i].m_bRev, b.m_F[i].m_bRev) << "face " << i;
        EXPECT_EQ(a.m_F[i].m_si, b.m_F[i].m_si) << "face " << i;
        EXPECT_EQ(a.m_F[i].m_li.Count(), b.m_F[i].m_li.Count()) << "face " << i;
    }
    EXPECT_EQ(a.IsSolid(), b.IsSolid());
    EXPECT_EQ(a.SolidOrientation(), b.SolidOrientation());
}

}  // namespace

TEST(BkMemoryArchive, SeeksStayWithinTheBytesAndReadsStopAtTheEnd) {
    MemoryArchive a(ON::write3dm);
    const char bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_EQ(a.Write(10, bytes), 10u);
    ASSERT_TRUE(a.SeekToStart());
    EXPECT_FALSE(a.AtEnd());
    EXPECT_TRUE(a.SeekFromCurrentPosition(10));
    EXPECT_TRUE(a.AtEnd());
    EXPECT_FALSE(a.SeekFromCurrentPosition(1));
    EXPECT_EQ(a.CurrentPosition(), 10u);
    EXPECT_FALSE(a.SeekFromCurrentPosition(-11));
    EXPECT_EQ(a.CurrentPosition(), 10u);
    ASSERT_TRUE(a.SeekFromCurrentPosition(-3));
    char out[8] = {};
    EXPECT_EQ(a.Read(8, out), 3u);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[2], 9);
    EXPECT_EQ(a.CurrentPosition(), 10u);
    // Writing past the end grows the buffer, zero-filled up to the position.
    ASSERT_TRUE(a.SeekFromCurrentPosition(-10));
    ASSERT_TRUE(a.SeekFromCurrentPosition(8));
    EXPECT_EQ(a.Write(4, bytes), 4u);
    EXPECT_EQ(a.Bytes().size(), 12u);
}

TEST(BkModelArchive, BrepObjectsComeBackBitEqualAndRewriteToTheSameBytes) {
    for (const Shape &shape : shapes()) {
        SCOPED_TRACE(shape.name);
        const std::unique_ptr<ON_Brep> brep = shape.make();
        ASSERT_TRUE(brep && brep->IsValid());
        const std::vector<unsigned char> body = object_body(*brep);
        // The body is a whole archive: header first, end mark last.
        ASSERT_GT(body.size(), 64u);
        EXPECT_EQ(std::memcmp(body.data(), "3D Geometry File Format        4", 32), 0);

        for (unsigned int types : {16u, 0u}) {
            ONX_Model model;
            std::string log;
            ASSERT_TRUE(read_model(model, body, 0, types, &log)) << log;
            EXPECT_EQ(model.m_3dm_file_version, 4);
            EXPECT_EQ(model.Manifest().ItemCount(ON_ModelComponent::Type::ModelGeometry), 1);
            EXPECT_EQ(model.Manifest().ItemCount(ON_ModelComponent::Type::Layer), 1);
            const ON_ComponentManifestItem &item = model.Manifest().FirstItem(ON_ModelComponent::Type::ModelGeometry);
            EXPECT_EQ(item.Id(), kBrepId);
            EXPECT_FALSE(model.Manifest().NextItem(item).IsValid());
            const ON_Brep *read = first_brep(model);
            ASSERT_NE(read, nullptr);
            EXPECT_TRUE(read->IsValid());
            expect_same_brep(*brep, *read);
            const auto *g = ON_ModelGeometryComponent::FromModelComponentRef(model.ModelGeometryComponentFromId(kBrepId), nullptr);
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(ON_String(g->Attributes(nullptr)->Name()), ON_String("brep"));
            EXPECT_EQ(g->Attributes(nullptr)->m_layer_index, 0);
            EXPECT_EQ(model.m_properties.m_RevisionHistory.m_revision_count, 1);
            EXPECT_EQ(ON_String(model.m_properties.m_Application.m_application_name), ON_String("Zarvik B-Rep primitive"));
            EXPECT_EQ(write_model(model), body);
        }
    }
}

TEST(BkModelArchive, SumAndExtrusionSurfacesKeepTheirClass) {
    for (const Shape &shape : class_shapes()) {
        SCOPED_TRACE(shape.name);
        const std::unique_ptr<ON_Brep> brep = shape.make();
        ASSERT_TRUE(brep && brep->IsValid());
        const std::vector<unsigned char> body = object_body(*brep);
        ONX_Model model;
        std::string log;
        ASSERT_TRUE(read_model(model, body, 0, 16, &log)) << log;
        const ON_Brep *read = first_brep(model);
        ASSERT_NE(read, nullptr);
        EXPECT_TRUE(read->IsValid());
        expect_same_brep(*brep, *read);
        const ON_Surface *before = brep->m_S[0], *after = read->m_S[0];
        ASSERT_NE(after, nullptr);
        EXPECT_STREQ(after->ClassId()->ClassName(), before->ClassId()->ClassName());
        EXPECT_EQ(dynamic_cast<const ON_NurbsSurface *>(after), nullptr);
        // Points and first derivatives across the domain, bit for bit.
        for (double fu : {0.0, 0.3, 0.7, 1.0})
            for (double fv : {0.0, 0.45, 1.0}) {
                const double u = before->Domain(0).ParameterAt(fu), v = before->Domain(1).ParameterAt(fv);
                double want[9], got[9];
                ASSERT_TRUE(before->Evaluate(u, v, 1, 3, want));
                ASSERT_TRUE(after->Evaluate(u, v, 1, 3, got));
                for (int k = 0; k < 9; ++k) EXPECT_TRUE(same_bits(want[k], got[k])) << u << ", " << v << ": " << k;
            }
        EXPECT_EQ(write_model(model), body);
    }
}

TEST(BkModelArchive, FiltersChooseTablesAndObjectTypes) {
    const std::vector<unsigned char> body = object_body(*brep_fixture::unit_cube());
    struct Case {
        unsigned int tables, types;
        int geometry, layers;
    };
    const Case cases[] = {
        {0, 8, 0, 1},                                                                         // surfaces only: no B-rep
        {static_cast<unsigned int>(ON_3dmArchiveTableType::properties_table), 0, 0, 0},      // properties only
        {static_cast<unsigned int>(ON_3dmArchiveTableType::object_table), 16, 1, 0},         // objects only
        {static_cast<unsigned int>(ON_3dmArchiveTableType::layer_table) | 0x4000u, 0, 1, 1}, // layers and objects
    };
    for (const Case &c : cases) {
        ONX_Model model;
        std::string log;
        ASSERT_TRUE(read_model(model, body, c.tables, c.types, &log)) << log;
        EXPECT_EQ(model.ActiveComponentCount(ON_ModelComponent::Type::ModelGeometry), c.geometry) << c.tables << " " << c.types;
        EXPECT_EQ(model.ActiveComponentCount(ON_ModelComponent::Type::Layer), c.layers) << c.tables << " " << c.types;
    }
    // A record whose type names a mesh, holding the B-rep: the filter goes by what the object is.
    std::vector<unsigned char> retyped = body;
    const unsigned char record[8] = {0x71, 0, 0, 0x82, 16, 0, 0, 0};
    const auto at = std::search(retyped.begin(), retyped.end(), record, record + 8);
    ASSERT_NE(at, retyped.end());
    at[4] = 32;
    for (const auto &[types, geometry] : {std::pair{16u, 1}, {32u, 0}, {0u, 1}}) {
        ONX_Model model;
        std::string log;
        ASSERT_TRUE(read_model(model, retyped, 0, types, &log)) << log;
        EXPECT_EQ(model.ActiveComponentCount(ON_ModelComponent::Type::ModelGeometry), geometry) << types;
    }
}

TEST(BkModelArchive, IteratorAndIdConflicts) {
    ONX_Model model;
    model.AddDefaultLayer(L"Default", ON_Color::UnsetColor);
    EXPECT_EQ(model.AddDefaultLayer(L"Other", ON_Color(1, 2, 3)), 0);  // one default layer only
    const auto cube = brep_fixture::unit_cube();
    ON_3dmObjectAttributes a;
    a.m_uuid = kBrepId;
    EXPECT_FALSE(model.AddModelGeometryComponent(cube.get(), &a, false).IsEmpty());
    // The same identifier again: refused, or given a new identifier when conflicts are resolved.
    EXPECT_TRUE(model.AddModelGeometryComponent(cube.get(), &a, false).IsEmpty());
    const ON_ModelComponentReference r = model.AddModelGeometryComponent(cube.get(), &a, true);
    ASSERT_FALSE(r.IsEmpty());
    EXPECT_NE(r.ModelComponent()->Id(), kBrepId);
    EXPECT_NE(r.ModelComponent()->Id(), ON_nil_uuid);
    // Points and curves are no model geometry of a non-geometry object.
    EXPECT_TRUE(model.AddModelGeometryComponent(&a, nullptr).IsEmpty());

    ONX_ModelComponentIterator it(model, ON_ModelComponent::Type::ModelGeometry);
    int n = 0;
    for (ON_ModelComponentReference c = it.FirstComponentReference(); !c.IsEmpty(); c = it.NextComponentReference()) {
        const auto *g = ON_ModelGeometryComponent::FromModelComponentRef(c, nullptr);
        ASSERT_NE(g, nullptr);
        EXPECT_NE(ON_Brep::Cast(g->Geometry(nullptr)), nullptr);
        ++n;
    }
    EXPECT_EQ(n, 2);
    ONX_ModelComponentIterator layers(model, ON_ModelComponent::Type::Layer);
    const ON_Layer *layer = ON_Layer::Cast(layers.FirstComponent());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(ON_String(layer->Name()), ON_String("Default"));
    EXPECT_EQ(static_cast<unsigned int>(layer->Color()), 0xFFFFFFFFu);
    EXPECT_EQ(layers.NextComponent(), nullptr);
}

TEST(BkModelArchive, WritingFailsForUnknownVersionsAndReadOnlyArchives) {
    ONX_Model model;
    build_object_model(model, *brep_fixture::unit_cube());
    for (int version : {1, 3, 5, -1}) {
        MemoryArchive archive(ON::write3dm);
        ON_wString errors;
        ON_TextLog log(errors);
        EXPECT_FALSE(model.Write(archive, version, &log)) << version;
        EXPECT_FALSE(errors.IsEmpty()) << version;
    }
    MemoryArchive reading(ON::read3dm);
    EXPECT_FALSE(model.Write(reading, 4));
    // Version 0 is the newest written.
    const std::vector<unsigned char> v0 = write_model(model, 0);
    EXPECT_EQ(std::memcmp(v0.data(), "3D Geometry File Format        4", 32), 0);
}

// Every prefix of a body, and every single-byte change in its first 4096 bytes, either fails with
// a log line or gives valid B-reps.
TEST(BkModelArchive, DamagedBodiesFailWithALogOrGiveValidBreps) {
    std::vector<Shape> all = shapes();
    all.insert(all.end(), class_shapes().begin(), class_shapes().end());
    for (const Shape &shape : all) {
        SCOPED_TRACE(shape.name);
        const std::vector<unsigned char> body = object_body(*shape.make());
        auto check = [&](const std::vector<unsigned char> &bytes, const std::string &what) {
            for (unsigned int types : {16u, 0u}) {
                ONX_Model model;
                std::string log;
                if (!read_model(model, bytes, 0, types, &log)) {
                    EXPECT_FALSE(log.empty()) << what;
                    continue;
                }
                ONX_ModelComponentIterator it(model, ON_ModelComponent::Type::ModelGeometry);
                for (const ON_ModelComponent *c = it.FirstComponent(); c; c = it.NextComponent()) {
                    const auto *g = dynamic_cast<const ON_ModelGeometryComponent *>(c);
                    ASSERT_NE(g, nullptr);
                    const ON_Geometry *geometry = g->Geometry(nullptr);
                    ASSERT_NE(geometry, nullptr) << what;
                    EXPECT_TRUE(geometry->IsValid()) << what;
                }
            }
        };
        for (size_t n = 0; n < body.size(); ++n)
            check(std::vector<unsigned char>(body.begin(), body.begin() + static_cast<long>(n)), "prefix " + std::to_string(n));
        const size_t limit = std::min<size_t>(body.size(), 4096);
        for (size_t i = 0; i < limit; ++i) {
            std::vector<unsigned char> bytes = body;
            bytes[i] ^= static_cast<unsigned char>(1u << (i % 8));
            check(bytes, "byte " + std::to_string(i));
            bytes[i] = 0xFF;
            check(bytes, "byte " + std::to_string(i) + " set");
        }
    }
}

TEST(BkModelArchive, BadChunkLengthsAndIndicesAreRefused) {
    const std::vector<unsigned char> body = object_body(*brep_fixture::unit_cube());
    // The comment block's length (after the 32-byte header and the type code) made huge.
    std::vector<unsigned char> bytes = body;
    bytes[36] = 0xFF;
    bytes[37] = 0xFF;
    bytes[38] = 0xFF;
    bytes[39] = 0x7F;
    ONX_Model model;
    std::string log;
    EXPECT_FALSE(read_model(model, bytes, 0, 0, &log));
    EXPECT_NE(log.find("runs past"), std::string::npos) << log;
    // Nothing at all, and text.
    const std::string text = "solid cube\nendsolid cube\n";
    EXPECT_FALSE(read_model(model, std::vector<unsigned char>(text.begin(), text.end()), 0, 0, &log));
    EXPECT_FALSE(log.empty());
    EXPECT_FALSE(read_model(model, {}, 0, 0, &log));
}

// The dump of B-rep objects into a file: two named, coloured objects, notes and application name.
TEST(BkModelFile, DumpModelWritesVersion4WithNamesColoursAndProperties) {
    ONX_Model model;
    ON_String notes;
    notes.Format("Zarvik 3dm dump of brep objects in %s obj %s", "test.g", "all");
    model.m_properties.m_Notes.m_notes = ON_wString(notes.Array());
    build_dump_model(model, *brep_fixture::unit_cube());
    const std::string path = temp_path("dump.3dm");
    ASSERT_TRUE(model.Write(path.c_str(), 0, nullptr));

    int version = 0;
    ON_3dmProperties properties;
    ASSERT_TRUE(read_start_and_properties(path, &version, properties));
    EXPECT_EQ(version, 4);
    EXPECT_EQ(ON_String(properties.m_Notes.m_notes), notes);
    EXPECT_EQ(ON_String(properties.m_Application.m_application_name), ON_String("Zarvik"));

    ONX_Model read;
    ON_wString errors;
    ON_TextLog log(errors);
    ASSERT_TRUE(read.Read(path.c_str(), &log)) << ON_String(errors).Array();
    ONX_ModelComponentIterator it(read, ON_ModelComponent::Type::ModelGeometry);
    int i = 0;
    for (const ON_ModelComponent *c = it.FirstComponent(); c; c = it.NextComponent(), ++i) {
        ASSERT_LT(i, 2);
        const auto *a = static_cast<const ON_ModelGeometryComponent *>(c)->Attributes(nullptr);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->Name(), ON_wString(kDumpObjects[i].name));
        EXPECT_EQ(a->m_color, ON_Color(kDumpObjects[i].r, kDumpObjects[i].g, kDumpObjects[i].b));
        EXPECT_EQ(a->ColorSource(), ON_ObjectColorSource::color_from_object);
    }
    EXPECT_EQ(i, 2);
    std::remove(path.c_str());
}

TEST(BkModelFile, StartSectionAndPropertiesFailOnOtherFiles) {
    const std::string path = temp_path("text.3dm");
    FILE *out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("3D Geometry File Format is what this text talks about, not what it is.\n", out);
    std::fclose(out);
    int version = -1;
    ON_3dmProperties properties;
    EXPECT_FALSE(read_start_and_properties(path, &version, properties));
    EXPECT_EQ(version, 0);
    FILE *fp = ON::OpenFile(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    {
        // The properties alone fail too: no properties table where the file starts.
        ON_BinaryFile file(ON::read3dm, fp);
        EXPECT_FALSE(file.Read3dmProperties(properties));
    }
    ON::CloseFile(fp);
    std::remove(path.c_str());
    EXPECT_EQ(ON::OpenFile(path.c_str(), "rb"), nullptr);
    EXPECT_EQ(ON::OpenFile(nullptr, "rb"), nullptr);
    ONX_Model model;
    EXPECT_FALSE(model.Read(path.c_str()));
}

TEST(BkBinaryArchive, CompressedBuffersComeBackAndDamageIsCaught) {
    std::vector<double> data(1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<double>(i % 17) * 0.25;
    MemoryArchive w(ON::write3dm);
    ASSERT_TRUE(w.WriteCompressedBuffer(data.size() * sizeof(double), data.data()));
    ASSERT_TRUE(w.WriteCompressedBuffer(0, nullptr));
    EXPECT_LT(w.Bytes().size(), data.size() * sizeof(double));

    MemoryArchive r(ON::read3dm, w.Bytes().data(), w.Bytes().size());
    size_t size = 0;
    ASSERT_TRUE(r.ReadCompressedBufferSize(&size));
    EXPECT_EQ(size, data.size() * sizeof(double));
    std::vector<double> back(data.size());
    bool failed_crc = true;
    ASSERT_TRUE(r.ReadCompressedBuffer(size, back.data(), &failed_crc));
    EXPECT_FALSE(failed_crc);
    EXPECT_EQ(back, data);
    ASSERT_TRUE(r.ReadCompressedBufferSize(&size));
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(r.ReadCompressedBuffer(0, nullptr, &failed_crc));
    // The empty buffer is its size alone: nothing of it is left, and it wrote 4 bytes.
    EXPECT_EQ(r.CurrentPosition(), w.Bytes().size());
    MemoryArchive empty(ON::write3dm);
    ASSERT_TRUE(empty.WriteCompressedBuffer(0, nullptr));
    EXPECT_EQ(empty.Bytes(), std::vector<unsigned char>(4, 0));

    // A wrong size asked for, and a changed CRC.
    MemoryArchive wrong(ON::read3dm, w.Bytes().data(), w.Bytes().size());
    EXPECT_FALSE(wrong.ReadCompressedBuffer(8, back.data(), &failed_crc));
    std::vector<unsigned char> bytes = w.Bytes();
    bytes[4] ^= 1;  // the CRC follows the 4-byte size
    MemoryArchive damaged(ON::read3dm, bytes.data(), bytes.size());
    EXPECT_FALSE(damaged.ReadCompressedBuffer(size = data.size() * sizeof(double), back.data(), &failed_crc));
    EXPECT_TRUE(failed_crc);
}

TEST(BkBinaryArchive, IdentifiersAndColours) {
    const ON_UUID id = ON_UuidFromString("17b3ecda-17ba-4e45-9e67-a2b8d9be520d");
    EXPECT_EQ(id.Data1, 0x17b3ecdau);
    EXPECT_EQ(id.Data2, 0x17bau);
    EXPECT_EQ(id.Data3, 0x4e45u);
    EXPECT_EQ(id.Data4[0], 0x9eu);
    EXPECT_EQ(id.Data4[7], 0x0du);
    EXPECT_EQ(ON_UuidFromString("{17b3ecda-17ba-4e45-9e67-a2b8d9be520d}"), id);
    for (const char *bad : {"", "17b3ecda", "17b3ecda-17ba-4e45-9e67-a2b8d9be520", "17b3ecda_17ba-4e45-9e67-a2b8d9be520d",
                            "g7b3ecda-17ba-4e45-9e67-a2b8d9be520d"})
        EXPECT_EQ(ON_UuidFromString(bad), ON_nil_uuid) << bad;
    const ON_UUID a = ON_CreateId(), b = ON_CreateId();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.Data3 >> 12, 4);
    const ON_Color c(255, 128, 1);
    EXPECT_EQ(c.Red(), 255);
    EXPECT_EQ(c.Green(), 128);
    EXPECT_EQ(c.Blue(), 1);
    EXPECT_EQ(static_cast<unsigned int>(ON_Color::UnsetColor), 0xFFFFFFFFu);
}
