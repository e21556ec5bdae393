# Makes the Debian package of the build at BUILD_DIR, unpacks it into a scratch root (no installation
# on this machine), checks that it holds every part and runs `vorlinkex --sandbox info` from there.
# The scratch folder is removed afterwards, also when a step fails.

function(fail message)
  file(REMOVE_RECURSE "${SCRATCH_DIR}")
  message(FATAL_ERROR "${message}")
endfunction()

function(run description)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    fail("${description} failed (${result}):\n${out}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${SCRATCH_DIR}")
file(MAKE_DIRECTORY "${SCRATCH_DIR}/root")
run("cpack -G DEB" ${CPACK} -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${SCRATCH_DIR}")
file(GLOB packages "${SCRATCH_DIR}/vorlinkex_*.deb")
list(LENGTH packages count)
if(NOT count EQUAL 1)
  fail("cpack made ${count} packages: ${packages}")
endif()
run("dpkg-deb -x" dpkg-deb -x "${packages}" "${SCRATCH_DIR}/root")
run("dpkg-deb -f" dpkg-deb -f "${packages}" Package Version)
message(STATUS "${run_output}")

set(root "${SCRATCH_DIR}/root/usr")
foreach(part
    bin/vorlinkex bin/vxsandbox
    include/vorlinkex/vorlinkex.h include/vorlinkex/client.h include/vorlinkex/platform/rfc/rfc.h
    include/vorlinkex/platform/wqf/WQFThrowable.h
    share/vorlinkex/sandbox/config/sandbox.json share/vorlinkex/sandbox/repository/tables/demo.json
    share/doc/vorlinkex/copyright share/doc/vorlinkex/README.md share/doc/vorlinkex/cli.md
    share/doc/vorlinkex/cpp-api.md)
  if(NOT EXISTS "${root}/${part}")
    fail("the package lacks /usr/${part}")
  endif()
endforeach()
file(GLOB_RECURSE libraries "${root}/lib*/libvorlinkex.so*")
file(GLOB_RECURSE config "${root}/lib*/cmake/vorlinkex/vorlinkexConfig.cmake")
file(GLOB_RECURSE pc "${root}/lib*/pkgconfig/vorlinkex.pc")
if(EXISTS "${BUILD_DIR}/java/vorlinkex.jar")
  file(GLOB_RECURSE jar "${root}/lib*/vorlinkex.jar")
  if(NOT jar)
    fail("the build has vorlinkex.jar, the package lacks it")
  endif()
endif()
if(NOT libraries OR NOT config OR NOT pc)
  fail("the package lacks the library (${libraries}), its CMake package (${config}) or pkg-config file (${pc})")
endif()

run("vorlinkex --sandbox info from the unpacked package"
  ${CMAKE_COMMAND} -E env --unset=VORLINKEX_PASSWORD
  "${root}/bin/vorlinkex" --sandbox info --format json)
if(NOT run_output MATCHES "\"SYSTEM_ID\": \"SBX\"")
  fail("vorlinkex --sandbox info said:\n${run_output}")
endif()
file(REMOVE_RECURSE "${SCRATCH_DIR}")
