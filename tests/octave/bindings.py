#!/usr/bin/env python3
"""Check that GNU Octave itself serves the calls of the staged plug-ins:
every host name a file imports (mx..., mex...) binds, by the dynamic loader's
own account (LD_DEBUG=bindings), to Octave's liboctinterp, whatever version
the file asks for, and nothing binds to the loader shims.  Also that the
Octave here indexes with 64 bits, as the files' interface 7.3 expects.

    bindings.py OCTAVE_CLI STAGE_DIR SHIM_DIR
"""
import os
import re
import subprocess
import sys

octave, stage, shim = sys.argv[1:4]
failures = []


def octave_eval(code, env=None):
    return subprocess.run([octave, "--quiet", "--norc", "--no-history", "--eval", code],
                          cwd=stage, env=env, capture_output=True, text=True)


def host_imports(path):
    """Undefined host names of a file, with the version each asks for."""
    out = subprocess.run(["readelf", "-W", "--dyn-syms", path], check=True,
                         capture_output=True, text=True).stdout
    names = {}
    for line in out.splitlines():
        f = line.split()
        if len(f) >= 8 and f[6] == "UND" and re.match(r"mexx?|mx", f[7]):
            name, _, version = f[7].partition("@")
            names[name] = version.split(" ")[0]
    return names


plugins = sorted(f[:-4] for f in os.listdir(stage) if f.endswith(".mex"))
if not plugins:
    sys.exit("no plug-in staged in " + stage)

env = dict(os.environ, LD_DEBUG="bindings")
calls = " ".join(f"try, {p}(); catch, end;" for p in plugins)
log = octave_eval(calls, env).stderr
pattern = re.compile(r"binding file (\S+) \[\d+\] to (\S+) \[\d+\]: normal symbol `([^']+)'"
                     r"(?: \[([^\]]+)\])?")
bound = {}
for line in log.splitlines():
    m = pattern.search(line) if ".mex [" in line else None
    if m is None:
        continue
    user, provider, name, version = m.groups()
    if os.path.realpath(os.path.dirname(provider)) == os.path.realpath(shim):
        failures.append(f"{os.path.basename(user)}: {name} bound to the shim {provider}")
    bound[(os.path.basename(user), name)] = (provider, version or "")

for p in plugins:
    file = p + ".mex"
    imports = host_imports(os.path.join(stage, file))
    if not imports:
        failures.append(f"{file}: no host names imported")
    for name, version in sorted(imports.items()):
        provider, asked = bound.get((file, name), (None, None))
        if provider is None:
            failures.append(f"{file}: {name} not bound")
        elif not os.path.basename(provider).startswith("liboctinterp."):
            failures.append(f"{file}: {name} bound to {provider}, not Octave's liboctinterp")
        elif asked != version:
            failures.append(f"{file}: {name} asked at version '{asked}', the file says '{version}'")
        else:
            print(f"{file}: {name}{'@' + version if version else ''} -> {provider}")

# Octave's mwSize and mwIndex are its octave_idx_type: 64 bits wide when it
# is built with 64-bit indexing.
r = octave_eval("disp(__octave_config_info__('ENABLE_64')); disp(sizemax() > 2^32)")
if r.returncode != 0 or r.stdout.split() != ["1", "1"]:
    failures.append(f"Octave does not index with 64 bits: {r.stdout!r} {r.stderr!r}")

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
