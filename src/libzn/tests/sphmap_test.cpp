// Tests of sphere maps: row layout, addressing, raw cell files and RGB image import and export.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <zn/zn.h>

#include <string>
#include <vector>

#include "zn_test_util.h"

namespace {

// The process id in the name keeps test processes that run side by side off each other's files.
// Within one process the same name gives the same path, so the tests that write files use
// different names.
std::string temp_path(const char *name) {
    return testing::TempDir() + "zn_sphmap_" + std::to_string(getpid()) + "_" + name;
}

// This helper has to return void, because ASSERT_* leaves a function by a plain return. A failure
// here ends only the helper: it is recorded, but the calling test goes on.
void write_file(const std::string &path, const std::vector<unsigned char> &bytes) {
    FILE *fp = fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    // data() of an empty vector may be null, so the write is skipped; opening with "wb" has
    // already left a file of zero length.
    if (!bytes.empty()) {
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), fp), bytes.size());
    }
    fclose(fp);
}

// A file that cannot be opened and an empty file both give an empty vector, so callers that need
// content compare the size before the bytes.
std::vector<unsigned char> read_file(const std::string &path) {
    std::vector<unsigned char> bytes;
    FILE *fp = fopen(path.c_str(), "rb");
    if (!fp) return bytes;
    // An int holds EOF apart from the byte 0xFF; in a char the two could be confused and the loop
    // would stop early or never.
    int c;
    while ((c = getc(fp)) != EOF) bytes.push_back((unsigned char)c);
    fclose(fp);
    return bytes;
}

// Counts cells, not bytes: a map with rows of 6, 8, 8 and 6 has 28. Callers multiply by elsize to
// get the size of the data block.
size_t total_cells(const zn_spm_map_t *mp) {
    size_t total = 0;
    for (int r = 0; r < mp->ny; r++) total += (size_t)mp->nx[r];
    return total;
}

// Gives every byte of the map a value that depends on its position.
void fill_pattern(zn_spm_map_t *mp) {
    const size_t n = total_cells(mp) * (size_t)mp->elsize;
    // The value is taken modulo 256: byte 36 gets 255 and byte 37 gets 262 - 256 = 6. As 7 is odd,
    // no value repeats within 256 bytes, so data shifted by a cell or a row does not compare
    // equal.
    for (size_t i = 0; i < n; i++) mp->_data[i] = (unsigned char)(i * 7 + 3);
}

}  // namespace

TEST(SphereMap, RowLayout) {
    struct Case {
        const char *name;
        int n;
        std::vector<int> widths;
        size_t total;
    };
    // In each listed case there are n / 2 rows, their widths grow from the first row to n in the
    // two middle rows, and the second half mirrors the first.
    const Case cases[] = {
        {"N=4", 4, {4, 4}, 8},
        {"N=8", 8, {6, 8, 8, 6}, 28},
        {"N=12", 12, {7, 11, 12, 12, 11, 7}, 60},
        {"N=16", 16, {7, 12, 15, 16, 16, 15, 12, 7}, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int elsize = 3;
        zn_spm_map_t *mp = zn_spm_init(c.n, elsize);
        ASSERT_NE(mp, nullptr);
        EXPECT_EQ(mp->magic, ZN_SPM_MAP_MAGIC);
        EXPECT_EQ(mp->elsize, elsize);
        // Has to stop the test on a mismatch, because ny is the length of the nx array copied in
        // the next check.
        ASSERT_EQ(mp->ny, (int)c.widths.size());
        EXPECT_EQ(std::vector<int>(mp->nx, mp->nx + mp->ny), c.widths);
        EXPECT_EQ(total_cells(mp), c.total);
        // Rows lie back to back in the one zero-filled block
        size_t offset = 0;
        for (int r = 0; r < mp->ny; r++) {
            // For N=8 with 3-byte cells the rows start at bytes 0, 18, 42 and 66, and the block
            // ends at 84. The file and fill tests below rely on this, since they treat _data as
            // one run of bytes.
            EXPECT_EQ(mp->xbin[r], mp->_data + offset) << "row " << r;
            offset += (size_t)mp->nx[r] * elsize;
        }
        for (size_t i = 0; i < c.total * elsize; i++) ASSERT_EQ(mp->_data[i], 0);
        zn_spm_free(mp);
    }

    // The shaders' default size
    zn_spm_map_t *mp = zn_spm_init(512, 3);
    // Only some of the 256 rows are checked by width: three next to the first edge, both middle
    // rows and the last, which mirrors row 0. The total of 84080 cells covers the rows in between.
    ASSERT_NE(mp, nullptr);
    ASSERT_EQ(mp->ny, 256);
    EXPECT_EQ(mp->nx[0], 7);
    EXPECT_EQ(mp->nx[1], 13);
    EXPECT_EQ(mp->nx[2], 19);
    EXPECT_EQ(mp->nx[127], 512);
    EXPECT_EQ(mp->nx[128], 512);
    EXPECT_EQ(mp->nx[255], 7);
    EXPECT_EQ(total_cells(mp), 84080u);
    zn_spm_free(mp);
}

TEST(SphereMap, InitRefusesSizesWithoutRows) {
    struct Case {
        const char *name;
        int n, elsize;
    };
    // 0 and -8 are multiples of 4 and still have to be refused, so divisibility alone is not a
    // sufficient test of the size. A refused size returns null, which leaves nothing to free.
    const Case cases[] = {
        {"zero size", 0, 3},
        {"zero cell", 8, 0},
        {"negative cell", 8, -3},
        {"negative size", -8, 3},
        {"not multiple of 4", 6, 3},
        {"below 4", 2, 3},
        {"one", 1, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zn_spm_init(c.n, c.elsize), nullptr);
    }
}

TEST(SphereMap, Addressing) {
    zn_spm_map_t *mp = zn_spm_init(8, 3);  // rows of 6, 8, 8, 6
    ASSERT_NE(mp, nullptr);
    struct Case {
        const char *name;
        double u, v;
        int row, col;
    };
    // The expected cells follow from row = floor(4v) and column = floor(u * row width), each held
    // to its last index. So v = 0.49 gives 1.96, row 1; u = 0.99 in a row of 6 gives 5.94, column
    // 5; and u = 1 in a row of 8 gives 8, which is held to 7.
    const Case cases[] = {
        {"origin", 0.0, 0.0, 0, 0},
        {"last cell of row 0", 0.99, 0.0, 0, 5},
        {"just above the equator", 0.0, 0.49, 1, 0},
        {"just below the equator", 0.5, 0.5, 2, 4},
        {"last row", 0.5, 0.8, 3, 3},
        {"v of 1 stays in the last row", 0.0, 1.0, 3, 0},
        {"u of 1 stays in the row", 1.0, 0.3, 1, 7},
        {"both 1", 1.0, 1.0, 3, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Compares addresses, not contents, so the result must point into the map itself; 3 is the
        // cell size in bytes.
        EXPECT_EQ(zn_spm_get(mp, c.u, c.v), mp->xbin[c.row] + 3 * c.col);
    }

    // Write a distinct value into every cell, then read each back through the same coordinates
    for (int r = 0; r < mp->ny; r++) {
        for (int j = 0; j < mp->nx[r]; j++) {
            const unsigned char val[3] = {(unsigned char)r, (unsigned char)j, 0xAB};
            // Adding 0.5 aims at the middle of the cell, where rounding in the division cannot tip
            // the coordinate into a neighbour. All writes finish before the first read, so a write
            // that landed on another cell shows up as a wrong value there.
            zn_spm_write(mp, val, (j + 0.5) / mp->nx[r], (r + 0.5) / mp->ny);
        }
    }
    for (int r = 0; r < mp->ny; r++) {
        for (int j = 0; j < mp->nx[r]; j++) {
            // The trace number packs both indexes: 203 means row 2, cell 3.
            SCOPED_TRACE(r * 100 + j);
            unsigned char got[3] = {0, 0, 0};
            zn_spm_read(mp, got, (j + 0.5) / mp->nx[r], (r + 0.5) / mp->ny);
            EXPECT_EQ(got[0], r);
            EXPECT_EQ(got[1], j);
            EXPECT_EQ(got[2], 0xAB);
            // Write and read share one coordinate mapping and would agree even if it chose the
            // wrong cell; looking through xbin ties the value to its real place.
            EXPECT_EQ(mp->xbin[r][3 * j + 1], j);
        }
    }
    zn_spm_free(mp);
}

TEST(SphereMap, RawFileRoundTripAndShortFile) {
    const std::string path = temp_path("raw.spm");
    zn_spm_map_t *mp = zn_spm_init(16, 5);
    ASSERT_NE(mp, nullptr);
    fill_pattern(mp);
    ASSERT_EQ(zn_spm_save(mp, path.c_str()), 0);

    const size_t bytes = total_cells(mp) * 5;
    std::vector<unsigned char> file = read_file(path);
    // 100 cells of 5 bytes make exactly 500 bytes, so the file has no header and a reader must
    // know the size and cell size beforehand.
    ASSERT_EQ(file.size(), bytes);
    EXPECT_EQ(memcmp(file.data(), mp->_data, bytes), 0);

    // A new map starts zero-filled, so the match below can only come from the loaded file.
    zn_spm_map_t *back = zn_spm_init(16, 5);
    ASSERT_EQ(zn_spm_load(back, path.c_str()), 0);
    EXPECT_EQ(memcmp(back->_data, mp->_data, bytes), 0);
    zn_spm_free(back);

    // One byte short of the map
    file.pop_back();
    write_file(path, file);
    back = zn_spm_init(16, 5);
    EXPECT_EQ(zn_spm_load(back, path.c_str()), -1);
    zn_spm_free(back);

    back = zn_spm_init(16, 5);
    EXPECT_EQ(zn_spm_load(back, (path + ".missing").c_str()), -1);
    zn_spm_free(back);

    // A null map is an ordinary error of -1 here, whereas zn_spm_get ends the process on one, as
    // BadMapIsFatal shows.
    EXPECT_EQ(zn_spm_save(nullptr, path.c_str()), -1);
    EXPECT_EQ(zn_spm_save(mp, nullptr), -1);
    EXPECT_EQ(zn_spm_save(mp, "/nonexistent-dir/x.spm"), -1);
    zn_spm_free(mp);
    unlink(path.c_str());
}

TEST(SphereMap, PixelImport) {
    const std::string path = temp_path("import.pix");

    // A 4 x 2 image on a map of two rows of 4 cells: one pixel per cell
    {
        std::vector<unsigned char> image;
        // Red encodes both coordinates, green the column and blue the row: pixel (3, 1) is 13, 4,
        // 201. Swapped axes or channels would therefore not go unnoticed.
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 4; x++)
                image.insert(image.end(), {(unsigned char)(10 * y + x), (unsigned char)(x + 1),
                                           (unsigned char)(200 + y)});
        write_file(path, image);
        zn_spm_map_t *mp = zn_spm_init(4, 3);
        ASSERT_EQ(zn_spm_pix_load(mp, path.c_str(), 4, 2), 0);
        for (int y = 0; y < 2; y++) {
            for (int x = 0; x < 4; x++) {
                SCOPED_TRACE(10 * y + x);
                const unsigned char *cell = mp->xbin[y] + 3 * x;
                EXPECT_EQ(cell[0], 10 * y + x);
                EXPECT_EQ(cell[1], x + 1);
                EXPECT_EQ(cell[2], 200 + y);
            }
        }
        zn_spm_free(mp);
    }

    // A height of 10 over 4 rows gives the uneven blocks 0-1, 2-4, 5-6 and 7-9; red holds the
    // scanline, green the column and each cell takes the truncated average.
    {
        std::vector<unsigned char> image;
        for (int y = 0; y < 10; y++)
            for (int x = 0; x < 8; x++)
                image.insert(image.end(), {(unsigned char)y, (unsigned char)x, 7});
        write_file(path, image);
        zn_spm_map_t *mp = zn_spm_init(8, 3);  // rows of 6, 8, 8, 6
        ASSERT_EQ(zn_spm_pix_load(mp, path.c_str(), 8, 10), 0);
        // The blocks start at multiples of 10 / 4 = 2.5, cut to 0, 2, 5 and 7. Their mean
        // scanlines are 0.5, 3, 5.5 and 8, which are stored as 0, 3, 5 and 8.
        const int red_by_row[4] = {0, 3, 5, 8};
        for (int r = 0; r < 4; r++) {
            for (int j = 0; j < mp->nx[r]; j++) {
                SCOPED_TRACE(r * 100 + j);
                const unsigned char *cell = mp->xbin[r] + 3 * j;
                EXPECT_EQ(cell[0], red_by_row[r]);
                EXPECT_EQ(cell[2], 7);
            }
        }
        // Rows of 8 cells over 8 columns take one column each
        for (int j = 0; j < 8; j++) EXPECT_EQ(mp->xbin[1][3 * j + 1], j);
        // Rows of 6 cells: width 4/3, so cell 1 covers columns 1-2 and cell 2 columns 2-3
        EXPECT_EQ(mp->xbin[0][3 * 1 + 1], 1);
        // Columns 1 and 2 average 1.5, stored as 1, and columns 2 and 3 average 2.5, stored as 2.
        // Column 2 counts in both cells, because neighbouring blocks may overlap.
        EXPECT_EQ(mp->xbin[0][3 * 2 + 1], 2);
        zn_spm_free(mp);
    }

    // A short image, and sizes or cells the import cannot use, leave the map unchanged
    {
        // The image needs 24 bytes and gets 23. They are all 0xFF, so even one pixel stored before
        // the read error would stand out in the zero-filled map.
        write_file(path, std::vector<unsigned char>(4 * 2 * 3 - 1, 0xFF));
        zn_spm_map_t *mp = zn_spm_init(4, 3);
        {
            LogCapture log;
            EXPECT_EQ(zn_spm_pix_load(mp, path.c_str(), 4, 2), -1);
            EXPECT_EQ(log.text(), "zn_spm_pix_load(" + path + ") read error\n");
        }
        for (size_t i = 0; i < total_cells(mp) * 3; i++) ASSERT_EQ(mp->_data[i], 0);
        EXPECT_EQ(zn_spm_pix_load(mp, path.c_str(), 0, 2), -1);
        EXPECT_EQ(zn_spm_pix_load(mp, path.c_str(), 4, 0), -1);
        EXPECT_EQ(zn_spm_pix_load(mp, path.c_str(), -4, 2), -1);
        EXPECT_EQ(zn_spm_pix_load(mp, (path + ".missing").c_str(), 4, 2), -1);
        EXPECT_EQ(zn_spm_pix_load(nullptr, path.c_str(), 4, 2), -1);
        EXPECT_EQ(zn_spm_pix_load(mp, nullptr, 4, 2), -1);
        zn_spm_free(mp);

        // The 2 x 1 image needs 6 bytes and the file still holds 23, so the 4-byte cell is the
        // only reason left for the refusal.
        zn_spm_map_t *wide = zn_spm_init(4, 4);
        LogCapture log;
        EXPECT_EQ(zn_spm_pix_load(wide, path.c_str(), 2, 1), -1);
        EXPECT_NE(log.text().find("not RGB pixels"), std::string::npos);
        zn_spm_free(wide);
    }
    unlink(path.c_str());
}

TEST(SphereMap, PixelExport) {
    const std::string path = temp_path("export.pix");
    zn_spm_map_t *mp = zn_spm_init(4, 3);
    fill_pattern(mp);

    // One pixel per cell, so the export is the cells in row order and imports back unchanged
    ASSERT_EQ(zn_spm_pix_save(mp, path.c_str(), 4, 2), 0);
    const std::vector<unsigned char> file = read_file(path);
    ASSERT_EQ(file.size(), 4u * 2 * 3);
    EXPECT_EQ(memcmp(file.data(), mp->_data, file.size()), 0);
    zn_spm_map_t *back = zn_spm_init(4, 3);
    ASSERT_EQ(zn_spm_pix_load(back, path.c_str(), 4, 2), 0);
    EXPECT_EQ(memcmp(back->_data, mp->_data, file.size()), 0);
    zn_spm_free(back);

    // A larger image repeats cells: pixel (x, y) is the cell at u = x / 8, v = y / 4
    ASSERT_EQ(zn_spm_pix_save(mp, path.c_str(), 8, 4), 0);
    const std::vector<unsigned char> big = read_file(path);
    ASSERT_EQ(big.size(), 8u * 4 * 3);
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 8; x++) {
            SCOPED_TRACE(10 * y + x);
            // Pixel (5, 3) has u = 5 / 8 and v = 3 / 4, which select cell 2 of row 1; its bytes
            // start at 3 * (8 * 3 + 5) = 87 in the file.
            EXPECT_EQ(memcmp(&big[3 * (8 * y + x)], mp->xbin[y / 2] + 3 * (x / 2), 3), 0);
        }
    }

    // Width 0 writes an empty file
    ASSERT_EQ(zn_spm_pix_save(mp, path.c_str(), 0, 2), 0);
    // The previous export left 96 bytes in this file, so finding it empty shows that it was
    // truncated and not just left alone.
    EXPECT_TRUE(read_file(path).empty());
    EXPECT_EQ(zn_spm_pix_save(mp, "/nonexistent-dir/x.pix", 4, 2), -1);
    zn_spm_free(mp);

    zn_spm_map_t *wide = zn_spm_init(4, 2);
    LogCapture log;
    EXPECT_EQ(zn_spm_pix_save(wide, path.c_str(), 4, 2), -1);
    EXPECT_NE(log.text().find("not RGB pixels"), std::string::npos);
    zn_spm_free(wide);
    unlink(path.c_str());
}

TEST(SphereMap, Dump) {
    zn_spm_map_t *mp = zn_spm_init(8, 3);
    {
        LogCapture log;
        zn_spm_dump(mp, 0);
        char data_line[64];
        // The spelling of %p depends on the platform, so the expected line is formatted the same
        // way instead of being written out.
        snprintf(data_line, sizeof data_line, "_data = %p\n", (void *)mp->_data);
        EXPECT_EQ(log.text(), std::string("elsize = 3\nny = 4\n") + data_line);
    }
    {
        LogCapture log;
        zn_spm_dump(mp, 1);
        char row_line[96];
        snprintf(row_line, sizeof row_line, " nx[3] =   6, xbin[3] = %p\n", (void *)mp->xbin[3]);
        EXPECT_NE(log.text().find(row_line), std::string::npos);
        size_t lines = 0;
        for (char ch : log.text()) lines += ch == '\n';
        // Three header lines, as with flag 0, and one line for each of the four rows.
        EXPECT_EQ(lines, 3u + 4u);
    }
    zn_spm_free(mp);
}

TEST(SphereMapDeathTest, BadMapIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(zn_spm_get(nullptr, 0.0, 0.0), testing::ExitedWithCode(12),
                "ERROR: NULL spm.h zn_spm_map_t pointer");
    // The array is larger than its one set word and aligned for pointers, so looking at further
    // fields would stay within valid memory. Only the first word, where the magic is expected, has
    // to be wrong.
    alignas(8) uint32_t bogus[16] = {0x12345678u};
    EXPECT_EXIT(zn_spm_dump((const zn_spm_map_t *)bogus, 0), testing::ExitedWithCode(12),
                "s/b spm.h zn_spm_map_t");
}
