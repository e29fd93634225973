/*#MAP &1 Tablespace name (LIKE pattern) */
/*#DEF &1 % */
/*#REM Free and used space per tablespace, in megabytes. */
set pagesize 100 linesize 120 verify off feedback off
SPOOL tablespace_usage.lst
select df.tablespace_name,
       round(sum(df.bytes) / 1048576) as size_mb,
       round(nvl(max(fs.free_bytes), 0) / 1048576) as free_mb
  from dba_data_files df
  left join (select tablespace_name, sum(bytes) free_bytes
               from dba_free_space group by tablespace_name) fs
    on fs.tablespace_name = df.tablespace_name
 where df.tablespace_name like upper('&1')
 group by df.tablespace_name
 order by df.tablespace_name;
SPOOL OFF
exit
