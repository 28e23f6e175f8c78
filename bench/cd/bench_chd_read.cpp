// Sequential reading of a synthetic CD image of about 250 MB (a MODE1 data track of
// mixed content with valid parity and four audio tracks, made by chdman with its
// default codecs) beside `chdman extractcd` on the same image, in one run: every frame
// of every track read and written to a file as `extract` does, the same without
// writing, and both with the read-ahead off. Rounds alternate the programs; the
// medians and their ratios to chdman are printed. The image is deleted at the end.
#include "cd/chd_disc.h"
#include "fixtures/disc_builder.h"
#include "fixtures/temp_dir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

fixtures::TempDir* work = nullptr;
std::string image;
std::map<std::string, std::vector<double>> seconds; // per program, one time a round

void make_image() {
    // Data sectors: program-like bytes of a small alphabet, noise that does not
    // compress, and runs of zeros, in blocks of 512 sectors.
    std::string user(size_t(60000) * 2048, '\0');
    uint32_t x = 12345;
    for (size_t block = 0; block * 512 * 2048 < user.size(); ++block) {
        const size_t begin = block * 512 * 2048;
        const size_t end = std::min(user.size(), begin + 512 * 2048);
        const uint32_t kind = block % 5;
        for (size_t i = begin; i < end; ++i) {
            x = x * 1103515245u + 12345u;
            if (kind <= 2)
                user[i] = char("ABCDEFGHIJKLMNOP\0\0\0\0\1\2\3\x7f"[(x >> 16) % 24]);
            else if (kind == 3)
                user[i] = char(x >> 24);
        }
    }
    std::vector<fixtures::CueTrack> tracks = {{"MODE1/2352", fixtures::mode1_raw_sectors(user)}};
    for (uint32_t t = 0; t < 4; ++t)
        tracks.push_back({"AUDIO", fixtures::audio_frames(12000, t + 1), 150, t % 2 == 1});
    auto cue = fixtures::write_cue(*work, "big", tracks);
    image = (*work / "big.chd").string();
    fixtures::chdman_createcd(cue, image, "");
    // Only the image is read from here on.
    std::filesystem::remove(cue);
    for (const auto& entry : std::filesystem::directory_iterator(work->path()))
        if (entry.path().extension() == ".bin") std::filesystem::remove(entry.path());
}

// Every frame of every track in order, written to one file unless out is empty.
bool read_all(uint32_t threads, const std::string& out, std::string& err) {
    auto disc = kel::cd::ChdDisc::open(image, err);
    if (!disc) return false;
    disc->setReadAheadThreads(threads);
    FILE* f = out.empty() ? nullptr : std::fopen(out.c_str(), "wb");
    if (!out.empty() && !f) {
        err = "cannot write " + out;
        return false;
    }
    uint8_t frame[2352];
    uint64_t sum = 0;
    bool ok = true;
    for (const kel::cd::Track& t : disc->tracks()) {
        for (uint32_t i = 0; ok && i < uint32_t(t.frames); ++i) {
            if (!disc->readTrackFrame(t, i, frame)) {
                err = disc->lastError();
                ok = false;
                break;
            }
            sum += frame[100];
            if (f && std::fwrite(frame, sizeof frame, 1, f) != 1) ok = false;
        }
    }
    if (f && std::fclose(f) != 0) ok = false;
    benchmark::DoNotOptimize(sum);
    return ok;
}

template <class F> double timed(F&& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One round: chdman, then ours in its four forms.
void BM_Round(benchmark::State& state) {
    const std::string out = (*work / "out").string();
    std::string open_err;
    const auto probe = kel::cd::ChdDisc::open(image, open_err);
    const uint32_t pool = probe ? probe->readAheadThreads() : 0;
    for (auto _ : state) {
        bool failed = false;
        seconds["chdman extractcd"].push_back(timed([&] {
            failed = fixtures::run_command("chdman extractcd -f -i '" + image + "' -o '" + out +
                                           ".cue' -ob '" + out + ".bin' >/dev/null") != 0;
        }));
        if (failed) {
            state.SkipWithError("chdman extractcd failed");
            return;
        }
        struct Form {
            const char* name;
            uint32_t threads;
            bool write;
        };
        const Form forms[] = {{"extract, read-ahead", pool, true},
                              {"extract, one thread", 0, true},
                              {"read only, read-ahead", pool, false},
                              {"read only, one thread", 0, false}};
        for (const Form& form : forms) {
            std::string err;
            bool ok = true;
            seconds[form.name].push_back(
                timed([&] { ok = read_all(form.threads, form.write ? out + ".ours" : "", err); }));
            if (!ok) {
                state.SkipWithError(err.c_str());
                return;
            }
        }
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

BENCHMARK(BM_Round)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    fixtures::TempDir dir;
    work = &dir;
    make_image();
    std::printf("image: %s, %ju bytes\n", image.c_str(),
                uintmax_t(std::filesystem::file_size(image)));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double anchor = median(seconds["chdman extractcd"]);
    for (const auto& [name, times] : seconds) {
        const double m = median(times);
        std::printf("%-24s median %.3f s", name.c_str(), m);
        if (anchor > 0) std::printf(", chdman / this %.2f", anchor / m);
        std::printf("\n");
    }
    return 0;
}
