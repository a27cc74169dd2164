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


def device_ring(monitor, horizontal, vertical):
    """Eight FODO cells with a monitor and two correctors after every quadrupole."""
    devices = f"{monitor}, {horizontal}, {vertical}"
    return ("Energy = 1.5;\n"
            "D: Drift, L = 0.6; QF: Quadrupole, L = 0.25, K = 1.4; QD: Quadrupole, L = 0.25, K = -1.3;\n"
            "B: Bending, L = 1.0, T = 22.5;\n"
            f"{monitor}: Monitor; {horizontal}: H-Corrector; {vertical}: V-Corrector;\n"
            f"CELL: QF, {devices}, D, B, D, QD, {devices}, D, B, D;\nRING: 8*CELL;\n")


def test_orbit_correction_by_kind_equals_the_ring_named_mon_ch_cv(tmp_path):
    results = []
    for names in (("BPM", "HC", "VC"), ("MON", "CH", "CV")):
        path = tmp_path / f"{names[0]}.zan"
        path.write_text(device_ring(*names))
        results.append(zan.read(path).orbit({"quad-dx": 30, "quad-dy": 30}, seed=7, correct=True))
    named, renamed = results
    assert named == renamed
    assert named["after"]["x_rms_mm"] < 1e-6 and named["after"]["y_rms_mm"] < 1e-6
    assert named["before"]["x_rms_mm"] > 1e-3
