"""Helpers of the tests of the Python module: where the build, the zan program and the shared
reference are, and runs of zan optics whose tables the module must reproduce.

The module is taken from the build tree (ZAN_BUILD_DIR, default build/release); the tests skip
with the reason when it was not built there.

The zan program of the same build gives the numbers the module must reproduce; the shared
reference (ZAN_SHARED_DIR, default ../shared) gives independent ones, and tests that need it
skip when it is absent.
"""
import json
import math
import os
import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(os.environ.get("ZAN_BUILD_DIR", ROOT / "build" / "release"))
SHARED = pathlib.Path(os.environ.get("ZAN_SHARED_DIR", ROOT.parent / "shared"))
EXAMPLE = ROOT / "examples" / "dba_ring.zan"

sys.path.insert(0, str(BUILD / "python"))


def import_zan():
    """The module zan of the build, or a skip of the calling test file when it was not built
    (a module that was built but does not import is an error)."""
    if not list((BUILD / "python" / "zan").glob("_zan*")):
        pytest.skip(f"the Python module zan is not built in {BUILD / 'python'}", allow_module_level=True)
    import zan
    return zan


# The files hold 12 significant digits: a module number is the file's when it rounds to it.
DIGITS = 12


def as_written(value):
    """The number as the table files write it (None for what JSON writes as null)."""
    return float(f"{value:.{DIGITS}g}") if math.isfinite(value) else None


def shared_lattice(name):
    """A lattice of the shared reference set, or a skip when the set is absent."""
    path = SHARED / "lattices" / f"{name}.zan"
    if not path.exists():
        pytest.skip(f"shared reference lattices not found in {SHARED}")
    return path


def reference(name):
    """The parsed JSON (or the path of another file) of the shared reference, or a skip."""
    path = SHARED / "reference" / name
    if not path.exists():
        pytest.skip(f"shared reference data not found in {SHARED}")
    return json.loads(path.read_text()) if path.suffix == ".json" else path


def run_zan(*args):
    program = BUILD / "cli" / "zan"
    if not program.exists():
        pytest.skip(f"the zan program is not built in {program.parent}")
    return subprocess.run([str(program), *map(str, args)], capture_output=True, text=True, timeout=300)


def cli_optics(lattice, out, fmt, *options):
    """Runs zan optics with --table FMT into `out`: the text of the table file and the run."""
    run = run_zan("optics", lattice, "--out", out, "--table", fmt, *options)
    path = pathlib.Path(out) / (pathlib.Path(lattice).name.split(".")[0] + f"_optics.{fmt}")
    assert path.exists(), run.stderr
    return path.read_text(), run


def cli_json(lattice, out, *options):
    text, run = cli_optics(lattice, out, "json", *options)
    return json.loads(text), run


def zan_json(*args):
    """The JSON object a zan command prints with --json (the command must succeed)."""
    run = run_zan(*args, "--json")
    assert run.returncode == 0, run.stderr
    return json.loads(run.stdout)


def as_json(value):
    """A module result as the command's JSON holds it: numpy arrays as lists, tuples as lists and
    NaN as None (JSON null); numbers exact, since the commands print shortest round-trip decimals."""
    if isinstance(value, dict):
        return {key: as_json(item) for key, item in value.items()}
    if hasattr(value, "tolist"):
        value = value.tolist()
    if isinstance(value, (list, tuple)):
        return [as_json(item) for item in value]
    if isinstance(value, float) and math.isnan(value):
        return None
    return value
