#!/usr/bin/env bash
# unavailable_test.sh WINE_RUN PREFIX PROGRAM: runs PROGRAM with rstrtmgr.dll disabled for
# it alone (an application-specific load-order override), so other tests in the prefix
# keep the library.
set -euo pipefail
wine_run=$1 prefix=$2 program=$3
key="HKCU\\Software\\Wine\\AppDefaults\\$(basename "$program")\\DllOverrides"
"$wine_run" "$prefix" reg add "$key" /v rstrtmgr /t REG_SZ /d "" /f >/dev/null
exec "$wine_run" "$prefix" "$program"
