#!/usr/bin/env python3
"""What a screen reader reads of Tavrel's windows, read from the accessibility (AT-SPI) tree of
the running program: every box of the main window, the dialog and the shelf by its name.

Usage: accessible-names.py TAVREL SQLPLUS-STAND-IN
Run under with-accessibility.sh. Exit code 77 when the accessibility bus does not come up."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77

try:
    import pyatspi
except ImportError:
    print("SKIP: no pyatspi (python3-pyatspi)")
    sys.exit(SKIP)

PROGRAM, STANDIN = sys.argv[1], sys.argv[2]
# A program started on a loaded machine: a bound, not a measure.
APPEAR_SECONDS = 30


def bus_comes_up():
    """Whether the accessibility bus answers. Tried in a process of its own: libatspi ends the
    process that finds no bus."""
    probe = "import pyatspi; pyatspi.Registry.getDesktop(0)"
    try:
        return subprocess.run([sys.executable, "-c", probe], capture_output=True,
                              timeout=APPEAR_SECONDS).returncode == 0
    except subprocess.TimeoutExpired:
        return False


def desktop():
    return pyatspi.Registry.getDesktop(0)


def application(pid):
    for app in desktop():
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def walk(node, found):
    """Every (role, name) below node, visible or not; for a control labelled by another, as
    AT-SPI gives a combo box its label, also ("<role> labelled", the label's name)."""
    try:
        found.append((node.getRoleName(), node.name))
        for relation in node.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                for i in range(relation.getNTargets()):
                    found.append((node.getRoleName() + " labelled", relation.getTarget(i).name))
        for child in node:
            if child is not None:
                walk(child, found)
    except Exception:
        pass  # a node gone while read


def names_of(pid, wanted):
    """The tree's (role, name) pairs once every wanted pair is in it, or as it is at the end."""
    deadline = time.monotonic() + APPEAR_SECONDS
    found = []
    while time.monotonic() < deadline:
        app = application(pid)
        if app is not None:
            found = []
            walk(app, found)
            if all(pair in found for pair in wanted):
                return found
        time.sleep(0.5)
    return found


def run(arguments, env, wanted):
    child = subprocess.Popen([PROGRAM, *arguments], env=env)
    try:
        found = names_of(child.pid, wanted)
    finally:
        child.terminate()
        try:
            child.wait(10)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()
    missing = [pair for pair in wanted if pair not in found]
    for role, name in missing:
        print(f"FAIL: no {role} named {name!r}")
    if missing:
        shown = sorted({pair for pair in found if pair[1]})
        print("The tree holds: " + ", ".join(f"{r} {n!r}" for r, n in shown))
    return not missing


def main():
    if not bus_comes_up():
        print("SKIP: no accessibility bus")
        return SKIP
    with tempfile.TemporaryDirectory() as root:
        # Two Oracle homes with programs of their own: the SQL*Plus choice is a combo box.
        homes = []
        for name in ("home-a", "home-b"):
            home = os.path.join(root, name)
            os.makedirs(os.path.join(home, "bin"))
            shutil.copy(STANDIN, os.path.join(home, "bin", "sqlplus"))
            homes.append(home)
        registry = os.path.join(root, "xdg", "tavrel")
        os.makedirs(registry)
        with open(os.path.join(registry, "registry.ini"), "w") as file:
            file.write(f"[SOFTWARE\\ORACLE]\nORACLE_HOME={homes[1]}\n")
        scripts = os.path.join(root, "scripts")
        os.makedirs(scripts)
        script = os.path.join(scripts, "tabsize.sql")
        with open(script, "w") as file:
            file.write("-- Free space of the segments in one tablespace\n"
                       "-- Usage: @tabsize <segment_type> [min_mb]\n"
                       "/*#REM Run as DBA */\n"
                       "select '&1', '&2' from dual;\n")
        env = dict(os.environ, ORACLE_HOME=homes[0], XDG_CONFIG_DIRS=os.path.join(root, "xdg"),
                   HOME=root, XDG_CONFIG_HOME=os.path.join(root, "config"))

        main_window = [
            ("text", "User Name (used for SQL*Plus start only)"),
            ("password text", "Password"),
            ("text", "Host (if local - left blank)"),
            ("combo box labelled", "SQL*Plus:"),
        ]
        dialog = [
            ("text", "Remarks"),
            ("text", "segment_type"),
            ("text", "min_mb"),
        ]
        shelf = [
            ("text", "Folder"),
            ("text", "Filter"),
            ("tree", "Scripts"),
            ("text", "Script details"),
        ]
        ok = run(["--shelf", scripts], env, shelf)
        ok = run([script], env, main_window + dialog) and ok
    print("PASS" if ok else "FAILED")
    return 0 if ok else 1


sys.exit(main())
