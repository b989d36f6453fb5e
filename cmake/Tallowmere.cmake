# Build helpers shared by every folder.
#
#   tm_library(NAME [DEPS lib...] [EXCLUDE file...] [HELPER])
#       A static library of every .cpp/.c file in the current folder.
#       Include paths are rooted at src/, so code writes
#       #include "Code/Unicode/Utils/UniString.h". HELPER marks a library of
#       the test helpers, which the programs never link.
#   tm_executable(NAME SOURCES file... [DEPS lib...])
#   tm_test(NAME [DEPS lib...] [NEEDS_TOOL])
#       One GoogleTest program of every .cpp in the current tests/ folder,
#       registered test by test with CTest. NEEDS_TOOL builds tallowmere-tool
#       first, for tests that run it (its path is TM_TOOL).
#   tm_bench(NAME SOURCES file... [DEPS lib...])
#   tm_fixture(NAME SCRIPT script OUTPUT file [ARGS arg...] [DEPENDS file...] [COMMENT text]
#              FOR target... [DEFINE MACRO="value"])
#       Fixture files made at build time by a script of the repository (so
#       the repository holds the script, not its output): the targets FOR
#       wait for them and get DEFINE.
#   tm_layer_check()
#       The CTest "layers": includes and library dependencies against the
#       layer table cmake/layers.txt (see cmake/check_layers.py).

set(TM_WARNINGS -Wall -Wextra -Werror)
# Single-precision results must match the worked examples exactly.
set(TM_FP_FLAGS -ffp-contract=off -fno-fast-math)

if(TM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Coverage for libFuzzer in every library, with both sanitizers; the fuzz
# programs add libFuzzer's own main.
if(TM_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TM_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                      -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

define_property(GLOBAL PROPERTY TM_LIBRARIES
  BRIEF_DOCS "Every library of the program"
  FULL_DOCS "Every static library made by tm_library, in the order made")

function(tm_flags target)
  target_compile_options(${target} PRIVATE ${TM_WARNINGS} ${TM_FP_FLAGS})
  target_compile_definitions(${target} PRIVATE
    TM_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TM_VERSION="${PROJECT_VERSION}")
endfunction()

function(tm_library name)
  cmake_parse_arguments(TM "HELPER" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(ex IN LISTS TM_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${TM_DEPS})
    tm_flags(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${TM_DEPS})
  endif()
  if(NOT TM_HELPER)
    set_property(GLOBAL APPEND PROPERTY TM_LIBRARIES ${name})
  endif()
  # For the layer check: the library, its folder and what it names.
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL APPEND_STRING PROPERTY TM_LIBRARY_TABLE "${name}\t${folder}\t${TM_DEPS}\n")
endfunction()

# The layer check: every library's includes and dependencies against the
# table in cmake/layers.txt. Call once every library is made.
function(tm_layer_check)
  get_property(table GLOBAL PROPERTY TM_LIBRARY_TABLE)
  file(WRITE ${CMAKE_BINARY_DIR}/layer-libraries.txt "${table}")
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME layers
           COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/cmake/check_layers.py
                   ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/layer-libraries.txt)
  # The check itself: it must fail on every kind of fault it looks for.
  add_test(NAME layers_check_catches_faults
           COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/cmake/check_layers_test.py
                   ${CMAKE_SOURCE_DIR}/cmake/check_layers.py)
endfunction()

function(tm_executable name)
  cmake_parse_arguments(TM "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${TM_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${TM_DEPS})
  tm_flags(${name})
endfunction()

function(tm_test name)
  cmake_parse_arguments(TM "NEEDS_TOOL" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(exe ${name}_tests)
  add_executable(${exe} ${srcs})
  target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${exe} PRIVATE ${TM_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  tm_flags(${exe})
  target_compile_definitions(${exe} PRIVATE
    TM_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    TM_RESOURCES="${CMAKE_SOURCE_DIR}/resources"
    TM_SHARED_DIR="${CMAKE_SOURCE_DIR}/../shared"
    TM_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(TARGET tallowmere-tool)
    target_compile_definitions(${exe} PRIVATE TM_TOOL="$<TARGET_FILE:tallowmere-tool>")
    # Only test programs that run the tool wait for it (it links everything).
    if(TM_NEEDS_TOOL)
      add_dependencies(${exe} tallowmere-tool)
    endif()
  endif()
  gtest_discover_tests(${exe}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TALLOWMERE_RESOURCES=${CMAKE_SOURCE_DIR}/resources")
endfunction()

function(tm_fixture name)
  cmake_parse_arguments(TM "" "SCRIPT;OUTPUT;COMMENT;DEFINE" "ARGS;FOR;DEPENDS" ${ARGN})
  set(script ${CMAKE_SOURCE_DIR}/${TM_SCRIPT})
  list(TRANSFORM TM_DEPENDS PREPEND ${CMAKE_SOURCE_DIR}/)
  add_custom_command(OUTPUT ${TM_OUTPUT} COMMAND ${script} ${TM_ARGS}
                     DEPENDS ${script} ${TM_DEPENDS} COMMENT "${TM_COMMENT}")
  add_custom_target(${name} DEPENDS ${TM_OUTPUT})
  foreach(target IN LISTS TM_FOR)
    add_dependencies(${target} ${name})
    if(TM_DEFINE)
      target_compile_definitions(${target} PRIVATE ${TM_DEFINE})
    endif()
  endforeach()
endfunction()

function(tm_bench name)
  cmake_parse_arguments(TM "" "" "SOURCES;DEPS" ${ARGN})
  tm_executable(${name} SOURCES ${TM_SOURCES} DEPS ${TM_DEPS})
endfunction()
