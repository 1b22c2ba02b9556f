#pragma once
// The line language shared by the drawing-state fuzz programs: a small in-memory database of
// boxes and combinations described word by word, and the changes a host records for the
// database mirror and applies at once.
//
//   o NAME                 a box
//   c NAME [OP]MEMBER ...  a combination (OP one of u - +, union when absent); members may be
//                          missing, repeated or lead back to the combination
//   + NAME | ~ NAME [OP]MEMBER ... | - NAME   add a box, rewrite a combination, remove an object

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <dbwrite/wdb.h>
#include <geocmd/dbi_state.h>
#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <zu/hash.h>
#include <zu/list.h>

namespace fuzz {

// The words of a line, at most max_words of them, each cut to max_word characters.
inline std::vector<std::string> words_of(const std::string &line, size_t max_words,
                                         size_t max_word) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string w;
    while (in >> w && out.size() < max_words) out.push_back(w.substr(0, max_word));
    return out;
}

// The non-empty lines of the input as words, from at most max_lines lines.
inline std::vector<std::vector<std::string>> lines_of(const uint8_t *data, size_t size,
                                                      size_t max_lines, size_t max_words,
                                                      size_t max_word) {
    std::vector<std::vector<std::string>> out;
    std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
    std::string line;
    size_t lines = 0;
    while (std::getline(in, line) && lines++ < max_lines) {
        std::vector<std::string> w = words_of(line, max_words, max_word);
        if (!w.empty()) out.push_back(std::move(w));
    }
    return out;
}

// An in-memory database with a command context holding it, and a limit on its objects.
class LineDb {
  public:
    explicit LineDb(size_t max_objects) : max_objects_(max_objects) {
        dbip_ = db_open_inmem();
        if (!dbip_) return;
        wdbp_ = wdb_dbopen(dbip_, RT_WDB_TYPE_DB_INMEM);
        gedp_ = ged_create();
        gedp_->dbip = dbip_;
    }
    ~LineDb() {
        if (gedp_) {
            gedp_->dbip = nullptr;
            ged_destroy(gedp_);
        }
        if (dbip_) db_close(dbip_);
    }
    LineDb(const LineDb &) = delete;
    LineDb &operator=(const LineDb &) = delete;

    bool ok() const { return dbip_ != nullptr; }
    struct db_i *dbip() const { return dbip_; }
    struct ged *gedp() const { return gedp_; }

    // An "o" or "c" line before the drawing state exists; false for any other line.
    bool define(const std::vector<std::string> &w) {
        if (w.size() < 2 || !room()) return false;
        if (w[0] == "o") {
            write_box(w[1]);
        } else if (w[0] == "c") {
            write_comb(w);
        } else {
            return false;
        }
        ++objects_;
        return true;
    }

    // A "+", "~" or "-" line: the change is made, recorded the way a host records it, and
    // applied at once; false for any other line.
    bool change(DbiState &s, const std::vector<std::string> &w) {
        if (w.size() < 2) return false;
        const std::string &op = w[0];
        const char *name = w[1].c_str();
        if (op == "+") {
            if (!room() || db_lookup(dbip_, name, 0)) return true;
            write_box(w[1]);
            ++objects_;
            if (struct directory *dp = db_lookup(dbip_, name, 0)) s.added_dps.insert(dp);
            s.update();
        } else if (op == "~") {
            struct directory *old = db_lookup(dbip_, name, 0);
            if (old && !(old->d_flags & RT_DIR_COMB)) return true;
            if (!old && !room()) return true;
            if (!old) ++objects_;
            write_comb(w);
            if (struct directory *dp = db_lookup(dbip_, name, 0))
                (old ? s.changed_dps : s.added_dps).insert(dp);
            s.update();
        } else if (op == "-") {
            struct directory *dp = db_lookup(dbip_, name, 0);
            if (!dp) return true;
            const unsigned long long h = zu_data_hash(dp->d_namep, strlen(dp->d_namep));
            s.removed_hashes.insert(h);
            s.removed_names[h] = dp->d_namep;
            db_delete(dbip_, dp);
            db_dirdelete(dbip_, dp);
            s.update();
        } else {
            return false;
        }
        return true;
    }

  private:
    bool room() const { return objects_ < max_objects_; }

    void write_box(const std::string &name) {
        const point_t lo = {0, 0, 0}, hi = {1, 1, 1};
        mk_rpp(wdbp_, name.c_str(), lo, hi);
    }

    void write_comb(const std::vector<std::string> &w) {
        struct zu_list head;
        ZU_LIST_INIT(&head);
        for (size_t i = 2; i < w.size(); ++i) {
            std::string m = w[i];
            int op = 'u';
            if (m.size() > 1 && (m[0] == '-' || m[0] == '+' || m[0] == 'u')) {
                op = m[0];
                m = m.substr(1);
            }
            mk_addmember(m.c_str(), &head, nullptr, op);
        }
        mk_comb(wdbp_, w[1].c_str(), &head, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
        mk_freemembers(&head);
    }

    size_t max_objects_;
    size_t objects_ = 0;
    struct db_i *dbip_ = nullptr;
    struct rt_wdb *wdbp_ = nullptr;
    struct ged *gedp_ = nullptr;
};

}  // namespace fuzz
