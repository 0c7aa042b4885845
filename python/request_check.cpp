// Checks a request's options against the core's table, so that the package refuses as the other front ends do.
#include "request_check.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "request_options.h"

namespace py = pybind11;

namespace {

enum { refusalSize = 256 };

RequestOption optionNamed(RequestFrontEnd frontEnd, const std::string &name) {
    RequestOption option = findRequestOption(frontEnd, name.data(), name.size());
    if (option == requestOptionCount) {
        throw std::invalid_argument("tavik_grab: no request option is named '" + name + "'");
    }
    return option;
}

// A Python int within the option's range; one beyond 64 bits is beyond every range.
bool wholeOptionFromInt(RequestOption option, const py::handle &value) {
    int overflow = 0;
    long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (number == -1 && PyErr_Occurred() != nullptr) {
        throw py::error_already_set();
    }
    return overflow == 0 && wholeOptionInRange(option, number);
}

}  // namespace

py::object requestRefusal(const py::dict &given) {
    char refusal[refusalSize];
    uint32_t options = 0;
    for (const auto &item : given) {
        RequestOption option = optionNamed(frontEndPython, item.first.cast<std::string>());
        const RequestValueKind kind = requestOptionRow(option)->kind;
        // None is an option not given, but for a truth, which is always given (its default True).
        if (item.second.is_none() && kind != valueTruth) {
            continue;
        }
        // A truth is True or False, NumPy's too: a number is no truth here, as in the plug-in.
        bool truth = PyBool_Check(item.second.ptr()) ||
                     py::type::of(item.second).attr("__name__").cast<std::string>() == "bool_";
        if ((kind == valueWholeNumber && !wholeOptionFromInt(option, item.second)) || (kind == valueTruth && !truth)) {
            std::string value = kind == valueTruth ? py::repr(item.second) : py::str(item.second);
            refuseOptionValue(option, frontEndPython, value.c_str(), refusal, sizeof refusal);
            return py::str(refusal);
        }
        options |= requestOptionBit(option);
    }
    if (!checkRequestOptions(options, frontEndPython, refusal, sizeof refusal)) {
        return py::str(refusal);
    }
    return py::none();
}

py::object commandLineRefusal(const py::list &options) {
    char refusal[refusalSize];
    char settings[settingsTextSize];
    CommandLineRequest request;
    beginCommandLineRequest(&request, settings, sizeof settings);
    // The texts outlive the request, which keeps pointers to them.
    std::vector<std::string> values;
    values.reserve(options.size());
    for (const py::handle &pair : options) {
        py::tuple nameAndValue = py::reinterpret_borrow<py::tuple>(pair);
        RequestOption option = optionNamed(frontEndCommandLine, nameAndValue[0].cast<std::string>());
        const char *value = nullptr;
        if (!nameAndValue[1].is_none()) {
            values.push_back(nameAndValue[1].cast<std::string>());  // from argv: no NUL inside
            value = values.back().c_str();
        }
        if (!takeCommandLineOption(&request, option, value, refusal, sizeof refusal)) {
            return py::str(refusal);
        }
    }
    if (!checkRequestOptions(request.given, frontEndCommandLine, refusal, sizeof refusal)) {
        return py::str(refusal);
    }
    return py::none();
}
