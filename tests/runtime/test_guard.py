"""The fast-path guard: a member counts as the library's own only while it is the native function
the module made, with the body the fast path reproduces; anything put in its place fails it."""
import abc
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


# Every gate, each asked as made; a global shadowing `super` (a builtin the runtime's bodies read by
# name) breaks the module's world, and then none of them passes.
GATES = {
    "own_global": lambda: probe.own_global("twice"),
    "own_member": lambda: probe.own_member(probe.Guarded, "method"),
    "own_special": lambda: probe.own_special(probe.Guarded, "__init__"),
    "own_class": lambda: probe.own_class(probe.Guarded),
    "own_instance": lambda: probe.own_instance(probe.Guarded()),
}


@pytest.mark.parametrize("gate", GATES.values(), ids=GATES.keys())
def test_every_gate_asks_the_world(monkeypatch, gate):
    assert gate()
    monkeypatch.setattr(probe, "super", super, raising=False)
    assert not gate()
    monkeypatch.undo()
    assert gate()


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


# ---------------------------------------------------------------------------------------------
# The whole-class guard's own faults


class AppMeta(abc.ABCMeta):
    def __call__(cls, *args, **kwargs):
        return super().__call__(*args, **kwargs)


def test_swapped_metaclass_is_not_own():
    # Allowed since ABCMeta is a mutable heap type; `type` itself cannot be swapped out.
    cls = probe.Concrete
    meta = type(cls)
    assert probe.own_class(cls)
    cls.__class__ = type("Swapped", (meta,), {"__call__": lambda c, *a, **k: meta.__call__(c, *a, **k)})
    try:
        assert not probe.own_class(cls)
        assert not probe.own_instance(cls())
    finally:
        cls.__class__ = meta
    assert probe.own_class(cls)


@pytest.mark.parametrize("name", ["__call__", "__instancecheck__", "__subclasscheck__"])
def test_member_of_the_metaclass_replaced(monkeypatch, name):
    # ABCMeta is a heap type: its members can be replaced without touching the class or its tag.
    assert type(probe.Concrete) is abc.ABCMeta and probe.own_class(probe.Concrete)
    library = getattr(abc.ABCMeta, name)
    monkeypatch.setattr(abc.ABCMeta, name, lambda *args: library(*args), raising=False)
    assert not probe.own_class(probe.Concrete)
    assert probe.own_class(probe.Guarded)  # made by `type`, whose members cannot change
    monkeypatch.undo()
    assert probe.own_class(probe.Concrete)


def test_class_of_another_metaclass_bound_in_place_is_not_own(monkeypatch):
    monkeypatch.setattr(probe, "Concrete", AppMeta("Concrete", (probe.Base,), dict(vars(probe.Concrete))))
    assert not probe.own_class(probe.Concrete)


FRESH_PROBE = """
import gc, importlib.util
spec = importlib.util.find_spec("zarnik._runtime_probe")

def fresh():
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module
"""


def run_isolated(isolated, code):
    result = isolated(FRESH_PROBE + code)
    assert result.returncode == 0, result.stderr[-3000:]
    assert result.stdout.strip().endswith("ok"), result.stdout + result.stderr[-3000:]


def test_module_copy_collected_while_own_instance_makes_the_dict(isolated):
    # The only holder of a module copy is a garbage cycle, and the next collection comes at the
    # first allocation of a tracked object: own_instance making the instance's dict (the dict free
    # list drained first). The collection frees the copy's guard records between the class check
    # and the dict check.
    run_isolated(isolated, """
import weakref
gc.collect()
gc.disable()
copy = fresh()
obj, own_instance, gone = copy.Guarded(), copy.own_instance, weakref.ref(copy)
cycle = [copy]
cycle.append(cycle)
del copy, cycle
drained = [{} for _ in range(200)]
gc.set_threshold(1)
gc.enable()
answer = own_instance(obj)
gc.set_threshold(700)
assert gone() is None, "no collection came in the call"
assert not answer and not own_instance(obj)  # the records went with the copy
print("ok")
""")


def test_module_copy_loaded_from_a_collection_while_another_starts(isolated):
    # A gc callback loads further copies of the same module while the outer copy's classes wait
    # to be sealed: the nested loads add their classes to the pending list and take them out
    # again, leaving the outer's. (Sealing itself allocates no Python object, so no collection
    # comes inside it.)
    run_isolated(isolated, """
outer = importlib.util.module_from_spec(spec)
nested = []

def load_another(phase, info):
    if phase == "start" and "Value" in vars(outer) and len(nested) < 8:
        nested.append(fresh())

gc.callbacks.append(load_another)
gc.set_threshold(1)
spec.loader.exec_module(outer)
gc.set_threshold(700)
gc.callbacks.remove(load_another)
assert nested, "no collection came while the outer copy started"
for m in [outer, *nested]:
    assert all(m.own_class(getattr(m, c)) for c in ("Value", "Derived", "Base", "Concrete", "Guarded")), m
    assert m.own_instance(m.Guarded())
print("ok")
""")


# A module copy that goes while objects of its classes live on: the guard's entries for them go
# with it, whatever order the collector clears things in and whatever app code did to what it can
# reach, and the kept objects still work, through the generic path.
def promoted_before_exec():
    return """
copy = importlib.util.module_from_spec(spec)
gc.collect(0)  # the module object now sits in an older generation than what its exec makes
spec.loader.exec_module(copy)
"""


def referents_cleared():
    return """
copy = fresh()
for held in gc.get_referents(copy):
    if type(held) is list:
        held.clear()
"""


@pytest.mark.parametrize("load", [promoted_before_exec, referents_cleared])
def test_collected_module_copy_leaves_no_entry(isolated, load):
    run_isolated(isolated, load() + """
value_cls, guarded_cls = copy.Value, copy.Guarded
value, guarded = value_cls(3), guarded_cls()
own_class, own_instance = copy.own_class, copy.own_instance
assert own_class(value_cls) and own_instance(guarded)
cycle = [copy]
cycle.append(cycle)
del copy, cycle
gc.collect()
assert not own_class(value_cls) and not own_class(guarded_cls)
assert not own_instance(value) and not own_instance(guarded)
assert list(value) == [3] and value == value_cls(3) and value.prop == 3 and guarded.method() == guarded_cls().method()
print("ok")
""")
