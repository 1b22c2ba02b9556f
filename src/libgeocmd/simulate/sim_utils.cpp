// The simulation's error texts, vector attribute texts, strict numbers and temporary region flags.

#include "simulate.h"

#include <tracer/attr.h>
#include <tracer/internal.h>
#include <zu/avs.h>
#include <zu/bomb.h>

#include <sstream>

namespace simulate {

// "1.5 " passes, while "1.5x", "" and a number too large for a double raise the message.
double parse_strict_double(const std::string &text, const std::string &message) {
    std::istringstream in(text);
    double value = 0.0;
    if (!(in >> value)) throw InvalidSimulationError(message);
    in >> std::ws;
    // Only eof() is asked: when the number ended the text, skipping white space on the exhausted
    // stream sets its fail bit, which is no error here.
    if (!in.eof()) throw InvalidSimulationError(message);
    return value;
}

double parse_strict_double(const char *text, const std::string &message) {
    // Constructing a std::string from a null pointer is undefined, so null is refused first.
    if (!text) throw InvalidSimulationError(message);
    return parse_strict_double(std::string(text), message);
}

// "< 1, 2,3 >" is accepted. "<1,2>" fails because the search for the second comma runs to the end
// of the text, and "<1,2,3,4>" fails because the third piece is "3,4", which is not one number.
btVector3 parse_vector(const std::string &text) {
    static const char *kMessage = "invalid vector";
    std::istringstream in(text);
    in >> std::ws;
    if (in.get() != '<') throw InvalidSimulationError(kMessage);
    double v[3];
    for (int i = 0; i < 3; ++i) {
        const char end = i < 2 ? ',' : '>';
        std::string number;
        if (!std::getline(in, number, end)) throw InvalidSimulationError(kMessage);
        // getline also stops at the end of the text: the terminator must have been consumed.
        if (in.eof()) throw InvalidSimulationError(kMessage);
        v[i] = parse_strict_double(number, kMessage);
    }
    in >> std::ws;
    if (in.peek() != std::char_traits<char>::eof()) throw InvalidSimulationError(kMessage);
    return btVector3(v[0], v[1], v[2]);
}

// The result can be read back by parse_vector, rounded: 0.123456789 returns as 0.123457.
std::string format_vector(const btVector3 &v) {
    std::ostringstream out;
    out << "<" << v.x() << "," << v.y() << "," << v.z() << ">";
    if (!out) throw InvalidSimulationError("failed to format vector");
    return out.str();
}

std::string message_at_path(const std::string &message, const db_full_path &path) {
    RT_CK_FULL_PATH(&path);
    const directory *dp = DB_FULL_PATH_CUR_DIR(&path);
    return message + " at '" + (dp ? dp->d_namep : "<empty path>") + "'";
}

// The stored attribute and the flag in the directory entry change together. Asking for the state
// the entry is already in ends in zu_bomb, so callers test the flag first.
void set_region_flag(db_i *dbip, directory *dp, bool make_region) {
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    if (!(dp->d_flags & RT_DIR_COMB)) zu_bomb("invalid directory type");
    if (make_region) {
        if (dp->d_flags & RT_DIR_REGION) zu_bomb("already a region");
        if (db5_update_attribute(dp->d_namep, "region", "R", dbip))
            zu_bomb("db5_update_attribute() failed");
        dp->d_flags |= RT_DIR_REGION;
        return;
    }
    if (!(dp->d_flags & RT_DIR_REGION)) zu_bomb("not a region");
    // Clearing reads the whole attribute set, drops the one entry and writes the rest back, so the
    // object's other attributes survive.
    zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    if (db5_get_attributes(dbip, &avs, dp)) zu_bomb("db5_get_attributes() failed");
    if (zu_avs_remove(&avs, "region") != 0) zu_bomb("zu_avs_remove() failed");
    if (db5_replace_attributes(dp, &avs, dbip)) zu_bomb("db5_replace_attributes() failed");
    zu_avs_free(&avs);
    dp->d_flags &= ~RT_DIR_REGION;
}

RegionFlagGuard::RegionFlagGuard(db_i *dbip, const db_full_path &path) : database_(dbip) {
    RT_CK_DBI(dbip);
    RT_CK_FULL_PATH(&path);
    if (path.fp_len == 0) zu_bomb("empty simulation path");
    object_ = DB_FULL_PATH_CUR_DIR(&path);
    RT_CK_DIR(object_);
    // Only a combination can carry the flag; a primitive at the end of the path is left as it is.
    if ((object_->d_flags & RT_DIR_COMB) && !(object_->d_flags & RT_DIR_REGION)) {
        set_region_flag(database_, object_, true);
        made_region_ = true;
    }
    for (size_t i = 0; i + 1 < path.fp_len; ++i) {
        directory *dp = DB_FULL_PATH_GET(&path, i);
        RT_CK_DIR(dp);
        if (dp->d_flags & RT_DIR_REGION) {
            set_region_flag(database_, dp, false);
            // Only entries changed here are remembered. A second guard on the same path, made
            // while this one lives, finds nothing to change and so undoes nothing.
            cleared_ancestors_.push_back(dp);
        }
    }
}

RegionFlagGuard::~RegionFlagGuard() {
    if (made_region_) set_region_flag(database_, object_, false);
    for (directory *dp : cleared_ancestors_) set_region_flag(database_, dp, true);
}

}  // namespace simulate
