// The entry callbacks over recording fakes: which bodies they call, with what,
// in what order, and what they return as R0.
#include "port/compound_thunks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::vtr {
namespace {

// One logged call of a fake: its label and its arguments widened to int64_t. The wide type keeps a
// uint32_t such as 0x25E00100 positive while a signed argument keeps its sign. The defaulted
// comparison lets a test compare whole logs, so a missing, extra or reordered call fails as surely
// as a wrong argument.
struct Call {
    std::string body;
    std::vector<int64_t> args;
    bool operator==(const Call&) const = default;
};

// The fakes are handed to the thunks as template arguments and so carry no state of their own;
// they meet the tests through this shared log. A test must start from an empty one: SetUp clears
// it per test, and tests that walk a table clear it per row.
std::vector<Call> calls;

void record(const char* body, std::vector<int64_t> args) {
    calls.push_back({body, std::move(args)});
}

// Bodies of several shapes.
void none_a() {
    record("a", {});
}
void none_b() {
    record("b", {});
}
void none_c() {
    record("c", {});
}
void none_d() {
    record("d", {});
}
void two(uint32_t x, uint32_t y) {
    record("two", {x, y});
}
void three(uint32_t x, uint32_t y, int32_t z) {
    record("three", {x, y, z});
}
void four(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    record("four", {a, b, c, d});
}
void five(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
    record("five", {a, b, c, d, e});
}
// The 8-bit parameter makes narrowing visible: 0x1234 is logged as 0x34 and 0x105 as 5.
void byte_slot(uint8_t slot) {
    record("slot", {slot});
}
void byte_record(uint8_t slot) {
    record("record", {slot});
}
void one(uint32_t x) {
    record("one", {x});
}
// Gives its argument back, so 0xFFFF8001 comes out as a negative 16-bit value. A thunk that
// sign-extended the result would return 0xFFFF8001 instead of 0x8001.
int16_t narrow_signed(int16_t x) {
    record("narrow", {x});
    return x;
}
uint8_t byte_result(uint32_t x) {
    record("byte", {x});
    return static_cast<uint8_t>(x);
}
int32_t wide_result(uint32_t a, uint32_t b) {
    record("wide", {a, b});
    return -2;
}
uint32_t window(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f, uint32_t g,
                uint32_t h) {
    record("window", {a, b, c, d, e, f, g, h});
    return 0x12345678;
}
struct OneWord {
    uint32_t word;
};
OneWord record_result(uint32_t x) {
    record("word", {x});
    return {x + 1};
}

// Logs itself before it runs the function it was given, so the order in the log shows that the
// body, not the thunk ahead of it, called the source.
void upload(void (*source)()) {
    record("upload", {});
    source();
}

struct Layout {
    int code;
};
// Being constexpr at namespace scope lets the tests name it as a template argument; 169 in a log
// then shows that this record arrived.
constexpr Layout layout169{169};
void layout_body(const Layout& layout, uint32_t r4) {
    record("layout", {layout.code, r4});
}
int32_t layout_result(const Layout& layout, uint32_t r4, uint32_t r5) {
    record("layout", {layout.code, r4, r5});
    return 7;
}
void model_body(const Layout& layout, uint32_t r4, uint16_t r5, uint32_t r6) {
    record("model", {layout.code, r4, r5, r6});
}

class SpecialThunks : public ::testing::Test {
  protected:
    void SetUp() override { calls.clear(); }
};

// Registers beyond the body's parameter count are dropped, so two sees 5 and 6 but not 7 and 8,
// and the fifth parameter of five is filled with 0. Void bodies still yield 0 as R0.
TEST_F(SpecialThunks, ForwardTakesRegistersInOrderAndZeroPastTheFourth) {
    EXPECT_EQ(forward<four>(1, 2, 3, 4), 0u);
    EXPECT_EQ(forward<five>(1, 2, 3, 4), 0u);
    EXPECT_EQ(forward<byte_slot>(0x1234, 9, 9, 9), 0u);
    EXPECT_EQ(forward<two>(5, 6, 7, 8), 0u);
    const std::vector<Call> want = {
        {"four", {1, 2, 3, 4}}, {"five", {1, 2, 3, 4, 0}}, {"slot", {0x34}}, {"two", {5, 6}}};
    EXPECT_EQ(calls, want);
}

TEST_F(SpecialThunks, ResultRules) {
    // A plain thunk returns 0 even when its body has a result.
    EXPECT_EQ(forward<wide_result>(1, 2, 0, 0), 0u);
    // Results are zero-extended from their own width.
    EXPECT_EQ(forward_result<narrow_signed>(0xFFFF8001u, 0, 0, 0), 0x8001u);
    EXPECT_EQ(forward_result<byte_result>(0x1FF, 0, 0, 0), 0xFFu);
    EXPECT_EQ(forward_result<wide_result>(1, 2, 0, 0), 0xFFFFFFFEu);
    // A one-word record passes its word.
    EXPECT_EQ(forward_result<record_result>(41, 0, 0, 0), 42u);
}

TEST_F(SpecialThunks, SequencesOfBodies) {
    thunk_060058fa<none_a, none_b, none_c, none_d>(1, 2, 3, 4);
    thunk_06014a42<none_a, none_b>(0, 0, 0, 0);
    thunk_0602dc18<none_c, none_d>(0, 0, 0, 0);
    thunk_06003000<none_a, none_b>(0, 0, 0, 0);
    const std::vector<Call> want = {{"a", {}}, {"b", {}}, {"c", {}}, {"d", {}}, {"a", {}},
                                    {"b", {}}, {"c", {}}, {"d", {}}, {"a", {}}, {"b", {}}};
    EXPECT_EQ(calls, want);
}

// The first argument is the source, the second an offset into the destination and the third a
// length. Bit 3 of the fourth picks two, called with source and destination, over three, called
// with destination, source and length. The destination is 0x25E00000 plus the offset, plus 0x20000
// for the second half: 0x100 gives 0x25E00100 or 0x25E20100. The half is chosen by bit 0 in the
// decode rows and by bit 1 in the copy rows.
TEST_F(SpecialThunks, ZraTwoDecodeOrCopy) {
    thunk_0600511e<two, three>(0x06080000, 0x100, 0x40, 8);     // decode, first half
    thunk_0600511e<two, three>(0x06080000, 0x100, 0x40, 8 | 1); // decode, second half
    thunk_0600511e<two, three>(0x06080000, 0x100, 0x40, 2);     // copy, second half
    thunk_0600511e<two, three>(0x06080000, 0x100, 0x40, 0);     // copy, first half
    const std::vector<Call> want = {{"two", {0x06080000, 0x25E00100}},
                                    {"two", {0x06080000, 0x25E20100}},
                                    {"three", {0x25E20100, 0x06080000, 0x40}},
                                    {"three", {0x25E00100, 0x06080000, 0x40}}};
    EXPECT_EQ(calls, want);
}

TEST_F(SpecialThunks, TextAndPriorities) {
    thunk_0600dc74<four>(0, 0, 0, 0);
    EXPECT_EQ(calls, (std::vector<Call>{{"four", {8, 0xABC, 0x60, 0x0605ACE8}},
                                        {"four", {8, 0xBBC, 0x60, 0x0605ACE8}}}));

    struct Case {
        EntryCallback entry;
        std::vector<std::pair<int64_t, int64_t>> sets;
    };
    const Case cases[] = {
        {&thunk_06012050<two>, {{0x10, 7}, {0x08, 6}, {0x100, 5}, {0x20, 3}, {0x04, 1}}},
        {&thunk_06012080<two>, {{0x08, 7}, {0x100, 5}, {0x10, 4}}},
        {&thunk_0601209e<two>, {{0x20, 7}, {0x08, 6}, {0x100, 5}, {0x10, 4}}},
        {&thunk_060148fc<two>, {{0x100, 0}, {0x04, 0}, {0x08, 0}, {0x10, 0}, {0x20, 0}, {0x01, 0}}},
        {&thunk_06014994<two>, {{0x100, 4}, {0x04, 1}, {0x08, 0}, {0x10, 6}, {0x20, 7}, {0x01, 0}}},
    };
    for (const Case& c : cases) {
        calls.clear();
        EXPECT_EQ(c.entry(0, 0, 0, 0), 0u);
        std::vector<Call> want;
        for (auto [mask, priority] : c.sets) want.push_back({"two", {mask, priority}});
        EXPECT_EQ(calls, want);
    }
}

// The fake takes the loader's place and logs the address of the name and the destination. For the
// thunks that look at r4, values 1 and 2 pick the first and second name or pair of names; 0, 7 and
// 3 stand for the remaining values, which take the third.
TEST_F(SpecialThunks, NamedFileLoads) {
    struct Case {
        EntryCallback entry;
        uint32_t r4;
        std::vector<std::pair<int64_t, int64_t>> loads;
    };
    const Case cases[] = {
        {&thunk_06012d7c<two>, 1, {{0x060448E8, 0x00200000}}},
        {&thunk_06012d7c<two>, 2, {{0x060448F4, 0x00200000}}},
        {&thunk_06012d7c<two>, 0, {{0x06044900, 0x00200000}}},
        {&thunk_06012db4<two>, 1, {{0x0604490C, 0x00200000}, {0x0604491C, 0x00240000}}},
        {&thunk_06012db4<two>, 2, {{0x06044928, 0x00200000}, {0x06044938, 0x00240000}}},
        {&thunk_06012db4<two>, 7, {{0x06044944, 0x00200000}, {0x06044954, 0x00240000}}},
        {thunk_06012e00<two>, 0, {{0x06044960, 0x002A0000}}},
        {&thunk_06012e08<two>, 1, {{0x0604496C, 0x002A8000}}},
        {&thunk_06012e08<two>, 2, {{0x06044978, 0x002A8000}}},
        {&thunk_06012e08<two>, 3, {{0x06044984, 0x002A8000}}},
        {thunk_06012e62<two>, 0, {{0x06044990, 0x002A0000}}},
        {&thunk_06012e6a<two>, 0, {{0x0604499C, 0x002F0000}, {0x060449A8, 0x060F8000}}},
        {thunk_06012e7c<two>, 0, {{0x060449B4, 0x002F8000}}},
        {thunk_06012e84<two>, 0, {{0x060449BC, 0x25A00000}}},
        {thunk_06012ebc<two>, 0, {{0x060449C8, 0x25A03000}}},
        {thunk_06012ec4<two>, 0, {{0x060449C8, 0x00200000}}},
        {thunk_06012edc<two>, 0, {{0x060449EC, 0x25A03000}}},
        {thunk_06012f00<two>, 0, {{0x060449EC, 0x0026D000}}},
        {thunk_06012f10<two>, 0, {{0x06044A04, 0x25A03000}}},
        {thunk_06012f20<two>, 0, {{0x06044A1C, 0x25A03000}}},
        {thunk_06012f50<two>, 0, {{0x06044A34, 0x25A03000}}},
        {thunk_06012f58<two>, 0, {{0x06044A40, 0x25A03000}}},
        {thunk_06012f60<two>, 0, {{0x06044A4C, 0x25A03000}}},
    };
    for (const Case& c : cases) {
        calls.clear();
        EXPECT_EQ(c.entry(c.r4, 0, 0, 0), 0u);
        std::vector<Call> want;
        for (auto [name, dest] : c.loads) want.push_back({"two", {name, dest}});
        EXPECT_EQ(calls, want) << "r4 " << c.r4;
    }
}

TEST_F(SpecialThunks, TaskSlots) {
    thunk_06015474<byte_slot>(0x105, 0, 0, 0);
    thunk_060170fc<three, byte_slot>(3, 0, 0, 0);
    thunk_06017116<one, byte_slot>(4, 0, 0, 0);
    std::vector<Call> want = {
        {"slot", {5}}, {"three", {18, 18, 0}}, {"slot", {3}}, {"one", {18}}, {"slot", {4}}};
    EXPECT_EQ(calls, want);

    calls.clear();
    thunk_060172bc<byte_slot, byte_record>(0, 0, 0, 0);
    want.clear();
    // The two bodies alternate slot by slot: slot 0, record 0, slot 1 and so on, 36 calls for the
    // 18 slots. Running one full loop after the other would fail here.
    for (int i = 0; i < 18; ++i) {
        want.push_back({"slot", {i}});
        want.push_back({"record", {i}});
    }
    EXPECT_EQ(calls, want);
}

TEST_F(SpecialThunks, UploadRunsItsOwnBankSource) {
    thunk_sound_upload<upload, none_c>(0, 0, 0, 0);
    EXPECT_EQ(calls, (std::vector<Call>{{"upload", {}}, {"c", {}}}));
}

TEST_F(SpecialThunks, BoundArguments) {
    thunk_060198cc<two>(1, 2, 3, 4);
    thunk_060198d0<one>(1, 2, 3, 4);
    thunk_0601cdc0<one>(7, 0, 0, 0);
    thunk_0601cefc<one>(7, 0, 0, 0);
    // A 9 marks a register the thunk must ignore: no expected argument is 9, so one that leaked
    // through would show. In the calls of three below, the first register is real and arrives as
    // the last argument, 5 and then 6.
    thunk_06019bc8<five>(9, 9, 9, 9);
    thunk_06019db8<five>(9, 9, 9, 9);
    thunk_06019fb2<five>(9, 9, 9, 9);
    thunk_060262c0<three>(5, 9, 9, 9);
    thunk_060263ec<three>(6, 9, 9, 9);
    thunk_06026362<two>(9, 9, 9, 9);
    thunk_0602648e<two>(9, 9, 9, 9);
    const std::vector<Call> want = {
        {"two", {8, 2}},
        {"one", {10}},
        {"one", {1}},
        {"one", {0}},
        {"five", {0, 0x0605AD00, 3, 0x06049B12, 0x06049B0C}},
        {"five", {1, 0x0605AD0C, 5, 0x06049B2C, 0x06049B18}},
        {"five", {2, 0x0605AD04, 5, 0x06049B2C, 0x06049B22}},
        {"three", {0x06060F2C, 10, 5}},
        {"three", {0x0606107C, 8, 6}},
        {"two", {0x06060F2C, 10}},
        {"two", {0x0606107C, 8}},
    };
    EXPECT_EQ(calls, want);
}

// None of the register values 1 to 4 appears among the eight fixed arguments, and the body's
// result passes through whole.
TEST_F(SpecialThunks, WindowResult) {
    EXPECT_EQ(thunk_0601b074<window>(1, 2, 3, 4), 0x12345678u);
    EXPECT_EQ(calls, (std::vector<Call>{{"window", {0, 48, 48, 0, 352, 256, 352, 256}}}));
}

TEST_F(SpecialThunks, RecordsBoundBeforeRegisters) {
    // The extra parentheses stop the comma in the template arguments from splitting the macro's
    // arguments. The record takes the first parameter, so the first register moves to the second:
    // 3 is logged after 169.
    EXPECT_EQ((with_record<layout_body, layout169>(3, 4, 5, 6)), 0u);
    EXPECT_EQ((with_record_result<layout_result, layout169>(3, 4, 5, 6)), 7u);
    EXPECT_EQ((with_model_descriptor<model_body, layout169>(3, 0x12345, 5, 6)), 0u);
    const std::vector<Call> want = {
        {"layout", {169, 3}}, {"layout", {169, 3, 4}}, {"model", {169, 3, 0x2345, 5}}};
    EXPECT_EQ(calls, want);
}

} // namespace
} // namespace kel::vtr
