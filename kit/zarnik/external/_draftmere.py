"""Stand-in for the kit's drafting-session proxy: it keeps its session and closes it on exit.

The proxy has a metaclass of its own, as the kit's has, so that classes built on it can be
checked to inherit it.
"""
from __future__ import annotations

from typing import Any


class _DraftmereConnectionMeta(type):
    """Metaclass of the stand-in proxy."""


class _DraftmereConnection(metaclass=_DraftmereConnectionMeta):
    """Stand-in call proxy over a worker session."""

    def __init__(self, session: Any) -> None:
        self._session = session

    def __enter__(self) -> "_DraftmereConnection":
        return self

    def __exit__(self, *exc_info: Any) -> None:
        self._session.close()
