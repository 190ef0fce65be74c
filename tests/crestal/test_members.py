"""Member: reads the lists of the two held objects and forwards creation calls to them."""
from __future__ import annotations

import pytest

from zarnik.external.crestal.crestal import Beam, Member


class Recorder:
    """Stands in for a reinforced section or check section; records each call."""

    def __init__(self):
        self.calls = []
        self.bars, self.stirrups, self.extremes = ["bar"], ["stirrup"], ["extreme"]

    def __getattr__(self, name):
        def method(*args, **kwargs):
            self.calls.append((name, args, list(kwargs.items())))
            return "result"

        return method


@pytest.fixture
def member():
    return Member(Recorder(), Recorder())


MAT = object()
ARC = ((0.1, 0.2), (0.15, 0.25))

CALLS = [
    (lambda m: m.create_bar((0.1, -0.175), 0.016, MAT), "_crestal", ("create_bar", ((0.1, -0.175), 0.016, MAT), [])),
    (lambda m: m.create_bar(material=MAT, diameter=0.02, coordinates=(0, 0)), "_crestal",
     ("create_bar", ((0, 0), 0.02, MAT), [])),
    (lambda m: m.create_bar_layer(origin=(0, 0), diameter=0.01, material=MAT, number_of_bars=3), "_crestal",
     ("create_bar_layer", (), [("origin", (0, 0)), ("diameter", 0.01), ("material", MAT), ("number_of_bars", 3),
                               ("delta_y", None), ("delta_z", None)])),
    (lambda m: m.create_bar_layer(number_of_bars=2, material=MAT, diameter=0.01, origin=(1, 2), delta_z=0.5),
     "_crestal", ("create_bar_layer", (), [("origin", (1, 2)), ("diameter", 0.01), ("material", MAT),
                                           ("number_of_bars", 2), ("delta_y", None), ("delta_z", 0.5)])),
    (lambda m: m.create_stirrup([(0, 0), ARC], 0.01, MAT, 0.2), "_crestal",
     ("create_stirrup", ([(0, 0), ARC], 0.01, MAT, 0.2, None, None, None, None), [])),
    (lambda m: m.create_stirrup([], 0.01, MAT, 0.2, True, anchorage_length=0.3), "_crestal",
     ("create_stirrup", ([], 0.01, MAT, 0.2, True, None, None, 0.3), [])),
    (lambda m: m.create_extreme(), "_check_section",
     ("create_extreme", (), [(k, None) for k in ("description", "accidental", "fatigue", "frequent", "fundamental",
                                                  "characteristic", "quasi_permanent")])),
    (lambda m: m.create_extreme(frequent="freq", fundamental="fund"), "_check_section",
     ("create_extreme", (), [("description", None), ("accidental", None), ("fatigue", None), ("frequent", "freq"),
                             ("fundamental", "fund"), ("characteristic", None), ("quasi_permanent", None)])),
]


@pytest.mark.parametrize("call, held, expected", CALLS)
def test_creation_calls_are_forwarded_once_and_return_none(member, call, held, expected):
    assert call(member) is None
    assert getattr(member, held).calls == [expected]
    other = "_check_section" if held == "_crestal" else "_crestal"
    assert getattr(member, other).calls == []


@pytest.mark.parametrize(
    "call",
    [
        lambda m: m.create_bar_layer((0, 0), 0.01, MAT, 3),
        lambda m: m.create_extreme("description"),
        lambda m: m.create_bar((0, 0), 0.01),
        lambda m: m.create_stirrup([], 0.01, MAT),
    ],
)
def test_argument_errors_reach_nothing(member, call):
    with pytest.raises(TypeError):
        call(member)
    assert member._crestal.calls == [] and member._check_section.calls == []


def test_lists_are_read_at_each_access(member):
    assert (member.bars, member.stirrups, member.extremes) == (["bar"], ["stirrup"], ["extreme"])
    new = ["other"]
    member._crestal.bars = new
    assert member.bars is new
    twin = Beam(member._crestal, member._check_section)
    assert twin.bars is member.bars and twin.extremes is member.extremes


def test_held_objects_are_the_given_ones():
    crestal, section = Recorder(), Recorder()
    member = Member(check_section=section, crestal=crestal)
    assert member._crestal is crestal and member._check_section is section


def test_member_on_objects_without_the_methods_fails_at_first_use():
    member = Member(object(), object())
    with pytest.raises(AttributeError):
        member.bars
    with pytest.raises(AttributeError):
        member.create_extreme()


def test_outside_errors_pass_unchanged():
    class Failing(Recorder):
        def create_bar(self, *args):
            raise ValueError("bad bar")

    with pytest.raises(ValueError, match="bad bar"):
        Member(Failing(), Recorder()).create_bar((0, 0), 0.01, MAT)
