"""QuarvelAnalysis: the job it sends, the worker messages it translates and the result archive
it reads, on the stand-in kit's fake worker."""
import base64
import binascii
import inspect
import io
import json
import os
import random
import subprocess
import sys
import textwrap
import warnings
import zipfile

import pytest

import zarnik.external.external_program as external_program
from zarnik.core import File
from zarnik.errors import ExecutionError
from zarnik.external.external_program import WorkerFailure, fake_worker
from zarnik.external.quarvel import (
    CopyNodalLoadAction,
    EnergyOptimizationAction,
    LoadingType,
    QuarvelAnalysis,
    WriteResultsAction,
)

MODEL = b"qvm model \x00\xff bytes"
NOT_AVAILABLE = "Zip-file with results not available. Call .execute() before calling .get_model() or .get_result()"


def archive(*members, compression=zipfile.ZIP_DEFLATED):
    """ZIP bytes holding (name, data) members in order; duplicate names are written as given."""
    buffer = io.BytesIO()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # "Duplicate name"
        with zipfile.ZipFile(buffer, "w", compression) as z:
            for name, data in members:
                z.writestr(name, data)
    return buffer.getvalue()


RESULTS = archive(("results.qvm", b"solved model"), ("summary_1.json", b'{"case": 1}'),
                  ("summary_4.json", b'{"case": 4}'), ("summary_x.json", b'{"case": "x"}'))


def run(analysis, result=RESULTS, timeout=300):
    with fake_worker("quarvel", lambda job: {"model": result}) as jobs:
        analysis.execute(timeout)
    return jobs


def decoded(record):
    return base64.b64decode(record["body"], validate=True).decode()


def texts(content):
    return [(r["filename"], r["type"], decoded(r)) for r in content.quarvel_configs]


def example_actions():
    return [
        EnergyOptimizationAction([1, 2, 3], goal=10000, accuracy=0.1),
        EnergyOptimizationAction([4, 5, 6], goal=15000, accuracy=0.1),
        CopyNodalLoadAction([(1, 7), (2, 8), (3, 9)], factor=1.5),
        WriteResultsAction(list(range(1, 10))),
    ]


def test_constructor_calls_the_base_with_the_worker_kind_and_version(monkeypatch):
    calls = []
    original = external_program.ExternalProgram.__init__
    monkeypatch.setattr(external_program.ExternalProgram, "__init__",
                        lambda self, *a, **kw: (calls.append((a, kw)), original(self, *a, **kw))[1])
    stream, actions = io.BytesIO(MODEL), []
    analysis = QuarvelAnalysis(stream, actions)
    assert calls == [(("quarvel", 1), {})]
    assert analysis._qvm_file is stream and analysis._actions is actions
    assert str(inspect.signature(QuarvelAnalysis)) == (
        "(qvm_file: 'Union[BytesIO, File]', actions: 'List[QuarvelAction]')")
    assert str(inspect.signature(QuarvelAnalysis._get_file_from_zip)) == (
        "(self, file_name: 'str', *, as_file: 'bool') -> 'Union[BytesIO, File]'")
    assert "execute(timeout=300)" in QuarvelAnalysis.__doc__
    assert QuarvelAnalysis.__bases__ == (external_program.ExternalProgram,)


def test_job_of_the_example():
    stream = io.BytesIO(MODEL)
    stream.read()  # the whole buffer is sent whatever the position
    content = QuarvelAnalysis(stream, example_actions())._generate_job_content()
    assert type(content) is external_program._JobContent
    assert list(vars(content)) == ["model", "quarvel_configs", "actions"]
    model = content.model
    assert list(model) == ["filename", "type", "body"]
    assert (model["filename"], model["type"]) == ("input.qvm", "qvm")
    assert model["body"] == base64.b64encode(MODEL).decode()
    assert texts(content) == [
        ("config1.json", "json", '{"goal": 10000, "accuracy": 0.1, "loads": [1, 2, 3], "loadingType": 1}'),
        ("config2.json", "json", '{"goal": 15000, "accuracy": 0.1, "loads": [4, 5, 6], "loadingType": 1}'),
        ("config3.json", "json", '{"Factor": 1.5, "SlsLoads": [1, 2, 3], "UlsLoads": [7, 8, 9], "loadingType": 1}'),
        ("config4.json", "json",
         '{"FilenamePrefix": "summary", "LoadingType": 1, "Loads": [1, 2, 3, 4, 5, 6, 7, 8, 9]}'),
    ]
    assert all(list(r) == ["filename", "type", "body"] for r in content.quarvel_configs)
    assert (content.actions["filename"], content.actions["type"], decoded(content.actions)) == (
        "actions.json", "json", "[0, 0, 5, 4]")


@pytest.mark.parametrize(
    "actions, configs, ids",
    [
        ([], [], "[]"),
        ([WriteResultsAction(), WriteResultsAction()],
         ['{"FilenamePrefix": "summary", "LoadingType": 1}'] * 2, "[4, 4]"),
        ((a for a in [CopyNodalLoadAction([])]),  # a one-shot iterable is walked twice: no ids remain
         ['{"Factor": 1.0, "SlsLoads": [], "UlsLoads": [], "loadingType": 1}'], "[]"),
        ([EnergyOptimizationAction(None, LoadingType.LOAD_COMBINATION, goal="\u00e9", accuracy=1.0)],
         ['{"goal": "\\u00e9", "accuracy": 1.0, "loads": null, "loadingType": 2}'], "[0]"),
    ],
)
def test_job_records(actions, configs, ids):
    content = QuarvelAnalysis(io.BytesIO(b""), actions)._generate_job_content()
    assert content.model["body"] == ""
    assert [t for _, _, t in texts(content)] == configs
    assert [f for f, _, _ in texts(content)] == [f"config{i}.json" for i in range(1, len(configs) + 1)]
    assert decoded(content.actions) == ids


class Stream(io.BytesIO):
    pass


@pytest.mark.parametrize("source", [io.BytesIO(MODEL), Stream(MODEL), File.from_data(MODEL)])
def test_model_sources_give_the_same_body(source):
    content = QuarvelAnalysis(source, [])._generate_job_content()
    assert content.model["body"] == base64.b64encode(MODEL).decode()


def test_model_is_read_when_the_job_is_built():
    stream = io.BytesIO(b"old")
    analysis = QuarvelAnalysis(stream, [])
    stream.write(b"new content")
    (job,) = run(analysis)
    assert job.file("model") == b"new content"
    assert (job.integration, job.version, job.timeout) == ("quarvel", 1, 300)


class NoId:
    _config = {}


@pytest.mark.parametrize(
    "qvm, actions, error",
    [
        ("not a file", [], AttributeError),  # neither BytesIO nor getvalue_binary()
        (io.BytesIO(), [CopyNodalLoadAction([(1, 2, 3)])], ValueError),
        (io.BytesIO(), [WriteResultsAction([1], 2)], AttributeError),
        (io.BytesIO(), [EnergyOptimizationAction([object()], goal=1, accuracy=1)], TypeError),  # not JSON
        (io.BytesIO(), [NoId()], AttributeError),
        (io.BytesIO(), None, TypeError),
    ],
)
def test_failures_while_the_job_is_built_reach_execute(qvm, actions, error):
    with fake_worker("quarvel", lambda job: pytest.fail("no job may be sent")):
        with pytest.raises(error):
            QuarvelAnalysis(qvm, actions).execute(10)


INPUT_TEXT = "Error creating Quarvel input file, please check worker installation and permissions"


@pytest.mark.parametrize(
    "message, text",
    [
        ("Error creating Quarvel input", INPUT_TEXT),
        ("Error creating signature file", INPUT_TEXT),
        ("Error hashing file", INPUT_TEXT),
        ("Error signing hash", INPUT_TEXT),
        ("Error running Quarvel analysis", "Error running Quarvel analysis, please check all inputs, license and server"),
        ("error hashing file", None),
        ("Error hashing file.", None),
        (" Error signing hash", None),
        ("", None),
    ],
)
def test_worker_messages(message, text):
    analysis = QuarvelAnalysis(io.BytesIO(), [])
    if text is None:
        assert analysis._handle_execution_error(message) is None
    else:
        with pytest.raises(ExecutionError) as info:
            analysis._handle_execution_error(message)
        assert type(info.value) is ExecutionError and info.value.args == (text,)

    def failing(job):
        raise WorkerFailure(message)

    with fake_worker("quarvel", failing), pytest.raises(ExecutionError) as info:
        analysis.execute(5)
    assert info.value.args == (text or message,)  # unknown messages are the base's to report


def test_unhashable_message_fails_as_a_lookup_would():
    with pytest.raises(TypeError, match="unhashable"):
        QuarvelAnalysis(io.BytesIO(), [])._handle_execution_error(["Error hashing file"])


def test_model_and_results_read_back():
    analysis = QuarvelAnalysis(io.BytesIO(MODEL), example_actions())
    run(analysis)
    model = analysis.get_model()
    assert type(model) is io.BytesIO and model.tell() == 0 and model.read() == b"solved model"
    as_file = analysis.get_model(as_file=True)
    assert type(as_file) is File and as_file.getvalue_binary() == b"solved model"
    for case in (4, "4"):
        assert analysis.get_result(case).getvalue() == b'{"case": 4}'
    assert analysis.get_result("x", as_file=1).getvalue_binary() == b'{"case": "x"}'
    assert analysis.get_model() is not model  # a new stream on every call


def assert_from_none(error, kind, text):
    assert type(error) is kind and error.args == (text,)
    assert error.__cause__ is None and error.__suppress_context__
    assert isinstance(error.__context__, KeyError)


@pytest.mark.parametrize("case, shown", [(2, "2"), ("7", "7"), (2.5, "2.5"), (None, "None")])
def test_missing_summary_is_a_value_error_naming_the_case(case, shown):
    analysis = QuarvelAnalysis(io.BytesIO(), [])
    run(analysis)
    with pytest.raises(ValueError) as info:
        analysis.get_result(case)
    assert_from_none(info.value, ValueError,
                     f"Could not find results for load case/combination {shown}. Perform a 'WriteResultsAction' on "
                     "the desired load cases to make it available here.")


def test_missing_model_is_an_execution_error():
    analysis = QuarvelAnalysis(io.BytesIO(), [])
    run(analysis, archive(("summary_1.json", b"{}")))
    with pytest.raises(ExecutionError) as info:
        analysis.get_model()
    assert_from_none(info.value, ExecutionError, "Could not find model within the result file")
    assert analysis.get_result(1).getvalue() == b"{}"


@pytest.mark.parametrize(
    "reply",
    [
        None,  # no run yet
        {},
        {"other": RESULTS},
        {"model": None},  # an entry without a file
        {"model": {"name": "results.zip"}},  # an entry without a body
    ],
)
@pytest.mark.parametrize("getter", [lambda a: a.get_model(), lambda a: a.get_result(1, as_file=True)])
def test_results_not_available(reply, getter):
    analysis = QuarvelAnalysis(io.BytesIO(), [])
    if reply is not None:
        with fake_worker("quarvel", lambda job: reply):
            analysis.execute(5)
    with pytest.raises(ExecutionError) as info:
        getter(analysis)
    assert_from_none(info.value, ExecutionError, NOT_AVAILABLE)


def test_getters_ask_the_base_on_every_call_and_go_through_the_instance():
    class Counting(QuarvelAnalysis):
        asked = 0
        opened = []

        def _get_result_content(self):
            self.asked += 1
            return super()._get_result_content()

        def _get_file_from_zip(self, file_name, *, as_file):
            self.opened.append((file_name, as_file))
            return super()._get_file_from_zip(file_name, as_file=as_file)

    analysis = Counting(io.BytesIO(), [])
    run(analysis)
    analysis.get_model()
    analysis.get_result(1, as_file=True)
    analysis.get_model()
    assert analysis.asked == 3
    assert analysis.opened == [("results.qvm", False), ("summary_1.json", True), ("results.qvm", False)]


@pytest.mark.parametrize(
    "raised, expected",
    [(KeyError("deep"), ExecutionError), (LookupError("other"), LookupError), (RuntimeError("x"), RuntimeError)],
)
def test_only_key_errors_mean_no_results(raised, expected):
    class Raising(QuarvelAnalysis):
        def _get_result_content(self):
            raise raised

    with pytest.raises(expected) as info:
        Raising(io.BytesIO(), []).get_model()
    assert info.value is raised or info.value.__context__ is raised


def test_getter_signatures():
    analysis = QuarvelAnalysis(io.BytesIO(), [])
    run(analysis)
    with pytest.raises(TypeError, match="missing 1 required keyword-only argument: 'as_file'"):
        analysis._get_file_from_zip("results.qvm")
    with pytest.raises(TypeError, match="takes 1 positional argument but 2 were given"):
        analysis.get_model(True)
    with pytest.raises(TypeError, match="takes 2 positional arguments but 3 were given"):
        analysis.get_result(1, True)
    assert analysis._get_file_from_zip("results.qvm", as_file=False).getvalue() == b"solved model"


def corrupt_crc(data):
    # Flip one byte of the stored member's data: the CRC check at the end of the read fails.
    at = data.index(b"solved model")
    return data[:at] + b"S" + data[at + 1:]


@pytest.mark.parametrize(
    "result, error, text",
    [
        (b"not a zip at all", zipfile.BadZipFile, "File is not a zip file"),
        (b"", zipfile.BadZipFile, "File is not a zip file"),
        (RESULTS[: len(RESULTS) // 2], zipfile.BadZipFile, ""),
        (corrupt_crc(archive(("results.qvm", b"solved model"), compression=zipfile.ZIP_STORED)), zipfile.BadZipFile,
         "Bad CRC-32"),
    ],
)
def test_bad_archives_fail_with_the_archive_readers_errors(result, error, text):
    analysis = QuarvelAnalysis(io.BytesIO(), [])
    run(analysis, result)
    with pytest.raises(error, match=text):
        analysis.get_model()


def test_body_that_is_not_base64_passes_unchanged():
    analysis = QuarvelAnalysis(io.BytesIO(), [])
    with fake_worker("quarvel", lambda job: {"model": {"body": "!!not base64!!"}}):
        analysis.execute(5)
    with pytest.raises(binascii.Error):
        analysis.get_model()


def test_hostile_member_names_are_never_extracted(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    analysis = QuarvelAnalysis(io.BytesIO(), [])
    run(analysis, archive(("../x.json", b"escape"), ("/abs.json", b"abs"), ("results.qvm", b"first"),
                          ("results.qvm", b"second"), ("summary_1.json", b"ok")))
    assert analysis.get_model().getvalue() == b"second"  # the archive reader's rule: the last entry of a name
    assert analysis.get_result(1).getvalue() == b"ok"
    with pytest.raises(ValueError, match="load case/combination ../x"):
        analysis.get_result("../x")  # names a member summary_../x.json, which is not there
    assert os.listdir(tmp_path) == [] and not (tmp_path.parent / "x.json").exists()


def test_summary_read_back_as_json_through_the_example_flow():
    summary = {"nodes": {"1": {"X": 0.001, "Y": 0.0, "Z": -0.02}}, "members": {}}

    def worker(job):
        configs = [json.loads(b) for b in job.file("quarvel_configs")]
        cases = [c.get("Loads") for c in configs if c.get("FilenamePrefix") == "summary"][0]
        return {"model": archive(("results.qvm", job.file("model")),
                                 *((f"summary_{c}.json", json.dumps(summary).encode()) for c in cases))}

    analysis = QuarvelAnalysis(io.BytesIO(MODEL), example_actions())
    with fake_worker("quarvel", worker):
        analysis.execute(timeout=300)
    assert analysis.get_model().getvalue() == MODEL
    assert json.load(analysis.get_result(9)) == summary


def test_member_larger_than_the_memory_limit_raises_memory_error():
    # The member is read whole: past the process's memory it must end as MemoryError, not a crash.
    code = textwrap.dedent(
        """
        import io, resource, zipfile
        from zarnik.external.external_program import fake_worker
        from zarnik.external.quarvel import QuarvelAnalysis
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
            with z.open("results.qvm", "w", force_zip64=True) as member:
                for _ in range(256):
                    member.write(bytes(1 << 20))
        analysis = QuarvelAnalysis(io.BytesIO(), [])
        with fake_worker("quarvel", lambda job: {"model": buffer.getvalue()}):
            analysis.execute(5)
        del buffer
        size = next(int(l.split()[1]) for l in open("/proc/self/status") if l.startswith("VmSize")) << 10
        resource.setrlimit(resource.RLIMIT_AS, (size + (64 << 20), resource.RLIM_INFINITY))
        try:
            analysis.get_model()
        except MemoryError:
            print("MemoryError")
        """
    )
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "MemoryError"


def test_mutated_archives_end_as_results_or_python_exceptions():
    # The archive comes from outside: every damaged form must end as a result or an exception
    # of the archive reader (or ours), never as anything else. Counted, so the test cannot pass vacuously.
    rng = random.Random(1907)
    outcomes = {"read": 0, "raised": 0}
    for _ in range(400):
        data = bytearray(RESULTS)
        if rng.random() < 0.3:
            del data[rng.randrange(len(data)):]
        for _ in range(rng.randint(1, 4)):
            if data:
                data[rng.randrange(len(data))] = rng.randrange(256)
        analysis = QuarvelAnalysis(io.BytesIO(), [])
        run(analysis, bytes(data))
        for getter in (lambda: analysis.get_model(), lambda: analysis.get_result(1, as_file=True)):
            try:
                result = getter()
            except Exception:
                outcomes["raised"] += 1
            else:
                assert isinstance(result, (io.BytesIO, File))
                outcomes["read"] += 1
    assert outcomes["read"] > 50 and outcomes["raised"] > 50, outcomes


class SuppressingZipFile(zipfile.ZipFile):
    def __exit__(self, *exc_info):
        super().__exit__(*exc_info)
        return True


class SuppressingMember:
    """A member stream whose reading fails and whose __exit__ swallows the failure."""

    def __enter__(self):
        return self

    def __exit__(self, *exc_info):
        return True

    def read(self):
        raise OSError("unreadable")


class ZipFileOfSuppressingMembers(zipfile.ZipFile):
    def open(self, name, *args, **kwargs):
        return SuppressingMember()


def python_get_file_from_zip(zip_class, content, file_name, as_file):
    # The same block in Python, for the result it gives.
    with zip_class(content) as zip_file, zip_file.open(file_name) as f:
        data = f.read()
        return File.from_data(data) if as_file else io.BytesIO(data)


@pytest.mark.parametrize("zip_class", [SuppressingZipFile, ZipFileOfSuppressingMembers])
@pytest.mark.parametrize(
    "read",
    [
        lambda a: a.get_model(),
        lambda a: a.get_result(2, as_file=True),
        lambda a: a._get_file_from_zip("summary_2.json", as_file=False),
    ],
)
def test_zip_file_whose_exit_swallows_a_missing_member_returns_none(monkeypatch, zip_class, read):
    import zarnik.external.quarvel as quarvel

    content = archive(("other.json", b"{}"))
    assert python_get_file_from_zip(zip_class, io.BytesIO(content), "results.qvm", False) is None
    monkeypatch.setattr(quarvel, "ZipFile", zip_class)
    analysis = QuarvelAnalysis(io.BytesIO(), [])
    run(analysis, content)
    assert read(analysis) is None


@pytest.mark.parametrize(
    "zip_class, text",
    [
        (lambda content: object(), "'object' object does not support the context manager protocol"),
        (lambda content: type("OnlyEnter", (), {"__enter__": lambda self: self})(),
         "'OnlyEnter' object does not support the context manager protocol (missed __exit__ method)"),
    ],
)
def test_zip_file_that_is_no_context_manager_fails_as_the_with_statement(monkeypatch, zip_class, text):
    import zarnik.external.quarvel as quarvel

    with pytest.raises(TypeError) as info:
        python_get_file_from_zip(zip_class, None, "results.qvm", False)
    assert str(info.value) == text
    monkeypatch.setattr(quarvel, "ZipFile", zip_class)
    analysis = QuarvelAnalysis(io.BytesIO(), [])
    run(analysis)
    with pytest.raises(TypeError) as info:
        analysis.get_model()
    assert str(info.value) == text


def test_failed_first_creation_of_a_cached_name_never_drops_an_argument():
    # Each allocation of the getter's first calls fails in turn: whatever the getter created on
    # first use must either exist afterwards or be created again, never be left missing.
    code = textwrap.dedent(
        """
        import io, zipfile, _testcapi
        from zarnik.core import File
        from zarnik.external.external_program import fake_worker
        from zarnik.external.quarvel import QuarvelAnalysis
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w") as z:
            z.writestr("results.qvm", b"solved model")
        analysis = QuarvelAnalysis(io.BytesIO(), [])
        with fake_worker("quarvel", lambda job: {"model": buffer.getvalue()}):
            analysis.execute(5)
        analysis._get_file_from_zip("results.qvm", as_file=True)  # all but the getter's own body
        failed = 0
        for nth in range(60):
            _testcapi.set_nomemory(nth, nth + 1)
            try:
                analysis.get_model(as_file=True)
            except Exception:
                failed += 1
            finally:
                _testcapi.remove_mem_hooks()
        assert failed, "no allocation failed"
        result = analysis.get_model(as_file=True)
        assert type(result) is File and result.getvalue_binary() == b"solved model", result
        print("ok")
        """
    )
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert result.returncode == 0 and result.stdout.strip() == "ok", result.stderr[-2000:]
