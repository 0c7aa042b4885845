"""Builds the Python package tavik_grab, its extension made by the project's own CMake build.

Every folder it builds in is a temporary one of its own, removed when it ends: the source tree gets
no build/ (setuptools' own included) and no .egg-info. The version is the one the top CMakeLists.txt
states. TAVIK_CMAKE_ARGS adds options to the CMake configuration (such as
-DTAVIK_QCAMDRIVER_LIBRARY=...), TAVIK_JOBS limits the build's parallel jobs.
"""

import atexit
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build import build
from setuptools.command.build_ext import build_ext
from setuptools.command.build_py import build_py
from setuptools.command.egg_info import egg_info

TOP = Path(__file__).resolve().parent
PACKAGE_SOURCES = TOP / "python" / "tavik_grab"


def project_version() -> str:
    """The version of project(tavik_grab VERSION ...) in the top CMakeLists.txt."""
    found = re.search(r"project\(tavik_grab VERSION ([0-9.]+)", (TOP / "CMakeLists.txt").read_text())
    if found is None:
        sys.exit("setup.py: no project(tavik_grab VERSION ...) in %s" % (TOP / "CMakeLists.txt"))
    return found.group(1)


def temporary_folder(purpose: str) -> str:
    """A fresh folder outside the source tree, removed when the build ends."""
    folder = tempfile.mkdtemp(prefix="tavik_grab-%s-" % purpose)
    atexit.register(shutil.rmtree, folder, True)
    return folder


class BuildOutsideTheTree(build):
    def initialize_options(self) -> None:
        super().initialize_options()
        self.build_base = temporary_folder("build")


class EggInfoOutsideTheTree(egg_info):
    def initialize_options(self) -> None:
        super().initialize_options()
        self.egg_base = temporary_folder("egg-info")


class BuildPyWithVersion(build_py):
    """The package's sources, and _version.py made from its template as the CMake build makes it."""

    def run(self) -> None:
        super().run()
        template = (PACKAGE_SOURCES / "_version.py.in").read_text()
        target = Path(self.build_lib) / "tavik_grab" / "_version.py"
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_text(template.replace("@PROJECT_VERSION@", project_version()))


class CMakeExtension(Extension):
    def __init__(self, name: str) -> None:
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    """Configures the project for this interpreter in a temporary folder and builds the module alone,
    with _ends.py, which the build writes from the core's table of every way a run ends.

    TAVIK_PYTHON_WHEEL: the module asks the system's loader for the driver and none is copied, so the
    wheel carries no driver; the tests, the plug-in and the benchmarks are not configured.
    """

    def build_extension(self, extension: Extension) -> None:
        cmake_dir = temporary_folder("cmake")
        configure = ["cmake", "-S", str(TOP), "-B", cmake_dir, "-DCMAKE_BUILD_TYPE=Release",
                     "-DPython3_EXECUTABLE=" + sys.executable, "-DTAVIK_PYTHON_WHEEL=ON",
                     "-DTAVIK_BUILD_TESTS=OFF", "-DTAVIK_BUILD_MEX=OFF", "-DTAVIK_BUILD_BENCHMARKS=OFF"]
        configure += shlex.split(os.environ.get("TAVIK_CMAKE_ARGS", ""))
        jobs = os.environ.get("TAVIK_JOBS") or str(os.cpu_count() or 2)
        # CMake's own messages say what failed; a traceback of this script would only bury them.
        if subprocess.run(configure).returncode != 0:
            sys.exit("setup.py: CMake could not configure the module for %s; its messages above say why"
                     % sys.executable)
        if subprocess.run(["cmake", "--build", cmake_dir, "--target", "_tavik_grab", "-j", jobs]).returncode != 0:
            sys.exit("setup.py: CMake could not build the module for %s; its messages above say why" % sys.executable)
        built = sorted((Path(cmake_dir) / "python" / "tavik_grab").glob("_tavik_grab*.so"))
        if len(built) != 1:
            sys.exit("setup.py: the CMake build made %d extension modules, not one" % len(built))
        target = Path(self.get_ext_fullpath(extension.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)
        shutil.copyfile(built[0].parent / "_ends.py", target.parent / "_ends.py")


setup(
    version=project_version(),
    packages=["tavik_grab"],
    package_dir={"tavik_grab": "python/tavik_grab"},
    package_data={"tavik_grab": ["py.typed"]},
    ext_modules=[CMakeExtension("tavik_grab._tavik_grab")],
    cmdclass={"build": BuildOutsideTheTree, "egg_info": EggInfoOutsideTheTree, "build_py": BuildPyWithVersion,
              "build_ext": CMakeBuild},
    zip_safe=False,
)
