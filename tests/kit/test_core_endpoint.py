"""The stand-in platform request: scripted replies, failures and the call record."""
from __future__ import annotations

import pytest

from zarnik.core import _post_on_addon_endpoint
from zarnik.errors import InternalError


def test_unscripted_call_fails_as_an_unreachable_platform():
    with _post_on_addon_endpoint.scripted(None) as calls:
        with pytest.raises(InternalError):
            _post_on_addon_endpoint("some/path/", {"input": "x"}, timeout=60)
    assert calls == [("some/path/", {"input": "x"}, 60)]


def test_scripted_reply_and_record_are_restored_afterwards():
    before = list(_post_on_addon_endpoint.calls)
    with _post_on_addon_endpoint.scripted(lambda path, data, timeout: {"path": path, **data}) as calls:
        assert _post_on_addon_endpoint("p/", {"a": 1}, timeout=5) == {"path": "p/", "a": 1}
    assert calls == [("p/", {"a": 1}, 5)]
    assert _post_on_addon_endpoint.calls == before and _post_on_addon_endpoint.handler is None
