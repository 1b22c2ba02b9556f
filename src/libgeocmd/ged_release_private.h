#pragma once
// Releasing many scene objects at once. Each release takes the object off the table it is
// entered in, which scans and moves that table: releasing the n objects of a view one by one
// costs n^2. Here the objects leave each of their tables in one pass first.

#include <vector>

struct zu_list;
struct zv_scene_obj;

// Takes the objects off the tables they are entered in (every slot holding one of them; the
// rest keep their order) and clears their owner tables, so that releasing them scans nothing.
void detach_from_tables(const std::vector<zv_scene_obj *> &objs);

// The scene objects of every entry of a display list, in its order.
std::vector<zv_scene_obj *> display_list_objs(zu_list *hdlp);

// While a batch is open on a thread, release_scene_obj holds the objects; when the outermost
// batch closes they leave their tables together and are released in the order they came.
class ReleaseBatch {
  public:
    ReleaseBatch();
    ~ReleaseBatch();
    ReleaseBatch(const ReleaseBatch &) = delete;
    ReleaseBatch &operator=(const ReleaseBatch &) = delete;

  private:
    bool outermost;
};

// Releases the object now, or when the open batch closes.
void release_scene_obj(zv_scene_obj *o);
