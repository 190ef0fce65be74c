"""Fixtures for the worker integrations: fresh module objects built against stand-in kit modules."""
from __future__ import annotations

import importlib.util
import sys
import types

import pytest


@pytest.fixture
def fresh_module(monkeypatch):
    """Returns load(name, modules): a new module object of the library `name`, executed while
    sys.modules holds `modules` (name -> module, or None for a missing one) in place of the kit's."""

    def load(name: str, modules: dict | None = None) -> types.ModuleType:
        for key, value in (modules or {}).items():
            monkeypatch.setitem(sys.modules, key, value)
        spec = importlib.util.find_spec(name)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        return module

    return load


def make_module(name: str, **names) -> types.ModuleType:
    module = types.ModuleType(name)
    vars(module).update(names)
    return module


@pytest.fixture
def stand_in_module():
    """Returns make_module(name, **names), for test modules (conftest is not importable)."""
    return make_module
