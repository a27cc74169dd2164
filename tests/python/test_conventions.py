"""What every method shares with the command it mirrors: the same arguments refused with the same
message (ValueError naming the argument), lattice texts that never fail to decode, reader errors
that say what the reader said, and result tables that behave as mappings."""
import collections.abc
import subprocess

import pytest

from support import BUILD, EXAMPLE, import_zan, run_zan

zan = import_zan()


@pytest.fixture(scope="module")
def lat():
    return zan.read(EXAMPLE)


# Each call with the option of the command it mirrors; the method's message is the command's
# with the argument's name in place of the option's.
REFUSED = [
    ("lat.dynamic_aperture(threads=-1)", "threads needs a whole number from 0 to 1024",
     ["da", "--plane", "xy", "--threads", "-1"]),
    ("lat.dynamic_aperture(grid=(0, 0))", "grid needs two whole numbers separated by commas, each from 1 to 10",
     ["da", "--plane", "xy", "--grid", "0,0"]),
    ("lat.dynamic_aperture(grid=(64, 64))", "grid needs two whole numbers", ["da", "--plane", "xy", "--grid", "64,64"]),
    ("lat.dynamic_aperture(aperture=(5, 5, 5))", "aperture needs two numbers", ["da", "--plane", "xy", "--aperture", "5,5,5"]),
    ("lat.track(particles=[[0, 0, 0, 0, 0]], threads=99999999999)", "threads needs a whole number from 0 to 1024",
     ["track", "--particles", "p.csv", "--threads", "99999999999"]),
    ("lat.offmomentum(threads=-1)", "threads needs a whole number from 0 to 1024",
     ["offmomentum", "--threads", "-1"]),
    ("lat.touschek(threads=-1)", "threads needs a whole number from 0 to 1024", ["touschek", "--threads", "-1"]),
    ("lat.orbit(iterations=0)", "iterations needs a whole number from 1 to 1000", ["orbit", "--iterations", "0"]),
    ("lat.orbit(cut=0)", "cut needs a number of at least 1", ["orbit", "--cut", "0"]),
    ("lat.orbit(singular_values=(-1, -1))", "singular_values needs", ["orbit", "--singular-values", "-1,-1"]),
]


@pytest.mark.parametrize("call,message,command", REFUSED, ids=[r[0] for r in REFUSED])
def test_method_refuses_what_its_command_refuses(lat, call, message, command):
    with pytest.raises(ValueError, match=message):
        eval(call)
    run = run_zan(command[0], EXAMPLE, *command[1:])
    assert run.returncode == 2
    option, rest = command[-2], message.split(" ", 1)[1]
    assert f"zan {command[0]}: {option} {rest}" in run.stderr


def test_chroma_target_of_one_value_is_a_value_error(lat):
    with pytest.raises(ValueError, match="target needs two chromaticities"):
        lat.chroma("SF,SD", target=(0,))


def test_latin1_title_reads_as_the_reader_reads_it(tmp_path):
    path = tmp_path / "latin1.zan"
    path.write_bytes(b"{com Anneau \xe9t\xe9 com}\n" + EXAMPLE.read_bytes())
    program = BUILD / "cli" / "zan"
    if program.exists():  # the program prints the title's bytes as they stand
        run = subprocess.run([str(program), "check", str(path)], capture_output=True)
        assert run.returncode == 0 and b"Anneau \xe9t\xe9" in run.stdout
    lat = zan.read(path)
    assert lat.title == "Anneau \u00e9t\u00e9"
    assert "Anneau \u00e9t\u00e9" in lat.messages


def test_garbage_file_raises_lattice_error_with_the_readers_messages(tmp_path):
    path = tmp_path / "garbage.zan"
    path.write_bytes(bytes(range(256)) * 4)
    run = run_zan("list", path)
    assert run.returncode == 1
    with pytest.raises(zan.LatticeError) as raised:
        zan.read(path)
    assert str(raised.value) != ""
    assert str(raised.value).count("LATTICE ERROR") == run.stderr.count("LATTICE ERROR")


def test_optics_table_is_a_mapping(lat):
    table = lat.optics().table
    assert isinstance(table, collections.abc.Mapping)
    assert table.get("betx") is table["BETX"]
    assert table.get("nothing") is None and table.get("nothing", 7) == 7


@pytest.mark.parametrize("name", ["a b", "x;y", "1bad", "q,r", "A=B"])
def test_add_lgb_refuses_a_name_the_reader_would_not_read(lat, name):
    with pytest.raises(ValueError, match="Invalid element/variable/segment name"):
        zan.read(EXAMPLE).add_lgb(name=name)
