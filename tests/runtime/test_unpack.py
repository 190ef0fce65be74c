"""rt::unpack against the interpreter's own `a, b = value`: values, errors and the items taken."""
import gc

import pytest

probe = pytest.importorskip("zarnik._runtime_probe")


class Boom(Exception):
    pass


class Counted:
    """Iterable over `items`, counting the items taken; raises Boom at index `fail_at`."""

    def __init__(self, items, fail_at=None):
        self.items, self.fail_at, self.taken = list(items), fail_at, 0

    def __iter__(self):
        for i, item in enumerate(self.items):
            if i == self.fail_at:
                raise Boom(f"at {i}")
            self.taken += 1
            yield item


class OnlyGetitem:
    def __getitem__(self, index):
        if index < 3:
            return index
        raise IndexError(index)


class IterIsNone:
    __iter__ = None


class IterReturnsInt:
    def __iter__(self):
        return 5


class RaisingIter:
    def __iter__(self):
        raise TypeError("own type error")


class RaisingLen(list):
    def __len__(self):
        raise Boom("len")


CASES = [
    lambda: (1, 2),
    lambda: [1, 2],
    lambda: (1, 2, 3),
    lambda: [1, 2, 3],
    lambda: {1: "a", 2: "b", 3: "c"},
    lambda: "abc",
    lambda: "ab",
    lambda: b"xyz",
    lambda: (1,),
    lambda: [],
    lambda: iter([1, 2, 3, 4]),
    lambda: Counted([1, 2, 3]),
    lambda: Counted([1]),
    lambda: Counted([1, 2, 3], fail_at=0),
    lambda: Counted([1, 2, 3], fail_at=1),
    lambda: Counted([1, 2, 3], fail_at=2),  # fails on the look past the end
    lambda: Counted([1, 2], fail_at=2),
    lambda: 5,
    lambda: None,
    lambda: 2.5,
    lambda: OnlyGetitem(),
    lambda: IterIsNone(),
    lambda: IterReturnsInt(),
    lambda: RaisingIter(),
    lambda: RaisingLen([1, 2, 3]),
    lambda: range(2),
    lambda: {1, 2},
]


def python_unpack(value, n):
    if n == 1:
        (a,) = value
        return (a,)
    if n == 2:
        a, b = value
        return a, b
    a, b, c = value
    return a, b, c


def outcome(unpack, make, n):
    value = make()
    try:
        result = ("value", unpack(value, n))
    except Exception as error:
        context = error.__context__
        result = ("error", type(error), str(error), type(context), str(context))
    return result, getattr(value, "taken", None)


@pytest.mark.parametrize("n", [1, 2, 3])
@pytest.mark.parametrize("make", CASES)
def test_unpack_is_the_interpreters(make, n):
    assert outcome(probe.unpack, make, n) == outcome(python_unpack, make, n)


def test_pair_of_three_values_says_what_the_interpreter_says():
    with pytest.raises(ValueError) as info:
        probe.unpack((1, 2, 3), 2)
    assert str(info.value) == "too many values to unpack (expected 2)"


def test_values_are_not_seen_in_a_half_filled_tuple():
    """The iteration runs app code between the values it hands over: no tuple it can reach through the
    collector holds some of them with the rest missing (a null item there crashes repr or a loop)."""
    first = object()
    half = []

    def values():
        yield first
        for o in gc.get_objects():
            if type(o) is tuple and len(gc.get_referents(o)) < len(o) and any(r is first for r in gc.get_referents(o)):
                half.append(len(o))
        yield 2
        yield 3

    assert (probe.unpack(values(), 3), half) == ((first, 2, 3), [])
