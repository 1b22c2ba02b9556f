#pragma once
// The B-rep object's in-memory archive, its prepared record and the helpers its slots share.

#include <brepkit/brepkit.h>
#include <stddef.h>
#include <stdint.h>

#include <vector>

struct rt_brep_internal;
struct rt_db_internal;
struct soltab;
struct rt_i;

namespace zarvik {
class BBNode;
}
struct brep_trees;

// A 3dm archive kept in memory: a byte buffer and a position in it.
class RT_MemoryArchive : public ON_BinaryArchive {
public:
    explicit RT_MemoryArchive(ON::archive_mode mode) : ON_BinaryArchive(mode) {}
    ~RT_MemoryArchive() override = default;

    uint64_t CurrentPosition() const override { return pos_; }
    bool SeekFromCurrentPosition(int offset) override;
    bool SeekToStart() override {
        pos_ = 0;
        return true;
    }
    bool AtEnd() const override { return pos_ >= buffer_.size(); }
    size_t Read(size_t count, void *buffer) override;
    size_t Write(size_t count, const void *buffer) override;
    bool Flush() override { return true; }

    // The archive's bytes; a reading archive is filled here before reading starts.
    std::vector<unsigned char> &bytes() { return buffer_; }
    const std::vector<unsigned char> &bytes() const { return buffer_; }

private:
    uint64_t pos_ = 0;
    std::vector<unsigned char> buffer_;
};

// The prepared record of one B-rep solid.
struct brep_specific {
    ON_Brep *brep;         // owned; taken over from the internal
    zarvik::BBNode *root;  // box over the whole B-rep; children are the faces' tree roots
    int solid;             // ON_Brep::IsSolid of a valid B-rep
    int plate_mode;        // traced as a plate
    int plate_nocos;       // plate thickness not divided by the cosine of incidence
    double plate_thickness;
    struct brep_trees *trees;  // the per-face trees the record owns
};

namespace brep_prim {

// Writes `brep` as the object's 3dm archive image; false when the write fails.
bool write_archive(const ON_Brep *brep, std::vector<unsigned char> &out);

// Reads the first B-rep of an archive image read with the object-type filter (import) or without
// filters (text editing); a new copy, or null. `log` receives the reader's complaints.
ON_Brep *read_archive(const unsigned char *bytes, size_t nbytes, bool filtered, ON_TextLog *log);

// A new record (magic "BREP") holding `brep`.
struct rt_brep_internal *new_record(ON_Brep *brep);

// Makes `ip` a v5 geometry object of type ID_BREP with the ID_BREP row and the record `bip`.
void attach(struct rt_db_internal *ip, struct rt_brep_internal *bip);

// Whether the internal holds a B-rep object to trace as a plate.
bool plate_mode_applies(const struct rt_db_internal *ip, const ON_Brep *brep);

}  // namespace brep_prim
