// The preparation cache seen through tree loading of B-rep solids: choosing and setting up the
// directory, upgrading or refusing older and newer layouts, keys and the stored objects, loading
// entries (and refusing bad or planted ones), read-only and unsafe directories.
// Every test works in its own temporary folder: LIBTRACER_CACHE and the user cache directory
// point there, never at the user's own cache.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <lz4.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <tracer/application.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/internal.h>
#include <tracer/partition.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <tracer/wdb.h>
#include <unistd.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/external.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../../../libzu/tests/env_guard.h"
#include "../../../libzu/tests/log_capture.h"
#include "model_db.h"
#include "prim/brep_fixture.h"

namespace fs = std::filesystem;

namespace {

// A path that cannot be opened gives an empty string, not an error, so a missing file shows up as
// a failed comparison in the caller.
std::string read_file(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Rewrites an existing file in place and follows a link at the path. Parent directories must
// already exist: a failed open is silent and writes nothing.
void write_file(const fs::path &p, const std::string &bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Uses lstat, so a link reports on itself and not on its target. The mask keeps the setuid, setgid
// and sticky bits, so comparing with 0700 also proves those are off. A missing path gives -1,
// which equals no mode.
int mode_of(const fs::path &p) {
    struct stat sb;
    if (lstat(p.c_str(), &sb) != 0) return -1;
    return (int)(sb.st_mode & 07777);
}

// One in and out distance of a partition.
struct Span {
    // Distances along the unit-length ray direction; shots() stores -1 in both for a ray that
    // missed.
    double in, out;
};

// Appends to the vector behind a_uptr, so the spans of several rays collect in shooting order. The
// partition list is circular and its head carries no hit, which is why the walk starts after the
// head and ends on returning to it.
int keep_partitions(struct application *ap, struct partition *phead, struct seg *) {
    auto *got = static_cast<std::vector<Span> *>(ap->a_uptr);
    for (struct partition *pp = phead->pt_forw; pp != phead; pp = pp->pt_forw)
        got->push_back({pp->pt_inhit->hit_dist, pp->pt_outhit->hit_dist});
    return 1;
}

// Records nothing; shots() notices a miss because the vector has not grown.
int keep_miss(struct application *) { return 0; }

// A decoded cache object: its header fields, attributes and body.
struct CacheObject {
    // Stays false when the decoder refuses the bytes, and the other fields then keep their
    // defaults.
    bool ok = false;
    int major = -1, minor = -1;
    std::string name;
    std::vector<std::pair<std::string, std::string>> attrs;
    std::string body;

    // Returns a marker for an absent key so that it differs from an attribute present with an
    // empty value, which decode() also uses for a null value.
    std::string attr(const std::string &key) const {
        for (const auto &[k, v] : attrs)
            if (k == key) return v;
        return "<none>";
    }
};

// Copies name, attributes and body into strings, so the result does not depend on the input
// buffer. The ok flag covers the object framing alone: attributes that fail to import leave the
// list empty with ok still true.
CacheObject decode(const std::string &bytes) {
    CacheObject o;
    struct db5_raw_internal raw;
    if (!db5_get_raw_internal_ptr_len(&raw, reinterpret_cast<const unsigned char *>(bytes.data()),
                                      bytes.size()))
        return o;
    o.ok = true;
    o.major = raw.major_type;
    o.minor = raw.minor_type;
    if (raw.name.ext_nbytes) o.name = reinterpret_cast<const char *>(raw.name.ext_buf);
    struct zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    if (raw.attributes.ext_nbytes && db5_import_attributes(&avs, &raw.attributes) >= 0)
        for (size_t i = 0; i < avs.count; i++)
            o.attrs.emplace_back(avs.avp[i].name, avs.avp[i].value ? avs.avp[i].value : "");
    zu_avs_free(&avs);
    o.body.assign(reinterpret_cast<const char *>(raw.body.ext_buf), raw.body.ext_nbytes);
    return o;
}

// Writes a cache object with the given parts, as the cache would.
std::string encode(const CacheObject &o) {
    struct zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    for (const auto &[k, v] : o.attrs) zu_avs_add(&avs, k.c_str(), v.c_str());
    // Starts empty and is filled by the attribute export, so it has to be freed below.
    struct zu_external attrs = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    db5_export_attributes(&attrs, &avs);
    zu_avs_free(&avs);
    // Borrows the string's own bytes without copying them, hence the const_cast. It must not be
    // passed to zu_free_external, unlike the two buffers the export calls fill.
    struct zu_external body = {ZU_EXTERNAL_MAGIC, o.body.size(),
                               reinterpret_cast<uint8_t *>(const_cast<char *>(o.body.data()))};
    struct zu_external out;
    db5_export_object3(&out, DB5HDR_HFLAGS_DLI_APPLICATION_DATA_OBJECT, o.name.c_str(), 0, &attrs,
                       &body, o.major, o.minor, DB5_ZZZ_UNCOMPRESSED, DB5_ZZZ_UNCOMPRESSED);
    // The bytes are copied before the export buffer is freed.
    std::string bytes(reinterpret_cast<const char *>(out.ext_buf), out.ext_nbytes);
    zu_free_external(&out);
    zu_free_external(&attrs);
    return bytes;
}

// Reads the first four bytes of a body, the size written before the compressed block. The body
// must hold at least four bytes; nothing is checked here.
uint32_t announced(const std::string &body) {
    return zu_glong(reinterpret_cast<const unsigned char *>(body.data()));
}

// Replaces just the four size bytes and leaves the block alone, which makes an entry whose
// announced size disagrees with its contents.
std::string with_announced(const std::string &body, uint32_t size) {
    std::string out = body;
    zu_plong(reinterpret_cast<unsigned char *>(out.data()), size);
    return out;
}

// Fixture with two stored B-reps whose boxes lie far apart, so the model box after a load tells
// which geometry was used. A test typically calls load(), compares log_ and model_box(), then
// inspects the directory through entries(). Instances and resources live until TearDown, so
// several loads can be compared within one test.
class CacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array, and
        // root_ can be set only after the call.
        char tmpl[] = "/tmp/rt_cache_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        // The home directory is made here but the cache directory is not, so a test can tell
        // whether loading created it.
        fs::create_directory(home());
        env_.set("ZU_DIR_CACHE", home().c_str());
        env_.set("LIBTRACER_CACHE", dir().c_str());
        put_brep("cube", brep_test::cube());
        put_brep("far", brep_test::box(ON_3dPoint(40, 40, 40), ON_3dPoint(42, 43, 44)));
    }
    void TearDown() override {
        for (rt_i *rtip : rtis_) rt_free_rti(rtip);
        // The instances are already freed at this point, so the resources are cleaned with a null
        // instance.
        for (resource &res : resources_) rt_clean_resource_basic(nullptr, &res);
        std::error_code ec;
        // Tests leave directories with reduced permissions, which could stop the removal. Each
        // directory gets its mode back in the loop body, before the increment descends into it.
        // Links are skipped because chmod would change their target.
        for (auto it = fs::recursive_directory_iterator(root_, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory() && !it->is_symlink()) chmod(it->path().c_str(), 0700);
        chmod(root_.c_str(), 0700);
        fs::remove_all(root_, ec);
    }

    fs::path home() const { return root_ / "home"; }
    fs::path dir() const { return root_ / "cache"; }
    // Fixed below dir(): a test that points LIBTRACER_CACHE elsewhere must build its own paths,
    // since entries() looks only here.
    fs::path objects() const { return dir() / "objects"; }

    // A B-rep object `name` owning `brep`, and the region `name`.r of it alone.
    void put_brep(const char *name, ON_Brep *brep) {
        ASSERT_EQ(brep_test::store(db_.dbip(), name, brep), 0);
        db_.region((std::string(name) + ".r").c_str(), (std::string("l ") + name).c_str());
    }
    // Object `copy` holding the very bytes of object `name`'s body.
    void copy_object(const char *name, const char *copy) {
        struct directory *dp = db_lookup(db_.dbip(), name, 0);
        ASSERT_NE(dp, nullptr);
        struct zu_external ext;
        ASSERT_EQ(db_get_external(&ext, dp, db_.dbip()), 0);
        // The flags and minor type travel with the bytes, so the copy is stored as the same kind
        // of object as its source.
        ASSERT_EQ(wdb_export_external(wdb_dbopen(db_.dbip(), RT_WDB_TYPE_DB_INMEM), &ext, copy,
                                      dp->d_flags, dp->d_minor_type),
                  0);
        zu_free_external(&ext);
    }

    // Loads the objects into a new instance, with `ncpus` walkers; the log goes to log_.
    rt_i *load(std::vector<const char *> names, int ncpus = 1) {
        rt_i *rtip = rt_i_create(db_.dbip());
        // Registered before loading, so TearDown frees the instance even when the load reports a
        // failure.
        rtis_.push_back(rtip);
        LogCapture capture;
        // Success is expected even in tests that make the cache unusable, because the solid can
        // still be prepared from the database. EXPECT is used since ASSERT cannot return from a
        // function with a result.
        EXPECT_EQ(rt_gettrees(rtip, (int)names.size(), names.data(), ncpus), 0);
        // Replaces the text of the previous load, so log_ must be compared before the next call to
        // load() or entry_of().
        log_ = capture.text();
        return rtip;
    }

    // The model box of a loaded instance, rounded to whole units.
    static std::vector<double> model_box(const rt_i *rtip) {
        // Rounding absorbs small margins around the solid: 40.0003 becomes 40. A slightly negative
        // bound becomes -0.0, which still compares equal to 0. Boxes compared this way need
        // whole-number corners.
        std::vector<double> box;
        for (int k = 0; k < 3; k++) box.push_back(round(rtip->rti_model_min[k]));
        for (int k = 0; k < 3; k++) box.push_back(round(rtip->rti_model_max[k]));
        return box;
    }

    // Prepares the instance and shoots a fan of rays through its model box.
    std::vector<Span> shots(rt_i *rtip) {
        rt_prep(rtip);
        // A deque does not move its existing elements when it grows, so resources set up by
        // earlier calls keep their addresses.
        resources_.emplace_back();
        resource *resp = &resources_.back();
        memset(resp, 0, sizeof(*resp));
        rt_init_resource(resp, 1, rtip);
        std::vector<Span> got;
        for (int i = 0; i < 9; i++) {
            struct application ap;
            memset(&ap, 0, sizeof(ap));
            ap.a_magic = RT_APPLICATION_MAGIC;
            ap.a_rt_i = rtip;
            ap.a_resource = resp;
            ap.a_hit = keep_partitions;
            ap.a_miss = keep_miss;
            ap.a_uptr = &got;
            ap.a_ray.magic = RT_RAY_MAGIC;
            // The fan is chosen to both hit and miss the unit cube. At x = 0 ray i has y = 0.1 +
            // 0.2 i: ray 4 enters at 0.9 and leaves at 0.98, while ray 5 is already at 1.1 and
            // passes beside the cube.
            VSET(ap.a_ray.r_pt, -5.0, 0.1 + 0.1 * i, 0.2 + 0.07 * i);
            VSET(ap.a_ray.r_dir, 1.0, 0.02 * i, -0.01 * i);
            // With a unit direction the hit distances are lengths in model units.
            VUNITIZE(ap.a_ray.r_dir);
            const size_t before = got.size();
            rt_shootray(&ap);
            // The placeholder gives a missed ray its own place in the result, so two runs that
            // miss different rays cannot look alike.
            if (got.size() == before) got.push_back({-1, -1});  // a miss
        }
        return got;
    }

    // Every file below "objects", as "XX/NAME".
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        std::error_code ec;
        // A cache that was never set up counts as having no entries, so tests of a disabled cache
        // can call this too.
        if (!fs::is_directory(objects())) return out;
        for (const auto &sub : fs::directory_iterator(objects(), ec))
            for (const auto &f : fs::directory_iterator(sub.path(), ec))
                out.push_back(sub.path().filename().string() + "/" + f.path().filename().string());
        // Directory order is unspecified; sorting lets two listings be compared directly. Files
        // are listed whatever their name, so a leftover temporary file would also change the
        // count.
        std::sort(out.begin(), out.end());
        return out;
    }
    // The one entry path the cache holds for `name` alone, made by loading it into a fresh cache.
    fs::path entry_of(const char *name) {
        // The entry is found as the path that was absent before the load, so other entries may
        // already exist. If the key of this object is already stored, nothing new appears: the
        // test is marked failed and an empty path is returned.
        const std::vector<std::string> before = entries();
        load({(std::string(name) + ".r").c_str()});
        for (const std::string &e : entries())
            if (std::find(before.begin(), before.end(), e) == before.end()) return objects() / e;
        ADD_FAILURE() << "no entry stored for " << name;
        return {};
    }

    fs::path root_;
    EnvGuard env_;
    ModelDb db_;
    // Freed by TearDown, which runs before the members, including the database the instances were
    // created from, are destroyed.
    std::vector<rt_i *> rtis_;
    std::deque<resource> resources_;  // stable addresses, cleaned after the instances
    std::string log_;
};

// The box of the unit cube and of the far box, as the loaded model box shows them.
const std::vector<double> kCubeBox = {0, 0, 0, 1, 1, 1};
// The sides measure 2, 3 and 4, so swapped axes would show as well.
const std::vector<double> kFarBox = {40, 40, 40, 42, 43, 44};

TEST_F(CacheTest, FalseWordsTurnTheCacheOffAndCreateNothing) {
    for (const char *word : {"0", "no", "off", "false", "N"}) {
        SCOPED_TRACE(word);
        env_.set("LIBTRACER_CACHE", word);
        rt_i *rtip = load({"cube.r"});
        EXPECT_EQ(log_, "");
        EXPECT_EQ(model_box(rtip), kCubeBox);
        // Neither the default location under the home directory nor the usual cache directory may
        // appear, and the last check proves that the word was not taken as a relative path.
        EXPECT_TRUE(fs::is_empty(home()));
        EXPECT_FALSE(fs::exists(dir()));
        EXPECT_FALSE(fs::exists(fs::current_path() / word));
    }
}

TEST_F(CacheTest, EmptyOrUnsetSelectsDotRtUnderTheUserCacheDirectory) {
    // The null pointer stands for the unset variable, the empty string for one that is set without
    // a value.
    for (const char *value : {"", static_cast<const char *>(nullptr)}) {
        SCOPED_TRACE(value ? "empty" : "unset");
        env_.set("LIBTRACER_CACHE", value);
        load({"cube.r"});
        EXPECT_EQ(log_, "");
        const fs::path rt = home() / ".rt";
        EXPECT_EQ(mode_of(rt), 0700);
        EXPECT_EQ(mode_of(rt / "objects"), 0700);
        EXPECT_EQ(read_file(rt / "format"), "3\n");
        EXPECT_EQ(mode_of(rt / "format"), 0600);
        EXPECT_FALSE(fs::exists(dir()));
        // Without this count the mode checks in the loops below would pass on an empty directory.
        size_t stored = 0;
        for (const auto &sub : fs::directory_iterator(rt / "objects")) {
            EXPECT_EQ(mode_of(sub.path()), 0700);
            for (const auto &f : fs::directory_iterator(sub.path())) {
                EXPECT_EQ(mode_of(f.path()), 0600);
                stored++;
            }
        }
        EXPECT_EQ(stored, 1u);
        // The second value must set up the directory from nothing, not find the one made for the
        // first.
        fs::remove_all(rt);
    }
}

TEST_F(CacheTest, MissingParentsAreCreatedPrivate) {
    env_.set("LIBTRACER_CACHE", (root_ / "a" / "b" / "rt").c_str());
    load({"cube.r"});
    EXPECT_EQ(log_, "");
    EXPECT_EQ(mode_of(root_ / "a"), 0700);
    EXPECT_EQ(mode_of(root_ / "a" / "b" / "rt"), 0700);
    EXPECT_EQ(read_file(root_ / "a" / "b" / "rt" / "format"), "3\n");
}

TEST_F(CacheTest, NewerFormatTurnsTheCacheOffWithANote) {
    // The objects directory exists beforehand, so an empty listing at the end means that nothing
    // was stored, not merely that the directory was never made.
    fs::create_directories(objects());
    write_file(dir() / "format", "4\n");
    load({"cube.r"});
    EXPECT_EQ(log_, "NOTE: Cache at " + dir().string() +
                        " was created with a newer version of Zarvik\n"
                        "      Delete or move folder to enable caching with this version.\n");
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(read_file(dir() / "format"), "4\n");
}

TEST_F(CacheTest, OlderLayoutsArePurgedAndRestartedAtThree) {
    const std::string key = "0A1B2C3D-4E5F-5A6B-8C7D-8E9F0A1B2C3D";
    struct Case {
        const char *name;
        const char *format;
        std::vector<std::string> gone;  // paths below the cache directory
        std::vector<std::string> kept;
    };
    // In the version 2 case files named like a key go, and ZZ goes with them once it is empty,
    // while 0A stays because it still holds other things. The version 0 case expects the reverse
    // choice: rt.db goes and even a file named like a key stays.
    const Case cases[] = {
        {"version 2", "2\n", {"objects/0A/" + key, "objects/ZZ/" + key, "objects/ZZ"},
         {"objects/0A/notes.txt", "objects/0A/" + key + "L", "rt.db"}},
        {"version 1", "1\n", {"objects/0A/" + key}, {"objects/0A/notes.txt"}},
        {"version 0", "0\n", {"rt.db"}, {"objects/0A/" + key}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir());
        fs::create_directories(objects() / "0A");
        fs::create_directories(objects() / "ZZ");
        write_file(dir() / "format", c.format);
        write_file(dir() / "rt.db", "old store");
        write_file(objects() / "0A" / key, "old object");
        write_file(objects() / "ZZ" / key, "old object");
        write_file(objects() / "0A" / "notes.txt", "not ours");
        // A link named like a key is not a regular file: it stays, and so does its target.
        write_file(root_ / "target", "outside");
        fs::create_symlink(root_ / "target", objects() / "0A" / (key + "L"));

        load({"cube.r"});
        EXPECT_EQ(log_, "");
        EXPECT_EQ(read_file(dir() / "format"), "3\n");
        // symlink_status does not follow links, so a link counts as present whatever has become of
        // its target.
        for (const std::string &p : c.gone) EXPECT_FALSE(fs::exists(fs::symlink_status(dir() / p))) << p;
        for (const std::string &p : c.kept) EXPECT_TRUE(fs::exists(fs::symlink_status(dir() / p))) << p;
        EXPECT_EQ(read_file(root_ / "target"), "outside");
        EXPECT_TRUE(fs::is_directory(objects()));
    }
}

TEST_F(CacheTest, UnusableFormatFileTurnsTheCacheOff) {
    const std::string format = (dir() / "format").string();
    struct Case {
        const char *name;
        // A function and not a prepared file, because each case has to build its state after the
        // loop has emptied the directory. The 20-digit number in the table is beyond the largest
        // 64-bit value, 18446744073709551615.
        std::function<void()> make;
        std::string warning;
    };
    const Case cases[] = {
        {"directory in the way", [&] { fs::create_directories(format); },
         "Directory blocking format file creation.  Caching disabled."},
        {"empty", [&] { write_file(format, ""); }, "Cannot read format file.  Caching disabled."},
        {"blank first line", [&] { write_file(format, "\n3\n"); },
         "Cannot read format file.  Caching disabled."},
        {"no number", [&] { write_file(format, "three\n"); },
         "Cannot get version from format file.  Caching disabled."},
        {"number too large", [&] { write_file(format, "99999999999999999999\n"); },
         "Cannot get version from format file.  Caching disabled."},
        {"link", [&] {
             // The target holds a valid version line, so the refusal can come only from the format
             // file being a link.
             write_file(root_ / "target", "3\n");
             fs::create_symlink(root_ / "target", format);
         },
         "Cannot read format file.  Caching disabled."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir());
        fs::remove(root_ / "target");
        fs::create_directories(dir());
        c.make();
        rt_i *rtip = load({"cube.r"});
        // The whole log is compared, so a second warning or a different path would fail the case
        // too.
        EXPECT_EQ(log_, "  CACHE  " + format + "\nWARNING: ^ " + c.warning + "\n");
        EXPECT_EQ(model_box(rtip), kCubeBox);
        EXPECT_TRUE(entries().empty());
    }
}

TEST_F(CacheTest, LocationThatIsNotADirectoryTurnsTheCacheOff) {
    write_file(dir(), "a file");
    load({"cube.r"});
    EXPECT_EQ(log_, "  CACHE  " + dir().string() +
                        "\nWARNING: ^ Location must be a directory.  Caching disabled.\n");
    // The plain file has to go first, since create_symlink throws when the path exists. The second
    // half then shows that a link is refused even though it leads to a real directory.
    fs::remove(dir());
    fs::create_directory(root_ / "real");
    fs::create_symlink(root_ / "real", dir());
    load({"cube.r"});
    EXPECT_EQ(log_, "  CACHE  " + dir().string() +
                        "\nWARNING: ^ Location must be a directory.  Caching disabled.\n");
    EXPECT_TRUE(fs::is_empty(root_ / "real"));
}

TEST_F(CacheTest, KeysFollowTheBodyAndThePlacementNotTheName) {
    // The twin has the same body under another name, and the moved region places the cube 5 units
    // along X. The first must share the cube's entry; the second must get its own.
    copy_object("cube", "twin");
    db_.region("both", "u {l cube} {l twin}");
    db_.region("moved", "l cube {1 0 0 5  0 1 0 0  0 0 1 0  0 0 0 1}");
    rt_i *first = load({"both"});
    EXPECT_EQ(log_, "");
    const std::vector<Span> first_shots = shots(first);

    // One entry for the two names: "objects"/XX/KEY with KEY a version 5 UUID in upper case.
    const std::vector<std::string> stored = entries();
    ASSERT_EQ(stored.size(), 1u);
    // Skips the two-character directory name and the slash. The check further down requires those
    // two characters to be the start of the key itself.
    const std::string key = stored[0].substr(3);
    EXPECT_TRUE(std::regex_match(key, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-5[0-9A-F]{3}-[0-9A-F]{4}-[0-9A-F]{12}")))
        << key;
    EXPECT_EQ(stored[0].substr(0, 3), key.substr(0, 2) + "/");

    // The object: major type 10, minor 0, named by the key, tagged, its body the 4-byte size
    // and one LZ4 block that decodes to exactly that many bytes.
    const CacheObject o = decode(read_file(objects() / stored[0]));
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.major, 10);
    EXPECT_EQ(o.minor, 0);
    EXPECT_EQ(o.name, key);
    EXPECT_EQ(o.attr("mime_type"), "zarvik/cache");
    EXPECT_TRUE(std::regex_match(o.attr("rt_cache::version"), std::regex("[0-9]+")));
    const std::string source = o.attr("rt_cache::source_obj");
    // Both solids lead to the same entry, so either name is accepted as its source.
    EXPECT_TRUE(source == "cube" || source == "twin") << source;
    EXPECT_EQ(o.attr("rt_cache::source_g"), "<none>");  // an in-memory database has no file
    ASSERT_GT(o.body.size(), 4u);
    const uint32_t size = announced(o.body);
    // The 64 spare bytes let a block that decodes to slightly more than announced return its real
    // length, which the comparison then reports. The block starts after the four size bytes.
    std::vector<char> out(size + 64);
    EXPECT_EQ(LZ4_decompress_safe(o.body.data() + 4, out.data(), (int)o.body.size() - 4,
                                  (int)out.size()),
              (int)size);

    // Under another matrix, another key.
    load({"moved"});
    ASSERT_EQ(entries().size(), 2u);

    // A later run loads the entries and shoots exactly as the first; nothing is rewritten, and
    // no temporary file stays behind.
    const auto stamp = fs::last_write_time(objects() / stored[0]);
    // A new instance shares the database and the cache directory with the first one, but none of
    // its prepared solids.
    rt_i *again = load({"both"});
    EXPECT_EQ(log_, "");
    const std::vector<Span> again_shots = shots(again);
    ASSERT_EQ(again_shots.size(), first_shots.size());
    for (size_t i = 0; i < first_shots.size(); i++) {
        SCOPED_TRACE(i);
        // Compared exactly, without a tolerance: trees loaded from an entry must give the very
        // distances of freshly prepared ones.
        EXPECT_EQ(again_shots[i].in, first_shots[i].in);
        EXPECT_EQ(again_shots[i].out, first_shots[i].out);
    }
    EXPECT_EQ(fs::last_write_time(objects() / stored[0]), stamp);
    EXPECT_EQ(entries().size(), 2u);
}

TEST_F(CacheTest, WalkersOnSeveralThreadsShareOneEntry) {
    copy_object("cube", "c1");
    copy_object("cube", "c2");
    copy_object("cube", "c3");
    // Four leaves with identical bodies and four walkers, so several threads may want the same key
    // at once. The four solids stay separate in the instance although they share one entry.
    db_.region("all", "u {u {l cube} {l c1}} {u {l c2} {l c3}}");
    rt_i *rtip = load({"all"}, 4);
    EXPECT_EQ(log_, "");
    EXPECT_EQ(rtip->stats.nsolids, 4u);
    EXPECT_EQ(model_box(rtip), kCubeBox);
    EXPECT_EQ(entries().size(), 1u);
}

// An entry is found by the key alone: the far box's entry, copied to the cube's key, is loaded
// for the cube, which then takes the far box's bounds. That makes visible which entries are
// used; the cases below spoil the copy in one way each.
TEST_F(CacheTest, EntriesAreUsedOnlyWhenEveryCheckPasses) {
    const fs::path cube_entry = entry_of("cube");
    // Both entries are made before any is spoiled, and the far bytes are kept in memory as the
    // source for all cases.
    const std::string far_bytes = read_file(entry_of("far"));
    const CacheObject far = decode(far_bytes);
    ASSERT_TRUE(far.ok);

    // Changes the value of an attribute the object already has; an unknown name would leave the
    // object as it was, and the load would then use it.
    auto with = [&](const char *attr, const char *value) {
        CacheObject o = far;
        for (auto &[k, v] : o.attrs)
            if (k == attr) v = value;
        return encode(o);
    };
    auto with_body = [&](const std::string &body) {
        CacheObject o = far;
        o.body = body;
        return encode(o);
    };
    const uint32_t size = announced(far.body);
    struct Case {
        const char *name;
        std::string bytes;
        bool used;
        const char *log = "";  // the object decoder's own complaint about bytes that are no object
    };
    // An LZ4 block expands at most about 255 times, so a 100-byte block cannot fill the 25517
    // bytes that the formula announces. In the last case two 0x76 bytes read as a length give
    // 30326, and counted in units of 8 bytes that is the 242608 in the message, far beyond the 64
    // bytes present.
    const Case cases[] = {
        {"as stored", far_bytes, true},
        {"bytes after the block", with_body(far.body + std::string(40, '\x5a')), true},
        {"other mime type", with("mime_type", "zarvik/other"), false},
        {"version 12x", with("rt_cache::version", "12x"), false},
        {"version beyond size_t", with("rt_cache::version", "99999999999999999999999"), false},
        {"one byte more announced", with_body(with_announced(far.body, size + 1)), false},
        {"more than the block can hold",
         with_body(with_announced(far.body, (uint32_t)(255 * (far.body.size() - 4) + 17))), false},
        {"block cut short", with_body(far.body.substr(0, far.body.size() / 2)), false},
        {"body of three bytes", with_body(far.body.substr(0, 3)), false},
        {"not an object", std::string(64, '\x76'), false,
         "db5_get_raw_internal_ptr(): object_length=242608 is too short, database possibly "
         "corrupted\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(cube_entry, c.bytes);
        rt_i *rtip = load({"cube.r"});
        EXPECT_EQ(log_, c.log);
        // A refused entry must not spoil the load: the cube is prepared from the database and
        // shows its own box.
        EXPECT_EQ(model_box(rtip), c.used ? kFarBox : kCubeBox);
    }
}

TEST_F(CacheTest, EntriesNotOwnedOrNotRegularAreNotRead) {
    const fs::path cube_entry = entry_of("cube");
    const fs::path far_entry = entry_of("far");
    const std::string far_bytes = read_file(far_entry);

    // A link planted at the entry's path is neither followed on loading nor replaced on storing.
    const fs::path outside = root_ / "outside";
    // The link leads to a valid entry for the far box, so following it would show in the model
    // box.
    write_file(outside, far_bytes);
    fs::remove(cube_entry);
    fs::create_symlink(outside, cube_entry);
    rt_i *rtip = load({"cube.r"});
    EXPECT_EQ(log_, "");
    EXPECT_EQ(model_box(rtip), kCubeBox);
    EXPECT_TRUE(fs::is_symlink(cube_entry));
    EXPECT_EQ(read_file(outside), far_bytes);
    fs::remove(cube_entry);

    // A file of another user.
    write_file(cube_entry, far_bytes);
    // Giving a file to another user needs root, so this part is skipped for ordinary users.
    if (geteuid() == 0) {
        EXPECT_EQ(chown(cube_entry.c_str(), 4242, 4242), 0);
        rtip = load({"cube.r"});
        EXPECT_EQ(model_box(rtip), kCubeBox);
    }
    fs::remove(cube_entry);

    // A subdirectory that is a link.
    const fs::path sub = cube_entry.parent_path();
    // If both keys begin with the same two characters, removing this directory would take the far
    // entry with it, so the check is left out.
    if (sub != far_entry.parent_path()) {
        fs::remove_all(sub);
        fs::create_directory(root_ / "elsewhere");
        write_file(root_ / "elsewhere" / cube_entry.filename(), far_bytes);
        fs::create_symlink(root_ / "elsewhere", sub);
        rtip = load({"cube.r"});
        EXPECT_EQ(log_, "  CACHE  " + sub.filename().string() +
                            "\nWARNING: ^ Subdirectory is not writable.  Caching disabled.\n");
        EXPECT_EQ(model_box(rtip), kCubeBox);
        // The file behind the link must keep its bytes: a refused subdirectory must not be written
        // through either.
        EXPECT_EQ(read_file(root_ / "elsewhere" / cube_entry.filename()), far_bytes);
    }
}

TEST_F(CacheTest, DirectoriesOthersCanWriteTurnTheCacheOff) {
    struct Case {
        const char *name;
        std::string path;  // the directory spoiled
        int mode;
        bool foreign;  // owned by another user
    };
    // In the first three cases the owner can still write. The warning is caused by write
    // permission for the group, for others or for both; in the last case it is caused by the
    // foreign owner.
    const Case cases[] = {
        {"cache directory 0777", dir().string(), 0777, false},
        {"cache directory 0720", dir().string(), 0720, false},
        {"objects 0702", objects().string(), 0702, false},
        {"cache directory of another user", dir().string(), 0700, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.foreign && geteuid() != 0) continue;
        fs::remove_all(dir());
        fs::create_directories(objects());
        // Set explicitly because the mode given by create_directories depends on the umask.
        chmod(c.path.c_str(), c.mode);
        if (c.foreign) {
            ASSERT_EQ(chown(c.path.c_str(), 4242, 4242), 0);
        }
        rt_i *rtip = load({"cube.r"});
        EXPECT_EQ(log_, "  CACHE  " + c.path +
                            "\nWARNING: ^ Directory is not writable.  Caching disabled.\n");
        EXPECT_EQ(model_box(rtip), kCubeBox);
        // The format file is set up before the objects directory is looked at.
        EXPECT_EQ(fs::exists(dir() / "format"), c.path == objects().string());
        EXPECT_TRUE(entries().empty());
    }
}

TEST_F(CacheTest, UnsafeSubdirectoryStopsTheStore) {
    const fs::path cube_entry = entry_of("cube");
    const fs::path sub = cube_entry.parent_path();
    // With its entry gone the cube has to be prepared and stored again, which brings the load to
    // the subdirectory opened up on the next line.
    fs::remove(cube_entry);
    chmod(sub.c_str(), 0777);
    rt_i *rtip = load({"cube.r"});
    EXPECT_EQ(log_, "  CACHE  " + sub.filename().string() +
                        "\nWARNING: ^ Subdirectory is not writable.  Caching disabled.\n");
    EXPECT_EQ(model_box(rtip), kCubeBox);
    EXPECT_FALSE(fs::exists(cube_entry));
}

TEST_F(CacheTest, ReadOnlyDirectoryServesLoadsAndStoresNothing) {
    // The cube's entry holds the far box's trees, so a load from it shows.
    const fs::path cube_entry = entry_of("cube");
    write_file(cube_entry, read_file(entry_of("far")));
    // This object is not loaded while the directory is writable, so it has no entry and its later
    // load would have to store one.
    put_brep("third", brep_test::box(ON_3dPoint(-3, -3, -3), ON_3dPoint(-2, -2, -2)));
    const std::vector<std::string> before = entries();
    // Only the top directory loses write permission. The objects directory below keeps its mode,
    // so the unchanged listing shows that the whole location is treated as read-only.
    chmod(dir().c_str(), 0500);

    rt_i *rtip = load({"cube.r"});
    EXPECT_EQ(log_, "  CACHE  " + dir().string() + "\nWARNING: ^ Location is READ-ONLY.\n");
    EXPECT_EQ(model_box(rtip), kFarBox);
    load({"third.r"});
    EXPECT_EQ(log_, "  CACHE  " + dir().string() + "\nWARNING: ^ Location is READ-ONLY.\n");
    EXPECT_EQ(entries(), before);
}

TEST_F(CacheTest, OnlyRowsThatSerialiseAreCached) {
    db_.box("arb", {0, 0, 0}, {1, 1, 1});
    db_.region("arb.r", "l arb");
    load({"arb.r"});
    EXPECT_EQ(log_, "");
    // The format file proves that the cache was set up and in use, so the empty listing comes from
    // the kind of solid and not from a disabled cache.
    EXPECT_EQ(read_file(dir() / "format"), "3\n");
    EXPECT_TRUE(entries().empty());
}

}  // namespace
