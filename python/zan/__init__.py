"""ZAN lattice design from Python: read a lattice, set strengths, compute its optics.

    import zan
    lat = zan.read("examples/dba_ring.zan")
    opt = lat.optics()
    opt.summary["TuneX"], opt.table["BETX"]

The calculations are those of the zan command line, in the compiled part _zan; this package
only gives them a Pythonic shape. Long calls release the GIL, so that lattices can be
computed in several threads at once (one Lattice object is not to be changed by two threads).
"""
import os
import warnings
from collections import namedtuple

from . import _zan
from ._zan import LatticeError

__version__ = _zan.__version__
__all__ = ["read", "Lattice", "Optics", "Element", "Positions", "Columns", "LatticeError",
           "OpticsWarning"]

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


class Columns(dict):
    """Columns by name; a name is also found in lower case (table["betx"] is table["BETX"])."""

    def __missing__(self, key):
        if isinstance(key, str) and key.upper() != key:
            return self[key.upper()]
        raise KeyError(key)

    def __contains__(self, key):
        return dict.__contains__(self, key) or (isinstance(key, str) and dict.__contains__(self, key.upper()))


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


def _unit(text):
    return text[1:-1] if text.startswith("[") and text.endswith("]") else text


def read(path, segment=None):
    """Reads a lattice file and expands `segment` (default: the last segment of the file).

    Raises LatticeError with the reader's messages when the file cannot be read, has lattice
    errors or does not expand."""
    return Lattice(_zan.read(os.fspath(path), segment))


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

    def touschek(self, track=False, threads=0, **inputs):
        """Touschek and residual-gas lifetimes with the local momentum acceptance, as zan touschek
        computes them. Inputs in the units of its options (defaults of the Touschek window's
        settings): coupling [%], current [mA], bunches, voltage [MV], harmonic, ds [m],
        dpp_resolution [%], turns, gas_z, gas_n, pressure [pbar]; values outside their ranges are
        brought into them. track: the momentum acceptance of each side also by tracking (on
        `threads` threads, 0 all cores; the same results for any count).

        Returns a dict: outputs {label: value} (the 13 outputs of the window in display units),
        lifetime_linear_h, lifetime_dynamic_h, touschek_linear_h, touschek_dynamic_h,
        gas_elastic_h, gas_bremsstrahlung_h (the dynamic ones None without tracking), samples
        {s, ma_lin, ma_pos, ma_neg} as numpy arrays (NaN without tracking) and optics_failed."""
        return _zan.touschek(self._core, {k: float(v) for k, v in inputs.items()}, bool(track), int(threads))

    # Further capabilities (driving terms, matching, tracking, dynamic aperture, off-momentum
    # optics, Touschek lifetime, geometry) are added here as methods that call their binding in
    # _zan (python/<capability>_binding.cpp), each a thin call of the library object the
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
