#!/usr/bin/env bash
# One entry point for people and CI: installs what Debian is missing, configures,
# builds, and then either runs the demo or runs every test. The builds are the
# presets of CMakePresets.json: build-demo/, build/, build-asan/, build-fuzz/,
# build-arm64/.
#   ./lumivane.sh run         install only what the demo needs, build the demo
#                             and its images without the tests (build-demo/),
#                             and start it
#   ./lumivane.sh test        install the test set too, build and run every test:
#                             the Release suite, the suite cross-built for arm64
#                             and run under qemu-user, the suite built with
#                             AddressSanitizer and UBSan, and a short budget of
#                             each fuzzing harness; the exit status is non-zero
#                             when any of them fails
#   ./lumivane.sh test-arm64  the arm64 suite alone
#   ./lumivane.sh build       install what the tests need and build everything
#                             in build/ (programs, tests, benchmarks), run nothing
# LUMIVANE_SKIP_SANITIZERS=1 runs the Release suite alone, for a quick local
# run (CI never sets it). LUMIVANE_FUZZ_SECONDS sets each harness's budget
# (default 60).
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")"

# What the project needs from Debian, in two sets. The demo's set builds and
# runs the demo with BUILD_TESTING off: nothing more, so that the first `run`
# on a fresh machine installs as little as it can.
RUN_PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libstb-dev libfontconfig-dev libfreetype-dev zlib1g-dev fonts-dejavu-core
  libwayland-dev wayland-protocols
)

# The rest, for the tests, benchmarks, fuzzers and the package checks; `test`
# and `build` install both sets. One package or group to a line. Every program
# a test starts comes from one of them (or from an essential package: sh, env,
# script, setpriv, prlimit, taskset): Xvfb, xdotool, xrandr (x11-xserver-utils),
# weston, twm, strace, desktop-file-validate, lintian, appstreamcli, and file,
# which cpack needs to find the programs' libraries.
TEST_PACKAGES=(
  git
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool x11-xserver-utils
  weston xwayland
  # twm draws its titles in a font set of the locale: in a UTF-8 locale that
  # needs X core fonts in Unicode, which the server only recommends; it starts
  # with the 75 dpi set (the base set alone lacks its Helvetica).
  twm xfonts-75dpi
  clang libclang-rt-dev
  file desktop-file-utils lintian
  appstream
  strace
)

# The arm64 cross build, on Debian multiarch: the cross compilers, qemu-user,
# and the arm64 forms of the libraries, installed beside the native ones.
ARM64_PACKAGES=(
  crossbuild-essential-arm64 qemu-user
  libsdl2-dev:arm64 libstb-dev:arm64 libfontconfig-dev:arm64 libfreetype-dev:arm64 zlib1g-dev:arm64
  libwayland-dev:arm64
  libgtest-dev:arm64 libgmock-dev:arm64 libbenchmark-dev:arm64
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs whichever of the packages named are not installed yet.
install_missing() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
      missing+=("$p")
    fi
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "lumivane.sh: installing ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# The arm64 packages need Debian to know the architecture first.
install_arm64() {
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    echo "lumivane.sh: adding the arm64 architecture"
    as_root dpkg --add-architecture arm64
  fi
  install_missing "${ARM64_PACKAGES[@]}"
}

# The Release build (build/), all of it.
build() {
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(nproc)"
}

# The sanitizers' settings for the instrumented suite and the harnesses: stop
# at the first error with its stack. Nothing is preloaded and nothing is
# suppressed from here: the instrumented programs carry their own leak
# suppressions (the libraries we do not control, by name) and keep every
# library loaded themselves (platform/window/leak_check.cpp), so they are
# checked as they run directly.
sanitizer_environment() {
  export ASAN_OPTIONS="halt_on_error=1:print_stacktrace=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
}

run_suite() {
  ctest --preset "$1" -j "$(nproc)"
}

release_suite() {
  run_suite release
}

# The suite cross-built for arm64 and run under qemu-user, except the suites
# that need a window system (labels window, wayland and e2e; see CMakePresets.json).
# Its pixels go through the NEON path (the path test compares it with the
# plain one), and the golden frame must still match to the byte.
arm64_suite() {
  cmake --preset arm64 >/dev/null &&
    cmake --build --preset arm64 -j "$(nproc)" &&
    run_suite arm64
}

# The whole suite again, built with -fsanitize=address,undefined.
sanitizer_suite() {
  (
    sanitizer_environment
    cmake --preset asan >/dev/null && cmake --build --preset asan -j "$(nproc)" || exit 1
    run_suite asan
  )
}

# Each harness for a fixed budget, both at once, over a copy of its seed corpus
# (libFuzzer adds what it finds to the first corpus directory, so the repository
# is never written) and the loader's bad-file corpus, read as it is.
# The size of the largest file in a corpus directory.
largest_input() {
  find "$1" -type f -printf '%s\n' | sort -n | tail -n 1
}

fuzz_budget() {
  (
    sanitizer_environment
    local seconds="${LUMIVANE_FUZZ_SECONDS:-60}" root="$PWD" work status=0 kind artifact
    cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j "$(nproc)" || exit 1
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    for kind in bmp tga; do
      mkdir -p "$work/$kind/corpus" "$work/$kind/tmp"
      cp fuzz/corpus/"$kind"/* "$work/$kind/corpus/" || exit 1
      # In its own directory, so that nothing libFuzzer writes lands in the tree.
      # Inputs up to 64 KiB, as large as the largest seeds: a run-length TGA
      # that size holds a picture at the loader's 4-megapixel limit, which takes
      # about 4 s here with the sanitizers; the timeout leaves room for a slower
      # machine running both harnesses at once.
      (cd "$work/$kind" && TMPDIR="$work/$kind/tmp" "$root/build-fuzz/fuzz/lumivane-fuzz-image-$kind" \
        -max_total_time="$seconds" -max_len=65536 -dict="$root/fuzz/$kind.dict" -timeout=30 \
        -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$work/$kind/" corpus "$root/tests/data/images" >log 2>&1) &
    done
    for kind in bmp tga; do
      wait -n || status=1
    done
    for kind in bmp tga; do
      if grep -q "^Done [0-9]* runs" "$work/$kind/log" && ! ls "$work/$kind"/crash-* "$work/$kind"/leak-* \
        "$work/$kind"/timeout-* "$work/$kind"/oom-* >/dev/null 2>&1; then
        echo "fuzz $kind: $(grep "^Done" "$work/$kind/log"), largest input $(largest_input "$work/$kind/corpus") bytes"
        continue
      fi
      status=1
      echo "fuzz $kind: FAILED"
      tail -n 100 "$work/$kind/log"
      # The input that failed, so that it can be kept in fuzz/corpus/$kind/:
      # copied into build-fuzz/artifacts/, and printed for a CI log.
      mkdir -p build-fuzz/artifacts
      for artifact in "$work/$kind"/crash-* "$work/$kind"/leak-* "$work/$kind"/timeout-* "$work/$kind"/oom-*; do
        [ -f "$artifact" ] || continue
        cp "$artifact" "build-fuzz/artifacts/$kind-$(basename "$artifact")"
        echo "--- $(basename "$artifact") (base64) ---"
        base64 "$artifact" | head -c 65536
        echo
      done
    done
    exit "$status"
  )
}

# Every part runs even when an earlier one failed; each says how long it took
# (its build included), and the last line counts them.
test_all() {
  local passed=0 failed=0 part start parts=(release_suite)
  [ "${LUMIVANE_SKIP_SANITIZERS:-0}" = 1 ] || parts+=(arm64_suite sanitizer_suite fuzz_budget)
  start=$SECONDS
  build
  echo "lumivane.sh: the Release build took $((SECONDS - start)) s"
  for part in "${parts[@]}"; do
    start=$SECONDS
    if "$part"; then
      passed=$((passed + 1))
      echo "lumivane.sh: $part passed in $((SECONDS - start)) s"
    else
      failed=$((failed + 1))
      echo "lumivane.sh: $part failed after $((SECONDS - start)) s"
    fi
  done
  echo "suites: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

case "${1:-}" in
  run)
    install_missing "${RUN_PACKAGES[@]}"
    cmake --preset demo >/dev/null
    cmake --build --preset demo -j "$(nproc)"
    exec build-demo/bin/lumivane-lesson01
    ;;
  test)
    install_missing "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    [ "${LUMIVANE_SKIP_SANITIZERS:-0}" = 1 ] || install_arm64
    test_all
    ;;
  test-arm64)
    install_missing "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    install_arm64
    arm64_suite
    ;;
  build)
    install_missing "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    build
    ;;
  *)
    echo "usage: $0 run|test|test-arm64|build" >&2
    exit 2
    ;;
esac
