/*
 * Drives the sound system from hand-filled queues and registers and checks the frames that come
 * out. In most tests CD-DA frames that carry their own index go into cdda_queue, run_sound mixes a
 * given number of them into output_queue, and take_sound_output drains that queue, so a lost,
 * repeated or swapped frame shows up as a wrong number. The others check the driver counters,
 * copies of the system, byte writes to slots, and one second of sine that is written as a WAV and
 * measured by sox.
 */
#include "fixtures/temp_dir.h"
#include "vtr/sound_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

using namespace kel::vtr;

namespace {

// A sound system whose model passes the CD-DA input straight through (left to the left
// output, right to the right), so every output frame shows which input frame it mixed.
struct Passthrough {
    // Declared before sound, because sound is constructed from a pointer into this buffer.
    std::vector<uint8_t> ram = std::vector<uint8_t>(kSoundRamSize);
    SoundSystem sound{ram.data()};

    Passthrough() {
        sound.kovex_active = 1; // a driver is needed for the model to be heard
        audx_write(sound.audx, 0x400, uint16_t{0x000F});
        // With 0x20 bytes to a slot, 0x217 and 0x237 are byte 0x17 of slots 16 and 17.
        audx_write_byte(sound.audx, 0x217, 0xFF);
        audx_write_byte(sound.audx, 0x237, 0xEF);
    }
    void queue_cdda(uint32_t first, uint32_t count) {
        for (uint32_t i = first; i < first + count; ++i) sound.cdda_queue.push_back(frame_for(i));
    }
    // The low 15 bits go left and the rest right, so index 99999 gives left 1695 and right 3 and
    // neighbouring frames always differ. Index 0 equals silence, which is why tests that must tell
    // the two apart start at a higher index.
    static StereoFrame frame_for(uint32_t i) {
        return {static_cast<int16_t>(i & 0x7FFF), static_cast<int16_t>(i >> 15)};
    }
    // Drains the output queue. The buffer is sized from the queue and then cut to the count the
    // call really returned.
    std::vector<StereoFrame> take_all() {
        std::vector<StereoFrame> out(sound.output_queue.size());
        out.resize(take_sound_output(sound, out.data(), out.size()));
        return out;
    }
};

bool same(StereoFrame a, StereoFrame b) {
    return a.left == b.left && a.right == b.right;
}

// No driver flag is raised here, so the CD-DA must not be heard although the model is set up.
// Input is still used up at the output rate: 1000 - 735 leaves 265, and the second run finds fewer
// frames than it needs but still adds a full 735 of silence.
TEST(SoundSystem, NoDriverRendersSilenceAndDropsCdda) {
    std::vector<uint8_t> ram(kSoundRamSize);
    SoundSystem sound(ram.data());
    sound.cdda_queue.assign(1000, StereoFrame{100, 100});
    audx_write(sound.audx, 0x400, uint16_t{0x000F});
    audx_write_byte(sound.audx, 0x217, 0xE0);
    run_sound(sound, 735);
    EXPECT_EQ(sound.output_queue.size(), 735u);
    for (size_t i = 0; i < 735; ++i) EXPECT_TRUE(same(sound.output_queue[i], {0, 0}));
    EXPECT_EQ(sound.cdda_queue.size(), 265u);
    EXPECT_EQ(sound.cdda_consumed, 0u);
    run_sound(sound, 735);
    EXPECT_TRUE(sound.cdda_queue.empty());
    EXPECT_EQ(sound.output_queue.size(), 1470u);
}

// One second is 44100 frames, so after 100000 the oldest one left is number 55900. Trimming the
// output must not leave input behind, hence the check on cdda_queue.
TEST(SoundSystem, OutputKeepsTheNewestSecondUnlessAllIsKept) {
    for (uint8_t keep : {0, 1}) {
        Passthrough p;
        p.sound.keep_all_output = keep;
        p.queue_cdda(0, 100000);
        run_sound(p.sound, 100000);
        const size_t expected = keep ? 100000 : 44100; // 88,200 or 200,000 values
        ASSERT_EQ(p.sound.output_queue.size(), expected);
        std::vector<StereoFrame> out = p.take_all();
        const uint32_t first = 100000 - static_cast<uint32_t>(expected);
        EXPECT_TRUE(same(out.front(), Passthrough::frame_for(first)));
        EXPECT_TRUE(same(out.back(), Passthrough::frame_for(99999)));
        EXPECT_TRUE(p.sound.cdda_queue.empty());
    }
}

TEST(SoundSystem, TakeReturnsWhatIsThere) {
    Passthrough p;
    p.queue_cdda(1, 5);
    run_sound(p.sound, 5);
    std::vector<StereoFrame> dest(2048);
    // A null destination takes nothing and leaves the queue as it was, which the next call shows
    // by still finding all five frames.
    EXPECT_EQ(take_sound_output(p.sound, nullptr, 2048), 0u);
    EXPECT_EQ(take_sound_output(p.sound, dest.data(), 2048), 5u);
    EXPECT_TRUE(same(dest[4], Passthrough::frame_for(5)));
    EXPECT_TRUE(p.sound.output_queue.empty());
    EXPECT_EQ(take_sound_output(p.sound, dest.data(), 2048), 0u);
}

TEST(SoundSystem, ShortCddaQueueMixesWhatItHasThenSilence) {
    Passthrough p;
    p.queue_cdda(7, 3);
    run_sound(p.sound, 5);
    std::vector<StereoFrame> out = p.take_all();
    ASSERT_EQ(out.size(), 5u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_TRUE(same(out[i], Passthrough::frame_for(7 + i)));
    EXPECT_TRUE(same(out[3], {0, 0}));
    EXPECT_TRUE(same(out[4], {0, 0}));
    EXPECT_TRUE(p.sound.cdda_queue.empty());
    EXPECT_EQ(p.sound.cdda_consumed, 0u);
}

// cdda_consumed is an offset from the front of the queue. With 2 skipped and 2 rendered, four
// frames are erased and only frame 4 remains; the run also puts the counter back to 0.
TEST(SoundSystem, ConsumedCountSkipsAheadAndNeverErasesPastTheQueue) {
    Passthrough p;
    p.queue_cdda(0, 5);
    p.sound.cdda_consumed = 2; // the host skipped two frames
    run_sound(p.sound, 2);
    std::vector<StereoFrame> out = p.take_all();
    EXPECT_TRUE(same(out[0], Passthrough::frame_for(2)));
    EXPECT_TRUE(same(out[1], Passthrough::frame_for(3)));
    ASSERT_EQ(p.sound.cdda_queue.size(), 1u);
    EXPECT_TRUE(same(p.sound.cdda_queue[0], Passthrough::frame_for(4)));

    p.sound.cdda_consumed = 50; // more than the queue holds
    // The 50 skipped frames reach past the single one left, so the erase has to stop at the end of
    // the queue.
    run_sound(p.sound, 1);
    EXPECT_TRUE(p.sound.cdda_queue.empty());
    EXPECT_EQ(p.sound.cdda_consumed, 0u);
    p.sound.cdda_consumed = 50;
    p.sound.kovex_active = 0; // the silent path too
    run_sound(p.sound, 1);
    EXPECT_EQ(p.sound.cdda_consumed, 0u);
}

// Input and output are numbered by two running counters, so an error in one step also upsets the
// later ones. The queue holds at most 8735 frames here, well under the one-second limit, so
// nothing may be dropped.
TEST(SoundSystem, OutputRingKeepsOrderAcrossWrapAndGrowth) {
    Passthrough p;
    uint32_t next_in = 0, next_out = 0;
    auto render = [&](uint32_t n) {
        p.queue_cdda(next_in, n);
        next_in += n;
        run_sound(p.sound, n);
    };
    auto take = [&](size_t n) {
        std::vector<StereoFrame> dest(n);
        size_t got = take_sound_output(p.sound, dest.data(), n);
        // Matches are counted so that a broken order gives one failure per take instead of
        // thousands.
        size_t in_order = 0;
        for (size_t i = 0; i < got; ++i, ++next_out)
            in_order += same(dest[i], Passthrough::frame_for(next_out)) ? 1 : 0;
        EXPECT_EQ(in_order, got);
        return got;
    };
    render(3000);
    EXPECT_EQ(take(2000), 2000u);
    render(3000); // wraps
    EXPECT_EQ(take(1000), 1000u);
    render(5000); // grows while wrapped
    render(735);
    // Asks for more than is queued; the count returned is what was left after the two earlier
    // takes.
    EXPECT_EQ(take(100000), 3000u + 5000u + 735u);
    EXPECT_EQ(next_out, next_in);
}

TEST(SoundSystem, KovexStepCountersRunAcrossCalls) {
    Passthrough p;
    run_sound(p.sound, 100);
    run_sound(p.sound, 100);
    // The remainders are 24 and 22. Counters that restarted with each call would show 12 and 100
    // instead.
    EXPECT_EQ(p.sound.kovex_timer_count, 200u % 88u);
    EXPECT_EQ(p.sound.kovex_voice_count, 200u % 178u);
    p.sound.kovex_active = 0;
    p.sound.brume_active = 1;
    run_sound(p.sound, 10);
    // Samples rendered with only the other driver active add to the output but leave this counter
    // alone.
    EXPECT_EQ(p.sound.kovex_timer_count, 200u % 88u);
    EXPECT_EQ(p.sound.output_queue.size(), 210u);
}

TEST(SoundSystem, ACopyRendersFromItsOwnSoundRam) {
    Passthrough p;
    // Samples are stored high byte first, so setting only the even bytes gives 0x1000.
    for (uint32_t i = 0; i < 8; ++i) p.ram[0x1000 + 2 * i] = 0x10; // 0x1000 each
    std::vector<uint8_t> other(kSoundRamSize);
    for (uint32_t i = 0; i < 8; ++i) other[0x1000 + 2 * i] = 0x20; // 0x2000 each
    AudxModel& m = p.sound.audx;
    audx_write(m, 0x02, uint16_t{0x1000});
    audx_write(m, 0x06, uint16_t{7});
    audx_write(m, 0x0C, uint16_t{0x0100});
    audx_write(m, 0x16, uint16_t{0xE000});
    audx_write(m, 0x00, uint16_t{0x1820});
    // A marker in the effect ring: the copy overwrites its own and the original must still hold 9
    // at the end.
    m.effect.ring[5] = 9;

    SoundSystem copy = p.sound;
    // Only the outer pointer is changed here. After the run the model inside the copy must point
    // to the same buffer, or it would go on playing the original's samples.
    copy.sound_ram = other.data();
    copy.audx.effect.ring[5] = 1;
    run_sound(copy, 1);
    run_sound(p.sound, 1);
    StereoFrame a, b;
    ASSERT_EQ(take_sound_output(copy, &a, 1), 1u);
    ASSERT_EQ(take_sound_output(p.sound, &b, 1), 1u);
    EXPECT_EQ(a.left, 0x2000);
    EXPECT_EQ(b.left, 0x1000);
    EXPECT_EQ(copy.audx.sound_ram, other.data());
    EXPECT_EQ(p.sound.audx.sound_ram, p.ram.data());
    EXPECT_EQ(p.sound.audx.effect.ring[5], 9);
}

TEST(SoundSystem, SlotByteWritesFollowTheByteRule) {
    Passthrough p;
    audx_write_slot_byte(p.sound, 31, 0x17, 0xA5);
    EXPECT_EQ(audx_read(p.sound.audx, 0x3F7, 1), 0xA5u);
    audx_write_slot_byte(p.sound, 2, 0x00, 0x18);
    // 0x18 reads back as 0x08, so bit 4 is not kept by the byte write, and the slot's phase stays
    // at 0.
    EXPECT_EQ(audx_read(p.sound.audx, 0x40, 1), 0x08u);
    EXPECT_EQ(p.sound.audx.slots[2].phase, 0);
    // Without range checks these two writes would land on 0x400, just past the last slot, and on
    // 0x20, the first byte of slot 1. Both are read back below.
    audx_write_slot_byte(p.sound, 32, 0x00, 0xFF); // not a slot
    audx_write_slot_byte(p.sound, 0, 0x20, 0xFF);  // not inside the slot
    EXPECT_EQ(audx_read(p.sound.audx, 0x400, 1), 0x00u);
    EXPECT_EQ(audx_read(p.sound.audx, 0x20, 1), 0x00u);
}

// --- a rendered WAV checked by sox ---

void put_le(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Builds a 44-byte header followed by interleaved 16-bit samples. The RIFF size leaves out its own
// first 8 bytes, hence 36 + data: 44100 frames give 176400 and 176436.
std::string wav_bytes(const std::vector<StereoFrame>& frames) {
    const uint32_t data = static_cast<uint32_t>(frames.size() * 4);
    std::string w = "RIFF";
    put_le(w, 36 + data, 4);
    w += "WAVEfmt ";
    put_le(w, 16, 4);
    put_le(w, 1, 2); // PCM
    put_le(w, 2, 2);
    put_le(w, 44100, 4);
    put_le(w, 44100 * 4, 4);
    put_le(w, 4, 2);
    put_le(w, 16, 2);
    w += "data";
    put_le(w, data, 4);
    for (const StereoFrame& f : frames) {
        put_le(w, static_cast<uint16_t>(f.left), 2);
        put_le(w, static_cast<uint16_t>(f.right), 2);
    }
    return w;
}

bool have_sox() {
    return std::system("sox --version > /dev/null 2>&1") == 0;
}

// Standard error is merged in because sox prints its stat report there. If the pipe can't be
// opened the result is empty, which fails the comparisons that use it.
std::string run(const std::string& command) {
    std::string out;
    FILE* f = popen((command + " 2>&1").c_str(), "r");
    if (!f) return out;
    char buf[512];
    while (fgets(buf, sizeof buf, f)) out += buf;
    pclose(f);
    return out;
}

// The number after "label:" in sox's stat report, or NAN.
double stat_value(const std::string& report, const std::string& label) {
    // The label must match sox's own spacing, as in "RMS     amplitude". A missing label gives
    // NAN, which fails any EXPECT_NEAR.
    size_t at = report.find(label);
    if (at == std::string::npos) return NAN;
    at = report.find(':', at);
    return at == std::string::npos ? NAN : std::atof(report.c_str() + at + 1);
}

// One second of a 100-sample sine loop (441 Hz at unity pitch) at half scale, played with
// the direct bit through the centred direct send.
std::vector<StereoFrame> render_sine(uint16_t pitch) {
    Passthrough p;
    // Runs to 100 inclusive: the extra point equals sample 0, so the loop closes without a step.
    for (uint32_t i = 0; i <= 100; ++i) {
        int v = static_cast<int>(std::lround(16384 * std::sin(2 * std::numbers::pi * i / 100)));
        // Converted to unsigned before the shift so that negative samples keep their bits: -16384
        // is stored as C0 00.
        p.ram[0x2000 + 2 * i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8);
        p.ram[0x2001 + 2 * i] = static_cast<uint8_t>(v);
    }
    AudxModel& m = p.sound.audx;
    audx_write(m, 0x02, uint16_t{0x2000});
    audx_write(m, 0x04, uint16_t{0});
    audx_write(m, 0x06, uint16_t{100});
    audx_write(m, 0x0C, uint16_t{0x0100});
    audx_write(m, 0x10, pitch);
    audx_write(m, 0x16, uint16_t{0xE000});
    audx_write(m, 0x00, uint16_t{0x1820});
    // 60 runs of 735 make exactly 44100 frames, the most the output queue keeps by default, so the
    // start of the tone is still there.
    for (int field = 0; field < 60; ++field) run_sound(p.sound, 735);
    return p.take_all();
}

TEST(SoundSystemWav, RenderedSineHasTheRightHeaderLevelAndPitch) {
    if (!have_sox()) GTEST_SKIP() << "sox is not installed";
    fixtures::TempDir dir;
    // 44100 / 100 samples is 441 Hz; pitch 0x0800 is one octave up.
    const std::pair<uint16_t, double> pitches[] = {{0, 441.0}, {0x0800, 882.0}};
    for (auto [pitch, hz] : pitches) {
        std::vector<StereoFrame> frames = render_sine(pitch);
        ASSERT_EQ(frames.size(), 44100u);
        std::string path = dir.write("sine.wav", wav_bytes(frames)).string();

        EXPECT_EQ(run("sox --i -r '" + path + "'"), "44100\n");
        EXPECT_EQ(run("sox --i -c '" + path + "'"), "2\n");
        EXPECT_EQ(run("sox --i -b '" + path + "'"), "16\n");
        EXPECT_EQ(run("sox --i -s '" + path + "'"), "44100\n");

        // Each channel is measured alone, so a fault in one can't be averaged away by the other. A
        // peak of 16384 out of 32768 is 0.5, and a sine's RMS is that over the square root of 2,
        // about 0.354.
        for (const char* channel : {"1", "2"}) {
            std::string report = run("sox '" + path + "' -n remix " + channel + " stat");
            EXPECT_NEAR(stat_value(report, "Maximum amplitude"), 0.5, 0.001) << report;
            EXPECT_NEAR(stat_value(report, "RMS     amplitude"), 0.5 / std::sqrt(2.0), 0.002)
                << report;
            EXPECT_NEAR(stat_value(report, "Rough   frequency"), hz, hz * 0.01) << report;
        }
    }
}

} // namespace
