#!/usr/bin/env bash
# Builds one of the libFuzzer targets with clang and runs it.
# Usage: scripts/fuzz.sh sim|remote|files|net [seconds] [libFuzzer args...]
#   sim     the simulator's line handling (default 180 s)
#   remote  the remote-control port's line handling and guards (default 120 s)
#   files   the settings-file and calibration-file line rules (default 120 s)
#   net     a server port's receive path: Telnet framing, bounds, reply assembly (default 120 s)
# New inputs go to $FUZZ_DIR/corpus (default build-fuzz-<target>/corpus),
# crashes to $FUZZ_DIR/crash-*; the seed corpus in the target's folder is only read.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
target="${1:-}"
shift || true
case "$target" in
  sim)
    secs=180; max_len=20000; seeds="$here/sim/fuzz/corpus"
    extra=(-dict="$here/sim/fuzz/lines.dict")
    sources=(sim/fuzz/fuzz_lines.cpp sim/engine/SimText.cpp sim/engine/Instrument.cpp sim/engine/Session.cpp) ;;
  remote)
    secs=120; max_len=200000; seeds="$here/remote/fuzz/corpus"; extra=()
    sources=(remote/fuzz/fuzz_remote_lines.cpp remote/core/RemoteLines.cpp remote/core/RemoteGuards.cpp) ;;
  files)
    secs=120; max_len=200000; seeds="$here/service/fuzz/corpus"; extra=()
    sources=(service/fuzz/fuzz_file_lines.cpp instrument/core/Calibration.cpp instrument/core/SettingsFile.cpp
             instrument/core/CommandSet.cpp base/core/Numbers.cpp base/core/Printable.cpp) ;;
  net)
    secs=120; max_len=200000; seeds="$here/serial/fuzz/corpus"; extra=()
    sources=(serial/fuzz/fuzz_net_receive.cpp serial/core/NetPort.cpp) ;;
  *)
    echo "usage: scripts/fuzz.sh sim|remote|files|net [seconds] [libFuzzer args...]" >&2
    exit 2 ;;
esac
secs="${1:-$secs}"
shift || true
out="${FUZZ_DIR:-$here/build-fuzz-$target}"
mkdir -p "$out/corpus"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$here" "${sources[@]/#/$here/}" -o "$out/${target}_fuzz"
cd "$out"
exec "./${target}_fuzz" -max_total_time="$secs" -max_len="$max_len" "${extra[@]}" \
  -print_final_stats=1 "$@" "$out/corpus" "$seeds"
