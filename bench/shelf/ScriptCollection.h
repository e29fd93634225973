/*
 * Writes a fixed catalogue of script descriptions out as SQL*Plus-style text files in a folder
 * tree. scripts() holds the catalogue, scriptText() turns one entry into the bytes of a file, and
 * writeCollection() walks the catalogue pass after pass, calling scriptText() for each entry until
 * the requested number of files exists. The text is a header of REM, MAP and DEF annotation lines,
 * a settings line and an optional spool line, then a body padded to a byte size.
 */
#pragma once

// A folder tree of scripts as a DBA's collection holds them: subject folders, remarks that say
// what a script shows, named parameters with defaults, spool files, and SQL of a few kilobytes.
// The shelf's benchmark and the README's picture of the shelf are made from it.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <vector>

namespace tavrel::collection {

// One named parameter of a script. Its position in the list, counted from 1, becomes its reference
// number &k.
struct Parameter
{
    const char* name;
    // An empty value makes scriptText() write the MAP line but no DEF line for this parameter.
    const char* value;
};

// One catalogue entry. The folder may hold several levels, such as "space/temp"; writeCollection()
// creates them with mkpath.
struct Script
{
    const char* folder;
    const char* name;
    std::vector<const char*> remarks;
    std::vector<Parameter> parameters;
    const char* spool;   // empty: none
    int extraReferences; // unnamed parameters after the named ones
};

// The catalogue is a function-local static, so it is built once, on the first call. The returned
// reference stays valid until the program ends.
inline const std::vector<Script>& scripts()
{
    static const std::vector<Script> list{
        {"space",
         "tablespace_usage.sql",
         {"Tablespaces above a usage threshold, largest first",
          "Counts autoextensible files at their maximum size"},
         {{"Threshold (%)", "85"}},
         "tablespace_usage.lst",
         0},
        {"space",
         "segment_growth.sql",
         {"Segments that grew most over the last days", "From DBA_HIST_SEG_STAT"},
         {{"Owner", "SCOTT"}, {"Days back", "7"}},
         "segment_growth_&1..lst",
         0},
        {"space",
         "datafile_resize.sql",
         {"How far each datafile can shrink", "Prints the ALTER DATABASE commands, runs none"},
         {{"Tablespace", "USERS"}},
         "",
         0},
        {"space/temp", "temp_usage.sql", {"Sessions that use temporary space now"}, {}, "", 0},
        {"space/undo",
         "undo_advisor.sql",
         {"Undo retention the advisor proposes for a target"},
         {{"Target retention (s)", "900"}},
         "undo_advisor.lst",
         0},
        {"sessions",
         "long_sessions.sql",
         {"Sessions connected longer than a number of hours", "Excludes background processes"},
         {{"Hours", "8"}, {"User", "%"}},
         "long_sessions.lst",
         0},
        {"sessions", "blocking_locks.sql", {"Who blocks whom, with the waiting SQL"}, {}, "", 0},
        {"sessions",
         "kill_session.sql",
         {"Kills one session after a prompt", "Needs ALTER SYSTEM"},
         {{"SID", ""}, {"Serial#", ""}},
         "",
         0},
        {"sessions", "session_waits.sql", {"Current waits by event class"}, {}, "", 1},
        {"performance",
         "top_sql.sql",
         {"Top statements by elapsed time in the AWR window", "Snapshots are chosen by their ids"},
         {{"Begin snap", ""}, {"End snap", ""}, {"Rows", "20"}},
         "top_sql_&1._&2..lst",
         0},
        {"performance",
         "sql_plan.sql",
         {"The plan of one cursor from the cursor cache"},
         {{"SQL_ID", ""}, {"Child", "0"}},
         "",
         0},
        {"performance",
         "stale_stats.sql",
         {"Tables whose statistics are stale"},
         {{"Owner", "SCOTT"}},
         "stale_stats.lst",
         0},
        {"performance/awr",
         "awr_report.sql",
         {"An AWR report in text between two snapshots"},
         {},
         "awr_&1._&2..txt",
         2},
        {"performance/awr",
         "ash_top_events.sql",
         {"Top wait events from ASH over the last minutes"},
         {{"Minutes", "30"}},
         "",
         0},
        {"security",
         "user_privileges.sql",
         {"Every system and object privilege of a user, direct and through roles"},
         {{"User", "SCOTT"}},
         "privileges_&1..lst",
         0},
        {"security",
         "password_expiry.sql",
         {"Accounts whose password expires within days"},
         {{"Days", "14"}},
         "",
         0},
        {"security",
         "audit_trail.sql",
         {"Audit records of one user", "Unified auditing"},
         {{"User", "%"}, {"From", "SYSDATE-1"}, {"To", "SYSDATE"}},
         "audit_trail.lst",
         0},
        {"security", "locked_accounts.sql", {"Locked and expired accounts"}, {}, "", 0},
        {"objects",
         "schema_objects.sql",
         {"Objects of a schema by type", "Invalid ones first"},
         {{"Owner", "SCOTT"}, {"Object type", "%"}},
         "schema_objects.lst",
         0},
        {"objects",
         "invalid_objects.sql",
         {"Invalid objects and how to compile them"},
         {},
         "invalid_objects.lst",
         0},
        {"objects",
         "table_ddl.sql",
         {"The DDL of a table with its indexes"},
         {{"Owner", "SCOTT"}, {"Table", "EMP"}},
         "&2..sql",
         0},
        {"objects", "index_usage.sql", {}, {}, "", 1},
        {"backup",
         "rman_jobs.sql",
         {"RMAN jobs of the last days and how they ended"},
         {{"Days", "7"}},
         "rman_jobs.lst",
         0},
        {"backup", "archivelog_rate.sql", {"Archived redo per hour"}, {}, "", 0},
        {"dataguard", "standby_lag.sql", {"Transport and apply lag of each standby"}, {}, "", 0},
        {"util",
         "gen_grants.sql",
         {"Writes GRANT commands that copy one user's grants to another"},
         {{"From user", "SCOTT"}, {"To user", ""}},
         "grants_&2..sql",
         0},
        {"util", "compare_rows.sql", {}, {}, "", 4},
    };
    return list;
}

// The header lines do not depend on bodyBytes. The body then repeats six SQL lines until the text,
// header included, reaches bodyBytes.
inline QByteArray scriptText(const Script& script, int bodyBytes)
{
    QByteArray text;
    for (const char* remark : script.remarks)
        text += QByteArray("/*#REM ") + remark + " */\r\n";
    // k ends as the number of named parameters, so the MAP/DEF numbers run 1..k in list order.
    int k = 0;
    for (const Parameter& parameter : script.parameters) {
        ++k;
        text += "/*#MAP &" + QByteArray::number(k) + ' ' + parameter.name + " */\r\n";
        if (*parameter.value)
            text += "/*#DEF &" + QByteArray::number(k) + ' ' + parameter.value + " */\r\n";
    }
    text += "set pagesize 100 linesize 200 verify off\r\n";
    if (*script.spool)
        text += QByteArray("spool ") + script.spool + "\r\n";
    // Every body pass references all parameters, named and unnamed. For example, top_sql.sql has 3
    // named and 0 extra, giving &1 to &3; compare_rows.sql has none named and 4 extra, giving &1
    // to &4 with no MAP line for any of them.
    const int references = k + script.extraReferences;
    const QByteArray lines[] = {
        "select owner, segment_name, segment_type, round(bytes / 1048576) mb\r\n",
        "  from dba_segments\r\n",
        " where tablespace_name not in ('SYSTEM', 'SYSAUX')\r\n",
        "   and bytes > 1048576 -- the larger ones only\r\n",
        " order by bytes desc;\r\n",
        "column segment_name format a30 heading 'Segment'\r\n",
    };
    int line = 0;
    // The size is checked only before each line, so the text can pass bodyBytes by one line plus
    // its reference lines. If the header alone already reaches bodyBytes, the body stays empty.
    // The closing spool line comes after the loop and is not counted.
    while (text.size() < bodyBytes) {
        text += lines[line % 6];
        if (line % 6 == 2) {
            for (int ref = 1; ref <= references; ++ref)
                text += "   and col" + QByteArray::number(ref) + " = '&" + QByteArray::number(ref) +
                        "'\r\n";
        }
        ++line;
    }
    if (*script.spool)
        text += "spool off\r\n";
    return text;
}

// Writes the collection under root; copies > 1 repeats it in numbered sets of nested folders
// (set001/space/..., set001/part2/space/...) until count scripts are written. Returns the
// number written.
inline int writeCollection(const QString& root, int count, int bodyBytes = 6000)
{
    // Each pass of the outer loop writes the catalogue once more. A count of zero or less writes
    // nothing and returns 0.
    const std::vector<Script>& list = scripts();
    int written = 0;
    for (int copy = 0; written < count; ++copy) {
        QString base = root;
        // When count fits in one pass, the files go straight under root. Otherwise each pass gets
        // its own base: copy 0 goes to set001, copy 1 to set001/part2, copy 2 to set002, and so
        // on, so every setNNN folder holds two copies.
        if (count > static_cast<int>(list.size()))
            base += QStringLiteral("/set%1").arg(copy / 2 + 1, 3, 10, QLatin1Char('0')) +
                    (copy % 2 ? QStringLiteral("/part2") : QString());
        for (const Script& script : list) {
            // The last pass stops part-way once count files are written.
            if (written == count)
                break;
            const QString folder = base + QLatin1Char('/') + QLatin1String(script.folder);
            QDir().mkpath(folder);
            // Opening with WriteOnly truncates a file left by an earlier run, so reruns replace
            // rather than append.
            QFile file(folder + QLatin1Char('/') + QLatin1String(script.name));
            // A file that cannot be opened ends the whole run. The caller sees only a return value
            // smaller than count.
            if (!file.open(QIODevice::WriteOnly))
                return written;
            file.write(scriptText(script, bodyBytes));
            ++written;
        }
    }
    return written;
}

} // namespace tavrel::collection
