#!/usr/bin/env python3
"""The binary contract of a built plug-in file, read with binutils: machine,
exports, the host names it binds (with their versions or libraries), the
libraries it needs and the absence of any run path.

    contract.py dist/island_labels.mexa64
"""
import os
import re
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
    ("dataaddr", "elf730"): ["mxGetPr", "mxCreateString", "mexErrMsgTxt"],
    ("dataaddr", "pe730"): {
        "libmx.dll": ["mxGetPr", "mxCreateString"],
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
}

ELF = {  # suffix: machine, generation, exports
    ".mexa64": ("Advanced Micro Devices X86-64", "elf730", ["mexFunction"]),
    ".mexglx": ("Intel 80386", "elf700", ["mexFunction", "mexVersion"]),
}
PE = {  # suffix: objdump format, generation, export names
    ".mexw64": ("pei-x86-64", "pe730", ["mexFunction"]),
    ".mexw32": ("pei-i386", "pe730", ["_mexFunction"]),
}
ELF_NEEDED = ["libmx.so", "libmex.so", "libmat.so", "libc.so.6"]
# Undefined names that belong to the C library and its start-up code.
ELF_RUNTIME_WEAK = {"__gmon_start__", "_ITM_registerTMCloneTable",
                    "_ITM_deregisterTMCloneTable", "__cxa_finalize"}
PE_SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll"}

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


def check_elf(path, command, suffix):
    machine, kind, exports = ELF[suffix]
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


def check_pe(path, command, suffix):
    fmt, kind, exports = PE[suffix]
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


def main():
    path = sys.argv[1]
    base = os.path.basename(path)
    command, suffix = os.path.splitext(base)
    if suffix in ELF:
        check_elf(path, command, suffix)
    elif suffix in PE:
        check_pe(path, command, suffix)
    else:
        sys.exit(f"unknown plug-in suffix {suffix}")
    for f in failures:
        print(f"{base}: {f}")
    print(f"{base}: {'contract holds' if not failures else 'contract broken'}")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
