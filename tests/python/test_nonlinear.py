"""Driving terms and the two-family chromaticity correction: against the independent reference
where it has the numbers, and against zan rdt and zan chroma on the same lattice."""
import pytest

from support import EXAMPLE, as_json, import_zan, reference, run_zan, shared_lattice, zan_json

zan = import_zan()


def term(terms, code):
    """The term whose name ends in the driving-term code (h21000, ...)."""
    (found,) = [t for t in terms if t["name"].split()[-1].lower() == code]
    return found


def test_first_order_terms_of_one_period_equal_the_reference():
    ref = reference("dba_nonlinear.json")
    tol = ref["tolerances"]["rdt_geometric_rel_of_abs"]
    terms = zan.read(shared_lattice("dba")).driving_terms(periods=1)["terms"]
    for code in ["h21000", "h30000", "h10110", "h10020", "h10200"]:
        expected = ref["rdt"]["one_period"][code]["sextupoles"]
        t = term(terms, code)
        assert abs(complex(t["re"], t["im"]) - complex(expected["re"], expected["im"])) <= tol * expected["abs"], code
        assert t["abs"] == pytest.approx(abs(complex(t["re"], t["im"])), rel=1e-15)


def test_tune_shifts_with_amplitude_equal_the_reference_double_sum():
    ref = reference("dba_nonlinear.json")
    expected = ref["adts"]["zan_formula_terms_12_14_per_2J"]
    terms = zan.read(shared_lattice("dba")).driving_terms(second_order=True)["terms"]
    for index, key in [(12, "dQx_d2Jx"), (13, "dQx_d2Jy"), (14, "dQy_d2Jy")]:
        assert terms[index]["re"] == pytest.approx(expected[key], rel=ref["tolerances"]["adts_analytic_rel"]), key


@pytest.mark.parametrize("options,cli_options", [
    ({}, []),
    ({"periods": 0, "second_order": True}, ["--periods", "0", "--second-order"]),
    ({"periods": 3, "chromaticity_fit": True}, ["--periods", "3", "--chromaticity-fit"]),
])
def test_driving_terms_equal_zan_rdt(options, cli_options):
    result = zan.read(EXAMPLE).driving_terms(**options)
    assert as_json(result) == zan_json("rdt", EXAMPLE, *cli_options)
    assert len(result["terms"]) == 26 and result["terms"][3]["index"] == 3


def test_driving_terms_errors(tmp_path):
    lat = zan.read(EXAMPLE)
    with pytest.raises(ValueError, match="0 or more"):
        lat.driving_terms(periods=-1)
    lat.set("KQF1", 6.0)  # no stable periodic solution
    with pytest.raises(zan.CalculationError, match="no periodic solution") as raised:
        lat.driving_terms()
    lat.save(tmp_path / "unstable.zan")
    run = run_zan("rdt", tmp_path / "unstable.zan")
    assert run.returncode == 1 and str(raised.value) in run.stderr


def test_chroma_sets_the_families_so_that_the_optics_reach_the_target():
    lat = zan.read(shared_lattice("dba"))
    result = lat.chroma(("sf", "sd"), target=(1.0, 2.0))
    assert list(result["families"]) == ["SF", "SD"]
    s = lat.optics(nonlinear=True).summary  # the lattice keeps the corrected strengths
    assert [s["ChromX"], s["ChromY"]] == pytest.approx([1.0, 2.0], abs=1e-8)
    assert result["chromaticity"] == pytest.approx([s["ChromX"], s["ChromY"]], abs=1e-12)


def test_chroma_equals_zan_chroma_and_the_saved_lattice_keeps_it(tmp_path):
    lat = zan.read(EXAMPLE)
    result = lat.chroma("SF,SD", target=(0.5, -0.25))
    assert as_json(result) == zan_json("chroma", EXAMPLE, "--families", "SF,SD", "--target", "0.5,-0.25")
    lat.save(tmp_path / "corrected.zan")
    s = zan.read(tmp_path / "corrected.zan").optics(nonlinear=True).summary
    assert [s["ChromX"], s["ChromY"]] == pytest.approx([0.5, -0.25], abs=1e-5)  # strengths rounded in the file


@pytest.mark.parametrize("families,message", [
    (("SF", "QF1"), "QF1 is not a sextupole family of the lattice"),
    (("SF", "NOPE"), "NOPE: no such element in the lattice"),
    (("SF", "SF"), "impossible"),
])
def test_chroma_refusals_raise_with_the_command_message_and_change_nothing(families, message):
    lat = zan.read(EXAMPLE)
    before = lat.optics(nonlinear=True).summary["ChromX"]
    with pytest.raises(zan.CalculationError, match=message) as raised:
        lat.chroma(families)
    run = run_zan("chroma", EXAMPLE, "--families", ",".join(families))
    assert run.returncode == 1 and f"zan chroma: {raised.value}" in run.stderr
    assert lat.optics(nonlinear=True).summary["ChromX"] == before


def test_chroma_argument_errors():
    lat = zan.read(EXAMPLE)
    with pytest.raises(ValueError, match="two sextupole families"):
        lat.chroma("SF")
    with pytest.raises(ValueError, match="finite"):
        lat.chroma("SF,SD", target=(float("nan"), 0.0))


def test_chroma_without_periodic_solution_raises_as_zan_chroma_fails(tmp_path):
    lat = zan.read(EXAMPLE)
    lat.set("KQF1", 6.0)
    with pytest.raises(zan.CalculationError, match="ChromInit found no periodic solution") as raised:
        lat.chroma("SF,SD")
    lat.save(tmp_path / "unstable.zan")
    run = run_zan("chroma", tmp_path / "unstable.zan", "--families", "SF,SD")
    assert run.returncode == 1 and str(raised.value) in run.stderr
