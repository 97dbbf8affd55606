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

// True when `text` is meant as a network address (it has a "://"), whether
// or not it is a valid one: such text is never taken for a local port.
bool LooksLikeUrl(std::string_view text);

// The address, or nothing with the reason in *why. The scheme is matched in
// any letter case; the host may be a name, an IPv4 or a bracketed IPv6
// literal; the port is 1 to 65535; nothing may follow it.
std::optional<PortUrl> ParsePortUrl(std::string_view text, std::string *why = nullptr);

// Telnet for the client side of a com port control connection. Offers
// binary transfer both ways, suppress-go-ahead and the com port option;
// refuses every other option. Replies of the server to line settings
// are read and dropped: nothing here ever waits for one.
class TelnetCodec {
 public:
  static constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250,
                                 SE = 240;
  static constexpr unsigned char kBinary = 0, kSuppressGoAhead = 3, kComPort = 44;
  // Com port control parity values.
  static constexpr int kParityNone = 1, kParityOdd = 2, kParityEven = 3;

  // What the client says first.
  std::string Greeting();
  // Splits received bytes into the data bytes (appended to *data) and the
  // protocol, answering the server's requests into *reply. Sequences cut
  // across calls are kept for the next one.
  void Feed(std::string_view in, std::string *data, std::string *reply);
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
    bool willSent = false, doSent = false;  // what we asked or agreed to
  };
  static bool Wanted(unsigned char opt);
  void Answer(unsigned char verb, unsigned char opt, std::string *reply);

  enum class State { Data, Iac, Verb, Sub, SubIac, Cr };
  State state_ = State::Data;
  State beforeIac_ = State::Data;
  unsigned char verb_ = 0;
  Option options_[256];
  bool remoteBinary_ = false;
  bool comPortAccepted_ = false;
};

}  // namespace vm::serial
