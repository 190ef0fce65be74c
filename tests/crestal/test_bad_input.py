"""Every builder given values of the wrong type fails with a Python exception, never worse, and
the model stays serialisable afterwards."""
from __future__ import annotations

import inspect
import itertools
import random

import pytest

from zarnik.external.crestal import crestal
from zarnik.external.crestal import objects as o

ODD = [None, 0, -1, 10**400, float("nan"), "", "x", b"\xff", [], {}, (), object(), o.ConcreteMaterial.C20_25,
       o.CrossSectionType.RECT, {"Width": "w"}, [(0, 0)], crestal]


def targets():
    model, open_model = crestal.Model(), crestal.OpenModel()
    concrete = model.create_concrete_material(o.ConcreteMaterial.C20_25)
    beam = model.create_beam(crestal.RectSection(0.3, 0.5), concrete)
    found = []
    for owner in (model, open_model, beam):
        for name, member in inspect.getmembers(type(owner), callable):
            if name.startswith("create") or name.startswith("_create") or name.startswith("_add") or \
                    name.startswith("add"):
                found.append((f"{type(owner).__name__}.{name}", getattr(owner, name), model))
    for cls in (crestal.RectSection, crestal.GeneralShape, crestal.Member, crestal.CrestalAnalysis, crestal.Model,
                crestal.OpenModel):
        found.append((cls.__name__, cls, model))
    return found


def calls(function):
    """Positional calls with each odd value in each position, plus random mixes (fixed seed)."""
    parameters = [p for p in inspect.signature(function).parameters.values()
                  if p.kind == p.POSITIONAL_OR_KEYWORD]
    required = sum(p.default is p.empty for p in parameters)
    yield from ([value] * required for value in ODD)
    rng = random.Random(len(parameters))
    for width in range(required, len(parameters) + 1):
        for _ in range(40):
            yield [rng.choice(ODD) for _ in range(width)]


@pytest.mark.parametrize("name, function, model", targets(), ids=lambda t: t if isinstance(t, str) else "")
def test_wrong_types_end_as_python_exceptions(name, function, model):
    tried = 0
    for args in itertools.islice(calls(function), 400):
        tried += 1
        try:
            function(*args)
        except Exception:
            pass
    assert tried >= len(ODD)
    if isinstance(model, crestal._Model):
        # Whatever was appended can still be written out or is refused with an exception.
        try:
            model._serialize()
        except Exception:
            pass


# Module globals an app replaced with something of the wrong shape. The bodies look globals up at
# each call, so whatever comes back is checked before C++ indexes it: a wrong shape ends as an
# exception saying what was expected, never a crash and never SystemError.

class Odd:
    """Stands in for a module, class, function or table: every attribute is itself, a call returns
    `value`, iteration gives `value` twice, indexing gives `value`."""

    def __init__(self, value):
        self.value = value

    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)
        return self

    def __call__(self, *args, **kwargs):
        return self.value

    def __iter__(self):
        return iter([self.value, self.value])

    def __getitem__(self, key):
        return self.value

    def __len__(self):
        return 2

    def __repr__(self):
        return f"Odd({self.value!r})"


SHAPES = {
    "int": 42,
    "returns int": Odd(42),
    "returns None": Odd(None),
    "returns 3-tuple": Odd((1, 2, 3)),
    "returns 1-tuple": Odd(("end",)),
    "returns list": Odd([]),
    "returns str": Odd("text"),
    "returns bytes": Odd(b"\xff"),
    "method returns [int]": Odd(Odd([42])),
    "method returns [3-tuple]": Odd(Odd([(1, 2, 3)])),
    "method returns [1-tuple]": Odd(Odd([("end",)])),
    "method returns [pair of ints]": Odd(Odd([(42, 42)])),
    "method returns [pair, odd element]": Odd(Odd([("end", Odd(42))])),
}

# Every module global a native body of the module reads at call time.
GLOBALS = [
    "BytesIO", "CheckMember1D", "CodeSettings", "ConcreteMemberDataEc2", "CrestalOutputFileParser",
    "CrossSectionComponent", "CrossSectionParameter", "CrossSectionType", "ET", "Enum", "ExecutionError", "File",
    "GeneralShape", "InternalError", "MatConcreteEc2", "MatReinforcementEc2", "MemberType", "ParsingError",
    "ProjectData", "ReinforcedCrossSection", "StandardCheckSection", "ThermalState", "TwoWaySlabType",
    "_EnumEncoder", "_JobContent", "_MATERIAL_NAMES", "_MATERIAL_PROPERTIES", "_ReferenceElement",
    "_post_on_addon_endpoint", "base64", "gzip", "json", "Beam", "CompressionMember", "OneWaySlab",
]


def test_every_global_read_at_call_time_is_in_the_table():
    import pathlib
    import re

    sources = pathlib.Path(__file__).resolve().parents[2] / "src" / "zarnik" / "external" / "crestal"
    read = set()
    for path in sources.glob("*.cpp"):
        read |= set(re.findall(r'global\(N\("(\w+)"\)\)', path.read_text()))
    assert read <= set(GLOBALS) and {"Beam", "CompressionMember", "OneWaySlab"} <= set(GLOBALS)


@pytest.mark.parametrize("shape", SHAPES)
@pytest.mark.parametrize("name", GLOBALS)
def test_wrongly_shaped_global(uses, monkeypatch, name, shape):
    monkeypatch.setattr(crestal, name, SHAPES[shape])
    for label, call in uses:
        try:
            call()
        except SystemError as exc:
            pytest.fail(f"{label}: {exc!r}")
        except Exception:  # noqa: BLE001 - any other exception is a fair answer to a wrong global
            pass


class Events:
    """A pull parser that reports `events` once, whatever it is fed."""

    def __init__(self, events):
        self.events = events

    def __call__(self, **kwargs):
        return self

    def feed(self, data):
        pass

    def close(self):
        pass

    def read_events(self):
        events, self.events = self.events, []
        return events


class Pair(tuple):
    pass


@pytest.mark.parametrize("events, error, match", [
    ([42], TypeError, r"^XMLPullParser.read_events\(\) must yield \(event, element\) tuples, not int$"),
    ([["end", None]], TypeError, "tuples, not list$"),
    ([("end",)], ValueError, "tuples, not a tuple of 1 items$"),
    ([(1, 2, 3)], ValueError, "tuples, not a tuple of 3 items$"),
    ([("end", 42)], AttributeError, "tag"),
])
def test_substituted_pull_parser_yielding_wrong_events(monkeypatch, events, error, match):
    import io
    import types

    monkeypatch.setattr(crestal, "ET", types.SimpleNamespace(XMLPullParser=Events(events)))
    parser = crestal.CrestalOutputFileParser(io.BytesIO(b"<a/>"))
    with pytest.raises(error, match=match):
        list(parser.section_results())


def test_substituted_pull_parser_yielding_tuple_subclasses(monkeypatch):
    import io
    import types
    import xml.etree.ElementTree as ET

    section = ET.fromstring("<SectionConcreteCheckResult><SectionId>5</SectionId></SectionConcreteCheckResult>")
    monkeypatch.setattr(crestal, "ET", types.SimpleNamespace(XMLPullParser=Events([Pair(("end", section))])))
    assert [r.id_ for r in crestal.CrestalOutputFileParser(io.BytesIO(b"<a/>")).section_results()] == [5]
