#pragma once
// What a terminal line is; the window gives each kind its colour.

namespace vm {
enum class EchoKind { Command, Reply };
}  // namespace vm
