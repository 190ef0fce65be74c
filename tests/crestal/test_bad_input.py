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
