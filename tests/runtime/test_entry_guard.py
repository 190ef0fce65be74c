"""Every entry from CPython into C++ ends in a Python exception, never in a C++ unwind."""
import pytest

pytest.importorskip("zarnik._runtime_probe")
pytest.importorskip("_testcapi")


def test_binder_errors_under_memory_pressure_raise(isolated):
    # Missing arguments make the binder build its message from lists and strings; each
    # allocation in turn fails. A C++ exception crossing the interpreter's frames aborts.
    result = isolated(
        """
        import _testcapi
        import zarnik._runtime_probe as probe

        def attempt(start):
            _testcapi.set_nomemory(start, 0)
            try:
                probe.three()
            finally:
                _testcapi.remove_mem_hooks()

        seen = set()
        for start in range(1, 60):
            try:
                attempt(start)
            except BaseException as exc:
                seen.add(type(exc).__name__)
            else:
                seen.add("returned")
        print(sorted(seen))
        """
    )
    assert result.returncode == 0, result.stderr[-2000:]
    seen = set(eval(result.stdout))
    assert "MemoryError" in seen and seen <= {"MemoryError", "TypeError"}, seen
