# selvo_add_test(<name> SOURCES <files...> [LIBS <targets...>] [WORLD plain|bus|display]
#                [TIMEOUT <s>] [RESOURCE_LOCK <names...>] [ARGS <args...>])
#
# Builds a GoogleTest executable and registers it with CTest. Every test
# executable runs inside tools/test-world, which gives it a private HOME,
# XDG_RUNTIME_DIR and TMPDIR; WORLD bus adds a private session bus with an
# unlocked gnome-keyring; WORLD display adds an Xvfb display with openbox on
# top of that. Nothing of the developer's own desktop is ever touched.
set(SELVO_TEST_WORLD "${CMAKE_SOURCE_DIR}/tools/test-world" CACHE INTERNAL "")

function(selvo_add_test name)
  cmake_parse_arguments(T "" "WORLD;TIMEOUT" "SOURCES;LIBS;RESOURCE_LOCK;ARGS" ${ARGN})
  if(NOT T_WORLD)
    set(T_WORLD plain)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  add_test(NAME ${name}
           COMMAND ${SELVO_TEST_WORLD} --${T_WORLD} -- $<TARGET_FILE:${name}> ${T_ARGS})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS ${T_WORLD})
  if(T_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
endfunction()

# selvo_add_world_test(<name> COMMAND <cmd...> [WORLD ...] [TIMEOUT <s>])
# Registers an arbitrary command (a script, node's test runner) in a test world.
function(selvo_add_world_test name)
  cmake_parse_arguments(T "" "WORLD;TIMEOUT" "COMMAND;RESOURCE_LOCK" ${ARGN})
  if(NOT T_WORLD)
    set(T_WORLD plain)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${SELVO_TEST_WORLD} --${T_WORLD} -- ${T_COMMAND})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS ${T_WORLD})
  if(T_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
endfunction()

if(SELVO_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
