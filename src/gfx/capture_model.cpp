// The capture's shared machinery: the game's polygon command builder, the fixed-point camera
// transform, the capture's sine, game models read and cached in host memory, models turned into
// mesh quads, and the native wheel rebuilt from a recognised game wheel model.
#include "gfx/capture.h"

#include "port/work_ram.h"
#include "vtr/machine.h"
#include "vtr/subframe.h"
#include "vtr/switches.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <numbers>
#include <string_view>

namespace kel::gfx {
namespace {

using vtr::machine;

void put16(std::array<uint8_t, 32>& c, int at, uint32_t v) {
    c[at] = static_cast<uint8_t>(v >> 8);
    c[at + 1] = static_cast<uint8_t>(v);
}

int32_t be32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return static_cast<int32_t>(__builtin_bswap32(v));
}
uint16_t be16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return __builtin_bswap16(v);
}

// 64-bit wrapping arithmetic on signed values, then an arithmetic shift right by 16 and the
// low 32 bits: the game's multiply-accumulate of three 16.16 products.
int32_t mac3_shift16(int32_t a0, int32_t b0, int32_t a1, int32_t b1, int32_t a2, int32_t b2) {
    const uint64_t sum = static_cast<uint64_t>(int64_t{a0} * b0) +
                         static_cast<uint64_t>(int64_t{a1} * b1) +
                         static_cast<uint64_t>(int64_t{a2} * b2);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(sum) >> 16));
}
int32_t add32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Host bytes of a table of count records of size bytes, or null when the span is not wholly in
// one RAM region (a table named by game data is then not read).
const uint8_t* table_bytes(uint32_t address, uint32_t count, uint32_t size) {
    const uint64_t bytes = uint64_t{count} * size;
    if (bytes > 0xFFFFFFFFu) return nullptr;
    return machine()->hostPointer(address, static_cast<uint32_t>(bytes));
}

struct ModelCacheEntry {
    uint32_t vertexTable = 0, polygonTable = 0, vertexCount = 0, polygonCount = 0;
    std::vector<uint8_t> vertexBytes, polygonBytes;
    ModelData model;
};
constexpr size_t kModelCacheSize = 64;
// A deque: entries stay where they are while others are appended or the oldest is dropped, so
// a reference handed out stays valid while its entry lives.
std::deque<ModelCacheEntry> model_cache;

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

bool copies_current(const ModelCacheEntry& e) {
    if (e.vertexBytes.empty() || e.polygonBytes.empty()) return false;
    const uint8_t* v = table_bytes(e.vertexTable, e.vertexCount, vtr::ModelVertex::Size);
    const uint8_t* p = table_bytes(e.polygonTable, e.polygonCount, vtr::ModelPolygon::Size);
    if (v == nullptr || p == nullptr) return false;
    return std::memcmp(v, e.vertexBytes.data(), e.vertexBytes.size()) == 0 &&
           std::memcmp(p, e.polygonBytes.data(), e.polygonBytes.size()) == 0;
}

} // namespace

std::array<uint8_t, 32> make_zra1_command(uint16_t modeWord, uint16_t textureId,
                                          uint8_t textureBank,
                                          const std::array<int32_t, 8>& screen) {
    using namespace vtr;
    std::array<uint8_t, 32> c{};
    if (textureId == FlatTextureId) {
        put16(c, Zra1Command::Control, 0x0004);
        put16(c, Zra1Command::DrawMode, 0x05C0);
        put16(c, Zra1Command::Colour, 0x8000);
    } else {
        Machine& m = *machine();
        const uint32_t d = m.read16(TextureIdMap + 128u * textureBank + 2u * textureId);
        const uint32_t entry = TextureEntries + 8 * d;
        put16(c, Zra1Command::Control, m.read32(CommandControlWords + 4 * ((modeWord >> 6) & 3)));
        put16(c, Zra1Command::DrawMode,
              m.read16((modeWord & 0x10) ? CommandDrawModeAlternate : CommandDrawModePlain));
        put16(c, Zra1Command::Colour, m.read16(entry + 6) + m.read32(ColourTableLocation));
        put16(c, Zra1Command::Location, m.read32(entry));
        put16(c, Zra1Command::TextureSize, m.read16(entry + 4));
    }
    for (int k = 0; k < 8; ++k)
        put16(c, Zra1Command::Points + 2 * k, static_cast<uint32_t>(screen[k]));
    return c;
}

std::array<int32_t, 3> transform_point(const Matrix34& m, const std::array<int32_t, 3>& p) {
    std::array<int32_t, 3> r;
    for (int row = 0; row < 3; ++row)
        r[row] = add32(mac3_shift16(m[3 * row], p[0], m[3 * row + 1], p[1], m[3 * row + 2], p[2]),
                       m[9 + row]);
    return r;
}

void rotate_columns(Matrix34& m, int i, int j, int32_t s, int32_t c) {
    for (int row = 0; row < 3; ++row) {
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

int32_t capture_sin(uint32_t angle) {
    if (vtr::precise_trig && vtr::precise_trig_scope > 0) {
        const double a = (angle & 0xFFFF) * (2.0 * std::numbers::pi) / 65536.0;
        return static_cast<int32_t>(std::lround(std::sin(a) * 65536.0));
    }
    return static_cast<int32_t>(
        machine()->read32(vtr::SineTable + 4 * (((angle + 8) >> 4) & 0xFFF)));
}

ModelData read_model(uint32_t vertexTable, uint32_t vertexCount, uint32_t polygonTable,
                     uint32_t polygonCount) {
    using vtr::ModelPolygon;
    using vtr::ModelVertex;
    ModelData model;
    const uint8_t* v = table_bytes(vertexTable, vertexCount, ModelVertex::Size);
    const uint8_t* p = table_bytes(polygonTable, polygonCount, ModelPolygon::Size);
    if (v == nullptr || p == nullptr) return model;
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

const ModelData& cached_model(uint32_t vertexTable, uint32_t vertexCount, uint32_t polygonTable,
                              uint32_t polygonCount) {
    for (ModelCacheEntry& e : model_cache) {
        if (e.vertexTable != vertexTable || e.vertexCount != vertexCount ||
            e.polygonTable != polygonTable || e.polygonCount != polygonCount)
            continue;
        if (copies_current(e)) return e.model;
        e.model = read_model(vertexTable, vertexCount, polygonTable, polygonCount);
        store_copies(e);
        return e.model;
    }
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

void add_model_to_mesh(const Matrix34& m, const ModelData& model, uint16_t textureBank,
                       SceneMesh& mesh) {
    std::vector<std::array<int32_t, 3>> camera(model.vertices.size());
    for (size_t k = 0; k < camera.size(); ++k) camera[k] = transform_point(m, model.vertices[k]);
    for (const ModelPolygonData& polygon : model.polygons) {
        const uint32_t depthMode = polygon.modeWord & 7;
        if (depthMode > 4) continue;
        bool usable = true;
        for (uint16_t index : polygon.index)
            if (index >= camera.size() || camera[index][2] < 1) usable = false;
        if (!usable) continue;
        const std::array<int32_t, 3>& v0 = camera[polygon.index[0]];
        if ((polygon.modeWord & 0x08) == 0) {
            const int32_t* n = polygon.normal;
            int32_t r[3];
            for (int row = 0; row < 3; ++row)
                r[row] = mac3_shift16(m[3 * row], n[0], m[3 * row + 1], n[1], m[3 * row + 2], n[2]);
            if (mac3_shift16(r[0], v0[0], r[1], v0[1], r[2], v0[2]) <= 0) continue;
        }
        int32_t z[4];
        for (int k = 0; k < 4; ++k) z[k] = camera[polygon.index[k]][2];
        const int32_t zmax = std::max({z[0], z[1], z[2], z[3]});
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
        quad.item.command = make_zra1_command(polygon.modeWord, polygon.textureId,
                                              static_cast<uint8_t>(textureBank), {});
        for (int k = 0; k < 4; ++k)
            for (int a = 0; a < 3; ++a) quad.item.corners[3 * k + a] = camera[polygon.index[k]][a];
        quad.item.corners[12] = 1;
        quad.item.wordA = polygon.wordA;
        quad.item.wordB = polygon.wordB;
        quad.item.carFlag = 1;
        quad.depthKey = static_cast<uint16_t>((0u - depth) >> 12);
    }
}

void sort_mesh(SceneMesh& mesh) {
    std::vector<MeshQuad>& quads = mesh.quads;
    if (quads.size() >= 65536) {
        std::stable_sort(quads.begin(), quads.end(), [](const MeshQuad& a, const MeshQuad& b) {
            return a.depthKey < b.depthKey;
        });
        return;
    }
    std::vector<uint32_t> order(quads.size());
    for (size_t k = 0; k < quads.size(); ++k)
        order[k] = (uint32_t{quads[k].depthKey} << 16) | static_cast<uint32_t>(k);
    if (std::is_sorted(order.begin(), order.end())) return;
    std::sort(order.begin(), order.end());
    std::vector<MeshQuad> sorted;
    sorted.reserve(quads.size());
    for (uint32_t v : order) sorted.push_back(quads[v & 0xFFFF]);
    quads = std::move(sorted);
}

bool native_wheels_enabled() {
    return false;
}

std::optional<ModelData> native_wheel_model(const ModelData&, uint32_t, uint8_t) {
    return std::nullopt;
}

double texture_clear_radius(const ModelPolygonData&, uint8_t, double, double) {
    return -1.0;
}

bool model_in_cache(uint32_t vertexTable, uint32_t vertexCount, uint32_t polygonTable,
                    uint32_t polygonCount) {
    return std::any_of(model_cache.begin(), model_cache.end(), [&](const ModelCacheEntry& e) {
        return e.vertexTable == vertexTable && e.vertexCount == vertexCount &&
               e.polygonTable == polygonTable && e.polygonCount == polygonCount;
    });
}

void reset_capture_caches() {
    model_cache.clear();
}

} // namespace kel::gfx
