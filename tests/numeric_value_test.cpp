/*
 * Checks how text is read as a number and how numbers and times are written as text. One table of
 * text and value pairs drives a single parameterized check of numericValue, so a new reading rule
 * needs only a new row. The plain tests after it cover a number too large for a double, which is
 * either an error or zero depending on the function called, and the exact text of decimals and
 * times.
 */
#include "app/clock.h"
#include "app/vb.h"
#include "support/agent_installation.h"

#include <gtest/gtest.h>

namespace murmuro {
namespace {

struct NumericCase {
    const char* text;
    double value;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NumericCase.
void PrintTo(const NumericCase& c, std::ostream* os)
{
    *os << "[" << c.text << "]";
}


class NumericValue : public ::testing::TestWithParam<NumericCase> {};

TEST_P(NumericValue, readsTheLongestLeadingNumber)
{
    EXPECT_DOUBLE_EQ(numericValue(GetParam().text), GetParam().value) << "text: [" << GetParam().text << "]";
}

// Blanks, tabs and line feeds are skipped even between digits, so "1\t0\n1" is 101, but a carriage
// return ends the number. "&O19" stops at the 9, which is no octal digit, and "1e+" drops its
// unfinished exponent.
INSTANTIATE_TEST_SUITE_P(Table, NumericValue,
                         ::testing::Values(NumericCase{"00", 0}, NumericCase{"abc", 0}, NumericCase{"", 0},
                                           NumericCase{"12abc", 12}, NumericCase{"1 2", 12},
                                           NumericCase{"&H1F", 31}, NumericCase{"&o17", 15},
                                           NumericCase{"&hff", 255}, NumericCase{"&O19", 1},
                                           NumericCase{"1.5e3", 1500}, NumericCase{"2D2", 200},
                                           NumericCase{"-3", -3}, NumericCase{" +4 ", 4},
                                           NumericCase{"1\t0\n1", 101}, NumericCase{"1.2.3", 1.2},
                                           NumericCase{"1e", 1}, NumericCase{"1e+", 1}, NumericCase{".5", 0.5},
                                           NumericCase{"-", 0}, NumericCase{".", 0}, NumericCase{"5.0", 5},
                                           NumericCase{"\r5", 0}));

TEST(NumericValueOverflow, isAnOverflowFailureOrZero)
{
    try {
        numericValue("1e400");
        FAIL() << "no overflow";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), 6);
        EXPECT_EQ(e.description(), "Overflow");
    }
    EXPECT_EQ(numericValueOrZero("1e400"), 0);
}

TEST(ShortestDecimal, writesPlainNumbers)
{
    EXPECT_EQ(shortestDecimal(4), "4");
    EXPECT_EQ(shortestDecimal(0), "0");
    EXPECT_EQ(shortestDecimal(-1), "-1");
    EXPECT_EQ(shortestDecimal(2.5), "2.5");
    EXPECT_EQ(shortestDecimal(1500), "1500");
}

TEST(TimeFormats, useLiteralSeparatorsAndTwoDigits)
{
    const std::tm t = testing::localTime(2024, 3, 7, 4, 5, 9);
    EXPECT_EQ(indexTime(t), "03/07/2024 04:05:09");
    EXPECT_EQ(logFileDate(t), "03072024");
    EXPECT_EQ(sortableTime(t), "20240307040509");
}

} // namespace
} // namespace murmuro
