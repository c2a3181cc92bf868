#!/usr/bin/env python3
"""Reads one field of a status file; prints nothing when the file or the field is not there yet.

usage: status.py FILE FIELD   (FIELD "players" prints name:score pairs, one a line, sorted)
"""
import json
import sys

try:
    with open(sys.argv[1], encoding="utf-8") as handle:
        status = json.load(handle)
except (OSError, ValueError):
    sys.exit(0)
value = status.get(sys.argv[2])
if value is None:
    sys.exit(0)
if sys.argv[2] == "players":
    for line in sorted(f"{p['name']}:{p['score']}:{p['alive']}" for p in value):
        print(line)
elif isinstance(value, str):
    sys.stdout.write(value)
else:
    print(json.dumps(value))
