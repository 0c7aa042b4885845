"""The package's version and the driver it loaded: tavik_grab.__version__, driver_info(), --version."""

import os
import pathlib
import re
import subprocess
import sys

import tavik_grab

TOP = pathlib.Path(__file__).resolve().parents[2]


def test_the_version_is_the_projects():
    stated = re.search(r"project\(tavik_grab VERSION ([0-9.]+)", (TOP / "CMakeLists.txt").read_text()).group(1)
    assert tavik_grab.__version__ == stated


def test_driver_info_names_the_simulated_driver_the_loader_found(camera):
    driver = tavik_grab.driver_info()
    assert isinstance(driver, tavik_grab.DriverInfo)
    # The tests put the simulated driver's folder first on the loader's path; a build linking a vendor's
    # library of a versioned soname (libQCamDriver.so.1) finds the simulator there under that name.
    assert re.fullmatch(r"libQCamDriver\.so(\.[0-9]+)*", pathlib.Path(driver.path).name), driver.path
    assert pathlib.Path(driver.path).is_file()
    assert driver.name == "tavik_grab simulated camera driver " + tavik_grab.__version__
    assert driver == tavik_grab.driver_info()  # a second load finds it loaded


def test_driver_info_whose_load_fails_raises_load_error():
    completed = subprocess.run(
        [sys.executable, "-c",
         "import tavik_grab\n"
         "try:\n    tavik_grab.driver_info()\n"
         "except tavik_grab.LoadError as e:\n    print(e.step, e.status, e)\n"],
        capture_output=True, text=True, env=dict(os.environ, QCAM_SIM="fail=load:4"), timeout=60)
    assert completed.stdout == "load 4 tavik_grab: Failed to load camera driver.\n", completed.stderr
    assert completed.stderr == "QCam_Err: qerrNoUserDriver\n"  # the driver's text, logged at WARNING


def test_the_module_entry_says_its_version_and_driver():
    completed = subprocess.run([sys.executable, "-m", "tavik_grab", "--version"], capture_output=True, text=True,
                               timeout=60)
    assert completed.returncode == 0, completed.stderr
    driver = tavik_grab.driver_info()
    assert completed.stdout == "tavik_grab %s\ndriver: %s\ndriver name: %s\n" % (
        tavik_grab.__version__, driver.path, driver.name)


def test_pydoc_lists_the_package_without_its_driver():
    contents = subprocess.run([sys.executable, "-m", "pydoc", "tavik_grab"], capture_output=True, text=True,
                              timeout=60).stdout
    listed = contents.split("PACKAGE CONTENTS\n", 1)[1].split("\n\n", 1)[0].split()
    assert "libQCamDriver" not in listed and "driver" not in listed and "_tavik_grab" in listed
