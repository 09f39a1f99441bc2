# The compiler warnings of this project, on its own targets only: code built here from elsewhere
# (GoogleTest from its sources in the win32 build) keeps the flags its own build gives it.
#
# stimulus_warnings: an interface target carrying the options.
# stimulus_use_warnings(DIR...): gives them to every target defined under the source folders DIR
# (their subfolders too), once those folders have been added.

#
# Warnings are errors where the project checks itself (scripts/lib.sh's build, and so scripts/test,
# CI, scripts/run, scripts/bench, scripts/package, scripts/fuzz): STIMULUS_WERROR=ON. A build by
# hand, a packager's or a newer compiler's keeps them as warnings, so that a compiler's guess never
# fails somebody else's build.
#
# Known false reports of a compiler version, switched off here and nowhere else:
# - g++ 12 at -O3 (the Release build type): -Wrestrict, an overlap inside libstdc++'s string
#   concatenation (GCC bug 105329).

option(STIMULUS_WERROR "Treat compiler warnings as errors (on in the project's own scripts and CI)" OFF)

add_library(stimulus_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang)$")
  target_compile_options(stimulus_warnings INTERFACE -Wall -Wextra)
  if(STIMULUS_WERROR)
    target_compile_options(stimulus_warnings INTERFACE -Werror)
  endif()
elseif(MSVC)
  target_compile_options(stimulus_warnings INTERFACE /W4)
  if(STIMULUS_WERROR)
    target_compile_options(stimulus_warnings INTERFACE /WX)
  endif()
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(stimulus_warnings INTERFACE -Wno-restrict)
endif()

function(stimulus_use_warnings)
  foreach(dir ${ARGN})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:stimulus_warnings,INTERFACE_COMPILE_OPTIONS>)
      endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    if(subdirs)
      stimulus_use_warnings(${subdirs})
    endif()
  endforeach()
endfunction()
