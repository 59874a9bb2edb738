# The layers of MORDAK as build targets, each with the only headers it may include. Used by the
# main project and by the fuzz build, so that both compile the same targets under the same rules.
#
# A target does not get the source tree as an include root: it gets a view, a directory of the
# build holding links to the folders and doors it may use and nothing else, so that an include
# across a forbidden direction (a program folder including host/ or the machine's inner state,
# platform/ including the program, anything but tests/ including tests/) fails to compile.
get_filename_component(MORDAK_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# What other folders of the program call: one door per program folder. control/ is the top,
# which no other folder calls; base/ is what every folder uses.
set(MORDAK_PROGRAM_DOORS
  base/base.h serial/serial.h emulation/emulation.h screen/screen.h keyboard/keyboard.h
  setup/setup.h files/files.h)
# What the owners of the machine (host/, the headless machine, tools, fuzz targets) see of it
# and of the program.
set(MORDAK_OWNER_DOORS platform/platform.h platform/pc_hardware.h platform/cp437.h platform/machine.h
  control/control.h control/read_back.h)
# The PC's hardware facts, which the program's drivers name too.
set(MORDAK_MACHINE_DOORS platform/platform.h platform/pc_hardware.h)

# mordak_view(NAME ENTRY...): the view NAME, in which only the ENTRYs (folders or files of the
# source tree) can be found. Its directory is in MORDAK_VIEW_NAME.
function(mordak_view name)
  set(view ${CMAKE_BINARY_DIR}/views/${name})
  file(REMOVE_RECURSE ${view})
  foreach(entry ${ARGN})
    # A door inside a folder the view already holds whole is already there; linking it again
    # would write through the folder's link into the source tree.
    set(covered FALSE)
    foreach(other ${ARGN})
      string(FIND "${entry}" "${other}/" at)
      if(at EQUAL 0)
        set(covered TRUE)
      endif()
    endforeach()
    if(covered)
      continue()
    endif()
    get_filename_component(parent ${view}/${entry} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${MORDAK_ROOT}/${entry} ${view}/${entry} SYMBOLIC)
  endforeach()
  set(MORDAK_VIEW_${name} ${view} PARENT_SCOPE)
endfunction()

# The checks of a fused run (its guard before every step, the passes of every step there to take;
# control/main_loop.cpp): on in the tests' and the fuzz targets' builds, off in Release.
if(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
  set(MORDAK_RUN_CHECKS_DEFAULT OFF)
else()
  set(MORDAK_RUN_CHECKS_DEFAULT ON)
endif()
option(MORDAK_RUN_CHECKS "Check each fused run's conditions and abort where one fails"
  ${MORDAK_RUN_CHECKS_DEFAULT})
if(MORDAK_RUN_CHECKS)
  add_compile_definitions(MORDAK_RUN_CHECKS)
endif()

# The virtual PC: it sees only itself.
mordak_view(platform platform)
file(GLOB PLATFORM_SOURCES CONFIGURE_DEPENDS ${MORDAK_ROOT}/platform/*.cpp)
add_library(mordak_platform STATIC ${PLATFORM_SOURCES})
target_include_directories(mordak_platform PRIVATE ${MORDAK_VIEW_platform})

# The terminal program, one target per folder: its own folder, the other folders' doors and the
# machine's door platform/platform.h. mordak_program is all of them as one library.
set(MORDAK_PROGRAM_FOLDERS base control serial emulation screen keyboard setup files)
set(PROGRAM_OBJECTS)
foreach(folder ${MORDAK_PROGRAM_FOLDERS})
  if(folder STREQUAL "base")  # the base uses no other folder
    mordak_view(base base ${MORDAK_MACHINE_DOORS})
  else()
    mordak_view(${folder} ${folder} ${MORDAK_PROGRAM_DOORS} ${MORDAK_MACHINE_DOORS})
  endif()
  file(GLOB FOLDER_SOURCES CONFIGURE_DEPENDS ${MORDAK_ROOT}/${folder}/*.cpp)
  add_library(mordak_${folder} OBJECT ${FOLDER_SOURCES})
  target_include_directories(mordak_${folder} PRIVATE ${MORDAK_VIEW_${folder}})
  list(APPEND PROGRAM_OBJECTS $<TARGET_OBJECTS:mordak_${folder}>)
endforeach()
add_library(mordak_program STATIC ${PROGRAM_OBJECTS})
target_link_libraries(mordak_program PUBLIC mordak_platform)

# The headless machine, the third owner of the PC: itself, the owners' doors and the program's.
find_package(Threads REQUIRED)
mordak_view(headless headless ${MORDAK_OWNER_DOORS} ${MORDAK_PROGRAM_DOORS})
file(GLOB HEADLESS_SOURCES CONFIGURE_DEPENDS ${MORDAK_ROOT}/headless/*.cpp)
add_library(mordak_headless STATIC ${HEADLESS_SOURCES})
target_include_directories(mordak_headless PRIVATE ${MORDAK_VIEW_headless})
target_link_libraries(mordak_headless PUBLIC mordak_program Threads::Threads)

# The wiring to Linux: itself and the machine's owner doors, never the program (the process
# main() alone also reaches the program's entry; the rest reads only the copy that
# control/read_back.h gives) nor the tests' controls. Tools: themselves,
# the headless machine and the doors. Fuzz targets: the same and host/'s door, for the key
# decoder and the Telnet session.
set(MORDAK_HOST_DOORS platform/platform.h platform/pc_hardware.h platform/cp437.h platform/machine.h
  control/read_back.h)
# The screen's page of mordak-replay --html, which knows nothing of the machine, is the
# session's too.
mordak_view(host host ${MORDAK_HOST_DOORS} tools/replay/html.h)
mordak_view(host_main host ${MORDAK_HOST_DOORS} control/control.h)
# The advice after a fatal message, which knows nothing of the machine, is mordak-replay's too.
mordak_view(tools tools headless host/fatal_advice.h ${MORDAK_OWNER_DOORS} ${MORDAK_PROGRAM_DOORS})
mordak_view(fuzz fuzz headless host/key_decoder.h host/command_line.h host/lines/com_lines.h
  host/lines/telnet_com_port.h ${MORDAK_OWNER_DOORS} ${MORDAK_PROGRAM_DOORS})
