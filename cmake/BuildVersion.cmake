# The version text of this build, run at every build (cmake -P) so that a new
# commit or an edit changes it without a new configure:
#
#   1.1.0                  the release: the commit that first wrote CHANGELOG.md's
#                          heading "## 1.1.0" for project(VERSION), with a clean tree
#   1.1.0+48.3f2a9c1       48 commits after that release, at commit 3f2a9c1
#   1.1.0+48.3f2a9c1.dirty the same with changes not yet committed
#   1.1.0+3f2a9c1          a commit whose history does not hold the release
#   1.1.0+src.5d41402abc4b no git history of its own (a tarball, or a tree git
#                          cannot read): the first 12 hex digits of the SHA-256
#                          of the sources of the plug-in and smdhost; never a
#                          plain release
#
# GIVEN, when not empty, is taken as it is (tools/release computes the text
# outside the controller root, where git cannot read the tree).
#
# In:  SOURCE_DIR, RELEASE (project(VERSION)), GIVEN, HEADER (the header to
#      write), INSTALL_IN and INSTALL (INSTALL.in configured with the text
#      and the plug-in's symbol versions of cmake/PluginSymbolVersions.cmake).
# Each output is rewritten only when its text changes, so that an unchanged
# version rebuilds nothing.

function(lvc_git out)
  execute_process(COMMAND git -C "${SOURCE_DIR}" ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE text
                  ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE TIMEOUT 30)
  if(rc EQUAL 0)
    set(${out} "${text}" PARENT_SCOPE)
  else()
    set(${out} "NOTFOUND" PARENT_SCOPE)
  endif()
endfunction()

function(lvc_write_if_changed path text)
  set(old "")
  if(EXISTS "${path}")
    file(READ "${path}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${path}" "${text}")
  endif()
endfunction()

# The digest of the sources that make the plug-in and smdhost, for a tree without git.
function(lvc_source_digest out)
  set(files "")
  foreach(dir cmake host standin unidata Drivers recordtext smdhost)
    file(GLOB_RECURSE found LIST_DIRECTORIES false "${SOURCE_DIR}/${dir}/*")
    list(APPEND files ${found})
  endforeach()
  if(EXISTS "${SOURCE_DIR}/CMakeLists.txt")
    list(APPEND files "${SOURCE_DIR}/CMakeLists.txt")
  endif()
  list(SORT files)
  set(sums "")
  foreach(f ${files})
    file(SHA256 "${f}" sum)
    file(RELATIVE_PATH name "${SOURCE_DIR}" "${f}")
    string(APPEND sums "${sum}  ${name}\n")
  endforeach()
  string(SHA256 digest "${sums}")
  string(SUBSTRING "${digest}" 0 12 digest)
  set(${out} "${digest}" PARENT_SCOPE)
endfunction()

if(NOT "${GIVEN}" STREQUAL "")
  set(version "${GIVEN}")
else()
  lvc_git(head rev-parse --short=7 HEAD)
  # The tree's own history only, not that of a checkout it was unpacked in.
  lvc_git(top rev-parse --show-toplevel)
  get_filename_component(top "${top}" REALPATH)
  get_filename_component(source "${SOURCE_DIR}" REALPATH)
  if(head STREQUAL "NOTFOUND" OR NOT top STREQUAL source)
    lvc_source_digest(digest)
    set(version "${RELEASE}+src.${digest}")
  else()
    string(REPLACE "." "\\." heading "${RELEASE}")
    # The oldest commit whose change to CHANGELOG.md adds or removes the
    # release's heading: the one that wrote it.
    lvc_git(writers log --format=%H -G "^## ${heading}( |$)" -- CHANGELOG.md)
    set(release "")
    if(NOT writers STREQUAL "NOTFOUND" AND NOT writers STREQUAL "")
      string(REGEX REPLACE "\n" ";" writers "${writers}")
      list(GET writers -1 release)
    endif()
    lvc_git(status status --porcelain)
    set(dirty "")
    if(NOT status STREQUAL "")
      set(dirty ".dirty")
    endif()
    set(since "NOTFOUND")
    if(NOT release STREQUAL "")
      lvc_git(ancestor merge-base --is-ancestor ${release} HEAD)
      if(NOT ancestor STREQUAL "NOTFOUND")
        lvc_git(since rev-list --count ${release}..HEAD)
      endif()
    endif()
    if(since STREQUAL "0" AND dirty STREQUAL "")
      set(version "${RELEASE}")
    elseif(since STREQUAL "0")
      set(version "${RELEASE}+0.${head}${dirty}")
    elseif(NOT since STREQUAL "NOTFOUND")
      set(version "${RELEASE}+${since}.${head}${dirty}")
    else()
      set(version "${RELEASE}+${head}${dirty}")
    endif()
  endif()
endif()

if(NOT version MATCHES "^[0-9A-Za-z.+-]+$")
  message(FATAL_ERROR "version text \"${version}\" holds more than letters, digits, '.', '+' and '-'")
endif()

lvc_write_if_changed("${HEADER}"
  "// Written by cmake/BuildVersion.cmake at every build.\n#pragma once\n#define LVC_VERSION \"${version}\"\n")
if(DEFINED INSTALL_IN)
  set(PROJECT_VERSION "${version}")
  include("${SOURCE_DIR}/cmake/PluginSymbolVersions.cmake")
  # The title's underline, as long as the title with this version in it.
  string(LENGTH "lowvoltagecabinet ${version} for the controller (ARMv7, hard-float)" length)
  string(REPEAT "=" ${length} LVC_TITLE_RULE)
  configure_file("${INSTALL_IN}" "${INSTALL}.new" @ONLY)
  file(READ "${INSTALL}.new" text)
  file(REMOVE "${INSTALL}.new")
  lvc_write_if_changed("${INSTALL}" "${text}")
endif()
