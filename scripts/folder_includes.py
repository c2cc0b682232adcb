"""The quoted includes of a source tree, resolved as the compiler finds them
(beside the including file, then along a list of include folders), for the
checks of how the folders of palomer/ use each other."""
import os
import re

_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def resolved_includes(tops, search):
    """Yields (including file, included file) for every quoted include in the
    .h/.hpp/.cpp/.cc files below the folders tops that resolves to a file,
    looked for beside the including file and then in the folders search."""
    for top in tops:
        for dirpath, _, names in os.walk(top):
            for name in sorted(names):
                if not name.endswith((".h", ".hpp", ".cpp", ".cc")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for inc in _INCLUDE.findall(text):
                    for base in [dirpath] + search:
                        target = os.path.normpath(os.path.join(base, inc))
                        if os.path.isfile(target):
                            yield path, target
                            break
