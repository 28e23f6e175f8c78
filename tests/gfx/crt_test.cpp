// The CRT pass off-screen (crtPicture) against the CPU reference, its constants and its upload.
#include "support/crt_reference.h"
#include "support/renderer_fixture.h"

#include "gfx/present_fit.h"

#include <algorithm>
#include <cstdlib>

namespace {

using namespace kel::gfx;

// A native picture of w x h dots of varied colours, drawn n times as large (as the scaled
// display holds it).
Rgb24Picture scaled_picture(int w, int h, int n, uint32_t seed) {
    // The picture depends on nothing but its arguments, so a given seed gives the same picture on
    // every run and another seed a different one.
    Rgb24Picture p;
    p.width = w * n;
    p.height = h * n;
    // The product is formed as size_t, which keeps large pictures from overflowing int.
    p.pixels.resize(size_t(p.width) * p.height * 3);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            for (int k = 0; k < 3; ++k) {
                // Dividing by n first makes all n x n pixels of a dot equal. The factors for x, y
                // and channel differ so that neighbours and colours vary, and the unsigned product
                // wraps harmlessly.
                uint32_t z = uint32_t((x / n) * 73 + (y / n) * 151 + k * 37) * 2654435761u + seed;
                z ^= z >> 15;
                p.pixels[(size_t(y) * p.width + x) * 3 + k] = uint8_t(z >> 3);
            }
    return p;
}

TEST(CrtConstants, ClampsAndTheBeamOffDefaults) {
    // Most inputs lie outside their range on purpose, some above and some below. The second round
    // further down tests the opposite ends.
    CrtParams crt;
    crt.mask = 7;
    crt.strength = 1.5f;
    crt.persistence = 0.0f;
    crt.brightness = -2.0f;
    crt.refreshesPerField = 2.5f;
    BeamParams beam;
    beam.span = 0.25f;
    beam.phase = -0.75f;
    beam.late = true;
    beam.index = -3;
    CrtConstants c = crt_constants(12, 13, {1, 2, 3, 4}, 352, 224, crt, beam);
    EXPECT_EQ(c.current, 12u);
    EXPECT_EQ(c.previous, 13u);
    EXPECT_EQ(c.rect[3], 4.0f);
    EXPECT_EQ(c.nativeHeight, 224.0f);
    EXPECT_EQ(c.nativeWidth, 352.0f);
    EXPECT_EQ(c.mask, 3);
    EXPECT_EQ(c.strength, 1.0f);
    // Persistence is held between 0.0001 and 0.99, so neither 0 nor 1 reaches the shader.
    EXPECT_EQ(c.persistence, 0.0001f);
    EXPECT_EQ(c.brightness, 0.0f);
    // A span below 1 is raised to 1, while phase and index pass through even when negative.
    EXPECT_EQ(c.span, 1.0f);
    EXPECT_EQ(c.refreshesPerField, 2.5f); // unchanged
    EXPECT_EQ(c.phase, -0.75f);
    EXPECT_EQ(c.index, -3);
    EXPECT_EQ(c.late, 1);
    crt.mask = -1;
    crt.persistence = 1.0f;
    crt.strength = -0.5f;
    // A default BeamParams gives span 1 and late 0, the same neutral values as the picture cases
    // without a beam use.
    c = crt_constants(0, 0, {}, 1, 1, crt, BeamParams{});
    EXPECT_EQ(c.mask, 0);
    EXPECT_EQ(c.persistence, 0.99f);
    EXPECT_EQ(c.strength, 0.0f);
    EXPECT_EQ(c.span, 1.0f);
    EXPECT_EQ(c.late, 0);
}

class CrtPass : public gfx_test::RendererTest {};

TEST_F(CrtPass, TheSecondUploadStartsOnA64KBoundary) {
    // At four bytes a texel the first picture takes 320 * 240 * 4 = 307200 bytes. The next
    // multiple of 65536 is 327680, where the second must start.
    const CrtUpload u = crt_upload_layouts(*r->device(), 320, 240);
    EXPECT_EQ(u.layouts[0].offset, 0u);
    EXPECT_EQ(u.layouts[1].offset, 327680u);
    EXPECT_EQ(u.size, 327680u + u.layouts[1].size);
}

TEST_F(CrtPass, PicturesMatchTheReference) {
    // Both pictures have 16 x 12 dots at double size but different seeds, so mixing up current and
    // previous would change the result.
    const Rgb24Picture current = scaled_picture(16, 12, 2, 1),
                       previous = scaled_picture(16, 12, 2, 9);
    struct Case {
        const char* name;
        int outWidth, outHeight;
        int rect[4];
        int mask;
        float strength;
        float refreshes, phase, span;
        bool late;
        int index;
    };
    // Output height over 12 gives the rows for each dot line: 4 in the aperture case, 5 at height
    // 60 and 9 in the large ones. A refresh count of 0 leaves the beam out, and the last two cases
    // turn it on.
    const Case cases[] = {
        {"no mask", 80, 70, {0, 5, 80, 60}, 0, 0.7f, 0, 0, 1, false, 0},
        {"slot mask", 80, 60, {0, 0, 80, 60}, 2, 0.7f, 0, 0, 1, false, 0},
        {"slot mask, large", 144, 108, {0, 0, 144, 108}, 2, 1.0f, 0, 0, 1, false, 0},
        {"shadow mask, large", 144, 108, {0, 0, 144, 108}, 3, 0.5f, 0, 0, 1, false, 0},
        {"aperture mask below 4.5 rows", 64, 48, {0, 0, 64, 48}, 1, 0.7f, 0, 0, 1, false, 0},
        {"beam", 80, 60, {0, 0, 80, 60}, 1, 0.7f, 2.5f, 0.4f, 1.0f, false, 5},
        {"beam late, long span", 80, 60, {0, 0, 80, 60}, 0, 0.3f, 4.0f, 1.7f, 2.5f, true, 77},
    };
    std::string error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CrtParams crt;
        crt.mode = 1;
        crt.mask = c.mask;
        crt.strength = c.strength;
        crt.refreshesPerField = c.refreshes;
        crt.persistence = 0.3f;
        crt.brightness = 0.6f;
        BeamParams beam;
        beam.phase = c.phase;
        beam.span = c.span;
        beam.late = c.late;
        beam.index = c.index;
        Rgb24Picture gpu;
        ASSERT_TRUE(r->crtPicture(current, &previous, 16, 12, c.outWidth, c.outHeight, c.rect, crt,
                                  beam, gpu, error))
            << error;
        // The reference receives the same numbers as the GPU pass. A value changed on one side has
        // to be changed on the other, including the fixed persistence and brightness.
        gfx_test::CrtInputs in;
        in.current = &current;
        in.previous = &previous;
        in.nativeWidth = 16;
        in.nativeHeight = 12;
        in.outWidth = c.outWidth;
        in.outHeight = c.outHeight;
        for (int k = 0; k < 4; ++k) in.rect[k] = c.rect[k];
        in.mask = c.mask;
        in.strength = c.strength;
        in.refreshes = c.refreshes;
        in.phase = c.phase;
        in.persistence = 0.3;
        in.span = c.span;
        in.brightness = 0.6;
        in.index = c.index;
        in.late = c.late;
        const Rgb24Picture ref = gfx_test::reference_crt(in);
        ASSERT_EQ(gpu.pixels.size(), ref.pixels.size());
        int worst = 0, lit = 0;
        for (size_t i = 0; i < ref.pixels.size(); ++i) {
            // Tracks the largest difference in any colour byte. Up to 2 steps are allowed because
            // the GPU and the CPU round differently.
            worst = std::max(worst, std::abs(int(gpu.pixels[i]) - int(ref.pixels[i])));
            lit += ref.pixels[i] > 16;
        }
        EXPECT_LE(worst, 2);
        // At least a quarter of the bytes must exceed 16, otherwise two black pictures would pass
        // as equal.
        EXPECT_GT(lit, int(ref.pixels.size() / 4)); // the fixture shows something
    }
}

TEST_F(CrtPass, APreviousPictureOfAnotherSizeIsReplacedByThePicture) {
    // The second picture is 16 pixels wide instead of 32, so it cannot serve as the previous
    // field.
    const Rgb24Picture current = scaled_picture(16, 12, 2, 1), other = scaled_picture(8, 12, 2, 9);
    CrtParams crt;
    crt.mode = 1;
    crt.refreshesPerField = 2.0f;
    const int rect[4] = {0, 0, 32, 24};
    Rgb24Picture a, b;
    std::string error;
    ASSERT_TRUE(r->crtPicture(current, &other, 16, 12, 32, 24, rect, crt, {}, a, error)) << error;
    // Passing the current picture as its own previous one defines the expected result for the
    // mismatched size.
    ASSERT_TRUE(r->crtPicture(current, &current, 16, 12, 32, 24, rect, crt, {}, b, error)) << error;
    EXPECT_EQ(a.pixels, b.pixels);
    Rgb24Picture bad = current;
    // A 32 x 24 picture needs 2304 bytes. With 10 the call must fail with a message before the
    // data is used.
    bad.pixels.resize(10);
    EXPECT_FALSE(r->crtPicture(bad, nullptr, 16, 12, 32, 24, rect, crt, {}, a, error));
    EXPECT_EQ(error, "the picture's data is not width x height x 3 bytes");
    // A null previous picture is passed here too, but the reported error concerns the missing
    // rectangle.
    EXPECT_FALSE(r->crtPicture(current, nullptr, 16, 12, 32, 24, nullptr, crt, {}, a, error));
    EXPECT_EQ(error, "no rectangle to fill");
}

} // namespace
