# Project-wide settings and helper functions.

if(WIN32)
  enable_language(RC)
  # Static runtime: the programs then import system DLLs only.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0501 WINVER=0x0501)
  set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -c 65001")
endif()

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra)
  # A switch over an enumeration that forgets one of its values (a new script
  # command, script/line_model.hpp) does not build.
  add_compile_options(-Werror=switch)
endif()

# Release archives (scripts/dist.sh): the same sources give the same bytes
# in any folder.  The build folder's map comes last, so it wins inside the
# source tree.
if(DEZIZA_RELEASE)
  add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
  add_link_options(-s)
  if(WIN32)
    add_link_options(-Wl,--no-insert-timestamp)
  endif()
endif()

# Root of the shared reference material (corpus), beside the checkout.
get_filename_component(DEZIZA_SHARED_DIR ${CMAKE_SOURCE_DIR}/../shared ABSOLUTE)

# deziza_program_path(<out> <host path>): the path as a program of this build
# sees it (Wine maps the Linux root to drive Z:).
function(deziza_program_path out path)
  if(WIN32 AND CMAKE_HOST_UNIX)
    set(${out} "Z:${path}" PARENT_SCOPE)
  else()
    set(${out} "${path}" PARENT_SCOPE)
  endif()
endfunction()

# deziza_cp932_sources(<file>...): sources whose narrow literals are Japanese
# texts; they are kept UTF-8 and compiled to code page 932 bytes.  Such files
# must not include <chrono> (GCC rejects its UCNs under this charset).
# clang has no such option: the fuzz preset's build, which never ships and
# shows no text, keeps them UTF-8.
function(deziza_cp932_sources)
  if(DEZIZA_LIBFUZZER AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  set_source_files_properties(${ARGN} PROPERTIES
    COMPILE_OPTIONS "-finput-charset=UTF-8;-fexec-charset=CP932")
endfunction()

# deziza_add_gtest(<target>): registers a GoogleTest program with ctest.
# Native: one ctest test per test case.  Windows: one ctest test per program
# (every process start under Wine costs time), run through the emulator.
function(deziza_add_gtest target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
      PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
  endif()
endfunction()

# deziza_add_subdirectories(): adds every sub-folder of the current folder
# that has a CMakeLists.txt, in name order (tests/, tools/, bench/).
function(deziza_add_subdirectories)
  file(GLOB subdirs LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT subdirs)
  foreach(d ${subdirs})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()

# The layer order (DEVELOPERS.md): what each folder's targets may link of ours.
# An entry is a folder (any of its targets) or a single target; a folder may
# always use its own targets and those defined at the top level.  tests/,
# bench/ and fuzz/ may use anything and are not checked.
set(DEZIZA_LAYERS
  "lha:"
  "platform:"
  "package:lha platform"
  "script:lha platform"
  "record:platform"
  "app:lha platform package script record"
  "tools:lha deziza_platform_core deziza_package_core deziza_script_text deziza_xp_support"
)

function(_deziza_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _deziza_collect_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The top folder of the source tree a target was defined in ("" for the top
# level itself, "-" outside the source tree).
function(_deziza_target_folder target out)
  get_target_property(dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
  if(rel MATCHES "^\\.\\.")
    set(${out} "-" PARENT_SCOPE)
  else()
    string(REGEX REPLACE "/.*" "" folder "${rel}")
    set(${out} "${folder}" PARENT_SCOPE)
  endif()
endfunction()

# deziza_check_layers(): fails the configuration when a target of a layered
# folder links a target of ours that the layer order does not allow.  Called
# once, at the end of the top CMakeLists.txt.
function(deziza_check_layers)
  _deziza_collect_targets(${CMAKE_SOURCE_DIR} targets)
  set(violations "")
  foreach(entry ${DEZIZA_LAYERS})
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 folder)
    set(allowed_${folder} "")
    list(LENGTH parts n)
    if(n GREATER 1)
      list(GET parts 1 uses)
      string(REPLACE " " ";" allowed_${folder} "${uses}")
    endif()
    set(layered_${folder} TRUE)
  endforeach()
  foreach(target ${targets})
    _deziza_target_folder(${target} folder)
    if(NOT layered_${folder})
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${target} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    # $<LINK_ONLY:x> and the like: the target inside.
    list(TRANSFORM links REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1")
    list(REMOVE_DUPLICATES links)
    foreach(link ${links})
      if(NOT TARGET ${link})
        continue()  # a system library
      endif()
      get_target_property(aliased ${link} ALIASED_TARGET)
      if(aliased)
        set(link ${aliased})
      endif()
      _deziza_target_folder(${link} link_folder)
      if(link_folder STREQUAL "" OR link_folder STREQUAL "-" OR link_folder STREQUAL folder)
        continue()
      endif()
      if(link_folder IN_LIST allowed_${folder} OR link IN_LIST allowed_${folder})
        continue()
      endif()
      string(APPEND violations "\n  ${target} (${folder}/) links ${link} (${link_folder}/)")
    endforeach()
  endforeach()
  if(violations)
    message(FATAL_ERROR "The layer order (DEVELOPERS.md, cmake/Deziza.cmake) forbids:${violations}")
  endif()
endfunction()
