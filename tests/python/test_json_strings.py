"""Hostile strings in lattice titles, element names and file names come out of every command's
--json (and the JSON optics table) as valid JSON that Python's json reads: quotes and
backslashes escaped, control characters as escapes, bytes that are not UTF-8 as U+FFFD, long
texts whole."""
import json
import os
import subprocess

import pytest

from support import BUILD, EXAMPLE

PROGRAM = BUILD / "cli" / "zan"

# (label, bytes of a name); names keep at most 15 characters, so these are short.
HOSTILE = [
    ("quote", b'Q"F'),
    ("backslash", b"Q\\F\\"),
    ("controls", b"Q\x01\x1f\x7fF"),
    ("terminal_escape", b"Q\x1b[1mF"),
    ("not_utf8", b"Q\xff\xfeF"),
    ("cut_utf8", b"Q\xe2\x82"),
    ("utf8", "Q\u00e9\u20ac".encode()),
]
LONG_TITLE = b'"\\ long title \x01 ' + b"x" * 20000


def expected(raw):
    """A text as JSON must carry it: every byte that is not UTF-8 replaced by U+FFFD."""
    return raw.decode("utf-8", "replace")


def expected_name(raw):
    """An element name as JSON must carry it: the reader keeps names in ASCII capitals."""
    return expected(raw.upper())


def lattice_text(name, title):
    return (b"{com " + title + b" com}\nEnergy = 1.5;\nD1 : Drift, L = 0.5;\n"
            + name + b" : Quadrupole, L = 0.2, K = 1.2;\nQD : Quadrupole, L = 0.2, K = -1.2;\n"
            b"B : Bending, L = 1.0, T = 22.5;\nS" + name + b" : Sextupole, L = 0.1, K = 5;\n"
            b"SD : Sextupole, L = 0.1, K = -5;\n"
            b"CELL : " + name + b", D1, S" + name + b", B, D1, QD, SD, D1, B, D1;\nRING : 8*CELL;\n")


def zan(*words):
    if not PROGRAM.exists():
        pytest.skip(f"the zan program is not built in {PROGRAM.parent}")
    return subprocess.run([os.fsencode(PROGRAM), *[w if isinstance(w, bytes) else os.fsencode(str(w)) for w in words]],
                          capture_output=True, timeout=300)


def json_of(run):
    """The one JSON object on standard output, read by Python's json from the raw bytes."""
    return json.loads(run.stdout.decode("utf-8"))


@pytest.fixture(params=HOSTILE, ids=[label for label, _ in HOSTILE])
def ring(request, tmp_path):
    label, name = request.param
    directory = os.fsencode(tmp_path)
    path = directory + b"/ring_" + name + b".zan"
    with open(path, "wb") as f:
        f.write(lattice_text(name, name + LONG_TITLE))
    return name, path, directory


# Every command with --json that reads a lattice, with options that keep it short.
COMMANDS = [
    ["rdt"],
    ["track", "--turns", "64"],
    ["adts", "--steps", "2", "--turns", "64"],
    ["da", "--plane", "xy", "--grid", "1,1", "--turns", "10"],
    ["offmomentum", "--steps", "4"],
    ["orbit"],
    ["touschek", "--voltage", "1", "--harmonic", "1"],
]


@pytest.mark.parametrize("words", COMMANDS, ids=[w[0] for w in COMMANDS])
def test_commands_print_valid_json(ring, words):
    name, path, directory = ring
    run = zan(words[0], path, *words[1:], "--out", directory, "--json") if words[0] in ("adts", "da", "offmomentum", "touschek") \
        else zan(words[0], path, *words[1:], "--json")
    assert run.returncode == 0, run.stderr
    assert isinstance(json_of(run), dict)


def test_names_round_trip(ring):
    name, path, directory = ring
    geometry = zan("geometry", path, "--out", directory, "--json")
    assert geometry.returncode == 0, geometry.stderr
    names = {e["name"] for e in json_of(geometry)["elements"]}
    assert expected_name(name) in names and expected_name(b"S" + name) in names

    chroma = zan("chroma", path, "--families", b"S" + name + b",SD", "--target", "1,1", "--json")
    assert chroma.returncode == 0, chroma.stderr
    assert list(json_of(chroma)["families"]) == [expected_name(b"S" + name), "SD"]

    match = zan("match", path, "--start", "periodic", "--target", "qx=2.3", "--vary", name + b",QD", "--json")
    assert match.returncode in (0, 1), match.stderr
    assert list(json_of(match)["knobs"]) == [expected_name(name), "QD"]

    scan = zan("match", path, "--start", "periodic", "--vary", name + b",QD", "--scan", "qx=2.2:2.3:2",
               "--out", directory, "--json")
    assert scan.returncode in (0, 1), scan.stderr
    assert json_of(scan)["file"] == expected(path[:-len(b".zan")] + b"_scan.txt")


def test_json_optics_table(ring):
    name, path, directory = ring
    run = zan("optics", path, "--out", directory, "--table", "json")
    assert run.returncode == 0, run.stderr
    table = directory + b"/ring_" + name.split(b".")[0] + b"_optics.json"
    with open(table, "rb") as f:
        data = json.loads(f.read().decode("utf-8"))
    assert data["title"] == expected(name + LONG_TITLE)
    assert data["lattice"] == expected(path)
    assert expected_name(name) in data["optics"]["NAME"]
