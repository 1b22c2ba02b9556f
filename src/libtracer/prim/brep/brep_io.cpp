// The B-rep object's storage: the 3dm archive image of its v5 body, description, Base64 text
// editing, bounding box, transformation and mirroring.

#include <stdio.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/brep.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/argv.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <string>

#include "../mirror_private.h"
#include "brep_private.h"
#include <nurbsolid/brep_edit.h>

// RT_MemoryArchive --------------------------------------------------------------------------------

bool RT_MemoryArchive::SeekFromCurrentPosition(int offset) {
    // Widening to 64 bits before the cast keeps the sign, so a backward seek works in unsigned
    // arithmetic: at position 10 an offset of -4 wraps round to 6.
    const uint64_t target = pos_ + static_cast<uint64_t>(static_cast<int64_t>(offset));
    // A negative target wraps to a huge unsigned value and fails like one past the end.
    if (target > buffer_.size()) return false;
    // The end itself is a legal position, where AtEnd holds and a Write appends; a refused seek
    // leaves pos_ where it was.
    pos_ = target;
    return true;
}

// A read past the end is cut short, and the caller learns this only from the returned count: with
// 10 bytes and pos_ at 8, asking for 5 copies 2, returns 2 and leaves pos_ at 10.
size_t RT_MemoryArchive::Read(size_t count, void *buffer) {
    const size_t left = pos_ < buffer_.size() ? buffer_.size() - static_cast<size_t>(pos_) : 0;
    const size_t n = count < left ? count : left;
    if (n) memcpy(buffer, buffer_.data() + pos_, n);
    pos_ += n;
    return n;
}

// Bytes go in at pos_, not at the end, so a write after a backward seek overwrites what is there,
// and the buffer grows only by the part that reaches past its end.
size_t RT_MemoryArchive::Write(size_t count, const void *buffer) {
    const size_t end = static_cast<size_t>(pos_) + count;
    if (end > buffer_.size()) {
        if (end > buffer_.capacity()) {
            // Doubling keeps many small writes from copying the buffer each time, while one large
            // write gets just what it needs: from a capacity of 100, a write ending at 150
            // reserves 200 and one ending at 500 reserves 500.
            const size_t twice = 2 * buffer_.capacity();
            buffer_.reserve(twice > end ? twice : end);
        }
        buffer_.resize(end, 0);
    }
    if (count) memcpy(buffer_.data() + pos_, buffer, count);
    pos_ = end;
    return count;
}

namespace brep_prim {

namespace {

const char *const kObjectId = "17b3ecda-17ba-4e45-9e67-a2b8d9be520d";

}  // namespace

// Wraps the B-rep in a one-object model and writes that to a memory archive. The result is
// assigned to out only after a successful write, so on false it keeps its former contents.
bool write_archive(const ON_Brep *brep, std::vector<unsigned char> &out) {
    if (!brep) return false;
    ONX_Model model;
    model.AddDefaultLayer(L"Default", ON_Color::UnsetColor);
    auto *attributes = new ON_3dmObjectAttributes();
    attributes->m_uuid = ON_UuidFromString(kObjectId);
    attributes->SetName(L"brep", true);
    // The component borrows the B-rep; the model keeps its own copy of the component.
    ON_ModelGeometryComponent *component = ON_ModelGeometryComponent::CreateForExperts(
        false, const_cast<ON_Brep *>(brep), true, attributes, nullptr);
    if (!component) {
        // No component exists to own the attributes in this case, so they are freed here;
        // otherwise the component deletes them with itself.
        delete attributes;
        return false;
    }
    model.AddModelComponent(*component, true);
    delete component;
    model.m_properties.m_RevisionHistory.NewRevision();
    model.m_properties.m_Application.m_application_name = ON_wString(L"Zarvik B-Rep primitive");

    RT_MemoryArchive archive(ON::write3dm);
    ON_TextLog error_log(stderr);
    if (!model.Write(archive, 4, &error_log)) return false;
    out = archive.bytes();
    return true;
}

// The caller owns the result. Null covers a refused archive, one without model geometry, and one
// whose first geometry component is not a B-rep; later components are not tried.
ON_Brep *read_archive(const unsigned char *bytes, size_t nbytes, bool filtered, ON_TextLog *log) {
    ON::Begin();
    RT_MemoryArchive archive(ON::read3dm);
    // A null pointer is allowed with a count of zero, which is what import passes for an external
    // without a buffer; the reader then meets an empty archive.
    if (nbytes) archive.bytes().assign(bytes, bytes + nbytes);
    ONX_Model model;
    const bool read = filtered ? model.Read(archive, 0, ON::brep_object, log) : model.Read(archive, log);
    if (!read) return nullptr;
    const ON_Brep *found = nullptr;
    if (filtered) {
        const ON_ComponentManifestItem &item =
            model.Manifest().FirstItem(ON_ModelComponent::Type::ModelGeometry);
        if (!item.IsValid()) return nullptr;
        if (model.Manifest().NextItem(item).IsValid()) zu_log("WARNING: geometry may be getting lost\n");
        const ON_ModelComponentReference ref = model.ModelGeometryComponentFromId(item.Id());
        const ON_ModelGeometryComponent *mgc = ON_ModelGeometryComponent::FromModelComponentRef(ref, nullptr);
        if (mgc) found = ON_Brep::Cast(mgc->Geometry(nullptr));
    } else {
        ONX_ModelComponentIterator it(model, ON_ModelComponent::Type::ModelGeometry);
        const ON_ModelComponentReference ref = it.FirstComponentReference();
        const ON_ModelGeometryComponent *mgc = ON_ModelGeometryComponent::FromModelComponentRef(ref, nullptr);
        if (mgc) found = ON_Brep::Cast(mgc->Geometry(nullptr));
    }
    // The found B-rep belongs to the model, which dies on return, so the caller gets a copy.
    return found ? ON_Brep::New(*found) : nullptr;
}

}  // namespace brep_prim

namespace brep_prim {

// The record takes over brep, which rt_brep_ifree later deletes. Zero-filled memory leaves the
// fields not set here at zero or null.
rt_brep_internal *new_record(ON_Brep *brep) {
    auto *bip = static_cast<rt_brep_internal *>(
        zu_calloc(1, sizeof(rt_brep_internal), "rt_brep_internal"));
    bip->magic = RT_BREP_INTERNAL_MAGIC;
    bip->brep = brep;
    return bip;
}

// A record that ip already holds is overwritten without being released, so ip must come in empty
// or with its record kept elsewhere.
void attach(struct rt_db_internal *ip, rt_brep_internal *bip) {
    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_BREP;
    ip->idb_functab = &OBJ[ID_BREP];
    ip->idb_ptr = bip;
}

}  // namespace brep_prim

namespace {

using brep_prim::attach;
using brep_prim::new_record;

// Checks both magics before handing out the record; its brep may still be null, which is left for
// the code that uses it to test.
const rt_brep_internal *record_of(const struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    const auto *bip = static_cast<const rt_brep_internal *>(ip->idb_ptr);
    RT_BREP_CK_MAGIC(bip);
    return bip;
}

}  // namespace

int rt_brep_export5(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip) {
    (void)local2mm;
    RT_CK_DB_INTERNAL(ip);
    if (ip->idb_type != ID_BREP) return -1;
    if (dbip) RT_CK_DBI(dbip);
    // An empty external is set up before the later steps that can fail, so a -1 from them leaves
    // no stale buffer pointer. A wrong object type returns earlier and leaves ep untouched.
    ep->ext_magic = ZU_EXTERNAL_MAGIC;
    ep->ext_nbytes = 0;
    ep->ext_buf = nullptr;
    const rt_brep_internal *bip = record_of(ip);
    // The archive reader refuses a B-rep that is not valid (an empty one among them), so such a
    // B-rep is not written either; its faults go where the reader would print them.
    ON_TextLog error_log(stderr);
    if (bip->brep && !bip->brep->IsValid(&error_log)) {
        error_log.Print("rt_brep_export5: a B-rep that is not valid is not written\n");
        return -1;
    }
    std::vector<unsigned char> bytes;
    if (!brep_prim::write_archive(bip->brep, bytes)) return -1;
    ep->ext_nbytes = bytes.size();
    ep->ext_buf = static_cast<uint8_t *>(zu_malloc(bytes.size() ? bytes.size() : 1,
                                                   "rt_memoryarchive createcopy"));
    if (!bytes.empty()) memcpy(ep->ext_buf, bytes.data(), bytes.size());
    return 0;
}

int rt_brep_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                    const struct db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    RT_CK_DB_INTERNAL(ip);
    // An archive the reader refuses, or one without B-rep geometry, makes no object at all.
    ON_TextLog error_log(stderr);
    ON_Brep *brep = brep_prim::read_archive(ep->ext_buf, ep->ext_buf ? ep->ext_nbytes : 0, true,
                                            &error_log);
    if (!brep) return -1;
    // The record must be attached first, because rt_brep_mat transforms the B-rep it finds in ip.
    // A null mat leaves the B-rep as read and still returns 0.
    attach(ip, new_record(brep));
    return rt_brep_mat(ip, mat, nullptr);
}

void rt_brep_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *bip = static_cast<rt_brep_internal *>(ip->idb_ptr);
    if (bip) {
        RT_BREP_CK_MAGIC(bip);
        delete bip->brep;  // a B-rep taken by preparation is null here
        bip->brep = nullptr;
        bip->magic = 0;
        zu_free(bip, "rt_brep_internal free");
    }
    ip->idb_ptr = nullptr;
}

int rt_brep_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                     double mm2local) {
    (void)mm2local;
    const rt_brep_internal *bip = record_of(ip);
    zu_vls_strcat(str, "Boundary Representation (BREP) object\n");
    if (!bip->brep) {
        if (verbose <= 99) zu_vls_strcat(str, "    use -v (verbose) for all data\n");
        return 0;
    }
    if (verbose > 99) {
        ON_wString wide;
        ON_TextLog dump(wide);
        bip->brep->Dump(dump);
        const ON_String text(wide);
        const char *s = text.Array();
        // The dump's first line is left out, as the heading above takes its place: text is added
        // from the character after the first newline, and a dump with no newline adds nothing.
        const char *nl = s ? strchr(s, '\n') : nullptr;
        if (nl) zu_vls_strcat(str, nl + 1);
    } else {
        zu_vls_strcat(str, "    use -v (verbose) for all data\n");
    }
    return 0;
}

void rt_brep_make(const struct rt_functab *ftp, struct rt_db_internal *ip, double diameter) {
    (void)diameter;
    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_BREP;
    // The type indexes the table here, so it has to be set before this check that ftp is the B-rep
    // row.
    ZU_ASSERT(&OBJ[ip->idb_type] == ftp);
    ip->idb_functab = ftp;
    ip->idb_ptr = new_record(brep_create());
}

int rt_brep_get(struct zu_vls *logstr, const struct rt_db_internal *ip, const char *attr) {
    if (attr) return -1;
    const rt_brep_internal *bip = record_of(ip);
    zu_vls_strcpy(logstr, "brep");
    std::vector<unsigned char> bytes;
    if (!brep_prim::write_archive(bip->brep, bytes)) return -1;
    char *text = zu_b64_encode_block(bytes.data(), bytes.size());
    zu_vls_printf(logstr, " \"%s\"", text);
    zu_free(text, "b64 text");
    return 0;
}

int rt_brep_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc, const char **argv) {
    RT_CK_DB_INTERNAL(ip);
    auto *bip = static_cast<rt_brep_internal *>(ip->idb_ptr);
    RT_BREP_CK_MAGIC(bip);
    // Exactly one argument is taken, the Base64 text that rt_brep_get puts in quotes; with another
    // count nothing changes and 0 is returned.
    if (argc != 1 || !argv || !argv[0]) return 0;
    unsigned char *decoded = nullptr;
    const int n = zu_b64_decode(&decoded, argv[0]);
    ON_wString wide;
    ON_TextLog read_log(wide);
    ON_Brep *brep = (n > 0 && decoded)
                        ? brep_prim::read_archive(decoded, static_cast<size_t>(n), false, &read_log)
                        : nullptr;
    if (decoded) zu_free(decoded, "b64 decoded");
    const ON_String text(wide);
    if (text.Array() && text.Length()) zu_vls_printf(logstr, "%s", text.Array());
    // Text without a B-rep keeps the old one.
    if (!brep) {
        zu_vls_strcat(logstr, "ERROR: no B-rep in the text\n");
        return 1;
    }
    delete bip->brep;
    bip->brep = brep;
    return 0;
}

int rt_brep_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip) {
    (void)ps;
    (void)ip;
    return 0;
}

int rt_brep_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct zn_tol *tol) {
    (void)tol;
    const rt_brep_internal *bip = record_of(ip);
    // Without a B-rep, min and max stay unset. The box is not grown by a tolerance, unlike the one
    // set_bounds makes for ray tracing.
    if (!bip->brep) return -1;
    const ON_BoundingBox box = bip->brep->BoundingBox();
    VSET(*min, box.m_min.x, box.m_min.y, box.m_min.z);
    VSET(*max, box.m_max.x, box.m_max.y, box.m_max.z);
    return 0;
}

int rt_brep_mat(struct rt_db_internal *op, const mat_t mat, const struct rt_db_internal *ip) {
    if (!op || !mat) return 0;
    if (ip && ip != op) {
        zu_log("rt_brep_mat:  alignment of points between multiple breps is unsupported - input "
               "brep must be the same as the output brep.\n");
        return 1;
    }
    RT_CK_DB_INTERNAL(op);
    auto *bip = static_cast<rt_brep_internal *>(op->idb_ptr);
    RT_BREP_CK_MAGIC(bip);
    const ON_Xform xform(mat);
    if (xform.IsIdentity(0.0) || !bip->brep) return 0;
    // Works in place on the B-rep. Scaling x by -1 has determinant -1 and needs the flip below; a
    // plain rotation has +1 and does not.
    bip->brep->Transform(xform);
    // A mirroring matrix turns the faces inside out; reversing them keeps the normals outward.
    if (zn_mat_det3(mat) < 0.0) bip->brep->Flip();
    return 0;
}

int rt_brep_mirror(struct rt_db_internal *ip, const plane_t plane) {
    RT_CK_DB_INTERNAL(ip);
    mat_t m;
    // A reflection has a negative determinant, so rt_brep_mat also flips the faces; the null
    // source means the change is made in place.
    mirror::matrix(m, plane);
    return rt_brep_mat(ip, m, nullptr);
}
