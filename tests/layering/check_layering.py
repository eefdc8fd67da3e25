#!/usr/bin/env python3
"""Holds every library of ours to the layering: a library includes only its own headers and
those of the libraries it links (directly or through them), and links only libraries defined
before it, which are the layers below it.

The table comes from CMake (cmake/Layering.cmake writes it from the targets), so the links in
the CMake files are the one statement of what may depend on what.

Usage: check_layering.py <table> <source root>
Prints every breach with file, line and the library the header belongs to; exits 1 if any.
"""
import os
import re
import sys

LIBRARY_TYPES = {"STATIC_LIBRARY", "SHARED_LIBRARY", "MODULE_LIBRARY", "INTERFACE_LIBRARY",
                 "OBJECT_LIBRARY"}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def split(field):
    return [item for item in field.split(";") if item]


def inside(path, folder):
    return os.path.commonpath([path, folder]) == folder


def read_table(path, root):
    # What the build generates (Qt's meta-object code, the build paths) is no one's writing to
    # hold to the layering, and a preset that builds only some targets never makes the rest.
    build = os.path.dirname(os.path.realpath(path))

    def ours(source):
        return inside(source, root) and not inside(source, build)

    targets = []
    with open(path, encoding="utf-8") as table:
        for line in table:
            name, kind, folder, includes, links, sources = (line.rstrip("\n").split("\t") + [""] * 6)[:6]
            targets.append({
                "name": name,
                "type": kind,
                "folder": folder,
                # Folders of the target's own headers: those inside its own folder.
                "includes": [d for d in split(includes)
                             if inside(d, folder) and ours(d) and os.path.isdir(d)],
                "links": split(links),
                "sources": [os.path.realpath(s) for s in split(sources)
                            if os.path.isabs(s) and ours(os.path.realpath(s))],
            })
    return targets


def headers_under(folder):
    for directory, _, files in os.walk(folder):
        for name in files:
            if name.endswith((".h", ".hpp")):
                yield os.path.realpath(os.path.join(directory, name))


def main(table_path, root):
    root = os.path.realpath(root)
    targets = read_table(table_path, root)
    by_name = {t["name"]: t for t in targets}
    order = {t["name"]: i for i, t in enumerate(targets)}

    owners = {}  # header -> names of the targets it belongs to
    primary = {}  # header -> the first library defined whose headers it is, which answers for it
    for t in targets:
        for source in t["sources"]:
            owners.setdefault(source, set()).add(t["name"])
        for folder in t["includes"]:
            for header in headers_under(folder):
                owners.setdefault(header, set()).add(t["name"])
                if t["type"] in LIBRARY_TYPES:
                    primary.setdefault(header, t["name"])
    search = []  # every folder of headers of ours, for resolving an include
    for t in targets:
        search += [d for d in t["includes"] if d not in search]

    def closure(name):
        seen, todo = set(), [name]
        while todo:
            for link in by_name[todo.pop()]["links"]:
                if link in by_name and link not in seen:
                    seen.add(link)
                    todo.append(link)
        return seen

    breaches = []
    for t in targets:
        if t["type"] not in LIBRARY_TYPES:
            continue
        for link in t["links"]:
            if link in order and order[link] > order[t["name"]]:
                breaches.append(f"{t['name']} links {link}, which is defined after it (a layer above)")
        allowed = closure(t["name"]) | {t["name"]}
        # Its sources, and the public headers it answers for (a folder of headers that two
        # libraries share is checked as the first one's).
        files = set(t["sources"])
        files.update(h for h, owner in primary.items() if owner == t["name"])
        for path in sorted(files):
            if not path.endswith((".h", ".hpp", ".cpp", ".cc")):
                continue
            with open(path, encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    wanted = match.group(1)
                    candidates = [os.path.join(os.path.dirname(path), wanted)]
                    candidates += [os.path.join(d, wanted) for d in t["includes"]]
                    candidates += [os.path.join(d, wanted) for d in search]
                    found = next((os.path.realpath(c) for c in candidates if os.path.isfile(c)), None)
                    if found is None or found not in owners:
                        continue  # a system header, or one of no target of ours
                    if owners[found] & allowed:
                        continue
                    where = os.path.relpath(path, root)
                    named = sorted(o for o in owners[found] if by_name[o]["type"] in LIBRARY_TYPES)
                    breaches.append(f"{where}:{number}: {t['name']} includes \"{wanted}\" of "
                                    f"{', '.join(named or sorted(owners[found]))}, which it does "
                                    f"not link")
    for breach in breaches:
        print(breach)
    libraries = sum(1 for t in targets if t["type"] in LIBRARY_TYPES)
    print(f"{libraries} libraries checked, {len(breaches)} breaches of the layering")
    return 1 if breaches else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
