#!/usr/bin/env python3
"""Mutation check of the three command sources (tools/mutate.sh runs this).

Makes mutants of island_labels/island_labels.cpp, dataaddr/dataaddr.cpp and
kernel_bank_smooth/kernel_bank_smooth.cpp by rule, applies each alone to a
worker's copy of the tree and runs the command's fast tests in stages, each
only once the one before passed: for a source with portable vector
primitives its portable core test first, then its native core test, then
its host case table, plainly and in both strict modes.  A stage compiles
only the source, by the command line the copy's native linux-x86_64 tree
recorded, and links it into the test programs built before; the plug-in's
build of the source serves the native core test too, and a stage whose
object has the bytes of one already run (the unmutated source's, say) takes
that one's outcome.  The portable core test runs every vector path on any
processor, so a mutant of a path this processor lacks dies all the same.
Each worker's log (--keep) times every compile, link and test.  A mutant
is killed when the build fails (by a warning, as warnings are errors in the
project's build, unless --no-werror; or by an error), a test fails or a
test outlives its time (--timeout).  Every survivor that
tools/mutants-equivalent.txt does not list is printed and fails the run; so
does a listed mutant that was killed or that the rules no longer make, and
so does a tree that fails before any mutant is applied.  An entry of the
list whose reason starts "machine-bound(FEATURE):" is expected to die where
the processor has FEATURE (a flag of /proc/cpuinfo) and to survive where it
lacks it; "machine-bound(!FEATURE):" the other way round.  SIGINT or
SIGTERM stops every worker and its build or test.

The sources are read by clang's own tokenizer and parser, through libclang's
Python bindings (python3-clang-14 and libclang1-14, which
tools/install-deps.sh installs).

The rules, applied to code only (comments, strings, character literals,
preprocessor lines, attributes, inline assembly, template argument lists and
parameter lists are left alone):
  rel      <, <=, >, >= each to its boundary neighbour and to its negation
  eq       == and != to each other
  logic    && and || to each other
  bit      binary & and | to each other, ^ to |, &= and |= to each other
  shift    << and >> to each other
  arith    binary + and - to each other (also += and -=), / to *
  one      + 1 and - 1 dropped, or their sign swapped
  incr     ++ and -- to each other
  not      a ! dropped
  neg      a unary minus before a literal dropped
  const    an integer or floating literal nudged by one up and down
  bool     true and false to each other
  swap     e and f, m and n (and a few such pairs) to each other, where the
           function names both
  cond     the condition of an if taken as true, or as false
  drop     a statement (not a declaration) replaced by an empty block

Each mutant has a stable identifier: a hash of its file, function, the text of
its line, the rule, the change and the occurrence of that change on that
line text within the function.  It survives edits elsewhere in the file.
"""

import argparse
import functools
import hashlib
import json
import os
import random
import re
import resource
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

# Debian's python3-clang-14 lies in the folder of Debian's python3, which
# another python3 (pyenv's, a virtual environment's) does not search.
sys.path.append("/usr/lib/python3/dist-packages")
try:
    from clang import cindex
except ImportError:
    cindex = None   # clang_index() says what to install

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCES = [
    "island_labels/island_labels.cpp",
    "dataaddr/dataaddr.cpp",
    "kernel_bank_smooth/kernel_bank_smooth.cpp",
]
PLATFORM = "linux-x86_64"
EQUIVALENT = os.path.join("tools", "mutants-equivalent.txt")
# The macro under which a source's vector paths take portable primitives.
PORTABLE = "PORTABLE_VECTORS"
# The standard the project builds to (CMakeLists.txt), as clang and g++ -E read the sources.
STD = "-std=c++14"

# Two faults a review once planted that every suite then missed: always part
# of a sample.  (file, function, rule, change, a piece of the line's text.)
ALWAYS = [
    ("island_labels/island_labels.cpp", "UniteInStorageOrder", "cond", "p == first -> true",
     "if (p == first) parent[v] = parent[u];"),
    ("kernel_bank_smooth/kernel_bank_smooth.cpp", "MixedBlock", "swap", "e -> f",
     "Weights<V, L>(*gu, w + u * L, kr + e * kc);"),
]

# Names swapped with each other where a function names both.
SWAPS = [("e", "f"), ("m", "n"), ("hr", "hc"), ("kr", "kc"), ("i", "j"), ("u", "v"), ("x", "y"),
         ("px", "py"), ("lo", "hi"), ("j0", "j1"), ("i0", "i1"), ("kr0", "kc0"), ("head", "tail"),
         ("first", "end"), ("from", "to"), ("mi", "ni"), ("nlhs", "nrhs"), ("minlhs", "minrhs"),
         ("maxlhs", "maxrhs"), ("near", "seen"), ("q", "q0")]

KEYWORDS = {
    "if", "else", "for", "while", "do", "return", "break", "continue", "switch", "case",
    "default", "sizeof", "static", "inline", "const", "struct", "enum", "typedef", "template",
    "typename", "void", "int", "unsigned", "long", "double", "float", "char", "bool", "auto",
    "true", "false", "volatile", "alignas", "goto", "short", "signed",
}
TYPES = {
    "void", "int", "unsigned", "long", "double", "float", "char", "bool", "auto", "short",
    "signed", "const", "static", "struct", "enum", "volatile", "inline", "mwIndex", "mwSize",
    "mxArray", "mxClassID", "uint32_t", "uint64_t", "int64_t", "uintptr_t", "size_t",
    "ptrdiff_t", "alignas",
}
SKIP_GROUP_AFTER = {"__attribute__", "alignas", "_Pragma", "__asm__", "asm", "__builtin_expect_"}

# The libclang of Debian's libclang1-14, whose Python bindings are python3-clang-14.
LIBCLANG = "libclang-14.so.1"


class Tok:
    """A token of code: its kind (id, num, str or op), its text, its start and
    end offsets into the source and its line."""
    __slots__ = ("kind", "text", "start", "end", "line")

    def __init__(self, kind, text, start, end, line):
        self.kind, self.text, self.start, self.end, self.line = kind, text, start, end, line

    def __repr__(self):
        return "%s:%r@%d" % (self.kind, self.text, self.line)


@functools.lru_cache(maxsize=None)
def clang_index():
    """libclang's index, loaded once; a stop that says what to install where
    the bindings or the library are missing."""
    if cindex is None:
        raise SystemExit("mutate: no Python bindings of libclang (clang.cindex): "
                         "tools/install-deps.sh installs python3-clang-14 and libclang1-14")
    cindex.Config.set_library_file(LIBCLANG)
    try:
        return cindex.Index.create()
    except cindex.LibclangError:
        raise SystemExit("mutate: cannot load %s: tools/install-deps.sh installs libclang1-14" %
                         LIBCLANG) from None


def parse(path, text, defines):
    """clang's translation unit of text as the file at path, built with
    defines.  A header not found stops no parse (clang parses on, only its
    diagnostics stop), so the project's include paths do not matter."""
    return clang_index().parse(path, args=["-x", "c++", STD] + defines,
                               unsaved_files=[(path, text)])


def char_offsets(text):
    """For each offset into text's UTF-8 bytes (as clang counts), the offset
    into text."""
    return [i for i, c in enumerate(text) for _ in c.encode()] + [len(text)]


def token_kind(t):
    """The kind of a clang token: id (a keyword too), num, str (a string or
    character literal) or op."""
    if t.kind == cindex.TokenKind.LITERAL:
        return "num" if t.spelling[0] in "0123456789." else "str"
    return "op" if t.kind == cindex.TokenKind.PUNCTUATION else "id"


def tokens(unit, path, text, chars):
    """Tokens of code, by clang's tokenizer: comments and preprocessor lines
    are left out (a string still shows as one token, so that the arguments
    around it keep their places)."""
    toks, prev, directive = [], None, False
    whole = unit.get_extent(path, (0, len(text.encode())))
    for t in unit.get_tokens(extent=whole):
        start, end = chars[t.extent.start.offset], chars[t.extent.end.offset]
        # A # that begins a line begins a preprocessor line, which runs on to
        # the first line break no backslash continues (a comment's own line
        # breaks, inside its token, do not end it).
        if prev is None or "\n" in text[prev:start].replace("\\\n", ""):
            directive = t.spelling == "#"
        prev = end
        if not directive and t.kind != cindex.TokenKind.COMMENT:
            toks.append(Tok(token_kind(t), t.spelling, start, end, t.location.line))
    return toks


def declarations(cursor, path):
    """The declarations at namespace scope in the file at path (also inside
    extern "C", which libclang 14 shows as an unexposed declaration)."""
    for c in cursor.get_children():
        if c.kind in (cindex.CursorKind.NAMESPACE, cindex.CursorKind.LINKAGE_SPEC,
                      cindex.CursorKind.UNEXPOSED_DECL):
            yield from declarations(c, path)
        elif c.location.file and c.location.file.name == path:
            yield c


def match_close(toks, i, open_="(", close=")"):
    """Index of the token closing the group that toks[i] opens."""
    depth = 0
    for k in range(i, len(toks)):
        if toks[k].text == open_:
            depth += 1
        elif toks[k].text == close:
            depth -= 1
            if depth == 0:
                return k
    raise SystemExit("mutate: unbalanced %s at line %d" % (open_, toks[i].line))


def match_angle(toks, i):
    """Index of the > closing the template argument list that toks[i] opens."""
    depth = 0
    k = i
    while k < len(toks):
        t = toks[k].text
        if t == "(":
            k = match_close(toks, k)
        elif t == "<":
            depth += 1
        elif t == ">":
            depth -= 1
            if depth == 0:
                return k
        elif t == ">>":
            depth -= 2
            if depth <= 0:
                return k
        k += 1
    raise SystemExit("mutate: unbalanced < at line %d" % toks[i].line)


class Source:
    """One source file read for mutation: its tokens, which of them may be
    mutated, and the function each lies in."""

    def __init__(self, path, text):
        self.path, self.text = path, text
        self.lines = text.split("\n")
        # clang reads the file where it lies, so that the headers beside it
        # are found as in the build; each build of it has its own parse.
        full = os.path.join(ROOT, path)
        units = [parse(full, text, defines) for defines in builds(text)]
        chars = char_offsets(text)
        self.toks = tokens(units[0], full, text, chars)
        n = len(self.toks)
        self.frozen = [False] * n      # inside an attribute, template list, parameter list...
        self.func = ["(file scope)"] * n
        self.body = [False] * n        # inside a function body
        decls = [c for unit in units for c in declarations(unit.cursor, full)]
        self.types = TYPES | self._declared_types()
        self.templates = {c.spelling for c in decls
                          if c.kind == cindex.CursorKind.FUNCTION_TEMPLATE}
        self._freeze_groups()
        self._functions(decls, chars)

    def _freeze(self, a, b):
        """Freezes toks[a] to toks[b], both included."""
        for k in range(a, b + 1):
            self.frozen[k] = True

    def _declared_types(self):
        """Names of the types declared here: after struct, enum and typename,
        and a typedef's last token before its ; or attribute."""
        toks, n = self.toks, len(self.toks)
        names = {"V", "V2", "V4", "I2"} & {t.text for t in toks}
        for k, t in enumerate(toks):
            if t.text in ("struct", "enum") and k + 1 < n and toks[k + 1].kind == "id":
                names.add(toks[k + 1].text)
            if t.text == "typedef":
                # Its last token: the name, or in a typedef of a pointer to a
                # function the ) of the parameters, so taken as a type too
                # (the mutants made depend on it).
                j = next(j for j in range(k, n) if toks[j].text in (";", "__attribute__"))
                names.add(toks[j - 1].text)
            if t.text == "typename" and k + 1 < n:
                names.add(toks[k + 1].text)
        return names

    def _freeze_groups(self):
        """Freezes attributes, asm statements, pragmas and template argument lists."""
        toks, n = self.toks, len(self.toks)
        for k, t in enumerate(toks):
            if t.text in SKIP_GROUP_AFTER and k + 1 < n and toks[k + 1].text == "(":
                self._freeze(k, match_close(toks, k + 1))
            elif t.text in ("__asm__", "asm"):
                self._freeze(k, next(j for j in range(k, n) if toks[j].text == ";"))
            elif t.text == "template" or (t.text in self.templates and k + 1 < n and
                                          toks[k + 1].text == "<"):
                self._freeze(k + 1, match_angle(toks, k + 1))

    def _functions(self, decls, chars):
        """Marks each function that clang found defined: its declaration up to
        the ) of its parameter list frozen, its tokens from the name to the
        body's } its own, the tokens inside the body as body."""
        starting = {t.start: k for k, t in enumerate(self.toks)}
        ending = {t.end: k for k, t in enumerate(self.toks)}
        for c in decls:
            parts = self._definition(c, chars, starting, ending)
            if parts is None:
                continue
            decl, name, opened, first, last = parts
            self._freeze(decl, match_close(self.toks, opened))
            for q in range(name, last + 1):
                self.func[q] = c.spelling
            for q in range(first + 1, last):
                self.body[q] = True

    def _definition(self, c, chars, starting, ending):
        """Of a declaration that defines a function, the indices of its first
        token, its name, the ( of its parameters and its body's { and };
        None for any other declaration, or where a macro makes these tokens."""
        body = next((b for b in c.get_children()
                     if b.kind == cindex.CursorKind.COMPOUND_STMT), None)
        if not c.is_definition() or body is None:
            return None
        decl, name, first = (starting.get(chars[loc.offset]) for loc in
                             (c.extent.start, c.location, body.extent.start))
        last = ending.get(chars[body.extent.end.offset])
        if None in (decl, name, first, last) or self.toks[first].text != "{":
            return None
        opened = next((k for k in range(name, first) if self.toks[k].text == "("), None)
        return None if opened is None else (decl, name, opened, first, last)

    def line_text(self, line):
        return " ".join(self.lines[line - 1].split())

    def is_cast(self, close):
        """Whether the ) at toks[close] ends a cast such as (size_t) or (char *)."""
        toks = self.toks
        k = close - 1
        while k >= 0 and toks[k].text != "(":
            if not (toks[k].text in self.types or toks[k].text == "*"):
                return False
            k -= 1
        return k < close - 1

    def is_binary(self, k):
        """Whether the operator at toks[k] has a left operand."""
        if k == 0:
            return False
        p = self.toks[k - 1]
        if p.kind in ("num", "str"):
            return True
        if p.kind == "id":
            return p.text not in KEYWORDS or p.text in ("true", "false")
        if p.text == ")":
            return not self.is_cast(k - 1)
        return p.text == "]"


class Mutant:
    __slots__ = ("file", "func", "line", "line_text", "rule", "change", "start", "end", "repl",
                 "occ", "id", "text")

    def describe(self):
        return "%s:%d %s: [%s] %s%s   | %s" % (
            os.path.basename(self.file), self.line, self.func, self.rule, self.change,
            " (#%d on the line)" % (self.occ + 1) if self.occ else "", self.line_text)


def mutants_of(path, text):
    """Every mutant of one source, in file order, each unique in its result."""
    s = Source(path, text)
    toks = s.toks
    out = []

    def add(k_first, k_last, rule, repl, change=None):
        a, b = toks[k_first].start, toks[k_last].end
        m = Mutant()
        m.file, m.func, m.line = path, s.func[k_first], toks[k_first].line
        m.line_text, m.rule = s.line_text(m.line), rule
        m.start, m.end, m.repl = a, b, repl
        orig = " ".join(text[a:b].split())
        m.change = change or "%s -> %s" % (orig, repl if repl else "(nothing)")
        out.append(m)

    # Declarations, for the swaps: where each name is declared and where the
    # block that holds it closes (parameters: the function's body).
    declared = [False] * len(toks)
    scopes = {}
    stack = [len(toks)]
    closes = {}
    for k, t in enumerate(toks):
        if t.text == "{":
            closes[k] = match_close(toks, k, "{", "}")
    for k, t in enumerate(toks):
        if t.text == "{":
            stack.append(closes[k])
        elif t.text == "}":
            stack.pop()
        if t.kind != "id" or t.text in KEYWORDS or k == 0 or k + 1 >= len(toks):
            continue
        prev, nxt = toks[k - 1].text, toks[k + 1].text
        typed = prev in s.types or (prev in ("*", "&") and toks[k - 2].text in s.types | {"*"})
        if (typed and nxt in ("=", ";", ",", "[", ")")) or (prev == "," and nxt == "=" and
                                                            s.body[k]):
            declared[k] = True
            end = stack[-1]
            if not s.body[k]:   # a parameter: the body that follows
                j = k
                while toks[j].text != "{":
                    j += 1
                end = closes[j]
            scopes.setdefault(t.text, []).append((k, end))

    def in_scope(name, k):
        return any(d < k <= end for d, end in scopes.get(name, ()))

    rel = {"<": ["<=", ">="], "<=": ["<", ">"], ">": [">=", "<="], ">=": [">", "<"]}
    for k, t in enumerate(toks):
        if s.frozen[k]:
            continue
        x = t.text
        if t.kind == "op":
            if x in rel:
                for r in rel[x]:
                    add(k, k, "rel", r)
            elif x in ("==", "!="):
                add(k, k, "eq", "!=" if x == "==" else "==")
            elif x in ("&&", "||"):
                add(k, k, "logic", "||" if x == "&&" else "&&")
            elif x in ("&", "|") and s.is_binary(k):
                add(k, k, "bit", "|" if x == "&" else "&")
            elif x == "^":
                add(k, k, "bit", "|")
            elif x in ("&=", "|="):
                add(k, k, "bit", "|=" if x == "&=" else "&=")
            elif x in ("<<", ">>"):
                add(k, k, "shift", ">>" if x == "<<" else "<<")
            elif x in ("++", "--"):
                add(k, k, "incr", "--" if x == "++" else "++")
            elif x in ("+=", "-="):
                add(k, k, "arith", "-=" if x == "+=" else "+=")
            elif x == "/":
                add(k, k, "arith", "*")
            elif x == "!":
                add(k, k, "not", "")
            elif x in ("+", "-"):
                nxt = toks[k + 1] if k + 1 < len(toks) else None
                one = (nxt is not None and nxt.kind == "num" and
                       re.fullmatch(r"1(\.0*)?[uUlL]*", nxt.text) and
                       not (k + 2 < len(toks) and toks[k + 2].text in ("*", "/", "%", "<<")))
                if s.is_binary(k):
                    if one:
                        add(k, k + 1, "one", "", "%s %s dropped" % (x, nxt.text))
                        add(k, k, "one", "-" if x == "+" else "+")
                    else:
                        add(k, k, "arith", "-" if x == "+" else "+")
                elif x == "-" and nxt is not None and nxt.kind == "num":
                    add(k, k, "neg", "")
        elif t.kind == "num":
            prev = toks[k - 1]
            if prev.text in ("+", "-") and s.is_binary(k - 1) and \
                    re.fullmatch(r"1(\.0*)?[uUlL]*", x) and \
                    not (k + 1 < len(toks) and toks[k + 1].text in ("*", "/", "%", "<<")):
                continue   # the + 1 and - 1 rule's
            m = re.fullmatch(r"(0[xX][0-9a-fA-F]+|\d+)([uUlL]*)", x)
            if m:
                v = int(m.group(1), 0)
                suffix = m.group(2)
                add(k, k, "const", "%d%s" % (v + 1, suffix))
                if v > 0:
                    add(k, k, "const", "%d%s" % (v - 1, suffix))
            else:
                v = float(re.sub(r"[fFlL]$", "", x))
                add(k, k, "const", repr(v + 1.0))
                add(k, k, "const", repr(v - 1.0))
        elif t.kind == "id":
            if x in ("true", "false"):
                add(k, k, "bool", "false" if x == "true" else "true")
                continue
            if toks[k - 1].text in (".", "->", "::") or not s.body[k]:
                continue
            for a, b in SWAPS:
                other = b if x == a else a if x == b else None
                if other and not declared[k] and in_scope(x, k) and in_scope(other, k):
                    add(k, k, "swap", other)
            if x == "if" and toks[k + 1].text == "(":
                close = match_close(toks, k + 1)
                cond = " ".join(text[toks[k + 2].start:toks[close - 1].end].split())
                add(k + 2, close - 1, "cond", "true", "%s -> true" % cond)
                add(k + 2, close - 1, "cond", "false", "%s -> false" % cond)

    # Statements dropped: the simple statements of function bodies that are
    # not declarations.
    k, n = 0, len(toks)
    starts = True
    while k < n:
        t = toks[k]
        if not s.body[k]:
            k += 1
            starts = True
            continue
        x = t.text
        if x in ("if", "while", "for", "switch"):
            k = match_close(toks, k + 1) + 1
            starts = True
            continue
        if x in ("{", "}", ";", "else", "do"):
            k += 1
            starts = True
            continue
        if x == "UNROLLED":   # a pragma before the loop it marks
            k += 1
            continue
        if not starts:
            k += 1
            continue
        # A simple statement runs to the ; at its own depth.
        first = toks[k]
        j, depth = k, 0
        while depth >= 0:
            y = toks[j].text
            if y in ("(", "[", "{"):
                depth += 1
            elif y in (")", "]", "}"):
                depth -= 1
            elif y == ";" and depth == 0:
                break
            j += 1
        if depth < 0:
            raise SystemExit("mutate: %s:%d: a statement that does not end" % (path, first.line))
        second = toks[k + 1]
        decl = (first.text in s.types or
                (first.kind == "id" and second.kind == "id" and first.text not in KEYWORDS) or
                (first.kind == "id" and second.text in ("*", "&") and toks[k + 2].kind == "id" and
                 toks[k + 3].text in ("=", ";", ",", "[") and first.text[0].isupper()))
        if not decl and not s.frozen[k]:
            add(k, j, "drop", "{}", "%s dropped" % " ".join(text[first.start:toks[j].end].split()))
        k = j + 1
        starts = True

    # Unique results only, of code the native tree builds, identified stably.
    built = built_lines(path, text)
    seen, unique, occ = {text}, [], {}
    for m in out:
        if m.line not in built:
            continue
        m.text = text[:m.start] + m.repl + text[m.end:]
        if m.text in seen:
            continue
        seen.add(m.text)
        key = (m.file, m.func, m.line_text, m.rule, m.change)
        m.occ = occ.get(key, 0)
        occ[key] = m.occ + 1
        m.id = hashlib.sha1("\0".join(map(str, key + (m.occ,))).encode()).hexdigest()[:10]
        unique.append(m)
    return unique


def platform_generation():
    """The interface generation of the native tree, from its row of the platform table."""
    with open(os.path.join(ROOT, "cmake", "platforms.txt")) as fh:
        rows = [line.split() for line in fh if line.strip() and not line.startswith("#")]
    head = rows[0]
    for row in rows[1:]:
        if row[0] == PLATFORM:
            return row[head.index("gen")]
    raise SystemExit("mutate: no row %s in cmake/platforms.txt" % PLATFORM)


def builds(text):
    """The defines of each build of the native tree that compiles a source:
    the plug-in's, and the portable core test's where it has one."""
    plain = ["-DMEX_GENERATION=" + platform_generation()]
    return [plain] + ([plain + ["-D" + PORTABLE]] if has_portable(text) else [])


def built_lines(path, text):
    """The lines of the source that the native tree compiles, as the plug-in
    or as the portable core test: a line after a conditional directive counts
    only where the preprocessor keeps that branch in either build (each branch
    is probed with a name of its own)."""
    probe, governs = [], {}
    directive = None
    for no, line in enumerate(text.split("\n"), 1):
        # The project's own headers are left out (one is generated by the
        # build); the system's, which some conditions test, are kept.
        probe.append("" if re.match(r'\s*#\s*include\s*"', line) else line)
        governs[no] = directive
        if re.match(r"\s*#\s*(if|ifdef|ifndef|elif|else|endif)\b", line):
            directive = no
            probe.append("mutate_probe_%d" % no)
    with tempfile.TemporaryDirectory() as tmp:
        copy = os.path.join(tmp, os.path.basename(path))
        with open(copy, "w") as fh:
            fh.write("\n".join(probe))
        kept = set()
        for defines in builds(text):
            cc = subprocess.run(["g++", STD, "-E"] + defines + [copy], capture_output=True,
                                text=True)
            if cc.returncode != 0:
                raise SystemExit("mutate: the preprocessor fails on %s:\n%s" % (path, cc.stderr))
            kept |= set(int(n) for n in re.findall(r"\bmutate_probe_(\d+)\b", cc.stdout))
    return {no for no, d in governs.items() if d is None or d in kept}


def read_equivalent(path):
    """The listed equivalent mutants: identifier -> the line."""
    listed = {}
    if not os.path.exists(path):
        return listed
    with open(path) as fh:
        for no, line in enumerate(fh, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            ident = line.split()[0]
            if not re.fullmatch(r"[0-9a-f]{10}", ident):
                raise SystemExit("mutate: %s:%d: not an identifier: %s" % (path, no, ident))
            if " -- " not in line:
                raise SystemExit("mutate: %s:%d: no reason given (' -- REASON')" % (path, no))
            listed[ident] = (no, line)
    return listed


# ---- Running ----

class Interrupted(Exception):
    pass


def run(cmd, log, timeout, cwd=None, env=None, limit_memory=False):
    """Run cmd, its output to log; its exit status, or None past the timeout."""
    def limits():
        os.setsid()
        if limit_memory:
            cap = 8 << 30
            resource.setrlimit(resource.RLIMIT_AS, (cap, cap))
    with open(log, "ab") as out:
        p = subprocess.Popen(cmd, cwd=cwd, env=env, stdout=out, stderr=subprocess.STDOUT,
                             stdin=subprocess.DEVNULL, preexec_fn=limits)
        RUNNING.add(p)
        try:
            return p.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()
            return None
        finally:
            RUNNING.discard(p)


RUNNING = set()
STOP = threading.Event()
# A stage's outcome by its target and the bytes of the object it built, shared
# by the workers: a mutant whose object another mutant's (or the unmutated
# source's) already was meets the same outcome without a link or a test.
OUTCOMES = {}
PASSED = "passed"


def command_of(path):
    return os.path.basename(os.path.dirname(path))


def has_portable(text):
    """Whether a source has vector paths with portable primitives."""
    return re.search(r"^\s*#\s*(if|elif).*\b%s\b" % PORTABLE, text, re.M) is not None


def stages_of(path):
    """The stages a mutant of a source meets, each only once the one before
    passed: each the target whose build of the source it compiles, the
    programs it links that object into and the regular expressions of its
    tests, in the order they run.  First the portable core test, where the
    source has portable vector paths; then the plug-in's build, linked into
    the native core test as well (the core test's own build of the source
    differs only by flags that change nothing these tests see: hidden
    symbols, no exceptions, run-time types or guarded statics), the core
    test run before the case table that loads the plug-in in the stand-in
    host, plainly and in both strict modes."""
    c = command_of(path)
    prefix = "^%s/%s_" % (re.escape(PLATFORM), c)
    core = os.path.exists(os.path.join(ROOT, "tests", c + "_core_test.cpp"))
    stages = []
    with open(os.path.join(ROOT, path)) as fh:
        if core and has_portable(fh.read()):
            stages.append((c + "_core_test_portable", [c + "_core_test_portable"],
                           [prefix + "core_test/portable$"]))
    stages.append((c, [c + "_core_test"] * core + [c],
                   [prefix + "core_test$"] * core + [prefix + "test(/strict-(under|over))?$"]))
    return stages


def cpu_features():
    """The processor's feature flags, as /proc/cpuinfo lists them."""
    try:
        with open("/proc/cpuinfo") as fh:
            for line in fh:
                if line.startswith("flags"):
                    return set(line.split(":", 1)[1].split())
    except OSError:
        pass
    return set()


def expected_here(line, features):
    """For a listed mutant: 'survive' where no input tells it apart here,
    'die' where its reason says this processor's features tell it apart."""
    bound = re.search(r" -- machine-bound\((!?)([a-z0-9_]+)\):", line)
    if not bound:
        return "survive"
    present = bound.group(2) in features
    return "die" if present != (bound.group(1) == "!") else "survive"


class Worker:
    def __init__(self, work, k, files):
        self.dir = os.path.join(work, "w%d" % k)
        self.src = os.path.join(self.dir, "src")
        self.build = os.path.join(self.dir, "build")
        self.log = os.path.join(self.dir, "log")
        self.files = files
        self.compiles = {}   # (source, target) -> the build's folder, command line and object
        self.tests = []      # (name, command line, environment, folder), as ctest lists them
        self.cost = {}       # source -> seconds its unmutated stages took

    def copy_tree(self, listed):
        for rel in listed:
            to = os.path.join(self.src, rel)
            os.makedirs(os.path.dirname(to), exist_ok=True)
            shutil.copy2(os.path.join(ROOT, rel), to)

    def setup(self, args):
        """Configure and build the tree, then run each source's stages on it
        unmutated: an error text, or None.  What a mutant's stage then runs is
        read off the tree: each build of a source by compile_commands.json,
        each program's link by its link.txt, each test by ctest."""
        open(self.log, "w").close()
        configure = ["cmake", "--log-level=WARNING", "--no-warn-unused-cli", "-S", self.src, "-B",
                     self.build, "-DCMAKE_TOOLCHAIN_FILE=%s/cmake/toolchains/%s.cmake" %
                     (self.src, PLATFORM), "-DPLATFORM_NAME=" + PLATFORM, "-DOCTAVE_TESTS=OFF",
                     "-DCOMPILER_TESTS=OFF", "-DBENCH=OFF", "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"]
        rc = run(configure, self.log, 600)
        if rc != 0:
            return "configure failed"
        targets = []
        for f in self.files:
            targets += [t for _, programs, _ in stages_of(f) for t in programs]
            targets.append(command_of(f) + "_test")
        rc = run(["cmake", "--build", self.build, "-j", str(args.build_jobs), "--target"] +
                 targets, self.log, 1800)
        if rc != 0:
            return "the unmutated tree does not build"
        with open(os.path.join(self.build, "compile_commands.json")) as fh:
            for e in json.load(fh):
                argv = shlex.split(e["command"])
                obj = os.path.join(e["directory"], argv[argv.index("-o") + 1])
                target = re.search(r"CMakeFiles/([^/]+)\.dir/", obj).group(1)
                self.compiles[(os.path.realpath(e["file"]), target)] = (e["directory"], argv, obj)
        listed = subprocess.run(["ctest", "--test-dir", self.build, "--show-only=json-v1"],
                                capture_output=True, text=True, check=True).stdout
        for t in json.loads(listed)["tests"]:
            if "command" not in t:
                continue   # a test whose program this tree did not build
            props = {p["name"]: p["value"] for p in t.get("properties", [])}
            # A test program stops at its first failing case.
            env = dict(os.environ, GTEST_FAIL_FAST="1")
            env.update(v.split("=", 1) for v in props.get("ENVIRONMENT", []))
            self.tests.append((t["name"], t["command"], env, props.get("WORKING_DIRECTORY")))
        for f in self.files:
            started = time.time()
            if self.try_stages(f, args, unmutated=True):
                return "the unmutated tree's %s tests fail" % command_of(f)
            self.cost[f] = time.time() - started
        return None

    def try_mutant(self, m, args):
        """'warning', 'build', 'test NAME', 'timeout NAME' for a killed mutant,
        None for a survivor."""
        path = os.path.join(self.src, m.file)
        with open(self.log, "a") as fh:
            fh.write("\n==== mutant %s %s\n" % (m.id, m.describe()))
        try:
            with open(path, "w") as fh:
                fh.write(m.text)
            return self.try_stages(m.file, args)
        finally:
            with open(path, "w") as fh:
                fh.write(self.original[m.file])

    def try_stages(self, f, args, unmutated=False):
        """How the source f as it now lies in the copy is killed, or None:
        stage by stage, each built only once the stages before it passed.
        Unmutated, each stage runs, to check and time this copy."""
        source = os.path.realpath(os.path.join(self.src, f))
        for target, programs, regexes in stages_of(f):
            directory, argv, obj = self.compiles[(source, target)]
            killed = self.step("compile " + target, argv + ([] if args.werror else ["-Wno-error"]),
                               args.build_timeout, cwd=directory)
            if killed:
                return killed
            with open(obj, "rb") as fh:
                key = (target, hashlib.sha1(fh.read()).hexdigest())
            outcome = None if unmutated else OUTCOMES.get(key)
            if outcome is None:
                outcome = OUTCOMES[key] = self.link_and_test(source, obj, programs, regexes, args)
            else:
                self.note("%s: an object already run: %s" % (target, outcome))
            if outcome != PASSED:
                return outcome
        return None

    def link_and_test(self, source, obj, programs, regexes, args):
        """Link obj into each program, in place of the program's own build of
        the source, and run the tests: how they killed the mutant, or PASSED."""
        for program in programs:
            directory, _, own = self.compiles[(source, program)]
            if own != obj:
                shutil.copyfile(obj, own)
            with open(os.path.join(directory, "CMakeFiles", program + ".dir", "link.txt")) as fh:
                for line in fh.read().splitlines():
                    killed = self.step("link " + program, ["sh", "-c", line], args.build_timeout,
                                       cwd=directory)
                    if killed:
                        return killed
        for regex in regexes:
            for name, argv, env, cwd in [t for t in self.tests if re.search(regex, t[0])]:
                short = name.split("/", 1)[-1]
                started = time.time()
                rc = run(argv, self.log, args.timeout, cwd=cwd, env=env, limit_memory=True)
                self.note("test %s: %s, %.2f s" % (short, rc, time.time() - started))
                if rc is None:
                    return "timeout " + short
                if rc != 0:
                    return "test " + short
        return PASSED

    def step(self, what, argv, timeout, cwd):
        """Run one build step: None once it succeeded, else how it killed the
        mutant: 'warning' where only warnings made errors failed it (GCC's
        [-Werror=NAME], Clang's [-Werror,-WNAME]), 'build' otherwise."""
        before = os.path.getsize(self.log)
        started = time.time()
        rc = run(argv, self.log, timeout, cwd=cwd)
        self.note("%s: %s, %.2f s" % (what, rc, time.time() - started))
        if rc is None:
            return "build (timed out)"
        if rc == 0:
            return None
        with open(self.log, errors="replace") as fh:
            fh.seek(before)
            errors = [l for l in fh.read().splitlines() if " error: " in l]
        return "warning" if errors and all("[-Werror" in l for l in errors) else "build"

    def note(self, line):
        with open(self.log, "a") as fh:
            fh.write("# %s\n" % line)


def main():
    ap = argparse.ArgumentParser(
        prog="tools/mutate.sh", description="Mutation check of the three command sources.")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1,
                    help="workers, each with its own copy and tree (default: nproc)")
    ap.add_argument("--seed", type=int, default=1, help="seed of --sample (default 1)")
    ap.add_argument("--sample", type=int, default=0,
                    help="run N mutants: one of every function, the two planted faults, the rest "
                    "drawn by --seed (default: every mutant)")
    ap.add_argument("--file", action="append", default=[],
                    help="only this source (a path or its command's name); repeatable")
    ap.add_argument("--id", action="append", default=[], help="only this mutant; repeatable")
    ap.add_argument("--list", action="store_true", help="print the mutants and run nothing")
    ap.add_argument("--timeout", type=int, default=60,
                    help="seconds a test may run before its mutant counts as killed (default 60)")
    ap.add_argument("--no-werror", dest="werror", action="store_false",
                    help="build mutants with -Wno-error, so that a warning alone kills none (by "
                    "default they build as the project does, warnings as errors)")
    ap.add_argument("--build-timeout", type=int, default=600, help=argparse.SUPPRESS)
    ap.add_argument("--build-jobs", type=int, default=0,
                    help="parallel jobs of each worker's first build (default: nproc / workers)")
    ap.add_argument("--workdir", help="where the copies go (default: a fresh folder in /tmp)")
    ap.add_argument("--keep", action="store_true", help="keep the copies and their logs")
    ap.add_argument("--results", help="write each mutant's outcome to this file, a line each")
    ap.add_argument("--equivalent", default=os.path.join(ROOT, EQUIVALENT),
                    help="the list of equivalent mutants (default: %s)" % EQUIVALENT)
    args = ap.parse_args()
    if args.jobs < 1 or args.sample < 0 or args.timeout < 1:
        ap.error("--jobs and --timeout take a positive number, --sample zero or more")

    files = []
    for f in args.file:
        hit = [s for s in SOURCES if f in (s, os.path.basename(s), command_of(s))]
        if not hit:
            ap.error("--file %s: not one of %s" % (f, ", ".join(SOURCES)))
        files += [h for h in hit if h not in files]
    files = [s for s in SOURCES if s in files] if files else list(SOURCES)

    original = {}
    mutants = []
    every = []
    for f in SOURCES:
        with open(os.path.join(ROOT, f)) as fh:
            original[f] = fh.read()
        ms = mutants_of(f, original[f])
        every += ms
        if f in files:
            mutants += ms
    by_id = {m.id: m for m in mutants}
    listed = read_equivalent(args.equivalent)
    # The machine-bound entries this processor tells apart: expected to die here.
    features = cpu_features()
    to_die = {i for i, (no, line) in listed.items() if expected_here(line, features) == "die"}

    # Listed mutants the rules no longer make (their line changed): the list is stale.
    known = {m.id for m in every}
    stale = [line for ident, (no, line) in listed.items() if ident not in known]

    always = []
    for f, func, rule, change, piece in ALWAYS:
        if f not in files:
            continue
        hit = [m for m in mutants if (m.file, m.func, m.rule, m.change) == (f, func, rule, change)
               and piece in m.line_text]
        if len(hit) != 1:
            print("mutate: the planted fault [%s] %s in %s of %s is made %d times, not once" %
                  (rule, change, func, f, len(hit)), file=sys.stderr)
            return 1
        always.append(hit[0])

    chosen = mutants
    if args.id:
        missing = [i for i in args.id if i not in by_id]
        if missing:
            ap.error("--id: no such mutant: %s" % ", ".join(missing))
        chosen = [by_id[i] for i in args.id]
    elif args.sample:
        rng = random.Random(args.seed)
        pick = {m.id for m in always}
        funcs = {}
        for m in mutants:
            funcs.setdefault((m.file, m.func), []).append(m)
        for key in sorted(funcs):
            if not pick & {m.id for m in funcs[key]}:
                pick.add(rng.choice(funcs[key]).id)
        rest = [m.id for m in mutants if m.id not in pick]
        rng.shuffle(rest)
        pick.update(rest[:max(0, args.sample - len(pick))])
        chosen = [m for m in mutants if m.id in pick]

    if args.list:
        for m in chosen:
            print("%s %s%s" % (m.id, m.describe(), "   [equivalent]" if m.id in listed else ""))
        for f in files:
            ms = [m for m in chosen if m.file == f]
            print("%s: %d mutants in %d functions" %
                  (f, len(ms), len({m.func for m in ms})))
        for line in stale:
            print("stale entry of %s: %s" % (EQUIVALENT, line))
        return 1 if stale else 0

    # Only the trees and tests of the sources that a chosen mutant is in.
    files = [f for f in files if any(m.file == f for m in chosen)]
    started = time.time()
    jobs = min(args.jobs, max(1, len(chosen)))
    if not args.build_jobs:
        args.build_jobs = max(1, (os.cpu_count() or 1) // jobs)
    work = args.workdir or tempfile.mkdtemp(prefix="mutate-")
    os.makedirs(work, exist_ok=True)
    tracked = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard"],
                             cwd=ROOT, capture_output=True, text=True, check=True).stdout.split()
    tracked = [t for t in tracked if os.path.isfile(os.path.join(ROOT, t)) and
               not t.startswith(("docs/", "fuzz/corpus/"))]
    workers = [Worker(work, k, files) for k in range(jobs)]
    print("mutate: %d of %d mutants of %s, %d workers, in %s" %
          (len(chosen), len(mutants), ", ".join(os.path.basename(f) for f in files), jobs, work),
          flush=True)

    # Each worker's setup error, or None; a setup that raised (its traceback
    # printed) leaves "the setup stopped".
    failed = {}

    def setup(w):
        failed[w] = "the setup stopped"
        os.makedirs(w.src, exist_ok=True)
        w.copy_tree(tracked)
        w.original = original
        failed[w] = w.setup(args)

    def interrupt(signum, frame):
        STOP.set()
        for p in list(RUNNING):
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        raise Interrupted()

    signal.signal(signal.SIGINT, interrupt)
    signal.signal(signal.SIGTERM, interrupt)
    try:
        threads = [threading.Thread(target=setup, args=(w,), daemon=True) for w in workers]
        for t in threads:
            t.start()
        for t in threads:
            while t.is_alive():
                t.join(0.5)
        err = next((w for w in workers if failed[w]), None)
        if err:
            print("mutate: %s (log: %s): no mutant was run" % (failed[err], err.log),
                  file=sys.stderr)
            return 1
        print("mutate: the unmutated tree builds and passes its tests (%.0f s)" %
              (time.time() - started), flush=True)

        # The costliest source's mutants first, so that no worker is left
        # with a long one while the others idle.
        cost = workers[0].cost
        queue = sorted(chosen, key=lambda m: cost[m.file])
        lock = threading.Lock()
        results = {}

        def work_on(w):
            while True:
                with lock:
                    if not queue or STOP.is_set():
                        return
                    m = queue.pop()
                outcome = w.try_mutant(m, args)
                if STOP.is_set():
                    return
                with lock:
                    results[m.id] = outcome
                    done = len(results)
                    if outcome is None:
                        mark = ("equivalent" if m.id in listed and m.id not in to_die
                                else "SURVIVED")
                        print("%s %s %s" % (mark, m.id, m.describe()), flush=True)
                    if done % 50 == 0:
                        print("mutate: %d of %d run, %.0f s" %
                              (done, len(chosen), time.time() - started), flush=True)

        threads = [threading.Thread(target=work_on, args=(w,), daemon=True) for w in workers]
        for t in threads:
            t.start()
        # Joined with a timeout, so that the main thread still takes signals.
        for t in threads:
            while t.is_alive():
                t.join(0.5)
    except Interrupted:
        print("mutate: interrupted", file=sys.stderr)
        return 130

    if args.results:
        with open(args.results, "w") as fh:
            for m in chosen:
                fh.write("%s\t%s\t%s\n" % (m.id, results.get(m.id) or "survived", m.describe()))
    expected = {i for i in listed if i not in to_die}
    survived = [m for m in chosen if results.get(m.id) is None and m.id not in expected]
    equivalent = [m for m in chosen if results.get(m.id) is None and m.id in expected]
    wrongly = [m for m in chosen if results.get(m.id) is not None and m.id in expected]
    print()
    for m in survived:
        print("survivor%s: %s %s" % (" (machine-bound, expected to die here)" if m.id in to_die
                                     else "", m.id, m.describe()))
    for m in wrongly:
        print("listed as equivalent but killed (%s): %s %s" % (results[m.id], m.id,
                                                               m.describe()))
    for line in stale:
        print("stale entry of %s (no such mutant now): %s" % (EQUIVALENT, line))
    print("%-45s %6s %6s %6s %6s   %s" % ("source", "total", "killed", "equiv", "surviv",
                                          "killed by warning/build/test/timeout"))
    for f in files:
        ms = [m for m in chosen if m.file == f]
        how = [results[m.id].split()[0] for m in ms if results[m.id]]
        print("%-45s %6d %6d %6d %6d   %d/%d/%d/%d" %
              (f, len(ms), len(how), sum(m in equivalent for m in ms),
               sum(m in survived for m in ms), how.count("warning"), how.count("build"),
               how.count("test"), how.count("timeout")))
    killed = sum(1 for m in chosen if results.get(m.id))
    print("mutate: %d killed of %d mutants, %d equivalent, %d survived; %.0f s with %d workers" %
          (killed, len(chosen), len(equivalent), len(survived), time.time() - started, jobs))
    if not args.keep and not args.workdir:
        shutil.rmtree(work, ignore_errors=True)
    if survived or wrongly or stale:
        print("mutate: FAILED: %d survivors not listed as equivalent, %d listed but killed, %d "
              "stale entries" % (len(survived), len(wrongly), len(stale)), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
