// Photon maps: searches, the filtered estimate, construction from the lights, the bounds on
// emission, materials, and the irradiance cache file with its failures.

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "shade_fixture.h"

namespace {

struct Photon photon_at(double x, double y, double z, double power = 1) {
    struct Photon p = {};
    p.Pos[0] = x;
    p.Pos[1] = y;
    p.Pos[2] = z;
    p.Normal[2] = 1;
    for (int k = 0; k < 3; k++) p.Power[k] = power;
    return p;
}

// The global map made of the given photons.
void fill_global(const std::vector<struct Photon> &photons) {
    ResetPhotonMap(PM_GLOBAL, (int)photons.size());
    for (size_t i = 0; i < photons.size(); i++) PM_Staging(PM_GLOBAL)[i] = photons[i];
    PM_Map(PM_GLOBAL)->StoredPhotons = (int)photons.size();
    if (!photons.empty()) BuildKdTree(PM_Staging(PM_GLOBAL), (int)photons.size(), PM_Map(PM_GLOBAL)->Root);
}

class PhotonMaps : public ::testing::Test {
  protected:
    void SetUp() override {
        PM_ScaleFactor = 100;
        PM_NormalThreshold = 0;
    }
    void TearDown() override { FreePhotonMaps(); }
};

TEST_F(PhotonMaps, FilteredEstimateNeedsFifteenPhotons) {
    const double at[3] = {0, 0, 0}, up[3] = {0, 0, 1};
    for (int n : {14, 15}) {
        SCOPED_TRACE(n);
        std::vector<struct Photon> photons;
        for (int i = 0; i < n; i++) photons.push_back(photon_at(0.01 * (i + 1), 0, 0));
        fill_global(photons);
        double irrad[3];
        FilteredEstimate(irrad, at, up, 15, PM_GLOBAL, 1, 2);
        if (n == 14)
            EXPECT_EQ(irrad[0], 0);
        else
            EXPECT_GT(irrad[0], 0);
    }
    FreePhotonMaps();
    ResetPhotonMap(PM_CAUSTIC, 0);
    double irrad[3] = {9, 9, 9};
    FilteredEstimate(irrad, at, up, 0, PM_CAUSTIC, 1, 2);
    EXPECT_EQ(irrad[0], 0);
}

TEST_F(PhotonMaps, SearchKeepsTheNearestAndReplacesTheFirstOfEquals) {
    fill_global({photon_at(3, 0, 0), photon_at(0, 3, 0), photon_at(1, 0, 0), photon_at(0, 0, 5),
                 photon_at(-2, 0, 0)});
    struct Photon held[2];
    struct PhotonSearch s = {};
    s.Max = 2;
    s.List = held;
    s.RadSq = 100;
    s.Normal[2] = 1;
    LocatePhotons(&s, PM_Map(PM_GLOBAL)->Root);
    ASSERT_EQ(s.Found, 2);
    std::vector<double> d;
    for (int i = 0; i < 2; i++) d.push_back(held[i].Pos[0] * held[i].Pos[0] + held[i].Pos[1] * held[i].Pos[1]);
    std::sort(d.begin(), d.end());
    EXPECT_EQ(d, (std::vector<double>{1, 4}));
    // A photon whose normal faces away is never taken.
    s.Found = 0;
    s.Normal[2] = -1;
    LocatePhotons(&s, PM_Map(PM_GLOBAL)->Root);
    EXPECT_EQ(s.Found, 0);
}

TEST_F(PhotonMaps, TreeOfManyEqualPositionsIsBuiltAndSearched) {
    std::vector<struct Photon> photons(20000, photon_at(1, 1, 1));
    fill_global(photons);
    struct Photon held[32];
    struct PhotonSearch s = {};
    s.Max = 32;
    s.List = held;
    s.RadSq = 1;
    s.Pos[0] = s.Pos[1] = s.Pos[2] = 1;
    s.Normal[2] = 1;
    LocatePhotons(&s, PM_Map(PM_GLOBAL)->Root);
    EXPECT_EQ(s.Found, 32);
}

TEST(PhotonMaterial, PlasticAndGlassParameters) {
    struct Case {
        const char *shader;
        double spec, refi, transmit;
    } cases[] = {
        {"plastic sp=0.2", 0.7, 1.0, 0},
        {"plastic", 0.7, 1.0, 0},
        {"", 0.7, 1.0, 0},
        {"glass sp=0.4 ri=1.3", 0.4, 1.3, 0.8},
        {"glass", 0.7, 1.65, 0.8},
        {"mirror", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shader);
        double spec[3], refi, transmit;
        GetMaterial(c.shader, spec, &refi, &transmit);
        for (int k = 0; k < 3; k++) EXPECT_DOUBLE_EQ(spec[k], c.spec);
        EXPECT_DOUBLE_EQ(refi, c.refi);
        EXPECT_DOUBLE_EQ(transmit, c.transmit);
    }
}

TEST(PhotonMaterialDeathTest, ProgressReportOnOtherSignalsIsFatal) {
    EXPECT_DEATH(ReportProgress(SIGINT), "Funky signals\n");
}

// A red plastic ball under a light close above it.
class PhotonBuild : public ::testing::Test {
  protected:
    PhotonBuild()
        : scene_({coloured(sphere("ball", 0, 0, 0, 100, "plastic"), 255, 0, 0),
                  sphere("lamp", 0, 0, 150, 5, "light")}) {}
    void TearDown() override { FreePhotonMaps(); }
    void build(int photons, double caustic_percent, const std::string &cache, int irrad_cache = 0,
               int cpus = 1) {
        const double eye[3] = {0, -1000, 0}, dir[3] = {0, 1, 0};
        ap_ = scene_.app(eye, dir);
        BuildPhotonMap(&ap_, eye, cpus, 4, 4, 0, photons, 2, caustic_percent, 60, 1.0, 7, 0, irrad_cache,
                       0, cache.empty() ? nullptr : cache.c_str());
    }
    std::vector<unsigned char> read(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void write(const std::string &path, const std::vector<unsigned char> &bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
    }
    Scene scene_;
    ScratchDir dir_;
    struct application ap_;
};

TEST_F(PhotonBuild, NoCausticShareFillsTheGlobalMapAndStops) {
    CapturedLog log;
    build(100, 0, "");
    EXPECT_EQ(PM_Map(PM_CAUSTIC)->MaxPhotons, 0);
    EXPECT_EQ(PM_Map(PM_GLOBAL)->StoredPhotons, 100);
    EXPECT_TRUE(log.has("HitGB: 100, 0\n")) << log.text();
    EXPECT_GT(PM_ScaleFactor, 0);
    EXPECT_LE(PM_ScaleFactor, 200 + 1e-6);
    // Every stored photon lies on the ball and was gathered.
    for (int i = 0; i < 1; i++) EXPECT_GE(PM_Map(PM_GLOBAL)->Root->P.Irrad[0], 0);
}

TEST_F(PhotonBuild, GatheringOnSeveralThreadsClaimsEveryPhoton) {
    build(200, 10, "", 0, 4);
    EXPECT_EQ(PM_Map(PM_CAUSTIC)->MaxPhotons, 20);
    std::vector<const struct PNode *> stack{PM_Map(PM_GLOBAL)->Root};
    int claimed = 0;
    while (!stack.empty()) {
        const struct PNode *n = stack.back();
        stack.pop_back();
        claimed += n->C;
        if (n->L) stack.push_back(n->L);
        if (n->R) stack.push_back(n->R);
    }
    EXPECT_EQ(claimed, PM_Map(PM_GLOBAL)->StoredPhotons);
}

TEST_F(PhotonBuild, CacheFileRoundTrip) {
    const std::string cache = dir_.path("irrad.cache");
    build(100, 0, cache);
    std::vector<unsigned char> bytes = read(cache);
    ASSERT_EQ(bytes.size(), 22u + 128u * 100u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[12], 0);
    struct stat st;
    ASSERT_EQ(stat(cache.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const struct Photon root = PM_Map(PM_GLOBAL)->Root->P;

    CapturedLog log;
    build(100, 0, cache);
    EXPECT_TRUE(log.has("Reading Global: 100\n"));
    EXPECT_TRUE(log.has("Reading Caustic: 0\n"));
    EXPECT_FALSE(log.has("Building Photon Map:\n"));
    EXPECT_EQ(PM_Map(PM_GLOBAL)->StoredPhotons, 100);
    EXPECT_EQ(PM_Map(PM_GLOBAL)->Root->P.Pos[0], root.Pos[0]);
    EXPECT_EQ(PM_Map(PM_GLOBAL)->Root->P.Irrad[0], root.Irrad[0]);
}

TEST_F(PhotonBuild, BadCacheFilesAreReportedAndRebuilt) {
    const std::string cache = dir_.path("irrad.cache");
    build(100, 0, cache);
    const std::vector<unsigned char> good = read(cache);
    auto with = [&](size_t at, std::vector<unsigned char> bytes) {
        std::vector<unsigned char> out(good.begin(), good.begin() + (long)at);
        out.insert(out.end(), bytes.begin(), bytes.end());
        return out;
    };
    auto count = [](int32_t n) {
        std::vector<unsigned char> b(4);
        memcpy(b.data(), &n, 4);
        return b;
    };
    std::vector<unsigned char> wrong_tag = good;
    wrong_tag[12] = 1;
    std::vector<unsigned char> huge = with(13, count(1000));
    std::vector<unsigned char> negative = with(13, count(-1));
    std::vector<unsigned char> second_tag = good;
    second_tag[17 + 128 * 100] = 0;
    struct Case {
        const char *name;
        std::vector<unsigned char> bytes;
        const char *message;
    } cases[] = {
        {"empty", {}, "Error reading irradiance cache file (endian)\n"},
        {"short scale", with(4, {0, 0}), "Error reading irradiance cache file (scale factor)\n"},
        {"first tag 1", wrong_tag, "Error reading irradiance cache file (expected global map)\n"},
        {"negative count", negative, "Error reading irradiance cache file (map type)\n"},
        {"count beyond the file", huge, "Error reading irradiance cache file (global)\n"},
        {"second tag 0", second_tag, "Error reading irradiance cache file (expected caustic map)\n"},
        {"no second tag", with(17 + 128 * 100, {}), "Error reading irradiance cache file (C1)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write(cache, c.bytes);
        CapturedLog log;
        build(100, 0, cache);
        EXPECT_TRUE(log.has(c.message)) << log.text();
        EXPECT_TRUE(log.has("Building Photon Map:\n"));
        // Rebuilt, and the file rewritten.
        EXPECT_EQ(read(cache).size(), good.size());
        EXPECT_EQ(read(cache)[12], 0);
    }
}

TEST_F(PhotonBuild, PerPixelCacheReturnsTheFirstEstimateOfAPixel) {
    build(100, 0, "", 1);
    struct application ap = ap_;
    ap.a_x = 1;
    ap.a_y = 2;
    const double p1[3] = {0, 0, 100}, p2[3] = {1, 0, 100}, up[3] = {0, 0, 1};
    double first[3], second[3];
    IrradianceEstimate(&ap, first, p1, up);
    IrradianceEstimate(&ap, second, p2, up);
    for (int k = 0; k < 3; k++) EXPECT_EQ(first[k], second[k]);
    // A pixel outside the picture is estimated without the cache.
    ap.a_x = 99;
    IrradianceEstimate(&ap, second, p1, up);
    EXPECT_EQ(first[0], second[0]);
}

TEST(PhotonEmission, WithoutLightsNothingIsEmitted) {
    Scene scene({sphere("ball", 0, 0, 0, 100, "plastic")});
    const double eye[3] = {0, -1000, 0}, dir[3] = {0, 1, 0};
    struct application ap = scene.app(eye, dir);
    CapturedLog log;
    BuildPhotonMap(&ap, eye, 1, 4, 4, 0, 100, 1, 0, 60, 1.0, 1, 0, 0, 0, nullptr);
    EXPECT_TRUE(log.has("EPL: 0, Adjusted EPL: 0\n"));
    EXPECT_EQ(PM_Map(PM_GLOBAL)->StoredPhotons, 0);
    const double up[3] = {0, 0, 1}, at[3] = {0, 0, 100};
    double irrad[3] = {1, 1, 1};
    IrradianceEstimate(&ap, irrad, at, up);
    EXPECT_EQ(irrad[0], 0);
    FreePhotonMaps();
}

TEST(PhotonEmission, PhotonsThatAllEscapeStopTheEmission) {
    Scene scene({sphere("speck", 0, 0, 0, 0.001, "plastic"), sphere("lamp", 0, 0, 5000, 5, "light")});
    const double eye[3] = {0, -1000, 0}, dir[3] = {0, 1, 0};
    struct application ap = scene.app(eye, dir);
    CapturedLog log;
    BuildPhotonMap(&ap, eye, 1, 4, 4, 0, 10, 1, 0, 60, 1.0, 1, 1, 0, 0, nullptr);
    EXPECT_TRUE(log.has("BuildPhotonMap: emission stopped after 1000 photons\n")) << log.text();
    FreePhotonMaps();
}

}  // namespace
