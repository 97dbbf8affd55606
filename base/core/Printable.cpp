/*
 * Copies printable ASCII as it is and escapes every other byte as a backslash, x and two hex
 * digits.
 */
#include "base/core/Printable.h"

namespace vm {

std::string Printable(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    // Converting to unsigned char makes bytes from 0x80 upward index kHex with 8 to F rather than
    // a negative value.
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u <= 0x7E) {
      out += c;
    } else {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    }
  }
  return out;
}

}  // namespace vm
