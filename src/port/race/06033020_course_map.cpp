// Module 0x06033020..0x060349C4: course-side animated objects, the course map, the
// alternate vehicle's sounds.
// Also used by the core and the modes.
#include "port/race/06033020_course_map.h"

#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/060280c4_zra1_commands.h"
#include "port/core/0603136e_collision_and_models.h"
#include "port/core/core_ram.h"
#include "port/modes/0601d5f4_sound_requests.h"
#include "port/modes/modes_ram.h"
#include "port/race/0600a474_car_drawing.h"
#include "port/race/0602efcc_controls_and_drivetrain.h"
#include "port/race/race_car.h"
#include "port/race/race_ram.h"
#include "port/thunks.h"
#include "vtr/machine.h"

#include <climits>
#include <cstdint>
#include <utility>

namespace kel::vtr {

using namespace mem;
using namespace race;
using C = race::CarRecord;

// Integer square root rounded down, tried bit by bit from 0x8000; t is at most 0xFFFF, so its
// square fits 32 bits. For q = 10 the trials 8 and 4 are too big, 2 is kept, and 3 (square 9) is
// kept, giving 3.
u32 isqrt_bits(u32 q) {
    u32 root = 0;
    for (u32 bit = 0x8000; bit != 0; bit >>= 1) {
        const u32 t = root | bit;
        const u32 square = t * t;
        if (square == q) return t;
        if (square < q) root = t;
    }
    return root;
}

// Distance in 16.16 on the ground plane. The sum of squares is itself 16.16, so its root carries a
// factor of 256 and the shift by 8 restores the scale: 3.0 and 4.0 give q = 25 << 16, root 1280,
// result 5.0. The squares must sum to less than 65536.0 to fit q.
s32 car_distance(s32 dx, s32 dz) {
    const u32 q = static_cast<u32>(static_cast<u64>(mul64(dz, dz)) >> 16) +
                  static_cast<u32>(static_cast<u64>(mul64(dx, dx)) >> 16);
    // With the top bit set, a quarter of q is rooted, which halves the root, so the shift is 9
    // instead of 8.
    if (as_s32(q) < 0) return as_s32(isqrt_bits(q >> 2) << 9);
    return as_s32(isqrt_bits(q) << 8);
}

// ---- Alternate vehicle ----

void f_06034900() {
    const u32 a = rd32(ViewedCar);
    // The timers are compared for equality, not for a range, so the request goes out at one value
    // of each rather than for as long as the timer runs.
    if (get32(a, C::WobbleTimer) == 44 || get32(a, C::CrashTimer) == 40)
        post_sound_request(0xAE1128FFu);
    send_tyre_channel(a);
}

// ---- Course map HUD ----

namespace {

// The map and radar are centred on the table's first car, while the objects and sounds in this
// module follow ViewedCar.
constexpr u32 FirstCar = CarTable;

// The flag is a signed byte: zero and 0x80 to 0xFF both count as not mirrored.
bool map_mirrored() {
    return sext8(rd8(MirrorFlag)) > 0;
}

u32 course_index() {
    return rd32(CourseNumber);
}

// Fills everything except the corners of the one shared entry. The four set_corner calls and
// emit_map_sprite must follow before the next sprite reuses it.
void set_map_sprite_entry(u32 texture) {
    wr32(MapSpriteEntry, 0);
    wr8(MapSpriteEntry + PolygonSortEntry::Mode, 1);
    wr8(MapSpriteEntry + PolygonSortEntry::Bank, rd32(MapSpriteBank) >> 6);
    wr16(MapSpriteEntry + PolygonSortEntry::TextureId, static_cast<u16>(texture));
}

void set_corner(u32 k, s32 x, s32 y) {
    wr16(MapSpriteEntry + PolygonSortEntry::Points + 4 * k, static_cast<u16>(as_u32(x)));
    wr16(MapSpriteEntry + PolygonSortEntry::Points + 4 * k + 2, static_cast<u16>(as_u32(y)));
}

// The command is built at the write pointer first. The count and the pointer then move on
// together, because a command takes 32 bytes and the next one must land behind it.
void emit_map_sprite() {
    f_060280f8(MapSpriteEntry, rd32(CommandWritePointer));
    wr32(CommandCountWord, rd32(CommandCountWord) + 1);
    wr32(CommandWritePointer, rd32(CommandWritePointer) + 32);
}

void draw_map_frame() {
    set_map_sprite_entry(14);
    const u32 o = 4 * course_index();
    const s32 x = get(MapOutlines[o]), y = get(MapOutlines[o + 1]);
    const s32 w = get(MapOutlines[o + 2]), h = get(MapOutlines[o + 3]);
    s32 left = x, right = x + w;
    // Swapping the two edges flips the texture left to right while the frame keeps the same
    // rectangle on screen.
    if (sext8(rd8(MirrorFlag)) >= 1) std::swap(left, right);
    set_corner(0, left, y);
    set_corner(1, right, y);
    set_corner(2, right, y + h);
    set_corner(3, left, y + h);
    emit_map_sprite();
}

// Map coordinate over its scale, 16.16 / 16.16, saturated; a zero scale saturates too.
s32 map_scaled(s32 v, s32 scale) {
    if (scale == 0) return v < 0 ? INT32_MIN : INT32_MAX;
    // The product is taken in 64 bits so that it can't overflow before the division: 3.0 over 2.0
    // is 196608 * 65536 / 131072 = 98304, or 1.5. A quotient too large for 32 bits is clamped.
    return sat32(static_cast<s64>(v) * 65536 / scale);
}

// A pattern is 24 bytes: six rows of four bytes, two pixels a byte with the left one in the high
// four bits. It covers columns x - 3 to x + 4 and rows y - 3 to y + 2. For direction 2, row 1,
// byte 3 the index is 48 + 4 + 3 = 55, plotted at x + 3 and x + 4.
void plot_map_mark(u32 direction, s32 x, s32 y) {
    const u32 pattern = 24 * direction;
    for (u32 r = 0; r < 6; ++r) {
        const s32 py = add32(sub32(y, 0x30000), as_s32(r << 16));
        for (u32 i = 0; i < 4; ++i) {
            const u32 b = rd8(RadarMarks[pattern + 4 * r + i]);
            plot_map_pixel(add32(sub32(x, 0x30000), as_s32(i << 17)), py, b >> 4);
            plot_map_pixel(add32(sub32(x, 0x20000), as_s32(i << 17)), py, b & 0xF);
        }
    }
}

} // namespace

// p points just past three words, which are filled backwards from it: the angle at p - 4, then the
// two turned coordinates at p - 8 and p - 12. Callers therefore pass the marker's address plus 12.
void map_marker_position(u32 car, u32 p) {
    const u32 course = course_index();
    const s32 angle = sub32(sub32(sub32(as_s32(rd32(MapAngleBases[course])), get32(car, C::Lean)),
                                  get32(car, C::DrawnYaw)),
                            get32(car, C::YawOffset));
    wr32(p - 4, as_u32(angle));
    const u32 r = rd32(MapRotations[course]);
    // Adding 8 before the shift rounds the 16-bit angle to the nearest of 4096 table steps, and
    // 0x4000 more is a quarter turn, which yields the cosine. With a rotation of 0, the word at p
    // - 12 is z and the one at p - 8 is x.
    const s32 s = get(SineTable[((r + 8) >> 4) & 0xFFF]);
    const s32 c = get(SineTable[((r + 0x4000 + 8) >> 4) & 0xFFF]);
    const s32 x = get32(car, C::X), z = get32(car, C::Z);
    wr32(p - 8, as_u32(sub32(fixmul(x, c), fixmul(z, s))));
    wr32(p - 12, as_u32(add32(fixmul(z, c), fixmul(x, s))));
}

void draw_map_marker(u32 marker) {
    const u32 d = CourseMapDescriptors + 16 * course_index();
    const bool mirrored = map_mirrored();
    const s32 ix = sext16(as_u32(map_scaled(get32(marker, MapMarker::X), get32(d, 8))) >> 16);
    const s32 iy = sext16(as_u32(map_scaled(get32(marker, MapMarker::Y), get32(d, 12))) >> 16);
    // Mirroring reverses the horizontal direction, so ix is added instead of subtracted, and the
    // descriptor's second pair of offsets then shifts the marker. The vertical direction stays the
    // same.
    s32 u = mirrored ? sext16(rd16(d)) + ix : sext16(rd16(d)) - ix;
    s32 v = sext16(rd16(d + 2)) - iy;
    if (mirrored) {
        u += sext16(rd16(d + 4));
        v += sext16(rd16(d + 6));
    }
    const u32 a = rd32(marker + MapMarker::Angle);
    // Splits the turn into 16 sectors centred on their angles, sector 0 being 0x3800 to 0x47FF
    // when not mirrored. The mirrored form counts the other way: angle 0x5000 gives sector 1
    // unmirrored and 15 mirrored.
    const u32 k = mirrored ? ((0u - a + 0x4800) & 0xFFFF) >> 12 : ((a - 0x3800) & 0xFFFF) >> 12;
    const u32 direction = MapDirections + MapDirection::Size * k;
    const u32 texture = rd16(marker + MapMarker::FirstTexture) +
                        as_u32(s32{get(direction + MapDirection::TextureOffset)});
    const s32 q = get(direction + MapDirection::Quarter);
    const s32 h = get16(marker, MapMarker::HalfSize);
    const s32 px[4] = {u - h, u + h, u + h, u - h};
    const s32 py[4] = {v - h, v - h, v + h, v + h};
    set_map_sprite_entry(texture);
    // The corner order comes from a four-way jump table; any other case lands outside it.
    if (as_u32(q) > 3) raise_unported(MapQuarterCases + 4 * as_u32(q));
    constexpr u32 First[4] = {0, 3, 2, 1};
    // The sprite's first corner starts at another point of the square for each quarter, which
    // turns the texture in steps of 90 degrees. For q = 1 the points are taken in the order 3, 0,
    // 1, 2, so corner 0 lands at (u - h, v + h).
    const u32 t = First[q];
    for (u32 n = 0; n < 4; ++n) set_corner(n, px[(t + n) & 3], py[(t + n) & 3]);
    emit_map_sprite();
}

void plot_map_pixel(s32 x, s32 y, u32 colour) {
    // Colour 0 is transparent, so the empty parts of a mark leave the background visible.
    if (colour == 0) return;
    // The limits are -32 to 34 across and -24 to 26 down. After centring, px is 4 to 70 and py 4
    // to 54, which keeps the write below inside the image, whatever part of a mark hangs over the
    // edge.
    if (x < -0x200000 || x > 0x220000 || y < -0x180000 || y > 0x1A0000) return;
    const u32 px = as_u32(x + 0x240000 + 0x8000) >> 16;
    const u32 py = as_u32(y + 0x1C0000 + 0x8000) >> 16;
    // The image is stored as 8 by 8 cells of 32 bytes, nine cells to a row, with two pixels a
    // byte. The centre (0, 0) becomes px 36, py 28: 4 * (3 * 72 + 4 * 8 + 4) + 2 = 1010, and px is
    // even, so the high four bits are replaced and the neighbour's are kept.
    const u32 at = RadarImage + 4 * ((py >> 3) * 72 + (px >> 3) * 8 + (py & 7)) + ((px >> 1) & 3);
    const u32 b = rd8(at);
    wr8(at, (px & 1) == 0 ? (b & 0x0F) | (colour << 4) : (b & 0xF0) | colour);
}

void plot_rival_marks() {
    const s32 px = get32(FirstCar, C::X), pz = get32(FirstCar, C::Z);
    const s32 yaw = get32(FirstCar, C::DrawnYaw), wobble = get32(FirstCar, C::Lean);
    const bool mirrored = map_mirrored();
    const s32 others = sub32(as_s32(rd32(CarCount)), 1);
    s32 i = 0;
    u32 car = FirstCar + C::Size;
    do { // the second car is looked at even when it is the only car
        const s32 ex = sub32(px, get32(car, C::X));
        // The x difference is stretched by half before the range test and the rotation, so a rival
        // drops out beyond about 22.7 units in x but 26 in z.
        const s32 dx = add32(ex, asr32(ex, 1));
        const s32 dz = sub32(pz, get32(car, C::Z));
        if (abs32(dx) <= 0x220000 && abs32(dz) <= 0x1A0000) {
            // h is the first car's heading negated. Adding it to a rival's heading below leaves
            // the heading relative to the first car, and the same angle turns the offsets so that
            // the radar rotates with that car.
            const u32 h = as_u32(sub32(neg32(yaw), mul32(wobble, 2))) & 0xFFFF;
            f_06027358(h, RadarSine.addr, RadarCosine.addr);
            const s32 s = as_s32(rd32(RadarSine)), c = as_s32(rd32(RadarCosine));
            s32 o = add32(add32(get32(car, C::DrawnYaw), mul32(get32(car, C::Lean), 2)), as_s32(h));
            if (!mirrored) o = neg32(o);
            // Sixteen directions, where the added 0x700 makes direction 0 run from -0x700 to
            // 0x8FF: 0x8FF still gives 0 and 0x900 gives 1.
            const u32 direction = (as_u32(add32(o, 0x700)) >> 12) & 0xF;
            s32 x = sub32(fixmul(s, dz), fixmul(dx, c));
            if (mirrored) x = neg32(x);
            const s32 y = add32(fixmul(dz, c), fixmul(s, dx));
            plot_map_mark(direction, x, y);
        }
        ++i;
        car += C::Size;
    } while (i < others && i < s32{CarCountMax} - 1); // never past the table's 40 cars
}

// Updates the marker positions, queues the map sprites, then redraws the radar image in memory.
// The result becomes visible once f_06033354 copies that image to video memory.
u32 f_060333d8() {
    wr16(ViewedMarker + MapMarker::HalfSize, 8);
    wr16(ViewedMarker + MapMarker::FirstTexture, 2);
    map_marker_position(FirstCar, ViewedMarker + 12);
    wr16(RivalMarker + MapMarker::HalfSize, 8);
    const s32 kind = as_s32(rd32(RaceKind));
    if (kind <= 0) {
        const s32 n = sub32(as_s32(rd32(CarCount)), 1);
        const s32 position = get32(FirstCar, C::Position);
        // The rival shown is the car in position 0, or the one in position 1 when the first car
        // itself holds position 0.
        s32 c = position == 0 ? 1 : 0;
        if (sext8(rd8(modes::RaceVariant)) > 0 &&
            (rd16(frame::PadBlock + frame::PadHeld) & 0x10) != 0 && sext8(rd8(ButtonPage)) <= 0 &&
            position != 0)
            c = position - 1; // Z held: the car just ahead
        u32 rival = FirstCar + C::Size;
        // The search gives up at the last car, so if no car holds position c, that last car is
        // shown instead of reading past the cars in use.
        for (s32 looked = 1; get32(rival, C::Position) != c && looked < n; ++looked)
            rival += C::Size;
        // Position 1 gets texture 10; position 0 and those after 1 get 6.
        wr16(RivalMarker + MapMarker::FirstTexture, static_cast<u16>(c > 1 ? 6 : 6 + 4 * c));
        map_marker_position(rival, RivalMarker + 12);
    }
    // Later commands are drawn over earlier ones, so the frame goes first and the first car's
    // marker last, on top of the rival's.
    draw_map_frame();
    if (kind < 1) draw_map_marker(RivalMarker);
    draw_map_marker(ViewedMarker);
    if (kind < 1) {
        // Restoring the background erases the previous call's marks and has to come before the new
        // ones are plotted.
        f_0602761e(RadarImage, RadarBackground, RadarImageSize);
        plot_rival_marks();
    }
    return 0;
}

void f_06033354() {
    const Table<u8> colours =
        as_s32(rd32(rd32(RadarColoursSelectHolder))) >= 1 ? RadarColoursOn : RadarColoursOff;
    for (u32 i = 0; i < 6; ++i) {
        const u32 pair = RadarColourPairs + RadarColourPair::Size * i;
        wr8(pair + RadarColourPair::First, rd8(colours[2 * i]));
        wr8(pair + RadarColourPair::Second, rd8(colours[2 * i + 1]));
    }
    // Six areas are put back from the background after the marks were plotted, so marks never
    // cover them. This must precede the copy to video memory.
    for (u32 j = 0; j < 6; ++j) {
        const u32 area = RadarRestoreAreas + RadarRestoreArea::Size * j;
        const u32 offset = as_u32(s32{get(area + RadarRestoreArea::Offset)});
        f_0602761e(RadarImage + offset, RadarBackground + offset,
                   as_u32(s32{get(area + RadarRestoreArea::Count)}));
    }
    for (u32 i = 0; i < RadarImageSize; i += 2) wr16(RadarVram + i, rd16(RadarImage + i));
}

uint32_t entry_06034900(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06034900>(r4, r5, r6, r7);
}
// forward_result is used because f_060333d8 returns a value; void functions go through forward.
uint32_t entry_060333d8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_060333d8>(r4, r5, r6, r7);
}
uint32_t entry_06033354(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06033354>(r4, r5, r6, r7);
}

// ---- Course-side animated objects ----

namespace {

using O = CourseObject;

u32 course_object(u32 n) {
    return CourseObjects + O::Size * n;
}

// A per-tick step in signed 16-bit thirds on the sub-frames.
s32 tick_share16(u32 o, u32 off) {
    return split_tick_step(get16(o, off));
}

// Undoes one push_translate_turn. Each such push needs exactly one pop, or the matrix stack
// drifts.
void pop_main_stack() {
    wr32(MainMatrixTop, rd32(MainMatrixTop) - Matrix34::Size);
}

bool in_range(s32 v, u32 first, u32 last) {
    return as_u32(v) - first <= last - first; // unsigned: below first wraps above
}

} // namespace

// Translation comes before the turn so that the model spins about its own origin, not the world's.
// The pushed matrix is left for the caller to draw with and pop.
void push_translate_turn(s32 x, s32 y, s32 z, u32 angle) {
    f_06026dbc();
    f_06026e2e(as_u32(x), as_u32(y), as_u32(z));
    f_06026ede(angle);
}

s32 course_object_ground(u32 o) {
    const s32 x = get32(o, O::X), z = get32(o, O::Z);
    put32(CourseObjectPoint.addr, 0, x);
    put32(CourseObjectPoint.addr, 8, z);
    // The course is a 64-column grid of cells 32.0 wide, starting at x = -1024.0, with rows
    // numbered against z. The point (0, 0) falls in row 31, column 32, which is cell 31 * 64 + 32
    // = 2016.
    const u32 cell = ((0x3FFFFFFu - as_u32(z)) >> 21) * 64 + ((as_u32(x) + 0x4000000u) >> 21);
    f_06027ede(cell, CourseObjectPoint.addr, CourseObjectPolygon.addr);
    return get32(CourseObjectPoint.addr, 4); // kept from before when no polygon holds the point
}

// Puts the objects back to their start records and clears the shared timer. Records hold whole
// units, shifted here to 16.16. X, Y, Z and RunSpeed are left alone, as the movement functions
// work them out before use.
void f_06033aac() {
    using S = CourseObjectStart;
    for (u32 n = 0; n < CourseObjectCount; ++n) {
        const u32 o = course_object(n), r = CourseObjectStarts + S::Size * n;
        wr8(o + O::Index, static_cast<u8>(n));
        wr8(o + O::TickCounter, 0);
        wr8(o + O::Frame, 0);
        wr8(o + O::Mode, 0);
        put32(o, O::BaseX, shl32(get16(r, S::BaseX), 16));
        put32(o, O::BaseY, shl32(get16(r, S::BaseY), 16));
        put32(o, O::BaseZ, shl32(get16(r, S::BaseZ), 16));
        put32(o, O::Radius, shl32(get16(r, S::Radius), 16));
        wr16(o + O::Angle, rd16(r + S::Angle));
        put16(o, O::Step, get16(r, S::Step));
        put16(o, O::Tilt, mul32(get8(r, S::Tilt), 256));
        wr8(o + O::Kind, rd8(r + S::Kind));
    }
    wr32(CourseObjectTimer, 0);
    wr8(CourseObjectTimerByte, 0);
    for (u32 j = 0; j < 2; ++j) {
        const u32 record = SpeedAnimRecords + SpeedAnimRecord::Size * j;
        wr8(record + SpeedAnimRecord::Number, static_cast<u8>(j));
        // The holder table gives an address, and the record's own address is stored there.
        wr32(rd32(SpeedAnimHolders[j]), record);
    }
}

// The viewed car's course segment decides which objects are moved and drawn, so objects outside
// its group stand still until the car returns.
u32 f_06033bc8() {
    const s32 segment = get32(rd32(ViewedCar), C::Segment);
    if (in_range(segment, 220, 236)) {
        for (u32 n = 0; n <= 2; ++n) f_06033f54(n);
    } else {
        // Away from segments 220 to 236 the first objects go back to mode 0, so one that ran off
        // circles again on the next pass.
        f_0603446c();
    }
    if (in_range(segment, 237, 260))
        for (u32 n = 5; n <= 24; ++n) f_06033f54(n);
    if (!in_range(segment, 440, 480)) {
        // Leaving segments 440 to 480 restarts the timed sequence, which therefore begins again
        // with object 25 alone.
        wr32(CourseObjectTimer, 0);
        return 0;
    }
    if (rd32(RaceKind) == 0) return 0; // the last group only in races without rivals
    f_06033f54(25);
    // Groups join every 315 counts and stay. All tests use the value read here, before it is
    // advanced.
    const u32 t = rd32(CourseObjectTimer);
    if (t >= 315)
        for (u32 n = 26; n <= 29; ++n) f_06033f54(n);
    if (t >= 630)
        for (u32 n = 30; n <= 34; ++n) f_06033f54(n);
    if (t >= 945)
        for (u32 n = 35; n <= 44; ++n) f_06033f54(n);
    // The timer counts real ticks, not sub-frames, and stops at 3780, beyond every threshold that
    // reads it, including those for extra copies in f_06034168.
    const u32 next = is_real_tick() ? t + 1 : t;
    wr32(CourseObjectTimer, next < 3780 ? next : 3780);
    return 0;
}

// Mode 0 circles and watches for the car, mode 1 takes over the car's heading and speed, and mode
// 2 runs on with them. Kinds 1 and 4 skip the modes altogether.
void f_06033f54(u32 n) {
    const u32 o = course_object(n), car = rd32(ViewedCar);
    const u32 kind = rd8(o + O::Kind);
    const auto moved_and_drawn = [&] {
        f_06034000(o, car);
        f_06034168(o);
        f_060346c0(o);
    };
    const auto running = [&] {
        // The distance test is repeated while running, so an object still near the car goes back
        // to mode 1 and copies heading and speed again on the next call.
        f_0603449c(o, car);
        f_0603458c(o);
        f_06034640(o);
        f_060346c0(o);
    };
    if (kind == 1 || kind == 4) {
        moved_and_drawn();
        return;
    }
    switch (rd8(o + O::Mode)) {
    case 1:
        f_06034560(o, car);
        running();
        break;
    case 2: running(); break;
    case 0:
        // Even if this test sets mode 1, the object is still drawn on its circle in this call and
        // starts running in the next.
        f_0603449c(o, car);
        moved_and_drawn();
        break;
    default: moved_and_drawn(); break;
    }
}

void f_06034000(u32 o, u32) {
    const u32 kind = rd8(o + O::Kind);
    // Kind 3 slides along z by moving its base and never fills X, Y and Z, which is why f_06034168
    // draws it at the base position.
    if (kind == 3) {
        put32(o, O::BaseZ, add32(get32(o, O::BaseZ), tick_share16(o, O::Step.off)));
        return;
    }
    const u32 angle = (rd16(o + O::Angle) + as_u32(tick_share16(o, O::Step.off))) & 0xFFFF;
    wr16(o + O::Angle, static_cast<u16>(angle));
    const s32 c = cosine(as_s32(angle)), s = sine(as_s32(angle));
    const s32 radius = get32(o, O::Radius);
    put32(o, O::X, add32(get32(o, O::BaseX), fixmul(c, radius)));
    put32(o, O::Z, add32(get32(o, O::BaseZ), fixmul(s, radius)));
    if (kind == 2) {
        put32(o, O::Y, course_object_ground(o));
        return;
    }
    const s32 tilt = get16(o, O::Tilt);
    if (tilt == 0) {
        put32(o, O::Y, get32(o, O::BaseY));
        return;
    }
    // The height is the radius times the tangent of tilt * cosine. A tilt of 0x1000 (22.5 degrees)
    // at cosine 1.0 and radius 10.0 raises the object by about 4.14. The tilt comes from a signed
    // byte times 256, so its product with a cosine of up to 1.0 fits 32 bits.
    const u32 p = as_u32(asr32(mul32(tilt, c), 16)) & 0xFFFF; // tilted circle's slope angle
    const s32 tangent = as_s32(f_0602755c(as_u32(sine(as_s32(p))), as_u32(cosine(as_s32(p)))));
    put32(o, O::Y, add32(get32(o, O::BaseY), fixmul(radius, tangent)));
}

void f_06034168(u32 o) {
    const s32 x = get32(o, O::X), y = get32(o, O::Y), z = get32(o, O::Z);
    const u32 angle = rd16(o + O::Angle);
    const u32 model = as_u32(get8(o, O::Frame));
    switch (rd8(o + O::Kind)) {
    case 1:
        push_translate_turn(x, y, z, angle);
        f_0600a5b2(model);
        pop_main_stack();
        break;
    case 2:
        // While circling, this kind is turned by half a turn from its circle angle. Once running,
        // f_06034640 uses the angle as it is, since it then holds the car's heading.
        push_translate_turn(x, y, z, (angle - 0x8000) & 0xFFFF);
        f_0600a4ca(model);
        pop_main_stack();
        break;
    case 3:
        push_translate_turn(get32(o, O::BaseX), get32(o, O::BaseY), get32(o, O::BaseZ), angle);
        f_0600a4ca(model);
        pop_main_stack();
        break;
    case 4: {
        push_translate_turn(x, y, z, angle);
        f_0600a5b2(model);
        pop_main_stack();
        const u32 t = rd32(CourseObjectTimer);
        // From 1260 a second copy appears 40.0 and 62.0 units away in x and z, and from 1575 a
        // third. They share the object's position and frame, so they move in step with it.
        if (t >= 1260) {
            push_translate_turn(sub32(x, 0x280000), y, sub32(z, 0x3E0000), angle);
            f_0600a5b2(model);
            pop_main_stack();
        }
        if (t >= 1575) {
            push_translate_turn(sub32(x, 0x190000), y, sub32(z, 0x1C0000), angle + 2);
            f_0600a5b2(model);
            pop_main_stack();
        }
        break;
    }
    default: break;
    }
}

void f_0603446c() {
    for (u32 k = 0; k < 5; ++k) wr8(course_object(k) + O::Mode, 0);
}

// Kind 2 alone reacts to the car. Height is ignored: offsets of 3.0 and 4.0 give 5.0, which is
// near enough to set mode 1.
void f_0603449c(u32 o, u32 car) {
    if (rd8(o + O::Kind) != 2) return;
    const s32 x = get32(o, O::X), z = get32(o, O::Z);
    const s32 cx = get32(car, C::X), cz = get32(car, C::Z);
    const s32 dx = sub32(cx, x), dz = sub32(cz, z);
    const u32 qx = static_cast<u32>(static_cast<u64>(mul64(dx, dx)) >> 16);
    const u32 qz = static_cast<u32>(static_cast<u64>(mul64(dz, dz)) >> 16);
    wr32(CourseObjectSquareX, qx);
    // This scratch area is shared with course_object_ground, and its word at 4 takes z here, so a
    // height left there is overwritten.
    put32(CourseObjectPoint.addr, 0, x);
    put32(CourseObjectPoint.addr, 4, z);
    put32(CourseObjectPoint.addr, 8, cx);
    put32(CourseObjectPoint.addr, 12, cz);
    const u32 q = qx + qz;
    const u32 r = as_s32(q) < 0 ? isqrt_bits(q >> 2) << 9 : isqrt_bits(q) << 8;
    if (r <= 0x7FFFF) wr8(o + O::Mode, 1); // closer than 8.0
}

void f_06034560(u32 o, u32 car) {
    wr16(o + O::Angle, static_cast<u16>(as_u32(get32(car, C::Heading))));
    // Twice the car's speed along the car's own heading carries the object away in front of it.
    put32(o, O::RunSpeed, mul32(2, get32(car, C::Speed)));
    wr8(o + O::Mode, 2);
}

void f_0603458c(u32 o) {
    const s32 angle = as_s32(rd16(o + O::Angle));
    const s32 speed = get32(o, O::RunSpeed);
    // Sine of the angle less half a turn is the negated sine, so x falls where the sine is
    // positive. The ground height is looked up last because it depends on the new x and z.
    put32(o, O::X, add32(get32(o, O::X), split_tick_step(fixmul(speed, sine(angle - 0x8000)))));
    put32(o, O::Z, add32(get32(o, O::Z), split_tick_step(fixmul(speed, cosine(angle)))));
    put32(o, O::Y, course_object_ground(o));
}

void f_06034640(u32 o) {
    push_translate_turn(get32(o, O::X), get32(o, O::Y), get32(o, O::Z), rd16(o + O::Angle));
    f_0600a4ca(as_u32(get8(o, O::Frame)));
    pop_main_stack();
}

void f_060346c0(u32 o) {
    // Sub-frames are skipped so that the animation keeps its pace at higher frame rates.
    if (!is_real_tick()) return;
    const u32 kind = rd8(o + O::Kind);
    const u32 counter = (rd8(o + O::TickCounter) + 1) & 0xFF;
    // With four ticks per frame the counter stores 1, 2 and 3, and the fourth tick clears it and
    // moves to the next frame, wrapping to 0 at the kind's frame count.
    if (as_s32(counter) != s32{get(CourseObjectTicksPerFrame[kind])}) {
        wr8(o + O::TickCounter, static_cast<u8>(counter));
        return;
    }
    wr8(o + O::TickCounter, 0);
    const s32 frame = add32(get8(o, O::Frame), 1);
    wr8(o + O::Frame,
        frame == s32{get(CourseObjectFrameCounts[kind])} ? 0 : static_cast<u8>(frame));
}

void f_06034708(u32 r) {
    using R = SpeedAnimRecord;
    const u32 car = rd32(ViewedCar);
    const s32 previous = get32(r, R::Frame);
    put32(r, R::PreviousFrame, previous);
    // A frame's share of a tick: display speed / 300 km/h, as a 16.16 fraction.
    const s32 speed16 = sext16(rd32(car + C::DisplaySpeed));
    // At 150 km/h this is half a frame per tick, so the six frames take 12 ticks.
    const s32 g = split_tick_step(sat32(static_cast<s64>(speed16) * (s64{1} << 32) / 0x12C0000));
    s32 phase = add32(get32(r, R::Phase), g);
    // The phase restarts at exactly 0 and drops any excess past 6.0, so the frame stays within 0
    // to 5.
    if (phase >= 0x60000) phase = 0;
    put32(r, R::Phase, phase);
    const s32 frame = as_s32((as_u32(phase) >> 16) & 7);
    put32(r, R::Frame, frame);
    const bool changed = frame != previous;
    if (changed && frame == 1) {
        wr8(r + 1, 255);
        wr8(r + 2, 0);
    }
    if (changed && frame == 5) {
        wr8(r + 4, 255);
        wr8(r + 5, 0);
    }
    // The counters advance on real ticks. Their low two bits are published in the first byte, and
    // when those reach 3 the second byte is cleared.
    if (is_real_tick())
        for (u32 a = r + R::Attachment.off; a < r + 2 * R::AttachmentSize; a += R::AttachmentSize) {
            const u8 counter = static_cast<u8>(rd8(a + 2) + 1);
            wr8(a + 2, counter);
            wr8(a, counter & 3);
            if ((counter & 3) == 3) wr8(a + 1, 0);
        }
    // Requests depend on a frame change, so a frame held over several calls sounds once.
    if (rd8(AlternateVehicle) == 0 || (rd32(GameStateMask) & 0x28000) == 0 || !changed) return;
    const s32 display = get32(car, C::DisplaySpeed);
    switch (frame) {
    case 0: post_sound_request(0xAE113DFFu); break;
    case 5:
        if (display < 260) post_sound_request(0xAE113DFFu);
        break;
    case 3: post_sound_request(0xAE113BFFu); break;
    case 4: post_sound_request(0xAE113CFFu); break;
    default: break;
    }
}

uint32_t entry_06033aac(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06033aac>(r4, r5, r6, r7);
}
uint32_t entry_06033bc8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward_result<f_06033bc8>(r4, r5, r6, r7);
}
uint32_t entry_06033f54(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06033f54>(r4, r5, r6, r7);
}
uint32_t entry_06034000(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06034000>(r4, r5, r6, r7);
}
uint32_t entry_06034168(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06034168>(r4, r5, r6, r7);
}
uint32_t entry_0603446c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0603446c>(r4, r5, r6, r7);
}
uint32_t entry_0603449c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0603449c>(r4, r5, r6, r7);
}
uint32_t entry_06034560(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06034560>(r4, r5, r6, r7);
}
uint32_t entry_0603458c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_0603458c>(r4, r5, r6, r7);
}
uint32_t entry_06034640(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06034640>(r4, r5, r6, r7);
}
uint32_t entry_060346c0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_060346c0>(r4, r5, r6, r7);
}
uint32_t entry_06034708(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06034708>(r4, r5, r6, r7);
}

// ---- Pit-stop lift of the viewed car ----

// The lift moves half-way toward its target a tick (0.2 while the figures lift the car,
// else 0) and is added to the height at h.
void f_06033020(u32 h) {
    const s32 target = (rd8(FigureFlags) & FigureFlag::Lift) != 0 ? 0x3333 : 0;
    const s32 lift = get(CarLift);
    // Half of the remaining gap is closed per tick, so the lift eases in and out: from 0 toward
    // 0x3333, whole ticks give about 0x1999, then 0x2666.
    const s32 moved = add32(lift, subframe_factor(0x8000, sub32(target, lift)));
    wr32(CarLift, as_u32(moved));
    // The lift is added to what is already at h, so the plain height must be written there before
    // each call, or the lifts would pile up.
    wr32(h, as_u32(add32(as_s32(rd32(h)), moved)));
}

uint32_t entry_06033020(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    return forward<f_06033020>(r4, r5, r6, r7);
}

} // namespace kel::vtr
