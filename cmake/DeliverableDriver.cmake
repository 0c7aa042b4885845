# The QCamDriver the deliverables link and carry beside them: the vendor's library when
# TAVIK_QCAMDRIVER_LIBRARY names one, else the driver TAVIK_DRIVER chooses (the simulated one, or the
# GenICam one over Aravis); and the simulator the tests run on.
#
# The simulated driver is always built into a folder of its own, simulator/. The tests, the benchmarks
# and the simulator's Octave control link it there, and the tests put that folder on the loader's path,
# so they run on the simulator even when the vendor's library sits beside the deliverables in bin/.
# Deliverables link the target tavik_deliverable_driver.

set(TAVIK_SIMULATOR_DIR ${CMAKE_BINARY_DIR}/simulator)
set_target_properties(QCamDriver PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${TAVIK_SIMULATOR_DIR}
                                            RUNTIME_OUTPUT_DIRECTORY ${TAVIK_SIMULATOR_DIR})
# Windows finds a DLL beside the program or plug-in that needs it; elsewhere the install's lib/.
if(WIN32)
  set(TAVIK_DRIVER_DESTINATION bin)
else()
  set(TAVIK_DRIVER_DESTINATION lib)
endif()

set(TAVIK_DRIVER simulator CACHE STRING
    "The deliverables' QCamDriver when no vendor's library is named: simulator or genicam (Aravis)")
set_property(CACHE TAVIK_DRIVER PROPERTY STRINGS simulator genicam)
if(NOT TAVIK_DRIVER MATCHES "^(simulator|genicam)$")
  message(FATAL_ERROR "TAVIK_DRIVER: expected simulator or genicam, not '${TAVIK_DRIVER}'")
endif()
if(TAVIK_DRIVER STREQUAL "genicam" AND NOT TAVIK_QCAMDRIVER_LIBRARY)
  if(NOT TARGET tavik_genicam_driver)
    message(FATAL_ERROR "TAVIK_DRIVER=genicam needs Aravis (Debian: libaravis-dev libusb-1.0-0-dev), not found for this build")
  endif()
  if(TAVIK_INSTALL_SIMULATOR)
    message(FATAL_ERROR "TAVIK_INSTALL_SIMULATOR and TAVIK_DRIVER=genicam both install a QCamDriver "
                        "into ${TAVIK_DRIVER_DESTINATION}/: choose one")
  endif()
endif()

add_library(tavik_deliverable_driver INTERFACE)
if(TAVIK_QCAMDRIVER_LIBRARY)
  if(NOT EXISTS "${TAVIK_QCAMDRIVER_LIBRARY}" OR IS_DIRECTORY "${TAVIK_QCAMDRIVER_LIBRARY}")
    message(FATAL_ERROR "TAVIK_QCAMDRIVER_LIBRARY: no such library file: ${TAVIK_QCAMDRIVER_LIBRARY}")
  endif()
  if(TAVIK_INSTALL_SIMULATOR)
    message(FATAL_ERROR "TAVIK_INSTALL_SIMULATOR and TAVIK_QCAMDRIVER_LIBRARY both install a QCamDriver "
                        "into ${TAVIK_DRIVER_DESTINATION}/: choose one")
  endif()
  # The file behind a symbolic link (libQCamDriver.so -> libQCamDriver.so.3.1) is what gets copied.
  get_filename_component(vendor_driver_file "${TAVIK_QCAMDRIVER_LIBRARY}" REALPATH)
  add_library(tavik_vendor_qcamdriver SHARED IMPORTED)
  if(WIN32)
    # mingw-w64 links against the DLL itself; the deliverables import it under its file name.
    get_filename_component(TAVIK_DRIVER_RUNTIME_NAME "${TAVIK_QCAMDRIVER_LIBRARY}" NAME)
    set_target_properties(tavik_vendor_qcamdriver PROPERTIES IMPORTED_LOCATION "${vendor_driver_file}"
                                                             IMPORTED_IMPLIB "${vendor_driver_file}")
  else()
    # The deliverables ask the loader for the library's soname; without one, for its file name (and
    # CMake must then not link it by path, which would record that path in the deliverables).
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p "${vendor_driver_file}"
                    OUTPUT_VARIABLE vendor_driver_headers RESULT_VARIABLE objdump_failed ERROR_QUIET)
    if(objdump_failed OR NOT vendor_driver_headers MATCHES "Dynamic Section")
      message(FATAL_ERROR "TAVIK_QCAMDRIVER_LIBRARY: not a shared library: ${TAVIK_QCAMDRIVER_LIBRARY}")
    endif()
    set_target_properties(tavik_vendor_qcamdriver PROPERTIES IMPORTED_LOCATION "${vendor_driver_file}")
    if(vendor_driver_headers MATCHES "\n +SONAME +([^\n]+)")
      set(TAVIK_DRIVER_RUNTIME_NAME "${CMAKE_MATCH_1}")
      set_target_properties(tavik_vendor_qcamdriver PROPERTIES IMPORTED_SONAME "${TAVIK_DRIVER_RUNTIME_NAME}")
    else()
      get_filename_component(TAVIK_DRIVER_RUNTIME_NAME "${TAVIK_QCAMDRIVER_LIBRARY}" NAME)
      set_target_properties(tavik_vendor_qcamdriver PROPERTIES IMPORTED_NO_SONAME ON)
    endif()
  endif()
  message(STATUS "The deliverables link the vendor's QCamDriver: ${vendor_driver_file} (as ${TAVIK_DRIVER_RUNTIME_NAME})")
  target_link_libraries(tavik_deliverable_driver INTERFACE tavik_vendor_qcamdriver)
  set(deliverable_driver_file "${vendor_driver_file}")
  install(PROGRAMS "${vendor_driver_file}" DESTINATION ${TAVIK_DRIVER_DESTINATION} RENAME ${TAVIK_DRIVER_RUNTIME_NAME})
elseif(TAVIK_DRIVER STREQUAL "genicam")
  message(STATUS "The deliverables link the GenICam QCamDriver (Aravis)")
  target_link_libraries(tavik_deliverable_driver INTERFACE tavik_genicam_driver)
  set(TAVIK_DRIVER_RUNTIME_NAME "$<TARGET_FILE_NAME:tavik_genicam_driver>")
  set(deliverable_driver_file "$<TARGET_FILE:tavik_genicam_driver>")
  install(PROGRAMS "$<TARGET_FILE:tavik_genicam_driver>" DESTINATION ${TAVIK_DRIVER_DESTINATION})
else()
  target_link_libraries(tavik_deliverable_driver INTERFACE QCamDriver)
  set(TAVIK_DRIVER_RUNTIME_NAME "$<TARGET_FILE_NAME:QCamDriver>")
  set(deliverable_driver_file "$<TARGET_FILE:QCamDriver>")
  if(TAVIK_INSTALL_SIMULATOR)
    install(PROGRAMS "$<TARGET_FILE:QCamDriver>" DESTINATION ${TAVIK_DRIVER_DESTINATION})
  endif()
endif()

# The copy an earlier configuration made under another name (the vendor's libQCamDriver.so.1, before the
# option went back to the simulator) goes, and so does the simulator's offer under that name: bin/ holds
# the configured driver alone.
if(TAVIK_QCAMDRIVER_LIBRARY)
  set(driver_copy_name "${TAVIK_DRIVER_RUNTIME_NAME}")
elseif(WIN32)
  set(driver_copy_name "QCamDriver${CMAKE_SHARED_LIBRARY_SUFFIX}")
else()
  set(driver_copy_name "${CMAKE_SHARED_LIBRARY_PREFIX}QCamDriver${CMAKE_SHARED_LIBRARY_SUFFIX}")
endif()
if(DEFINED CACHE{TAVIK_DRIVER_COPY_NAME} AND NOT TAVIK_DRIVER_COPY_NAME STREQUAL driver_copy_name)
  file(REMOVE "${CMAKE_BINARY_DIR}/bin/${TAVIK_DRIVER_COPY_NAME}")
  foreach(simulator_dir "${TAVIK_SIMULATOR_DIR}" "${TAVIK_SIM_SIX_OPERATIONS_DIR}")
    if(IS_SYMLINK "${simulator_dir}/${TAVIK_DRIVER_COPY_NAME}")
      file(REMOVE "${simulator_dir}/${TAVIK_DRIVER_COPY_NAME}")
    endif()
  endforeach()
endif()
set(TAVIK_DRIVER_COPY_NAME "${driver_copy_name}" CACHE INTERNAL "The file name of the driver's copy in bin/")

# A copy beside the deliverables in bin/, where they find it with no library path. Made on every
# build, so a file put there by hand is replaced by the driver that was configured.
set(copy_beside_deliverables ${CMAKE_COMMAND} -E copy_if_different "${deliverable_driver_file}"
                             "${CMAKE_BINARY_DIR}/bin/${TAVIK_DRIVER_RUNTIME_NAME}")
# The loader looks for a vendor library with a versioned soname by that name, so the simulator's
# folders (with and without the optional functions) offer the simulator under it too: the loader's path
# then wins for the tests all the same.
set(offer_simulator_under_vendor_name)
if(TAVIK_QCAMDRIVER_LIBRARY AND NOT WIN32 AND NOT TAVIK_DRIVER_RUNTIME_NAME STREQUAL "libQCamDriver.so")
  foreach(simulator_dir "${TAVIK_SIMULATOR_DIR}" "${TAVIK_SIM_SIX_OPERATIONS_DIR}")
    list(APPEND offer_simulator_under_vendor_name COMMAND ${CMAKE_COMMAND} -E create_symlink libQCamDriver.so
                                                  "${simulator_dir}/${TAVIK_DRIVER_RUNTIME_NAME}")
  endforeach()
endif()
add_custom_target(tavik_driver_beside_deliverables ALL
                  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/bin"
                  COMMAND ${copy_beside_deliverables}
                  ${offer_simulator_under_vendor_name}
                  VERBATIM)
add_dependencies(tavik_driver_beside_deliverables QCamDriver QCamDriver_six_operations)
if(TARGET tavik_genicam_driver)
  add_dependencies(tavik_driver_beside_deliverables tavik_genicam_driver)
endif()
add_dependencies(tavik_deliverable_driver tavik_driver_beside_deliverables)

# Every test finds the simulated driver first, whatever driver the deliverables carry.
if(TAVIK_BUILD_TESTS)
  set(simulator_on_loader_path ${CMAKE_BINARY_DIR}/simulator_on_loader_path.cmake)
  file(CONFIGURE OUTPUT ${simulator_on_loader_path} CONTENT [[
# Read by ctest before the tests run: the simulated driver's folder goes first on the loader's path.
if("$ENV{LD_LIBRARY_PATH}" STREQUAL "")
  set(ENV{LD_LIBRARY_PATH} "@TAVIK_SIMULATOR_DIR@")
else()
  set(ENV{LD_LIBRARY_PATH} "@TAVIK_SIMULATOR_DIR@:$ENV{LD_LIBRARY_PATH}")
endif()
]] @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${simulator_on_loader_path})
endif()
