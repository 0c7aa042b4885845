// The request's rules for the package, from the core's table of options: refusals, in the front end's words.
#ifndef TAVIK_PYTHON_REQUEST_CHECK_H
#define TAVIK_PYTHON_REQUEST_CHECK_H

#include <pybind11/pybind11.h>

// given maps the package's names (camera, unique_id, frames, settings) to what the caller passed, None
// for an option not given; whole numbers are Python ints, their types checked by the package. None
// when the request is well formed, else the refusal.
pybind11::object requestRefusal(const pybind11::dict &given);

// options is python3 -m tavik_grab's command line as (name, value) pairs in their order, a name as the
// console spells it and a value a text, None for a flag: None, or the refusal in the console's words.
pybind11::object commandLineRefusal(const pybind11::list &options);

#endif
