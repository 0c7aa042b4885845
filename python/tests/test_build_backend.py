"""The pip build's backend (python/tavik_grab_build.py): an interpreter that lacks what the build needs is
told which, and which Python it is, in one line, before setuptools runs; one that has it all gets
setuptools' hooks; its compiled copy is not left in the source tree."""

import importlib.util
import os
import pathlib
import subprocess
import sys

import pytest

BACKEND_FOLDER = pathlib.Path(__file__).resolve().parents[1]


def import_backend(hidden_module=None, environment=None):
    """Imports the backend in a fresh interpreter (in ENVIRONMENT), HIDDEN_MODULE made unimportable as if
    not installed; prints the module of its build_wheel."""
    hide = "import sys; sys.modules[%r] = None\n" % hidden_module if hidden_module else ""
    code = hide + "import sys; sys.path.insert(0, %r)\nimport tavik_grab_build\nprint(tavik_grab_build.build_wheel.__module__)" % (
        str(BACKEND_FOLDER))
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60,
                          env=os.environ if environment is None else environment)


@pytest.mark.parametrize("hidden_module, line", [
    ("setuptools", "the build needs setuptools, which %s does not have (Debian's python3-setuptools gives it to "
                   "/usr/bin/python3)"),
    ("wheel", "the build needs wheel (setuptools' bdist_wheel), which %s does not have (Debian's python3-wheel "
              "gives it to /usr/bin/python3)"),
    ("numpy", "the build needs NumPy, which %s does not have (Debian's python3-numpy gives it to /usr/bin/python3)"),
])
def test_a_python_without_a_package_of_the_build_is_told_which_and_which_python(hidden_module, line):
    completed = import_backend(hidden_module)
    assert (completed.returncode, completed.stdout) == (1, "")
    assert completed.stderr == "tavik_grab: " + line % sys.executable + "\n"


def test_without_cmake_on_the_path_the_build_says_so():
    completed = import_backend(environment=dict(os.environ, PATH="/nonexistent"))
    assert (completed.returncode, completed.stderr) == (
        1, "tavik_grab: the build needs CMake, which is not on the PATH (Debian's cmake)\n")


def test_with_everything_it_is_setuptools_backend_and_leaves_no_bytecode():
    environment = {name: value for name, value in os.environ.items() if name != "PYTHONDONTWRITEBYTECODE"}
    completed = import_backend(environment=environment)
    assert (completed.returncode, completed.stdout, completed.stderr) == (0, "setuptools.build_meta\n", "")
    assert not os.path.exists(importlib.util.cache_from_source(str(BACKEND_FOLDER / "tavik_grab_build.py")))
