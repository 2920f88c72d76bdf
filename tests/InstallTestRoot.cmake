# Lays out a fresh install root for the tests: everything a user gets, plus the
# test plug-ins in the user folder.
file(REMOVE_RECURSE "${ROOT}")
foreach(component "" "test")
  set(args --install "${BUILD_DIR}" --prefix "${ROOT}")
  if(component)
    list(APPEND args --component ${component})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} ${args} RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "install into ${ROOT} failed: ${rc}")
  endif()
endforeach()
