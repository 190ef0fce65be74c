"""The fast-path guard: a member counts as the library's own only while it is the native function
the module made, with the body the fast path reproduces; anything put in its place fails it."""
import functools

import pytest

import zarnik.geometry as geometry

probe = pytest.importorskip("zarnik._runtime_probe")


def wrapped(fn):
    @functools.wraps(fn)
    def wrapper(*args, **kwargs):
        return fn(*args, **kwargs)

    return wrapper


GLOBAL_SUBSTITUTES = {
    "app function": lambda: lambda x: x + x,
    "functools.wraps wrapper": lambda: wrapped(probe.twice),
    "another native body of this module": lambda: probe.positional,
    "a native function of another module": lambda: geometry.line_is_vertical,
    "a bound method": lambda: probe.Guarded().method,
    "not callable": lambda: 42,
}


def test_own_global_as_made():
    assert probe.own_global("twice")


@pytest.mark.parametrize("substitute", GLOBAL_SUBSTITUTES.values(), ids=GLOBAL_SUBSTITUTES.keys())
def test_replaced_global_is_not_own(monkeypatch, substitute):
    monkeypatch.setattr(probe, "twice", substitute())
    assert not probe.own_global("twice")
    monkeypatch.undo()
    assert probe.own_global("twice")


def test_missing_global_is_not_own(monkeypatch):
    monkeypatch.delattr(probe, "twice")
    assert not probe.own_global("twice")


MEMBERS = ["method", "prop", "static", "klass"]


@pytest.mark.parametrize("name", MEMBERS)
def test_own_members_as_made_and_inherited(name):
    class Plain(probe.Guarded):
        pass

    assert probe.own_member(probe.Guarded, name)
    assert probe.own_member(Plain, name)


def override(name):
    """A subclass replacing `name` by an app member of the same kind."""
    members = {
        "method": lambda self: 1,
        "prop": property(lambda self: 2),
        "static": staticmethod(lambda: 3),
        "klass": classmethod(lambda cls: 4),
    }
    return type("Override", (probe.Guarded,), {name: members[name]})


def rewrapped(name):
    """The library's own function under a wrapper of an app type."""
    class AppProperty(property):
        pass

    class AppStatic(staticmethod):
        pass

    class AppClass(classmethod):
        pass

    raw = vars(probe.Guarded)[name]
    members = {
        "method": lambda: wrapped(raw),
        "prop": lambda: AppProperty(raw.fget),
        "static": lambda: AppStatic(raw.__func__),
        "klass": lambda: AppClass(raw.__func__),
    }
    return type("Rewrapped", (probe.Guarded,), {name: members[name]()})


def with_getattr(name):
    return type("Dynamic", (probe.Guarded,), {"__getattr__": lambda self, n: None})


def with_getattribute(name):
    return type("Dynamic", (probe.Guarded,), {"__getattribute__": lambda self, n: object.__getattribute__(self, n)})


def under_other_body(name):
    return type("Swapped", (probe.Guarded,), {name: vars(probe.Guarded)["method" if name != "method" else "prop"]})


@pytest.mark.parametrize("make", [override, rewrapped, with_getattr, with_getattribute, under_other_body])
@pytest.mark.parametrize("name", MEMBERS)
def test_replaced_member_is_not_own(make, name):
    cls = make(name)
    assert not probe.own_member(cls, name)
    assert probe.own_member(probe.Guarded, name)


def test_member_replaced_on_the_class_itself(monkeypatch):
    monkeypatch.setattr(probe.Guarded, "method", lambda self: 1)
    assert not probe.own_member(probe.Guarded, "method")
    monkeypatch.undo()
    assert probe.own_member(probe.Guarded, "method")


def test_special_methods_are_found_on_the_type():
    dynamic = with_getattr("__init__")
    assert probe.own_special(probe.Guarded, "__init__")
    assert probe.own_special(dynamic, "__init__")  # __getattr__ plays no part in special lookup
    assert not probe.own_special(type("Init", (probe.Guarded,), {"__init__": lambda self: None}), "__init__")
    assert not probe.own_special(42, "__init__")


def test_body_naming_more_arguments_than_its_table_fails_when_made():
    with pytest.raises(SystemError, match="mismatched: its body names 2 bound arguments; its table declares 1"):
        probe.make_mismatched()


def test_body_naming_its_arguments_binds_like_python():
    assert probe.twice(4) == 8
    assert probe.twice(x="ab") == "abab"
    with pytest.raises(TypeError, match=r"twice\(\) missing 1 required positional argument: 'x'"):
        probe.twice()


def test_nested_class_is_qualified_as_the_class_statement_does():
    class Outer:
        class Inner:
            def method(self):
                return 1

            @property
            def prop(self):
                return 2

            @prop.setter
            def prop(self, value):
                pass

            @staticmethod
            def static():
                return 3

    native, twin = probe.Outer.Inner, Outer.Inner
    assert native.__qualname__ == "Outer.Inner" and twin.__qualname__.endswith("Outer.Inner")
    for qualname, twin_qualname in [
        (native.method.__qualname__, twin.method.__qualname__),
        (native.prop.fget.__qualname__, twin.prop.fget.__qualname__),
        (native.prop.fset.__qualname__, twin.prop.fset.__qualname__),
        (native.static.__qualname__, twin.static.__qualname__),
    ]:
        assert twin_qualname.endswith(qualname)
        assert qualname.startswith("Outer.Inner.")
