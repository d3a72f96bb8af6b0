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
  target_link_libraries(${name} PRIVATE ${T_DEPS} tez_test_support GTest::gtest GTest::gmock
                        GTest::gtest_main)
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

# tez_glob_library(NAME DEPS ... [EXCLUDE regex]): a layer whose sources are every .cpp of its
# folder (recursively, except the paths relative to the folder that match EXCLUDE), so several
# people can add files to it without touching its build file. Its DEPS are linked as given: a
# layer below that does not exist fails the configure step.
function(tez_glob_library name)
  cmake_parse_arguments(T "" "EXCLUDE" "DEPS" ${ARGN})
  # The headers are sources too, so that moc sees a class that gains Q_OBJECT later.
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(T_EXCLUDE)
    list(FILTER _srcs EXCLUDE REGEX "${T_EXCLUDE}")
  endif()
  set(_cpps ${_srcs})
  list(FILTER _cpps INCLUDE REGEX "[.]cpp$")
  if(NOT _cpps)
    message(FATAL_ERROR "${name}: no source file in ${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  tez_library(${name} SOURCES ${_srcs} DEPS ${T_DEPS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
endfunction()

# tez_system_library(NAME LIB): a library of the toolchain linked by its name (Windows'
# crypt32, advapi32), as a target so that the layers link only targets.
function(tez_system_library name lib)
  if(NOT TARGET ${name})
    add_library(${name} INTERFACE IMPORTED GLOBAL)
    set_property(TARGET ${name} PROPERTY IMPORTED_LIBNAME ${lib})
  endif()
endfunction()
