#pragma once
// The Asset Importer plug-in: its filters, the reader's run state and the helpers that the
// reader, the X3D NURBS import and the writer share.

#include <stdint.h>

#include <string>

#include <conv/gcv.h>
#include <dbwrite/wdb.h>
#include <zu/list.h>

struct aiScene;
namespace pugi {
class xml_node;
}

extern const gcv_filter gcv_conv_assetimport_read;
extern const gcv_filter gcv_conv_assetimport_write;

/// The reader's options data.
struct assetimport_read_options_t {
    int32_t starting_ident;
    int32_t const_ident;
    int32_t material_code;
    int32_t verbose;
    char *format;
};

/// One reader run.
struct assetimport_read_state {
    const gcv_opts *gcv_options;
    const assetimport_read_options_t *read_options;
    std::string input_file;
    rt_wdb *wdbp;
    zu_list top_members;  // wmember list head of "all.g"
    const aiScene *scene;
    uint32_t next_ident;
    uint32_t node_index;
    uint32_t converted_meshes;
    uint32_t nurbs_objects;
};

/// A unique object name made from the proposed one (or the default name, or "assetimport"),
/// ending in ".s" for a solid and ".r" for a region. Names stay unique over every run of the
/// process.
void assetimport_unique_name(std::string &result, const char *proposed, const char *default_name,
                             bool solid);

/// Converts the NURBS nodes of an X3D element and of everything below it into B-rep regions
/// under the run's top combination.
void assetimport_x3d_walk(assetimport_read_state &state, const pugi::xml_node &element);
