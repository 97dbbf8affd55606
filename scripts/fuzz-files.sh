#!/usr/bin/env bash
# Builds the libFuzzer target of the settings-file and calibration-file line
# rules with clang and runs it. Usage: scripts/fuzz-files.sh [seconds, default
# 120] [libFuzzer args...]. New inputs go to $FUZZ_DIR/corpus (default
# build-fuzz-files/corpus); the seed corpus in service/fuzz/corpus is only read.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${FUZZ_DIR:-$here/build-fuzz-files}"
secs="${1:-120}"
shift || true
mkdir -p "$out/corpus"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$here" "$here/service/fuzz/fuzz_file_lines.cpp" "$here/service/core/Calibration.cpp" \
  "$here/main/core/SettingsFile.cpp" "$here/main/core/CommandSet.cpp" "$here/base/core/Numbers.cpp" \
  -o "$out/files_fuzz_lines"
cd "$out"
exec ./files_fuzz_lines -max_total_time="$secs" -max_len=200000 -print_final_stats=1 "$@" \
  "$out/corpus" "$here/service/fuzz/corpus"
