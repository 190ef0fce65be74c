"""Stand-in for the kit's core module: just what the native modules rely on."""
from __future__ import annotations

import functools
import io
import warnings
from contextlib import contextmanager

from .errors import InternalError

ISCLOSE_RTOL = 1e-9
ISCLOSE_ATOL = 1e-9


class Color(tuple):
    """An RGB colour on the 0-255 scale, stored as the tuple (r, g, b)."""

    def __new__(cls, r: int = 0, g: int = 0, b: int = 0):
        for value in (r, g, b):
            if not 0 <= value <= 255:
                raise ValueError(f"Color components must be in 0-255, got {value!r}")
        return super().__new__(cls, (r, g, b))

    def __getnewargs__(self):
        # copy, deepcopy and pickle rebuild a tuple subclass through __new__; without this they
        # would pass the whole tuple as `r`.
        return tuple(self)

    @property
    def r(self) -> int:
        return self[0]

    @property
    def g(self) -> int:
        return self[1]

    @property
    def b(self) -> int:
        return self[2]

    def __repr__(self) -> str:
        return f"Color(r={self[0]}, g={self[1]}, b={self[2]})"

    @classmethod
    def black(cls) -> "Color":
        return cls(0, 0, 0)

    @staticmethod
    def hex_to_rgb(value: str):
        text = value.lstrip("#")
        if len(text) == 3:
            text = "".join(c * 2 for c in text)
        if len(text) != 6:
            raise ValueError(f"Not a hexadecimal colour: {value!r}")
        return tuple(int(text[i : i + 2], 16) for i in (0, 2, 4))


class File:
    """An in-memory file handed to and from the modules."""

    def __init__(self) -> None:
        self._data = b""

    @classmethod
    def from_data(cls, data) -> "File":
        file = cls()
        file._data = data.encode() if isinstance(data, str) else bytes(data)
        return file

    @contextmanager
    def open_binary(self):
        stream = io.BytesIO(self._data)
        try:
            yield stream
        finally:
            self._data = stream.getvalue()

    def getvalue_binary(self) -> bytes:
        return self._data


def _renamed_argument_deprecation(old_name: str, new_name: str, removed_in: int):
    """Keep calls with ``old_name=`` working by passing the value as ``new_name=``."""

    def decorator(func):
        @functools.wraps(func)
        def wrapper(*args, **kwargs):
            if old_name in kwargs:
                warnings.warn(
                    f"Argument '{old_name}' is renamed to '{new_name}' and will be removed in version {removed_in}",
                    DeprecationWarning,
                    stacklevel=2,
                )
                kwargs[new_name] = kwargs.pop(old_name)
            return func(*args, **kwargs)

        return wrapper

    return decorator


def _removed_argument_deprecation(name: str, position: int, removed_in: int):
    """Warn when ``name`` is passed, by keyword or at ``position``; the call goes on unchanged."""

    def decorator(func):
        @functools.wraps(func)
        def wrapper(*args, **kwargs):
            if name in kwargs or len(args) > position:
                warnings.warn(
                    f"Argument '{name}' is deprecated and will be removed in version {removed_in}",
                    DeprecationWarning,
                    stacklevel=2,
                )
            return func(*args, **kwargs)

        return wrapper

    return decorator


class _AddonEndpoint:
    """Stand-in for the platform request ``_post_on_addon_endpoint(path, data, timeout=...)``.

    There is no platform here. A test or the demo scripts the reply by setting ``handler`` to a
    function ``handler(path, data, timeout)`` that returns the reply or raises (the platform
    reports a failed request as ``InternalError``); ``scripted(handler)`` does so for a block.
    Every call is recorded in ``calls`` as ``(path, data, timeout)``. Without a handler a call
    fails with ``InternalError``, as an unreachable platform would.
    """

    def __init__(self) -> None:
        self.calls: list = []
        self.handler = None

    def __call__(self, path, data, timeout=None):
        self.calls.append((path, data, timeout))
        if self.handler is None:
            raise InternalError(f"No platform available for '{path}'")
        return self.handler(path, data, timeout)

    @contextmanager
    def scripted(self, handler):
        """Use ``handler`` inside the block; yields the list of the calls made in it. The
        previous handler and call record are restored afterwards."""
        saved = self.handler, self.calls
        self.handler, self.calls = handler, []
        try:
            yield self.calls
        finally:
            self.handler, self.calls = saved


_post_on_addon_endpoint = _AddonEndpoint()
