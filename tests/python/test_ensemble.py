"""Lattice.ensemble and zan.read_ensemble: the same records as zan ensemble writes, columns and
to_pandas, a torn last line left out, and bad options refused."""
import json

import pytest

from support import EXAMPLE, import_zan, run_zan

zan = import_zan()

OPTIONS = dict(quad_dx=30, quad_dy=30, correct=True, da=True, da_turns=16, da_grid="3,2")
WORDS = ["--quad-dx", "30", "--quad-dy", "30", "--correct", "--da", "--da-turns", "16", "--da-grid", "3,2"]


def without_timing(record):
    return {k: v for k, v in record.items() if k != "elapsed_s"}


def test_same_records_as_the_command_and_read_back(tmp_path):
    out = tmp_path / "run"
    run = run_zan("ensemble", str(EXAMPLE), "--seeds", "3", "--first-seed", "4", *WORDS, "--out", str(out))
    assert run.returncode == 0, run.stderr
    ensemble = zan.read(EXAMPLE).ensemble(3, first_seed=4, threads=2, **OPTIONS)
    read = zan.read_ensemble(out)
    assert [without_timing(r) for r in read.records] == ensemble.records
    assert list(ensemble.columns["seed"]) == [4, 5, 6]
    assert ensemble.columns["ok"].all()
    after, before = ensemble.columns["after.x_rms_mm"], ensemble.columns["before.x_rms_mm"]
    assert (after < before).all()
    assert read.summary["seeds"] == 3 and "lattice_sha256" in read.study
    frame = read.to_pandas()
    assert list(frame.index) == [4, 5, 6]
    assert frame["optics.Q1"].iloc[0] == read.records[0]["optics"]["Q1"]


def test_a_torn_last_line_is_left_out(tmp_path):
    out = tmp_path / "run"
    assert run_zan("ensemble", str(EXAMPLE), "--seeds", "2", *WORDS, "--out", str(out)).returncode == 0
    with open(out / "seeds.jsonl", "a") as f:
        f.write('{"seed": 3, "ok": tr')
    assert len(zan.read_ensemble(out)) == 2


@pytest.mark.parametrize("options, message", [
    (dict(quad_dx="abc"), "--quad-dx needs a number"),
    (dict(da_plane="xz"), "--da-plane must be"),
    (dict(no_such_option=1), "unknown option --no-such-option"),
    (dict(touschek=True, voltage=1.5), "--voltage and --harmonic are required with --touschek"),
])
def test_bad_options(options, message):
    with pytest.raises(ValueError, match=message):
        zan.read(EXAMPLE).ensemble(1, **options)


def test_no_seeds():
    with pytest.raises(ValueError, match="at least 1"):
        zan.read(EXAMPLE).ensemble(0)
