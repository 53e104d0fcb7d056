# Builds the Debian package into a scratch directory, checks its Depends,
# unpacks it into a scratch root (dpkg-deb -x) and runs the snapshot tool from
# there. Its AppStream entry must validate without an error or a warning; with
# lintian (--pedantic), no errors and no warnings.
#   cmake -DBUILD_DIR=... -DSCRATCH=... -DCPACK=... -DDPKG_DEB=... -DAPPSTREAMCLI=... -DMETAINFO=usr/share/...
#     [-DLINTIAN=...] -P check_package.cmake
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${SCRATCH}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE errors)
file(GLOB packages ${SCRATCH}/lumivane_*.deb)
list(LENGTH packages count)
if(NOT status EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "cpack -G DEB failed (${status}): ${out}${errors}")
endif()

execute_process(COMMAND ${DPKG_DEB} -f ${packages} Depends OUTPUT_VARIABLE depends RESULT_VARIABLE status)
foreach(needed IN ITEMS fonts-dejavu-core libsdl2-2.0-0 libfreetype6 libfontconfig1 zlib1g libc6)
  if(NOT status EQUAL 0 OR NOT depends MATCHES "(^|, )${needed}( |,|$)")
    message(FATAL_ERROR "Depends lacks ${needed}: ${depends}")
  endif()
endforeach()

execute_process(COMMAND ${DPKG_DEB} -x ${packages} ${SCRATCH}/root RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -x failed (${status})")
endif()
foreach(file IN ITEMS usr/games/lumivane-lesson01 usr/games/lumivane-snapshot usr/share/applications/lumivane-lesson01.desktop ${METAINFO}
    usr/share/doc/lumivane/copyright usr/share/doc/lumivane/changelog.gz)
  if(NOT EXISTS ${SCRATCH}/root/${file})
    message(FATAL_ERROR "the package does not hold ${file}")
  endif()
endforeach()
if(EXISTS ${SCRATCH}/root/usr/bin)
  message(FATAL_ERROR "the package holds usr/bin; its commands belong in usr/games")
endif()
execute_process(COMMAND ${SCRATCH}/root/usr/games/lumivane-snapshot --frames 2 --out ${SCRATCH}/frame.png
  WORKING_DIRECTORY ${SCRATCH} RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT EXISTS ${SCRATCH}/frame.png)
  message(FATAL_ERROR "lumivane-snapshot from the package failed (${status}): ${errors}")
endif()

# appstreamcli's status is not the measure (it passes warnings in some
# versions); its report is: no line may be an error or a warning.
execute_process(COMMAND ${APPSTREAMCLI} validate --no-net --no-color ${SCRATCH}/root/${METAINFO}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE errors)
message(STATUS "appstreamcli validate:\n${out}${errors}")
if(NOT status EQUAL 0 OR "${out}${errors}" MATCHES "(^|\n)[EW]: ")
  message(FATAL_ERROR "the AppStream entry ${METAINFO} does not validate (${status})")
endif()

if(LINTIAN)
  # lintian leaves its scratch files (mldbm-elf-*) in TMPDIR: here, in ours.
  file(MAKE_DIRECTORY ${SCRATCH}/tmp)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${SCRATCH}/tmp
      ${LINTIAN} --pedantic --fail-on error,warning ${packages}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE errors)
  message(STATUS "lintian:\n${out}${errors}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "lintian found errors or warnings (${status})")
  endif()
endif()
file(REMOVE_RECURSE ${SCRATCH})
