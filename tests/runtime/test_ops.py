"""The object operations bodies share: each behaves as the Python statement it stands for."""
import pytest

probe = pytest.importorskip("zarnik._runtime_probe")


def twin_raise_from(fn, make, from_none):
    try:
        return fn()
    except Exception as e:
        if from_none:
            raise make() from None
        raise make() from e


def fails():
    raise KeyError("missing")


def make_raises():
    raise RuntimeError("while handling")


MAKERS = {
    "an exception": lambda: ValueError("replacement"),
    "an exception class's instance of a subclass": lambda: type("Odd", (LookupError,), {})("odd"),
    "not an exception": lambda: 42,
    "an error of its own": make_raises,
}


def outcome(call):
    try:
        return "returned", call()
    except Exception as error:
        return error


@pytest.mark.parametrize("from_none", [False, True])
@pytest.mark.parametrize("make", MAKERS.values(), ids=MAKERS.keys())
def test_raise_from_chains_as_the_interpreter(make, from_none):
    native = outcome(lambda: probe.raise_from(fails, make, from_none))
    twin = outcome(lambda: twin_raise_from(fails, make, from_none))
    assert type(native).__name__ == type(twin).__name__ and native.args == twin.args
    assert native.__suppress_context__ == twin.__suppress_context__
    for link in ("__cause__", "__context__"):
        mine, theirs = getattr(native, link), getattr(twin, link)
        assert type(mine) is type(theirs) and getattr(mine, "args", None) == getattr(theirs, "args", None)


def test_raise_from_without_an_error_returns_the_result():
    assert probe.raise_from(lambda: 5, ValueError, False) == 5


def test_call_passes_keywords_by_name():
    assert probe.call_kw(lambda value, k=None: (value, k), 1, 2) == (1, 2)
    with pytest.raises(TypeError, match="unexpected keyword argument 'k'"):
        probe.call_kw(lambda value: value, 1, 2)


def test_call_with_more_names_than_values_is_the_body_s_mistake():
    with pytest.raises(SystemError, match="keyword names that do not match the values of a call"):
        probe.call_short(print)


VALUES = [lambda: (1, 2), lambda: [1, 2], lambda: "ab", lambda: iter([1, 2]), lambda: (1,), lambda: (1, 2, 3),
          lambda: 5, lambda: None, lambda: {1: 2, 3: 4}, lambda: iter([])]


@pytest.mark.parametrize("make", VALUES)
def test_unpack_pair_as_the_interpreter(make):
    def twin(v):
        a, b = v
        return a, b

    native = outcome(lambda: probe.pair(make()))
    expected = outcome(lambda: twin(make()))
    if isinstance(expected, Exception):
        assert type(native) is type(expected) and str(native) == str(expected)
    else:
        assert native == expected
