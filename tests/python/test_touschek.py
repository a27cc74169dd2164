"""Lattice.touschek against zan touschek on the same lattice and inputs: the same outputs,
lifetimes and local acceptances, with and without tracking; unknown inputs are refused."""
import json
import math

import numpy as np
import pytest

from support import EXAMPLE, import_zan, run_zan

zan = import_zan()

INPUTS = {"current": 100, "bunches": 300, "harmonic": 300, "voltage": 1.5, "ds": 0.2,
          "dpp_resolution": 0.05, "turns": 20, "coupling": 2, "pressure": 3, "gas_z": 7, "gas_n": 2}


def cli(tmp_path, *extra):
    options = []
    for key, value in INPUTS.items():
        options += ["--" + key.replace("_", "-"), str(value)]
    run = run_zan("touschek", EXAMPLE, *options, "--out", tmp_path, "--json", *extra)
    assert run.returncode == 0, run.stderr
    return json.loads(run.stdout)


@pytest.mark.parametrize("track", [False, True])
def test_touschek_equals_the_command(tmp_path, track):
    want = cli(tmp_path, *(["--track", "--threads", "2"] if track else []))
    got = zan.read(EXAMPLE).touschek(track=track, threads=1, **INPUTS)
    assert got["outputs"] == want["outputs"]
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
    with pytest.raises(TypeError, match="'voltage' and 'harmonic'"):
        lat.touschek(current=5)
    with pytest.raises(ValueError):
        lat.touschek(current=float("nan"), voltage=1.5, harmonic=300)


def test_touschek_raises_without_rf_bucket_and_limits_the_acceptance():
    lat = zan.read(EXAMPLE)
    with pytest.raises(zan.CalculationError, match="no RF bucket: the voltage 0.01 MV is below the energy loss"):
        lat.touschek(voltage=0.01, harmonic=300)
    got = lat.touschek(voltage=100, harmonic=1)  # a bucket height of some 270 %
    assert got["gas_bremsstrahlung_h"] is None
    assert got["outputs"]["Gas bremsstrahlung T [h]"] is None
    assert any("bremsstrahlung formula ends" in w for w in got["warnings"])
    assert got["lifetime_linear_h"] > 0 and got["touschek_linear_h"] > 0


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
