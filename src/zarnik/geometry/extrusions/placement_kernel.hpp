// Placement of swept solids: the angles that turn local +z onto a line direction, and the
// rotation about a coordinate axis rounded exactly as the module's `rotation_matrix` forms it.
//
// Plain C++ on doubles. The products of the rotations are left to numpy (its matrix product
// may run in BLAS, whose rounding is not reproduced here).
#pragma once

namespace extrusions::kernel {

// Row-major 4x4 matrix, m[row][column].
struct Matrix4 {
    double m[4][4];
};

struct SweepAngles {
    double alpha;  // atan2(dx, dz): about +y
    double beta;   // atan2(dy, sqrt(dx*dx + dz*dz)): the rotation about +x is by -beta
};

// Input: the direction d = end - start of a line, three doubles. No division: a vertical
// direction gives alpha = atan2(0, 0) = 0 and beta = +-pi/2.
SweepAngles sweep_angles(double dx, double dy, double dz);

// rotation_matrix(angle, e_axis) for axis 0 (x), 1 (y) or 2 (z), entry for entry as numpy
// computes diag(c) + outer(u, u) * (1 - c) + skew(u * s), signed zeros included.
Matrix4 axis_rotation(double angle, int axis);

}  // namespace extrusions::kernel
