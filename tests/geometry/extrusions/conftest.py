import importlib.util
import pathlib

import pytest


@pytest.fixture(scope="session")
def plain_obj():
    """The plain-Python transcription of the reading rules (plain_obj.py, shared with bench/)."""
    path = pathlib.Path(__file__).with_name("plain_obj.py")
    spec = importlib.util.spec_from_file_location("plain_obj", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module
