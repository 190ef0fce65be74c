"""Helpers for the crestal tests: the platform's encoding of a model request and its reply
(gzip, then base64), and a scripted endpoint that answers with a given input file."""
from __future__ import annotations

import base64
import gzip
import json

import pytest

from zarnik.core import _post_on_addon_endpoint


def encode(data: bytes) -> str:
    return base64.b64encode(gzip.compress(data)).decode()


def decode(text: str) -> bytes:
    return gzip.decompress(base64.b64decode(text))


class ScriptedEndpoint:
    """The platform endpoint as one test scripts it."""

    def __init__(self, calls: list) -> None:
        self.calls = calls

    @property
    def handler(self):
        return _post_on_addon_endpoint.handler

    @handler.setter
    def handler(self, function) -> None:
        _post_on_addon_endpoint.handler = function

    def answer(self, data: bytes) -> None:
        """Reply to every request with this input file."""
        self.handler = lambda *call: {"input_file": encode(data)}


@pytest.fixture
def endpoint():
    """The platform endpoint, scripted per test (`answer(bytes)` or `handler = f`); `calls`
    records the calls."""
    with _post_on_addon_endpoint.scripted(None) as calls:
        yield ScriptedEndpoint(calls)


@pytest.fixture
def request_document():
    """Returns the model document a recorded request carries, decoded (gzip stamps the time,
    so requests are compared decoded)."""
    return lambda request: json.loads(decode(request["input"]).decode("utf-8"))


@pytest.fixture
def encode_reply():
    return encode
