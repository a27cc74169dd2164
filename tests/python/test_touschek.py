"""Lattice.touschek against zan touschek on the same lattice and inputs: the same outputs,
lifetimes and local acceptances, with and without tracking; unknown inputs are refused."""
import json
import math
import re

import numpy as np
import pytest

from support import EXAMPLE, import_zan, run_zan

zan = import_zan()

# The command's options in the window's units, and the same inputs as the method takes them,
# in SI with fractions.
OPTIONS = {"current": 100, "bunches": 300, "harmonic": 300, "voltage": 1.5, "ds": 0.2,
           "dpp_resolution": 0.05, "turns": 20, "coupling": 2, "pressure": 3, "gas_z": 7, "gas_n": 2}
INPUTS = {"beam_current": 0.1, "bunches": 300, "harmonic": 300, "rf_voltage": 1.5e6, "ds": 0.2,
          "momentum_resolution": 0.0005, "turns": 20, "coupling_ratio": 0.02, "gas_pressure": 3e-7, "gas_z": 7,
          "gas_n": 2}


def cli(tmp_path, *extra):
    options = []
    for key, value in OPTIONS.items():
        options += ["--" + key.replace("_", "-"), str(value)]
    run = run_zan("touschek", EXAMPLE, *options, "--out", tmp_path, "--json", *extra)
    assert run.returncode == 0, run.stderr
    return json.loads(run.stdout)


@pytest.mark.parametrize("track", [False, True])
def test_touschek_equals_the_command(tmp_path, track):
    want = cli(tmp_path, *(["--track", "--threads", "2"] if track else []))
    got = zan.read(EXAMPLE).touschek(track=track, threads=1, **INPUTS)
    assert got["outputs"] == want["outputs"]
    assert got["parameters"] == want["parameters"]
    for key in ("lifetime_linear_h", "lifetime_dynamic_h", "touschek_linear_h", "touschek_dynamic_h",
                "gas_elastic_h", "gas_bremsstrahlung_h"):
        assert got[key] == want[key], key
    samples = got["samples"]
    assert list(samples["s"]) == [x["s"] for x in want["samples"]]
    assert list(samples["ma_lin"]) == [x["ma_lin"] for x in want["samples"]]
    if track:
        assert list(samples["ma_pos"]) == [x["ma_pos"] for x in want["samples"]]
        assert np.all(samples["ma_neg"] <= 0)
    else:
        assert got["lifetime_dynamic_h"] is None and all(math.isnan(x) for x in samples["ma_pos"])
    assert not got["optics_failed"]


def test_touschek_refuses_unknown_and_bad_inputs():
    lat = zan.read(EXAMPLE)
    with pytest.raises(TypeError):
        lat.touschek(curent=5)
    with pytest.raises(TypeError, match="'rf_voltage' and 'harmonic'"):
        lat.touschek(beam_current=5)
    with pytest.raises(ValueError):
        lat.touschek(beam_current=float("nan"), rf_voltage=1.5e6, harmonic=300)


@pytest.mark.parametrize("old, new", [("coupling", "coupling_ratio (a fraction)"), ("current", "beam_current (in A)"),
                                      ("voltage", "rf_voltage (in V)"),
                                      ("dpp_resolution", "momentum_resolution (a fraction)"),
                                      ("pressure", "gas_pressure (in Pa)")])
def test_inputs_of_the_window_units_fail_loudly(old, new):
    # An old call in percent, mA, MV or pbar would otherwise be silently 100 or more times off.
    with pytest.raises(TypeError, match=re.escape(f"takes {new} instead of '{old}'")):
        zan.read(EXAMPLE).touschek(rf_voltage=1.5e6, harmonic=300, **{old: 1})


def test_parameters_are_si_twins_of_the_window_outputs():
    got = zan.read(EXAMPLE).touschek(rf_voltage=1.5e6, harmonic=300)
    o, p = got["outputs"], got["parameters"]
    assert p["energy_spread"] == pytest.approx(o["rms energy spread [%]"] / 100, rel=1e-15)
    assert p["momentum_acceptance"] == pytest.approx(o["Momentum acceptance [%]"] / 100, rel=1e-15)
    assert p["bunch_length"] == pytest.approx(o["rms bunch length [mm]"] / 1000, rel=1e-15)
    assert p["energy_loss_eV"] == pytest.approx(o["Energy loss per turn [MeV]"] * 1e6, rel=1e-15)
    assert p["emittance_x"] == pytest.approx(o["Horizontal emittance [nm rad]"] * 1e-9, rel=1e-15)
    # The bunch charge from its definition: I T0 / bunches with T0 = C / c (the default 1 mA, 1 bunch).
    assert p["bunch_charge"] == pytest.approx(1e-3 * p["circumference"] / 299792458.0, rel=1e-6)


def test_zan_touschek_reports_the_linear_lifetime_on_ctrl_c(tmp_path):
    # The program: a tracking of 10000 turns at every sample, ended by SIGINT.
    import signal
    import subprocess
    import time
    from support import BUILD
    program = BUILD / "cli" / "zan"
    if not program.exists():
        pytest.skip(f"the zan program is not built in {program.parent}")
    run = subprocess.Popen([str(program), "touschek", str(EXAMPLE), "--voltage", "1.5", "--harmonic", "300",
                            "--turns", "10000", "--ds", "0.05", "--track", "--out", str(tmp_path), "--json"],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    time.sleep(1.0)
    run.send_signal(signal.SIGINT)
    out, err = run.communicate(timeout=60)
    assert run.returncode == 1, err
    assert "interrupted;" in err and "samples tracked" in err
    d = json.loads(out)
    assert d["touschek_dynamic_h"] is None and d["touschek_linear_h"] > 0
