#pragma once
// Date and time patterns (Qt pattern letters, '...' quoting) for stamps the
// user reads: the user's own short date and long time patterns, but always
// with a four-digit year and without a time zone.
#include <string>
#include <string_view>

namespace vm {

// "M/d/yy" -> "M/d/yyyy": every one- or two-letter year becomes four letters.
std::string DatePatternWithFullYear(std::string_view shortDate);
// "h:mm:ss AP t" -> "h:mm:ss AP": zone fields go with the text that only
// separated them from the rest.
std::string TimePatternWithoutZone(std::string_view longTime);

}  // namespace vm
