// SHA-1 throughput of kel::cd::Sha1 over a 256 MB file read in 1 MiB pieces,
// beside `sha1sum` on the same file; prints the ratio of the speeds.
#include "cd/sha1.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Writes one pseudo-random file to a fresh temporary directory, hashes it in-process and through
// the external sha1sum, then compares digests and speeds. The benchmarks hand their results to
// main through the globals below, so main must create the file before running them and print
// after. Each iteration overwrites the times, leaving those of the last one.
constexpr size_t kBytes = size_t(256) << 20;
std::string path;
std::string ours_digest, sha1sum_digest;
double ours_seconds = 0, portable_seconds = 0, sha1sum_seconds = 0;

// The argument is 1 where the processor's SHA instructions may be used.
void BM_Sha1File(benchmark::State& state) {
    std::vector<char> piece(1 << 20);
    const bool hardware = state.range(0) != 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        std::ifstream in(path, std::ios::binary);
        kel::cd::Sha1 sha(hardware);
        // A short final read sets the fail state yet still delivers bytes, so gcount decides
        // whether they are hashed. At exactly 256 pieces, the next read returns zero bytes and
        // ends the loop.
        while (in.read(piece.data(), std::streamsize(piece.size())) || in.gcount() > 0)
            sha.update(piece.data(), size_t(in.gcount()));
        ours_digest = sha.hexDigest();
        (hardware ? ours_seconds : portable_seconds) =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.SetBytesProcessed(int64_t(kBytes * state.iterations()));
}

void BM_Sha1sum(benchmark::State& state) {
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        FILE* p = popen(("sha1sum '" + path + "'").c_str(), "r");
        char line[128] = {};
        if (!p || !fgets(line, sizeof line, p)) {
            state.SkipWithError("sha1sum failed");
            if (p) pclose(p);
            return;
        }
        // Waits for the child to exit, so its whole run falls inside the measured time.
        pclose(p);
        // A SHA-1 digest is 20 bytes, hence 40 hex digits; the file name after them is dropped.
        sha1sum_digest.assign(line, 40);
        sha1sum_seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.SetBytesProcessed(int64_t(kBytes * state.iterations()));
}

BENCHMARK(BM_Sha1File)->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sha1sum)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // mkdtemp replaces the six X characters in place, so dir then holds the real name.
    std::string dir = (std::filesystem::temp_directory_path() / "pellix-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;
    path = dir + "/bytes.bin";
    {
        std::vector<char> block(1 << 20);
        uint32_t x = 1;
        std::ofstream out(path, std::ios::binary);
        for (size_t done = 0; done < kBytes; done += block.size()) {
            // Takes the top byte because this generator's low bits repeat quickly; from x = 1 the
            // first state is 1103527590, giving byte 65.
            for (char& c : block) c = char((x = x * 1103515245u + 12345u) >> 24);
            out.write(block.data(), std::streamsize(block.size()));
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(dir);
    // A time stays zero if its benchmark was filtered out or failed, and would spoil the ratios.
    // Both sides hash equal bytes, so 0.4 s against our 0.2 s prints 2.000.
    if (ours_seconds > 0 && portable_seconds > 0 && sha1sum_seconds > 0) {
        std::printf(
            "speed of kel::cd::Sha1 / sha1sum: %.3f (%.3f s vs %.3f s; SHA instructions %s)%s\n",
            sha1sum_seconds / ours_seconds, ours_seconds, sha1sum_seconds,
            kel::cd::Sha1::hardwareAvailable() ? "used" : "absent",
            ours_digest == sha1sum_digest ? "" : "  DIGESTS DIFFER");
        std::printf("speed of the portable code / sha1sum: %.3f (%.3f s)\n",
                    sha1sum_seconds / portable_seconds, portable_seconds);
    }
    return 0;
}
