/*
 * Drives ReadConfiguration against a table-driven instrument and a recording sink, and checks the
 * order of the queries, the settings lines it appends, the system and channel caches it fills and
 * where it stops on a bad reply. The sink's BeforeChannels writes a marker into the instrument's
 * wire log, so the expected wire lists show exactly where the status poll falls between the system
 * queries and the channel blocks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "instrument/core/ConfigurationReader.h"
#include "instrument/core/Initialisation.h"

using namespace vm;

namespace {

// An instrument that answers from a table and records the queries in order.
struct FakeInstrument : InstrumentQueries {
  std::map<std::string, std::string> replies;
  std::vector<std::string> wire;
  // Each query is logged with ? appended, which is why the block queries appear as *CFG? 0? in the
  // expected lists; an unknown header answers with an empty string.
  std::string QueryText(const std::string& h) override {
    wire.push_back(h + "?");
    return replies.count(h) ? replies[h] : "";
  }
  // An unconvertible reply reads as 0 instead of throwing, which is how an ERR counter state ends
  // up recorded as 0.
  int32_t QueryInteger(const std::string& h) override {
    const std::string r = QueryText(h);
    try {
      return ConvertInteger(r);
    } catch (const ConversionError&) {
      return 0;
    }
  }
};

struct RecordingSink : ConfigurationSink {
  FakeInstrument* io = nullptr;
  bool adjustable = true;
  std::vector<std::string> events;
  std::vector<ChannelReadback> channels;
  bool clocksPresent = false;
  void OnSystem(const SystemReadback& r) override {
    events.push_back("system " + std::to_string(r.decoded));
  }
  void OnTrigGate(const TrigGateReadback& r) override {
    events.push_back("trig " + std::to_string(r.decoded));
  }
  void OnClocks(bool present, int32_t, int32_t) override { clocksPresent = present; }
  // io must be set before reading; the returned flag tells the reader whether ADJ output modes may
  // be accepted.
  bool BeforeChannels() override {
    io->wire.push_back("*SS?");  // the status poll the window makes here
    return adjustable;
  }
  void OnChannelStart(int n) override { events.push_back("start " + std::to_string(n)); }
  void OnChannel(int, const ChannelReadback& r) override { channels.push_back(r); }
};

// Seventeen fields with an ADJ output mode, used for every channel block.
const char* kChannelReply = "1 0.001 0.0005 ADJ 1 1 1 0 ADJ NORM 5 3 DIS DIS DIS HIGH T0";

// Replies for system block 0, trigger/gate block 90, security, auto start, both clocks, an ERR
// counter state and source CHC, plus one reply per channel.
FakeInstrument Instrument(int channels) {
  FakeInstrument f;
  f.replies = {{"*CFG? 0", "1 0.001 BURS 4000000000 1 1 1"},
               {"*CFG? 90", "CGAT RIS HIGH 2.50 ENAB"},
               {":SYST:SEC", "1"},
               {":SYST:AUT", "1"},
               {":PULS0:ICL", "25"},
               {":PULS0:OCL", "T0"},
               {":PULS0:COUN:STAT", "ERR"},
               {":PULS0:COUN:SOUR", "CHC"}};
  for (int n = 1; n <= channels; ++n) f.replies["*CFG? " + std::to_string(n)] = kChannelReply;
  return f;
}

}  // namespace

TEST(ConfigurationReader, EightChannelOrderRecordAndCaches) {
  FakeInstrument io = Instrument(8);
  RecordingSink sink;
  sink.io = &io;
  TSystemParameters sys;
  TChannelTable ch{};
  std::vector<std::string> settings{"// date", "// caption", "// s", "// f", "// p"};
  auto err = ReadConfiguration(io, sink, 8, sys, ch, settings);
  ASSERT_FALSE(err);
  const std::vector<std::string> expectWire{
      "*CFG? 0?", "*CFG? 90?", ":SYST:SEC?", ":SYST:AUT?", ":PULS0:ICL?", ":PULS0:OCL?",
      ":PULS0:COUN:STAT?", ":PULS0:COUN:SOUR?", "*SS?", "*CFG? 1?", "*CFG? 2?", "*CFG? 3?",
      "*CFG? 4?", "*CFG? 5?", "*CFG? 6?", "*CFG? 7?", "*CFG? 8?"};
  EXPECT_EQ(io.wire, expectWire);
  // Fifteen lines follow the five given ones: blocks 0 and 90, auto start, input and output clock,
  // counter state and source, and eight channel blocks; the security query is asked but not
  // recorded.
  ASSERT_EQ(settings.size(), 5u + 15u);
  EXPECT_EQ(settings[5], "*CFG 0 1 0.001 BURS 4000000000 1 1 1");
  EXPECT_EQ(settings[8], ":PULS0:ICL 25");
  EXPECT_EQ(settings[10], ":PULS0:COUN:STAT 0");  // unreadable state recorded as 0
  EXPECT_EQ(settings[11], ":PULS0:COUN:SOUR CHC");
  EXPECT_EQ(settings[19], std::string("*CFG 8 ") + kChannelReply);
  EXPECT_EQ(sys.BurstCount, 4000000000u);
  EXPECT_EQ(sys.TrigMode, 3);
  EXPECT_EQ(sys.AutoStart, 1);
  EXPECT_EQ(sys.InputClock, 3);
  EXPECT_EQ(sys.CounterSource, 3);
  EXPECT_TRUE(sink.clocksPresent);
  EXPECT_EQ(ch[8].OutputMode, 1);  // adjustable outputs, reported by the poll
  EXPECT_EQ(ch[8].Mux, 3);
  // OnChannel records no event, so the last event is the start of channel 8.
  EXPECT_EQ(sink.events.front(), "system 7");
  EXPECT_EQ(sink.events.back(), "start 8");
}

TEST(ConfigurationReader, FourChannelsAskNoClocksAndReadFourBlocks) {
  FakeInstrument io = Instrument(4);
  io.replies[":PULS0:COUN:SOUR"] = "XYZ";
  RecordingSink sink;
  sink.io = &io;
  sink.adjustable = false;
  TSystemParameters sys;
  sys.CounterSource = 2;
  TChannelTable ch{};
  std::vector<std::string> settings;
  ASSERT_FALSE(ReadConfiguration(io, sink, 4, sys, ch, settings));
  // Four channels skip both clock queries, giving 5 + 4 = 9 lines.
  EXPECT_EQ(std::count(io.wire.begin(), io.wire.end(), ":PULS0:ICL?"), 0);
  EXPECT_EQ(io.wire.back(), "*CFG? 4?");
  EXPECT_EQ(settings.size(), 9u);
  EXPECT_EQ(settings[4], ":PULS0:COUN:SOUR XYZ");  // recorded as received
  EXPECT_EQ(sys.CounterSource, 2);                  // cache unchanged
  EXPECT_FALSE(sink.clocksPresent);
  EXPECT_EQ(ch[1].OutputMode, 0);  // "ADJ" without adjustable outputs
  EXPECT_TRUE(sink.channels[0].outputControlsDisabled);
}

TEST(ConfigurationReader, ConversionErrorEndsTheReadingAtItsBlock) {
  FakeInstrument io = Instrument(8);
  // The double blank leaves field 2 empty, so the delay cannot convert.
  io.replies["*CFG? 2"] = "1  0.0005 NORM 1 1 1 0 TTL NORM 5 3 DIS DIS DIS HIGH T0";
  RecordingSink sink;
  sink.io = &io;
  TSystemParameters sys;
  TChannelTable ch{};
  ch[2].Delay = 0.25;
  std::vector<std::string> settings;
  auto err = ReadConfiguration(io, sink, 8, sys, ch, settings);
  ASSERT_TRUE(err);
  EXPECT_STREQ(err->what(), "'' is not a valid floating point value");
  EXPECT_EQ(io.wire.back(), "*CFG? 2?");            // channel 3 is never asked
  EXPECT_EQ(settings.back().substr(0, 8), "*CFG 2 1");  // the raw line is kept
  ASSERT_EQ(sink.channels.size(), 2u);
  EXPECT_EQ(sink.channels[1].decoded, 1);  // the sink applies field 1 only
  // Enabled takes the decoded 1, while Delay keeps the 0.25 set before reading.
  EXPECT_EQ(ch[2].Enabled, 1);
  EXPECT_EQ(ch[2].Delay, 0.25);

  // A bad system block stops before block 90.
  FakeInstrument io2 = Instrument(4);
  io2.replies["*CFG? 0"] = "1 x NORM 1 1 1 1";
  RecordingSink sink2;
  sink2.io = &io2;
  settings.clear();
  err = ReadConfiguration(io2, sink2, 4, sys, ch, settings);
  ASSERT_TRUE(err);
  // Field 2 of the system block fails, so only the first query is sent and the sink hears of the
  // block with one field decoded.
  EXPECT_EQ(io2.wire, (std::vector<std::string>{"*CFG? 0?"}));
  EXPECT_EQ(sink2.events, (std::vector<std::string>{"system 1"}));
}

// A reply can carry more than its value: a control byte keeps it out of the
// settings file (where an LF would start a line of its own) and makes a
// block unreadable as a whole.
TEST(ConfigurationReader, RepliesWithControlBytesAreNeverRecorded) {
  FakeInstrument io = Instrument(4);
  // A reply with an LF and a further command after it.
  io.replies[":PULS0:COUN:SOUR"] = "T0\n*SER 4242";
  RecordingSink sink;
  sink.io = &io;
  TSystemParameters sys;
  sys.CounterSource = 3;
  TChannelTable ch{};
  std::vector<std::string> settings;
  ASSERT_FALSE(ReadConfiguration(io, sink, 4, sys, ch, settings));
  EXPECT_EQ(sys.CounterSource, 3);  // left as it was, like an unknown word
  for (const std::string& l : settings) EXPECT_EQ(l.find_first_of("\r\n"), std::string::npos) << l;
  EXPECT_EQ(std::count_if(settings.begin(), settings.end(),
                          [](const std::string& l) { return l.rfind(":PULS0:COUN:SOUR", 0) == 0; }),
            0);

  // A valid block followed by an escape sequence fails as a whole, not at one of its fields.
  io.replies["*CFG? 2"] = std::string(kChannelReply) + "\x1B[2J";
  settings.clear();
  const auto err = ReadConfiguration(io, sink, 4, sys, ch, settings);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->kind(), ConversionError::Kind::Unreadable);
  EXPECT_NE(std::string(err->what()).find("\\x1B[2J' is not a readable reply"), std::string::npos);
  // The sink is reused, so back() is block 2, reported with nothing decoded.
  EXPECT_EQ(sink.channels.back().decoded, 0);
  EXPECT_EQ(settings.back().rfind("*CFG 1 ", 0), 0u);  // block 2 is not in the record
}
