"""Fixtures shared by every test folder."""
from __future__ import annotations

import subprocess
import sys
import textwrap

import pytest


@pytest.fixture(scope="session")
def isolated():
    """Returns run(code) -> CompletedProcess: `code` run by a fresh interpreter, so a crash or a
    change to process-wide state fails or stays in that process alone."""

    def run(code: str, timeout: float = 120) -> subprocess.CompletedProcess:
        return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                              timeout=timeout)

    return run


class TransformsMade:
    """Within it, `count` is the number of transformation matrices made: every 3-D object starts
    from one, made through numpy's Python-level `identity`, which a profile hook counts. The fast
    paths build only their results, the generic paths every object on the way; the hook lies
    outside the module and changes nothing the fast-path guard compares."""

    def __init__(self):
        import numpy

        self.code, self.count, self.outer = numpy.identity.__code__, 0, None

    def _profile(self, frame, event, arg):
        if event == "call" and frame.f_code is self.code:
            self.count += 1

    def __enter__(self):
        self.count, self.outer = 0, sys.getprofile()
        sys.setprofile(self._profile)
        return self

    def __exit__(self, *exc):
        sys.setprofile(self.outer)


@pytest.fixture
def transforms_made():
    return TransformsMade()
