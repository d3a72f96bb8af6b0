#!/usr/bin/env bash
# Installs what is missing, builds the program, creates the embedded default on first use and
# starts tezdesk on it. TEZDESK_HOME names the program folder (default: ~/.local/share/tezdesk).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$BUILD_DIR" -j"$(nproc)" --target tezdesk tezdesk-demo
export TEZDESK_HOME=${TEZDESK_HOME:-$HOME/.local/share/tezdesk}
if [ ! -f "$TEZDESK_HOME/tezdesk.xml" ]; then
  # First use: the embedded default, with the login and password of its administrator.
  "$BUILD_DIR/src/embedded/tool/tezdesk-demo" "$TEZDESK_HOME"
fi
exec "$BUILD_DIR/src/tezdesk"
