# The settings every benchmark project shares: C++20, RelWithDebInfo unless
# told otherwise, and DUCTORA_BUILD, the build folder whose engine it links.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()
set(DUCTORA_BUILD "" CACHE PATH "the Ductora build folder whose engine is measured")
if(NOT DUCTORA_BUILD OR NOT EXISTS ${DUCTORA_BUILD}/lib/libductora.so)
  message(FATAL_ERROR "set DUCTORA_BUILD to a Ductora build folder (with lib/libductora.so)")
endif()
