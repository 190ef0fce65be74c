"""A cache a body makes on its first call (the keyword names of a call it makes) survives a failure
of that first creation: the failed call raises MemoryError, and later calls still pass their keyword
arguments.

Each case forks one child per allocation to fail: the child fails only that allocation during the
first call, then calls again with allocation working and reports the result.
"""
import pytest

RUNNER = """
import os, _testcapi
import zarnik.geometry as g

def call():
    {call}

dropped, recovered = [], 0
for i in range(150):
    pid = os.fork()
    if pid == 0:
        _testcapi.set_nomemory(i, i + 1)
        try:
            call()
            failed = False
        except MemoryError:
            failed = True
        except BaseException:
            failed = None
        finally:
            _testcapi.remove_mem_hooks()
        try:
            result = call()
        except BaseException as exc:
            result = repr(exc)
        os._exit(0 if result == {expected!r} else 2 if failed else 3)
    _, status = os.waitpid(pid, 0)
    if os.WIFSIGNALED(status):
        dropped.append((i, -os.WTERMSIG(status)))
    elif os.WIFEXITED(status):
        code = os.WEXITSTATUS(status)
        if code in (2, 3):
            dropped.append((i, code))
        elif code == 0:
            recovered += 1
print(dropped, recovered)
"""

CASES = {
    # Line.length reads self.direction(normalize=False).magnitude.
    "normalize_false": ("return g.Line(g.Point(0.0, 0.0), g.Point(3.0, 4.0)).length", 5.0),
    # The profile is monotonic in x only when equal x values are allowed (strict=False).
    "strict_false": ("a = g.Polyline([g.Point(0.0, 0.0), g.Point(1.0, 1.0), g.Point(1.0, 2.0), g.Point(3.0, 2.0)])\n"
                     "    b = g.Polyline([g.Point(0.0, 1.0), g.Point(3.0, 1.0)])\n"
                     "    return len(g.Polyline.get_lowest_or_highest_profile_x(a, b, True).points)", 3),
}


@pytest.mark.parametrize("call, expected", CASES.values(), ids=CASES.keys())
def test_failed_first_creation_does_not_drop_keywords(isolated, call, expected):
    result = isolated(RUNNER.format(call=call, expected=expected))
    assert result.returncode == 0, result.stderr[-2000:]
    dropped, recovered = result.stdout.strip().rsplit("\n", 1)[-1].split("] ")
    assert dropped + "]" == "[]", dropped
    assert int(recovered) > 0
