"""The module's optics against zan optics on the same lattice and options: the same numbers as
the JSON and TFS tables (12 significant digits), the same failures."""
import gc
import math

import pytest

from support import EXAMPLE, as_written, cli_json, cli_optics, import_zan, run_zan, shared_lattice
from tfs import read_tfs

zan = import_zan()

# Summary label -> (JSON summary key, factor from the label's unit to the file's).
SUMMARY_KEYS = {
    "Length": ("LENGTH", 1.0), "Angle": ("ANGLE", 1.0), "TuneX": ("Q1", 1.0), "TuneY": ("Q2", 1.0),
    "ChromX": ("DQ1", 1.0), "ChromY": ("DQ2", 1.0), "Alpha": ("ALFA", 1e-3), "Jx": ("JX", 1.0),
    "EmitXo": ("EX", 1e-9), "dE/turn": ("U0", 1.0), "Espread": ("SIGE", 1e-3), "TauX": ("TAUX", 1e-3),
    "TauY": ("TAUY", 1e-3), "TauE": ("TAUE", 1e-3), "EmitYo": ("EY", 1e-12), "dp/p": ("DELTAP", 1e-2),
    "I1": ("SYNCH_1", 1.0), "I2": ("SYNCH_2", 1.0), "I3": ("SYNCH_3", 1.0), "I4": ("SYNCH_4", 1.0),
    "I5": ("SYNCH_5", 1.0),
}

# (lattice, module options, zan optics options)
CASES = [
    ("example", {}, []),
    ("example", {"nonlinear": True}, ["--nonlinear"]),
    ("example", {"dpp": 0.002, "nonlinear": True}, ["--dpp", "0.2", "--nonlinear"]),
    ("example", {"start": "symmetric"}, ["--start", "symmetric"]),
    ("example", {"start": "initial"}, ["--start", "initial"]),
    ("hmba", {"nonlinear": True}, ["--nonlinear"]),
    ("thomx", {}, []),
]


def lattice_path(name):
    return EXAMPLE if name == "example" else shared_lattice(name)


def assert_same_number(module_value, file_value, what):
    # Numbers read back from a file: identical when the module's rounds to the file's digits.
    assert as_written(module_value) == file_value, f"{what}: module {module_value!r}, file {file_value!r}"


@pytest.mark.parametrize("name,options,cli_options", CASES)
def test_summary_and_table_equal_the_json_table(tmp_path, name, options, cli_options):
    path = lattice_path(name)
    data, run = cli_json(path, tmp_path, *cli_options)
    opt = zan.read(path).optics(**options)
    assert (run.returncode == 0) == (not opt.failed), run.stderr
    assert opt.solved == data["solved"]
    for label, (key, factor) in SUMMARY_KEYS.items():
        if factor == 1.0:
            assert_same_number(opt.summary[label], data["summary"][key], label)
        else:  # a unit conversion may move the last written digit
            assert opt.summary[label] * factor == pytest.approx(data["summary"][key], rel=1e-11, abs=1e-300)
    assert opt.summary["Energy"] == data["energy"]
    assert opt.summary["Periods"] == data["periods"]
    table = data["optics"]
    assert list(opt.table) == list(table)  # NAME, KEYWORD, then the value columns in file order
    assert list(opt.table["NAME"]) == table["NAME"]
    assert list(opt.table["KEYWORD"]) == table["KEYWORD"]
    for column, values in table.items():
        if column in ("NAME", "KEYWORD"):
            continue
        assert len(opt.table[column]) == len(values)
        for row, (module_value, file_value) in enumerate(zip(opt.table[column], values)):
            assert_same_number(module_value, file_value, f"{column}[{row}]")


def test_table_equals_the_tfs_table(tmp_path):
    text, run = cli_optics(EXAMPLE, tmp_path, "tfs", "--nonlinear")
    assert run.returncode == 0, run.stderr
    headers, columns = read_tfs(text)
    opt = zan.read(EXAMPLE).optics(nonlinear=True)
    assert float(headers["Q1"]) == as_written(opt.summary["TuneX"])
    assert float(headers["DQ2"]) == as_written(opt.summary["ChromY"])
    assert float(headers["SYNCH_4"]) == as_written(opt.summary["I4"])
    assert list(columns) == list(opt.table)
    assert list(opt.table["name"]) == columns["NAME"]
    for column in list(columns)[2:]:
        assert [as_written(v) for v in opt.table[column]] == [float(v) for v in columns[column]], column
    units = dict(item.split("[") for item in headers["UNITS"].replace("]", "").split())
    assert {k: v for k, v in opt.table_units.items() if v} == {k: units[k] for k in opt.table_units if k in units}


def test_table_columns_are_read_only_arrays_that_outlive_the_lattice():
    opt = zan.read(EXAMPLE).optics()
    table = opt.table
    n = len(zan.read(EXAMPLE).positions.s) + 1
    betx = table["BETX"].copy()
    del opt
    gc.collect()
    assert table["BETX"].dtype.kind == "f" and table["BETX"].shape == (n,)
    assert (table["BETX"] == betx).all()  # a view keeps its result alive
    assert table["NAME"].dtype.kind == "U" and table["NAME"][0] == "START"
    assert table["betx"] is table["BETX"] and "mux" in table
    for column in table.values():
        assert not column.flags.writeable
        with pytest.raises(ValueError):
            column[0] = column[1]


def test_a_failed_periodic_solution_warns_as_zan_optics_fails(tmp_path):
    lat = zan.read(EXAMPLE)
    lat.set("KQF1", 6.0)  # the straights' doublet far too strong: no stable periodic solution
    saved = tmp_path / "unstable.zan"
    lat.save(saved)
    data, run = cli_json(saved, tmp_path)
    with pytest.warns(zan.OpticsWarning, match="no periodic solution"):
        opt = lat.optics()
    assert run.returncode == 1 and "no periodic solution" in run.stderr
    assert opt.failed and not opt.solved and data["solved"] is False
    assert_same_number(opt.table["BETX"][-1], data["optics"]["BETX"][-1], "BETX at the end")


@pytest.mark.parametrize("start,message", [
    ("sideways", 'unknown start "sideways"'),
    ("marker:NOWHERE", 'no OpticsMarker "NOWHERE"'),
])
def test_unknown_start_raises_with_the_command_message(tmp_path, start, message):
    run = run_zan("optics", EXAMPLE, "--out", tmp_path, "--start", start)
    with pytest.raises(ValueError, match=message) as raised:
        zan.read(EXAMPLE).optics(start=start)
    assert run.returncode == 1 and run.stderr.strip().splitlines()[-1] == str(raised.value)


def test_dpp_must_be_finite():
    with pytest.raises(ValueError, match="finite"):
        zan.read(EXAMPLE).optics(dpp=math.nan)
