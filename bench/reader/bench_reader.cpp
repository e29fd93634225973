// Reads generated scripts with both passes of the annotation reader and compares the time with
// one `grep -c '&[0-9]'` over the same file, both in processor time. Prints MB/s, the ratio to
// grep, how the time grows with the size, and the peak memory. Then tavrel-inspect as a whole
// process against grep -c '&[0-9]' and wc -l, in turn, on ordinary SQL (one "&" in 41 lines),
// on lines dense with &1 to &9 and on lines of 10 MB.
//
//   bench_reader [MAX_MB] [RUNS] [PROGRAM]
//       (defaults 100, 7 and the tavrel-inspect of this build; the 10 MB lines come to
//        1.1 MAX_MB)

#include "WholeProcess.h"
#include "core/ScriptAnnotations.h"
#include "platform/ScriptFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Ordinary SQL lines of a few dozen characters, a reference now and then, annotations on top
// (or at the end, where the second pass has to read the whole script).
void writeOrdinaryScript(const fs::path& path, std::size_t bytes, bool annotationsAtEnd)
{
    std::ofstream out(path, std::ios::binary);
    const char* annotations = "/*#MAP &1 Owner */\r\n/*#DEF &1 SCOTT */\r\n"
                              "/*#REM Generated for the benchmark */\r\n";
    if (!annotationsAtEnd)
        out << annotations;
    out << "SPOOL report_&1..lst\r\n";
    const char* lines[] = {
        "select owner, table_name, num_rows, last_analyzed\r\n",
        "  from dba_tables\r\n",
        " where owner = upper('&1') and tablespace_name like '&2'\r\n",
        "   and num_rows > 1000 -- only the larger ones\r\n",
        " order by num_rows desc;\r\n",
        "    \r\n",
        "column segment_name format a30 heading 'Segment'\r\n",
        "prompt Done with &3 of &&3 steps.\r\n",
    };
    std::size_t written = 0;
    for (std::size_t i = 0; written < bytes; ++i) {
        const std::string_view line = lines[i % std::size(lines)];
        out << line;
        written += line.size();
    }
    out << "SPOOL OFF\r\nexit\r\n";
    if (annotationsAtEnd)
        out << annotations;
}

// SQL as scripts hold it, one "&" reference in 41 lines: queries of the dictionary over a few
// lines each, column formats, settings, a PL/SQL block, comments.
void writeOrdinarySql(const fs::path& path, std::size_t bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << "/*#MAP &1 Tablespace */\n/*#DEF &1 USERS */\n/*#REM Generated */\n"
           "spool usage_&1..lst\n";
    const char* lines[] = {
        "select s.sid, s.serial#, s.username, s.status, s.program",
        "  from v$session s",
        " where s.type = 'USER'",
        "   and s.status = 'ACTIVE'",
        " order by s.sid;",
        "",
        "column owner format a20",
        "column segment_name format a30 heading 'Segment'",
        "column mb format 999,999.9",
        "set pagesize 100 linesize 200 verify off feedback off",
        "select owner, segment_name, round(bytes / 1048576, 1) mb",
        "  from dba_segments",
        " where tablespace_name = upper('&1')",
        "   and bytes > 1048576 -- only the larger ones",
        " order by bytes desc;",
        "-- the objects of each kind per schema",
        "select owner, object_type, count(*) cnt",
        "  from dba_objects",
        " group by owner, object_type",
        " order by owner, object_type;",
        "prompt Tablespace usage",
        "select t.tablespace_name, t.status, t.contents,",
        "       round(sum(d.bytes) / 1048576) total_mb",
        "  from dba_tablespaces t, dba_data_files d",
        " where d.tablespace_name = t.tablespace_name",
        " group by t.tablespace_name, t.status, t.contents;",
        "begin",
        "  for r in (select table_name from user_tables) loop",
        "    dbms_output.put_line(r.table_name);",
        "  end loop;",
        "end;",
        "/",
        "select sql_id, child_number, executions, elapsed_time / 1e6 secs",
        "  from v$sql",
        " where parsing_schema_name not in ('SYS', 'SYSTEM')",
        "   and executions > 0",
        " order by elapsed_time desc",
        " fetch first 20 rows only;",
        "clear columns",
        "set feedback on",
        "spool off",
    };
    static_assert(std::size(lines) == 41);
    std::size_t written = 0;
    for (std::size_t i = 0; written < bytes; ++i) {
        const std::string_view line = lines[i % std::size(lines)];
        out << line << '\n';
        written += line.size() + 1;
    }
    out << "exit\n";
}

// Lines dense with &1 to &9, every line with a few of them.
void writeNumberedReferences(const fs::path& path, std::size_t bytes)
{
    std::ofstream out(path, std::ios::binary);
    const char* lines[] = {
        "insert into audit_log values ('&1', '&&3', '&2.', 'R&D', &4, sysdate);\n",
        "select '&1' owner, '&&2' kind, &3 * &4 total from dual where dept = '&5';\n",
        "prompt &6 of &&7: &8._report for &9.\n",
        "update t set a = '&1', b = &&2, c = '&3.x' where id = &4;\n",
    };
    std::size_t written = 0;
    for (std::size_t i = 0; written < bytes; ++i) {
        const std::string_view line = lines[i % std::size(lines)];
        out << line;
        written += line.size();
    }
}

// Lines of 10 MB of SQL, each with one reference at its end.
void writeLongLines(const fs::path& path, std::size_t bytes)
{
    std::ofstream out(path, std::ios::binary);
    const std::string_view piece =
        "select col_a, col_b, col_c from some_table where x = 1 and y = 2 or z = 3; ";
    std::string line;
    while (line.size() < 10 * 1024 * 1024)
        line += piece;
    line.resize(10 * 1024 * 1024);
    line += "&1\n";
    for (std::size_t written = 0; written < bytes; written += line.size())
        out << line;
}

// Lines dense with "&" references as real scripts write them: quoted '&1', doubled &&3, &2.
// with its period, and ampersands that start no reference (R&D).
void writeDenseLines(const fs::path& path, std::size_t bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << "/*#MAP &1 Owner */\r\n/*#DEF &1 SCOTT */\r\n";
    const char* lines[] = {
        "insert into audit_log values ('&1', '&&3', '&2.', 'R&D', &4, sysdate);\r\n",
        "select '&1' owner, '&&2' kind, &3 * &4 total from dual where dept = 'R&D';\r\n",
        "prompt &1 of &&3: &2._report for R&D &5.\r\n",
        "update t set a = '&1', b = &&2, c = '&3.x' where id = &4;\r\n",
    };
    std::size_t written = 0;
    for (std::size_t i = 0; written < bytes; ++i) {
        const std::string_view line = lines[i % std::size(lines)];
        out << line;
        written += line.size();
    }
}

// One single line dense with "&": references, doubled ones, and ampersands without a number
// that make the reader try the rest of the line.
void writeDenseLine(const fs::path& path, std::size_t bytes)
{
    std::ofstream out(path, std::ios::binary);
    const std::string piece = "a=&1 and b=&&22.&x &&& & 7,&$1F&999'&-3 &0x ";
    std::size_t written = 0;
    while (written < bytes) {
        out << piece;
        written += piece.size();
    }
    out << "\r\n";
}

// Processor time (user and system), not wall time: the figures stay comparable on a machine
// that is busy with other work, and grep is measured the same way.
double cpuSeconds(const rusage& usage)
{
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double timeReader(const fs::path& path, int& params)
{
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        rusage before{};
        rusage after{};
        getrusage(RUSAGE_SELF, &before);
        const tavrel::Annotations form = tavrel::ReadDirectives(path.string());
        getrusage(RUSAGE_SELF, &after);
        best = std::min(best, cpuSeconds(after) - cpuSeconds(before));
        params = form.paramCount();
    }
    return best;
}

double timeGrep(const fs::path& path)
{
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        const pid_t child = fork();
        if (child == 0) {
            // Not /dev/null: GNU grep then stops at the first match.
            if (!freopen((path.string() + ".count").c_str(), "w", stdout))
                _exit(127);
            execlp("grep", "grep", "-c", "&[0-9]", path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        best = std::min(best, cpuSeconds(usage));
    }
    return best;
}

struct ProcessRow
{
    std::string input;
    double mb;
    tavrel::bench::Pairs grep;
    tavrel::bench::Pairs wc;
};

// tavrel-inspect against grep -c '&[0-9]' and against wc -l on each input, whole processes in
// turn.
std::vector<ProcessRow> compareProcesses(const fs::path& dir, double maxMb, int runs,
                                         const std::string& program)
{
    const auto bytes = static_cast<std::size_t>(maxMb * 1024 * 1024);
    const fs::path path = dir / "input.sql";
    const std::string out = (dir / "out").string();
    std::vector<ProcessRow> rows;
    for (const int input : {0, 1, 2}) {
        if (input == 0)
            writeOrdinarySql(path, bytes);
        else if (input == 1)
            writeNumberedReferences(path, bytes);
        else
            writeLongLines(path, bytes + bytes / 10);
        const char* names[] = {"ordinary SQL, one & in 41 lines", "lines dense with &1..&9",
                               "lines of 10 MB"};
        const std::vector<std::string> inspect{program, path.string()};
        ProcessRow row{
            names[input], static_cast<double>(fs::file_size(path)) / (1024 * 1024),
            tavrel::bench::inTurn(inspect, {"grep", "-c", "&[0-9]", path.string()}, runs, out),
            tavrel::bench::inTurn(inspect, {"wc", "-l", path.string()}, runs, out)};
        rows.push_back(row);
        fs::remove(out);
        fs::remove(path);
    }
    return rows;
}

struct Row
{
    std::string kind;
    double mb;
    double reader;
    double grep;
    int params;
    long rssKiB;
};

} // namespace

int main(int argc, char** argv)
{
    const double maxMb = argc > 1 ? std::atof(argv[1]) : 100.0;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const std::string program = argc > 3 ? argv[3] : TAVREL_INSPECT;
    const fs::path dir =
        fs::temp_directory_path() / ("tavrel-bench-reader-" + std::to_string(getpid()));
    fs::create_directories(dir);

    std::vector<Row> rows;
    for (const double fraction : {0.25, 0.5, 1.0}) {
        for (const int kind : {0, 1, 2, 3, 4, 5}) {
            const bool dense = kind == 2;
            const double mb = maxMb * fraction * (dense ? 0.8 : 1.0);
            const fs::path path = dir / "script.sql";
            const auto bytes = static_cast<std::size_t>(mb * 1024 * 1024);
            if (dense)
                writeDenseLine(path, bytes);
            else if (kind == 3)
                writeDenseLines(path, bytes);
            else if (kind == 4)
                writeOrdinarySql(path, bytes);
            else if (kind == 5)
                writeNumberedReferences(path, bytes);
            else
                writeOrdinaryScript(path, bytes, kind == 1);
            const char* names[] = {"& in 3 of 8",   "notes at end", "one dense line",
                                   "dense & lines", "ordinary SQL", "&1..&9 lines"};
            Row row{
                names[kind], static_cast<double>(fs::file_size(path)) / (1024 * 1024), 0, 0, 0, 0};
            timeGrep(path); // warms the page cache for both
            row.reader = timeReader(path, row.params);
            row.grep = timeGrep(path);
            row.rssKiB = peakRssKiB();
            rows.push_back(row);
            fs::remove(path);
        }
    }
    const std::vector<ProcessRow> processRows = compareProcesses(dir, maxMb, runs, program);
    fs::remove_all(dir);

    std::printf("%-15s %8s %13s %9s %13s %8s %7s %12s\n", "script", "MB", "both (cpu s)", "MB/s",
                "grep (cpu s)", "ratio", "params", "peak RSS MB");
    for (const Row& row : rows) {
        std::printf("%-15s %8.1f %13.4f %9.0f %13.4f %8.2f %7d %12.1f\n", row.kind.c_str(), row.mb,
                    row.reader, row.mb / row.reader, row.grep, row.reader / row.grep, row.params,
                    row.rssKiB / 1024.0);
    }
    // Linear growth: time per MB stays flat from the smallest to the largest file of each kind.
    for (const char* kind : {"& in 3 of 8", "notes at end", "one dense line", "dense & lines",
                             "ordinary SQL", "&1..&9 lines"}) {
        const Row* small = nullptr;
        const Row* large = nullptr;
        for (const Row& row : rows) {
            if (row.kind != kind)
                continue;
            if (!small)
                small = &row;
            large = &row;
        }
        std::printf("%s: %.1f MB -> %.1f MB, time x%.2f for size x%.2f\n", kind, small->mb,
                    large->mb, large->reader / small->reader, large->mb / small->mb);
    }
    std::printf("\n%s (A) against grep -c '&[0-9]' and wc -l (B), whole processes in turn, "
                "medians of %d pairs, seconds\n",
                program.c_str(), runs);
    std::printf("%-32s %6s %8s %8s %8s %8s %9s %9s\n", "input", "MB", "A cpu", "grep cpu", "A/grep",
                "wc cpu", "A/wc", "A/grep wall");
    for (const ProcessRow& row : processRows) {
        std::printf("%-32s %6.0f %8.3f %8.3f %8.2f %8.3f %9.2f %9.2f\n", row.input.c_str(), row.mb,
                    row.grep.a.cpu, row.grep.b.cpu, row.grep.cpuRatio, row.wc.b.cpu,
                    row.wc.cpuRatio, row.grep.wallRatio);
    }
    return 0;
}
