"""The stand-in external-program machinery and its fake worker, as the integrations use them."""
from __future__ import annotations

import base64
import binascii
from io import BytesIO

import pytest

from zarnik.core import File
from zarnik.errors import ExecutionError
from zarnik.external import external_program as ep
from zarnik.external.external_program import ExternalProgram, WorkerFailure, _get_file_body, _JobContent


class Echo(ExternalProgram):
    """A small integration: sends one file and a flag, translates one worker message."""

    def __init__(self, data: bytes, *, version: int = 1) -> None:
        super().__init__("echo", version=version)
        self.data = data

    def _generate_job_content(self) -> _JobContent:
        return _JobContent(body=base64.b64encode(self.data).decode(), flag=True, parts=("a", 1))

    def _handle_execution_error(self, message: str) -> None:
        if message == "known":
            raise ExecutionError("translated")


def test_job_reaches_the_worker_as_json_carries_it():
    with ep.fake_worker("echo", lambda job: {"out": job.file("body")[::-1]}) as jobs:
        program = Echo(b"abc", version=2)
        program.execute(timeout=30)
    (job,) = jobs
    assert (job.integration, job.version, job.timeout) == ("echo", 2, 30)
    assert list(job.content) == ["body", "flag", "parts"]
    assert job.content["parts"] == ["a", 1]  # a tuple travels as a JSON array
    assert job.file("body") == b"abc"
    stream = program._get_result("out")
    assert isinstance(stream, BytesIO) and stream.getvalue() == b"cba"
    file = program._get_result("out", as_file=True)
    assert isinstance(file, File) and file.getvalue_binary() == b"cba"


def test_result_content_holds_entries_with_bodies():
    with ep.fake_worker("echo", lambda job: {"model": b"zip", "empty": None}):
        program = Echo(b"")
        assert program._get_result_content() == {}
        program.execute(10)
    content = program._get_result_content()
    assert _get_file_body(content["model"]["body"]).getvalue() == b"zip"
    assert _get_file_body(content["empty"]["body"]) is None
    assert program._get_result("empty") is None and program._get_result("absent") is None


@pytest.mark.parametrize(
    "message, expected",
    [("known", "translated"), ("unknown", "unknown"), ("Known", "Known")],
)
def test_worker_failure_goes_through_the_hook(message, expected):
    def failing(job):
        raise WorkerFailure(message)

    with ep.fake_worker("echo", failing):
        program = Echo(b"x")
        with pytest.raises(ExecutionError) as info:
            program.execute(10)
    assert str(info.value) == expected
    with pytest.raises(ExecutionError):
        program._get_result("out")


def test_failed_run_drops_earlier_results():
    replies = iter([{"out": b"1"}, "not a mapping"])
    with ep.fake_worker("echo", lambda job: next(replies)):
        program = Echo(b"x")
        program.execute(10)
        with pytest.raises(ExecutionError, match="unreadable reply"):
            program.execute(10)
    assert program._get_result_content() == {}


def test_no_worker_for_the_integration():
    with pytest.raises(ExecutionError, match="No worker available for integration 'echo'"):
        Echo(b"x").execute(10)


def test_fake_worker_restores_the_previous_worker():
    first = lambda job: {"out": b"first"}  # noqa: E731
    ep.register_worker("echo", first)
    try:
        with ep.fake_worker("echo", lambda job: {"out": b"second"}):
            program = Echo(b"")
            program.execute(1)
            assert program._get_result("out").getvalue() == b"second"
        program.execute(1)
        assert program._get_result("out").getvalue() == b"first"
    finally:
        ep.register_worker("echo", None)


def test_malformed_entry_body_fails_when_read():
    with ep.fake_worker("echo", lambda job: {"out": {"body": "not base64!"}}):
        program = Echo(b"")
        program.execute(1)
    with pytest.raises(binascii.Error):
        program._get_result("out")


def test_job_content_is_keyword_only_and_compares_by_fields():
    assert _JobContent(a=1, b=[2]) == _JobContent(a=1, b=[2]) != _JobContent(a=1)
    assert repr(_JobContent(a=1)) == "_JobContent(a=1)"
    with pytest.raises(TypeError):
        _JobContent(1)


def test_job_that_json_cannot_carry_fails_before_the_worker_runs():
    class Bad(Echo):
        def _generate_job_content(self):
            return _JobContent(body=b"bytes")

    with ep.fake_worker("echo", lambda job: {}) as jobs:
        with pytest.raises(TypeError):
            Bad(b"").execute(1)
    assert jobs == []
