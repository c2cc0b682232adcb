#!/usr/bin/env bash
# Checks that the map of the program Palomer (palomer/README.md) tells the
# truth: for every folder in its table, the folders of the "uses" column are
# exactly the folders whose libraries the folder's CMake libraries link, and
# exactly the folders whose headers its files include. The table's folders
# are folders of palomer/; the shared folders the two programs stand on are
# named from the source root (desktop/ui, desktop/test_probe).
# A folder's libraries are the add_library and palomer_folder_library calls
# of its CMakeLists.txt; their links are the names in its
# target_link_libraries calls that are libraries of another folder.
# Prints every difference and exits 1; prints each folder's uses with -v.
# Usage: scripts/check-folder-map.sh [-v] [source root]
set -euo pipefail
verbose=0
if [ "${1:-}" = "-v" ]; then verbose=1; shift; fi
ROOT="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
exec python3 - "$ROOT" "$verbose" "$(dirname "$0")" <<'PY'
import os, re, sys
root, verbose = sys.argv[1], sys.argv[2] == "1"
sys.path.insert(0, sys.argv[3])
from folder_includes import resolved_includes
palomer = os.path.join(root, "palomer")
shared = "desktop"

def folder_name(path):
    """A folder's name in the map: below palomer/ relative to it, else from the root."""
    if path == palomer or path.startswith(palomer + os.sep):
        return os.path.relpath(path, palomer)
    return os.path.relpath(path, root)

# The table of the map: | `folder/` | holds | uses |
table = {}
row = re.compile(r"^\|\s*`([^`]+?)/?`\s*\|.*\|\s*([^|]*?)\s*\|\s*$")
with open(os.path.join(palomer, "README.md"), encoding="utf-8") as f:
    for line in f:
        m = row.match(line)
        if m:
            uses = m.group(2).strip()
            table[m.group(1)] = set() if uses == "-" else {u.strip().strip("`").rstrip("/") for u in uses.split(",")}

# The libraries of each folder and what they link.
call = re.compile(r"\b(add_library|palomer_folder_library|target_link_libraries)\s*\(([^)]*)\)", re.S)
owner, links = {}, {}
for top in (palomer, os.path.join(root, shared)):
    for dirpath, _, names in os.walk(top):
        if "CMakeLists.txt" not in names:
            continue
        with open(os.path.join(dirpath, "CMakeLists.txt"), encoding="utf-8") as f:
            text = re.sub(r"#[^\n]*", "", f.read())
        for kind, args in call.findall(text):
            words = args.split()
            if not words or words[0].startswith("$"):
                continue
            if kind == "target_link_libraries":
                links.setdefault(words[0], set()).update(words[1:])
            elif "INTERFACE" not in words[1:2] and "ALIAS" not in words[1:2]:
                owner[words[0]] = folder_name(dirpath)
linked = {}
for target, folder in owner.items():
    uses = linked.setdefault(folder, set())
    for name in links.get(target, ()):
        if name in owner and owner[name] != folder:
            uses.add(owner[name])

# What each folder's files include: a quoted include is looked for beside
# the file, then from palomer/ and the shared folder.
search = [palomer, os.path.join(root, shared)]
included = {}
for path, target in resolved_includes([palomer, os.path.join(root, shared)], search):
    a, b = folder_name(os.path.dirname(path)), folder_name(os.path.dirname(target))
    if a != b and not b.startswith(".."):
        included.setdefault(a, set()).add(b)

def show(names):
    return ", ".join(sorted(names)) or "-"
errors = 0
folders = sorted(set(table) | {f for f in linked if not f.startswith(shared + "/")})
for folder in folders:
    if folder not in table:
        print("%s: has a library but no row in palomer/README.md" % folder)
        errors += 1
        continue
    if folder not in linked:
        print("%s: in palomer/README.md but no folder library" % folder)
        errors += 1
        continue
    uses, link, inc = table[folder], linked[folder], included.get(folder, set())
    if verbose:
        print("%s: %s" % (folder, show(uses)))
    if link != uses:
        print("%s: links %s; the map says it uses %s" % (folder, show(link), show(uses)))
        errors += 1
    if inc != link:
        print("%s: includes %s; its libraries link %s" % (folder, show(inc), show(link)))
        errors += 1
if errors:
    sys.exit(1)
print("the map of palomer/ matches the links and includes of its %d folders" % len(folders))
PY
