#!/usr/bin/env bash
# Shows real message boxes of a DialogUi on a virtual X display and answers them with
# the keyboard: Return chooses OK, Escape is Cancel. Checks the caption of each box and
# the answer the program printed; keeps screenshots of an English and a German box
# (SCREENSHOT and SCREENSHOT with "-german" before ".png").
#   dialog_box_test.sh WINE_RUN PREFIX PROBE_EXE SCREENSHOT
set -euo pipefail
wine_run=$1 prefix=$2 probe=$3 screenshot=$4
# Wine reads the command line in the locale's character set: UTF-8, for the German texts.
export LC_ALL=C.UTF-8
work=$(mktemp -d)
xvfb_pid=
probe_pid=

cleanup() {
  [ -n "$probe_pid" ] && kill "$probe_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A display nobody uses: the first number without a lock file whose server comes up.
start_display() {
  for number in $(seq 140 199); do
    [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ] && continue
    Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
      if DISPLAY=":$number" xdotool getdisplaygeometry >/dev/null 2>&1; then
        export DISPLAY=":$number"
        return 0
      fi
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
  done
  fail "no free X display"
}

# The window whose name is exactly caption, once it has appeared.
find_box() {
  local caption=$1 id
  for _ in $(seq 600); do
    id=$(xdotool search --name "^${caption}\$" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# show KIND CAPTION TEXT KEY EXPECTED [SCREENSHOT]: one box, answered with KEY.
show() {
  local kind=$1 caption=$2 text=$3 key=$4 expected=$5 shot=${6:-}
  "$wine_run" "$prefix" "$probe" "$kind" "$caption" "$text" >"$work/out" 2>"$work/err" &
  probe_pid=$!
  local id
  id=$(find_box "$caption") || fail "no box captioned '$caption' appeared ($(cat "$work/err"))"
  local name
  name=$(xdotool getwindowname "$id")
  [ "$name" = "$caption" ] || fail "caption is '$name', expected '$caption'"
  if [ -n "$shot" ]; then
    sleep 1  # let the box paint itself
    import -window root "$shot"
  fi
  xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
  xdotool key --window "$id" "$key"
  local answered=0
  for _ in $(seq 100); do
    if ! kill -0 "$probe_pid" 2>/dev/null; then
      answered=1
      break
    fi
    sleep 0.1
  done
  if [ "$answered" = 0 ]; then
    xdotool key "$key"  # the key again, to the focused window
    sleep 2
  fi
  local status=0
  wait "$probe_pid" || status=$?
  probe_pid=
  [ "$status" = 0 ] || fail "the probe of '$caption' ended with $status"
  local got
  got=$(tr -d '\r' <"$work/out")
  [ "$got" = "$expected" ] || fail "'$caption' ($key) answered '$got', expected '$expected'"
  echo "ok: $kind '$caption' with $key gives $got"
}

start_display
show confirm "Tessaro Setup" "Tessaro is running and has to close first. Open connections will end. Close Tessaro now?" \
  Return yes "$screenshot"
show confirm "Tessaro einrichten" \
  "Tessaro läuft und muss zuerst beendet werden. Offene Verbindungen werden getrennt. Tessaro jetzt beenden?" \
  Escape no "${screenshot%.png}-german.png"
show info "Tessaro Setup info" "Tessaro has been removed." Return done
show error "Tessaro Setup error" "Tessaro could not be installed: payload damaged" Return done
