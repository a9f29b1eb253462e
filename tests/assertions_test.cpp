// The sanitizer build must run with its assertions: a build whose flags
// quietly define NDEBUG would pass every test while checking nothing.
#include <gtest/gtest.h>

#include <cassert>

namespace {

TEST(Assertions, AreActiveWhereTheBuildPromisesThem) {
#ifdef TRAMELLE_EXPECT_ASSERTIONS
  EXPECT_DEATH(assert(false && "assertions are on"), "assertions are on");
#else
  GTEST_SKIP() << "this build does not promise assertions";
#endif
}

}  // namespace
