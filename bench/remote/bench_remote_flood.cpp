// Another account floods the remote-control port with connections while the
// machine holds many sockets; a script of the user's own keeps asking through
// the port meanwhile. Prints the panel thread's CPU share and the script's
// query latency, first without the flood and then during it.
//
//   sudo build/bench/remote/bench_remote_flood [seconds] [connects/s] [sockets]
//   (default 10 s per phase, 50 connects a second, 12000 sockets)
//
// The flood runs as "nobody" (uid 65534): only root can start it; as anyone
// else the benchmark says so and ends.
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <pthread.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/support/PtyPanel.h"

namespace {

struct FloodCount {
  long made = 0, refused = 0, unanswered = 0;
};

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

double NowMs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The flooding account: holds `sockets` sockets (connected pairs of its own),
// tells `ready`, reads the panel's port from `control`, then connects `rate`
// times a second until `control` closes; the counts go to `result`.
[[noreturn]] void Flood(int ready, int control, int result, int rate, int sockets) {
  const rlim_t files = rlim_t(sockets) + 1024;
  const rlimit lim{files, files};
  if (::setrlimit(RLIMIT_NOFILE, &lim) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 ||
      ::setuid(65534) != 0)
    ::_exit(3);
  const int server = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at = Loopback(0);
  socklen_t len = sizeof at;
  if (::bind(server, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 || ::listen(server, 4096) != 0 ||
      ::getsockname(server, reinterpret_cast<sockaddr *>(&at), &len) != 0)
    ::_exit(4);
  for (int i = 0; i < sockets / 2; ++i) {
    const int c = ::socket(AF_INET, SOCK_STREAM, 0);
    if (c < 0 || ::connect(c, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 || ::accept(server, nullptr, nullptr) < 0)
      ::_exit(5);
  }
  char one = 1;
  if (::write(ready, &one, 1) != 1) ::_exit(6);
  uint16_t port = 0;
  if (::read(control, &port, sizeof port) != ssize_t(sizeof port)) ::_exit(7);
  const sockaddr_in panel = Loopback(port);
  struct Open {
    int fd;
    double since;
  };
  std::vector<Open> open;
  FloodCount n;
  const double step = 1000.0 / rate;
  double next = NowMs();
  for (;;) {
    if (NowMs() >= next) {
      next += step;
      const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      if (c >= 0) {
        ::connect(c, reinterpret_cast<const sockaddr *>(&panel), sizeof panel);
        open.push_back({c, NowMs()});
        ++n.made;
      }
    }
    std::vector<pollfd> p{{control, POLLIN, 0}};
    for (const Open &o : open) p.push_back({o.fd, POLLIN, 0});
    ::poll(p.data(), p.size(), std::max(1, int(next - NowMs())));
    if (p[0].revents) break;  // the benchmark is done with us
    std::vector<Open> still;
    for (size_t i = 0; i < open.size(); ++i) {
      char buf[64];
      bool done = false;
      if (p[i + 1].revents) {
        const ssize_t got = ::read(open[i].fd, buf, sizeof buf);
        if (got > 0 && std::string(buf, size_t(got)).find("ERR FORBIDDEN") != std::string::npos) ++n.refused;
        done = true;  // told, closed or failed: the panel is done with it
      } else if (NowMs() - open[i].since > 3000) {
        ++n.unanswered;
        done = true;
      }
      if (done)
        ::close(open[i].fd);
      else
        still.push_back(open[i]);
    }
    open.swap(still);
  }
  n.unanswered += long(open.size());
  if (::write(result, &n, sizeof n) != ssize_t(sizeof n)) ::_exit(8);
  ::_exit(0);
}

double CpuMs(clockid_t clock) {
  timespec t{};
  ::clock_gettime(clock, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Phase {
  double cpuShare = 0;
  std::vector<double> latencyMs;
  int bad = 0;
};

void Print(const char *what, const Phase &ph) {
  std::printf("  %-14s panel thread %5.1f %% of a core   query p50 %7.2f ms  p99 %7.2f ms  max %7.2f ms"
              "  (%zu queries, %d not answered in 5 s)\n",
              what, 100 * ph.cpuShare, At(ph.latencyMs, 0.5), At(ph.latencyMs, 0.99), At(ph.latencyMs, 1.0),
              ph.latencyMs.size(), ph.bad);
}

// `seconds` of the panel serving a script that asks every 100 ms, from a
// thread of its own; `panel` is the CPU clock of the panel's thread. A reply
// that has not come within kGiveUpMs ends the script's asking (counted, with
// that latency). `end` runs on the script's thread when the phase is over,
// whether or not the panel's thread ever comes back to its event loop.
constexpr int kGiveUpMs = 5000;

Phase Measure(ScriptClient &client, int seconds, clockid_t panel, const std::function<void(const Phase &)> &end) {
  Phase ph;
  RunClient([&] {
    const double cpu0 = CpuMs(panel), wall0 = NowMs(), until = wall0 + seconds * 1000.0;
    while (NowMs() < until) {
      const double t = NowMs();
      const bool right = client.Ask("*IDN?") == PtyPanel::kIdn;
      ph.latencyMs.push_back(NowMs() - t);
      if (!right) {
        ++ph.bad;
        break;
      }
      ::usleep(100 * 1000);
    }
    while (NowMs() < until) ::usleep(10 * 1000);
    ph.cpuShare = (CpuMs(panel) - cpu0) / (NowMs() - wall0);
    if (end) end(ph);
  }, 50);  // seldom: the panel thread's own share is measured
  return ph;
}

}  // namespace

int main(int argc, char **argv) {
  const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;
  const int rate = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
  const int sockets = argc > 3 ? std::max(0, std::atoi(argv[3])) : 12000;
  if (::geteuid() != 0) {
    std::fprintf(stderr, "the flood comes from another account: run this as root (sudo)\n");
    return 2;
  }
  // The flooder first, before any thread of ours exists.
  int ready[2], control[2], result[2];
  if (::pipe(ready) || ::pipe(control) || ::pipe(result)) return 1;
  const pid_t flooder = ::fork();
  if (flooder == 0) {
    ::close(ready[0]), ::close(control[1]), ::close(result[0]);
    Flood(ready[1], control[0], result[1], rate, sockets);
  }
  ::close(ready[1]), ::close(control[0]), ::close(result[1]);
  char one = 0;
  if (::read(ready[0], &one, 1) != 1) {
    int status = 0;
    ::waitpid(flooder, &status, 0);
    std::fprintf(stderr, "the flooder did not start (status %d)\n", WEXITSTATUS(status));
    return 1;
  }

  PtyPanel desk(argc, argv, 25225);
  if (!desk.ready) return 1;
  ScriptClient &client = desk.client;
  sockaddr_in mine{};
  socklen_t len = sizeof mine;
  ::getpeername(client.fd, reinterpret_cast<sockaddr *>(&mine), &len);
  const timeval giveUp{kGiveUpMs / 1000, 0};
  ::setsockopt(client.fd, SOL_SOCKET, SO_RCVTIMEO, &giveUp, sizeof giveUp);
  const uint16_t port = ntohs(mine.sin_port);

  std::printf("Remote port %u; another account holds %d sockets, then connects %d times a second:\n",
              unsigned(port), sockets, rate);
  clockid_t panel;
  if (::pthread_getcpuclockid(::pthread_self(), &panel) != 0) return 1;
  const Phase quiet = Measure(client, seconds, panel, nullptr);
  Print("without flood", quiet);
  if (::write(control[1], &port, sizeof port) != ssize_t(sizeof port)) return 1;
  // The figures of the flood are told, and the benchmark ends, from the
  // script's thread: a flooded panel may not get back to its event loop.
  Measure(client, seconds, panel, [&](const Phase &flood) {
    Print("during flood", flood);
    ::close(control[1]);
    FloodCount n;
    if (::read(result[0], &n, sizeof n) == ssize_t(sizeof n))
      std::printf("  flood: %ld connections, %ld refused, %ld not answered within 3 s\n", n.made, n.refused,
                  n.unanswered);
    ::waitpid(flooder, nullptr, 0);
    std::fflush(stdout);
    ::_exit(quiet.bad || flood.bad ? 1 : 0);
  });
  return 1;  // not reached: the flood phase ends the program
}
