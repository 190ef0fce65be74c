"""CrestalAnalysis on the fake worker: version, job, the four worker messages, the getters."""
from __future__ import annotations

import base64
import inspect
from io import BytesIO

import pytest

from zarnik.core import File
from zarnik.errors import ExecutionError
from zarnik.external import external_program
from zarnik.external.crestal.crestal import CrestalAnalysis
from zarnik.external.external_program import WorkerFailure, _JobContent

RESULTS = {"body": "<résultat/>".encode("utf-16"), "crestal_body": b"CRST\x00\x01"}


@pytest.fixture
def worker():
    """A worker of kind "crestal" that echoes nothing and returns both result entries; yields
    the list of jobs it received."""
    with external_program.fake_worker("crestal", lambda job: RESULTS) as jobs:
        yield jobs


@pytest.mark.parametrize(
    "options, version, result_xml, crestal_file",
    [
        ({}, 1, True, False),
        ({"return_crestal_file": True}, 2, True, True),
        ({"return_crestal_file": False}, 2, True, False),
        ({"return_crestal_file": None}, 1, True, False),
        ({"return_crestal_file": 0}, 2, True, False),
        ({"return_crestal_file": "yes"}, 2, True, "yes"),
        ({"return_result_xml": False}, 1, False, False),
        ({"return_result_xml": True}, 1, True, False),
        ({"return_result_xml": 0}, 1, 0, False),
    ],
)
def test_version_and_flags_reach_the_worker(worker, options, version, result_xml, crestal_file):
    analysis = CrestalAnalysis(BytesIO(b"<input/>"), **options)
    analysis.execute(timeout=60)
    (job,) = worker
    assert (job.integration, job.version, job.timeout) == ("crestal", version, 60)
    assert job.content == {"body": base64.b64encode(b"<input/>").decode(), "return_result_xml": result_xml,
                           "return_crestal_file": crestal_file}
    assert list(job.content) == ["body", "return_result_xml", "return_crestal_file"]
    assert analysis._return_result_xml == result_xml and analysis._return_crestal_file == crestal_file


def test_job_content_is_a_keyword_record():
    content = CrestalAnalysis(BytesIO(b"x"), return_crestal_file=True)._generate_job_content()
    assert content == _JobContent(body="eA==", return_result_xml=True, return_crestal_file=True)


@pytest.mark.parametrize(
    "make_input, expected",
    [
        (lambda: BytesIO(b""), b""),
        (lambda: File.from_data(b"<file/>"), b"<file/>"),
        (lambda: type("Stream", (BytesIO,), {})(b"<sub/>"), b"<sub/>"),
        (lambda: _read_to_end(BytesIO(b"<read/>")), b"<read/>"),
    ],
)
def test_the_whole_input_is_sent(worker, make_input, expected):
    CrestalAnalysis(make_input()).execute(10)
    assert worker[0].file("body") == expected


def _read_to_end(stream):
    stream.read()
    return stream


def test_input_is_read_when_the_job_runs(worker):
    stream = BytesIO(b"old")
    analysis = CrestalAnalysis(stream)
    stream.write(b"new content")
    analysis.execute(10)
    analysis.execute(10)
    assert [job.file("body") for job in worker] == [b"new content", b"new content"]


def test_input_without_bytes_fails_when_the_job_is_built(worker):
    analysis = CrestalAnalysis("<input/> as text")
    with pytest.raises(AttributeError, match="getvalue_binary"):
        analysis.execute(10)
    assert worker == []


MESSAGES = [
    ("Zarnik Crestal link not found", "Zarnik Crestal Link not found, please check worker installation on server"),
    ("Missing input", "Input is missing, please check input file"),
    ("Failed creating model", "Crestal model cannot be generated, please check correctness of input file"),
    ("Failed calculation", "Crestal analysis cannot be completed, please check input, license and server"),
]


@pytest.mark.parametrize("message, text", MESSAGES)
def test_the_four_worker_messages_become_user_texts(message, text):
    def failing(job):
        raise WorkerFailure(message)

    with external_program.fake_worker("crestal", failing):
        with pytest.raises(ExecutionError) as info:
            CrestalAnalysis(BytesIO(b"")).execute(10)
    assert info.value.args == (text,)
    with pytest.raises(ExecutionError) as direct:
        CrestalAnalysis(BytesIO(b""))._handle_execution_error(message)
    assert direct.value.args == (text,)


@pytest.mark.parametrize(
    "message",
    ["missing input", "Missing input ", " Missing input", "Failed calculation.", "", "Zarnik Crestal Link not found"],
)
def test_other_messages_are_left_to_the_base(message):
    assert CrestalAnalysis(BytesIO(b""))._handle_execution_error(message) is None


def test_unhashable_message_fails_as_a_lookup_does():
    with pytest.raises(TypeError, match="unhashable"):
        CrestalAnalysis(BytesIO(b""))._handle_execution_error(["Missing input"])


def test_getters_return_the_results_as_the_base_gives_them(worker):
    analysis = CrestalAnalysis(BytesIO(b"<input/>"), return_crestal_file=True)
    analysis.execute(10)
    output = analysis.get_output_file()
    assert isinstance(output, BytesIO) and output.getvalue() == RESULTS["body"]
    file = analysis.get_output_file(as_file=True)
    assert isinstance(file, File) and file.getvalue_binary() == RESULTS["body"]
    assert analysis.get_crestal_file().getvalue() == RESULTS["crestal_body"]
    assert analysis.get_crestal_file(as_file=True).getvalue_binary() == RESULTS["crestal_body"]
    with pytest.raises(TypeError):
        analysis.get_output_file(True)


@pytest.mark.parametrize(
    "options, getter, message",
    [
        ({}, "get_crestal_file", "The crestal file is not available when 'return_crestal_file' = False"),
        ({"return_crestal_file": False}, "get_crestal_file",
         "The crestal file is not available when 'return_crestal_file' = False"),
        ({"return_result_xml": False}, "get_output_file",
         "The result file is not available when 'return_result_xml' = False"),
    ],
)
def test_a_result_not_asked_for_is_refused_at_once(options, getter, message):
    analysis = CrestalAnalysis(BytesIO(b""), **options)

    def never(*args, **kwargs):
        raise AssertionError("the base was asked")

    analysis._get_result = never
    with pytest.raises(ValueError) as info:
        getattr(analysis, getter)()
    assert str(info.value) == message


def test_getters_before_execute_are_the_base_matter():
    with pytest.raises(ExecutionError):
        CrestalAnalysis(BytesIO(b"")).get_output_file()


def test_base_constructor_failure_sets_nothing(monkeypatch):
    def refuse(self, integration, version=1):
        raise RuntimeError(f"{integration} v{version} refused")

    monkeypatch.setattr(external_program.ExternalProgram, "__init__", refuse)
    analysis = CrestalAnalysis.__new__(CrestalAnalysis)
    with pytest.raises(RuntimeError, match="crestal v2 refused"):
        analysis.__init__(BytesIO(b""), return_crestal_file=False)
    assert vars(analysis) == {}


def test_signatures():
    assert str(inspect.signature(CrestalAnalysis)) == (
        "(input_file: 'Union[BytesIO, File]', *, return_result_xml: 'bool' = None, "
        "return_crestal_file: 'bool' = None)")
    assert str(inspect.signature(CrestalAnalysis.get_output_file)) == (
        "(self, *, as_file: 'bool' = False) -> 'Optional[Union[BytesIO, File]]'")
    with pytest.raises(TypeError):
        CrestalAnalysis(BytesIO(b""), True)
