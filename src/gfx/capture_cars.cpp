// The scene capture's cars and wheels: cars beyond the game's level-of-detail range drawn
// from their records on the course's ground, rivals drawn by the game with a reduced model
// captured whole, wheel models replaced by native wheels, and the smoothing of a car's
// pose when it changes between native and game drawing.
#include "gfx/capture.h"
#include "gfx/capture_access.h"

#include "port/arith.h"
#include "port/core/core_ram.h"
#include "port/core/maths_core.h"
#include "port/race/0600c302_computer_cars.h"
#include "port/race/race_ram.h"
#include "vtr/machine.h"
#include "vtr/switches.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kel::gfx {

namespace {

using vtr::add32;
using vtr::machine;
using vtr::neg32;
using vtr::sext16;
namespace race = vtr::race;
using C = race::CarRecord;

using namespace capture_access;
template <class F> int32_t get32(uint32_t car, F field) {
    return static_cast<int32_t>(machine()->read32(car + field));
}

// Whether [a, a + len) lies wholly in one RAM region (len in 64 bits: never wraps).
bool in_ram(uint32_t a, uint64_t len) {
    // Any longer span is refused here, so the narrowing to 32 bits below loses nothing.
    if (len > 0x08000000u) return false;
    // A length of 0 is tested as one byte, so an empty span still needs a valid start address.
    return machine()->hostPointer(a, static_cast<uint32_t>(len == 0 ? 1 : len)) != nullptr;
}

// The 12 words of the matrix at the top of the main (view 0) or second (view 1) stack, or
// none when the top pointer leads outside RAM.
std::optional<Matrix34> stack_top(uint8_t view) {
    const uint32_t top = rd32(view == 0 ? vtr::MainMatrixTop.addr : vtr::SecondMatrixTop.addr);
    const uint8_t* p = machine()->hostPointer(top, 48);
    if (p == nullptr) return std::nullopt;
    Matrix34 m;
    for (uint32_t i = 0; i < 12; ++i) {
        uint32_t w;
        std::memcpy(&w, p + 4 * i, 4);
        m[i] = static_cast<int32_t>(__builtin_bswap32(w));
    }
    return m;
}

// A CarModelTable slot with counts in range and both tables in RAM.
struct ModelSlot {
    uint32_t polygons = 0, vertices = 0, polygonCount = 0, vertexCount = 0;
};
std::optional<ModelSlot> model_slot(uint32_t k) {
    const race::ModelTableSet& t = race::CarModels;
    // The limit on k keeps 4 * k from wrapping round to an address that would look valid.
    if (k > 0xFFFF || !in_ram(t.polygons + 4 * k, 4) || !in_ram(t.vertexCounts + 4 * k, 4))
        return std::nullopt;
    ModelSlot s{rd32(t.polygons + 4 * k), rd32(t.vertices + 4 * k), rd32(t.polygonCounts + 4 * k),
                rd32(t.vertexCounts + 4 * k)};
    // Counts are unsigned, so a negative word reads as a huge number: the vertex limit refuses it
    // here, and for polygons the 64-bit size test below does.
    if (s.vertexCount < 1 || s.vertexCount > 4096 || s.polygonCount < 1) return std::nullopt;
    if (!in_ram(s.vertices, uint64_t{12} * s.vertexCount) ||
        !in_ram(s.polygons, uint64_t{24} * s.polygonCount))
        return std::nullopt;
    return s;
}
const ModelData& slot_model(const ModelSlot& s) {
    return cached_model(s.vertices, s.vertexCount, s.polygons, s.polygonCount);
}

// The TextureBankTable entry chosen by the byte at address.
std::optional<uint16_t> bank_by_byte(uint32_t address) {
    if (!in_ram(address, 1)) return std::nullopt;
    return machine()->read16(vtr::TextureBankTable[machine()->read8(address)]);
}

// The car's wheel set: three slot bytes, then the wheel bank's byte.
constexpr uint32_t kWheelSlotBytes = race::WheelSets + 4;
constexpr uint32_t kWheelBankByte = race::WheelSets + 4 + 3;
// State bits of a car the game draws itself. With none of them set, capture_cars_now draws the car
// from its record.
constexpr uint32_t kDetailBits = 0xE00000;
constexpr uint32_t kShadowBankEntry = 2;
constexpr uint32_t kBodySlot = 6, kShadowSlot = 10, kFarSlot = 12;

// p added to the translation as turned by m's rotation (64-bit rows, shifted right 16).
void translate(Matrix34& m, int32_t x, int32_t y, int32_t z) {
    // The offset is given in the matrix's own axes, so each row turns it before it is added. The
    // product of two 16.16 values needs 64 bits: 1.0 x 2.0 is 0x200000000, and the shift brings it
    // back to 0x20000.
    for (int r = 0; r < 3; ++r) {
        const int64_t sum =
            int64_t{m[3 * r]} * x + int64_t{m[3 * r + 1]} * y + int64_t{m[3 * r + 2]} * z;
        m[9 + r] = add32(m[9 + r], static_cast<int32_t>(sum >> 16));
    }
}

int32_t sin_of(uint32_t angle) {
    return capture_sin(angle);
}

// Rotation of columns i, j by an angle in the game's form: s = sin(-a), c = sin(0x4000 - a).
void turn(Matrix34& m, int i, int j, int32_t a) {
    // Unsigned, so that the negation wraps as angles do. For a = 0 this gives s = 0 and c =
    // sin(0x4000) = 1, which leaves the matrix as it was.
    const uint32_t u = static_cast<uint32_t>(a);
    rotate_columns(m, i, j, sin_of(0u - u), sin_of(0x4000u - u));
}

} // namespace

// The subtraction is unsigned, so an address just below the table gives a huge index, not a
// negative one. The pose and ground caches reduce the index modulo kCaptureCars;
// capture_car_model_now compares it with that limit.
uint32_t capture_car_index(uint32_t car) {
    return (car - race::CarTable) / C::Size;
}

// Starts the cars' part of a frame and adds a mesh for each car the game leaves out. It has to run
// before capture_car_model_now, which relies on the camera, the flags and the frame number set
// here.
void detail::capture_cars_now() {
    // Counter and flags move on even when the capture returns early below, so poses age and the
    // flags of an earlier frame do not linger.
    ++car_capture_count;
    cars_native_before = cars_native;
    cars_native.fill(0);
    cars_captured = false;
    if (!vtr::capture_scene || vtr::draw_distance_cells <= 0 || rd32(race::RaceKind) != 0) return;
    // Without a camera cars_captured stays false, and capture_car_model_now then keeps the game's
    // own matrix.
    const std::optional<Matrix34> camera = stack_top(0);
    if (!camera) return;
    car_camera = *camera;
    cars_captured = true;
    // Limited to the length of the per-car arrays. The count is taken as signed, so a negative one
    // gives no cars.
    const int32_t count =
        std::min(static_cast<int32_t>(rd32(race::CarCount)), static_cast<int32_t>(kCaptureCars));
    for (int32_t i = 1; i < count; ++i) {
        const uint32_t car = race::CarTable + C::Size * static_cast<uint32_t>(i);
        // The game draws this car, and it reaches the capture through capture_car_model_now
        // instead.
        if ((rd32(car + C::State) & kDetailBits) != 0) continue;
        // Set before the tests below, so the car counts as native even when no mesh comes of it.
        // In the next frame the flag tells capture_car_model_now that the car has just changed
        // over to the game's drawing.
        cars_native[static_cast<std::size_t>(i)] = 1;
        const std::optional<int32_t> ground =
            ground_polygon_height(car, get32(car, C::X), get32(car, C::Z));
        if (!ground) continue;
        const std::optional<CarPose> pose = smoothed_car_angles(car);
        if (!pose) continue;
        const Matrix34 m = car_capture_matrix(car, car_ground_offset(car, *ground), *pose);
        const int64_t tx = m[9], ty = m[10], tz = m[11];
        // Drops cars nearer than 4.0 or far outside the view. At a depth of 10.0 the sideways and
        // vertical limit is 2 x 10.0 + 8.0 = 28.0. The values are 64-bit so that doubling the
        // depth cannot overflow.
        if (tz < 0x40000 || std::llabs(tx) > 2 * tz + 0x80000 || std::llabs(ty) > 2 * tz + 0x80000)
            continue;
        push_scene_mesh(vtr::draw_distance_full ? build_car_mesh(m, car)
                                                : build_far_car_mesh(m, car));
    }
}

// Puts the whole car model in place of the reduced one the game is drawing. The game's matrix is
// the fallback: it is replaced only while the car is changing over from native drawing, so that
// neither height nor angles jump.
void detail::capture_car_model_now(uint8_t view, uint32_t car) {
    std::optional<Matrix34> matrix = stack_top(view);
    if (!matrix) return;
    if (cars_captured) {
        const uint32_t index = capture_car_index(car);
        // Not native in the frame before: the height is the game's again, and the matrix is
        // rebuilt only until the smoothed angles have reached the game's. Once settled, the game's
        // matrix is used unchanged.
        if (index >= kCaptureCars || cars_native_before[index] == 0) {
            const std::optional<CarPose> pose = smoothed_car_angles(car);
            if (pose && !pose->settled)
                matrix = car_capture_matrix(car, race::car_draw_height(car), *pose);
        } else if (const std::optional<Matrix34> placed = place_car_on_ground(car)) {
            matrix = placed;
        }
    }
    push_scene_mesh(build_car_mesh(*matrix, car));
    // Taken after the push, so it is the index of the new mesh. pack_frame leaves out polygons
    // whose meshId names a scene mesh, since the mesh's quads stand in for them.
    current_mesh = static_cast<int>(scene_meshes.size()) - 1;
}

// Replaces a wheel the game draws as a separate object. Each early return comes before any state
// is changed, so a model that is not a recognised wheel remains as the game draws it.
void detail::capture_object_model_now(uint8_t view, uint32_t slot, uint16_t bank) {
    if (!native_wheels_enabled()) return;
    const std::optional<ModelSlot> s = model_slot(slot);
    if (!s) return;
    const std::optional<ModelData> wheel =
        native_wheel_model(slot_model(*s), s->vertices, static_cast<uint8_t>(bank));
    if (!wheel) return;
    const std::optional<Matrix34> matrix = stack_top(view);
    if (!matrix) return;
    SceneMesh mesh;
    add_model_to_mesh(*matrix, *wheel, bank, mesh);
    sort_mesh(mesh);
    push_scene_mesh(std::move(mesh));
    current_mesh = static_cast<int>(scene_meshes.size()) - 1;
    wheel_mesh_open = true;
}

// A part whose bank or model cannot be read is left out and the rest is still built. Parts are
// added as shadow, wheels, body; this order matters because quads with equal depth keys keep the
// order they were added in.
SceneMesh build_car_mesh(const Matrix34& matrix, uint32_t car) {
    SceneMesh mesh;
    const std::optional<uint16_t> body =
        bank_by_byte(race::RivalBankIndices[capture_car_index(car)]);
    const std::optional<uint16_t> wheels = bank_by_byte(kWheelBankByte);
    // The shadow is left out while the crash timer runs.
    if (get32(car, C::CrashTimer) < 1)
        if (const std::optional<ModelSlot> s = model_slot(kShadowSlot))
            add_model_to_mesh(matrix, slot_model(*s),
                              machine()->read16(vtr::TextureBankTable[kShadowBankEntry]), mesh);
    if (wheels) {
        // Angles are doubled and negated as unsigned words, where wrapping is harmless because a
        // full turn is 0x10000.
        const uint32_t steer = rd32(car + C::SteerAngle) * 2u;
        const uint32_t front = 0u - rd32(car + C::FrontWheelAngle),
                       rear = 0u - rd32(car + C::RearWheelAngle);
        // Wheels 0 and 1 steer and share the front spin; wheel 2 takes the rear spin and does not
        // steer.
        add_wheel_to_mesh(matrix, race::WheelOffsets[0].addr, true, steer, front,
                          kWheelSlotBytes + 0, *wheels, mesh);
        add_wheel_to_mesh(matrix, race::WheelOffsets[1].addr, true, steer, front,
                          kWheelSlotBytes + 1, *wheels, mesh);
        add_wheel_to_mesh(matrix, race::WheelOffsets[2].addr, false, steer, rear,
                          kWheelSlotBytes + 2, *wheels, mesh);
    }
    if (body)
        if (const std::optional<ModelSlot> s = model_slot(kBodySlot))
            add_model_to_mesh(matrix, slot_model(*s), *body, mesh);
    sort_mesh(mesh);
    return mesh;
}

// One model without shadow or wheels. If its bank or slot cannot be read, the mesh comes back
// empty.
SceneMesh build_far_car_mesh(const Matrix34& matrix, uint32_t car) {
    SceneMesh mesh;
    const std::optional<uint16_t> body =
        bank_by_byte(race::RivalBankIndices[capture_car_index(car)]);
    if (body)
        if (const std::optional<ModelSlot> s = model_slot(kFarSlot))
            add_model_to_mesh(matrix, slot_model(*s), *body, mesh);
    sort_mesh(mesh);
    return mesh;
}

// The order of the steps matters: the offset is applied in the car's axes, then the steering turns
// the wheel about its own centre, and the spin last, about the axle as steered.
void add_wheel_to_mesh(const Matrix34& matrix, uint32_t offsetAddress, bool steered, uint32_t steer,
                       uint32_t spin, uint32_t slotByteAddress, uint16_t bank, SceneMesh& mesh) {
    if (!in_ram(offsetAddress, 12) || !in_ram(slotByteAddress, 1)) return;
    // A copy, so that each wheel starts from the car's matrix and not from the wheel before it.
    Matrix34 m = matrix;
    const int32_t ox = static_cast<int32_t>(rd32(offsetAddress));
    const int32_t oy = static_cast<int32_t>(rd32(offsetAddress + 4));
    const int32_t oz = static_cast<int32_t>(rd32(offsetAddress + 8));
    translate(m, ox, oy, neg32(oz));
    if (steered) {
        // The sine a quarter turn further on is the cosine: steer 0 gives c = 1 and n = 0, no
        // turn.
        const int32_t c = sin_of(steer + 0x4000), n = sin_of(steer);
        rotate_columns(m, 0, 2, -n, c); // col0 = c col0 + n col2, col2 = c col2 - n col0
    }
    const int32_t c = sin_of(spin + 0x4000), n = sin_of(spin);
    rotate_columns(m, 1, 2, n, c); // col1 = c col1 - n col2, col2 = n col1 + c col2
    const std::optional<ModelSlot> s = model_slot(machine()->read8(slotByteAddress));
    if (!s) return;
    const ModelData& model = slot_model(*s);
    // A model not recognised as a wheel falls through to the game's own polygons below, placed
    // with the same matrix.
    if (native_wheels_enabled()) {
        if (const std::optional<ModelData> wheel =
                native_wheel_model(model, s->vertices, static_cast<uint8_t>(bank))) {
            add_model_to_mesh(m, *wheel, bank, mesh);
            return;
        }
    }
    add_model_to_mesh(m, model, bank, mesh);
}

// Needs the car_camera that capture_cars_now stored for this frame. Turns are applied to the
// columns, so each one acts in the axes left by those before it: heading, angleZ, angleX, then the
// crash motion. Changing the order changes the car's attitude.
Matrix34 car_capture_matrix(uint32_t car, int32_t height, const CarPose& pose) {
    Matrix34 m = car_camera;
    translate(m, get32(car, C::X), add32(height, get32(car, C::Lift)), get32(car, C::Z));
    const uint32_t h = static_cast<uint32_t>(race::car_draw_heading(car));
    // The added 0x8000 turns the model half round: heading 0 gives s = 0 and c = sin(0xC000) = -1,
    // which negates columns 0 and 2.
    rotate_columns(m, 0, 2, -sin_of(h + 0x8000), sin_of(h + 0xC000));
    turn(m, 0, 1, pose.angleZ);
    turn(m, 1, 2, pose.angleX);
    // The offsets count only while the two timers do not add up to zero; otherwise their values
    // are ignored.
    if (add32(get32(car, C::CrashTimer), get32(car, C::WobbleTimer)) != 0) {
        const uint32_t w =
            static_cast<uint32_t>(add32(get32(car, C::YawOffset), get32(car, C::Lean)));
        rotate_columns(m, 0, 2, -sin_of(0u - w), sin_of(0x4000u - w));
        turn(m, 0, 1, get32(car, C::RollOffset));
        turn(m, 1, 2, get32(car, C::PitchOffset));
    }
    return m;
}

// Gives none when there is no ground polygon under the car or no pose; capture_car_model_now then
// keeps the game's matrix.
std::optional<Matrix34> place_car_on_ground(uint32_t car) {
    const std::optional<int32_t> ground =
        ground_polygon_height(car, get32(car, C::X), get32(car, C::Z));
    if (!ground) return std::nullopt;
    // The height of the ground polygon is corrected to the ground as drawn, so the wheels meet the
    // visible surface.
    const int32_t height = car_ground_offset(car, *ground);
    const std::optional<CarPose> pose = smoothed_car_angles(car);
    if (!pose) return std::nullopt;
    return car_capture_matrix(car, height, *pose);
}

// Moves the cached angles one step per frame toward a target: the car's own pitch and roll when
// the game draws it, else the angles stored with its driving line point. This hides the jump when
// the source changes.
std::optional<CarPose> smoothed_car_angles(uint32_t car) {
    CarPose& e = car_pose_cache[capture_car_index(car) % kCaptureCars];
    // A second call in the same frame returns the stored pose; without this the angles would move
    // twice.
    if (e.valid && e.frame == car_capture_count) return e;
    const bool drawn = (rd32(car + C::State) & kDetailBits) != 0;
    int32_t targetX = 0, targetZ = 0;
    if (drawn) {
        targetX = sext16(rd32(car + C::Pitch));
        targetZ = sext16(rd32(car + C::Roll));
    } else {
        // Added up in 64 bits, so that a bad line index shows as an address beyond 32 bits instead
        // of wrapping back into RAM. The two angles lie at bytes 36 and 40, hence the six bytes
        // tested.
        const uint64_t point = uint64_t{rd32(car + C::DrivingLine)} +
                               uint64_t{race::DrivingLinePoint::Size} * rd32(car + C::LineIndex);
        // A driving line outside RAM gives no pose: the car is not captured.
        if (point + 42 > 0xFFFFFFFFu || !in_ram(static_cast<uint32_t>(point) + 36, 6))
            return std::nullopt;
        targetX = sext16(machine()->read16(static_cast<uint32_t>(point) + 36));
        targetZ = sext16(machine()->read16(static_cast<uint32_t>(point) + 40));
    }
    // Steps only from a pose at most three frames old. An older or empty entry takes the target at
    // once, and so does a settled car the game draws, which then follows the game without lag.
    if (e.valid && car_capture_count - e.frame <= 3 && !(drawn && e.settled)) {
        bool near = true;
        const auto step = [&](int32_t& angle, int32_t target) {
            // The 16-bit difference takes the short way round: from 32752 to -32752 it is +32, not
            // -65504.
            const int32_t d = sext16(static_cast<uint32_t>(target - angle));
            // Close gaps are closed in one go. With the rounding below, a gap of 2 would give a
            // step of 0 and stay open.
            if (std::abs(d) <= 16) {
                angle = target;
                return;
            }
            near = false;
            // About a fifth of the gap: a gap of 100 moves by 21, the remaining 79 by 16.
            const int32_t move = static_cast<int32_t>(std::round(d * 0.206299474));
            angle = sext16(static_cast<uint32_t>(angle + move));
        };
        step(e.angleX, targetX);
        step(e.angleZ, targetZ);
        // Requires both angles to be within reach of the game's own; a car that is not drawn by
        // the game does not count as settled.
        e.settled = drawn && near;
    } else {
        e.angleX = targetX;
        e.angleZ = targetZ;
        e.settled = drawn;
    }
    e.frame = car_capture_count;
    e.valid = true;
    return e;
}

std::optional<int32_t> ground_polygon_height(uint32_t car, int32_t x, int32_t z) {
    // Cells are 32.0 units wide, and rows count against z. Position (0, 0) gives column 32 and row
    // 31, cell 2016. Being unsigned, a position beyond the low edge wraps to a large number and
    // fails the test below.
    const uint32_t column = (static_cast<uint32_t>(x) + 0x4000000u) >> 21;
    const uint32_t row = (0x3FFFFFFu - static_cast<uint32_t>(z)) >> 21;
    if (column > 63 || row > 63) return std::nullopt; // outside the CourseGrid
    const uint32_t cell = column + row * 64;
    uint32_t offset = 0, count = 0;
    bool found = false;
    // On course 2, up to a certain segment, some cells have a replacement list. The search ends at
    // a zero cell, a zero count or the end of RAM; a cell without a replacement uses the ordinary
    // grid.
    if (rd32(vtr::CourseNumber) == 2 && get32(car, C::Segment) <= vtr::GroundOverrideMaxSegment) {
        for (uint32_t k = 0;
             in_ram(vtr::GroundOverrideCells[k], 2) &&
             in_ram(vtr::GroundOverrideLists + vtr::GroundOverrideEntry::Size * k, 4);
             ++k) {
            const uint32_t entry = machine()->read16(vtr::GroundOverrideCells[k]);
            if (entry == 0) break;
            const uint32_t o = vtr::GroundOverrideLists + vtr::GroundOverrideEntry::Size * k;
            const uint32_t n = machine()->read16(o + vtr::GroundOverrideEntry::Count);
            if (n == 0) break;
            if (entry != cell) continue;
            offset = machine()->read16(o + vtr::GroundOverrideEntry::Offset);
            count = n;
            found = true;
            break;
        }
    }
    if (!found) {
        const uint32_t g = vtr::CourseGridLists + vtr::CourseGridEntry::Size * cell;
        offset = machine()->read16(g + vtr::CourseGridEntry::Offset);
        count = machine()->read16(g + vtr::CourseGridEntry::Count);
    }
    for (uint32_t i = 0; i < count; ++i) {
        // The cell's offset is in bytes and the list holds 16-bit numbers: offset 10 starts at
        // element 5.
        const uint32_t number = machine()->read16(vtr::GroundPolygonList[offset / 2 + i]);
        const uint32_t p = vtr::GroundPolygons + vtr::GroundPolygon::Size * number;
        if (!in_ram(p, vtr::GroundPolygon::Size)) continue;
        const uint32_t flags = rd32(p + vtr::GroundPolygon::Flags);
        bool inside = true;
        // The point must pass all four edges; the first failure ends the test.
        for (unsigned j = 0; j < 4 && inside; ++j) {
            const uint32_t edge =
                p + vtr::GroundPolygon::Edges.off + vtr::GroundPolygon::EdgeSize * j;
            inside = vtr::core::ground_edge_inside(flags, j, static_cast<int32_t>(rd32(edge)),
                                                   static_cast<int32_t>(rd32(edge + 4)), x, z);
        }
        if (!inside) continue;
        // The first polygon that contains the point decides, so the list order matters where
        // polygons overlap.
        return vtr::core::ground_height(static_cast<int32_t>(rd32(p + vtr::GroundPolygon::SlopeX)),
                                        static_cast<int32_t>(rd32(p + vtr::GroundPolygon::SlopeZ)),
                                        static_cast<int32_t>(rd32(p + vtr::GroundPolygon::Height)),
                                        x, z);
    }
    return std::nullopt;
}

// Adds to height the difference between the drawn ground and height, and keeps that difference
// until the field, the position or the height changes.
int32_t detail::car_ground_offset_now(uint32_t car, int32_t height) {
    GroundOffset& e = ground_offset_cache[capture_car_index(car) % kCaptureCars];
    const uint64_t field = machine()->fieldCounter;
    const int32_t x = get32(car, C::X), z = get32(car, C::Z);
    if (field != e.field || x != e.x || z != e.z || height != e.height) {
        // Where no drawn ground is found, the last offset is kept if the entry is at most three
        // fields old, so a small gap does not make the car jump. The entry's field is renewed
        // below even then. An unused entry, or a field counter that has gone back, gives 0.
        if (const std::optional<int32_t> r = drawn_ground_height(x, z, height))
            e.offset = vtr::sub32(*r, height);
        else if (e.field == ~uint64_t{0} || e.field > field || field - e.field > 3)
            e.offset = 0;
        e.field = field;
        e.x = x;
        e.z = z;
        e.height = height;
    }
    return add32(height, e.offset);
}

std::optional<int32_t> drawn_ground_height(int32_t x, int32_t z, int32_t reference) {
    if (rd32(vtr::CourseNumber) > 2) return std::nullopt;
    const int row = static_cast<int>(((0x3FFFFFFu - static_cast<uint32_t>(z)) >> 21) & 63);
    // Subtracting 0x4000000 here gives the same column as adding it in ground_polygon_height, as
    // the two differ by 64 cells and the mask removes that: x = 0 gives 2016 & 63 = 32. Positions
    // outside the grid wrap round instead of being refused.
    const int column = static_cast<int>(((static_cast<uint32_t>(x) - 0x4000000u) >> 21) & 63);
    std::optional<double> best;
    cell_drawn_ground_height(static_cast<uint32_t>(row * 64 + column), x, z, reference, best);
    // Neighbours are tried only when the point's own cell gave nothing, for polygons that reach
    // over a cell border. The first neighbour with a height ends the search, so it need not be the
    // nearest of all.
    for (int r = row - 1; r <= row + 1 && !best; ++r)
        for (int c = column - 1; c <= column + 1 && !best; ++c) {
            if ((r == row && c == column) || r < 0 || r > 63 || c < 0 || c > 63) continue;
            cell_drawn_ground_height(static_cast<uint32_t>(r * 64 + c), x, z, reference, best);
        }
    if (!best) return std::nullopt;
    return static_cast<int32_t>(static_cast<uint32_t>(std::llround(*best)));
}

// Goes through both of the cell's polygon lists. best is carried in and out, so a candidate from
// the second list replaces one from the first only if it lies closer to the reference.
void cell_drawn_ground_height(uint32_t cell, double x, double z, int32_t reference,
                              std::optional<double>& best) {
    const uint32_t course = rd32(vtr::CourseNumber);
    const bool packed = course == 2;
    const uint32_t vertexSize = packed ? 6 : 12;
    using H = race::CourseCellHeader;
    const uint32_t header = race::CourseCellHeaders + H::Size * course;
    const vtr::Table<uint32_t, 8> bases[2] = {race::CourseListBase1, race::CourseListBase2};
    const vtr::Table<uint32_t, 8> vertexBases[2] = {race::CourseVertices1, race::CourseVertices2};
    for (uint32_t list = 0; list < 2; ++list) {
        const uint32_t counts = rd32(header + H::Counts[list]);
        const uint32_t pointers = rd32(header + H::Pointers[list]);
        if (!in_ram(counts + 2 * cell, 2) || !in_ram(pointers + 4 * cell, 4)) continue;
        const int32_t count = sext16(machine()->read16(counts + 2 * cell));
        if (count <= 0) continue;
        // The cell's pointer is relative to the base of its list on this course.
        const uint32_t polygons = rd32(pointers + 4 * cell) + rd32(bases[list][course]);
        const uint32_t vertices = rd32(vertexBases[list][course]);
        if (!in_ram(polygons, uint64_t{24} * static_cast<uint32_t>(count))) continue;
        for (int32_t k = 0; k < count; ++k) {
            const uint32_t p = polygons + 24 * static_cast<uint32_t>(k);
            if ((machine()->read16(p + 12) & 7) > 4) continue;
            GroundPoint v[4];
            bool readable = true;
            for (uint32_t j = 0; j < 4 && readable; ++j) {
                // Four 16-bit vertex numbers start at byte 16 of the polygon; one that leads
                // outside RAM drops the whole polygon.
                const uint32_t a = vertices + vertexSize * machine()->read16(p + 16 + 2 * j);
                readable = in_ram(a, vertexSize);
                if (!readable) break;
                const auto word = [&](uint32_t o) -> double {
                    // Packed coordinates are scaled up to 16.16: 32 becomes 65536, which is 1.0.
                    if (packed) return sext16(machine()->read16(a + 2 * o)) * 2048;
                    return static_cast<int32_t>(rd32(a + 4 * o));
                };
                v[j] = {word(0), word(1), word(2)};
            }
            if (!readable) continue;
            double minX = v[0].x, maxX = v[0].x, minZ = v[0].z, maxZ = v[0].z;
            for (const GroundPoint& q : v) {
                minX = std::min(minX, q.x);
                maxX = std::max(maxX, q.x);
                minZ = std::min(minZ, q.z);
                maxZ = std::max(maxZ, q.z);
            }
            // A cheap box test that spares most polygons the triangle work.
            if (x < minX || x > maxX || z < minZ || z > maxZ) continue;
            // The four corners need not lie in one plane, so the quad is split along both
            // diagonals: a comes from the split v0-v2, b from v1-v3. Their mean favours neither:
            // 0x10000 and 0x12000 give 0x11000. If one split misses the point, the other counts
            // alone.
            std::optional<double> a = triangle_height(x, z, v[0], v[1], v[2]);
            if (!a) a = triangle_height(x, z, v[0], v[2], v[3]);
            std::optional<double> b = triangle_height(x, z, v[0], v[1], v[3]);
            if (!b) b = triangle_height(x, z, v[1], v[2], v[3]);
            if (!a && !b) continue;
            const double candidate = a && b ? (*a + *b) / 2 : (a ? *a : *b);
            const double gap = std::abs(candidate - reference);
            // Surfaces more than 1.5 units from the reference are ignored, such as another level
            // of road above or below.
            if (gap > 0x18000) continue;
            if (!best || gap < std::abs(*best - reference)) best = candidate;
        }
    }
}

std::optional<double> triangle_height(double px, double pz, const GroundPoint& p,
                                      const GroundPoint& q, const GroundPoint& r) {
    // Twice the signed area of the triangle seen from above. The weights below are divided by it,
    // so the winding of the corners does not matter.
    const double f = (p.z - r.z) * (r.x - q.x) + (p.x - r.x) * (q.z - r.z);
    // Too thin from above, as a vertical face is, to divide by.
    if (std::abs(f) < 1) return std::nullopt;
    const double wp = ((pz - r.z) * (r.x - q.x) + (px - r.x) * (q.z - r.z)) / f;
    // The small tolerance lets a point on an edge shared by two triangles count as inside despite
    // rounding.
    if (wp < -1e-6) return std::nullopt;
    const double wq = ((r.z - p.z) * (px - r.x) + (pz - r.z) * (p.x - r.x)) / f;
    if (wq < -1e-6 || 1 - wp - wq < -1e-6) return std::nullopt;
    // The weights add up to 1. With P (0, 0), Q (4, 0) and R (0, 4) in x and z, the point (1, 1)
    // has f = 16, wp = 0.5, wq = 0.25 and 0.25 left for R.
    return wq * q.y + wp * p.y + (1 - wp - wq) * r.y;
}

} // namespace kel::gfx
