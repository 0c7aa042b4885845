"""Fixtures of the Python front end's tests: the simulated camera, steered while it stays loaded."""

import ctypes
import os
import subprocess
import sys

import pytest

import tavik_grab


def _loaded_simulator():
    """The simulated driver that the extension loaded: the same library, so the same state."""
    tavik_grab.list_cameras()  # loads the extension with its driver, and the driver's state
    simulator = ctypes.CDLL("libQCamDriver.so")
    try:
        configure = simulator.QCamSim_Configure
    except AttributeError:
        pytest.exit("the tests need the simulated driver, and another QCamDriver was loaded", 2)
    configure.argtypes = [ctypes.c_char_p]
    configure.restype = ctypes.c_int32
    return configure


@pytest.fixture(scope="session")
def _configure():
    return _loaded_simulator()


@pytest.fixture
def camera(_configure):
    """camera(SETTINGS) sets the simulated camera as QCAM_SIM would; afterwards no camera is left open."""

    def configure(settings=""):
        assert _configure(settings.encode()) == 0, "the simulated driver refused %r" % settings

    configure()
    yield configure
    configure()
    assert not any(listed.is_open for listed in tavik_grab.list_cameras()), "a camera was left open"


# The console tester of the same build, beside the package in build/python.
CONSOLE = os.path.join(os.path.dirname(tavik_grab.__file__), "..", "..", "bin", "tavik_grab")


def run_python(code, settings="", timeout=60, **popen):
    """Runs code in a fresh interpreter on the simulated camera set by settings."""
    environment = dict(os.environ, QCAM_SIM=settings)
    return subprocess.run([sys.executable, "-c", code], env=environment, capture_output=True, text=True,
                          timeout=timeout, **popen)
