// The "Zarvik-scene" text: render information to JSON and back, with nlohmann-json.
#include "png/scene_json.h"

#include <limits.h>
#include <string.h>

#include <algorithm>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>

#include <icv/codecs.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>

namespace {

using nlohmann::json;

constexpr int kSceneVersion = 1;

// The object names of a space-separated list: runs of spaces and tabs separate, empty pieces
// are dropped.
json object_names(const char *objects) {
    json names = json::array();
    const char *p = objects;
    while (*p) {
        while (*p == ' ' || *p == '\t') p++;
        const char *start = p;
        while (*p && *p != ' ' && *p != '\t') p++;
        if (p > start) names.push_back(std::string(start, p));
    }
    return names;
}

json scene_object(const icv_render_info *info) {
    json camera = json::object();
    camera["viewrotscale"] = json::array();
    for (double v : info->viewrotscale) camera["viewrotscale"].push_back(v);
    camera["eye_model"] = json::array();
    for (double v : info->eye_model) camera["eye_model"].push_back(v);
    camera["viewsize"] = info->viewsize;
    camera["aspect"] = info->aspect;
    camera["perspective"] = info->perspective;

    json scene = json::object();
    scene["version"] = kSceneVersion;
    if (info->db_filename) scene["db"] = std::string(info->db_filename);
    if (info->objects) {
        json names = object_names(info->objects);
        if (!names.empty()) scene["objects"] = std::move(names);
    }
    scene["camera"] = std::move(camera);
    return scene;
}

// A JSON number as a double; anything else raises the library's type error.
double number_of(const json &v) {
    if (!v.is_number())
        throw json::type_error::create(302, std::string("type must be number, but is ") +
                                                v.type_name(), &v);
    return v.get<double>();
}

void replace_string(char **field, const std::string &value, const char *label) {
    zu_free(*field, label);
    *field = zu_strdupm(value.c_str(), label);
}

void read_camera(const json &camera, icv_render_info *info) {
    auto vrs = camera.find("viewrotscale");
    if (vrs != camera.end() && vrs->is_array() && vrs->size() == 16)
        for (size_t i = 0; i < 16; i++) info->viewrotscale[i] = number_of((*vrs)[i]);
    auto eye = camera.find("eye_model");
    if (eye != camera.end() && eye->is_array() && eye->size() == 3)
        for (size_t i = 0; i < 3; i++) info->eye_model[i] = number_of((*eye)[i]);
    struct Scalar {
        const char *key;
        double *field;
    };
    const Scalar scalars[] = {{"viewsize", &info->viewsize},
                              {"aspect", &info->aspect},
                              {"perspective", &info->perspective}};
    for (const Scalar &s : scalars) {
        auto it = camera.find(s.key);
        if (it != camera.end() && it->is_number()) *s.field = it->get<double>();
    }
}

void read_scene(const json &scene, icv_render_info *info) {
    auto version = scene.find("version");
    if (version != scene.end() && version->is_number_integer()) {
        // Integers beyond the range of an int are shown as its largest value.
        const long long v = version->is_number_unsigned() && version->get<uint64_t>() > INT_MAX
                                ? INT_MAX
                                : version->get<long long>();
        if (v > kSceneVersion)
            zu_log("png_read: WARNING: scene metadata version %d (expected <= %d), attempting to "
                   "read anyway\n",
                   static_cast<int>(std::min<long long>(v, INT_MAX)), kSceneVersion);
    }
    auto db = scene.find("db");
    if (db != scene.end() && db->is_string())
        replace_string(&info->db_filename, db->get<std::string>(), "render_info db_filename");
    auto objects = scene.find("objects");
    if (objects != scene.end() && objects->is_array()) {
        std::string joined;
        for (const json &name : *objects) {
            if (!name.is_string()) continue;
            if (!joined.empty()) joined += ' ';
            joined += name.get<std::string>();
        }
        if (!joined.empty()) replace_string(&info->objects, joined, "render_info objects");
    }
    auto camera = scene.find("camera");
    if (camera != scene.end() && camera->is_object()) read_camera(*camera, info);
}

}  // namespace

bool icv_scene_json_text(const icv_render_info *info, char **text) {
    *text = nullptr;
    try {
        const std::string dumped =
            scene_object(info).dump(-1, ' ', false, json::error_handler_t::replace);
        char *out = static_cast<char *>(zu_malloc(dumped.size() + 1, "png_write scene text"));
        memcpy(out, dumped.c_str(), dumped.size() + 1);
        *text = out;
        return true;
    } catch (...) {
        return false;
    }
}

extern "C" int icv_render_info_from_json(const char *text, icv_render_info *info) {
    if (!text || !info) return 0;
    try {
        const json scene = json::parse(text);
        if (scene.is_object()) read_scene(scene, info);
        return 1;
    } catch (const std::exception &e) {
        zu_log("png_read: WARNING: failed to parse Zarvik scene JSON: %s\n", e.what());
    } catch (...) {
        zu_log("png_read: WARNING: failed to parse Zarvik scene JSON: %s\n", "unknown error");
    }
    return 0;
}
