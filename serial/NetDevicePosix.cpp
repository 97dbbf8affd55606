// TCP client for ports behind a serial-device server: the name and the
// connection on a thread of their own, then a non-blocking socket that is
// never waited on longer than the caller's slice, in either direction.
#if !defined(_WIN32)
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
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

// Looks the name up and connects, on the attempt's own thread. The system's
// resolver may wait for a name server that does not answer far longer than
// the limit (seconds per server and try): the waiter gives up at the
// deadline and this thread finishes alone.
void Connect(const PortUrl &url, Clock::time_point end, std::atomic<bool> *resolving, int *fd, int *err,
             std::string *why) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo *list = nullptr;
  const int g = ::getaddrinfo(url.host.c_str(), std::to_string(url.port).c_str(), &hints, &list);
  const int gaiErrno = errno;
  resolving->store(false);
  if (g != 0) {
    *err = g == EAI_SYSTEM ? gaiErrno : EHOSTUNREACH;
    *why = "host " + url.host + " not found (" + ::gai_strerror(g) + ")";
    return;
  }
  int last = EHOSTUNREACH;
  for (const addrinfo *ai = list; ai && *fd < 0 && MsLeft(end) > 0; ai = ai->ai_next) last = ConnectOne(ai, end, fd);
  ::freeaddrinfo(list);
  if (*fd >= 0) return;
  *err = last;
  if (last == ETIMEDOUT) *why = "no answer from the server within " + std::to_string(NetConnect::kTimeoutMs / 1000) + " s";
  else if (last == ECONNREFUSED) *why = "connection refused (no server listens on that port)";
  else *why = std::strerror(last);
}

}  // namespace

// --- Connecting ------------------------------------------------------------------------

struct NetConnect::Shared {
  std::mutex m;
  std::condition_variable cv;
  std::atomic<bool> resolving{true};
  bool done = false;
  bool abandoned = false;
  int fd = -1;
  int err = 0;
  std::string why;
  Clock::time_point end;
};

NetConnect::NetConnect(const PortUrl &url) : shared_(std::make_shared<Shared>()), url_(url) {
  shared_->end = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
  auto work = [s = shared_, url] {
    int fd = -1, err = 0;
    std::string why;
    Connect(url, s->end, &s->resolving, &fd, &err, &why);
    const std::lock_guard lock(s->m);
    if (s->abandoned) {
      if (fd >= 0) ::close(fd);
      return;
    }
    s->fd = fd;
    s->err = err;
    s->why = std::move(why);
    s->done = true;
    s->cv.notify_all();
  };
  try {
    std::thread(std::move(work)).detach();
  } catch (const std::system_error &) {
    // No thread to be had: the attempt fails at once rather than blocking.
    shared_->err = EAGAIN;
    shared_->why = "no thread for the connection could be started";
    shared_->done = true;
  }
}

NetConnect::~NetConnect() {
  const std::lock_guard lock(shared_->m);
  if (!shared_->done) shared_->abandoned = true;
  else if (shared_->fd >= 0) ::close(shared_->fd);
}

bool NetConnect::Wait(int waitMs) {
  std::unique_lock lock(shared_->m);
  const auto until = std::min(shared_->end, Clock::now() + std::chrono::milliseconds(waitMs));
  shared_->cv.wait_until(lock, until, [this] { return shared_->done; });
  return shared_->done || Clock::now() >= shared_->end;
}

std::unique_ptr<NetDevice> NetConnect::Take(int *err, std::string *why) {
  auto fail = [err, why](int e, std::string text) -> std::unique_ptr<NetDevice> {
    if (err) *err = e;
    if (why) *why = std::move(text);
    return nullptr;
  };
  Wait(kTimeoutMs);
  int fd = -1;
  {
    const std::lock_guard lock(shared_->m);
    if (!shared_->done) {
      const std::string limit = std::to_string(kTimeoutMs / 1000) + " s";
      if (shared_->resolving.load())
        return fail(ETIMEDOUT, "host " + url_.host + " not found (no answer from the name server within " + limit + ")");
      return fail(ETIMEDOUT, "no answer from the server within " + limit);
    }
    if (shared_->fd < 0) return fail(shared_->err, shared_->why);
    fd = shared_->fd;
    shared_->fd = -1;
  }
  std::unique_ptr<NetDevice> dev(new NetDevice(fd, url_.kind));
  dev->Queue(dev->rx_.Greeting());
  if (dev->closed_) return fail(EPIPE, "the server closed the connection at once");
  if (err) *err = 0;
  return dev;
}

// --- The connection ----------------------------------------------------------------------

NetDevice::NetDevice(int fd, PortUrl::Kind kind) : fd_(fd), rx_(kind == PortUrl::Kind::Rfc2217) {}

NetDevice::~NetDevice() {
  if (fd_ >= 0) ::close(fd_);
}

void NetDevice::Fail(const std::string &why) const {
  if (failure_.empty()) failure_ = "protocol error: " + why;
  if (!closed_) ::shutdown(fd_, SHUT_RDWR);
  closed_ = true;
  rx_.Discard();
  unsent_.clear();
}

void NetDevice::SendPending() const {
  while (!unsent_.empty() && !closed_) {
    const ssize_t w = ::send(fd_, unsent_.data(), unsent_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w > 0) {
      unsent_.erase(0, size_t(w));
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    closed_ = true;
  }
}

void NetDevice::Queue(const std::string &bytes) const {
  if (closed_) return;
  if (unsent_.size() + bytes.size() > kMaxUnsent) {
    Fail("the server takes nothing that is sent to it");
    return;
  }
  unsent_ += bytes;
  SendPending();
}

bool NetDevice::Pump() const {
  if (closed_) return false;
  SendPending();
  // However fast the server sends, one call takes no more than the
  // receiver holds: the caller's wait gets its turn again at once.
  char buf[16384];
  size_t budget = NetReceiver::kMaxHeld;
  while (!closed_ && budget > 0) {
    const size_t room = std::min({rx_.Room(), budget, sizeof buf});
    if (room == 0) break;
    const ssize_t r = ::recv(fd_, buf, room, MSG_DONTWAIT);
    if (r > 0) {
      budget -= size_t(r);
#ifdef TCP_QUICKACK
      // A server that answers a purge and then the reply in two small
      // segments would otherwise wait for our delayed acknowledgement
      // (about 40 ms) before sending the reply.
      const int one = 1;
      ::setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
#endif
      if (!rx_.Feed(std::string_view(buf, size_t(r)))) {
        Fail(rx_.Failure());
        break;
      }
      if (rx_.Telnet()) {
        std::string answers = rx_.TakeAnswers();
        if (rx_.TakeComPortAccepted()) answers += LineSettings();
        if (!answers.empty()) Queue(answers);
      }
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    closed_ = true;  // end of stream or a reset
  }
  return !closed_;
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
  if (rx_.Telnet()) Queue(LineSettings());
  return !closed_;
}

bool NetDevice::Connected() { return Pump(); }

int NetDevice::BytesWaiting() const {
  Pump();
  if (rx_.Held() == 0 && closed_) return -1;
  return int(rx_.Held());
}

int NetDevice::Read(char *buf, int n) {
  if (n <= 0) return 0;
  if (rx_.Held() == 0) Pump();
  if (rx_.Held() == 0) {
    if (!closed_) return 0;
    errno = EPIPE;
    return -1;
  }
  return int(rx_.Take(buf, size_t(n)));
}

int NetDevice::Write(const char *buf, int n, int) {
  if (n <= 0) return 0;
  const std::string_view data(buf, size_t(n));
  Queue(rx_.Telnet() ? pendingPurge_ + TelnetCodec::Escape(data) : std::string(data));
  pendingPurge_.clear();
  if (closed_) {
    errno = EPIPE;
    return -1;
  }
  return n;
}

void NetDevice::Flush() {
  Pump();
  rx_.Discard();
  // Sent with the next write: one segment for purge and command.
  if (rx_.Telnet()) pendingPurge_ = TelnetCodec::Purge(3);
}

PortDevice::Wait NetDevice::WaitReadable(int timeoutUs) {
  if (rx_.Held() > 0) return Wait::Readable;
  if (closed_) return Wait::HangUp;
  SendPending();
  pollfd p{fd_, short(POLLIN | (unsent_.empty() ? 0 : POLLOUT)), 0};
  timespec ts{timeoutUs / 1000000, long(timeoutUs % 1000000) * 1000};
  const int r = ::ppoll(&p, 1, &ts, nullptr);
  if (r <= 0) return Wait::Timeout;
  Pump();
  if (rx_.Held() > 0) return Wait::Readable;
  return closed_ ? Wait::HangUp : Wait::Timeout;
}

}  // namespace vm::serial
#endif  // !_WIN32
