// Selection sets kept by a context: lookup-or-create by object and set name, and their release
// with the context.

#include <gtest/gtest.h>

#include <geocmd/ged.h>
#include <geocmd/selections.h>
#include <zu/hash.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

namespace {

// Each test gets a fresh context and asks it for selection sets, which are made on the first
// request and found again on later ones. Lookup has two levels: the context's table leads from an
// object name to a record, and the record's table leads from a set name to the set. Release frees
// a set's entries through the function the set carries, if it has one. A test that releases the
// context itself must null the pointer, or TearDown destroys it again.
class SelectionSets : public ::testing::Test {
  protected:
    void SetUp() override { gedp_ = ged_create(); }
    void TearDown() override {
        if (gedp_) ged_destroy(gedp_);
    }
    ged *gedp_ = nullptr;
};

TEST_F(SelectionSets, SameNamesGiveTheSameSetAndNewSetsAreEmpty) {
    EXPECT_EQ(gedp_->ged_selections, nullptr);
    rt_selection_set *faces = ged_get_selection_set(gedp_, "part.brep", "faces");
    ASSERT_NE(faces, nullptr);
    ASSERT_NE(gedp_->ged_selections, nullptr);
    EXPECT_EQ(ged_get_selection_set(gedp_, "part.brep", "faces"), faces);

    rt_selection_set *edges = ged_get_selection_set(gedp_, "part.brep", "edges");
    ASSERT_NE(edges, nullptr);
    EXPECT_NE(edges, faces);
    rt_object_selections *obj = ged_get_object_selections(gedp_, "part.brep");
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->sets->num_entries, 2u);
    // The key length 5 leaves out the terminating null.
    EXPECT_EQ(zu_hash_get(obj->sets, "faces", 5), faces);
    EXPECT_EQ(zu_hash_get(obj->sets, "edges", 5), edges);
    EXPECT_EQ(gedp_->ged_selections->num_entries, 1u);

    // A new set: an initialised table with no entries and no storage, and no free function.
    EXPECT_EQ(edges->selections.l.magic, ZU_PTBL_MAGIC);
    EXPECT_EQ(edges->selections.l.forw, &edges->selections.l);
    EXPECT_EQ(edges->selections.count, 0);
    EXPECT_EQ(edges->selections.buffer, nullptr);
    EXPECT_EQ(edges->free_selection, nullptr);
    // The address of a local can go in because this set has no free function.
    int item = 0;
    EXPECT_EQ(zu_ptbl_ins(&edges->selections, &item), 0);

    // Another object gets its own record.
    EXPECT_NE(ged_get_object_selections(gedp_, "other"), obj);
    EXPECT_NE(ged_get_selection_set(gedp_, "other", "faces"), faces);
}

TEST_F(SelectionSets, UnusableNamesGiveNothing) {
    EXPECT_EQ(ged_get_object_selections(nullptr, "a"), nullptr);
    EXPECT_EQ(ged_get_selection_set(nullptr, "a", "s"), nullptr);
    EXPECT_EQ(ged_get_object_selections(gedp_, nullptr), nullptr);
    EXPECT_EQ(ged_get_object_selections(gedp_, ""), nullptr);
    EXPECT_EQ(ged_get_selection_set(gedp_, "a", ""), nullptr);
    EXPECT_EQ(ged_get_selection_set(gedp_, "a", nullptr), nullptr);
}

// A global counter, since the free function receives nothing but the entry.
int freed = 0;
void free_counted(rt_selection *s) {
    freed++;
    zu_free(s, "test selection");
}

rt_selection *new_selection() {
    return static_cast<rt_selection *>(zu_calloc(1, sizeof(rt_selection), "test selection"));
}

TEST_F(SelectionSets, ReleasingTheContextFreesEntriesThroughTheirSetsFunction) {
    freed = 0;
    rt_selection_set *owned = ged_get_selection_set(gedp_, "j1", "picks");
    owned->free_selection = free_counted;
    zu_ptbl_ins(&owned->selections, new_selection());
    zu_ptbl_ins(&owned->selections, new_selection());
    // The count of 2 below shows that a null entry is not passed on.
    zu_ptbl_ins(&owned->selections, nullptr);

    // Without a free function the entries stay the filler's.
    rt_selection kept{};
    rt_selection_set *borrowed = ged_get_selection_set(gedp_, "j2", "picks");
    zu_ptbl_ins(&borrowed->selections, &kept);

    // ged_free empties the context but keeps the struct itself, so its field can still be read
    // before zu_free.
    ged_free(gedp_);
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(gedp_->ged_selections, nullptr);
    zu_free(gedp_, "ged");
    gedp_ = nullptr;
}

}  // namespace
