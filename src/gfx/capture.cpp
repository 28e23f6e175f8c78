// The frame queue of the scene capture: not attached yet.
#include "gfx/capture.h"

namespace kel::gfx {

void clear_capture() {
    for (CornerBank& bank : corner_banks) bank = CornerBank{};
}

void push_scene_mesh(SceneMesh&& mesh) {
    scene_meshes.push_back(std::move(mesh));
}

} // namespace kel::gfx
