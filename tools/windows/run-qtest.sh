#!/usr/bin/env bash
# Runs a Qt Test program for Windows under Wine and shows its log. Wine passes no QT_*
# variable to Windows programs, so the platform is given on the command line; a Qt Test program
# without a console logs to the debugger channel, so the log goes to a file. The platform is
# offscreen unless TAVREL_QTEST_PLATFORM names another (windows, on an X display); with
# TAVREL_QTEST_DESKTOP=WIDTHxHEIGHT the program runs in a Wine desktop of that size, whose
# windows Wine places as Windows does (it leaves them where Qt puts them, off the screen too).
#   tools/windows/run-qtest.sh PROGRAM.exe [ARGS...]
set -u
program=$1
shift
log=$(mktemp "${TMPDIR:-/tmp}/tavrel-qtest-XXXXXX.txt")
trap 'rm -f "$log"' EXIT
arguments=(-platform "${TAVREL_QTEST_PLATFORM:-offscreen}" -o "Z:${log//\//\\},txt" "$@")
if [ -n "${TAVREL_QTEST_DESKTOP:-}" ]; then
    # The desktop gives no exit code of its program: its log's totals tell.
    wine explorer "/desktop=tavrel-qtest-$$,$TAVREL_QTEST_DESKTOP" "$program" "${arguments[@]}"
    grep -q '^Totals: [0-9]* passed, 0 failed' "$log"
else
    wine "$program" "${arguments[@]}"
fi
status=$?
tr -d '\r' <"$log"
exit "$status"
