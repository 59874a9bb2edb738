#!/usr/bin/env python3
"""The layers as the compiler and the linker see them, beside the views that should hold them.

A target compiles against a view (cmake/layers.cmake): a directory of links to the folders and
doors it may use. The view stops `#include "host/monitor.h"`, but not a path that goes around it
("../host/monitor.h", which the compiler finds beside the source) nor a prototype written by hand
(the linker finds any external symbol). This checks what really happened, for every source of
the build that has a view:

  includes   every header the compiler opens for the source (its -MM dependency list, from the
             compile command of compile_commands.json) lies in a folder or is a door of the view;
             a source of a view's own folder that this build does not compile (fuzz/, the
             benchmarks) is listed against that view alone;
  symbols    every symbol an object leaves undefined that an object of another folder defines is
             declared by the headers of the view outside the object's own folder (a probe that
             includes them all and names each symbol with a using-declaration must compile);
  selftest   both checks, on a small tree of their own, find a planted relative include and a
             planted hand-written prototype, and pass the same tree without them.

Usage: check_layers.py includes BUILD_DIR SOURCE_ROOT; check_layers.py symbols BUILD_DIR
SOURCE_ROOT NM; check_layers.py selftest CXX NM (NM: an nm that reads the compiler's objects).
Exit status 1 with one line per violation.
"""

import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile


def load_units(build, root):
    """The compile commands that use a view: (source, arguments, directory, object, view)."""
    root = os.path.realpath(root)
    views = os.path.realpath(os.path.join(build, "views"))
    units = []
    with open(os.path.join(build, "compile_commands.json")) as f:
        for entry in json.load(f):
            args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
            view = None
            for i, arg in enumerate(args):
                path = args[i + 1] if arg == "-I" and i + 1 < len(args) else (
                    arg[2:] if arg.startswith("-I") else None)
                if path and os.path.dirname(os.path.realpath(path)) == views:
                    view = os.path.realpath(path)
            if view is None:
                continue  # the tests see the whole tree
            source = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
            obj = None
            if "-o" in args:
                obj = os.path.join(entry["directory"], args[args.index("-o") + 1])
            units.append((source, args, entry["directory"], obj, view))
    return root, units


def view_entries(view, root):
    """What a view holds, as paths of the source tree: {relative path: is a folder}."""
    entries = {}
    for parent, dirs, files in os.walk(view):
        for name in dirs + files:
            link = os.path.join(parent, name)
            if os.path.islink(link):
                target = os.path.realpath(link)
                entries[os.path.relpath(target, root)] = os.path.isdir(target)
        dirs[:] = [d for d in dirs if not os.path.islink(os.path.join(parent, d))]
    return entries


def in_view(relative, entries):
    return any(relative == entry or (folder and relative.startswith(entry + "/"))
               for entry, folder in entries.items())


def own_folder(source, root):
    return os.path.relpath(source, root).split("/")[0]


def name_of(root, path):
    return os.path.relpath(path, root)


def dependencies(unit):
    """The source's dependencies as the compiler lists them (-MM: the project's headers)."""
    source, args, directory, _, _ = unit
    command = [args[0]]
    skip = False
    for arg in args[1:]:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if arg in ("-c", "-MD", "-MMD") or arg.startswith("-flto") or arg == source:
            continue
        if os.path.realpath(os.path.join(directory, arg)) == source:
            continue
        command.append(arg)
    command += ["-MM", "-MG", source]
    out = subprocess.run(command, cwd=directory, capture_output=True, text=True)
    if out.returncode != 0:
        return None, out.stderr
    text = out.stdout.replace("\\\n", " ")
    paths = shlex.split(text.split(":", 1)[1]) if ":" in text else []
    return [os.path.realpath(os.path.join(directory, p)) for p in paths], ""


def unbuilt_units(build, root, units):
    """The sources of a view's own folder that this build does not compile (the fuzz targets,
    the benchmarks without MORDAK_BENCH), as units compiled against that view alone."""
    built = {unit[0] for unit in units}
    views = os.path.join(build, "views")
    extra = []
    for name in sorted(os.listdir(views)) if units and os.path.isdir(views) else []:
        folder = os.path.join(root, name)
        if not os.path.isdir(os.path.join(views, name, name)) or not os.path.isdir(folder):
            continue
        view = os.path.realpath(os.path.join(views, name))
        for parent, _, files in os.walk(folder):
            for file in sorted(files):
                source = os.path.realpath(os.path.join(parent, file))
                if file.endswith(".cpp") and source not in built:
                    args = [units[0][1][0], "-std=c++20", f"-I{view}"]
                    extra.append((source, args, build, None, view))
    return extra


def check_includes(build, root):
    root, units = load_units(build, root)
    units += unbuilt_units(build, root, units)
    problems = []
    entries_of = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        results = list(pool.map(dependencies, units))
    for unit, (paths, error) in zip(units, results):
        source, _, _, _, view = unit
        if paths is None:
            problems.append(f"{name_of(root, source)}: the compiler gave no dependencies: {error}")
            continue
        entries = entries_of.setdefault(view, view_entries(view, root))
        for path in paths:
            if path == source or not path.startswith(root + "/"):
                continue  # the source itself, the system's headers
            relative = os.path.relpath(path, root)
            if relative.startswith(os.path.relpath(build, root) + "/"):
                continue  # the build's own files (the views resolve into the tree)
            if not os.path.exists(path):
                problems.append(f"{name_of(root, source)}: includes {relative}, which is not there")
            elif not in_view(relative, entries):
                problems.append(f"{name_of(root, source)}: includes {relative}, which the view "
                                f"{os.path.basename(view)} does not hold")
    return problems


def symbols_of(nm, obj):
    """(defined, undefined) external symbols of an object, as nm lists them."""
    out = subprocess.run([nm, "-P", obj], capture_output=True, text=True)
    if out.returncode != 0:
        raise SystemExit(f"nm {obj}: {out.stderr.strip()}")
    defined, undefined = set(), set()
    for line in out.stdout.splitlines():
        fields = line.split()
        if len(fields) < 2 or fields[0].startswith("__"):
            continue  # the toolchain's own (sanitizers, LTO)
        kind = fields[1]
        if kind == "U":
            undefined.add(fields[0])
        elif kind.isupper() or kind in "uvw":
            defined.add(fields[0])
    return defined, undefined


def demangle(names):
    names = sorted(names)
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True,
                         check=True)
    return dict(zip(names, out.stdout.splitlines()))


def qualified_name(demangled):
    """The name of a function or variable without its parameters and ABI tags (a constructor's
    or destructor's, its class), or None for what a using-declaration cannot name (operators,
    templates)."""
    name = re.sub(r"\[abi:\w+\]", "", demangled)
    if name.endswith(")") or ") const" in name:
        depth = 0
        for i in range(len(name) - 1, -1, -1):
            if name[i] == ")":
                depth += 1
            elif name[i] == "(":
                depth -= 1
                if depth == 0:
                    name = name[:i]
                    break
    parts = name.split("::")
    if len(parts) > 1 and (parts[-1] == parts[-2] or parts[-1] == "~" + parts[-2]):
        parts.pop()  # a constructor or destructor: its class
    name = "::".join(parts)
    if not re.fullmatch(r"[A-Za-z_]\w*(::[A-Za-z_]\w*)*", name):
        return None
    return name


def probe_headers(view, root, folder):
    """Every header the view offers outside the folder itself, as it would be included."""
    headers = []
    for relative, is_folder in sorted(view_entries(view, root).items()):
        if relative == folder or relative.startswith(folder + "/"):
            continue
        if not is_folder:
            headers.append(relative)
            continue
        for parent, _, files in os.walk(os.path.join(root, relative)):
            for name in sorted(files):
                if name.endswith(".h"):
                    headers.append(os.path.relpath(os.path.join(parent, name), root))
    return headers


def probe(args, directory, view, headers, names):
    """The names of `names` that the headers do not declare: a using-declaration of each, in a
    source that includes all of them; a member of a class (whose definition the include check
    holds to the view) cannot be named so and passes."""
    lines = [f'#include "{h}"' for h in headers]
    first = len(lines) + 1
    lines += [f"namespace layer_probe_{i} {{ using ::{n}; }}" for i, n in enumerate(names)]
    command = [args[0], "-std=c++20", "-fsyntax-only", "-fmax-errors=0", f"-I{view}"]
    command += [a for a in args if a.startswith("-D")]
    with tempfile.NamedTemporaryFile("w", suffix=".cpp", delete=False) as f:
        f.write("\n".join(lines) + "\n")
    try:
        out = subprocess.run(command + [f.name], cwd=directory, capture_output=True, text=True)
    finally:
        os.unlink(f.name)
    failed = set()
    for line in out.stderr.splitlines():
        m = re.match(re.escape(f.name) + r":(\d+):\d+: error: (.*)", line)
        if not m:
            if re.match(r".*: error: ", line):
                return None, out.stderr  # a header itself does not compile alone
            continue
        index = int(m.group(1)) - first
        if index < 0:
            return None, out.stderr
        if "at non-class scope" in m.group(2) or "cannot be used" in m.group(2):
            continue  # a class's member
        failed.add(names[index])
    return failed, ""


def check_symbols(build, root, nm="nm"):
    root, units = load_units(build, root)
    units = [u for u in units if u[3] and os.path.exists(u[3])]
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        tables = list(pool.map(lambda u: symbols_of(nm, u[3]), units))
    definers = {}
    for unit, (defined, _) in zip(units, tables):
        for symbol in defined:
            definers.setdefault(symbol, set()).add(own_folder(unit[0], root))
    # Per view and folder: the symbols other folders define that its objects call.
    wanted = {}
    for unit, (_, undefined) in zip(units, tables):
        source, args, directory, _, view = unit
        folder = own_folder(source, root)
        for symbol in undefined:
            if definers.get(symbol, {folder}) - {folder}:
                key = (view, folder)
                wanted.setdefault(key, (args, directory, {}))[2].setdefault(symbol, set()).add(
                    name_of(root, source))
    names = demangle({s for _, _, calls in wanted.values() for s in calls})
    problems = []
    jobs = []
    for (view, folder), (args, directory, calls) in sorted(wanted.items()):
        by_name = {}
        for symbol, sources in calls.items():
            name = qualified_name(names[symbol])
            if name is None:
                problems.append(f"{', '.join(sorted(sources))}: calls {names[symbol]} of "
                                f"{', '.join(sorted(definers[symbol]))}, which cannot be checked")
                continue
            by_name.setdefault(name, []).append((symbol, sources))
        jobs.append((view, folder, args, directory, by_name))
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        results = list(pool.map(
            lambda j: probe(j[2], j[3], j[0], probe_headers(j[0], root, j[1]), sorted(j[4])),
            jobs))
    for (view, folder, _, _, by_name), (failed, error) in zip(jobs, results):
        if failed is None:
            problems.append(f"the headers of the view {os.path.basename(view)} do not compile "
                            f"together: {error}")
            continue
        for name in sorted(failed):
            for symbol, sources in by_name[name]:
                problems.append(
                    f"{', '.join(sorted(sources))}: calls {names[symbol]} of "
                    f"{', '.join(sorted(definers[symbol]))}, which no door of the view "
                    f"{os.path.basename(view)} declares")
    return problems


# ---- The checks on a small tree of their own -------------------------------------------------

FIXTURE = {
    # The door uses the name of a function it does not declare otherwise, as a scoped
    # enumerator: a door's words are not its declarations.
    "platform/platform.h": "#pragma once\nvoid SpeakerOn(int hz);\n"
                           "enum class Waiting { KeyboardPush };\n",
    "platform/machine.h": "#pragma once\nvoid KeyboardPush(int key);\n",
    "platform/machine.cpp": '#include "platform/machine.h"\n#include "platform/platform.h"\n'
                            "void KeyboardPush(int) {}\nvoid SpeakerOn(int) {}\n",
    "screen/screen.cpp": '#include "platform/platform.h"\nvoid Beep() { SpeakerOn(880); }\n',
}
# Each way around the view, planted alone: the files added and what the check must say.
PLANTS = [
    ("includes", {"screen/relative.cpp": '#include "../platform/machine.h"\n'},
     "screen/relative.cpp: includes platform/machine.h"),
    # A header of the folder's own, included through the view, that goes up out of it: the
    # compiler names it by the view's path, which resolves into the tree.
    ("includes", {"screen/inner.h": '#include "../platform/machine.h"\n',
                  "screen/through.cpp": '#include "screen/inner.h"\n'},
     "screen/through.cpp: includes platform/machine.h"),
    ("symbols", {"screen/prototype.cpp": "void KeyboardPush(int key);\n"
                                         "void Press() { KeyboardPush(1); }\n"},
     "screen/prototype.cpp: calls KeyboardPush(int) of platform"),
]


def make_fixture(directory, cxx, planted):
    root = os.path.join(directory, "tree")
    build = os.path.join(directory, "build")
    files = dict(FIXTURE, **planted)
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "w") as f:
            f.write(text)
    views = {"platform": ["platform"], "screen": ["screen", "platform/platform.h"]}
    for view, entries in views.items():
        for entry in entries:
            link = os.path.join(build, "views", view, entry)
            os.makedirs(os.path.dirname(link), exist_ok=True)
            os.symlink(os.path.join(root, entry), link)
    commands = []
    for path in files:
        if not path.endswith(".cpp"):
            continue
        view = os.path.join(build, "views", path.split("/")[0])
        obj = path.replace("/", "_") + ".o"
        args = [cxx, "-std=c++20", f"-I{view}", "-o", obj, "-c", os.path.join(root, path)]
        subprocess.run(args, cwd=build, check=True)
        commands.append({"directory": build, "file": os.path.join(root, path), "arguments": args})
    with open(os.path.join(build, "compile_commands.json"), "w") as f:
        json.dump(commands, f)
    return build, root


def selftest(cxx, nm):
    checks = {"includes": check_includes,
              "symbols": lambda build, root: check_symbols(build, root, nm)}
    failures = []
    for name, check in checks.items():
        with tempfile.TemporaryDirectory() as directory:
            clean = check(*make_fixture(directory, cxx, {}))
        if clean:
            failures.append(f"{name}: the clean tree fails: {clean}")
    for name, files, expected in PLANTS:
        with tempfile.TemporaryDirectory() as directory:
            found = checks[name](*make_fixture(directory, cxx, files))
        if not any(p.startswith(expected) for p in found):
            failures.append(f"{name}: the planted {', '.join(files)} is not found: {found}")
    return failures


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "selftest":
        problems = selftest(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "includes":
        problems = check_includes(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 5 and sys.argv[1] == "symbols":
        problems = check_symbols(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        raise SystemExit(__doc__)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
