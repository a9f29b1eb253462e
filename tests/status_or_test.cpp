/*
 * Checks that StatusOr can hand over a value that cannot be copied, and that a refusal keeps both
 * its English and its Japanese text.
 */
#include "base/status_or.h"

#include <gtest/gtest.h>

#include <memory>

namespace tramelle {
namespace {

StatusOr<std::unique_ptr<int>> MakeOrRefuse(bool make) {
  if (!make) return Status::Refused("no value", "値なし");
  return std::make_unique<int>(7);
}

TEST(StatusOrTest, CarriesAMoveOnlyValueOrTheRefusal) {
  StatusOr<std::unique_ptr<int>> made = MakeOrRefuse(true);
  ASSERT_TRUE(made.ok());
  EXPECT_TRUE(made.status().ok());
  // Taken from an rvalue, so the unique_ptr is moved out rather than copied.
  const std::unique_ptr<int> value = std::move(made).value();
  EXPECT_EQ(*value, 7);

  const StatusOr<std::unique_ptr<int>> refused = MakeOrRefuse(false);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.status().english(), "no value");
  EXPECT_EQ(refused.status().japanese(), "値なし");
}

}  // namespace
}  // namespace tramelle
