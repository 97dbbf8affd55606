/*
 * Routes SIGTERM, SIGINT and SIGHUP into the event loop. The constructor sets up a process-wide
 * socket pair, watches its read end and installs a handler that writes one byte. Receive drains
 * the bytes and calls the end. The destructor restores default handling and closes the pair.
 */
#include "app/SignalExit.h"

#include <QSocketNotifier>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int gPipe[2] = {-1, -1};  // [0] read by the event loop, [1] written by the handler

extern "C" void OnEndSignal(int) {
  const int saved = errno;
  const char byte = 1;
  // Non-blocking: with the pipe full an end is already on its way.
  [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

TSignalExit::TSignalExit(std::function<void()> end, QObject *parent)
    : QObject(parent), FEnd(std::move(end)) {
  // A second instance finds the pair taken and stays uninstalled: FNotifier stays null, so
  // Installed() is false and its destructor touches nothing.
  if (gPipe[0] >= 0) return;  // one per process
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, gPipe) != 0) {
    gPipe[0] = gPipe[1] = -1;
    return;
  }
  FNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, &TSignalExit::Receive);
  struct sigaction sa {};
  sa.sa_handler = OnEndSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : kSignals) ::sigaction(sig, &sa, nullptr);
}

TSignalExit::~TSignalExit() {
  if (!FNotifier) return;
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  // Handlers return to default before the pair closes, so no late signal writes to a closed
  // descriptor.
  for (int sig : kSignals) ::sigaction(sig, &sa, nullptr);
  delete FNotifier;
  FNotifier = nullptr;
  ::close(gPipe[0]);
  ::close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
}

void TSignalExit::Receive() {
  char bytes[64];
  // Reads until the non-blocking socket is empty, so signals that piled up together lead to a
  // single call of the end.
  while (::read(gPipe[0], bytes, sizeof bytes) > 0) {
  }
  if (FEnd) FEnd();
}
