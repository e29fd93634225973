#!/usr/bin/env bash
# Runs tavrel-inspect --clients on fixture homes: a broken home in ORACLE_HOME, a full client in
# registry.ini, an Instant Client folder and a bin folder on PATH, the full client's bin folder
# on PATH again. Checks the list, its order and the exit status, then the message with nothing.
set -u
inspect=$1
standin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/broken/bin" "$work/full/bin" "$work/full/lib" "$work/instantclient" \
    "$work/other/bin" "$work/xdg/tavrel" "$work/empty"
for program in full/bin/sqlplus instantclient/sqlplus other/bin/sqlplus; do
    cp "$standin" "$work/$program"
    chmod 755 "$work/$program"
done
printf '[SOFTWARE\\ORACLE]\nORACLE_HOME=%s\n' "$work/full" > "$work/xdg/tavrel/registry.ini"

failed=0
actual=$(ORACLE_HOME="$work/broken" XDG_CONFIG_DIRS="$work/xdg" \
    PATH="$work/instantclient:relative:$work/other/bin:$work/full/bin" "$inspect" --clients)
status=$?
expected="ORACLE_HOME: $work/broken/bin/sqlplus (the program is missing)
registry.ini: $work/full/bin/sqlplus"
# The machine's own oratab may name homes of its own; they stand between registry.ini and PATH.
tail=$(printf '%s\n' "$actual" | grep '^PATH: ')
expected_tail="PATH: $work/instantclient/sqlplus
PATH: $work/other/bin/sqlplus"
if [ "$(printf '%s\n' "$actual" | head -2)" != "$expected" ] || [ "$tail" != "$expected_tail" ]; then
    printf 'clients differ:\n%s\nexpected:\n%s\n...\n%s\n' "$actual" "$expected" "$expected_tail"
    failed=1
fi
if [ "$status" -ne 0 ]; then
    echo "exit status $status, expected 0"
    failed=1
fi

if [ ! -e /etc/oratab ]; then
    errors=$(env -u ORACLE_HOME XDG_CONFIG_DIRS="$work/empty" PATH="$work/empty" \
        "$inspect" --clients 2>&1 >/dev/null)
    status=$?
    expected="SQL*Plus was not found. Tavrel looked at:
- the ORACLE_HOME environment variable
- $work/empty/tavrel/registry.ini, section [SOFTWARE\\ORACLE], key ORACLE_HOME
- /etc/oratab
- sqlplus in the folders on PATH ($work/empty)"
    if [ "$(printf '%s\n' "$errors" | head -5)" != "$expected" ]; then
        printf 'message differs:\n%s\nexpected:\n%s\n' "$errors" "$expected"
        failed=1
    fi
    if [ "$status" -ne 1 ]; then
        echo "exit status $status with nothing found, expected 1"
        failed=1
    fi
fi
exit "$failed"
