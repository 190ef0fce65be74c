"""Registration of module members: mistakes fail the import instead of leaving a name out."""
import subprocess
import sys
import textwrap

import pytest

pytest.importorskip("zarnik._runtime_probe")


def run(code):
    """Each case registers names for good: run it in a process of its own."""
    result = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    return result.stdout.strip()


@pytest.mark.parametrize(
    "registered, order, outcome",
    [
        (["a", "b"], ["b", "a"], "ok b a"),
        (["a"], ["a", "not_registered"], "ok a"),
        (["a", "b", "a"], ["a", "b"], "SystemError 'a' is registered twice"),
        (["a", "b"], ["a"], "SystemError 'b' is registered but missing from the module's creation order"),
    ],
)
def test_start_up_defines_in_order_or_fails_loudly(registered, order, outcome):
    out = run(
        f"""
        import zarnik._runtime_probe as probe
        for name in {registered!r}:
            probe.register(name)
        try:
            ns = probe.define_registered({order!r})
        except SystemError as exc:
            print("SystemError", exc)
        else:
            print("ok", *ns)
        """
    )
    assert out == outcome


def test_params_count_is_checked_against_the_table():
    import zarnik._runtime_probe as probe

    with pytest.raises(SystemError, match=r"wrong_count asks for 2 bound arguments; its table declares 1"):
        probe.wrong_count(1)
