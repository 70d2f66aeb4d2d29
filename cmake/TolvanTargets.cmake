# Helpers that make every library target of the tree the same way.
#
#   tolvan_add_package(TolvanCore DEPS TolvanDI platform_objectstore QT Core Gui
#                      TEST_DEPS platform_dispatch_testing TEST_MAIN gui)
#   tolvan_add_platform_layer(dispatch DEPS platform_base QT Core)
#   tolvan_add_platform_layer(search DEPS platform_base PRIVATE_DEPS PkgConfig::SQLITE3)
#
# DEPS are the libraries a target's public headers need; PRIVATE_DEPS are the
# ones only its sources, its fakes and its own tests use, so that they reach
# no other target's compile line.
#
# A folder holds include/ (public headers), src/ (the library), tests/ (one
# GoogleTest file per unit) and optionally testing/ (fakes for other tests,
# built as <target>_testing; production code never links it).

set(TOLVAN_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough)

# Test code itself gains nothing from full optimisation (what it tests is built
# with the tree's flags), and optimising the expanded test macros is more than
# half of compiling a test file. Its debug information is a sixth of the rest:
# a failing check names its file and line without it, and the code under test
# keeps its own.
set(TOLVAN_TEST_CODE_FLAGS -Og -g0)

function(tolvan_add_subdirectories parent)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/${parent}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

function(_tolvan_qt_targets out)
  set(result)
  foreach(component IN LISTS ARGN)
    list(APPEND result Qt6::${component})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(tolvan_add_library target)
  cmake_parse_arguments(ARG "" "TEST_MAIN" "DEPS;PRIVATE_DEPS;QT;TEST_DEPS;TEST_QT;SOURCES;TEST_ENV" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  _tolvan_qt_targets(qt_libs ${ARG_QT})
  tolvan_note_foreign_compile_flags()

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/src/*.cpp ${dir}/src/*.h)
  list(APPEND sources ${ARG_SOURCES})
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${dir}/include/*.h)
  if(sources)
    add_library(${target} STATIC ${sources} ${headers})
    target_include_directories(${target} PUBLIC ${dir}/include PRIVATE ${dir}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} ${qt_libs} PRIVATE ${ARG_PRIVATE_DEPS})
    target_compile_options(${target} PRIVATE ${TOLVAN_WARNINGS})
    set_target_properties(${target} PROPERTIES AUTOMOC ON POSITION_INDEPENDENT_CODE ON)
  else()
    add_library(${target} INTERFACE ${headers})
    target_include_directories(${target} INTERFACE ${dir}/include)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS} ${qt_libs})
  endif()

  file(GLOB_RECURSE testing_sources CONFIGURE_DEPENDS ${dir}/testing/*.cpp ${dir}/testing/*.h)
  if(testing_sources)
    add_library(${target}_testing STATIC ${testing_sources})
    target_include_directories(${target}_testing PUBLIC ${dir}/testing)
    target_link_libraries(${target}_testing PUBLIC ${target} PRIVATE ${ARG_PRIVATE_DEPS})
    target_compile_options(${target}_testing PRIVATE ${TOLVAN_WARNINGS})
    set_target_properties(${target}_testing PROPERTIES AUTOMOC ON)
  endif()

  if(NOT TOLVAN_BUILD_TESTS)
    return()
  endif()
  file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${dir}/tests/*.cpp ${dir}/tests/*.h)
  if(NOT test_sources)
    return()
  endif()
  if(NOT ARG_TEST_MAIN)
    set(ARG_TEST_MAIN core)
  endif()
  _tolvan_qt_targets(test_qt_libs ${ARG_TEST_QT})
  set(test_target ${target}_tests)
  add_executable(${test_target} ${test_sources})
  target_include_directories(${test_target} PRIVATE ${dir}/src ${dir}/tests)
  target_link_libraries(${test_target} PRIVATE ${target} ${ARG_PRIVATE_DEPS} ${ARG_TEST_DEPS} ${test_qt_libs}
                        tolvan_test_main_${ARG_TEST_MAIN} GTest::gtest GTest::gmock)
  if(TARGET ${target}_testing)
    target_link_libraries(${test_target} PRIVATE ${target}_testing)
  endif()
  target_compile_options(${test_target} PRIVATE ${TOLVAN_WARNINGS} -Wno-old-style-cast ${TOLVAN_TEST_CODE_FLAGS})
  set_target_properties(${test_target} PROPERTIES AUTOMOC ON)
  gtest_discover_tests(${test_target}
    DISCOVERY_MODE PRE_TEST
    # Rows are named; the value gtest would print after the name only blurs it.
    NO_PRETTY_VALUES
    TEST_PREFIX "${target}."
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${ARG_TEST_ENV}" TIMEOUT 120 LABELS unit)

  # Tests that need a real X server (x11tests/*.cpp) run as one executable
  # inside a private Xvfb with a window manager.
  file(GLOB_RECURSE x11_test_sources CONFIGURE_DEPENDS ${dir}/x11tests/*.cpp ${dir}/x11tests/*.h)
  if(x11_test_sources)
    set(x11_target ${target}_x11tests)
    add_executable(${x11_target} ${x11_test_sources})
    target_include_directories(${x11_target} PRIVATE ${dir}/src ${dir}/x11tests)
    target_link_libraries(${x11_target} PRIVATE ${target} ${ARG_PRIVATE_DEPS} ${ARG_TEST_DEPS} ${test_qt_libs}
                          tolvan_test_main_gui GTest::gtest GTest::gmock)
    if(TARGET ${target}_testing)
      target_link_libraries(${x11_target} PRIVATE ${target}_testing)
    endif()
    target_compile_options(${x11_target} PRIVATE ${TOLVAN_WARNINGS} -Wno-old-style-cast ${TOLVAN_TEST_CODE_FLAGS})
    set_target_properties(${x11_target} PROPERTIES AUTOMOC ON)
    add_test(NAME ${target}.x11
      COMMAND ${PROJECT_SOURCE_DIR}/tests/e2e/with-xvfb.sh $<TARGET_FILE:${x11_target}>)
    set_tests_properties(${target}.x11 PROPERTIES TIMEOUT 300 LABELS x11 ENVIRONMENT "${ARG_TEST_ENV}")
  endif()
endfunction()

function(tolvan_add_package name)
  tolvan_add_library(${name} ${ARGN})
endfunction()

function(tolvan_add_platform_layer layer)
  tolvan_add_library(platform_${layer} ${ARGN})
endfunction()

# A libFuzzer target over one layer, built only with TOLVAN_BUILD_FUZZERS and
# clang. The layer's own sources (all of src/, or the SOURCES named) are
# compiled again with coverage and sanitizers, so the libraries the program
# links stay uninstrumented; a target takes nothing of packages/, whose code
# needs a newer standard library than clang 14 has with Debian's libstdc++.
#   tolvan_add_fuzzer(platform_text_rtf_fuzzer FUZZER fuzz/RtfFuzzer.cpp
#                     SOURCES src/AttributedString.cpp src/Rtf*.cpp DEPS platform_base QT Core Gui)
function(tolvan_add_fuzzer target)
  if(NOT TOLVAN_BUILD_FUZZERS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "FUZZER" "SOURCES;DEPS;QT" ${ARGN})
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(WARNING "${target} needs clang (CXX=clang++); not built")
    return()
  endif()
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_SOURCES)
    list(TRANSFORM ARG_SOURCES PREPEND ${dir}/)
    file(GLOB sources CONFIGURE_DEPENDS ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/src/*.cpp)
  endif()
  foreach(source IN LISTS sources)
    if(source MATCHES "/packages/")
      message(FATAL_ERROR "${target}: fuzz targets take only their layer's sources, not ${source}")
    endif()
  endforeach()
  _tolvan_qt_targets(qt_libs ${ARG_QT})
  set(fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  add_executable(${target} ${dir}/${ARG_FUZZER} ${sources})
  target_include_directories(${target} PRIVATE ${dir}/include ${dir}/src)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} ${qt_libs})
  target_compile_options(${target} PRIVATE ${TOLVAN_WARNINGS} ${fuzz_flags})
  target_link_options(${target} PRIVATE ${fuzz_flags})
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()
