"""Stand-in for the kit's external-program machinery, with a local fake worker.

The kit's machinery sends a job to a worker machine of the integration's kind and waits for
the outcome. Here the job runs on a *fake worker*: a plain function registered under the
integration name ("crestal", "quarvel", ...). Tests and the demo register the ones they need
(``register_worker`` or the ``fake_worker`` context manager).

A fake worker is called as ``worker(job)`` with a :class:`Job`: the integration, version and
time-out, and the job's fields as they travel (after a JSON round trip, so only what JSON can
carry arrives). It returns the result entries as a mapping of entry name to bytes, to None
(an entry without a file) or to a ready-made entry mapping (sent as it is, so a test can
script a malformed entry). It reports a failed job as a worker does, by raising
:class:`WorkerFailure` with the worker's message.
"""
from __future__ import annotations

import base64
import json
from collections.abc import Mapping
from contextlib import contextmanager
from io import BytesIO
from typing import Any, Callable, Dict, Iterator, List, Optional, Union

from ..core import File
from ..errors import ExecutionError


class WorkerFailure(Exception):
    """Raised by a fake worker to report a failed job; ``message`` is the worker's text."""

    def __init__(self, message: str) -> None:
        super().__init__(message)
        self.message = message


class _JobContent:
    """The job an integration sends to its worker: named fields, given by keyword only."""

    def __init__(self, **fields: Any) -> None:
        vars(self).update(fields)

    def __eq__(self, other: object) -> bool:
        if type(other) is not type(self):
            return NotImplemented
        return vars(self) == vars(other)

    __hash__ = None  # type: ignore[assignment]

    def __repr__(self) -> str:
        fields = ", ".join(f"{name}={value!r}" for name, value in vars(self).items())
        return f"_JobContent({fields})"


def decode_body(value: Any) -> Union[bytes, List[Any]]:
    """The bytes a job field carries: a base64 text, a record with a "body", or a list of them."""
    if isinstance(value, str):
        return base64.b64decode(value, validate=True)
    if isinstance(value, Mapping):
        return decode_body(value["body"])
    if isinstance(value, list):
        return [decode_body(item) for item in value]
    raise TypeError(f"a job field carrying a file must be base64 text, a record or a list, not {type(value).__name__}")


class Job:
    """A job as a fake worker receives it."""

    def __init__(self, integration: str, version: int, timeout: Any, content: Dict[str, Any]) -> None:
        self.integration = integration
        self.version = version
        self.timeout = timeout
        self.content = content

    def file(self, field: str) -> Union[bytes, List[Any]]:
        """The decoded bytes of a file-carrying field (see ``decode_body``)."""
        return decode_body(self.content[field])

    def __repr__(self) -> str:
        return f"Job({self.integration!r}, version={self.version!r}, timeout={self.timeout!r}, content={self.content!r})"


Worker = Callable[[Job], Mapping]

_workers: Dict[str, Worker] = {}


def register_worker(integration: str, worker: Optional[Worker]) -> None:
    """Run jobs of ``integration`` on ``worker`` from now on; None removes the worker."""
    if worker is None:
        _workers.pop(integration, None)
    else:
        _workers[integration] = worker


@contextmanager
def fake_worker(integration: str, worker: Worker) -> Iterator[List[Job]]:
    """Run jobs of ``integration`` on ``worker`` inside the block; yields the list of the jobs
    it received, in order. The previous worker (or none) is restored afterwards."""
    received: List[Job] = []

    def recording(job: Job) -> Mapping:
        received.append(job)
        return worker(job)

    previous = _workers.get(integration)
    register_worker(integration, recording)
    try:
        yield received
    finally:
        register_worker(integration, previous)


def _result_entry(name: Any, value: Any) -> Dict[str, Any]:
    if not isinstance(name, str):
        raise TypeError(f"result entry names are texts, not {type(name).__name__}")
    if value is None:
        return {"body": None}
    if isinstance(value, Mapping):
        return dict(value)
    return {"body": base64.b64encode(bytes(value)).decode("ascii")}


def _get_file_body(body: Any) -> Optional[BytesIO]:
    """The file that the "body" of a result entry carries, as a byte stream; None when it
    carries none. A body that is not valid base64 fails with ``binascii.Error``."""
    if body is None:
        return None
    return BytesIO(base64.b64decode(body, validate=True))


class ExternalProgram:
    """An outside program run on a worker of the integration's kind.

    Subclasses supply the job (``_generate_job_content``) and may translate worker failure
    messages (``_handle_execution_error``); after ``execute`` the results are fetched with
    ``_get_result`` or ``_get_result_content``.
    """

    def __init__(self, integration: str, version: int = 1) -> None:
        self._integration = integration
        self._version = version
        self._result_content: Optional[Dict[str, Dict[str, Any]]] = None

    def _generate_job_content(self) -> _JobContent:
        raise NotImplementedError

    def _handle_execution_error(self, message: str) -> None:
        return None

    def execute(self, timeout: int) -> None:
        """Run the job on a worker and wait for the outcome (``timeout`` in seconds)."""
        content = self._generate_job_content()
        if not isinstance(content, _JobContent):
            raise TypeError(f"_generate_job_content() must return a _JobContent, not {type(content).__name__}")
        # The job travels as JSON, so the worker sees what JSON carries and nothing else.
        job = Job(self._integration, self._version, timeout, json.loads(json.dumps(vars(content))))
        worker = _workers.get(self._integration)
        if worker is None:
            raise ExecutionError(f"No worker available for integration '{self._integration}'")
        self._result_content = None  # a failed run leaves no stale results behind
        try:
            reply = worker(job)
        except WorkerFailure as failure:
            self._handle_execution_error(failure.message)
            raise ExecutionError(failure.message) from None
        if not isinstance(reply, Mapping):
            raise ExecutionError(f"The worker sent an unreadable reply ({type(reply).__name__})")
        self._result_content = {name: _result_entry(name, value) for name, value in reply.items()}

    def _get_result_content(self) -> Dict[str, Dict[str, Any]]:
        """The result entries of the finished run by name (empty before a successful run)."""
        return self._result_content if self._result_content is not None else {}

    def _get_result(self, key: str, as_file: bool = False) -> Optional[Union[BytesIO, File]]:
        """The file of result entry ``key``: a ``BytesIO``, or a ``File`` when ``as_file``;
        None when the run sent no such file."""
        if self._result_content is None:
            raise ExecutionError("No results available, call .execute() first")
        entry = self._result_content.get(key)
        if entry is None:
            return None
        data = _get_file_body(entry.get("body"))
        if data is None or not as_file:
            return data
        return File.from_data(data.getvalue())
