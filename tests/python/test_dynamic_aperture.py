"""Lattice.dynamic_aperture against zan da on the same lattice and grid, and its wrong arguments."""
import json

import pytest

from support import EXAMPLE, import_zan, run_zan

zan = import_zan()


@pytest.fixture
def lat():
    return zan.read(EXAMPLE)


def test_explicit_grid_equals_zan_da(lat):
    args = ["--plane", "xdp", "--turns", "200", "--x-range", "-20:20", "--y-range", "-2:2", "--cells", "21,9",
            "--aperture", "30,30", "--no-element-apertures", "--json"]
    want = json.loads(run_zan("da", EXAMPLE, *args).stdout)
    got = lat.dynamic_aperture(plane="xdp", turns=200, x_range=(-20, 20), y_range=(-2, 2), cells=(21, 9),
                               aperture=(30, 30), element_apertures=False, threads=1)
    assert got["survived"] == want["survived"]
    for key in ("x_mm", "x", "dpp_percent", "dpp"):
        assert list(got[key]) == want[key], key
    assert "h" not in got and "y" not in got
    assert got["surviving_fraction"] == want["surviving_fraction"] and got["area_mm_percent"] == want["area_mm_percent"]
    assert got["valid"] and got["linear_acceptance"] == want["linear_acceptance"]
    assert "0" in "".join(got["survived"]) and "1" in "".join(got["survived"])


def test_default_grid_of_the_plane(lat):
    d = lat.dynamic_aperture(plane="ydp", turns=10, grid=(2, 3))
    assert len(d["dpp"]) == 5 and len(d["y"]) == 9 and len(d["survived"]) == 9
    # dp/p as a fraction (the default range 0.03 over five cells: centres 0.006 inside its ends),
    # beside it in percent; y in metres beside millimetres.
    assert d["dpp"][0] == pytest.approx(-0.03 + 0.006) and d["dpp"][-1] == pytest.approx(0.03 - 0.006)
    assert d["dpp_percent"][0] == pytest.approx(-3.0 + 0.6)
    assert list(d["y"]) == pytest.approx([v / 1000 for v in d["y_mm"]], rel=1e-15)


@pytest.mark.parametrize("kwargs", [dict(plane="xx"), dict(turns=0), dict(dpp_range=0), dict(aperture=(-1, 2)),
                                    dict(x_range=(-1, 1)), dict(x_range=(1, -1), y_range=(0, 1), cells=(3, 3)),
                                    dict(x_range=(-1, 1), y_range=(0, 1), cells=(1, 3))])
def test_wrong_arguments(lat, kwargs):
    with pytest.raises(ValueError):
        lat.dynamic_aperture(**kwargs)


def test_zan_da_reports_what_it_finished_on_ctrl_c(tmp_path):
    # The program, not the module: a run of a hundred million turns ended by SIGINT.
    import signal
    import subprocess
    import time
    from support import BUILD
    program = BUILD / "cli" / "zan"
    if not program.exists():
        pytest.skip(f"the zan program is not built in {program.parent}")
    run = subprocess.Popen([str(program), "da", str(EXAMPLE), "--plane", "xy", "--turns", "100000000", "--json"],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    time.sleep(1.0)
    run.send_signal(signal.SIGINT)
    out, err = run.communicate(timeout=60)
    assert run.returncode == 1
    assert "interrupted;" in err and "cells finished" in err
    d = json.loads(out)
    assert d["valid"] is False and len(d["survived"]) == 17


def test_aperture_replaces_the_element_apertures_as_in_zan_da(lat):
    args = ["--plane", "xy", "--turns", "20", "--grid", "2,2", "--aperture", "5,5", "--json"]
    want = json.loads(run_zan("da", EXAMPLE, *args).stdout)
    got = lat.dynamic_aperture(plane="xy", turns=20, grid=(2, 2), aperture=(5, 5))
    assert got["linear_acceptance"] == want["linear_acceptance"] and got["survived"] == want["survived"]
    explicit = lat.dynamic_aperture(plane="xy", turns=20, grid=(2, 2), aperture=(5, 5), element_apertures=False)
    assert got["linear_acceptance"] == explicit["linear_acceptance"] and got["survived"] == explicit["survived"]
    elements = lat.dynamic_aperture(plane="xy", turns=20, grid=(2, 2))
    assert got["linear_acceptance"]["ax"] < elements["linear_acceptance"]["ax"]
