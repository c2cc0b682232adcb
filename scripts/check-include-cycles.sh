#!/usr/bin/env bash
# Checks that the folders of palomer/ use each other in one direction only:
# every quoted #include of a file under palomer/ is resolved (beside the file,
# then from palomer/, then from palomer/core/), each resolved include is an
# arrow from the including file's folder to the included file's folder, and
# any circle of arrows between folders is an error. Prints each circle with
# the includes that make it and exits 1; prints the folder arrows with -v.
#
# It also checks the two top-level folders palomer/core and palomer/devices
# taken whole: the device sessions build only on the foundation of core
# (its folders that include no other folder of palomer/: the data folder,
# files and texts of core/base, the writers of core/avi), and the rest of
# core builds on the sessions. An include from palomer/devices into any
# other folder of core, while core includes palomer/devices, is a circle at
# the top level and an error too.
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
search = [os.path.join(root, "palomer"), os.path.join(root, "palomer", "core")]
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
# The top level: palomer/devices whole against palomer/core above its
# foundation (the core folders with no arrow to another folder).
core, devices = top + "/core", top + "/devices"
def top_unit(folder):
    if folder == devices or folder.startswith(devices + "/"):
        return devices
    if folder.startswith(core + "/"):
        sub = "/".join(folder.split("/")[:3])
        if not any(graph.get(f) for f in graph if f == sub or f.startswith(sub + "/")):
            return None  # foundation
        return core
    return None
crossing = {}
for (a, b), example in sorted(edges.items()):
    ua, ub = top_unit(a), top_unit(b)
    if ua and ub and ua != ub:
        crossing.setdefault((ua, ub), []).append((a, b, example))
top_circle = (core, devices) in crossing and (devices, core) in crossing
if top_circle:
    print("include circle between the top-level %s and %s:" % (core, devices))
    for key in ((devices, core), (core, devices)):
        for a, b, example in crossing[key]:
            print("  %s  (%s -> %s)" % (example, a, b))
if circles or top_circle:
    sys.exit(1)
print("no include circle between the %d folders of %s/, nor between %s and %s" % (len(graph), top, core, devices))
PY
