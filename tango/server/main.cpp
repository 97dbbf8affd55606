// VM5200_TANGO entry: the help and version texts, then the server.
#include <cstdio>
#include <cstring>

#include "BuildInfo.h"
#include "tango/server/Server.h"

namespace {

// Printed unchanged by --help. The switches it lists under Tango's own are not parsed here;
// RunServer hands the whole command line to Tango.
const char kHelp[] =
    "Usage: VM5200_TANGO INSTANCE [-nodb -dlist DEVICE | -file=FILE] [-ORBendPoint giop:tcp:HOST:PORT]\n"
    "Tango device server of the 5200/3200 Series pulse generators: one device of\n"
    "class PulseGenerator per instrument.\n"
    "\n"
    "The port comes from the device property Port, else from VM5200_PORT:\n"
    "a COM<n> entry, a device path (/dev/serial/by-id/...) or a socket:// or\n"
    "rfc2217:// address. With neither, the first instrument found is served.\n"
    "\n"
    "Environment:\n"
    "  TANGO_HOST       the Tango database (HOST:PORT)\n"
    "  VM5200_PORT      the instrument's port when the device has no Port property\n"
    "  VM5200_PORT_DIR  folder of COM<n> links to serial devices\n"
    "  VM5200_LOCK_DIR  folder of the ports' lock files instead of /var/lock\n"
    "\n"
    "Switches (Tango's own):\n"
    "  -nodb -dlist DEVICE   run without a database and serve DEVICE\n"
    "  -file=FILE            take the devices and properties from the file FILE\n"
    "  -ORBendPoint giop:tcp:HOST:PORT   where the server listens\n"
    "  -v4                   Tango's trace level (-v1 to -v5)\n"
    "  --help                print this text and exit\n"
    "  --version             print the name and file version and exit\n"
    "\n"
    "See VM5200_TANGO(1) for attributes, commands and states.\n";

}  // namespace

int main(int argc, char **argv) {
  // Every argument is scanned, not just the first, so "VM5200_TANGO INSTANCE --help" also prints
  // the help. Whichever of the two switches comes first decides the output.
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help")) {
      std::fputs(kHelp, stdout);
      // Both switches return before RunServer, so neither one creates the Qt application, the
      // instrument, the model or any Tango connection.
      return 0;
    }
    if (!std::strcmp(argv[i], "--version")) {
      std::printf("VM5200_TANGO %s\n", VM_FILE_VERSION);
      return 0;
    }
  }
  // Reached only when neither switch appears. The value returned is the Qt loop's exit code, which
  // the server thread sets to 1 when Tango fails to start or stops with an error.
  return vm::tg::RunServer(argc, argv);
}
