"""The module's optics of shared reference rings against the independent reference numbers,
within the tolerances each reference file states (and gives the reasons for)."""
import csv

import pytest

from support import import_zan, reference, shared_lattice

zan = import_zan()

RINGS = ["fodo10", "dba"]


@pytest.mark.parametrize("name", RINGS)
def test_lattice_parameters(name):
    ref = reference(f"{name}.json")
    expected, tol = ref["expected"], ref["tolerances"]
    lat = zan.read(shared_lattice(name))
    assert len(lat.positions.s) == ref["counts"]["positions"]
    s = lat.optics().summary
    assert s["TuneX"] == pytest.approx(expected["tune_x"], abs=tol["tunes_abs"])
    assert s["TuneY"] == pytest.approx(expected["tune_y"], abs=tol["tunes_abs"])
    assert s["ChromX"] == pytest.approx(expected["natural_chromaticity_x"], abs=tol["chromaticities_abs"])
    assert s["ChromY"] == pytest.approx(expected["natural_chromaticity_y"], abs=tol["chromaticities_abs"])
    assert s["Length"] == pytest.approx(expected["length_m"], rel=1e-12)  # sums of the file's lengths
    assert s["Angle"] == pytest.approx(expected["angle_deg"], rel=1e-12)
    rad, beam = tol["radiation_integrals_rel"], tol["emittance_Jx_U0_spread_damping_rel"]
    for label, key in [("I1", "I1_m"), ("I2", "I2_per_m"), ("I3", "I3_per_m2"), ("I4", "I4_per_m"),
                       ("I5", "I5_per_m")]:
        assert s[label] == pytest.approx(expected[key], rel=rad), label
    # The summary is in the units of the parameter table.
    assert s["Alpha"] * 1e-3 == pytest.approx(expected["momentum_compaction"], rel=rad)
    assert s["Jx"] == pytest.approx(expected["Jx"], rel=beam)
    assert s["dE/turn"] == pytest.approx(expected["U0_keV"], rel=beam)
    assert s["EmitXo"] * 1e-9 == pytest.approx(expected["emittance_x_m_rad"], rel=beam)
    assert s["Espread"] * 1e-3 == pytest.approx(expected["energy_spread_rel"], rel=beam)
    taus = [s["TauX"] * 1e-3, s["TauY"] * 1e-3, s["TauE"] * 1e-3]
    assert taus == pytest.approx(expected["damping_times_s"], rel=beam)


@pytest.mark.parametrize("name", RINGS)
def test_chromaticity_with_sextupoles(name):
    ref = reference(f"{name}.json")
    s = zan.read(shared_lattice(name)).optics(nonlinear=True).summary
    tol = ref["tolerances"]["chromaticities_abs"]
    assert s["ChromX"] == pytest.approx(ref["expected"]["chromaticity_with_sextupoles_x"], abs=tol)
    assert s["ChromY"] == pytest.approx(ref["expected"]["chromaticity_with_sextupoles_y"], abs=tol)


@pytest.mark.parametrize("name", RINGS)
def test_optics_at_every_position(name):
    ref = reference(f"{name}.json")
    tol = ref["tolerances"]
    rows = list(csv.DictReader(reference(f"{name}_optics.csv").open()))
    table = zan.read(shared_lattice(name)).optics().table
    assert len(table["S"]) == len(rows)
    rel, dispersion, phase = tol["optics_functions_rel"], tol["dispersion_abs_m"], tol["tunes_abs"]
    for row in rows:
        j = int(row["position"])
        assert table["NAME"][j] == row["name"]
        assert table["S"][j] == pytest.approx(float(row["s_m"]), abs=1e-9)
        assert table["BETX"][j] == pytest.approx(float(row["betax_m"]), rel=rel)
        assert table["BETY"][j] == pytest.approx(float(row["betay_m"]), rel=rel)
        # Alphas pass through zero: relative to at least 1 (their natural scale).
        for column, key in [("ALFX", "alfx"), ("ALFY", "alfy")]:
            assert table[column][j] == pytest.approx(float(row[key]), abs=rel * max(1.0, abs(float(row[key]))))
        for column, key in [("DX", "etax_m"), ("DPX", "etaxp")]:
            assert table[column][j] == pytest.approx(float(row[key]), abs=max(dispersion, rel * abs(float(row[key]))))
        assert table["MUX"][j] == pytest.approx(float(row["mux_2pi"]), abs=phase)
        assert table["MUY"][j] == pytest.approx(float(row["muy_2pi"]), abs=phase)
