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
