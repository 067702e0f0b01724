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
function(deziza_cp932_sources)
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
