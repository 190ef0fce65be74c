"""Scene export: _GLTF.to_gltf of 1,000 triangle-assembly boxes in 100 groups, against trimesh
exporting the same meshes (same vertices, faces and PBR visuals) built directly in a
trimesh.Scene with the same group nodes and matrices.

Both sides build their meshes inside the timed call, as an export does; the ratio is what the
library adds over its dependency: vertex merging, identifier metadata, sub-scene merging and the
node-naming pass.
"""
import gc

import numpy as np
import trimesh
from common import best_time, report

from zarnik import geometry as g

GROUPS, PER_GROUP = 100, 10

CORNERS = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)]
FACES = [(0, 2, 1), (0, 3, 2), (4, 5, 6), (4, 6, 7), (0, 1, 5), (0, 5, 4),
         (1, 2, 6), (1, 6, 5), (2, 3, 7), (2, 7, 6), (3, 0, 4), (3, 4, 7)]


def box(material):
    points = [g.Point(*c) for c in CORNERS]
    triangles = [g.Triangle(points[a], points[b], points[c]) for a, b, c in FACES]
    return g.TriangleAssembly(triangles, material=material)


def build_ours():
    materials = [g.Material(f"m{k}", color=(40 * k, 80, 200), opacity=1.0 if k % 2 else 0.6) for k in range(5)]
    groups = []
    for i in range(GROUPS):
        leaves = [box(materials[(i + j) % 5]).translate((2 * j, 0, 0)) for j in range(PER_GROUP)]
        groups.append(g.Group(leaves, identifier=f"row{i}").rotate(0.01 * i, (0, 0, 1)).translate((0, 2 * i, 0)))
    return groups


def peer_export(groups):
    """The same scene written with trimesh alone."""
    vertices_faces = [obj._get_vertices_and_faces() for group in groups for obj in group.children]

    def run():
        scene = trimesh.Scene(base_frame="world")
        k = 0
        for group in groups:
            node = group._identifier
            scene.graph.update(frame_to=node, matrix=group._transformation)
            for obj in group.children:
                vertices, faces = vertices_faces[k]
                k += 1
                m = obj.material
                pbr = trimesh.visual.material.PBRMaterial(
                    name=m.name, metallicFactor=m.metalness, roughnessFactor=m.roughness,
                    alphaMode="OPAQUE" if m.opacity == 1 else "BLEND", alphaCutoff=1.0,
                    baseColorFactor=[m.color[0] / 255, m.color[1] / 255, m.color[2] / 255, m.opacity],
                    doubleSided=True)
                visual = trimesh.visual.TextureVisuals(material=pbr, uv=np.zeros((len(vertices), 2)))
                mesh = trimesh.Trimesh(vertices=vertices, faces=faces, visual=visual, process=False)
                scene.add_geometry(mesh, parent_node_name=node, transform=obj._transformation)
        return trimesh.exchange.gltf.export_glb(scene)

    return run


def timed(fn) -> float:
    gc.collect()
    gc.disable()
    try:
        return best_time(fn, 1, 1)
    finally:
        gc.enable()


def main() -> None:
    groups = build_ours()
    peer = peer_export(groups)
    ours_size, peer_size = len(g._GLTF.to_gltf(*groups).getvalue_binary()), len(peer())
    print(f"GLB sizes: ours {ours_size} bytes, trimesh alone {peer_size} bytes", flush=True)
    # Alternate the two so that a busy machine slows both alike; keep each side's best run. Both
    # leave many reference cycles behind (trimesh caches), so each run starts from a collected heap
    # and runs with the collector paused, as timeit does.
    ours = theirs = float("inf")
    for _ in range(7):
        ours = min(ours, timed(lambda: g._GLTF.to_gltf(*groups)))
        theirs = min(theirs, timed(peer))
    report(f"to_gltf {GROUPS * PER_GROUP} boxes in {GROUPS} groups", ours, "trimesh Scene export", theirs)


if __name__ == "__main__":
    main()
