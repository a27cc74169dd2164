"""zan.read of MAD-X and elegant files: the same lattice as `zan import` writes, the format from
the extension or given, the sequence chosen, and a file that cannot be imported raising the
reader's messages."""
import pytest

from support import import_zan, run_zan

zan = import_zan()

MADX = """beam, particle=electron, energy=2.5;
kqf := 1.1; kqd := -kqf*1.05;
qf: quadrupole, l=0.5, k1:=kqf;
qd: qf, k1:=kqd;
b: sbend, l=1.2, angle=twopi/8;
d: drift, l=0.3;
cell: line=(qf, d, b, d, qd, d, b, d);
half: line=(2*cell);
ring: line=(4*cell);
"""

LTE = """% 1.1 sto kqf
QF: KQUAD, L=0.5, K1="kqf"
QD: QUAD, L=0.4, K1="kqf -1.05 *"
D: DRIF, L=1.8
RING: LINE=(16*(QF, D, QD, D))
"""


def test_madx_file_reads_as_zan_import_writes_it(tmp_path):
    (tmp_path / "ring.madx").write_text(MADX)
    lat = zan.read(tmp_path / "ring.madx")
    assert lat.segment == "RING" and lat.energy == 2.5
    assert len(lat.positions.names) == 32
    assert lat.variables["KQD"] == pytest.approx(-1.155, rel=1e-15)
    run_zan("import", str(tmp_path / "ring.madx"), "-o", str(tmp_path / "ring.zan"))
    written = zan.read(tmp_path / "ring.zan")
    assert list(written.positions.names) == list(lat.positions.names)


def test_format_and_sequence_can_be_given(tmp_path):
    (tmp_path / "ring.txt").write_text(MADX)
    lat = zan.read(tmp_path / "ring.txt", format="madx", sequence="half")
    assert lat.segment == "HALF" and len(lat.positions.names) == 16
    (tmp_path / "fodo.lte").write_text(LTE)
    assert len(zan.read(tmp_path / "fodo.lte").positions.names) == 64
    with pytest.raises(ValueError, match="format needs"):
        zan.read(tmp_path / "ring.txt", format="mad8")


def test_a_file_that_cannot_be_imported_raises_the_messages(tmp_path):
    (tmp_path / "bad.madx").write_text("d: drift, l=1;\nq: quadrupol, l=1;\nr: line=(d);\n")
    with pytest.raises(zan.LatticeError, match="bad.madx:2: error: Q: unknown element class QUADRUPOL"):
        zan.read(tmp_path / "bad.madx")
