// The capture's models and meshes: not attached yet; nothing is read or built.
#include "gfx/capture.h"

namespace kel::gfx {

std::array<uint8_t, 32> make_zra1_command(uint16_t, uint16_t, uint8_t,
                                          const std::array<int32_t, 8>&) {
    return {};
}

std::array<int32_t, 3> transform_point(const Matrix34&, const std::array<int32_t, 3>&) {
    return {};
}

void rotate_columns(Matrix34&, int, int, int32_t, int32_t) {}

int32_t capture_sin(uint32_t) {
    return 0;
}

ModelData read_model(uint32_t, uint32_t, uint32_t, uint32_t) {
    return {};
}

const ModelData& cached_model(uint32_t, uint32_t, uint32_t, uint32_t) {
    static const ModelData none;
    return none;
}

void add_model_to_mesh(const Matrix34&, const ModelData&, uint16_t, SceneMesh&) {}

void sort_mesh(SceneMesh&) {}

bool native_wheels_enabled() {
    return false;
}

std::optional<ModelData> native_wheel_model(const ModelData&, uint32_t, uint8_t) {
    return std::nullopt;
}

double texture_clear_radius(const ModelPolygonData&, uint8_t, double, double) {
    return -1.0;
}

} // namespace kel::gfx
