"""Native functions recurring through the interpreter stop at the C stack's end with RecursionError,
whatever the app set the interpreter's recursion limit to, on the main thread and on threads with
small stacks. Each case runs in its own interpreter, so a crash fails the case instead of the run."""
import pytest

CHAIN = """
import sys, threading
from zarnik import _runtime_probe as probe
sys.setrecursionlimit(100_000)

def compare(depth):
    a, b = 1, 1
    for _ in range(depth):
        a, b = probe.Value(a), probe.Value(b)
    try:
        return a == b
    except RecursionError as exc:
        return type(exc).__name__

def in_thread(depth, stack):
    threading.stack_size(stack)
    out = []
    t = threading.Thread(target=lambda: out.append(compare(depth)))
    t.start()
    t.join()
    return out[0]
"""


@pytest.mark.parametrize("call, expected", [
    ("compare(200)", "True"),
    ("compare(90_000)", "RecursionError"),
    ("in_thread(90_000, 1 << 20)", "RecursionError"),
    ("in_thread(90_000, 256 << 10)", "RecursionError"),
])
def test_native_recursion_past_the_c_stack(isolated, call, expected):
    result = isolated(CHAIN + f"print({call})\n")
    assert result.returncode == 0, result.stderr[-2000:]
    assert result.stdout.strip() == expected
