#pragma once
// Text that came from outside (an instrument's reply, a script's line) shown
// or stored where a control byte would do harm: a terminal replaying the log
// would act on an escape sequence, and a CR or LF inside a line would split it
// into two for every reader that goes by lines.
#include <string>
#include <string_view>

namespace vm {

// `bytes` with every byte below 0x20 or above 0x7E written as "\xHH"
// (upper-case hex, e.g. ESC as "\x1B"); printable ASCII stays as it is.
std::string Printable(std::string_view bytes);

}  // namespace vm
