# A test program that loads a library at run time carries the platform, as a program on the real
# system meets the operating system: every static library of the platform, linked whole, with its
# symbols offered to the libraries the program loads.

# yol_whole_platform(out): every static library defined under src/platform.
function(yol_whole_platform out)
    yol_static_libraries_below(${PROJECT_SOURCE_DIR}/src/platform found)
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# yol_link_whole_platform(target): links target with the whole platform and exports its symbols.
function(yol_link_whole_platform target)
    yol_whole_platform(platformLibraries)
    target_link_libraries(${target} PRIVATE ${platformLibraries})
    set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
    set(platformFiles "")
    foreach(library IN LISTS platformLibraries)
        list(APPEND platformFiles $<TARGET_FILE:${library}>)
    endforeach()
    target_link_options(${target} PRIVATE
        "LINKER:--whole-archive" ${platformFiles} "LINKER:--no-whole-archive")
endfunction()
