#!/usr/bin/env bash
# The Windows program under Wine, after tools/test-windows.sh has built it and run its tests:
#   1. the deployable folder (build-win/deploy/Tavrel), its DLLs taken from what the programs import;
#   2. the stored password through tavrel-password.exe (Wine's Credential Manager): stored under
#      Tavrel/DefaultPassword, removed by --remove, and one left under the old name DefaultPassword;
#   3. end-to-end runs of the real tavrel.exe under Xvfb, with two Oracle homes in the registry
#      (the value ORACLE_HOME naming an 8.0 home whose BIN\PLUS80.EXE cannot start, and a
#      KEY_ home whose BIN\sqlplus.exe is the SQL*Plus stand-in) and the KEY_ home chosen in the
#      user's settings: a script picked in the file dialog,
#      OK, the stand-in's record checked (the password typed at its console's echo-off prompt,
#      never on its command line), the spool file in Notepad, the file dialog opened again
#      on the same script and Open taking it, the old password moved to the new name; then text
#      typed for an ASCII script in the ANSI code page, a failed run's box before Notepad, a
#      refused logon's box with SQL*Plus's ORA- line, the bar of a script that ended at
#      SQL*Plus's prompt and its "Exit SQL*Plus", and a close during a run held until the run
#      ends; screenshots of each window in
#      build-win/screenshots-wine/;
#   4. the setup program built with makensis, tavrel.exe's and its version information, icon and
#      manifest, installed silently, its Start-menu entry's working folder, an uninstall and an
#      install over it refused while the installed tavrel.exe runs (exit code 2, nothing changed), the installed tavrel-inspect.exe run on a sample script, installed again in another
#      folder (the first one removed), uninstalled silently (the password kept).
# Runs in the Wine prefix and server of its caller (WINEPREFIX).
#   tools/windows/test-program.sh BUILD_FOLDER QT_FOLDER
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "$1" && pwd)
qt=$2
: "${WINEPREFIX:?runs in the Wine prefix of tools/test-windows.sh}"
started=$(date +%s)

# makensis, Xvfb, ImageMagick's import, icoutils' wrestool and Wine's own fonts (which
# tools/test-windows.sh puts in the prefix) come with the set-up's packages.
if ! command -v makensis >/dev/null || ! command -v xvfb-run >/dev/null ||
    ! command -v import >/dev/null || ! command -v wrestool >/dev/null ||
    [ ! -f /usr/share/wine/fonts/marlett.ttf ]; then
    "$(dirname "${BASH_SOURCE[0]}")/../setup.sh"
fi

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# The Windows spelling of a path in the prefix's C: drive.
drive_c="$WINEPREFIX/drive_c"
winpath() { local p=${1#"$drive_c"/}; echo "C:\\${p//\//\\}"; }

# 1. The deployable folder.
deploy="$build/deploy/Tavrel"
echo "Deployable folder $deploy:"
"$root/tools/windows/deploy.sh" "$qt" "$deploy" \
    "$build/src/app/tavrel.exe" "$build/src/app/tavrel-console-relay.exe" \
    "$build/src/cli/tavrel-inspect.exe" "$build/src/cli/tavrel-password.exe" | sed 's/^/  /'
unset WINEPATH QT_PLUGIN_PATH # from here on, only what the folder holds

# 2. The stored password: kept under Tavrel's own target name, removed by --remove; one kept
# under the old name DefaultPassword is what the end-to-end run then starts with (and moves).
password='tiger 2'
driver="$build/tools/windows/e2e-driver.exe"
credential() { wine "$driver" --credential "$@" 2>/dev/null | tr -d '\r'; }
printf '%s\n' "$password" | wine "$deploy/tavrel-password.exe" ||
    fail "tavrel-password.exe could not store the password"
[ "$(credential Tavrel/DefaultPassword)" = "$password" ] ||
    fail "tavrel-password.exe did not store Tavrel/DefaultPassword"
wine "$driver" --credential DefaultPassword "old one" >/dev/null 2>&1
wine "$deploy/tavrel-password.exe" --remove || fail "tavrel-password.exe --remove"
credential Tavrel/DefaultPassword >/dev/null && fail "--remove left Tavrel/DefaultPassword"
credential DefaultPassword >/dev/null && fail "--remove left DefaultPassword"
wine "$driver" --credential DefaultPassword "$password" >/dev/null 2>&1 ||
    fail "could not store a credential under the old name"

# 3. The end-to-end run. The 8.0 home comes first; should it run, nothing starts and the run
# fails.
old_home="$drive_c/oracle/ora80"
home="$drive_c/oracle/client19"
mkdir -p "$old_home/BIN" "$home/BIN"
: >"$old_home/BIN/PLUS80.EXE"
cp "$build/tools/sqlplus-standin/sqlplus-standin.exe" "$home/BIN/sqlplus.exe"
reg_path() { local p; p=$(winpath "$1"); echo "${p//\\/\\\\}"; }
cat >"$drive_c/e2e-homes.reg" <<REG
REGEDIT4

[HKEY_LOCAL_MACHINE\SOFTWARE\ORACLE]
"ORACLE_HOME"="$(reg_path "$old_home")"

[HKEY_LOCAL_MACHINE\SOFTWARE\ORACLE\KEY_OraClient19Home1]
"ORACLE_HOME"="$(reg_path "$home")"
"ORACLE_HOME_NAME"="OraClient19Home1"

[HKEY_CURRENT_USER\Software\Tavrel\Tavrel\SqlPlus]
"program"="$(reg_path "$home/BIN/sqlplus.exe")"
REG
wine reg import "$(winpath "$drive_c/e2e-homes.reg")" >/dev/null 2>&1 ||
    fail "reg import of the Oracle homes"
clients=$(wine "$deploy/tavrel-inspect.exe" --clients | tr -d '\r')
case "$clients" in
*"$(winpath "$old_home")\BIN\PLUS80.EXE"*$'\n'*"KEY_OraClient19Home1"*"$(winpath "$home")\BIN\sqlplus.exe"*) ;;
*) fail "tavrel-inspect.exe --clients: $clients" ;;
esac
scripts="$drive_c/Tavrel Scripts"
mkdir -p "$scripts"
cp "$root/samples/schema_objects.sql" "$scripts/"
script=$(winpath "$scripts/schema_objects.sql")
record="$drive_c/standin-record.json"
rm -f "$record"
shots="$build/screenshots-wine"
ack="$build/e2e-ack"
rm -rf "$shots" "$ack"
mkdir -p "$shots" "$ack"

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 2
# One course of the driver (e2e-driver.cpp), its screenshots prefixed with the course's name:
#   drive NAME SPOOL_NAME [SCENARIO [VARIABLE=VALUE...]]   the variables for the stand-in
drive() {
    local name=$1 spool=$2 scenario=${3:-}
    shift $(($# < 3 ? $# : 3))
    local work="$ack/$name"
    mkdir -p "$work"
    local driver_log="$work/driver.log"
    # Wine's virtual desktop: window frames and titles drawn, focus given as on Windows.
    env DISPLAY="$display" TAVREL_STANDIN_RECORD="$(winpath "$record")" "$@" timeout 300 \
        wine explorer "/desktop=Tavrel-$name,1024x768" "$build/tools/windows/e2e-driver.exe" \
        "Z:${deploy//\//\\}\\tavrel.exe" "$script" "$spool" "Z:${work//\//\\}" \
        ${scenario:+"$scenario"} >"$build/e2e-wine-$name.log" 2>&1 &
    local wine=$!
    while kill -0 "$wine" 2>/dev/null; do
        if [ -f "$driver_log" ]; then
            tr -d '\r' <"$driver_log" | sed -n 's/^shot //p' | while read -r shot; do
                [ -e "$work/$shot" ] && continue
                import -display "$display" -window root "$shots/$name-$shot.png"
                touch "$work/$shot"
            done
            tail -n1 "$driver_log" | grep -q '^\(done\|fail\)' && break
        fi
        sleep 0.5
    done
    # The desktop ends with its last program.
    for _ in $(seq 60); do kill -0 "$wine" 2>/dev/null || break; sleep 1; done
    kill "$wine" 2>/dev/null || true
    if ! tr -d '\r' <"$driver_log" 2>/dev/null | grep -qx done; then
        fail "end-to-end run $name: $(tail -n1 "$driver_log" 2>/dev/null || echo 'the driver did not start')"
        # What a failed course left running would hold the next one's windows.
        for program in tavrel.exe notepad.exe PLUS80.exe sqlplus.exe; do
            wine taskkill /f /im "$program" >/dev/null 2>&1 || true
        done
    fi
}
drive run objects_SCOTT.lst

# What SQL*Plus was given: the logon without the password, the script (in quotes for
# SQL*Plus's START, as its path has a blank), the defaults, and the script's folder as its
# working folder.
json() { local t=${1//\\/\\\\}; printf '"%s"' "${t//\"/\\\"}"; }
# The password, never on SQL*Plus's command line, typed once at its prompt with echo off
# (ENABLE_ECHO_INPUT 0x4 clear, ENABLE_LINE_INPUT 0x2 set), read from its console.
#   password_typed RECORD PASSWORD   the password as the user typed it (UTF-8)
password_typed() {
    python3 - "$1" "$2" <<'PY'
import json, sys
record = json.loads(open(sys.argv[1], 'rb').read().decode('latin-1'))
typed = sys.argv[2]
ansi = typed.encode('cp1252').decode('latin-1')  # what an 8-bit SQL*Plus gets
utf8 = typed.encode('utf-8').decode('latin-1')   # the record's UTF-8 fields, read as bytes
problems = []
line = record.get('commandLine', '')
if not line:
    problems.append('no command line recorded')
if ansi in line or utf8 in line:
    problems.append('the password is on the command line: ' + line)
if not record.get('asked'):
    problems.append('SQL*Plus did not ask for the password')
if record.get('password') != ansi:
    problems.append('password read: %r' % record.get('password'))
console = record.get('console')
if not console:
    problems.append('the password was not read from the console')
else:
    if console['modeAtPrompt'] & 0x4 or not console['modeAtPrompt'] & 0x2:
        problems.append('console mode at the prompt: %#x' % console['modeAtPrompt'])
    if console['input'] != utf8 + '\r\n':
        problems.append('console input: %r' % console['input'])
print('; '.join(problems))
sys.exit(1 if problems else 0)
PY
}
expected="{\"arguments\":[$(json "SYSTEM@LOCAL"),$(json "@\"$script\""),\"SCOTT\",\"TABLE\",\"VALID\"],\"cwd\":$(json "${script%\\*}")}"
if [ -f "$record" ]; then
    actual=$(tr -d '\r\n' <"$record")
    # The words and the folder exactly; what the stand-in notes of its terminal after them
    # (tty, TERM, a password prompt) is the console tests' business.
    case "$actual" in
    "${expected%\}}"[,}]*) ;;
    *) fail "stand-in record: $actual, expected $expected" ;;
    esac
    problems=$(password_typed "$record" "$password") || fail "password: $problems"
else
    fail "the stand-in did not run"
fi
[ -f "$scripts/objects_SCOTT.lst" ] || fail "no spool file"
# The password under the old name was moved to Tavrel's own.
[ "$(credential Tavrel/DefaultPassword)" = "$password" ] ||
    fail "the old DefaultPassword was not moved to Tavrel/DefaultPassword"
credential DefaultPassword >/dev/null && fail "the old DefaultPassword is still there"

# Typed into a plain-ASCII script: the value and the password in the client's character set
# (Wine's ANSI code page, Windows-1252), not UTF-8.
rm -f "$record"
drive typed objects_K typed
if [ -f "$record" ]; then
    LC_ALL=C grep -qF '"SYSTEM@LOCAL"' "$record" ||
        fail "typed logon: $(LC_ALL=C od -c "$record" | head -n4)"
    problems=$(password_typed "$record" 'Pä') || fail "typed password: $problems"
    LC_ALL=C grep -qF "$(printf '"K\xf6ln"')" "$record" ||
        fail "typed value: $(LC_ALL=C od -c "$record" | head -n4)"
else
    fail "typed: the stand-in did not run"
fi
[ -f "$scripts/objects_Köln.lst" ] || fail "typed: no spool file objects_Köln.lst"
# A SQL*Plus that fails says so in a box before its spool file is shown.
drive failed objects_SCOTT.lst failed TAVREL_STANDIN_EXIT=3
# A refused logon: the box gives SQL*Plus's ORA- line, which its closed console showed.
drive logon-failed objects_SCOTT.lst logon-failed TAVREL_STANDIN_LOGON_FAIL=1
# A script that ends at SQL*Plus's prompt: the bar's "Exit SQL*Plus" types EXIT there.
rm -f "$record"
drive ended objects_SCOTT.lst ended TAVREL_STANDIN_WAIT=line
if [ -f "$record" ]; then
    LC_ALL=C grep -qF '"line":"EXIT"' "$record" ||
        fail "ended: SQL*Plus did not read EXIT: $(tr -d '\r' <"$record")"
else
    fail "ended: the stand-in did not run"
fi
# The main window closed during a run closes when the run has ended.
drive close objects_SCOTT.lst close TAVREL_STANDIN_WAIT=interrupt
kill "$xvfb" 2>/dev/null || true
wait "$xvfb" 2>/dev/null || true
echo "Screenshots: $(cd "$shots" && ls)"

# 4. The setup program.
setup="$build/tavrel-setup.exe"
version=$(sed -n 's/^project(Tavrel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
icon="$build/src/app/tavrel.ico"
"$root/tools/windows/make-setup.sh" "$deploy" "$version" "$setup" "$icon"
# What the shell shows of both programs, read by Windows' own calls: Tavrel's version, its icon
# (the setup program's is the same icon), and tavrel.exe's manifest.
check_resources() {
    local program=$1 carried
    carried=$(wine "$driver" --resources "Z:${program//\//\\}" 2>/dev/null | tr -d '\r' || true)
    grep -qx "version $version" <<<"$carried" || fail "$(basename "$program"): no version $version: $carried"
    grep -q '^icons [1-9]' <<<"$carried" || fail "$(basename "$program"): no icon"
    shift
    for needed in "$@"; do
        grep -qF "$needed" <<<"$carried" || fail "$(basename "$program")'s manifest lacks $needed"
    done
}
check_resources "$deploy/tavrel.exe" '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2</dpiAwareness>' \
    '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>' \
    'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"'
check_resources "$setup"
# The images of an .ico file and those a program carries, each by its bytes' digest.
ico_images() {
    local n i size offset
    n=$(od -An -tu2 -j4 -N2 "$1" | tr -d ' ')
    for ((i = 0; i < n; i++)); do
        read -r size offset < <(od -An -tu4 -j$((6 + 16 * i + 8)) -N8 "$1")
        dd if="$1" bs=1 skip="$offset" count="$size" status=none | sha1sum
    done | sort
}
program_images() {
    wrestool -l -t 3 "$1" | sed -n 's/.*--name=\([0-9]*\).*/\1/p' | while read -r n; do
        wrestool -x --raw -t 3 -n "$n" "$1" | sha1sum
    done | sort
}
for program in "$deploy/tavrel.exe" "$setup"; do
    [ "$(program_images "$program")" = "$(ico_images "$icon")" ] ||
        fail "$(basename "$program") does not carry Tavrel's icon"
done
wine "$setup" /S || fail "setup program"
installed="$drive_c/Program Files/Tavrel"
[ -f "$installed/tavrel.exe" ] && [ -f "$installed/platforms/qwindows.dll" ] ||
    fail "setup program: nothing installed in $installed"
menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tavrel.lnk"
[ -f "$menu" ] || fail "setup program: no Start-menu entry"
inspect=$(cd "$scripts" && wine "$installed/tavrel-inspect.exe" schema_objects.sql | tr -d '\r')
grep -q 'SCOTT' <<<"$inspect" || fail "installed tavrel-inspect.exe: $inspect"
# Installed again in another folder: the first copy goes, by its uninstaller; one entry remains,
# for the second folder.
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrel'
second="$drive_c/TavrelSecond" # /D= takes no quotes
wine "$setup" /S "/D=$(winpath "$second")" || fail "setup program into a second folder"
for _ in $(seq 60); do [ -e "$installed" ] || break; sleep 1; done
[ ! -e "$installed" ] || fail "a second install left the first: $(cd "$installed" && find . -type f)"
[ -f "$second/tavrel.exe" ] && [ -f "$second/Uninstall.exe" ] ||
    fail "setup program: nothing installed in $second"
entries=$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' 2>/dev/null |
    tr -d '\r' | grep -ci '\\Tavrel$' || true)
[ "$entries" = 1 ] || fail "uninstaller entries for Tavrel: $entries"
location=$(wine reg query "$uninstall_key" /v InstallLocation 2>/dev/null | tr -d '\r')
grep -qiF "$(winpath "$second")" <<<"$location" ||
    fail "the uninstaller entry is not the second folder's: $location"
# While the installed Tavrel runs, neither an uninstall nor an install over it changes a thing:
# silent, both end with exit code 2. (_?= runs the uninstaller itself, not a copy of it that
# would outlive the call, so that its exit code is its own; it takes no quotes, hence the second
# folder, which has no blank.)
state() { (cd "$second" && find . -type f -printf '%p %s %T@\n' | sort); }
before=$(state)
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 2
DISPLAY="$display" wine "$second/tavrel.exe" >/dev/null 2>&1 &
running=$!
# Up when its main window is.
for _ in $(seq 60); do
    sleep 1
    kill -0 "$running" 2>/dev/null || break
    DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -qF 'SQL*Plus Tavrel' && break
done
kill -0 "$running" 2>/dev/null || fail "the installed tavrel.exe did not start"
code=0
wine "$second/Uninstall.exe" /S "_?=$(winpath "$second")" || code=$?
[ "$code" = 2 ] || fail "uninstall while Tavrel runs: exit code $code, expected 2"
code=0
wine "$setup" /S "/D=$(winpath "$second")" || code=$?
[ "$code" = 2 ] || fail "install over a running Tavrel: exit code $code, expected 2"
[ "$(state)" = "$before" ] || fail "a refused uninstall or install changed $second"
[ -f "$menu" ] || fail "a refused uninstall removed the Start-menu entry"
wine reg query "$uninstall_key" >/dev/null 2>&1 ||
    fail "a refused uninstall removed the uninstaller entry"
kill "$running" 2>/dev/null || true
wait "$running" 2>/dev/null || true
kill "$xvfb" 2>/dev/null || true
wait "$xvfb" 2>/dev/null || true
# A silent uninstall keeps the stored password.
wine "$second/Uninstall.exe" /S || fail "uninstaller"
# It may still be at work when wine returns.
for _ in $(seq 60); do [ -e "$second" ] || [ -e "$menu" ] || break; sleep 1; done
[ ! -e "$second" ] || fail "uninstaller left: $(cd "$second" && find . -type f)"
[ ! -e "$menu" ] || fail "uninstaller left the Start-menu entry"
[ "$(credential Tavrel/DefaultPassword)" = "$password" ] ||
    fail "a silent uninstall removed the stored password"

echo "Windows program: $(($(date +%s) - started)) s (deploy, password, end-to-end, setup)"
if ((failures)); then
    echo "Windows program: $failures failure(s)"
    exit 1
fi
