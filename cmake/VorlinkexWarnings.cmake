# Warning flags shared by every target of the project.
add_library(vorlinkex_warnings INTERFACE)
target_compile_options(vorlinkex_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX,C>:-Wall -Wextra>
  $<$<BOOL:${VORLINKEX_WERROR}>:-Werror>)

# vorlinkex_component(<target>) applies the project's warnings to a target.
function(vorlinkex_component target)
  target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:vorlinkex_warnings>)
endfunction()

# vorlinkex_gtest(<target> LABEL <label> SOURCES ... LIBS ...) builds one GoogleTest program
# and registers its cases with CTest under the component's label.
function(vorlinkex_gtest target)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  vorlinkex_component(${target})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT}
    DISCOVERY_TIMEOUT 60)
endfunction()

# vorlinkex_embedded_library(<target> <sources>...): a static library of the platform layer with
# hidden symbols, built from <sources> with the headers in ./include. Each library that links it
# carries its own copy and exports none of it, so that no component depends on another for it.
function(vorlinkex_embedded_library target)
  add_library(${target} STATIC ${ARGN})
  add_library(vorlinkex::${target} ALIAS ${target})
  vorlinkex_component(${target})
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()
