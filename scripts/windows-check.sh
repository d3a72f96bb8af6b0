#!/usr/bin/env bash
# Compiles every source file of src/ for Windows with MinGW-w64 (syntax only), so that the
# Windows branches (data protection, registry, the ODBC driver's wide-character calls ...)
# keep compiling although the program is built and tested on Linux. The Linux Qt headers
# stand in for Windows' (Qt's headers pick the platform from the compiler), and the other
# libraries' headers come from /usr/include after MinGW's own (its sql.h, windows.h first).
#   scripts/windows-check.sh [jobs]
set -euo pipefail
cd "$(dirname "$0")/.."
CXX=${MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
if ! command -v "$CXX" >/dev/null; then
  ./scripts/install-deps.sh
fi
JOBS=${1:-4}

QT=$(qmake6 -query QT_INSTALL_HEADERS 2>/dev/null || true)
[ -d "$QT/QtCore" ] || QT=/usr/include/$(gcc -print-multiarch)/qt6
[ -d "$QT/QtCore" ] || { echo "windows-check: no Qt headers found" >&2; exit 1; }

LOG=$(mktemp -d)
trap 'rm -rf "$LOG"' EXIT
# Libraries whose headers Debian keeps in the multiarch folder (libcurl): only their own
# folders are offered, not the folder's Linux system headers.
mkdir -p "$LOG/include"
for dir in curl; do
  ln -s "/usr/include/$(gcc -print-multiarch)/$dir" "$LOG/include/$dir"
done

FLAGS=(-std=c++20 -fsyntax-only -DUNICODE -D_UNICODE -DTEZ_VERSION='"0"' -Wall -Wextra
       -Isrc -isystem "$QT" -isystem "$QT/QtCore" -isystem "$QT/QtGui" -isystem "$QT/QtWidgets"
       -isystem "$QT/QtNetwork" -idirafter /usr/include -idirafter "$LOG/include")

mapfile -t SOURCES < <(find src -name '*.cpp' | sort)
export CXX LOG
printf '%s\n' "${SOURCES[@]}" | xargs -P "$JOBS" -I{} bash -c '
  out="$LOG/$(echo "{}" | tr / _).log"
  if ! "$CXX" "$@" "{}" >"$out" 2>&1; then echo "{}" >>"$LOG/failed"; fi
  [ -s "$out" ] || rm -f "$out"' _ "${FLAGS[@]}"

if [ -s "$LOG/failed" ] || compgen -G "$LOG/*.log" >/dev/null; then
  cat "$LOG"/*.log 2>/dev/null || true
fi
if [ -s "$LOG/failed" ]; then
  echo "windows-check: $(wc -l <"$LOG/failed") of ${#SOURCES[@]} files do not compile for Windows:" >&2
  sort "$LOG/failed" >&2
  exit 1
fi
echo "windows-check: ${#SOURCES[@]} files compile for Windows"
