# Builds the Debian package in a scratch folder and has lintian check it:
# any error or warning fails (information tags pass).
foreach(tool CPACK LINTIAN)
  if(NOT ${tool} OR ${tool} MATCHES "NOTFOUND")
    message(FATAL_ERROR "missing tool for ${tool} (scripts/install-deps.sh installs it)")
  endif()
endforeach()

set(scratch ${BUILD}/package-lintian)
file(REMOVE_RECURSE ${scratch})
execute_process(COMMAND ${CPACK} -G DEB --config ${BUILD}/CPackConfig.cmake -B ${scratch}
  WORKING_DIRECTORY ${BUILD} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${out}")
endif()
file(GLOB deb ${scratch}/*.deb)
execute_process(COMMAND ${LINTIAN} --no-cfg --fail-on error,warning --display-info ${deb}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(NOT rc EQUAL 0 OR out MATCHES "(^|\n)[EW]: ")
  message(FATAL_ERROR "lintian reports errors or warnings on ${deb}")
endif()
