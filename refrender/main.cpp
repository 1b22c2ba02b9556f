// refrender: renders one object of a database to a 1200 x 900 PNG reference image.
//
//   refrender <database.g> <object|all> <output.png>

#include <refrender/backend.h>
#include <refrender/module_list.h>

#include <stdio.h>

#include <QByteArray>
#include <QImage>
#include <QString>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

namespace {

// Makes sure the layer loads the geometry module.
void ensureZarvikModule() {
    const QByteArray current = qgetenv("OSPRAY_LOAD_MODULES");
    // qgetenv returns an empty array both for an unset and for an empty variable, so this second
    // call tells them apart.
    const bool set = qEnvironmentVariableIsSet("OSPRAY_LOAD_MODULES");
    if (auto value = refrender::extendedModuleList(set ? current.constData() : nullptr))
        qputenv("OSPRAY_LOAD_MODULES", QByteArray::fromStdString(*value));
}

// Converts the backend's 32-bit pixels to 24-bit RGB and saves them; false when there is no
// picture yet or saving fails.
bool writePng(const OsprayBackend &backend, const char *path) {
    const uint32_t *words = backend.pixels();
    const int w = backend.width(), h = backend.height();
    if (!words || w <= 0 || h <= 0) return false;
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; y++) {
        // Qt pads scan lines to a multiple of 4 bytes, so each line's address is asked for instead
        // of computed from the width.
        uchar *line = image.scanLine(y);
        const uint32_t *row = words + size_t(h - 1 - y) * size_t(w);
        for (int x = 0; x < w; x++) {
            // Red sits in the lowest byte and the highest byte is dropped: 0xFF336699 gives 0x99,
            // 0x66, 0x33.
            line[3 * x + 0] = uchar(row[x] & 0xFF);
            line[3 * x + 1] = uchar((row[x] >> 8) & 0xFF);
            line[3 * x + 2] = uchar((row[x] >> 16) & 0xFF);
        }
    }
    return image.save(QString::fromLocal8Bit(path), "PNG", -1);
}

int run(int argc, char **argv) {
    // Has to precede ospInit, which reads OSPRAY_LOAD_MODULES and loads the modules named there.
    ensureZarvikModule();
    if (ospInit(&argc, const_cast<const char **>(argv)) != OSP_NO_ERROR) {
        fprintf(stderr, "OSPRay initialization failed.\n");
        return 1;
    }
    OSPDevice device = ospNewDevice("cpu");
    if (!device) {
        fprintf(stderr, "OSPRay CPU device creation failed.\n");
        ospShutdown();
        return 1;
    }
    ospSetCurrentDevice(device);
    ospDeviceCommit(device);
    // Gives back the reference from ospNewDevice; the device stays current until ospShutdown
    // releases it.
    ospRelease(device);

    int status = 1;
    {
        // The enclosing block destroys the backend before ospShutdown runs. The early return below
        // resets it by hand to keep that order.
        auto backend = std::make_unique<OsprayBackend>();
        backend->init();
        backend->setOpaqueBackgroundColor(rkcommon::math::vec3f(1, 1, 1));
        backend->setSettingsMode(OsprayBackend::SettingsMode::Custom);
        backend->setCustomStartScale(1);
        backend->setCustomAccumulationEnabled(true);
        // Matches the wait below, which saves once more than 15 frames have accumulated.
        backend->setCustomMaxAccumulationFrames(16);
        backend->setAoSamples(1);
        backend->setPixelSamples(1);
        backend->resize(1200, 900);
        backend->setRenderer("scivis");

        if (!backend->loadZarvik(argv[1], argv[2])) {
            fprintf(stderr, "Fern load failed: %s\n", backend->lastError().c_str());
            backend.reset();
            ospShutdown();
            return 1;
        }

        const rkcommon::math::vec3f c = backend->getBoundsCenter();
        float e = backend->getBoundsMaxExtent();
        // Keeps the camera away from the centre when the bounds are tiny or flat to a point.
        if (e < 1.0f) e = 1.0f;
        // 0.5235988 is 30 degrees in radians, half of the 60 given to setCamera. The extent fills
        // that angle at e / 2 / tan(30°), and 1.3 adds a margin: e = 10 gives about 11.26.
        const float d = e * 0.5f / std::tan(0.5235988f) * 1.3f;
        // Has length 1, so the eye lies exactly d from the centre; up is perpendicular to it.
        const rkcommon::math::vec3f offset(0.28962949f, 0.93629342f, -0.19866930f);
        const rkcommon::math::vec3f eye = c + d * offset;
        const rkcommon::math::vec3f up(0.058710795f, 0.18979605f, 0.98006660f);
        backend->setCamera(eye, c, up, 60.0f);
        backend->resetAccumulation();

        const auto t0 = std::chrono::steady_clock::now();
        bool written = false, timedOut = true;
        while (std::chrono::steady_clock::now() < t0 + std::chrono::seconds(300)) {
            backend->advanceRender(10);
            if (backend->pixels() && backend->accumulatedFrames() > 15) {
                timedOut = false;
                // A failed save ends the loop too. Since timedOut is already false, the messages
                // below can tell it from a timeout.
                written = writePng(*backend, argv[3]);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (timedOut) {
            fprintf(stderr, "Fern render timed out.\n");
        } else if (!written) {
            fprintf(stderr, "Could not write PNG: %s\n", argv[3]);
        } else {
            printf("Wrote %dx%d reference image: %s\n", 1200, 900, argv[3]);
            status = 0;
        }
    }
    ospShutdown();
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    // The program name and three arguments; wrong usage exits with 2, a failed render with 1.
    if (argc != 4) {
        fprintf(stderr, "usage: %s <fern.g> <object> <output.png>\n", argv[0]);
        return 2;
    }
    return run(argc, argv);
}
