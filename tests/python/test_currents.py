"""Magnet currents from Python: the current of a quadrupole against I = k Brho / TLIN, the
supplies and exports against zan currents, and the refusal without side files."""
import pytest

from support import import_zan, run_zan

zan = import_zan()

RING = """CALIBRATION = cal; ALLOCATION = alloc;
Energy = 1.5;
KF = 1.2;
D1  : Drift, L = 0.5;
QF  : Quadrupole, L = 0.2, K = KF;
QD  : Quadrupole, L = 0.2, K = -KF;
B   : Bending, L = 1.0, T = 22.5;
CELL : QF, D1, B, D1, QD, D1, B, D1;
RING : 4*CELL;
"""


@pytest.fixture
def ring(tmp_path):
    (tmp_path / "cal.dat").write_text("QCAL: LENG=0.2, TLIN=0.1, MPOL=2;\n")
    (tmp_path / "alloc.dat").write_text("QF, QF-1, QCAL, x, pos, 1, PS_QF\nQD, QD-1, QCAL, x, neg, 2, PS_QD\n")
    path = tmp_path / "ring.zan"
    path.write_text(RING)
    return path


def test_quadrupole_currents_follow_the_linear_calibration(ring):
    result = zan.read(ring).currents()
    assert [s["name"] for s in result["supplies"]] == ["PS_QF", "PS_QD"]
    expected = 1.2 * 1.5 / 0.299792458 / 0.1  # k L / LENG = k; I = k Brho / TLIN ("neg" undoes QD's sign)
    for supply in result["supplies"]:
        assert supply["count"] == 1 and supply["mean_current"] == pytest.approx(expected, rel=1e-6)
        (magnet,) = supply["magnets"]
        assert magnet["current"] == supply["mean_current"] and magnet["calibration"] == "QCAL"
    assert result["errors"] == [] and result["files"] == []


def test_set_strength_moves_the_current(ring):
    lat = zan.read(ring)
    lat.set("KF", 0.6)
    assert lat.currents()["supplies"][0]["mean_current"] == pytest.approx(0.6 * 1.5 / 0.299792458 / 0.1, rel=1e-6)


def test_table_and_exports_equal_zan_currents(ring, tmp_path):
    run = run_zan("currents", ring, "--out", tmp_path / "cli")
    assert run.returncode == 0, run.stderr
    result = zan.read(ring).currents(out=tmp_path / "module")
    rows = [line.split() for line in run.stdout.splitlines()[1:]]
    assert [[s["name"], str(s["count"]), f"{s['mean_current']:.3f}"] for s in result["supplies"]] == rows
    assert sorted(p.split("/")[-1] for p in result["files"]) == ["ring.dev", "ring.snap"]
    for name in ("ring.snap", "ring.dev"):
        assert (tmp_path / "module" / name).read_text() == (tmp_path / "cli" / name).read_text(), name


def test_without_side_files_raises_with_the_command_message(ring, tmp_path):
    plain = tmp_path / "plain.zan"
    plain.write_text(RING.split("\n", 1)[1])
    with pytest.raises(zan.CalculationError, match="calibration file and an allocation file") as raised:
        zan.read(plain).currents()
    run = run_zan("currents", plain)
    assert run.returncode == 1 and f"zan currents: {raised.value}" in run.stderr
