# The deliverables as a user gets them: run paths relative to themselves, the same in the build tree as
# installed, and the install layout (cmake --install BUILD --prefix DIR).
#
#   DIR/bin/tavik_grab                    the console
#   DIR/lib/tavik_grab/                   the plug-in(s), tavikmex_grab.m, tavik_grab_camera.m and
#                                         tavik_grab_live.m: the folder for the host's path
#   DIR/lib/libQCamDriver.so              the driver, when one is installed (the vendor's, or the simulator)
#
# Each deliverable finds a driver beside itself or in DIR/lib, or on the loader's path; never in the
# build tree, so a copy taken elsewhere without its driver fails at once with the loader's message.
# On Windows, which looks for a DLL beside the file that needs it, everything goes into DIR/bin.

if(WIN32)
  set(TAVIK_PLUGIN_DESTINATION bin)
else()
  set(TAVIK_PLUGIN_DESTINATION lib/tavik_grab)
endif()

# The console in bin/ and its driver in bin/ or ../lib.
set_target_properties(tavik_grab PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN;$ORIGIN/../lib")
install(TARGETS tavik_grab RUNTIME DESTINATION bin)

# The plug-ins in lib/tavik_grab/ and their driver beside them or in lib/, one folder up. (In the
# build tree the MATLAB one sits in bin/matlab/, one folder below the driver.)
set(plugins_built OFF)
foreach(plugin tavikmex_grab tavikmex_grab_matlab)
  if(TARGET ${plugin})
    set_target_properties(${plugin} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN;$ORIGIN/..")
    install(TARGETS ${plugin} LIBRARY DESTINATION ${TAVIK_PLUGIN_DESTINATION})
    set(plugins_built ON)
  endif()
endforeach()
if(plugins_built)
  install(FILES ${TAVIKMEX_MFILES} DESTINATION ${TAVIK_PLUGIN_DESTINATION})
endif()
