# Installs the build at BUILD_DIR into a scratch prefix, builds the consumer project against it and
# runs the consumer. The scratch directory is removed afterwards, also when a step fails.

function(run_step description)
  execute_process(COMMAND ${ARGN}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    file(REMOVE_RECURSE "${SCRATCH_DIR}")
    message(FATAL_ERROR "${description} failed (${result}):\n${output}")
  endif()
  set(step_output "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${SCRATCH_DIR}")
file(MAKE_DIRECTORY "${SCRATCH_DIR}")
set(prefix "${SCRATCH_DIR}/prefix")

set(config_args)
if(CONFIG)
  set(config_args --config ${CONFIG})
endif()
run_step("cmake --install" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}" ${config_args})

# The platform headers lie under the project's folder, where no other package's rfc/ or wqf/ can be.
foreach(header vorlinkex/vorlinkex_export.h vorlinkex/cbapicore.h vorlinkex/cbapitrace.h
        vorlinkex/platform/wqf/WQFThrowable.h vorlinkex/platform/rfc/rfc.h vorlinkex/platform/rfc/layout.h)
  if(NOT EXISTS "${prefix}/include/${header}")
    file(REMOVE_RECURSE "${SCRATCH_DIR}")
    message(FATAL_ERROR "the installed tree lacks include/${header}")
  endif()
endforeach()

foreach(header wqf rfc)
  if(EXISTS "${prefix}/include/${header}")
    file(REMOVE_RECURSE "${SCRATCH_DIR}")
    message(FATAL_ERROR "the installed tree puts ${header}/ straight into include/")
  endif()
endforeach()

file(GLOB exported "${prefix}/lib*/cmake/vorlinkex/vorlinkexTargets*.cmake")
foreach(file ${exported})
  file(READ "${file}" text)
  if(text MATCHES "vorlinkex_warnings|vxrfc_internal|vxfiles|-Werror")
    file(REMOVE_RECURSE "${SCRATCH_DIR}")
    message(FATAL_ERROR "the exported targets carry an internal target or flag: ${file}")
  endif()
endforeach()

run_step("configuring the consumer" ${CMAKE_COMMAND}
  -S "${CONSUMER_SOURCE_DIR}" -B "${SCRATCH_DIR}/build"
  "-DCMAKE_PREFIX_PATH=${prefix}"
  "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
  "-DCMAKE_C_COMPILER=${C_COMPILER}"
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${EXE_LINKER_FLAGS}"
  "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}")
run_step("building the consumer" ${CMAKE_COMMAND} --build "${SCRATCH_DIR}/build")

file(MAKE_DIRECTORY "${SCRATCH_DIR}/work")
run_step("running the consumer" ${CMAKE_COMMAND} -E chdir "${SCRATCH_DIR}/work" "${SCRATCH_DIR}/build/vxconsumer")
if(NOT step_output MATCHES "consumer ok")
  file(REMOVE_RECURSE "${SCRATCH_DIR}")
  message(FATAL_ERROR "the consumer did not report success:\n${step_output}")
endif()
message(STATUS "${step_output}")

file(REMOVE_RECURSE "${SCRATCH_DIR}")
