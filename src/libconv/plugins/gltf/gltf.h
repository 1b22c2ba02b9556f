#pragma once
// The glTF plug-in: its reader filter and the node and mesh writers of an import.

#include <map>
#include <set>
#include <string>
#include <vector>

#include <conv/gcv.h>

namespace tinygltf {
class Model;
}
struct rt_wdb;
struct zu_list;

/// One import's writer state: the writer, the region id of every region, the nodes on the path
/// being written (a node met again on it is skipped), the nodes already written (met again, they
/// only add their entry), the shape name given to each mesh (keyed by mesh, and by node for a
/// mesh without a name) and every object name taken or kept for a node's region.
struct gltf_state {
    rt_wdb *wdbp = nullptr;
    int region_id = 0;
    std::vector<char> on_path;
    std::vector<char> written;
    std::map<std::pair<int, int>, std::string> shapes;
    std::set<std::string> taken;
    int depth = 0;
};

extern const gcv_filter gcv_conv_gltf_read;

/// The data test of the reader: the filter is found only through its model code.
int gltf_can_read(const char *data);
/// Imports a .gltf or .glb file as BoTs, regions and combinations under "all".
int gltf_read_file(gcv_context *context, const gcv_opts *opts, const void *options_data,
                   const char *path);
/// Writes node n and its children, adding its entry to the parent list.
void gltf_write_node(gltf_state &state, const tinygltf::Model &model, int n, zu_list *parent);
/// Writes the BoTs of mesh m named after the shape name, adding them to the list.
void gltf_write_mesh(gltf_state &state, const tinygltf::Model &model, int m,
                     const std::string &shape, zu_list *list);
