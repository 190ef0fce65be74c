"""Stand-in for the kit's vendored libraries: exposes the installed trimesh."""
import trimesh

__all__ = ["trimesh"]
