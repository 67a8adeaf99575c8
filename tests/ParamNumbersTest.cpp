// The number readers of the parameter string: defined for every text, clamped, locale-independent.
#include "param/ParamNumbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>

namespace
{
// Builds the CString from pointer and length, so a zero byte inside the text is kept: "12\0" "34"
// with size 5 reaches the reader as five characters, not two.
CString Text(const std::string& s)
{
    return CString(s.data(), static_cast<int>(s.size()));
}

struct IntegerCase
{
    // Becomes the last part of the generated test name, so within one list it must be unique and
    // made of letters, digits or underscores.
    const char* pszName;
    std::string strText;
    int nExpected;
};

// GoogleTest finds this function by the argument's type and prints the case name; without it a
// failing test would show the raw bytes of the struct.
void PrintTo(const IntegerCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class ReadInteger : public ::testing::TestWithParam<IntegerCase>
{
};

TEST_P(ReadInteger, ReadsLikeTheRuntimeAndClamps)
{
    // The int arguments compare exactly, so a reader that wrapped instead of clamping fails here:
    // 2147483648 wrapped to 32 bits would be -2147483648, not INT_MAX.
    EXPECT_EQ(GetParam().nExpected, paramnumbers::ReadInteger(Text(GetParam().strText)));
}

// The literals of EmbeddedZero and Cp950Bytes are split on purpose. "\034" would be one octal
// escape instead of a zero byte and two digits, and "\xC05" would take the 5 into the hex escape.
// The bounds are tested at the limit, one step past it and far past it, because a clamp may go
// wrong at one of these alone.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadInteger,
    ::testing::Values(IntegerCase{"Plain", "42", 42}, IntegerCase{"LeadingBlanks", " \t\n\v\f\r7", 7},
                      IntegerCase{"Plus", "+8", 8}, IntegerCase{"Minus", "-9", -9},
                      IntegerCase{"StopsAtNonDigit", "12abc34", 12}, IntegerCase{"StopsAtPoint", "3.9", 3},
                      IntegerCase{"LeadingZeros", "0007", 7}, IntegerCase{"Empty", "", 0},
                      IntegerCase{"Letters", "abc", 0}, IntegerCase{"SignOnly", "-", 0},
                      IntegerCase{"BlankAfterSign", "- 5", 0}, IntegerCase{"TwoSigns", "+-5", 0},
                      IntegerCase{"EmbeddedZero",
                                  std::string("12\0"
                                              "34",
                                              5),
                                  12},
                      IntegerCase{"Max", "2147483647", INT_MAX}, IntegerCase{"Min", "-2147483648", INT_MIN},
                      IntegerCase{"JustAboveMax", "2147483648", INT_MAX},
                      IntegerCase{"JustBelowMin", "-2147483649", INT_MIN},
                      IntegerCase{"FarAboveMax", "99999999999999999999999999", INT_MAX},
                      IntegerCase{"FarBelowMin", "-99999999999999999999999999", INT_MIN},
                      IntegerCase{"Cp950Bytes",
                                  "\xA4\xC0"
                                  "5",
                                  0}),
    [](const ::testing::TestParamInfo<IntegerCase>& info) { return std::string(info.param.pszName); });

struct PriceCase
{
    const char* pszName;
    std::string strText;
    double fExpected;
};

void PrintTo(const PriceCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class ReadPrice : public ::testing::TestWithParam<PriceCase>
{
};

TEST_P(ReadPrice, ReadsFiniteDecimalsAndZeroForTheRest)
{
    // Compares with == and no tolerance, so a result that is off in its last bit fails.
    EXPECT_EQ(GetParam().fExpected, paramnumbers::ReadPrice(Text(GetParam().strText)));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReadPrice,
    ::testing::Values(PriceCase{"FourDecimals", "101.5000", 101.5}, PriceCase{"Integer", "99", 99.0},
                      PriceCase{"LeadingBlanksAndSign", "  -1.25", -1.25}, PriceCase{"Plus", "+2.5", 2.5},
                      PriceCase{"LeadingPoint", ".5", 0.5}, PriceCase{"TrailingPoint", "7.", 7.0},
                      PriceCase{"Exponent", "1.5e2", 150.0}, PriceCase{"IncompleteExponent", "3e", 3.0},
                      PriceCase{"TrailingText", "101.5xyz", 101.5}, PriceCase{"Empty", "", 0.0},
                      PriceCase{"Letters", "abc", 0.0}, PriceCase{"PointOnly", ".", 0.0},
                      PriceCase{"Nan", "nan", 0.0}, PriceCase{"Inf", "inf", 0.0},
                      PriceCase{"MinusInfinity", "-infinity", 0.0}, PriceCase{"Overflow", "1e999", 0.0},
                      PriceCase{"NegativeOverflow", "-1e999", 0.0}, PriceCase{"Hex", "0x10", 0.0},
                      PriceCase{"CommaIsNoPoint", "1,5", 1.0}, PriceCase{"SecondPointEnds", "1.2.3", 1.2},
                      PriceCase{"NegativeLeadingPoint", "-.5", -0.5}, PriceCase{"PointThenLetter", ".x", 0.0},
                      PriceCase{"SignOnly", "-", 0.0}, PriceCase{"NegativeExponent", "-7.5e1", -75.0},
                      PriceCase{"Underflow", "1e-400", 0.0},
                      PriceCase{"LongDigits", std::string(5000, '1') + "e-4990", 1.1111111111111111e9}),
    [](const ::testing::TestParamInfo<PriceCase>& info) { return std::string(info.param.pszName); });

// Plain decimals of up to 17 digits, the point anywhere or nowhere (the short ones are read by a quicker
// path): each reads as the correctly rounded double that strtod gives.
TEST(ReadPriceDecimals, RoundAsStrtodDoes)
{
    // The fixed seed repeats the same 20000 texts in each run, so a failing text comes back until
    // its cause is gone.
    std::mt19937 random(20241224);
    for (int n = 0; n < 20000; ++n)
    {
        const int nDigits = 1 + static_cast<int>(random() % 17);
        std::string strText;
        for (int i = 0; i < nDigits; ++i)
            strText += static_cast<char>('0' + random() % 10);
        // Runs from 0 to nDigits + 1. With the three digits 123, 0 gives ".123", 3 gives "123."
        // and 4 leaves the text without a point.
        const int nPoint = static_cast<int>(random() % (nDigits + 2)); // past the end: no point
        if (nPoint <= nDigits)
            strText.insert(static_cast<size_t>(nPoint), ".");
        if (strText == ".")
            continue;
        // strtod takes its decimal point from the process locale, so these expected values hold
        // while that locale uses a point.
        const double fExpected = std::strtod(strText.c_str(), nullptr);
        const double fRead = paramnumbers::ReadPrice(strText.c_str(), static_cast<int>(strText.size()));
        // Compares the bytes, which is stricter than ==: 0.0 and -0.0 would differ here. ASSERT
        // ends the run at the first mismatch and prints the text that caused it.
        ASSERT_EQ(std::memcmp(&fExpected, &fRead, sizeof fRead), 0) << strText;
    }
}

struct DateTimeCase
{
    const char* pszName;
    std::string strText;
    bool bRead;
    // Year, month, day, hour, minute, second. Compared when bRead is true; failing cases leave it
    // zeroed.
    int arrExpected[6];
};

void PrintTo(const DateTimeCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class ReadDateTimeNumbers : public ::testing::TestWithParam<DateTimeCase>
{
};

TEST_P(ReadDateTimeNumbers, ReadsSixNumbersOrFails)
{
    const DateTimeCase& c = GetParam();
    // Starts at -1, a value that is in none of the expected results, so a number the reader
    // reports as read but leaves unwritten shows up.
    int arrNumbers[6] = {-1, -1, -1, -1, -1, -1};
    ASSERT_EQ(c.bRead, paramnumbers::ReadDateTimeNumbers(Text(c.strText), arrNumbers));
    if (c.bRead)
    {
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(c.arrExpected[i], arrNumbers[i]) << "number " << i;
    }
}

// The reader checks the form and not the calendar, so a month of -3 is accepted. In "2024--3" the
// first dash separates and the second is the sign of the number. Blanks may stand before a number
// but not before a dash, and "0509" runs together into one number, which leaves five where six are
// needed.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadDateTimeNumbers,
    ::testing::Values(
        DateTimeCase{"Padded", "2024-03-05 09:30:00", true, {2024, 3, 5, 9, 30, 0}},
        DateTimeCase{"NoLeadingZeros", "2024-3-5 9:30:0", true, {2024, 3, 5, 9, 30, 0}},
        DateTimeCase{"DayRunsIntoHour", "2024-03-0509:30:00", false, {}},
        DateTimeCase{"BlanksAnywhereBeforeNumbers", " 2024- 3- 5\t 9: 30: 0", true, {2024, 3, 5, 9, 30, 0}},
        DateTimeCase{"TrailingText", "2024-03-05 09:30:00_#F03=2,", true, {2024, 3, 5, 9, 30, 0}},
        DateTimeCase{"Signs", "2024--3-+5 -9:30:00", true, {2024, -3, 5, -9, 30, 0}},
        DateTimeCase{"Clamped", "99999999999-1-1 0:0:0", true, {INT_MAX, 1, 1, 0, 0, 0}},
        DateTimeCase{"DateOnly", "2024-03-05", false, {}},
        DateTimeCase{"FiveNumbers", "2024-03-05 09:30", false, {}},
        DateTimeCase{"Slashes", "2024/03/05 09:30:00", false, {}},
        DateTimeCase{"BlankBeforeDash", "2024 -03-05 09:30:00", false, {}},
        DateTimeCase{"Empty", "", false, {}}, DateTimeCase{"Letters", "abc", false, {}},
        DateTimeCase{"SecondMissing", "2024-03-05 09:30:", false, {}}),
    [](const ::testing::TestParamInfo<DateTimeCase>& info) { return std::string(info.param.pszName); });

TEST(AddSeconds, AddsExactlyAndHoldsAtTheEnds)
{
    const FwTime64 tMax = std::numeric_limits<FwTime64>::max();
    const FwTime64 tMin = std::numeric_limits<FwTime64>::min();
    EXPECT_EQ(1709602200 + 6000000000LL, paramnumbers::AddSeconds(1709602200, 6000000000LL));
    EXPECT_EQ(-5, paramnumbers::AddSeconds(5, -10));
    EXPECT_EQ(tMax, paramnumbers::AddSeconds(tMax - 1, 2));
    EXPECT_EQ(tMin, paramnumbers::AddSeconds(tMin + 1, -2));
    EXPECT_EQ(tMax, paramnumbers::AddSeconds(tMax, 0));
}

TEST(ClampToInt32, HoldsAtBothEnds)
{
    EXPECT_EQ(INT_MIN, paramnumbers::ClampToInt32(std::numeric_limits<std::int64_t>::min()));
    EXPECT_EQ(INT_MIN, paramnumbers::ClampToInt32(static_cast<std::int64_t>(INT_MIN) - 1));
    EXPECT_EQ(INT_MIN, paramnumbers::ClampToInt32(INT_MIN));
    EXPECT_EQ(-7, paramnumbers::ClampToInt32(-7));
    EXPECT_EQ(INT_MAX, paramnumbers::ClampToInt32(static_cast<std::int64_t>(INT_MAX) + 1));
}
} // namespace
