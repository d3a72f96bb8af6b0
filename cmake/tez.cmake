# tez_library(NAME SOURCES... [DEPS ...]): one static library per layer.
function(tez_library name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${T_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${TEZ_WARNINGS})
  if(T_DEPS)
    target_link_libraries(${name} PUBLIC ${T_DEPS})
  endif()
endfunction()

# tez_test(NAME SOURCES... DEPS ...): a GoogleTest executable registered with CTest.
function(tez_test name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  # A configuration folder of the process's own (see the file).
  target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common/private_config.cpp)
  target_compile_options(${name} PRIVATE ${TEZ_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# Adds every direct child folder of the current folder that has a CMakeLists.txt,
# so each layer owns its own build file.
macro(tez_add_children)
  file(GLOB _children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(_child ${_children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()

# tez_glob_library(NAME DEPS ...): a layer whose sources are every .cpp of its folder
# (recursively), so several people can add files to it without touching its build file.
function(tez_glob_library name)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  # The headers are sources too, so that moc sees a class that gains Q_OBJECT later.
  file(GLOB_RECURSE _hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(APPEND _srcs ${_hdrs})
  set(_deps)
  foreach(_d ${T_DEPS})
    if(TARGET ${_d})
      list(APPEND _deps ${_d})
    endif()
  endforeach()
  tez_library(${name} SOURCES ${_srcs} DEPS ${_deps})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
endfunction()
