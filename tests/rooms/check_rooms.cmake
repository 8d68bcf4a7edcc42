# Includes point down only. Each room of the product sits on a floor; a file may include from its
# own room and from rooms on lower floors, never from a room above it nor from a peer beside it.
# Product code never includes the simulated hardware, the tests or the tools, and outside the
# platform never a Linux or POSIX header nor a library the platform wraps (cairo, X11). The
# simulated hardware sits on the platform beside the product: it takes the records and the
# platform and nothing of the drivers, engines or libraries it is there to test.
#   cmake -DROOT=<source tree> -P check_rooms.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
    message(FATAL_ERROR "check_rooms: ROOT (the source tree) is not set")
endif()

# room (as an include path begins), floor. A room's files live in src/<room>, the records in
# include/yol, the simulated hardware in sim. The longest room that begins a path owns it.
set(floors
    yol 0
    platform 1
    corelib 2
    devicelib 2
    drivershared 2
    yolusb/engines 2
    sim 2
    yolusb/channel 2
    yolusb/pool 2
    calibration 3
    touchhelper 3
    services 3
    yolusb/bringup 3
    yolusb/keystrip 3
    yolusb/pipeline 4
    yolusb 5
    yolser 5
    panelshared 4
    controlpanel 5
    cplclassic 5)

# Arrows still waiting for their rooms to be rebuilt: "from -> the header included".
set(known_arrows)

# System headers only the platform may include.
set(system_only "^(sys/|linux/|arpa/|netinet/|X11/|unistd\\.h|pthread\\.h|fcntl\\.h|termios\\.h|dlfcn\\.h|poll\\.h|dirent\\.h|semaphore\\.h|signal\\.h|cairo)")
# Files still waiting for their system calls to move into the platform.
set(known_system_includes
    "src/cplclassic/classic_resources.cpp: cairo.h")

set(room_names "")
set(room_floors "")
list(LENGTH floors count)
math(EXPR last "${count} - 1")
foreach(index RANGE 0 ${last} 2)
    math(EXPR next "${index} + 1")
    list(GET floors ${index} name)
    list(GET floors ${next} floor)
    list(APPEND room_names ${name})
    list(APPEND room_floors ${floor})
endforeach()

# The room that owns a path (relative to src/ or include/), or "" when none does.
function(room_of path out)
    set(best "")
    set(bestLength 0)
    foreach(name IN LISTS room_names)
        string(LENGTH "${name}" length)
        string(FIND "${path}/" "${name}/" at)
        if(at EQUAL 0 AND length GREATER bestLength)
            set(best ${name})
            set(bestLength ${length})
        endif()
    endforeach()
    set(${out} "${best}" PARENT_SCOPE)
endfunction()

function(floor_of room out)
    list(FIND room_names ${room} at)
    list(GET room_floors ${at} floor)
    set(${out} ${floor} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE ${ROOT}
     ${ROOT}/src/*.h ${ROOT}/src/*.cpp ${ROOT}/src/*.in ${ROOT}/include/*.h ${ROOT}/sim/*.h
     ${ROOT}/sim/*.cpp)
set(faults "")
foreach(source IN LISTS sources)
    string(REGEX REPLACE "^(src|include)/" "" inside "${source}")
    room_of("${inside}" from)
    if(from STREQUAL "")
        list(APPEND faults "${source}: in no room")
        continue()
    endif()
    floor_of(${from} fromFloor)
    if(NOT from STREQUAL "platform")
        file(STRINGS ${ROOT}/${source} system REGEX "^[ \t]*#[ \t]*include[ \t]*<")
        foreach(line IN LISTS system)
            string(REGEX REPLACE "^[^<]*<([^>]*)>.*$" "\\1" header "${line}")
            if(header MATCHES "${system_only}"
               AND NOT "${source}: ${header}" IN_LIST known_system_includes)
                list(APPEND faults "${source}: includes <${header}>, which only the platform may")
            endif()
        endforeach()
    endif()
    file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" included "${line}")
        if(included MATCHES "^(tests|tools|bench|fuzz)/"
           OR (included MATCHES "^sim/" AND NOT from STREQUAL "sim"))
            list(APPEND faults "${source}: includes ${included}, which is no product code")
            continue()
        endif()
        room_of("${included}" to)
        if(to STREQUAL "" OR to STREQUAL from)
            continue()
        endif()
        floor_of(${to} toFloor)
        if(toFloor LESS fromFloor)
            continue()
        endif()
        if("${from} -> ${included}" IN_LIST known_arrows)
            continue()
        endif()
        if(toFloor EQUAL fromFloor)
            list(APPEND faults "${source}: includes ${included} from ${to}, a peer of ${from}")
        else()
            list(APPEND faults "${source}: includes ${included} from ${to}, above ${from}")
        endif()
    endforeach()
endforeach()

if(faults)
    list(JOIN faults "\n" text)
    message(FATAL_ERROR "Includes that point up or sideways:\n${text}")
endif()
list(LENGTH sources checked)
message(STATUS "check_rooms: ${checked} files, every include points down")
