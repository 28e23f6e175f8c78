// The host audio: the buffer ring against a scripted voice (submission, drop,
// underrun, the ring index), the CD-DA stream on the chdman images of the
// synthetic disc (both pregap kinds, resyncs, the play range's end), and one
// FAudio smoke test on SDL's dummy audio driver.
#include "app/host_audio.h"

#include "cd/chd_disc.h"
#include "fixtures/disc_builder.h"
#include "vtr/machine.h"
#include "vtr/sound_system.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kel::app {
namespace {

struct ScriptedVoice : AudioVoice {
    uint32_t queued = 0;
    std::vector<std::vector<uint8_t>> submitted;
    uint32_t queuedBuffers() override { return queued; }
    void submit(const uint8_t* bytes, uint32_t size) override {
        submitted.emplace_back(bytes, bytes + size);
    }
};

class AudioRingTest : public ::testing::Test {
  protected:
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x80000);
    vtr::SoundSystem sound{ram.data()};
    AudioRing ring;
    ScriptedVoice voice;
    HostAudioStats stats;

    void render(uint32_t frames, int16_t first) {
        for (uint32_t i = 0; i < frames; ++i)
            sound.output_queue.push({int16_t(first + i), int16_t(-first - int16_t(i))});
    }
};

TEST_F(AudioRingTest, OneFieldIsOneBufferOfExactlyItsFrames) {
    render(735, 10);
    ring.pump(sound, voice, stats);
    ASSERT_EQ(voice.submitted.size(), 1u);
    ASSERT_EQ(voice.submitted[0].size(), 735u * 4);
    int16_t left, right;
    std::memcpy(&left, voice.submitted[0].data(), 2);
    std::memcpy(&right, voice.submitted[0].data() + 2, 2);
    EXPECT_EQ(left, 10);
    EXPECT_EQ(right, -10);
    EXPECT_EQ(ring.nextIndex(), 1u);
    EXPECT_EQ(stats.queued, 1u);
    EXPECT_TRUE(sound.output_queue.empty());
    // After a stand-still at most 2048 frames go into one buffer; the rest waits.
    render(3000, 0);
    voice.queued = 1;
    ring.pump(sound, voice, stats);
    EXPECT_EQ(voice.submitted.back().size(), 2048u * 4);
    EXPECT_EQ(sound.output_queue.size(), 952u);
    EXPECT_EQ(stats.queued, 2u);
}

TEST_F(AudioRingTest, AFieldWithoutSoundSubmitsNothingAndCountsNothing) {
    render(735, 0);
    ring.pump(sound, voice, stats);
    voice.queued = 0; // played out, but no new sound either
    ring.pump(sound, voice, stats);
    EXPECT_EQ(voice.submitted.size(), 1u);
    EXPECT_EQ(stats.underruns, 0u);
    EXPECT_EQ(stats.dropped, 0u);
    EXPECT_EQ(stats.queued, 1u);
    EXPECT_EQ(ring.nextIndex(), 1u);
}

TEST_F(AudioRingTest, SevenQueuedDropsTheFieldAndAnEmptyQueueIsAnUnderrun) {
    for (uint32_t q = 0; q < 7; ++q) {
        render(735, 0);
        voice.queued = q;
        ring.pump(sound, voice, stats);
    }
    EXPECT_EQ(ring.nextIndex(), 7u);
    EXPECT_EQ(stats.underruns, 0u); // the first submission is no underrun
    render(735, 0);
    voice.queued = 7;
    ring.pump(sound, voice, stats);
    EXPECT_EQ(stats.dropped, 1u);
    EXPECT_EQ(voice.submitted.size(), 7u);
    EXPECT_EQ(ring.nextIndex(), 7u); // the index stays
    EXPECT_TRUE(sound.output_queue.empty());
    EXPECT_EQ(stats.queued, 7u);
    render(735, 0);
    voice.queued = 0;
    ring.pump(sound, voice, stats);
    EXPECT_EQ(stats.underruns, 1u);
    EXPECT_EQ(ring.nextIndex(), 0u); // wrapped
    EXPECT_EQ(stats.queued, 1u);
}

// ---- The CD-DA stream ----

// The synthetic standard disc as one chdman image of this test program's own
// (the shared images beside the programs are remade by each program that
// finds them made by another, so a second program in this folder must not use them).
struct OwnDisc {
    OwnDisc() : disc(fixtures::write_standard_disc(dir)), chd(dir / "disc.chd") {
        fixtures::chdman_createcd(disc.cue, chd, "none");
    }
    fixtures::TempDir dir;
    fixtures::StandardDisc disc;
    std::filesystem::path chd;
};

const OwnDisc& own_disc() {
    static const OwnDisc disc;
    return disc;
}

class CddaStreamTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string err;
        disc = cd::ChdDisc::open(images.chd.string(), err);
        ASSERT_TRUE(disc) << err;
        cd::build_toc(drive.toc, *disc);
    }
    // The frames of the cue sheet's track t (1-based) from stored frame k on.
    vtr::StereoFrame bin_frame(size_t t, uint32_t k, uint32_t i) const {
        const auto& bin = images.disc.tracks[t - 1].bin;
        const uint8_t* p = bin.data() + size_t(k) * 2352 + 4 * i;
        return {int16_t(uint16_t(p[0] | p[1] << 8)), int16_t(uint16_t(p[2] | p[3] << 8))};
    }
    void play(uint8_t track, uint32_t position, uint32_t end) {
        drive.status = 3;
        drive.track = track;
        drive.position = position;
        drive.end = end;
    }
    void step() { stream_cdda(stream, drive, sound, *disc, stats); }
    size_t unread() const { return sound.cdda_queue.size() - size_t(sound.cdda_consumed); }
    vtr::StereoFrame unread_frame(size_t i) const {
        return sound.cdda_queue[size_t(sound.cdda_consumed) + i];
    }

    const OwnDisc& images = own_disc();
    std::unique_ptr<cd::ChdDisc> disc;
    cd::CdDriveState drive;
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x80000);
    vtr::SoundSystem sound{ram.data()};
    CddaStream stream;
    HostAudioStats stats;
};

TEST_F(CddaStreamTest, AResyncWhilePlayingReadsThreeSectorsOfTheTrack) {
    const auto& t2 = drive.toc.entries[2];
    play(2, t2.start + 10, t2.end);
    step();
    ASSERT_EQ(unread(), 3u * 588);
    EXPECT_EQ(stats.cddaBacklog, 3u);
    EXPECT_EQ(stream.next, t2.start + 13);
    for (uint32_t s = 0; s < 3; ++s)
        for (uint32_t i : {0u, 1u, 587u})
            EXPECT_EQ(unread_frame(s * 588 + i), bin_frame(2, 10 + s, i)) << s << " " << i;
    EXPECT_EQ(stats.cddaResyncs, 0u);
    // The position moving by one or two sectors a field reads as many.
    drive.position += 2;
    step();
    EXPECT_EQ(stream.next, t2.start + 15);
    EXPECT_EQ(unread(), 5u * 588);
}

TEST_F(CddaStreamTest, APregapNotInTheImageIsSilenceAndAStoredOneIsRead) {
    const auto& t2 = drive.toc.entries[2];
    const auto& t3 = drive.toc.entries[3];
    // Track 2's pregap (a PREGAP line): the image does not hold it.
    play(2, t2.start - 20, t2.end);
    step();
    ASSERT_EQ(unread(), 3u * 588);
    for (size_t i = 0; i < unread(); ++i) ASSERT_EQ(unread_frame(i), vtr::StereoFrame{}) << i;
    // Track 3's pregap is stored (INDEX 00): its frames are the .bin's first ones.
    CddaStream fresh;
    stream = fresh;
    play(3, t3.start - 150, t3.end);
    step();
    ASSERT_EQ(unread(), 3u * 588);
    EXPECT_EQ(unread_frame(5), bin_frame(3, 0, 5));
    EXPECT_EQ(unread_frame(588 + 7), bin_frame(3, 1, 7));
    // And after the pregap, track 3's own frames follow at their stored place.
    stream = fresh;
    play(3, t3.start + 4, t3.end);
    step();
    EXPECT_EQ(unread_frame(0), bin_frame(3, 150 + 4, 0));
}

TEST_F(CddaStreamTest, SeeksPausesAndTheEndOfThePlayRange) {
    const auto& t2 = drive.toc.entries[2];
    play(2, t2.start, t2.end);
    step();
    // A move of 5 sectors keeps the queue and goes on reading.
    drive.position = stream.next + 5;
    step();
    EXPECT_EQ(stats.cddaResyncs, 0u);
    EXPECT_EQ(unread(), kCddaMaxUnread); // 3 + 8 sectors, the oldest 3 skipped
    // A seek of 6 sectors empties the queue and restarts there (a resync while streaming).
    drive.position = stream.next + 6;
    const uint32_t seek = drive.position;
    step();
    EXPECT_EQ(stats.cddaResyncs, 1u);
    EXPECT_EQ(unread(), 3u * 588);
    EXPECT_EQ(stream.next, seek + 3);
    // Paused: the unread frames are dropped at once and the backlog shows 0.
    drive.status = 1;
    step();
    EXPECT_EQ(unread(), 0u);
    EXPECT_EQ(stats.cddaBacklog, 0u);
    EXPECT_EQ(stats.cddaResyncs, 1u); // stopping is no resync
    // A play range ending one sector after the position reads one sector.
    play(2, t2.start + 50, t2.start + 51);
    step();
    EXPECT_EQ(unread(), 588u);
    EXPECT_EQ(stats.cddaResyncs, 1u); // nothing was streaming
}

// The most unread frames kept is eight sectors: the oldest are skipped.
TEST_F(CddaStreamTest, NoMoreThanEightSectorsStayUnread) {
    const auto& t2 = drive.toc.entries[2];
    play(2, t2.start, t2.end);
    for (int i = 0; i < 4; ++i) {
        step();
        drive.position += 3; // faster than the game consumes
    }
    EXPECT_EQ(unread(), kCddaMaxUnread);
    EXPECT_EQ(stats.cddaBacklog, 8u);
    EXPECT_EQ(unread_frame(kCddaMaxUnread - 1), bin_frame(2, stream.next - t2.start - 1, 587));
}

TEST(FAudioSmoke, OpensPlaysPausesAndSetsTheSpeedOnTheDummyDriver) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string err;
    auto disc = cd::ChdDisc::open(own_disc().chd.string(), err);
    ASSERT_TRUE(disc) << err;
    auto audio = open_host_audio(*disc, err);
    ASSERT_TRUE(audio) << err;
    auto& m = vtr::Machine::instance();
    for (int field = 0; field < 3; ++field) {
        for (int i = 0; i < 735; ++i) m.sound.output_queue.push({int16_t(i), int16_t(-i)});
        audio->pump(m);
    }
    EXPECT_GE(audio->stats().queued, 1u);
    EXPECT_LE(audio->stats().queued, 4u);
    audio->setPaused(true);
    audio->setSpeed(1.003);
    audio->setPaused(false);
    audio.reset();
}

} // namespace
} // namespace kel::app
