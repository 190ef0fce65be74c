// What a module's bodies read by name at call time, besides the members of its own classes: the
// library's names bound in its globals (its functions and classes, the modules and names it
// imported), the builtins it reads and the fact that no global shadows them, and the attributes
// the library names of each module bound there (`math.sin`, `np.identity`) with that module's
// type. Other keys of those dicts may come and go. A fast path stands in for the generic path
// only while all of them are what they were when the module finished starting (runtime only; the
// guard asks through world_intact, guard.hpp).
#pragma once

#include <Python.h>

namespace rt {

struct World;

// The world of the module whose dict is `globals`, as it stands: new, or null when it cannot be
// recorded (a dict holding a key that is not an exact str). Allocates no Python object; may throw
// bad_alloc. Registered for world_intact until drop_world.
World* make_world(PyObject* globals);

// Unregisters and frees it; dropping its references can run app code.
void drop_world(World* world) noexcept;

int traverse_world(World* world, visitproc visit, void* arg);

}  // namespace rt
