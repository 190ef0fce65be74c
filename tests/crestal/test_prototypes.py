"""Section prototypes: abstract bases and the two concrete shapes."""
from __future__ import annotations

import pytest

from zarnik.external.crestal import objects as o
from zarnik.external.crestal.crestal import GeneralShape, RectSection, SectionPrototype1D, _SectionPrototype2D


def test_rect_section():
    rect = RectSection(0.5, 1.0)
    first, second = rect._parameters, rect._parameters
    assert first == {"Width": 0.5, "Height": 1.0} and list(first) == ["Width", "Height"]
    assert first is not second
    first["Width"] = 9
    assert rect._parameters["Width"] == 0.5 and rect._type is o.CrossSectionType.RECT
    ints = RectSection(height=2, width=1)
    assert (type(ints._width), ints._width, ints._height) == (int, 1, 2)


def test_general_shape_keeps_the_very_outline():
    outline = [(0, 0), (1, 0)]
    shape = GeneralShape(outline)
    outline.append((0, 1))
    assert shape._outline is outline and shape._openings is None
    assert shape._parameters == {} and shape._type is o.CrossSectionType.GENERAL
    holes = [[(0.1, 0.1), (0.2, 0.1), (0.1, 0.2)]]
    assert GeneralShape(outline, openings=holes)._openings is holes
    with pytest.raises(TypeError):
        GeneralShape(outline, holes)


def test_type_is_read_at_each_access(monkeypatch):
    import zarnik.external.crestal.crestal as crestal

    class Types:
        RECT = "rect now"

    monkeypatch.setattr(crestal, "CrossSectionType", Types)
    assert RectSection(1, 1)._type == "rect now"


def test_abstract_bodies_reached_through_the_base():
    class Plate(_SectionPrototype2D):
        def __init__(self, thickness):
            super().__init__(thickness)

        _type = property(lambda self: super(Plate, self)._type)
        _parameters = property(lambda self: {})

    plate = Plate(0.2)
    assert plate._thickness == 0.2
    with pytest.raises(NotImplementedError) as info:
        plate._type
    assert info.value.args == ()

    class Beamlike(SectionPrototype1D):
        def __init__(self):
            super().__init__()

        _type = _parameters = property(lambda self: None)

    with pytest.raises(NotImplementedError):
        Beamlike()


def test_subclass_leaving_a_member_abstract_cannot_be_created():
    class Half(SectionPrototype1D):
        def __init__(self):
            pass

        _type = property(lambda self: None)

    with pytest.raises(TypeError, match="_parameters"):
        Half()
