"""Lazy generators of native __iter__ methods behave as the interpreter's own generators."""
import gc
import weakref

import pytest

import zarnik.geometry as g


def twin_iter(self):
    yield self.x
    yield self.y
    yield self.z


class Twin:
    """Plain-Python stand-in with the same iteration."""

    def __init__(self, x, y, z):
        self.x, self.y, self.z = x, y, z

    __iter__ = twin_iter


MAKERS = {
    "native": lambda: iter(g.Vector(1, 2, 3)),
    "point": lambda: iter(g.Point(1, 2, 3)),
    "python": lambda: iter(Twin(1, 2, 3)),
}


def outcome(action):
    try:
        return ("value", action())
    except BaseException as exc:  # noqa: BLE001 - the exception is the outcome
        cause = type(exc.__cause__).__name__ if exc.__cause__ else None
        return (type(exc).__name__, str(exc), exc.args if isinstance(exc, StopIteration) else None, cause)


# Each scenario: a list of steps applied to a fresh generator; the outcomes of all steps must
# equal those of a plain-Python generator.
SCENARIOS = {
    "send None first": [lambda it: it.send(None), lambda it: next(it)],
    "send value first": [lambda it: it.send(5), lambda it: next(it)],
    "send value later": [lambda it: next(it), lambda it: it.send(5)],
    "send after end": [lambda it: list(it), lambda it: it.send(None)],
    "throw fresh": [lambda it: it.throw(ValueError("v")), lambda it: next(it)],
    "throw suspended": [lambda it: next(it), lambda it: it.throw(ValueError, "v"), lambda it: next(it)],
    "throw after end": [lambda it: list(it), lambda it: it.throw(KeyError("k"))],
    "throw instance with value": [lambda it: it.throw(ValueError("a"), 1)],
    "throw non exception": [lambda it: it.throw(1), lambda it: next(it)],
    "throw bad traceback": [lambda it: it.throw(ValueError, None, 2)],
    "throw tuple value": [lambda it: it.throw(ValueError, ("a", "b"))],
    "throw StopIteration": [lambda it: next(it), lambda it: it.throw(StopIteration)],
    "throw StopIteration fresh": [lambda it: it.throw(StopIteration)],
    "throw GeneratorExit": [lambda it: next(it), lambda it: it.throw(GeneratorExit)],
    "close fresh": [lambda it: it.close(), lambda it: next(it)],
    "close suspended": [lambda it: next(it), lambda it: it.close(), lambda it: it.close(), lambda it: next(it)],
    "close after end": [lambda it: list(it), lambda it: it.close()],
    "running flag": [lambda it: it.gi_running, lambda it: next(it), lambda it: it.gi_running],
    "iterates": [lambda it: list(it), lambda it: list(it)],
}


@pytest.mark.parametrize("maker", ["native", "point"])
@pytest.mark.parametrize("steps", SCENARIOS.values(), ids=SCENARIOS.keys())
def test_generator_protocol_as_python(maker, steps):
    ours, theirs = MAKERS[maker](), MAKERS["python"]()
    assert [outcome(lambda: s(ours)) for s in steps] == [outcome(lambda: s(theirs)) for s in steps]


def test_throw_keeps_the_given_traceback():
    try:
        raise ValueError("v")
    except ValueError as exc:
        tb = exc.__traceback__
    it = iter(g.Vector(1, 2, 3))
    with pytest.raises(ValueError) as info:
        it.throw(ValueError, "v", tb)
    assert tb in _chain(info.value.__traceback__)


def _chain(tb):
    seen = []
    while tb is not None:
        seen.append(tb)
        tb = tb.tb_next
    return seen


@pytest.mark.parametrize(
    "base, attribute, args",
    [("g.Vector", "x", "1, 2, 3"), ("g.Point", "_x", "1, 2, 3"), ("g.Line", "start_point", "g.Point(0, 0), g.Point(1, 1)")],
    ids=["Vector", "Point", "Line"],
)
def test_reentered_generator_raises_as_python(isolated, base, attribute, args):
    # Reading the attribute advances the generator that is reading it; run apart, since
    # resuming a running frame may crash.
    result = isolated(f"""
import zarnik.geometry as g
cls = type("Reentering", ({base},), {{{attribute!r}: property(lambda self: next(G), lambda self, v: None)}})
G = iter(cls({args}))
try:
    next(G)
except ValueError as exc:
    print(exc)
""")
    assert result.returncode == 0, result.stderr[-1500:]
    assert result.stdout.strip() == "generator already executing"


@pytest.mark.parametrize(
    "make",
    [lambda: g.Vector(1, 2, 3), lambda: g.Point(1, 2, 3), lambda: g.Line(g.Point(0, 0), g.Point(1, 1))],
    ids=["Vector", "Point", "Line"],
)
@pytest.mark.parametrize("advanced", [False, True])
def test_generator_cycles_are_collected(make, advanced):
    obj = make()
    obj.it = iter(obj)
    if advanced:
        next(obj.it)
    gone = weakref.ref(obj)
    del obj
    gc.collect()
    assert gone() is None


def test_generator_is_tracked_by_the_collector():
    it = iter(g.Vector(1, 2, 3))
    assert gc.is_tracked(it)
    assert any(isinstance(r, g.Vector) for r in gc.get_referents(it))


def test_frame_keeps_values_read_before_the_first_yield():
    v = g.Vector(1, object(), 3)
    it = iter(v)
    next(it)
    second = v.y
    v.y = None
    assert second in gc.get_referents(it)


def test_generator_keeps_the_qualname_of_the_call(isolated):
    # The first generator of a process readies the generator type, which allocates: a collection
    # there runs a gc callback that renames the function, freeing the str it had.
    result = isolated("""
        import gc
        import zarnik._runtime_probe as probe
        fn, log = probe.counting, []
        fn.__qualname__ = "".join(["counting", "_before"])

        def rename(phase, info):
            if phase == "start" and fn.__qualname__.endswith("_before"):
                fn.__qualname__ = "".join(["counting", "_after"])

        gc.collect()
        gc.callbacks.append(rename)
        gc.set_threshold(1)
        it = fn(log, 2)
        gc.set_threshold(700)
        gc.callbacks.remove(rename)
        assert fn.__qualname__ == "counting_after", "no collection came in the call"
        assert it.__qualname__ == "counting_before", it.__qualname__
        assert list(it) == [0, 1]
        print("ok")
    """)
    assert result.returncode == 0 and result.stdout.strip() == "ok", result.stdout + result.stderr[-3000:]
