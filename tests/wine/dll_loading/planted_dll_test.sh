#!/usr/bin/env bash
# A setup started from a folder that holds a planted rstrtmgr.dll never loads it: a quiet
# first install, then a reinstall (which asks the Restart Manager about the installed
# files), both leave no marker. A program that loads the DLL by plain name from the same
# folder does load it, so the marker would show.
#   planted_dll_test.sh WINE_RUN WORK SETUP PLANTED_DLL NAIVE_LOADER
set -euo pipefail
wine_run=$1 work=$2 setup=$3 planted=$4 naive=$5
prefix=$work/prefix
downloads=$work/downloads
export WINEPREFIX=$prefix WINEDEBUG=-all
WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
rm -rf "$work"
mkdir -p "$downloads"
cp "$setup" "$downloads/tessaro-setup.exe"
cp "$planted" "$downloads/rstrtmgr.dll"
cp "$naive" "$downloads/naive-loader.exe"
trap 'wineserver -k 2>/dev/null || true' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for run in "first install" "reinstall"; do
  status=0
  "$wine_run" "$prefix" "$downloads/tessaro-setup.exe" --quiet || status=$?
  [ "$status" -eq 0 ] || fail "$run: exit code $status"
  [ ! -e "$downloads/planted-dll-loaded.txt" ] || fail "$run loaded the planted rstrtmgr.dll"
done

"$wine_run" "$prefix" "$downloads/naive-loader.exe" || fail "the plain load of rstrtmgr.dll failed"
[ -e "$downloads/planted-dll-loaded.txt" ] || fail "a plain load does not take the planted DLL: this test shows nothing"
echo "the setup never loaded the planted rstrtmgr.dll; a plain load by name did"
