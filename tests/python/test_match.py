"""Matching from Python against zan match on the same lattice and options: the same result, the
same matched file, the same refusals; the lattice keeps the strengths only when it converged."""
import json

import pytest

from support import EXAMPLE, as_json, import_zan, run_zan, shared_lattice, zan_json

zan = import_zan()


def test_ring_tunes_equal_zan_match_and_the_saved_file_equals_its_output(tmp_path):
    path = shared_lattice("fodo10")
    out = tmp_path / "matched.zan"
    expected = zan_json("match", path, "--start", "periodic", "--target", "qx=2.65", "--target", "qy=2.10",
                        "--vary", "QF,QD", "--precision", "9", "-o", out)
    written = out.read_text()
    lat = zan.read(path)
    result = lat.match("periodic", {"qx": 2.65, "qy": 2.10}, ["qf", "qd"], precision=9)
    assert as_json(result) == expected
    s = lat.optics().summary  # the lattice keeps the matched strengths
    assert [s["TuneX"], s["TuneY"]] == pytest.approx([2.65, 2.10], abs=1e-8)
    assert {e.name: e.strength for e in lat.elements}["QF"] == result["knobs"]["QF"]
    lat.save(out)
    assert out.read_text() == written  # matched strengths in full, as zan match -o writes them


def test_variables_as_knobs_and_a_later_set_still_works():
    lat = zan.read(EXAMPLE)
    result = lat.match("periodic", {"qx": 10.3, "qy": 7.2}, "KQF1,KQD1", fraction=50)
    cli = zan_json("match", EXAMPLE, "--start", "periodic", "--target", "qx=10.3", "--target", "qy=7.2", "--vary",
                   "KQF1,KQD1", "--fraction", "50")
    assert as_json(result) == cli
    assert lat.variables["KQF1"] == result["knobs"]["KQF1"]
    lat.set("KQF1", 2.41)
    assert lat.optics().summary["TuneX"] > 10.3


@pytest.mark.parametrize("arguments,cli_options,message", [
    ({"start": "sideways", "targets": {"qx": 10.3}, "vary": "KQF1"}, ["--start", "sideways", "--target", "qx=10.3",
                                                                     "--vary", "KQF1"],
     'start needs initial, final, periodic, symmetric or marker:NAME of an OpticsMarker, not "sideways"'),
    ({"start": "periodic", "targets": {"zz": 1}, "vary": "KQF1"}, ["--start", "periodic", "--target", "zz=1",
                                                                   "--vary", "KQF1"], "target needs SHORT=VALUE"),
    ({"start": "periodic", "targets": {"qx": 10.3}, "vary": "NOPE"}, ["--start", "periodic", "--target", "qx=10.3",
                                                                      "--vary", "NOPE"],
     '"NOPE" is not a knob of this section; the candidates are: D1 D2'),
    ({"start": "periodic", "targets": {}, "vary": "KQF1"}, ["--start", "periodic", "--vary", "KQF1"],
     "no target selected"),
    ({"start": "periodic", "targets": {"qx": 10.3}, "vary": "KQF1", "iterations": 0},
     ["--start", "periodic", "--target", "qx=10.3", "--vary", "KQF1", "--iterations", "0"],
     "iterations needs a count from 1 to 1000000"),
])
def test_refusals_raise_value_error_with_the_command_message(arguments, cli_options, message):
    with pytest.raises(ValueError, match=message) as raised:
        zan.read(EXAMPLE).match(**arguments)
    run = run_zan("match", EXAMPLE, *cli_options)
    assert run.returncode in (1, 2)
    assert run.stderr.splitlines()[-1].replace("--", "") == f"zan match: {raised.value}"


def test_a_matching_that_does_not_converge_raises_and_leaves_the_lattice_as_it_was():
    lat = zan.read(EXAMPLE)
    before = lat.optics().summary["TuneX"]
    with pytest.raises(zan.CalculationError, match="Iteration failed") as raised:
        lat.match("periodic", {"qx": 10.9, "qy": 7.2}, "KQF1,KQD1", iterations=1, precision=20)
    assert raised.value.result["converged"] is False and raised.value.result["iterations"] >= 1
    run = run_zan("match", EXAMPLE, "--start", "periodic", "--target", "qx=10.9", "--target", "qy=7.2", "--vary",
                  "KQF1,KQD1", "--iterations", "1", "--precision", "20", "--json")
    assert run.returncode == 1 and "zan match: Iteration failed" in run.stderr
    assert as_json(raised.value.result) == json.loads(run.stdout)
    assert lat.optics().summary["TuneX"] == before and lat.variables["KQF1"] == 2.4


def test_scan_equals_zan_match_scan_and_leaves_the_lattice_as_it_was(tmp_path):
    (tmp_path / "cli").mkdir()
    expected = zan_json("match", EXAMPLE, "--start", "periodic", "--target", "qy=7.2", "--vary", "KQF1,KQD1",
                        "--scan", "qx=10.2:10.4:4", "--out", tmp_path / "cli", "--suffix", "a")
    lat = zan.read(EXAMPLE)
    result = lat.match_scan("periodic", {"qy": 7.2}, "KQF1,KQD1", ("qx", 10.2, 10.4, 4), out=tmp_path / "py",
                            suffix="a")
    assert result["file"] == str(tmp_path / "py" / "dba_ring_scan_a.txt")
    assert as_json(result["steps"]) == expected["steps"]
    table = (tmp_path / "py" / "dba_ring_scan_a.txt").read_text()
    assert table == (tmp_path / "cli" / "dba_ring_scan_a.txt").read_text()
    assert lat.variables["KQF1"] == 2.4
    # Each step is a matching of its own: the tunes of its knobs are the step's value.
    last = result["steps"][-1]
    for name, value in last["knobs"].items():
        lat.set(name, value)
    assert lat.optics().summary["TuneX"] == pytest.approx(10.4, abs=1e-6)
    assert lat.match_scan("periodic", {"qy": 7.2}, "KQF1,KQD1", ("qx", 10.2, 10.4, 2))["file"] is None


def test_scan_refusals():
    lat = zan.read(EXAMPLE)
    with pytest.raises(ValueError, match="scan needs SHORT=FROM:TO:STEPS"):
        lat.match_scan("periodic", {"qy": 7.2}, "KQF1,KQD1", ("zz", 10.2, 10.4, 4))
    with pytest.raises(ValueError, match="1 to 100000 steps"):
        lat.match_scan("periodic", {"qy": 7.2}, "KQF1,KQD1", ("qx", 10.2, 10.4, 0))
