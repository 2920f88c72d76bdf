# What a user needs to build a stage against an install: the headers a stage
# sees (engine/plugin.h and every header of this tree it includes, followed to
# the end) under R/include, and the CMake package under R/lib/cmake/Ductora.
include(CMakePackageConfigHelpers)

set(DUCTORA_PACKAGE_DIR "${DUCTORA_LIB_DIR}/cmake/Ductora")

set(todo engine/plugin.h)
set(headers "")
while(todo)
  list(POP_FRONT todo header)
  if(header IN_LIST headers)
    continue()
  endif()
  list(APPEND headers ${header})
  file(STRINGS "${PROJECT_SOURCE_DIR}/${header}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
    list(APPEND todo ${included})
  endforeach()
endwhile()
foreach(header IN LISTS headers)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES "${PROJECT_SOURCE_DIR}/${header}" DESTINATION include/${folder})
  # A header that includes another one makes the list anew.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${header}")
endforeach()

install(EXPORT DuctoraTargets NAMESPACE Ductora:: DESTINATION ${DUCTORA_PACKAGE_DIR})
write_basic_package_version_file("${CMAKE_BINARY_DIR}/DuctoraConfigVersion.cmake"
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
  "${PROJECT_SOURCE_DIR}/cmake/DuctoraConfig.cmake"
  "${PROJECT_SOURCE_DIR}/cmake/DuctoraPlugin.cmake"
  "${PROJECT_SOURCE_DIR}/cmake/stage.map"
  "${CMAKE_BINARY_DIR}/DuctoraConfigVersion.cmake"
  DESTINATION ${DUCTORA_PACKAGE_DIR})
