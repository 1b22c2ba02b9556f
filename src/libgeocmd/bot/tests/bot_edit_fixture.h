#pragma once
// Reading meshes back for the editing command tests, and the small meshes they edit.

#include <tracer/functab.h>
#include <tracer/internal.h>
#include <zu/malloc.h>
#include <zu/parallel.h>

#include <cmath>
#include <optional>

#include "bot_fixture.h"

namespace bot_test {

/// A mesh read back from the database with its properties.
struct Stored {
    Mesh m;
    int mode = 0;
    int orientation = 0;
    std::vector<fastf_t> thickness;
};

/// Two copies of a mesh, the second moved by (dx, dy, dz) and, with scale, shrunk about its
/// centre first.
inline Mesh two_of(const Mesh &a, double dx, double dy, double dz, double scale = 1.0) {
    Mesh m = a;
    const int base = static_cast<int>(a.nv());
    for (size_t i = 0; i < a.nv(); ++i) {
        m.v.push_back((a.v[3 * i] - 0.5) * scale + 0.5 + dx);
        m.v.push_back((a.v[3 * i + 1] - 0.5) * scale + 0.5 + dy);
        m.v.push_back((a.v[3 * i + 2] - 0.5) * scale + 0.5 + dz);
    }
    for (int f : a.f) m.f.push_back(f + base);
    return m;
}

class BotEditTest : public BotTest {
  protected:
    std::optional<Stored> get(const char *name) {
        struct directory *dp = db_lookup(gedp_->dbip, name, 0);
        if (!dp) return std::nullopt;
        rt_db_internal in;
        RT_DB_INTERNAL_INIT(&in);
        if (rt_db_get_internal(&in, dp, gedp_->dbip, nullptr) < 0) return std::nullopt;
        Stored s;
        if (in.idb_minor_type == ID_BOT) {
            auto *b = static_cast<rt_bot_internal *>(in.idb_ptr);
            s.m.v.assign(b->vertices, b->vertices + 3 * b->num_vertices);
            s.m.f.assign(b->faces, b->faces + 3 * b->num_faces);
            s.mode = b->bot_mode;
            s.orientation = b->orientation;
            if (b->thickness) s.thickness.assign(b->thickness, b->thickness + b->num_faces);
        }
        rt_db_free_internal(&in);
        return s;
    }
    bool exists(const char *name) { return db_lookup(gedp_->dbip, name, 0) != nullptr; }
};

}  // namespace bot_test
