"""zan.read_moga: a result directory of zan moga read into columns, on a small directory
written here by hand (two families, two objectives, one failed individual, a torn last line);
Lattice.moga: the study of zan moga in memory, with its options and checks."""
import json
import math
import re

import pytest

from support import ROOT, import_zan, run_zan

zan = import_zan()


def _record(generation, index, sh, oc, da, lifetime):
    ok = da is not None
    return {"generation": generation, "index": index, "variables": {"SH": sh, "OC": oc}, "ok": ok,
            "reason": None if ok else "chromaticity correction failed",
            "objectives": {"da": da, "lifetime": lifetime}, "chroma": {"SF": 1.0, "SD": -2.0}}


def _directory(tmp_path):
    records = [_record(0, 0, 1.5, 40.0, 170.0, 5900.0), _record(0, 1, 2.5, 60.0, None, None),
               _record(1, 2, 2.0, 45.0, 180.0, 5950.0)]
    start = {"ok": True, "reason": None, "objectives": {"da": 174.0, "lifetime": 5936.0},
             "chroma": {"SF": 1.0, "SD": -2.0}, "variables": {"SH": 2.0, "OC": 50.0}}
    front = {"objectives": ["da", "lifetime"], "hypervolume_reference": [0.0, 0.0],
             "hypervolume": [1003000.0, 1071000.0], "start": start, "front": [records[2]]}
    (tmp_path / "front.json").write_text(json.dumps(front))
    lines = "".join(json.dumps(r) + "\n" for r in records) + '{"generation": 2, "ind'
    (tmp_path / "evaluations.jsonl").write_text(lines)
    return tmp_path


def test_read_moga_gives_columns_of_every_evaluation_and_the_front(tmp_path):
    result = zan.read_moga(_directory(tmp_path))
    assert result.objectives == ["da", "lifetime"]
    assert result.families == ["SH", "OC"]
    assert list(result.evaluations["index"]) == [0, 1, 2]
    assert list(result.evaluations["ok"]) == [True, False, True]
    assert list(result.evaluations["SH"]) == [1.5, 2.5, 2.0]
    assert result.evaluations["da"][0] == 170.0 and math.isnan(result.evaluations["da"][1])
    assert list(result.front["index"]) == [2]
    assert result.front["lifetime"][0] == 5950.0
    assert result.start["variables"]["SH"] == 2.0
    assert result.hypervolume == [1003000.0, 1071000.0]


def test_read_moga_to_pandas(tmp_path):
    frame = zan.read_moga(_directory(tmp_path)).evaluations.to_pandas()
    assert list(frame.columns) == ["generation", "index", "ok", "SH", "OC", "da", "lifetime"]
    assert len(frame) == 3


# The example ring with a harmonic sextupole SH and an octupole OC in every straight (the ring
# of the zan moga tests).
MOGA_RING = ROOT / "tests" / "data" / "moga_ring.zan"
# A small study: quick objectives without the lifetime's RF options.
STUDY = dict(target=(1, 1), population=8, generations=2, seed=5, turns=20, grid=(3, 3))


def test_lattice_moga_gives_what_zan_moga_writes(tmp_path):
    got = zan.read(MOGA_RING).moga(["SH", "OC"], ("SF", "SD"), objectives=("da", "rdt"),
                                   bounds={"OC": (-100.0, 100.0)}, threads=1, **STUDY)
    run = run_zan("moga", MOGA_RING, "--vary", "SH,OC", "--correct-chroma", "SF,SD", "--objectives", "da,rdt",
                  "--bounds", "OC=-100.0:100.0", "--target", "1,1", "--population", "8", "--generations", "2",
                  "--seed", "5", "--turns", "20", "--grid", "3,3", "--threads", "2", "--out", tmp_path)
    assert run.returncode == 0, run.stderr
    written = zan.read_moga(tmp_path)
    assert got.objectives == written.objectives == ["da", "rdt"]
    assert got.families == written.families == ["SH", "OC"]
    assert len(got.evaluations["index"]) == 8 * 3
    for table, expected in ((got.evaluations, written.evaluations), (got.front, written.front)):
        assert list(table) == list(expected)
        for name in expected:
            assert list(table[name]) == list(expected[name]), name
    assert got.start == written.start
    assert got.hypervolume == written.hypervolume
    assert list(got.front.to_pandas().columns) == ["generation", "index", "ok", "SH", "OC", "da", "rdt"]


@pytest.mark.parametrize("options,message", [
    (dict(objectives=("da", "speed")), 'unknown objective "speed"'),
    (dict(objectives=("da", "lifetime")), "--voltage and --harmonic are required with the lifetime objective"),
    (dict(population=10), "multiple of 4"),
    (dict(bounds={"SH": (3, 1)}), "empty or reversed"),
    (dict(grid=(3, 30)), "--grid"),
    (dict(range=0), "--range"),
    (dict(colour="red"), "--colour"),
    (dict(vary="QF1"), "QF1 is not a sextupole or octupole family"),
    (dict(correct_chroma="SF"), "--correct-chroma needs two sextupole families"),
])
def test_lattice_moga_refuses_what_zan_moga_refuses(options, message):
    arguments = dict(STUDY, vary="SH,OC", correct_chroma="SF,SD", objectives=("da", "rdt"))
    arguments.update(options)
    with pytest.raises(ValueError, match=re.escape(message)):
        zan.read(MOGA_RING).moga(**arguments)
