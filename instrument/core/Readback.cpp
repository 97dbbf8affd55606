/*
 * Decodes configuration replies into cache records and into the states the window's controls need.
 * SplitReplyFields cuts a reply into fields, and a FieldWalker hands each field in turn to a
 * lambda that converts it with ConvertInteger, ConvertUnsigned or ConvertReal. A ConversionError
 * thrown there is caught and stored in the result rather than propagated, and decoded marks the
 * last good field. Each parser starts from a copy of the previous cache, so fields that are never
 * reached or not matched keep their old values. The remaining functions lay out the mux check list
 * and trim the sync-source list.
 */
#include "instrument/core/Readback.h"

#include "base/core/Numbers.h"
#include "instrument/core/CommandSet.h"

namespace vm {

namespace {

// The unreadable message keeps printable bytes and bytes above 0x7F as they are and writes each
// control byte or DEL as upper-case hex, so a CR becomes "\x0D".
std::string ErrorText(ConversionError::Kind kind, const std::string& text) {
  if (kind == ConversionError::Kind::Unreadable) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    for (char ch : text) {
      const auto c = static_cast<unsigned char>(ch);
      if (c >= 0x20 && c != 0x7F) {
        shown.push_back(ch);
      } else {
        shown += "\\x";
        shown.push_back(kHex[c >> 4]);
        shown.push_back(kHex[c & 0xF]);
      }
    }
    return "'" + shown + "' is not a readable reply";
  }
  return "'" + text + "' is not a valid " +
         (kind == ConversionError::Kind::Integer ? "integer" : "floating point") + " value";
}

// Walks the fields of a reply in order, converting each as it goes, and
// records how far it got. A conversion failure stops the walk; later calls
// are then ignored, so a parser can be written as straight-line code.
class FieldWalker {
 public:
  // An unreadable reply stores its error as field 1 while decoded is still 0, so Field() then runs
  // nothing and no field applies.
  FieldWalker(std::string_view reply, int count, ReadbackProgress& progress)
      : fields_(SplitReplyFields(reply, count)), progress_(progress) {
    // The trim of each field would hide a control byte at its end: the
    // whole reply is judged before any field is taken from it.
    if (HasControlByte(reply))
      progress_.error = ConversionError(ConversionError::Kind::Unreadable, std::string(reply), 1);
  }

  bool stopped() const { return progress_.error.has_value(); }
  const std::string& text(int field) const { return fields_[size_t(field - 1)]; }

  // Fields must be visited in increasing order, and `field` must lie in 1..count. Because decoded
  // is set only after apply returns, it names the last field that went through, and the error
  // belongs to the field after it. A lambda that ignores an unknown word still counts its field as
  // decoded.
  template <class F>
  void Field(int field, F&& apply) {
    if (stopped()) return;
    try {
      apply(text(field));
      progress_.decoded = field;
    } catch (const ConversionError& e) {
      progress_.error = e;
    }
  }

 private:
  std::vector<std::string> fields_;
  ReadbackProgress& progress_;
};

template <size_t N>
void Keyword(const std::array<const char*, N>& words, const std::string& text, int32_t& target) {
  const int code = IndexOfWord(words, text);
  if (code >= 0) target = code;
}

// A word read back as its code and the caption the list shows for it; an
// unknown word leaves both as they were.
void ReadCaptioned(const ChannelDescriptor& d, const std::string& t, int32_t& v,
                   std::string& caption) {
  for (size_t i = 0; i < d.words.size(); ++i)
    if (t == d.words[i]) {
      v = int32_t(i);
      caption = d.captions[i];
      return;
    }
}

// Converts the reply's field into the cache's field (a ConversionError stops
// the readback).
void ReadChannelField(const ChannelDescriptor& d, const std::string& t, TChannelParameters& p,
                      ChannelReadback& r, bool adjustableOutputs) {
  // Conversion errors carry d.reply as their field number, which is the same number the walker
  // uses.
  switch (d.format) {
    case ChannelFormat::OnOff:
    case ChannelFormat::Count:
    case ChannelFormat::Mask: p.*d.integer = ConvertInteger(t, d.reply); break;
    case ChannelFormat::Seconds:
    case ChannelFormat::Volts: p.*d.real = ConvertReal(t, d.reply); break;
    case ChannelFormat::Word:
      for (size_t i = 0; i < d.words.size(); ++i)
        if (t == d.words[i]) {
          p.*d.integer = int32_t(i);
          break;
        }
      break;
    // Only TTL, or ADJ when outputs are adjustable, changes the mode and sets amplitudeEnabled;
    // any other word leaves both alone, yet outputControlsDisabled is rewritten from
    // adjustableOutputs every time.
    case ChannelFormat::OutputMode:
      if (t == d.words[kOutputTtl]) {
        p.*d.integer = kOutputTtl;
        r.amplitudeEnabled = false;
      } else if (t == d.words[kOutputAdjustable] && adjustableOutputs) {
        p.*d.integer = kOutputAdjustable;
        r.amplitudeEnabled = true;
      }
      r.outputControlsDisabled = !adjustableOutputs;
      break;
    case ChannelFormat::ControlMode: ReadCaptioned(d, t, p.*d.integer, r.controlModeCaption); break;
    case ChannelFormat::PhaseSync: ReadCaptioned(d, t, p.*d.integer, r.phaseSyncCaption); break;
    case ChannelFormat::SyncName:
      if (const int s = GetChannelNumber(t); s != kNoChannel) p.*d.integer = s;
      break;
  }
}

}  // namespace

// Base classes are built before members, so ErrorText reads fieldText before it is moved into
// text_.
ConversionError::ConversionError(Kind kind, std::string fieldText, int field)
    : std::runtime_error(ErrorText(kind, fieldText)),
      kind_(kind),
      text_(std::move(fieldText)),
      field_(field) {}

// With count 3, "A  B" gives "A"; the rest " B" starts with a blank (p = 1), so the middle field
// is empty and the last is "B". With "A" and count 3 no blank is found (p = 0): both first fields
// are empty, remove_prefix(0) keeps the text, and the last field is "A".
std::vector<std::string> SplitReplyFields(std::string_view reply, int count) {
  std::vector<std::string> out;
  if (count <= 0) return out;
  out.reserve(size_t(count));
  std::string_view rest = reply;
  // p: 1-based position of the first blank in rest, 0 when there is none.
  auto pos = [](std::string_view s) -> size_t {
    const size_t i = s.find(' ');
    return i == std::string_view::npos ? 0 : i + 1;
  };
  size_t p = pos(rest);
  if (count == 1) {
    out.push_back(TrimRightControl(rest));
    return out;
  }
  out.push_back(TrimRightControl(p > 1 ? rest.substr(0, p - 1) : std::string_view()));
  for (int i = 2; i < count; ++i) {
    rest.remove_prefix(p);
    p = pos(rest);
    out.push_back(TrimRightControl(p > 1 ? rest.substr(0, p - 1) : std::string_view()));
  }
  rest.remove_prefix(p);
  out.push_back(TrimRightControl(rest));
  return out;
}

int32_t ConvertInteger(std::string_view text, int field) {
  if (auto v = ParseInt32(text)) return *v;
  throw ConversionError(ConversionError::Kind::Integer, std::string(text), field);
}

// The range test rejects values above 4294967295 that the 64-bit parse still accepts.
uint32_t ConvertUnsigned(std::string_view text, int field) {
  // Plain decimal digits only: a sign or a negative value is no unsigned number.
  bool digits = !text.empty();
  for (char c : text)
    if (c < '0' || c > '9') digits = false;
  if (digits) {
    if (auto v = ParseInt64(text); v && *v >= 0 && *v <= 4294967295LL) return uint32_t(*v);
  }
  throw ConversionError(ConversionError::Kind::Integer, std::string(text), field);
}

double ConvertReal(std::string_view text, int field) {
  if (auto v = ParseDouble(text)) return *v;
  throw ConversionError(ConversionError::Kind::FloatingPoint, std::string(text), field);
}

// The cast to unsigned char keeps bytes from 0x80 up out of the test where char is signed.
bool HasControlByte(std::string_view reply) {
  for (char ch : reply)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) return true;
  return false;
}

std::string ConfigRecordLine(int block, std::string_view reply) {
  return "*CFG " + std::to_string(block) + " " + std::string(reply);
}


ChannelReadback ParseChannelBlock(std::string_view reply, const TChannelParameters& previous,
                                  bool adjustableOutputs) {
  ChannelReadback r;
  r.values = previous;
  TChannelParameters& v = r.values;
  // The walker writes decoded and error into r through its ReadbackProgress base; each table
  // entry's reply number is the field it takes.
  FieldWalker w(reply, ChannelReadback::kFields, r);

  for (const ChannelDescriptor& d : kChannelSettings)
    w.Field(d.reply, [&](const std::string& t) { ReadChannelField(d, t, v, r, adjustableOutputs); });
  return r;
}

SystemReadback ParseSystemBlock(std::string_view reply, const TSystemParameters& previous) {
  SystemReadback r;
  r.values = previous;
  TSystemParameters& v = r.values;
  FieldWalker w(reply, SystemReadback::kFields, r);
  // Field 1 sets running only for "1" or "0"; any other text leaves it empty but still counts as
  // decoded.
  w.Field(1, [&](const std::string& t) {
    if (t == "1") r.running = true;
    else if (t == "0") r.running = false;
  });
  w.Field(2, [&](const std::string& t) { v.Period = ConvertReal(t, 2); });
  w.Field(3, [&](const std::string& t) { Keyword(kPulseModeWords, t, v.Mode); });
  // Counts go through ConvertUnsigned, so "-1" here stops the walk with decoded at 3.
  w.Field(4, [&](const std::string& t) { v.BurstCount = ConvertUnsigned(t, 4); });
  w.Field(5, [&](const std::string& t) { v.DutyOnCount = ConvertUnsigned(t, 5); });
  w.Field(6, [&](const std::string& t) { v.DutyOffCount = ConvertUnsigned(t, 6); });
  w.Field(7, [&](const std::string& t) { v.CycleCount = ConvertInteger(t, 7); });
  return r;
}

TrigGateReadback ParseTrigGateBlock(std::string_view reply, const TSystemParameters& previous) {
  TrigGateReadback r;
  r.values = previous;
  TSystemParameters& v = r.values;
  FieldWalker w(reply, TrigGateReadback::kFields, r);
  w.Field(1, [&](const std::string& t) { Keyword(kTrigModeWords, t, v.TrigMode); });
  w.Field(2, [&](const std::string& t) { Keyword(kTrigEdgeWords, t, v.TrigEdge); });
  w.Field(3, [&](const std::string& t) { Keyword(kLowHighWords, t, v.GatePolarity); });
  w.Field(4, [&](const std::string& t) { v.Threshold = ConvertReal(t, 4); });
  w.Field(5, [&](const std::string& t) { Keyword(kDebounceWords, t, v.Debounce); });
  return r;
}

// Bits 0 and 1 are always written, bits 2 and 3 when there are more than 2 channels, and bits 4 to
// 7 when there are more than 4. With 4 channels and mask 0x13, checks 0 and 1 are true, 2 and 3
// false, and 4 to 7 nullopt, in 4 columns at height 20.
MuxDisplay MuxDisplayFor(int32_t mask, int channelCount) {
  MuxDisplay d;
  const uint32_t m = uint32_t(mask);
  for (int k = 0; k < 8; ++k) {
    const bool written = k < 2 || (k < 4 && channelCount > 2) || channelCount > 4;
    if (written) d.checks[size_t(k)] = ((m >> k) & 1u) != 0;
  }
  d.columns = channelCount == 2 ? 2 : 4;
  d.height = (channelCount == 2 || channelCount == 4) ? 20 : 40;
  return d;
}

// With 9 items, 4 channels and chnum 2 the result is 8, 7, 6, 5, 2: the own entry comes last, so
// the higher erasures do not move it. A trimmed list holds channelCount items, which the first
// test turns into no removals.
std::vector<int> SyncSourceItemsToRemove(int itemCount, int channelCount, int chnum) {
  std::vector<int> out;
  if (itemCount <= channelCount) return out;
  for (int i = itemCount - 1; i >= channelCount + 1; --i) out.push_back(i);
  // The channel's own entry sits at its number once the list is in its
  // design-time order ("T0", "Ch A", ...).
  if (chnum >= 0 && chnum <= channelCount && chnum < itemCount) out.push_back(chnum);
  return out;
}

void TrimSyncSourceItems(std::vector<std::string>& items, int channelCount, int chnum) {
  for (int i : SyncSourceItemsToRemove(int(items.size()), channelCount, chnum))
    items.erase(items.begin() + i);
}

int IndexOfCaption(const std::vector<std::string>& items, std::string_view caption) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == caption) return int(i);
  return -1;
}

}  // namespace vm
