/*
 * Renders a sound bank to a WAV file by running an emulated sound system offline. sound_command()
 * reads the options into a list of timed command words, loads the driver and the bank into sound
 * RAM and sorts the words by time. It then renders up to each word's sample, posts the word
 * through the driver's mailbox, and renders the remainder. render_sound_blocks() moves the model
 * forward and feeds it CD audio, while WavStream drains the model's output queue into the file and
 * gathers the levels for the closing report. The file is committed only after its header has been
 * rewritten with the final sizes.
 */
#include "app/sound_command.h"

#include "app/entry.h"
#include "app/file_io.h"
#include "app/progress.h"
#include "cd/cd_ecc.h"
#include "vtr/brume.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace kel::app {

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint64_t kBlock = 2048;
constexpr uint64_t kCddaAhead = 4704;            // CD-DA frames kept waiting at most
constexpr uint64_t kProgressPiece = 20 * kBlock; // samples rendered between progress updates
// A WAV data chunk holds at most 2^32 - 1 - 36 bytes: longer renders are refused.
constexpr double kMaxSeconds = 4294967000.0 / (4.0 * kRate);
// Sweeps longer than this are refused (their request numbers repeat long before).
constexpr int64_t kMaxSweepSteps = 65536;

const char* const kUsage =
    "usage: pellix sound --bank NAME --out FILE.wav [--seconds S] [--post HEX[@T]]... "
    "[--sweep BASE,FROM,TO,SECONDS[,START]] [--bare] [--dry] [--cdda TRACK]\n";

// Refuses an empty text, a bare 0x, and signs or spaces. The limit is tested after each digit, so
// v never nears the end of 64 bits however long the text is, and leading zeros do no harm.
bool parse_hex32(const std::string& text, uint32_t& out) {
    size_t i = 0;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) i = 2;
    if (i == text.size()) return false;
    uint64_t v = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) return false;
        v = v * 16 + static_cast<uint64_t>(digit);
        if (v > 0xFFFFFFFFu) return false;
    }
    out = static_cast<uint32_t>(v);
    return true;
}

// A time in seconds usable as a sample position.
bool valid_time(double t) {
    return std::isfinite(t) && t >= 0;
}

} // namespace

// Adds one post for each step from FROM to TO, both included and in either direction, spread
// evenly over SECONDS. The step is added in units of 256: AE000000,1,3,4 gives AE000100 at 0 s,
// AE000200 at 2 s and AE000300 at 4 s. On a false return posts may already hold part of the sweep,
// so the caller has to drop the list.
bool parse_sweep(const std::string& text, std::vector<SoundPost>& posts) {
    std::vector<std::string> f;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        f.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (f.size() < 4) return false;
    uint32_t base = static_cast<uint32_t>(std::strtoul(f[0].c_str(), nullptr, 16));
    int64_t from = std::atol(f[1].c_str());
    int64_t to = std::atol(f[2].c_str());
    double seconds = std::atof(f[3].c_str());
    double begin = f.size() > 4 ? std::atof(f[4].c_str()) : 0.0;
    // The difference of any two values, without signed overflow.
    uint64_t span = to >= from ? uint64_t(to) - uint64_t(from) : uint64_t(from) - uint64_t(to);
    if (span > uint64_t{kMaxSweepSteps}) return false;
    int64_t count = static_cast<int64_t>(span);
    for (int64_t i = 0; i <= count; ++i) {
        int64_t step = to >= from ? from + i : from - i;
        SoundPost p;
        p.word = static_cast<uint32_t>(static_cast<uint64_t>(step) * 256u + base);
        // Equal ends make a single post at the start time; the test also avoids a division by
        // zero.
        p.time = count == 0 ? begin : begin + static_cast<double>(i) * seconds / double(count);
        if (!valid_time(p.time)) return false;
        posts.push_back(p);
    }
    return true;
}

namespace {

// Full scale is 32768, so a level of 16384 gives about -6.0. Silence has no finite logarithm and
// is reported as -999.
double dbfs(double level, bool any) {
    return (!any || level == 0) ? -999.0 : 20.0 * std::log10(level / 32768.0);
}

void put_le(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

} // namespace

int sound_usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

bool parse_post(const std::string& text, SoundPost& out) {
    size_t at = text.find('@');
    uint32_t word = 0;
    if (!parse_hex32(text.substr(0, at), word)) return false;
    double t = at == std::string::npos ? 0.0 : std::atof(text.c_str() + at + 1);
    if (!valid_time(t)) return false;
    out.word = word;
    out.time = t;
    return true;
}

// Replaces whatever the mailbox holds without waiting. The render loop therefore runs the sound on
// until the previous word has been cleared before it calls this.
void post_sound_command(uint8_t* sound_ram, kel::vtr::SoundSystem& sound, uint32_t word) {
    kel::vtr::sound_ram_write32(sound_ram, kel::vtr::kBrumeMailbox, word);
    if (sound.brume_active) kel::vtr::sound_field_tick(sound);
}

void render_sound_blocks(SoundRenderContext& ctx, uint64_t n) {
    kel::vtr::SoundSystem& sound = *ctx.sound;
    while (n > 0) {
        uint64_t b = std::min(n, kBlock);
        // CD audio is queued before run_sound() so that the block has its input. Whole CD frames
        // are read until the block is covered, and the samples left over stay in staging for the
        // next one. After the end of the track less, or nothing, is queued.
        if (ctx.track) {
            uint8_t frame[kel::cd::kFrameBytes];
            while (ctx.staging.size() - ctx.staged_head < 2 * b &&
                   ctx.next_frame < static_cast<uint32_t>(std::max(ctx.track->frames, 0))) {
                // A frame that cannot be read becomes silence, which keeps the rest of the track
                // in time.
                if (!ctx.disc->readTrackFrame(*ctx.track, ctx.next_frame, frame))
                    std::memset(frame, 0, sizeof frame);
                ++ctx.next_frame;
                for (size_t i = 0; i < sizeof frame; i += 2)
                    ctx.staging.push_back(static_cast<int16_t>(frame[i] | (frame[i + 1] << 8)));
            }
            uint64_t frames = std::min<uint64_t>(b, (ctx.staging.size() - ctx.staged_head) / 2);
            for (uint64_t i = 0; i < frames; ++i) {
                sound.cdda_queue.push_back(
                    {ctx.staging[ctx.staged_head], ctx.staging[ctx.staged_head + 1]});
                ctx.staged_head += 2;
            }
            if (ctx.staged_head > (size_t{1} << 16)) { // keep the staging list short
                ctx.staging.erase(ctx.staging.begin(),
                                  ctx.staging.begin() +
                                      static_cast<std::ptrdiff_t>(ctx.staged_head));
                ctx.staged_head = 0;
            }
            // Drops the oldest waiting frames by moving the read position: with 10000 queued and
            // 4000 consumed, 6000 wait, so the position moves to 5296 and 4704 remain.
            if (sound.cdda_queue.size() - sound.cdda_consumed > kCddaAhead)
                sound.cdda_consumed = sound.cdda_queue.size() - kCddaAhead;
        }
        kel::vtr::run_sound(sound, static_cast<uint32_t>(b));
        n -= b;
    }
}

namespace {

// The 44-byte header of a WAV file whose data chunk holds data bytes.
std::string wav_header(uint32_t data) {
    std::string out;
    out.append("RIFF", 4);
    // The RIFF size leaves out its own 8 bytes, hence 44 - 8 = 36 more than the data. One second
    // of stereo has 176400 data bytes and a RIFF size of 176436.
    put_le(out, data + 36, 4);
    out.append("WAVEfmt ", 8);
    put_le(out, 16, 4);
    put_le(out, 1, 2);
    put_le(out, 2, 2);
    put_le(out, kRate, 4);
    put_le(out, kRate * 4, 4);
    put_le(out, 4, 2);
    put_le(out, 16, 2);
    out.append("data", 4);
    put_le(out, data, 4);
    return out;
}

// The render on its way to the output: the sound model's output queue is
// taken as it grows and written out, so that memory stays the same whatever
// the length; the levels are counted on the way.
class WavStream {
  public:
    explicit WavStream(AtomicFile& out) : out_(out) {}

    bool begin(std::string& error) {
        // The length is not known yet, so a header with zero sizes holds the first 44 bytes until
        // finish() writes over them.
        const std::string header = wav_header(0);
        return out_.write(header.data(), header.size(), error);
    }
    // Takes everything the queue holds.
    bool take(kel::vtr::SoundSystem& sound, std::string& error) {
        kel::vtr::StereoFrame chunk[kBlock];
        uint64_t got = 0;
        while ((got = kel::vtr::take_sound_output(sound, chunk, kBlock)) != 0)
            for (uint64_t i = 0; i < got; ++i) {
                add(chunk[i].left);
                add(chunk[i].right);
            }
        return buffer_.size() < kFlushBytes || flush(error);
    }
    // The rest of the data, then the header with its sizes.
    bool finish(std::string& error) {
        if (!flush(error)) return false;
        // values counts left and right separately, two bytes each. kMaxSeconds, about 24347
        // seconds, keeps this product within the header's 32-bit field.
        const std::string header = wav_header(static_cast<uint32_t>(2 * values));
        return out_.write_at(0, header.data(), header.size(), error);
    }

    uint64_t values = 0;
    int peak = 0;
    size_t clipped = 0;
    double squares = 0;

  private:
    static constexpr size_t kFlushBytes = size_t{1} << 20;

    void add(int16_t x) {
        put_le(buffer_, static_cast<uint16_t>(x), 2);
        // Widened to int before the sign change, because -(-32768) does not fit in 16 bits. A
        // magnitude of 32767 or more counts as clipped, on both the positive and the negative
        // side.
        const int m = x < 0 ? -int{x} : int{x};
        peak = std::max(peak, m);
        clipped += m >= 32767;
        squares += double(x) * double(x);
        ++values;
    }
    bool flush(std::string& error) {
        const bool ok = out_.write(buffer_.data(), buffer_.size(), error);
        buffer_.clear();
        return ok;
    }

    AtomicFile& out_;
    std::string buffer_;
};

} // namespace

std::string wav_bytes(const std::vector<int16_t>& values) {
    std::string out = wav_header(static_cast<uint32_t>(2 * values.size()));
    out.reserve(44 + 2 * values.size());
    for (int16_t value : values) put_le(out, static_cast<uint16_t>(value), 2);
    return out;
}

bool write_wav(const std::string& path, const std::vector<int16_t>& values) {
    std::string error;
    return write_file_atomic(path, wav_bytes(values), error);
}

int sound_command(const kel::cd::ChdDisc& disc, const kel::cd::Iso9660& index,
                  const std::vector<std::string>& args) {
    std::string bank, out_path;
    double seconds = 10;
    bool bare = false, dry = false;
    long cdda = 0;
    std::vector<SoundPost> posts;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool takes_value = a == "--bank" || a == "--out" || a == "--seconds" || a == "--post" ||
                           a == "--sweep" || a == "--cdda";
        if (takes_value && i + 1 >= args.size()) return sound_usage();
        if (a == "--bank") {
            bank = args[++i];
        } else if (a == "--out") {
            out_path = args[++i];
        } else if (a == "--seconds") {
            seconds = std::atof(args[++i].c_str());
        } else if (a == "--post") {
            SoundPost p;
            if (!parse_post(args[++i], p)) return sound_usage();
            posts.push_back(p);
        } else if (a == "--sweep") {
            if (!parse_sweep(args[++i], posts)) return sound_usage();
        } else if (a == "--cdda") {
            cdda = std::atol(args[++i].c_str());
        } else if (a == "--bare") {
            bare = true;
        } else if (a == "--dry") {
            dry = true;
        } else {
            return sound_usage();
        }
    }
    // The comparisons are written as negations so that a NaN from --seconds is refused as well; a
    // plain seconds <= 0 would let it through.
    if (bank.empty() || out_path.empty() || is_option_word(out_path) || !(seconds > 0) ||
        !(seconds <= kMaxSeconds))
        return sound_usage();

    // The output is made (under a temporary name) before the render, so that
    // a file that cannot be written fails at once; an older file stays until
    // the new one is complete.
    AtomicFile out;
    {
        std::string err;
        if (!out.open(out_path, err, false)) {
            std::fprintf(stderr, "sound: %s\n", err.c_str());
            return 1;
        }
    }

    // The sort must be stable: words given for the same time are posted in the order of the
    // command line.
    std::stable_sort(posts.begin(), posts.end(),
                     [](const SoundPost& x, const SoundPost& y) { return x.time < y.time; });

    auto ram = std::make_unique<uint8_t[]>(kel::vtr::kSoundRamSize);
    std::memset(ram.get(), 0, kel::vtr::kSoundRamSize);
    const std::string bank_file = bank + ".BIN";
    // name is a reference, and the string made from the literal lives as long as loads because it
    // is bound in a braced aggregate. The order matters too: the bank is copied second, so it wins
    // over any driver bytes from 0x3000 up.
    struct Load {
        const std::string& name;
        uint32_t at;
    } loads[] = {{"SOUNDS.BIN", 0}, {bank_file, 0x3000}};
    for (const Load& load : loads) {
        // An empty err after the chain below means that the file was read. The size is added in 64
        // bits so that a huge entry cannot wrap round and appear to fit.
        std::string err;
        const kel::cd::Iso9660::Entry* e = index.find(load.name);
        std::vector<uint8_t> bytes;
        if (!e)
            err = "no such file on the disc";
        else if (uint64_t{load.at} + e->size > kel::vtr::kSoundRamSize)
            err = "its " + std::to_string(e->size) + " bytes do not fit in sound RAM at 0x" +
                  (load.at ? "3000" : "0");
        else if (index.source().readBytes(e->lba, e->size, bytes, err))
            err.clear();
        else if (auto* d = dynamic_cast<const kel::cd::ChdDisc*>(&index.source());
                 d && !d->lastError().empty())
            err += ": " + d->lastError();
        if (!err.empty()) {
            std::fprintf(stderr, "sound: cannot load %s: %s\n", load.name.c_str(), err.c_str());
            return 1;
        }
        std::memcpy(ram.get() + load.at, bytes.data(), bytes.size());
    }

    auto sound = std::make_unique<kel::vtr::SoundSystem>(ram.get());
    sound->keep_all_output = 1;
    sound->audx.dsp_enabled = dry ? 0 : 1;
    kel::vtr::detect_sound_driver(*sound);
    if (!sound->brume_active) {
        std::fputs("sound: SOUNDS.BIN is not the Brume driver\n", stderr);
        return 1;
    }

    auto discard_output = [&] {
        kel::vtr::StereoFrame sink[kBlock];
        while (kel::vtr::take_sound_output(*sound, sink, kBlock) != 0) {
        }
    };
    // The setup words run for 4410 samples, a tenth of a second, and that output is thrown away,
    // so it enters neither the file nor the levels. A failed check afterwards prints a note and
    // the render goes on.
    if (!bare) {
        post_sound_command(ram.get(), *sound, 0xAE0600FF);
        post_sound_command(ram.get(), *sound, 0xAE0001FF);
        kel::vtr::run_sound(*sound, 4410);
        discard_output();
        if (ram[0x70000] != 0xE7 || ram[0x70001] != 0xEC)
            std::fputs("sound: note: the bank setup did not run\n", stdout);
    }

    SoundRenderContext ctx;
    ctx.disc = &disc;
    ctx.sound = sound.get();
    if (cdda != 0) {
        for (const kel::cd::Track& t : disc.tracks())
            if (t.number == cdda && t.type == "AUDIO") ctx.track = &t;
        if (!ctx.track) {
            std::fprintf(stderr, "sound: no audio track %ld\n", cdda);
            return 1;
        }
        // Skips a pregap that is stored with the track: with 150 frames of it, reading starts at
        // frame 150, the track's own beginning.
        ctx.next_frame = ctx.track->pregapStored() ? static_cast<uint32_t>(ctx.track->pregap) : 0;
    }

    const uint64_t total = static_cast<uint64_t>(seconds * kRate);
    Progress progress("sound " + bank, total);
    WavStream wav(out);
    std::string err;
    auto write_failed = [&] {
        progress.clear();
        std::fprintf(stderr, "sound: %s\n", err.c_str());
        return 1;
    };
    if (!wav.begin(err)) return write_failed();
    uint64_t v = 0;
    for (const SoundPost& p : posts) {
        double at = p.time * kRate;
        // Compared as a double before the conversion, since a huge time would not fit in 64 bits.
        // The list is sorted, so all later posts lie past the end too.
        if (at >= static_cast<double>(total)) break;
        uint64_t s = static_cast<uint64_t>(at);
        // A post at 1.5 s is sample 66150, reached in pieces of 40960 and 25190. If an earlier
        // wait has already passed that sample, the loop is skipped and the word goes out late.
        while (s > v) { // pieces of whole blocks, for the progress line
            const uint64_t n = std::min<uint64_t>(s - v, kProgressPiece);
            render_sound_blocks(ctx, n);
            v += n;
            if (!wav.take(*sound, err)) return write_failed();
            progress.update(v);
        }
        auto mailbox = [&] {
            const uint8_t* m = ram.get() + kel::vtr::kBrumeMailbox;
            return (uint32_t{m[0]} << 24) | (uint32_t{m[1]} << 16) | (uint32_t{m[2]} << 8) | m[3];
        };
        // Goes one sample at a time so that the next word is posted as soon as the driver has
        // cleared the last one. The test on total ends the wait when the mailbox is never cleared,
        // as with a hung driver.
        while (mailbox() != 0 && v < total) {
            render_sound_blocks(ctx, 1);
            ++v;
            // Draining the queue only once it holds 40960 frames saves a call to take() for every
            // single sample.
            if (sound->output_queue.size() >= kProgressPiece && !wav.take(*sound, err))
                return write_failed();
        }
        post_sound_command(ram.get(), *sound, p.word);
    }
    while (v < total) {
        const uint64_t n = std::min<uint64_t>(total - v, kProgressPiece);
        render_sound_blocks(ctx, n);
        v += n;
        if (!wav.take(*sound, err)) return write_failed();
        progress.update(v);
    }
    if (!wav.take(*sound, err) || !wav.finish(err)) return write_failed();
    progress.finish();
    if (!out.commit(err)) {
        std::fprintf(stderr, "sound: %s\n", err.c_str());
        return 1;
    }

    const int peak = wav.peak;
    const size_t clipped = wav.clipped;
    const bool any = wav.values != 0;
    const double rms = any ? std::sqrt(wav.squares / double(wav.values)) : 0.0;
    // The post count covers all words given, including those timed after the end. Half of values
    // is the number of stereo frames, which gives the length in seconds.
    std::printf("sound: %s, %zu post(s)%s, %.1f s -> %s: peak %d (%.1f dBFS), RMS %.0f (%.1f "
                "dBFS), %zu clipped\n",
                bank.c_str(), posts.size(), bare ? "" : " after the bank setup",
                double(wav.values / 2) / kRate, out_path.c_str(), peak, dbfs(peak, any), rms,
                dbfs(rms, any), clipped);
    std::printf("sound: DSP effect: %s%s\n", kel::vtr::audx_effect_name(sound->audx.effect.kind),
                dry ? " (off: --dry)" : "");
    if (ctx.track) {
        // Each slot has 0x20 register entries, so slot 16 reads entry 0x217; the level is its bits
        // 5 to 7. The registers are read after the render and show how it ended.
        auto level = [&](uint32_t slot) { return (sound->audx.regs[0x20 * slot + 0x17] >> 5) & 7; };
        std::printf("sound: CD-DA track %ld: direct level %d/%d (EFSDL of slots 16/17), EXTS "
                    "returns level %d/%d (slots 14/15)\n",
                    cdda, level(16), level(17), level(14), level(15));
    }
    // This note and the next one leave the exit code at 0, as the file has already been committed.
    if (sound->brume.hung)
        std::fputs("sound: note: the driver hung (a track list that loops with no delay: the "
                   "68000 never leaves timer A's handler; brume_seq); later posts were not taken\n",
                   stdout);
    if (ram[kel::vtr::kBrumeRepointed] != 0)
        std::printf("sound: note: controller 0x3A repointed %d wave(s); their samples were not "
                    "copied\n",
                    ram[kel::vtr::kBrumeRepointed]);
    return 0;
}

} // namespace kel::app
