# Precompiled headers, unity builds and a faster linker for the whole tree.
#
# Parsing the standard library, Qt and GoogleTest headers is most of the time
# it takes to compile one of our files. They are compiled once into a few
# shared precompiled headers: one for each set of compile options (library
# code at -O2, test code at -Og), each set of Qt modules a target can see
# (Core, Gui, Widgets) and whether it sees GoogleTest. A target takes the one
# that matches what it links, so a layer that links only Qt Core never sees a
# widget header through it. Only the flags that GCC checks when it loads a
# precompiled header set them apart; -Winvalid-pch turns a mismatch into a
# warning instead of a silent slow build.
#
# Test executables and our libraries are also built as unity batches: a few
# files compiled as one, so that our own headers they share are parsed once per
# batch (a batch of eight library files compiles in less than half the time of
# its files one by one). A file whose file-local names (or using-directives)
# clash with another's in its batch is kept out with the
# SKIP_UNITY_BUILD_INCLUSION source property beside its target. Configure with
# -DTOLVAN_UNITY_TESTS=OFF or -DTOLVAN_UNITY_LIBRARIES=OFF to see whether a
# file compiles on its own.
#
# tolvan_apply_build_speedups() runs once, after every target is made.

# Test code is told apart by the first of its own flags, its optimisation.
list(GET TOLVAN_TEST_CODE_FLAGS 0 _tolvan_test_code_flag)

option(TOLVAN_PRECOMPILED_HEADERS "Compile the standard, Qt and GoogleTest headers once for the tree" ON)
option(TOLVAN_UNITY_TESTS "Compile the test executables in batches of a few files" ON)
option(TOLVAN_UNITY_LIBRARIES "Compile the libraries in batches of a few files" ON)
set(TOLVAN_UNITY_BATCH_SIZE 8 CACHE STRING "Test files compiled together in one unity batch")

# lld links our test programs, which take every layer as a static library,
# in a fraction of the time GNU ld takes; ld stays where lld is missing.
option(TOLVAN_LLD "Link with lld when it is installed" ON)
if(TOLVAN_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld TOLVAN_HAS_LLD)
  if(TOLVAN_HAS_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

set(_tolvan_pch_std
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdlib> <cstring> <deque> <filesystem>
  <functional> <limits> <map> <memory> <mutex> <optional> <set> <string> <string_view> <thread>
  <unordered_map> <unordered_set> <utility> <variant> <vector>)
set(_tolvan_pch_core
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QHash> <QList> <QObject> <QPointer> <QString>
  <QStringList> <QTemporaryDir> <QTimer> <QUrl> <QVariant>)
set(_tolvan_pch_gui <QColor> <QFont> <QGuiApplication> <QImage> <QPainter> <QPixmap>)
set(_tolvan_pch_widgets <QApplication> <QHBoxLayout> <QLabel> <QVBoxLayout> <QWidget>)
set(_tolvan_pch_gtest <gtest/gtest.h> <gmock/gmock.h>)

# Libraries found with pkg-config are imported targets that only the folder
# which found them can see, so whether their compile flags reach a target is
# noted there, once the folder is done: TOLVAN_SEES_FOREIGN_FLAGS when the
# target's own compile line has them, TOLVAN_PASSES_FOREIGN_FLAGS when those
# of the targets that link it do. tolvan_add_library() asks for it.
function(tolvan_note_foreign_compile_flags)
  get_property(scheduled DIRECTORY PROPERTY TOLVAN_FOREIGN_FLAGS_NOTED)
  if(NOT scheduled)
    set_property(DIRECTORY PROPERTY TOLVAN_FOREIGN_FLAGS_NOTED ON)
    cmake_language(DEFER CALL _tolvan_note_foreign_flags_of_directory)
  endif()
endfunction()

function(_tolvan_has_foreign_flags links out)
  set(${out} OFF PARENT_SCOPE)
  foreach(link IN LISTS links)
    if(TARGET ${link} AND NOT link MATCHES "^(Qt6|GTest)::")
      get_target_property(imported ${link} IMPORTED)
      get_target_property(flags ${link} INTERFACE_COMPILE_OPTIONS)
      if(imported AND flags)
        set(${out} ON PARENT_SCOPE)
      endif()
    endif()
  endforeach()
endfunction()

function(_tolvan_note_foreign_flags_of_directory)
  get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${target} LINK_LIBRARIES)
      _tolvan_has_foreign_flags("${direct}" sees)
      set_target_properties(${target} PROPERTIES TOLVAN_SEES_FOREIGN_FLAGS ${sees})
    endif()
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    _tolvan_has_foreign_flags("${interface}" passes)
    set_target_properties(${target} PROPERTIES TOLVAN_PASSES_FOREIGN_FLAGS ${passes})
  endforeach()
endfunction()

# Every target that a target's compile line sees, through the usage
# requirements of what it links (link-only entries carry none).
function(_tolvan_usage_closure target out)
  set(seen)
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    if(NOT TARGET ${current} OR current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(type ${current} TYPE)
    set(links)
    if(current STREQUAL target AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      list(APPEND links ${aliased})
    endif()
    foreach(link IN LISTS links)
      if(NOT link MATCHES "\\$<")
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(_tolvan_all_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    _tolvan_all_targets(${child} child_targets)
    list(APPEND targets ${child_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The helper target that compiles one shared precompiled header, made the
# first time a target needs it, with the compile options of that target.
function(_tolvan_pch_helper key options qt_targets other_targets headers out)
  string(MAKE_C_IDENTIFIER "${key}" id)
  set(helper tolvan_pch_${id})
  if(NOT TARGET ${helper})
    set(source ${CMAKE_BINARY_DIR}/pch/${helper}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// The translation unit of a shared precompiled header.\n")
    add_library(${helper} OBJECT ${source})
    target_link_libraries(${helper} PRIVATE ${qt_targets} ${other_targets})
    target_compile_options(${helper} PRIVATE ${options})
    target_precompile_headers(${helper} PRIVATE ${headers})
    set_target_properties(${helper} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
  set(${out} ${helper} PARENT_SCOPE)
endfunction()

function(_tolvan_use_shared_pch target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
    return()
  endif()
  get_target_property(own_pch ${target} PRECOMPILE_HEADERS)
  get_target_property(reuse ${target} PRECOMPILE_HEADERS_REUSE_FROM)
  if(own_pch OR reuse OR target MATCHES "^tolvan_pch_")
    return()
  endif()
  _tolvan_usage_closure(${target} closure)
  if(NOT Qt6::Core IN_LIST closure)
    return()
  endif()
  # A library's own compile flags from pkg-config (glib's -pthread, which
  # defines _REENTRANT) change what the standard headers declare, and GCC
  # would refuse the shared header; the few targets that see them parse
  # their headers themselves.
  get_target_property(sees ${target} TOLVAN_SEES_FOREIGN_FLAGS)
  if(sees)
    return()
  endif()
  foreach(dependency IN LISTS closure)
    if(TARGET ${dependency})
      get_target_property(passes ${dependency} TOLVAN_PASSES_FOREIGN_FLAGS)
      if(passes)
        return()
      endif()
    endif()
  endforeach()
  set(qt_targets Qt6::Core)
  set(headers ${_tolvan_pch_std} ${_tolvan_pch_core})
  set(key core)
  if(Qt6::Widgets IN_LIST closure)
    list(APPEND qt_targets Qt6::Gui Qt6::Widgets)
    list(APPEND headers ${_tolvan_pch_gui} ${_tolvan_pch_widgets})
    set(key widgets)
  elseif(Qt6::Gui IN_LIST closure)
    list(APPEND qt_targets Qt6::Gui)
    list(APPEND headers ${_tolvan_pch_gui})
    set(key gui)
  endif()
  # Other warnings do not change what a precompiled header holds; every
  # other option (optimisation, code generation) must match the one it was
  # made with.
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(NOT options)
    set(options)
  endif()
  # -Wpedantic is the one warning that changes the compiler's predefined
  # macros (no runtime arrays); the few targets built without the tree's
  # warnings parse their headers themselves.
  if(options MATCHES "\\$<" OR NOT "-Wpedantic" IN_LIST options)
    return()
  endif()
  set(checked_options ${options})
  list(FILTER checked_options EXCLUDE REGEX "^-W")
  if(checked_options)
    string(APPEND key _${checked_options})
  endif()
  # GoogleTest's headers go into the test code's headers only, so that the
  # small test mains do not compile a header of their own.
  set(other_targets)
  if("${_tolvan_test_code_flag}" IN_LIST options AND GTest::gtest IN_LIST closure AND GTest::gmock IN_LIST closure)
    list(APPEND other_targets GTest::gtest GTest::gmock)
    list(APPEND headers ${_tolvan_pch_gtest})
  endif()
  _tolvan_pch_helper("${key}" "${options}" "${qt_targets}" "${other_targets}" "${headers}" helper)
  # CMake adds -Winvalid-pch to every compile that uses it.
  set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${helper})
  _tolvan_skip_pch_for_empty_moc_output(${target})
endfunction()

# A target without a class for moc still compiles moc's collected output, an
# empty file; loading the shared header takes longer than compiling it.
function(_tolvan_skip_pch_for_empty_moc_output target)
  get_target_property(automoc ${target} AUTOMOC)
  if(NOT automoc)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  foreach(source IN LISTS sources)
    # moc reads the headers a target lists and the one beside each source
    # that has the source's name.
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
    cmake_path(REPLACE_EXTENSION source ".h" OUTPUT_VARIABLE header)
    if(EXISTS ${header})
      file(STRINGS ${header} moc_lines REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
      if(moc_lines)
        return()
      endif()
    endif()
  endforeach()
  set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp DIRECTORY ${source_dir}
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

function(_tolvan_use_unity_batches target)
  get_target_property(type ${target} TYPE)
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(type STREQUAL "EXECUTABLE" AND options AND "${_tolvan_test_code_flag}" IN_LIST options)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TOLVAN_UNITY_BATCH_SIZE})
    # Inside a batch every test file is an included one, where GCC takes a
    # fixture in an anonymous namespace under a test at namespace scope
    # for a header's mistake.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  elseif(TOLVAN_UNITY_LIBRARIES AND type STREQUAL "STATIC_LIBRARY" AND NOT target MATCHES "^tolvan_pch_")
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TOLVAN_UNITY_BATCH_SIZE})
  endif()
endfunction()

function(tolvan_apply_build_speedups)
  _tolvan_all_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    if(TOLVAN_UNITY_TESTS)
      _tolvan_use_unity_batches(${target})
    endif()
    # GCC's precompiled headers only: clang refuses one made with other macros.
    if(TOLVAN_PRECOMPILED_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      _tolvan_use_shared_pch(${target})
    endif()
  endforeach()
endfunction()
