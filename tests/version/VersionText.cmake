# cmake -DSCRIPT=cmake/BuildVersion.cmake -DWORK=DIR -P VersionText.cmake
find_program(GIT git)
if(NOT GIT)
  message("no git: skipped")
  return()
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/tree/smdhost")

function(git)
  execute_process(COMMAND ${GIT} -C "${WORK}/tree" -c user.name=t -c user.email=t@example.invalid
                          ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                          OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "git ${ARGN}: ${err}")
  endif()
  set(git_out "${out}" PARENT_SCOPE)
endfunction()

function(commit changelog source message)
  file(WRITE "${WORK}/tree/CHANGELOG.md" "${changelog}")
  file(WRITE "${WORK}/tree/smdhost/main.cpp" "${source}")
  git(add -A)
  git(commit -q -m "${message}")
endfunction()

function(expect what pattern)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK}/tree -DRELEASE=1.1.0
                          -DHEADER=${WORK}/LvcVersion.h -P ${SCRIPT} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what}: cmake/BuildVersion.cmake failed")
  endif()
  file(READ "${WORK}/LvcVersion.h" header)
  if( NOT header MATCHES "#define LVC_VERSION \"${pattern}\"\n")
    message(FATAL_ERROR "${what}: expected LVC_VERSION matching ${pattern}, got:\n${header}")
  endif()
  string(REGEX REPLACE ".*LVC_VERSION \"([^\"]*)\".*" "\\1" text "${header}")
  message("${what}: ${text}")
  set(version "${text}" PARENT_SCOPE)
endfunction()

git(init -q)
commit("# Changelog\n\n## Unreleased\n\n- a change\n\n## 1.0.0\n" "int main() {}\n" "before")
expect("before the release's heading" "1\\.1\\.0\\+[0-9a-f]+")
commit("# Changelog\n\n## 1.1.0 (2026-12-21)\n\n- a change\n\n## 1.0.0\n" "int main() {}\n"
       "Version 1.1.0")
expect("the commit that writes the heading" "1\\.1\\.0")
file(WRITE "${WORK}/tree/smdhost/main.cpp" "int main() { return 1; }\n")
expect("that commit with an edit" "1\\.1\\.0\\+0\\.[0-9a-f]+\\.dirty")
# A later commit that leaves CHANGELOG.md alone, then one that re-dates the heading.
git(add -A)
git(commit -q -m "a fix")
git(rev-parse --short=7 HEAD)
expect("one commit later" "1\\.1\\.0\\+1\\.${git_out}")
commit("# Changelog\n\n## 1.1.0 (2027-01-03)\n\n- a change\n\n## 1.0.0\n"
       "int main() { return 1; }\n" "re-dated")
expect("two commits later, the heading re-dated" "1\\.1\\.0\\+2\\.[0-9a-f]+")

# Without git, from the sources (the tree lies inside this project's own
# checkout, whose history must not count): two different trees differ, the same tree does not.
file(RENAME "${WORK}/tree/.git" "${WORK}/git")
expect("no git" "1\\.1\\.0\\+src\\.[0-9a-f]+")
set(first "${version}")
file(WRITE "${WORK}/tree/smdhost/main.cpp" "int main() { return 2; }\n")
expect("no git, another source" "1\\.1\\.0\\+src\\.[0-9a-f]+")
if(version STREQUAL first)
  message(FATAL_ERROR "two different trees without git both say ${first}")
endif()
