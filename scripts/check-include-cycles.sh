#!/usr/bin/env bash
# Checks that the folders of palomer/ use each other in one direction only:
# every quoted #include of a file under palomer/ is resolved (beside the file,
# then from palomer/), each resolved include is an
# arrow from the including file's folder to the included file's folder, and
# any circle of arrows between folders is an error. Prints each circle with
# the includes that make it and exits 1; prints the folder arrows with -v.
#
# It also checks the floors of the program, its top-level folders taken
# whole: base_services and recording_files at the bottom, devices on them,
# core on the devices, config and playback on core, and the frame on top.
# An include from a floor into a higher one (from devices into core, or
# from core into config, say) is an error too.
# Usage: scripts/check-include-cycles.sh [-v] [source root]
set -euo pipefail
verbose=0
if [ "${1:-}" = "-v" ]; then verbose=1; shift; fi
ROOT="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
exec python3 - "$ROOT" "$verbose" "$(dirname "$0")" <<'PY'
import os, sys
root, verbose = sys.argv[1], sys.argv[2] == "1"
sys.path.insert(0, sys.argv[3])
from folder_includes import resolved_includes
top = "palomer"
search = [os.path.join(root, "palomer")]
edges = {}  # (from folder, to folder) -> example "file -> included file"
for path, target in resolved_includes([os.path.join(root, top)], search):
    if not target.startswith(os.path.join(root, top) + os.sep):
        continue  # a library's or a shared folder's header: outside palomer/
    a = os.path.relpath(os.path.dirname(path), root)
    b = os.path.relpath(os.path.dirname(target), root)
    if a != b:
        edges.setdefault((a, b), "%s -> %s" % (os.path.relpath(path, root), os.path.relpath(target, root)))
graph = {}
for a, b in edges:
    graph.setdefault(a, set()).add(b)
    graph.setdefault(b, set())
# Strongly connected components (Tarjan): a component of more than one
# folder is a circle.
index, low, stack, on, comps, counter = {}, {}, [], set(), [], [0]
def visit(v):
    index[v] = low[v] = counter[0]; counter[0] += 1
    stack.append(v); on.add(v)
    for w in sorted(graph[v]):
        if w not in index:
            visit(w); low[v] = min(low[v], low[w])
        elif w in on:
            low[v] = min(low[v], index[w])
    if low[v] == index[v]:
        comp = []
        while True:
            w = stack.pop(); on.discard(w); comp.append(w)
            if w == v:
                break
        comps.append(sorted(comp))
sys.setrecursionlimit(10000)
for v in sorted(graph):
    if v not in index:
        visit(v)
if verbose:
    for a, b in sorted(edges):
        print("%s -> %s" % (a, b))
circles = [c for c in comps if len(c) > 1]
for c in circles:
    print("include circle between folders: " + ", ".join(c))
    for (a, b), example in sorted(edges.items()):
        if a in c and b in c:
            print("  %s  (%s)" % (example, "%s -> %s" % (a, b)))
# The floors: the top-level folders of palomer/ taken whole. The base
# services and the recording files are the ground floor, the devices stand
# on them, core on the devices, the configuration and playback windows on
# core, and the frame (the main window, which opens all of them, and the
# start) on top. A folder not named here is an error, so a new top-level
# folder is given its floor when it is made. An include from a floor into
# one above it is an error.
floors = {"base_services": 0, "recording_files": 0, "devices": 1, "core": 2,
          "config": 3, "playback": 3, "frame": 4}
unplaced = sorted({f.split("/")[1] for f in graph if f.count("/") >= 1} - set(floors))
for name in unplaced:
    print("top-level folder without a floor: %s/%s" % (top, name))
def floor(folder):
    return floors.get(folder.split("/")[1], -1) if folder.count("/") >= 1 else -1
upward = [(a, b, example) for (a, b), example in sorted(edges.items()) if floor(a) < floor(b)]
for a, b, example in upward:
    print("include from a lower floor into a higher one: %s  (%s -> %s)" % (example, a, b))
if circles or upward or unplaced:
    sys.exit(1)
print("no include circle between the %d folders of %s/, and none from a floor into a higher one"
      % (len(graph), top))
PY
