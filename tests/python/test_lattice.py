"""The Lattice object: reading and its errors, elements, variables, positions, set, save and
export, each against what the zan program does with the same lattice."""
import math
import subprocess
import sys
import threading

import pytest

from support import BUILD, EXAMPLE, ROOT, as_written, cli_json, import_zan, run_zan

zan = import_zan()

SUMMARY_LABELS = ["Periods", "dp/p", "Length", "Angle", "AbsAngle", "TuneX", "TuneY", "ChromX", "ChromY",
                  "Alpha", "Jx", "Energy", "EmitXo", "dE/turn", "Espread", "TauX", "TauY", "TauE", "EmitYo",
                  "I1", "I2", "I3", "I4", "I5"]


@pytest.fixture
def lat():
    return zan.read(EXAMPLE)


def test_read_gives_elements_variables_and_positions(lat):
    assert lat.segment == "RING" and lat.periods == 1 and lat.energy == 3.0
    assert lat.variables["KQF1"] == 2.4 and lat.variables["BANGLE"] == 15.0
    elements = {e.name: e for e in lat.elements}
    assert elements["QD1"] == zan.Element("QD1", "QUADRUPOLE", 0.25, -3.3, "k [1/m2]", False)  # K = KQD1-DKQ
    assert elements["SF"].strength == pytest.approx(34.97 * 0.2, rel=1e-15)  # a knob shows mL
    assert elements["SF"].unit == "mL [1/m2]" and elements["SF"].settable
    assert elements["D1"].settable and not elements["D0"].settable  # L = LSTRAIGHT/2
    assert elements["CENTRE"].strength is None and elements["CENTRE"].kind == "MARKER"
    positions = lat.positions
    assert len(positions.names) == len(positions.kinds) == len(positions.s) == 12 * 37
    assert list(positions.names[:3]) == ["D0", "QD1", "D1"]
    assert list(positions.kinds[:2]) == ["DRIFT", "QUADRUPOLE"]
    assert positions.s[:2] == pytest.approx([1.3, 2.6 + 0.125])  # element centres


def test_summary_keys_are_the_parameter_table_labels_and_the_integrals(lat):
    opt = lat.optics()
    assert list(opt.summary) == SUMMARY_LABELS
    assert opt.units["EmitXo"] == "nm rd" and opt.units["Alpha"] == "xE-3" and opt.units["I3"] == "1/m2"
    assert opt.table_units["BETX"] == "m" and opt.table_units["MUX"] == "2pi"


@pytest.mark.parametrize("text,message", [
    ("Energy = 3;\nQ : Quadrupole, L = 0.2, K = NOPE;\nR : Q;\n", "LATTICE ERROR"),
    ("Energy = 3;\nM : Marker;\n", "no segments"),
])
def test_read_errors_raise_lattice_error_with_the_message_of_zan(tmp_path, text, message):
    path = tmp_path / "bad.zan"
    path.write_text(text)
    with pytest.raises(zan.LatticeError, match=message) as raised:
        zan.read(path)
    run = run_zan("list", path)
    assert run.returncode == 1 and str(raised.value) == run.stderr.rstrip("\n")


def test_missing_file_and_segment(tmp_path):
    with pytest.raises(zan.LatticeError):
        zan.read(tmp_path / "nowhere.zan")
    two = ROOT / "tests" / "data" / "two_segments.zan"
    assert list(zan.read(two, segment="inj").positions.names[:2]) == ["KI", "QF"]
    with pytest.raises(zan.LatticeError, match='no segment "LOOP"'):
        zan.read(two, segment="loop")


def test_set_variable_acts_as_the_saved_file_does(lat, tmp_path):
    before = lat.optics().summary["TuneX"]
    lat.set("kqf1", 2.45)  # names in any case, as in the file
    assert lat.variables["KQF1"] == 2.45
    assert {e.name: e for e in lat.elements}["QF1"].strength == pytest.approx(2.45)  # K = KQF1+DKQ
    opt = lat.optics(nonlinear=True)
    assert opt.summary["TuneX"] > before + 0.05
    saved = tmp_path / "ring.zan"
    lat.save(saved)
    assert lat.file == str(saved)
    data, run = cli_json(saved, tmp_path, "--nonlinear")
    assert run.returncode == 0, run.stderr
    assert as_written(opt.summary["TuneX"]) == data["summary"]["Q1"]
    assert as_written(opt.summary["ChromY"]) == data["summary"]["DQ2"]
    assert zan.read(saved).variables["KQF1"] == 2.45


def test_set_element_strength_goes_into_the_optics_and_the_saved_file(lat, tmp_path):
    chrom = lat.optics(nonlinear=True).summary["ChromX"]
    lat.set("SF", 7.5)  # mL [1/m2]
    assert lat.optics(nonlinear=True).summary["ChromX"] > chrom
    saved = tmp_path / "ring.zan"
    lat.save(saved)
    sf = {e.name: e for e in zan.read(saved).elements}["SF"]
    assert sf.strength == pytest.approx(7.5, rel=1e-12)
    data, _ = cli_json(saved, tmp_path, "--nonlinear")
    assert as_written(lat.optics(nonlinear=True).summary["ChromX"]) == data["summary"]["DQ1"]


@pytest.mark.parametrize("name,value,message", [
    ("QD1", -3.0, "defined by an expression"),
    ("CENTRE", 1.0, "no strength"),
    ("BANGLE", 10.0, "defined by the expression 360/24"),
    ("NOPE", 1.0, "no element or variable NOPE"),
    ("KQF1", math.inf, "not a finite number"),
])
def test_set_refusals_raise_and_change_nothing(lat, name, value, message):
    tune = lat.optics().summary["TuneX"]
    with pytest.raises(zan.LatticeError, match=message):
        lat.set(name, value)
    assert lat.optics().summary["TuneX"] == tune


def test_save_and_export_write_what_zan_writes(lat, tmp_path):
    # The same file names: the texts name the file they are in.
    for to, name in [("zan", "ring.zan"), ("madx", "ring.mad"), ("tracy", "ring.lat"), ("elegant", "ring_ele.lat"),
                     ("bmad", "ring.bmad")]:
        path = tmp_path / name
        if to == "zan":
            lat.save(path)
        else:
            zan.read(EXAMPLE).export(path, to=to)
        written = path.read_text()
        command = ["save", EXAMPLE, "-o", path] if to == "zan" else ["export", "--to", to, EXAMPLE, "-o", path]
        assert run_zan(*command).returncode == 0
        assert written == path.read_text(), to
    with pytest.raises(ValueError, match="tracy, elegant, madx, bmad"):
        lat.export(tmp_path / "x", to="zan")
    with pytest.raises(zan.LatticeError, match="could not write"):
        lat.save(tmp_path / "no" / "such" / "dir.zan")
    with pytest.raises(zan.LatticeError, match="could not write"):
        lat.export(tmp_path / "no" / "such" / "dir.mad")


def test_every_optics_call_starts_from_the_lattice_as_read(lat):
    first = lat.optics(start="initial").summary
    lat.optics(start="periodic", dpp=0.01, nonlinear=True)
    assert lat.optics(start="initial").summary == first


def test_threads_compute_the_same_optics():
    lattices = [zan.read(EXAMPLE) for _ in range(4)]
    expected = lattices[0].optics(nonlinear=True).summary
    results = [None] * len(lattices)

    def work(k):
        results[k] = lattices[k].optics(nonlinear=True).summary

    threads = [threading.Thread(target=work, args=(k,)) for k in range(len(lattices))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [expected] * len(lattices)


def test_threads_on_one_lattice_compute_the_same_optics(lat):
    expected = lat.optics(nonlinear=True).table["BETX"].copy()
    results = [None] * 4

    def work(k):
        results[k] = [lat.optics(nonlinear=True).table["BETX"] for _ in range(5)]

    threads = [threading.Thread(target=work, args=(k,)) for k in range(len(results))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all((betx == expected).all() for runs in results for betx in runs)


def test_without_numpy_the_summary_works_and_the_tables_say_what_is_missing():
    # A Python without numpy (another interpreter of the same version) imports the module.
    script = f"""
import sys
sys.modules["numpy"] = None  # import numpy fails from here on
sys.path.insert(0, {str(BUILD / "python")!r})
import zan
opt = zan.read({str(EXAMPLE)!r}).optics()
print(repr(opt.summary["TuneX"]))
try:
    opt.table
except ImportError as error:
    print(error)
"""
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    tune, message = run.stdout.splitlines()
    assert float(tune) == zan.read(EXAMPLE).optics().summary["TuneX"]
    assert message.startswith("numpy is needed for")


def test_to_pandas(lat):
    pandas = pytest.importorskip("pandas", reason="pandas is not installed (python3-pandas)")
    opt = lat.optics()
    frame = opt.to_pandas()
    assert isinstance(frame, pandas.DataFrame)
    assert list(frame.columns) == list(opt.table)
    assert (frame["BETY"].to_numpy() == opt.table["BETY"]).all()
    assert frame.attrs["summary"]["TuneY"] == opt.summary["TuneY"]
