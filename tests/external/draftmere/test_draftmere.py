"""zarnik.external.draftmere.draftmere: start-up, the session arguments, late binding."""
import inspect
from enum import Enum

import pytest

import zarnik.external._draftmere as proxy_module
from zarnik.errors import ExecutionError, WorkerSessionAttachError, WorkerSessionError
import zarnik.external._worker as worker
import zarnik.external.draftmere.draftmere as draftmere
import zarnik.external.draftmere.enums as enums

MODULE = "zarnik.external.draftmere.draftmere"
ENUMS = "zarnik.external.draftmere.enums"


@pytest.fixture(autouse=True)
def sessions():
    worker._WorkerSession.opened.clear()
    worker._WorkerSession.next_error = None
    yield worker._WorkerSession.opened
    worker._WorkerSession.next_error = None


def test_all_is_the_module_names_then_the_enum_names():
    assert type(draftmere.__all__) is list
    assert draftmere.__all__ == ["DraftmereConnection", "attach", "connect"] + enums.__all__
    assert draftmere._enum_names is enums.__all__
    ns = {}
    exec(f"from {MODULE} import *", ns)
    assert sorted(k for k in ns if k != "__builtins__") == sorted(draftmere.__all__)
    for name in enums.__all__:
        assert getattr(draftmere, name) is getattr(enums, name)
    assert draftmere._DraftmereConnection is proxy_module._DraftmereConnection
    assert draftmere._WorkerSession is worker._WorkerSession


def test_connection_class_takes_its_base_and_metaclass():
    cls = draftmere.DraftmereConnection
    assert cls.__bases__ == (proxy_module._DraftmereConnection,)
    assert type(cls) is proxy_module._DraftmereConnectionMeta
    assert cls.__module__ == MODULE and cls.__qualname__ == "DraftmereConnection"
    assert set(vars(cls)) <= {"__module__", "__qualname__", "__doc__"}
    assert "connect" in cls.__doc__ and "attach" in cls.__doc__


def test_signatures_and_help_texts():
    for fn in (draftmere.connect, draftmere.attach):
        assert str(inspect.signature(fn)) == "(timeout: 'int' = 60) -> 'DraftmereConnection'"
        assert fn.__module__ == MODULE
        assert fn.__doc__.lstrip().startswith(".. versionadded::")
    assert "WorkerSessionAttachError" in draftmere.attach.__doc__
    assert "WorkerSessionError" in draftmere.connect.__doc__


ODD_TIMEOUT = object()


@pytest.mark.parametrize(
    "call, expected",
    [
        (lambda: draftmere.connect(), [("worker_kind", "draftmere"), ("timeout", 60)]),
        (lambda: draftmere.connect(5), [("worker_kind", "draftmere"), ("timeout", 5)]),
        (lambda: draftmere.connect(timeout=5), [("worker_kind", "draftmere"), ("timeout", 5)]),
        (lambda: draftmere.connect("7.5"), [("worker_kind", "draftmere"), ("timeout", "7.5")]),
        (lambda: draftmere.connect(ODD_TIMEOUT), [("worker_kind", "draftmere"), ("timeout", ODD_TIMEOUT)]),
        (lambda: draftmere.attach(), [("worker_kind", "draftmere"), ("timeout", 60), ("mode", "attach")]),
        (lambda: draftmere.attach(timeout=0), [("worker_kind", "draftmere"), ("timeout", 0), ("mode", "attach")]),
    ],
)
def test_session_is_opened_with_exact_keywords_and_wrapped(sessions, call, expected):
    connection = call()
    (session,) = sessions
    assert session.args == () and list(session.kwargs.items()) == expected
    assert session.kwargs["timeout"] is expected[1][1]
    assert type(connection) is draftmere.DraftmereConnection
    assert connection._session is session


def test_two_connects_make_two_sessions_and_two_proxies(sessions):
    first, second = draftmere.connect(), draftmere.connect()
    assert first is not second and first._session is not second._session
    assert sessions == [first._session, second._session]
    with first as entered:
        assert entered is first
    assert first._session.closed and not second._session.closed


@pytest.mark.parametrize(
    "open_, error",
    [
        (draftmere.connect, ExecutionError("refused: the application is open on the worker")),
        (draftmere.connect, TimeoutError("not ready")),
        (draftmere.attach, WorkerSessionAttachError("attach failed", reason="no_instance")),
        (draftmere.attach, WorkerSessionError("lost")),
    ],
)
def test_session_errors_reach_the_app_unchanged(sessions, open_, error):
    worker._WorkerSession.next_error = error
    with pytest.raises(type(error)) as info:
        open_()
    assert info.value is error and info.value.__context__ is None and not sessions


def test_names_are_looked_up_at_call_time_proxy_first(monkeypatch):
    made = []
    monkeypatch.setattr(draftmere, "_WorkerSession", lambda **kw: made.append(kw) or "session")
    monkeypatch.setattr(draftmere, "DraftmereConnection", lambda s: ("proxy", s))
    assert draftmere.attach(3) == ("proxy", "session")
    assert made == [{"worker_kind": "draftmere", "timeout": 3, "mode": "attach"}]
    monkeypatch.delattr(draftmere, "_WorkerSession")
    monkeypatch.delattr(draftmere, "DraftmereConnection")
    with pytest.raises(NameError, match="'DraftmereConnection'"):
        draftmere.connect()
    assert not made[1:]


class Shade(Enum):
    DARK = 1


@pytest.mark.parametrize(
    "enum_names, bound",
    [
        ([], []),
        (["Shade"], ["Shade"]),
        (("Shade", "_hidden"), ["Shade", "_hidden"]),  # __all__ may name private names and be a tuple
    ],
)
def test_enum_module_variants(fresh_module, stand_in_module, enum_names, bound):
    fake = stand_in_module(ENUMS, __all__=enum_names, Shade=Shade, _hidden=1, Other=2)
    module = fresh_module(MODULE, {ENUMS: fake})
    assert module.__all__ == ["DraftmereConnection", "attach", "connect", *enum_names]
    assert module._enum_names is enum_names
    for name in bound:
        assert getattr(module, name) is getattr(fake, name)
    assert not hasattr(module, "Other")


@pytest.mark.parametrize(
    "replacement, error, text",
    [
        ({ENUMS: None}, ImportError, ENUMS),
        ({"zarnik.external._draftmere": None}, ImportError, "_draftmere"),
        ({"zarnik.external._worker": None}, ImportError, "_worker"),
        # The star import takes the public names of a module without __all__, then __all__ is asked for.
        ({ENUMS: "no __all__"}, ImportError, "cannot import name '__all__'"),
        ({ENUMS: "bad item"}, TypeError, "must be str, not int"),
        ({ENUMS: "missing name"}, AttributeError, "Ghost"),
    ],
)
def test_import_failures(fresh_module, stand_in_module, replacement, error, text):
    variants = {
        "no __all__": stand_in_module(ENUMS, Shade=Shade),
        "bad item": stand_in_module(ENUMS, __all__=["Shade", 3], Shade=Shade),
        "missing name": stand_in_module(ENUMS, __all__=["Ghost"]),
    }
    modules = {k: variants.get(v, v) for k, v in replacement.items()}
    with pytest.raises(error, match=text):
        fresh_module(MODULE, modules)
