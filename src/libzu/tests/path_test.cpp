// Tests of the splitting of path text.

#include <gtest/gtest.h>
#include <string.h>
#include <zu/argv.h>
#include <zu/malloc.h>
#include <zu/path.h>
#include <zu/vls.h>

#include <string>
#include <vector>

TEST(Path, DirnameAndBasename) {
    struct Case {
        const char *name;
        const char *path;
        const char *dir;
        const char *base;
    };
    const Case cases[] = {
        {"null", nullptr, ".", "."},
        {"empty", "", ".", "."},
        {"root", "/", "/", "/"},
        {"slashes only", "///", "/", "/"},
        {"absolute", "/usr/lib", "/usr", "lib"},
        {"trailing slash", "/usr/", "/", "usr"},
        {"trailing slashes of a deeper path", "/usr/lib/", "/usr", "lib"},
        {"relative with trailing slash", "lib/", ".", "lib"},
        {"only the last slash is cut", "a//b", "a/", "b"},
        {"dot", ".", ".", "."},
        {"dot dot", "..", ".", ".."},
        {"bare name", "name", ".", "name"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char *dir = zu_path_dirname(c.path);
        EXPECT_STREQ(dir, c.dir);
        zu_free(dir, "test");

        char *base = zu_path_basename(c.path, nullptr);
        EXPECT_STREQ(base, c.base);
        zu_free(base, "test");

        char buf[64];
        memset(buf, 'x', sizeof(buf));
        EXPECT_EQ(zu_path_basename(c.path, buf), buf);
        EXPECT_STREQ(buf, c.base);
    }
}

TEST(Path, Components) {
    struct Case {
        const char *name;
        const char *path;
        int kind;
        int found;
        const char *text;  // the string's text afterwards
    };
    const Case cases[] = {
        {"extension", "archive.tar.gz", ZU_PATH_COMPONENT_EXT, 1, "gz"},
        {"core", "archive.tar.gz", ZU_PATH_COMPONENT_CORE, 1, "archive.tar"},
        {"no extension after trailing dot", "name.", ZU_PATH_COMPONENT_EXT, 0, "untouched"},
        {"no extension at all", "dir.d/name", ZU_PATH_COMPONENT_EXT, 0, "untouched"},
        {"core of a dot file is empty", ".profile", ZU_PATH_COMPONENT_CORE, 1, ""},
        {"base", "/a/b.c/", ZU_PATH_COMPONENT_BASE, 1, "b.c"},
        {"dir", "/a/b.c", ZU_PATH_COMPONENT_DIR, 1, "/a"},
        {"noext", "/a/b.c", ZU_PATH_COMPONENT_NOEXT, 1, "/a/b"},
        {"noext searches the whole path", "dir.d/name", ZU_PATH_COMPONENT_NOEXT, 1, "dir"},
        {"unknown kind", "a.b", 9, 0, "untouched"},
        {"empty path", "", ZU_PATH_COMPONENT_BASE, 0, "untouched"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zu_vls v = ZU_VLS_EMPTY;
        zu_vls_strcpy(&v, "untouched");
        EXPECT_EQ(zu_path_component(&v, c.path, c.kind), c.found);
        EXPECT_STREQ(zu_vls_cstr(&v), c.text);
        EXPECT_EQ(zu_path_component(nullptr, c.path, c.kind), c.found);
        zu_vls_free(&v);
    }
    EXPECT_EQ(zu_path_component(nullptr, nullptr, ZU_PATH_COMPONENT_BASE), 0);
}

TEST(Path, ToArgv) {
    struct Case {
        const char *name;
        const char *path;
        std::vector<std::string> parts;  // empty: null result
    };
    const Case cases[] = {
        {"repeated and trailing slashes", "/a//b/", {"a", "b"}},
        {"relative", "x/y/z", {"x", "y", "z"}},
        {"single", "name", {"name"}},
        {"slashes only", "///", {}},
        {"empty", "", {}},
        {"null", nullptr, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int count = -7;
        char **argv = zu_path_to_argv(c.path, &count);
        if (c.parts.empty()) {
            EXPECT_EQ(argv, nullptr);
            EXPECT_EQ(count, -7);
            continue;
        }
        ASSERT_NE(argv, nullptr);
        ASSERT_EQ(count, static_cast<int>(c.parts.size()));
        for (int n = 0; n < count; ++n) EXPECT_EQ(argv[n], c.parts[static_cast<size_t>(n)]);
        EXPECT_EQ(argv[count], nullptr);
        zu_argv_free(count, argv);
    }
}

TEST(Path, Normalize) {
    struct Case {
        const char *name;
        const char *path;
        const char *normal;  // null: no result
    };
    const Case cases[] = {
        {"relative becomes absolute", "a/./b/../c", "/a/c"},
        {"dot dot at the start", "../x", "/x"},
        {"root", "/", "/"},
        {"all dropped", "a/..", "/"},
        {"repeated slashes", "//a///b//", "/a/b"},
        {"more dot dots than parts", "/a/../../b", "/b"},
        {"empty", "", nullptr},
        {"null", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const char *r = zu_path_normalize(c.path);
        if (!c.normal) {
            EXPECT_EQ(r, nullptr);
        } else {
            ASSERT_NE(r, nullptr);
            EXPECT_STREQ(r, c.normal);
        }
    }

    // 1023 characters fit; one more does not.
    const std::string fits = "/" + std::string(1022, 'a');
    ASSERT_NE(zu_path_normalize(fits.c_str()), nullptr);
    EXPECT_EQ(strlen(zu_path_normalize(fits.c_str())), 1023u);
    const std::string too_long = "/" + std::string(1023, 'a');
    EXPECT_EQ(zu_path_normalize(too_long.c_str()), nullptr);
}
