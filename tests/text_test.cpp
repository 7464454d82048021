#include "text.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseInt32, Placeholder) { EXPECT_EQ(12, ParseInt32(u"12").value); }

}  // namespace
