#!/usr/bin/env bash
# Runs a Qt Test program for Windows under Wine and shows its log. Wine passes no QT_*
# variable to Windows programs, so the platform is given on the command line; a Qt Test program
# without a console logs to the debugger channel, so the log goes to a file. The platform is
# offscreen unless TAVREL_QTEST_PLATFORM names another (windows, on an X display).
#   tools/windows/run-qtest.sh PROGRAM.exe [ARGS...]
set -u
program=$1
shift
log=$(mktemp "${TMPDIR:-/tmp}/tavrel-qtest-XXXXXX.txt")
trap 'rm -f "$log"' EXIT
wine "$program" -platform "${TAVREL_QTEST_PLATFORM:-offscreen}" -o "Z:${log//\//\\},txt" "$@"
status=$?
tr -d '\r' <"$log"
exit "$status"
