#!/usr/bin/env bash
# Builds and runs the whole test suite: the normal build with every test (end-to-end tests
# in private network namespaces included), the unit tests again under AddressSanitizer with
# UndefinedBehaviorSanitizer, the threaded tests under ThreadSanitizer, and the fuzz targets
# for a bounded time. Warnings are errors in every build. Exit status 0 when all passed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh tests

jobs=${JOBS:-2}
step() { printf '\n==== %s\n' "$*"; }

step "build: linux"
cmake --preset linux >/dev/null
cmake --build build/linux -j"$jobs"
step "tests: linux (all)"
ctest --preset linux -j"$jobs" --timeout 300

step "build: AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --preset linux-asan >/dev/null
cmake --build build/asan -j"$jobs"
step "tests: unit and threaded tests under ASan+UBSan"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset linux-asan -L 'unit|threaded' -LE netns -j"$jobs" --timeout 300

step "build: ThreadSanitizer"
cmake --preset linux-tsan >/dev/null
cmake --build build/tsan -j"$jobs"
step "tests: threaded tests under TSan"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --preset linux-tsan -L threaded --timeout 300

if [ -f scripts/fuzz.sh ]; then
  step "fuzzing (bounded time)"
  bash scripts/fuzz.sh
fi
# ---- Windows build (mingw-w64 cross build, tests under Wine) --------------------------
# The windows preset's programs and tests, run by CTest through Wine: the unit and dialog
# tests, the window test on a private X display and the sending test on the private test
# segment. Skipped only where Wine cannot be installed.
if command -v wine >/dev/null && command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  step "build: windows (mingw-w64)"
  cmake --preset windows >/dev/null
  cmake --build build/windows -j"$jobs"
  step "tests: windows, under Wine"
  # One Wine server is kept running for the whole run, and Wine's own background programs
  # (services, device manager) are started in it here, with no terminal. Otherwise the first
  # test program starts them, they inherit its output, and CTest's listing of that program's
  # tests waits until they end, which on a loaded machine outlasts the listing's time limit.
  export WINEPREFIX="$PWD/build/windows/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  wineserver -k >/dev/null 2>&1 || true
  wineserver -p >/dev/null 2>&1 </dev/null
  trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
  DISPLAY= wine wineboot -u >/dev/null 2>&1 </dev/null || true
  # Chinese glyphs in the window's faces, linked to a Chinese font as a Chinese Windows links
  # them (stock Wine draws Chinese captions as boxes).
  (WINE=wine; . tests/win32/wine_env.sh; wine_font_link) </dev/null
  # The fixture builder's command-line tests start it through a POSIX shell: Linux only.
  # A test that fails is run again up to twice: under load, Wine's own server connection now
  # and then drops ("wine client error: recvmsg"), which says nothing about the test. A test
  # that fails three times fails the run.
  timeout 1200 ctest --preset windows -j"$jobs" --timeout 300 --repeat until-pass:3 -E '^MkfileTool\.'
else
  step "SKIP windows: Wine or mingw-w64 cannot be installed here"
fi

# ---- Packages -------------------------------------------------------------------------
# The two .deb files and the Windows zip, their contents listed; lintian errors or an invalid
# desktop entry fail the run.
step "packages: build, list, lintian, desktop-file-validate"
bash scripts/package.sh

step "all tests passed"
