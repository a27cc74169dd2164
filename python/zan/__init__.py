"""ZAN lattice design from Python: read a lattice, set strengths, compute its optics, driving
terms, chromaticity correction, matching, tracking, off-momentum scan, floor geometry, magnet
currents and longitudinal-gradient bends.

    import zan
    lat = zan.read("examples/dba_ring.zan")
    opt = lat.optics()
    opt.summary["TuneX"], opt.table["BETX"]
    lat.chroma(("SF", "SD"), target=(1.0, 1.0))
    lat.track(x=1.0, y=0.5)["qx"]

The calculations are those of the zan command line, in the compiled part _zan; this package
only gives them a Pythonic shape. Long calls release the GIL, so that lattices can be
computed in several threads at once (one Lattice object is not to be changed by two threads);
Ctrl-C ends the long runs (a batch of particles, a tune-shift or momentum scan).
"""
import math
import os
import warnings
from collections import namedtuple

from . import _zan
from ._zan import CalculationError, LatticeError
from .ensemble import Ensemble, read_ensemble

__version__ = _zan.__version__
__all__ = ["read", "read_ensemble", "lgb", "Lattice", "Ensemble", "Optics", "Element", "Positions", "Columns", "LatticeError",
           "CalculationError", "OpticsWarning", "TrackingWarning"]

Element = namedtuple("Element", "name kind length strength unit settable")
Element.__doc__ = """An element the lattice uses.

name, kind (upper case, as in the optics table), length [m]; strength: the primary strength a
knob of the optics window shows, in `unit` (None for kinds without one); settable: whether
Lattice.set may change it (not when an expression defines it)."""

Positions = namedtuple("Positions", "names kinds s")
Positions.__doc__ = """The positions 1 ... N of the expanded lattice: names, kinds (numpy string
arrays) and s at the element centre [m] (numpy array)."""


class OpticsWarning(UserWarning):
    """The periodic or symmetric solution failed; the optics were propagated from the start
    values (zan optics exits with status 1 then)."""


class TrackingWarning(UserWarning):
    """No closed orbit or periodic solution at the tracking momentum: the acceptances and the
    optics at the track point are those of dp/p = 0 (zan track and zan adts go on then too)."""


class Columns(dict):
    """Columns by name; a name is also found in lower case (table["betx"] is table["BETX"])."""

    def __missing__(self, key):
        if isinstance(key, str) and key.upper() != key:
            return self[key.upper()]
        raise KeyError(key)

    def __contains__(self, key):
        return dict.__contains__(self, key) or (isinstance(key, str) and dict.__contains__(self, key.upper()))

    def get(self, key, default=None):
        """The column, or `default` when there is none (names found in lower case too, as by [])."""
        return self[key] if key in self else default


def _need_numpy(what):
    try:
        import numpy  # noqa: F401  (the arrays are made by the compiled part)
    except ImportError as error:
        raise ImportError(f"numpy is needed for {what} in this Python (Debian: python3-numpy)") from error


def _read_only(arrays):
    """The dict of numpy arrays, each made read-only (they are shared or views of a result)."""
    for array in arrays.values():
        array.setflags(write=False)
    return arrays


def _warned(result_and_warning, category):
    """The result of a binding that returns (result, warning text), with the warning given."""
    result, warning = result_and_warning
    if warning:
        warnings.warn(warning, category, stacklevel=3)
    return result


def _whole(value, name):
    """An int from an int or a float without fraction (as the commands read counts)."""
    if isinstance(value, float) and not value.is_integer():
        raise ValueError(f"{name} needs a whole number, not {value!r}")
    return int(value)


def _checked(option, argument, value):
    """`value` checked against the declaration of the command option it mirrors, so that the
    method refuses what the command refuses, with the same message (ValueError naming the
    argument); returned as given. None (not given) is not checked."""
    if value is not None:
        text = ",".join(str(v) for v in value) if isinstance(value, (tuple, list)) else str(value)
        _zan.check_option(option, argument, text)
    return value


def _threads(threads):
    return _whole(_checked("--threads", "threads", threads), "threads")


def _aperture(aperture):
    aperture = _checked("--aperture", "aperture", aperture)
    return None if aperture is None else (float(aperture[0]), float(aperture[1]))


def _option_words(options):
    """Keyword options as the words of the command line they mirror: name="--" + key with "_"
    written "-"; True a flag, False and None left out, a tuple or list its values joined by
    commas."""
    words = []
    for key, value in options.items():
        name = "--" + key.replace("_", "-")
        if value is True:
            words.append(name)
        elif value is not False and value is not None:
            words += [name, ",".join(str(v) for v in value) if isinstance(value, (tuple, list)) else str(value)]
    return words


def _unit(text):
    return text[1:-1] if text.startswith("[") and text.endswith("]") else text


_IMPORTED_EXTENSIONS = (".madx", ".seq", ".seqx", ".mad", ".lte")


def read(path, segment=None, *, format=None, sequence=None):
    """Reads a lattice file and expands `segment` (default: the last segment of the file).

    `format` is "zan", "madx" or "elegant" (default: from the extension: .madx .seq .seqx .mad
    MAD-X, .lte elegant, anything else ZAN's own format). A MAD-X or elegant file is imported
    as `zan import` does; `sequence` (or `segment`) names the sequence or line to use, as
    MAD-X's USE does (default: the file's USE, else the last one defined).

    Raises LatticeError with the reader's messages when the file cannot be read, has lattice
    errors or does not expand."""
    path = os.fspath(path)
    if format is None:
        format = "zan" if not path.lower().endswith(_IMPORTED_EXTENSIONS) else None
    if format == "zan":
        return Lattice(_zan.read(path, segment if segment is not None else sequence))
    return Lattice(_zan.import_lattice(path, format, sequence if sequence is not None else segment))


def _optional_float(value):
    return None if value is None else float(value)


def _lgb_arguments(angle, length, slices, mode, beta_min, b_max):
    return (float(angle), float(length), _whole(slices, "slices"), str(mode), _optional_float(beta_min),
            _optional_float(b_max))


def _lgb_result(result):
    _read_only(result["slices"])
    return result


def lgb(angle=4.0, length=0.4, slices=12, mode="half", beta_min=None, b_max=None, energy=1.0):
    """The field profile of a longitudinal-gradient bend optimised for the smallest I5, compared
    with the homogeneous bend, as zan lgb computes it.

    angle: total angle [deg]; length [m]; slices: slices of constant field, 1 to 22; mode:
    "half" (one half of a symmetric bend, from its centre) or "suppressor" (a dispersion
    suppressor); beta_min: hold the beta at the centre or waist at this value [m]; b_max: field
    limit of every slice [T]; energy: beam energy [GeV]. Returns the keys of zan lgb --json:
    slices (numpy arrays s, ds [m], b [1/m] per slice), I2, I3, I5, I5_homogeneous,
    emittance_ratio, beta0, alpha0, D0, Dp0. Raises ValueError for parameters the model cannot
    handle and CalculationError when the optimiser runs away."""
    _need_numpy("the profile of the bend")
    return _lgb_result(_zan.lgb(*_lgb_arguments(angle, length, slices, mode, beta_min, b_max), float(energy)))


class Lattice:
    """A read and expanded lattice. Use zan.read to make one."""

    def __init__(self, core):
        self._core = core
        self._labels = None

    def _row_labels(self):
        """NAME and KEYWORD of the optics table's rows, made once: the structure never changes."""
        if self._labels is None:
            _need_numpy("the lattice positions and the optics table")
            self._labels = _read_only(self._core.row_labels())
        return self._labels

    def __repr__(self):
        return f"<zan.Lattice {self.file!r} segment {self.segment!r}>"

    @property
    def file(self):
        """The lattice file's name (the last one saved to, after save)."""
        return self._core.file

    @property
    def segment(self):
        """The expanded segment."""
        return self._core.segment

    @property
    def title(self):
        return self._core.title

    @property
    def energy(self):
        """Beam energy [GeV]."""
        return self._core.energy

    @property
    def periods(self):
        """Number of periods of the expanded segment."""
        return self._core.periods

    @property
    def messages(self):
        """The reader's messages (one per line)."""
        return self._core.messages

    @property
    def elements(self):
        """The elements the lattice uses, as a list of Element, in the order of their table."""
        return [Element(*fields) for fields in self._core.elements()]

    @property
    def variables(self):
        """The variables: a dict name -> value."""
        return self._core.variables()

    @property
    def positions(self):
        """The expanded lattice: Positions(names, kinds, s) of positions 1 ... N (needs numpy)."""
        labels = self._row_labels()
        return Positions(labels["NAME"][1:], labels["KEYWORD"][1:], _read_only({"S": self._core.centres()})["S"])

    def set(self, name, value):
        """Sets an element's primary strength (in the unit of Element.unit) or a variable's value,
        as a knob of the optics window does; after a variable every element expression is
        evaluated again. Raises LatticeError for an unknown name, an element without knob, a
        strength or variable defined by an expression."""
        self._core.set(name, float(value))

    def save(self, path):
        """Writes the lattice in ZAN's own format, with the strengths set since reading (as zan
        save does); the lattice then carries that file's name. Raises LatticeError when the file
        cannot be written."""
        self._core.save(os.fspath(path))

    def export(self, path, to="madx"):
        """Writes the lattice as input for another code: to = "tracy", "elegant", "madx" or "bmad"
        (as zan export does)."""
        self._core.export(os.fspath(path), to)

    def optics(self, start="periodic", dpp=0.0, nonlinear=False):
        """The linear optics, as zan optics computes them.

        start: "periodic", "symmetric", "initial" (the start values of the file), "final" or
        "marker:NAME" (an OpticsMarker); dpp: momentum deviation dp/p as a fraction (0.01 is
        1 %); nonlinear: sextupole and multipole kicks on (the chromaticity with sextupoles).
        Every call starts from the lattice as read and set. A failed periodic or symmetric
        solution gives an OpticsWarning and the optics propagated from the start values."""
        result = Optics(_zan.optics(self._core, start, float(dpp), bool(nonlinear)), self._row_labels)
        if result.failed:
            warnings.warn(result.messages, OpticsWarning, stacklevel=2)
        return result

    def driving_terms(self, periods=None, second_order=False, chromaticity_fit=False):
        """The 26 terms of the sextupole design, as zan rdt computes them.

        periods: periods of the ring (default the lattice's; 0 the resonance-denominator form of
        an infinite ring); second_order: tune shifts with amplitude (terms 12..14, per 2J) and
        the second-order terms 15..22; chromaticity_fit: linear, quadratic and cubic
        chromaticities from the tunes at four momenta. Returns the keys of zan rdt --json:
        periods, qx, qy (one period) and terms, a list of dicts index, name, re, im, abs.
        Raises CalculationError when the lattice has no periodic solution."""
        periods = None if periods is None else _whole(periods, "periods")
        return _zan.driving_terms(self._core, periods, bool(second_order), bool(chromaticity_fit))

    def chroma(self, families, target=(0.0, 0.0)):
        """Sets the strengths of two sextupole families (element names, as ("SF", "SD") or
        "SF,SD") so that the ring chromaticities of the optics (periodic solution, sextupole
        kicks on) take the target (xi_x, xi_y), as zan chroma does. The lattice keeps the new
        strengths, as after Lattice.set. Returns the keys of zan chroma --json: families
        {NAME: b3L} (integrated strengths of all slices) and chromaticity [xi_x, xi_y]. Raises
        CalculationError (the lattice unchanged) for an unknown family or one that is no
        sextupole, a singular correction or no periodic solution."""
        names = families.split(",") if isinstance(families, str) else list(families)
        if len(names) != 2:
            raise ValueError("families needs two sextupole families, as SF,SD")
        if isinstance(target, str) or len(target) != 2:
            raise ValueError(f"target needs two chromaticities (xi_x, xi_y), not {target!r}")
        return _zan.chroma(self._core, str(names[0]).strip(), str(names[1]).strip(), float(target[0]),
                           float(target[1]))

    def track(self, x=0.0, px=0.0, y=0.0, py=0.0, turns=1024, dpp=0.0, track_point=0.0, aperture=None,
              particles=None, threads=0):
        """Tracks through the lattice reduced to kick records at momentum deviation dpp (a
        fraction), as zan track does; start offsets from the closed orbit at track_point [m].

        One particle (x, y [mm], px, py [mrad]; turns a power of two 16 .. 2048): the keys of
        zan track --json, lost, turn_lost, qx, qy and lines (dicts plane, frequency, amplitude_mm,
        label); qx or qy is None, with a TrackingWarning, for a plane without a betatron line of
        at least 1e-7 mm (0.1 nm) about the closed orbit. With particles, an array of rows x [mm], px [mrad], y [mm], py [mrad], dp/p
        [fraction], every row is tracked `turns` turns on `threads` threads (0: all cores) and
        the result has the keys of zan track --particles --json as numpy arrays: lost,
        turn_lost (0 for a survivor), x_mm, px_mrad, y_mm, py_mrad (final coordinates).
        aperture: (AX, AY) [mm] global elliptical apertures instead of the elements' ones.
        Raises CalculationError when there is no periodic solution at dp/p = 0; gives a
        TrackingWarning when the closed orbit at dpp is not found."""
        if particles is not None:
            _need_numpy("tracking particles")
            result = _zan.track_particles(self._core, particles, _whole(turns, "turns"), float(dpp), float(track_point),
                                          _aperture(aperture), _threads(threads))
            return _read_only(_warned(result, TrackingWarning))
        result = _zan.track(self._core, float(x), float(px), float(y), float(py), _whole(turns, "turns"), float(dpp),
                            float(track_point), _aperture(aperture))
        return _warned(result, TrackingWarning)

    def adts(self, steps=50, turns=128, dpp=0.0, track_point=0.0, aperture=None):
        """Tune shifts with amplitude from tracked particles of growing invariant, as zan adts
        computes them: the keys of its JSON, series, a list of three dicts (name "Qxx", "Qxy",
        "Qyy" for horizontal, coupled and vertical excitation) with points, numpy arrays
        two_jx, two_jy [m rad], dqx, dqy (NaN for a lost step) of steps 1 ... steps. Arguments
        as for track; turns a power of two 16 .. 2048."""
        _need_numpy("the tune shifts with amplitude")
        result = _warned(_zan.adts(self._core, _whole(steps, "steps"), _whole(turns, "turns"), float(dpp),
                                   float(track_point), _aperture(aperture)), TrackingWarning)
        for series in result["series"]:
            _read_only(series["points"])
        return result

    def match(self, start, targets, vary, at="final", mid=None, iterations=200, fraction=100, precision=6,
              bends=False):
        """Moves the knobs `vary` until the `targets` reach their values at the matching point,
        as zan match does (damped Newton steps on finite-difference sensitivities).

        start: "initial", "final", "periodic", "symmetric" or "marker:NAME" (an OpticsMarker);
        at: the matching point, "initial", "final" or "marker:NAME"; mid: an intermediate
        point "marker:NAME"; targets: a dict SHORT -> value with SHORT one of bxf axf byf ayf
        disf dipf oxf oxpf (matching point; orbit in mm and mrad), qx qy (phase advance from the
        start, units of 2 pi), bxi ... oxpi (intermediate point); vary: knob names (elements or
        variables of the section), a list or "A,B"; bends: bends among the candidate knobs;
        iterations: most iterations; fraction: percent of each Newton step applied (1 .. 100);
        precision: M, done when the step falls below 10^-M (2 .. 20).
        Returns the keys of zan match --json: converged, result, iterations, dK, knobs {NAME:
        value}, values {SHORT: value}, targets {SHORT: value} (the orbit targets keyed oxf_mm,
        oxpf_mrad, oxi_mm, oxpi_mrad). The lattice keeps the matched
        strengths, as after Lattice.set. Raises ValueError for bad arguments and
        CalculationError (with the result as its `result` attribute, the lattice unchanged) when
        the matching does not converge."""
        names = vary.split(",") if isinstance(vary, str) else list(vary)
        result = _zan.match(self._core, str(start), str(at), None if mid is None else str(mid),
                            [(str(k), float(v)) for k, v in dict(targets).items()], [str(n) for n in names],
                            _whole(iterations, "iterations"), float(fraction), _whole(precision, "precision"),
                            bool(bends))
        if not result["converged"]:
            error = CalculationError(result["result"])
            error.result = result
            raise error
        return result

    def match_scan(self, start, targets, vary, scan, at="final", mid=None, iterations=200, fraction=100,
                   precision=6, bends=False, out=None, suffix=""):
        """The scan mode of zan match: one matching for each of `steps` values of a target from
        FROM to TO, scan = (SHORT, FROM, TO, STEPS), each from the lattice's strengths, which
        stay as they are. The other arguments as for match; the scanned target is selected
        (its value in targets, if any, is replaced by the scan). Returns the keys of zan match
        --scan --json: file (the "_scan" table written into the directory out, made when
        missing, named with suffix as the command names it; None without out) and steps, a
        list of dicts value, converged, code (0 success, 1 iterations, 2 solution lost, 3 ran
        off, 4 aborted, 5 singular, 6 no solution) and knobs {NAME: value}."""
        short, first, last, steps = scan
        text = f"{short}={float(first)!r}:{float(last)!r}:{_whole(steps, 'steps')}"
        names = vary.split(",") if isinstance(vary, str) else list(vary)
        if out is not None:
            out = os.fspath(out)
            os.makedirs(out, exist_ok=True)
        return _zan.match_scan(self._core, str(start), str(at), None if mid is None else str(mid),
                               [(str(k), float(v)) for k, v in dict(targets).items()], [str(n) for n in names],
                               _whole(iterations, "iterations"), float(fraction), _whole(precision, "precision"),
                               bool(bends), text, out, str(suffix))

    def offmomentum(self, range=0.03, steps=50, fit=2, threads=0, sextupoles=True):
        """The ring tunes, start optics, orbit and lattice parameters over dp/p from -range to
        +range (fractions) in `steps` steps (an odd number of points, at least 3), with
        polynomial fits of order `fit`, as zan offmomentum computes them; the two sides of the
        scan run on `threads` threads (0: all cores); sextupoles: sextupole and multipole kicks
        on. Returns the keys of zan offmomentum --json, in SI units with dp/p as a fraction:
        dpp (numpy array), periodic, quantities {NAME: numpy array, NaN where no solution} for
        QX QY BetaX BetaY AlphaX AlphaY Disp. Disp.' X X' JX EmittX Uloss_eV Espread Dpath dQX
        dQY AmpX (the ring tunes also as Qx and Qy), fits {NAME: coefficients A0, A1, ...} and
        failed (the dp/p without solution). Raises ValueError for an order above the number of
        points minus one. Gives an OpticsWarning when there is no periodic solution on momentum
        (the scan then runs as a transfer line), and when fewer than fit + 1 points have a
        solution (every fit is then None)."""
        _need_numpy("the momentum scan")
        result = _warned(_zan.offmomentum(self._core, float(range), _whole(steps, "steps"), _whole(fit, "fit"),
                                          _threads(threads), bool(sextupoles)), OpticsWarning)
        _read_only(result["quantities"])
        for key in ("dpp", "failed"):
            result[key].setflags(write=False)
        return result

    def geometry(self, x0=0.0, y0=0.0, angle0=0.0):
        """The floor coordinates of the reference orbit, as zan geometry computes them, from the
        start point x0, y0 [mm] in the direction angle0 [deg]. Returns the keys of zan geometry
        --json: elements, a dict of numpy arrays with one entry per lattice position: name,
        x0_mm, y0_mm, s0_mm, w0_deg (entry) and x1_mm, y1_mm, s1_mm, w1_deg (exit)."""
        _need_numpy("the floor coordinates")
        result = _zan.geometry(self._core, float(x0), float(y0), float(angle0))
        _read_only(result["elements"])
        return result

    def add_lgb(self, name="LGB", angle=4.0, length=0.4, slices=12, mode="half", beta_min=None, b_max=None,
                energy=None):
        """Optimises a longitudinal-gradient bend as zan.lgb does, at the lattice's beam energy
        unless `energy` is given, and adds it to the lattice's definitions as zan lgb --into
        does: the marker NAME+OM, one bend per slice NAME00 ... and the segment NAME, first of
        the segments (the expanded segment stays as it is; Lattice.save writes them). Returns
        the result of zan.lgb. Raises ValueError when the name is taken or too long."""
        _need_numpy("the profile of the bend")
        return _lgb_result(_zan.add_lgb(self._core, str(name), *_lgb_arguments(angle, length, slices, mode,
                                                                                 beta_min, b_max),
                                        _optional_float(energy)))

    def currents(self, out=None):
        """The power-supply currents of the magnets, converted from their strengths with the
        calibration and allocation files the lattice names, as zan currents computes them.

        Returns supplies, a list (in the order of first appearance) of dicts name, count,
        mean_current, min_current, max_current [A], mean_slope and magnets (dicts element,
        device, calibration, polarity, strength, current [A]); errors, the conversion's error
        lines; files, the paths written. With out, a directory (made when missing), the
        control-system exports NAME.snap and NAME.dev are written there as zan currents writes
        them. Raises CalculationError when the lattice has not both side files, LatticeError
        when a file cannot be written."""
        if out is not None:
            out = os.fspath(out)
            os.makedirs(out, exist_ok=True)
        return _zan.currents(self._core, out)

    def dynamic_aperture(self, plane="xy", turns=100, dpp=0.0, dpp_range=0.03, grid=None, aperture=None,
                         element_apertures=True, x_range=None, y_range=None, cells=None, threads=0):
        """The dynamic aperture, as zan da computes it: one particle tracked from the centre of
        every cell of a test grid for `turns` turns, from the lattice start with the angles at
        the tip of its betatron ellipse.

        plane: "xy" (x and y in mm), "xdp" (x in mm, dp/p in %) or "ydp" (dp/p in %, y in mm);
        dpp: dp/p of every particle in "xy", dpp_range: half range of dp/p in the other planes
        (fractions); grid: (EX, EY), 2^E + 1 cells on the horizontal and vertical axis over 1.2
        times the linear acceptance; aperture: global elliptical apertures (AX, AY) in mm that
        replace the element apertures (as in track and adts); element_apertures=False without
        aperture tests global apertures of (30, 30) mm; x_range, y_range, cells: an explicit grid of cell
        centres (MIN, MAX) in the plane's units with (NH, NV) cells instead; threads: 0 for all
        cores (the result does not depend on it).

        Returns the keys of zan da --json: plane, turns, the cell centres of both axes as numpy
        arrays in SI (x, y [m], dpp [fraction]) and in the plane's units beside them (x_mm,
        y_mm, dpp_percent), survived (one string per row, bottom to top, "1" = survived),
        surviving_fraction, area_mm2 (xy) or area_mm_percent (xdp, ydp), valid and
        linear_acceptance {"ax", "ay"} [m rad]."""
        pair = lambda p, kind: None if p is None else (kind(p[0]), kind(p[1]))
        grid = _checked("--grid", "grid", grid)
        return _zan.dynamic_aperture(self._core, str(plane), int(turns), float(dpp), float(dpp_range),
                                     pair(grid, int), _aperture(aperture), bool(element_apertures),
                                     pair(x_range, float), pair(y_range, float), pair(cells, int), _threads(threads))

    def orbit(self, errors=None, seed=0, cut=2.0, correct=False, iterations=1, singular_values=(0, 0)):
        """The closed orbit with misalignments, and its correction, as zan orbit runs them.

        errors: rms values in micrometres and microradians keyed as the options of zan orbit
        without "--" ({"quad-dx": 30, "girder-roll": 10, ...}); seed and cut (in rms units)
        of the cut-off Gaussian; correct: correct with the correctors by SVD, "correct" pressed
        `iterations` times with `singular_values` (x, y) kept (0: all). Returns a dict with
        "before" and "after" (None without correct) statistics at the monitors, "correctors",
        "singular_values" and "notes". Raises ValueError for an unknown or non-finite error and
        CalculationError when no closed orbit exists."""
        _checked("--cut", "cut", cut)
        _checked("--iterations", "iterations", iterations)
        if isinstance(singular_values, str) or len(singular_values) != 2:
            raise ValueError(f"singular_values needs two counts (x, y), not {singular_values!r}")
        for count in singular_values:
            if count != 0:  # 0 keeps all of a plane's singular values
                _checked("--singular-values", "singular_values", count)
        return _zan.orbit(self._core, dict(errors or {}), int(seed), float(cut), bool(correct), int(iterations),
                          int(singular_values[0]), int(singular_values[1]))

    def coupling(self):
        """The Edwards-Teng analysis of the coupled one-turn matrix (periodic start), as zan
        coupling prints it: a dict with the two modes' "tunes", "beta", "alpha", the
        "coupling_angle_deg" and the whole "text"."""
        return _zan.coupling(self._core)

    def touschek(self, track=False, threads=0, **inputs):
        """Touschek and residual-gas lifetimes with the local momentum acceptance, as zan touschek
        computes them. Inputs in SI with fractions: rf_voltage [V] and harmonic (both required,
        as on the command line), and (defaults of the Touschek window's settings)
        coupling_ratio [fraction: 0.01 for 1 %], beam_current [A], bunches, ds [m],
        momentum_resolution [fraction], turns, gas_z, gas_n, gas_pressure [Pa]; values outside
        their ranges are brought into them. The keywords of the window's units (coupling,
        current, voltage, dpp_resolution, pressure) raise TypeError naming their successors.
        track: the momentum acceptance of each side also by tracking (on `threads` threads, 0
        all cores; the same results for any count). Raises CalculationError without a periodic
        solution, for a lattice of zero length, or without RF bucket (voltage not above the
        energy loss).

        Returns the keys of zan touschek --json: outputs {label: value} (the 13 outputs of the
        window in display units, the unit in each label), parameters (the same in SI: periods,
        circumference [m], energy_loss_eV, energy_spread and momentum_acceptance [fractions],
        emittance_x, emittance_y [m rad], bunch_charge [C], bunch_length [m],
        synchrotron_tune), lifetime_linear_h, lifetime_dynamic_h, touschek_linear_h,
        touschek_dynamic_h, gas_elastic_h, gas_bremsstrahlung_h (the dynamic ones None without
        tracking, the bremsstrahlung one None from a bucket height of 61.5 % on), warnings
        (results taken at the limits of their formulas), samples {s, ma_lin, ma_pos, ma_neg} as
        numpy arrays (NaN without tracking) and optics_failed (False: a lattice without one
        raises)."""
        return _zan.touschek(self._core, {k: float(v) for k, v in inputs.items()}, bool(track),
                             _threads(threads))

    def ensemble(self, seeds, first_seed=1, threads=0, **options):
        """An error ensemble as zan ensemble computes it: seeds first_seed ... first_seed +
        seeds - 1, each with the misalignments zan orbit --seed draws and the options of
        zan ensemble as keywords, "-" written "_" (quad_dx=30, girder_dy=50, quad_dk=0.001,
        correct=True, singular_values="20,20", da=True, da_turns=512, touschek=True,
        ma_turns=100, current=100 ...). The seeds run on `threads` threads (0: all cores) and
        give the same results for any count. Returns an Ensemble: records, NumPy columns and
        to_pandas(). Raises ValueError for a bad option and CalculationError when the design
        has no periodic solution or no monitors."""
        words = _option_words(options)
        records = _zan.ensemble(self._core, _whole(seeds, "seeds"), _whole(first_seed, "first_seed"), words,
                                _whole(threads, "threads"))
        import json
        return Ensemble([json.loads(r) for r in records])

    def moga(self, vary, correct_chroma, objectives=("da", "lifetime"), bounds=None, threads=0, **options):
        """The multi-objective optimisation of zan moga (NSGA-II) on this lattice, kept in
        memory: `vary` the sextupole and octupole families (a list or "SH,OC"), `correct_chroma`
        the two sextupole families that restore the chromaticity, `objectives` from da,
        lifetime, rdt, adts and offmomentum, `bounds` {family: (min, max)} (default +-50 % of
        the family's value), and the other options of zan moga as keywords, "-" written "_"
        (target=(1, 1), population=8, generations=4, seed=1, turns=100, grid=(3, 3), voltage=1.5,
        harmonic=300, range=2, steps=10 ...); voltage and harmonic are required with the
        lifetime objective. The individuals run on `threads` threads (0: all cores) and give the
        same results for any count. Returns a MogaResult as read_moga does (objectives,
        families, front and evaluations as MogaTable columns with to_pandas(), start,
        hypervolume). Raises ValueError for a bad option, CalculationError without a periodic
        solution, KeyboardInterrupt on Ctrl-C."""
        import json

        _need_numpy("Lattice.moga")
        words = _option_words(dict(vary=vary, correct_chroma=correct_chroma, objectives=objectives, **options))
        for family, (low, high) in (bounds or {}).items():
            words += ["--bounds", f"{family}={low!r}:{high!r}"]
        result = json.loads(_zan.moga(self._core, words, _threads(threads)))
        return _moga_result(result, result["evaluations"])

    # Further capabilities are added here as methods that call their binding in _zan
    # (python/<capability>_binding.cpp), each a thin call of the library object the
    # corresponding zan command uses.


class Optics:
    """The result of Lattice.optics.

    summary: the lattice parameters keyed by the labels of the optics window's parameter table
    (TuneX, ChromX, EmitXo, ...) plus I1 ... I5, in the units of `units`; table: the optics
    after every position (row 0 the start) as numpy arrays named as the TFS table's columns."""

    def __init__(self, core, row_labels):
        self._core = core
        self._row_labels = row_labels
        self._table = None
        self.summary = core.summary()
        self.units = {key: _unit(unit) for key, unit in core.summary_units().items()}
        self.table_units = Columns(_zan.Optics.column_units())

    def __repr__(self):
        return (f"<zan.Optics TuneX {self.summary['TuneX']:.6f} TuneY {self.summary['TuneY']:.6f}"
                f"{'' if self.solved else ' (not solved)'}>")

    @property
    def solved(self):
        """Whether the periodic or symmetric solution was found (False for other starts)."""
        return self._core.solved

    @property
    def failed(self):
        """Whether the periodic or symmetric solution failed (see messages)."""
        return self._core.failed

    @property
    def messages(self):
        return self._core.messages

    @property
    def table(self):
        """Columns NAME, KEYWORD, S, BETX, BETY, ALFX, ALFY, DX, DPX, DY, DPY, MUX, MUY, DL, X,
        PX, Y, PY, DELTAP, DXORBIT (read-only numpy arrays, rows 0 ... N; units in table_units).
        The value columns are views into the result, not copies."""
        if self._table is None:
            self._table = Columns(self._row_labels())
            self._table.update(_read_only(self._core.columns()))
        return self._table

    def to_pandas(self):
        """The table as a pandas DataFrame; summary and units in its attrs."""
        try:
            import pandas
        except ImportError as error:
            raise ImportError("to_pandas needs pandas (Debian: python3-pandas)") from error
        frame = pandas.DataFrame(dict(self.table))
        frame.attrs["summary"] = dict(self.summary)
        frame.attrs["units"] = dict(self.table_units)
        return frame


class MogaTable(Columns):
    """Columns of zan moga records: "generation", "index", "ok", every varied family's strength
    (b3L [1/m^2] or b4L [1/m^3]) and every objective (NaN where the individual failed), as
    numpy arrays, one row per record."""

    def to_pandas(self):
        """The records as a pandas DataFrame."""
        try:
            import pandas
        except ImportError as error:
            raise ImportError("to_pandas needs pandas (Debian: python3-pandas)") from error
        return pandas.DataFrame(dict(self))


MogaResult = namedtuple("MogaResult", "objectives families front evaluations start hypervolume")


def _moga_table(records, families, objectives):
    import numpy

    table = MogaTable()
    table["generation"] = numpy.array([r["generation"] for r in records], dtype=int)
    table["index"] = numpy.array([r["index"] for r in records], dtype=int)
    table["ok"] = numpy.array([bool(r["ok"]) for r in records], dtype=bool)
    for family in families:
        table[family] = numpy.array([r["variables"][family] for r in records], dtype=float)
    for name in objectives:
        values = [r["objectives"].get(name) for r in records]
        table[name] = numpy.array([math.nan if v is None else v for v in values], dtype=float)
    return table


def read_moga(path):
    """The result directory of zan moga: the objective names, the varied families, the final
    front and every evaluation as MogaTable columns (to_pandas() for a DataFrame), the starting
    lattice's record (a dict as in front.json) and the hypervolume per generation."""
    import json

    _need_numpy("read_moga")
    directory = os.fspath(path)
    with open(os.path.join(directory, "front.json"), encoding="utf-8") as file:
        front = json.load(file)
    evaluations = []
    with open(os.path.join(directory, "evaluations.jsonl"), encoding="utf-8") as file:
        for line in file:
            try:
                evaluations.append(json.loads(line))
            except ValueError:
                continue  # a line torn by a kill; zan moga --resume drops it too
    return _moga_result(front, evaluations)


def _moga_result(front, evaluations):
    """A MogaResult of front.json's object and the evaluation records."""
    objectives = list(front["objectives"])
    families = list(front["start"]["variables"])
    return MogaResult(objectives, families, _moga_table(front["front"], families, objectives),
                      _moga_table(evaluations, families, objectives), front["start"], list(front["hypervolume"]))