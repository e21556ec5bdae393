# Runs every JUnit class of the test jar in one JVM with -Xcheck:jni and fails when the JVM reports a
# misuse of JNI: -Xcheck:jni only prints its warnings and still exits 0.
foreach(var JAVA CONSOLE_JAR CLASS_PATH LIBRARY SANDBOX SANDBOX_CONFIG REPOSITORY EXTRA_REPOSITORY WORK_DIR)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "run_junit.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/run)


# The library's trace and configuration come from the tests, never from the runner's environment.
set(env_command ${CMAKE_COMMAND} -E env --unset=BAPI_TRACE --unset=BAPI_TRACE_PATH --unset=BAPI_TIME)
if(ASAN_RUNTIME)
  # The JVM's own allocations at exit are not ours to report as leaks; the other settings of the run
  # stay in force.
  set(asan_options "detect_leaks=0")
  if(DEFINED ENV{ASAN_OPTIONS} AND NOT "$ENV{ASAN_OPTIONS}" STREQUAL "")
    set(asan_options "$ENV{ASAN_OPTIONS}:detect_leaks=0")
  endif()
  list(APPEND env_command "LD_PRELOAD=${ASAN_RUNTIME}" "ASAN_OPTIONS=${asan_options}")
endif()

execute_process(
  COMMAND ${env_command}
    ${JAVA} -Xcheck:jni
      -Dvorlinkex.library.path=${LIBRARY}
      -Dvorlinkex.test.sandbox=${SANDBOX}
      -Dvorlinkex.test.sandboxConfig=${SANDBOX_CONFIG}
      -Dvorlinkex.test.repository=${REPOSITORY}
      -Dvorlinkex.test.extraRepository=${EXTRA_REPOSITORY}
      -Dvorlinkex.test.work=${WORK_DIR}
      -Dvorlinkex.test.classPath=${CLASS_PATH}
      -jar ${CONSOLE_JAR}
      --class-path ${CLASS_PATH}
      --scan-class-path
      --disable-banner
      --disable-ansi-colors
      --details=tree
      --fail-if-no-tests
      --reports-dir=${WORK_DIR}/reports
  WORKING_DIRECTORY ${WORK_DIR}/run
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)

message("${output}")

# Sandboxes of a JVM that died before its shutdown hooks ran.
file(GLOB leftover_pids ${WORK_DIR}/sandbox-*/sandbox.pid)
foreach(pid_file ${leftover_pids})
  file(READ ${pid_file} pid)
  string(STRIP "${pid}" pid)
  if(pid MATCHES "^[0-9]+$")
    execute_process(COMMAND kill -TERM ${pid} OUTPUT_QUIET ERROR_QUIET)
  endif()
endforeach()
string(REGEX MATCHALL "WARNING in native method[^\n]*|WARNING: JNI local refs[^\n]*" warnings "${output}")
if(warnings)
  list(JOIN warnings "\n  " lines)
  message(FATAL_ERROR "the JVM reported misuse of JNI:\n  ${lines}")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the JUnit run failed (exit status ${status})")
endif()
