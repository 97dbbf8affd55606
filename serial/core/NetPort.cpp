#include "serial/core/NetPort.h"

#include <cctype>

namespace vm::serial {

namespace {

// Only s is lowered, so prefix must be given in lower case; a shorter s never matches.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower((unsigned char)s[i]) != prefix[i]) return false;
  return true;
}

// Lets every parse error be a single return; the reason is written only when the caller asked for
// one.
std::optional<PortUrl> Fail(std::string *why, std::string text) {
  if (why) *why = std::move(text);
  return std::nullopt;
}

// Frames one com port command as IAC SB option code value IAC SE. The value is escaped, so a 255
// inside it (a baud byte, say) is not read as the end of the frame.
std::string Sub(unsigned char code, std::string_view value) {
  std::string out{char(TelnetCodec::IAC), char(TelnetCodec::SB), char(TelnetCodec::kComPort), char(code)};
  out += TelnetCodec::Escape(value);
  out += char(TelnetCodec::IAC);
  out += char(TelnetCodec::SE);
  return out;
}

}  // namespace

std::optional<PortUrl> ParsePortUrl(std::string_view text, std::string *why) {
  PortUrl url;
  std::string_view rest;
  if (StartsWithNoCase(text, "socket://")) {
    url.kind = PortUrl::Kind::Raw;
    rest = text.substr(9);
  } else if (StartsWithNoCase(text, "rfc2217://")) {
    url.kind = PortUrl::Kind::Rfc2217;
    rest = text.substr(10);
  } else {
    return Fail(why, "the address must begin with socket:// or rfc2217://");
  }
  std::string_view portText;
  // A bracketed host may hold colons, so it ends at the closing bracket and the port must follow
  // at once: "[::1]:4001" gives host "::1" and port text "4001".
  if (!rest.empty() && rest[0] == '[') {
    const size_t close = rest.find(']');
    if (close == std::string_view::npos) return Fail(why, "the IPv6 address has no closing bracket");
    url.host = std::string(rest.substr(1, close - 1));
    rest = rest.substr(close + 1);
    if (rest.empty() || rest[0] != ':') return Fail(why, "no port number after the host");
    portText = rest.substr(1);
  } else {
    // The last colon splits host from port, so "dev.local:4001" gives host "dev.local". A colon
    // still left in the host means an unbracketed IPv6 literal, which is refused.
    const size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return Fail(why, "no port number after the host");
    url.host = std::string(rest.substr(0, colon));
    if (url.host.find(':') != std::string::npos) return Fail(why, "an IPv6 address must be in brackets");
    portText = rest.substr(colon + 1);
  }
  // Checked after both branches, so "[]:80" fails here too.
  if (url.host.empty()) return Fail(why, "no host name");
  for (char c : url.host)
    if ((unsigned char)c <= 32 || c == '/' || c == '@' || c == '?' || c == '#')
      return Fail(why, "the host name holds a character not allowed there");
  long port = 0;
  // At most five digits keeps the value small before the range test: "70000" passes the digit loop
  // and fails on range, while "123456" fails on length.
  bool ok = !portText.empty() && portText.size() <= 5;
  for (char c : portText) {
    if (c < '0' || c > '9') ok = false;
    else port = port * 10 + (c - '0');
  }
  if (!ok || port < 1 || port > 65535) return Fail(why, "the port must be a number from 1 to 65535");
  url.port = int(port);
  return url;
}

// --- Telnet ---------------------------------------------------------------------

bool TelnetCodec::Wanted(unsigned char opt) {
  return opt == kBinary || opt == kSuppressGoAhead || opt == kComPort;
}

// Offers binary and suppress-go-ahead both ways but com port control only from our side. Each is
// marked as sent, so the server's matching replies are not answered again. The result is 15 bytes.
std::string TelnetCodec::Greeting() {
  std::string out;
  auto say = [&out](unsigned char verb, unsigned char opt) {
    out += char(IAC);
    out += char(verb);
    out += char(opt);
  };
  for (unsigned char opt : {kBinary, kSuppressGoAhead}) {
    say(WILL, opt);
    say(DO, opt);
    options_[opt].willSent = options_[opt].doSent = true;
  }
  say(WILL, kComPort);
  options_[kComPort].willSent = true;
  return out;
}

// Agrees once to what is wanted, refuses the rest once; an answer already
// given is not repeated, so two ends that both offer cannot loop and a
// server repeating a request gets nothing more for it.
void TelnetCodec::Answer(unsigned char verb, unsigned char opt, std::string *reply) {
  Option &o = options_[opt];
  auto say = [reply, opt](unsigned char v) {
    *reply += char(IAC);
    *reply += char(v);
    *reply += char(opt);
  };
  switch (verb) {
    case DO:
      if (!Wanted(opt)) {
        if (!o.wontSent) { o.wontSent = true; say(WONT); }
        break;
      }
      // Only the first DO while the option is not in force raises the flag, so a repeated DO does
      // not make the caller resend its line settings.
      if (opt == kComPort && !o.acked) comPortAccepted_ = true;
      o.acked = true;
      if (!o.willSent) { o.willSent = true; say(WILL); }
      break;
    case DONT:
      // Clearing acked lets a later DO count as a fresh acceptance.
      o.acked = false;
      if (o.willSent) { o.willSent = false; say(WONT); }
      break;
    case WILL:
      if (opt == kBinary) remoteBinary_ = true;
      // The com port option is enabled only from the client side, so a server offering it is told
      // DONT.
      if (!Wanted(opt) || opt == kComPort) {
        if (!o.dontSent) { o.dontSent = true; say(DONT); }
      } else if (!o.doSent) {
        o.doSent = true;
        say(DO);
      }
      break;
    case WONT:
      if (opt == kBinary) remoteBinary_ = false;
      if (o.doSent) { o.doSent = false; say(DONT); }
      break;
    default: break;
  }
}

bool TelnetCodec::Feed(std::string_view in, std::string *data, std::string *reply) {
  // A failure is sticky: every later call returns false without reading its input.
  if (!failure_.empty()) return false;
  for (char ch : in) {
    const auto c = (unsigned char)ch;
    switch (state_) {
      case State::Cr:
        // Outside binary mode a lone CR comes as CR NUL.
        state_ = State::Data;
        // In binary mode the NUL is real data, so it falls through and is kept.
        if (c == 0 && !remoteBinary_) break;
        [[fallthrough]];
      case State::Data:
        if (c == IAC) {
          state_ = State::Iac;
        } else {
          *data += ch;
          if (c == '\r') state_ = State::Cr;
        }
        break;
      case State::Iac:
        // IAC IAC is one escaped 255 data byte.
        if (c == IAC) {
          *data += ch;
          state_ = State::Data;
        } else if (c >= WILL && c <= DONT) {
          verb_ = c;
          state_ = State::Verb;
        } else if (c == SB) {
          subLength_ = 0;
          state_ = State::Sub;
        } else {
          state_ = State::Data;  // NOP, GA and the like: nothing to do
        }
        break;
      case State::Verb:
        // Every option request counts, answered or not, so a server that keeps negotiating is
        // dropped after 128 of them.
        if (++negotiations_ > kMaxNegotiations) {
          failure_ = "the server kept negotiating Telnet options (more than " +
                     std::to_string(kMaxNegotiations) + " requests)";
          return false;
        }
        Answer(verb_, c, reply);
        state_ = State::Data;
        break;
      case State::Sub:
      case State::SubIac:
        // Bytes are counted from the one after SB, with IAC and SE included, so an unterminated
        // subnegotiation fails the link instead of swallowing all later data.
        if (++subLength_ > kMaxSubnegotiation) {
          failure_ = "a Telnet subnegotiation longer than " + std::to_string(kMaxSubnegotiation) + " bytes";
          return false;
        }
        // The server's confirmations and line-state notices: not waited for.
        if (state_ == State::SubIac) state_ = c == SE ? State::Data : State::Sub;
        else if (c == IAC) state_ = State::SubIac;
        break;
    }
  }
  return true;
}

// Read and clear, so each acceptance is reported once.
bool TelnetCodec::TakeComPortAccepted() {
  const bool was = comPortAccepted_;
  comPortAccepted_ = false;
  return was;
}

std::string TelnetCodec::Escape(std::string_view data) {
  std::string out;
  out.reserve(data.size());
  for (char c : data) {
    out += c;
    // The bytes 41 FF become 41 FF FF.
    if ((unsigned char)c == IAC) out += c;
  }
  return out;
}

std::string TelnetCodec::SetBaud(std::uint32_t baud) {
  // The rate goes out big-endian in four bytes: 9600 becomes 00 00 25 80.
  const char v[4] = {char(baud >> 24), char(baud >> 16), char(baud >> 8), char(baud)};
  return Sub(1, std::string_view(v, 4));
}
std::string TelnetCodec::SetDataSize(int bits) { return Sub(2, std::string(1, char(bits))); }
std::string TelnetCodec::SetParity(int parity) { return Sub(3, std::string(1, char(parity))); }
std::string TelnetCodec::SetStopSize(int stopBits) { return Sub(4, std::string(1, char(stopBits))); }
std::string TelnetCodec::Purge(int which) { return Sub(12, std::string(1, char(which))); }

// --- Receiving ----------------------------------------------------------------------

bool NetReceiver::Feed(std::string_view bytes) {
  if (!failure_.empty()) return false;
  if (!telnet_) {
    held_.append(bytes);
    return true;
  }
  // The codec appends data straight to held_ and answers to answers_. On failure its reason is
  // copied here, which makes Room() report 0 from then on.
  if (codec_.Feed(bytes, &held_, &answers_)) return true;
  failure_ = codec_.Failure();
  return false;
}

size_t NetReceiver::Take(char *buf, size_t n) {
  // Takes from the front, so bytes leave in arrival order: with 10 held and n 4, four are copied
  // and six stay.
  const size_t k = n < held_.size() ? n : held_.size();
  held_.copy(buf, k);
  held_.erase(0, k);
  return k;
}

std::string NetReceiver::TakeAnswers() {
  std::string out;
  out.swap(answers_);
  return out;
}

ReplyState AssessReply(std::string_view received, std::string_view terminator, size_t from, size_t *end) {
  if (terminator.empty()) {
    *end = received.size();
    return ReplyState::Complete;
  }
  // A terminator cut across two looks starts before `from`.
  const size_t back = terminator.size() - 1;
  const size_t at = received.find(terminator, from > back ? from - back : 0);
  if (at != std::string_view::npos) {
    *end = at + terminator.size();
    return ReplyState::Complete;
  }
  // TooLong applies only when no terminator is found anywhere, so a long buffer that does hold one
  // is still Complete.
  return received.size() > kMaxReplyBytes ? ReplyState::TooLong : ReplyState::Partial;
}

}  // namespace vm::serial
