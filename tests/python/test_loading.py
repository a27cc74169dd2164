"""The module loads no Qt: importing it and computing optics maps no Qt library into the
interpreter (scripts on cluster nodes run without display libraries)."""
import pathlib

from support import EXAMPLE, import_zan

zan = import_zan()


def mapped_libraries():
    return {line.split()[-1] for line in pathlib.Path("/proc/self/maps").read_text().splitlines()
            if len(line.split()) >= 6}


def test_the_module_maps_no_qt():
    zan.read(EXAMPLE).optics()
    mapped = mapped_libraries()
    assert any("_zan" in path for path in mapped), "the compiled module is not among the mapped files"
    assert not [path for path in mapped if "libQt" in path]
