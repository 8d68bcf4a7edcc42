# Adds every direct child folder of the current folder that has a CMakeLists.txt, in name order,
# so that a new component needs no edit of its parent.
function(yol_add_child_dirs)
    file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
         ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(child IN LISTS children)
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()

# With a selection, selected_tests builds the selected test programs and only what they link.
if(YOL_TEST_SELECTION)
    add_custom_target(selected_tests)
endif()

# The test programs that run under ThreadSanitizer: the tsan preset's selection. Every other test
# program, in any build, links a thread census that fails it when it starts a thread.
file(READ ${PROJECT_SOURCE_DIR}/CMakePresets.json yol_presets)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/CMakePresets.json)
string(JSON yol_preset_count LENGTH "${yol_presets}" configurePresets)
math(EXPR yol_last_preset "${yol_preset_count} - 1")
foreach(index RANGE ${yol_last_preset})
    string(JSON yol_preset_name GET "${yol_presets}" configurePresets ${index} name)
    if(yol_preset_name STREQUAL "tsan")
        string(JSON YOL_TSAN_PROGRAMS GET "${yol_presets}" configurePresets ${index}
               cacheVariables YOL_TEST_SELECTION)
    endif()
endforeach()
if(NOT YOL_TSAN_PROGRAMS)
    message(FATAL_ERROR "CMakePresets.json: the tsan preset has no YOL_TEST_SELECTION")
endif()

# Fails the configuration when the ThreadSanitizer selection names a program no yol_test made (a
# misspelt name would leave its program out unseen). Called once every test program is known.
function(yol_check_tsan_programs)
    get_property(made GLOBAL PROPERTY YOL_TEST_PROGRAMS)
    foreach(name IN LISTS YOL_TSAN_PROGRAMS)
        if(NOT name IN_LIST made)
            message(FATAL_ERROR "CMakePresets.json: the tsan preset selects ${name}, no test program")
        endif()
    endforeach()
endfunction()

# The headers that nearly every test program starts with (the test framework, the machine and the
# standard library it brings), precompiled once per build: every test program compiles with the
# same flags and reuses them, so none parses them again; it is made by a program of its own, since
# a header precompiled for a library (position-independent code) does not fit a program. Called by
# the tests' folder before its programs, so that it compiles with the options they take there. Off
# under a compiler launcher: ccache takes a compile that reads a precompiled header only with
# relaxed checks, and then keys it on the precompiled file, which each build makes anew with its
# own paths and times, so the worktrees that share a cache would stop sharing these compiles. CI
# and scripts/test set no launcher and build with it.
function(yol_precompile_test_headers)
    if(CMAKE_CXX_COMPILER_LAUNCHER)
        return()
    endif()
    add_executable(yol_test_headers ${PROJECT_SOURCE_DIR}/tests/support/test_headers.cpp)
    target_include_directories(yol_test_headers PRIVATE ${PROJECT_SOURCE_DIR}/src
                                                        ${PROJECT_SOURCE_DIR}/include)
    target_link_libraries(yol_test_headers PRIVATE GTest::gtest)
    yol_test_code_options(yol_test_headers)
    target_precompile_headers(yol_test_headers PRIVATE
        <algorithm> <array> <atomic> <cstdint> <cstring> <filesystem> <fstream> <functional> <map>
        <memory> <optional> <set> <sstream> <string> <vector> <gtest/gtest.h>
        [["platform/core/machine.h"]])
endfunction()

# Under ThreadSanitizer the tests' own code compiles unoptimised (still instrumented): the races it
# looks for are in the code under test, which keeps its optimisation, and the test programs' large
# files compile in a quarter less time. Their precompiled header must match.
function(yol_test_code_options target)
    if(YOL_TSAN)
        target_compile_options(${target} PRIVATE -O0)
    endif()
endfunction()

# yol_targets_below(dir out): every target defined in dir and in the folders below it.
function(yol_targets_below dir out)
    set(found "")
    set(pending ${dir})
    while(pending)
        list(POP_FRONT pending folder)
        get_property(children DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
        list(APPEND pending ${children})
        get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
        list(APPEND found ${targets})
    endwhile()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# yol_static_libraries_below(dir out): every static library defined in dir and the folders below it.
function(yol_static_libraries_below dir out)
    set(found "")
    yol_targets_below(${dir} targets)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "STATIC_LIBRARY")
            list(APPEND found ${target})
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# The headers that most library files start with (the standard containers and the machine),
# precompiled once per build for position-independent code and reused by every library that
# compiles with the common flags; libraries that hide their names take a second copy made with
# their visibility. Called once every library is known. Libraries that set options of their own
# (optimisation, files compiled apart) keep parsing their headers, as a precompiled header only
# fits the flags it was made with. Off under a compiler launcher, as for the test programs. With
# it, g++ 12 inlines differently and may take a string built as std::string(constant) + "..." for
# an out-of-bounds copy (-Warray-bounds): append to the string instead.
function(yol_precompile_library_headers)
    if(CMAKE_CXX_COMPILER_LAUNCHER)
        return()
    endif()
    foreach(visibility default hidden)
        set(host yol_library_headers_${visibility})
        add_library(${host} STATIC ${PROJECT_SOURCE_DIR}/cmake/library_headers.cpp)
        set_target_properties(${host} PROPERTIES EXCLUDE_FROM_ALL ON)
        target_include_directories(${host} PRIVATE ${PROJECT_SOURCE_DIR}/src
                                                   ${PROJECT_SOURCE_DIR}/include)
        target_precompile_headers(${host} PRIVATE
            <algorithm> <array> <cstdint> <cstring> <functional> <memory> <mutex> <optional>
            <span> <string> <string_view> <unordered_map> <vector> [["platform/core/machine.h"]])
    endforeach()
    set_target_properties(yol_library_headers_hidden PROPERTIES CXX_VISIBILITY_PRESET hidden
                                                                VISIBILITY_INLINES_HIDDEN ON)
    get_property(common DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY COMPILE_OPTIONS)
    yol_targets_below(${PROJECT_SOURCE_DIR} targets)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(unity ${target} UNITY_BUILD)
        get_target_property(options ${target} COMPILE_OPTIONS)
        get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
        if(NOT type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$" OR NOT unity
           OR NOT options STREQUAL common OR target MATCHES "^yol_library_headers_")
            continue()
        endif()
        if(NOT visibility STREQUAL "hidden")
            set(visibility default)
        endif()
        target_precompile_headers(${target} REUSE_FROM yol_library_headers_${visibility})
    endforeach()
endfunction()

# yol_test(name SOURCES a.cpp b.cpp LIBS lib1 lib2 [APART c.cpp]): one GoogleTest executable
# registered with CTest. Its SOURCES compile as one file (a unity build: the headers and templates
# they share are compiled once, which halves the cost of a test program), so helpers local to one
# file need names of their own within the program; a file that cannot share (say, one that defines
# a macro the others also define) is listed under APART as well and compiles on its own.
function(yol_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;APART" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    if(ARG_APART)
        set_source_files_properties(${ARG_APART} TARGET_DIRECTORY ${name}
                                    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
    yol_test_code_options(${name})
    if(TARGET yol_test_headers)
        target_precompile_headers(${name} REUSE_FROM yol_test_headers)
    endif()
    set_property(GLOBAL APPEND PROPERTY YOL_TEST_PROGRAMS ${name})
    if(NOT name IN_LIST YOL_TSAN_PROGRAMS)
        target_link_libraries(${name} PRIVATE yol_test_thread_census)
    endif()
    if(YOL_TEST_SELECTION AND NOT name IN_LIST YOL_TEST_SELECTION)
        set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
        return()
    endif()
    if(YOL_TEST_SELECTION)
        add_dependencies(selected_tests ${name})
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)
endfunction()

# Programs that nothing in the test run starts (the benchmarks, the seed writer): the sanitizer
# builds leave them out of "all"; the target built_not_run builds them in any build. The optimised
# build has them in "all", where CI compiles every target, so they keep compiling.
add_custom_target(built_not_run)
function(yol_built_not_run target)
    add_dependencies(built_not_run ${target})
    if(YOL_TEST_SELECTION OR YOL_SANITIZE OR YOL_TSAN)
        set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
endfunction()

# yol_bench(name SOURCES a.cpp LIBS lib1): one Google Benchmark executable (built, not run by ctest).
function(yol_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark_main Threads::Threads)
    yol_built_not_run(${name})
endfunction()

# yol_published_only(target...): a shared library, or a piece it carries whole, shows only the
# names marked for export. Hidden visibility covers the project's own code; the version script
# also keeps the C++ names the standard library's templates instantiate inside it (every published
# name is extern "C", every C++ name starts with _Z).
function(yol_published_only)
    foreach(target IN LISTS ARGN)
        set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden
                                                   VISIBILITY_INLINES_HIDDEN ON)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "SHARED_LIBRARY")
            target_link_options(${target} PRIVATE
                "LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/published_only.map")
            set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
                         ${PROJECT_SOURCE_DIR}/cmake/published_only.map)
        endif()
    endforeach()
endfunction()
