// tavik_grab.driver_info: the driver loaded, as a grab loads it, to say which it is.
#ifndef TAVIK_PYTHON_DRIVER_QUERY_H
#define TAVIK_PYTHON_DRIVER_QUERY_H

#include <pybind11/pybind11.h>

// Loads the driver, as a grab does, and says which it is: {"status", "message", "path", "name"}, the
// driver's load failure logged through emit and named in message; path and name empty then.
pybind11::dict driverInfo(const pybind11::object &emit);

#endif
