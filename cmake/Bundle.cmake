# The bundle a user downloads and unpacks (cpack in a build folder): tavik_grab-VERSION-PLATFORM.zip
# for Windows (win32, win64), .tar.gz elsewhere (linux-x86_64). One flat folder holds the console, the
# plug-in with its help text, its class tavik_grab_camera and live view tavik_grab_live, and README.txt; the simulated driver waits in simulator/, never beside
# the deliverables, so that an unpacked bundle cannot grab from it by accident. Its install rules
# belong to the component "bundle" alone, which cmake --install leaves out unless asked for it.

if(WIN32)
  math(EXPR bundle_width "${CMAKE_SIZEOF_VOID_P} * 8")
  set(TAVIK_BUNDLE_PLATFORM win${bundle_width})
  set(bundle_readme ${CMAKE_SOURCE_DIR}/packaging/README-windows.txt.in)
  set(TAVIK_PLUGIN_FILE tavikmex_grab.mexw${bundle_width})
  set(bundle_newlines CRLF)  # for Notepad
  set(CPACK_GENERATOR ZIP)
  if(bundle_width EQUAL 64)
    set(TAVIK_BUNDLE_MATLAB "64-bit MATLAB for Windows: every release from R2016a on (all 64-bit only)")
    set(TAVIK_BUNDLE_MATLAB_MORE "and the 64-bit releases before it")
  else()
    set(TAVIK_BUNDLE_MATLAB "32-bit MATLAB for Windows, R2006b to R2015b (the last 32-bit release)")
    set(TAVIK_BUNDLE_MATLAB_MORE "(for 64-bit MATLAB, take the win64 bundle)")
  endif()
else()
  string(TOLOWER "${CMAKE_SYSTEM_NAME}" bundle_system)
  set(bundle_processor ${CMAKE_SYSTEM_PROCESSOR})
  if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND bundle_processor STREQUAL "x86_64")
    set(bundle_processor i686)
  endif()
  set(TAVIK_BUNDLE_PLATFORM ${bundle_system}-${bundle_processor})
  set(bundle_readme ${CMAKE_SOURCE_DIR}/packaging/README-linux.txt.in)
  set(bundle_newlines UNIX)
  set(CPACK_GENERATOR TGZ)
  set(TAVIK_BUNDLE_OCTAVE "")
  if(OctaveMex_MKOCTFILE)
    execute_process(COMMAND ${OctaveMex_MKOCTFILE} -p OCTAVE_VERSION OUTPUT_VARIABLE TAVIK_BUNDLE_OCTAVE
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()

# The sections README.md shares with README.txt, written there once.
include(ReadmeSections)
if(WIN32)
  set(bundle_console tavik_grab.exe)
else()
  set(bundle_console ./tavik_grab)
endif()
foreach(section plugin inputs console exit)
  readme_section(${section} ${bundle_console} TAVIK_README_${section})
  # configure_file gives the template's own lines the bundle's line ends, not those of a value.
  if(bundle_newlines STREQUAL "CRLF")
    string(REPLACE "\n" "\r\n" TAVIK_README_${section} "${TAVIK_README_${section}}")
  endif()
endforeach()

set(bundle_readme_file ${CMAKE_BINARY_DIR}/bundle/README.txt)
configure_file(${bundle_readme} ${bundle_readme_file} @ONLY NEWLINE_STYLE ${bundle_newlines})

install(TARGETS tavik_grab RUNTIME DESTINATION . COMPONENT bundle EXCLUDE_FROM_ALL)
if(TARGET tavikmex_grab)
  install(TARGETS tavikmex_grab LIBRARY DESTINATION . COMPONENT bundle EXCLUDE_FROM_ALL)
  install(FILES ${TAVIKMEX_MFILES} DESTINATION . COMPONENT bundle EXCLUDE_FROM_ALL)
endif()
install(FILES ${bundle_readme_file} DESTINATION . COMPONENT bundle EXCLUDE_FROM_ALL)
install(PROGRAMS $<TARGET_FILE:QCamDriver> DESTINATION simulator COMPONENT bundle EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME tavik_grab)
set(CPACK_PACKAGE_VENDOR "tavik_grab")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Grab one camera frame into MATLAB/Octave or from a command prompt")
set(CPACK_PACKAGE_FILE_NAME tavik_grab-${PROJECT_VERSION}-${TAVIK_BUNDLE_PLATFORM})
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL bundle)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_ARCHIVE_FILE_NAME ${CPACK_PACKAGE_FILE_NAME})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
# The bundle holds the build's own files, whatever prefix the build was configured with.
set(CPACK_PACKAGING_INSTALL_PREFIX "")
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
