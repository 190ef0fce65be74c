"""Lines: measures, a transformed line, intersections, bounds rules and overlaps."""
from zarnik import geometry as g


def run() -> None:
    line = g.Line((0, 0), (3, 4))
    print("line", list(line), " length", line.length, " direction", line.direction())
    print("slope and intercept", line.get_line_function_parameters())
    moved = g.Line((0, 0), (3, 4)).translate((1, 0, 0))
    print("translated by (1, 0, 0): start", moved.start_point, " stored", moved._orig_start_point)

    a, b = g.Line((0, 0), (2, 2)), g.Line((0, 2), (2, 0))
    print("crossing:", g.calculate_intersection_bounded_lines(a, b))
    c, d = g.Line((0, 0), (1, 1)), g.Line((1, 1), (2, 0))
    print("meeting at an end: inclusive", g.calculate_intersection_bounded_lines(c, d),
          " exclusive", g.calculate_intersection_bounded_lines(c, d, inclusive=False))
    print("bounded (0,0)-(2,0) against the extended x = 1:",
          g.calculate_intersection_bounded_line_extended_line(g.Line((0, 0), (2, 0)), g.Line((1, 5), (1, 6))))
    print("(1, 1) on (0,0)-(2,2):", g.point_is_on_bounded_line((1, 1), ((0, 0), (2, 2))),
          " (3, 3):", g.point_is_on_bounded_line((3, 3), ((0, 0), (2, 2))))

    print("interval overlap (2, 4) & (3, 5):", g.find_overlap((2, 4), (3, 5)),
          " touching (2, 3) & (3, 4) inclusive:", g.find_overlap((2, 3), (3, 4), inclusive=True))
    overlap = g.Line((2, 2), (0, 0)).find_overlap(g.Line((1, 1), (3, 3)))
    print("collinear overlap, in this line's direction:", list(overlap))
    touch = g.Line((0, 5), (1, 5)).find_overlap(g.Line((1, 5), (2, 5)), inclusive=True)
    print("horizontal lines touching, inclusive:", touch)
