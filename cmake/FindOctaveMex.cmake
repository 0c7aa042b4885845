# Finds GNU Octave's plug-in (MEX) headers through mkoctfile.
# Sets OctaveMex_FOUND, OctaveMex_INCLUDE_DIRS and OctaveMex_OCTAVE_CLI.
find_program(OctaveMex_MKOCTFILE NAMES mkoctfile)
find_program(OctaveMex_OCTAVE_CLI NAMES octave-cli)
if(OctaveMex_MKOCTFILE)
  execute_process(COMMAND ${OctaveMex_MKOCTFILE} -p OCTINCLUDEDIR
                  OUTPUT_VARIABLE OctaveMex_INCLUDE_DIR OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
find_path(OctaveMex_MEX_H mex.h HINTS ${OctaveMex_INCLUDE_DIR} NO_DEFAULT_PATH)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(OctaveMex REQUIRED_VARS OctaveMex_MKOCTFILE OctaveMex_MEX_H)
if(OctaveMex_FOUND)
  set(OctaveMex_INCLUDE_DIRS ${OctaveMex_MEX_H})
endif()

# octave_add_mex(NAME SOURCE...): a plug-in as Octave loads it: no "lib" prefix, the ".mex" suffix,
# and only mexFunction exported. The host's own symbols stay undefined until Octave loads it.
function(octave_add_mex name)
  add_library(${name} MODULE ${ARGN})
  target_include_directories(${name} PRIVATE ${OctaveMex_INCLUDE_DIRS})
  target_link_options(${name} PRIVATE -Wl,--version-script=${CMAKE_CURRENT_FUNCTION_LIST_DIR}/mexFunction.map)
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".mex")
endfunction()
