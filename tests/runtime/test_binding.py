"""Argument binding and its TypeError texts, against plain-Python functions of the same shape."""
import inspect

import pytest

probe = pytest.importorskip("zarnik._runtime_probe")


# Plain-Python twins of the probe's functions; their __qualname__ is set to match.
def positional(a, b, c=3):
    return dict(a=a, b=b, c=c)


def mixed(a: "int", b=None, *, k: "str", m=5) -> "dict":
    return dict(a=a, b=b, k=k, m=m)


def star(a, *args, k=1, **kwargs: "Any"):
    return dict(a=a, args=args, k=k, kwargs=kwargs)


def nothing():
    return {}


def one(a):
    return dict(a=a)


def three(a, b, c, *, x, y):
    return dict(a=a, b=b, c=c, x=x, y=y)


TWINS = {f.__name__: f for f in (positional, mixed, star, nothing, one, three)}

CALLS = [
    ("positional", (1, 2), {}),
    ("positional", (1,), {"b": 2, "c": 4}),
    ("positional", (), {}),
    ("positional", (1,), {}),
    ("positional", (1, 2, 3, 4), {}),
    ("positional", (1, 2, 3, 4, 5), {}),
    ("positional", (1, 2), {"a": 5}),
    ("positional", (1, 2), {"zzz": 5}),
    ("positional", (1, 2, 3, 4), {"zzz": 5}),
    ("mixed", (1,), {"k": "x"}),
    ("mixed", (1,), {}),
    ("mixed", (), {}),
    ("mixed", (1, 2, 3), {}),
    ("mixed", (1, 2, 3), {"k": 1}),
    ("mixed", (1, 2, 3, 4), {"k": 1, "m": 2}),
    ("mixed", (1,), {"k": 1, "b": 2, "m": 3}),
    ("star", (1, 2, 3), {"z": 4, "k": 0}),
    ("star", (), {"args": 1}),
    ("star", (1,), {"a": 2}),
    ("nothing", (), {}),
    ("nothing", (1,), {}),
    ("nothing", (1, 2), {}),
    ("nothing", (), {"q": 1}),
    ("one", (), {}),
    ("one", (1, 2), {}),
    ("one", (1,), {"x": 1}),
    ("three", (), {}),
    ("three", (1,), {}),
    ("three", (1, 2, 3), {}),
    ("three", (1, 2, 3), {"x": 1}),
    ("three", (1, 2, 3, 4), {"x": 1}),
    ("three", (1, 2, 3, 4), {"x": 1, "y": 2}),
]


def outcome(fn, args, kwargs):
    try:
        return "ok", fn(*args, **kwargs)
    except TypeError as exc:
        return "TypeError", str(exc)


@pytest.mark.parametrize("name,args,kwargs", CALLS)
def test_binding_matches_python(name, args, kwargs):
    native = getattr(probe, name)
    twin = TWINS[name]
    twin.__qualname__ = native.__qualname__
    assert outcome(native, args, kwargs) == outcome(twin, args, kwargs)


@pytest.mark.parametrize("name", sorted(TWINS))
def test_signature_matches_python(name):
    native = getattr(probe, name)
    assert str(inspect.signature(native)) == str(inspect.signature(TWINS[name]))


def test_introspection_attributes():
    f = probe.mixed
    assert f.__name__ == "mixed" and f.__qualname__ == "mixed"
    assert f.__module__ == "zarnik._runtime_probe"
    assert f.__annotations__ == {"a": "int", "k": "str", "return": "dict"}
    assert f.__defaults__ == (None,)
    assert f.__kwdefaults__ == {"m": 5}
    assert probe.nothing.__defaults__ is None and probe.nothing.__kwdefaults__ is None
    assert probe.Value.describe.__qualname__ == "Value.describe"
    assert probe.Value.prop.fget.__qualname__ == "Value.prop"
    f.__dict__["marker"] = 1
    assert f.marker == 1


def test_method_binding_and_messages():
    v = probe.Value(3)
    assert v.describe() == probe.Value.describe(v)
    with pytest.raises(TypeError, match=r"^Value.__init__\(\) takes 2 positional arguments but 3 were given$"):
        probe.Value(1, 2)
    with pytest.raises(TypeError, match=r"^Value.__init__\(\) missing 1 required positional argument: 'value'$"):
        probe.Value()
    assert probe.Value.static_echo(1) == {"a": 1, "b": 2}
    assert v.static_echo(1, b=3) == {"a": 1, "b": 3}
    assert probe.Value.class_echo(1) == {"cls": probe.Value, "a": 1}
    assert str(inspect.signature(probe.Value)) == "(value: 'int')"
    assert str(inspect.signature(v.describe)) == "() -> 'str'"
    assert probe.Value.LIMIT == 10


def test_properties():
    v = probe.Value(3)
    assert v.prop == 3
    with pytest.raises(AttributeError):
        v.prop = 4
    v.settable = 7
    assert v.value == 7 and v.settable == 7


def test_cpp_exceptions_become_python_errors():
    with pytest.raises(SystemError, match="native failure"):
        probe.throw_cpp()
    with pytest.raises(MemoryError):
        probe.throw_bad_alloc()
    with pytest.raises(NotImplementedError, match="not here"):
        probe.throw_not_impl()
