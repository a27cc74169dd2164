"""The longitudinal-gradient bend from Python: the homogeneous bend against its closed form, the
profile's integrals against sums over the slices, the result against zan lgb --json and the
bend added to a lattice against the file zan lgb --into writes."""
import math

import pytest

from support import EXAMPLE, as_json, import_zan, zan_json

zan = import_zan()
pytest.importorskip("numpy", reason="numpy is not installed (python3-numpy)")


@pytest.mark.parametrize("mode", ["half", "suppressor"])
def test_profile_keeps_angle_and_length_and_its_integrals_are_the_slice_sums(mode):
    r = zan.lgb(angle=3.0, length=0.5, slices=10, mode=mode, energy=3.0)
    b, ds = r["slices"]["b"], r["slices"]["ds"]
    assert len(b) == 10 and r["slices"]["s"][0] == 0.0
    assert (b * ds).sum() == pytest.approx(math.radians(3.0), rel=1e-12)
    assert ds.sum() == pytest.approx(0.5, rel=1e-12)
    assert r["I2"] == pytest.approx((b ** 2 * ds).sum(), rel=1e-12)
    assert r["I3"] == pytest.approx((abs(b) ** 3 * ds).sum(), rel=1e-12)
    assert r["I5"] < r["I5_homogeneous"] and 0.0 < r["emittance_ratio"] < 1.0


def test_homogeneous_half_bend_has_the_minimum_i5_of_the_closed_form():
    # Half of a symmetric bend of angle 2 theta and length 2 L at its optimum focusing:
    # I5 = h^5 (2L)^4 / (12 sqrt 15) / 2 with h = theta / L.
    theta, length = math.radians(4.0), 0.4
    h = theta / length
    expected = h ** 5 * (2 * length) ** 4 / (12 * math.sqrt(15)) / 2
    assert zan.lgb(angle=4.0, length=length)["I5_homogeneous"] == pytest.approx(expected, rel=1e-12)


@pytest.mark.parametrize("options,cli_options", [
    ({}, []),
    ({"angle": 2.5, "length": 0.6, "slices": 8, "mode": "suppressor", "beta_min": 0.5, "energy": 2.0},
     ["--angle", "2.5", "--length", "0.6", "--slices", "8", "--mode", "suppressor", "--beta-min", "0.5", "--energy",
      "2"]),
    ({"slices": 6, "b_max": 1.2, "energy": 3.0}, ["--slices", "6", "--b-max", "1.2", "--energy", "3"]),
])
def test_result_equals_zan_lgb(options, cli_options):
    r = zan.lgb(**options)
    expected = zan_json("lgb", *cli_options)
    slices = r.pop("slices")
    assert [dict(zip(slices, row)) for row in zip(*as_json(slices).values())] == expected.pop("slices")
    assert as_json(r) == expected


def test_add_lgb_writes_what_zan_lgb_into_writes(tmp_path):
    out = tmp_path / "with_lgb.zan"
    run = zan_json("lgb", "--into", EXAMPLE, "--name", "lgb2", "--slices", "6", "-o", out)
    written = out.read_text()
    lat = zan.read(EXAMPLE)
    result = lat.add_lgb("lgb2", slices=6)  # at the lattice's 3 GeV
    assert as_json(result["I5"]) == run["I5"]
    lat.save(out)
    assert out.read_text() == written
    assert zan.read(out, segment="LGB2").periods == 1
    with pytest.raises(ValueError, match="LGB2 exists already! Find other name."):
        lat.add_lgb("LGB2")


@pytest.mark.parametrize("options,message", [
    ({"slices": 30}, "the number of slices must be 1 to 22"),
    ({"angle": 0.0}, "the angle must be positive"),
    ({"mode": "full"}, 'mode needs half or suppressor, not "full"'),
    ({"slices": 2.5}, "whole number"),
])
def test_bad_parameters_raise_value_error(options, message):
    with pytest.raises(ValueError, match=message):
        zan.lgb(**options)
