#include <gtest/gtest.h>

#include "base/core/DatePatterns.h"

// Stamps carry a four-digit year and no time zone, whatever the
// user's patterns say; the rest of each pattern is the user's.
TEST(DatePatterns, WidenYearAndDropZone) {
  EXPECT_EQ(vm::DatePatternWithFullYear("M/d/yy"), "M/d/yyyy");
  EXPECT_EQ(vm::DatePatternWithFullYear("dd.MM.yyyy"), "dd.MM.yyyy");
  EXPECT_EQ(vm::DatePatternWithFullYear("d 'yy' yy"), "d 'yy' yyyy");
  EXPECT_EQ(vm::TimePatternWithoutZone("h:mm:ss AP t"), "h:mm:ss AP");
  EXPECT_EQ(vm::TimePatternWithoutZone("HH:mm:ss tttt"), "HH:mm:ss");
  EXPECT_EQ(vm::TimePatternWithoutZone("t HH:mm:ss"), "HH:mm:ss");
  EXPECT_EQ(vm::TimePatternWithoutZone("H:mm:ss (t)"), "H:mm:ss");
  EXPECT_EQ(vm::TimePatternWithoutZone("h:mm:ss 'o''clock'"), "h:mm:ss 'o''clock'");
}
