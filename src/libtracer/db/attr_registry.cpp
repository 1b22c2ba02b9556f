// The attribute registry: descriptions of attribute names kept in an ordered index by name.

#include <string.h>

#include <map>
#include <new>
#include <string>

#include <tracer/attr.h>
#include <zu/bomb.h>
#include <zu/malloc.h>
#include <zu/str.h>

namespace {

// Names compare byte by byte as unsigned characters; a prefix sorts first.
struct NameLess {
    bool operator()(const std::string &a, const std::string &b) const { return a.compare(b) < 0; }
};
using AttrIndex = std::map<std::string, struct db5_attr_desc *, NameLess>;

// A freed registry keeps a handle that works as an empty index without holding any memory: its
// pointer is this marker until the next insertion allocates a new index.
char released_index_marker;

bool has_index(const struct db5_attr_registry *registry) {
    return registry && registry->internal;
}

// The index, or null while the handle holds the empty marker.
AttrIndex *index_of(struct db5_attr_registry *registry) {
    if (registry->internal == &released_index_marker) return nullptr;
    return static_cast<AttrIndex *>(registry->internal);
}

AttrIndex *new_index() {
    try {
        return new AttrIndex();
    } catch (const std::bad_alloc &) {
        zu_bomb("db5_attr_registry: out of memory\n");
    }
}

// The index, allocated again when the handle holds the empty marker.
AttrIndex *index_for_insert(struct db5_attr_registry *registry) {
    AttrIndex *idx = index_of(registry);
    if (!idx) {
        idx = new_index();
        registry->internal = idx;
    }
    return idx;
}

AttrIndex::iterator find_name(AttrIndex *idx, const char *name) {
    try {
        return idx->find(name);
    } catch (const std::bad_alloc &) {
        zu_bomb("db5_attr_registry: out of memory\n");
    }
}

void release_desc(struct db5_attr_desc *a) {
    zu_free(a->name, "free attr name");
    if (a->description) zu_free(a->description, "free attr description");
    if (a->examples) zu_free(a->examples, "free attr examples");
    if (a->aliases) zu_free(a->aliases, "free attr aliases");
    if (a->property) zu_free(a->property, "free attr property");
    if (a->long_description) zu_free(a->long_description, "free attr long_description");
    zu_free(a, "free registered attribute");
}

char *dup_or_null(const char *s) { return s ? zu_strdup(s) : nullptr; }

// Inserts under the record's name: 0, or 1 when the name is taken. Running out of memory in the
// index is fatal, as for every other allocation.
int insert_desc(AttrIndex *idx, struct db5_attr_desc *a) {
    try {
        return idx->emplace(a->name, a).second ? 0 : 1;
    } catch (const std::bad_alloc &) {
        zu_bomb("db5_attr_register: out of memory\n");
    }
}

}  // namespace

extern "C" {

void db5_attr_registry_init(struct db5_attr_registry *registry) {
    if (!registry) return;
    registry->internal = new_index();
}

void db5_attr_registry_free(struct db5_attr_registry *registry) {
    if (!has_index(registry)) return;
    AttrIndex *idx = index_of(registry);
    if (!idx) return;
    for (auto &entry : *idx) release_desc(entry.second);
    delete idx;
    registry->internal = &released_index_marker;
}

int db5_attr_create(struct db5_attr_registry *registry, int attr_type, int is_binary,
                    int attr_subtype, const char *name, const char *description,
                    const char *examples, const char *aliases, const char *property,
                    const char *long_description) {
    if (!has_index(registry) || !name || !name[0]) return -1;
    if (db5_attr_get(registry, name)) return -1;
    AttrIndex *idx = index_for_insert(registry);

    struct db5_attr_desc *a =
        (struct db5_attr_desc *)zu_calloc(1, sizeof(struct db5_attr_desc), "new attribute");
    a->kind = attr_type;
    a->binary = is_binary;
    a->subkind = attr_subtype;
    a->name = zu_strdup(name);
    a->description = dup_or_null(description);
    a->examples = dup_or_null(examples);
    a->aliases = dup_or_null(aliases);
    a->property = dup_or_null(property);
    a->long_description = dup_or_null(long_description);
    insert_desc(idx, a);
    return 0;
}

int db5_attr_register(struct db5_attr_registry *registry, struct db5_attr_desc *attr) {
    if (!has_index(registry) || !attr || !attr->name) return -1;
    return insert_desc(index_for_insert(registry), attr);
}

int db5_attr_deregister(struct db5_attr_registry *registry, const char *name) {
    if (!has_index(registry)) return -1;
    AttrIndex *idx = index_of(registry);
    if (!name || !idx) return 1;
    auto it = find_name(idx, name);
    if (it == idx->end()) return 1;
    struct db5_attr_desc *a = it->second;
    idx->erase(it);
    release_desc(a);
    return 0;
}

struct db5_attr_desc *db5_attr_get(struct db5_attr_registry *registry, const char *name) {
    if (!has_index(registry) || !name) return nullptr;
    AttrIndex *idx = index_of(registry);
    if (!idx) return nullptr;
    auto it = find_name(idx, name);
    return it == idx->end() ? nullptr : it->second;
}

struct db5_attr_desc **db5_attr_dump(struct db5_attr_registry *registry) {
    if (!has_index(registry)) return nullptr;
    AttrIndex *idx = index_of(registry);
    if (!idx || idx->empty()) return nullptr;
    struct db5_attr_desc **list = (struct db5_attr_desc **)zu_calloc(
        idx->size() + 1, sizeof(struct db5_attr_desc *), "attribute pointer list");
    size_t i = 0;
    for (auto &entry : *idx) list[i++] = entry.second;
    list[i] = nullptr;
    return list;
}

}  // extern "C"
