// Bullet's debug drawing written as small primitive objects into the open database.

#include "simulate.h"

#include <dbwrite/wdb.h>
#include <tracer/attr.h>
#include <tracer/wdb.h>
#include <zu/bomb.h>
#include <zu/log.h>

#include <random>

namespace simulate {

// Draws lines, contacts and boxes by creating a new named solid for each in the database through
// an in-memory writer, converting Bullet's metres to millimetres. The drawing methods that write
// take a free name first, then create the solid, then colour it; the colour step looks the object
// up by name, so it has to come last. A failed write stops the program through zu_bomb.
RtDebugDraw::RtDebugDraw(db_i *dbip) : database_(dbip) {
    RT_CK_DBI(dbip);
    writer_ = wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM);
    if (!writer_) zu_bomb("wdb_dbopen() failed");
}

// Starts at a random 64-bit number and counts up until the database has no object of that name.
// Nothing is reserved, so the caller must create the object before asking for another name of the
// same kind.
std::string RtDebugDraw::next_name(const char *kind) const {
    RT_CK_DBI(database_);
    std::random_device device("/dev/urandom");
    std::mt19937_64 generator(static_cast<uint32_t>(device()));
    uint64_t n = generator();
    std::string name;
    for (;; ++n) {
        name = std::string("RtDebugDraw::") + kind + std::to_string(n) + ".s";
        if (!db_lookup(database_, name.c_str(), 0)) return name;
    }
}

void RtDebugDraw::set_color(const std::string &name, const btVector3 &color) const {
    RT_CK_DBI(database_);
    std::string text;
    for (int i = 0; i < 3; ++i) {
        // Written as a negated range test so that a NaN component is rejected too.
        if (!(color[i] >= 0.0 && color[i] <= 1.0)) zu_bomb("invalid color");
        if (i) text += ' ';
        // Adding 0.5 before the cast rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives
        // 255.
        text += std::to_string(static_cast<unsigned>(color[i] * 255 + 0.5));
    }
    if (db5_update_attribute(name.c_str(), "color", text.c_str(), database_))
        zu_bomb("db5_update_attribute() failed");
}

void RtDebugDraw::drawLine(const btVector3 &from, const btVector3 &to, const btVector3 &color) {
    // A line whose ends coincide has no cylinder: nothing is written for it.
    const btVector3 height = (to - from) * 1000.0;
    if (height.isZero()) return;
    const std::string name = next_name("line");
    const point_t base = {from.x() * 1000.0, from.y() * 1000.0, from.z() * 1000.0};
    const vect_t h = {height.x(), height.y(), height.z()};
    // The line is a cylinder of negligible radius, 1e-8 mm, so its length is all that shows.
    if (mk_rcc(writer_, name.c_str(), base, h, 1e-8)) zu_bomb("mk_rcc() failed");
    set_color(name, color);
}

void RtDebugDraw::drawContactPoint(const btVector3 &point_on_b, const btVector3 &normal_on_b,
                                   btScalar distance, int, const btVector3 &color) {
    // Real contacts penetrate (negative distance): the sphere takes the distance's size. A contact
    // at distance 0 has neither sphere nor line.
    if (distance == 0.0) return;
    const std::string name = next_name("contact");
    const point_t centre = {point_on_b.x() * 1000.0, point_on_b.y() * 1000.0,
                            point_on_b.z() * 1000.0};
    // The radius is a tenth of the distance, in millimetres: a depth of -0.002 m gives a 0.2 mm
    // sphere. The sign is dropped here but kept for the line below, which therefore runs against
    // the normal when the bodies penetrate.
    if (mk_sph(writer_, name.c_str(), centre, std::fabs(distance) / 10 * 1000.0))
        zu_bomb("mk_sph() failed");
    set_color(name, color);
    drawLine(point_on_b, point_on_b + normal_on_b * distance, color);
}

void RtDebugDraw::reportErrorWarning(const char *text) {
    if (!text) zu_bomb("missing argument");
    zu_log("WARNING: Bullet: %s\n", text);
}

void RtDebugDraw::drawAabb(const btVector3 &from, const btVector3 &to, const btVector3 &color) {
    const std::string name = next_name("aabb");
    const btVector3 a = from * 1000.0, b = to * 1000.0;
    // Sorting each axis lets the two corners arrive in either order.
    const point_t lo = {std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::min(a.z(), b.z())};
    const point_t hi = {std::max(a.x(), b.x()), std::max(a.y(), b.y()), std::max(a.z(), b.z())};
    if (mk_rpp(writer_, name.c_str(), lo, hi)) zu_bomb("mk_rpp() failed");
    set_color(name, color);
}

}  // namespace simulate
