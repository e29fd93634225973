/*#MAP &1 Owner */
/*#MAP &2 Object type (TABLE, INDEX, ...) */
/*#MAP &3 Status */
/*#DEF &1 SCOTT */
/*#DEF &2 TABLE */
/*#DEF &3 VALID */
/*#REM Lists the objects of one schema by type and status. */
/*#REM Needs SELECT on DBA_OBJECTS (run as SYSTEM or a DBA). */
/*#REM The report is spooled to objects_<owner>.lst in this folder. */
set pagesize 100 linesize 160 verify off
column object_name format a40
SPOOL objects_&1..lst
select object_name, object_type, status, last_ddl_time
  from dba_objects
 where owner = upper('&1')
   and object_type = upper('&2')
   and status = upper('&3')
 order by object_name;
SPOOL OFF
exit
