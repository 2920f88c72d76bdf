# One stage plug-in: <name>.so, exporting only BeginStage, linked to the engine.
# ductora_add_stage(<name> SOURCES ... [DESTINATION <dir>] [TEST])
# A TEST plug-in is installed only by the "test" component, never by a plain install.
include(${CMAKE_CURRENT_LIST_DIR}/DuctoraPlugin.cmake)

function(ductora_add_stage name)
  cmake_parse_arguments(ARG "TEST" "DESTINATION" "SOURCES" ${ARGN})
  if(NOT ARG_DESTINATION)
    set(ARG_DESTINATION ${DUCTORA_BUILTIN_DIR})
  endif()
  add_library(${name} MODULE ${ARG_SOURCES})
  ductora_plugin_properties(${name} ${CMAKE_BINARY_DIR}/plugins/${ARG_DESTINATION}
    ${PROJECT_SOURCE_DIR}/cmake/stage.map)
  target_link_libraries(${name} PRIVATE ductora)
  if(ARG_TEST)
    install(TARGETS ${name} LIBRARY DESTINATION ${ARG_DESTINATION} COMPONENT test EXCLUDE_FROM_ALL)
  else()
    install(TARGETS ${name} LIBRARY DESTINATION ${ARG_DESTINATION})
  endif()
endfunction()
