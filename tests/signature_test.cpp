// The host's matching of a call against a signature.
#include <gtest/gtest.h>

#include "frameserver/signature.h"
#include "tests/support/test_clips.h"

namespace {

using frameserver::MatchArguments;
using frameserver::NamedArgument;
using frameserver::ParseSignature;
using testing_support::ErrorOf;

// Matches calls against one five-slot signature and compares either the slots' types or the error
// text. Each row is a call with its expected outcome, and ErrorOf turns a refusal into its
// message, empty when there was none. The types are compared only in rows that expect no error.
struct MatchCase {
  const char* name;
  std::vector<AVSValue> positional;
  std::vector<NamedArgument> named;
  std::string types;  // the tag of each slot, 'v' for omitted
  std::string error;  // "" when the call matches
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class SignatureMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(SignatureMatch, FillsSlotsOrNamesTheFault) {
  const MatchCase& c = GetParam();
  // The first slot is unnamed and must be given. The four bracketed ones may be filled by position
  // or by name, or left out, and the last takes a value of any type.
  const auto parameters = ParseSignature("Fn", "i[speed]f[mode]s[on]b[any].");
  std::string types;
  const std::string error = ErrorOf([&] {
    // Slots come in signature order, however the call was written: 1 with SPEED and on gives
    // "ifvbv".
    for (const AVSValue& slot : MatchArguments("Fn", parameters, c.positional, c.named)) types += slot.Type();
  });
  EXPECT_EQ(error, c.error);
  if (c.error.empty()) {
    EXPECT_EQ(types, c.types);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, SignatureMatch,
    ::testing::Values(
        MatchCase{"positional_fills_bracketed", {1, 2.0f, "x", true, 5}, {}, "ifsbi", ""},
        MatchCase{"omitted_are_void", {1}, {}, "ivvvv", ""},
        MatchCase{"int_stays_int_for_float", {1, 2}, {}, "iivvv", ""},
        MatchCase{"named_case_insensitive", {1}, {{"SPEED", 2.5f}, {"on", false}}, "ifvbv", ""},
        MatchCase{"too_many", {1, 2.0f, "x", true, 5, 6}, {}, "", "Fn: too many arguments (6 given, 5 at most)"},
        MatchCase{"unknown_name", {1}, {{"colour", 1}}, "", "Fn does not have a named argument \"colour\""},
        MatchCase{"given_twice", {1, 2.0f}, {{"speed", 3.0f}}, "", "Fn: argument 'speed' is given twice"},
        MatchCase{"wrong_type", {1}, {{"mode", 3}}, "", "Fn: argument 'mode' must be a string"},
        MatchCase{"float_for_int", {1.5f}, {}, "", "Fn: argument 1 must be an int"},
        MatchCase{"missing_positional", {}, {}, "", "Fn: argument 1 is missing"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Signature, MalformedSignaturesAreRefused) {
  // In turn: an unclosed bracket, an empty name, an unknown type letter and a name with no type
  // after it. Only a refusal is required, not its wording.
  for (const char* bad : {"[x", "[]i", "q", "[name]"})
    EXPECT_NE(ErrorOf([&] { ParseSignature("Fn", bad); }), "") << bad;
}

}  // namespace
