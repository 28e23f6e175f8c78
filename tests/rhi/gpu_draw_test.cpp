// Pipelines, passes, root constants and buffers, samplers, blends, barriers inside passes,
// dispatches, timestamps and scopes on the software Vulkan driver.
#include "gpu_fixture.h"
#include "rhi_test_shaders.h"

#include <chrono>
#include <cmath>

namespace rhi_test {
namespace {

namespace sh = rhi_test_shaders;

Shader shader(const char* name, const uint32_t* code, uint64_t size) {
    Shader s;
    s.name = name;
    s.bytecode = code;
    s.size = size;
    return s;
}
// The argument serves three times: as the name shown in errors, as the bytecode array and, with
// _size appended, as its length.
#define SHADER(n) shader(#n, sh::n, sh::n##_size)

// Slots keep the order of the list, which must fit the fixed slots array. The name is kept as a
// pointer, so it has to outlive the layout. Layouts start out as graphics ones; ComputeDispatch
// clears the flag afterwards.
Layout make_layout(const char* name, std::initializer_list<LayoutSlot> slots) {
    Layout l;
    l.name = name;
    l.graphics = true;
    for (const LayoutSlot& s : slots) l.slots[l.slotCount++] = s;
    return l;
}

// A slot gives its kind, register, number of constants and visibility; buffer slots have a count
// of 0.
const Layout kColor = make_layout("color", {{SlotKind::RootConstants, 0, 4, 2}});
const Layout kUint = make_layout("uint", {{SlotKind::RootConstants, 0, 1, 2}});
// Constants and buffer both sit at register 0. They do not clash, because setConstants and
// setBuffer look a register up together with the slot kind.
const Layout kRecord =
    make_layout("record", {{SlotKind::RootConstants, 0, 2, 2}, {SlotKind::RootSrv, 0, 0, 2}});
const Layout kSample = make_layout("sample", {{SlotKind::RootConstants, 0, 4, 2}});
const Layout kStore =
    make_layout("store", {{SlotKind::RootConstants, 0, 2, 7}, {SlotKind::RootUav, 0, 0, 7}});
const Layout kTriangle = make_layout("triangle", {{SlotKind::RootConstants, 0, 12, 7}});

class GpuDraw : public Gpu {
  protected:
    // Fills in colour target 0 only and leaves the other formats at their defaults. The
    // description points at l, so the layout must be alive during the call.
    std::shared_ptr<Pipeline> pipeline(const Layout& l, Shader vs, Shader ps, Format target,
                                       BlendTarget blend = {}, Cull cull = Cull::CullNone) {
        GraphicsPipelineDesc d;
        d.layout = &l;
        d.vs = vs;
        d.ps = ps;
        d.colorFormats[0] = target;
        d.blend[0] = blend;
        d.cull = cull;
        return dev->graphicsPipeline(d);
    }

    // UseCopySrc is what lets readback copy the result out after the draw.
    std::shared_ptr<Texture> target(Format f, uint32_t w = 64, uint32_t h = 64) {
        return texture(f, w, h, UseRenderTarget | UseCopySrc | UseSampled, "target");
    }

    // Entry 0 of the attachments is the colour target and entry 4 the depth one; zeroed entries
    // have no texture and are unused. Without clear, the old contents are loaded, so the caller
    // must either cover the whole target or have filled it before. A clear puts c0 into all four
    // channels.
    void beginOn(CommandList* cl, Texture* t, bool clear = false, float c0 = 0) {
        Attachment a[5] = {};
        a[0].texture = t;
        a[0].load = clear ? LoadOp::Clear : LoadOp::Load;
        for (float& c : a[0].color) c = c0;
        // The change of use is recorded before beginPass, so that the target is ready when the
        // pass loads or clears it.
        cl->use(t, UseRenderTarget);
        cl->beginPass(a);
        cl->setViewport({0, 0, float(t->desc.width), float(t->desc.height), 0, 1});
        cl->setScissor({0, 0, int32_t(t->desc.width), int32_t(t->desc.height)});
    }

    // Draws one full-target triangle with the colour pipeline over a cleared target.
    std::vector<uint8_t> blendOnto(const BlendTarget& b, const float dst[4], const float src[4],
                                   float factor = 0) {
        auto p = pipeline(kColor, SHADER(fullscreen_vert), SHADER(color_frag), Format::RGBA8, b);
        auto t = target(Format::RGBA8, 8, 8);
        CommandList* cl = dev->begin();
        cl->use(t.get(), UseRenderTarget);
        // beginOn can only clear all channels to one value, so dst is put down by a separate
        // clear; the pass then loads it as the destination of the blend.
        cl->clearRenderTarget(t.get(), dst);
        beginOn(cl, t.get());
        cl->setPipeline(*p);
        // Matters only to blends that use BlendConstant or InvBlendConstant; for the others the
        // value is ignored.
        cl->setBlendFactor(factor);
        cl->setConstants(0, src, 4);
        cl->draw(3, 0, 1, 0);
        cl->endPass();
        run(cl);
        auto px = readback(*t);
        // The triangle covers the target with one colour, so the first pixel stands for all of
        // them.
        return {px.begin(), px.begin() + 4};
    }
};

void expect_near(const std::vector<uint8_t>& got, std::initializer_list<int> want, int tol = 1) {
    // A wrong size leaves this helper before got is indexed out of range; the calling test goes on
    // with its next check.
    ASSERT_EQ(got.size(), want.size());
    size_t i = 0;
    for (int w : want) {
        EXPECT_NEAR(got[i], w, tol) << "channel " << i;
        ++i;
    }
}

TEST_F(GpuDraw, UintClears) {
    auto a = target(Format::R16U);
    auto b = target(Format::R32U);
    auto c = target(Format::R16U, 16, 16);
    CommandList* cl = dev->begin();
    cl->use(a.get(), UseRenderTarget);
    cl->use(b.get(), UseRenderTarget);
    // The clear colour is given as floats but must arrive as whole numbers: 70000.5 is cut to
    // 70000. That value is also above 65535, so a 16-bit path would show.
    const float va[4] = {1234, 0, 0, 0}, vb[4] = {70000.5f, 0, 0, 0};
    cl->clearRenderTarget(a.get(), va);
    cl->clearRenderTarget(b.get(), vb);
    // The same conversion by the other route, the load operation of a pass instead of
    // clearRenderTarget.
    beginOn(cl, c.get(), true, 4321);
    cl->endPass();
    run(cl);
    for (uint16_t v : readback_as<uint16_t>(*a)) ASSERT_EQ(v, 1234);
    for (uint32_t v : readback_as<uint32_t>(*b)) ASSERT_EQ(v, 70000u);
    for (uint16_t v : readback_as<uint16_t>(*c)) ASSERT_EQ(v, 4321);
}

TEST_F(GpuDraw, RootConstantsColourTheTarget) {
    auto p = pipeline(kColor, SHADER(fullscreen_vert), SHADER(color_frag), Format::RGBA8);
    auto t = target(Format::RGBA8);
    CommandList* cl = dev->begin();
    beginOn(cl, t.get(), true);
    // The pipeline has to be bound before the constants, since setConstants finds its register
    // through the layout of the bound pipeline.
    cl->setPipeline(*p);
    // In 8 bits these are 0.25 * 255 = 63.75, 0.5 * 255 = 127.5 and 0.75 * 255 = 191.25, hence 64,
    // 128 and 191 with a tolerance of 1; alpha must be exactly 255.
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    cl->setConstants(0, color, 4);
    cl->draw(3, 0, 1, 0);
    cl->endPass();
    run(cl);
    const auto px = readback(*t);
    for (size_t i = 0; i < px.size(); i += 4)
        ASSERT_TRUE(std::abs(px[i] - 64) <= 1 && std::abs(px[i + 1] - 128) <= 1 &&
                    std::abs(px[i + 2] - 191) <= 1 && px[i + 3] == 255)
            << i;
}

TEST_F(GpuDraw, UnsignedTargetsTakeShaderValues) {
    auto p16 = pipeline(kUint, SHADER(fullscreen_vert), SHADER(uint_out_frag), Format::R16U);
    auto p32 = pipeline(kUint, SHADER(fullscreen_vert), SHADER(uint_out_frag), Format::R32U);
    auto a = target(Format::R16U, 16, 16), b = target(Format::R32U, 16, 16);
    CommandList* cl = dev->begin();
    // Both bases lie above the signed maximum of their width, and base + 255 still fits. Near
    // 3000000000 floats are 256 apart, so a value that passed through a float would lose the pixel
    // index.
    const uint32_t base16 = 40000, base32 = 3000000000u;
    beginOn(cl, a.get());
    cl->setPipeline(*p16);
    cl->setConstants(0, &base16, 1);
    cl->draw(3, 0, 1, 0);
    cl->endPass();
    beginOn(cl, b.get());
    cl->setPipeline(*p32);
    cl->setConstants(0, &base32, 1);
    cl->draw(3, 0, 1, 0);
    cl->endPass();
    run(cl);
    const auto va = readback_as<uint16_t>(*a);
    const auto vb = readback_as<uint32_t>(*b);
    // Pixels come back row by row, so i is x + 16 * y, the amount the shader adds to the base.
    for (uint32_t i = 0; i < 256; ++i) {
        ASSERT_EQ(va[i], base16 + i);
        ASSERT_EQ(vb[i], base32 + i);
    }
}

TEST_F(GpuDraw, RootBufferAtARecordOffset) {
    // Four records of 184 bytes; record r holds the words 1000 r + w.
    std::vector<uint32_t> words(4 * 46);
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t w = 0; w < 46; ++w) words[r * 46 + w] = 1000 * r + w;
    auto up = buffer(words.size() * 4, Memory::Upload, words.data());
    BufferDesc gd;
    gd.size = words.size() * 4;
    gd.name = "records";
    auto records = dev->createBuffer(gd);
    auto p = pipeline(kRecord, SHADER(fullscreen_vert), SHADER(record_frag), Format::R32U);
    auto t = target(Format::R32U, 64, 2);
    CommandList* cl = dev->begin();
    cl->use(records.get(), UseCopyDst);
    cl->copyBuffer(*records, 0, *up, 0, gd.size);
    // Moves the records from copy destination to shader reading, so that the draw sees the
    // finished copy.
    cl->use(records.get(), UseSampled);
    beginOn(cl, t.get());
    cl->setPipeline(*p);
    const uint32_t f = 3, pc[2] = {f, 64};
    cl->setConstants(0, pc, 2);
    // The offset is in bytes: record 3 starts at 184 * 3 = 552. The last argument picks the slot
    // kind, false for the read-only buffer and true for the writable one in kStore.
    cl->setBuffer(0, records.get(), 184 * f, false);
    cl->draw(3, 0, 1, 0);
    cl->endPass();
    run(cl);
    const auto v = readback_as<uint32_t>(*t);
    // The word index wraps after the 46 words of a record and the shader adds f once more. At x =
    // 50 that is 3000 + 50 % 46 + 3 = 3007.
    for (uint32_t x = 0; x < 64; ++x) ASSERT_EQ(v[x], 1000 * f + x % 46 + f) << x;
}

TEST_F(GpuDraw, EachSampler) {
    // A 2 x 2 texture: red, green / blue, white; row 0 is read.
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    auto tex = texture(Format::RGBA8, 2, 2, UseSampled | UseCopyDst, "2x2");
    upload(*tex, texels);
    auto set = dev->createDescriptorSet(2, "samples");
    // The texture goes into entry 1, not 0, so a shader index that misses the offset within the
    // set would not find it.
    set->set(1, tex.get(), TextureView{}, ViewKind::Srv);
    auto p = pipeline(kSample, SHADER(fullscreen_vert), SHADER(sample_frag), Format::RGBA8);
    std::vector<std::vector<uint8_t>> results;
    // Samplers 0 and 1 are point, 2 and 3 linear, 4 and 5 anisotropic; the even one of each pair
    // clamps and the odd one wraps. Each draws into its own target.
    for (uint32_t s = 0; s < 6; ++s) {
        // With 16 pixels, u runs to almost 2, as pixel x samples at (x + 0.5) / 8. From pixel 8 on
        // u is past 1, where clamping and wrapping differ.
        auto t = target(Format::RGBA8, 16, 1);
        CommandList* cl = dev->begin();
        cl->use(tex.get(), UseSampled);
        beginOn(cl, t.get());
        cl->setPipeline(*p);
        const uint32_t pc[4] = {set->baseIndex() + 1, s, 0, 0};
        cl->setConstants(0, pc, 4);
        cl->draw(3, 0, 1, 0);
        cl->endPass();
        run(cl);
        results.push_back(readback(*t));
    }
    // Red, green and blue of pixel x for sampler s; alpha is 255 in all the texels and is left
    // out.
    auto px = [&](uint32_t s, uint32_t x) {
        return std::vector<uint8_t>(results[s].begin() + 4 * x, results[s].begin() + 4 * x + 3);
    };
    // Pixel 9 reads u = 1.1875: clamp gives the last texel, wrap the first.
    expect_near(px(0, 9), {0, 255, 0}, 0);
    expect_near(px(1, 9), {255, 0, 0}, 0);
    expect_near(px(0, 0), {255, 0, 0}, 0);
    // Linear at (0.0625, 0.0625): clamped to the edge it is red; wrapped it takes in the far
    // column (green) and row (blue, white).
    expect_near(px(2, 0), {255, 0, 0});
    // In texels the sample lies at 0.125, so the near texel weighs 0.625 and the wrapped one 0.375
    // on each axis. Red gets 0.3906 and white 0.1406, so the red channel is 0.5313 * 255 = 135;
    // green and blue get 0.2344 + 0.1406 = 0.375, which is 96.
    expect_near(px(3, 0), {135, 96, 96}, 2); // and the wrapped row (blue, white)
    // Anisotropic samplers filter like the linear ones for this footprint.
    for (uint32_t x = 0; x < 16; ++x) {
        expect_near(px(4, x), {px(2, x)[0], px(2, x)[1], px(2, x)[2]}, 2);
        expect_near(px(5, x), {px(3, x)[0], px(3, x)[1], px(3, x)[2]}, 2);
    }
}

TEST_F(GpuDraw, UnsignedTexturesThroughTheHeap) {
    std::vector<uint16_t> values(16 * 16);
    // Multiples of 257 spread the 256 texels over the full 16-bit range, from 0 to 255 * 257 =
    // 65535, with no value twice.
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint16_t>(i * 257);
    auto tex = texture(Format::R16U, 16, 16, UseSampled | UseCopyDst, "sprites");
    upload(*tex, values.data());
    auto set = dev->createDescriptorSet(11, "renderer");
    // Uses the last of the 11 entries; the shader gets the absolute heap index, so the base of the
    // set has to be added.
    set->set(10, tex.get(), TextureView{}, ViewKind::Srv);
    Layout l = make_layout("fetch", {{SlotKind::RootConstants, 0, 1, 2}});
    auto p = pipeline(l, SHADER(fullscreen_vert), SHADER(fetch_u_frag), Format::R16U);
    // The target has the size of the texture, so each pixel fetches one texel and the whole image
    // can be compared.
    auto t = target(Format::R16U, 16, 16);
    CommandList* cl = dev->begin();
    cl->use(tex.get(), UseSampled);
    beginOn(cl, t.get());
    cl->setPipeline(*p);
    const uint32_t index = set->baseIndex() + 10;
    cl->setConstants(0, &index, 1);
    cl->draw(3, 0, 1, 0);
    cl->endPass();
    run(cl);
    EXPECT_EQ(readback_as<uint16_t>(*t), values);
}

TEST_F(GpuDraw, HeapEntriesChangeBetweenDrawsAndForgetDestroyedTextures) {
    std::vector<uint16_t> a(16 * 16, 11), b(16 * 16, 22);
    auto ta = texture(Format::R16U, 16, 16, UseSampled | UseCopyDst, "a");
    auto tb = texture(Format::R16U, 16, 16, UseSampled | UseCopyDst, "b");
    upload(*ta, a.data());
    upload(*tb, b.data());
    auto set = dev->createDescriptorSet(1, "one");
    Layout l = make_layout("fetch", {{SlotKind::RootConstants, 0, 1, 2}});
    auto p = pipeline(l, SHADER(fullscreen_vert), SHADER(fetch_u_frag), Format::R16U);
    auto first = target(Format::R16U, 16, 16), second = target(Format::R16U, 16, 16);
    // Both draws pass this same index; only the texture behind the heap entry changes between
    // them.
    const uint32_t index = set->baseIndex();
    CommandList* cl = dev->begin();
    // Both textures are made readable up front, because the list samples each of them at some
    // point.
    cl->use(ta.get(), UseSampled);
    cl->use(tb.get(), UseSampled);
    set->set(0, ta.get(), TextureView{}, ViewKind::Srv);
    beginOn(cl, first.get());
    cl->setPipeline(*p);
    cl->setConstants(0, &index, 1);
    cl->draw(3, 0, 1, 0);
    cl->endPass();
    // Rewriting the entry while the list records: the next draw sees the new texture, the one
    // before keeps the old.
    set->set(0, tb.get(), TextureView{}, ViewKind::Srv);
    beginOn(cl, second.get());
    cl->setPipeline(*p);
    cl->setConstants(0, &index, 1);
    cl->draw(3, 0, 1, 0);
    cl->endPass();
    run(cl);
    EXPECT_EQ(readback_as<uint16_t>(*first), a);
    EXPECT_EQ(readback_as<uint16_t>(*second), b);
    // A destroyed texture leaves an empty entry behind, and later lists stay valid.
    tb.reset();
    cl = dev->begin();
    beginOn(cl, second.get());
    cl->setPipeline(*p);
    cl->setConstants(0, &index, 1);
    cl->draw(3, 0, 1, 0);
    cl->endPass();
    run(cl);
    // The target still held 22 from the earlier draw and is loaded, not cleared, so a 0 shows that
    // the draw ran and read an empty entry.
    EXPECT_EQ(readback_as<uint16_t>(*second)[0], 0);
}

TEST_F(GpuDraw, IndirectDraw) {
    auto sig = dev->indirectSignature(kUint, 0, 1);
    auto p = pipeline(kUint, SHADER(fullscreen_vert), SHADER(uint_out_frag), Format::R32U);
    const uint32_t indices[3] = {0, 1, 2};
    const uint32_t args[6] = {0, 3, 1, 0, 0, 0}; // one constant, then the indexed draw
    auto ib = buffer(sizeof indices, Memory::Upload, indices);
    auto ab = buffer(sizeof args, Memory::Upload, args);
    auto t = target(Format::R32U, 16, 16);
    CommandList* cl = dev->begin();
    beginOn(cl, t.get());
    cl->setPipeline(*p);
    const uint32_t base = 500;
    cl->setConstants(0, &base, 1);
    cl->setIndexBuffer(ib.get(), 0, sizeof indices);
    cl->executeIndirect(*sig, 1, *ab, 0);
    // One command takes 6 words, 24 bytes, which is all the buffer holds. The refused call must
    // leave the list usable, as it is still ended and run below.
    EXPECT_THROW(cl->executeIndirect(*sig, 2, *ab, 0), Error); // past the arguments
    cl->endPass();
    run(cl);
    // Pixel 17 is x = 1, y = 1 on a target 16 wide. The 500 set by setConstants is part of the
    // sum, so it must survive the indirect call.
    EXPECT_EQ(readback_as<uint32_t>(*t)[17], 500u + 1 + 16);
}

TEST_F(GpuDraw, VertexAndIndexBuffers) {
    VertexAttribute pos;
    pos.semantic = "POSITION";
    pos.format = static_cast<uint8_t>(AttributeFormat::Float2);
    GraphicsPipelineDesc d;
    d.layout = &kColor;
    d.vs = SHADER(vertex_vert);
    d.ps = SHADER(color_frag);
    // The description only points at the attribute, so pos must live until graphicsPipeline has
    // returned.
    d.attributes = &pos;
    d.attributeCount = 1;
    d.colorFormats[0] = Format::RGBA8;
    auto p = dev->graphicsPipeline(d);
    // Two vertices of padding, then a triangle over the left half (stride 12 bytes).
    const float v[15] = {9, 9, 0, 9, 9, 0, -1, -1, 0, 0, -1, 0, -1, 3, 0};
    // Indices 2 to 4 skip the two padding vertices at (9, 9). Ignoring the index buffer would draw
    // with those instead.
    const uint32_t idx[3] = {2, 3, 4};
    auto vb = buffer(sizeof v, Memory::Upload, v);
    auto ib = buffer(sizeof idx, Memory::Upload, idx);
    auto t = target(Format::RGBA8, 8, 8);
    CommandList* cl = dev->begin();
    beginOn(cl, t.get(), true);
    cl->setPipeline(*p);
    const float c[4] = {0, 1, 0, 1};
    cl->setConstants(0, c, 4);
    // Buffer, offset, size and stride in bytes. The attribute reads 8 of every 12 bytes, so a
    // stride taken from the format alone would misplace the vertices.
    const VertexBufferBinding vbb{vb.get(), 0, sizeof v, 12};
    cl->setVertexBuffers(0, &vbb, 1);
    cl->setIndexBuffer(ib.get(), 0, sizeof idx);
    cl->drawIndexed(3, 0, 0, 1, 0);
    cl->endPass();
    run(cl);
    const auto px = readback(*t);
    // Green of pixel (1, 4), at byte 4 * (8 * 4 + 1) + 1 = 133. Pixel (6, 4) below keeps the 0 of
    // the clear.
    EXPECT_EQ(px[4 * (8 * 4 + 1) + 1], 255); // left half drawn
    EXPECT_EQ(px[4 * (8 * 4 + 6) + 1], 0);   // right half not
}

TEST_F(GpuDraw, MipLevelCopies) {
    // A layout of width 0 copies a whole mip level: mip 1 of a 5 x 3 texture is 2 x 1.
    auto t = texture(Format::RGBA8, 5, 3, UseSampled | UseCopyDst | UseCopySrc, "mips", 2);
    // The sizes of mip 1 are halved and rounded down: 5 gives 2 and 3 gives 1, so the level is two
    // texels, or 8 bytes.
    CopyLayout l = dev->copyLayout(Format::RGBA8, 2, 1, 0);
    l.width = l.height = 0;
    const uint32_t texels[2] = {0x11223344u, 0x55667788u};
    auto up = buffer(l.offset + 8, Memory::Upload, texels);
    auto rb = buffer(l.offset + 8, Memory::Readback);
    CommandList* cl = dev->begin();
    // The last argument limits the change of use to mip 1, the only level that is copied.
    cl->use(t.get(), UseCopyDst, 1);
    cl->copyBufferToTexture(*t, 1, *up, l);
    // Mips 0 and 1 exist, so 2 is refused, and recording then goes on with the same list.
    EXPECT_THROW(cl->copyBufferToTexture(*t, 2, *up, l), Error); // past the mips
    cl->use(t.get(), UseCopySrc, 1);
    cl->copyTextureToBuffer(*rb, l, *t, 1);
    run(cl);
    // Comparing from the start of the mapping relies on the layout beginning at offset 0.
    EXPECT_EQ(std::memcmp(rb->mapped, texels, 8), 0);
}

TEST_F(GpuDraw, DepthTestAndStencilClear) {
    for (Format df : {Format::D32, Format::D32S8}) {
        GraphicsPipelineDesc d;
        d.layout = &kTriangle;
        d.vs = SHADER(triangle_vert);
        d.ps = SHADER(tri_color_frag);
        d.colorFormats[0] = Format::RGBA8;
        d.depthFormat = df;
        d.depthTest = true;
        // Without depth writes the second triangle would still be tested against the cleared 1.0
        // and would pass.
        d.depthWrite = true;
        d.depthCompare = Compare::Less;
        auto p = dev->graphicsPipeline(d);
        auto color = target(Format::RGBA8, 8, 8);
        auto depth = texture(df, 8, 8, UseDepth, "depth");
        CommandList* cl = dev->begin();
        cl->use(depth.get(), UseDepth);
        // Sets 0.5 before the pass, which then clears the depth to 1.0 itself. D32 has no stencil,
        // yet the call takes a stencil value for it as well.
        cl->clearDepthStencil(depth.get(), 0.5f, 3);
        Attachment a[5] = {};
        a[0].texture = color.get();
        a[0].load = LoadOp::Clear;
        a[4].texture = depth.get();
        a[4].load = LoadOp::Clear;
        // For the depth attachment the clear value travels in the first colour component.
        a[4].color[0] = 1.0f;
        cl->use(color.get(), UseRenderTarget);
        cl->beginPass(a);
        cl->setViewport({0, 0, 8, 8, 0, 1});
        cl->setScissor({0, 0, 8, 8});
        cl->setPipeline(*p);
        // Two full-target triangles at depth 0: the first passes (0 < 1), the second fails.
        const float first[12] = {0, 0, 32, 0, 0, 32, 8, 8, 1, 0, 0, 1};
        // The first triangle is red and this one blue, both at the same depth. 0 is not less than
        // 0, so red must stay: channel 0 is 255 and channel 2 is 0.
        const float second[12] = {0, 0, 32, 0, 0, 32, 8, 8, 0, 0, 1, 1};
        cl->setConstants(0, first, 12);
        cl->draw(3, 0, 1, 0);
        cl->setConstants(0, second, 12);
        cl->draw(3, 0, 1, 0);
        cl->endPass();
        run(cl);
        const auto px = readback(*color);
        EXPECT_EQ(px[0], 255) << static_cast<int>(df);
        EXPECT_EQ(px[2], 0) << static_cast<int>(df);
    }
}

TEST_F(GpuDraw, Blends) {
    const float dst[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    const float src[4] = {1.0f, 0.0f, 0.25f, 0.5f};
    BlendTarget over;
    over.enable = true;
    over.srcColor = BlendFactor::SrcAlpha;
    over.dstColor = BlendFactor::InvSrcAlpha;
    over.srcAlpha = BlendFactor::One;
    over.dstAlpha = BlendFactor::InvSrcAlpha;
    // Colour is src * 0.5 + dst * 0.5, so red is 0.75 (191), green 0.25 (64) and blue 0.375 (96).
    // Alpha is 0.5 + 0.5 * 0.5 = 0.75.
    expect_near(blendOnto(over, dst, src), {191, 64, 96, 191});
    BlendTarget sub = over;
    sub.srcColor = sub.dstColor = sub.srcAlpha = sub.dstAlpha = BlendFactor::One;
    sub.colorOp = BlendOp::Subtract;
    sub.alphaOp = BlendOp::RevSubtract;
    // Subtract is source minus destination: 1 - 0.5 gives 128, while green and blue go below zero
    // and are clamped to 0. RevSubtract turns the order round, and for alpha 0.5 - 0.5 is 0 as
    // well.
    expect_near(blendOnto(sub, dst, src), {128, 0, 0, 0});
    BlendTarget constant;
    constant.enable = true;
    constant.srcColor = BlendFactor::BlendConstant;
    constant.dstColor = BlendFactor::InvBlendConstant;
    constant.srcAlpha = BlendFactor::Zero;
    constant.dstAlpha = BlendFactor::One;
    // With a factor of 0.25, red is 1 * 0.25 + 0.5 * 0.75 = 0.625 (159), green 0.375 (96) and blue
    // 0.4375 (112); alpha keeps the destination.
    expect_near(blendOnto(constant, dst, src, 0.25f), {159, 96, 112, 128});
    BlendTarget redOnly;
    // Blending stays off here, so red takes the source as it is and the masked channels keep the
    // 0.5 of the clear.
    redOnly.writeMask = 0x1;
    expect_near(blendOnto(redOnly, dst, src), {255, 128, 128, 128});
}

TEST_F(GpuDraw, FrontFacesAreClockwiseOnTheTarget) {
    for (bool ccwFront : {false, true}) {
        GraphicsPipelineDesc d;
        d.layout = &kTriangle;
        d.vs = SHADER(triangle_vert);
        d.ps = SHADER(tri_color_frag);
        d.colorFormats[0] = Format::RGBA8;
        d.cull = Cull::CullBack;
        d.frontCounterClockwise = ccwFront;
        auto p = dev->graphicsPipeline(d);
        auto t = target(Format::RGBA8, 8, 8);
        CommandList* cl = dev->begin();
        beginOn(cl, t.get(), true);
        cl->setPipeline(*p);
        // Clockwise as seen on the target (y down): top-left, top-right, bottom-left.
        const float pc[12] = {0, 0, 16, 0, 0, 16, 8, 8, 1, 1, 1, 1};
        cl->setConstants(0, pc, 12);
        cl->draw(3, 0, 1, 0);
        cl->endPass();
        run(cl);
        // When counter-clockwise faces are the front, this clockwise triangle is a back face and
        // is culled, so the pixel keeps the 0 it was cleared to.
        EXPECT_EQ(readback(*t)[0], ccwFront ? 0 : 255) << ccwFront;
    }
}

TEST_F(GpuDraw, BarrierInsideAPass) {
    BufferDesc bd;
    // One 32-bit word for each pixel of the 16 x 16 target.
    bd.size = 16 * 16 * 4;
    bd.usage = UseStorage;
    bd.name = "fragments";
    auto buf = dev->createBuffer(bd);
    auto store = pipeline(kStore, SHADER(fullscreen_vert), SHADER(store_frag), Format::R32U);
    auto load = pipeline(kStore, SHADER(fullscreen_vert), SHADER(load_frag), Format::R32U);
    auto t = target(Format::R32U, 16, 16);
    CommandList* cl = dev->begin();
    cl->use(buf.get(), UseStorage);
    beginOn(cl, t.get(), true);
    cl->setPipeline(*store);
    const uint32_t pc[2] = {100, 16};
    cl->setConstants(0, pc, 2);
    cl->setBuffer(0, buf.get(), 0, true);
    cl->draw(3, 0, 1, 0);
    // The second draw reads what the first one wrote to the buffer. Without the barrier nothing
    // makes those writes visible to it, even though the draws are in order.
    cl->uavBarrier(buf.get());
    cl->setPipeline(*load);
    cl->setConstants(0, pc, 2);
    cl->setBuffer(0, buf.get(), 0, true);
    cl->draw(3, 0, 1, 0);
    cl->endPass();
    auto* impl = static_cast<vulkan::CommandListImpl*>(cl);
    EXPECT_EQ(impl->passes, 2u); // suspended for the barrier and resumed
    run(cl);
    const auto v = readback_as<uint32_t>(*t);
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(v[i], 100 + i);
}

TEST_F(GpuDraw, ComputeDispatch) {
    Layout l =
        make_layout("fill", {{SlotKind::RootConstants, 0, 2, 7}, {SlotKind::RootUav, 0, 0, 7}});
    // make_layout marks every layout as a graphics one, so this has to be cleared before the
    // compute pipeline is made.
    l.graphics = false;
    auto p = dev->computePipeline(l, SHADER(fill_comp));
    BufferDesc bd;
    bd.size = 256 * 4;
    bd.usage = UseStorage;
    bd.name = "filled";
    auto buf = dev->createBuffer(bd);
    auto rb = buffer(bd.size, Memory::Readback);
    CommandList* cl = dev->begin();
    cl->use(buf.get(), UseStorage);
    cl->setPipeline(*p);
    const uint32_t pc[2] = {7, 0};
    cl->setConstants(0, pc, 2);
    cl->setBuffer(0, buf.get(), 0, true);
    // Four groups fill all 256 words, which makes 64 words a group.
    cl->dispatch(4, 1, 1);
    // The change of use makes the copy wait for the shader writes.
    cl->use(buf.get(), UseCopySrc);
    cl->copyBuffer(*rb, 0, *buf, 0, bd.size);
    run(cl);
    const auto* w = static_cast<const uint32_t*>(rb->mapped);
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(w[i], 7 + i);
}

TEST_F(GpuDraw, PipelineAndBindingErrors) {
    // Returns the message of an Error, or "(none)" when nothing was thrown, so a call that wrongly
    // succeeds fails its own check and the rest still run.
    auto text = [](const std::function<void()>& f) -> std::string {
        try {
            f();
        } catch (const Error& e) {
            return e.what();
        }
        return "(none)";
    };
    auto starts = [](const std::string& s, const char* p) { return s.rfind(p, 0) == 0; };
    // One description is mended step by step, and each mend lets the next check be reached: layout
    // first, then the bytecode, then the depth format.
    GraphicsPipelineDesc d;
    EXPECT_TRUE(starts(text([&] { dev->graphicsPipeline(d); }),
                       "graphicsPipeline: the description has no layout failed"));
    d.layout = &kColor;
    d.vs.name = "v";
    EXPECT_TRUE(starts(text([&] { dev->graphicsPipeline(d); }),
                       "graphicsPipeline vs: shader 'v' has no bytecode failed"));
    d.vs = SHADER(fullscreen_vert);
    d.ps = SHADER(color_frag);
    d.colorFormats[0] = Format::RGBA8;
    d.depthFormat = Format::RGBA8;
    EXPECT_TRUE(starts(text([&] { dev->graphicsPipeline(d); }),
                       "graphicsPipeline: the depth format is not a depth format failed"));
    EXPECT_TRUE(starts(text([&] { dev->indirectSignature(kColor, 5, 2); }),
                       "indirectSignature: the layout has no root constants at that register"));
    EXPECT_NO_THROW(dev->indirectSignature(kColor, 0, 2));

    // The cache keeps its own copy of the first name of a layout.
    std::string name = "first name";
    Layout l = kColor;
    l.slots[0].visibility = 7; // a layout not asked for before
    l.name = name.c_str();
    d.layout = &l;
    d.depthFormat = Format::None;
    auto p = dev->graphicsPipeline(d);
    // Changes the text behind l.name after the pipeline was made. A cache that had kept only the
    // pointer could not report 'first name' below.
    name.assign("overwritten");
    Layout same = l;
    same.name = "second name";
    d.layout = &same;
    auto p2 = dev->graphicsPipeline(d); // an equal layout shares the record of the first
    CommandList* cl = dev->begin();
    // Registers are looked up in the bound layout, and there is none yet. The null data does not
    // matter, because the register is checked first.
    EXPECT_TRUE(starts(text([&] { cl->setConstants(0, nullptr, 1); }),
                       "setConstants: register 0 is not in layout '(none bound)' failed"));
    cl->setPipeline(*p2);
    EXPECT_TRUE(starts(text([&] { cl->setConstants(1, nullptr, 1); }),
                       "setConstants: register 1 is not in layout 'first name' failed"));
    const float four[5] = {};
    // Four values starting at constant 1 would end at 5, past the 4 in the slot; the start counts
    // in the check, not just the number of values.
    EXPECT_TRUE(starts(text([&] { cl->setConstants(0, four, 4, 1); }),
                       "setConstants: values 1 to 5 are past the 4 constants at register 0"));
    // Register 0 exists in this layout but holds constants, so for a buffer it counts as missing.
    EXPECT_TRUE(starts(text([&] { cl->setBuffer(0, nullptr, 0, false); }),
                       "setBuffer: register 0 is not in layout 'first name' failed"));
    VertexBufferBinding nine[9] = {};
    EXPECT_TRUE(starts(text([&] { cl->setVertexBuffers(0, nine, 9); }),
                       "setVertexBuffers: at most 8 vertex buffers failed"));
    EXPECT_NO_THROW(cl->setVertexBuffers(0, nine, 0));
    EXPECT_TRUE(starts(text([&] { cl->draw(3, 0, 1, 0); }), "draw: no pass is begun failed"));
    dev->abandon(cl);
}

TEST_F(GpuDraw, AbandonedListsRollBackAndReturn) {
    auto t = texture(Format::RGBA8, 4, 4, UseRenderTarget | UseSampled, "t", 3);
    auto* ti = static_cast<vulkan::TextureImpl*>(t.get());
    // A copy, not a reference, since it is compared with the live states after they have changed
    // and been put back.
    const auto before = ti->mipStates;
    CommandList* cl = dev->begin();
    // First mip 1 alone, then all mips, so mip 1 changes state twice. Rolling back must reach the
    // states from before the list, not those between the two calls.
    cl->use(t.get(), UseRenderTarget, 1);
    cl->use(t.get(), UseSampled);
    EXPECT_NE(ti->mipStates, before);
    dev->abandon(cl);
    EXPECT_EQ(ti->mipStates, before);
    EXPECT_EQ(dev->begin(), cl); // the same list, on a free allocator
    cl->use(t.get(), UseCopySrc);
    // Left open on purpose: submit has to refuse the list, roll its states back and return it to
    // the pool, just as abandon does.
    cl->beginScope("open");
    try {
        dev->submit(cl);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("submit: a scope is still open (every beginScope "
                                              "needs its endScope); the list was not submitted",
                                              0),
                  0u);
    }
    EXPECT_EQ(ti->mipStates, before);
    CommandList* again = dev->begin();
    EXPECT_EQ(again, cl);
    CommandList* other = dev->begin(); // two lists at once
    EXPECT_NE(other, again);
    // Fence values start at 1 here, so the refused submit above did not use one up.
    EXPECT_EQ(dev->submit(again), 1u);
    EXPECT_EQ(dev->submit(other), 2u);
    EXPECT_THROW(dev->submit(other), Error); // once only
    // The rejected second submit took no value either, so the next signal is 3.
    EXPECT_EQ(dev->signal(), 3u);
    dev->wait(3);
    // The value has already been reached, so there is nothing to wait for and the time returned is
    // exactly 0.
    EXPECT_EQ(dev->wait(3), 0.0);
}

TEST_F(GpuDraw, TimestampsAndScopes) {
    auto p = pipeline(kColor, SHADER(fullscreen_vert), SHADER(color_frag), Format::RGBA8);
    auto t = target(Format::RGBA8);
    auto ts = dev->createTimestampSet(2);
    CommandList* cl = dev->begin();
    cl->writeTimestamp(*ts, 0);
    cl->beginScope("frame");
    beginOn(cl, t.get(), true);
    // This scope opens and closes inside the pass, while "frame" encloses the whole pass; scopes
    // must work in both places.
    cl->beginScope("draw");
    cl->setPipeline(*p);
    const float c[4] = {1, 1, 1, 1};
    cl->setConstants(0, c, 4);
    cl->draw(3, 0, 1, 0);
    cl->endScope();
    cl->endPass();
    cl->endScope();
    cl->use(t.get(), UseCopySrc);
    cl->writeTimestamp(*ts, 1);
    cl->resolveTimestamps(*ts, 0, 2);
    // The set has stamps 0 and 1. Stamp 2 and the range 1 to 2 are refused during recording, and
    // the list can still be submitted.
    EXPECT_THROW(cl->writeTimestamp(*ts, 2), Error);
    EXPECT_THROW(cl->resolveTimestamps(*ts, 1, 2), Error);
    const uint64_t fence = dev->submit(cl);
    std::vector<ScopeResult> early;
    // Stamps and scope results are written by the GPU, so they are read only after the fence has
    // been reached.
    dev->wait(fence);
    uint64_t ticks[2] = {};
    dev->readTimestamps(*ts, 0, 2, ticks);
    EXPECT_GT(ticks[1], ticks[0]);
    uint64_t one = 0;
    // The output is filled from its first element, whatever stamp the range starts at.
    dev->readTimestamps(*ts, 1, 1, &one);
    EXPECT_EQ(one, ticks[1]);
    EXPECT_THROW(dev->readTimestamps(*ts, 1, 2, ticks), Error);
    std::vector<ScopeResult> r;
    dev->scopeResults(r);
    // Stops the test here if a scope is absent, before r[0] and r[1] are read.
    ASSERT_EQ(r.size(), 2u);
    // Results come in the order in which the scopes began: "frame" is first although "draw" ended
    // before it.
    EXPECT_STREQ(r[0].name, "frame");
    EXPECT_STREQ(r[1].name, "draw");
    EXPECT_EQ(r[0].fence, fence);
    EXPECT_LE(r[0].beginNs, r[1].beginNs);
    EXPECT_GE(r[0].endNs, r[1].endNs);
    EXPECT_GT(r[0].durationNs, 0u);
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    EXPECT_GT(r[0].hostEndNs, 0); // on the steady clock, before now
    EXPECT_LE(r[0].hostEndNs, now);
    EXPECT_GE(r[0].hostEndNs, r[1].hostEndNs);
    // Asking again must still leave two entries, so r does not grow with each call.
    dev->scopeResults(r);
    EXPECT_EQ(r.size(), 2u);
}

} // namespace
} // namespace rhi_test
