"""The build backend of pip and python3 -m build (pyproject.toml): setuptools' own, with setup.py, once the
interpreter that runs it is seen to have what the build needs.

A Python that lacks one of them (often one that the PATH puts before Debian's, such as pyenv's) is told
which, and which Python it is, in one line, instead of setuptools' "error: invalid command 'bdist_wheel'"
or a traceback from the middle of the build.
"""

import importlib
import importlib.util
import os
import shutil
import sys
import sysconfig
from typing import Optional

# What the build imports, in the order it does, with the Debian package that brings it.
NEEDED_MODULES = (
    ("setuptools", "setuptools", "python3-setuptools"),
    ("wheel", "wheel (setuptools' bdist_wheel)", "python3-wheel"),
    ("numpy", "NumPy", "python3-numpy"),
)


def _importable(module: str) -> bool:
    try:
        importlib.import_module(module)
    except ImportError:
        return False
    return True


def _has_bdist_wheel() -> bool:
    """setuptools from 70.1 has bdist_wheel of its own; before, it is the wheel package's."""
    return _importable("setuptools.command.bdist_wheel") or _importable("wheel.bdist_wheel")


def missing_requirement() -> Optional[str]:
    """The one line that says what this interpreter lacks for the build, or None when it has it all."""
    for module, name, debian in NEEDED_MODULES:
        present = _has_bdist_wheel() if module == "wheel" else _importable(module)
        if not present:
            return ("tavik_grab: the build needs %s, which %s does not have (Debian's %s gives it to "
                    "/usr/bin/python3)" % (name, sys.executable, debian))
    if not os.path.isfile(os.path.join(sysconfig.get_paths()["include"], "Python.h")):
        return ("tavik_grab: the build needs Python's headers, which %s does not have (Debian's python3-dev "
                "gives them to /usr/bin/python3)" % sys.executable)
    if shutil.which("cmake") is None:
        return "tavik_grab: the build needs CMake, which is not on the PATH (Debian's cmake)"
    return None


def _leave_no_bytecode() -> None:
    """Removes this module's compiled copy, written beside it in the source tree at its import, as every
    folder the build uses is removed when it ends."""
    compiled = importlib.util.cache_from_source(__file__)
    try:
        os.remove(compiled)
        os.rmdir(os.path.dirname(compiled))  # only when nothing else is in it
    except OSError:
        pass


_leave_no_bytecode()
_missing = missing_requirement()
if _missing is not None:
    sys.exit(_missing)

from setuptools.build_meta import *  # noqa: E402,F401,F403  (every hook is setuptools')
