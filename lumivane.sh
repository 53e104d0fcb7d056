#!/usr/bin/env bash
# One entry point for people and CI: installs what Debian is missing, configures,
# builds, and then either runs the demo or runs every test.
#   ./lumivane.sh run     build and start the demo
#   ./lumivane.sh test    build and run every test (exit status is ctest's)
#   ./lumivane.sh build   build only
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")"

# Everything the project needs from Debian, in one place.
PACKAGES=(
  build-essential cmake pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libstb-dev libfontconfig-dev libfreetype-dev fonts-dejavu-core
  xvfb xdotool x11-apps imagemagick
  clang libclang-rt-dev
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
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

build() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" >/dev/null
  cmake --build build -j "$(nproc)"
}

case "${1:-}" in
  run)
    install_missing
    build
    exec build/bin/lumivane-lesson01
    ;;
  test)
    install_missing
    build
    exec ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 600
    ;;
  build)
    install_missing
    build
    ;;
  *)
    echo "usage: $0 run|test|build" >&2
    exit 2
    ;;
esac
