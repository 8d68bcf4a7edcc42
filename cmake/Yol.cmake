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

# yol_test(name SOURCES a.cpp b.cpp LIBS lib1 lib2): one GoogleTest executable registered with CTest.
function(yol_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
    if(YOL_TEST_SELECTION AND NOT name IN_LIST YOL_TEST_SELECTION)
        set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
        return()
    endif()
    if(YOL_TEST_SELECTION)
        add_dependencies(selected_tests ${name})
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)
endfunction()

# yol_bench(name SOURCES a.cpp LIBS lib1): one Google Benchmark executable (built, not run by ctest).
function(yol_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark_main Threads::Threads)
    if(YOL_TEST_SELECTION)
        set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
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
