"""Plain-Python transcription of the OBJ and MTL reading rules: the reference the native readers
are compared with (tests) and timed against (bench)."""


def _index(ref):
    return int(ref.split("/")[0]) - 1


def _fan(refs, triangles):
    for i in range(1, len(refs) - 1):
        triangles.append([_index(refs[0]), _index(refs[i]), _index(refs[i + 1])])


def parse_vertices_and_faces(file):
    vertices, faces = [], []
    for line in file.readlines():
        values = line.split()
        if not values:
            continue
        if values[0] == "v":
            vertices.append([float(values[1]), float(values[2]), float(values[3])])
        elif values[0] == "f":
            _fan(values[1:], faces)
    return vertices, faces


def parse_vertices_and_grouped_faces(file):
    groups, vertices, current, material = [], [], [], None
    for line in file.readlines():
        values = line.split()
        if not values:
            continue
        if values[0] == "g":
            if current:
                groups.append((current, material))
                current, material = [], None
        elif values[0] == "v":
            vertices.append([float(values[1]), float(values[2]), float(values[3])])
        elif values[0] == "f":
            _fan(values[1:], current)
        elif values[0] == "usemtl":
            material = values[1]
    if current:
        groups.append((current, material))
    return vertices, groups


def parse_material_library(file):
    result, current, name = {}, {}, None
    for line in file.readlines():
        values = line.split()
        if not values:
            continue
        if values[0] == "newmtl":
            if name is not None and current:
                result[name] = current
            name = values[1]
            current = {}
        elif values[0] in ("Ka", "Kd", "Ks"):
            current[values[0]] = (float(values[1]), float(values[2]), float(values[3]))
        elif values[0] in ("Ns", "d", "Tr", "Ni", "illum"):
            current[values[0]] = float(values[1])
    if name is not None:
        result[name] = current
    return result
