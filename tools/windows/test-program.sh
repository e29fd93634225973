#!/usr/bin/env bash
# The Windows program under Wine, after tools/test-windows.sh has built it and run its tests:
#   1. the deployable folder (build-win/deploy/Tavrel), its DLLs taken from what the programs import;
#   2. the DefaultPassword stored through tavrel-password.exe (Wine's Credential Manager);
#   3. an end-to-end run of the real tavrel.exe under Xvfb, with two Oracle homes in the registry
#      (the value ORACLE_HOME naming an 8.0 home whose BIN\PLUS80.EXE cannot start, and a
#      KEY_ home whose BIN\sqlplus.exe is the SQL*Plus stand-in) and the KEY_ home chosen in the
#      user's settings: a script picked in the file dialog,
#      OK, the stand-in's record checked, the spool file in Notepad, the file dialog opened again
#      on the same script and Open taking it; screenshots of each window
#      in build-win/screenshots-wine/;
#   4. the setup program built with makensis, installed silently, the installed
#      tavrel-inspect.exe run on a sample script, uninstalled.
# Runs in the Wine prefix and server of its caller (WINEPREFIX).
#   tools/windows/test-program.sh BUILD_FOLDER QT_FOLDER
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "$1" && pwd)
qt=$2
: "${WINEPREFIX:?runs in the Wine prefix of tools/test-windows.sh}"
started=$(date +%s)

# makensis, Xvfb and ImageMagick's import come with the set-up's packages.
if ! command -v makensis >/dev/null || ! command -v xvfb-run >/dev/null ||
    ! command -v import >/dev/null; then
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
    "$build/src/app/tavrel.exe" "$build/src/cli/tavrel-inspect.exe" \
    "$build/src/cli/tavrel-password.exe" | sed 's/^/  /'
unset WINEPATH QT_PLUGIN_PATH # from here on, only what the folder holds

# 2. The stored password.
password='tiger 2'
printf '%s\n' "$password" | wine "$deploy/tavrel-password.exe" ||
    fail "tavrel-password.exe could not store the password"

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
# Wine's virtual desktop: window frames and titles drawn, focus given as on Windows.
driver_log="$ack/driver.log"
DISPLAY=$display TAVREL_STANDIN_RECORD="$(winpath "$record")" timeout 300 \
    wine explorer /desktop=TavrelTest,1024x768 "$build/tools/windows/e2e-driver.exe" \
    "Z:${deploy//\//\\}\\tavrel.exe" "$script" objects_SCOTT.lst "Z:${ack//\//\\}" \
    >"$build/e2e-wine.log" 2>&1 &
wine=$!
while kill -0 "$wine" 2>/dev/null; do
    if [ -f "$driver_log" ]; then
        tr -d '\r' <"$driver_log" | sed -n 's/^shot //p' | while read -r name; do
            [ -e "$ack/$name" ] && continue
            import -display "$display" -window root "$shots/$name.png"
            touch "$ack/$name"
        done
        tail -n1 "$driver_log" | grep -q '^\(done\|fail\)' && break
    fi
    sleep 0.5
done
# The desktop ends with its last program.
for _ in $(seq 60); do kill -0 "$wine" 2>/dev/null || break; sleep 1; done
kill "$wine" 2>/dev/null || true
kill "$xvfb" 2>/dev/null || true
wait "$xvfb" 2>/dev/null || true
tr -d '\r' <"$driver_log" 2>/dev/null | grep -qx done ||
    fail "end-to-end run: $(tail -n1 "$driver_log" 2>/dev/null || echo 'the driver did not start')"
echo "Screenshots: $(cd "$shots" && ls)"

# What SQL*Plus was given: the logon with the stored password, the script (in quotes for
# SQL*Plus's START, as its path has a blank), the defaults, and the script's folder as its
# working folder.
json() { local t=${1//\\/\\\\}; printf '"%s"' "${t//\"/\\\"}"; }
expected="{\"arguments\":[$(json "SYSTEM/$password@LOCAL"),$(json "@\"$script\""),\"SCOTT\",\"TABLE\",\"VALID\"],\"cwd\":$(json "${script%\\*}")}"
if [ -f "$record" ]; then
    actual=$(tr -d '\r\n' <"$record")
    # The words and the folder exactly; what the stand-in notes of its terminal after them
    # (tty, TERM, a password prompt) is the console tests' business.
    case "$actual" in
    "${expected%\}}"[,}]*) ;;
    *) fail "stand-in record: $actual, expected $expected" ;;
    esac
else
    fail "the stand-in did not run"
fi
[ -f "$scripts/objects_SCOTT.lst" ] || fail "no spool file"

# 4. The setup program.
setup="$build/tavrel-setup.exe"
version=$(sed -n 's/^project(Tavrel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
"$root/tools/windows/make-setup.sh" "$deploy" "$version" "$setup"
wine "$setup" /S || fail "setup program"
installed="$drive_c/Program Files/Tavrel"
[ -f "$installed/tavrel.exe" ] && [ -f "$installed/platforms/qwindows.dll" ] ||
    fail "setup program: nothing installed in $installed"
menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tavrel.lnk"
[ -f "$menu" ] || fail "setup program: no Start-menu entry"
inspect=$(cd "$scripts" && wine "$installed/tavrel-inspect.exe" schema_objects.sql | tr -d '\r')
grep -q 'SCOTT' <<<"$inspect" || fail "installed tavrel-inspect.exe: $inspect"
wine "$installed/Uninstall.exe" /S || fail "uninstaller"
# It may still be at work when wine returns.
for _ in $(seq 60); do [ -e "$installed" ] || [ -e "$menu" ] || break; sleep 1; done
[ ! -e "$installed" ] || fail "uninstaller left: $(cd "$installed" && find . -type f)"
[ ! -e "$menu" ] || fail "uninstaller left the Start-menu entry"

echo "Windows program: $(($(date +%s) - started)) s (deploy, password, end-to-end, setup)"
if ((failures)); then
    echo "Windows program: $failures failure(s)"
    exit 1
fi
