/*
 * Turns a line direction into two angles, and one angle into a 4x4 rotation, without touching
 * Python. The sine terms are scaled before they enter the skew matrix, so that signs and rounding
 * follow numpy's.
 */
#include "zarnik/geometry/extrusions/placement_kernel.hpp"

#include <cmath>

namespace extrusions::kernel {

SweepAngles sweep_angles(double dx, double dy, double dz) {
    double length_xz = std::sqrt(dx * dx + dz * dz);
    return {std::atan2(dx, dz), std::atan2(dy, length_xz)};
}

Matrix4 axis_rotation(double angle, int axis) {
    double s = std::sin(angle), c = std::cos(angle);
    double u[3] = {0.0, 0.0, 0.0};
    u[axis] = 1.0;
    double us[3] = {u[0] * s, u[1] * s, u[2] * s};  // 0.0 * s keeps the sign of s, as numpy's does
    const double zero = 0.0;
    // With axis 2 only us[2] carries s: [0][1] is -s and [1][0] is s, turning +x towards +y.
    double skew[3][3] = {{zero, -us[2], us[1]}, {us[2], zero, -us[0]}, {-us[1], us[0], zero}};
    Matrix4 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double diagonal = i == j ? c : 0.0;
            double scaled = (u[i] * u[j]) * (1.0 - c);
            r.m[i][j] = (diagonal + scaled) + skew[i][j];
        }
    for (int i = 0; i < 3; ++i) r.m[i][3] = r.m[3][i] = 0.0;
    r.m[3][3] = 1.0;
    return r;
}

}  // namespace extrusions::kernel
