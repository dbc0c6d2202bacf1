// dataaddr as the host sees it, the same cases for every build: its count
// checks, and the text against the address the host knows for the data.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "client.hpp"
#include "dataaddr_errors.hpp"
#include "error_table.hpp"

using standin::Array;
using namespace dataaddr_errors;

namespace {

::testing::Environment *const kErrorCheck = error_table::hold(kCommand, kTable);

const standin::Plugin &plugin()
{
    static const standin::Plugin p = standin::load("dataaddr");
    return p;
}

// Whether text shows the low 32 bits of address: 1 to 8 upper-case hex
// digits, no leading zero but in "0", read back as those bits.
::testing::AssertionResult shows_low_bits(const std::string &text, const void *address)
{
    const uint32_t low = (uint32_t)(uintptr_t)address;
    const bool digits = !text.empty() && text.size() <= 8 &&
                        text.find_first_not_of("0123456789ABCDEF") == std::string::npos &&
                        (text == "0" || text[0] != '0');
    uint64_t value = 0;
    for (char c : text) value = 16 * value + (uint64_t)(c <= '9' ? c - '0' : c - 'A' + 10);
    if (digits && value == low) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "\"" << text << "\" for the low bits " << std::hex << low;
}

struct CountCase {
    int nlhs, nrhs;
    const char *message;   // nullptr: accepted
};

class Counts : public ::testing::TestWithParam<CountCase> {};

TEST_P(Counts, InputsFirstThenOutputs)
{
    const CountCase &c = GetParam();
    Array x = standin::doubles(1, 1, {1.0});
    std::vector<const mxArray *> in(c.nrhs > 0 ? c.nrhs : 0, x.get());
    standin::Outcome o = standin::call(plugin(), c.nlhs, in);
    if (!c.message) {
        ASSERT_FALSE(o.raised()) << o.message();
        EXPECT_TRUE(o.clean());
        return;
    }
    ASSERT_TRUE(o.raised());
    EXPECT_EQ(o.id(), "");
    EXPECT_EQ(o.message(), c.message);
    EXPECT_EQ(o.outputs[0], nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, Counts,
                         ::testing::Values(CountCase{1, 0, kInputs}, CountCase{0, 0, kInputs},
                                           CountCase{1, 2, kInputs}, CountCase{2, 2, kInputs},
                                           CountCase{-1, 2, kInputs}, CountCase{2, 1, kOutputs},
                                           CountCase{-1, 1, kOutputs}, CountCase{0, 1, nullptr},
                                           CountCase{1, 1, nullptr}));

TEST(Text, IsStoredInSlotZeroEvenWithNoOutputRequested)
{
    Array x = standin::doubles(2, 2, {1, 2, 3, 4});
    for (int nlhs : {0, 1}) {
        standin::Outcome o = standin::call(plugin(), nlhs, {x.get()});
        ASSERT_FALSE(o.raised()) << o.message();
        ASSERT_NE(o.outputs[0], nullptr);
        EXPECT_EQ(standin_class(o.outputs[0].get()), mxCHAR_CLASS);
        EXPECT_EQ(mxGetM(o.outputs[0].get()), 1u);
        EXPECT_TRUE(shows_low_bits(standin::text(o.outputs[0].get()), mxGetPr(x.get())));
        EXPECT_TRUE(o.clean());
    }
}

TEST(Text, ShowsTheDataAddressOfAnyKindOfArray)
{
    std::vector<Array> inputs;
    for (mxClassID cls : {mxCHAR_CLASS, mxLOGICAL_CLASS, mxINT8_CLASS, mxUINT8_CLASS, mxINT16_CLASS,
                          mxUINT16_CLASS, mxINT32_CLASS, mxUINT32_CLASS, mxINT64_CLASS,
                          mxUINT64_CLASS, mxSINGLE_CLASS, mxDOUBLE_CLASS})
        inputs.push_back(standin::full(cls, {3, 2}));
    inputs.push_back(standin::full(mxDOUBLE_CLASS, {2, 2}, true));              // complex
    inputs.push_back(standin::full(mxDOUBLE_CLASS, {0, 0}));                    // empty
    inputs.push_back(standin::full(mxDOUBLE_CLASS, {2, 3, 4}));                 // 3-d
    inputs.push_back(standin::sparse(3, 3, {0, 1, 1, 2}, {0, 2}));              // sparse
    inputs.push_back(standin::sparse(2, 2, {0, 1, 1}, {1}, mxLOGICAL_CLASS));   // sparse logical
    inputs.push_back(standin::full(mxCELL_CLASS, {2, 2}));                      // cell
    inputs.push_back(standin::full(mxSTRUCT_CLASS, {1, 3}));                    // struct array
    for (const Array &x : inputs) {
        standin::Outcome o = standin::call(plugin(), 1, {x.get()});
        ASSERT_FALSE(o.raised()) << o.message();
        EXPECT_TRUE(shows_low_bits(standin::text(o.outputs[0].get()), mxGetPr(x.get())))
            << "class " << standin_class(x.get());
    }
}

// A function handle, an object or a class the host does not name has no data
// of its own: its address is never asked (some hosts end the session when it
// is), and the text is "0", whatever address the host would have reported.
TEST(Text, IsZeroForArraysWithoutDataOfTheirOwn)
{
    for (mxClassID cls : {mxFUNCTION_CLASS, mxUNKNOWN_CLASS, (mxClassID)18, (mxClassID)23}) {
        for (bool placed : {false, true}) {
            Array x = standin::full(cls, {1, 1});
            if (placed) standin_place_data(x.get(), (void *)(uintptr_t)0x1234);
            for (int nlhs : {0, 1}) {
                standin::Outcome o = standin::call(plugin(), nlhs, {x.get()});
                ASSERT_FALSE(o.raised()) << o.message();
                EXPECT_EQ(standin::text(o.outputs[0].get()), "0") << "class " << cls;
                EXPECT_EQ(o.result.asked_without_data, 0u) << "class " << cls;
                EXPECT_TRUE(o.clean());
            }
        }
    }
}

// Every class number, each with whether its arrays keep data of their own:
// the command takes those as one run of the class enumeration (cells to
// uint64, void left out), so a class on either side of a bound, or void in
// the middle, shows a fault of that run.  Each array's data is placed at a
// known address, so a class taken wrongly either way shows.
TEST(Text, EveryClassNumberAsItsArraysKeepData)
{
    struct ClassCase {
        mxClassID cls;
        const char *name;
        bool data;
    };
    const ClassCase cases[] = {
        {mxUNKNOWN_CLASS, "unknown", false},   {mxCELL_CLASS, "cell", true},
        {mxSTRUCT_CLASS, "struct", true},      {mxLOGICAL_CLASS, "logical", true},
        {mxCHAR_CLASS, "char", true},          {mxVOID_CLASS, "void", false},
        {mxDOUBLE_CLASS, "double", true},      {mxSINGLE_CLASS, "single", true},
        {mxINT8_CLASS, "int8", true},          {mxUINT8_CLASS, "uint8", true},
        {mxINT16_CLASS, "int16", true},        {mxUINT16_CLASS, "uint16", true},
        {mxINT32_CLASS, "int32", true},        {mxUINT32_CLASS, "uint32", true},
        {mxINT64_CLASS, "int64", true},        {mxUINT64_CLASS, "uint64", true},
        {mxFUNCTION_CLASS, "function", false}, {(mxClassID)17, "opaque", false},
        {(mxClassID)18, "object", false},      {(mxClassID)19, "a later class", false},
    };
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
        const ClassCase &c = cases[k];
        SCOPED_TRACE(c.name);
        ASSERT_EQ((size_t)c.cls, k) << "the table skips a class number";
        Array x = standin::full(c.cls, {1, 1});
        standin_place_data(x.get(), (void *)(uintptr_t)0x5A5A0);
        standin::Outcome o = standin::call(plugin(), 1, {x.get()});
        ASSERT_FALSE(o.raised()) << o.message();
        EXPECT_EQ(standin::text(o.outputs[0].get()), c.data ? "5A5A0" : "0");
        EXPECT_EQ(o.result.asked_without_data, 0u);
        EXPECT_TRUE(o.clean());
    }
}

struct PlacedCase {
    uint64_t address;
    const char *text64, *text32;   // what the 64-bit and the 32-bit builds show
};

class Placed : public ::testing::TestWithParam<PlacedCase> {};

TEST_P(Placed, AddressesAreShownAsTheHostReportsThem)
{
    const PlacedCase &c = GetParam();
    if (sizeof(void *) == 4 && c.address > UINT32_MAX) GTEST_SKIP() << "not a 32-bit address";
    Array x = standin::doubles(1, 1, {0.0});
    standin_place_data(x.get(), (void *)(uintptr_t)c.address);
    standin::Outcome o = standin::call(plugin(), 1, {x.get()});
    ASSERT_FALSE(o.raised()) << o.message();
    EXPECT_EQ(standin::text(o.outputs[0].get()), sizeof(void *) == 8 ? c.text64 : c.text32);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, Placed,
    ::testing::Values(PlacedCase{0, "0", "0"},                          // null
                      PlacedCase{0x00ABCDEF, "ABCDEF", "ABCDEF"},       // leading zero digits
                      PlacedCase{0xFEDCBA98, "FEDCBA98", "FEDCBA98"},   // all 8 digits
                      PlacedCase{0x10, "10", "10"},
                      PlacedCase{0x500000000, "0", ""},              // above 4 GiB, low bits 0
                      PlacedCase{0x7FFF0BADF00D, "BADF00D", ""}));   // high bits dropped

}   // namespace
