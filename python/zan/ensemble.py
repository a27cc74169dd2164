"""The results of an error ensemble: the per-seed records of Lattice.ensemble or of a result
directory written by zan ensemble or zan-mpi (read_ensemble), as NumPy columns."""
import json
import os


def _flatten(record, prefix, out):
    """Every number and flag of a record reachable through objects (not lists), under its dotted
    path, as the summary of zan ensemble names them."""
    for key, value in record.items():
        name = prefix + key
        if isinstance(value, dict):
            _flatten(value, name + ".", out)
        elif isinstance(value, bool) or isinstance(value, (int, float)) or value is None:
            out[name] = value


class Ensemble:
    """Per-seed results of an error ensemble.

    records: the seed records (dicts with the keys of seeds.jsonl), sorted by seed;
    columns: every scalar as a NumPy array over the seeds ("seed", "ok", "before.x_rms_mm",
    "after.x_rms_mm", "optics.Q1", "da.area", "touschek.touschek_dynamic_h", ...; NaN where a
    seed has no value); study: the text of study.yaml (None for an ensemble computed in memory);
    summary: summary.json as a dict (None when absent)."""

    def __init__(self, records, study=None, summary=None):
        self.records = sorted(records, key=lambda r: r["seed"])
        self.study = study
        self.summary = summary
        self._columns = None

    def __len__(self):
        return len(self.records)

    def __repr__(self):
        failed = sum(1 for r in self.records if not r.get("ok", False))
        return "<zan.Ensemble of {} seeds, {} failed>".format(len(self.records), failed)

    @property
    def columns(self):
        if self._columns is None:
            import numpy
            flat = []
            for record in self.records:
                values = {}
                _flatten(record, "", values)
                flat.append(values)
            names = []
            for values in flat:
                names.extend(n for n in values if n not in names)
            columns = {}
            for name in names:
                raw = [values.get(name) for values in flat]
                if all(isinstance(v, bool) for v in raw if v is not None) and None not in raw:
                    columns[name] = numpy.array(raw, dtype=bool)
                else:
                    columns[name] = numpy.array([numpy.nan if v is None else float(v) for v in raw])
            self._columns = columns
        return self._columns

    def to_pandas(self):
        """The columns as a pandas DataFrame indexed by seed."""
        try:
            import pandas
        except ImportError as error:
            raise ImportError("to_pandas needs pandas (Debian: python3-pandas)") from error
        frame = pandas.DataFrame(dict(self.columns))
        if "seed" in frame:
            frame = frame.set_index(frame["seed"].astype(int))
        return frame


def read_ensemble(directory):
    """Opens a result directory of zan ensemble or zan-mpi, made on this machine or elsewhere.
    A last line torn by an interrupted run is left out."""
    path = os.path.join(directory, "seeds.jsonl")
    if not os.path.exists(path):
        raise FileNotFoundError("no seeds.jsonl in " + str(directory))
    records = []
    with open(path, encoding="utf-8") as lines:
        text = lines.read()
    pieces = text.split("\n")
    for number, line in enumerate(pieces, start=1):
        if not line:
            continue
        try:
            records.append(json.loads(line))
        except ValueError:
            if number == len(pieces):  # the last line, without its line end: torn by a kill
                break
            raise ValueError("{} line {} is not a seed record".format(path, number))
    study = summary = None
    if os.path.exists(os.path.join(directory, "study.yaml")):
        with open(os.path.join(directory, "study.yaml"), encoding="utf-8") as f:
            study = f.read()
    if os.path.exists(os.path.join(directory, "summary.json")):
        with open(os.path.join(directory, "summary.json"), encoding="utf-8") as f:
            summary = json.load(f)
    return Ensemble(records, study, summary)
