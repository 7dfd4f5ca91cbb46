#!/usr/bin/env bash
# Installs what is missing and builds; then makes a demo installation in the user's data
# folder when there is none (tables, settings, sample projects), registers the CAD stand-in
# as the CAD program, starts it, and starts the program in the installation's work folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build"

if [ -z "${BRELVANE_DEMO_BUILT:-}" ]; then
  "$top/scripts/install-deps.sh"
  "$top/scripts/build.sh"
fi

# Automation (the program's own server and the CAD program's) needs a session bus.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  BRELVANE_DEMO_BUILT=1 exec dbus-run-session -- bash "$0" "$@"
fi

installation="${XDG_DATA_HOME:-$HOME/.local/share}/brelvane-morvellian5"
"$build/tools/demo-installation/brelvane-demo-installation" "$installation"

standin="$build/tools/cad-standin/cad-standin"
"$standin" --register
"$standin" >/dev/null 2>&1 &

cd "$installation/DBK"
exec "$build/src/app/brelvane" "$@"
