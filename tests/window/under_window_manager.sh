#!/bin/sh
# Runs the command on the X display of DISPLAY under a window manager (openbox), as a person's
# desktop shows a window: with a frame and a title bar, placed by the manager. The command starts
# once the manager has taken the display; the manager ends with it. Without openbox the command
# runs as it is, and says so.
# Usage: under_window_manager.sh COMMAND [ARGUMENTS...]
if ! command -v openbox >/dev/null; then
    echo "note: no openbox; the window is shown without a window manager" >&2
    exec "$@"
fi
ready=$(mktemp -u "${TMPDIR:-/tmp}/corvane-wm.XXXXXX")
openbox --sm-disable --startup "touch $ready" >/dev/null 2>&1 &
manager=$!
for _ in $(seq 200); do [ -e "$ready" ] && break; sleep 0.05; done
if [ ! -e "$ready" ]; then
    kill "$manager" 2>/dev/null
    echo "the window manager did not start" >&2
    exit 1
fi
rm -f "$ready"
"$@"
status=$?
kill "$manager" 2>/dev/null
wait "$manager" 2>/dev/null
exit "$status"
