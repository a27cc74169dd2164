#!/usr/bin/env python3
"""The optics of a ring of 10,000 positions through the Python module zan: the same ring as
TenThousandPositionRing of optics_bench.cpp, whose BM_OpticsJobTenThousandPositions times the
library calls alone. Prints the best time of several runs of each call.

Usage: python3 bench/python_optics_bench.py [BUILD_DIR]   (default build/release)
"""
import pathlib
import sys
import tempfile
import timeit

ROOT = pathlib.Path(__file__).resolve().parents[1]
BUILD = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "build" / "release"
sys.path.insert(0, str(BUILD / "python"))
import zan  # noqa: E402

# 1000 FODO cells of 10 positions: two bends, two thick sextupoles of 4 slices each.
RING = """Energy = 3;
QF : Quadrupole, L = 0.2, K = 1.2;
QD : Quadrupole, L = 0.2, K = -1.2;
D  : Drift, L = 0.5;
B  : Bending, L = 1.0, T = 0.18;
SF : Sextupole, L = 0.2, K = 2.0, N = 4;
SD : Sextupole, L = 0.2, K = -3.0, N = 4;
CELL : QF, D, SF, B, D, QD, D, SD, B, D;
RING : 250*CELL, 250*CELL, 250*CELL, 250*CELL;
"""


def best(call, repeat=15):
    return min(timeit.repeat(call, number=1, repeat=repeat))


def main():
    with tempfile.TemporaryDirectory() as tmp:
        path = pathlib.Path(tmp) / "ring10k.zan"
        path.write_text(RING)
        lat = zan.read(path)
        print(f"positions: {len(lat.positions.s)}, TuneX {lat.optics().summary['TuneX']:.9f}")
        for nonlinear in (False, True):
            run = best(lambda: lat.optics(nonlinear=nonlinear))
            table = best(lambda: lat.optics(nonlinear=nonlinear).table)
            print(f"nonlinear={int(nonlinear)}: optics() {run * 1e3:.2f} ms, "
                  f"optics().table {table * 1e3:.2f} ms")
        print(f"read {best(lambda: zan.read(path), 5) * 1e3:.2f} ms")


if __name__ == "__main__":
    main()
