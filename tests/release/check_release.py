#!/usr/bin/env python3
"""What a release layout holds, read as a user's tools would read it.

    check_release.py SOURCE_DIR RELEASE_DIR BUILD_TREE...

Every platform tree's manifest (BUILD_TREE/release-manifest.txt, the trees of
cmake/platforms.txt) has its zip, holding exactly NAME/ with that platform's
plug-ins and help files byte for byte as in dist/, Contents.m, LICENSE and
README; the Octave package holds what pkg install needs; every entry has the
release date as its time, fixed permissions and no owner; SHA256SUMS covers
every file; and every place that states the version, the date or the
commands agrees with the collection the manifests give (help/Contents.m, as
the build read it).  Exits non-zero with one line per fault.
"""
import datetime
import hashlib
import io
import pathlib
import re
import sys
import tarfile
import zipfile

faults = []


def check(ok, message):
    if not ok:
        faults.append(message)


MANY = ("file", "command", "export")   # the manifest's keys with a value a line


def manifest(tree):
    """A tree's release manifest: each key's value, a list for the keys of MANY."""
    fields = {key: [] for key in MANY}
    for line in (tree / "release-manifest.txt").read_text().splitlines():
        key, _, value = line.partition(" ")
        if key in MANY:
            fields[key].append(value)
        else:
            fields[key] = value
    return fields


def main():
    source, release = (pathlib.Path(a).resolve() for a in sys.argv[1:3])
    trees = [manifest(pathlib.Path(a)) for a in sys.argv[3:]]
    check(len({t["dist"] for t in trees}) == 1, f"the trees' files lie in {sorted({t['dist'] for t in trees})}")
    first = trees[0]
    name, title, version, day = first["name"], first["summary"], first["version"], first["date"]
    commands = dict(c.split(" ", 1) for c in first["command"])
    contents_text = (source / "help" / "Contents.m").read_text()
    date = datetime.datetime.strptime(day, "%d-%b-%Y")
    stamp = (date.year, date.month, date.day, 0, 0, 0)
    dist = pathlib.Path(first["dist"])

    # The help files' first lines give the same purposes as Contents.m.
    for command, purpose in commands.items():
        line = (source / "help" / f"{command}.m").read_text().splitlines()[0]
        check(line == f"%{command.upper()}  {purpose}",
              f"help/{command}.m's first line differs from Contents.m: {line!r}")
        check_errors_listed(source, command)

    # Exactly the archives, the package and the checksums, with the version in their names.
    expected = {f"{name}-{version}-{t['extension']}.zip" for t in trees}
    expected |= {f"{name}-{version}.tar.gz", "SHA256SUMS"}
    present = {p.name for p in release.iterdir()}
    check(present == expected, f"{release} holds {sorted(present)}, not {sorted(expected)}")

    sums = {}
    for line in (release / "SHA256SUMS").read_text().splitlines():
        digest, file = line.split("  ", 1)
        sums[file] = digest
    check(set(sums) == expected - {"SHA256SUMS"}, f"SHA256SUMS names {sorted(sums)}")
    for file, digest in sums.items():
        if (release / file).exists():
            check(hashlib.sha256((release / file).read_bytes()).hexdigest() == digest,
                  f"{file}: checksum differs from SHA256SUMS")

    for t in trees:
        check(all(t[k] == first[k] for k in ("name", "summary", "version", "date", "command")),
              f"{t['platform']} tree built from another collection than {first['platform']}")
        check_zip(release / f"{name}-{version}-{t['extension']}.zip", t, name, version, title,
                  day, commands, stamp, dist, source)
    check_package(release / f"{name}-{version}.tar.gz", name, version, title, date, commands,
                  contents_text, source)

    # NEWS opens with this version and its date and lists each platform's commands.
    news = (source / "NEWS").read_text()
    check(news.splitlines()[0] == f"{name} {version} ({day})", "NEWS does not open with this version")
    for t in trees:
        built = [f[:-2] for f in t["file"] if f.endswith(".m")]
        line = re.search(rf"^ +{t['extension']} +{re.escape(t['title'])} +(.+)$", news, re.M)
        check(line is not None and line[1].split(", ") == built,
              f"NEWS does not list {t['extension']} with {', '.join(built)}")

    readme = (source / "README.md").read_text()
    check(f"{name}-{version}" in readme, f"README.md does not name {name}-{version}")
    check_minimums(source, readme, news, trees)
    check(f"{name}_make" in readme and (source / f"{name}_make.m").exists(),
          f"no {name}_make.m, or README.md does not name it")

    for fault in faults:
        print("FAULT", fault)
    print(f"{len(faults)} faults" if faults else "release checked: no faults")
    return 1 if faults else 0


def check_errors_listed(source, command):
    """Every error of the command's table (COMMAND/errors.txt, which its host
    test holds to what the command raises) is listed in its help file: each
    message after its identifier, the formatted ones by their fixed text."""
    help_text = (source / "help" / f"{command}.m").read_text().split("\n%!")[0]   # the text, not its tests
    rows = [line for line in (source / command / "errors.txt").read_text().splitlines()
            if line and not line.startswith("#")]
    check(rows, f"{command}/errors.txt lists no error")
    for row in rows:
        name, ident, message = row.split(None, 2)
        fixed = message.split("%")[0].strip()
        if ident == "-":
            check(fixed in help_text, f"help/{command}.m does not list the error {message!r}")
        else:
            check(re.search(rf"{re.escape(ident)} +{re.escape(fixed)}", help_text) is not None,
                  f"help/{command}.m does not list {ident} {message!r}")


def check_minimums(source, readme, news, trees):
    """The oldest Octave (DESCRIPTION's Depends) and macOS (the platforms'
    oldest-os) that README and NEWS name are the ones the build states."""
    depends = re.search(r"^Depends: octave \(>= ((\d+\.\d+)\.\d+)\)$",
                        (source / "package" / "DESCRIPTION.in").read_text(), re.M)
    check(depends is not None, "package/DESCRIPTION.in has no Depends: octave (>= X.Y.Z)")
    if depends:
        for text, where in ((readme, "README.md"), (news, "NEWS")):
            for m in re.finditer(r"Octave (\d+\.\d+(?:\.\d+)?) or later|octave \(>= ([\d.]+)\)", text):
                check((m[1] or m[2]) in depends.groups(), f"{where} names Octave {m[1] or m[2]}, "
                      f"DESCRIPTION {depends[1]}")
        check(f"Octave {depends[2]} or later" in readme, f"README.md does not say Octave {depends[2]} or later")
    for t in trees:
        if t["format"] == "MACHO":
            named = re.sub(r"\.0$", "", t["oldest-os"])   # 11.0 is called macOS 11
            check(f"macOS {named} or later" in readme,
                  f"README.md does not give the oldest macOS of {t['platform']}, {named}")


def check_zip(path, tree, name, version, title, day, commands, stamp, dist, source):
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
        names = [i.filename for i in infos]
        want = {f"{name}/"} | {f"{name}/{f}" for f in tree["file"] + ["Contents.m", "LICENSE", "README"]}
        check(set(names) == want, f"{path.name} holds {names}")
        check(names == sorted(names), f"{path.name}: entries not in sorted order")
        for i in infos:
            mode = i.external_attr >> 16
            check(i.date_time == stamp, f"{path.name}: {i.filename} dated {i.date_time}")
            check(mode in (0o40755, 0o100644), f"{path.name}: {i.filename} has mode {oct(mode)}")
            check(not i.extra, f"{path.name}: {i.filename} carries extra fields")
        for f in tree["file"]:
            check(z.read(f"{name}/{f}") == (dist / f).read_bytes(), f"{path.name}: {f} differs from dist/")
        check(z.read(f"{name}/LICENSE") == (source / "LICENSE").read_bytes(), f"{path.name}: LICENSE")
        built = [f[:-2] for f in tree["file"] if f.endswith(".m")]
        contents = z.read(f"{name}/Contents.m").decode()
        check(contents.splitlines() == [f"% {name}: {title}", f"% Version {version} {day}"] +
              [f"%   {c:<{max(map(len, commands))}} - {commands[c]}" for c in commands if c in built],
              f"{path.name}: Contents.m does not list exactly this platform's commands")
        readme = z.read(f"{name}/README").decode()
        check(readme.startswith(f"{name} {version} for {tree['title']} (.{tree['extension']})"),
              f"{path.name}: README does not open with the name, version and platform")
        compiler_version = tree["compiler"].split(" ", 1)[1]
        check(re.search(rf"^Built with \S+ {re.escape(compiler_version)}\.$", readme, re.M) is not None,
              f"{path.name}: README does not name the compiler, {tree['compiler']}")
        listed = re.findall(r"^  ([a-z0-9_]+)  ", readme.split("\nInstall\n")[0], re.M)
        check(listed == built, f"{path.name}: README lists {listed}, the archive holds {built}")
        check("xattr" in readme, f"{path.name}: README does not say how to clear the quarantine")
        examples = readme.split("\nExamples\n", 1)[-1].split("\n\n\n", 1)[0]
        shown = sorted({c for c in commands if re.search(rf"\b{c}\(", examples)})
        check(shown == sorted(built), f"{path.name}: README's examples call {shown}, the archive holds {built}")


def check_package(path, name, version, title, date, commands, contents_text, source):
    top = f"{name}-{version}"
    with tarfile.open(path) as t:
        members = t.getmembers()
        files = {m.name: m for m in members}
        for m in members:
            check(m.uid == 0 and m.gid == 0 and m.uname in ("", "root") and m.gname in ("", "root"),
                  f"{path.name}: {m.name} has an owner")
            check(m.mtime == int(date.replace(tzinfo=datetime.timezone.utc).timestamp()),
                  f"{path.name}: {m.name} dated {m.mtime}")
            check(m.mode == (0o755 if m.isdir() else 0o644), f"{path.name}: {m.name} mode {oct(m.mode)}")
        check(list(files) == sorted(files), f"{path.name}: members not in sorted order")
        gallery = sorted(p.name for p in (source / "docs").glob("*.m")) + \
            ["README.md", "hubble.png", "chelsea.png"]
        want = {top, f"{top}/inst", f"{top}/src", f"{top}/doc"}
        want |= {f"{top}/{f}" for f in ("DESCRIPTION", "COPYING", "INDEX", "NEWS", "post_install.m",
                                        f"{name}_make.m", "inst/Contents.m", f"inst/{name}.m", "src/Makefile")}
        want |= {f"{top}/inst/{c}.m" for c in commands} | {f"{top}/src/{c}.cpp" for c in commands}
        # The commands' header and the Octave binding the Makefile builds them through.
        binding = sorted(p.name for p in (source / "octave_binding").iterdir())
        want |= {f"{top}/src/host", f"{top}/src/host/mex.h", f"{top}/src/octave_binding"}
        want |= {f"{top}/src/octave_binding/{f}" for f in binding}
        want |= {f"{top}/doc/{f}" for f in gallery}
        check(set(files) == want, f"{path.name} holds {sorted(files)}")

        def read(member):
            return t.extractfile(f"{top}/{member}").read() if f"{top}/{member}" in files else b""

        for c in commands:
            check(read(f"src/{c}.cpp") == (source / c / f"{c}.cpp").read_bytes(), f"{path.name}: src/{c}.cpp")
            check(read(f"inst/{c}.m") == (source / "help" / f"{c}.m").read_bytes(), f"{path.name}: inst/{c}.m")
        check(read("src/host/mex.h") == (source / "host" / "mex.h").read_bytes(), f"{path.name}: src/host/mex.h")
        for f in binding:
            check(read(f"src/octave_binding/{f}") == (source / "octave_binding" / f).read_bytes(),
                  f"{path.name}: src/octave_binding/{f}")
        check(read("inst/Contents.m").decode() == contents_text, f"{path.name}: inst/Contents.m")
        check(read(f"inst/{name}.m").decode() ==
              f"function {name}()\n{contents_text}printf('%s', help('{name}'));\nend\n",
              f"{path.name}: inst/{name}.m (help {name} in Octave) is not Contents.m as a function")
        for f in gallery:
            check(read(f"doc/{f}") == (source / "docs" / f).read_bytes(), f"{path.name}: doc/{f}")
        check(not re.search(r"^\s", read("DESCRIPTION").decode(), re.M),
              f"{path.name}: DESCRIPTION continues a field on another line, which pkg shows with two spaces")
        check(read("COPYING") == (source / "LICENSE").read_bytes(), f"{path.name}: COPYING is not LICENSE")
        check(read("NEWS") == (source / "NEWS").read_bytes(), f"{path.name}: NEWS")

        fields = dict(re.findall(r"^([A-Za-z]+): *(.*)$", read("DESCRIPTION").decode(), re.M))
        for field in ("Name", "Version", "Date", "Author", "Maintainer", "Title", "Description", "License"):
            check(fields.get(field), f"{path.name}: DESCRIPTION has no {field}")
        check(fields.get("Name") == name and fields.get("Version") == version and
              fields.get("Date") == date.strftime("%Y-%m-%d"),
              f"{path.name}: DESCRIPTION's name, version or date differ from Contents.m")
        check(fields.get("Title", "").lower() == title.lower(), f"{path.name}: DESCRIPTION's title")
        check(re.fullmatch(r"octave \(>= \d+\.\d+\.\d+\)", fields.get("Depends", "")) is not None,
              f"{path.name}: DESCRIPTION has no Depends: octave (>= VERSION)")
        index = read("INDEX").decode().splitlines()
        check(index[0].startswith(f"{name} >> ") and [l.strip() for l in index[2:]] == list(commands),
              f"{path.name}: INDEX does not list the commands of Contents.m")


if __name__ == "__main__":
    sys.exit(main())
