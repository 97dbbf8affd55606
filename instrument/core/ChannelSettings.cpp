/*
 * Reads and writes a TChannelParameters field through the setting's descriptor, using either its
 * real or its integer member pointer.
 */
#include "instrument/core/ChannelSettings.h"

namespace vm {

namespace {
// An out-of-range setting reads as 0 and stores nothing.
bool Known(ChannelSetting s) { return int(s) >= 0 && int(s) < kChannelSettingCount; }
}  // namespace

double ChannelFieldValue(const TChannelParameters& p, ChannelSetting s) {
  if (!Known(s)) return 0;
  const ChannelDescriptor& d = Descriptor(s);
  return d.real ? p.*d.real : double(p.*d.integer);
}

void SetChannelField(TChannelParameters& p, ChannelSetting s, double value) {
  if (!Known(s)) return;
  const ChannelDescriptor& d = Descriptor(s);
  if (d.real)
    p.*d.real = value;
  else
    p.*d.integer = int32_t(value);
}

}  // namespace vm
