"""Ctrl-C during a long run, the same for every command and every module method: the run stops
within about a second, says "interrupted" and exits 1 (raises KeyboardInterrupt in Python), and
result files of an earlier complete run stay as they were."""
import signal
import subprocess
import sys
import time

import pytest

from support import BUILD, EXAMPLE, ROOT

# From SIGINT to the end of the process. The goal is about a second; the margin covers a busy
# machine (the build and other tests share its cores).
STOP_SECONDS = 5.0
# Time for a run to get past reading the lattice into its long loop before the signal comes.
START_SECONDS = 1.5

# Commands that run for minutes when nothing stops them, and the result files each writes into
# --out DIR (named after the lattice dba_ring.zan).
COMMANDS = [
    (["da", "--plane", "xy", "--turns", "100000000"], ["dba_ring_dynap_xy.txt", "dba_ring_dynap_xy.wmf"]),
    (["adts", "--steps", "10000", "--turns", "2048"], ["dba_ring_adts.txt"]),
    (["offmomentum", "--steps", "100000", "--threads", "1"], ["dba_ring_momentum_1.txt"]),
    (["match", "--start", "periodic", "--target", "qy=7.2", "--vary", "KQF1,KQD1", "--scan",
      "qx=10.2:10.4:100000"], ["dba_ring_scan.txt"]),
    (["match", "--start", "periodic", "--target", "qx=10.3", "--target", "qy=7.2", "--vary", "KQF1,KQD1",
      "--iterations", "1000000", "--fraction", "1", "--precision", "20"], []),
    (["touschek", "--track", "--turns", "10000", "--ds", "0.01", "--voltage", "1", "--harmonic", "1"], ["dba_ring_touschek.txt", "dba_ring_zaplat.dat"]),
]


def program():
    path = BUILD / "cli" / "zan"
    if not path.exists():
        pytest.skip(f"the zan program is not built in {path.parent}")
    return path


def interrupt(words):
    """Starts the words, sends SIGINT after START_SECONDS and returns the run's exit status, its
    stderr and the seconds it took to end after the signal."""
    run = subprocess.Popen(words, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        time.sleep(START_SECONDS)
        assert run.poll() is None, "the run ended before the signal: " + run.stderr.read()
        run.send_signal(signal.SIGINT)
        sent = time.monotonic()
        _, err = run.communicate(timeout=60)
        return run.returncode, err, time.monotonic() - sent
    finally:
        run.kill()


@pytest.mark.parametrize("options,files", COMMANDS, ids=[" ".join(c[0][:2]) for c in COMMANDS])
def test_command_stops_on_ctrl_c_and_keeps_earlier_results(tmp_path, options, files):
    out = tmp_path / "out"
    out.mkdir()
    earlier = {name: f"complete results of an earlier run: {name}\n" for name in files}
    for name, text in earlier.items():
        (out / name).write_text(text)
    code, err, seconds = interrupt([str(program()), options[0], str(EXAMPLE), *options[1:], "--out", str(out)])
    assert code == 1, err
    assert f"zan {options[0]}: interrupted" in err
    assert seconds < STOP_SECONDS
    assert sorted(p.name for p in out.iterdir()) == sorted(files)
    for name, text in earlier.items():
        assert (out / name).read_text() == text


# Module calls that run for minutes when nothing stops them.
CALLS = [
    "lat.dynamic_aperture(turns=100000000, grid=(5, 4), threads=1)",
    "lat.touschek(track=True, threads=1, turns=10000, ds=0.01, rf_voltage=1e6, harmonic=1)",
    "lat.match_scan('periodic', {'qy': 7.2}, 'KQF1,KQD1', ('qx', 10.2, 10.4, 100000), out=OUT)",
    "lat.match('periodic', {'qx': 10.3, 'qy': 7.2}, 'KQF1,KQD1', iterations=1000000, fraction=1, precision=20)",
    f"zan.read({str(ROOT / 'tests' / 'data' / 'moga_ring.zan')!r}).moga('SH,OC', 'SF,SD', objectives=('da', 'rdt'), "
    "turns=100000000, grid=(3, 3), threads=1)",
]


@pytest.mark.parametrize("call", CALLS, ids=[c.split("(")[0] if c.startswith("lat.") else "moga" for c in CALLS])
def test_method_raises_keyboard_interrupt_on_ctrl_c(tmp_path, call):
    if not list((BUILD / "python" / "zan").glob("_zan*")):
        pytest.skip(f"the Python module zan is not built in {BUILD / 'python'}")
    out = tmp_path / "out"
    script = f"""
import sys
sys.path.insert(0, {str(BUILD / "python")!r})
import zan
OUT = {str(out)!r}
lat = zan.read({str(EXAMPLE)!r})
{call}
print("finished", flush=True)
"""
    code, err, seconds = interrupt([sys.executable, "-c", script])
    assert code != 0 and "KeyboardInterrupt" in err, err
    assert seconds < STOP_SECONDS
    assert not out.exists() or not any(out.iterdir())
