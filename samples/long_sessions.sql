/*#MAP &1 Minimum run time (minutes) */
/*#MAP &2 User name (LIKE pattern) */
/*#DEF &1 30 */
/*#DEF &2 % */
/*#REM Sessions whose current call has run longer than the given time. */
/*#REM This script uses Unix line ends; Tavrel keeps them when it rewrites it. */
set pagesize 100 linesize 160 verify off
SPOOL "long sessions.lst"
select sid, serial#, username, status, last_call_et / 60 as minutes
  from v$session
 where last_call_et >= &1 * 60
   and username like upper('&2')
 order by last_call_et desc;
SPOOL OFF
exit
