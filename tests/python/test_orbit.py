"""Lattice.orbit and Lattice.coupling: the same numbers as zan orbit and zan coupling, the
correction's reduction of the orbit, and their refusals."""
import json

import pytest

from support import EXAMPLE, SHARED, import_zan, run_zan

zan = import_zan()

HMBA = SHARED / "lattices" / "hmba.zan"


@pytest.fixture
def hmba():
    if not HMBA.exists():
        pytest.skip(f"shared lattices not found in {SHARED}")
    return zan.read(HMBA)


def test_orbit_is_that_of_zan_orbit_and_correction_reduces_it(hmba):
    result = hmba.orbit({"quad-dx": 30, "quad-dy": 30}, seed=7, correct=True)
    run = run_zan("orbit", HMBA, "--seed", "7", "--quad-dx", "30", "--quad-dy", "30", "--correct", "--json")
    assert run.returncode == 0, run.stderr
    cli = json.loads(run.stdout)
    assert result["before"] == cli["before"] and result["after"] == cli["after"]
    assert result["singular_values"] == cli["singular_values"]
    for p in ("x", "y"):
        assert result["after"][f"{p}_rms_mm"] < result["before"][f"{p}_rms_mm"] / 10
    assert any("corrector" in note for note in result["notes"])
    plain = hmba.orbit({"quad-dx": 30, "quad-dy": 30}, seed=7)
    assert plain["after"] is None and plain["before"] == result["before"]


def test_orbit_refusals(hmba):
    with pytest.raises(ValueError, match="unknown misalignment"):
        hmba.orbit({"quad-dz": 1})
    with pytest.raises(zan.CalculationError, match="no closed orbit"):
        hmba.orbit({"quad-dx": 1e12}, cut=1)


def test_coupling_is_the_text_of_zan_coupling():
    lattice = zan.read(EXAMPLE)
    result = lattice.coupling()
    assert result["decomposed"] and result["coupling_angle_deg"] == 0.0
    assert result["text"] == run_zan("coupling", EXAMPLE).stdout
    assert 0.0 <= result["tunes"][0] <= 0.25 and result["beta"][0] > 0
