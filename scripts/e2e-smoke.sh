#!/usr/bin/env bash
# Drives the real program on a fresh demo under a virtual X display, with a window manager:
#   e2e-smoke.sh BUILD_DIR
# 1. A staff member of level 1 logs in; a login script opens the staff screen, which refuses
#    with a message while the update check window (the update root answers at once with a
#    list it cannot read) shows "Nincs elérhető frissítés." and closes itself on its timer.
#    The message must outlive that window; then it is answered and the program quits.
# 2. The administrator logs in while the update root answers slowly; the update check window
#    is closed by the window manager (Alt+F4) during its fetch; then every menu row of the
#    demo is opened from the keyboard and closed with Esc, and "Kilépés" ends the program.
# Each run fails on a crash or an abort (exit status), a sanitizer report, a window left open
# or one that never showed, and a logout row missing from login_to. Every wait is a bounded
# poll. Everything it starts it ends again.
set -uo pipefail

build=${1:?build folder}
exe=$(find "$build" -maxdepth 3 -type f -name tezdesk -perm -u+x | head -n1)
demo=$(find "$build" -type f -name tezdesk-demo -perm -u+x | head -n1)
[ -n "$exe" ] && [ -n "$demo" ] || { echo "e2e: no tezdesk or tezdesk-demo under $build"; exit 2; }
for t in Xvfb xdotool openbox sqlite3 python3 md5sum; do
  command -v "$t" >/dev/null || { echo "e2e: $t is missing (scripts/install-deps.sh)"; exit 2; }
done

work=$(mktemp -d)
xpid="" wmpid="" ppid="" spid=""
cleanup() {
  for p in $ppid $spid $wmpid $xpid; do kill "$p" 2>/dev/null; done
  sleep 0.2
  for p in $ppid $spid $wmpid $xpid; do kill -9 "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

say() { echo "e2e: $*"; }
failed=0
fail() { say "FAIL: $*"; failed=1; }

# ---- the display, its window manager ---------------------------------------------------
disp=""
for n in $(seq "${E2E_DISPLAY_FIRST:-20}" "${E2E_DISPLAY_LAST:-99}"); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xpid=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  if kill -0 "$xpid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then disp=":$n"; break; fi
  xpid=""
done
[ -n "$disp" ] || { say "no free X display"; exit 2; }
export DISPLAY=$disp
openbox >"$work/openbox.log" 2>&1 &
wmpid=$!
if command -v xprop >/dev/null; then
  for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
else
  sleep 0.5
fi
say "display $disp with openbox"

# ---- helpers ---------------------------------------------------------------------------
# Visible windows of the program (its main window included), one id a line.
windows() { xdotool search --onlyvisible --pid "$ppid" 2>/dev/null | sort -n -u; }
count() { windows | grep -c . ; }
names() { for w in $(windows); do printf '[%s] ' "$(xdotool getwindowname "$w" 2>/dev/null)"; done; }
alive() { kill -0 "$ppid" 2>/dev/null; }
# Polls `cmd` every 0.1 s for at most `secs` seconds; fails when the program ended meanwhile.
until_() {
  local secs=$1; shift
  local i
  for i in $(seq $((secs * 10))); do
    "$@" && return 0
    alive || return 1
    sleep 0.1
  done
  return 1
}
count_is() { [ "$(count)" -eq "$1" ]; }
count_above() { [ "$(count)" -gt "$1" ]; }
named() { xdotool search --all --onlyvisible --pid "$ppid" --name "$1" >/dev/null 2>&1; }
not_named() { ! named "$1"; }
# A window of the program beside the ones given.
other_than() { windows | grep -vx -e "$1" -e "${2:-$1}" | grep -q . ; }
key() { xdotool key --clearmodifiers "$@"; }
is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
# Gives the keyboard to a window and waits until it has it.
activate() {
  [ -n "$1" ] || return 1
  xdotool windowactivate "$1" 2>/dev/null
  until_ 3 is_active "$1"
}
# The keyboard to the newest window of the program (a box over a screen over the main window).
activate_top() { activate "$(windows | tail -n1)"; }
here=$(cd "$(dirname "$0")" && pwd)
# A menu row's keys: its pad's hot key (Alt+J) and the hot letter of its prompt (&Fiókok).
lower() { tr '[:upper:]' '[:lower:]'; }
hot_letter() { printf '%s' "$1" | sed -n 's/.*&\(.\).*/\1/p' | lower; }
# Opens the pad from the main window and chooses the row; false when the pad did not open.
choose() {
  mainw=$(windows | head -n1)
  activate "$mainw"
  key "$(printf '%s' "$1" | lower)"
  until_ 3 count_above 1 || return 1
  popup=$(windows | grep -vx "$mainw" | head -n1)
  key "$2"
}
# "Kilépés": the menu row whose command is quit.
quit_from_menu() {
  local row pad nev
  row=$(sql "select m.billentyu, s.nev from menu_sub s join menu_main m on m.id = s.main_id where trim(s.parancs) = 'quit' limit 1")
  pad=${row%%|*}; nev=${row#*|}
  say "$1: '$nev' from the menu"
  choose "$pad" "$(hot_letter "$nev")" || fail "$1: the pad $pad did not open"
}

# The update root: /download/tezdesk/verzio.dbf answered after `delay` seconds with a text
# that is no table; every request is written to requests.log.
serve() {
  local delay=$1
  cat >"$work/server.py" <<'EOF'
import http.server, sys, time
delay = float(sys.argv[1]); log = sys.argv[2]
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(log, "a") as f: f.write(self.path + "\n")
        if self.path.endswith("/verzio.dbf"):
            time.sleep(delay)
            body = b"nincs itt verziolista"
            self.send_response(200)
        else:
            body = b"nincs"
            self.send_response(404)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try: self.wfile.write(body)
        except OSError: pass
    def log_message(self, *a): pass
s = http.server.ThreadingHTTPServer(("127.0.0.1", 0), H)
print(s.server_address[1], flush=True)
s.serve_forever()
EOF
  : >"$work/requests.log"
  python3 "$work/server.py" "$delay" "$work/requests.log" >"$work/port" 2>"$work/server.log" &
  spid=$!
  for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
  port=$(head -n1 "$work/port")
  [ -n "$port" ] || { say "the update root did not start"; exit 2; }
}
stop_server() { kill "$spid" 2>/dev/null; wait "$spid" 2>/dev/null; spid=""; }

# A fresh demo in $home, the update root written into it, the member's password set.
fresh_demo() {
  home="$work/home$1"
  "$demo" "$home" >"$work/demo.out" 2>&1 || { cat "$work/demo.out"; exit 2; }
  printf 'http://127.0.0.1:%s' "$port" >"$home/tezdesk.update"
  db="$home/tezdesk.db"
}
sql() { sqlite3 -cmd '.timeout 10000' -separator '|' "$db" "$@"; }
set_password() {  # login_id password
  local hash
  hash=$(printf '%s' "$2" | md5sum | cut -d' ' -f1)
  sql "update users set password_hash = '$hash' where login_id = '$1'"
}

# Starts the program and logs `user` in; false when the login window never showed.
start_and_log_in() {
  local user=$1 pass=$2
  logouts_before=$(sql "select count(*) from login_to where aktiv = 0")
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1} \
  LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/lsan.supp:print_suppressions=0} \
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  TEZDESK_HOME="$home" "$exe" >"$work/run.out" 2>&1 &
  ppid=$!
  # The login dialog: the main window and the dialog over it.
  if ! until_ 30 count_above 1; then fail "the login dialog never showed: $(names)"; return 1; fi
  activate_top || fail "the login dialog did not take the keyboard"
  xdotool type --delay 20 "$user"; key Tab; xdotool type --delay 20 "$pass"; key Return
  if ! until_ 20 named 'Friss.*ellen'; then fail "no update check window after the login: $(names)"; return 1; fi
  say "logged in as $user; the update check window shows"
}

# Waits for the program to end after "Kilépés" and judges the run.
judge() {
  local what=$1 id=$2 rc
  for _ in $(seq 200); do alive || break; sleep 0.1; done
  if alive; then fail "$what: the program did not end within 20 s after Kilépés"; kill -9 "$ppid"; fi
  wait "$ppid"; rc=$?
  ppid=""
  [ "$rc" -eq 0 ] || fail "$what: the program ended with status $rc"
  if grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: .*Sanitizer|double free|free\(\): |corrupted' "$work/run.out"; then
    fail "$what: a sanitizer or allocator report:"; grep -m20 -E 'ERROR|runtime error|SUMMARY|free|corrupted|#[0-9] ' "$work/run.out"
  fi
  # The logout report: one row more with aktiv 0, of this staff member.
  local logouts mine
  logouts=$(sql "select count(*) from login_to where aktiv = 0")
  mine=$(sql "select count(*) from login_to where aktiv = 0 and alk_kod = $id")
  if ! [ "${logouts:-0}" -gt "${logouts_before:-0}" ] 2>/dev/null || ! [ "${mine:-0}" -gt 0 ] 2>/dev/null; then
    fail "$what: no logout row of staff member $id in login_to"
  fi
  say "$what: ended with status $rc; logout rows before $logouts_before, after $logouts"
}

# ---- 1. a message while the update check window closes itself -----------------------------
serve 0
fresh_demo 1
set_password olvaso 'proba-egy'
member=$(sql "select user_id from users where login_id = 'olvaso'")
sql "insert into login_script (computername, sorrend, parancs, csoport_id) values ('*', 9, 'open alkalmazott_kezeles', 0)"
say "run 1: level 1 member 'olvaso', login script 'open alkalmazott_kezeles', update root $port (answers at once)"
if start_and_log_in olvaso 'proba-egy'; then
  # The refusal is up (a window beside the main one and the check); the check window closes
  # itself two seconds after its note, under the message.
  until_ 10 count_above 2 || fail "run 1: the refusal never showed: $(names)"
  until_ 15 not_named 'Friss.*ellen' || fail "run 1: the update check window did not close itself: $(names)"
  sleep 0.5  # its deletion follows its closing at once: time for a crash to show
  if alive && count_is 2; then
    say "run 1: the update check closed itself under the message; the message is still up"
    activate_top; key Return
    until_ 5 count_is 1 || fail "run 1: a window left open after the message: $(names)"
  else
    alive || fail "run 1: the program ended while the update check closed under the message"
    alive && fail "run 1: the message went with the update check window: $(names)"
  fi
  alive && quit_from_menu "run 1"
fi
judge "run 1" "$member"
stop_server

# ---- 2. the close box during the fetch, every menu row, Kilépés ---------------------------
serve 8
fresh_demo 2
set_password admin 'proba-ketto'
member=$(sql "select user_id from users where login_id = 'admin'")
say "run 2: the administrator, update root $port (answers after 8 s)"
if start_and_log_in admin 'proba-ketto'; then
  # The fetch is under way once the request reached the server: Alt+F4 then.
  until_ 10 grep -q verzio.dbf "$work/requests.log" || fail "run 2: the update check never fetched"
  w=$(xdotool search --all --onlyvisible --pid "$ppid" --name 'Friss.*ellen' | head -n1)
  if [ -n "$w" ]; then
    activate "$w" || fail "run 2: the update check window did not take the keyboard"
    key alt+F4
    until_ 10 not_named 'Friss.*ellen' || fail "run 2: Alt+F4 during the fetch did not close the update check window"
    sleep 0.5  # as in run 1
    alive && say "run 2: the update check window closed by Alt+F4 during its fetch; the program runs on"
    alive || fail "run 2: the program ended when the update check window was closed during its fetch"
  fi
  # Every menu row but "quit", in the order of the menu: its pad's key, its hot letter.
  rows=$(sql "select m.billentyu, s.nev, s.parancs from menu_sub s join menu_main m on m.id = s.main_id order by m.id, cast(s.menubar as int)")
  opened=0
  while IFS='|' read -r pad nev parancs; do
    alive || break
    [ "$(echo "$parancs" | tr -d ' ')" = quit ] && continue
    letter=$(hot_letter "$nev")
    [ -n "$letter" ] || { fail "menu row '$nev' has no hot letter"; continue; }
    until_ 5 count_is 1 || { fail "a window left open before '$nev': $(names)"; break; }
    # The pad's popup, then the row's window beside the main window and the popup.
    choose "$pad" "$letter" || { fail "the pad $pad did not open"; continue; }
    if ! until_ 10 other_than "$mainw" "$popup"; then fail "'$nev' ($parancs) showed no window"; continue; fi
    shown=$(names)
    # Esc closes it; a screen that asks on closing gets Esc again.
    for _ in 1 2 3; do
      activate_top; key Escape
      until_ 3 count_is 1 && break
    done
    if count_is 1; then opened=$((opened + 1)); say "opened and closed '$nev' ($parancs): $shown"
    else fail "'$nev' ($parancs) left a window open: $(names)"; fi
  done <<<"$rows"
  alive || fail "run 2: the program ended during the menu walk"
  say "run 2: $opened menu rows opened and closed"
  alive && quit_from_menu "run 2"
fi
judge "run 2" "$member"
stop_server

if [ "$failed" -ne 0 ]; then say "FAILED ($build)"; exit 1; fi
say "passed ($build)"
