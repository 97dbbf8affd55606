// TCP client for ports behind a serial-device server: a non-blocking socket,
// a connect bounded by poll, and poll again for the reply wait.
#if !defined(_WIN32)
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "serial/NetDevice.h"

namespace vm::serial {

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point end) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return ms < 0 ? 0 : int(ms);
}

// One attempt at one address: 0 and the socket in *fd, or the error number.
int ConnectOne(const addrinfo *ai, Clock::time_point end, int *fd) {
  const int s = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
  if (s < 0) return errno;
  int rc = ::connect(s, ai->ai_addr, ai->ai_addrlen);
  int err = rc == 0 ? 0 : errno;
  if (err == EINPROGRESS) {
    pollfd p{s, POLLOUT, 0};
    for (;;) {
      const int r = ::poll(&p, 1, MsLeft(end));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        err = ETIMEDOUT;
        break;
      }
      socklen_t len = sizeof err;
      if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
      break;
    }
  }
  if (err != 0) {
    ::close(s);
    return err;
  }
  const int one = 1;
  // Replies are a line at a time: do not hold small writes back.
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  *fd = s;
  return 0;
}

// The system's resolver may wait for a name server that does not answer far
// longer than the connect limit (seconds per server and try), with the user
// interface frozen: look the name up on a thread of its own and give up at
// the deadline, leaving that thread to finish alone. getaddrinfo's result,
// or EAI_AGAIN with *timedOut set.
int Resolve(const std::string &host, const std::string &service, Clock::time_point end, addrinfo **out,
            bool *timedOut) {
  struct Lookup {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    int rc = EAI_AGAIN, err = 0;
    addrinfo *list = nullptr;
    ~Lookup() {
      if (list) ::freeaddrinfo(list);
    }
  };
  auto lookup = std::make_shared<Lookup>();
  std::thread([lookup, host, service] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *list = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    const int err = errno;
    const std::lock_guard lock(lookup->m);
    lookup->rc = rc;
    lookup->err = err;
    lookup->list = list;
    lookup->done = true;
    lookup->cv.notify_all();
  }).detach();
  std::unique_lock lock(lookup->m);
  *timedOut = !lookup->cv.wait_until(lock, end, [&] { return lookup->done; });
  if (*timedOut) return EAI_AGAIN;
  errno = lookup->err;
  *out = lookup->list;
  lookup->list = nullptr;
  return lookup->rc;
}

}  // namespace

std::unique_ptr<NetDevice> NetDevice::Open(const PortUrl &url, int *err, std::string *why) {
  auto fail = [err, why](int e, std::string text) -> std::unique_ptr<NetDevice> {
    if (err) *err = e;
    if (why) *why = std::move(text);
    return nullptr;
  };
  // One limit for the name and the connection together.
  const auto end = Clock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
  addrinfo *list = nullptr;
  bool lookupTimedOut = false;
  const int g = Resolve(url.host, std::to_string(url.port), end, &list, &lookupTimedOut);
  if (lookupTimedOut)
    return fail(ETIMEDOUT, "host " + url.host + " not found (no answer from the name server within " +
                               std::to_string(kConnectTimeoutMs / 1000) + " s)");
  if (g != 0) {
    const int e = g == EAI_SYSTEM ? errno : EHOSTUNREACH;
    return fail(e, "host " + url.host + " not found (" + ::gai_strerror(g) + ")");
  }
  int fd = -1, last = EHOSTUNREACH;
  for (const addrinfo *ai = list; ai && fd < 0 && MsLeft(end) > 0; ai = ai->ai_next)
    last = ConnectOne(ai, end, &fd);
  ::freeaddrinfo(list);
  if (fd < 0) {
    if (last == ETIMEDOUT)
      return fail(last, "no answer from the server within " + std::to_string(kConnectTimeoutMs / 1000) + " s");
    if (last == ECONNREFUSED) return fail(last, "connection refused (no server listens on that port)");
    return fail(last, std::strerror(last));
  }
  std::unique_ptr<NetDevice> dev(new NetDevice(fd, url.kind));
  if (dev->Telnet() && !dev->SendAll(dev->telnet_.Greeting(), 1000))
    return fail(EPIPE, "the server closed the connection at once");
  if (err) *err = 0;
  return dev;
}

NetDevice::~NetDevice() {
  if (fd_ >= 0) ::close(fd_);
}

bool NetDevice::SendAll(const std::string &bytes, int timeoutMs) const {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (w > 0) {
      done += size_t(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN) {
      closed_ = true;
      return false;
    }
    pollfd p{fd_, POLLOUT, 0};
    if (MsLeft(end) <= 0 || ::poll(&p, 1, MsLeft(end)) <= 0) return false;
  }
  return true;
}

bool NetDevice::Pump() const {
  if (closed_) return false;
  char buf[4096];
  for (;;) {
    const ssize_t r = ::recv(fd_, buf, sizeof buf, 0);
    if (r > 0) {
#ifdef TCP_QUICKACK
      // A server that answers a purge and then the reply in two small
      // segments would otherwise wait for our delayed acknowledgement
      // (about 40 ms) before sending the reply.
      const int one = 1;
      ::setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
#endif
      if (!Telnet()) {
        in_.append(buf, size_t(r));
        continue;
      }
      std::string reply;
      telnet_.Feed(std::string_view(buf, size_t(r)), &in_, &reply);
      if (telnet_.TakeComPortAccepted()) reply += LineSettings();
      if (!reply.empty()) SendAll(reply, 1000);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    closed_ = true;  // end of stream or a reset
    return false;
  }
}

std::string NetDevice::LineSettings() const {
  if (baud_ <= 0) return {};
  const int parity = parity_ == Parity::Even  ? TelnetCodec::kParityEven
                     : parity_ == Parity::Odd ? TelnetCodec::kParityOdd
                                              : TelnetCodec::kParityNone;
  return TelnetCodec::SetBaud(std::uint32_t(baud_)) + TelnetCodec::SetDataSize(8) +
         TelnetCodec::SetParity(parity) + TelnetCodec::SetStopSize(1);
}

bool NetDevice::Configure(int baud, Parity parity, Handshake) {
  baud_ = baud;
  parity_ = parity;
  if (!Telnet()) return true;
  return SendAll(LineSettings(), 1000);
}

int NetDevice::BytesWaiting() const {
  Pump();
  if (in_.empty() && closed_) return -1;
  return int(in_.size() > 1u << 20 ? 1u << 20 : in_.size());
}

int NetDevice::Read(char *buf, int n) {
  if (n <= 0) return 0;
  if (in_.empty()) Pump();
  if (in_.empty()) {
    if (!closed_) return 0;
    errno = EPIPE;
    return -1;
  }
  const size_t k = in_.size() < size_t(n) ? in_.size() : size_t(n);
  std::memcpy(buf, in_.data(), k);
  in_.erase(0, k);
  return int(k);
}

int NetDevice::Write(const char *buf, int n, int timeoutMs) {
  if (n <= 0) return 0;
  const std::string_view data(buf, size_t(n));
  std::string bytes = Telnet() ? pendingPurge_ + TelnetCodec::Escape(data) : std::string(data);
  pendingPurge_.clear();
  if (!SendAll(bytes, timeoutMs)) {
    errno = EPIPE;
    return -1;
  }
  return n;
}

void NetDevice::Flush() {
  Pump();
  in_.clear();
  // Sent with the next write: one segment for purge and command.
  if (Telnet()) pendingPurge_ = TelnetCodec::Purge(3);
}

PortDevice::Wait NetDevice::WaitReadable(int timeoutUs) {
  if (!in_.empty()) return Wait::Readable;
  if (closed_) return Wait::HangUp;
  pollfd p{fd_, POLLIN, 0};
  timespec ts{timeoutUs / 1000000, long(timeoutUs % 1000000) * 1000};
  const int r = ::ppoll(&p, 1, &ts, nullptr);
  if (r <= 0) return Wait::Timeout;
  Pump();
  if (!in_.empty()) return Wait::Readable;
  return closed_ ? Wait::HangUp : Wait::Timeout;
}

}  // namespace vm::serial
#endif  // !_WIN32
