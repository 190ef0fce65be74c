"""Classes made from tables behave like classes written in Python."""
import copy
import gc
import importlib.util
import pickle
import warnings
import weakref

import pytest

probe = pytest.importorskip("zarnik._runtime_probe")


def test_abstract_classes_refuse_instantiation():
    with pytest.raises(TypeError, match="abstract"):
        probe.Base()
    assert probe.Base._make.__isabstractmethod__
    assert probe.Base.__abstractmethods__ == frozenset({"_make", "size"})
    c = probe.Concrete(identifier="a")
    assert c.bound == {"self": c, "identifier": "a"}


def test_abstract_subclass_in_python():
    class Incomplete(probe.Base):
        pass

    class Complete(probe.Base):
        def _make(self):
            return 1

        @property
        def size(self):
            return 2

    with pytest.raises(TypeError, match="abstract"):
        Incomplete()
    c = Complete(identifier="x")
    assert c.bound["identifier"] == "x" and c.size == 2
    assert type(probe.Base).__name__ == "ABCMeta"


def test_python_subclasses_with_and_without_base_init():
    class Calls(probe.Value):
        def __init__(self, value, extra):
            super().__init__(value)
            self.extra = extra

    class Skips(probe.Value):
        def __init__(self):
            self.other = 1

    c = Calls(4, "e")
    assert (c.value, c.extra, c.prop) == (4, "e", 4)
    s = Skips()
    assert s.other == 1 and not hasattr(s, "value")
    with pytest.raises(AttributeError):
        s.prop
    assert probe.Derived(5).describe().startswith("derived:<zarnik._runtime_probe.Derived object")


def test_constructor_wrapped_by_core_decorator():
    with pytest.warns(DeprecationWarning, match="'old'"):
        d = probe.Decorated("n", old=2.0)
    assert d.bound["new"] == 2.0 and d.bound["name"] == "n"
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert probe.Decorated(new=3.0).bound["new"] == 3.0
    init = probe.Decorated.__init__
    assert init.__wrapped__.__qualname__ == "Decorated.__init__"
    assert init.__name__ == "__init__"
    assert str(__import__("inspect").signature(probe.Decorated)) == "(name: 'str' = None, *, new: 'float' = 1.0) -> 'None'"


def test_computed_default_is_one_shared_object():
    first = probe.shared_default()
    first.append(1)
    assert probe.shared_default() is first == [1]
    assert probe.shared_default.__defaults__[0] is first
    assert probe.shared_default([]) is not first


def test_generators_are_lazy():
    log = []
    gen = probe.counting(log, 3)
    assert log == []
    assert next(gen) == 0 and log == ["started"]
    assert list(gen) == [1, 2] and log == ["started", "finished"]
    assert list(gen) == []
    assert iter(gen) is gen
    g2 = probe.failing()
    assert next(g2) == 1
    with pytest.raises(ValueError, match="boom"):
        next(g2)
    with pytest.raises(StopIteration):
        next(g2)
    del gen  # an unfinished generator is released cleanly
    unfinished = probe.counting([], 5)
    next(unfinished)
    del unfinished


def test_eq_not_implemented_and_unhashable():
    a, b = probe.Value(1), probe.Value(1)
    assert a == b and not (a != b)
    assert a.__eq__(1) is NotImplemented
    assert (a == 1) is False and a != 1
    with pytest.raises(TypeError, match="unhashable"):
        hash(a)
    assert list(probe.Value(9)) == [9]


def test_copy_deepcopy_and_pickle():
    v = probe.Value([1, 2])
    for clone in (copy.copy(v), copy.deepcopy(v), pickle.loads(pickle.dumps(v))):
        assert type(clone) is probe.Value and clone == v and clone is not v
    assert copy.deepcopy(v).value is not v.value
    assert copy.copy(v).value is v.value


def test_functions_copy_and_pickle_by_reference():
    for fn in (probe.positional, probe.Value.describe, probe.Value.static_echo):
        assert copy.copy(fn) is fn and copy.deepcopy(fn) is fn
        assert pickle.loads(pickle.dumps(fn)) is fn
    holder = probe.Value(probe.Value(2).describe)
    clone = copy.deepcopy(holder)
    assert clone.value.__func__ is probe.Value.describe and clone.value.__self__ is not holder.value.__self__


def test_second_exec_gives_independent_module_and_both_are_collected():
    spec = importlib.util.find_spec("zarnik._runtime_probe")
    refs = []
    for _ in range(2):
        m = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(m)
        assert m.Value is not probe.Value
        assert m.Value(1) == m.Value(1)
        refs.append(weakref.ref(m))
        refs.append(weakref.ref(m.Value))
        del m
    gc.collect()
    assert all(r() is None for r in refs)
