# Builds the page into web/dist; run by the quorvell_page target with
#   -DNPM=<npm> -DWEB_DIR=<web> -DSTAMP=<file in the build directory>
#
# `npm ci` wipes and reinstalls node_modules, so it runs only when
# node_modules is missing or older than package-lock.json. Its age is that of
# this build's last `npm ci` (the stamp) or of npm's own record of the last
# install (node_modules/.package-lock.json), whichever is newer: a fresh build
# directory then does not reinstall what the page's developer just
# installed.
#
# Output is shown only when a step fails, so that a good build stays quiet.

foreach(var NPM WEB_DIR STAMP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "build_page.cmake: ${var} is not set")
  endif()
endforeach()

set(lock "${WEB_DIR}/package-lock.json")
set(installed "${WEB_DIR}/node_modules/.package-lock.json")

function(run_npm)
  execute_process(
    COMMAND "${NPM}" ${ARGN}
    WORKING_DIRECTORY "${WEB_DIR}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " step)
    message("${output}")
    message(FATAL_ERROR "`npm ${step}` failed in ${WEB_DIR} (${result})")
  endif()
endfunction()

function(older_than_lock file result)
  if(NOT EXISTS "${file}" OR "${lock}" IS_NEWER_THAN "${file}")
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

older_than_lock("${STAMP}" stamp_old)
older_than_lock("${installed}" install_old)
if(NOT IS_DIRECTORY "${WEB_DIR}/node_modules" OR (stamp_old AND install_old))
  run_npm(ci --no-audit --no-fund)
  file(TOUCH "${STAMP}")
endif()

run_npm(run build)
