# SPDX-License-Identifier: MIT
"""The typing stub of the extension and the annotations of the pure-Python
modules say what the package really takes and returns: every function's
parameters and defaults, every record's fields."""

import ast
import inspect
import json
import typing
from pathlib import Path

import pytest

import tarnel
from conftest import run_tool

PACKAGE = Path(tarnel.__file__).parent


def stub(name):
    return ast.parse((PACKAGE / f"{name}.pyi").read_text())


def stub_parameters(function):
    """[(name, default or inspect.Parameter.empty, keyword-only)] of a stub's def, without self."""
    args = function.args
    positional = args.posonlyargs + args.args
    defaults = [inspect.Parameter.empty] * (len(positional) - len(args.defaults)) + [
        ast.literal_eval(d) for d in args.defaults]
    found = [(a.arg, d, False) for a, d in zip(positional, defaults)]
    found += [(a.arg, inspect.Parameter.empty if d is None else ast.literal_eval(d), True)
              for a, d in zip(args.kwonlyargs, args.kw_defaults)]
    return [p for p in found if p[0] != "self"]


def split_top_level(text):
    parts, depth, start = [], 0, 0
    for k, char in enumerate(text):
        depth += char in "([{" and 1 or (char in ")]}" and -1 or 0)
        if char == "," and depth == 0:
            parts.append(text[start:k])
            start = k + 1
    return [p.strip() for p in parts + [text[start:]] if p.strip()]


def runtime_parameters(thing):
    """The same from a function: pybind11's signature line, or inspect for Python code."""
    if inspect.isfunction(thing):
        return [(p.name, p.default, p.kind is p.KEYWORD_ONLY)
                for p in inspect.signature(thing).parameters.values() if p.name != "self"]
    line = thing.__doc__.splitlines()[0]
    inside = line[line.index("(") + 1:line.rindex(") ->")]
    found = []
    for part in split_top_level(inside):
        name, _, default = part.partition("=")
        name = name.split(":")[0].strip()
        if name != "self":
            found.append((name, ast.literal_eval(default.strip()) if default else inspect.Parameter.empty,
                          False))
    return found


def defs(tree):
    """(qualified name, def node) of each function and method, properties left out."""
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            yield node.name, node
        elif isinstance(node, ast.ClassDef):
            for item in node.body:
                if isinstance(item, ast.FunctionDef) and not item.decorator_list and (
                        not item.name.startswith("__") or item.name == "__init__"):
                    yield f"{node.name}.{item.name}", item


def resolve(module, qualified):
    thing = module
    for part in qualified.split("."):
        thing = getattr(thing, part)
    return thing


CASES = [(tarnel._tarnel, name, node) for name, node in defs(stub("_tarnel"))
         if not name.startswith(("AntiFake.__enter__", "Rectifier.__enter__"))]


# A stub writes `...` for the library's defaults (tarnel.h), which it does not repeat.
LIBRARY_DEFAULTS = (tarnel._tarnel.DEFAULT_CENTRE, tarnel._tarnel.FRAME_SIZE)


@pytest.mark.parametrize("module,name,node", CASES, ids=[c[1] for c in CASES])
def test_each_stub_matches_the_function(module, name, node):
    runtime = runtime_parameters(resolve(module, name))
    stubbed = [(name, default, keyword) if default is not Ellipsis or
               len(runtime) <= k or runtime[k][1] not in LIBRARY_DEFAULTS
               else (name, runtime[k][1], keyword)
               for k, (name, default, keyword) in enumerate(stub_parameters(node))]
    assert stubbed == runtime


def test_only_the_extension_has_a_stub():
    assert sorted(path.name for path in PACKAGE.rglob("*.pyi")) == ["_tarnel.pyi"]


def test_every_public_function_has_a_stub_or_annotations():
    stubbed = {name for name, _ in defs(stub("_tarnel"))}
    for name in tarnel.__all__:
        thing = getattr(tarnel, name)
        if not callable(thing) or isinstance(thing, type):
            continue
        if inspect.isfunction(thing):  # pure Python: annotated where it is written
            assert all(p.annotation is not p.empty for p in
                       inspect.signature(thing).parameters.values()), name
            assert inspect.signature(thing).return_annotation is not inspect.Signature.empty
        else:
            assert name in stubbed, name


def test_records_annotate_the_real_fields(pairs, tmp_path):
    for name in dir(tarnel._results):
        runtime = getattr(tarnel._results, name)
        if isinstance(runtime, type) and issubclass(runtime, tuple) and hasattr(runtime, "_fields"):
            assert list(runtime.__annotations__) == list(runtime._fields), name
    analyze = typing.get_type_hints(tarnel.AnalyzeRecord)
    assert list(analyze) == list(tarnel.analyze(*map(str, pairs["live"])))
    manifest = tmp_path / "pairs.csv"
    manifest.write_text(f"{pairs['live'][0]},{pairs['live'][1]},live\nmissing.raw,gone.raw\n")
    rows = [json.loads(line) for line in run_tool(
        "batch", manifest, "--format", "jsonl", "--quiet", check=False).stdout.splitlines()]
    hints = typing.get_type_hints(tarnel.BatchRow)
    assert list(hints) == list(rows[0]) == list(rows[1])
    # What a failed row leaves None is declared Optional, and nothing else is.
    assert rows[1]["status"] == "error"
    for field, value in rows[1].items():
        takes_none = type(None) in typing.get_args(hints[field])
        assert takes_none == (value is None), field
