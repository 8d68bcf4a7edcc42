# Fails when LIBRARY defines a dynamic symbol that no header under HEADERS declares with MACRO
# (a declaration names its function on the macro's line), or when it defines none at all.
# Run as: cmake -DNM=nm -DLIBRARY=lib.so -DMACRO=NAME_API -DHEADERS=dir -P check_exports.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE table RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${LIBRARY}")
endif()

set(published "")
file(GLOB_RECURSE headers ${HEADERS}/*.h)
foreach(header IN LISTS headers)
    file(STRINGS ${header} declarations REGEX "^${MACRO} ")
    foreach(declaration IN LISTS declarations)
        if(declaration MATCHES "([A-Za-z_][A-Za-z_0-9]*)\\(")
            list(APPEND published ${CMAKE_MATCH_1})
        endif()
    endforeach()
endforeach()

string(REPLACE "\n" ";" lines "${table}")
set(exported 0)
set(unpublished "")
foreach(line IN LISTS lines)
    # The linker's bounds of a named section (the fuzzing coverage counters of the sanitizer
    # build) are no name of the library's own.
    if(line MATCHES " __(start|stop)___sancov_[a-z]+$")
        continue()
    endif()
    if(line MATCHES "^[0-9a-fA-F]* +[A-Za-z] +([^ ]+)$")
        math(EXPR exported "${exported} + 1")
        if(NOT CMAKE_MATCH_1 IN_LIST published)
            list(APPEND unpublished ${CMAKE_MATCH_1})
        endif()
    endif()
endforeach()

if(exported EQUAL 0)
    message(FATAL_ERROR "${LIBRARY} exports nothing")
endif()
if(unpublished)
    list(JOIN unpublished "\n  " shown)
    message(FATAL_ERROR "${LIBRARY} exports names no header publishes:\n  ${shown}")
endif()
message(STATUS "${LIBRARY}: ${exported} names, all published")
