// The rasterizer attachment, the frame and display look-ups, the option helpers and the compose
// and zra1 commands (on the software device).
#include "app/commands.h"
#include "app/zra1_tools.h"
#include "fixtures/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>

namespace kel::app {
namespace {

namespace fs = std::filesystem;
using kel::gfx::Zra1ClipState;

// A renderer that counts ZRA1 draws and fills the frame with one value (or fails).
class CountingRenderer : public kel::gfx::Renderer {
  public:
    // Counts failed draws too, so a test can tell a draw that was refused from one that was never
    // asked for.
    int draws = 0;
    bool fail = false;
    // The two bytes differ, so a swapped byte order shows in the frame buffer.
    uint16_t value = 0x1234;
    // Tells whether the latest draw was given the frame's starting pixels; each draw sets it
    // again.
    bool sawStart = false;
    bool drawZra1Frame(const kel::gfx::Zra1FrameRef& f, std::vector<uint16_t>& px, std::string& e,
                       uint64_t* count) override {
        ++draws;
        sawStart = f.pixels != nullptr;
        // Leaves before px is touched, so a failed draw hands over a message and no picture.
        if (fail) {
            e = "device lost";
            return false;
        }
        // One 16-bit word per dot of the 512 x 256 frame buffer.
        px.assign(512 * 256, value);
        if (count) *count = 1;
        return true;
    }
    // The overrides from here on draw nothing and return failure or a fixed value, so any picture
    // this renderer gives comes from drawZra1Frame.
    bool drawDisplay(const kel::gfx::DisplayState&, kel::gfx::Rgb24Picture&,
                     std::string&) override {
        return false;
    }
    bool presentOriginal(void*, const kel::gfx::DisplayState&, const kel::gfx::PresentOptions&,
                         std::string&) override {
        return false;
    }
    bool readPresented(kel::gfx::Rgb24Picture&, std::string&) override { return false; }
    bool drawEnhanced(const kel::gfx::DisplayState&, const kel::gfx::Zra1FrameRef*, uint64_t, int,
                      int, kel::gfx::Rgb24Picture&, std::string&,
                      const kel::gfx::CapturedScene*) override {
        return false;
    }
    bool presentEnhanced(void*, const kel::gfx::DisplayState&, const kel::gfx::Zra1FrameRef*,
                         uint64_t, int, const kel::gfx::PresentOptions&, std::string&,
                         const kel::gfx::CapturedScene*) override {
        return false;
    }
    double gpuFrameMilliseconds() override { return -1; }
    kel::gfx::FrameCounters frameCounters() override { return {}; }
    void resetFrameCounters() override {}
    void setModern(bool) override {}
    void setExtraPolygons(const std::vector<kel::gfx::ScenePolygon>&) override {}
    int setDepthTest(int) override { return 2; }
    void setTextureFilter(int, int) override {}
    kel::gfx::DepthStats depthStats() override { return {}; }
    void setCrt(const kel::gfx::CrtParams&) override {}
    void setDeferredPresent(bool) override {}
    bool presentDeferred(std::string&) override { return false; }
    bool waitFrameLatency(int64_t&, bool&) override { return false; }
    void setBeam(const kel::gfx::BeamParams&) override {}
    bool redrawBeam(const kel::gfx::BeamParams&, std::string&) override { return false; }
    int hdrOutput() override { return -1; }
    bool crtPicture(const kel::gfx::Rgb24Picture&, const kel::gfx::Rgb24Picture*, int, int, int,
                    int, const int[4], const kel::gfx::CrtParams&, const kel::gfx::BeamParams&,
                    kel::gfx::Rgb24Picture&, std::string&) override {
        return false;
    }
    bool boxPicture(const kel::gfx::Rgb24Picture&, int, int, const int[4], kel::gfx::Rgb24Picture&,
                    std::string&) override {
        return false;
    }
    bool presentOverlay(void*, int, int, const kel::gfx::OverlayPicture&, std::string&,
                        kel::gfx::Rgb24Picture*) override {
        return false;
    }
};

// The text must hold exactly n decimal numbers. A space or a sign may stand before a number, but
// nothing may follow it except the comma to the next: "1, 2" passes while "1 " and "1,2," fail.
// 2147483648 is one above the largest int32_t and is refused, not wrapped.
TEST(Zra1Options, IntLists) {
    struct Case {
        const char* text;
        int n;
        bool ok;
        std::vector<int32_t> want;
    };
    const Case cases[] = {
        {"1,2", 2, true, {1, 2}},     {" -5,+7", 2, true, {-5, 7}},
        {"1, 2", 2, true, {1, 2}},    {"1,2,", 2, false, {}},
        {"1,2,3", 2, false, {}},      {"1", 2, false, {}},
        {"1,,2", 2, false, {}},       {",1", 2, false, {}},
        {"", 1, false, {}},           {"2147483647,-2147483648", 2, true, {INT32_MAX, INT32_MIN}},
        {"2147483648", 1, false, {}}, {"1x", 1, false, {}},
        {"1 ", 1, false, {}},         {"0x10", 1, false, {}},
    };
    for (const Case& c : cases) {
        int32_t v[4] = {};
        EXPECT_EQ(parse_int_list(c.text, c.n, v), c.ok) << c.text;
        // After a refusal the contents of v are not part of the contract, so they are not
        // compared.
        if (!c.ok) continue;
        for (int k = 0; k < c.n; ++k) EXPECT_EQ(v[k], c.want[k]) << c.text;
    }
}

TEST(Zra1Options, ClipOptions) {
    const std::vector<std::string> args = {"--local",    "1,2",       "--local",
                                           "5,6",        "--sysclip", "300,200",
                                           "--userclip", "1,2,3,4",   "--other"};
    Zra1ClipState clip;
    size_t i = 0;
    // A taken option leaves i on its value, and the loop's own step moves on to the next option.
    // Here i goes 0 to 1, 2 to 3, 4 to 5 and 6 to 7, so four calls use up the eight arguments.
    for (; i < 8; ++i) ASSERT_EQ(parse_clip_option(args, i, clip), 1) << i;
    EXPECT_EQ(i, 8u);
    // 0 means the argument is not a clip option and is left to the caller, with i unmoved; -1
    // below means a clip option whose value is missing or malformed.
    EXPECT_EQ(parse_clip_option(args, i, clip), 0);
    // The second --local replaces the first, so the state starts with 5,6 and not 1,2.
    EXPECT_EQ(clip, (Zra1ClipState{5, 6, 300, 200, 1, 2, 3, 4}));
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--userclip", "1,2,3"}, {"--local", "1,2,"}, {"--sysclip"}}) {
        size_t k = 0;
        EXPECT_EQ(parse_clip_option(bad, k, clip), -1) << bad[0];
    }
    // The reverse direction: a state written as the options that would produce it. A default state
    // spells out the full 512 x 256 frame, with inclusive limits.
    EXPECT_EQ(clip_state_options({}), "--local 0,0 --sysclip 511,255 --userclip 0,0,511,255");
    EXPECT_EQ(clip_state_options({-1, 2, 3, 4, 5, 6, 7, -8}),
              "--local -1,2 --sysclip 3,4 --userclip 5,6,7,-8");
}

TEST(Zra1Options, ReadExactFile) {
    fixtures::TempDir dir;
    const std::string path = (dir.path() / "f.bin").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read.
    std::ofstream(path, std::ios::binary) << "abcdef";
    // A longer file is fine and gives its first bytes. A shorter or missing one gives an empty
    // vector, which is how callers see the failure.
    EXPECT_EQ(read_exact_file(path, 4), (std::vector<uint8_t>{'a', 'b', 'c', 'd'}));
    EXPECT_EQ(read_exact_file(path, 6).size(), 6u);
    EXPECT_TRUE(read_exact_file(path, 7).empty());
    EXPECT_TRUE(read_exact_file((dir.path() / "none").string(), 1).empty());
    EXPECT_TRUE(write_text_file((dir.path() / "t.txt").string(), "x y"));
    // The target is a directory, so it cannot be opened as a file.
    EXPECT_FALSE(write_text_file(dir.path().string(), "x"));
}

// A machine with its devices and one ZRA1 command table (a line) in its VRAM.
std::unique_ptr<kel::vtr::Machine> machine_with_table() {
    auto m = std::make_unique<kel::vtr::Machine>();
    // The devices have to be mapped before zra1_device can find the ZRA1 in this machine.
    m->mapDevices();
    // Words are big-endian, so this is 0x0006. Commands are 32 bytes long, which puts the end mark
    // in the next one.
    m->zra1Vram[0] = 0x00, m->zra1Vram[1] = 0x06; // line
    m->zra1Vram[32] = 0x80;                       // end
    return m;
}

TEST(Rasterizer, DrawsPlottedFramesAndKeepsPixels) {
    auto m = machine_with_table();
    CountingRenderer r;
    // Attached before the first plot, because plot_frame reaches the renderer through this
    // attachment. The flag asks for the frame's starting pixels to be kept, which the size of
    // previousPixels shows below.
    attach_rasterizer(*m, r, true);
    kel::vtr::Zra1Device* zra1 = zra1_device(*m);
    ASSERT_NE(zra1, nullptr);
    zra1->plot_frame();
    EXPECT_EQ(r.draws, 1);
    EXPECT_TRUE(r.sawStart); // the frame buffer's content, taken before the plot
    EXPECT_EQ(zra1->drawing.previousPixels.size(), 512u * 256u);
    // The drawn word 0x1234 lands in the frame buffer with its high byte first.
    EXPECT_EQ(m->zra1FrameBuffer[0], 0x12);
    EXPECT_EQ(m->zra1FrameBuffer[1], 0x34);
    // A failed draw prints the message and leaves the erase colour.
    r.fail = true;
    // The capture starts only now, so the text compared is from the failing plot alone.
    testing::internal::CaptureStderr();
    zra1->plot_frame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "zra1: list not drawn: device lost\n");
    // This byte was 0x12 after the first plot, so finding the erase colour shows that the old
    // picture does not survive a failed draw.
    EXPECT_EQ(m->zra1FrameBuffer[0], uint8_t(zra1->drawing.eraseColour >> 8));
}

TEST(Rasterizer, FramePixelsDrawnOncePerSerial) {
    auto m = machine_with_table();
    CountingRenderer r;
    Zra1PixelCache cache;
    // With no plotted frame there is nothing to draw, and the answer is a null pointer without a
    // call to the renderer, as the count of 1 further down confirms.
    EXPECT_EQ(zra1_frame_pixels(cache, *m, r), nullptr); // nothing plotted yet
    kel::vtr::Zra1Device* zra1 = zra1_device(*m);
    m->keepDisplayCopies = true; // the pictures read the copies
    zra1->plot_frame();          // no rasterizer: the frame has VRAM and no pixels
    // Plotting fills the drawing frame, while the look-ups below read the displayed one. The swap
    // puts the plotted frame on show without running the machine up to a frame change.
    std::swap(zra1->displayed, zra1->drawing);
    const uint16_t* p = zra1_frame_pixels(cache, *m, r);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0x1234);
    // The same serial gives the same pointer back and the draw count stays at 1: the cache answers
    // the second request.
    EXPECT_EQ(zra1_frame_pixels(cache, *m, r), p);
    EXPECT_EQ(r.draws, 1);
    // Shares the cache with the calls above, so the display state points at the very pixels
    // already drawn.
    const kel::gfx::DisplayState s = display_state_of(*m, cache, &r);
    EXPECT_EQ(s.zra1Pixels, p);
    EXPECT_EQ(s.vram, m->zra2Vram.data()); // before the first latch: live memory
    kel::gfx::Zra1FrameRef ref;
    uint64_t serial = 0;
    EXPECT_TRUE(current_zra1_frame(*m, ref, serial));
    EXPECT_EQ(serial, zra1->displayed.serial);
    // The reference points into the displayed frame and copies nothing, so it is good only as long
    // as that frame's VRAM stays in place.
    EXPECT_EQ(ref.vram, zra1->displayed.vram.data());
    EXPECT_EQ(ref.pixels, nullptr); // no kept pixels
    // The latch switches the source: from here the display state reads the copy held by the ZRA2
    // device, no longer the machine's live memory.
    m->vblankOut();
    // Without a renderer the state carries no ZRA1 pixels, and the caller gets the ZRA2 data
    // alone.
    const kel::gfx::DisplayState latched = display_state_of(*m, cache, nullptr);
    EXPECT_EQ(latched.vram, m->zra2.vram.data());
    EXPECT_EQ(latched.zra1Pixels, nullptr);
}

// ---- the commands ----

// The last line of a text (the GPU driver may print lines of its own before it).
std::string last_line(const std::string& text) {
    // end is the closing newline, so the search starts one before it and finds the newline that
    // ends the previous line. "a\nb\n" has end 3, the search finds position 1, and the result is
    // "b\n" with its newline kept. Empty text and a single line come back whole.
    const size_t end = text.size() > 0 ? text.size() - 1 : 0;
    const size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
    return start == std::string::npos ? text : text.substr(start + 1);
}

// Runs the commands inside the test process on files in a temporary directory that each test gets
// for itself. The members are public because write_zra2_dumps, a free function, writes through
// them.
class ToolCommand : public ::testing::Test {
  public:
    std::string path(const char* name) const { return (dir.path() / name).string(); }
    void write(const char* name, const std::vector<uint8_t>& bytes) const {
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // A file that cannot be opened reads as empty, so callers check the size before they index.
    std::vector<uint8_t> read(const char* name) const {
        std::ifstream f(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    // Picks the command by args[0]: "zra1" or, for anything else, compose. Both captures are
    // always collected, even when the caller wants neither text, because googletest allows only
    // one open capture per stream and the next run would abort.
    int run(std::vector<std::string> args, std::string* out = nullptr, std::string* err = nullptr) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int rc = args[0] == "zra1" ? command_zra1(args) : command_compose(args);
        const std::string o = testing::internal::GetCapturedStdout();
        const std::string e = testing::internal::GetCapturedStderr();
        if (out) *out = o;
        if (err) *err = e;
        return rc;
    }
    fixtures::TempDir dir;
};

// A table with one 8 x 2 polygon at (local + 1, local + 1) and its end mark.
std::vector<uint8_t> polygon_table() {
    // The size is that of a full ZRA1 VRAM dump, which the zra1 command insists on.
    std::vector<uint8_t> v(0x80000, 0);
    v[1] = 4;
    v[6] = 0x12, v[7] = 0x34; // colour
    // Four corners as x,y pairs, going round from the top left. They are inclusive, so x 1 to 8
    // and y 1 to 2 make the 8 x 2 dots. Each is stored as a big-endian word from byte 12 on.
    const int16_t xy[8] = {1, 1, 8, 1, 8, 2, 1, 2};
    for (int k = 0; k < 8; ++k) v[12 + 2 * k] = uint8_t(xy[k] >> 8), v[13 + 2 * k] = uint8_t(xy[k]);
    v[32] = 0x80;
    return v;
}

TEST_F(ToolCommand, Zra1UsageAndReadErrors) {
    // Exit code 2 stands for wrong usage, here a missing output path, and 1 for a file that cannot
    // be read or written.
    EXPECT_EQ(run({"zra1", path("t")}), 2);
    std::string err;
    EXPECT_EQ(run({"zra1", path("missing"), path("o")}, nullptr, &err), 1);
    EXPECT_EQ(err, "pellix: zra1: cannot read " + path("missing") + "\n");
    // One byte short of a full dump counts as unreadable.
    write("short", std::vector<uint8_t>(0x7FFFF, 0));
    EXPECT_EQ(run({"zra1", path("short"), path("o")}), 1);
    // A good table is in place for the cases below, so code 2 can only come from the extra
    // arguments.
    write("t", polygon_table());
    for (const std::vector<std::string>& extra : {std::vector<std::string>{"--erase"},
                                                  {"--erase", "word"},
                                                  {"--userclip", "1,2,3"},
                                                  {"--local", "1,2,"},
                                                  {"--bogus"}}) {
        std::vector<std::string> args = {"zra1", path("t"), path("o")};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(run(args), 2) << extra[0];
    }
}

TEST_F(ToolCommand, Zra1WritesTheFrameBuffer) {
    std::vector<uint8_t> empty(0x80000, 0);
    // The end mark sits on the first command, so the list is empty and the output is just the
    // erased frame, zero when --erase is not given.
    empty[0] = 0x80;
    write("empty", empty);
    std::string out;
    ASSERT_EQ(run({"zra1", path("empty"), path("o")}, &out), 0);
    EXPECT_EQ(out, "zra1: 0 primitives\n");
    const std::vector<uint8_t> zeros = read("o");
    // 512 x 256 dots of two bytes.
    ASSERT_EQ(zeros.size(), 0x40000u);
    // ASSERT stops at the first wrong byte; EXPECT could print a failure for each of the 262,144.
    for (uint8_t b : zeros) ASSERT_EQ(b, 0);

    write("t", polygon_table());
    // The two runs must agree byte for byte, which covers two rules at once: 0x8000 and 32768 are
    // the same erase word, and the last --local wins over the earlier one.
    ASSERT_EQ(
        run({"zra1", path("t"), path("a"), "--erase", "0x8000", "--local", "1,2", "--local", "5,6"},
            &out),
        0);
    EXPECT_EQ(out, "zra1: 1 primitives\n");
    ASSERT_EQ(run({"zra1", path("t"), path("b"), "--erase", "32768", "--local", "5,6"}), 0);
    const std::vector<uint8_t> a = read("a");
    EXPECT_EQ(a, read("b"));
    ASSERT_EQ(a.size(), 0x40000u);
    // Big-endian dots: the erase word around the polygon at (6..13, 7..8).
    EXPECT_EQ(a[0], 0x80);
    EXPECT_EQ(a[1], 0x00);
    // The polygon's first corner (1,1) moved by the local origin (5,6) is the dot (6,7), at byte
    // (7 * 512 + 6) * 2 = 7180.
    const size_t dot = (7 * 512 + 6) * 2;
    EXPECT_EQ(a[dot], 0x12);
    EXPECT_EQ(a[dot + 1], 0x34);
    std::string err;
    EXPECT_EQ(run({"zra1", path("t"), dir.path().string()}, nullptr, &err), 1);
    EXPECT_EQ(last_line(err), "pellix: zra1: cannot replace " + dir.path().string() +
                                  ": it is not a regular file\n");
}

// ZRA2 dumps of a 320 x 224 display whose back screen is red.
void write_zra2_dumps(const ToolCommand& t, std::vector<uint8_t>& regs) {
    // The registers are also handed back to the caller, who can change single bytes and write the
    // file again.
    regs.assign(288, 0);
    regs[0] = 0x80;
    std::vector<uint8_t> vram(0x80000, 0);
    // Makes the first VRAM word 31, full red in the low five bits. The picture shows it as 248,
    // which is 31 * 8.
    vram[1] = 31;
    std::vector<uint8_t> cram(4096, 0);
    t.write("regs", regs);
    t.write("vram", vram);
    t.write("cram", cram);
}

TEST_F(ToolCommand, ComposeUsageAndReadErrors) {
    std::vector<uint8_t> regs;
    write_zra2_dumps(*this, regs);
    const std::vector<std::string> base = {"compose", path("regs"), path("vram"), path("cram"),
                                           path("o.ppm")};
    EXPECT_EQ(run({"compose", path("regs"), path("vram"), path("cram")}), 2);
    std::string err;
    EXPECT_EQ(
        run({"compose", path("regs"), path("none"), path("cram"), path("o.ppm")}, nullptr, &err),
        1);
    EXPECT_EQ(err, "pellix: compose: cannot read the snapshot files\n");
    // A dump holds both frame buffers of 0x40000 bytes each, and the number after the path picks
    // one. So 2 is a buffer that cannot be read (code 1), while "one" is no number at all (code
    // 2).
    write("fb", std::vector<uint8_t>(0x80000, 0));
    write("shortfb", std::vector<uint8_t>(0x7FFFF, 0));
    struct Case {
        std::vector<std::string> extra;
        int rc;
        std::string err;
    };
    const std::string fbError = "pellix: compose: cannot read the framebuffer dump\n";
    const Case cases[] = {
        {{"--fb", path("fb"), "2"}, 1, fbError},
        {{"--fb", path("shortfb"), "0"}, 1, fbError},
        {{"--fb", path("fb"), "one"}, 2, ""},
        {{"--fb", path("fb")}, 2, ""},
        {{"--zra1"}, 2, ""},
        // A layer asked for is drawn or the command fails: no picture without it.
        {{"--zra1", path("none")},
         1,
         "pellix: compose: cannot read the ZRA1 VRAM dump " + path("none") + "\n"},
        {{"--zra1", path("shortfb")},
         1,
         "pellix: compose: cannot read the ZRA1 VRAM dump " + path("shortfb") + "\n"},
        {{"--userclip", "1,2,3"}, 2, ""},
        {{"--wide"}, 2, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = base;
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        std::string e;
        EXPECT_EQ(run(args, nullptr, &e), c.rc) << c.extra[0];
        // No run in this test succeeds, so o.ppm can exist only if a failing command wrote it.
        if (c.rc == 1) {
            EXPECT_EQ(e, c.err) << c.extra[0];
            EXPECT_FALSE(std::filesystem::exists(path("o.ppm"))) << c.extra[0];
        }
    }
}

TEST_F(ToolCommand, ComposeWritesThePicture) {
    std::vector<uint8_t> regs;
    write_zra2_dumps(*this, regs);
    // Sprites on with priority 7 for priority number 0 (type 0); colour RAM entry 0x34: green.
    regs[0xF1] = 7;
    std::vector<uint8_t> cram(4096, 0);
    // Colour RAM entries are two bytes, so entry 0x34 starts at byte 0x68. 0x03E0 sets the five
    // green bits and no others.
    cram[0x68] = 0x03, cram[0x69] = 0xE0;
    write("regs", regs);
    write("cram", cram);
    write("t", polygon_table());
    std::vector<uint8_t> fb(0x80000, 0);
    // Only the second half is filled. Buffer 0 stays zero, so reading the wrong one would leave
    // the back screen red.
    for (size_t k = 0x40000; k < 0x80000; k += 2) fb[k + 1] = 0x34; // frame buffer 1: all 0x0034
    write("fb", fb);
    const std::vector<std::string> base = {"compose", path("regs"), path("vram"), path("cram")};
    // Runs compose with the common inputs and the extra options, then returns the bytes of the
    // file it wrote. The dumps are read from disk on each call, so a changed register counts only
    // after it is written again.
    const auto picture = [&](const char* out, std::vector<std::string> extra) {
        std::vector<std::string> args = base;
        args.push_back(path(out));
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(run(args), 0) << out;
        return read(out);
    };
    const std::string header = "P6\n320 224\n255\n";
    const std::vector<uint8_t> plain = picture("plain.ppm", {});
    ASSERT_EQ(plain.size(), header.size() + 320 * 224 * 3);
    EXPECT_EQ(std::string(plain.begin(), plain.begin() + long(header.size())), header);
    EXPECT_EQ(plain[header.size()], 248); // red back screen
    const std::vector<uint8_t> withFb = picture("fb.ppm", {"--fb", path("fb"), "1"});
    EXPECT_EQ(withFb[header.size()], 0);
    EXPECT_EQ(withFb[header.size() + 1], 248); // green sprite everywhere
    // --zra1 with --fb: the VRAM dump is drawn, the frame-buffer pixels are ignored.
    const std::vector<uint8_t> both =
        picture("both.ppm", {"--fb", path("fb"), "1", "--zra1", path("t"), "--local", "0,0"});
    // The run without --local gives the same picture, so 0,0 is also the default origin.
    EXPECT_EQ(both, picture("zra1.ppm", {"--zra1", path("t")}));
    EXPECT_EQ(both[header.size()], 248);                  // dot 0 is 0: no sprite there
    // The dot (1,1), the polygon's first corner. Colour RAM entry 0x234 is zero, so the sprite is
    // black there and the red value 0 tells it from the back screen's 248.
    const size_t dot = header.size() + (1 * 320 + 1) * 3; // 0x1234: code 0x234, priority number 0
    EXPECT_EQ(both[dot], 0);
    // --no-offset clears the offset enable word: a back-screen offset of -255 goes away.
    regs[0x111] = 0x20;
    // 0x101 is read as a signed 9-bit number: 257 - 512 = -255. Added to the red of 248 it falls
    // below zero and is held at 0.
    regs[0x114] = 0x01, regs[0x115] = 0x01;
    write("regs", regs);
    EXPECT_EQ(picture("off.ppm", {})[header.size()], 0);
    EXPECT_EQ(picture("nooff.ppm", {"--no-offset"})[header.size()], 248);
    std::string err;
    EXPECT_EQ(run({"compose", path("regs"), path("vram"), path("cram"), dir.path().string()},
                  nullptr, &err),
              1);
    EXPECT_EQ(last_line(err), "pellix: compose: cannot replace " + dir.path().string() +
                                  ": it is not a regular file\n");
}

// A write that runs out of room (a file size limit stands for a full disk)
// fails with its reason and leaves the older output as it was, with no
// temporary file beside it.
TEST_F(ToolCommand, AFailedWriteLeavesTheOlderOutputWhole) {
    std::vector<uint8_t> regs;
    write_zra2_dumps(*this, regs);
    write("t", polygon_table());
    write("old", {'o', 'l', 'd'});
    // Both outputs are larger than the limit set below: 262,144 bytes for the frame buffer and a
    // little over 215,040 for the picture. Both aim at the same older file, so the second run also
    // relies on the first having left it alone.
    const std::vector<std::string> commands[] = {
        {"zra1", path("t"), path("old")},
        {"compose", path("regs"), path("vram"), path("cram"), path("old")},
    };
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args[0]);
        rlimit old_limit{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        // Passing the size limit raises SIGXFSZ, which ends the process by default. Ignored, it
        // lets the write return an error that the command can report.
        auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old_limit;
        // Only the soft limit goes down to 65,536 bytes. The hard limit keeps its value, so the
        // process may raise the soft one again afterwards.
        small.rlim_cur = 64 << 10;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        std::string err;
        const int rc = run(args, nullptr, &err);
        // Limit and handler are put back before anything is checked, so neither a failed
        // expectation nor a later test runs under them.
        setrlimit(RLIMIT_FSIZE, &old_limit);
        std::signal(SIGXFSZ, old_handler);
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(last_line(err),
                  "pellix: " + args[0] + ": cannot write " + path("old") + ": file too large\n");
        EXPECT_EQ(read("old"), (std::vector<uint8_t>{'o', 'l', 'd'}));
        // Looks through the whole directory, as the temporary file's name may carry more than
        // "old.tmp".
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(e.path().filename().string().find("old.tmp"), std::string::npos);
    }
}

} // namespace
} // namespace kel::app
