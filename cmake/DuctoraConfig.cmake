# The Ductora package of an install root R, found in R/lib/cmake/Ductora: the
# engine library Ductora::ductora with the stage headers in R/include, and
#
#   ductora_add_stage(<name> [SOURCES] <source>... [DESTINATION <folder>])
#
# which builds the plug-in <name>.so into the user folder of R, where pipe
# finds it as the stage NAME. DUCTORA_USER_STAGE_DIR names another folder.
include(CMakeFindDependencyMacro)
find_dependency(Threads)
include("${CMAKE_CURRENT_LIST_DIR}/DuctoraTargets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/DuctoraPlugin.cmake")

get_filename_component(DUCTORA_ROOT "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
set(DUCTORA_USER_STAGE_DIR "${DUCTORA_ROOT}/LoadLib/User/Release" CACHE PATH
  "The folder ductora_add_stage builds user plug-ins into")

function(ductora_add_stage name)
  cmake_parse_arguments(ARG "" "DESTINATION" "SOURCES" ${ARGN})
  set(sources ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  if(NOT sources)
    message(FATAL_ERROR "ductora_add_stage(${name}): no source file")
  endif()
  if(NOT ARG_DESTINATION)
    set(ARG_DESTINATION "${DUCTORA_USER_STAGE_DIR}")
  endif()
  string(TOLOWER "${name}" lower)
  if(NOT lower STREQUAL name)
    message(FATAL_ERROR "ductora_add_stage(${name}): a plug-in's name is in lower case")
  endif()
  add_library(${name} MODULE ${sources})
  ductora_plugin_properties(${name} "${ARG_DESTINATION}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/stage.map")
  target_link_libraries(${name} PRIVATE Ductora::ductora)
endfunction()
