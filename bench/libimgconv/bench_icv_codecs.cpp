// The image codecs on a 4096 x 4096 RGB picture: icv_write_mem and icv_read_mem as PNG, JPEG, PPM
// and Utah RLE, beside the same bytes in the same run through libpng's simplified API,
// libjpeg-turbo with the library's settings (quality 90 baseline, no chroma subsampling,
// optimised Huffman tables, slow integer DCT), netpbm's ppm_writeppm and ppm_readppm, and
// netpbm's pnmtorle and rletopnm programs fed through pipes. Prints MB/s of picture bytes for each
// side, ours/peer time ratios (real time: the RLE peers run as child processes), and the floor:
// the peer's time plus the conversion between bytes and the image record's 8-byte samples, which
// every codec of the library does and the peers do not, over the peer's time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <icv/icv.h>
#include <zu/malloc.h>

// clang-format off: these headers need stdio.h first.
#include <jpeglib.h>
#include <netpbm/ppm.h>
#include <png.h>
// clang-format on

#include "ratio_reporter.h"

// Times encoding and decoding of one synthetic picture by the library and by a peer for each of
// four formats, then prints a table of speeds and time ratios. Both sides start from the same
// cached bytes: the library gets them as an image of doubles, while each peer gets them in the
// form its own interface takes. Memory holds the bottom row first, so the PNG, JPEG and PPM peers
// flip the rows as they pass them on. Encoded inputs for the read runs are made on first use and
// kept in statics. After the runs, main looks the times up by benchmark name, so the registered
// names, the run settings and the name suffix must agree.
extern char **environ;

namespace {

constexpr size_t kSide = 4096;
// 4096 * 4096 * 3 is 50,331,648 bytes. The same picture as 8-byte samples takes 402,653,184 bytes,
// eight times as much.
constexpr size_t kBytes = kSide * kSide * 3;
// The name suffix of every run (two iterations, three repetitions, real time).
constexpr const char *kRunSuffix = "/iterations:2/repeats:3/real_time";

// A rendering-like picture, row 0 the bottom: a uniform background, a chequered floor and three
// shaded spheres with a little sampling noise on the lit surfaces.
const std::vector<uint8_t> &picture_bytes() {
    // The static is filled by the first call and shared from then on, so later callers get the
    // same bytes without paying for the drawing.
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> out(kBytes);
        struct Sphere {
            double cx, cy, r, red, green, blue;
        };
        const Sphere spheres[3] = {{0.30, 0.45, 0.18, 0.9, 0.3, 0.2},
                                   {0.62, 0.52, 0.22, 0.2, 0.7, 0.3},
                                   {0.50, 0.25, 0.12, 0.3, 0.4, 0.9}};
        for (size_t y = 0; y < kSide; y++) {
            for (size_t x = 0; x < kSide; x++) {
                // Samples are taken at pixel centres, in a square from 0 to 1 with v growing
                // upwards: x = 0 gives u = 0.5 / 4096.
                const double u = (x + 0.5) / kSide, v = (y + 0.5) / kSide;
                double rgb[3] = {30 / 255.0, 30 / 255.0, 60 / 255.0};
                bool lit = false;
                if (v < 0.35) {
                    // Floor: a chequer in perspective, darker towards the horizon.
                    const double depth = 1.0 / (0.36 - v);
                    // The 0.36 in depth keeps its divisor above 0.01, so depth runs from about 2.8
                    // at the bottom edge to about 100 at v = 0.35. std::floor is needed because u
                    // below 0.5 gives negative values: -0.3 becomes -1 and 0.3 becomes 0, while a
                    // plain cast would make both 0 and double the width of the middle cell. At u =
                    // 0.9 and v near 0, cu = 2 and cv = 2, an even sum, so the cell is the dark
                    // one.
                    const int cu = int(std::floor((u - 0.5) * depth * 2)), cv = int(std::floor(depth));
                    // Falls linearly from 0.95 at the bottom edge to 0.35 where the floor ends.
                    const double shade = 0.35 + 0.6 * (0.35 - v) / 0.35;
                    const double base = ((cu + cv) & 1) ? 0.8 : 0.35;
                    for (double &c : rgb) c = base * shade;
                    lit = true;
                }
                // Spheres overwrite the floor and each other without a depth test. Where two discs
                // overlap, the later array entry is the one seen, so reordering the array changes
                // the picture.
                for (const Sphere &s : spheres) {
                    const double dx = (u - s.cx) / s.r, dy = (v - s.cy) / s.r, d2 = dx * dx + dy * dy;
                    // Skips points outside the disc, which also keeps the argument of the square
                    // root below positive.
                    if (d2 >= 1.0) continue;
                    const double nz = std::sqrt(1.0 - d2);
                    const double lambert = std::max(0.0, -0.4 * dx + 0.5 * dy + 0.77 * nz);
                    const double spec = std::pow(std::max(0.0, 0.2 * -dx + 0.3 * dy + 0.93 * nz), 40);
                    // The highlight is added on top of the diffuse colour, so a channel can exceed
                    // 1.0 here. The clamp at the final rounding brings it back into range.
                    rgb[0] = s.red * (0.1 + 0.9 * lambert) + spec;
                    rgb[1] = s.green * (0.1 + 0.9 * lambert) + spec;
                    rgb[2] = s.blue * (0.1 + 0.9 * lambert) + spec;
                    lit = true;
                }
                // A hash of the pixel position stands in for a random generator, so each run of
                // the program draws the same noise. The unsigned arithmetic wraps by definition.
                const uint32_t h = uint32_t(x * 73856093u ^ y * 19349663u) * 2654435761u;
                for (int c = 0; c < 3; c++) {
                    // Each channel takes two other bits of the hash, giving 0 to 3, and
                    // subtracting 1 makes the noise -1 to 2. The background gets none, so it stays
                    // exactly 30, 30, 60 and offers the codecs long runs of equal pixels.
                    double b = rgb[c] * 255.0 + (lit ? double(int((h >> (8 * c)) & 3) - 1) : 0.0);
                    // The clamp has to come before the cast, since converting an out-of-range
                    // value to uint8_t would not saturate. A channel at 1.9 gives 484.5 and is
                    // stored as 255.
                    out[(y * kSide + x) * 3 + c] = uint8_t(std::lround(std::min(255.0, std::max(0.0, b))));
                }
            }
        }
        return out;
    }();
    return bytes;
}

// The same picture as an image of the library (samples are the bytes divided by 255).
icv_image *picture_image() {
    // One image serves all the runs that need samples and is kept until the process ends, so a
    // benchmark must not change or destroy it.
    static icv_image *img = [] {
        icv_image *out = icv_create(kSide, kSide, ICV_COLOR_SPACE_RGB);
        const std::vector<uint8_t> &b = picture_bytes();
        for (size_t i = 0; i < kBytes; i++) out->data[i] = b[i] / 255.0;
        return out;
    }();
    return img;
}

// One encoded file per format of our side, for the read benchmarks.
std::map<int, std::vector<uint8_t>> &our_files() {
    static std::map<int, std::vector<uint8_t>> files;
    return files;
}

// Returns the picture encoded by the library in the given format, encoding it on the first
// request. An empty vector marks a format not encoded yet. The reference stays valid when other
// formats are added later, because std::map does not move its elements. A failed encode aborts the
// program, as the read runs would have no input.
const std::vector<uint8_t> &our_file(int format) {
    std::vector<uint8_t> &f = our_files()[format];
    if (f.empty()) {
        uint8_t *data = nullptr;
        size_t size = 0;
        if (icv_write_mem(picture_image(), &data, &size, format) != 0) abort();
        f.assign(data, data + size);
        zu_free(data, "bench file");
    }
    return f;
}

// Throughput counts raw picture bytes, whatever the size of the encoded file, so formats and
// directions can be compared. Two iterations count as 100,663,296 bytes.
void set_bytes(benchmark::State &state) { state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes)); }

// The encoder's buffer is released inside the loop, so its allocation and release are part of the
// measured time. The file size of the last pass is reported in units of 10^6 bytes.
void BM_ours_write(benchmark::State &state, int format) {
    icv_image *img = picture_image();
    size_t encoded = 0;
    for (auto _ : state) {
        uint8_t *data = nullptr;
        size_t size = 0;
        if (icv_write_mem(img, &data, &size, format) != 0) state.SkipWithError("write failed");
        encoded = size;
        zu_free(data, "bench file");
    }
    state.counters["file_MB"] = double(encoded) / 1e6;
    set_bytes(state);
}

void BM_ours_read(benchmark::State &state, int format) {
    // Fetched before the loop, so a first-time encode is not counted as reading time.
    const std::vector<uint8_t> &file = our_file(format);
    for (auto _ : state) {
        icv_image *img = icv_read_mem(file.data(), file.size(), format, 0, 0);
        if (!img) state.SkipWithError("read failed");
        icv_destroy(img);
    }
    set_bytes(state);
}

// PNG peer: libpng's simplified API on the same bytes (bottom row first: negative stride).
png_image png_header() {
    png_image image;
    // Clearing the struct gives libpng's simplified API a null internal state and no flags. The
    // version must then be set before the struct is passed to it.
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = kSide;
    image.height = kSide;
    image.format = PNG_FORMAT_RGB;
    return image;
}

const std::vector<uint8_t> &peer_png() {
    static const std::vector<uint8_t> file = [] {
        png_image image = png_header();
        // The macro gives an upper bound for the encoded file, so the buffer is large enough
        // whatever the compression achieves. The resize below cuts it to the real length.
        std::vector<uint8_t> out(PNG_IMAGE_PNG_SIZE_MAX(image));
        png_alloc_size_t size = out.size();
        // With a negative stride libpng still takes the lowest address of the buffer, but treats
        // the last row in memory as the top of the picture. The stride is 4096 * 3 = 12288
        // components per row.
        if (!png_image_write_to_memory(&image, out.data(), &size, 0, picture_bytes().data(),
                                       -png_int_32(kSide * 3), nullptr))
            abort();
        out.resize(size);
        return out;
    }();
    return file;
}

void BM_peer_png_write(benchmark::State &state) {
    png_image image = png_header();
    std::vector<uint8_t> out(PNG_IMAGE_PNG_SIZE_MAX(image));
    size_t encoded = 0;
    for (auto _ : state) {
        image = png_header();
        // The size goes in as the capacity and comes back as the encoded length, so it must be set
        // again on each pass.
        png_alloc_size_t size = out.size();
        if (!png_image_write_to_memory(&image, out.data(), &size, 0, picture_bytes().data(),
                                       -png_int_32(kSide * 3), nullptr))
            state.SkipWithError("libpng write failed");
        encoded = size;
    }
    state.counters["file_MB"] = double(encoded) / 1e6;
    set_bytes(state);
}

void BM_peer_png_read(benchmark::State &state) {
    const std::vector<uint8_t> &file = peer_png();
    std::vector<uint8_t> pixels(kBytes);
    for (auto _ : state) {
        png_image image;
        memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
            state.SkipWithError("libpng read failed");
        // The begin call sets the format from the file, so the wanted output layout has to be
        // chosen after it and before the finish call.
        image.format = PNG_FORMAT_RGB;
        if (!png_image_finish_read(&image, nullptr, pixels.data(), -png_int_32(kSide * 3), nullptr))
            state.SkipWithError("libpng read failed");
        benchmark::DoNotOptimize(pixels.data());
    }
    set_bytes(state);
}

// JPEG peer: libjpeg-turbo with the same settings, into and out of memory.
std::vector<uint8_t> peer_jpeg_encode() {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The error handler must be in place before the compressor is created, because creation can
    // already report errors through it. The standard handler ends the process on a fatal error,
    // which is why the calls below are not checked.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char *mem = nullptr;
    unsigned long mem_size = 0;
    // With a null pointer and size 0, libjpeg allocates the buffer itself and enlarges it as
    // needed. The caller has to free it.
    jpeg_mem_dest(&cinfo, &mem, &mem_size);
    cinfo.image_width = kSide;
    cinfo.image_height = kSide;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. They also replace
    // sampling factors and coding options, so the settings below must follow this call.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    // The defaults subsample chroma by two in each direction; factors of 1 keep all three
    // components at full resolution.
    for (int c = 0; c < 3; c++) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    cinfo.optimize_coding = TRUE;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&cinfo, TRUE);
    const uint8_t *bytes = picture_bytes().data();
    while (cinfo.next_scanline < cinfo.image_height) {
        // JPEG scanlines run from the top, so scanline 0 reads row 4095 of the bytes and scanline
        // 4095 reads row 0.
        JSAMPROW row = const_cast<uint8_t *>(bytes) + (kSide - 1 - cinfo.next_scanline) * kSide * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Finishing flushes the last data and stores the final pointer and length in mem and mem_size,
    // so they can be read after this call and not before. Destroying the compressor leaves that
    // buffer allocated.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> out(mem, mem + mem_size);
    free(mem);
    return out;
}

void BM_peer_jpeg_write(benchmark::State &state) {
    size_t encoded = 0;
    for (auto _ : state) encoded = peer_jpeg_encode().size();
    state.counters["file_MB"] = double(encoded) / 1e6;
    set_bytes(state);
}

void BM_peer_jpeg_read(benchmark::State &state) {
    // Encoded before the loop and kept for the later repetitions, so the timed part is decoding
    // alone.
    static const std::vector<uint8_t> file = peer_jpeg_encode();
    std::vector<uint8_t> pixels(kBytes);
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr jerr;
        cinfo.err = jpeg_std_error(&jerr);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, file.data(), file.size());
        jpeg_read_header(&cinfo, TRUE);
        // Reading the header picks a default output colour space, so the choice goes between that
        // call and the start of decompression.
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = pixels.data() + (kSide - 1 - cinfo.output_scanline) * kSide * 3;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(pixels.data());
    }
    set_bytes(state);
}

// PPM peer: netpbm's whole-picture calls over memory streams.
pixel **peer_pixels() {
    // netpbm wants its own array of pixels with the top row first, so array row 0 is copied from
    // row 4095 of the bytes. The array is kept until the process ends.
    static pixel **pixels = [] {
        pixel **p = ppm_allocarray(int(kSide), int(kSide));
        const std::vector<uint8_t> &b = picture_bytes();
        for (size_t r = 0; r < kSide; r++)
            for (size_t x = 0; x < kSide; x++) {
                const uint8_t *s = &b[((kSide - 1 - r) * kSide + x) * 3];
                PPM_ASSIGN(p[r][x], s[0], s[1], s[2]);
            }
        return p;
    }();
    return pixels;
}

std::vector<uint8_t> peer_ppm_encode() {
    char *buf = nullptr;
    size_t len = 0;
    FILE *fp = open_memstream(&buf, &len);
    // The last two arguments are the largest sample value and the flag for the plain text form; 0
    // gives the raw binary form.
    ppm_writeppm(fp, peer_pixels(), int(kSide), int(kSide), 255, 0);
    // The stream's buffer and length are dependable after a flush or close, so the close comes
    // before the copy. The buffer then belongs to the caller, hence the free.
    fclose(fp);
    std::vector<uint8_t> out(buf, buf + len);
    free(buf);
    return out;
}

void BM_peer_ppm_write(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(peer_ppm_encode().size());
    set_bytes(state);
}

void BM_peer_ppm_read(benchmark::State &state) {
    static std::vector<uint8_t> file = peer_ppm_encode();
    for (auto _ : state) {
        FILE *fp = fmemopen(file.data(), file.size(), "rb");
        int cols = 0, rows = 0;
        pixval maxval = 0;
        // Each pass gets a newly allocated pixel array, and its release below is timed with the
        // read.
        pixel **p = ppm_readppm(fp, &cols, &rows, &maxval);
        fclose(fp);
        benchmark::DoNotOptimize(p[0]);
        ppm_freearray(p, rows);
    }
    set_bytes(state);
}

// Runs a filter program with `input` on its standard input; its standard output, or empty.
std::vector<uint8_t> run_filter(const std::string &program, const std::vector<uint8_t> &input) {
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order added, so both pipe ends are copied to descriptors
    // 0 and 1 before the originals are closed. If the child kept the write end of its own input
    // pipe, it would never see end of file there.
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
    pid_t pid = 0;
    // The call searches no PATH, so program must be a full path. It returns an error number
    // directly, with 0 for success, and the child inherits this process's environment.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    // The parent must give up its copy of the child's output end, or the read below would never
    // reach end of file.
    close(from_child[1]);
    std::vector<uint8_t> out;
    if (spawned != 0) {
        close(to_child[1]);
        close(from_child[0]);
        return out;
    }
    // A blocking write of the whole input could hang: the child stops reading once its own output
    // pipe is full, and nobody would be draining that pipe. With a non-blocking write the loop
    // sends what fits and goes back to reading.
    fcntl(to_child[1], F_SETFL, O_NONBLOCK);
    size_t sent = 0;
    std::vector<uint8_t> buf(1 << 16);
    bool writing = true;
    for (;;) {
        // Once the input is sent, the second entry has descriptor -1, which poll ignores, and the
        // loop waits for output alone.
        pollfd fds[2] = {{from_child[0], POLLIN, 0}, {writing ? to_child[1] : -1, POLLOUT, 0}};
        if (poll(fds, 2, -1) < 0) break;
        if (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) {
            const ssize_t n = write(to_child[1], input.data() + sent, input.size() - sent);
            if (n > 0) sent += size_t(n);
            // Closing the pipe is what tells the child that its input has ended. A failed write
            // also stops the sending, and an empty input closes the pipe on the first pass because
            // sent already equals its size.
            if (n < 0 || sent == input.size()) {
                close(to_child[1]);
                writing = false;
            }
        }
        // A hang-up can be reported with no data left, so it also leads to a read, which then
        // returns 0 and ends the loop.
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            const ssize_t n = read(from_child[0], buf.data(), buf.size());
            if (n <= 0) break;
            out.insert(out.end(), buf.data(), buf.data() + n);
        }
    }
    // Reached with the pipe still open when the child ends its output before taking all the input.
    if (writing) close(to_child[1]);
    close(from_child[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Partial output of a child that was killed or exited with a non-zero status is dropped, so
    // callers can take an empty result as failure.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out.clear();
    return out;
}

// Returns the first executable match in a fixed list of directories, or an empty string, which the
// RLE runs turn into a skipped benchmark.
std::string program_path(const char *name) {
    for (const char *dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        const std::string p = std::string(dir) + name;
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return "";
}

// RLE peer: pnmtorle on the picture as PPM, rletopnm back to PPM.
const std::vector<uint8_t> &peer_ppm_file() {
    static const std::vector<uint8_t> file = peer_ppm_encode();
    return file;
}

void BM_peer_rle_write(benchmark::State &state) {
    const std::string pnmtorle = program_path("pnmtorle");
    if (pnmtorle.empty()) {
        state.SkipWithError("pnmtorle is not installed (Debian package netpbm)");
        return;
    }
    size_t encoded = 0;
    for (auto _ : state) {
        // The measured time includes starting the process and moving both streams through pipes.
        encoded = run_filter(pnmtorle, peer_ppm_file()).size();
        if (encoded == 0) state.SkipWithError("pnmtorle failed");
    }
    state.counters["file_MB"] = double(encoded) / 1e6;
    set_bytes(state);
}

void BM_peer_rle_read(benchmark::State &state) {
    const std::string pnmtorle = program_path("pnmtorle"), rletopnm = program_path("rletopnm");
    if (pnmtorle.empty() || rletopnm.empty()) {
        state.SkipWithError("pnmtorle or rletopnm is not installed (Debian package netpbm)");
        return;
    }
    static const std::vector<uint8_t> file = run_filter(pnmtorle, peer_ppm_file());
    // A complete result holds all 50,331,648 picture bytes plus a PPM header, so anything shorter
    // than the picture counts as failure. That covers the empty vector of a failed child too.
    for (auto _ : state)
        if (run_filter(rletopnm, file).size() < kBytes) state.SkipWithError("rletopnm failed");
    set_bytes(state);
}

// The work that the image record itself imposes on every codec, timed alone: a reader makes a
// new array of 8-byte samples from the picture's bytes (in huge pages, from a table), a writer
// turns the samples back into bytes (nearest, ties to even, clamped).
void BM_record_from_bytes(benchmark::State &state) {
    const std::vector<uint8_t> &bytes = picture_bytes();
    // There are 256 possible inputs, so each sample costs a table lookup instead of a division and
    // has the same value as b / 255.0.
    double table[256];
    for (int b = 0; b < 256; b++) table[b] = b / 255.0;
    for (auto _ : state) {
        // Allocated anew on each pass, because a reader has to create its array and the cost of
        // first touching that memory belongs to the floor.
        double *samples = static_cast<double *>(malloc(kBytes * sizeof(double)));
        const uintptr_t huge = uintptr_t(1) << 21;
        // Rounds the address up to the next multiple of 2 MiB: 0x200010 becomes 0x400000, and an
        // address already on a multiple stays as it is. The length below leaves out the skipped
        // head and is rounded down to whole 2 MiB units, so the advice stays within the array.
        const uintptr_t start = (reinterpret_cast<uintptr_t>(samples) + huge - 1) & ~(huge - 1);
        madvise(reinterpret_cast<void *>(start), (kBytes * sizeof(double) - (start - uintptr_t(samples))) & ~(huge - 1),
                MADV_HUGEPAGE);
        for (size_t i = 0; i < kBytes; i++) samples[i] = table[bytes[i]];
        benchmark::DoNotOptimize(samples[kBytes / 2]);
        free(samples);
    }
    set_bytes(state);
}

void BM_record_to_bytes(benchmark::State &state) {
    const double *samples = picture_image()->data;
    std::vector<uint8_t> bytes(kBytes);
    for (auto _ : state) {
        for (size_t i = 0; i < kBytes; i++) {
            const double v = samples[i];
            // The negated comparison sends NaN to 0 along with zero and negative samples. Both
            // limits are tested before the cast, so the value converted lies between 0 and 255.
            bytes[i] = !(v > 0.0) ? 0 : v >= 1.0 ? 255 : uint8_t(std::nearbyint(v * 255.0));
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    set_bytes(state);
}

// Ties a format's table name, which is also part of its benchmark names, to the code passed to the
// library and to the two peer runs. The target is printed beside the ratios and does not affect
// the exit status.
struct Format {
    const char *name;
    int code;
    void (*peer_write)(benchmark::State &);
    void (*peer_read)(benchmark::State &);
    double target;  // the largest ours/peer time allowed
};

const Format kFormats[] = {
    {"PNG", ZU_MIME_IMAGE_PNG, BM_peer_png_write, BM_peer_png_read, 1.25},
    {"JPEG", ZU_MIME_IMAGE_JPEG, BM_peer_jpeg_write, BM_peer_jpeg_read, 1.25},
    {"PPM", ZU_MIME_IMAGE_PPM, BM_peer_ppm_write, BM_peer_ppm_read, 2.0},
    {"RLE", ZU_MIME_IMAGE_RLE, BM_peer_rle_write, BM_peer_rle_read, 1.0},
};

// Registers the record runs and then, for each format, the library's run directly before its
// peer's in each direction. The iterations, repetitions and real-time setting used here become
// part of the run names, so changing them means changing kRunSuffix as well.
void register_all() {
    for (auto *b : {benchmark::RegisterBenchmark("record/from_bytes", BM_record_from_bytes),
                    benchmark::RegisterBenchmark("record/to_bytes", BM_record_to_bytes)})
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(3);
    for (const Format &f : kFormats) {
        const std::string n = f.name;
        // A copy for the lambdas to capture by value, since they run after this loop has ended.
        const int code = f.code;
        for (auto *b : {benchmark::RegisterBenchmark(("ours_write/" + n).c_str(), [code](benchmark::State &s) { BM_ours_write(s, code); }),
                        benchmark::RegisterBenchmark(("peer_write/" + n).c_str(), f.peer_write),
                        benchmark::RegisterBenchmark(("ours_read/" + n).c_str(), [code](benchmark::State &s) { BM_ours_read(s, code); }),
                        benchmark::RegisterBenchmark(("peer_read/" + n).c_str(), f.peer_read)})
            b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(3);
    }
}

}  // namespace

int main(int argc, char **argv) {
    // netpbm requires this call before its other functions are used.
    pm_init(argv[0], 0);
    benchmark::Initialize(&argc, argv);
    register_all();
    // Builds the shared picture and image up front, so the first benchmark to use them does not
    // pay for them.
    picture_bytes();
    picture_image();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double mb = double(kBytes) / 1e6;
    // Turns a time in milliseconds into 10^6 picture bytes per second: 500 ms for 50.33 MB gives
    // about 100.7. A time of 0 gives a rate of 0 instead of a division by zero.
    auto rate = [&](const std::string &name) {
        const double ms = reporter.real_time(name + kRunSuffix);
        return ms > 0 ? mb / (ms / 1e3) : 0.0;
    };
    // The floor: the peer's time plus the record's own work, over the peer's time.
    const double from_bytes = reporter.real_time(std::string("record/from_bytes") + kRunSuffix);
    const double to_bytes = reporter.real_time(std::string("record/to_bytes") + kRunSuffix);
    printf("\n%-6s %-6s %10s %10s %12s %8s %8s\n", "format", "dir", "ours MB/s", "peer MB/s", "ours/peer",
           "target", "floor");
    for (const Format &f : kFormats) {
        double ours_total = 0, peer_total = 0;
        for (const char *dir : {"write", "read"}) {
            const std::string ours = std::string("ours_") + dir + "/" + f.name;
            const std::string peer = std::string("peer_") + dir + "/" + f.name;
            const double o = reporter.real_time(ours + kRunSuffix), p = reporter.real_time(peer + kRunSuffix);
            // Writing turns samples into bytes and reading does the reverse, so each direction has
            // its own conversion time. With a peer time of 400 ms and a conversion of 100 ms, the
            // printed floor is 1.25.
            const double record = dir[0] == 'w' ? to_bytes : from_bytes;
            ours_total += o;
            peer_total += p;
            printf("%-6s %-6s %10.1f %10.1f %11.2fx %7.2fx %7.2fx\n", f.name, dir, rate(ours), rate(peer),
                   p > 0 ? o / p : 0.0, f.target, p > 0 ? (p + record) / p : 0.0);
        }
        // This row compares summed times, so the slower direction weighs more than in an average
        // of the two ratios. The picture passes twice, hence 2 * mb: 300 ms and 200 ms together
        // give about 201 MB/s.
        printf("%-6s %-6s %10.1f %10.1f %11.2fx %7.2fx %7.2fx\n", f.name, "both",
               ours_total > 0 ? 2 * mb / (ours_total / 1e3) : 0.0,
               peer_total > 0 ? 2 * mb / (peer_total / 1e3) : 0.0,
               peer_total > 0 ? ours_total / peer_total : 0.0, f.target,
               peer_total > 0 ? (peer_total + from_bytes + to_bytes) / peer_total : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
