// One frame's worth of polygons: 1600 quads through the course pipeline (800 on each
// processor's entry, sharing vertices through the cache), the merge, the depth sort and
// the command emission.
#include "port/core/06007268_sort_and_frame_end.h"
#include "port/core/06026ce0_fixed_point_maths.h"
#include "port/core/06029740_polygon_pipeline.h"
#include "port/core/core_ram.h"
#include "port/race/0602c494_tyres_and_sort.h"
#include "port/registry.h"
#include "vtr/machine.h"

#include <benchmark/benchmark.h>

namespace kel::vtr {
namespace {

constexpr u32 Polys = 0x060B0000; // clear of the staging buffer and the sort work areas
constexpr u32 Verts = 0x060B8000;
constexpr u32 Columns = 40, Rows = 20;

void identity(u32 top, u32 slot) {
    machine()->write32(top, slot);
    for (u32 i = 0; i < 12; ++i)
        machine()->write32(slot + 4 * i, (i == 0 || i == 4 || i == 8) ? 0x10000u : 0u);
}

// A 40 x 20 grid of 8-pixel quads filling most of the screen, depths varying by column.
void build_scene() {
    Machine& m = *machine();
    identity(MainMatrixTop.addr, MainMatrixFirst);
    identity(SecondMatrixTop.addr, SecondMatrixFirst);
    m.write32(NearLimit, 0x8000);
    register_ports(m); // the emission's front sprite queue runs for real
    for (u32 r = 0; r <= Rows; ++r) {
        for (u32 c = 0; c <= Columns; ++c) {
            const u32 a = Verts + 12 * (r * (Columns + 1) + c);
            const s32 z = 0xA0000 + static_cast<s32>(c) * 0x100;
            m.write32(a, as_u32((static_cast<s32>(c) - 20) * 0x8000));
            m.write32(a + 4, as_u32((static_cast<s32>(Rows / 2) - static_cast<s32>(r)) * 0x8000));
            m.write32(a + 8, as_u32(z));
        }
    }
    for (u32 r = 0; r < Rows; ++r) {
        for (u32 c = 0; c < Columns; ++c) {
            const u32 p = Polys + 24 * (r * Columns + c);
            const u32 v = r * (Columns + 1) + c;
            for (u32 i = 0; i < 12; i += 4) m.write32(p + i, 0);
            m.write16(p + 12, 8 | (c & 3)); // double-sided, depth modes 0..3
            m.write16(p + 14, (c & 7) == 0 ? 9 : 5);
            m.write16(p + 16, static_cast<u16>(v));
            m.write16(p + 18, static_cast<u16>(v + 1));
            m.write16(p + 20, static_cast<u16>(v + Columns + 2));
            m.write16(p + 22, static_cast<u16>(v + Columns + 1));
        }
    }
}

void BM_FrameOfPolygons(benchmark::State& state) {
    Machine::resetForTest();
    build_scene();
    Machine& m = *machine();
    constexpr u32 PerSide = Rows * Columns;
    for (auto _ : state) {
        m.write32(MasterSortCount, 0);
        m.write32(SlaveSortCursor, SlaveSortFirst);
        f_0602a834(Polys, Verts, 2, PerSide);
        f_0602abb8(Polys, Verts, 2, PerSide);
        // The frame end's merge (f_060078dc): the second half behind the first.
        const u32 first = m.read32(MasterSortCount);
        const u32 second = m.read32(SlaveSortCursor) - SlaveSortFirst;
        f_06027630(PolygonSortEntries + 24 * first, PolygonSortEntries + 24 * SlaveSortFirst,
                   24 * second);
        f_0602761e(PolygonSortKeys[first].addr, PolygonSortKeys[SlaveSortFirst].addr, 2 * second);
        m.write32(MasterSortCount, first + second);
        f_0602c494(m.read32(MasterSortCount), PolygonSortKeys.addr);
        m.write32(CommandWritePointer, CommandStagingBuffer);
        m.write32(CommandCountWord, 1);
        f_06007bcc();
        benchmark::DoNotOptimize(m.read32(CommandCountWord));
    }
    if (m.read32(CommandCountWord) != 2 * PerSide + 1) {
        state.SkipWithError("polygons were rejected");
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("frames");
}
BENCHMARK(BM_FrameOfPolygons)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kel::vtr

BENCHMARK_MAIN();
