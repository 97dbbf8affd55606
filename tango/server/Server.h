#pragma once
// VM5200_TANGO: the Qt Core event loop owns the instrument on the main
// thread; Tango's server loop runs on a thread of its own; when Tango's side
// ends (SIGTERM, SIGINT, the admin device's Kill) the event loop ends too,
// the port is closed and its lock removed. Returns the exit status.
namespace vm::tg {
int RunServer(int argc, char **argv);
}
