#!/usr/bin/env bash
# Installs what is missing and builds; then makes a demo installation in the user's data
# folder when there is none (tables, settings, sample projects), registers the CAD stand-in
# as the CAD program, starts it, and starts the program in the installation's work folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build"
# Said out loud, so that a session bus started below looks for activation files in the same
# folder as the registration writes them.
export XDG_DATA_HOME="${XDG_DATA_HOME:-$HOME/.local/share}"
installation="$XDG_DATA_HOME/brelvane-morvellian5"
standin="$build/tools/cad-standin/cad-standin"

if [ -z "${BRELVANE_DEMO_PREPARED:-}" ]; then
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
    echo "The program needs a graphical session: start this command in a terminal of the desktop" \
      "(or under xvfb-run for a session without a screen)." >&2
    exit 1
  fi
  "$top/scripts/install-deps.sh"
  # Only the program, the tools this script starts and the automation client for the CAD
  # side's calls; the test command builds the tests.
  targets="brelvane cad-standin brelvane-demo-installation automate"
  if [ ! -f "$build/build.ninja" ]; then
    echo "Building the program: the first build runs 375 steps, some 3½ minutes on an idle" \
      "8-core machine, longer the busier it is (progress below)."
  fi
  # Later runs build only what changed; the build's own progress shows it, or says that
  # there was nothing to do.
  BUILD_TARGETS="$targets" "$top/scripts/build.sh"
  "$build/tools/demo-installation/brelvane-demo-installation" "$installation"
  # As the CAD program's setup registers its automation server: the session bus starts it
  # when the program asks for it (also again after the program restarted it).
  "$standin" --register
  # Automation (the program's own server and the CAD program's) runs on a session bus of its
  # own: a bus the shell already has may have been started with another home folder and would
  # not find the activation file just written.
  BRELVANE_DEMO_PREPARED=1 exec dbus-run-session -- bash "$0" "$@"
fi
echo "Automation bus of this run; to play the CAD side's calls from another shell:"
echo "  export DBUS_SESSION_BUS_ADDRESS='$DBUS_SESSION_BUS_ADDRESS'"
echo "  $build/tools/automate/automate Morvellian2000.Application .ApplicationWindow .ActiveDocumentName"

# Start the CAD program through the bus, as the program would, and wait until it answers.
dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.StartServiceByName string:autocad.application uint32:0 >/dev/null
cd "$installation/DBK"
exec "$build/src/app/brelvane" "$@"
