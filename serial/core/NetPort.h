#pragma once
// Ports behind a serial-device server: the address of one
// ("socket://HOST:PORT" raw TCP, "rfc2217://HOST:PORT" Telnet with com port
// control) and the Telnet framing the second kind needs. Plain C++; the
// sockets themselves are in serial/NetDevice.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vm::serial {

struct PortUrl {
  enum class Kind { Raw, Rfc2217 };
  Kind kind = Kind::Raw;
  std::string host;  // without the brackets of an IPv6 literal
  int port = 0;
};

// The address, or nothing with the reason in *why. The scheme is matched in
// any letter case; the host may be a name, an IPv4 or a bracketed IPv6
// literal; the port is 1 to 65535; nothing may follow it.
std::optional<PortUrl> ParsePortUrl(std::string_view text, std::string *why = nullptr);

// Telnet for the client side of a com port control connection. Offers
// binary transfer both ways, suppress-go-ahead and the com port option;
// refuses every other option, each once (a request refused already is not
// answered again, so a server repeating it cannot keep us talking). Replies
// of the server to line settings are read and dropped: nothing here ever
// waits for one.
class TelnetCodec {
 public:
  static constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250,
                                 SE = 240;
  static constexpr unsigned char kBinary = 0, kSuppressGoAhead = 3, kComPort = 44;
  // Com port control parity values.
  static constexpr int kParityNone = 1, kParityOdd = 2, kParityEven = 3;
  // A server negotiates a handful of options when the connection opens; this
  // many option requests on one connection are a storm, not a negotiation.
  static constexpr int kMaxNegotiations = 128;
  // Com port control subnegotiations are a few bytes (a server's signature
  // text a few dozen).
  static constexpr size_t kMaxSubnegotiation = 1024;

  // What the client says first.
  std::string Greeting();
  // Splits received bytes into the data bytes (appended to *data) and the
  // protocol, answering the server's requests into *reply. Sequences cut
  // across calls are kept for the next one. False once the server has broken
  // the protocol (Failure() says how); nothing more is taken then.
  bool Feed(std::string_view in, std::string *data, std::string *reply);
  const std::string &Failure() const { return failure_; }
  // True once since the server accepted the com port option: settings sent
  // before then are sent again.
  bool TakeComPortAccepted();

  // Data as sent: every 255 doubled.
  static std::string Escape(std::string_view data);
  // Com port control commands (client to server).
  static std::string SetBaud(std::uint32_t baud);
  static std::string SetDataSize(int bits);
  static std::string SetParity(int parity);
  static std::string SetStopSize(int stopBits);
  // 1 the far receive buffer, 2 the far transmit buffer, 3 both.
  static std::string Purge(int which);

 private:
  struct Option {
    bool willSent = false, doSent = false;     // what we asked or agreed to
    bool wontSent = false, dontSent = false;   // refusals already said
    bool acked = false;                        // the server's DO to our WILL came
  };
  static bool Wanted(unsigned char opt);
  void Answer(unsigned char verb, unsigned char opt, std::string *reply);

  enum class State { Data, Iac, Verb, Sub, SubIac, Cr };
  State state_ = State::Data;
  unsigned char verb_ = 0;
  Option options_[256];
  bool remoteBinary_ = false;
  bool comPortAccepted_ = false;
  int negotiations_ = 0;
  size_t subLength_ = 0;
  std::string failure_;
};

// What one server connection has received, apart from its socket: the data
// bytes not yet read (the Telnet protocol taken out on an rfc2217://
// connection) and the protocol answers owed to the server. The socket is
// read no further than Room(): what a server sends beyond that waits in the
// system's buffers, and its flow control holds the server back.
class NetReceiver {
 public:
  static constexpr size_t kMaxHeld = 64 * 1024;

  explicit NetReceiver(bool telnet) : telnet_(telnet) {}
  bool Telnet() const { return telnet_; }
  std::string Greeting() { return telnet_ ? codec_.Greeting() : std::string(); }
  // How many bytes may be taken from the socket now.
  size_t Room() const { return failure_.empty() && held_.size() < kMaxHeld ? kMaxHeld - held_.size() : 0; }
  // Takes bytes read from the socket (at most Room()). False once the server
  // has broken the protocol: Failure() says how, and the connection is to be
  // dropped.
  bool Feed(std::string_view bytes);
  const std::string &Failure() const { return failure_; }
  // The data bytes held; Take removes up to n of them into buf.
  size_t Held() const { return held_.size(); }
  size_t Take(char *buf, size_t n);
  void Discard() { held_.clear(); }
  // Protocol bytes owed to the server since the last call.
  std::string TakeAnswers();
  bool TakeComPortAccepted() { return codec_.TakeComPortAccepted(); }

 private:
  bool telnet_;
  TelnetCodec codec_;
  std::string held_;
  std::string answers_;
  std::string failure_;
};

// The longest reply taken: far beyond any reply of the instrument (single
// lines of at most a few hundred bytes). More without the terminator is no
// reply: the far end is not the instrument or has broken the protocol.
inline constexpr size_t kMaxReplyBytes = 64 * 1024;

enum class ReplyState { Partial, Complete, TooLong };
// Whether `received` holds a whole reply: Complete with *end just past the
// first terminator, TooLong past kMaxReplyBytes without one. `from` is how
// much of `received` an earlier look found no terminator in (0 for none):
// only what came since is searched again. An empty terminator: Complete at
// once with everything.
ReplyState AssessReply(std::string_view received, std::string_view terminator, size_t from, size_t *end);

}  // namespace vm::serial
