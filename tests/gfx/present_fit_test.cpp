// Where pictures go in the window and the sizes enhanced pictures are drawn at (no GPU).
#include "gfx/present_fit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace kel::gfx;

TEST(PresentFit, AspectFit) {
    const struct {
        int W, H;
        double a;
        FitRect want;
    } cases[] = {
        {1920, 1080, 4.0 / 3.0, {240, 0, 1440, 1080}}, // pillarbox
        {640, 640, 4.0 / 3.0, {0, 80, 640, 480}},      // letterbox
        {640, 480, 4.0 / 3.0, {0, 0, 640, 480}},       // exact
        {100, 50, 0.0, {0, 0, 100, 50}},               // fill
        {100, 50, -1.0, {0, 0, 100, 50}},              // fill
        {0, 50, 4.0 / 3.0, {0, 0, 0, 50}},             // no target
        {101, 100, 1.0, {0.5f, 0, 100, 100}},          // half pixels stay
    };
    for (const auto& c : cases) EXPECT_EQ(fit_aspect(c.W, c.H, c.a), c.want) << c.W << "x" << c.H;
}

TEST(PresentFit, IntegerFit) {
    const struct {
        int W, H, w, h;
        FitRect want;
    } cases[] = {
        {1920, 1080, 320, 224, {320, 92, 1280, 896}}, // 4x, whole-number halves
        {661, 461, 320, 224, {10, 6, 640, 448}},      // 2x, the odd pixel to the right and below
        {300, 200, 320, 224, fit_aspect(300, 200, 320.0 / 224.0)}, // smaller than 1x
        {0, 200, 320, 224, {}},
        {300, 200, 0, 224, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fit_integer(c.W, c.H, c.w, c.h), c.want) << c.W << "x" << c.H;
    PresentOptions o;
    o.aspect = 2.0;
    EXPECT_EQ(original_rect(400, 400, 320, 224, o), (FitRect{0, 100, 400, 200}));
    o.integerScale = true;
    EXPECT_EQ(original_rect(400, 400, 320, 224, o), (FitRect{40, 88, 320, 224}));
}

TEST(PresentFit, EnhancedSizesAndRectangles) {
    const struct {
        const char* name;
        int W, H, nw, nh, resolution;
        int top, bottom;
        bool modern;
        int tw, th;
        FitRect rect;
    } cases[] = {
        // 1080 is not a multiple of 224: drawn at round(4.82) = 5 times.
        {"window", 1920, 1080, 320, 224, -1, 0, 0, false, 1600, 1120, {240, 0, 1440, 1080}},
        {"window modern", 1920, 1080, 320, 224, -1, 0, 0, true, 1440, 1080, {240, 0, 1440, 1080}},
        {"window multiple", 1280, 960, 320, 240, -1, 0, 0, false, 1280, 960, {0, 0, 1280, 960}},
        {"12 times", 1920, 1080, 320, 224, 12, 0, 0, false, 2560, 1792, {240, 0, 1440, 1080}},
        {"3 times", 800, 600, 352, 240, 3, 0, 0, false, 1056, 720, {0, 0, 800, 600}},
        {"native", 800, 600, 320, 224, 0, 0, 0, false, 320, 224, {0, 0, 800, 600}},
        {"below native", 800, 600, 320, 224, -5, 0, 0, false, 320, 224, {0, 0, 800, 600}},
        // A small window still draws at least the native size.
        {"small window", 100, 75, 320, 240, -1, 0, 0, false, 320, 240, {0, 0, 100, 75}},
        // Rows hidden: s = 1080 / 208; the 224 rows then overfill the 1080.
        {"rows hidden", 1920, 1080, 320, 224, -1, 8, 8, false, 1600, 1120, {240, -42, 1440, 1163}},
        {"rows hidden modern",
         1920,
         1080,
         320,
         224,
         -1,
         8,
         8,
         true,
         1440,
         1163,
         {240, -42, 1440, 1163}},
        {"all rows hidden",
         1920,
         1080,
         320,
         224,
         2,
         112,
         112,
         false,
         640,
         448,
         {240, 0, 1440, 1080}},
    };
    for (const auto& c : cases) {
        PresentOptions o;
        o.aspect = 4.0 / 3.0;
        o.hiddenTop = c.top;
        o.hiddenBottom = c.bottom;
        const EnhancedFit f = enhanced_fit(c.W, c.H, c.nw, c.nh, c.resolution, o, c.modern);
        EXPECT_EQ(f.width, c.tw) << c.name;
        EXPECT_EQ(f.height, c.th) << c.name;
        EXPECT_EQ(f.rect, c.rect) << c.name;
    }
    // A 1 x 1 swap chain with an aspect wider than 2:1: each side of the
    // rectangle and of the modern picture is at least 1, never 0.
    for (const double aspect : {2.5, 0.4}) {
        PresentOptions wide;
        wide.aspect = aspect;
        for (const bool modern : {true, false}) {
            const EnhancedFit tiny = enhanced_fit(1, 1, 320, 224, -1, wide, modern);
            EXPECT_GE(tiny.width, 1) << aspect << modern;
            EXPECT_GE(tiny.height, 1) << aspect << modern;
            EXPECT_EQ(tiny.rect, (FitRect{0, 0, 1, 1})) << aspect << modern;
        }
        EXPECT_EQ(enhanced_fit(1, 1, 320, 224, -1, wide, true).width, 1);
        EXPECT_EQ(enhanced_fit(1, 1, 320, 224, -1, wide, true).height, 1);
    }

    // The rounded rectangle of a window that does not divide evenly.
    PresentOptions o;
    o.aspect = 4.0 / 3.0;
    const EnhancedFit f = enhanced_fit(1001, 700, 320, 224, -1, o, false);
    EXPECT_EQ(f.rect, (FitRect{34, 0, 933, 700})); // x 33.83, width 933.33
    EXPECT_EQ(f.height, 3 * 224);                  // 700 / 224 = 3.125
}

TEST(PresentFit, RoundEvenTakesHalvesToTheEvenNeighbour) {
    const struct {
        double v, want;
    } cases[] = {{0.5, 0},  {1.5, 2},  {2.5, 2}, {-0.5, -0},  {-1.5, -2},        {-2.5, -2},
                 {2.49, 2}, {2.51, 3}, {3.0, 3}, {-2.51, -3}, {1e15 + 0.5, 1e15}};
    for (const auto& c : cases) EXPECT_EQ(roundEven(c.v), c.want) << c.v;
}

} // namespace
