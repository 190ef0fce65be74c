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
