/*
 * Runs the initialisation's reading as a fixed sequence of exchanges: the system and trigger/gate
 * blocks, security, auto start, the clocks on models that have them, the shot counter, one status
 * poll and then each channel's block. After every exchange it checks Interrupted and returns no
 * result, so nothing read after a loss is parsed or recorded. Each result updates the caches first
 * and then goes to the sink. A block's conversion error stops the reading after the sink has seen
 * that block.
 */
#include "instrument/core/ConfigurationReader.h"

#include <algorithm>

#include "instrument/core/CommandSet.h"
#include "instrument/core/Initialisation.h"

namespace vm {

std::optional<ConversionError> ReadConfiguration(InstrumentQueries& io, ConfigurationSink& sink,
                                                 int channelCount, TSystemParameters& system,
                                                 TChannelTable& channels,
                                                 std::vector<std::string>& settings) {
  // A reply is recorded as received, but never one holding a control byte:
  // such a block is unreadable (its parser reports it) and such a word is
  // left out like one the program does not know.
  auto record = [&settings](std::string_view reply, std::string line) {
    if (!HasControlByte(reply)) settings.push_back(std::move(line));
  };
  // Blocks 0 and 90. The raw line is recorded before any field is parsed.
  std::string reply = io.QueryText(ConfigQuery(kSystemBlock));
  if (io.Interrupted()) return std::nullopt;
  record(reply, ConfigRecordLine(kSystemBlock, reply));
  // The parser starts from the current cache, so fields the reply does not supply keep their
  // earlier values. Its values replace the cache before the sink is called.
  const SystemReadback sys = ParseSystemBlock(reply, system);
  system = sys.values;
  sink.OnSystem(sys);
  if (sys.error) return sys.error;

  reply = io.QueryText(ConfigQuery(kTrigGateBlock));
  if (io.Interrupted()) return std::nullopt;
  record(reply, ConfigRecordLine(kTrigGateBlock, reply));
  const TrigGateReadback trig = ParseTrigGateBlock(reply, system);
  system = trig.values;
  sink.OnTrigGate(trig);
  if (trig.error) return trig.error;

  const int32_t security = io.QueryInteger(kSecurityQuery);
  if (io.Interrupted()) return std::nullopt;
  sink.OnSecurity(security);

  const int32_t autoStart = io.QueryInteger(kAutoStartQuery);
  if (io.Interrupted()) return std::nullopt;
  system.AutoStart = autoStart;
  sink.OnAutoStart(system.AutoStart);
  // This line is built from the integer rather than from the reply text, so it is recorded without
  // the control-byte test.
  settings.push_back(AutoStartRecordLine(system.AutoStart));

  if (HasClockGroups(channelCount)) {
    reply = io.QueryText(kInputClockQuery);
    if (io.Interrupted()) return std::nullopt;
    // A clock reply that yields no code leaves the cached code as it was; the reply is still
    // recorded unless it holds a control byte.
    if (auto c = InputClockCode(reply)) system.InputClock = *c;
    record(reply, InputClockRecordLine(reply));
    reply = io.QueryText(kOutputClockQuery);
    if (io.Interrupted()) return std::nullopt;
    if (auto c = OutputClockCode(reply)) system.OutputClock = *c;
    record(reply, OutputClockRecordLine(reply));
    sink.OnClocks(true, system.InputClock, system.OutputClock);
  } else {
    sink.OnClocks(false, system.InputClock, system.OutputClock);
  }

  const int32_t counterEnabled = io.QueryInteger(kCounterStateQuery);
  if (io.Interrupted()) return std::nullopt;
  system.CounterEnabled = counterEnabled;
  settings.push_back(CounterStateRecordLine(system.CounterEnabled));
  reply = io.QueryText(kCounterSourceQuery);
  if (io.Interrupted()) return std::nullopt;
  if (auto c = CounterSourceCode(reply)) system.CounterSource = *c;
  record(reply, CounterSourceRecordLine(reply));
  sink.OnCounter(system.CounterEnabled, system.CounterSource);

  // The status poll can itself lose the instrument, so Interrupted is checked again. The returned
  // flag is then passed to every channel's parse.
  const bool adjustable = sink.BeforeChannels();
  if (io.Interrupted()) return std::nullopt;  // lost in the poll

  // Capped at kMaxChannels so that n never indexes past the nine-entry channel table, whatever
  // count was supplied.
  const int last = std::min(channelCount, kMaxChannels);
  for (int n = 1; n <= last; ++n) {
    sink.OnChannelStart(n);
    reply = io.QueryText(ConfigQuery(n));
    if (io.Interrupted()) return std::nullopt;
    record(reply, ConfigRecordLine(n, reply));
    // Each channel parses against its own cache entry, and the result replaces that entry before
    // OnChannel.
    const ChannelReadback ch = ParseChannelBlock(reply, channels[size_t(n)], adjustable);
    channels[size_t(n)] = ch.values;
    sink.OnChannel(n, ch);
    if (ch.error) return ch.error;
  }
  return std::nullopt;
}

}  // namespace vm
