"""Tracking from Python: one particle's tunes against the independent tracking reference, and
one particle, a batch and the tune shifts with amplitude against zan track and zan adts."""
import math
import signal
import subprocess
import time

import pytest

from support import EXAMPLE, as_json, import_zan, reference, run_zan, shared_lattice, zan_json

zan = import_zan()
numpy = pytest.importorskip("numpy", reason="numpy is not installed (python3-numpy)")


def test_small_amplitude_tunes_equal_the_reference_model():
    ref = reference("dba_tracking.json")
    model, tol = ref["tunes_small_amplitude"]["model"], ref["tolerances"]["tracked_tune_small_amplitude_abs"]
    result = zan.read(shared_lattice("dba")).track(x=0.01, y=0.01, turns=1024)
    assert not result["lost"] and result["turn_lost"] is None
    assert result["qx"] == pytest.approx(model["tracked_tune_x_fft_interp"], abs=tol)
    assert result["qy"] == pytest.approx(model["tracked_tune_y_fft_interp"], abs=tol)
    planes = {line["plane"] for line in result["lines"]}
    assert planes == {"x", "y"}


@pytest.mark.parametrize("options,cli_options", [
    ({"x": 1.0, "y": 0.5, "turns": 256}, ["--x", "1", "--y", "0.5", "--turns", "256"]),
    ({"x": 2.0, "px": 0.1, "dpp": 0.01, "track_point": 3.0, "aperture": (20, 10)},
     ["--x", "2", "--px", "0.1", "--dpp", "1", "--track-point", "3", "--aperture", "20,10"]),
    ({"x": 60.0}, ["--x", "60"]),  # lost
])
def test_one_particle_equals_zan_track(options, cli_options):
    result = zan.read(EXAMPLE).track(**options)
    assert as_json(result) == zan_json("track", EXAMPLE, *cli_options)


def test_particles_equal_zan_track_with_a_particle_file(tmp_path):
    rows = [[1.0, 0.0, 1.0, 0.0, 0.0], [30.0, 0.0, 10.0, 0.0, 1.0], [5.0, 0.2, -3.0, 0.1, -0.5], [80.0, 0, 0, 0, 0]]
    path = tmp_path / "particles.csv"
    path.write_text("x_mm,px_mrad,y_mm,py_mrad,dpp_percent\n" + "".join(",".join(map(str, r)) + "\n" for r in rows))
    expected = zan_json("track", EXAMPLE, "--particles", path, "--turns", "300", "--dpp", "0.1")["particles"]
    particles = numpy.array(rows) / [1, 1, 1, 1, 100]  # the module takes dp/p as a fraction
    result = zan.read(EXAMPLE).track(particles=particles, turns=300, dpp=0.001, threads=2)
    assert list(result) == ["lost", "turn_lost", "x_mm", "px_mrad", "y_mm", "py_mrad"]
    for k, row in enumerate(expected):
        got = {key: as_json(column[k].item()) for key, column in result.items()}
        got["turn_lost"] = got["turn_lost"] or None  # 0 for a survivor, null in the JSON
        assert got == row, k
    assert result["lost"].tolist() == [False, True, False, True]
    assert not result["x_mm"].flags.writeable


def test_particles_on_one_thread_equal_those_on_several():
    lat = zan.read(EXAMPLE)
    grid = numpy.array([[x, 0.0, y, 0.0, d] for x in range(0, 40, 4) for y in range(0, 20, 4) for d in (-0.01, 0.0)])
    one = lat.track(particles=grid, turns=64, threads=1)
    two = lat.track(particles=grid, turns=64, threads=2)
    assert all((one[key] == two[key]).all() for key in one)
    assert one["lost"].any() and not one["lost"].all()


def test_adts_equals_zan_adts(tmp_path):
    result = zan.read(EXAMPLE).adts(steps=12, turns=128)
    expected = zan_json("adts", EXAMPLE, "--steps", "12", "--turns", "128", "--out", tmp_path)
    got = {"series": [{"name": s["name"], "points": [dict(zip(s["points"], values)) for values in
                                                     zip(*as_json(s["points"]).values())]}
                      for s in result["series"]]}
    assert got == expected
    assert [s["name"] for s in result["series"]] == ["Qxx", "Qxy", "Qyy"]


@pytest.mark.parametrize("call,message", [
    (lambda lat: lat.track(turns=100), "power of two"),
    (lambda lat: lat.track(turns=1024.5), "whole number"),
    (lambda lat: lat.track(x=math.nan), "finite"),
    (lambda lat: lat.track(dpp=1.5), "dpp must lie within"),
    (lambda lat: lat.track(aperture=(10, -1)), "aperture needs two numbers separated by commas, each above 0"),
    (lambda lat: lat.track(particles=numpy.zeros((3, 4))), "rows of five numbers"),
    (lambda lat: lat.track(particles=[[0, 0, math.inf, 0, 0]]), "finite numbers"),
    (lambda lat: lat.track(particles=[[0, 0, 0, 0, 0]], threads=-1), "threads"),
    (lambda lat: lat.adts(steps=0), "from 1 to 10000"),
])
def test_bad_arguments_raise_value_error(call, message):
    with pytest.raises(ValueError, match=message):
        call(zan.read(EXAMPLE))


def test_no_periodic_solution_raises_and_a_lost_closed_orbit_warns(tmp_path):
    lat = zan.read(EXAMPLE)
    with pytest.warns(zan.TrackingWarning, match="Closed orbit or periodic solution not found") as warned:
        lat.track(dpp=0.2, turns=16)
    run = run_zan("track", EXAMPLE, "--dpp", "20", "--turns", "16")
    assert str(warned[0].message) in run.stderr
    lat.set("KQF1", 6.0)
    lat.save(tmp_path / "unstable.zan")
    for call in (lambda: lat.track(), lambda: lat.adts()):
        with pytest.raises(zan.CalculationError, match="no periodic solution at dp/p = 0"):
            call()
    run = run_zan("track", tmp_path / "unstable.zan")
    assert run.returncode == 1 and "zan track: no periodic solution at dp/p = 0" in run.stderr


def test_threads_track_at_once_with_the_results_of_one_thread():
    import threading

    lattices = [zan.read(EXAMPLE) for _ in range(3)]
    grid = numpy.array([[x, 0.0, 1.0, 0.0, 0.0] for x in range(0, 60, 3)])
    expected = lattices[0].track(particles=grid, turns=128, threads=1)
    results = [None] * len(lattices)

    def work(k):
        results[k] = (lattices[k].track(particles=grid, turns=128, threads=1), lattices[k].adts(steps=5))

    threads = [threading.Thread(target=work, args=(k,)) for k in range(len(lattices))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for batch, adts in results:
        assert all((batch[key] == expected[key]).all() for key in expected)
        assert numpy.array_equal(adts["series"][0]["points"]["dqx"], results[0][1]["series"][0]["points"]["dqx"],
                                 equal_nan=True)


# Calls that run for half a minute or more when nothing stops them.
@pytest.mark.parametrize("call", [
    "lat.track(particles=numpy.zeros((20000, 5)) + [0.1, 0, 0.1, 0, 0], turns=4096, threads=1)",
    "lat.adts(steps=10000, turns=2048)",
    "lat.offmomentum(steps=100000, threads=1)",
])
def test_ctrl_c_ends_a_long_run_with_keyboard_interrupt(call):
    import sys

    from support import BUILD

    script = f"""
import sys, numpy
sys.path.insert(0, {str(BUILD / "python")!r})
import zan
lat = zan.read({str(EXAMPLE)!r})
print("start", flush=True)
{call}
print("finished", flush=True)
"""
    process = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True)
    try:
        assert process.stdout.readline().strip() == "start"
        time.sleep(0.5)  # inside the call by now
        process.send_signal(signal.SIGINT)
        # Without the stop the call would go on for far longer than this.
        out, err = process.communicate(timeout=15)
    finally:
        process.kill()
    assert "finished" not in out and "KeyboardInterrupt" in err


def test_zan_track_particles_stops_on_ctrl_c(tmp_path):
    # The program: a batch of a hundred million turns ended by SIGINT within a turn.
    from support import BUILD
    program = BUILD / "cli" / "zan"
    if not program.exists():
        pytest.skip(f"the zan program is not built in {program.parent}")
    particles = tmp_path / "p.csv"
    particles.write_text("x_mm,px_mrad,y_mm,py_mrad,dpp_percent\n" + "0.1,0,0.1,0,0\n" * 8)
    run = subprocess.Popen([str(program), "track", str(EXAMPLE), "--particles", str(particles), "--turns",
                            "100000000", "--json"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        time.sleep(1.0)
        run.send_signal(signal.SIGINT)
        out, err = run.communicate(timeout=30)
    finally:
        run.kill()
    assert run.returncode == 1
    assert "interrupted;" in err and out == ""


def test_a_plane_without_motion_has_no_tune_and_off_momentum_tunes_are_the_betatron_lines():
    lat = zan.read(EXAMPLE)
    with pytest.warns(zan.TrackingWarning, match="no tracked vertical tune"):
        flat = lat.track(x=1.0)
    assert flat["qy"] is None and flat["qx"] is not None
    # 1 % off momentum the closed orbit is far larger than the 0.01 mm oscillation; the tracked
    # tunes are the ring tunes of the periodic solution there (1024 turns: within 1e-5).
    off = lat.track(x=0.01, y=0.01, dpp=0.01)
    scan = lat.offmomentum(range=0.01, steps=2)
    assert off["qx"] == pytest.approx(scan["quantities"]["Qx"][2], abs=1e-5)
    assert off["qy"] == pytest.approx(scan["quantities"]["Qy"][2], abs=1e-5)
