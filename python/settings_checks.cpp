// The core's rules of the settings' forms for the package, so that it refuses what the other front ends refuse.
#include "settings_checks.h"

#include "camera_settings.h"

namespace py = pybind11;

py::object settingRefusal(const std::string &name, const std::string &value) {
    char error[settingsErrorSize];
    if (name.find('\0') != std::string::npos || value.find('\0') != std::string::npos) {
        return py::str("a setting's name or value holds a NUL character");
    }
    if (checkSetting(name.data(), name.size(), value.data(), value.size(), error, sizeof error)) {
        return py::none();
    }
    return py::str(error);
}

py::object settingsTextRefusal(const std::string &text) {
    char error[settingsErrorSize];
    if (text.find('\0') != std::string::npos) {
        return py::str("the settings text holds a NUL character");
    }
    if (checkSettingsText(text.c_str(), error, sizeof error)) {
        return py::none();
    }
    return py::str(error);
}
