"""Stand-in for the kit's worker-session module: no worker is reached.

``_WorkerSession`` records how it was made, so tests can see the arguments a module passes,
or raises the error a test put in ``next_error``; it opens nothing.
"""
from __future__ import annotations

from typing import Any, List, Optional


class _WorkerSession:
    """A stand-in live session with a worker."""

    #: Every session made, in order (cleared by tests).
    opened: List["_WorkerSession"] = []
    #: Raised, once, by the next session to be made instead of opening it.
    next_error: Optional[BaseException] = None

    def __init__(self, *args: Any, **kwargs: Any) -> None:
        error, type(self).next_error = type(self).next_error, None
        if error is not None:
            raise error
        self.args = args
        self.kwargs = kwargs
        self.closed = False
        _WorkerSession.opened.append(self)

    def close(self) -> None:
        self.closed = True
