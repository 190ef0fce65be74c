"""The runtime's `with` block against the interpreter's: lookups, what __exit__ is told and
sees, suppression, and the errors of each step."""
import sys

import pytest

probe = pytest.importorskip("zarnik._runtime_probe")


class Boom(Exception):
    pass


class Manager:
    """Logs what __exit__ receives and the exception being handled while it runs."""

    def __init__(self, result=None, exit_raises=None):
        self.result, self.exit_raises, self.log = result, exit_raises, []

    def __enter__(self):
        return "entered"

    def __exit__(self, *exc_info):
        self.log.append((exc_info[0], type(exc_info[1]), exc_info[2] is not None, type(sys.exc_info()[1])))
        if self.exit_raises:
            raise self.exit_raises
        return self.result


class Truthless:
    def __bool__(self):
        raise ValueError("no truth")


class InstanceOnly:
    def __init__(self):
        self.__enter__ = lambda: self
        self.__exit__ = lambda *a: None


class EnterOnly:
    def __enter__(self):
        return self


class ExitOnly:
    def __exit__(self, *a):
        return None


class EnterRaises(Manager):
    def __enter__(self):
        raise Boom("enter")


def returns(value):
    return value


def raises(entered):
    raise Boom(entered)


MANAGERS = [
    lambda: Manager(),
    lambda: Manager(result=True),
    lambda: Manager(result="yes"),
    lambda: Manager(result=0),
    lambda: Manager(result=Truthless()),
    lambda: Manager(exit_raises=KeyError("exit")),
    lambda: EnterRaises(),
    lambda: object(),
    lambda: InstanceOnly(),
    lambda: EnterOnly(),
    lambda: ExitOnly(),
]


def python_with_call(manager, fn):
    with manager as entered:
        return fn(entered)


def outcome(with_call, make, fn):
    manager = make()
    try:
        result = ("value", with_call(manager, fn))
    except Exception as error:
        context = error.__context__
        result = ("error", type(error), str(error), type(context), str(context))
    return result, getattr(manager, "log", None)


@pytest.mark.parametrize("fn", [returns, raises])
@pytest.mark.parametrize("make", MANAGERS)
def test_with_block_is_the_interpreters(make, fn):
    assert outcome(probe.with_call, make, fn) == outcome(python_with_call, make, fn)


def test_keyword_names_exist_once_the_module_started():
    assert probe.kwnames() == ("material", "identifier")
    assert probe.kwnames() is probe.kwnames()
    assert all(sys.intern(name) is name for name in probe.kwnames())


def test_enter_descriptor_is_held_while_its_get_is_found(isolated):
    # A str-subclass key "__get__" in the descriptor's class dict is compared when __get__ is
    # looked up; its __eq__ replaces the descriptor the block found, then makes look-alikes.
    result = isolated("""
import zarnik._runtime_probe as probe

class K(str):
    hook = None
    def __eq__(self, other):
        hook, K.hook = K.hook, None
        if hook is not None:
            hook()
        return str.__eq__(self, other)
    __hash__ = str.__hash__

def get(self, obj, cls):
    return lambda: self.tag
def init(self, tag):
    self.tag = tag
Descriptor = type("Descriptor", (), {K("__get__"): get, "__init__": init})

class Manager:
    __enter__ = Descriptor("found")
    def __exit__(self, *exc_info):
        return None

junk = []
def hook():
    Manager.__enter__ = Descriptor("replacement")
    junk.extend(Descriptor("look-alike") for _ in range(500))

Descriptor.changed = True  # a new version of the class: __get__ is looked up in its dict again
K.hook = hook
entered = probe.with_call(Manager(), lambda entered: entered)
assert K.hook is None, "the key was never compared"
assert entered in ("found", "replacement"), entered
print("ok")
""")
    assert result.returncode == 0, result.stderr[-2000:]
    assert result.stdout.strip() == "ok", result.stdout + result.stderr[-2000:]
