// The work behind the hooks the carried-over drawing code calls while it draws a frame (the
// corners of every polygon entered into the sort list, the polygons only the 4:3 screen bounds
// dropped, the camera of the course drawing), and the scene capture's hold that installs the
// capture's work behind all the hooks.
#include "gfx/capture.h"
#include "gfx/capture_access.h"

#include "port/core/core_ram.h"
#include "port/race/race_ram.h"
#include "vtr/machine.h"
#include "vtr/switches.h"

#include <cstring>

namespace kel::gfx {

namespace {

using vtr::machine;

using namespace capture_access;

// The scene captures that exist.
uint32_t holders = 0;

} // namespace

SceneCapture::SceneCapture() {
    // Captures may overlap; just the one that raises the count from zero installs the hooks.
    if (holders++ > 0) return;
    vtr::capture::capture_work = {
        .frame = &detail::capture_frame_now,
        .corners = &detail::capture_corners_now,
        .wide_record = &detail::capture_wide_record_now,
        .cars = &detail::capture_cars_now,
        .camera = &detail::capture_camera_now,
        .car_model = &detail::capture_car_model_now,
        .object_model = &detail::capture_object_model_now,
        .ground_offset = &detail::car_ground_offset_now,
    };
}

SceneCapture::~SceneCapture() {
    // While another capture is alive the hooks and the recorded data stay. The last one to go
    // unhooks the work and then resets the capture.
    if (--holders > 0) return;
    vtr::capture::capture_work = {};
    reset_capture();
}

void detail::capture_corners_now(uint8_t bank, uint32_t index, const CornerRecord& corners) {
    const uint32_t b = bank == 1 ? 1 : 0;
    // The second bank is stored from zero. The limit is tested after this step because index is
    // unsigned and wraps to a large number when it is below kSecondBankFirst.
    if (b == 1) index -= kSecondBankFirst;
    if (index > kCornerBankLimit) return;
    CornerBank& c = corner_banks[b];
    // The four arrays grow together and share one index. Writing index 9 into a bank of 4 makes
    // its size 10 and leaves entries 4 to 8 marked absent, with mesh -1.
    if (index >= c.corners.size()) {
        c.corners.resize(index + 1, CornerRecord{});
        c.present.resize(index + 1, false);
        c.meshId.resize(index + 1, -1);
        c.carFlag.resize(index + 1, false);
    }
    c.corners[index] = corners;
    c.present[index] = true;
    c.carFlag[index] = car_polygons;
    c.meshId[index] = current_mesh;
}

// A quad is rejected only when all four corners lie beyond the same edge, so a large one that
// surrounds the screen is kept. With no extra width, x = -176 is still inside and x = 176 is
// outside.
bool wide_record_on_screen(const std::array<int32_t, 8>& screen) {
    const int32_t a = 176 + vtr::wide_extra_width;
    bool left = true, right = true, above = true, below = true;
    for (int v = 0; v < 4; ++v) {
        const int32_t x = screen[2 * v], y = screen[2 * v + 1];
        left = left && x < -a;
        right = right && x >= a;
        above = above && y < -127;
        below = below && y > 80;
    }
    return !(left || right || above || below);
}

void detail::capture_wide_record_now(uint8_t bank, uint32_t index,
                                     const std::array<int32_t, 8>& screen, uint16_t modeWord,
                                     uint16_t textureId, uint8_t textureBank, uint32_t depth,
                                     const CornerRecord& corners) {
    if (!wide_record_on_screen(screen)) return;
    WideRecord r;
    r.bank = bank;
    r.sortIndex = index;
    r.screen = screen;
    r.modeWord = modeWord;
    r.textureId = textureId;
    r.textureBank = textureBank;
    // Bits 12 to 27 of the negated depth: 0xFFFFB000, which is -0x5000, gives key 5.
    r.depthKey = static_cast<uint16_t>(((0u - depth) >> 12) & 0xFFFF);
    r.corners = corners;
    wide_records.push_back(r);
}

void detail::capture_camera_now() {
    vtr::Machine& m = *machine();
    const uint8_t* top = m.hostPointer(rd32(vtr::SecondMatrixTop), 48);
    if (top == nullptr) return; // a stack top outside RAM: no camera this frame
    CaptureCamera& c = capture_camera_record;
    // The matrix is big-endian in RAM: nine rotation entries, then the three of the translation.
    for (uint32_t i = 0; i < 12; ++i) {
        uint32_t w;
        std::memcpy(&w, top + 4 * i, 4);
        c.view[i] = static_cast<int32_t>(__builtin_bswap32(w));
    }
    c.nearZ = static_cast<int32_t>(rd32(vtr::NearLimit));
    c.textureBank = rd16(vtr::race::CourseTextureBank);
    c.course = static_cast<int32_t>(rd32(vtr::CourseNumber));
    const uint32_t fx = rd32(vtr::race::FocusPoint[0]);
    const uint32_t fz = rd32(vtr::race::FocusPoint[2]);
    // A cell is 2^21 units wide, and rows count against z. A focus point at x = 0, z = 0 gives
    // column 32 and row 31; the mask wraps points outside the grid back into it.
    c.cellColumn = static_cast<int32_t>(((fx - 0x4000000u) >> 21) & 63);
    c.cellRow = static_cast<int32_t>(((0x3FFFFFFu - fz) >> 21) & 63);
    c.hide151 = c.course != 2 && rd16(vtr::Texture151Skip) != 0;
    const Matrix34& v = c.view;
    // The camera's world height is minus the product of the rotation's second column and the
    // translation. With v[4] = 65536, v[10] = -3000 and the other terms zero, the height is 3000.
    // The products need 64 bits.
    const int64_t dot = int64_t{v[1]} * v[9] + int64_t{v[4]} * v[10] + int64_t{v[7]} * v[11];
    c.height = static_cast<int32_t>(0u - static_cast<uint32_t>(dot >> 16));
    c.upSign = v[4] < 0 ? -1 : 1;
    // Set last; capture_ground adds nothing while this is false.
    c.valid = true;
}

} // namespace kel::gfx
