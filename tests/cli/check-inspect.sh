#!/usr/bin/env bash
# Runs tavrel-inspect on scripts with the reader's edge cases and compares its JSON with the
# expected output; also checks that failures go to standard error and set the exit status.
set -u
inspect=$1
expected=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

printf 'select * from dual;\r\n' > no-reference.sql
printf "where a = &&1 and b = '&2.' and c = &3,\r\nd = &12\r\n" > references.sql
printf 'x & 12\r\ny &x1F,\r\n' > rest-of-line.sql
printf '/*#DEF &5 x */\r\n' > reference-in-annotation.sql
printf 'SPOOL &1.lst\r\nselect 1;\r\nSPOOL OFF\r\nSPOOL OFFLINE.LST\r\n' > spool.sql
printf '  spool Report.txt\r\n' > spool-lower-case.sql
printf 'SPO objects_&1..lst\r\nselect 1;\r\nSPO OFF\r\nspoo OFFLINE.LST\r\n' > spool-spo.sql
printf 'spoo report.txt\r\nSPOOLX x.lst\r\nSP y.lst\r\nSPOOF z.lst\r\n' > spool-spoo.sql
printf '\t/*#map &1 x */\r\n  /*#Def &1 y */\r\n' > any-case.sql
printf '/*#MAP &2 Owner */\r\n/*#DEF &2  SCOTT */\r\n/*#MAP &1 */\r\n' > name-and-default.sql
printf '/*#MAP &1 a */\r\n/*#MAP Owner */\r\n/*#DEF &1 v */\r\n/*#REM r */\r\n' > early-stop.sql
printf '/*#REM Run as DBA */\r\n/*#REM  */\n/*#REM last' > remarks.sql
printf '&1\r\n/*#MAP &0 x */\r\n' > index-zero.sql
printf 'select &1000 from dual;\r\n' > above-limit.sql
printf '/*#MAP &1 M\xfcller */\r\n/*#DEF &1 \x80 5 */\r\n' > western-8-bit.sql
printf '/*#MAP &1 M\xc3\xbcller */\r\n' > utf-8.sql
printf '/*#MAP &1 say "hi" */\r\n/*#DEF &1 a\\b\tc */\r\n' > quotes.sql
printf -- '-- Usage: @usage <owner> [table]\r\ndefine col = &3\r\n@@called\r\n@@gone\r\nselect &1, &2;\r\n' \
    > usage.sql
printf "define sql_id = '7h35'\r\nspool coe_&&sql_id._&1..sql app;\r\nSPO &sql_id\r\n" > spool-defined.sql
printf 'ARGUMENT 4 PROMPT "Password" DEFAULT "x" HIDE\r\nselect &4;\r\n' > called.sql
mkdir folder
mkfifo pipe.sql

unset NLS_LANG
"$inspect" --json no-reference.sql references.sql rest-of-line.sql reference-in-annotation.sql \
    spool.sql spool-lower-case.sql spool-spo.sql spool-spoo.sql spool-defined.sql any-case.sql name-and-default.sql early-stop.sql remarks.sql \
    western-8-bit.sql utf-8.sql usage.sql called.sql \
    index-zero.sql above-limit.sql missing.sql no-such-folder/x.sql folder pipe.sql \
    > actual.json 2> errors.txt
status=$?

failed=0
if ! diff -u "$expected" actual.json; then
    echo "JSON differs from $expected"
    failed=1
fi
if [ "$status" -ne 1 ]; then
    echo "exit status $status, expected 1"
    failed=1
fi
cat > expected-errors.txt <<'ERRORS'
index-zero.sql: List index out of bounds (-1)
above-limit.sql: Parameter &1000 in line 1 is above the limit of 999 parameters.
missing.sql: File not found
no-such-folder/x.sql: Invalid filename
folder: Not a script file: the name is a folder's
pipe.sql: Not a script file: the name is a named pipe's
ERRORS
if ! diff -u expected-errors.txt errors.txt; then
    echo "standard error differs"
    failed=1
fi

# The plain listing shows the good scripts too when one fails.
"$inspect" name-and-default.sql missing.sql > listing.txt 2>/dev/null
if [ $? -ne 1 ] || ! grep -q '&2  name "Owner "  default "SCOTT"' listing.txt; then
    echo "plain listing wrong:"
    cat listing.txt
    failed=1
fi

# Each box with the label the dialog shows and where it comes from, the notes after them.
"$inspect" usage.sql > labels.txt
if ! grep -qF '&1  name ""  default ""  label "owner" (Usage)  start ""' labels.txt ||
    ! grep -qF '&2  name ""  default ""  label "table" (Usage)  start ""  optional' labels.txt ||
    ! grep -qF '&4  name ""  default ""  label "Password" (ARGUMENT)  start "x"  optional  hidden' labels.txt ||
    ! grep -qF '  boxes: 4' labels.txt || ! grep -qF '  note: usage.sql calls gone.sql, which is missing' labels.txt; then
    echo "labels wrong:"
    cat labels.txt
    failed=1
fi

# Quotes, backslashes and control characters inside a text are escaped in the plain listing.
"$inspect" quotes.sql > quoted.txt
if ! grep -qF '&1  name "say \"hi\" "  default "a\\b\x09c"' quoted.txt; then
    echo "quoting wrong:"
    cat quoted.txt
    failed=1
fi

# The help, and the command lines the tool cannot take.
cat > expected-help.txt <<'HELP'
Usage: tavrel-inspect [--json] [--] SCRIPT...
       tavrel-inspect --clients

Lists the parameter form that each SQL*Plus SCRIPT carries in its annotation
comments, as tavrel reads it: the parameter count, the spool file, each
parameter's name and default value, the remarks, and the boxes of the form the
dialog shows (where the annotations are silent, labels from what the script
says of its parameters, and the parameters of the scripts it calls). The spool
file is the name of the last SPOOL, SPOO or SPO line that is no SPOOL OFF, as
written.

Options:
  --json      print one JSON array, an object per script
  --clients   list the SQL*Plus programs that tavrel offers instead, one a line
              in its order (the first is its default): where each was found,
              its path, and "(the program is missing)" for a home without one
  -h, --help  print this help and exit
  --          take the arguments after it as scripts, also one that starts
              with '-'

Exit status: 0 when every script was read (with --clients: a SQL*Plus was
found), 1 when one could not be read (with --clients: none was found), 2 for
a command line it cannot take.
HELP
for option in --help -h; do
    "$inspect" "$option" > help.txt 2>&1
    if [ $? -ne 0 ] || ! diff -u expected-help.txt help.txt; then
        echo "$option differs"
        failed=1
    fi
done
usage="Usage: tavrel-inspect [--json] [--] SCRIPT...
       tavrel-inspect --clients
Try 'tavrel-inspect --help' for more."
for case in "|no script named" "--bogus|unknown option '--bogus'" "-hx|unknown option '-hx'" \
    "--json=1|unknown option '--json=1'" "--help-all|unknown option '--help-all'" \
    "-qmljsdebugger=port:1234|unknown option '-qmljsdebugger=port:1234'"; do
    if [ -n "${case%%|*}" ]; then
        "$inspect" "${case%%|*}" a.sql > /dev/null 2> option-error.txt
    else
        "$inspect" > /dev/null 2> option-error.txt
    fi
    status=$?
    if [ "$status" -ne 2 ] ||
        [ "$(cat option-error.txt)" != "tavrel-inspect: ${case#*|}
$usage" ]; then
        echo "${case%%|*}: status $status, $(cat option-error.txt)"
        failed=1
    fi
done
# After "--" an argument that looks like an option is a script, as is "-" anywhere.
printf 'select &1 from dual;\n' > ./--json
if ! "$inspect" -- --json | grep -qF -- '--json'; then
    echo "-- does not make the rest scripts"
    failed=1
fi
if "$inspect" - > dash.txt 2>&1 || ! grep -qF -- '-: ' dash.txt; then
    echo "- is not taken as a script: $(cat dash.txt)"
    failed=1
fi

[ "$failed" -eq 0 ] && echo "tavrel-inspect: all edge cases as expected"
exit "$failed"
