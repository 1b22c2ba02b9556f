#pragma once
// The Rhino 3dm plug-in: its reader filter, the conversions of meshes and materials, the layer
// combinations and the clean-up of the imported hierarchy.

#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

#include <conv/gcv.h>

class ON_Layer;
class ON_Material;
class ON_Mesh;
class ONX_Model;
struct rt_wdb;

extern const gcv_filter gcv_conv_rhino_read;

/// The data test of the reader: 1 when the file opens as a 3dm archive of a version the reader
/// takes (4 to 8) and its start section and properties read; else 0.
int rhino_can_read(const char *path);
/// Imports a 3dm file: layers, instance definitions, B-reps, meshes and references become
/// combinations and shapes under a root named after the file; 1 on success, 0 on failure.
int rhino_read_file(gcv_context *context, const gcv_opts *opts, const void *options_data,
                    const char *path);

namespace rhino_read {

/// The reader's failure on input it cannot convert; caught by rhino_read_file.
class InvalidRhinoModelError : public std::runtime_error {
  public:
    explicit InvalidRhinoModelError(const std::string &message) : std::runtime_error(message) {}
};

/// Identifier text -> database name. Looking up an identifier without an entry gives (and adds)
/// the empty name; insertion never replaces an entry.
using NameMap = std::unordered_map<std::string, std::string>;

/// The database names of the model's layers, instance definitions and objects (in that order)
/// by identifier text: each component's own name reduced to letters, digits and inner "_" (the
/// default name when nothing is left), made unique with "_1", "_2", ...; the nil identifier
/// names the root.
NameMap name_components(const ONX_Model &model, const std::string &default_name, const std::string &root);

/// The "plastic" shader name and parameters of the material (a default material when null).
std::pair<std::string, std::string> get_shader(const ON_Material *material);

/// Writes the mesh as a BoT named name: nothing for a mesh of no vertex or face.
void write_mesh_bot(rt_wdb *wdbp, const char *name, const ON_Mesh &mesh);

/// Writes the combination of one layer: its child layers, then the objects on it that belong to
/// no instance definition.
void write_layer_comb(rt_wdb *wdbp, const ON_Layer &layer, const ONX_Model &model,
                      NameMap &names);

/// Folds the imported hierarchy, makes the combinations above shapes regions ending in ".r",
/// names shapes after their layers or nearest named ancestor, optionally colours the regions at
/// random and gathers unused instance definitions under "unused_model_idefs".
void tidy_import_hierarchy(rt_wdb *wdbp, const std::string &default_name, bool randomize_colors);

}  // namespace rhino_read
