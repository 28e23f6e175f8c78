// The Kovex driver through the driver host's render loop: a posted note sounds at its
// pitch (checked with sox), a sequence plays, and malformed sequences end.
#include "fixtures/disc_builder.h"
#include "fixtures/kovex_image.h"
#include "fixtures/temp_dir.h"
#include "vtr/sound_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace kel::vtr {
namespace {

struct Host {
    std::vector<uint8_t> ram = fixtures::kovex_sound_ram();
    SoundSystem sound{ram.data()};
    uint64_t remainder = 0;

    Host() {
        sound.keep_all_output = 1;
        detect_sound_driver(sound);
        post({0x08, 0, 0});
    }
    void post(std::initializer_list<uint8_t> block) {
        std::copy(block.begin(), block.end(), ram.begin() + 0x700);
        sound_field_tick(sound);
    }
    // Fields as the machine renders them.
    void fields(int n) {
        for (int i = 0; i < n; ++i) {
            sound_field_tick(sound);
            remainder += 44144100;
            run_sound(sound, static_cast<uint32_t>(remainder / 60000));
            remainder %= 60000;
        }
    }
    std::vector<int16_t> take() {
        std::vector<int16_t> out;
        StereoFrame f[2048];
        for (uint64_t n; (n = take_sound_output(sound, f, 2048)) != 0;)
            for (uint64_t i = 0; i < n; ++i) {
                out.push_back(f[i].left);
                out.push_back(f[i].right);
            }
        return out;
    }
};

void put_le(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

std::string wav(const std::vector<int16_t>& values) {
    std::string s = "RIFF";
    const uint32_t data = static_cast<uint32_t>(2 * values.size());
    put_le(s, 36 + data, 4);
    s += "WAVEfmt ";
    put_le(s, 16, 4);
    put_le(s, 1, 2);
    put_le(s, 2, 2);
    put_le(s, 44100, 4);
    put_le(s, 44100 * 4, 4);
    put_le(s, 4, 2);
    put_le(s, 16, 2);
    s += "data";
    put_le(s, data, 4);
    for (int16_t v : values) put_le(s, static_cast<uint16_t>(v), 2);
    return s;
}

TEST(KovexRender, APostedNoteSoundsAtItsPitch) {
    Host h;
    h.post({0x09, 0, 1, 0x00, 72, 127}); // note 72, an octave above the root
    h.fields(60);
    std::vector<int16_t> out = h.take();
    ASSERT_GT(out.size(), 2u * 44000);
    int peak = 0;
    for (int16_t v : out) peak = std::max(peak, std::abs(int{v}));
    EXPECT_GT(peak, 1000);
    fixtures::TempDir dir;
    const std::string path = dir.write("note.wav", wav(out)).string();
    std::string stat;
    fixtures::run_command("sox '" + path + "' -n trim 0.3 remix 1 sinc -1500 stat 2>&1", &stat);
    const size_t at = stat.find("Rough   frequency:");
    ASSERT_NE(at, std::string::npos) << stat;
    const double hz = std::atof(stat.c_str() + at + 18);
    EXPECT_NEAR(hz, 2.0 * 44100 / fixtures::kKovexSquarePeriod, 20.0) << stat;
    // The note-off lets it die away.
    h.post({0x09, 0, 0, 0x00, 72, 0});
    h.fields(120);
    out = h.take();
    for (size_t i = out.size() - 2000; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
}

TEST(KovexRender, ASequencePlaysAndEnds) {
    Host h;
    fixtures::put_kovex_sequence(
        h.ram, 2, 480, {{1000, 500000}},
        {0x00, 60, 127, 120, 120, 0x00, 64, 127, 120, 120, 0x00, 67, 127, 240, 0, 0x83});
    h.post({0x01, 0, 1, 0, 2});
    EXPECT_EQ(h.ram[0x782], 1);
    h.fields(30);
    int peak = 0;
    for (int16_t v : h.take()) peak = std::max(peak, std::abs(int{v}));
    EXPECT_GT(peak, 1000);
    h.fields(120);
    EXPECT_EQ(h.ram[0x782], 0) << "ended once its last note-off was sent";
    EXPECT_EQ(h.ram[0x783], 0);
    EXPECT_EQ(h.sound.kovex.free_count, 32);
}

TEST(KovexRender, MalformedSequencesEnd) {
    const std::initializer_list<uint8_t> cases[] = {
        {0x00, 60, 100, 10, 10, 0x82, 0x00, 0x82, 0x00},
        {0x00, 60, 100, 10, 10, 0x81, 0x00, 0x05, 0x00},
        {0x00, 60, 100, 10, 10, 0x82, 0x00, 0x00, 62, 100, 0, 0, 0xA0, 0x07, 0x40, 0x00, 0x82,
         0x00},
    };
    for (const auto& events : cases) {
        Host h;
        fixtures::put_kovex_sequence(h.ram, 0, 480, {{1000, 500000}}, events);
        for (uint8_t p = 0; p < 8; ++p) h.post({0x01, 0, p, 0, 0});
        h.fields(20);
        for (uint8_t p = 0; p < 8; ++p) {
            EXPECT_EQ(h.ram[0x780 + 2 * p], 0) << int{p};
            EXPECT_EQ(h.ram[0x781 + 2 * p], 0xFF) << int{p};
        }
        EXPECT_EQ(h.sound.kovex.event_read, h.sound.kovex.event_write);
    }
}

} // namespace
} // namespace kel::vtr
