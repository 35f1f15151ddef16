// How the planner's shares and chances read: a share below 1 never reads 100%, and a chance
// short of certainty never reads 100% nor less than the confidence it meets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cli/planning.h"

namespace {

TEST(PlanText, PercentNeverRoundsAShareBelowOneTo100) {
  const struct {
    double share;
    const char* want;
  } rows[] = {
      {0.05, "5%"},          {0.001, "0.1%"},         {0.99, "99%"},
      {0.99999, "99.999%"},  {0.9999999, "99.99999%"},  // %.6g alone reads 100%
      {0.999999999, "99.9999999%"},
      {0.0, "0%"},
  };
  for (const auto& row : rows) EXPECT_EQ(Percent(row.share), row.want) << row.share;
}

TEST(PlanText, ChanceIsCutAndNeverReads100ShortOfCertainty) {
  const struct {
    double chance, confidence;
    bool certain;
    const char* want;
  } rows[] = {
      {1.0, 0.99, true, "100.00%"},              // no loss: certain
      {1.0, 0.99999, false, "99.99%+"},          // 1 in the arithmetic, yet with a loss
      {0.9945, 0.99, false, "99.45%"},
      {0.99999, 0.99999, false, "99.999%"},      // as many decimals as the confidence met
      {0.99999995, 0.999999, false, "99.9999%"},
      {0.99996, 0.9999, false, "99.99%"},
      {0.999999999999999, 0.99, false, "99.99%"},  // cut, not rounded up to 100.00%
      {0.5, 0.99, false, "50.00%"},              // short of the confidence: two decimals
      {0.0, 0.99, false, "0.00%"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(ChancePercent(row.chance, row.confidence, row.certain), row.want) << row.chance;
}

TEST(PlanText, ChanceNeverReadsMoreThanItIsNorBelowTheConfidenceItMeets) {
  // Over chances from 0.9 to just below 1, each against a confidence at or below it.
  for (int k = 1; k <= 16; ++k) {
    for (double below : {0.1, 0.5, 0.9, 0.99}) {
      double gap = 1.0;
      for (int i = 0; i < k; ++i) gap /= 10;
      const double chance = 1.0 - gap * below;
      const double confidence = 1.0 - gap;
      const std::string shown = ChancePercent(chance, confidence, false);
      ASSERT_NE(shown.rfind("100", 0), 0u) << chance << " read " << shown;
      if (shown == "99.99%+") continue;
      const double read = std::strtod(shown.c_str(), nullptr);
      EXPECT_LE(read, chance * 100.0 + 1e-9) << shown;
      EXPECT_GE(read, confidence * 100.0 - 1e-9) << chance << " read " << shown << " against " << confidence;
    }
  }
}

TEST(PlanText, DurationInBothLanguages) {
  const struct {
    double seconds;
    int language;
    const char* want;
  } rows[] = {
      {44.2, 0, "45 s"}, {125, 0, "2 min 05 s"}, {12000, 0, "3 h 20 min"},
      {44.2, 1, "45 秒"}, {125, 1, "2 分 05 秒"}, {12000, 1, "3 小时 20 分"},
  };
  for (const auto& row : rows) EXPECT_EQ(Duration(row.seconds, row.language), row.want) << row.seconds;
}

}  // namespace
