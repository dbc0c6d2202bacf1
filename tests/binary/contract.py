#!/usr/bin/env python3
"""The binary contract of a built plug-in file, read with binutils (ELF, PE)
or LLVM's tools (Mach-O): machine, file type, exports, the host names it binds
(with their versions or libraries), the libraries it needs and the absence of
any run path.  The platform's facts (format, processor, extension, interface
generation, exports, oldest macOS) come from its tree's release manifest.

    contract.py build/linux-x86_64/release-manifest.txt dist/island_labels.mexa64
"""
import os
import re
import shutil
import subprocess
import sys

# Host names each command binds, per interface generation and format.  A
# version after @ is the ELF symbol version the name is bound at.  Names given
# per library are also checked to come from it: on PE by the import table, on
# ELF (versioned names) by the library that the version is required of.
HOST_NAMES = {
    ("island_labels", "elf730"): [
        "mxCreateNumericMatrix@v7.3", "mxCreateDoubleMatrix@v7.3", "mxGetIr@v7.3",
        "mxGetJc@v7.3", "mxIsComplex", "mxIsSparse", "mxGetM", "mxGetN", "mxGetData",
        "mxGetPr", "mxMalloc", "mxFree", "mexErrMsgIdAndTxt"],
    ("island_labels", "pe730"): {
        "libmx.dll": ["mxCreateNumericMatrix_730", "mxCreateDoubleMatrix_730", "mxGetIr_730",
                      "mxGetJc_730", "mxIsComplex", "mxIsSparse", "mxGetM", "mxGetN",
                      "mxGetData", "mxGetPr", "mxMalloc", "mxFree"],
        "libmex.dll": ["mexErrMsgIdAndTxt"]},
    ("dataaddr", "elf730"): ["mxGetClassID", "mxGetPr", "mxCreateString", "mexErrMsgTxt"],
    ("dataaddr", "pe730"): {
        "libmx.dll": ["mxGetClassID", "mxGetPr", "mxCreateString"],
        "libmex.dll": ["mexErrMsgTxt"]},
    ("kernel_bank_smooth", "elf700"): {
        "libmx.so": ["mxGetM@v7.0", "mxGetN@v7.0", "mxGetPr@v7.0", "mxGetDimensions_700@v7.0",
                     "mxCreateDoubleMatrix_700@v7.0", "mxGetNumberOfElements@v7.0",
                     "mxIsDouble@v7.0", "mxIsComplex@v7.0", "mxIsSparse@v7.0"],
        "libmex.so": ["mexErrMsgTxt@v7.0"]},
    ("kernel_bank_smooth", "elf730"): {
        "libmx.so": ["mxGetM", "mxGetN", "mxGetPr", "mxGetDimensions@v7.3",
                     "mxCreateDoubleMatrix@v7.3", "mxGetNumberOfElements", "mxIsDouble",
                     "mxIsComplex", "mxIsSparse"],
        "libmex.so": ["mexErrMsgTxt"]},
    ("kernel_bank_smooth", "pe730"): {
        "libmx.dll": ["mxGetM", "mxGetN", "mxGetPr", "mxGetDimensions_730",
                      "mxCreateDoubleMatrix_730", "mxGetNumberOfElements", "mxIsDouble",
                      "mxIsComplex", "mxIsSparse"],
        "libmex.dll": ["mexErrMsgTxt"]},
    # Mach-O: symbol names by the library (two-level namespace) they bind to.
    ("island_labels", "macho730"): {
        "libmx": ["_mxCreateNumericMatrix_730", "_mxCreateDoubleMatrix_730", "_mxGetIr_730",
                  "_mxGetJc_730", "_mxIsComplex", "_mxIsSparse", "_mxGetM", "_mxGetN",
                  "_mxGetData", "_mxGetPr", "_mxMalloc", "_mxFree"],
        "libmex": ["_mexErrMsgIdAndTxt"]},
    ("dataaddr", "macho730"): {
        "libmx": ["_mxGetClassID", "_mxGetPr", "_mxCreateString"],
        "libmex": ["_mexErrMsgTxt"]},
    ("kernel_bank_smooth", "macho730"): {
        "libmx": ["_mxGetDimensions_730", "_mxCreateDoubleMatrix_730", "_mxGetM", "_mxGetN",
                  "_mxGetPr", "_mxGetNumberOfElements", "_mxIsDouble", "_mxIsComplex",
                  "_mxIsSparse"],
        "libmex": ["_mexErrMsgTxt"]},
}

# The machine as each format's tools name it, by format and processor.
ELF_MACHINE = {"x86_64": "Advanced Micro Devices X86-64", "i686": "Intel 80386",
               "aarch64": "AArch64"}
PE_FORMAT = {"AMD64": "pei-x86-64", "x86": "pei-i386"}
MACHO_CPU = {"x86_64": "X86_64", "arm64": "ARM64"}
ELF_NEEDED = ["libmx.so", "libmex.so", "libmat.so", "libc.so.6"]
# Undefined names that belong to the C library and its start-up code.
ELF_RUNTIME_WEAK = {"__gmon_start__", "_ITM_registerTMCloneTable",
                    "_ITM_deregisterTMCloneTable", "__cxa_finalize"}
# C library names a command binds of its own on ELF, for the commands held to
# such a list: exactly these (madvise: huge pages for a large fresh output).
ELF_C_LIBRARY = {"kernel_bank_smooth": {"madvise"}}
PE_SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll"}
# Every library a Mach-O file loads, in order: the host's through the host's
# run path, then the system library, which alone serves the C library's names.
MACHO_DYLIBS = ["@rpath/libmx.dylib", "@rpath/libmex.dylib", "@rpath/libmat.dylib",
                "/usr/lib/libSystem.B.dylib"]
MACHO_SYSTEM = "libSystem"
# Load commands that would name a library or a search path of the file's own.
MACHO_LIBRARY_COMMANDS = {"LC_LOAD_DYLIB", "LC_LOAD_WEAK_DYLIB", "LC_REEXPORT_DYLIB",
                          "LC_LAZY_LOAD_DYLIB", "LC_LOAD_UPWARD_DYLIB"}
MACHO_PATH_COMMANDS = {"LC_RPATH", "LC_DYLD_ENVIRONMENT", "LC_ID_DYLIB", "LC_SUB_FRAMEWORK"}

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def run(*cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def host_names(command, kind):
    names = HOST_NAMES.get((command, kind))
    if names is None:
        sys.exit(f"no contract for {command} ({kind})")
    return names


def read_manifest(path):
    """A release manifest's keys, each with the list of its values."""
    fields = {}
    with open(path) as f:
        for line in f.read().splitlines():
            key, _, value = line.partition(" ")
            fields.setdefault(key, []).append(value)
    return fields


def kind_of(platform):
    """The contract's key of a platform: its format and generation, as elf730."""
    return platform["format"][0].lower() + platform["generation"][0].replace(".", "") + "0"


def check_elf(path, command, platform):
    machine, kind, exports = ELF_MACHINE[platform["processor"][0]], kind_of(platform), platform["export"]
    header = run("readelf", "-h", path)
    check(re.search(r"Type:\s+DYN", header) is not None, "not a shared object")
    check(machine in header, f"machine is not {machine}")

    defined, undefined, version_index = set(), set(), {}
    for line in run("readelf", "-W", "--dyn-syms", path).splitlines():
        f = line.split()
        if len(f) < 8 or not f[0][:-1].isdigit() or f[4] == "LOCAL":
            continue
        name = f[7].split(" ")[0]
        if f[6] == "UND":
            undefined.add(name)
            m = re.match(r"\((\d+)\)$", f[8]) if len(f) > 8 else None
            if m:
                version_index[name] = m.group(1)
        elif f[6] != "ABS":    # the version node's own symbol
            defined.add(name.replace("@@", "@"))
    check(defined == {e + "@MEX" for e in exports},
          f"exports {sorted(defined)}, want {exports} at MEX")

    runtime = {u for u in undefined
               if re.search(r"@GLIBC_[0-9.]+", u) or u.split("@")[0] in ELF_RUNTIME_WEAK}
    if command in ELF_C_LIBRARY:
        own = {u.split("@")[0] for u in runtime} - ELF_RUNTIME_WEAK
        check(own == ELF_C_LIBRARY[command],
              f"C library names {sorted(own)}, want {sorted(ELF_C_LIBRARY[command])}")
    names = host_names(command, kind)
    by_library = names if isinstance(names, dict) else {}
    if by_library:
        names = [n for lib_names in by_library.values() for n in lib_names]
    want = set(re.sub(r" \(\d+\)$", "", n) for n in names)
    got = undefined - runtime
    check(got == want, f"host names {sorted(got)}, want {sorted(want)}")

    # Every host version is required of libmx.so or libmex.so, nothing else.
    needs, current, library_of_index = {}, None, {}
    for line in run("readelf", "-V", path).splitlines():
        m = re.search(r"File: (\S+)", line)
        if m:
            current = m.group(1)
        m = re.search(r"Name: (\S+)\s+Flags: \S+\s+Version: (\d+)", line)
        if m and current:
            needs.setdefault(current, set()).add(m.group(1))
            library_of_index[m.group(2)] = current
    for lib, lib_names in by_library.items():
        for n in lib_names:
            if "@" in n:
                source = library_of_index.get(version_index.get(n))
                check(source == lib, f"{n} bound from {source}, want {lib}")
    host_versions = {n.split("@")[1] for n in want if "@" in n}
    got_versions = needs.get("libmx.so", set()) | needs.get("libmex.so", set())
    check(got_versions == host_versions,
          f"host versions needed {sorted(got_versions)}, want {sorted(host_versions)}")
    check(set(needs) <= {"libmx.so", "libmex.so", "libc.so.6"},
          f"versions needed of {sorted(needs)}")

    dynamic = run("readelf", "-d", path)
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.*?)\]", dynamic)
    check(needed == ELF_NEEDED, f"NEEDED {needed}, want {ELF_NEEDED}")
    check("RPATH" not in dynamic and "RUNPATH" not in dynamic, "has a run path")


def check_pe(path, command, platform):
    fmt, kind, exports = PE_FORMAT[platform["processor"][0]], kind_of(platform), platform["export"]
    dump = run("objdump", "-p", path)
    check(f"file format {fmt}" in dump, f"format is not {fmt}")
    flags = dump.split("Characteristics", 1)[-1].split("\n\n", 1)[0]
    check(re.search(r"^\s+DLL$", flags, re.M) is not None, "not a DLL")

    got_exports = []
    m = re.search(r"\[Ordinal/Name Pointer\] Table\n((?:\s+\[\s*\d+\] \S+\n)*)", dump)
    if m:
        got_exports = re.findall(r"\] (\S+)", m.group(1))
    check(got_exports == exports, f"exports {got_exports}, want {exports}")

    imports, dll = {}, None
    for line in dump.splitlines():
        m = re.match(r"\s+DLL Name: (\S+)", line)
        if m:
            dll = m.group(1).lower()
            imports[dll] = []
            continue
        m = re.match(r"\s+[0-9a-f]+\s+(\d+)\s+(\S+)$", line)
        if dll and m:
            imports[dll].append(m.group(2))
    want = host_names(command, kind)
    for lib, names in want.items():
        got = sorted(imports.get(lib, []))
        check(got == sorted(names), f"imports from {lib}: {got}, want {sorted(names)}")
    others = set(imports) - set(want) - PE_SYSTEM_DLLS
    check(not others, f"imports other DLLs: {sorted(others)}")


def llvm_tool(name):
    """Debian's LLVM tool NAME, unversioned or as installed with its version."""
    for candidate in (name, f"{name}-14", f"{name}-15", f"{name}-16"):
        if shutil.which(candidate):
            return candidate
    sys.exit(f"{name} not found (tools/install-deps.sh installs llvm)")


def check_macho(path, command, platform):
    cpu, oldest, kind = MACHO_CPU[platform["processor"][0]], platform["oldest-os"][0], kind_of(platform)
    exports = ["_" + e for e in platform["export"]]   # C names, as Mach-O writes them
    objdump, nm = llvm_tool("llvm-objdump"), llvm_tool("llvm-nm")

    headers = run(objdump, "--macho", "--private-headers", path)
    m = re.search(r"^\s*(MH_MAGIC\S*)\s+(\S+)\s+\S+\s+\S+\s+(\S+)\s+\d+\s+\d+\s+(.*)$",
                  headers, re.M)
    check(m is not None, "no Mach-O header")
    if m is None:
        return
    magic, got_cpu, filetype, flags = m.group(1), m.group(2), m.group(3), m.group(4).split()
    check(magic == "MH_MAGIC_64", f"magic {magic}, want MH_MAGIC_64")
    check(got_cpu == cpu, f"CPU type {got_cpu}, want {cpu}")
    check(filetype == "BUNDLE", f"file type {filetype}, want BUNDLE")
    # Two-level namespace, every reference resolved to a library at link time.
    for flag in ("TWOLEVEL", "NOUNDEFS", "DYLDLINK"):
        check(flag in flags, f"header flags {flags} lack {flag}")
    check("FORCE_FLAT" not in flags, "flat namespace forced")

    libraries, own_paths, minimum = [], [], []
    for block in re.split(r"^Load command \d+\n", headers, flags=re.M)[1:]:
        cmd = re.search(r"^\s*cmd (\S+)", block, re.M).group(1)
        if cmd == "LC_VERSION_MIN_MACOSX":
            minimum += re.findall(r"^\s*version (\S+)", block, re.M)
        elif cmd == "LC_BUILD_VERSION":
            minimum += re.findall(r"^\s*minos (\S+)", block, re.M)
        name = re.search(r"^\s*(?:name|path) (.*?) \(offset \d+\)", block, re.M)
        if cmd in MACHO_LIBRARY_COMMANDS:
            libraries.append((cmd, name.group(1) if name else None))
        elif cmd in MACHO_PATH_COMMANDS:
            own_paths.append((cmd, name.group(1) if name else None))
    want_libraries = [("LC_LOAD_DYLIB", lib) for lib in MACHO_DYLIBS]
    check(libraries == want_libraries, f"libraries {libraries}, want {want_libraries}")
    check(not own_paths, f"names paths of its own: {own_paths}")
    check(minimum == [oldest], f"oldest macOS {minimum}, want {oldest}")

    # Symbols: defined externals are the exports; every undefined name is
    # bound to a library by ordinal, none looked up dynamically or flat.
    defined, imports = [], {}
    for line in run(nm, "-m", path).splitlines():
        m = re.match(r"\s*\(undefined\) (?:weak )?external (\S+)(?: \((.*)\))?$", line)
        if m:
            lib = m.group(2) or "no library"
            lib = lib[len("from "):] if lib.startswith("from ") else lib
            imports[m.group(1)] = lib
            continue
        m = re.match(r"[0-9a-f]+ \(.*?\) (?:weak )?external (\S+)$", line)
        if m:
            defined.append(m.group(1))
    check(sorted(defined) == sorted(exports), f"external symbols {defined}, want {exports}")
    trie = re.findall(r"^0x[0-9A-Fa-f]+\s+(\S+)", run(objdump, "--macho", "--exports-trie", path),
                      re.M)
    check(sorted(trie) == sorted(exports), f"exports {trie}, want {exports}")

    want = host_names(command, kind)
    by_lib = {}
    for name, lib in imports.items():
        by_lib.setdefault(lib, []).append(name)
    for lib, names in want.items():
        got = sorted(by_lib.get(lib, []))
        check(got == sorted(names), f"imports from {lib}: {got}, want {sorted(names)}")
    others = {lib: names for lib, names in by_lib.items() if lib not in want and lib != MACHO_SYSTEM}
    check(not others, f"imports not bound to a host or the system library: {others}")
    cxx = sorted(n for n in imports if n.startswith(("__Z", "___cxa_", "___gxx_")))
    check(not cxx, f"needs the C++ runtime: {cxx}")

    # What dyld reads: the bind tables name each import's library as well.
    binds = run(objdump, "--macho", "--bind", "--lazy-bind", "--weak-bind", path)
    table = None
    for line in binds.splitlines():
        m = re.match(r"(Bind|Lazy bind|Weak bind) table:", line)
        if m:
            table = m.group(1)
            continue
        f = line.split()
        if not f or not f[0].startswith("__") or table is None:
            continue
        if table == "Weak bind":
            check(False, f"weak binding {f[-1]}")
            continue
        symbol, lib = f[-1], f[-2]
        check(imports.get(symbol) == lib,
              f"{table.lower()} binds {symbol} to {lib}, symbol table says {imports.get(symbol)}")


def main():
    platform, path = read_manifest(sys.argv[1]), sys.argv[2]
    base = os.path.basename(path)
    command, suffix = os.path.splitext(base)
    if suffix != "." + platform["extension"][0]:
        sys.exit(f"{base}: not a file of {platform['platform'][0]} (.{platform['extension'][0]})")
    checks = {"ELF": check_elf, "PE": check_pe, "MACHO": check_macho}
    checks[platform["format"][0]](path, command, platform)
    for f in failures:
        print(f"{base}: {f}")
    print(f"{base}: {'contract holds' if not failures else 'contract broken'}")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
