// The core's rules of the settings' forms for the package, so that it refuses what the other front ends refuse.
#ifndef TAVIK_PYTHON_SETTINGS_CHECKS_H
#define TAVIK_PYTHON_SETTINGS_CHECKS_H

#include <pybind11/pybind11.h>

#include <string>

// None when the pair, or the whole text, is well formed; else the reason, in the other front ends' words.
pybind11::object settingRefusal(const std::string &name, const std::string &value);
pybind11::object settingsTextRefusal(const std::string &text);

#endif
