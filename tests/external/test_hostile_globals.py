"""The worker modules' native bodies with wrongly shaped substitutes of every module global they
read: values of the wrong type, tuple size or length where a callable, a module or a class was
expected. Each call ends in a result or a Python exception: never a crash, never SystemError, and
the module works again once its globals are restored.

Brasko has no native body (its class only names the integration), so it reads no global.
"""
import io
import re
import types
import zipfile

import pytest

import zarnik.external.brasko as brasko
import zarnik.external.draftmere.draftmere as draftmere
import zarnik.external.quarvel as quarvel
import zarnik.external._worker as worker
from zarnik.core import File
from zarnik.external.external_program import fake_worker
from zarnik.external.quarvel import (
    CopyNodalLoadAction,
    EnergyOptimizationAction,
    QuarvelAnalysis,
    WriteResultsAction,
)

NS = types.SimpleNamespace


def archive(*members):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        for name, data in members:
            z.writestr(name, data)
    return buffer.getvalue()


RESULTS = archive(("results.qvm", b"solved model"), ("summary_1.json", b"{}"))


def zip_class(**members):
    """A ZipFile subclass with the given members replaced."""
    return type("OddZipFile", (zipfile.ZipFile,), members)


class Member:
    """A member stream whose read() returns `data`."""

    def __init__(self, data):
        self.data = data

    def __enter__(self):
        return self

    def __exit__(self, *exc_info):
        return None

    def read(self, *args):
        return self.data


def opening(data):
    return zip_class(open=lambda self, name, *a, **kw: Member(data))


class NotAnException:
    def __init__(self, *args):
        self.args = args


class Truthless:
    def __bool__(self):
        raise ValueError("no truth")


SUBSTITUTES = {
    "super": [lambda *a: 42, lambda *a: None, lambda *a: NS(__init__=lambda *args: (1, 2, 3)), (), "super"],
    "ExecutionError": [42, None, lambda *a: 42, lambda *a: KeyError, NotAnException, (RuntimeError, KeyError),
                       lambda *a: (RuntimeError("a"), 1)],
    "BytesIO": [42, None, (io.BytesIO, File), (), lambda data: "not a stream", lambda data: (data, data, data),
                type("Checked", (), {"__instancecheck__": classmethod(lambda cls, o: Truthless())})],
    "base64": [None, 42, NS(b64encode=lambda d: "already text"), NS(b64encode=lambda d: 42),
               NS(b64encode=lambda d: b"\xff\xfe"), NS(b64encode=lambda d: memoryview(b"abc")),
               NS(b64encode=lambda d: [b"a", b"b"]), NS(b64encode=lambda d: NS(decode=lambda: 42))],
    "json": [None, 42, NS(dumps=lambda v: {"not": "text"}), NS(dumps=lambda v: b"bytes"), NS(dumps=lambda v: 42),
             NS(dumps=lambda v: ("a", "b", "c")), NS(dumps=lambda v: NS(encode=lambda: "text, not bytes")),
             NS(dumps=lambda v: NS(encode=lambda: [1, 2]))],
    "_JobContent": [None, 42, lambda **kw: None, lambda **kw: {"model": 1}, lambda **kw: (1, 2)],
    "_get_file_body": [42, lambda body: 42, lambda body: "a text", lambda body: [], lambda body: (1, 2, 3),
                       lambda body: io.StringIO("text stream"), lambda body: b"raw bytes, not a stream",
                       lambda body: io.BytesIO(b"not a zip")],
    "ZipFile": [
        None, 42, lambda content: 42, lambda content: (1, 2), lambda content: io.BytesIO(),
        zip_class(__enter__=lambda self: None), zip_class(__enter__=lambda self: 42),
        zip_class(__exit__=lambda self, *e: Truthless()), zip_class(__exit__=lambda self, *e: "yes"),
        zip_class(open=lambda self, name, *a, **kw: 42), zip_class(open=lambda self, name, *a, **kw: None),
        opening("text, not bytes"), opening(42), opening(None), opening([b"a", b"b"]), opening((1, 2, 3)),
        opening(memoryview(b"view")),
    ],
    "File": [None, 42, NS(from_data=42), NS(from_data=lambda data: 42), NS(from_data=lambda data: (data,) * 3)],
}


def quarvel_calls():
    analysis = QuarvelAnalysis(io.BytesIO(b"model"), [
        EnergyOptimizationAction([1], goal=1, accuracy=1), CopyNodalLoadAction([(1, 2)]), WriteResultsAction([1])])
    with fake_worker("quarvel", lambda job: {"model": RESULTS}):
        analysis.execute(5)

    def execute():
        with fake_worker("quarvel", lambda job: {"model": RESULTS}):
            analysis.execute(5)

    return [
        lambda: QuarvelAnalysis(io.BytesIO(), []),
        lambda: EnergyOptimizationAction([1], goal=1, accuracy=1),
        lambda: CopyNodalLoadAction([(1, 2)]),
        lambda: WriteResultsAction(),
        lambda: analysis._handle_execution_error("Error hashing file"),
        lambda: analysis._handle_execution_error("Error running Quarvel analysis"),
        lambda: analysis._generate_job_content(),
        lambda: analysis.get_model(),
        lambda: analysis.get_model(as_file=True),
        lambda: analysis.get_result(1),
        lambda: analysis.get_result(2, as_file=True),  # missing member
        lambda: analysis._get_quarvel_result_content(),
        lambda: analysis._get_file_from_zip("results.qvm", as_file=False),
        lambda: QuarvelAnalysis(io.BytesIO(), []).get_model(),  # no results
        execute,
    ]


def summary(result):
    if isinstance(result, io.BytesIO):
        return "BytesIO", result.getvalue()
    if isinstance(result, File):
        return "File", result.getvalue_binary()
    return re.sub(r" at 0x[0-9a-f]+", "", repr(result))


def outcomes(calls):
    seen = []
    for call in calls:
        try:
            result = call()
        except SystemError as error:  # a native body that lost or mangled its error
            pytest.fail(f"SystemError: {error}")
        except Exception as error:
            seen.append((type(error), str(error)))
        else:
            seen.append(summary(result))
    return seen


CASES = [(name, i) for name, values in SUBSTITUTES.items() for i in range(len(values))]


@pytest.mark.parametrize("name, index", CASES)
def test_quarvel_with_a_wrongly_shaped_global(monkeypatch, name, index):
    calls = quarvel_calls()
    baseline = outcomes(calls)
    monkeypatch.setattr(quarvel, name, SUBSTITUTES[name][index], raising=False)
    assert outcomes(calls) != baseline  # the substitute was read
    monkeypatch.undo()
    assert outcomes(calls) == baseline


DRAFTMERE_SUBSTITUTES = {
    "DraftmereConnection": [None, 42, lambda session: None, lambda session: (session, session, session),
                            lambda *a, **kw: 42, type("Odd", (), {})],
    "_WorkerSession": [None, 42, lambda **kw: None, lambda **kw: 42, lambda **kw: ("a", "b"), lambda *a: 1,
                       lambda worker_kind, timeout: (worker_kind, timeout), dict, list],
}


@pytest.mark.parametrize(
    "name, index", [(n, i) for n, values in DRAFTMERE_SUBSTITUTES.items() for i in range(len(values))])
def test_draftmere_with_a_wrongly_shaped_global(monkeypatch, name, index):
    def shape(connection):
        return type(connection).__name__, type(getattr(connection, "_session", None)).__name__

    calls = [lambda: shape(draftmere.connect()), lambda: shape(draftmere.attach()),
             lambda: shape(draftmere.connect(timeout="5"))]
    baseline = outcomes(calls)
    monkeypatch.setattr(draftmere, name, DRAFTMERE_SUBSTITUTES[name][index])
    assert outcomes(calls) != baseline
    monkeypatch.undo()
    worker._WorkerSession.opened.clear()
    assert outcomes(calls) == baseline
    worker._WorkerSession.opened.clear()


def test_brasko_has_no_native_body():
    cls = brasko.BraskoAnalysis
    assert [k for k, v in vars(cls).items() if callable(v) or isinstance(v, (property, staticmethod, classmethod))] \
        == []
    assert vars(cls)["_integration"] == "brasko"
