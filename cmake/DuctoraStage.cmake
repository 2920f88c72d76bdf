# One stage plug-in: <name>.so, exporting only BeginStage, linked to the engine.
# ductora_add_stage(<name> SOURCES ... [DESTINATION <dir>] [TEST])
# A TEST plug-in is installed only by the "test" component, never by a plain install.
function(ductora_add_stage name)
  cmake_parse_arguments(ARG "TEST" "DESTINATION" "SOURCES" ${ARGN})
  if(NOT ARG_DESTINATION)
    set(ARG_DESTINATION ${DUCTORA_BUILTIN_DIR})
  endif()
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${name}
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plugins/${ARG_DESTINATION})
  target_link_libraries(${name} PRIVATE ductora)
  target_link_options(${name} PRIVATE -Wl,--no-undefined
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/stage.map)
  if(ARG_TEST)
    install(TARGETS ${name} LIBRARY DESTINATION ${ARG_DESTINATION} COMPONENT test EXCLUDE_FROM_ALL)
  else()
    install(TARGETS ${name} LIBRARY DESTINATION ${ARG_DESTINATION})
  endif()
endfunction()
