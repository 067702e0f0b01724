#!/usr/bin/env python3
"""The XP check catches what it is there for.

usage: xp_imports_test.py TABLE VISTA_PROGRAM

VISTA_PROGRAM imports GetTickCount64 and asks for Windows 6.0 in its
header; a table row whose minimum is Vista is a fault of the table.
"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
table, vista = sys.argv[1], sys.argv[2]
failures = []


def check(*args):
    run = subprocess.run([sys.executable, os.path.join(here, "xp_imports.py"), *args],
                         capture_output=True, text=True)
    return run.returncode, run.stdout


rc, out = check(table, vista)
print(out, end="")
for expected in ("imports KERNEL32.dll GetTickCount64", "OS version is 6.00", "subsystem version is 6.00"):
    if expected not in out:
        failures.append(f"the check does not say {expected!r}")
if rc != 1:
    failures.append(f"the check exits {rc} on a program XP cannot start")

with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
    f.write(open(table, encoding="utf-8").read() + "KERNEL32.dll GetTickCount64 Windows Vista\n")
rc, out = check(f.name, vista)
os.unlink(f.name)
if rc != 1 or "minimum 'Windows Vista' is later than Windows XP SP3" not in out:
    failures.append(f"a Vista row in the table is not refused (exit {rc}): {out}")

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
