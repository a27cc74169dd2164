"""Floor coordinates from Python: a drift and a sector bend against their closed forms, a ring
that closes on itself, and the columns against zan geometry --json."""
import math

import pytest

from support import EXAMPLE, as_json, import_zan, zan_json

zan = import_zan()
pytest.importorskip("numpy", reason="numpy is not installed (python3-numpy)")

LINE = """Energy = 1.0;
D : Drift, L = 1.5;
B : Bending, L = 2.0, T = 30;
LINE : D, B, D;
"""


def test_drift_and_bend_follow_the_circle_of_the_bend(tmp_path):
    path = tmp_path / "line.zan"
    path.write_text(LINE)
    e = zan.read(path).geometry(x0=100.0, y0=-50.0, angle0=90.0)["elements"]
    assert list(e["name"]) == ["D", "B", "D"]
    # Heading along +y: the drift moves y by its length.
    assert [e["x1_mm"][0], e["y1_mm"][0], e["s1_mm"][0]] == pytest.approx([100.0, 1450.0, 1500.0], abs=1e-9)
    theta, rho = math.radians(30.0), 2.0 / math.radians(30.0)
    chord, turn = 2 * rho * math.sin(theta / 2) * 1000.0, abs(e["w1_deg"][1] - e["w0_deg"][1])
    assert turn == pytest.approx(30.0, abs=1e-12)
    assert math.hypot(e["x1_mm"][1] - e["x0_mm"][1], e["y1_mm"][1] - e["y0_mm"][1]) == pytest.approx(chord, rel=1e-12)
    assert e["s1_mm"][1] - e["s0_mm"][1] == pytest.approx(2000.0, abs=1e-9)  # the arc length
    # The last drift leaves along the new direction, 1.5 m long.
    w = math.radians(e["w0_deg"][2])
    dx, dy = e["x1_mm"][2] - e["x0_mm"][2], e["y1_mm"][2] - e["y0_mm"][2]
    assert [dx, dy] == pytest.approx([1500.0 * math.cos(w), 1500.0 * math.sin(w)], abs=1e-9)


def test_a_ring_closes_on_itself():
    lat = zan.read(EXAMPLE)
    e = lat.geometry()["elements"]
    assert len(e["name"]) == len(lat.positions.s)
    assert [e["x1_mm"][-1], e["y1_mm"][-1]] == pytest.approx([0.0, 0.0], abs=1e-6)
    assert abs(e["w1_deg"][-1]) == pytest.approx(360.0, abs=1e-9)
    assert e["s1_mm"][-1] == pytest.approx(1000.0 * lat.optics().summary["Length"], rel=1e-12)


def test_columns_equal_zan_geometry(tmp_path):
    e = zan.read(EXAMPLE).geometry(x0=1000.0, y0=-500.0, angle0=30.0)["elements"]
    expected = zan_json("geometry", EXAMPLE, "--x0", "1000", "--y0", "-500", "--angle0", "30", "--out", tmp_path)
    rows = [dict(zip(e, values)) for values in zip(*as_json(e).values())]
    assert rows == expected["elements"]
    assert not e["x0_mm"].flags.writeable


def test_start_values_must_be_finite():
    with pytest.raises(ValueError, match="finite"):
        zan.read(EXAMPLE).geometry(angle0=math.inf)
