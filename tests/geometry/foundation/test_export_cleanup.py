"""The export enables the mesh library's logger again on every path, as a finally block would."""
import pytest

import zarnik.geometry as g


class Broken(g.Group):
    def _to_trimesh(self):
        raise ZeroDivisionError("no mesh")


class StuckLogger:
    """A logger that can be disabled but fails to be enabled again."""

    def __setattr__(self, name, value):
        if name == "disabled" and value is False:
            raise RuntimeError("cannot enable")
        object.__setattr__(self, name, value)


@pytest.mark.parametrize("objects, context", [((Broken([]),), ZeroDivisionError), ((g.Group([]),), type(None))])
def test_failing_cleanup_raises_with_the_export_error_as_context(monkeypatch, objects, context):
    monkeypatch.setattr(g, "trimesh_logger", StuckLogger())
    with pytest.raises(RuntimeError, match="cannot enable") as info:
        g._GLTF.to_gltf(*objects)
    assert type(info.value.__context__) is context

