#!/usr/bin/env python3
"""Writes TOP/commands: the script of a package whose every file the press
places under DEST (a Windows folder written with "/"): for each folder below
TOP that holds files, a cd into it, a dir line to its place under DEST, a
move per file and a cd back; then an rd per folder, deepest first (files at
TOP itself are not placed).  Prints the number of lines.

usage: press_script.py TOP DEST"""
import os
import sys

top, dest = sys.argv[1:]
lines = []
for root, dirs, files in os.walk(top):
    dirs.sort()
    files.sort()
    rel = os.path.relpath(root, top)
    if rel == "." or not files:
        continue
    rel = rel.replace(os.sep, "/")
    depth = rel.count("/") + 1
    lines.append("cd " + rel)
    lines.append("dir %s/%s" % (dest, rel))
    lines += ["move " + name for name in files]
    lines.append("cd " + "/".join([".."] * depth) + "/")
for root, dirs, files in os.walk(top, topdown=False):
    rel = os.path.relpath(root, top)
    if rel != ".":
        lines.append("rd " + rel.replace(os.sep, "/"))
with open(os.path.join(top, "commands"), "w", encoding="utf-8", newline="") as f:
    f.write("".join(line + "\r\n" for line in lines))
print(len(lines))
