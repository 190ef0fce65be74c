"""A Python error raised under a body reaches the caller as the interpreter would raise it.

Here numpy's error cannot be built (its constructor calls the rebound `super`): the interpreter
raises the TypeError of that failure, and so must the library's functions, not SystemError.
"""
import pytest

CALLS = {
    "points_are_coplanar": "g.points_are_coplanar('abcd')",
    "Point.get_local_coordinates": "g.Point(1, 2, 3).get_local_coordinates('abc')",
    "TransformableObject.mirror": "text_matrix.mirror((0, 0, 0), (1, 0, 0))",
}


@pytest.mark.parametrize("call", CALLS.values(), ids=CALLS.keys())
def test_error_that_fails_to_build_reaches_the_caller_as_python_raises_it(isolated, call):
    result = isolated(
        f"""
        import builtins
        import numpy
        import zarnik.geometry as g
        text_matrix = g.Group([])
        text_matrix._transformation = numpy.array([["a"] * 4] * 4)
        def outcome(thunk):
            try:
                thunk()
            except BaseException as exc:
                return type(exc).__name__, str(exc)
        builtins.super = None
        print(outcome(lambda: {call}))
        """
    )
    assert result.returncode == 0, result.stderr[-2000:]
    kind, message = eval(result.stdout)
    assert kind == "TypeError", message
    assert message == "'NoneType' object is not callable"
