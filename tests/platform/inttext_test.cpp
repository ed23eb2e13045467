/*
 * Pins down which texts platform::strToInt accepts and which 32-bit value each one gives. A single
 * parameterized test body compares the result with an optional, and three tables feed it: decimal
 * texts, hexadecimal texts and texts that are no number. A row's text also becomes part of the
 * test's name through textOf, so two rows of one table must not yield the same name.
 */
#include "platform/inttext.h"

#include "support/case_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

struct IntCase {
    std::string text;
    // nullopt stands for a refused text, which keeps a refusal apart from a valid 0.
    std::optional<std::int32_t> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// IntCase.
void PrintTo(const IntCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class StrToInt : public testing::TestWithParam<IntCase> {};

std::string textOf(const testing::TestParamInfo<IntCase>& info)
{
    return testsupport::textName(info.param.text);
}

TEST_P(StrToInt, FollowsTheIntegerTextRule)
{
    EXPECT_EQ(platform::strToInt(GetParam().text), GetParam().expected) << '"' << GetParam().text << '"';
}

// Both ends of the range are included: 2147483647 is accepted, while 2147483648 gives nullopt
// instead of wrapping to a negative number.
INSTANTIATE_TEST_SUITE_P(Decimal, StrToInt,
                         testing::Values(IntCase{"0", 0}, IntCase{"12", 12}, IntCase{"-4", -4}, IntCase{"+7", 7},
                                         IntCase{"-0", 0}, IntCase{"007", 7}, IntCase{"   42", 42},
                                         IntCase{"2147483647", 2147483647}, IntCase{"-2147483648", INT32_MIN},
                                         IntCase{"2147483648", std::nullopt}, IntCase{"-2147483649", std::nullopt},
                                         IntCase{"99999999999999999999", std::nullopt}),
                         textOf);

// The digits are read as a 32-bit pattern, so 0xFFFFFFFF is -1. Leading zeros do not count towards
// the width: $000000001 has nine digits and is 1, but $100000000 needs 33 bits and is refused. A
// sign before a prefix is refused too.
INSTANTIATE_TEST_SUITE_P(Hexadecimal, StrToInt,
                         testing::Values(IntCase{"0x5", 5}, IntCase{"0X1f", 31}, IntCase{"$A", 10}, IntCase{"$ff", 255},
                                         IntCase{"x10", 16}, IntCase{"X10", 16}, IntCase{" $10", 16},
                                         IntCase{"$7FFFFFFF", 2147483647}, IntCase{"$80000000", INT32_MIN},
                                         IntCase{"0xFFFFFFFF", -1}, IntCase{"$000000001", 1},
                                         IntCase{"$100000000", std::nullopt}, IntCase{"-$10", std::nullopt},
                                         IntCase{"+0x10", std::nullopt}, IntCase{"$", std::nullopt},
                                         IntCase{"0x", std::nullopt}, IntCase{"$G", std::nullopt},
                                         IntCase{"0x1g", std::nullopt}),
                         textOf);

// The whole text must fit the rule: 12abc does not give 12. Leading blanks alone are skipped, not
// tabs, trailing blanks or a blank after the sign.
INSTANTIATE_TEST_SUITE_P(Rejected, StrToInt,
                         testing::Values(IntCase{"", std::nullopt}, IntCase{"   ", std::nullopt},
                                         IntCase{"abc", std::nullopt}, IntCase{"7 ", std::nullopt},
                                         IntCase{"\t7", std::nullopt}, IntCase{"1.5", std::nullopt},
                                         IntCase{"-", std::nullopt}, IntCase{"+", std::nullopt},
                                         IntCase{"- 4", std::nullopt}, IntCase{"12abc", std::nullopt},
                                         IntCase{"1e3", std::nullopt}),
                         textOf);

} // namespace
