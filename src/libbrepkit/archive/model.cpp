// Models: properties, settings, layers and geometry components, and the 3dm archive they are
// written to and read from: the start section, the tables in their fixed order and the end mark.
#include <brepkit/brep.h>
#include <brepkit/model.h>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

// The 3dm versions read.
constexpr int kOldestRead = 4;
// Both bounds are inclusive: Read refuses a start section whose version is below 4 or above 8. The
// failure message there spells out "versions 4 to 8", so its text has to change together with
// these two constants.
constexpr int kNewestRead = 8;
// The comment of the start section of archives this toolkit writes.
constexpr char kStartComment[] = "Zarvik libbrepkit 3dm writer";
// A time: seconds, minutes, hours, day of the month, month, years since 1900, day of the week and
// day of the year.
bool put_time(ON_BinaryArchive &a, const struct tm &t) {
    // The chain stops at the first write that fails, so a false return can leave some of the eight
    // ints in the archive. get_time reads them in this same order, and a change to one needs the
    // same change in the other.
    return a.WriteInt(t.tm_sec) && a.WriteInt(t.tm_min) && a.WriteInt(t.tm_hour) && a.WriteInt(t.tm_mday) &&
           a.WriteInt(t.tm_mon) && a.WriteInt(t.tm_year) && a.WriteInt(t.tm_wday) && a.WriteInt(t.tm_yday);
}
bool get_time(ON_BinaryArchive &a, struct tm &t) {
    // The archive holds eight fields of the struct. Clearing it first keeps the others, such as
    // tm_isdst, from carrying over whatever the caller's object held before.
    t = {};
    return a.ReadInt(&t.tm_sec) && a.ReadInt(&t.tm_min) && a.ReadInt(&t.tm_hour) && a.ReadInt(&t.tm_mday) &&
           a.ReadInt(&t.tm_mon) && a.ReadInt(&t.tm_year) && a.ReadInt(&t.tm_wday) && a.ReadInt(&t.tm_yday);
}

// The tables in the order they are written.
struct TableInfo {
    // The chunk type that Write opens the table with and by which Read recognises it.
    unsigned int typecode;
    // The bits that ONX_Model::Read tests against its table filter; a filter of 0 takes every
    // table.
    ON_3dmArchiveTableType type;
};
// Write goes through the rows from top to bottom, so the order of rows is the order in the
// archive. Read just looks a type code up here and accepts the tables in whatever order they come;
// a table whose code has no row is passed over.
constexpr TableInfo kTables[] = {
    {ON_3dmTypecode::PROPERTIES_TABLE, ON_3dmArchiveTableType::properties_table},
    {ON_3dmTypecode::SETTINGS_TABLE, ON_3dmArchiveTableType::settings_table},
    {ON_3dmTypecode::BITMAP_TABLE, ON_3dmArchiveTableType::bitmap_table},
    {ON_3dmTypecode::TEXTURE_MAPPING_TABLE, ON_3dmArchiveTableType::texture_mapping_table},
    {ON_3dmTypecode::MATERIAL_TABLE, ON_3dmArchiveTableType::material_table},
    {ON_3dmTypecode::LINETYPE_TABLE, ON_3dmArchiveTableType::linetype_table},
    {ON_3dmTypecode::LAYER_TABLE, ON_3dmArchiveTableType::layer_table},
    {ON_3dmTypecode::GROUP_TABLE, ON_3dmArchiveTableType::group_table},
    {ON_3dmTypecode::FONT_TABLE, ON_3dmArchiveTableType::text_style_table},
    {ON_3dmTypecode::DIMSTYLE_TABLE, ON_3dmArchiveTableType::dimension_style_table},
    {ON_3dmTypecode::LIGHT_TABLE, ON_3dmArchiveTableType::light_table},
    {ON_3dmTypecode::HATCHPATTERN_TABLE, ON_3dmArchiveTableType::hatchpattern_table},
    {ON_3dmTypecode::INSTANCE_DEFINITION_TABLE, ON_3dmArchiveTableType::instance_definition_table},
    {ON_3dmTypecode::OBJECT_TABLE, ON_3dmArchiveTableType::object_table},
    {ON_3dmTypecode::HISTORYRECORD_TABLE, ON_3dmArchiveTableType::historyrecord_table},
    {ON_3dmTypecode::USER_TABLE, ON_3dmArchiveTableType::user_table},
};

// Restores an archive's error log when a model call ends.
class LogScope {
public:
    // The old log is fetched in the initialiser list, before the new one is set. With a null log
    // the archive keeps its own, and the destructor merely sets that one again.
    LogScope(ON_BinaryArchive &a, ON_TextLog *log) : a_(a), old_(a.ArchiveErrorLog()) {
        if (log) a.SetArchiveErrorLog(log);
    }
    // Runs on whichever return ends the call, so Write and Read need no restoring code at their
    // many exits.
    ~LogScope() { a_.SetArchiveErrorLog(old_); }
    // A copy would put the log back a second time, at the end of its own lifetime.
    LogScope(const LogScope &) = delete;
    LogScope &operator=(const LogScope &) = delete;

private:
    ON_BinaryArchive &a_;
    // Borrowed from the archive: it is put back and not deleted.
    ON_TextLog *old_;
};

}  // namespace

// ---- properties and settings ----

int ON_3dmRevisionHistory::NewRevision() {
    // The time is broken down as UTC, so the stored fields do not depend on the time zone of the
    // machine.
    const std::time_t now = std::time(nullptr);
    struct tm t = {};
    gmtime_r(&now, &t);
    // The creation time is set once, by the first revision. From a count of 0 the first call sets
    // both times to the same moment and returns 1; the second moves the last edit time alone and
    // returns 2.
    if (m_revision_count == 0) m_create_time = t;
    m_last_edit_time = t;
    return ++m_revision_count;
}
bool ON_3dmRevisionHistory::Write(ON_BinaryArchive &a) const {
    return a.Write3dmChunkVersion(1, 0) && a.WriteString(m_sCreatedBy) && put_time(a, m_create_time) &&
           a.WriteString(m_sLastEditedBy) && put_time(a, m_last_edit_time) && a.WriteInt(m_revision_count);
}
// The fields go straight into this object, so a failure half way leaves it partly changed.
// Read3dmProperties therefore reads into a temporary and takes it over once the record is
// complete. A major version other than 1 stops the chain before the first field is touched.
bool ON_3dmRevisionHistory::Read(ON_BinaryArchive &a) {
    int major = 0, minor = 0;
    return a.Read3dmChunkVersion(&major, &minor) && major == 1 && a.ReadString(m_sCreatedBy) && get_time(a, m_create_time) &&
           a.ReadString(m_sLastEditedBy) && get_time(a, m_last_edit_time) && a.ReadInt(&m_revision_count);
}
// Notes: whether the text is HTML, the text, whether it shows and its window (unused here).
bool ON_3dmNotes::Write(ON_BinaryArchive &a) const {
    return a.Write3dmChunkVersion(1, 0) && a.WriteInt(m_bHTML ? 1 : 0) && a.WriteString(m_notes) &&
           a.WriteInt(m_bVisible ? 1 : 0) && a.WriteInt(0) && a.WriteInt(0) && a.WriteInt(0) && a.WriteInt(0);
}
bool ON_3dmNotes::Read(ON_BinaryArchive &a) {
    int major = 0, minor = 0, html = 0, visible = 0;
    // The window is not kept, yet its four ints must be read: Read3dmProperties drops a record
    // that still has bytes left, so stopping after the visibility flag would lose the notes as
    // well.
    int window[4];
    if (!a.Read3dmChunkVersion(&major, &minor) || major != 1 || !a.ReadInt(&html) || !a.ReadString(m_notes) ||
        !a.ReadInt(&visible))
        return false;
    for (int &w : window)
        if (!a.ReadInt(&w)) return false;
    // The flags are stored as whole ints, and a value other than 0 counts as true.
    m_bHTML = html != 0;
    m_bVisible = visible != 0;
    return true;
}
bool ON_3dmApplication::Write(ON_BinaryArchive &a) const {
    return a.Write3dmChunkVersion(1, 0) && a.WriteString(m_application_name) && a.WriteString(m_application_URL) &&
           a.WriteString(m_application_details);
}
// A later minor version with more fields passes the version test but leaves bytes unread, and
// Read3dmProperties then keeps its default application entry instead of this one.
bool ON_3dmApplication::Read(ON_BinaryArchive &a) {
    int major = 0, minor = 0;
    return a.Read3dmChunkVersion(&major, &minor) && major == 1 && a.ReadString(m_application_name) &&
           a.ReadString(m_application_URL) && a.ReadString(m_application_details);
}
// Units and tolerances: the record's version, the unit system, the three tolerances, then the
// display settings (decimal display, 3 digits, the absolute tolerance again, no flags).
bool ON_3dmSettings::Write(ON_BinaryArchive &a) const {
    // The 102 has to stay within the range of 100 to 199 that Read accepts. The absolute tolerance
    // is written twice, first as the model's tolerance and then as part of the display settings.
    return a.WriteInt(102) && a.WriteInt(m_unit_system) && a.WriteDouble(m_absolute_tolerance) &&
           a.WriteDouble(m_angle_tolerance) && a.WriteDouble(m_relative_tolerance) && a.WriteInt(0) && a.WriteInt(3) &&
           a.WriteDouble(m_absolute_tolerance) && a.WriteInt(0);
}
bool ON_3dmSettings::Read(ON_BinaryArchive &a) {
    int version = 0;
    // A record of version 102 is accepted and one of 200 is refused before the unit system is
    // read. Reading stops after the relative tolerance; the display settings stay unread and are
    // passed over when the caller closes the record's chunk.
    return a.ReadInt(&version) && version >= 100 && version < 200 && a.ReadInt(&m_unit_system) &&
           a.ReadDouble(&m_absolute_tolerance) && a.ReadDouble(&m_angle_tolerance) && a.ReadDouble(&m_relative_tolerance);
}

namespace {
// The version of the writing toolkit in the properties (that of the 3dm files read as reference).
// Readers take the newer layouts of version 6 on only from writers that give the newer form of
// this number.
constexpr int64_t kToolkitVersion = 202609088;
// Larger than 2147483647, the greatest signed 32-bit value, so it must stay in a 64-bit type until
// it reaches the archive.
constexpr int64_t kToolkitVersion6 = 2425133316;

// Wraps a body in a chunk of its own. When the body fails, the chunk is not ended, so a false
// result means the archive can't be continued and the callers give up the whole write.
template <class F>
bool write_chunk(ON_BinaryArchive &a, unsigned int typecode, F &&body) {
    return a.BeginWrite3dmChunk(typecode) && body() && a.EndWrite3dmChunk();
}
}  // namespace

bool ON_BinaryArchive::Write3dmProperties(const ON_3dmProperties &p) {
    // The version entry and the end-of-table mark are short chunks, which carry a value and have
    // no end of their own. The one EndWrite3dmChunk call at the bottom therefore closes the table
    // opened on this line, not the end mark. The version entry's value depends on the archive
    // version, which is why the start section has to be written first.
    return BeginWrite3dmChunk(ON_3dmTypecode::PROPERTIES_TABLE) &&
           BeginWrite3dmChunk(ON_3dmTypecode::PROPERTIES_OPENNURBS_VERSION,
                              Archive3dmVersion() >= 6 ? kToolkitVersion6 : kToolkitVersion) &&
           write_chunk(*this, ON_3dmTypecode::PROPERTIES_REVISIONHISTORY, [&] { return p.m_RevisionHistory.Write(*this); }) &&
           write_chunk(*this, ON_3dmTypecode::PROPERTIES_NOTES, [&] { return p.m_Notes.Write(*this); }) &&
           write_chunk(*this, ON_3dmTypecode::PROPERTIES_APPLICATION, [&] { return p.m_Application.Write(*this); }) &&
           BeginWrite3dmChunk(ON_3dmTypecode::ENDOFTABLE) && EndWrite3dmChunk();
}

// Walks the records of the table whose chunk is open until its end-of-table mark, handing each
// record's type code to the reader (which reads the body or leaves it to be skipped).
template <class F>
static bool read_table_records(ON_BinaryArchive &a, F &&reader) {
    // The loop is bounded by the table's own chunk, so a missing end mark cannot make it run on
    // into the next table.
    while (a.BytesLeftInChunk() > 0) {
        unsigned int tc = 0;
        int64_t value = 0;
        if (!a.BeginRead3dmChunk(&tc, &value)) return false;
        // The end mark needs no EndRead3dmChunk call. The table's chunk stays open here, and
        // closing it is left to the caller on success and on failure alike.
        if (tc == ON_3dmTypecode::ENDOFTABLE) return true;
        // Short chunks are complete once begun. Ending one would close the table's chunk instead.
        if (tc & ON_3dmTypecode::SHORT) continue;
        // The result is held back so that the record is closed before it is judged. Closing also
        // passes over what the reader left unread, which is how a reader can skip a record just by
        // returning true.
        const bool ok = reader(tc);
        if (!a.EndRead3dmChunk() || !ok) return false;
    }
    // Reached when the table's bytes run out, and also for a table of no bytes at all: even an
    // empty table must hold its end mark.
    return a.Fail("a table ends without its end mark");
}

bool ON_BinaryArchive::Read3dmProperties(ON_3dmProperties &p) {
    // Starting from a fresh object means that a record that is absent or passed over leaves
    // default values, not those of an earlier read.
    p = ON_3dmProperties();
    unsigned int tc = 0;
    int64_t value = 0;
    if (!BeginRead3dmChunk(&tc, &value)) return false;
    if (tc != ON_3dmTypecode::PROPERTIES_TABLE) {
        // A long chunk that turns out to be another table is closed again before the failure is
        // reported; a short one has nothing to close.
        if (!(tc & ON_3dmTypecode::SHORT)) EndRead3dmChunk();
        return Fail("no properties table after the start section");
    }
    // A record of another layout is passed over; one of a known layout is read to its end so
    // that its CRC is checked.
    const bool ok = read_table_records(*this, [&](unsigned int rec) {
        // Reads into a temporary and copies it to the target when the record was understood and
        // used up to its last byte. It returns true in either case, so a record that cannot be
        // used costs its own values and not the table.
        auto read = [&](auto &item, auto &target) {
            if (item.Read(*this) && BytesLeftInChunk() == 0) target = item;
            return true;
        };
        if (rec == ON_3dmTypecode::PROPERTIES_REVISIONHISTORY) {
            ON_3dmRevisionHistory h;
            return read(h, p.m_RevisionHistory);
        }
        if (rec == ON_3dmTypecode::PROPERTIES_NOTES) {
            ON_3dmNotes n;
            return read(n, p.m_Notes);
        }
        if (rec == ON_3dmTypecode::PROPERTIES_APPLICATION) {
            ON_3dmApplication app;
            return read(app, p.m_Application);
        }
        // Record types without a branch above, such as those of other writers, are left for
        // read_table_records to skip.
        return true;
    });
    // The call comes before the flag so that the table's chunk is closed even when one of its
    // records failed.
    return EndRead3dmChunk() && ok;
}

// ---- attributes and components ----

const ON_ClassId ON_3dmObjectAttributes::m_ON_3dmObjectAttributes_class_id{"ON_3dmObjectAttributes",
                                                                          &ON_Object::m_ON_Object_class_id};
const ON_ClassId *ON_3dmObjectAttributes::ClassId() const { return &m_ON_3dmObjectAttributes_class_id; }

// With bFixInvalidName set, spaces and tabs at both ends are cut and those inside are kept. In "
// a b " the first other character is at 2 and the last at 4, so substr(2, 3) gives "a b". A name
// of blanks alone becomes empty. The result is true in every case.
bool ON_3dmObjectAttributes::SetName(const wchar_t *name, bool bFixInvalidName) {
    ON_wString n(name);
    if (bFixInvalidName) {
        // Leading and trailing blanks are dropped.
        std::wstring s = n.Str();
        const auto b = s.find_first_not_of(L" \t");
        const auto e = s.find_last_not_of(L" \t");
        s = b == std::wstring::npos ? std::wstring() : s.substr(b, e - b + 1);
        n = ON_wString(s.c_str());
    }
    m_name = n;
    return true;
}

void ON_3dmObjectAttributes::Dump(ON_TextLog &log) const {
    log.Print("ON_3dmObjectAttributes\n");
    // The temporary narrow string lives until the end of the whole statement, so the pointer from
    // Array stays good while Print uses it.
    log.Print("name = \"%s\"\n", ON_String(m_name).Array());
    log.Print("layer index = %d\n", m_layer_index);
    log.Print("color = (%d, %d, %d), source %u\n", m_color.Red(), m_color.Green(), m_color.Blue(),
              static_cast<unsigned int>(m_color_source));
}

namespace {
// Fields of the attributes and layer layouts that this toolkit does not keep; they are written
// with the values a new object or layer has.
const unsigned char kAttributesStyle[24] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f, 1, 0, 0, 0};
// Write and Read both take the length of this block from sizeof. Adding or removing a byte changes
// the layout for both, and archives written earlier would no longer be read correctly. Read
// discards the contents.
const unsigned char kAttributesDisplay[40] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0};
const unsigned char kAttributesExtra[19] = {1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0};
const unsigned char kLayerExtra[12] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const unsigned char kLayerTail[17] = {};
}  // namespace

// The attributes' layout: identifier, layer, material, colour, line style, the mode and the sources
// of colour, line type and material, the name, then display settings.
bool ON_3dmObjectAttributes::Write(ON_BinaryArchive &a) const {
    // Version 5 is the first that gets the layout of items. Read doesn't look at the archive's
    // version but at the major number in front of the record, 1 or 2, so either layout is
    // understood wherever it occurs.
    if (a.Archive3dmVersion() >= 5) return WriteItems(a);
    return a.Write3dmChunkVersion(1, 8) && a.WriteUuid(m_uuid) && a.WriteInt(m_layer_index) && a.WriteInt(m_material_index) &&
           a.WriteColor(m_color) && a.WriteByte(sizeof kAttributesStyle, kAttributesStyle) && a.WriteChar(static_cast<unsigned char>(m_mode)) &&
           a.WriteChar(static_cast<unsigned char>(m_color_source)) && a.WriteChar(0) &&
           a.WriteChar(static_cast<unsigned char>(m_material_source)) && a.WriteString(m_name) &&
           a.WriteByte(sizeof kAttributesDisplay, kAttributesDisplay) && a.BeginWrite3dmChunk(0x40008000u) &&
           a.WriteByte(sizeof kAttributesExtra, kAttributesExtra) && a.EndWrite3dmChunk();
}

bool ON_3dmObjectAttributes::Read(ON_BinaryArchive &a) {
    int major = 0, minor = 0;
    unsigned char style[sizeof kAttributesStyle], mode = 0, cs = 0, lts = 0, ms = 0;
    if (!a.Read3dmChunkVersion(&major, &minor)) return false;
    // The version is already consumed here, so ReadItems starts directly at the identifier.
    if (major == 2) return ReadItems(a);
    // Minor versions above 8 are let through: the fields up to the name are read as in 1.8 and the
    // rest is left to the closing of the chunk.
    if (major != 1 || minor < 8) return a.Fail("attributes of layout %d.%d are not known", major, minor);
    if (!a.ReadUuid(m_uuid) || !a.ReadInt(&m_layer_index) || !a.ReadInt(&m_material_index) || !a.ReadColor(m_color) ||
        !a.ReadByte(sizeof style, style) || !a.ReadChar(&mode) || !a.ReadChar(&cs) || !a.ReadChar(&lts) || !a.ReadChar(&ms) ||
        !a.ReadString(m_name))
        return false;
    // Both bytes are checked before they are cast to their enumerations below. For the colour
    // source 0 to 3 are accepted; for the material source 2 is refused as well.
    if (cs > 3 || ms > 3 || ms == 2) return a.Fail("attributes with colour source %u and material source %u", cs, ms);
    // Layout 1.8 is read to its last byte, which lets the record's CRC be checked when its chunk
    // is closed. The contents are thrown away.
    if (minor == 8) {
        unsigned char display[sizeof kAttributesDisplay], extra[sizeof kAttributesExtra];
        unsigned int tc = 0;
        int64_t value = 0;
        if (!a.ReadByte(sizeof display, display) || !a.BeginRead3dmChunk(&tc, &value) || tc != 0x40008000u ||
            !a.ReadByte(sizeof extra, extra) || !a.EndRead3dmChunk())
            return a.Fail("an object's display settings are damaged");
    }
    // An unknown mode is not an error, unlike an unknown source: the object is treated as a normal
    // one.
    m_mode = mode <= ON::idef_object ? static_cast<ON::object_mode>(mode) : ON::normal_object;
    m_color_source = static_cast<ON_ObjectColorSource>(cs);
    m_material_source = static_cast<ON_ObjectMaterialSource>(ms);
    return true;
}

namespace {
// The items of the attributes' newer layout, each a code byte and its value; code 0 ends them.
enum AttributeItem : unsigned char {
    // The codes are part of the archive format, so they must keep their numbers. There is no entry
    // for 3; ReadItems treats it like any other unlisted code and stops there.
    item_end = 0,
    item_name = 1,
    item_url = 2,
    item_material_index = 4,
    item_linetype_index = 5,
    item_color = 6,
    item_plot_color = 7,
    item_plot_weight = 8,
    item_decoration = 9,
    item_wire_density = 10,
    item_visible = 11,
    item_mode = 12,
    item_color_source = 13,
    item_plot_color_source = 14,
    item_plot_weight_source = 15,
    item_material_source = 16,
    item_linetype_source = 17,
};
}  // namespace

// The newer layout: identifier and layer, then the items that differ from a new object's values.
bool ON_3dmObjectAttributes::WriteItems(ON_BinaryArchive &a) const {
    // Identifier and layer are written unconditionally; each item after them appears when its
    // value differs from the default tested for. A nameless object with default values thus takes
    // the version, the two fixed fields and one end byte. Since defaults are left out, the reader
    // must start from a fresh object.
    if (!a.Write3dmChunkVersion(2, 13) || !a.WriteUuid(m_uuid) || !a.WriteInt(m_layer_index)) return false;
    // Once a write has failed, the flag keeps the later items from being written, so no item
    // follows a broken one.
    bool ok = true;
    if (!m_name.IsEmpty()) ok = ok && a.WriteChar(item_name) && a.WriteString(m_name);
    if (m_material_index != -1) ok = ok && a.WriteChar(item_material_index) && a.WriteInt(m_material_index);
    if (m_color != ON_Color(0, 0, 0)) ok = ok && a.WriteChar(item_color) && a.WriteColor(m_color);
    if (m_mode != ON::normal_object) ok = ok && a.WriteChar(item_mode) && a.WriteChar(static_cast<unsigned char>(m_mode));
    if (m_color_source != ON_ObjectColorSource::color_from_layer)
        ok = ok && a.WriteChar(item_color_source) && a.WriteChar(static_cast<unsigned char>(m_color_source));
    if (m_material_source != ON_ObjectMaterialSource::material_from_layer)
        ok = ok && a.WriteChar(item_material_source) && a.WriteChar(static_cast<unsigned char>(m_material_source));
    return ok && a.WriteChar(item_end);
}

// Items this toolkit does not keep are read over while their size is known; at an item of
// another kind the rest of the record is passed over with what was read so far.
bool ON_3dmObjectAttributes::ReadItems(ON_BinaryArchive &a) {
    if (!a.ReadUuid(m_uuid) || !a.ReadInt(&m_layer_index)) return false;
    for (;;) {
        // The end code may be missing: a record whose bytes run out exactly between two items
        // counts as complete.
        if (a.BytesLeftInChunk() == 0) return true;
        unsigned char item = 0, c = 0;
        int i = 0;
        double d = 0.0;
        ON_wString text;
        ON_Color color;
        if (!a.ReadChar(&item)) return false;
        switch (item) {
        case item_end:
            return true;
        case item_name:
            if (!a.ReadString(m_name)) return false;
            break;
        case item_url:
            if (!a.ReadString(text)) return false;
            break;
        case item_material_index:
            if (!a.ReadInt(&m_material_index)) return false;
            break;
        // Items of the same size share a branch. Their values land in locals that are dropped;
        // what matters is that the position moves on by the right number of bytes to the next
        // code.
        case item_linetype_index:
        case item_wire_density:
            if (!a.ReadInt(&i)) return false;
            break;
        case item_color:
            if (!a.ReadColor(m_color)) return false;
            break;
        case item_plot_color:
            if (!a.ReadColor(color)) return false;
            break;
        case item_plot_weight:
            if (!a.ReadDouble(&d)) return false;
            break;
        case item_mode:
            if (!a.ReadChar(&c)) return false;
            // The mode is taken from the low four bits, so 0x12 is read as 2. The older layout
            // compares the whole byte instead. A value beyond idef_object falls back to a normal
            // object.
            m_mode = (c & 0x0F) <= ON::idef_object ? static_cast<ON::object_mode>(c & 0x0F) : ON::normal_object;
            break;
        case item_color_source:
            if (!a.ReadChar(&c)) return false;
            if (c > 3) return a.Fail("attributes with colour source %u", c);
            m_color_source = static_cast<ON_ObjectColorSource>(c);
            break;
        case item_material_source:
            if (!a.ReadChar(&c)) return false;
            // The same limits as in the older layout: 0, 1 and 3 pass. The check has to come
            // before the cast.
            if (c > 3 || c == 2) return a.Fail("attributes with material source %u", c);
            m_material_source = static_cast<ON_ObjectMaterialSource>(c);
            break;
        case item_decoration:
        case item_visible:
        case item_plot_color_source:
        case item_plot_weight_source:
        case item_linetype_source:
            if (!a.ReadChar(&c)) return false;
            break;
        default:
            // The size of an unlisted item is not known, so the code after it cannot be found.
            // Fields read up to here are kept, the others hold their earlier values, and closing
            // the chunk passes over the remainder.
            return true;
        }
    }
}

const ON_ClassId ON_Layer::m_ON_Layer_class_id{"ON_Layer", &ON_Object::m_ON_Object_class_id};
const ON_ClassId *ON_Layer::ClassId() const { return &m_ON_Layer_class_id; }
const ON_Layer *ON_Layer::Cast(const ON_Object *p) { return dynamic_cast<const ON_Layer *>(p); }

// The layer's layout: mode, index, IGES level, material, a reserved value, colour, line style,
// name, visibility, line type, plot colour and weight, identifiers of the layer and its parent,
// then settings this toolkit does not keep.
bool ON_Layer::Write(ON_BinaryArchive &a) const {
    // Read takes the fields back one by one, so the order and width of each write here count.
    // Constants stand for fields that ON_Layer does not keep. The layout number 1.15 tells Read
    // that the chunk and the tail at the end are present in exactly this form.
    return a.Write3dmChunkVersion(1, 15) && a.WriteInt(0) && a.WriteInt(Index()) && a.WriteInt(-1) &&
           a.WriteInt(m_material_index) && a.WriteInt(0) && a.WriteColor(m_color) && a.WriteInt(0) && a.WriteInt(0) &&
           a.WriteInt(0) && a.WriteDouble(1.0) && a.WriteString(Name()) && a.WriteChar(1) && a.WriteInt(-1) &&
           a.WriteColor(m_plot_color) && a.WriteDouble(0.0) && a.WriteChar(0) && a.WriteUuid(Id()) &&
           a.WriteUuid(m_parent_id) && a.WriteChar(1) && a.BeginWrite3dmChunk(0x40008000u) &&
           a.WriteByte(sizeof kLayerExtra, kLayerExtra) && a.EndWrite3dmChunk() && a.WriteByte(sizeof kLayerTail, kLayerTail);
}

bool ON_Layer::Read(ON_BinaryArchive &a) {
    int major = 0, minor = 0, mode = 0, index = 0, iges = 0, reserved = 0, style[3], linetype = 0;
    double scale = 0.0, weight = 0.0;
    unsigned char visible = 0, flag = 0;
    ON_UUID id;
    ON_wString name;
    if (!a.Read3dmChunkVersion(&major, &minor)) return false;
    // Layouts before 15 lack fields that the long chain below reads without asking, so they are
    // refused. Later ones are accepted on the footing that they add to the end.
    if (major != 1 || minor < 15) return a.Fail("layers of layout %d.%d are not known", major, minor);
    if (!a.ReadInt(&mode) || !a.ReadInt(&index) || !a.ReadInt(&iges) || !a.ReadInt(&m_material_index) ||
        !a.ReadInt(&reserved) || !a.ReadColor(m_color) || !a.ReadInt(&style[0]) || !a.ReadInt(&style[1]) ||
        !a.ReadInt(&style[2]) || !a.ReadDouble(&scale) || !a.ReadString(name) || !a.ReadChar(&visible) ||
        !a.ReadInt(&linetype) || !a.ReadColor(m_plot_color) || !a.ReadDouble(&weight) || !a.ReadChar(&flag) ||
        !a.ReadUuid(id) || !a.ReadUuid(m_parent_id))
        return false;
    // The rest of the layout this toolkit writes is read to its end (so that the record's CRC is
    // checked); that of newer layouts is passed over.
    if (minor == 15) {
        unsigned char extra[sizeof kLayerExtra], tail[sizeof kLayerTail];
        unsigned int tc = 0;
        int64_t value = 0;
        // The type of the nested chunk is checked before its contents, and the chunk must be
        // closed before the tail, which lies outside it in the layer's own record.
        if (!a.ReadChar(&flag) || !a.BeginRead3dmChunk(&tc, &value) || tc != 0x40008000u ||
            !a.ReadByte(sizeof extra, extra) || !a.EndRead3dmChunk() || !a.ReadByte(sizeof tail, tail))
            return a.Fail("a layer's settings are damaged");
    }
    // Identifier, index and name are handed over after the last check. The colours, the material
    // index and the parent are read straight into the members, so a layer whose Read failed is to
    // be discarded, as ReadComponentTable does.
    SetId(id);
    SetIndex(index);
    SetName(name.Array());
    return true;
}

const ON_ClassId ON_ModelGeometryComponent::m_ON_ModelGeometryComponent_class_id{"ON_ModelGeometryComponent",
                                                                                  &ON_Object::m_ON_Object_class_id};
const ON_ClassId *ON_ModelGeometryComponent::ClassId() const { return &m_ON_ModelGeometryComponent_class_id; }

// The assignment begins with Release, which looks at the pointers and their ownership flags. These
// must have their initial null and false values before the body runs.
ON_ModelGeometryComponent::ON_ModelGeometryComponent(const ON_ModelGeometryComponent &src) : ON_ModelComponent(src) {
    *this = src;
}

ON_ModelGeometryComponent &ON_ModelGeometryComponent::operator=(const ON_ModelGeometryComponent &src) {
    // Without this test Release would delete the very geometry and attributes that are about to be
    // copied.
    if (this == &src) return *this;
    Release();
    ON_ModelComponent::operator=(src);
    if (src.m_geometry) {
        // The copy gets geometry of its own and owns it, even if the source only borrowed its
        // pointer. A duplicate that is not geometry is deleted and the component is left without
        // any.
        ON_Object *o = src.m_geometry->DuplicateObject();
        m_geometry = dynamic_cast<ON_Geometry *>(o);
        if (!m_geometry) delete o;
        m_manage_geometry = true;
    }
    if (src.m_attributes) {
        m_attributes = new ON_3dmObjectAttributes(*src.m_attributes);
        m_manage_attributes = true;
    }
    return *this;
}

ON_ModelGeometryComponent::~ON_ModelGeometryComponent() { Release(); }

// Deletes what is owned, forgets what is borrowed, and clears the flags as well, so that calling
// it again does nothing. The destructor, the assignment and CreateForExperts rely on this.
void ON_ModelGeometryComponent::Release() {
    if (m_manage_geometry) delete m_geometry;
    if (m_manage_attributes) delete m_attributes;
    m_geometry = nullptr;
    m_attributes = nullptr;
    m_manage_geometry = m_manage_attributes = false;
}

ON_ModelGeometryComponent *ON_ModelGeometryComponent::CreateForExperts(bool bManageGeometry, ON_Object *geometry_object,
                                                                       bool bManageAttributes,
                                                                       ON_3dmObjectAttributes *attributes,
                                                                       ON_ModelGeometryComponent *component) {
    // A null object and one that is not geometry both end here. Nothing has been taken over yet,
    // so the caller still has to delete the object and the attributes.
    auto *geometry = dynamic_cast<ON_Geometry *>(geometry_object);
    if (!geometry) return nullptr;
    // With a null component a new one is allocated and belongs to the caller; otherwise the given
    // one is filled and returned.
    ON_ModelGeometryComponent *c = component ? component : new ON_ModelGeometryComponent();
    // Whatever the component held before is let go first, otherwise owned geometry would leak when
    // its pointer is overwritten.
    c->Release();
    c->m_geometry = geometry;
    c->m_manage_geometry = bManageGeometry;
    c->m_attributes = attributes;
    c->m_manage_attributes = attributes && bManageAttributes;
    // Identifier and name are copied from the attributes at this moment. Later changes to the
    // attributes do not reach the component by themselves, and AddOwned writes a new identifier
    // back to them for that reason.
    c->SetId(attributes ? attributes->m_uuid : ON_nil_uuid);
    c->SetName(attributes ? attributes->Name().Array() : L"");
    return c;
}

const ON_ModelGeometryComponent *ON_ModelGeometryComponent::FromModelComponentRef(const ON_ModelComponentReference &ref,
                                                                                  const ON_ModelGeometryComponent *none) {
    // The cast gives null for an empty reference and for a component of another kind, so one test
    // covers both.
    const auto *c = dynamic_cast<const ON_ModelGeometryComponent *>(ref.ModelComponent());
    return c ? c : none;
}

const ON_Geometry *ON_ModelGeometryComponent::Geometry(const ON_Geometry *none) const {
    return m_geometry ? m_geometry : none;
}

const ON_3dmObjectAttributes *ON_ModelGeometryComponent::Attributes(const ON_3dmObjectAttributes *none) const {
    return m_attributes ? m_attributes : none;
}

// ---- materials and instance definitions ----

const ON_ClassId ON_Material::m_ON_Material_class_id{"ON_Material", &ON_Object::m_ON_Object_class_id};
const ON_Material ON_Material::Default;
const ON_ClassId *ON_Material::ClassId() const { return &m_ON_Material_class_id; }
const ON_Material *ON_Material::Cast(const ON_Object *p) { return dynamic_cast<const ON_Material *>(p); }
const ON_Material *ON_Material::FromModelComponentRef(const ON_ModelComponentReference &ref, const ON_Material *none) {
    const auto *m = dynamic_cast<const ON_Material *>(ref.ModelComponent());
    return m ? m : none;
}

const ON_ClassId ON_InstanceDefinition::m_ON_InstanceDefinition_class_id{"ON_InstanceDefinition",
                                                                          &ON_Object::m_ON_Object_class_id};
const ON_ClassId *ON_InstanceDefinition::ClassId() const { return &m_ON_InstanceDefinition_class_id; }
const ON_InstanceDefinition *ON_InstanceDefinition::Cast(const ON_Object *p) {
    return dynamic_cast<const ON_InstanceDefinition *>(p);
}
const ON_InstanceDefinition *ON_InstanceDefinition::FromModelComponentRef(const ON_ModelComponentReference &ref,
                                                                          const ON_InstanceDefinition *none) {
    const auto *d = dynamic_cast<const ON_InstanceDefinition *>(ref.ModelComponent());
    return d ? d : none;
}
bool ON_InstanceDefinition::IsInstanceGeometryId(const ON_UUID &id) const {
    return std::find(m_object_uuid.begin(), m_object_uuid.end(), id) != m_object_uuid.end();
}

namespace {
constexpr unsigned int kAnonymousChunk = 0x40008000u;
// The instance definition's header chunk has this type of its own, whereas the material's header
// uses the anonymous type.
constexpr unsigned int kComponentChunk = 0x40008002u;

// An anonymous chunk whose body starts with its layout version as two ints.
template <class F>
bool write_versioned_chunk(ON_BinaryArchive &a, int major, int minor, F &&body) {
    return a.BeginWrite3dmChunk(kAnonymousChunk) && a.WriteInt(major) && a.WriteInt(minor) && body() && a.EndWrite3dmChunk();
}
// Reads what write_versioned_chunk wrote: a chunk of the given type, two ints of layout version,
// then the body. The minor version is not checked, and the body may stop early, since closing the
// chunk passes over the rest.
template <class F>
bool read_versioned_chunk(ON_BinaryArchive &a, unsigned int typecode, int want_major, F &&body) {
    unsigned int tc = 0;
    int64_t value = 0;
    int major = 0, minor = 0;
    if (!a.BeginRead3dmChunk(&tc, &value)) return false;
    const bool ok = tc == typecode && a.ReadInt(&major) && a.ReadInt(&minor) && major == want_major && body();
    // The chunk is closed before the result is looked at, so a wrong type or version does not
    // leave it open. If the type did not match, the message shows layout 0.0 because the version
    // was not read.
    if (!a.EndRead3dmChunk() || !ok) return a.Fail("a chunk %08x of layout %d.%d cannot be read", tc, major, minor);
    return true;
}

// The fields of a material after its name: the render plug-in, the six colours and the four
// numbers.
bool put_material_fields(ON_BinaryArchive &a, const ON_Material &m) {
    // The plug-in identifier is written as nil, since ON_Material keeps none. The order of the ten
    // values after it must match get_material_fields.
    return a.WriteUuid(ON_nil_uuid) && a.WriteColor(m.m_ambient) && a.WriteColor(m.m_diffuse) && a.WriteColor(m.m_emission) &&
           a.WriteColor(m.m_specular) && a.WriteColor(m.m_reflection) && a.WriteColor(m.m_transparent) &&
           a.WriteDouble(m.m_index_of_refraction) && a.WriteDouble(m.m_reflectivity) && a.WriteDouble(m.m_shine) &&
           a.WriteDouble(m.m_transparency) &&
           write_versioned_chunk(a, 1, 0, [&] { return a.WriteInt(0); });  // no textures
}
// Stops after the four numbers. The texture chunk and the fixed tail that put_material_fields and
// Write put behind them stay unread, and closing the enclosing chunk skips them.
bool get_material_fields(ON_BinaryArchive &a, ON_Material &m) {
    ON_UUID plugin;
    return a.ReadUuid(plugin) && a.ReadColor(m.m_ambient) && a.ReadColor(m.m_diffuse) && a.ReadColor(m.m_emission) &&
           a.ReadColor(m.m_specular) && a.ReadColor(m.m_reflection) && a.ReadColor(m.m_transparent) &&
           a.ReadDouble(&m.m_index_of_refraction) && a.ReadDouble(&m.m_reflectivity) && a.ReadDouble(&m.m_shine) &&
           a.ReadDouble(&m.m_transparency);
}
// Fields of the material layouts this toolkit does not keep, as a new material has them.
const unsigned char kMaterialTail4[10] = {};
const unsigned char kMaterialTail8[48] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0xf6, 0x28, 0x5c, 0x8f, 0xc2, 0xf5, 0xf8, 0x3f};
}  // namespace

// Up to version 5 a material is one versioned chunk with identifier, index and name in front;
// from version 6 a component chunk of flags, identifier, index and name comes first.
bool ON_Material::Write(ON_BinaryArchive &a) const {
    // Both branches share put_material_fields; they differ in the wrapping, in where identifier,
    // index and name go, and in the tail.
    if (a.Archive3dmVersion() < 6)
        return a.Write3dmChunkVersion(2, 0) && write_versioned_chunk(a, 1, 3, [&] {
                   return a.WriteUuid(Id()) && a.WriteInt(Index()) && a.WriteString(Name()) && put_material_fields(a, *this) &&
                          a.WriteByte(sizeof kMaterialTail4, kMaterialTail4);
               });
    return write_versioned_chunk(a, 1, 0, [&] {
        return write_versioned_chunk(a, 1, 0, [&] {
                   // The flags 0x0d are 1 + 4 + 8, which Read takes as identifier, index and name
                   // present. Bit 2 must stay clear, because Read gives up on index and name when
                   // it is set.
                   return a.WriteInt(0x0d) && a.WriteUuid(Id()) && a.WriteInt(Index()) && a.WriteString(Name());
               }) &&
               put_material_fields(a, *this) && a.WriteByte(sizeof kMaterialTail8, kMaterialTail8);
    });
}

bool ON_Material::Read(ON_BinaryArchive &a) {
    ON_UUID id;
    int index = 0;
    ON_wString name;
    bool ok;
    unsigned int tc = 0;
    int64_t value = 0;
    // Peeking leaves the position where it is, so either branch can start at the record's first
    // byte. The newer layout opens with an anonymous chunk, and anything else is taken for the
    // older one with its version in front.
    if (!a.PeekAt3dmChunkType(&tc, &value)) return false;
    if (tc != kAnonymousChunk) {
        int major = 0, minor = 0;
        if (!a.Read3dmChunkVersion(&major, &minor)) return false;
        if (major != 2) return a.Fail("materials of layout %d.%d are not known", major, minor);
        ok = read_versioned_chunk(a, kAnonymousChunk, 1, [&] {
            return a.ReadUuid(id) && a.ReadInt(&index) && a.ReadString(name) && get_material_fields(a, *this);
        });
    } else {
        ok = read_versioned_chunk(a, kAnonymousChunk, 1, [&] {
            return read_versioned_chunk(a, kAnonymousChunk, 1, [&] {
                       // Identifier, then (unless another field comes between) index and name.
                       int flags = 0;
                       if (!a.ReadInt(&flags)) return false;
                       if ((flags & 1) && !a.ReadUuid(id)) return false;
                       // The size of the field that bit 2 announces is not known, so what follows
                       // it cannot be found. The index keeps 0 and the name stays empty; the inner
                       // chunk's end is still found from the chunk, and the colours after it are
                       // read as usual.
                       if (flags & 2) return true;
                       return (!(flags & 4) || a.ReadInt(&index)) && (!(flags & 8) || a.ReadString(name));
                   }) &&
                   get_material_fields(a, *this);
        });
    }
    if (!ok) return false;
    // Reached when the whole record was read, so a failed read leaves identifier, index and name
    // as they were, though colours may already have changed.
    SetId(id);
    SetIndex(index);
    SetName(name.Array());
    return true;
}

namespace {
// The unit system of a definition (none, one metre per unit, no custom name) in its chunk, and
// the fields of the older layout between the box and that chunk, as a new definition has them.
const unsigned char kDefinitionUnits[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f, 0, 0, 0, 0};
const unsigned char kDefinitionFields4[69] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f, 0};
const double kEmptyDefinitionBox[6] = {1, 0, 0, -1, 0, 0};
}  // namespace

bool ON_InstanceDefinition::Write(ON_BinaryArchive &a) const {
    // The count and the identifiers form one block that stands near the front of the older layout
    // and near the end of the newer one. A shared lambda keeps both forms the same.
    auto ids = [&] {
        if (!a.WriteInt(m_object_uuid.Count())) return false;
        for (const ON_UUID &id : m_object_uuid)
            if (!a.WriteUuid(id)) return false;
        return true;
    };
    auto units = [&] { return write_versioned_chunk(a, 1, 0, [&] { return a.WriteByte(sizeof kDefinitionUnits, kDefinitionUnits); }); };
    const ON_wString none;
    if (a.Archive3dmVersion() < 6) {
        const unsigned char tail[8] = {};
        // The index and m_type are not part of this layout; Read sets the type to Static when it
        // meets it.
        return a.Write3dmChunkVersion(1, 6) && a.WriteUuid(Id()) && ids() && a.WriteString(Name()) &&
               a.WriteString(m_description) && a.WriteString(none) && a.WriteString(none) &&
               a.WriteDouble(6, kEmptyDefinitionBox) && a.WriteByte(sizeof kDefinitionFields4, kDefinitionFields4) &&
               units() && a.WriteByte(sizeof tail, tail);
    }
    return write_versioned_chunk(a, 1, 0, [&] {
        // The two leading ints are the layout version 1.0 that read_versioned_chunk expects. After
        // that the byte of 1 in front of identifier, index and name says that the value follows.
        // The header chunk must be ended before the type is written, as Read takes the type from
        // the enclosing chunk.
        return a.BeginWrite3dmChunk(kComponentChunk) && a.WriteInt(1) && a.WriteInt(0) && a.WriteChar(0) && a.WriteChar(1) &&
               a.WriteUuid(Id()) && a.WriteChar(0) && a.WriteChar(1) && a.WriteInt(Index()) && a.WriteChar(1) &&
               a.WriteString(Name()) && a.EndWrite3dmChunk() && a.WriteInt(static_cast<unsigned int>(m_type)) && units() &&
               a.WriteString(m_description) && a.WriteString(none) && a.WriteString(none) &&
               a.WriteDouble(6, kEmptyDefinitionBox) && a.WriteChar(1) && ids() && a.WriteChar(0);
    });
}

// Up to version 5 an instance definition lists identifier, the geometry identifiers and its
// name and description first; from version 6 a component chunk comes first and the geometry
// identifiers follow the description, the links and the box.
bool ON_InstanceDefinition::Read(ON_BinaryArchive &a) {
    ON_UUID id;
    int index = 0, count = 0;
    ON_wString name;
    unsigned int tc = 0;
    int64_t value = 0;
    auto read_ids = [&] {
        if (!a.ReadInt(&count)) return false;
        // An identifier takes 16 bytes, so a count that the chunk cannot hold is refused before
        // the list grows. With 40 bytes left, 40 / 16 gives 2, and a count of 3 fails.
        if (count < 0 || static_cast<uint64_t>(count) > a.BytesLeftInChunk() / 16)
            return a.Fail("an instance definition of %d objects does not fit", count);
        m_object_uuid.Empty();
        for (int i = 0; i < count; ++i)
            if (!a.ReadUuid(m_object_uuid.AppendNew())) return false;
        return true;
    };
    if (!a.PeekAt3dmChunkType(&tc, &value)) return false;
    if (tc != kAnonymousChunk) {
        int major = 0, minor = 0;
        if (!a.Read3dmChunkVersion(&major, &minor)) return false;
        if (major != 1) return a.Fail("instance definitions of layout %d.%d are not known", major, minor);
        if (!a.ReadUuid(id) || !read_ids() || !a.ReadString(name) || !a.ReadString(m_description)) return false;
        // The older layout as read here yields no type, so one is set to replace whatever the
        // object had.
        m_type = IDEF_UPDATE_TYPE::Static;
    } else {
        const bool ok = read_versioned_chunk(a, kAnonymousChunk, 1, [&] {
            unsigned char c = 0, has = 0;
            unsigned int type = 0;
            ON_wString url, tag;
            double box[6];
            const bool header = read_versioned_chunk(a, kComponentChunk, 1, [&] {
                // A presence byte guards each of the three values; where it is 0, the value is
                // skipped and the local keeps its nil, 0 or empty start value.
                return a.ReadChar(&c) && a.ReadChar(&has) && (!has || a.ReadUuid(id)) && a.ReadChar(&c) &&
                       a.ReadChar(&has) && (!has || a.ReadInt(&index)) && a.ReadChar(&has) && (!has || a.ReadString(name));
            });
            // The unit chunk is opened and closed without reading it, which moves past it whatever
            // its length. This reuses tc, which is harmless because the layout was already chosen
            // from it.
            if (!header || !a.ReadInt(&type) || !a.BeginRead3dmChunk(&tc, &value) ||
                !a.EndRead3dmChunk() || !a.ReadString(m_description) || !a.ReadString(url) || !a.ReadString(tag) ||
                !a.ReadDouble(6, box) || !a.ReadChar(&c))
                return false;
            // Checked before the cast: 0 to 3 are accepted. The byte that Write puts after the
            // identifiers is not read and goes with the end of the chunk.
            if (type > 3) return a.Fail("an instance definition of type %u", type);
            m_type = static_cast<IDEF_UPDATE_TYPE>(type);
            return read_ids();
        });
        if (!ok) return false;
    }
    SetId(id);
    SetIndex(index);
    SetName(name.Array());
    return true;
}

// ---- manifest ----

namespace {
// Returned by reference when a search finds nothing, so callers get a valid reference instead of a
// pointer to test. AddOwned tells it from a real item by IsValid.
const ON_ComponentManifestItem kNoItem;
// Mixed as the wanted type matches items of every type; otherwise the types have to be equal.
bool matches(ON_ModelComponent::Type want, ON_ModelComponent::Type have) {
    return want == ON_ModelComponent::Type::Mixed || want == have;
}
}  // namespace

int ON_ComponentManifest::ItemCount(ON_ModelComponent::Type type) const {
    return static_cast<int>(std::count_if(m_items.begin(), m_items.end(),
                                          [type](const ON_ComponentManifestItem &i) { return matches(type, i.ComponentType()); }));
}

const ON_ComponentManifestItem &ON_ComponentManifest::FirstItem(ON_ModelComponent::Type type) const {
    for (const auto &i : m_items)
        if (matches(type, i.ComponentType())) return i;
    return kNoItem;
}

const ON_ComponentManifestItem &ON_ComponentManifest::NextItem(const ON_ComponentManifestItem &item) const {
    // The position is worked out from the item's address, so the argument must be the reference
    // that the manifest returned, not a copy. A copy or the no-item gives the no-item, which also
    // ends a loop cleanly. Adding or removing components can move the items and makes earlier
    // references useless.
    if (&item < m_items.data() || &item >= m_items.data() + m_items.size()) return kNoItem;
    // The search goes by the type of the given item. After FirstItem(Mixed) it therefore moves on
    // among items of the first item's type, not among all items.
    for (const ON_ComponentManifestItem *p = &item + 1; p < m_items.data() + m_items.size(); ++p)
        if (p->ComponentType() == item.ComponentType()) return *p;
    return kNoItem;
}

// Searches across types: an identifier is unique in the whole model and not just within one kind
// of component, and AddOwned relies on that.
const ON_ComponentManifestItem &ON_ComponentManifest::ItemFromId(const ON_UUID &id) const {
    for (const auto &i : m_items)
        if (i.Id() == id) return i;
    return kNoItem;
}

// ---- the model ----

void ONX_Model::Reset() {
    // Lists and manifest are emptied together, since an item left in the manifest would make
    // AddOwned treat its identifier as taken.
    m_sStartSectionComments.Empty();
    m_3dm_file_version = 0;
    m_properties = ON_3dmProperties();
    m_settings = ON_3dmSettings();
    m_materials.clear();
    m_idefs.clear();
    m_layers.clear();
    m_geometry.clear();
    m_manifest.m_items.clear();
    m_passed_over.clear();
}

// Returns the list itself, not a copy. Types the model does not hold get the empty m_none, so
// searches simply find nothing; AddOwned compares the address with m_none to refuse such a type.
const std::vector<std::shared_ptr<ON_ModelComponent>> &ONX_Model::List(ON_ModelComponent::Type type) const {
    if (type == ON_ModelComponent::Type::RenderMaterial) return m_materials;
    if (type == ON_ModelComponent::Type::InstanceDefinition) return m_idefs;
    if (type == ON_ModelComponent::Type::Layer) return m_layers;
    if (type == ON_ModelComponent::Type::ModelGeometry) return m_geometry;
    return m_none;
}

int ONX_Model::ActiveComponentCount(ON_ModelComponent::Type type) const { return static_cast<int>(List(type).size()); }

ON_ModelComponentReference ONX_Model::ComponentFromId(ON_ModelComponent::Type type, const ON_UUID &id) const {
    for (const auto &c : List(type))
        if (c->Id() == id) return ON_ModelComponentReference(c);
    return {};
}

ON_ModelComponentReference ONX_Model::ModelGeometryComponentFromId(const ON_UUID &id) const {
    return ComponentFromId(ON_ModelComponent::Type::ModelGeometry, id);
}

// The index is the one stored in the component, not the position in the list. The two can differ
// after a removal or when components bring their own indices. The first match wins, and no match
// gives an empty reference.
ON_ModelComponentReference ONX_Model::ComponentFromIndex(ON_ModelComponent::Type type, int index) const {
    for (const auto &c : List(type))
        if (c->Index() == index) return ON_ModelComponentReference(c);
    return {};
}

ON_ModelComponentReference ONX_Model::MaterialFromIndex(int material_index) const {
    return ComponentFromIndex(ON_ModelComponent::Type::RenderMaterial, material_index);
}

ON_ModelComponentReference ONX_Model::MaterialFromAttributes(const ON_3dmObjectAttributes &attributes) const {
    // An object with its own material is looked up directly. Every other source, not just the
    // layer's, goes on to the layer below. An index that no component has leads to an empty
    // reference.
    if (attributes.MaterialSource() == ON_ObjectMaterialSource::material_from_object)
        return MaterialFromIndex(attributes.m_material_index);
    // The temporary reference is gone after this statement. The layer's pointer remains good
    // because the model's list shares ownership of it.
    const ON_Layer *layer =
        ON_Layer::Cast(ComponentFromIndex(ON_ModelComponent::Type::Layer, attributes.m_layer_index).ModelComponent());
    return layer ? MaterialFromIndex(layer->RenderMaterialIndex()) : ON_ModelComponentReference();
}

ON_Color ONX_Model::WireframeColorFromAttributes(const ON_3dmObjectAttributes &attributes) const {
    switch (attributes.ColorSource()) {
    case ON_ObjectColorSource::color_from_layer: {
        const ON_Layer *layer =
            ON_Layer::Cast(ComponentFromIndex(ON_ModelComponent::Type::Layer, attributes.m_layer_index).ModelComponent());
        return layer ? layer->Color() : ON_Color(0, 0, 0);
    }
    case ON_ObjectColorSource::color_from_material: {
        // The material is found by the object's material source, so an object coloured by material
        // may still get the colour of its layer's material. Without a material the result is
        // black, as for a missing layer above.
        const ON_Material *m = ON_Material::FromModelComponentRef(MaterialFromAttributes(attributes), nullptr);
        return m ? m->Diffuse() : ON_Color(0, 0, 0);
    }
    // Any remaining source uses the object's own colour.
    default:
        return attributes.m_color;
    }
}

ON_ModelComponentReference ONX_Model::RemoveModelComponent(ON_ModelComponent::Type type, const ON_UUID &id) {
    auto &list = const_cast<std::vector<std::shared_ptr<ON_ModelComponent>> &>(List(type));
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto &c) { return c->Id() == id; });
    if (it == list.end()) return {};
    // The reference takes a share in the component before the list gives up its own; after the
    // erase the iterator and the list's share are gone, but the caller still gets a living
    // component.
    ON_ModelComponentReference removed(*it);
    list.erase(it);
    auto &items = m_manifest.m_items;
    // The manifest has to follow the list. Otherwise the identifier would still count as used and
    // the component could not be added again under it. The indices of the remaining components do
    // not change.
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const ON_ComponentManifestItem &i) { return i.ComponentType() == type && i.Id() == id; }),
                items.end());
    return removed;
}

// The one way into the lists, used for new and for read components alike. It keeps the list, the
// manifest and the attributes in agreement about the identifier. Only identifiers are compared
// here; equal names are accepted.
ON_ModelComponentReference ONX_Model::AddOwned(std::shared_ptr<ON_ModelComponent> c, bool bResolve) {
    const ON_ModelComponent::Type type = c->ComponentType();
    if (&List(type) == &m_none) return {};
    ON_UUID id = c->Id();
    // A nil identifier is not looked up, because it means that none was given; such a component
    // receives a new one whatever bResolve says.
    const bool used = id != ON_nil_uuid && m_manifest.ItemFromId(id).IsValid();
    // Refused before anything in the model or the component has changed. Reading relies on this to
    // notice a repeated identifier; with bResolve set, the newcomer gets a new identifier and the
    // earlier component keeps its own.
    if (used && !bResolve) return {};
    if (id == ON_nil_uuid || used) id = ON_CreateId();
    c->SetId(id);
    auto &list = const_cast<std::vector<std::shared_ptr<ON_ModelComponent>> &>(List(type));
    // An unset index becomes the position the component is about to take, so with two components
    // in the list the third gets 2. This has to happen before it is appended, while the size is
    // still the old one.
    if (!c->IndexIsSet()) c->SetIndex(static_cast<int>(list.size()));
    if (auto *g = dynamic_cast<ON_ModelGeometryComponent *>(c.get())) {
        // The attributes carry the component's identifier.
        if (auto *a = const_cast<ON_3dmObjectAttributes *>(g->Attributes(nullptr))) a->m_uuid = id;
    }
    list.push_back(c);
    // The item copies index, identifier and name as they are now, which is why it is made last.
    // Changing the component afterwards does not update the manifest.
    m_manifest.m_items.emplace_back(type, c->Index(), id, c->Name());
    return ON_ModelComponentReference(c);
}

int ONX_Model::AddDefaultLayer(const wchar_t *layer_name, ON_Color layer_color) {
    // Any existing layer stands in for the default one: the first layer's index is returned, and
    // the name and colour passed are ignored.
    if (!m_layers.empty()) return m_layers.front()->Index();
    auto layer = std::make_shared<ON_Layer>();
    layer->SetName(layer_name && *layer_name ? layer_name : L"Default");
    layer->SetColor(layer_color);
    AddOwned(layer, true);
    // The index was unset until AddOwned gave it one. The local pointer shares the stored layer,
    // so it can be read from here.
    return layer->Index();
}

ON_ModelComponentReference ONX_Model::AddModelComponent(const ON_ModelComponent &model_component,
                                                        bool bResolveIdAndNameConflicts) {
    // The model stores a duplicate, so the caller's component keeps its own identifier and index
    // even when the stored one gets new values.
    std::shared_ptr<ON_ModelComponent> c(model_component.DuplicateComponent());
    if (!c) return {};
    return AddOwned(std::move(c), bResolveIdAndNameConflicts);
}

ON_ModelComponentReference ONX_Model::AddModelGeometryComponent(const ON_Object *geometry_object,
                                                                const ON_3dmObjectAttributes *attributes,
                                                                bool bResolveIdAndNameConflicts) {
    // Tested before anything is allocated; a null pointer fails the cast too.
    if (!dynamic_cast<const ON_Geometry *>(geometry_object)) return {};
    auto *a = attributes ? new ON_3dmObjectAttributes(*attributes) : new ON_3dmObjectAttributes();
    ON_Object *g = geometry_object->DuplicateObject();
    auto c = std::make_shared<ON_ModelGeometryComponent>();
    // On success the component owns both copies. On failure it has taken neither, so they are
    // deleted here.
    if (!ON_ModelGeometryComponent::CreateForExperts(true, g, true, a, c.get())) {
        delete g;
        delete a;
        return {};
    }
    // If the identifier is refused, the component is the last owner and frees both copies on the
    // way out.
    return AddOwned(std::move(c), bResolveIdAndNameConflicts);
}

namespace {

const ON_UUID kLayerClassId = ON_UuidFromString("95809813-e985-11d3-bfe5-0010830122f0");
const ON_UUID kMaterialClassId = ON_UuidFromString("60b5dbbc-e660-11d3-bfe4-0010830122f0");
const ON_UUID kInstanceDefinitionClassId = ON_UuidFromString("26f8bff6-2618-417f-a158-153d64a94989");
constexpr unsigned int kMaterialRecord = 0x20008040u;
constexpr unsigned int kInstanceDefinitionRecord = 0x20008076u;
constexpr unsigned int kClassChunk = 0x00027FFAu;
constexpr unsigned int kClassUuidChunk = 0x0002FFFBu;
constexpr unsigned int kClassDataChunk = 0x0002FFFCu;
constexpr unsigned int kClassEndChunk = 0x80027FFFu;
constexpr unsigned int kObjectRecordType = 0x82000071u;
constexpr unsigned int kObjectRecordAttributes = 0x02008072u;
constexpr unsigned int kObjectRecordEnd = 0x8200007Fu;

// A table component (layer or material) as an object of its class.
template <class T>
bool write_component(ON_BinaryArchive &a, const ON_UUID &class_id, const T &component) {
    // The class chunk stays open around the identifier and data chunks. The end entry is a short
    // chunk with value 0, so the last EndWrite3dmChunk closes the class chunk itself.
    return a.BeginWrite3dmChunk(kClassChunk) && a.BeginWrite3dmChunk(kClassUuidChunk) && a.WriteUuid(class_id) &&
           a.EndWrite3dmChunk() && a.BeginWrite3dmChunk(kClassDataChunk) && component.Write(a) && a.EndWrite3dmChunk() &&
           a.BeginWrite3dmChunk(kClassEndChunk, 0) && a.EndWrite3dmChunk();
}

// 1 read, 3 another class or layout (passed over), 0 damage.
template <class T>
int read_component(ON_BinaryArchive &a, const ON_UUID &class_id, T &component) {
    unsigned int tc = 0;
    int64_t value = 0;
    ON_UUID id;
    if (!a.BeginRead3dmChunk(&tc, &value)) return 0;
    if (tc != kClassChunk) {
        // A long chunk of another type is skipped by closing it; a short one is already complete.
        if (!(tc & ON_3dmTypecode::SHORT) && !a.EndRead3dmChunk()) return 0;
        return 3;
    }
    // A zero result may leave chunks open. ReadComponentTable turns it into a failure of the whole
    // read, so they are not closed here.
    if (!a.BeginRead3dmChunk(&tc, &value) || tc != kClassUuidChunk || !a.ReadUuid(id) || !a.EndRead3dmChunk()) return 0;
    // Closing the class chunk passes over the unread data of the foreign class and leaves the
    // position behind it.
    if (id != class_id) return a.EndRead3dmChunk() ? 3 : 0;
    if (!a.BeginRead3dmChunk(&tc, &value) || tc != kClassDataChunk) return 0;
    // Taken before Read so that the last line can tell two kinds of failure apart: if errors were
    // recorded since, the component is damaged; if Read just returned false, it is passed over.
    const int errors = a.ErrorCount();
    const bool ok = component.Read(a);
    // The first call ends the data chunk and the second the class chunk, whose end entry is
    // skipped with it.
    if (!a.EndRead3dmChunk() || !a.EndRead3dmChunk()) return 0;
    return ok ? 1 : (a.ErrorCount() > errors ? 0 : 3);
}

}  // namespace

// The model is written as held: revision times and identifiers come from NewRevision and from
// adding components, so a model read from an archive of this toolkit writes the same bytes again.
// Version 0 asks for version 4, which the B-rep bodies and dumps keep; 8 is written beside it.
bool ONX_Model::Write(ON_BinaryArchive &archive, int version, ON_TextLog *error_log) const {
    // Set up before the first check, so that even the message about a wrong mode goes to the
    // caller's log.
    LogScope scope(archive, error_log);
    if (!archive.WriteMode()) return archive.Fail("the archive is not open for writing");
    const char *comment = m_sStartSectionComments.IsEmpty() ? kStartComment : m_sStartSectionComments.Array();
    if (!archive.Write3dmStartSection(version, comment) || !archive.Write3dmProperties(m_properties)) return false;
    for (const TableInfo &t : kTables) {
        // The properties come first; a user table is written only when it has records (readers
        // refuse an empty one), and this toolkit has none.
        if (t.typecode == ON_3dmTypecode::PROPERTIES_TABLE || t.typecode == ON_3dmTypecode::USER_TABLE) continue;
        // A table without content is still written, as a chunk that holds nothing but its end
        // mark. read_table_records demands that mark.
        if (!archive.BeginWrite3dmChunk(t.typecode)) return false;
        // After a failure the flag keeps the remaining records of the table from being written,
        // and the test at the end of the loop body then ends the whole write.
        bool ok = true;
        if (t.typecode == ON_3dmTypecode::SETTINGS_TABLE) {
            ok = write_chunk(archive, ON_3dmTypecode::SETTINGS_UNITSANDTOLS, [&] { return m_settings.Write(archive); });
        } else if (t.typecode == ON_3dmTypecode::LAYER_TABLE) {
            for (const auto &c : m_layers)
                ok = ok && write_chunk(archive, ON_3dmTypecode::LAYER_RECORD, [&] {
                         // The static cast rests on AddOwned, which files a component in the list
                         // that belongs to its ComponentType.
                         return write_component(archive, kLayerClassId, static_cast<const ON_Layer &>(*c));
                     });
        } else if (t.typecode == ON_3dmTypecode::INSTANCE_DEFINITION_TABLE) {
            for (const auto &c : m_idefs)
                ok = ok && write_chunk(archive, kInstanceDefinitionRecord, [&] {
                         return write_component(archive, kInstanceDefinitionClassId,
                                                static_cast<const ON_InstanceDefinition &>(*c));
                     });
        } else if (t.typecode == ON_3dmTypecode::MATERIAL_TABLE) {
            for (const auto &c : m_materials)
                ok = ok && write_chunk(archive, kMaterialRecord, [&] {
                         return write_component(archive, kMaterialClassId, static_cast<const ON_Material &>(*c));
                     });
        } else if (t.typecode == ON_3dmTypecode::OBJECT_TABLE) {
            for (const auto &c : m_geometry) {
                const auto &g = static_cast<const ON_ModelGeometryComponent &>(*c);
                const ON_Geometry *geometry = g.Geometry(nullptr);
                if (!geometry) continue;  // nothing to store
                // Stands in when a component has no attributes, so that each record written has an
                // attributes chunk.
                const ON_3dmObjectAttributes none;
                const ON_3dmObjectAttributes *attr = g.Attributes(&none);
                ok = ok && write_chunk(archive, ON_3dmTypecode::OBJECT_RECORD, [&] {
                         // The type entry and the record end are short chunks without an end call.
                         // The EndWrite3dmChunk inside the outer write_chunk closes the object
                         // record.
                         return archive.BeginWrite3dmChunk(kObjectRecordType, static_cast<int64_t>(geometry->ObjectType())) &&
                                archive.WriteObject(*geometry) &&
                                write_chunk(archive, kObjectRecordAttributes, [&] { return attr->Write(archive); }) &&
                                archive.BeginWrite3dmChunk(kObjectRecordEnd, 0);
                     });
            }
        }
        // The end mark is short, so the end call closes the table's chunk.
        if (!ok || !archive.BeginWrite3dmChunk(ON_3dmTypecode::ENDOFTABLE) || !archive.EndWrite3dmChunk()) return false;
    }
    return archive.Write3dmEndMark();
}

bool ONX_Model::Write(const char *filename, int version, ON_TextLog *error_log) const {
    // Opening with "wb" empties an existing file at once; a write that fails later does not bring
    // the old contents back.
    FILE *fp = ON::OpenFile(filename, "wb");
    if (!fp) {
        if (error_log) error_log->Print("ONX_Model::Write: cannot open \"%s\" for writing\n", filename ? filename : "");
        return false;
    }
    bool ok;
    {
        // The block ends the archive object's life before the file is closed, so its destructor
        // cannot meet a closed file.
        ON_BinaryFile file(ON::write3dm, fp);
        ok = Write(file, version, error_log);
    }
    // The comparison stands first so that the file is closed even after a failed write. A close
    // that fails, for instance because buffered bytes do not fit on the disk, makes the result
    // false.
    return ON::CloseFile(fp) == 0 && ok;
}

bool ONX_Model::Read(ON_BinaryArchive &archive, ON_TextLog *error_log) { return Read(archive, 0, 0, error_log); }

bool ONX_Model::Read(const char *filename, ON_TextLog *error_log) {
    FILE *fp = ON::OpenFile(filename, "rb");
    if (!fp) {
        if (error_log) error_log->Print("ONX_Model::Read: cannot open \"%s\"\n", filename ? filename : "");
        return false;
    }
    bool ok;
    {
        ON_BinaryFile file(ON::read3dm, fp);
        ok = Read(file, error_log);
    }
    // The result of closing is ignored because nothing was written to the file.
    ON::CloseFile(fp);
    return ok;
}

bool ONX_Model::Read(ON_BinaryArchive &archive, unsigned int table_filter, unsigned int object_type_filter,
                     ON_TextLog *error_log) {
    LogScope scope(archive, error_log);
    // The old contents go before the first read. A failure after the version check leaves the
    // model with what was read up to then, so callers must not take a false result for an empty
    // model.
    Reset();
    if (!archive.ReadMode()) return archive.Fail("the archive is not open for reading");
    int version = 0;
    if (!archive.Read3dmStartSection(&version, m_sStartSectionComments)) return false;
    if (version < kOldestRead || version > kNewestRead) {
        // Versions 1 to 3 lay their tables out otherwise, and newer ones are not known.
        Reset();
        return archive.Fail("3dm archive version %d is not read by this toolkit (versions 4 to 8 are)", version);
    }
    m_3dm_file_version = version;
    // A filter of 0 means no filter; otherwise one common bit is enough.
    auto wanted = [table_filter](ON_3dmArchiveTableType t) {
        return table_filter == 0 || (table_filter & static_cast<unsigned int>(t)) != 0;
    };
    bool have_properties = false;
    for (;;) {
        // Remembered before the chunk is opened, since the properties table has to be started over
        // from its first byte.
        const uint64_t start = archive.CurrentPosition();
        unsigned int tc = 0;
        int64_t value = 0;
        if (!archive.BeginRead3dmChunk(&tc, &value)) return archive.Fail("the archive ends without its end mark");
        if (tc & ON_3dmTypecode::SHORT) continue;
        if (tc == ON_3dmTypecode::ENDOFFILE) {
            int64_t length = 0;
            unsigned int l32 = 0;
            // The length takes 8 bytes from version 5 on and 4 bytes before. It is compared after
            // the end mark's chunk is closed, so it has to count the end mark itself as well.
            const bool ok = archive.Archive3dmVersion() >= 5 ? archive.ReadBigInt(&length) : archive.ReadInt(&l32);
            if (archive.Archive3dmVersion() < 5) length = l32;
            if (!archive.EndRead3dmChunk() || !ok) return false;
            if (static_cast<uint64_t>(length) != archive.CurrentPosition())
                return archive.Fail("the end mark gives a length of %lld bytes, not %llu", static_cast<long long>(length),
                                    static_cast<unsigned long long>(archive.CurrentPosition()));
            return have_properties || archive.Fail("the archive holds no properties");
        }
        const TableInfo *table = nullptr;
        for (const TableInfo &t : kTables)
            if (t.typecode == tc) table = &t;
        // Set before the filter is applied, so an archive whose properties were filtered out does
        // not fail as one that has none.
        if (tc == ON_3dmTypecode::PROPERTIES_TABLE) have_properties = true;
        if (!table || !wanted(table->type)) {
            if (!archive.EndRead3dmChunk()) return false;
            continue;
        }
        bool ok = true;
        if (tc == ON_3dmTypecode::PROPERTIES_TABLE) {
            // Read again through the properties call, which opens the chunk itself.
            if (!archive.EndRead3dmChunk() || !archive.SeekFromCurrentPosition(static_cast<int>(start) -
                                                                               static_cast<int>(archive.CurrentPosition())))
                return archive.Fail("cannot go back to the properties");
            if (!archive.Read3dmProperties(m_properties)) return false;
            // Read3dmProperties has already closed the table's chunk, so the end call at the
            // bottom of the loop must be skipped.
            continue;
        }
        if (tc == ON_3dmTypecode::SETTINGS_TABLE) {
            ok = read_table_records(archive, [&](unsigned int rec) {
                ON_3dmSettings s;
                // A settings record that cannot be read leaves the default units and tolerances in
                // place and does not fail the table.
                if (rec == ON_3dmTypecode::SETTINGS_UNITSANDTOLS && s.Read(archive)) m_settings = s;
                return true;
            });
        } else if (tc == ON_3dmTypecode::LAYER_TABLE) {
            ok = ReadComponentTable<ON_Layer>(archive, ON_3dmTypecode::LAYER_RECORD, kLayerClassId, "layer");
        } else if (tc == ON_3dmTypecode::MATERIAL_TABLE) {
            ok = ReadComponentTable<ON_Material>(archive, kMaterialRecord, kMaterialClassId, "material");
        } else if (tc == ON_3dmTypecode::INSTANCE_DEFINITION_TABLE) {
            ok = ReadComponentTable<ON_InstanceDefinition>(archive, kInstanceDefinitionRecord, kInstanceDefinitionClassId,
                                                          "instance definition");
        } else if (tc == ON_3dmTypecode::OBJECT_TABLE) {
            // An object that cannot be read costs that object only: its record is passed over
            // with a warning and the records after it are read.
            int record = 0;
            ok = read_table_records(archive, [&](unsigned int rec) {
                if (rec != ON_3dmTypecode::OBJECT_RECORD) return true;
                // The depth with the record's own chunk open. After a failure the chunks opened
                // inside are closed back to this depth, so that read_table_records then closes the
                // record and not one of its parts.
                const int depth = archive.ChunkDepth();
                if (!ReadObjectRecord(archive, object_type_filter)) {
                    while (archive.ChunkDepth() > depth) archive.EndRead3dmChunk();
                    if (archive.ArchiveErrorLog())
                        archive.ArchiveErrorLog()->Print("ONX_Model::Read: object record %d cannot be read and is passed over\n",
                                                         record);
                }
                // Counts object records from 0, those passed over included, so the number in a
                // warning is the record's place in the table. Records of other types are not
                // counted.
                ++record;
                return true;
            });
        }
        // The table's chunk is closed first and the flag looked at afterwards.
        if (!archive.EndRead3dmChunk() || !ok) return false;
    }
}

// The records of a table of components of one class; records of other kinds and components of
// other classes or layouts are passed over.
template <class T>
bool ONX_Model::ReadComponentTable(ON_BinaryArchive &archive, unsigned int record_type, const ON_UUID &class_id,
                                   const char *what) {
    return read_table_records(archive, [&](unsigned int rec) {
        if (rec != record_type) return true;
        auto component = std::make_shared<T>();
        const int rc = read_component(archive, class_id, *component);
        // The count of components already added serves as the number in the message. Unlike a bad
        // object, a damaged component ends the whole read.
        if (rc == 0) return archive.Fail("%s %d cannot be read", what, ActiveComponentCount(component->ComponentType()));
        if (rc == 3) return true;
        // Conflicts are not resolved here, because a new identifier would break references to the
        // old one, such as a layer's parent.
        if (AddOwned(component, false).IsEmpty()) return archive.Fail("two components have one identifier");
        return true;
    });
}

// One object record whose chunk is open: its type, the object and its attributes. Objects of
// kinds the filter leaves out and of unknown classes are passed over.
bool ONX_Model::ReadObjectRecord(ON_BinaryArchive &archive, unsigned int object_type_filter) {
    unsigned int tc = 0;
    int64_t type = 0;
    if (!archive.BeginRead3dmChunk(&tc, &type)) return false;
    if (tc != kObjectRecordType) return archive.Fail("an object record without its type");
    ON_Object *object = nullptr;
    const int got = archive.ReadObject(&object);
    // Takes ownership at once, so that each early return below frees the object.
    std::unique_ptr<ON_Object> owned(object);
    // A class this toolkit does not read: the object is passed over, named by its attributes.
    const bool unknown = got == 3;
    if (!unknown && (got != 1 || !object))
        return archive.Fail("an object's geometry cannot be read");
    // The filter keeps objects by what they are, not by the record's type: writers of version 4
    // store an extrusion as its B-rep or sum-surface form in a record that still says extrusion.
    if (!unknown && object_type_filter != 0 &&
        (static_cast<unsigned int>(object->ObjectType()) & object_type_filter) == 0)
        return true;
    // Fresh attributes for every record: ReadItems leaves untouched what the record omits, and a
    // record without attributes ends up with these defaults.
    auto attributes = std::make_unique<ON_3dmObjectAttributes>();
    bool have_attributes = false;
    while (archive.BytesLeftInChunk() > 0) {
        int64_t value = 0;
        if (!archive.BeginRead3dmChunk(&tc, &value)) return false;
        // The end entry is short, so there is nothing to close. A record whose bytes run out
        // without it is accepted as well.
        if (tc == kObjectRecordEnd) break;
        if (tc & ON_3dmTypecode::SHORT) continue;
        // The first attributes chunk counts; a second one falls through to the end call and is
        // skipped.
        if (tc == kObjectRecordAttributes && !have_attributes) {
            if (!attributes->Read(archive)) return archive.EndRead3dmChunk(), archive.Fail("an object's attributes cannot be read");
            have_attributes = true;
        }
        if (!archive.EndRead3dmChunk()) return false;
    }
    if (unknown) {
        // The geometry is lost, but the attributes are kept apart from the components, so a caller
        // can still learn which objects are missing from the model.
        m_passed_over.push_back(*attributes);
        return true;
    }
    if (const ON_Brep *brep = ON_Brep::Cast(object)) {
        // An invalid B-rep costs this object alone: the false result makes ONX_Model::Read warn
        // and go on with the next record. The check writes its findings to the archive's log.
        if (!brep->IsValid(archive.ArchiveErrorLog())) return archive.Fail("a B-rep read is not valid");
    }
    auto c = std::make_shared<ON_ModelGeometryComponent>();
    // Both pointers are released to the component, which deletes them with itself. The component
    // takes its identifier and name from the attributes, so these must have been read by now.
    ON_ModelGeometryComponent::CreateForExperts(true, owned.release(), true, attributes.release(), c.get());
    // A repeated identifier drops the later object and keeps the earlier one, and the read goes
    // on, unlike in ReadComponentTable.
    if (AddOwned(c, false).IsEmpty()) return archive.Fail("two components have one identifier");
    return true;
}

// ---- iterator ----

ONX_ModelComponentIterator::ONX_ModelComponentIterator(const ONX_Model &model, ON_ModelComponent::Type type)
    : m_model(model), m_type(type) {}

ON_ModelComponentReference ONX_ModelComponentIterator::FirstComponentReference() {
    // Starting over is just a matter of the position, so the same iterator can be run through
    // again.
    m_next = 0;
    return NextComponentReference();
}

ON_ModelComponentReference ONX_ModelComponentIterator::NextComponentReference() {
    const auto &list = m_model.List(m_type);
    // The position is checked against the list's size at each call. Past the end the result is an
    // empty reference, further calls give the same, and the current reference becomes empty too.
    m_current = m_next < list.size() ? ON_ModelComponentReference(list[m_next++]) : ON_ModelComponentReference();
    return m_current;
}

// Empty once the end has been passed; it shares ownership, so the component lives on even if it is
// removed from the model meanwhile.
ON_ModelComponentReference ONX_ModelComponentIterator::CurrentComponentReference() const { return m_current; }
