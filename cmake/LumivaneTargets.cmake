# What every target of ours shares, and the checks that keep it so.

# The build policy, linked PRIVATE by every library and executable we compile:
# warnings, and single precision with one rounding per operation (nothing
# fused into a multiply-add, nothing reassociated), so that the pictures and
# the particle paths are the same on every compiler and CPU. The sanitizers,
# when asked for, come with it.
add_library(lumivane_policy INTERFACE)
target_compile_options(lumivane_policy INTERFACE
  -Wall -Wextra -Wshadow
  -ffp-contract=off -fno-fast-math -fno-math-errno)
if(LUMIVANE_SANITIZE)
  set(LUMIVANE_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all)
  target_compile_options(lumivane_policy INTERFACE ${LUMIVANE_SANITIZER_FLAGS} -fno-omit-frame-pointer)
  target_link_options(lumivane_policy INTERFACE ${LUMIVANE_SANITIZER_FLAGS})
endif()

# Every target in `directory` and below it.
function(lumivane_targets_below directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    lumivane_targets_below(${child} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Sources another build compiles: those of another processor than the one
# this build is for (the x86-64 vector paths on arm64, their stand-ins on
# x86-64), and the sanitizer build's own test programs. Listed, so that the
# check below knows them, but not compiled here.
function(lumivane_sources_built_elsewhere)
  foreach(source IN LISTS ARGN)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE source)
    set_property(GLOBAL APPEND PROPERTY LUMIVANE_SOURCES_BUILT_ELSEWHERE ${source})
  endforeach()
endfunction()

# Called last by the top CMakeLists.txt. Stops the configuration when a
# target we compile does not link the build policy, or when a .cpp file in a
# folder this configuration builds is listed by no target (a file added
# without its line in a source list would otherwise never be compiled).
function(lumivane_check_targets)
  lumivane_targets_below(${PROJECT_SOURCE_DIR} targets)
  get_property(listed GLOBAL PROPERTY LUMIVANE_SOURCES_BUILT_ELSEWHERE)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT "lumivane_policy" IN_LIST links)
      message(FATAL_ERROR "${target} does not link lumivane_policy: add it to its target_link_libraries (PRIVATE)")
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(directory ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${directory} NORMALIZE OUTPUT_VARIABLE source)
      list(APPEND listed ${source})
    endforeach()
  endforeach()

  set(skipped "")
  if(NOT BUILD_TESTING)
    list(APPEND skipped tests testkit bench fuzz)
  elseif(NOT LUMIVANE_FUZZ)
    list(APPEND skipped fuzz)
  endif()
  file(GLOB folders LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/*)
  foreach(folder IN LISTS folders)
    if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${folder} OR folder MATCHES "^(\\.|build)" OR folder IN_LIST skipped)
      continue()
    endif()
    file(GLOB_RECURSE found ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    foreach(source IN LISTS found)
      if(NOT source IN_LIST listed)
        file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${source})
        message(FATAL_ERROR "${shown} is in no target's source list: add it to the list in its folder's CMakeLists.txt")
      endif()
    endforeach()
  endforeach()
endfunction()
