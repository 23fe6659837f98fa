#!/usr/bin/env bash
# lnkinfo_test.sh WINE_RUN PREFIX WRITE_SHORTCUT WORKDIR: writes the shortcut through the
# real adapter under Wine and reads the link file with lnkinfo, which knows nothing of our code.
set -euo pipefail
wine_run=$1 prefix=$2 writer=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
touch "$work/tessaro.exe"
windows_folder="Z:${work//\//\\}"

fail() { echo "FAIL: $*"; echo "--- lnkinfo:"; echo "$info"; exit 1; }
field() { sed -n "s/^[[:space:]]*$1[[:space:]]*: //p" <<<"$info"; }

# An old file of the name is replaced.
echo "not a link" >"$work/Tessaro.lnk"
"$wine_run" "$prefix" "$writer" "$windows_folder\\Tessaro.lnk" "$windows_folder\\tessaro.exe"
info=$(lnkinfo "$work/Tessaro.lnk" 2>&1) || fail "lnkinfo cannot read the link"

[ "$(field 'Local path')" = "$windows_folder\\tessaro.exe" ] || fail "target is '$(field 'Local path')'"
[ "$(field 'Description')" = "Über SSH und SFTP mit Servern verbinden" ] || fail "description is '$(field 'Description')'"
# Nothing else is set: no arguments, no working folder, no icon, no hotkey.
for absent in 'Command line arguments' 'Working directory' 'Icon location' 'Relative path'; do
  [ -z "$(field "$absent")" ] || fail "$absent is set"
done
[ "$(field 'Hot Key value')" = "0" ] || fail "a hotkey is set"
echo "the link file holds exactly the target and the description"
