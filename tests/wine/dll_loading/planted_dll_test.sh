#!/usr/bin/env bash
# A setup started from a folder that holds a planted rstrtmgr.dll and comctl32.dll never
# loads either: a quiet first install, a reinstall (which asks the Restart Manager about the
# installed files) and an interactive reinstall (whose progress window needs the common
# controls) leave no marker. A program that loads the DLLs by plain name from the same folder
# does load them, so the markers would show.
#   planted_dll_test.sh WINE_RUN WORK SETUP NAIVE_LOADER PLANTED_DLL...
set -euo pipefail
wine_run=$1 work=$2 setup=$3 naive=$4
shift 4
prefix=$work/prefix
downloads=$work/downloads
export WINEPREFIX=$prefix WINEDEBUG=-all
WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
rm -rf "$work"
mkdir -p "$downloads"
cp "$setup" "$downloads/tessaro-setup.exe"
cp "$naive" "$downloads/naive-loader.exe"
names=()
for planted in "$@"; do
  cp "$planted" "$downloads/"
  names+=("$(basename "$planted")")
done
trap 'wineserver -k 2>/dev/null || true' EXIT
# The prefix as wine-run makes it; then Wine itself, told to prefer a DLL found on the search
# path to its own comctl32 as Windows would, so that a plain load takes the planted one.
"$wine_run" "$prefix" cmd /c exit
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;comctl32=n,b"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

no_marker() {
  for name in "${names[@]}"; do
    [ ! -e "$downloads/$name.loaded" ] || fail "$1 loaded the planted $name"
  done
}

for run in "first install:--quiet" "reinstall:--quiet" "interactive reinstall:--no-launch"; do
  status=0
  # Without a display the window cannot be made, but its thread has loaded what it needs.
  DISPLAY= wine "$downloads/tessaro-setup.exe" "${run#*:}" 2>/dev/null || status=$?
  [ "$status" -eq 0 ] || fail "${run%%:*}: exit code $status"
  no_marker "${run%%:*}"
done

for name in "${names[@]}"; do
  wine "$downloads/naive-loader.exe" "$name" || fail "the plain load of $name failed"
  [ -e "$downloads/$name.loaded" ] || fail "a plain load does not take the planted $name: this test shows nothing"
done
echo "the setup never loaded the planted ${names[*]}; a plain load by name did"
