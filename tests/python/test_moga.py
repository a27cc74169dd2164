"""zan.read_moga: a result directory of zan moga read into columns, on a small directory
written here by hand (two families, two objectives, one failed individual, a torn last line)."""
import json
import math

from support import import_zan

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
