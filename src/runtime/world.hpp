// What a module's bodies read by name at call time, besides the members of its own classes: every
// entry of its globals (its functions and classes, the modules and names it imported, anything
// bound later that shadows a builtin), the builtins the library names, and the attributes the
// library names of each module imported into its globals (`math.sin`, `np.identity`). A fast path
// stands in for the generic path only while all of them are what they were when the module
// finished starting (runtime only; the guard asks, guard.hpp).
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

// world_intact (guard.hpp) answers for the world of a module dict: compared in full only when
// the version of one of the dicts involved has moved since the last answer (every write to a dict
// moves its version); false for a dict with no world.

}  // namespace rt
