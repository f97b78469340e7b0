#include "engine/format.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <utility>

namespace pelmora {
namespace {

struct Case {
  std::optional<double> value;
  const char* text;
};

TEST(FormatBytes, Table) {
  const Case cases[] = {
      {std::nullopt, ""},
      {0, ""},
      {0.5, "0 Б"},  // a half goes to the even neighbour
      {1.5, "2 Б"},
      {500, "500 Б"},
      {1023.6, "1024 Б"},  // the unit is chosen on the unrounded value
      {1024, "1 КБ"},
      {1536, "2 КБ"},
      {2560, "2 КБ"},  // exactly 2.5 KB
      {1048575, "1024 КБ"},
      {1048576, "1.0 МБ"},
      {10000000, "9.5 МБ"},
      {110000000, "104.9 МБ"},
      {1024.0 * 1024 * 2.25, "2.2 МБ"},  // 2.25 is exact in binary: to even
      {1024.0 * 1024 * 2.35, "2.4 МБ"},  // 2.35 is stored above the half
      {5368709120, "5.0 ГБ"},
      {std::pow(1024.0, 4), "1.0 ТБ"},
      {std::pow(1024.0, 5), "1024.0 ТБ"},
      {std::pow(1024.0, 6), "1048576.0 ТБ"},
      {std::numeric_limits<double>::infinity(), ""},
      {std::numeric_limits<double>::quiet_NaN(), ""},
      // A negative size counts as absent.
      {-1, ""},
      {-0.0, ""},
      {-5368709120, ""},
      {-std::numeric_limits<double>::infinity(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(format_bytes(c.value), c.text) << c.value.value_or(-1);
}

TEST(FormatSpace, Table) {
  constexpr double MB = 1024.0 * 1024.0;
  const std::pair<double, const char*> cases[] = {
      {150 * MB, "150 МБ"},
      {0, "0 МБ"},
      {-5, "0 МБ"},
      {0.4 * MB, "0 МБ"},
      {2.5 * MB, "2 МБ"},
      {3.5 * MB, "4 МБ"},
      {1023 * MB, "1023 МБ"},
      {1024 * MB, "1,0 ГБ"},
      {2.1 * 1024 * MB, "2,1 ГБ"},
      {1.3 * 1024 * MB, "1,3 ГБ"},
      {12.25 * 1024 * MB, "12,2 ГБ"},
      {std::nan(""), "0 МБ"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(format_space(bytes), text) << bytes;
}

TEST(FormatSpeed, Table) {
  const Case cases[] = {
      {std::nullopt, ""}, {0, ""}, {1572864, "1.5 МБ/с"}, {700, "700 Б/с"}, {2560, "2 КБ/с"}, {-700, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(format_speed(c.value), c.text) << c.value.value_or(-1);
}

TEST(FormatEta, Table) {
  const Case cases[] = {
      {std::nullopt, ""},
      {0, "0:00"},
      {0.9, "0:00"},
      {59.9, "0:59"},
      {61, "1:01"},
      {212.5, "3:32"},
      {3599, "59:59"},
      {3600, "1:00:00"},
      {90061, "25:01:01"},
      {360000, "100:00:00"},
      {-1, ""},
      {std::numeric_limits<double>::infinity(), ""},
      {std::numeric_limits<double>::quiet_NaN(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(format_eta(c.value), c.text) << c.value.value_or(-1);
}

// Halves go to the even neighbour under every rounding mode the program
// might run with.
TEST(RoundHalfEven, TableUnderEveryRoundingMode) {
  const std::pair<double, long long> cases[] = {
      {0, 0},
      {0.4, 0},
      {0.5, 0},
      {0.6, 1},
      {1.5, 2},
      {2.5, 2},
      {-0.5, 0},
      {-1.5, -2},
      {-2.5, -2},
      {-2.6, -3},
      {1e15 + 0.5, 1000000000000000},
      {3.4999, 3},
  };
  for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    std::fesetround(mode);
    for (const auto& [value, rounded] : cases)
      EXPECT_EQ(round_half_even(value), rounded) << value << " " << mode;
  }
  std::fesetround(FE_TONEAREST);
}

}  // namespace
}  // namespace pelmora
