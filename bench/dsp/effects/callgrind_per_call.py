#!/usr/bin/env python3
"""Instructions per call of the functions whose names match the given patterns, from a callgrind
output file: the inclusive cost on the callers' call lines divided by the number of calls.

usage: callgrind_per_call.py callgrind.out.N 'TremoloUnit::process' 'EffectsChain::process\('
"""
import re
import sys

path = sys.argv[1]; pats = [re.compile(p) for p in sys.argv[2:]]
names = {}
calls = {}; incl = {}
cur_cfn = None; pending = None
def fname(tok):
    m = re.match(r'\((\d+)\)(?:\s+(.*))?', tok)
    if m.group(2): names[m.group(1)] = m.group(2)
    return names.get(m.group(1), m.group(1))
with open(path) as f:
    for line in f:
        line = line.rstrip('\n')
        if line.startswith('fn='):
            fname(line[3:])
        elif line.startswith('cfn='):
            cur_cfn = fname(line[4:])
        elif line.startswith('calls='):
            pending = (cur_cfn, int(line[6:].split()[0]))
        elif pending and line and (line[0].isdigit() or line[0] in '+-*'):
            n, c = pending; pending = None
            parts = line.split()
            cost = int(parts[1]) if len(parts) > 1 else 0
            calls[n] = calls.get(n, 0) + c; incl[n] = incl.get(n, 0) + cost
for n in calls:
    if any(p.search(n) for p in pats):
        print(f"{incl[n]/calls[n]:12.0f} Ir/call  calls={calls[n]:8d}  {n}")
