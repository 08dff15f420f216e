// The texts the core writes and reads are defined byte for byte: a host's global locale must not reach
// them. Each is made under the classic locale and again under a comma-decimal one, set both ways.
#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "CommaLocale.h"
#include "loads/loads.h"
#include "mesh/mesh.h"
#include "support/TempCase.h"
#include "vanes/LookupTable.h"

namespace {

struct Text {
  const char* name;
  std::string (*make)();
};
void PrintTo(const Text& text, std::ostream* os) {
  *os << text.name;
}

std::string stlText() {
  TempCase folder;
  const std::filesystem::path file = folder.root() / "out.stl";
  writeSTL(file.string(), "vane", {0.5, 1234567, -0.0087266}, {1.6502, 0.00001, 0}, {0, -2.25, 1e300},
           {{0, 1, 2}}, {0});
  return readFile(file);
}

// The values read, as exact hexadecimal text.
std::string profileText() {
  TempCase dir("theta,r\n0.0087266,1.6502\n1.5abc,-2.5e-3\nangle,1e999\n");
  const LookupTable table((dir.root() / "case_profile.csv").string());
  std::string text;
  for (const std::vector<double>* values : {&table.xValues, &table.yValues})
    for (const double v : *values) {
      char digits[32];
      text.append(digits, std::to_chars(digits, digits + sizeof digits, v, std::chars_format::hex).ptr);
      text += ' ';
    }
  return text;
}

const Text kTexts[] = {
    {"Vector",
     [] {
       return toString({0.0087266, -1.6502, 1e300});
     }},
    {"ReportLine",
     [] {
       return loadReport("p", {0.00625, -1234567.5, -0.0});
     }},
    {"STL", stlText},
    {"Profile", profileText},
};

class TextUnderCommaLocale : public ::testing::TestWithParam<std::tuple<LocaleCall, Text>> {};

TEST_P(TextUnderCommaLocale, IsTheTextOfTheClassicLocale) {
  const auto& [call, text] = GetParam();
  const std::string classic = text.make();
  std::string underLocale;
  {
    const CommaLocale locale(call);
    underLocale = text.make();
  }
  EXPECT_EQ(underLocale, classic);
}

INSTANTIATE_TEST_SUITE_P(Texts, TextUnderCommaLocale,
                         ::testing::Combine(::testing::Values(LocaleCall::C, LocaleCall::Cxx),
                                            ::testing::ValuesIn(kTexts)),
                         [](const auto& info) {
                           return nameOf(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
