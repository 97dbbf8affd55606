#pragma once
// A script's side of the remote-control port, as the benchmarks play it: a
// blocking loopback client that sends one line and waits for its reply line.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QEventLoop>
#include <QMenu>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "remote/RemoteControl.h"

// The q-quantile (0..1) of the samples, nearest rank.
inline double At(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(q * (v.size() - 1) + 0.5))];
}

struct ScriptClient {
  int fd = -1;
  std::string buf;
  bool Connect(int port) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
  }
  // Sends `line` with LF and returns the reply line without it (empty when
  // the connection ended).
  std::string Ask(const std::string &q) {
    const std::string line = q + "\n";
    if (::send(fd, line.data(), line.size(), 0) != ssize_t(line.size())) return {};
    for (;;) {
      const auto lf = buf.find('\n');
      if (lf != std::string::npos) {
        std::string r = buf.substr(0, lf);
        buf.erase(0, lf + 1);
        return r;
      }
      char tmp[256];
      const ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
      if (n <= 0) return {};
      buf.append(tmp, size_t(n));
    }
  }
  ~ScriptClient() {
    if (fd >= 0) ::close(fd);
  }
};

// The remote-control port on the first free loopback port from `first` (100
// tried), with a script's client connected to it; false (and a line on
// stderr) when either fails.

inline bool StartScriptPort(TInstrument &instrument, QWidget *window, int first, QObject *parent,
                            ScriptClient &client) {
  QMenu *tools = window ? window->findChild<QMenu *>(QStringLiteral("ools1")) : nullptr;
  for (int p = first; p < first + 100; ++p) {
    auto *r = new TRemoteControl(instrument, tools, p, parent);
    if (!r->Start()) {
      delete r;
      continue;
    }
    if (client.Connect(p)) return true;
    std::fprintf(stderr, "client did not connect\n");
    return false;
  }
  std::fprintf(stderr, "no free port for the listener\n");
  return false;
}

// Runs `work` on a thread of its own while the panel's event loop (one
// thread, as always) serves it, looking every `pollMs` whether it is done.
template <class Work>
void RunClient(Work work, int pollMs = 1) {
  std::atomic<bool> done{false};
  std::thread th([&] {
    work();
    done = true;
  });
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done) loop.quit();
  });
  poll.start(pollMs);
  loop.exec();
  th.join();
}
