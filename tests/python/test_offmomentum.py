"""The momentum scan from Python: ring tunes against the independent off-momentum reference, and
the whole result against zan offmomentum --json."""
import pytest

from support import EXAMPLE, as_json, import_zan, reference, shared_lattice, zan_json

zan = import_zan()
pytest.importorskip("numpy", reason="numpy is not installed (python3-numpy)")


def tolerance(tol, dpp):
    if abs(dpp) <= 0.001 + 1e-12:
        return tol["offmomentum_tunes_abs_within_0.1pct"]
    if abs(dpp) <= 0.01 + 1e-12:
        return tol["offmomentum_tunes_abs_within_1pct"]
    return tol["offmomentum_tunes_abs_beyond_1pct"]


@pytest.mark.parametrize("name", ["dba", "hmba"])
@pytest.mark.parametrize("sextupoles,key", [(True, "with_sextupoles"), (False, "sextupoles_off")])
def test_ring_tunes_equal_the_reference(name, sextupoles, key):
    ref = reference(f"{name}_nonlinear.json")
    expected, tol = ref["offmomentum_tunes"], ref["tolerances"]
    scan = zan.read(shared_lattice(name)).offmomentum(range=0.03, steps=12, sextupoles=sextupoles, fit=3)
    assert scan["periodic"] and len(scan["dpp"]) == 13
    compared = 0
    for dpp, qx, qy in zip(expected["dpp"], expected[key]["Qx"], expected[key]["Qy"]):
        matches = [i for i, d in enumerate(scan["dpp"]) if abs(d - dpp) < 1e-12]
        if not matches or qx is None or qy is None or scan["failed"].size and min(abs(scan["failed"] - dpp)) < 1e-12:
            continue  # a point either side lost next to the stability limit
        i = matches[0]
        assert scan["quantities"]["Qx"][i] == pytest.approx(qx, abs=tolerance(tol, dpp)), (dpp, "Qx")
        assert scan["quantities"]["QY"][i] == pytest.approx(qy, abs=tolerance(tol, dpp)), (dpp, "Qy")
        compared += 1
    assert compared >= 7
    assert scan["quantities"]["Qx"] is scan["quantities"]["QX"]


@pytest.mark.parametrize("options,cli_options", [
    ({}, []),
    ({"range": 0.05, "steps": 10, "fit": 4, "sextupoles": False, "threads": 1},
     ["--range", "5", "--steps", "10", "--fit", "4", "--no-sextupoles", "--threads", "1"]),
])
def test_scan_equals_zan_offmomentum(options, cli_options):
    result = zan.read(EXAMPLE).offmomentum(**options)
    assert as_json(result) == zan_json("offmomentum", EXAMPLE, *cli_options)


@pytest.mark.parametrize("options,message", [
    ({"range": 0.0}, "range needs a number above 0"),
    ({"range": 1.5}, "at most 1"),
    ({"steps": -1}, "steps needs"),
    ({"fit": 13}, "fit needs a whole number from 0 to 12"),
    ({"threads": -2}, "threads needs"),
])
def test_bad_arguments(options, message):
    with pytest.raises(ValueError, match=message):
        zan.read(EXAMPLE).offmomentum(**options)


def test_without_periodic_solution_the_scan_warns_and_runs_as_a_transfer_line():
    lat = zan.read(EXAMPLE)
    lat.set("KQF1", 6.0)
    with pytest.warns(zan.OpticsWarning, match="no periodic solution on momentum"):
        scan = lat.offmomentum(steps=4)
    assert scan["periodic"] is False and len(scan["dpp"]) == 5


def test_a_fit_order_above_the_points_is_refused_and_too_few_valid_points_give_no_fit():
    lat = zan.read(EXAMPLE)
    with pytest.raises(ValueError, match="a fit of order 12 needs at least 13 points; the scan has 5"):
        lat.offmomentum(fit=12, steps=4)
    with pytest.warns(zan.OpticsWarning, match="no fit: a fit of order 4 needs at least 5 points with a solution"):
        scan = lat.offmomentum(range=0.6, steps=4, fit=4)
    assert len(scan["failed"]) > 0
    assert all(fit is None for fit in scan["fits"].values())
