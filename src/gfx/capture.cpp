// The scene capture's frame queue: corner banks, wide records and the camera of the ground
// capture filled by the hooks while the game draws, packed at the frame end into a
// CaptureFrame (commands, wide commands, the modern renderer's draw items) and kept in the
// queue of the four newest frames.
#include "gfx/capture.h"
#include "gfx/capture_access.h"

#include "port/core/core_ram.h"
#include "port/race/0602c494_tyres_and_sort.h"
#include "vtr/machine.h"
#include "vtr/switches.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace kel::gfx {

namespace {

using vtr::machine;

using namespace capture_access;

// One wide record in merge order: its key pair (depth key, twice its merged place).
struct PlacedWide {
    uint16_t key = 0;
    uint32_t place2 = 0;
    const WideRecord* record = nullptr;
};

bool before(const PlacedWide& a, const PlacedWide& b) {
    return a.key != b.key ? a.key < b.key : a.place2 < b.place2;
}

// Stable order by (key, place): insertion for a handful, else a stable sort.
void sort_wide(std::vector<PlacedWide>& list) {
    if (list.size() <= 32) {
        for (std::size_t i = 1; i < list.size(); ++i) {
            const PlacedWide v = list[i];
            std::size_t j = i;
            for (; j > 0 && before(v, list[j - 1]); --j) list[j] = list[j - 1];
            list[j] = v;
        }
        return;
    }
    std::stable_sort(list.begin(), list.end(), before);
}

// A mesh quad in merge order: its key pair (depth key, 2 x first place + 1, or 0).
struct PlacedQuad {
    uint16_t key = 0;
    uint32_t place2 = 0;
    const MeshQuad* quad = nullptr;
};

// What capture_frame keeps of polygon i (merged place) while it builds the items.
struct PolygonCorners {
    const CornerRecord* corners = nullptr;
    int32_t meshId = -1;
    uint8_t carFlag = 0;
};

// Lists reused from frame to frame.
std::vector<PlacedWide> placed_wide;
std::vector<PlacedQuad> placed_quads;
std::vector<PolygonCorners> polygon_corners;
std::vector<uint32_t> mesh_first_place;
std::vector<DrawItem> ground_items;

void reset_frame_state() {
    wide_records.clear();
    clear_capture();
    capture_camera_record.valid = false;
    drawn_cell_set().bits.reset();
    scene_meshes.clear();
    current_mesh = -1;
}

// Steps 2 to 7 of the frame end into f; false when the frame's own words do not describe a
// frame that can be read (a count beyond the sort list, commands outside RAM).
bool pack_frame(CaptureFrame& f, uint32_t firstCount) {
    vtr::Machine& m = *machine();
    const uint32_t n = rd32(vtr::MasterSortCount);
    if (n > kSortPlaces) return false;
    const uint8_t* commands = m.hostPointer(vtr::CommandStagingBuffer, 32 * n);
    const uint8_t* order = m.hostPointer(vtr::PolygonSortKeys.addr, 2 * n);
    if (n > 0 && (commands == nullptr || order == nullptr)) return false;
    f.serial = ++capture_serial;
    f.tableOffset = rd32(vtr::CommandTableBase) & 0x7FFFF;
    f.commandCount = n;
    if (n > 0) f.commands.assign(commands, commands + 32 * n);

    // Wide records by their merged place.
    placed_wide.clear();
    for (const WideRecord& r : wide_records) {
        uint32_t c = r.sortIndex;
        if (r.bank == 1) {
            if (firstCount > kSecondBankFirst - 1) continue;
            c = r.sortIndex - kSecondBankFirst + firstCount;
        }
        placed_wide.push_back({r.depthKey, 2 * c, &r});
    }
    sort_wide(placed_wide);

    // Corners of every polygon by merged place.
    bool complete = false;
    polygon_corners.clear();
    if (vtr::capture_scene) {
        complete = true;
        polygon_corners.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            const CornerBank* bank = nullptr;
            uint32_t place = 0;
            if (i < firstCount) {
                bank = &corner_banks[0];
                place = i;
            } else if (firstCount < kSecondBankFirst) {
                bank = &corner_banks[1];
                place = i - firstCount;
            }
            if (bank == nullptr || place >= bank->present.size() || !bank->present[place]) {
                complete = false;
                if (!wide_warning_shown) {
                    std::fprintf(stderr,
                                 "wide: record %u of %u written without its corners (modern off "
                                 "for the frame)\n",
                                 i, n);
                    wide_warning_shown = true;
                }
                break;
            }
            PolygonCorners& p = polygon_corners[i];
            p.corners = &bank->corners[place];
            p.meshId = place < bank->meshId.size() ? bank->meshId[place] : -1;
            p.carFlag = bank->carFlag[place] ? 1 : 0;
        }
        // A drawing order naming a place beyond the frame's polygons has no corners to draw.
        for (uint32_t i = 0; complete && i < n; ++i)
            if (rd16(vtr::PolygonSortKeys[i]) >= n) complete = false;
    }
    f.cornersComplete = complete ? 1 : 0;

    // Mesh quads by (their key, the first place of their mesh).
    placed_quads.clear();
    if (complete && n > 0 && !scene_meshes.empty()) {
        mesh_first_place.assign(scene_meshes.size(), UINT32_MAX);
        for (uint32_t i = 0; i < n; ++i) {
            const int32_t id = polygon_corners[i].meshId;
            if (id >= 0 && static_cast<std::size_t>(id) < scene_meshes.size() &&
                mesh_first_place[static_cast<std::size_t>(id)] == UINT32_MAX)
                mesh_first_place[static_cast<std::size_t>(id)] = i;
        }
        for (std::size_t k = 0; k < scene_meshes.size(); ++k) {
            const uint32_t first = mesh_first_place[k];
            const uint32_t place2 = first == UINT32_MAX ? 0 : 2 * first + 1;
            for (const MeshQuad& q : scene_meshes[k].quads)
                placed_quads.push_back({q.depthKey, place2, &q});
        }
        std::stable_sort(placed_quads.begin(), placed_quads.end(),
                         [](const PlacedQuad& a, const PlacedQuad& b) {
                             return a.key != b.key ? a.key < b.key : a.place2 < b.place2;
                         });
    }

    f.items.reserve(n + placed_wide.size() + placed_quads.size());
    uint32_t sequence = 0;
    if (complete && n > 0) {
        ground_items.clear();
        capture_ground(ground_items);
        for (DrawItem& g : ground_items) {
            g.commandOffset = f.tableOffset + 32;
            g.sequence = sequence++;
            f.items.push_back(g);
        }
        f.groundCount = static_cast<uint32_t>(ground_items.size());
    }

    // The merge: each drawn polygon after the wide records and mesh quads sorting before it.
    std::size_t nextWide = 0, nextQuad = 0;
    for (uint32_t i = 0; i <= n; ++i) {
        const uint32_t l = f.tableOffset + 32 * ((n == 0 ? 0 : std::min(i, n - 1)) + 1);
        const bool last = i == n;
        uint32_t p = 0;
        uint16_t k = 0;
        if (!last) {
            p = rd16(vtr::PolygonSortKeys[i]);
            k = rd16(vtr::RadixKeyCopy + 2 * p);
        }
        const PlacedWide limit{k, 2 * p, nullptr};
        for (; nextWide < placed_wide.size() && (last || !before(limit, placed_wide[nextWide]));
             ++nextWide) {
            const WideRecord& r = *placed_wide[nextWide].record;
            const std::array<uint8_t, 32> command =
                make_zra1_command(r.modeWord, r.textureId, r.textureBank, r.screen);
            if (n > 0) (last ? f.wideAfter : f.wideBefore).push_back({l, command});
            if (complete) {
                DrawItem item;
                item.command = command;
                item.corners = r.corners;
                item.commandOffset = l;
                item.sequence = sequence++;
                f.items.push_back(item);
            }
        }
        for (; nextQuad < placed_quads.size(); ++nextQuad) {
            const PlacedQuad& q = placed_quads[nextQuad];
            if (!last && !(q.key < k || (q.key == k && q.place2 < 2 * p))) break;
            DrawItem item = q.quad->item;
            item.commandOffset = l;
            item.sequence = sequence++;
            f.items.push_back(item);
        }
        if (last || !complete) continue;
        const PolygonCorners& c = polygon_corners[p];
        if (c.meshId >= 0 && static_cast<std::size_t>(c.meshId) < scene_meshes.size()) continue;
        DrawItem item;
        std::memcpy(item.command.data(), f.commands.data() + 32 * std::size_t{i}, 32);
        item.corners = *c.corners;
        item.commandOffset = l;
        item.sequence = sequence++;
        item.carFlag = c.carFlag;
        f.items.push_back(item);
    }
    return true;
}

} // namespace

void detail::capture_frame_now(uint32_t firstCount) {
    CaptureFrame f;
    f.commands = std::move(capture_spare.commands);
    f.wideBefore = std::move(capture_spare.wideBefore);
    f.wideAfter = std::move(capture_spare.wideAfter);
    f.items = std::move(capture_spare.items);
    capture_spare = CaptureFrame{};
    f.commands.clear();
    f.wideBefore.clear();
    f.wideAfter.clear();
    f.items.clear();
    const bool packed = pack_frame(f, firstCount);
    reset_frame_state();
    if (!packed) {
        capture_spare = std::move(f);
        return;
    }
    capture_queue.push_back(std::move(f));
    while (capture_queue.size() > kCaptureQueueFrames) {
        capture_spare = std::move(capture_queue.front());
        capture_queue.pop_front();
    }
}

void clear_capture() {
    for (CornerBank& bank : corner_banks) {
        bank.corners.clear();
        bank.present.clear();
        bank.meshId.clear();
        bank.carFlag.clear();
    }
}

void push_scene_mesh(SceneMesh&& mesh) {
    scene_meshes.push_back(std::move(mesh));
}

void reset_capture() {
    reset_frame_state();
    capture_queue.clear();
    capture_spare = CaptureFrame{};
    capture_serial = 0;
    capture_camera_record = CaptureCamera{};
    wide_warning_shown = false;
    car_polygons = false;
    wheel_mesh_open = false;
    car_camera = {};
    car_capture_count = 0;
    cars_native = {};
    cars_native_before = {};
    cars_captured = false;
    car_pose_cache = {};
    ground_offset_cache = {};
}

} // namespace kel::gfx
