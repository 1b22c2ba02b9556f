// The attribute registry: creating, registering, looking up, listing and releasing descriptions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tracer/attr.h>
#include <zu/malloc.h>
#include <zu/str.h>

namespace {

// Wraps each test in init and free. Whatever a test leaves registered is released by TearDown, so
// tests deregister only when that is their subject.
class Registry : public testing::Test {
  protected:
    void SetUp() override { db5_attr_registry_init(&reg_); }
    void TearDown() override { db5_attr_registry_free(&reg_); }

    // Copies the names out so that the list can be released at once. The list ends with a null
    // pointer, and only the list itself is freed; the descriptions in it still belong to the
    // registry. An empty registry gives a null list, reported here as no names.
    std::vector<std::string> dump_names() {
        std::vector<std::string> names;
        db5_attr_desc **list = db5_attr_dump(&reg_);
        if (!list) return names;
        for (db5_attr_desc **p = list; *p; p++) names.push_back((*p)->name);
        zu_free(list, "attribute pointer list");
        return names;
    }

    db5_attr_registry reg_ = {nullptr};
};

TEST_F(Registry, CreateCopiesEverythingAndRefusesASecondName) {
    std::string desc = "a number";
    EXPECT_EQ(db5_attr_create(&reg_, 3, 0, 7, "density", desc.c_str(), "7.8", "dens,rho",
                              "Density", "grams per cubic centimetre"),
              0);
    // Changing the string after the call would show up in the description check below if the
    // registry had kept the caller's pointer.
    desc = "changed";  // the registry keeps its own copies
    // Every value that is passed differs from the first call, so a refused create that still
    // overwrote part of the record would be noticed in the checks that follow.
    EXPECT_EQ(db5_attr_create(&reg_, 9, 1, 9, "density", "other", nullptr, nullptr, nullptr,
                              nullptr),
              -1);
    const db5_attr_desc *a = db5_attr_get(&reg_, "density");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->kind, 3);
    EXPECT_EQ(a->binary, 0);
    EXPECT_EQ(a->subkind, 7);
    EXPECT_STREQ(a->name, "density");
    EXPECT_STREQ(a->description, "a number");
    EXPECT_STREQ(a->examples, "7.8");
    EXPECT_STREQ(a->aliases, "dens,rho");
    EXPECT_STREQ(a->property, "Density");
    EXPECT_STREQ(a->long_description, "grams per cubic centimetre");
}

TEST_F(Registry, NullOptionalStringsStayNull) {
    ASSERT_EQ(db5_attr_create(&reg_, 0, 0, 0, "bare", nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    const db5_attr_desc *a = db5_attr_get(&reg_, "bare");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->description, nullptr);
    EXPECT_EQ(a->examples, nullptr);
    EXPECT_EQ(a->aliases, nullptr);
    EXPECT_EQ(a->property, nullptr);
    EXPECT_EQ(a->long_description, nullptr);
    // Releasing a record must cope with its null strings.
    EXPECT_EQ(db5_attr_deregister(&reg_, "bare"), 0);
    EXPECT_EQ(db5_attr_get(&reg_, "bare"), nullptr);
}

TEST_F(Registry, RefusedArguments) {
    // Creation needs both a registry and a non-empty name; each row breaks one of these
    // conditions.
    struct Case {
        const char *name;
        db5_attr_registry *reg;
        const char *attr;
    } cases[] = {
        {"null handle", nullptr, "x"},
        {"null name", &reg_, nullptr},
        {"empty name", &reg_, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(db5_attr_create(c.reg, 0, 0, 0, c.attr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr),
                  -1);
    }
    EXPECT_EQ(db5_attr_register(nullptr, nullptr), -1);
    EXPECT_EQ(db5_attr_deregister(nullptr, "x"), -1);
    EXPECT_EQ(db5_attr_get(nullptr, "x"), nullptr);
    EXPECT_EQ(db5_attr_dump(nullptr), nullptr);
    // Init and free accept a null handle and do nothing visible; reaching the end of the test is
    // the check.
    db5_attr_registry_init(nullptr);
    db5_attr_registry_free(nullptr);
}

TEST_F(Registry, RegisterTakesTheRecordUnlessTheNameIsTaken) {
    // The record and its name come from the zu_ allocators because a successful register hands
    // both to the registry, which releases them later.
    db5_attr_desc *mine = (db5_attr_desc *)zu_calloc(1, sizeof(db5_attr_desc), "test attr");
    mine->name = zu_strdup("color");
    mine->kind = 4;
    EXPECT_EQ(db5_attr_register(&reg_, mine), 0);
    EXPECT_EQ(db5_attr_get(&reg_, "color"), mine);

    // This one may live on the stack with a literal as its name, because a result of 1 means the
    // registry did not take it. Had it been taken, TearDown would try to release memory that was
    // never allocated.
    db5_attr_desc other = {};
    other.name = const_cast<char *>("color");
    other.kind = 5;
    EXPECT_EQ(db5_attr_register(&reg_, &other), 1);
    EXPECT_EQ(db5_attr_get(&reg_, "color"), mine);
    EXPECT_EQ(db5_attr_get(&reg_, "color")->kind, 4);
}

TEST_F(Registry, DumpListsNamesInByteOrder) {
    // An empty registry yields null, not a list holding just the terminator.
    EXPECT_EQ(db5_attr_dump(&reg_), nullptr);
    // Added out of order. The last name begins with a byte above 0x7f and must come last, so bytes
    // are compared as unsigned; capitals precede small letters, and a precedes ab as its prefix.
    for (const char *n : {"b", "a", "ab", "B", "\xc3\xa9t\xc3\xa9"})
        ASSERT_EQ(db5_attr_create(&reg_, 0, 0, 0, n, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(dump_names(),
              (std::vector<std::string>{"B", "a", "ab", "b", "\xc3\xa9t\xc3\xa9"}));
}

TEST_F(Registry, DeregisterUnknownName) {
    // An unknown name gives 1, unlike the -1 for a null registry. A null name, below, counts as
    // unknown.
    EXPECT_EQ(db5_attr_deregister(&reg_, "never"), 1);
    EXPECT_EQ(db5_attr_get(&reg_, "never"), nullptr);
    EXPECT_EQ(db5_attr_deregister(&reg_, nullptr), 1);
}

TEST_F(Registry, HandleWorksAgainAfterFree) {
    for (const char *n : {"x", "y"})
        ASSERT_EQ(db5_attr_create(&reg_, 0, 0, 0, n, "d", nullptr, nullptr, nullptr, nullptr), 0);
    // After a release the handle is an empty registry again: it can be queried and filled without
    // another init.
    db5_attr_registry_free(&reg_);
    EXPECT_EQ(db5_attr_get(&reg_, "x"), nullptr);
    EXPECT_EQ(db5_attr_get(&reg_, "y"), nullptr);
    EXPECT_EQ(db5_attr_dump(&reg_), nullptr);
    EXPECT_EQ(db5_attr_create(&reg_, 1, 0, 0, "x", nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(dump_names(), (std::vector<std::string>{"x"}));
    db5_attr_registry_free(&reg_);
    db5_attr_registry_free(&reg_);  // a second release of an empty registry does nothing
    EXPECT_EQ(db5_attr_dump(&reg_), nullptr);
}

}  // namespace
