// The capture's shared machinery: the game's polygon command builder, the fixed-point camera
// transform, the capture's sine, game models read and cached in host memory, models turned into
// mesh quads, and the native wheel rebuilt from a recognised game wheel model.
#include "gfx/capture.h"
#include "gfx/capture_access.h"

#include "port/core/core_ram.h"
#include "vtr/machine.h"
#include "vtr/subframe.h"
#include "vtr/switches.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <numbers>
#include <string_view>

namespace kel::gfx {
namespace {

using vtr::machine;

// Writes the low 16 bits of v high byte first and drops the rest, so callers may pass 32-bit sums:
// 0x12345 is stored as 23 45.
void put16(std::array<uint8_t, 32>& c, int at, uint32_t v) {
    c[at] = static_cast<uint8_t>(v >> 8);
    c[at + 1] = static_cast<uint8_t>(v);
}

using namespace capture_access;

// 64-bit wrapping arithmetic on signed values, then an arithmetic shift right by 16 and the
// low 32 bits: the game's multiply-accumulate of three 16.16 products.
int32_t mac3_shift16(int32_t a0, int32_t b0, int32_t a1, int32_t b1, int32_t a2, int32_t b2) {
    // A product of two 32-bit values fits 64 bits, but three of them can add up past the signed
    // range. Adding them unsigned makes that wrap well defined.
    const uint64_t sum = static_cast<uint64_t>(int64_t{a0} * b0) +
                         static_cast<uint64_t>(int64_t{a1} * b1) +
                         static_cast<uint64_t>(int64_t{a2} * b2);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(sum) >> 16));
}
// The addition goes through unsigned values because signed overflow is undefined in C++; a sum
// past the range wraps.
int32_t add32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Host bytes of a table of count records of size bytes, or null when the span is not wholly in
// one RAM region (a table named by game data is then not read).
const uint8_t* table_bytes(uint32_t address, uint32_t count, uint32_t size) {
    // The product is formed in 64 bits, so a large count cannot wrap round to a small span that
    // would pass the check.
    const uint64_t bytes = uint64_t{count} * size;
    if (bytes > 0xFFFFFFFFu) return nullptr;
    return machine()->hostPointer(address, static_cast<uint32_t>(bytes));
}

// The two addresses and two counts are the key. The byte copies hold the raw tables as they were
// when the model was read, and show whether game memory has changed since.
struct ModelCacheEntry {
    uint32_t vertexTable = 0, polygonTable = 0, vertexCount = 0, polygonCount = 0;
    std::vector<uint8_t> vertexBytes, polygonBytes;
    ModelData model;
};
// When the cache is full the entry added first is dropped, however recently it was used.
constexpr size_t kModelCacheSize = 64;
// A deque: entries stay where they are while others are appended or the oldest is dropped, so
// a reference handed out stays valid while its entry lives.
std::deque<ModelCacheEntry> model_cache;

// Called right after read_model so that the copies match the decoded model. If either table cannot
// be read both copies are emptied, which makes copies_current fail and the next lookup read again.
void store_copies(ModelCacheEntry& e) {
    const uint8_t* v = table_bytes(e.vertexTable, e.vertexCount, vtr::ModelVertex::Size);
    const uint8_t* p = table_bytes(e.polygonTable, e.polygonCount, vtr::ModelPolygon::Size);
    if (v == nullptr || p == nullptr) {
        e.vertexBytes.clear();
        e.polygonBytes.clear();
        return;
    }
    e.vertexBytes.assign(v, v + size_t{e.vertexCount} * vtr::ModelVertex::Size);
    e.polygonBytes.assign(p, p + size_t{e.polygonCount} * vtr::ModelPolygon::Size);
}

// Compares the tables in game memory with the stored copies. Empty copies count as stale, so a
// model with no vertices or no polygons is read again at each lookup.
bool copies_current(const ModelCacheEntry& e) {
    if (e.vertexBytes.empty() || e.polygonBytes.empty()) return false;
    const uint8_t* v = table_bytes(e.vertexTable, e.vertexCount, vtr::ModelVertex::Size);
    const uint8_t* p = table_bytes(e.polygonTable, e.polygonCount, vtr::ModelPolygon::Size);
    if (v == nullptr || p == nullptr) return false;
    // The copies were made with the same counts that sized the spans above, so both comparisons
    // stay inside the host memory just checked.
    return std::memcmp(v, e.vertexBytes.data(), e.vertexBytes.size()) == 0 &&
           std::memcmp(p, e.polygonBytes.data(), e.polygonBytes.size()) == 0;
}

// The wheel cache: keyed by the model's content, emptied when it passes 256 entries.
struct WheelCacheEntry {
    uint32_t vertexTable = 0;
    uint8_t textureBank = 0;
    uint64_t hash = 0;
    // False records that build_wheel_model refused this model, so the refusal is remembered as
    // well and the search is not repeated.
    bool recognised = false;
    ModelData wheel;
};
constexpr size_t kWheelCacheLimit = 256;
std::vector<WheelCacheEntry> wheel_cache;

// PELLIX_WHEELS, read at the first question.
enum class WheelsVariable { Unread, Game, Other };
WheelsVariable wheels_variable = WheelsVariable::Unread;

// A wheel's axis is the model's x axis: radii and angles in the y-z plane.
double radius_of(const std::array<int32_t, 3>& v) {
    return std::hypot(static_cast<double>(v[1]), static_cast<double>(v[2]));
}
// The angle runs from the +y axis towards +z and jumps from pi to -pi, so differences of two
// angles have to go through reduced.
double angle_of(const std::array<int32_t, 3>& v) {
    return std::atan2(static_cast<double>(v[2]), static_cast<double>(v[1]));
}
// Half the length of an edge seen along the axle; x is ignored. For neighbouring corners of a face
// this gives its half width or half height.
double half_distance(const std::array<int32_t, 3>& a, const std::array<int32_t, 3>& b) {
    return std::hypot(static_cast<double>(a[1]) - b[1], static_cast<double>(a[2]) - b[2]) / 2;
}
// An angle difference brought into [-pi, pi].
double reduced(double d) {
    // For example 3.5 becomes about -2.78, the short way round the circle.
    return std::remainder(d, 2 * std::numbers::pi);
}
// Rounded half away from zero; the wheel's values stay well inside 32 bits.
int32_t round_to_s32(double v) {
    return static_cast<int32_t>(std::lround(v));
}

} // namespace

// Builds the 32 command bytes from a polygon's mode word and texture. Fields that are not written
// here stay zero.
std::array<uint8_t, 32> make_zra1_command(uint16_t modeWord, uint16_t textureId,
                                          uint8_t textureBank,
                                          const std::array<int32_t, 8>& screen) {
    using namespace vtr;
    std::array<uint8_t, 32> c{};
    // A flat polygon gets fixed words and needs no game memory.
    if (textureId == FlatTextureId) {
        put16(c, Zra1Command::Control, 0x0004);
        put16(c, Zra1Command::DrawMode, 0x05C0);
        put16(c, Zra1Command::Colour, 0x8000);
    } else {
        Machine& m = *machine();
        // The map holds 64 ids per bank, so bank 2 with id 5 is slot 133. The value found there is
        // the number of the texture entry.
        const uint32_t d = m.read16(TextureIdMap[64u * textureBank + textureId]);
        const uint32_t entry = TextureEntries + TextureEntry::Size * d;
        // Bits 6 and 7 of the mode word choose one of four control words: 0x00C0 takes the last.
        // put16 keeps the low half of the 32-bit value.
        put16(c, Zra1Command::Control, m.read32(CommandControlWords[(modeWord >> 6) & 3]));
        put16(c, Zra1Command::DrawMode,
              m.read16((modeWord & 0x10) ? CommandDrawModeAlternate : CommandDrawModePlain));
        // The entry's colour value is relative to a base kept in game memory; the sum is cut to 16
        // bits.
        put16(c, Zra1Command::Colour,
              m.read16(entry + TextureEntry::Colour) + m.read32(ColourTableLocation));
        put16(c, Zra1Command::Location, m.read32(entry + TextureEntry::Location));
        put16(c, Zra1Command::TextureSize, m.read16(entry + TextureEntry::SizeWord));
    }
    // Coordinates keep their low 16 bits, so -1 is stored as FF FF. A caller that needs no screen
    // points passes an empty array and gets zeros.
    for (int k = 0; k < 8; ++k)
        put16(c, Zra1Command::Points + 2 * k, static_cast<uint32_t>(screen[k]));
    return c;
}

// The matrix holds its 3x3 part row by row in elements 0 to 8 and the translation in 9 to 11. The
// 3x3 part is 16.16, so the result has the units of the point and the translation.
std::array<int32_t, 3> transform_point(const Matrix34& m, const std::array<int32_t, 3>& p) {
    std::array<int32_t, 3> r;
    for (int row = 0; row < 3; ++row)
        r[row] = add32(mac3_shift16(m[3 * row], p[0], m[3 * row + 1], p[1], m[3 * row + 2], p[2]),
                       m[9 + row]);
    return r;
}

// Rotates the normal without the translation and takes its dot product with the corner v0, which
// must already be in camera space. The polygon counts as facing when the normal points along the
// line from the eye to v0. The final shift rounds down, so a raw sum below 65536 gives 0 and
// counts as not facing.
bool faces_camera(const Matrix34& m, const int32_t normal[3], const std::array<int32_t, 3>& v0) {
    int32_t r[3];
    for (int row = 0; row < 3; ++row)
        r[row] = mac3_shift16(m[3 * row], normal[0], m[3 * row + 1], normal[1], m[3 * row + 2],
                              normal[2]);
    return mac3_shift16(r[0], v0[0], r[1], v0[1], r[2], v0[2]) > 0;
}

// Turns columns i and j of the 3x3 part by the angle whose 16.16 sine and cosine are s and c; the
// translation is untouched. With s = 0 and c = 65536 nothing changes.
void rotate_columns(Matrix34& m, int i, int j, int32_t s, int32_t c) {
    for (int row = 0; row < 3; ++row) {
        // Both old values are taken before either is written, since each new column depends on
        // both.
        const int32_t u = m[3 * row + i];
        const int32_t v = m[3 * row + j];
        const uint64_t a =
            static_cast<uint64_t>(int64_t{c} * u) - static_cast<uint64_t>(int64_t{s} * v);
        const uint64_t b =
            static_cast<uint64_t>(int64_t{s} * u) + static_cast<uint64_t>(int64_t{c} * v);
        m[3 * row + i] = static_cast<int32_t>(static_cast<int64_t>(a) >> 16);
        m[3 * row + j] = static_cast<int32_t>(static_cast<int64_t>(b) >> 16);
    }
}

// The low 16 bits of the angle are one full turn, so 0x4000 is a quarter. The exact sine needs
// both the switch and an open scope; otherwise the game's table is used.
int32_t capture_sin(uint32_t angle) {
    if (vtr::precise_trig && vtr::precise_trig_scope > 0) {
        const double a = (angle & 0xFFFF) * (2.0 * std::numbers::pi) / 65536.0;
        return static_cast<int32_t>(std::lround(std::sin(a) * 65536.0));
    }
    // Adding 8 rounds to the nearest of 4096 entries, and the mask closes the circle: 0xFFF8
    // rounds up to entry 0x1000, which becomes entry 0.
    return static_cast<int32_t>(machine()->read32(vtr::SineTable[((angle + 8) >> 4) & 0xFFF]));
}

// Decodes the big-endian tables into host values. An empty model means that one of the tables
// could not be read. wordA and wordB are not in the tables and are not set here.
ModelData read_model(uint32_t vertexTable, uint32_t vertexCount, uint32_t polygonTable,
                     uint32_t polygonCount) {
    using vtr::ModelPolygon;
    using vtr::ModelVertex;
    ModelData model;
    const uint8_t* v = table_bytes(vertexTable, vertexCount, ModelVertex::Size);
    const uint8_t* p = table_bytes(polygonTable, polygonCount, ModelPolygon::Size);
    if (v == nullptr || p == nullptr) return model;
    // The vectors grow only after both spans were found readable, so a wild count from game data
    // allocates nothing.
    model.vertices.resize(vertexCount);
    for (uint32_t k = 0; k < vertexCount; ++k, v += ModelVertex::Size)
        model.vertices[k] = {be32(v), be32(v + 4), be32(v + 8)};
    model.polygons.resize(polygonCount);
    for (uint32_t k = 0; k < polygonCount; ++k, p += ModelPolygon::Size) {
        ModelPolygonData& q = model.polygons[k];
        for (int a = 0; a < 3; ++a) q.normal[a] = be32(p + ModelPolygon::Normal + 4 * a);
        q.modeWord = be16(p + ModelPolygon::Mode);
        q.textureId = be16(p + ModelPolygon::TextureId);
        for (int a = 0; a < 4; ++a) q.index[a] = be16(p + ModelPolygon::Indices + 2 * a);
    }
    return model;
}

// The returned reference belongs to the cache. A later call with the same key may rewrite the
// model in place, and it ends when the entry is dropped or the caches are reset.
const ModelData& cached_model(uint32_t vertexTable, uint32_t vertexCount, uint32_t polygonTable,
                              uint32_t polygonCount) {
    for (ModelCacheEntry& e : model_cache) {
        if (e.vertexTable != vertexTable || e.vertexCount != vertexCount ||
            e.polygonTable != polygonTable || e.polygonCount != polygonCount)
            continue;
        if (copies_current(e)) return e.model;
        // A stale entry is refreshed in place, which keeps one entry per key and leaves references
        // to it usable.
        e.model = read_model(vertexTable, vertexCount, polygonTable, polygonCount);
        store_copies(e);
        return e.model;
    }
    // Making room before appending keeps the cache at 64 entries or fewer.
    if (model_cache.size() >= kModelCacheSize) model_cache.pop_front();
    ModelCacheEntry& e = model_cache.emplace_back();
    e.vertexTable = vertexTable;
    e.vertexCount = vertexCount;
    e.polygonTable = polygonTable;
    e.polygonCount = polygonCount;
    e.model = read_model(vertexTable, vertexCount, polygonTable, polygonCount);
    store_copies(e);
    return e.model;
}

// Transforms the vertices once, then appends one quad for each polygon that passes the tests
// below. Quads are appended in model order; sort_mesh puts them in drawing order.
void add_model_to_mesh(const Matrix34& m, const ModelData& model, uint16_t textureBank,
                       SceneMesh& mesh) {
    std::vector<std::array<int32_t, 3>> camera(model.vertices.size());
    for (size_t k = 0; k < camera.size(); ++k) camera[k] = transform_point(m, model.vertices[k]);
    for (const ModelPolygonData& polygon : model.polygons) {
        // The low three bits of the mode word choose how the depth is taken. Values 5 to 7 have no
        // rule, and such polygons are left out.
        const uint32_t depthMode = polygon.modeWord & 7;
        if (depthMode > 4) continue;
        // One corner with a bad index or a depth below 1 drops the whole polygon; nothing is
        // clipped here. The index is tested first, so the depth is not read out of range.
        bool usable = true;
        for (uint16_t index : polygon.index)
            if (index >= camera.size() || camera[index][2] < 1) usable = false;
        if (!usable) continue;
        const std::array<int32_t, 3>& v0 = camera[polygon.index[0]];
        // Mode bit 3 marks a polygon that is kept whichever way it faces.
        if ((polygon.modeWord & 0x08) == 0 && !faces_camera(m, polygon.normal, v0)) continue;
        int32_t z[4];
        for (int k = 0; k < 4; ++k) z[k] = camera[polygon.index[k]][2];
        const int32_t zmax = std::max({z[0], z[1], z[2], z[3]});
        // The depth is the mean, the nearest or the farthest corner, or the farthest pushed back
        // by a fixed amount. After the shift in depthKey those two pushes amount to 512 and 1024
        // key steps.
        uint32_t depth = 0;
        switch (depthMode) {
        case 0:
            depth = (static_cast<uint32_t>(z[0]) + static_cast<uint32_t>(z[1]) +
                     static_cast<uint32_t>(z[2]) + static_cast<uint32_t>(z[3])) /
                    4;
            break;
        case 1: depth = static_cast<uint32_t>(std::min({z[0], z[1], z[2], z[3]})); break;
        case 2: depth = static_cast<uint32_t>(zmax); break;
        case 3: depth = static_cast<uint32_t>(zmax) + 0x200000u; break;
        default: depth = static_cast<uint32_t>(zmax) + 0x400000u; break;
        }
        MeshQuad& quad = mesh.quads.emplace_back();
        // The screen points stay zero, because the quad's shape is carried by the camera-space
        // corners that follow.
        quad.item.command = make_zra1_command(polygon.modeWord, polygon.textureId,
                                              static_cast<uint8_t>(textureBank), {});
        for (int k = 0; k < 4; ++k)
            for (int a = 0; a < 3; ++a) quad.item.corners[3 * k + a] = camera[polygon.index[k]][a];
        // The last element is the near limit; 1 matches the depth test above.
        quad.item.corners[12] = 1;
        quad.item.wordA = polygon.wordA;
        quad.item.wordB = polygon.wordB;
        quad.item.carFlag = 1;
        // Negating the depth gives far quads the smaller keys, so an ascending sort draws them
        // first. Depth 0x10000 gives 0xFFF0 and 0x20000 gives 0xFFE0. The order holds for depths
        // up to 0x10000000, beyond which the 16 bits wrap.
        quad.depthKey = static_cast<uint16_t>((0u - depth) >> 12);
    }
}

// Orders the quads by ascending depthKey, that is from far to near, and leaves equal keys in the
// order they were added.
void sort_mesh(SceneMesh& mesh) {
    std::vector<MeshQuad>& quads = mesh.quads;
    // The faster way below packs the quad's index into 16 bits, so a larger mesh takes the stable
    // sort, which gives the same order.
    if (quads.size() >= 65536) {
        std::stable_sort(quads.begin(), quads.end(), [](const MeshQuad& a, const MeshQuad& b) {
            return a.depthKey < b.depthKey;
        });
        return;
    }
    // Key and index share one word: quad 3 with key 0xFFF0 becomes 0xFFF00003. No two words are
    // equal, so std::sort keeps ties in index order although it is not stable, and it moves small
    // words instead of whole quads.
    std::vector<uint32_t> order(quads.size());
    for (size_t k = 0; k < quads.size(); ++k)
        order[k] = (uint32_t{quads[k].depthKey} << 16) | static_cast<uint32_t>(k);
    // A mesh that is already in order is left alone, which saves copying its quads.
    if (std::is_sorted(order.begin(), order.end())) return;
    std::sort(order.begin(), order.end());
    std::vector<MeshQuad> sorted;
    sorted.reserve(quads.size());
    for (uint32_t v : order) sorted.push_back(quads[v & 0xFFFF]);
    quads = std::move(sorted);
}

// Only the exact value "game" turns the native wheels off; an unset variable or other text leaves
// them on. The variable is read once and kept until reset_capture_caches, while capture_scene is
// looked at on each call.
bool native_wheels_enabled() {
    if (wheels_variable == WheelsVariable::Unread) {
        const char* v = std::getenv("PELLIX_WHEELS");
        wheels_variable = v != nullptr && std::string_view(v) == "game" ? WheelsVariable::Game
                                                                        : WheelsVariable::Other;
    }
    return vtr::capture_scene && wheels_variable != WheelsVariable::Game;
}

// Folds whole values into the hash by xor and multiply, in the manner of FNV-1a. Order matters,
// and negative values are sign-extended so that they always hash alike. wordA and wordB are left
// out.
uint64_t wheel_model_hash(const ModelData& model) {
    uint64_t hash = 0x14650fb0739d0383ull;
    const auto take = [&hash](uint64_t value) { hash = (hash ^ value) * 0x100000001b3ull; };
    const auto word = [](int32_t v) { return static_cast<uint64_t>(int64_t{v}); };
    for (const auto& v : model.vertices)
        for (int32_t c : v) take(word(c));
    for (const ModelPolygonData& p : model.polygons) {
        for (int32_t n : p.normal) take(word(n));
        take(p.modeWord);
        take(p.textureId);
        for (uint16_t i : p.index) take(i);
    }
    return hash;
}

// Returns the cached answer for this content, or builds and stores it. The bank is part of the key
// because build_wheel_model reads the texture through it. The result is a copy, so emptying the
// cache does not affect a caller.
std::optional<ModelData> native_wheel_model(const ModelData& model, uint32_t vertexTable,
                                            uint8_t textureBank) {
    const uint64_t hash = wheel_model_hash(model);
    for (const WheelCacheEntry& e : wheel_cache)
        if (e.vertexTable == vertexTable && e.textureBank == textureBank && e.hash == hash)
            return e.recognised ? std::optional<ModelData>(e.wheel) : std::nullopt;
    // The size is checked before the new entry is added, so the cache can reach 257 entries before
    // it is emptied.
    if (wheel_cache.size() > kWheelCacheLimit) wheel_cache.clear();
    std::optional<ModelData> wheel = build_wheel_model(model, textureBank);
    WheelCacheEntry& e = wheel_cache.emplace_back();
    e.vertexTable = vertexTable;
    e.textureBank = textureBank;
    e.hash = hash;
    e.recognised = wheel.has_value();
    if (wheel) e.wheel = *wheel;
    return wheel;
}

// Finds six-sided wheels turning about the x axis through the model's origin and rebuilds them
// with 96 sides. Returns nothing when no wheel is recognised or the result would need too many
// vertices. A model may hold several wheels.
std::optional<ModelData> build_wheel_model(const ModelData& model, uint8_t textureBank) {
    const auto& vertices = model.vertices;
    const auto& polygons = model.polygons;
    // Must hold before vertex() is used on a polygon, since that lambda indexes without a check.
    const auto valid = [&](const ModelPolygonData& p) {
        return std::all_of(std::begin(p.index), std::end(p.index),
                           [&](uint16_t i) { return i < vertices.size(); });
    };
    const auto vertex = [&](const ModelPolygonData& p, int j) -> const std::array<int32_t, 3>& {
        return vertices[p.index[j]];
    };

    // 1. Tread quads, grouped by their two x values in order of first appearance.
    struct Group {
        int32_t xmin, xmax;
        std::vector<size_t> treads;
    };
    std::vector<Group> groups;
    for (size_t k = 0; k < polygons.size(); ++k) {
        const ModelPolygonData& p = polygons[k];
        if (!valid(p)) continue;
        int32_t xmin = vertex(p, 0)[0], xmax = xmin;
        double rmin = radius_of(vertex(p, 0)), rmax = rmin;
        for (int j = 1; j < 4; ++j) {
            xmin = std::min(xmin, vertex(p, j)[0]);
            xmax = std::max(xmax, vertex(p, j)[0]);
            rmin = std::min(rmin, radius_of(vertex(p, j)));
            rmax = std::max(rmax, radius_of(vertex(p, j)));
        }
        int atMin = 0, atMax = 0;
        for (int j = 0; j < 4; ++j) {
            atMin += vertex(p, j)[0] == xmin;
            atMax += vertex(p, j)[0] == xmax;
        }
        // A tread quad spans the wheel's width with exactly two corners on each side plane; a quad
        // with three corners on one side is refused.
        if (xmin == xmax || atMin != 2 || atMax != 2) continue;
        // All corners must lie at nearly one distance from the axis: with a smallest radius of
        // 1000 the largest may be 1030. The lower bound refuses corners on the axis itself.
        if (!(rmin >= 1.0) || !(rmax <= 1.03 * rmin)) continue;
        // The x values must match exactly, so wheels at different places along the axle form
        // separate groups.
        auto g = std::find_if(groups.begin(), groups.end(),
                              [&](const Group& g) { return g.xmin == xmin && g.xmax == xmax; });
        if (g == groups.end()) g = groups.insert(groups.end(), Group{xmin, xmax, {}});
        g->treads.push_back(k);
    }

    // 2-3. Groups of six tread quads with two cap polygons and one face on a side plane whose
    // texture leaves a clear disc of at least 0.7 of the tread radius.
    struct Wheel {
        // Points into groups, which must not grow or move from here on.
        const Group* group;
        size_t cap, secondCap, face;
        double radius;
    };
    std::vector<Wheel> wheels;
    for (const Group& g : groups) {
        if (g.treads.size() != 6) continue;
        double sum = 0;
        for (size_t k : g.treads)
            for (int j = 0; j < 4; ++j) sum += radius_of(vertex(polygons[k], j));
        // Six quads with four corners each give 24 radii, and R is their mean.
        const double R = sum / 24;
        std::vector<size_t> caps, faces;
        for (size_t k = 0; k < polygons.size(); ++k) {
            const ModelPolygonData& p = polygons[k];
            if (!valid(p)) continue;
            // A cap or face has to lie wholly in one of the wheel's two side planes.
            bool allMin = true, allMax = true;
            for (int j = 0; j < 4; ++j) {
                allMin = allMin && vertex(p, j)[0] == g.xmin;
                allMax = allMax && vertex(p, j)[0] == g.xmax;
            }
            if (!allMin && !allMax) continue;
            bool cap = true, face = true;
            double ySum = 0, zSum = 0;
            for (int j = 0; j < 4; ++j) {
                const double r = radius_of(vertex(p, j));
                // Cap corners sit on the tread's rim, within 3 percent of R, while face corners
                // all lie outside it, beyond 1.1 R. No polygon can be both.
                cap = cap && r > 0.97 * R && r < 1.03 * R;
                face = face && r > 1.1 * R;
                ySum += vertex(p, j)[1];
                zSum += vertex(p, j)[2];
            }
            // The sums cover four corners, so the face's centre may be off the axis by less than
            // 0.025 R in y and in z.
            face = face && std::fabs(ySum) < 0.1 * R && std::fabs(zSum) < 0.1 * R;
            if (cap) caps.push_back(k);
            if (face) faces.push_back(k);
        }
        if (caps.size() != 2 || faces.size() != 1) continue;
        const ModelPolygonData& face = polygons[faces[0]];
        // Corners 0-1 and 0-3 are taken as the two edges that meet at corner 0, giving the half
        // extents of the textured quad.
        const double h1 = half_distance(vertex(face, 0), vertex(face, 1));
        const double h2 = half_distance(vertex(face, 0), vertex(face, 3));
        const double r = texture_clear_radius(face, textureBank, h1, h2);
        if (r < 0.7 * R) continue;
        // The round wheel takes the smaller radius, between 0.7 R and R, so that it reaches
        // neither past the solid part of the face texture nor past the old tread.
        wheels.push_back({&g, caps[0], caps[1], faces[0], std::min(r, R)});
    }
    if (wheels.empty()) return std::nullopt;

    // 4-7. The model's vertices, then per wheel the tread's ring, the cap's ring and the cap's
    // centre; the polygons in model order with the tread and the cap rebuilt round.
    ModelData out;
    // The old vertices stay in front, so the indexes of copied polygons remain valid.
    out.vertices = vertices;
    enum class Role { Copy, Drop, Face, Tread, Cap };
    std::vector<Role> role(polygons.size(), Role::Copy);
    std::vector<size_t> wheelOf(polygons.size(), 0);
    // The first role given to a polygon stays, so a polygon claimed by two wheels belongs to the
    // earlier one.
    const auto assign = [&](size_t k, Role r, size_t w) {
        if (role[k] != Role::Copy) return;
        role[k] = r;
        wheelOf[k] = w;
    };
    struct Rings {
        uint32_t tread, cap, centre;
        double t;
    };
    std::vector<Rings> rings;
    for (size_t w = 0; w < wheels.size(); ++w) {
        const Wheel& wheel = wheels[w];
        const Group& g = *wheel.group;
        const ModelPolygonData& first = polygons[g.treads[0]];
        // Looks for the angle where the first tread quad begins. Reduced differences make this
        // work across the jump at pi: with corners at 3.0 and -2.24 the start is 3.0. The margin
        // of 0.1 keeps small differences between two corners at the same end from counting.
        double t = angle_of(vertex(first, 0));
        for (int j = 0; j < 4; ++j) {
            const double a = angle_of(vertex(first, j));
            if (reduced(a - t) < -0.1) t = a;
        }
        Rings r{};
        r.t = t;
        // Both rings get the same positions: 96 pairs, xmin first and xmax second, so step i on a
        // side is base + 2 * i + side. With the centre a wheel adds 385 vertices.
        for (uint32_t* base : {&r.tread, &r.cap}) {
            *base = static_cast<uint32_t>(out.vertices.size());
            for (int i = 0; i < 96; ++i) {
                const double a = t + 2 * std::numbers::pi * i / 96;
                const int32_t y = round_to_s32(std::cos(a) * wheel.radius);
                const int32_t z = round_to_s32(std::sin(a) * wheel.radius);
                out.vertices.push_back({g.xmin, y, z});
                out.vertices.push_back({g.xmax, y, z});
            }
        }
        r.centre = static_cast<uint32_t>(out.vertices.size());
        out.vertices.push_back({vertex(polygons[wheel.cap], 0)[0], 0, 0});
        rings.push_back(r);
        assign(wheel.face, Role::Face, w);
        // One tread quad and one cap serve as patterns for the whole ring and are replaced where
        // they stand; the other five treads and the second cap disappear.
        assign(g.treads[0], Role::Tread, w);
        for (size_t k = 1; k < g.treads.size(); ++k) assign(g.treads[k], Role::Drop, w);
        assign(wheel.cap, Role::Cap, w);
        assign(wheel.secondCap, Role::Drop, w);
    }
    // Polygon indexes are 16 bits wide, so a larger model could not be addressed.
    if (out.vertices.size() >= 65536) return std::nullopt;

    for (size_t k = 0; k < polygons.size(); ++k) {
        const ModelPolygonData& p = polygons[k];
        // Copied polygons keep wheelOf 0, which is a valid index because wheels is not empty here.
        const Wheel& wheel = wheels[wheelOf[k]];
        const Rings& r = rings[wheelOf[k]];
        switch (role[k]) {
        case Role::Copy: out.polygons.push_back(p); break;
        case Role::Drop: break;
        case Role::Face: {
            ModelPolygonData face = p;
            const double h1 = half_distance(vertex(p, 0), vertex(p, 1));
            const double h2 = half_distance(vertex(p, 0), vertex(p, 3));
            // The two words carry float bit patterns: the wheel's radius, enlarged by 0.4 percent,
            // as a share of the face's half extents. A radius of 900 on a half width of 1200 gives
            // 0.753.
            face.wordA = std::bit_cast<uint32_t>(static_cast<float>(wheel.radius * 1.004 / h1));
            face.wordB = std::bit_cast<uint32_t>(static_cast<float>(wheel.radius * 1.004 / h2));
            out.polygons.push_back(face);
            break;
        }
        case Role::Tread: {
            // Compares the pattern's normal with the outward direction at the middle of its
            // 60-degree span, so the new normals point inward or outward as the old ones did.
            const double inwardTest = p.normal[1] * std::cos(r.t + std::numbers::pi / 6) +
                                      p.normal[2] * std::sin(r.t + std::numbers::pi / 6);
            const double n = inwardTest < 0 ? -65536.0 : 65536.0;
            int f[4], side[4];
            for (int j = 0; j < 4; ++j) {
                // f tells whether a corner lies at the start or the end of the quad's arc, and
                // side which plane it is on. The new quads thus keep the pattern's corner order.
                f[j] = std::fabs(reduced(angle_of(vertex(p, j)) - r.t)) > 0.01 ? 1 : 0;
                side[j] = vertex(p, j)[0] == wheel.group->xmax ? 1 : 0;
            }
            // The modulo joins the last quad to the first: at k2 = 95 the end corners use step 0.
            // The normal is taken at the middle of each step.
            for (int k2 = 0; k2 < 96; ++k2) {
                ModelPolygonData q = p;
                for (int j = 0; j < 4; ++j)
                    q.index[j] = static_cast<uint16_t>(r.tread + 2 * ((k2 + f[j]) % 96) + side[j]);
                const double m = r.t + 2 * std::numbers::pi * (k2 + 0.5) / 96;
                q.normal[0] = 0;
                q.normal[1] = round_to_s32(n * std::cos(m));
                q.normal[2] = round_to_s32(n * std::sin(m));
                out.polygons.push_back(q);
            }
            break;
        }
        case Role::Cap: {
            const int side = vertex(p, 0)[0] == wheel.group->xmax ? 1 : 0;
            // The direction from corner 0 to corner 1 decides which way the ring is walked, so the
            // new pieces wind like the old cap.
            const int d = reduced(angle_of(vertex(p, 1)) - angle_of(vertex(p, 0))) >= 0 ? 1 : -1;
            // The double modulo also handles negative steps: -1 becomes 95 and 96 becomes 0.
            const auto ring = [&](int i) {
                return static_cast<uint16_t>(r.cap + 2 * (((i % 96) + 96) % 96) + side);
            };
            // Each piece is a quad of three ring points and the centre and covers two steps, so 48
            // pieces close the disc; the last uses steps 94, 95 and 0.
            for (int i = 0; i <= 94; i += 2) {
                ModelPolygonData q = p;
                const int b = i * d;
                q.index[0] = ring(b);
                q.index[1] = ring(b + d);
                q.index[2] = ring(b + 2 * d);
                q.index[3] = static_cast<uint16_t>(r.centre);
                out.polygons.push_back(q);
            }
            break;
        }
        }
    }
    return out;
}

double texture_clear_radius(const ModelPolygonData& polygon, uint8_t textureBank, double halfWidth,
                            double halfHeight) {
    using namespace vtr;
    const auto c = make_zra1_command(polygon.modeWord, polygon.textureId, textureBank, {});
    // The size word holds the width in units of 8 texels in its high byte and the height in its
    // low byte.
    const uint32_t widthUnits = c[Zra1Command::TextureSize] & 0x3F;
    const uint32_t height = c[Zra1Command::TextureSize + 1];
    const uint32_t drawMode = c[Zra1Command::DrawMode + 1];
    const uint32_t colourMode = drawMode & 0x38;
    if (polygon.textureId == FlatTextureId || widthUnits == 0 || height == 0 || colourMode > 40)
        return -1.0;
    // Starts from the largest disc that fits the quad; clear texels can only shrink it.
    double best = std::min(halfWidth, halfHeight);
    // With this bit set no texel is treated as clear, so the texture need not be scanned.
    if (drawMode & 0x40) return best;
    const uint8_t* vram = machine()->hostPointer(Zra1VramBase, Zra1VramSize);
    if (vram == nullptr) return -1.0;
    const uint32_t width = 8 * widthUnits;
    // The command stores the location in units of 8 bytes.
    const uint32_t start =
        (uint32_t{c[Zra1Command::Location]} << 8 | c[Zra1Command::Location + 1]) * 8;
    const auto byte = [&](uint32_t offset) { return vram[(start + offset) % Zra1VramSize]; };
    const double sx = 2 * halfWidth / width;
    const double sy = 2 * halfHeight / height;
    const double cx = width / 2.0, cy = height / 2.0;
    for (uint32_t i = 0; i < height; ++i) {
        for (uint32_t j = 0; j < width; ++j) {
            const uint32_t n = i * width + j;
            bool clear;
            if (colourMode == 0 || colourMode == 8) {
                const uint8_t b = byte(n / 2);
                // Two texels share a byte, the even one in the high half.
                clear = ((n & 1) ? (b & 0x0F) : (b >> 4)) == 0;
            } else if (colourMode == 40) {
                clear = (byte(2 * n) & 0x80) == 0; // 16-bit: clear while bit 15 is
            } else {
                clear = byte(n) == 0;
            }
            if (!clear) continue;
            // The distance runs to the nearest edge of the texel, not its middle, and is 0 for a
            // texel touching the centre line. With width 8 and centre 4, texels 1 and 6 are both 2
            // away.
            const double dx = std::max({0.0, j - cx, cx - (j + 1.0)});
            const double dy = std::max({0.0, i - cy, cy - (i + 1.0)});
            best = std::min(best, std::hypot(sx * dx, sy * dy));
        }
    }
    // Half a texel is taken off as a margin, so a clear texel at the centre gives a negative
    // radius.
    return best - std::max(sx, sy) / 2;
}

// Looks at the key alone and does not compare bytes, so an entry whose tables have changed since
// still counts. The cache is not altered.
bool model_in_cache(uint32_t vertexTable, uint32_t vertexCount, uint32_t polygonTable,
                    uint32_t polygonCount) {
    return std::any_of(model_cache.begin(), model_cache.end(), [&](const ModelCacheEntry& e) {
        return e.vertexTable == vertexTable && e.vertexCount == vertexCount &&
               e.polygonTable == polygonTable && e.polygonCount == polygonCount;
    });
}

// Ends all references handed out by cached_model and makes native_wheels_enabled read its variable
// again.
void reset_capture_caches() {
    model_cache.clear();
    wheel_cache.clear();
    wheels_variable = WheelsVariable::Unread;
    reset_cell_bounding_spheres();
}

} // namespace kel::gfx
