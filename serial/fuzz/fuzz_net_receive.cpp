// Fuzz entry for the receive path of a port behind a serial-device server:
// arbitrary bytes from the server, fed in chunks as the socket would give
// them (never more than there is room for), through the Telnet framing or as
// raw bytes, and the data assembled into replies ending in CR. Checked on
// every input:
//  - the data held never passes the bound, and the socket is never refused
//    for good while the reader takes what is held (no stall);
//  - raw bytes come out exactly as they went in; Telnet data never more than
//    went in;
//  - the answers owed to the server stay within three bytes per option
//    request allowed, so a server cannot make us talk without end;
//  - the same bytes cut differently give the same data, answers and failure;
//  - a reply is found at its first terminator, searching only what is new,
//    and nothing without one is taken past the longest reply.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "serial/core/NetPort.h"

namespace {

using vm::serial::NetReceiver;
using vm::serial::ReplyState;
using vm::serial::TelnetCodec;

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Outcome {
  std::string data, answers, failure;
};

// Feeds `in` in chunks of `chunk` bytes, taking the data held every `takeEvery` feeds.
Outcome Run(bool telnet, std::string_view in, size_t chunk, unsigned takeEvery) {
  NetReceiver rx(telnet);
  Outcome out;
  rx.Greeting();
  char buf[4096];
  auto take = [&] {
    for (size_t k; (k = rx.Take(buf, sizeof buf)) > 0;) out.data.append(buf, k);
  };
  size_t off = 0;
  unsigned feeds = 0;
  while (off < in.size()) {
    const size_t room = rx.Room();
    if (room == 0) {
      if (!rx.Failure().empty()) break;
      Check(rx.Held() >= NetReceiver::kMaxHeld);
      take();
      Check(rx.Room() > 0);  // the reader frees the socket again
      continue;
    }
    const size_t n = std::min({chunk, room, in.size() - off});
    const bool ok = rx.Feed(in.substr(off, n));
    Check(ok == rx.Failure().empty());
    Check(rx.Held() <= NetReceiver::kMaxHeld);
    out.answers += rx.TakeAnswers();
    rx.TakeComPortAccepted();
    off += n;
    if (!ok) break;
    if (takeEvery && ++feeds % takeEvery == 0) take();
  }
  take();
  out.failure = rx.Failure();
  if (!out.failure.empty()) Check(!rx.Feed("x") && rx.Room() == 0);
  Check(out.data.size() <= off);
  if (!telnet) Check(out.data == in.substr(0, off));
  Check(out.answers.size() <= 3 * size_t(TelnetCodec::kMaxNegotiations));
  return out;
}

// Assembles replies ending in CR from `data` arriving in pieces of `piece` bytes.
void Assemble(std::string_view data, size_t piece) {
  std::string received;
  size_t looked = 0;
  for (size_t off = 0; off < data.size();) {
    const size_t n = std::min(piece, data.size() - off);
    received.append(data.substr(off, n));
    off += n;
    size_t end = 0;
    const ReplyState s = vm::serial::AssessReply(received, "\r", looked, &end);
    const size_t first = received.find('\r');
    if (s == ReplyState::Complete) {
      Check(first != std::string::npos && end == first + 1);
      received.erase(0, end);  // the next reply starts after it
      looked = 0;
      continue;
    }
    Check(first == std::string::npos);
    Check((s == ReplyState::TooLong) == (received.size() > vm::serial::kMaxReplyBytes));
    if (s == ReplyState::TooLong) return;  // the connection is dropped there
    looked = received.size();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const bool telnet = (data[0] & 1) != 0;
  const size_t chunk = 1 + size_t(data[0] >> 1) * 131;
  const unsigned takeEvery = data[1] & 7;
  const size_t piece = 1 + size_t(data[1] >> 3) * 37;
  const std::string_view in(reinterpret_cast<const char *>(data + 2), size - 2);

  const Outcome cut = Run(telnet, in, chunk, takeEvery);
  const Outcome whole = Run(telnet, in, in.size() + 1, 1);
  Check(cut.data == whole.data && cut.answers == whole.answers && cut.failure == whole.failure);
  Assemble(cut.data, piece);
  return 0;
}
